/*
 * A push button made of child widgets: four state images cut from one texture, and an optional
 * label. SetState picks two of the images, a front and a back one, and DoUpdate fades between them
 * by a timer whose direction SetFadeScale sets. The mouse handlers keep the logical state in
 * m_State apart from that pair, steer the fade and report to the owner through SendAction. A
 * button is set up either by the constructor or by Load, and both finish by resting on the normal
 * look.
 */
#include "framework/gui/ButtonWidget.h"

#include <algorithm>

#include "framework/core/AppHelpers.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::graphics::Color;
using wz::misc::Vector;

namespace {

constexpr unsigned kAllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

// Null without application services. Each use of m_FadeTimer tests for that, and the fade then
// goes by m_FadeScale alone.
wz::core::CTimer* MakeFadeTimer() {
  wz::core::IApplicationServices* services = wz::core::GetApplicationServices();
  return services ? services->GetTimeManager().AttachTimer(std::wstring(), nullptr) : nullptr;
}

// With `rest` 0 the result is `front`, with 1 it is `back`: Blend(200, 100, 0.25) is 175.
int Blend(int front, int back, float rest) {
  return static_cast<int>(static_cast<float>(front) + static_cast<float>(back - front) * rest);
}

}  // namespace

// Move and release broadcasts are added to the caller's mask because the button must also learn of
// a pointer that has left it and of a release outside it.
CButtonWidget::CButtonWidget(const wz::graphics::CImage& image, const CLabelWidgetPtrT& label, const std::wstring& id,
                             unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Label(label),
      m_FadeTimer(MakeFadeTimer()) {
  // The label's size is where the button starts from, so the frames are cut at it and an anchored
  // label follows only the widening below.
  Vector<float> size = m_Label ? m_Label->GetSize() : Vector<float>();
  m_Size = size;
  if (SetButtonImage(image)) {
    const Vector<int> texture = image.GetTextureSize();
    // The texture holds four frames side by side, so a quarter of its width counts: a 400x30
    // texture with an 80x40 label gives a 100x40 button.
    size.X = std::max(size.X, static_cast<float>(texture.X) / 4.0f);
    size.Y = std::max(size.Y, static_cast<float>(texture.Y));
  }
  if (m_Label) AddWidget(m_Label);
  CWidget::SetSize(size.X, size.Y);
  SetState(StateNormal, StateOver);
  SetFadeScale(1.0f);
}

CButtonWidget::~CButtonWidget() = default;

// A positive scale runs the fade towards the front image, a negative one towards the back image.
// SetState itself sets -1, so a caller that wants the front look calls this after it.
void CButtonWidget::SetFadeScale(float k) {
  if (wz::core::CTimer* timer = m_FadeTimer.Get()) timer->SetK(k);
  m_FadeScale = k;
}

float CButtonWidget::GetFadeScale() const {
  const wz::core::CTimer* timer = m_FadeTimer.Get();
  return timer ? timer->GetK() : m_FadeScale;
}

void CButtonWidget::SendAction(const wchar_t* action) {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(action, this);
}

void CButtonWidget::SetText(const std::wstring& text) {
  if (m_Label) m_Label->SetText(text);
}

// Only stores the colour; the label takes it at a later SetState or fade step.
void CButtonWidget::SetLabelColor(int state, const Color& color) { m_LabelColors[Index(state)] = color; }

// Without a texture it returns false and changes nothing. The frames come out hidden, so a
// SetState has to follow before one shows.
bool CButtonWidget::SetButtonImage(const wz::graphics::CImage& image) {
  if (!image.GetTexture()) return false;
  const Vector<int> texture = image.GetTextureSize();
  const int frameWidth = texture.X / 4;
  const int frameHeight = texture.Y;
  for (int i = 0; i < 4; ++i) {
    CImageWidgetPtrT frame(new CImageWidget(image, std::wstring(), 0, 0));
    m_Images[i] = frame;
    frame->SetSize(m_Size.X, m_Size.Y);
    frame->SetAnchors(kAllAnchors);
    wz::graphics::CImage& picture = frame->GetImage();
    // A 400x30 texture gives frames 100 wide, frame 2 starting at x = 200.
    picture.SetSourceRect(wz::misc::Rect<int>(i * frameWidth, 0, frameWidth, frameHeight));
    picture.SetFlags(picture.GetFlags() | wz::graphics::CImage::FlagBoxImage | wz::graphics::CImage::FlagIntDest);
    frame->AddFlags(FlagHidden);
  }
  // Added last to first so that the lower-numbered frame lies on top. The fade relies on this: the
  // front image has to cover the back one.
  for (int i = 3; i >= 0; --i) AddWidget(m_Images[i]);
  return true;
}

void CButtonWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  if (wz::core::IsDebugRender()) {
    CWidget::DoDraw(renderer);
    return;
  }
  // The state images are plain image widgets made by SetButtonImage. One without children or
  // effects is drawn here as its Draw would draw it (its state entered, the picture unless its
  // alpha is 0), without the walk of its empty subtree; DrawChildren draws the other children.
  struct Context {
    const CButtonWidget* button;
    wz::graphics::CRenderer* renderer;
  } const context{this, &renderer};
  // The filter is a plain function pointer and cannot capture, so the button and the renderer
  // travel in `context`. Returning false means the child is finished with, either drawn on the
  // spot in its proper place in the order or not visible; true leaves it to the normal drawing.
  DrawWithChildren(
      renderer,
      [](const CWidget& child, const void* data) {
        const auto& c = *static_cast<const Context*>(data);
        if (!child.GetWidgets().empty() || !child.GetEffects().empty()) return true;
        for (const CImageWidgetPtrT& image : c.button->m_Images) {
          if (image.get() != &child) continue;
          if (child.GetColor().a == 0) return false;  // under alpha 0 it draws nothing
          image->EnterDrawState(*c.renderer);
          // The renderer's colour now includes the colours around the button, so it can be fully
          // transparent even though the image's own alpha is not 0. PopState must run either way
          // to match EnterDrawState.
          if (c.renderer->GetColor().a != 0) image->GetImage().Draw(c.renderer);
          c.renderer->PopState();
          return false;
        }
        return true;
      },
      &context);
}

