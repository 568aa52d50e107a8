/*
 * Keeps the ordered list of layers in step with the object tree, and handles controls leaving the
 * level or being duplicated. Tree events enter through OnTreeEvent, which picks a handler by event
 * code and node type. The handlers turn nodes into objects with LayerOf, ControlOf and
 * SelectionOf, which give null for a node of another type. Moves are handled after the tree has
 * changed: the new place is read from the node, the old parent is passed in. The object is taken
 * out of its old place before it is inserted again, with a counted reference held meanwhile.
 * Deletions end in Purge.
 */
#include "editors/level/objects/LayerList.h"

#include <algorithm>
#include <cstdint>

#include "editors/level/objects/GroupControl.h"
#include "editors/level/edit/PathEditor.h"

namespace q5::le {

namespace {

using CNode = wz::gui::CTreeWidget::CNode;

constexpr wchar_t kCopy[] = L" copy(";
// Must stay the number of characters in kCopy, because MakeCopyId adds it to the position of the
// match to reach the first digit.
constexpr std::size_t kCopyLength = 6;

// The layer object a node of a layer, an object or a saved selection stands for. Its user data
// points at the object, whose layer-object part comes first in every such class.
CLayerObject* ObjectOf(const CNode* node) {
  if (!node) return nullptr;
  const int type = node->GetUserType();
  // The type is tested before the cast because the user data is untyped: a NodePath, for example,
  // holds a q5::CPathEditor, which must not be read as a layer object.
  if (type != NodeLayer && !IsObjectNodeType(type) && type != NodeSelection) return nullptr;
  return static_cast<CLayerObject*>(node->GetUserData());
}

// A null node gives 0, which equals none of the ObjectTreeNodeTypes, so the lookups below answer
// null for it.
int TypeOf(const CNode* node) { return node ? node->GetUserType() : 0; }

bool IsDigits(const std::wstring& text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i)
    if (text[i] < L'0' || text[i] > L'9') return false;
  return true;
}

// The number the digits spell; false when there are none or they spell more than a 32-bit integer.
bool ReadCopyNumber(const std::wstring& text, std::size_t from, std::size_t count, std::int64_t& number) {
  if (count == 0 || !IsDigits(text, from, count)) return false;
  std::int64_t value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Tested after each digit, so value is at most 2147483647 before the next multiplication and
    // cannot overflow 64 bits, however long the text is.
    if (value > INT32_MAX) return false;
  }
  number = value;
  return true;
}

// The number a candidate "<prefix><n>)" spells for n >= 1 when the id is one, else 0. Only the
// plain decimal form (no leading zero) can equal a candidate.
std::int64_t CandidateNumber(const std::wstring& id, const std::wstring& prefix) {
  const std::size_t digits = id.size() - prefix.size() - 1;
  // For an id shorter than the prefix plus one character the subtraction above wraps to a huge
  // unsigned number, so the size test has to come first and return before digits is used. Up to 18
  // digits are accepted because 999999999999999999 still fits a signed 64-bit integer.
  if (id.size() <= prefix.size() + 1 || id.back() != L')' || digits > 18) return 0;
  if (id.compare(0, prefix.size(), prefix) != 0) return 0;
  if (id[prefix.size()] == L'0' || !IsDigits(id, prefix.size(), digits)) return 0;
  std::int64_t value = 0;
  for (std::size_t i = prefix.size(); i < prefix.size() + digits; ++i) value = value * 10 + (id[i] - L'0');
  return value;
}

}  // namespace

// The tree and the selections are kept as places, not values, and looked at on each use, so the
// window may set or replace its tree reference after building this list.
CLayerList::CLayerList(ILayerListWindow* window, const wz::gui::CTreeWidgetPtrT* tree, SelectionsT* selections)
    : m_Window(window), m_Tree(tree), m_Selections(selections) {}

