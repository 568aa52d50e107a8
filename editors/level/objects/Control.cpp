/*
 * Keeps a control's position, size, angle and colour, and drives them from key states and from a
 * path. ApplyStates and ShowTime work out the values for a moment and hand them to Show, which
 * uses the ordinary setters. While a path is set, the path locations of the control and of its key
 * states are registered with the path editor, and the bindings hold those registrations. Whatever
 * changes the key states or the path must therefore keep the bindings in step, through
 * SyncRegistrations or EndRegistrations.
 */
#include "editors/level/objects/Control.h"

#include <algorithm>
#include <cmath>

#include "editors/level/edit/PathEditorControl.h"
#include "framework/graphics/Renderer.h"
#include "game/data/BaseAnimState.h"
#include "game/data/ControlState.h"
#include "game/data/ControlStateBlend.h"
#include "game/data/LevelRecords.h"

namespace q5::le {

namespace {

// A new key state of the same class holding the same values.
q5::AnimatedObjectStatePtrT CopyKeyState(const q5::CAnimatedObjectState& state) {
  // The derived classes are tested first, because the plain copy at the end would cut off their
  // extra values.
  if (const auto* control = dynamic_cast<const CControlState*>(&state)) {
    ControlStatePtrT copy(new CControlState());
    copy->CopyFrom(*control);
    return copy;
  }
  if (const auto* base = dynamic_cast<const CBaseAnimState*>(&state))
    return q5::AnimatedObjectStatePtrT(new CBaseAnimState(*base));
  return q5::AnimatedObjectStatePtrT(new q5::CAnimatedObjectState(state));
}

}  // namespace

CControl::CControl(wz::gui::CTreeWidget::CNode* treeNode) : CLayerObject(treeNode), q5::CAnimatedObject(nullptr) {}

// The bindings are not copied: they start empty, and ReplaceKeyStates registers the new states and
// the control's own location with the same path editor.
CControl::CControl(const CControl& other)
    : CLayerObject(other),
      q5::CAnimatedObject(other),
      m_Position(other.m_Position),
      m_Size(other.m_Size),
      m_Angle(other.m_Angle),
      m_Color(other.m_Color),
      m_Selected(other.m_Selected),
      m_PathEditor(other.m_PathEditor),
      m_Group(other.m_Group) {
  // The animated part's copy shares the states; a location registered twice would move twice.
  ReplaceKeyStates(other.GetKeyStates());
}

CControl& CControl::operator=(const CControl& other) {
  if (this == &other) return *this;
  CLayerObject::operator=(other);
  m_Position = other.m_Position;
  m_Size = other.m_Size;
  m_Angle = other.m_Angle;
  m_Color = other.m_Color;
  m_Selected = other.m_Selected;
  m_Group = other.m_Group;
  // Runs before the snap flag and location are copied, because SetPath calls SetPosition, which
  // may look for a new location on the path.
  SetPath(other.m_PathEditor);
  // The base's flag: a kind's own rule (a brick's) would refuse what the source held.
  q5::CAnimatedObject::SetSnap(other.IsSnap());
  SetPathLocation(other.GetPathLocation());
  SetAppliedTime(other.GetAppliedTime());
  ReplaceKeyStates(other.GetKeyStates());
  // SetPath may have moved the control onto the path.
  m_Position = other.m_Position;
  return *this;
}

// Registrations refer to locations inside the key states and this object, so they end before
// either goes away.
CControl::~CControl() { EndRegistrations(); }

void CControl::SetPosition(float x, float y) {
  const q5::CPath* path = q5::CAnimatedObject::GetPath();
  if (IsSnap() && path && !path->GetPoints().empty()) {
    const Vec requested(x, y);
    const Vec onPath = path->GetPoint(GetPathLocation());
    // A request within 0.01 of the current point keeps the current location. Where a path crosses
    // itself, setting the same position again therefore cannot jump to the other branch. Anything
    // further away is moved to the nearest point of the path.
    if (wz::misc::CalculateFloatVectorModule(onPath - requested) > 0.01f)
      SetPathLocation(path->FindNearestPoint(requested));
    const Vec p = path->GetPoint(GetPathLocation());
    x = p.X;
    y = p.Y;
  }
  m_Position = Vec(x, y);
}

void CControl::SetSize(float width, float height) { m_Size = Vec(width, height); }

CControl::Vec CControl::GetHalfSize() const { return m_Size * 0.5f; }

void CControl::SetAngle(float angle) { m_Angle = angle; }

void CControl::SetColor(const wz::graphics::Color& color) { m_Color = color; }

// Tests the unrotated box; the angle is ignored. Touching edges do not count: a control spanning 0
// to 10 does not meet a rectangle starting at 10.
bool CControl::IntersectsRect(const wz::misc::Rect<float>& rect) const {
  const Vec topLeft = m_Position - GetHalfSize();
  return !(topLeft.X >= rect.X + rect.Width || topLeft.Y >= rect.Y + rect.Height ||
           rect.X >= topLeft.X + m_Size.X || rect.Y >= topLeft.Y + m_Size.Y);
}

wz::misc::Poly<4> CControl::GetCorners() const {
  return wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, m_Size.X, m_Size.Y)) * GetTransform();
}