// Changes the look only, not m_State. The fade is pointed at the back image but the timer keeps
// its time: after a finished hover fade the time is 0, so a press shows the pressed image at the
// next update instead of fading in.
void CButtonWidget::SetState(int front, int back) {
  m_Front = Index(front);
  m_Back = Index(back);
  SetFadeScale(-1.0f);
  for (int i = 0; i < 4; ++i) {
    if (!m_Images[i]) continue;
    Color color = m_Images[i]->GetColor();
    color.a = 255;
    m_Images[i]->SetColor(color);
    if (i == m_Front || i == m_Back)
      m_Images[i]->RemFlags(FlagHidden);
    else
      m_Images[i]->AddFlags(FlagHidden);
  }
  if (m_Label) m_Label->SetColor(m_LabelColors[m_Front]);
}

void CButtonWidget::DisableButton(bool disable) {
  if (disable) {
    if (m_State == StateDisabled) return;
    m_State = StateDisabled;
    // With both indices equal DoUpdate returns at once, so a fade still under way cannot touch the
    // images or the label any more.
    m_Front = m_Back;
    for (int i = 0; i < 4; ++i) {
      if (!m_Images[i]) continue;
      if (i == StateDisabled)
        m_Images[i]->RemFlags(FlagHidden);
      else
        m_Images[i]->AddFlags(FlagHidden);
    }
    return;
  }
  // Only a disabled button has anything to enable; a hovered or pressed one keeps its state.
  if (m_State != StateDisabled) return;
  m_State = StateNormal;
  SetState(StateNormal, StateOver);
  // A disabled button ignores the pointer, so the over look it had before is stale: start normal
  // and let the next move over it light it again.
  SetFadeScale(1.0f);
}