CLayer* CLayerList::LayerOf(const CNode* node) {
  return TypeOf(node) == NodeLayer ? dynamic_cast<CLayer*>(ObjectOf(node)) : nullptr;
}

CControl* CLayerList::ControlOf(const CNode* node) {
  return IsObjectNodeType(TypeOf(node)) ? dynamic_cast<CControl*>(ObjectOf(node)) : nullptr;
}

CSelection* CLayerList::SelectionOf(const CNode* node) {
  return TypeOf(node) == NodeSelection ? dynamic_cast<CSelection*>(ObjectOf(node)) : nullptr;
}

void CLayerList::Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights,
                      const q5::CLight* levelLight) const {
  for (auto layer = m_Layers.rbegin(); layer != m_Layers.rend(); ++layer) (*layer)->Draw(renderer, lights, levelLight);
}

void CLayerList::AddLayer(const CLayerPtrT& layer, const CLayer* after) {
  if (!layer) return;
  auto place = std::find_if(m_Layers.begin(), m_Layers.end(),
                            [after](const CLayerPtrT& l) { return after && l.get() == after; });
  // The end iterator cannot be advanced, so a missing `after` inserts at the end itself. Nothing
  // here looks for an existing entry; a layer that is being moved has to be removed first, as
  // LayerMoved does.
  m_Layers.insert(place == m_Layers.end() ? place : place + 1, layer);
}

void CLayerList::RemoveLayer(const CLayer* layer) {
  m_Layers.erase(std::remove_if(m_Layers.begin(), m_Layers.end(), [layer](const CLayerPtrT& l) { return l.get() == layer; }),
                 m_Layers.end());
}

// The pointer is not counted, so callers hold a reference to the control, directly or through its
// layer, until this returns.
void CLayerList::Purge(const CControl* control) {
  if (m_RemovalHandler) m_RemovalHandler(control);
  if (!m_Selections) return;
  for (const CSelectionPtrT& selection : *m_Selections)
    if (selection) selection->RemoveControl(control);
}

void CLayerList::DeleteControl(CControl& control) {
  // Leaving the group and the layer may drop the last other references, and the control is still
  // needed for Purge.
  const CControlPtrT keep(&control);
  if (CGroupControl* group = control.GetGroup()) group->RemoveMember(&control);
  // Collected before the layers are touched, since removing a group also takes its members out of
  // the layer. Deleting a group with members a and b purges the group, then a, then b.
  std::vector<CControlPtrT> leaving{keep};
  if (const auto* group = dynamic_cast<const CGroupControl*>(&control))
    for (const CGroupControl::Member& member : group->GetMembers()) leaving.push_back(member.control);
  for (const CLayerPtrT& layer : m_Layers) layer->RemoveControl(&control);
  for (const CControlPtrT& gone : leaving) Purge(gone.get());
}

void CLayerList::DeleteLayer(CLayer& layer) {
  // The list may hold the last reference. Keeping one lets the loop below walk the layer's
  // controls after the layer has left the list.
  const CLayerPtrT keep(&layer);
  RemoveLayer(&layer);
  for (const CControlPtrT& control : layer) Purge(control.get());
}

void CLayerList::Clear() {
  // The layers are still in the list while the removal handler runs, so the handler must not add
  // or remove layers or controls: that would invalidate these loops.
  for (const CLayerPtrT& layer : m_Layers)
    for (const CControlPtrT& control : *layer) Purge(control.get());
  m_Layers.clear();
}

CControl* CLayerList::FindControlById(const std::wstring& id) const {
  for (const CLayerPtrT& layer : m_Layers)
    if (CControl* control = layer->FindControlById(id)) return control;
  return nullptr;
}

CLayer* CLayerList::FindLayerOf(const CControl* control) const {
  for (const CLayerPtrT& layer : m_Layers)
    if (layer->Contains(control)) return layer.get();
  return nullptr;
}

bool CLayerList::IsObjectIdUnused(const std::wstring& id) const { return FindControlById(id) == nullptr; }