// Turns about the pivot in local coordinates, then moves that pivot onto m_Position. With size 40
// x 20 and position (100, 50), the pivot is (20, 10) and the translation (80, 40), so the position
// stays fixed whatever the angle.
wz::misc::Matrix<float> CControl::GetTransform() const {
  const Vec pivot = GetHalfSize();
  return wz::misc::MatrixRotation(m_Angle, pivot.X, pivot.Y)
      .Multiply(wz::misc::MatrixTranslation(m_Position.X - pivot.X, m_Position.Y - pivot.Y));
}

// Only prepares the renderer with the transform and the colour multiplied by the control's own; it
// draws no picture and leaves both settings changed.
void CControl::Draw(wz::graphics::CRenderer& renderer, const LightControlsT&, const q5::CLight*) {
  renderer.ApplyMatrix(GetTransform());
  wz::graphics::Color color = renderer.GetColor();
  color.Modulate(m_Color);
  renderer.SetColor(color);
}

CControlPtrT CControl::Clone(wz::gui::CTreeWidget::CNode* treeNode) const {
  CControlPtrT copy(new CControl(*this));
  copy->SetTreeNode(treeNode);
  // The copy constructor took over the group, but a clone starts outside any group.
  copy->SetGroup(nullptr);
  if (treeNode) treeNode->SetUserData(copy.get());
  return copy;
}

// ---------------------------------------------------------------------------------------------
// Animated part

void CControl::AddKeyState(float time) {
  q5::CAnimatedObject::AddKeyState(time);
  // The new state's path location is not registered yet.
  SyncRegistrations();
}

bool CControl::RemoveKeyState(q5::CAnimatedObjectState* state) {
  if (!state) return false;
  auto bound = std::find_if(m_StateBindings.begin(), m_StateBindings.end(),
                            [state](const Binding& b) { return b.state.get() == state; });
  // The binding holds the state: the registration ends while the location still exists.
  q5::AnimatedObjectStatePtrT keep(state);
  // Dropping the binding may release a reference to the state; the local pointer keeps it alive
  // for the base call that follows.
  if (bound != m_StateBindings.end()) m_StateBindings.erase(bound);
  return q5::CAnimatedObject::RemoveKeyState(state);
}

void CControl::ClearKeyStates() {
  // Bindings go first, so each registration ends while its state still exists.
  m_StateBindings.clear();
  q5::CAnimatedObject::ClearKeyStates();
}

void CControl::StoreState(q5::CAnimatedObjectState& state) {
  q5::CAnimatedObject::StoreState(state);
  // Only a CControlState has room for the placement; other states get just what the base stores.
  if (auto* control = dynamic_cast<CControlState*>(&state)) {
    control->SetSize(m_Size);
    control->SetPosition(m_Position);
    control->SetAngle(m_Angle);
    control->SetColor(m_Color);
  }
}

void CControl::Load(const wz::core::CSettingsGroup* element) {
  q5::CAnimatedObject::Load(element);
  SyncRegistrations();
}

bool CControl::ApplyStates(q5::CAnimatedObjectState* first, q5::CAnimatedObjectState* second, float k) {
  q5::CAnimatedObject::ApplyStates(first, second, k);
  q5::BlendedState blended;
  // When no blended values result, the control keeps its present look, yet the call still returns
  // true.
  if (q5::BlendControlStates(*this, first, second, k, blended)) Show(blended);
  return true;
}

// Goes through the virtual setters, so a derived control's size rule applies, and a snapped
// control ends on its path instead of at the blended position.
void CControl::Show(const q5::BlendedState& state) {
  SetSize(state.size.X, state.size.Y);
  SetPosition(state.position.X, state.position.Y);
  SetAngle(state.angle);
  SetColor(state.colour);
}

bool CControl::KeyValuesCurrent() {
  const std::uint64_t count = q5::CAnimatedObjectState::GetChangeCount();
  // A failed attempt is remembered too, as an empty list, so it is not repeated until the change
  // count moves. The count is shared by all states, so a change to another control's state also
  // causes a rebuild.
  if (m_KeyValuesCount == count) return !m_KeyValues.empty();
  m_KeyValuesCount = count;
  m_KeyValues.clear();
  const q5::CAnimation::KeyStates& states = GetKeyStates();
  const q5::CAnimation::Spans& spans = GetSpans();
  // The cached values are usable only if span i joins state i to state i + 1, which takes one span
  // fewer than states. The loop checks the pairs and gives up at the first mismatch or state of
  // another kind.
  if (states.size() < 2 || spans.size() + 1 != states.size()) return false;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const CControlState* s = states[i]->AsControlState();
    if (!s || (i + 1 < states.size() &&
               (spans[i]->GetFirst() != states[i].get() || spans[i]->GetSecond() != states[i + 1].get()))) {
      m_KeyValues.clear();
      return false;
    }
    m_KeyValues.push_back(
        KeyValues{s->GetTime(), s->IsBeginAnimation(),
                  q5::BlendedState{s->GetSize(), s->GetPosition(), s->GetAngle(), s->GetColor()}});
  }
  return true;
}