// Only the front image's alpha moves, over an opaque back image. With a fade time of 0.5 and the
// timer at 0.125, t is 0.25: the front alpha becomes 63 and the label takes a quarter of the front
// colour and three quarters of the back one.
void CButtonWidget::DoUpdate() {
  if (m_Front == m_Back || !m_Images[m_Front] || !m_Images[m_Back]) return;
  Color front = m_Images[m_Front]->GetColor();
  Color label;
  const float k = GetFadeScale();
  if (m_FadeTime != 0.0f) {
    wz::core::CTimer* timer = m_FadeTimer.Get();
    // Without a clock (no time manager) the fade has always just ended.
    float time = timer ? timer->GetTime() : (k < 0.0f ? 0.0f : m_FadeTime);
    time = std::clamp(time, 0.0f, std::max(m_FadeTime, 0.0f));
    // The clamped time is written back because the timer runs on past either end. Otherwise a long
    // hover would leave it far below 0, and the fade back would start only after that time had
    // been made up.
    if (timer) timer->SetTime(time);
    const float t = m_FadeTime > 0.0f ? time / m_FadeTime : 1.0f;
    front.a = static_cast<int>(t * 255.0f);
    front.Saturate();
    const Color& from = m_LabelColors[m_Front];
    const Color& to = m_LabelColors[m_Back];
    label = Color(Blend(from.r, to.r, 1.0f - t), Blend(from.g, to.g, 1.0f - t), Blend(from.b, to.b, 1.0f - t),
                  Blend(from.a, to.a, 1.0f - t));
    label.Saturate();
  } else {
    // A fade time of 0 switches at once, by the sign of the scale alone.
    front.a = k < 0.0f ? 0 : 255;
    label = k < 0.0f ? m_LabelColors[m_Back] : m_LabelColors[m_Front];
  }
  m_Images[m_Front]->SetColor(front);
  Color back = m_Images[m_Back]->GetColor();
  // Under a fully opaque front image the back one is made transparent, which lets DoDraw skip it.
  back.a = front.a == 255 ? 0 : 255;
  m_Images[m_Back]->SetColor(back);
  if (m_Label) m_Label->SetColor(label);
}

// The larger of the label and one frame in each direction, the same rule as in the constructor;
// zero with neither.
Vector<float> CButtonWidget::GetPreferredSize() const {
  Vector<float> size = m_Label ? m_Label->GetPreferredSize() : Vector<float>(0.0f, 0.0f);
  if (m_Images[0]) {
    const Vector<int> texture = m_Images[0]->GetImage().GetTextureSize();
    size.X = std::max(size.X, static_cast<float>(texture.X) / 4.0f);
    size.Y = std::max(size.Y, static_cast<float>(texture.Y));
  }
  return size;
}

void CButtonWidget::OnButtonPressed() {
  PlayGuiSound(m_PressSound);
  SendAction(L"pressed");
}

bool CButtonWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  CWidget::OnMouseMove(pos, keyFlags, broadcast);
  if (m_State == StateDisabled) return false;
  const bool inside =
      pos.X >= 0 && pos.X < static_cast<int>(m_Size.X) && pos.Y >= 0 && pos.Y < static_cast<int>(m_Size.Y);
  // A broadcast arrives wherever the pointer is, and this is how the button notices that the
  // pointer has left.
  if (broadcast && !inside) {
    // A pressed button stays pressed while the pointer is dragged off it, so coming back and
    // releasing inside still counts as a click. Only its look fades meanwhile.
    if (m_State != StatePressed) {
      const bool wasOver = m_State == StateOver;
      m_State = StateNormal;
      if (wasOver) SendAction(L"lost_over");
    }
    SetFadeScale(1.0f);
    return false;
  }
  CCursor::Instance().SetCursor(CCursor::StateHand);
  SetFadeScale(-1.0f);
  if (m_State != StateOver && m_State != StatePressed) {
    PlayGuiSound(m_OverSound);
    // Set before the action is sent, so the owner's handler sees the new state, and further moves
    // inside neither repeat the sound nor send "overed" again.
    m_State = StateOver;
    SendAction(L"overed");
  }
  return true;
}