// Example: for "Rock copy(2)" the base is "Rock" and number is 2. If "Rock copy(3)" exists, it
// marks taken[0]; the first free slot is then 1 and the result is 2 + 1 + 1, "Rock copy(4)". The
// last " copy(" counts, so "A copy(1) copy(2)" has the base "A copy(1)". A number past 2147483647
// is not read, and the whole id becomes the base.
std::wstring CLayerList::MakeCopyId(const std::wstring& id) const {
  if (id.empty()) return std::wstring();
  std::wstring base = id;
  std::int64_t number = 0;
  if (id.back() == L')') {
    const std::size_t p = id.rfind(kCopy);
    if (p != std::wstring::npos && ReadCopyNumber(id, p + kCopyLength, id.size() - p - kCopyLength - 1, number))
      base = id.substr(0, p);
    else
      number = 0;
  }
  const std::wstring prefix = base + kCopy;
  // One pass over the ids in place of a lookup per candidate: of the numbers above `number`, only
  // the first `count + 1` can hold the answer.
  std::size_t count = 0;
  for (const CLayerPtrT& layer : m_Layers) count += layer->GetControls().size();
  std::vector<bool> taken(count + 1, false);
  for (const CLayerPtrT& layer : m_Layers) {
    for (const CControlPtrT& control : *layer) {
      const std::int64_t n = CandidateNumber(control->GetId(), prefix);
      // Slot i stands for number + 1 + i. CandidateNumber's 0 for other ids never passes the first
      // test, as number is at least 0; that test also keeps the difference positive for the
      // unsigned cast.
      if (n > number && static_cast<std::uint64_t>(n - number) <= taken.size())
        taken[static_cast<std::size_t>(n - number - 1)] = true;
    }
  }
  // There is always a free slot: count controls can mark at most count of the count + 1 slots.
  const std::size_t free = static_cast<std::size_t>(std::find(taken.begin(), taken.end(), false) - taken.begin());
  return prefix + std::to_wstring(number + 1 + static_cast<std::int64_t>(free)) + L")";
}

CControlPtrT CLayerList::Duplicate(CControl& control) {
  wz::gui::CTreeWidget* tree = m_Tree ? m_Tree->get() : nullptr;
  CNode* node = control.GetTreeNode();
  if (!tree || !node || !node->GetParent() || dynamic_cast<const CGroupControl*>(&control)) return CControlPtrT();
  CNode* parent = node->GetParent();
  const std::wstring newId = MakeCopyId(control.GetId());
  // The node is made before the copy because Clone takes the node the copy will belong to.
  CNode* copyNode = tree->AddNode(wz::graphics::CImage(), newId, parent, node->GetUserType(), nullptr);
  if (!copyNode) return CControlPtrT();
  CControlPtrT copy = control.Clone(copyNode);
  copy->SetSelected(false);
  copy->SetId(newId);
  CNode* layerNode = parent;
  if (TypeOf(parent) == NodeGroup) {
    if (auto* group = dynamic_cast<CGroupControl*>(ControlOf(parent))) group->AddMember(copy, nullptr);
    layerNode = parent->GetParent();
  }
  // A null `after` appends the copy to the layer. Reaching the head of the layer, or the place
  // after the group, depends on the move below coming back as EventNodeMoved and passing through
  // ControlMoved.
  if (CLayer* layer = LayerOf(layerNode)) layer->InsertControl(copy, nullptr);
  tree->MoveNode(copyNode, parent, nullptr);
  return copy;
}

// ---------------------------------------------------------------------------------------------
// Tree events

wz::gui::CTreeWidget::EventHandlerT CLayerList::TreeEventHandler() {
  // The handler captures this list by plain pointer, so it must not be called once the list is
  // gone.
  return [this](wz::gui::CTreeWidget* tree, int event, CNode* node, CNode* other) {
    return OnTreeEvent(tree, event, node, other);
  };
}

