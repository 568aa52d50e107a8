/*
 * Wraps a game background object for the editor: it binds path locations to an editable path,
 * edits, copies, reads and writes the key states, and draws the result with a selection frame. Key
 * states pass through Register and Withdraw, so that the list of bound records follows the
 * animation while a path object is set. Changing the path object rebuilds that list. Reading binds
 * a state, fills it and then sorts it in, and ends with time 0 and the begin time, which makes a
 * particle system run ahead. The image and particle kinds supply size, payload and element name
 * and lean on the common class for the rest.
 */
#include "editors/background/BackgroundObjectControl.h"

#include <algorithm>
#include <cmath>

#include "editors/background/BackgroundXml.h"
#include "editors/background/TimeLineWidget.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/level/AnimationXml.h"

namespace q5::bge {

namespace {

using wz::misc::Vector;

// In seconds and exclusive: key states at 1.0 and 1.0005 count as being at the same time.
constexpr float kTimeTolerance = 0.001f;
// Sizes and places are kept within the game object's bound.
constexpr float kMaxValue = 1.0e6f;

float Finite(float v) {
  // Tested before the clamp, because std::clamp hands a NaN straight through. Infinity becomes 0,
  // not the bound, while 2e6 becomes 1e6.
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, -kMaxValue, kMaxValue);
}

// s / g * f, or s unscaled where g is 0.
float Scaled(float s, float g, float f) {
  if (g == 0.0f || !std::isfinite(g)) return s;
  // s 50, g 100 and f 30 give 15. A tiny g can blow the ratio up: 100 / 0.001 * 100 is held at
  // 1e6.
  return Finite(static_cast<float>(static_cast<double>(s) / g * f));
}

// Scales one colour channel like Scaled, but cuts the fraction off: s 100, g 200, f 255 gives
// 127.5 and so 127. With g at 0 there is no ratio to take, and s stays.
int ScaledChannel(int s, int g, int f) {
  if (g == 0) return std::clamp(s, 0, 255);
  const double v = static_cast<double>(s) / g * f;
  return std::clamp(static_cast<int>(v), 0, 255);
}

// Without a parent the timer hangs at the time manager's root; with no time manager either, the
// result is null.
wz::core::CTimer* NewTimer(wz::core::CTimer* parent) {
  if (parent) return parent->AttachTimer(std::wstring());
  wz::core::CTimeManager* manager = wz::core::GetTimeManager();
  return manager ? manager->AttachTimer(std::wstring(), nullptr) : nullptr;
}

// Null for a key state of another kind as well as for null, so callers test the result and pass
// over such states.
CBackgroundObjectState* AsBackgroundState(CAnimatedObjectState* state) {
  return dynamic_cast<CBackgroundObjectState*>(state);
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------

CBackgroundObjectControl::CBackgroundObjectControl(const std::wstring& resourceId, wz::core::CTimer* parentTimer)
    : CBackgroundObject(resourceId, parentTimer) {}

// Runs before any member or the base goes, so the path object and the object's own path location
// still exist while the registrations leave.
CBackgroundObjectControl::~CBackgroundObjectControl() { WithdrawAll(); }

// ---- path binding -------------------------------------------------------------------------------

void CBackgroundObjectControl::Register(const AnimatedObjectStatePtrT& state) {
  // Without a path object no record is made, so m_Bound stays empty until SetPathObject binds the
  // existing key states in one go.
  if (!m_PathObject || !state) return;
  Bound bound;
  bound.state = state;
  bound.registration = m_PathObject->AddBoundLocation(&state->GetPathLocation());
  m_Bound.push_back(std::move(bound));
}

// Removes one record, the first for that state, so a state must not be registered twice. Finding
// none is normal: it happens whenever no path object is bound.
void CBackgroundObjectControl::Withdraw(const CAnimatedObjectState* state) {
  for (auto it = m_Bound.begin(); it != m_Bound.end(); ++it) {
    if (it->state.get() != state) continue;
    m_Bound.erase(it);
    return;
  }
}

void CBackgroundObjectControl::WithdrawAll() {
  // The latest registrations first: each is found at the end of the path's list.
  while (!m_Bound.empty()) m_Bound.pop_back();
  // The object's own location has no record in m_Bound and is dropped separately.
  m_OwnRegistration.Reset();
}

// Appends without looking for existing records, so WithdrawAll has to come first or the locations
// would be bound twice.
void CBackgroundObjectControl::RegisterAll() {
  if (!m_PathObject) return;
  for (const AnimatedObjectStatePtrT& state : GetKeyStates())
    if (AsBackgroundState(state.get())) Register(state);
  m_OwnRegistration = m_PathObject->AddBoundLocation(&GetPathLocation());
}

// Asks each handle whether it is attached instead of counting records. Three bound key states and
// the object's own location give 4.
int CBackgroundObjectControl::GetRegisteredCount() const {
  int count = m_OwnRegistration.IsAttached() ? 1 : 0;
  for (const Bound& bound : m_Bound) count += bound.registration.IsAttached() ? 1 : 0;
  return count;
}

bool CBackgroundObjectControl::SetPathObject(const CPathEditorPtrT& p) {
  if (p == m_PathObject) return false;
  // The registrations leave before m_PathObject is assigned, since that assignment may release the
  // last reference to the old path object.
  WithdrawAll();
  m_PathObject = p;
  const bool changed = SetPath(p ? &p->GetPath() : nullptr);
  RegisterAll();
  return changed;
}

// ---- key states ---------------------------------------------------------------------------------

AnimatedObjectStatePtrT CBackgroundObjectControl::CreateState() {
  AnimatedObjectStatePtrT state(new CBackgroundObjectState());
  // The state is bound before it is part of the animation. A caller that does not add it
  // afterwards leaves its record in m_Bound until the key states are cleared or the path object
  // changes.
  Register(state);
  return state;
}

// No Register call here: the new state comes from CreateState, which has bound it already.
void CBackgroundObjectControl::AddKeyState(float time) { CBackgroundObject::AddKeyState(time); }

void CBackgroundObjectControl::ForgetState(const CAnimatedObjectState* state) {
  if (m_CurrentKeyState.get() == state) m_CurrentKeyState.reset();
  // A segment goes when either of its ends is the state, as it would otherwise keep pointing at a
  // key state outside the animation.
  if (m_CurrentSegment && (m_CurrentSegment->GetFirst() == state || m_CurrentSegment->GetSecond() == state))
    m_CurrentSegment.reset();
}

bool CBackgroundObjectControl::RemoveKeyState(CAnimatedObjectState* state) {
  if (!state) return false;
  // Withdraw and ForgetState may each release a reference; this one keeps the state alive for the
  // base call that still needs the pointer.
  const AnimatedObjectStatePtrT held(state);
  Withdraw(state);
  ForgetState(state);
  return CBackgroundObject::RemoveKeyState(state);
}

// The object's own location stays registered: the object remains on its path even with no key
// states left.
void CBackgroundObjectControl::ClearKeyStates() {
  while (!m_Bound.empty()) m_Bound.pop_back();
  m_CurrentKeyState.reset();
  m_CurrentSegment.reset();
  CBackgroundObject::ClearKeyStates();
}

void CBackgroundObjectControl::SelectKeyStateAt(float time) { m_CurrentKeyState = FindKeyStateAt(time); }

void CBackgroundObjectControl::SelectSegmentAt(float time) { m_CurrentSegment = FindSpan(time); }

// A key state's flag governs the span that starts at it. A new one at 2 between 1 and 3 splits a
// span in two, so the state at 1 and the one at 2 both take the flag.
void CBackgroundObjectControl::AddKeyStateAt(float t, bool interpolate) {
  AddKeyState(t);
  const auto& states = GetKeyStates();
  for (std::size_t i = 0; i < states.size(); ++i) {
    // Written as a negated "less than" so that a NaN difference counts as no match.
    if (!(std::fabs(states[i]->GetTime() - t) < kTimeTolerance)) continue;
    states[i]->SetBeginAnimation(interpolate);
    if (i > 0) states[i - 1]->SetBeginAnimation(interpolate);
    return;
  }
}

void CBackgroundObjectControl::KeepFirstKeyState() {
  if (GetKeyStates().empty()) return;
  // A counted copy, not a reference: ClearKeyStates empties the container and would otherwise
  // release the state.
  const AnimatedObjectStatePtrT first = GetKeyStates().front();
  ClearKeyStates();
  GetAnimation().AddKeyState(first);
  // Clearing withdrew this state's location too, so it is bound again.
  Register(first);
  SelectKeyStateAt(first->GetTime());
}

void CBackgroundObjectControl::RememberKeyStatePositions() {
  m_RememberedPositions.clear();
  for (const AnimatedObjectStatePtrT& state : GetKeyStates()) {
    const auto* own = AsBackgroundState(state.get());
    // A state of another kind still gets an entry, which keeps the indices in step with the key
    // states for MoveKeyStates.
    m_RememberedPositions.push_back(own ? own->position : Vector<float>());
  }
}

// Works from the remembered positions, not the current ones, so repeated calls during one drag do
// not add up: from 10, offsets of 5 and then 8 end at 18, not 23. States beyond the shorter list
// stay where they are.
void CBackgroundObjectControl::MoveKeyStates(const Vector<float>& offset) {
  const auto& states = GetKeyStates();
  const std::size_t n = std::min(states.size(), m_RememberedPositions.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto* own = AsBackgroundState(states[i].get());
    if (!own) continue;
    const Vector<float>& at = m_RememberedPositions[i];
    own->position = Vector<float>(Finite(at.X + offset.X), Finite(at.Y + offset.Y));
  }
}

// Both first key states serve as the reference pair. This object's first state keeps its time,
// size, angle and colour; the later source states are copied with those values converted from the
// source's first state to this one's. Nothing happens if either side has no key states.
void CBackgroundObjectControl::CopyAnimationFrom(const CBackgroundObjectControl& source) {
  if (GetKeyStates().empty() || source.GetKeyStates().empty()) return;
  // Held before anything changes: the source may be this object.
  const CAnimation::KeyStates sourceStates = source.GetKeyStates();
  const AnimatedObjectStatePtrT first = GetKeyStates().front();
  auto* f = AsBackgroundState(first.get());
  const auto* g = AsBackgroundState(sourceStates.front().get());
  if (!f || !g) return;

  SetAnimationBehavior(source.GetAnimationBehavior());
  // An object that is already snapped keeps its own path object; otherwise the snap flag and the
  // path object come from the source. Key states bound here are withdrawn again by ClearKeyStates
  // below.
  if (!IsSnap()) {
    SetSnap(source.IsSnap());
    SetPathObject(source.GetPathObject());
  }
  // g's values are read before f changes (they are the same state when pasting onto itself).
  const Vector<float> gSize = g->size;
  const float gAngle = g->angle;
  const wz::graphics::Color gColour = g->colour;
  f->SetBeginAnimation(g->IsBeginAnimation());
  f->verticalFlip = g->verticalFlip;
  f->horizontalFlip = g->horizontalFlip;
  f->layer = g->layer;
  f->SetPathLocation(g->GetPathLocation());
  f->position = g->position;

  ClearKeyStates();
  GetAnimation().AddKeyState(first);
  Register(first);
  // The object itself moves to its first key state at once, both on the path and on the canvas.
  SetPathLocation(f->GetPathLocation());
  wz::gui::CWidget::SetOffset(Finite(f->position.X), Finite(f->position.Y));

  // Starts at 1 because the source's first state has already been merged into this object's first.
  for (std::size_t i = 1; i < sourceStates.size(); ++i) {
    const auto* s = AsBackgroundState(sourceStates[i].get());
    if (!s) continue;
    // A new state, so that later edits do not reach the source's. It does not come from
    // CreateState, so it is registered explicitly below.
    CBackgroundObjectStatePtrT state(new CBackgroundObjectState());
    state->SetTime(s->GetTime());
    state->SetBeginAnimation(s->IsBeginAnimation());
    state->verticalFlip = s->verticalFlip;
    state->horizontalFlip = s->horizontalFlip;
    state->layer = s->layer;
    state->position = s->position;
    state->SetPathLocation(s->GetPathLocation());
    state->acceleration = s->acceleration;
    // A source going from width 100 to 50, laid onto a first width of 40, goes from 40 to 20.
    state->size = Vector<float>(Scaled(s->size.X, gSize.X, f->size.X), Scaled(s->size.Y, gSize.Y, f->size.Y));
    // Angles shift instead of scaling: a source turning from 10 to 30, laid onto a first angle of
    // 90, ends at 110.
    state->angle = Finite(s->angle - gAngle + f->angle);
    // Red going from 200 to 100, laid onto a first red of 120, ends at 60. A fade-in whose first
    // alpha is 0 keeps the source's later alpha values.
    state->colour = wz::graphics::Color(
        ScaledChannel(s->colour.r, gColour.r, f->colour.r), ScaledChannel(s->colour.g, gColour.g, f->colour.g),
        ScaledChannel(s->colour.b, gColour.b, f->colour.b), ScaledChannel(s->colour.a, gColour.a, f->colour.a));
    // A second counted pointer may be made from the raw one because the reference count lives in
    // the object.
    const AnimatedObjectStatePtrT added(state.get());
    GetAnimation().AddKeyState(added);
    Register(added);
  }
}

// ---- time line ----------------------------------------------------------------------------------

void CBackgroundObjectControl::SaveTimeLineScale(const CTimeLineWidget& timeLine) {
  m_TimeLineScale = timeLine.GetScale();
}

// Before the first save this sets the scale to its initial 1.
void CBackgroundObjectControl::RestoreTimeLineScale(CTimeLineWidget& timeLine) const {
  timeLine.SetScale(m_TimeLineScale);
}

void CBackgroundObjectControl::ShowOnTimeLine(CTimeLineWidget& timeLine) const {
  timeLine.Clear();
  for (const AnimatedObjectStatePtrT& state : GetKeyStates()) timeLine.AddKeyPoint(state->GetTime());
  for (const SimpleAnimationPtrT& span : GetSpans()) {
    const CAnimatedObjectState* first = span->GetFirst();
    const CAnimatedObjectState* second = span->GetSecond();
    // The flag of the span's first key state decides; the second one's belongs to the next span.
    if (!first || !second || !first->IsBeginAnimation()) continue;
    // Key states at 2 and 5 put the mark at 3.5.
    timeLine.MarkAnimationAt(first->GetTime() + (second->GetTime() - first->GetTime()) / 2.0f);
  }
}

// ---- reading and writing ------------------------------------------------------------------------

void CBackgroundObjectControl::Load(const wz::core::CSettingsGroup* element) { ReadCommonXml(element); }

void CBackgroundObjectControl::ReadCommonXml(const wz::core::CSettingsGroup* element) {
  if (!element) return;
  // The background object's load, with the key states counted.
  SetAdditive(ReadIntAttribute(*element, L"additive") != 0);
  // The attribute name is spelled the same way in WriteObjectXml; changing only one side would
  // lose the flag on the next read.
  SetFixEmitter(ReadIntAttribute(*element, L"fix_emiter") != 0);
  GetAnimation().Load(element->GetChildRef(L"animation"));
  int count = 0;
  for (const wz::core::CSettingsGroup* state = element->GetChildRef(L"state", true); state;
       state = state->GetNextSiblingRef()) {
    // A sibling of another name among them is no key state (as the game reads them): it is
    // passed over, not written back as one.
    if (state->GetId() != L"state") continue;
    // Compares the count before this state: the first 4096 pass, the next one is logged and ends
    // the loop, so the warning appears once. Siblings skipped above do not count.
    if (count++ == kMaxKeyStates) {
      wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning,
                          L"CBackgroundObjectControl: more than %d key states in object \"%s\"; the rest is not read",
                          kMaxKeyStates, element->GetValue(L"name").c_str());
      break;
    }
    // Bound first, then filled, and added to the animation only at the end, since sorting it in
    // needs the time that Load reads.
    AnimatedObjectStatePtrT keyState = CreateState();
    keyState->Load(state);
    // Channels are 0..255 in the file; damaged ones are kept there.
    if (auto* own = AsBackgroundState(keyState.get())) {
      wz::graphics::Color& c = own->colour;
      c = wz::graphics::Color(std::clamp(c.r, 0, 255), std::clamp(c.g, 0, 255), std::clamp(c.b, 0, 255),
                              std::clamp(c.a, 0, 255));
    }
    GetAnimation().AddKeyState(keyState);
  }
  m_Name = element->GetValue(L"name");
  m_Description = element->GetValue(L"description");
  SetLayer(static_cast<unsigned>(ReadIntAttribute(*element, L"layer")));
  // Cleared first so that text from an earlier read cannot survive. An element without the
  // attribute leaves it unset, and the writer then leaves it out as well.
  m_LayerText.reset();
  if (element->IsValue(L"layer")) m_LayerText = element->GetValue(L"layer");
  m_MaintainRatio = ReadIntAttribute(*element, L"maintain_ratio") != 0;
  m_NoDrag = ReadIntAttribute(*element, L"no_drag") != 0;
  // Shown at time 0 first, as the game does, so that a particle system runs ahead from its place.
  ResetAppliedTime();
  ApplyTime(0.0f);
  // A virtual call: the particle kind restarts its system and runs it ahead here, so it comes
  // after the emitter flag and the place are known.
  SetBeginTime(ReadFloatAttribute(*element, L"begin_time"));
}

void CBackgroundObjectControl::WriteObjectXml(std::FILE* file, int depth, const std::wstring& elementName) const {
  if (!file) return;
  CObjectXmlWriter out(file);
  out.Open(depth, elementName);
  out.Text(L"name", m_Name);
  out.Text(L"res_id", GetResourceId());
  out.Text(L"description", m_Description);
  out.Int(L"maintain_ratio", m_MaintainRatio ? 1 : 0);
  out.Int(L"additive", GetAdditive() ? 1 : 0);
  out.Int(L"fix_emiter", GetFixEmitter() ? 1 : 0);
  out.Int(L"no_drag", m_NoDrag ? 1 : 0);
  out.Real(L"begin_time", m_BeginTime);
  // 0 stands for no path; the path object and the path itself must both be there for an id to be
  // written.
  out.Int(L"path", m_PathObject && GetPath() ? GetPath()->GetId() : 0);
  out.Int(L"snap", IsSnap() ? 1 : 0);
  if (m_LayerText) out.Text(L"layer", *m_LayerText);
  // Ends only the opening tag, as child elements follow; the matching Close calls are at the end.
  // Each state below ends itself with "/>" instead.
  out.EndTag(">");
  out.Open(depth + 1, L"animation");
  out.Text(L"behavior", BehaviorWord(GetAnimationBehavior()));
  out.EndTag(">");
  for (const AnimatedObjectStatePtrT& keyState : GetKeyStates()) {
    const auto* s = dynamic_cast<const CBackgroundObjectState*>(keyState.get());
    if (!s) continue;
    out.Open(depth + 2, L"state");
    out.Real(L"time", s->GetTime());
    out.Int(L"begin_anim", s->IsBeginAnimation() ? 1 : 0);
    out.Real(L"x", s->position.X);
    out.Real(L"y", s->position.Y);
    out.Real(L"width", s->size.X);
    out.Real(L"height", s->size.Y);
    out.Real(L"angle", s->angle);
    out.Int(L"red", s->colour.r);
    out.Int(L"green", s->colour.g);
    out.Int(L"blue", s->colour.b);
    out.Int(L"alpha", s->colour.a);
    out.Real(L"acc", s->acceleration);
    out.Int(L"layer", s->layer);
    out.Int(L"vertical_flip", s->verticalFlip ? 1 : 0);
    out.Int(L"horizontal_flip", s->horizontalFlip ? 1 : 0);
    out.Int(L"path_point", s->GetPathLocation().GetIndex());
    out.Real(L"path_coefficient", s->GetPathLocation().GetCoefficient());
    out.EndTag("/>");
  }
  out.Close(depth + 1, L"animation");
  out.Close(depth, elementName);
}

// ---- the other slots ----------------------------------------------------------------------------

void CBackgroundObjectControl::SetFixEmitter(bool fix) { CBackgroundObject::SetFixEmitter(fix); }

CBackgroundObjectPtrT CBackgroundObjectControl::Clone() const { return CBackgroundObjectPtrT(); }

void CBackgroundObjectControl::SetBeginTime(float seconds) {
  // NaN and infinity give 0, -5 gives 0 and 4000 gives 3600.
  m_BeginTime = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, kMaxBeginTime) : 0.0f;
}