bool CButtonWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  CWidget::OnMouseDown(pos, button, keyFlags, broadcast);
  // Only a press routed by hit testing counts; a broadcast one may lie anywhere.
  if (m_State == StateDisabled || broadcast) return false;
  m_State = StatePressed;
  SetState(StateOver, StatePressed);
  return true;
}

// The second press of a quick pair arrives as a double click. Taking it as a press lets two fast
// clicks give two "pressed" actions.
bool CButtonWidget::OnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  return OnMouseDown(pos, LeftButton, keyFlags, broadcast);
}

bool CButtonWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
  const float x = static_cast<float>(pos.X), y = static_cast<float>(pos.Y);
  const bool inside = x >= 0.0f && x < m_Size.X && y >= 0.0f && y < m_Size.Y;
  if (m_State == StateDisabled) {
    // A release reaches the button twice (by hit and as a broadcast): one sound for one release.
    if (inside && !broadcast) PlayGuiSound(m_DisabledPressSound);
    return false;
  }
  // The first delivery of a release takes the button out of the pressed state, so the second finds
  // this false and the action is sent once.
  const bool wasPressed = m_State == StatePressed;
  if (wasPressed) SetState(StateNormal, StateOver);
  // Settled before OnButtonPressed, so that a handler which disables the button does not have its
  // state overwritten here.
  m_State = inside ? StateOver : StateNormal;
  if (wasPressed && inside) OnButtonPressed();
  return !broadcast;
}

// The shared look (images, sounds, colours, label style) comes from the button template, while the
// text and the disabled flag come from the element itself. A template attribute that is absent
// leaves the member as it was.
void CButtonWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"button_template", L"id", element.GetValue(L"button_template"));
  if (look.IsValue(L"image_fade_time")) m_FadeTime = ReadFloatAttribute(look, L"image_fade_time");
  if (look.IsValue(L"sound_on_press")) m_PressSound = look.GetValue(L"sound_on_press");
  if (look.IsValue(L"sound_on_over")) m_OverSound = look.GetValue(L"sound_on_over");
  if (look.IsValue(L"sound_on_disabled_press")) m_DisabledPressSound = look.GetValue(L"sound_on_disabled_press");
  if (look.IsValue(L"image")) SetButtonImage(wz::graphics::CImage(look.GetValue(L"image")));
  if (!look.GetValue(L"label_template").empty()) {
    m_Label = new CLabelWidget();
    m_Label->Load(look, templates);
    m_Label->SetAnchors(kAllAnchors);
    m_Label->SetText(element.GetValue(L"text"));
    m_Label->ResizeToFitText(true);
  }
  const Vector<float> size = GetPreferredSize();
  // The frames are already children here and follow the new size by their anchors. The label is
  // not one yet, so it is sized by hand below and added after the frames.
  SetSize(size.X, size.Y);
  if (m_Label) {
    m_Label->SetSize(m_Size.X, m_Size.Y);
    AddWidget(m_Label);
  }
  // In the order of the state indices, which SetState and DoUpdate use to pick from m_LabelColors.
  const wchar_t* colors[4] = {L"color_normal", L"color_over", L"color_pressed", L"color_disabled"};
  for (int i = 0; i < 4; ++i)
    if (look.IsValue(colors[i])) m_LabelColors[i] = Color::FromString(look.GetValue(colors[i]));
  SetState(StateNormal, StateOver);
  SetFadeScale(1.0f);
  // The fade into the normal state counts as done, so a new button does not start on its over
  // frame and fade for the first fade time.
  if (wz::core::CTimer* timer = m_FadeTimer.Get()) timer->SetTime(std::max(m_FadeTime, 0.0f));
  // Comes after SetState, which would hide the disabled image again and show the normal pair.
  DisableButton(element.IsValue(L"disabled") && element.GetBoolValue(L"disabled"));
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