// The meaning of `other` depends on the event: the proposed parent for EventCheckNodeParent, the
// former parent for EventNodeMoved.
bool CLayerList::OnTreeEvent(wz::gui::CTreeWidget* tree, int event, CNode* node, CNode* other) {
  if (!node) return false;
  switch (event) {
    case wz::gui::CTreeWidget::EventCheckNodeParent:
      return CanGoUnder(node, other);
    case wz::gui::CTreeWidget::EventNodeMoved: {
      const int type = node->GetUserType();
      if (IsControlNodeType(type))
        ControlMoved(node, other);
      else if (type == NodeGroup)
        GroupMoved(node, other);
      else if (type == NodeLayer)
        LayerMoved(node);
      return false;
    }
    case wz::gui::CTreeWidget::EventOnNodeSelection:
      return NodeSelected(tree, node);
    case wz::gui::CTreeWidget::EventTextDoubleClick:
      return TextDoubleClicked(node);
    default:
      return false;
  }
}

// Groups cannot go into groups, so a layer's branch is at most two levels deep; Predecessor and
// the move handlers rely on that. Types without a rule here, such as paths and saved selections,
// are refused everywhere.
bool CLayerList::CanGoUnder(const CNode* node, const CNode* parent) const {
  if (!parent) return false;
  const int type = node->GetUserType();
  const int parentType = parent->GetUserType();
  if (type == NodeLayer) return parentType == NodeLayersRoot;
  if (IsControlNodeType(type)) return parentType == NodeLayer || parentType == NodeGroup;
  if (type == NodeGroup) return parentType == NodeLayer;
  return false;
}

namespace {

// The node whose object a moved node follows in its layer: the sibling shown before it, or that
// sibling's last child when it has children (a group's last member); null for a first child.
const CNode* Predecessor(const CNode* node) {
  const CNode* before = node->GetPrevSibling();
  // With A, then group G holding g1 and g2, then X in the tree, X follows g2, because the layer
  // stores the group's members after the group. An empty group is itself the predecessor.
  if (!before || !before->GetFirstChild()) return before;
  const CNode* last = before->GetFirstChild();
  while (last->GetNextSibling()) last = last->GetNextSibling();
  return last;
}

}  // namespace

void CLayerList::ControlMoved(CNode* node, CNode* oldParent) {
  CControl* moved = ControlOf(node);
  if (!moved || !oldParent) return;
  // The group and the old layer may hold the last references, and both let go below before the
  // control is inserted again.
  const CControlPtrT control(moved);
  CNode* oldLayerNode = oldParent;
  if (TypeOf(oldParent) == NodeGroup) {
    CGroupControl* group = control->GetGroup();
    if (!group) group = dynamic_cast<CGroupControl*>(ControlOf(oldParent));
    if (group) group->RemoveMember(control.get());
    oldLayerNode = oldParent->GetParent();
  }
  if (CLayer* oldLayer = LayerOf(oldLayerNode)) oldLayer->RemoveControl(control.get());

  const CControl* after = ControlOf(Predecessor(node));
  CNode* newLayerNode = node->GetParent();
  if (TypeOf(newLayerNode) == NodeGroup) {
    auto* group = dynamic_cast<CGroupControl*>(ControlOf(newLayerNode));
    if (group) {
      group->AddMember(control, after);
      // The first member has no sibling before it, so in the layer it goes directly after the
      // group itself.
      if (!after) after = group;
    }
    newLayerNode = newLayerNode->GetParent();
  }
  // InsertControl keeps existing key states when the node lies directly under the layer, so states
  // made for the old layer's key frames must go first. A move within one layer keeps them.
  if (newLayerNode != oldLayerNode) control->ClearKeyStates();
  CLayer* newLayer = LayerOf(newLayerNode);
  if (!newLayer) return;
  // The first place in the layer's branch is the front of the layer: drawn on top, as it is stored.
  if (after)
    newLayer->InsertControl(control, after);
  else
    newLayer->InsertControlFirst(control);
}