void CControl::ShowTime(float seconds, std::size_t span) {
  ResetAppliedTime();
  // Shortcut that blends from cached values. Snapped controls, an unusable cache and a time
  // outside the given span all fall through to ApplyTime at the end.
  if (!IsSnap() && KeyValuesCurrent() && span + 1 < m_KeyValues.size()) {
    const KeyValues& a = m_KeyValues[span];
    const KeyValues& b = m_KeyValues[span + 1];
    // As ApplyTime finds the span and its coefficient; at or after the last key state, and before
    // the first, its values alone.
    if (span + 2 == m_KeyValues.size() && !(seconds < b.time)) {
      SetAppliedTime(seconds);
      Show(b.values);
      return;
    }
    if (span == 0 && seconds < a.time) {
      SetAppliedTime(seconds);
      Show(a.values);
      return;
    }
    if (!(a.time > seconds) && b.time > seconds) {
      SetAppliedTime(seconds);
      float k = 0.0f;
      if (a.tween) {
        const double length = static_cast<double>(b.time) - a.time;
        // With keys at 2 and 4 seconds, 2.5 gives k = 0.5 / 2 = 0.25. A span shorter than 0.001
        // leaves k at 0, which avoids dividing by almost nothing and shows the first key.
        if (std::fabs(length) >= 0.001) k = static_cast<float>((static_cast<double>(seconds) - a.time) / length);
      }
      // Without tweening, the first key's values hold until the next key's time is reached.
      if (!a.tween || k == 0.0f) {
        Show(a.values);
      } else {
        q5::BlendedState blended;
        q5::BlendControlValues(a.values, b.values, k, blended);
        Show(blended);
      }
      return;
    }
  }
  ApplyTime(seconds, span);
}

void CControl::ReplaceKeyStates(const q5::CAnimation::KeyStates& states) {
  // The source may be this control's own list: copy before clearing.
  std::vector<q5::AnimatedObjectStatePtrT> copies;
  for (const q5::AnimatedObjectStatePtrT& state : states)
    if (state) copies.push_back(CopyKeyState(*state));
  ClearKeyStates();
  // Adds the finished copies straight to the animation, since this class's AddKeyState takes a
  // time and not a state; registering is then done once for all.
  for (const q5::AnimatedObjectStatePtrT& copy : copies) GetAnimation().AddKeyState(copy);
  SyncRegistrations();
}

// ---------------------------------------------------------------------------------------------
// Path binding

bool CControl::SetPath(const q5::CPathEditorPtrT& pathEditor) {
  if (pathEditor == m_PathEditor) return false;
  // The registrations belong to the old path, so they end before m_PathEditor is replaced.
  EndRegistrations();
  m_PathEditor = pathEditor;
  const bool changed = q5::CAnimatedObject::SetPath(m_PathEditor ? &m_PathEditor->GetPath() : nullptr);
  if (m_PathEditor) {
    SyncRegistrations();
    // Puts a snapped control onto the new path; without snapping the position stays as it was.
    SetPosition(m_Position.X, m_Position.Y);
  }
  return changed;
}

void CControl::InitAnimation(const AnimationData& animation, const q5::CPathEditorControl* pathEditorControl) {
  ApplyControlState(animation, *this, GetAnimation());
  // Needed even though SetPath follows: if the path turns out to be the same, SetPath returns
  // early and would not register the new states.
  SyncRegistrations();
  SetPath(pathEditorControl && !animation.pathId.empty() ? pathEditorControl->FindPath(animation.pathId)
                                                         : q5::CPathEditorPtrT());
}

// Brings the bindings in line with the key states and may be called repeatedly. Bindings whose
// state has left the list are dropped, states without one are registered, and the rest stay
// untouched, so no location is registered twice. Without a path, everything is released.
void CControl::SyncRegistrations() {
  if (!m_PathEditor) {
    EndRegistrations();
    return;
  }
  const q5::CAnimation::KeyStates& states = GetKeyStates();
  m_StateBindings.erase(std::remove_if(m_StateBindings.begin(), m_StateBindings.end(),
                                       [&states](const Binding& b) {
                                         return std::find(states.begin(), states.end(), b.state) == states.end();
                                       }),
                        m_StateBindings.end());
  for (const q5::AnimatedObjectStatePtrT& state : states) {
    if (!state) continue;
    const bool bound = std::any_of(m_StateBindings.begin(), m_StateBindings.end(),
                                   [&state](const Binding& b) { return b.state == state; });
    if (bound) continue;
    Binding binding;
    binding.state = state;
    binding.registration = m_PathEditor->AddBoundLocation(&state->GetPathLocation());
    m_StateBindings.push_back(std::move(binding));
  }
  // The control's own location is registered once and stays so until EndRegistrations.
  if (!m_OwnBinding.IsAttached()) m_OwnBinding = m_PathEditor->AddBoundLocation(&GetPathLocation());
}

// Leaves m_PathEditor alone, so a later SyncRegistrations registers everything again.
void CControl::EndRegistrations() {
  m_StateBindings.clear();
  m_OwnBinding.Reset();
}

}  // namespace q5::le