void CBackgroundObjectControl::DrawContent(wz::graphics::CRenderer&) {}

void CBackgroundObjectControl::DoUpdate() {
  // Takes both a path and the snap flag. SetOffset is virtual, so a particle system's emitter
  // moves along with the object.
  if (CPath* path = GetPath(); path && IsSnap()) {
    const Vector<float> at = path->GetPoint(GetPathLocation());
    SetOffset(at.X, at.Y);
  }
  CBackgroundObject::DoUpdate();
}

void CBackgroundObjectControl::DoDraw(wz::graphics::CRenderer& renderer) {
  CBackgroundObject::DoDraw(renderer);
  // The saved state confines blend mode, colour and flips to the payload. The selection frame
  // comes after PopState so that none of them affects it.
  renderer.PushState();
  renderer.SetBlendMode(GetAdditive() ? 1 : 0);
  renderer.SetColor(GetColor());
  ApplyFlips(renderer);
  DrawContent(renderer);
  renderer.PopState();
  if (!m_Selected) return;
  const wz::graphics::Color white(255, 255, 255, 255);
  const float w = GetSize().X, h = GetSize().Y;
  const Vector<float> corners[4] = {Vector<float>(0.0f, 0.0f), Vector<float>(w, 0.0f), Vector<float>(w, h),
                                    Vector<float>(0.0f, h)};
  // The modulo closes the frame: the fourth line runs from corner 3 back to corner 0.
  for (int i = 0; i < 4; ++i) renderer.RenderLine(corners[i], corners[(i + 1) % 4], white);
}