void CLayerList::GroupMoved(CNode* node, CNode* oldParent) {
  CControl* moved = ControlOf(node);
  if (!moved) return;
  const CControlPtrT group(moved);
  // Takes the members out along with the group; the insertion below puts them back behind it in
  // order.
  if (CLayer* oldLayer = LayerOf(oldParent)) oldLayer->RemoveControl(group.get());
  const CControl* after = ControlOf(Predecessor(node));
  if (node->GetParent() != oldParent) group->ClearKeyStates();
  CLayer* newLayer = LayerOf(node->GetParent());
  if (!newLayer) return;
  if (after)
    newLayer->InsertControl(group, after);
  else
    newLayer->InsertControlFirst(group);
}

void CLayerList::LayerMoved(CNode* node) {
  CLayer* moved = LayerOf(node);
  if (!moved) return;
  const CLayerPtrT layer(moved);
  RemoveLayer(layer.get());
  // AddLayer appends when `after` is null, so a layer moved to the first place needs its own
  // insertion at the front.
  if (const CLayer* after = LayerOf(node->GetPrevSibling()))
    AddLayer(layer, after);
  else
    m_Layers.insert(m_Layers.begin(), layer);
}

bool CLayerList::NodeSelected(wz::gui::CTreeWidget* tree, CNode* node) {
  const int type = node->GetUserType();
  if (!IsObjectNodeType(type)) {
    if (tree) tree->ClearSelection();
    if (CSelection* selection = SelectionOf(node)) {
      selection->Select();
      if (tree) tree->UpdateNodes();
    }
    return true;
  }
  const CControl* object = ControlOf(node);
  if (tree) {
    for (CNode* selected : tree->GetSelectedNodes()) {
      const int selectedType = selected->GetUserType();
      const CControl* other = ControlOf(selected);
      // A group and its own members are never left selected together: choosing the group drops its
      // members, choosing a member drops the group. The null tests on object matter, since a
      // control without a group would otherwise match a missing object.
      const bool drop = !IsObjectNodeType(selectedType) ||
                        (type == NodeGroup && other && other->GetGroup() == object && object) ||
                        (selectedType == NodeGroup && object && other && object->GetGroup() == other);
      if (drop) selected->ClearFlag(CNode::FlagSelected);
    }
  }
  // Members are selected as a whole: choosing a in a group of a and b also raises the flag on b,
  // while selected objects outside the group stay selected.
  if (IsControlNodeType(type) && object && object->GetGroup() && node->GetParent())
    for (CNode* member = node->GetParent()->GetFirstChild(); member; member = member->GetNextSibling())
      member->RaiseFlag(CNode::FlagSelected);
  return true;
}

bool CLayerList::TextDoubleClicked(CNode* node) {
  if (!m_Window) return false;
  const int type = node->GetUserType();
  if (type == NodePath) {
    // The path editor is cast straight from the user data because it is not a layer object and
    // ControlOf would give null for this node type.
    m_Window->EditPath(static_cast<q5::CPathEditor*>(node->GetUserData()));
    return true;
  }
  if (type == NodeSelection) {
    CSelection* selection = SelectionOf(node);
    if (!selection) return false;
    m_Window->EditSelection(*selection);
    return true;
  }
  CControl* control = ControlOf(node);
  if (!control) return false;
  // The one-element list holds a counted reference, so the control stays alive while the window's
  // dialog works on it.
  const ILayerListWindow::ControlsT controls{CControlPtrT(control)};
  switch (type) {
    case NodeBrick:
      m_Window->EditBricks(controls);
      return true;
    case NodeSpecialObject:
      m_Window->EditSpecialObjects(controls);
      return true;
    case NodeLight:
      m_Window->EditLights(controls);
      return true;
    case NodeGroup:
      m_Window->EditGroups(controls);
      return true;
    default:
      return false;  // images have no double-click action
  }
}

}  // namespace q5::le
