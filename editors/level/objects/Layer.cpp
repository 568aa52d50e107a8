/*
 * Keeps a layer's key frames and its ordered controls in step. The link between them is the index:
 * key state i of an animatable control belongs to key frame i, so a change to the frames is
 * carried to those controls in the same call. Frames hold their time in milliseconds, key states
 * in seconds, and the conversion is made here. A control that enters the layer gets key states for
 * the current frames unless it already has its own under this layer's tree node, and a group
 * brings its members in and takes them out with it.
 */
#include "editors/level/objects/Layer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "editors/level/objects/GroupControl.h"
#include "framework/graphics/Renderer.h"
#include "game/data/LevelData.h"

namespace q5::le {

namespace {

// Marks or unmarks the control's span between its key states i and i + 1.
void MarkSpan(CControl& control, int i, bool marked) {
  const q5::CAnimation::Spans& spans = control.GetSpans();
  // N key states have N - 1 spans, so the last key frame's index falls outside and is ignored.
  if (i < 0 || i >= static_cast<int>(spans.size())) return;
  if (marked)
    control.SetSpanAnimated(spans[static_cast<std::size_t>(i)].get());
  else
    control.SetSpanStill(spans[static_cast<std::size_t>(i)].get());
}

q5::CAnimatedObjectState* KeyStateAt(const CControl& control, int i) {
  const q5::CAnimation::KeyStates& states = control.GetKeyStates();
  return i >= 0 && i < static_cast<int>(states.size()) ? states[static_cast<std::size_t>(i)].get() : nullptr;
}

}  // namespace

CLayer::CLayer(wz::gui::CTreeWidget::CNode* treeNode, const Layer* record) : CLayerObject(treeNode) {
  if (!record) return;
  m_Behavior = record->animation;
  for (const LayerKeyPoint& point : record->keyPoints) m_Frames.push_back(KeyFrame{point.frame, point.time, point.mt});
}

CLayer::~CLayer() = default;

void CLayer::ToRecord(Layer& record) const {
  record.animation = m_Behavior;
  record.keyPoints.clear();
  for (const KeyFrame& frame : m_Frames) record.keyPoints.push_back(LayerKeyPoint{frame.frame, frame.time, frame.tween});
}

void CLayer::SetAnimationBehavior(int behavior) {
  m_Behavior = behavior;
  for (const CControlPtrT& control : m_Controls) control->SetAnimationBehavior(behavior);
}

// Compares addresses, not frame numbers, so the pointer must be to an element of this layer's own
// list. The result also indexes the controls' key states.
int CLayer::IndexOf(const KeyFrame* keyFrame) const {
  int i = 0;
  for (const KeyFrame& frame : m_Frames) {
    if (&frame == keyFrame) return i;
    ++i;
  }
  return -1;
}

CLayer::KeyFrame* CLayer::AddFrame(int frame, int time) {
  auto place = m_Frames.begin();
  // Stops at the first larger frame number, which keeps the list sorted. If the frame exists it is
  // returned with its old time, and no control is touched.
  for (; place != m_Frames.end() && place->frame <= frame; ++place)
    if (place->frame == frame) return &*place;
  const float seconds = static_cast<float>(time) / 1000.0f;
  for (const CControlPtrT& control : m_Controls) {
    if (!control->IsAnimatable()) continue;
    control->AddKeyState(seconds);
    // A state added inside a span inherits its mark; the new key frame has no tween.
    const q5::CAnimation::KeyStates& states = control->GetKeyStates();
    // AddKeyState returns nothing, so the new state is found again by its time, within a
    // microsecond.
    for (std::size_t i = states.size(); i-- > 0;) {
      if (std::fabs(states[i]->GetTime() - seconds) < 1e-6f) {
        states[i]->SetBeginAnimation(false);
        break;
      }
    }
  }
  return &*m_Frames.insert(place, KeyFrame{frame, time, false});
}

void CLayer::RemoveFrame(const KeyFrame* keyFrame) {
  const int i = IndexOf(keyFrame);
  if (i < 0) return;
  // The controls lose their state i before the frame is erased; both sides must drop the same
  // index or every later frame would pair with the wrong state.
  for (const CControlPtrT& control : m_Controls)
    if (control->IsAnimatable()) control->RemoveKeyState(KeyStateAt(*control, i));
  m_Frames.erase(std::next(m_Frames.begin(), i));
}

CLayer::KeyFrame* CLayer::FindFrame(int frame) {
  for (KeyFrame& keyFrame : m_Frames)
    if (keyFrame.frame == frame) return &keyFrame;
  return nullptr;
}

void CLayer::SetFrameTween(int frame, bool tween) {
  if (m_Frames.empty()) return;
  int i = 0;
  // Ends before the last frame, which has no span after it: with three frames only the first two
  // can take a tween.
  for (auto it = m_Frames.begin(); std::next(it) != m_Frames.end(); ++it, ++i) {
    if (it->frame != frame) continue;
    it->tween = tween;
    for (const CControlPtrT& control : m_Controls)
      if (control->IsAnimatable()) MarkSpan(*control, i, tween);
    return;
  }
}

void CLayer::MoveFrame(KeyFrame* keyFrame, int frame, int time) {
  const int i = IndexOf(keyFrame);
  if (i < 0) return;
  // The list is not sorted again, so the new number and time must stay between those of the
  // neighbouring frames.
  keyFrame->frame = frame;
  keyFrame->time = time;
  for (const CControlPtrT& control : m_Controls) {
    if (!control->IsAnimatable()) continue;
    if (q5::CAnimatedObjectState* state = KeyStateAt(*control, i)) state->SetTime(static_cast<float>(time) / 1000.0f);
  }
}

void CLayer::RecordFrame(const KeyFrame* keyFrame) {
  const int i = IndexOf(keyFrame);
  if (i < 0) return;
  for (const CControlPtrT& control : m_Controls) {
    if (!control->IsAnimatable()) continue;
    // Overwrites the state with what the control shows now, so the layer should be showing this
    // key frame's time when this is called.
    if (q5::CAnimatedObjectState* state = KeyStateAt(*control, i)) control->StoreState(*state);
  }
}

void CLayer::ApplyTime(float milliseconds) {
  const float seconds = milliseconds / 1000.0f;
  // Every animatable control's key states are at the layer's key frames: the span holding the
  // time is found once, and each control checks it against its own key states.
  std::size_t span = 0;
  // With frames at 0, 1000 and 2000 ms, 500 gives span 0 and 1500 gives span 1. A time past the
  // end, such as 5000, also gives 1, because the walk stops at the last span.
  if (!m_Frames.empty())
    for (auto end = std::next(m_Frames.begin()); end != m_Frames.end() && std::next(end) != m_Frames.end() &&
                                                 !(static_cast<float>(end->time) / 1000.0f > seconds);
         ++end)
      ++span;
  for (const CControlPtrT& control : m_Controls)
    if (control->IsAnimatable()) control->ShowTime(seconds, span);
}

void CLayer::RebuildKeyStates(CControl& control) {
  // The old states are dropped first and the new ones all take the control's present look, so any
  // animation it had is lost.
  control.ClearKeyStates();
  control.SetAnimationBehavior(m_Behavior);
  if (m_Frames.empty()) return;
  for (const KeyFrame& frame : m_Frames) control.AddKeyState(static_cast<float>(frame.time) / 1000.0f);
  // Every state records the same values; only the tweens mark spans.
  for (const q5::AnimatedObjectStatePtrT& state : control.GetKeyStates()) state->SetBeginAnimation(false);
  if (control.GetKeyStateCount() < 2) return;
  int i = 0;
  for (auto it = m_Frames.begin(); std::next(it) != m_Frames.end(); ++it, ++i)
    if (it->tween) MarkSpan(control, i, true);
}

void CLayer::ConformKeyStates(CControl& control) {
  if (!control.IsAnimatable()) {
    control.ClearKeyStates();
    control.SetSnap(false);
    return;
  }
  const q5::CAnimation::KeyStates& states = control.GetKeyStates();
  // Equal counts are required before the walk, which keeps the state iterator from running past
  // its end.
  bool conform = states.size() == m_Frames.size();
  auto state = states.begin();
  for (auto frame = m_Frames.begin(); conform && frame != m_Frames.end(); ++frame, ++state)
    conform = std::fabs(static_cast<double>(frame->time) - static_cast<double>((*state)->GetTime()) * 1000.0) <= 0.1;
  if (!conform) RebuildKeyStates(control);
}

void CLayer::Insert(const CControlPtrT& control, ControlsT::iterator place) {
  if (!control) return;
  if (control->IsAnimatable()) {
    const wz::gui::CTreeWidget::CNode* node = control->GetTreeNode();
    // Existing key states are kept only when the control's tree node already sits directly under
    // this layer's node. A control from elsewhere may have states at other times, so it is rebuilt
    // to this layer's frames.
    const bool keeps = node && m_TreeNode && node->GetParent() == m_TreeNode && control->GetKeyStateCount() > 0;
    if (!keeps) RebuildKeyStates(*control);
  }
  // The group must be in the list before its members, because they are inserted by looking it up
  // as their predecessor. That call changes the list again, so the iterator must not be used
  // afterwards.
  m_Controls.insert(place, control);
  if (const auto* group = dynamic_cast<const CGroupControl*>(control.get())) group->AddMembersToLayer(*this);
}

void CLayer::InsertControl(const CControlPtrT& control, const CControl* after) {
  auto place = std::find_if(m_Controls.begin(), m_Controls.end(),
                            [after](const CControlPtrT& c) { return after && c.get() == after; });
  // A null or unknown predecessor puts the control at the end of the list.
  Insert(control, place == m_Controls.end() ? place : place + 1);
}

void CLayer::InsertControlFirst(const CControlPtrT& control) { Insert(control, m_Controls.begin()); }

void CLayer::RemoveControl(const CControl* control) {
  if (!control) return;
  // The list may hold the last reference, so this one keeps the control alive until the function
  // returns, including while a group walks its members.
  CControlPtrT keep(const_cast<CControl*>(control));
  if (const auto* group = dynamic_cast<const CGroupControl*>(control)) group->RemoveMembersFromLayer(*this);
  m_Controls.erase(std::remove_if(m_Controls.begin(), m_Controls.end(),
                                  [control](const CControlPtrT& c) { return c.get() == control; }),
                   m_Controls.end());
}

CControl* CLayer::FindControlById(const std::wstring& id) const {
  for (const CControlPtrT& control : m_Controls)
    if (control->GetId() == id) return control.get();
  return nullptr;
}

bool CLayer::Contains(const CControl* control) const {
  return std::any_of(m_Controls.begin(), m_Controls.end(), [control](const CControlPtrT& c) { return c.get() == control; });
}

void CLayer::Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights, const q5::CLight* levelLight) const {
  // Drawn from last to first, so the control at the front of the list ends up on top.
  for (auto control = m_Controls.rbegin(); control != m_Controls.rend(); ++control)
    (*control)->Draw(renderer, lights, levelLight);
}

}  // namespace q5::le
