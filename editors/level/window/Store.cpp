// Conversion between level records and editor controls: rebuilding a layer's or group's controls
// in stored order, writing records while storing, and placing a single new control.
#include <algorithm>
#include <climits>
#include <type_traits>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/objects/GroupControl.h"
#include "editors/level/objects/ImageControl.h"
#include "editors/level/window/MainWindow.h"
#include "editors/level/objects/LightControl.h"
#include "editors/level/objects/SpecialObjectControl.h"
#include "game/data/BrickTemplate.h"

namespace q5::le {

namespace {

// The physical state of a brick that stays in a group.
constexpr int kPhysicalStatic = 4;

// Copies a control's data and animation into a record. A control that is not a TControl leaves the
// record untouched. With paths given, only a path found in that editor's list is stored by name;
// with null paths the control's path is accepted as it is.
template <class TControl, class TRecord>
void WriteRecord(const CControl& control, TRecord& target, const q5::CPathEditorControl* paths) {
  const auto* typed = dynamic_cast<const TControl*>(&control);
  if (!typed) return;
  // Assigns only the part of the record that has the type of GetData's result; the animation
  // fields are filled in separately below.
  static_cast<std::decay_t<decltype(typed->GetData())>&>(target) = typed->GetData();
  AnimationData& animation = target.animation;
  // Cleared before the test for animatable controls, so a record of a control that cannot be
  // animated ends up without key states.
  animation.states.clear();
  if (!control.IsAnimatable()) return;
  animation.behavior = control.GetAnimationBehavior();
  animation.snap = control.IsSnap();
  const q5::CPathEditorPtrT path = control.GetPath();
  const bool held = path && (!paths || std::find(paths->GetPaths().begin(), paths->GetPaths().end(), path) !=
                                           paths->GetPaths().end());
  // An empty name means no path. The point and coefficient below are stored even then.
  animation.pathId = held ? path->GetPath().GetName() : std::wstring();
  animation.pathPoint = control.GetPathLocation().GetIndex();
  animation.pathCoefficient = control.GetPathLocation().GetCoefficient();
  for (const q5::AnimatedObjectStatePtrT& state : control.GetKeyStates()) {
    // The record gets its own copies, so later edits of the control's key states do not reach it.
    // A state of another type is left out.
    if (const auto* keyState = dynamic_cast<const CControlState*>(state.get()))
      animation.states.push_back(ControlStatePtrT(new CControlState(*keyState)));
  }
}

// Appends a record of the node's control to the list, numbered by the counter.
template <class TRecord>
void AppendRecord(const CControl& control, std::vector<TRecord>& list, int& counter,
                  const q5::CPathEditorControl* paths) {
  list.emplace_back();
  CLevelEditorMainWindow::WriteToRecord(control, list.back(), paths);
  // Set after WriteToRecord, so the counter's number stands whatever the control's data brought
  // along.
  list.back().layer = counter++;
}

// The key of a list's next element: its "layer" value, compared unsigned.
template <class TRecord>
unsigned NextKey(const std::vector<TRecord>& list, std::size_t at) {
  // Read as unsigned, a layer of -1 becomes the largest key and sorts behind the others.
  return static_cast<unsigned>(list[at].layer);
}

// Visits a set's records in their stored order: by "layer" value, compared unsigned; ties go to
// the earlier list (groups, bricks, lights, images, special objects). Groups only when given.
template <class Visit>
void VisitInStoredOrder(const ObjectSet& set, const std::vector<ObjectGroup>* groups, Visit&& visit) {
  using List = CLevelEditorMainWindow::RecordList;
  std::size_t at[5] = {0, 0, 0, 0, 0};
  const std::size_t sizes[5] = {groups ? groups->size() : 0, set.bricks.size(), set.lights.size(),
                                set.images.size(), set.specialObjects.size()};
  // A merge of up to five lists: each round compares only the next unread record of each list and
  // visits the smallest. Bricks with layers 1 and 4 and images with 2 and 3 come out as brick 1,
  // image 2, image 3, brick 4. The lists themselves are not sorted, so a record with a high layer
  // holds back those behind it in its own list.
  for (;;) {
    int winner = -1;
    unsigned best = UINT_MAX;
    for (int list = 0; list < 5; ++list) {
      if (at[list] >= sizes[list]) continue;
      unsigned key = 0;
      switch (list) {
        case 0: key = NextKey(*groups, at[0]); break;
        case 1: key = NextKey(set.bricks, at[1]); break;
        case 2: key = NextKey(set.lights, at[2]); break;
        case 3: key = NextKey(set.images, at[3]); break;
        default: key = NextKey(set.specialObjects, at[4]); break;
      }
      // The strict comparison gives ties to the earlier list. The test for no winner yet is needed
      // for a key equal to UINT_MAX, which is never below the starting best.
      if (winner < 0 || key < best) {
        winner = list;
        best = key;
      }
    }
    if (winner < 0) return;
    // The list number is cast straight to RecordList, so the enumerators must keep the order of
    // the sizes array and of the switch above.
    visit(static_cast<List>(winner), at[winner]++);
  }
}

}  // namespace

// The record type of each overload selects the control class that WriteRecord accepts, so a caller
// must pass a control that matches the record.
void CLevelEditorMainWindow::WriteToRecord(const CControl& control, Brick& target,
                                           const q5::CPathEditorControl* paths) {
  WriteRecord<CBrickControl>(control, target, paths);
}

void CLevelEditorMainWindow::WriteToRecord(const CControl& control, Image& target,
                                           const q5::CPathEditorControl* paths) {
  WriteRecord<CImageControl>(control, target, paths);
}

void CLevelEditorMainWindow::WriteToRecord(const CControl& control, CSpecialObject& target,
                                           const q5::CPathEditorControl* paths) {
  WriteRecord<CSpecialObjectControl>(control, target, paths);
}

void CLevelEditorMainWindow::WriteToRecord(const CControl& control, Light& target,
                                           const q5::CPathEditorControl* paths) {
  WriteRecord<CLightControl>(control, target, paths);
}

void CLevelEditorMainWindow::WriteToRecord(const CControl& control, LevelObject<CControlState>& target,
                                           const q5::CPathEditorControl* paths) {
  WriteRecord<CGroupControl>(control, target, paths);
}

// ---------------------------------------------------------------------------------------------
// Records to controls

template <class TControl, class TRecord>
CControl* CLevelEditorMainWindow::CreateControl(const TRecord& record, CLayer& layer, CGroupControl* group,
                                                CNode* parentNode, int type, CControl* previous) {
  // Only static bricks stay in a group; any other brick goes to the layer.
  bool moved = false;
  // Compiled for bricks alone, as the test needs their PhysicalState. The group node's parent is
  // the layer node, so a brick that is moved out becomes a sibling of the group in the tree.
  if constexpr (std::is_same_v<TRecord, Brick>) {
    if (group && record.PhysicalState != kPhysicalStatic) {
      parentNode = parentNode->GetParent();
      moved = true;
    }
  }
  CNode* node = m_objectTree->AddNode(wz::graphics::CImage(), std::wstring(), parentNode, type, nullptr);
  // Handing back previous keeps the caller's chain intact: the next control is placed after the
  // last one that was really made.
  if (!node) return previous;
  boost::intrusive_ptr<TControl> control(new TControl(node, record, m_pathEditorControl.get()));
  node->SetUserData(control.get());
  node->SetText(control->GetId());
  // The layer or group has to hold the control from here on, because the local reference ends with
  // this function while the node and the caller keep using the pointer.
  if (!group || moved) {
    layer.InsertControl(control, previous);
  } else {
    group->AddMember(control, previous);
  }
  // A brick moved to the layer is not a member of the group, so it must not become the anchor for
  // the group's next member.
  return moved ? previous : control.get();
}

// Rebuilds one layer from its record, threading previous through the visits so that each new
// control is placed after the one before it.
void CLevelEditorMainWindow::BuildLayerControls(CLayer& layer, const Layer& record, CNode* layerNode) {
  if (!m_objectTree || !layerNode) return;
  CControl* previous = nullptr;
  VisitInStoredOrder(record, &record.groups, [&](RecordList list, std::size_t i) {
    if (list != RecordList::Group) {
      previous = CreateMember(record, list, i, layer, nullptr, layerNode, previous);
      return;
    }
    const ObjectGroup& groupRecord = record.groups[i];
    auto* group = static_cast<CGroupControl*>(CreateControl<CGroupControl>(
        static_cast<const LevelObject<CControlState>&>(groupRecord), layer, nullptr, layerNode, NodeGroup, previous));
    // An unchanged pointer means that no group was made. Its members are then skipped, as they
    // would have no node to hang from.
    if (group == previous) return;
    CNode* groupNode = group->GetTreeNode();
    groupNode->RaiseFlag(CNode::FlagGroup);
    BuildGroupControls(*group, layer, groupRecord, groupNode);
    // The members join the layer only once BuildGroupControls has filled the group.
    group->AddMembersToLayer(layer);
    previous = group;
    // The last member becomes the anchor, so the layer's next record is placed behind the whole
    // group and not between the group and its members.
    for (const CNode* child = groupNode->GetFirstChild(); child; child = child->GetNextSibling()) {
      if (CControl* member = CLayerList::ControlOf(child)) previous = member;
    }
  });
}

void CLevelEditorMainWindow::BuildGroupControls(CGroupControl& group, CLayer& layer, const ObjectSet& record,
                                                CNode* groupNode) {
  if (!m_objectTree || !groupNode) return;
  CControl* previous = nullptr;
  // Null in place of the groups leaves that list empty, so a group inside a group is never
  // visited.
  VisitInStoredOrder(record, nullptr, [&](RecordList list, std::size_t i) {
    previous = CreateMember(record, list, i, layer, &group, groupNode, previous);
  });
}

CControl* CLevelEditorMainWindow::CreateMember(const ObjectSet& record, RecordList list, std::size_t i,
                                               CLayer& layer, CGroupControl* group, CNode* parentNode,
                                               CControl* previous) {
  switch (list) {
    case RecordList::Brick:
      return CreateControl<CBrickControl>(record.bricks[i], layer, group, parentNode, NodeBrick, previous);
    case RecordList::Light:
      return CreateControl<CLightControl>(record.lights[i], layer, group, parentNode, NodeLight, previous);
    case RecordList::Image:
      return CreateControl<CImageControl>(record.images[i], layer, group, parentNode, NodeImage, previous);
    case RecordList::SpecialObject:
      return CreateControl<CSpecialObjectControl>(record.specialObjects[i], layer, group, parentNode,
                                                  NodeSpecialObject, previous);
    // Neither caller passes Group: BuildLayerControls handles it itself, and BuildGroupControls
    // visits none.
    case RecordList::Group: break;
  }
  return previous;
}

// ---------------------------------------------------------------------------------------------
// Controls to records

void CLevelEditorMainWindow::AddObjectRecord(const CNode* node, ObjectSet& target, int& counter) const {
  const CControl* control = CLayerList::ControlOf(node);
  if (!control) return;
  const q5::CPathEditorControl* paths = m_pathEditorControl.get();
  // The node's type picks the list. A node of another type, or one without a control, adds no
  // record and uses up no number.
  switch (node->GetUserType()) {
    case NodeBrick: AppendRecord(*control, target.bricks, counter, paths); break;
    case NodeImage: AppendRecord(*control, target.images, counter, paths); break;
    case NodeSpecialObject: AppendRecord(*control, target.specialObjects, counter, paths); break;
    case NodeLight: AppendRecord(*control, target.lights, counter, paths); break;
    default: break;
  }
}

// Appends a record to the content for each layer node, in tree order. That order is what gets
// stored: the numbers given here are the keys by which VisitInStoredOrder later interleaves the
// separate lists again.
void CLevelEditorMainWindow::StoreLayers(CLevelContent& content) const {
  const CNode* root = FindRootNode(NodeLayersRoot);
  for (const CNode* layerNode = root ? root->GetFirstChild() : nullptr; layerNode;
       layerNode = layerNode->GetNextSibling()) {
    const CLayer* layer = layerNode->GetUserType() == NodeLayer ? CLayerList::LayerOf(layerNode) : nullptr;
    if (!layer) continue;
    // One counter serves the layer, its objects, its groups and their members. A layer with a
    // brick, a group of two and an image stores layer 0, brick 1, group 2, members 3 and 4, image
    // 5.
    int counter = 0;
    content.layers.emplace_back();
    Layer& record = content.layers.back();
    record.id = layer->GetId();
    record.layer = counter++;
    layer->ToRecord(record);
    for (const CNode* node = layerNode->GetFirstChild(); node; node = node->GetNextSibling()) {
      if (node->GetUserType() != NodeGroup) {
        AddObjectRecord(node, record, counter);
        continue;
      }
      const CControl* group = CLayerList::ControlOf(node);
      if (!group) continue;
      record.groups.emplace_back();
      ObjectGroup& groupRecord = record.groups.back();
      // The cast selects the overload for the group's own fields; its object lists are filled by
      // the loop over the member nodes.
      WriteToRecord(*group, static_cast<LevelObject<CControlState>&>(groupRecord), m_pathEditorControl.get());
      groupRecord.layer = counter++;
      for (const CNode* member = node->GetFirstChild(); member; member = member->GetNextSibling())
        AddObjectRecord(member, groupRecord, counter);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// New controls

template <class TControl, class TRecord>
CControl* CLevelEditorMainWindow::PlaceControlAt(const TRecord& record, int type, const Vec& position) {
  if (!m_campaign || !m_level || m_layers.GetLayers().empty() || !m_objectTree) return nullptr;
  CNode* layerNode = FindCurrentLayerNode(m_objectTree.get(), m_layers);
  CLayer* layer = CLayerList::LayerOf(layerNode);
  if (!layer) return nullptr;
  CNode* node = m_objectTree->AddNode(wz::graphics::CImage(), record.Id, layerNode, type, nullptr);
  if (!node) return nullptr;
  boost::intrusive_ptr<TControl> control(new TControl(node, record, m_pathEditorControl.get()));
  control->SetPosition(position.X, position.Y);
  // The control is tied to its node and put into the layer before MoveNode, because the move has
  // to find it there to bring it to the front.
  node->SetUserData(control.get());
  layer->InsertControl(control, layer->GetControls().empty() ? nullptr : layer->GetControls().back().get());
  // The move re-places the control at the front of the layer, as its node is now first.
  m_objectTree->MoveNode(node, layerNode, nullptr);
  return control.get();
}

// The control class and the node type must agree: AddObjectRecord later chooses the record list by
// the node type alone, and WriteRecord copies nothing from a control of another class.
CControl* CLevelEditorMainWindow::CreateControlAt(const Brick& record, const Vec& position) {
  return PlaceControlAt<CBrickControl>(record, NodeBrick, position);
}

CControl* CLevelEditorMainWindow::CreateControlAt(const Image& record, const Vec& position) {
  return PlaceControlAt<CImageControl>(record, NodeImage, position);
}

CControl* CLevelEditorMainWindow::CreateControlAt(const CSpecialObject& record, const Vec& position) {
  return PlaceControlAt<CSpecialObjectControl>(record, NodeSpecialObject, position);
}

CControl* CLevelEditorMainWindow::CreateControlAt(const Light& record, const Vec& position) {
  return PlaceControlAt<CLightControl>(record, NodeLight, position);
}

}  // namespace q5::le