void CBackgroundObjectControl::DrawTrajectory(wz::graphics::CRenderer& renderer) const {
  // A snapped object follows its path, so lines between the stored positions would not show its
  // real course.
  if ((GetPath() && IsSnap()) || GetKeyStates().empty()) return;
  const wz::graphics::Color white(255, 255, 255, 255);
  bool hasLast = false;
  Vector<float> last;
  for (const AnimatedObjectStatePtrT& keyState : GetKeyStates()) {
    const auto* s = dynamic_cast<const CBackgroundObjectState*>(keyState.get());
    if (!s) continue;
    // A position of 10 with a width of 40 has its centre at 30. Using centres makes the line
    // follow the object's middle even when its size changes between key states.
    const Vector<float> centre(Finite(s->position.X + s->size.X / 2.0f), Finite(s->position.Y + s->size.Y / 2.0f));
    // The first usable state has no predecessor and only sets the starting point, so a single key
    // state draws nothing.
    if (hasLast) renderer.RenderLine(last, centre, white);
    last = centre;
    hasLast = true;
  }
}

// ---- image control ------------------------------------------------------------------------------

CBackgroundImageObjectControl::CBackgroundImageObjectControl(const std::wstring& resourceId,
                                                             wz::core::CTimer* parentTimer)
    : CBackgroundObjectControl(resourceId, parentTimer), m_Image(resourceId) {
  const wz::misc::Rect<float>& rect = m_Image.GetRect();
  // The picture's own size becomes the object's starting size. The class is named because a
  // virtual call in a constructor would not reach a further derived class anyway.
  CBackgroundImageObjectControl::SetSize(rect.Width, rect.Height);
}

