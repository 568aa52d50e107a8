/*
 * Keeps the state of one sprite and turns it into renderer calls. Setting a texture with reset
 * runs Init, which settles the timer and then restores the defaults, so any rectangle, colour or
 * matrix has to be set after the texture. The timer's time picks the frame shown, and each form of
 * drawing ends in DrawTransformed, including BuildVertices, which redirects the batch's output.
 * The timer is a raw pointer to an object of the time manager; each image destroys its own through
 * DropTimer and never shares it with a copy.
 */
#include "framework/graphics/Image.h"

#include <cmath>
#include <cwchar>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"

namespace wz::graphics {

namespace {


}  // namespace

CImage::CImage(const std::wstring& textureId) { SetTexture(textureId, true); }

CImage::CImage(const CAnimatedTexture* texture) { SetTexture(texture, true); }

CImage::CImage(const CImage& o)
    : m_Texture(o.m_Texture),
      m_Rect(o.m_Rect),
      m_SourceRect(o.m_SourceRect),
      m_Matrix(o.m_Matrix),
      m_Scale(o.m_Scale),
      m_Color(o.m_Color),
      m_Flags(o.m_Flags) {
  if (o.m_Timer) m_Timer = o.m_Timer->Clone(o.m_Timer->GetParent());
}

CImage& CImage::operator=(const CImage& o) {
  // Without this check, self-assignment would destroy the timer that is about to be cloned.
  if (this == &o) return *this;
  DropTimer();
  m_Texture = o.m_Texture;
  m_Rect = o.m_Rect;
  m_SourceRect = o.m_SourceRect;
  m_Matrix = o.m_Matrix;
  m_Scale = o.m_Scale;
  m_Color = o.m_Color;
  m_Flags = o.m_Flags;
  if (o.m_Timer) m_Timer = o.m_Timer->Clone(o.m_Timer->GetParent());
  return *this;
}

CImage::~CImage() { DropTimer(); }

void CImage::DropTimer() {
  // The timer belongs to the application's time manager; once the application is gone, so is it.
  if (m_Timer && wz::core::GetApplicationServices()) m_Timer->Destroy();
  m_Timer = nullptr;
}

// Both callers make sure m_Timer is null first, as an existing timer would be overwritten without
// being destroyed. With no application it stays null, and the image shows its frame at time 0.
void CImage::CreateTimer() {
  if (wz::core::IApplicationServices* app = wz::core::GetApplicationServices())
    m_Timer = app->GetTimeManager().AttachTimer(std::wstring(), nullptr);
}

// An existing timer is rewound and reused rather than replaced, so it keeps its parent. With no
// texture the timer is dropped, but the matrix, rectangles, colour, scale and flags keep their old
// values.
void CImage::Init() {
  if (IsAnimated()) {
    if (m_Timer) {
      m_Timer->SetTime(0.0f);
      m_Timer->SetK(1.0f);
    } else {
      CreateTimer();
    }
  } else {
    DropTimer();
  }
  if (m_Texture.get()) {
    m_Matrix = wz::misc::MatrixIdentity();
    m_Scale = 1.0f;
    m_Color = Color();
    // The zero size makes SetRect take the texture's, so a 64 x 32 texture gives (0, 0, 64, 32).
    // The -1 values below likewise select the whole frame of a still texture.
    SetRect(wz::misc::Rect<float>(0, 0, 0, 0));
    SetSourceRect(wz::misc::Rect<int>(0, 0, -1, -1));
    m_Flags = 0;
  }
}

void CImage::SetTexture(const std::wstring& id, bool reset) {
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  SetTexture(resources ? resources->GetTexture(id) : nullptr, reset);
}

// Without reset, the rectangles and a running timer carry over, so a new animation continues at
// the old one's time. A timer is added only if the new texture needs one and none exists.
void CImage::SetTexture(const CAnimatedTexture* texture, bool reset) {
  m_Texture = texture;
  if (reset)
    Init();
  else if (IsAnimated() && !m_Timer)
    CreateTimer();
}

wz::misc::Vector<int> CImage::GetTextureSize() const {
  if (!m_Texture.get()) return wz::misc::Vector<int>(0, 0);
  return wz::misc::Vector<int>(m_Texture.get()->GetWidth(), m_Texture.get()->GetHeight());
}

const CTexture* CImage::GetShownTexture() const {
  if (!m_Texture.get()) return nullptr;
  return m_Texture.get()->GetTexture(m_Timer ? m_Timer->GetTime() : 0.0f);
}

// Width and height are filled in separately: 0 x 20 on a 64 x 32 texture becomes 64 x 20. Without
// a texture, zeros are stored as given.
void CImage::SetRect(const wz::misc::Rect<float>& rect) {
  m_Rect = rect;
  if (!m_Texture.get()) return;
  if (m_Rect.Width == 0.0f) m_Rect.Width = static_cast<float>(m_Texture.get()->GetWidth());
  if (m_Rect.Height == 0.0f) m_Rect.Height = static_cast<float>(m_Texture.get()->GetHeight());
}

void CImage::SetSourceRect(const wz::misc::Rect<int>& rect) {
  if (IsAnimated()) {
    // DrawTransformed reads an all-zero rectangle as the whole frame, which stays right as the
    // timer moves between frames with different rectangles.
    m_SourceRect = wz::misc::Rect<int>(0, 0, 0, 0);
    return;
  }
  m_SourceRect = rect;
  // A single -1 replaces both sizes. On a 64 x 32 still texture with its frame at (0, 0, 64, 32),
  // (16, 0, -1, 8) becomes (16, 0, 64, 32) and is then cut to (16, 0, 48, 32).
  if ((rect.Width == -1 || rect.Height == -1) && m_Texture.get()) {
    m_SourceRect.Width = m_Texture.get()->GetWidth();
    m_SourceRect.Height = m_Texture.get()->GetHeight();
    if (const CTexture* shown = GetShownTexture()) m_SourceRect = m_SourceRect.GetIntersection(shown->GetRect());
  }
}

void CImage::PauseAnimation(bool pause) {
  if (m_Timer) m_Timer->Pause(pause);
}

void CImage::SetAnimationK(float k) {
  if (m_Timer) m_Timer->SetK(k);
}

float CImage::GetAnimationK() const { return m_Timer ? m_Timer->GetK() : 1.0f; }

// Works through the timer, so it has no effect on an image without one.
void CImage::SetFrame(unsigned n) {
  if (m_Texture.get()) SetTime(m_Texture.get()->GetFrameTime(n));
}

void CImage::SetTime(float time) {
  if (m_Timer) m_Timer->SetTime(time);
}

float CImage::GetTime() const { return m_Timer ? m_Timer->GetTime() : 0.0f; }

void CImage::ReparentTimer(wz::core::CTimer* parent) {
  if (!m_Timer || !parent) return;
  // Cloned before the old timer is dropped, because the clone is made from it; if cloning fails,
  // the image keeps its old timer.
  wz::core::CTimer* clone = m_Timer->Clone(parent);
  if (!clone) return;
  DropTimer();
  m_Timer = clone;
}

void CImage::DrawTransformed(CRenderer* renderer, const wz::misc::Rect<float>& rect,
                             const wz::misc::Matrix<float>& matrix) const {
  const CTexture* shown = GetShownTexture();
  if (!shown || !renderer) return;
  const wz::misc::Rect<int>& textureRect = shown->GetRect();
  // Decides whether the renderer's short call, which takes just a position, is enough: the
  // destination must be 0 x 0 or exactly the frame's size, the source the whole frame, and the
  // scale 1.
  const bool naturalDestination =
      (rect.Width == 0.0f && rect.Height == 0.0f) ||
      (rect.Width == static_cast<float>(textureRect.Width) && rect.Height == static_cast<float>(textureRect.Height));
  const bool naturalSource = (m_SourceRect.X == 0 && m_SourceRect.Y == 0 && m_SourceRect.Width == 0 &&
                              m_SourceRect.Height == 0) ||
                             (m_SourceRect.X == textureRect.X && m_SourceRect.Y == textureRect.Y &&
                              m_SourceRect.Width == textureRect.Width && m_SourceRect.Height == textureRect.Height);
  const bool natural = m_Scale == 1.0f && naturalDestination && naturalSource;
  // Scale changes the size but not the position: (10, 20, 64, 32) at scale 2 becomes (10, 20, 128,
  // 64).
  wz::misc::Rect<float> destination(rect.X, rect.Y, rect.Width * m_Scale, rect.Height * m_Scale);
  // Under the identity (the usual case) the renderer's transform stays as it is: no state to keep.
  const bool transformed = !matrix.IsIdentity();
  if (transformed) {
    renderer->PushState();
    renderer->ApplyMatrix(matrix);
  }
  // Truncation follows scaling and goes towards zero, so 3.7 becomes 3 and -3.7 becomes -3. A
  // width below 1 becomes 0.
  if (m_Flags & FlagIntDest)
    destination = wz::misc::Rect<float>(std::trunc(destination.X), std::trunc(destination.Y),
                                        std::trunc(destination.Width), std::trunc(destination.Height));
  if (m_Flags & FlagBoxImage)
    renderer->RenderTextureBox(shown, destination, m_SourceRect, m_Color);
  else if (natural)
    renderer->RenderTexture(shown, destination.X, destination.Y, m_Color);
  else
    renderer->RenderTexture(shown, destination, m_SourceRect, m_Color);
  if (transformed) renderer->PopState();
}

bool CImage::BuildVertices(CRenderer* renderer, std::vector<CVertexBatch::Run>& runs) const {
  if (m_Flags & FlagBoxImage) return false;
  // With no renderer there is nothing to append, yet the result is true, since false tells the
  // caller to use Draw instead.
  if (!renderer) return true;
  // Drawing with the batch capturing keeps one path for both: the same decision, pieces and clip.
  CVertexBatch& batch = renderer->GetBatch();
  // The earlier capture target is put back afterwards, so this can run while another capture is
  // active.
  std::vector<CVertexBatch::Run>* const previous = batch.GetCapture();
  batch.SetCapture(&runs);
  Draw(renderer);
  batch.SetCapture(previous);
  return true;
}

bool CImage::Load(const wz::core::CSettingsGroup& settings) {
  // Has to come first: the reset in Init would wipe out the values read below. It also leaves the
  // flags at 0, as no setting read here changes them.
  SetTexture(settings.GetValue(L"image_id"), true);
  if (!m_Texture.get()) return false;
  SetRect(wz::misc::Rect<float>(settings.GetFloatValue(L"x"), settings.GetFloatValue(L"y"),
                                settings.GetFloatValue(L"width"), settings.GetFloatValue(L"height")));
  if (settings.IsValue(L"src_rect")) {
    wz::misc::Rect<int> source;
    // A rectangle that cannot be read leaves the source that Init chose.
    if (wz::core::ReadIntRect(settings.GetValue(L"src_rect"), source)) SetSourceRect(source);
  }
  const float angle = settings.GetFloatValue(L"angle");
  if (angle != 0.0f) m_Matrix = wz::misc::MatrixRotation(angle);
  if (settings.IsValue(L"scale")) SetScale(settings.GetFloatValue(L"scale"));
  if (settings.IsValue(L"color")) SetColor(Color::FromString(settings.GetValue(L"color")));
  // Both keys are needed for a centre to count, and it matters only with a non-zero angle.
  if (settings.IsValue(L"center_x") && settings.IsValue(L"center_y")) {
    float cx = settings.GetFloatValue(L"center_x");
    float cy = settings.GetFloatValue(L"center_y");
    // This value is replaced by the middle of the texture, not of the destination rectangle: a 64
    // wide texture gives 32, even if drawn 200 wide.
    if (cx == 1000000.0f) cx = static_cast<float>(m_Texture.get()->GetWidth()) / 2.0f;
    if (cy == 1000000.0f) cy = static_cast<float>(m_Texture.get()->GetHeight()) / 2.0f;
    // With both coordinates 0, the rotation set earlier from the angle alone is kept.
    if (angle != 0.0f && (cx != 0.0f || cy != 0.0f))
      m_Matrix = wz::misc::MatrixRotation(angle, cx, cy);
  }
  return true;
}

}  // namespace wz::graphics
