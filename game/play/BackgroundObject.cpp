/*
 * Implements the pictures and particle systems of an animated background as widgets driven by key
 * states. Loading reads the states and applies time 0 at once; after that DoUpdate runs the
 * animation, which calls ApplyStates with two neighbouring states and a blend factor. ApplyStates
 * sets size, offset and angle in that order, since the later ones are worked out from the size.
 * The particle object hooks into the offset to carry its emitter along, and the image object into
 * the size to stretch its picture.
 */
#include "game/play/BackgroundObject.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/level/AnimationXml.h"

namespace q5 {

namespace {

using wz::misc::Vector;

// Backgrounds are outside data: a coordinate, size or angle is kept within this bound, so that
// blends, half sizes and the rotation matrix stay finite whatever the file holds.
constexpr float kMaxValue = 1.0e6f;

// Not-a-number and infinities become 0, while finite values are clamped: 2000000 becomes 1000000.
// The finite test must come first, because comparisons with NaN are false and would let it
// through.
float Bounded(float v) {
  if (!std::isfinite(v)) return 0.0f;
  return v > kMaxValue ? kMaxValue : (v < -kMaxValue ? -kMaxValue : v);
}

// Worked in double so that the difference of two large floats cannot overflow: 10 and 20 with k =
// 0.25 give 12.5. A k outside 0 to 1 extrapolates.
float Blend(float a, float b, float k) {
  return static_cast<float>(static_cast<double>(a) + static_cast<double>(k) * (static_cast<double>(b) - a));
}

// Computed in floating point and truncated toward zero; stays between the two integers.
int BlendChannel(int a, int b, float k) {
  // From 255 to 0 with k = 0.5 this is 127.5, cut to 127.
  return static_cast<int>(static_cast<double>(a) + static_cast<double>(k) * (static_cast<double>(b) - a));
}

wz::core::CTimer* NewTimer(wz::core::CTimer* parent) {
  if (parent) return parent->AttachTimer(std::wstring());
  wz::core::CTimeManager* manager = wz::core::GetTimeManager();
  return manager ? manager->AttachTimer(std::wstring(), nullptr) : nullptr;
}

}  // namespace

// ---- key state ----------------------------------------------------------------------------------

void CBackgroundObjectState::Load(const wz::core::CSettingsGroup* element) {
  CAnimatedObjectState::Load(element);
  if (!element) return;
  position = Vector<float>(ReadFloatAttribute(*element, L"x"), ReadFloatAttribute(*element, L"y"));
  size = Vector<float>(ReadFloatAttribute(*element, L"width"), ReadFloatAttribute(*element, L"height"));
  angle = ReadFloatAttribute(*element, L"angle");
  colour = wz::graphics::Color(ReadIntAttribute(*element, L"red"), ReadIntAttribute(*element, L"green"),
                               ReadIntAttribute(*element, L"blue"), ReadIntAttribute(*element, L"alpha"));
  acceleration = ReadFloatAttribute(*element, L"acc");
  layer = ReadIntAttribute(*element, L"layer");
  verticalFlip = ReadIntAttribute(*element, L"vertical_flip") != 0;
  horizontalFlip = ReadIntAttribute(*element, L"horizontal_flip") != 0;
}

void CBackgroundObjectState::CopyFrom(const CAnimatedObjectState& other) {
  CAnimatedObjectState::CopyFrom(other);
  // A state of another type passes on its base part and leaves the background values here
  // untouched.
  const auto* state = dynamic_cast<const CBackgroundObjectState*>(&other);
  if (!state) return;
  position = state->position;
  size = state->size;
  angle = state->angle;
  colour = state->colour;
  layer = state->layer;
  verticalFlip = state->verticalFlip;
  horizontalFlip = state->horizontalFlip;
  acceleration = state->acceleration;
}

// ---- object -------------------------------------------------------------------------------------

detail::CBackgroundObjectTimer::CBackgroundObjectTimer(wz::core::CTimer* parent) : ownTimer(NewTimer(parent)) {}

// The timer sits in a base class of its own because CAnimatedObject needs it during construction,
// when the members of this class do not exist yet.
CBackgroundObject::CBackgroundObject(const std::wstring& resourceId, wz::core::CTimer* parentTimer)
    : detail::CBackgroundObjectTimer(parentTimer),
      CAnimatedObject(ownTimer.Get()),
      wz::gui::CWidget(std::wstring(), 0, 0),
      m_ParentTimer(parentTimer),
      m_ResourceId(resourceId) {
  AddFlags(FlagDrawFloatRect);
}

CBackgroundObject::~CBackgroundObject() = default;

void CBackgroundObject::Load(const wz::core::CSettingsGroup* element) {
  if (!element) return;
  m_Additive = ReadIntAttribute(*element, L"additive") != 0;
  SetFixEmitter(ReadIntAttribute(*element, L"fix_emiter") != 0);
  CAnimatedObject::Load(element);
}

void CBackgroundObject::StoreState(CAnimatedObjectState& state) {
  CAnimatedObject::StoreState(state);
  auto* own = dynamic_cast<CBackgroundObjectState*>(&state);
  if (!own) return;
  // This is the top left corner even for an object on a path, where SetOffset was given the
  // centre.
  own->position = GetOffset();
  own->size = GetSize();
  own->colour = GetColor();
  own->angle = m_Angle;
  own->layer = static_cast<int>(GetLayer());
  own->verticalFlip = m_VerticalFlip;
  own->horizontalFlip = m_HorizontalFlip;
}

AnimatedObjectStatePtrT CBackgroundObject::CreateState() { return AnimatedObjectStatePtrT(new CBackgroundObjectState()); }

bool CBackgroundObject::ApplyStates(CAnimatedObjectState* firstState, CAnimatedObjectState* secondState, float k) {
  const auto* first = dynamic_cast<const CBackgroundObjectState*>(firstState);
  if (!first) return true;
  const auto* second = dynamic_cast<const CBackgroundObjectState*>(secondState);
  CPath* path = GetPath();
  const bool onPath = IsSnap() && path;
  if (second) {
    // The size goes first: SetOffset uses half of it to centre the object on a path, and SetAngle
    // uses it for the pivot. With the old size both would lag behind.
    SetSize(Blend(first->size.X, second->size.X, k), Blend(first->size.Y, second->size.Y, k));
    if (onPath) {
      SetPathLocation(path->InterpolateLocation(first->GetPathLocation(), second->GetPathLocation(), k));
      // The location is set before its point is handed to SetOffset, which then finds the object
      // already there and skips the nearest-point search.
      const Vector<float> p = path->GetPoint(GetPathLocation());
      SetOffset(p.X, p.Y);
    } else {
      SetOffset(Blend(first->position.X, second->position.X, k), Blend(first->position.Y, second->position.Y, k));
    }
    // Angles blend as plain numbers, not by the shorter way round: from 350 to 10 degrees the
    // middle is 180.
    SetAngle(Blend(first->angle, second->angle, k));
    SetColor(wz::graphics::Color(
        BlendChannel(first->colour.r, second->colour.r, k), BlendChannel(first->colour.g, second->colour.g, k),
        BlendChannel(first->colour.b, second->colour.b, k), BlendChannel(first->colour.a, second->colour.a, k)));
  } else {
    SetSize(first->size.X, first->size.Y);
    if (onPath) {
      SetPathLocation(first->GetPathLocation());
      const Vector<float> p = path->GetPoint(GetPathLocation());
      SetOffset(p.X, p.Y);
    } else {
      SetOffset(first->position.X, first->position.Y);
    }
    SetAngle(first->angle);
    SetColor(first->colour);
  }
  // Layer and flips cannot be blended, so they hold the first state's values until the next key
  // state takes over as first.
  SetLayer(static_cast<unsigned>(first->layer));
  m_VerticalFlip = first->verticalFlip;
  m_HorizontalFlip = first->horizontalFlip;
  if (wz::gui::CBaseWidget* owner = GetParent()) owner->OnChildAction(L"on_change_object", nullptr);
  return true;
}

CBackgroundObjectPtrT CBackgroundObject::Clone() const {
  return CBackgroundObjectPtrT(new CBackgroundObject(m_ResourceId, nullptr));
}

void CBackgroundObject::SetOffset(float x, float y) {
  Vector<float> p(Bounded(x), Bounded(y));
  CPath* path = GetPath();
  // On a path the given point means the object's centre. Within 0.01 of the current location that
  // location is kept, since a search could land on another stretch where the path crosses itself;
  // otherwise the nearest path point is taken. The negated comparison sends a NaN distance to the
  // search as well.
  if (IsSnap() && path) {
    const Vector<float> at = path->GetPoint(GetPathLocation());
    const float dx = at.X - p.X;
    const float dy = at.Y - p.Y;
    if (!(dx * dx + dy * dy <= 0.01f * 0.01f)) SetPathLocation(path->FindNearestPoint(p));
    const Vector<float> centre = path->GetPoint(GetPathLocation());
    // Back from centre to corner: a path point (100, 50) and size 40 x 20 give the offset (80,
    // 40).
    p = Vector<float>(Bounded(centre.X - GetSize().X / 2.0f), Bounded(centre.Y - GetSize().Y / 2.0f));
  }
  wz::gui::CWidget::SetOffset(p.X, p.Y);
}

void CBackgroundObject::SetAngle(float degrees) {
  // Degrees are kept for StoreState, and the matrix turns the object about its centre: centre to
  // the origin, rotate, move back. 90 degrees become 1.57 radians. The pivot is fixed at the size
  // of this moment, so a later change of size needs another SetAngle.
  m_Angle = Bounded(degrees);
  const float w = GetSize().X;
  const float h = GetSize().Y;
  // The constant is 3.14, as the editor that writes the angles has always turned them.
  SetRotation(wz::misc::MatrixTranslation(-w / 2.0f, -h / 2.0f)
                  .Multiply(wz::misc::MatrixRotation(m_Angle / 180.0f * 3.14f))
                  .Multiply(wz::misc::MatrixTranslation(w / 2.0f, h / 2.0f)));
}

void CBackgroundObject::DoDraw(wz::graphics::CRenderer& renderer) { wz::gui::CWidget::DoDraw(renderer); }

void CBackgroundObject::DoUpdate() {
  UpdateAnimation();
  wz::gui::CWidget::DoUpdate();
}

void CBackgroundObject::ApplyFlips(wz::graphics::CRenderer& renderer) const {
  // Scaling by -1 mirrors the picture out of its box, and the translation brings it back: with
  // height 20, y = 5 goes to -5 and then to 15. The matrix stays applied, so callers push the
  // renderer state first.
  if (m_VerticalFlip)
    renderer.ApplyMatrix(wz::misc::MatrixScale(1.0f, -1.0f).Multiply(wz::misc::MatrixTranslation(0.0f, GetSize().Y)));
  if (m_HorizontalFlip)
    renderer.ApplyMatrix(wz::misc::MatrixScale(-1.0f, 1.0f).Multiply(wz::misc::MatrixTranslation(GetSize().X, 0.0f)));
}

// ---- image object -------------------------------------------------------------------------------

CBackgroundImageObject::CBackgroundImageObject(const std::wstring& resourceId, wz::core::CTimer* parentTimer)
    : CBackgroundObject(resourceId, parentTimer), m_Image(resourceId) {
  const wz::misc::Rect<float>& rect = m_Image.GetRect();
  CBackgroundImageObject::SetSize(rect.Width, rect.Height);
}

void CBackgroundImageObject::Load(const wz::core::CSettingsGroup* element) {
  CBackgroundObject::Load(element);
  // Shows the first state at once, so the object has its place and colour even if it is drawn
  // before Play.
  ApplyTime(0.0f);
}

void CBackgroundImageObject::SetSize(float width, float height) {
  const float w = Bounded(width);
  const float h = Bounded(height);
  wz::gui::CWidget::SetSize(w, h);
  // The image fills the widget's box and is stretched with it; its corner stays at (0, 0) because
  // the widget drawing applies the offset.
  m_Image.SetRect(wz::misc::Rect<float>(0.0f, 0.0f, w, h));
}

void CBackgroundImageObject::DoDraw(wz::graphics::CRenderer& renderer) {
  CBackgroundObject::DoDraw(renderer);
  renderer.PushState();
  renderer.SetBlendMode(GetAdditive() ? 1 : 0);
  renderer.SetColor(GetColor());
  ApplyFlips(renderer);
  m_Image.Draw(&renderer);
  renderer.PopState();
}

void CBackgroundImageObject::DoUpdate() { CBackgroundObject::DoUpdate(); }

// ---- particle-system object ---------------------------------------------------------------------

CBackgroundParticleSystemObject::CBackgroundParticleSystemObject(const std::wstring& resourceId,
                                                                 wz::core::CTimer* parentTimer)
    : CBackgroundObject(resourceId, parentTimer), m_System(nullptr) {
  SetStillVisible(false);
  const wz::core::CSettingsGroup* definition =
      wz::core::GetParticlesSettings().GetChildByAttributeRef(L"particle", L"id", resourceId);
  if (definition) m_System.Load(*definition);
  // A second timer beside the animation's, not below it: pausing the scene's parent timer holds
  // both, while the object's own animation timer has no hold on the particles.
  m_SystemTimer = NewTimer(m_ParentTimer);
  m_System.SetTimer(m_SystemTimer.Get());
}

void CBackgroundParticleSystemObject::Load(const wz::core::CSettingsGroup* element) {
  CBackgroundObject::Load(element);
  ApplyTime(0.0f);
  const float beginTime = element ? ReadFloatAttribute(*element, L"begin_time") : 0.0f;
  // ApplyTime has just placed the emitter, so the restart makes the run ahead begin from the right
  // spot. A "begin_time" of 2 gives a span of 2000 in steps of 2.
  m_System.Restart();
  // About 1000 steps whatever the span; Advance does nothing for a span or step that is not
  // positive.
  m_System.Advance(beginTime * 1000.0f, beginTime);
}

void CBackgroundParticleSystemObject::SetOffset(float x, float y) {
  // The base call may move the point onto the path, so the emitter is placed afterwards, from the
  // resulting offset.
  CBackgroundObject::SetOffset(x, y);
  PlaceEmitter();
}

void CBackgroundParticleSystemObject::SetSize(float width, float height) {
  wz::gui::CWidget::SetSize(Bounded(width), Bounded(height));
}

void CBackgroundParticleSystemObject::PlaceEmitter() {
  // With size 40 x 20 and offset (100, 50) a fixed emitter stands at (20, 10) in the object's own
  // coordinates, so live particles move along with the object. Otherwise it stands at (120, 60) in
  // the background, and particles stay behind where they were born.
  Vector<float> at(GetSize().X / 2.0f, GetSize().Y / 2.0f);
  if (!GetFixEmitter()) at += GetOffset();
  m_System.MoveTo(at);
}

void CBackgroundParticleSystemObject::DoDraw(wz::graphics::CRenderer& renderer) {
  CBackgroundObject::DoDraw(renderer);
  renderer.PushState();
  renderer.SetBlendMode(GetAdditive() ? 1 : 0);
  renderer.SetColor(GetColor());
  ApplyFlips(renderer);
  // Particles born at background coordinates: cancel the offset the widget drawing applied.
  if (!GetFixEmitter()) renderer.ApplyMatrix(wz::misc::MatrixTranslation(-GetOffset().X, -GetOffset().Y));
  m_System.Draw(&renderer);
  renderer.PopState();
}

void CBackgroundParticleSystemObject::DoUpdate() {
  // The animation moves the emitter first, so the system's update works from this frame's
  // position.
  CBackgroundObject::DoUpdate();
  m_System.Update();
}

}  // namespace q5