void CBackgroundImageObjectControl::SetSize(float width, float height) {
  const float w = Finite(width), h = Finite(height);
  wz::gui::CWidget::SetSize(w, h);
  // The same limited values go to widget and picture, so the picture fills the box exactly. It
  // starts at 0, 0 because it is drawn in the widget's own coordinates.
  m_Image.SetRect(wz::misc::Rect<float>(0.0f, 0.0f, w, h));
}

// The copy gets only the resource id and the parent timer. Name, key states, path and flags stay
// behind; CopyAnimationFrom can carry the animation over.
CBackgroundObjectPtrT CBackgroundImageObjectControl::Clone() const {
  return CBackgroundObjectPtrT(new CBackgroundImageObjectControl(GetResourceId(), m_ParentTimer));
}

void CBackgroundImageObjectControl::WriteObjectXml(std::FILE* file, int depth, const std::wstring&) const {
  CBackgroundObjectControl::WriteObjectXml(file, depth, L"image");
}

void CBackgroundImageObjectControl::DrawContent(wz::graphics::CRenderer& renderer) { m_Image.Draw(&renderer); }

// ---- particle-system control --------------------------------------------------------------------

CBackgroundParticleSystemObjectControl::CBackgroundParticleSystemObjectControl(const std::wstring& resourceId,
                                                                               wz::core::CTimer* parentTimer)
    : CBackgroundObjectControl(resourceId, parentTimer), m_System(nullptr) {
  m_Tileable = false;
  m_Resizable = false;
  m_Emitter = true;
  SetStillVisible(false);
  const wz::core::CSettingsGroup* definition =
      wz::core::GetParticlesSettings().GetChildByAttributeRef(L"particle", L"id", resourceId);
  // With an unknown id the system stays unloaded and the size is not set, but the object is still
  // built.
  if (definition) {
    m_System.Load(*definition);
    CBackgroundParticleSystemObjectControl::SetSize(20.0f, 20.0f);
  }
  // The wrapper is declared before m_System and so is destroyed after it; the system does not
  // outlive its timer.
  m_SystemTimer = NewTimer(m_ParentTimer);
  m_System.SetTimer(m_SystemTimer.Get());
}

