// The main window's key-frame commands on its time line and the recording of changed controls
// into the key frame of the current frame.
//
// A bar's user data is the index of its layer in m_timeLineLayers (rebuilt with the bars). A key
// point stands for the key frame of its layer at the key point's frame: a layer has at most one
// key frame per frame, and every move of a key point moves its key frame with it.
//
// A layer's first key frame after frame 0 comes with one at frame 0 holding the start of the
// motion: the look its controls had before the change being recorded. The change is made before
// it is reported, so that look is noted earlier, while the layer has no key frames: when the
// time line shows the layer (every selection, which comes before any change to the selected
// controls) and when the layer loses its last key frame. A control without a noted look (added
// since) starts from its current look.
#include <algorithm>

#include "editors/level/objects/GroupControl.h"
#include "editors/level/window/MainWindow.h"
#include "framework/gui/CheckboxWidget.h"

namespace q5::le {

namespace {

using CAnimationBar = CLevelEditorMainWindow::CAnimationBar;

// Layer that a control's tree node sits in (one level up, or two for a member of a group).
CLayer* LayerOfControl(const CControl& control) {
  const CLevelEditorMainWindow::CNode* node = control.GetTreeNode();
  CLevelEditorMainWindow::CNode* parent = node ? node->GetParent() : nullptr;
  if (parent && parent->GetUserType() != NodeLayer) parent = parent->GetParent();
  return CLayerList::LayerOf(parent);
}

// Each member's placement recorded again in its group.
void RecordMembers(CGroupControl& group) {
  // A copy of the controls: the entries are looked up one by one.
  std::vector<CControlPtrT> members;
  for (const CGroupControl::Member& member : group.GetMembers()) members.push_back(member.control);
  for (const CControlPtrT& member : members)
    if (CGroupControl::Member* entry = group.FindMember(member.get())) group.RecordMember(*entry);
}

// The bars in order, held: a command may change the time line's list.
std::vector<boost::intrusive_ptr<CAnimationBar>> BarsOf(const CTimeLineWidget& timeLine) {
  std::vector<boost::intrusive_ptr<CAnimationBar>> bars;
  for (const auto& entry : timeLine.GetAnimationBars()) bars.push_back(entry.first);
  return bars;
}

}  // namespace

bool CLevelEditorMainWindow::IsTimeLineUsable() const {
  return m_timeLine && !(m_timeLine->GetFlags() & (FlagHidden | FlagDisabled));
}

CLayer* CLevelEditorMainWindow::LayerOfBar(const CAnimationBar* bar) const {
  if (!bar) return nullptr;
  const int index = bar->GetUserData();
  return index >= 0 && index < static_cast<int>(m_timeLineLayers.size()) ? m_timeLineLayers[index].get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Key frames

void CLevelEditorMainWindow::NoteStartLook(CLayer& layer) {
  m_startLooks.erase(std::remove_if(m_startLooks.begin(), m_startLooks.end(),
                                    [&layer](const StartLook& look) { return look.layer == &layer; }),
                     m_startLooks.end());
  if (!layer.GetFrames().empty()) return;
  StartLook look{CLayerPtrT(&layer), {}};
  for (const CControlPtrT& control : layer) {
    if (!control->IsAnimatable()) continue;
    q5::AnimatedObjectStatePtrT state = control->CreateState();
    if (!state) continue;
    control->StoreState(*state);
    look.states.emplace_back(control, state);
  }
  m_startLooks.push_back(std::move(look));
}

void CLevelEditorMainWindow::AddStartFrame(CLayer& layer) {
  auto look = std::find_if(m_startLooks.begin(), m_startLooks.end(),
                           [&layer](const StartLook& entry) { return entry.layer == &layer; });
  // The controls shown as noted while key frame 0 records them, then as they are now again.
  std::vector<std::pair<CControl*, q5::AnimatedObjectStatePtrT>> now;
  if (look != m_startLooks.end()) {
    for (const auto& [control, state] : look->states) {
      if (!layer.Contains(control.get()) || !control->IsAnimatable()) continue;
      q5::AnimatedObjectStatePtrT current = control->CreateState();
      if (!current) continue;
      control->StoreState(*current);
      now.emplace_back(control.get(), current);
      control->ApplyStates(state.get(), nullptr, 0.0f);
    }
    m_startLooks.erase(look);
  }
  layer.AddFrame(0, 0);
  for (const auto& [control, state] : now) control->ApplyStates(state.get(), nullptr, 0.0f);
}

void CLevelEditorMainWindow::InsertKeyFrame(CAnimationBar* bar, int frame) {
  CLayer* layer = LayerOfBar(bar);
  if (!layer) return;
  if (frame != 0 && layer->GetFrames().empty()) AddStartFrame(*layer);
  layer->AddFrame(frame, m_timeLine->FrameToTime(frame));
  CKeyPoint* keyPoint = bar->InsertKeyPoint(frame, false, bar->GetUserData());
  if (keyPoint->GetFrame() == 0) keyPoint->SetLock(true);
  if (bar->EnumKeyPoints() == 1 && keyPoint->GetFrame() != 0) {
    InsertKeyFrame(bar, 0);
    return;
  }
  const bool tween = m_motionTweenCheck && m_motionTweenCheck->IsChecked();
  keyPoint->SetInterpolate(tween);
  layer->SetFrameTween(keyPoint->GetFrame(), tween);
  if (CKeyPoint* before = bar->GetNearestKeyPointByFrame(keyPoint->GetFrame() - 1)) {
    before->SetInterpolate(tween);
    layer->SetFrameTween(before->GetFrame(), tween);
  }
  layer->ApplyTime(static_cast<float>(m_timeLine->FrameToTime(m_timeLine->GetCurrentFrame())));
}

void CLevelEditorMainWindow::DeleteKeyFrame(CAnimationBar* bar, CKeyPoint* keyPoint) {
  CLayer* layer = LayerOfBar(bar);
  if (!layer || !keyPoint) return;
  const CLayer::KeyFrame* keyFrame = layer->FindFrame(keyPoint->GetFrame());
  if (!keyFrame) return;
  layer->RemoveFrame(keyFrame);
  bar->RemoveKeyPoint(keyPoint);
  if (layer->GetFrames().empty()) NoteStartLook(*layer);
}

bool CLevelEditorMainWindow::OnKeyFrameAction(const std::wstring& action, wz::gui::CWidget* sender, bool& handled) {
  if (handled) return false;
  const std::wstring& id = sender->GetId();
  const float now = static_cast<float>(m_timeLine->FrameToTime(m_timeLine->GetCurrentFrame()));
  const auto bars = BarsOf(*m_timeLine);
  handled = true;
  if (action == L"timeline_close") {
    if (auto* check = dynamic_cast<wz::gui::CCheckboxWidget*>(GetWidget(L"show_timeline", true)))
      check->Check(false, true);
  } else if (action == L"value_changed" && sender == m_timeLine.get()) {
    for (const CLayerPtrT& layer : m_layers) layer->ApplyTime(now);
    DistributeAllPaths();
  } else if (action == L"line_selected" && sender == m_animBehaviorCombo.get()) {
    const int line = m_animBehaviorCombo->GetSelectedLine();
    if (line < 0) return true;
    for (const auto& bar : bars)
      if (CLayer* layer = LayerOfBar(bar.get())) layer->SetAnimationBehavior(line);
  } else if (action == L"key_point_changed") {
    for (const auto& bar : bars) {
      if (!bar->IsKeyPointSelected()) continue;
      CLayer* layer = LayerOfBar(bar.get());
      if (!layer) continue;
      auto frame = layer->GetFrames().begin();
      for (const auto& keyPoint : bar->GetKeyPoints()) {
        if (frame == layer->GetFrames().end()) break;
        if (keyPoint.get() == sender) {
          const int moved = keyPoint->GetFrame();
          layer->MoveFrame(const_cast<CLayer::KeyFrame*>(&*frame), moved, m_timeLine->FrameToTime(moved));
          layer->ApplyTime(now);
          RefreshSelectionFrame();
          return true;
        }
        ++frame;
      }
    }
  } else if (action == L"pressed" && id == L"insert_keyframe") {
    if (!IsTimeLineUsable()) return true;
    for (const auto& bar : bars) {
      InsertKeyFrame(bar.get(), m_timeLine->GetCurrentFrame());
      if (!bar->GetKeyPoints().empty()) bar->GetKeyPoints().front()->SetLock(true);
    }
    RefreshSelectionFrame();
  } else if (action == L"pressed" && id == L"delete_keyframe") {
    if (!IsTimeLineUsable()) return true;
    for (const auto& bar : bars) {
      if (!bar->IsKeyPointSelected()) continue;
      const wz::gui::CTimeLineWidget::KeyPointsT keyPoints = bar->GetKeyPoints();
      for (const auto& keyPoint : keyPoints) {
        if (!keyPoint->IsSelected()) continue;
        DeleteKeyFrame(bar.get(), keyPoint.get());
        // No bar keeps a single key frame.
        if (bar->EnumKeyPoints() == 1) DeleteKeyFrame(bar.get(), bar->GetKeyPoints().front().get());
        if (CLayer* layer = LayerOfBar(bar.get())) layer->ApplyTime(now);
        RefreshSelectionFrame();
        return true;
      }
    }
  } else if (action == L"pressed" && id == L"create_motion_tween") {
    if (!IsTimeLineUsable()) return true;
    for (const auto& bar : bars) {
      for (const auto& animation : bar->GetAnimations()) {
        if (!animation->IsSelected() || !animation->GetLeft()) continue;
        CKeyPoint* left = animation->GetLeft();
        const bool tween = !left->IsInterpolate();
        left->SetInterpolate(tween);
        CLayer* layer = LayerOfBar(bar.get());
        if (layer) layer->SetFrameTween(left->GetFrame(), tween);
        animation->SetAssigned(tween);
        if (layer) layer->ApplyTime(now);
        return true;
      }
    }
  } else {
    handled = false;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Recording

void CLevelEditorMainWindow::ControlsModified(const std::vector<CControl*>& controls) {
  std::vector<CLayer*> layers;
  std::vector<CGroupControl*> groups;
  for (CControl* control : controls) {
    if (!control) continue;
    if (control->IsAnimatable()) {
      CLayer* layer = LayerOfControl(*control);
      if (layer && std::find(layers.begin(), layers.end(), layer) == layers.end()) layers.push_back(layer);
    }
    CGroupControl* group = control->GetGroup();
    if (group && std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
  }
  const int frame = m_timeLine->GetCurrentFrame();
  const bool tween = m_motionTweenCheck && m_motionTweenCheck->IsChecked();
  for (CLayer* layer : layers) {
    if (const CLayer::KeyFrame* existing = layer->FindFrame(frame)) {
      layer->RecordFrame(existing);
      continue;
    }
    if (frame != 0 && layer->GetFrames().empty()) AddStartFrame(*layer);
    layer->AddFrame(frame, m_timeLine->FrameToTime(frame));
    if (frame == 0) continue;
    layer->SetFrameTween(frame, tween);
    // The key frame before it: its span now ends at this frame.
    const CLayer::KeyFrame* before = nullptr;
    for (const CLayer::KeyFrame& keyFrame : layer->GetFrames())
      if (keyFrame.frame < frame) before = &keyFrame;
    if (before) layer->SetFrameTween(before->frame, tween);
  }
  for (CGroupControl* group : groups) RecordMembers(*group);
  RefreshTimeLine();
}

void CLevelEditorMainWindow::RecordSelectionAtCurrentFrame() {
  if (!m_objectTree) return;
  bool animatable = false;
  std::vector<boost::intrusive_ptr<CGroupControl>> groups;
  for (CNode* node : m_objectTree->GetSelectedNodes()) {
    if (!IsObjectNodeType(node->GetUserType())) continue;
    CControl* control = CLayerList::ControlOf(node);
    if (!control) continue;
    if (control->IsAnimatable()) animatable = true;
    CGroupControl* group = control->GetGroup();
    if (group && std::find(groups.begin(), groups.end(), boost::intrusive_ptr<CGroupControl>(group)) == groups.end())
      groups.emplace_back(group);
  }
  if (animatable) {
    const int frame = m_timeLine->GetCurrentFrame();
    const auto bars = BarsOf(*m_timeLine);
    for (const auto& bar : bars) {
      CLayer* layer = LayerOfBar(bar.get());
      if (bar->GetKeyPointByFrame(frame)) {
        if (layer)
          if (const CLayer::KeyFrame* keyFrame = layer->FindFrame(frame)) layer->RecordFrame(keyFrame);
      } else {
        InsertKeyFrame(bar.get(), frame);
      }
    }
  }
  for (const auto& group : groups) RecordMembers(*group);
}

void CLevelEditorMainWindow::RefreshTimeLine() {
  m_timeLine->Clear();
  m_timeLineLayers.clear();
  m_startLooks.clear();
  for (const CLayerPtrT& layer : m_layers) {
    const bool holdsSelected = std::any_of(layer->begin(), layer->end(),
                                           [](const CControlPtrT& control) { return control->IsSelected(); });
    if (!holdsSelected) continue;
    const int index = static_cast<int>(m_timeLineLayers.size());
    m_timeLineLayers.push_back(layer);
    NoteStartLook(*layer);
    CAnimationBar* bar = m_timeLine->AddAnimationBar(layer->GetId(), index);
    if (!bar) continue;
    for (const CLayer::KeyFrame& keyFrame : layer->GetFrames()) {
      CKeyPoint* keyPoint = bar->InsertKeyPoint(keyFrame.frame, keyFrame.tween, index);
      if (keyPoint && keyFrame.frame == 0) keyPoint->SetLock(true);
    }
  }
  if (m_timeLineLayers.empty() || !m_animBehaviorCombo) return;
  int behavior = m_timeLineLayers.front()->GetAnimationBehavior();
  for (const CLayerPtrT& layer : m_timeLineLayers)
    if (layer->GetAnimationBehavior() != behavior) behavior = -1;
  m_animBehaviorCombo->SelectLine(behavior, false);
}

}  // namespace q5::le