void CBackgroundParticleSystemObjectControl::SetOffset(float x, float y) {
  // The widget moves first, since PlaceEmitter reads the offset back from it.
  CBackgroundObjectControl::SetOffset(x, y);
  PlaceEmitter();
}

void CBackgroundParticleSystemObjectControl::SetSize(float width, float height) {
  wz::gui::CWidget::SetSize(Finite(width), Finite(height));
}

void CBackgroundParticleSystemObjectControl::SetFixEmitter(bool fix) {
  // Compared before the base call overwrites the flag.
  const bool changed = fix != GetFixEmitter();
  CBackgroundObjectControl::SetFixEmitter(fix);
  if (!changed) return;
  // The flag decides whether particles live in the object's coordinates or the canvas's. Those
  // already born would be drawn in the wrong place after the switch, so the system starts over.
  m_System.Restart();
  PlaceEmitter();
}

CBackgroundObjectPtrT CBackgroundParticleSystemObjectControl::Clone() const {
  return CBackgroundObjectPtrT(new CBackgroundParticleSystemObjectControl(GetResourceId(), m_ParentTimer));
}

void CBackgroundParticleSystemObjectControl::SetBeginTime(float seconds) {
  CBackgroundObjectControl::SetBeginTime(seconds);
  // Read back so that the limited value is used, not the raw argument.
  const float t = GetBeginTime();
  // Restarting first makes the run-ahead count from the beginning; otherwise each call would add
  // to the time already run.
  m_System.Restart();
  // As the game runs it ahead: about 1000 steps whatever the span.
  m_System.Advance(t * 1000.0f, t);
}

void CBackgroundParticleSystemObjectControl::WriteObjectXml(std::FILE* file, int depth, const std::wstring&) const {
  CBackgroundObjectControl::WriteObjectXml(file, depth, L"particle_system");
}

// A 20 x 20 object at 100, 50 has its emitter at 110, 60 on the canvas, or at 10, 10 in its own
// coordinates when the flag is set.
void CBackgroundParticleSystemObjectControl::PlaceEmitter() {
  Vector<float> at(GetSize().X / 2.0f, GetSize().Y / 2.0f);
  if (!GetFixEmitter()) at += GetOffset();
  m_System.MoveTo(at);
}

void CBackgroundParticleSystemObjectControl::DrawContent(wz::graphics::CRenderer& renderer) {
  if (GetFixEmitter()) {
    m_System.Draw(&renderer);
    return;
  }
  // Particles born in canvas coordinates: the widget's offset is taken back while they draw.
  renderer.ApplyMatrix(wz::misc::MatrixTranslation(-GetOffset().X, -GetOffset().Y));
  m_System.Draw(&renderer);
  // The opposite shift puts the matrix back for whatever is drawn next; the offset must not change
  // in between.
  renderer.ApplyMatrix(wz::misc::MatrixTranslation(GetOffset().X, GetOffset().Y));
}

void CBackgroundParticleSystemObjectControl::DoUpdate() {
  // The common update may move the object and its emitter, so it runs first and new particles
  // start from the new place.
  CBackgroundObjectControl::DoUpdate();
  m_System.Update();
}

}  // namespace q5::bge
