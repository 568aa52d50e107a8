// The tree widget of wz.gui: CTreeWidget, its scope with the node class CNode, the box CNodeRefT
// that FindNodeByPos fills, and the selected-nodes list SelectedNodesT with its four iterator
// classes. Scripts keep plain node pointers, so every node a call takes is checked first: a
// deleted node, or one of another tree where the tree needs its own, is refused with an error
// and nothing runs.
#include "bindings/framework/GuiDeclarations.h"

#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "framework/gui/TreeWidget.h"
#include "script/Lua.h"
#include "script/sbind/Convert.h"
#include "script/sbind/Declare.h"
#include "script/sbind/Sequences.h"

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace wz::bindings {

namespace {

using wz::graphics::CImage;
using wz::gui::CTreeWidget;
using wz::misc::Rect;
using wz::misc::Vector;
using CNode = CTreeWidget::CNode;
using SelectedNodesT = CTreeWidget::SelectedNodesT;

// The box of a node pointer that FindNodeByPos fills.
struct NodeRef {
  CNode* value = nullptr;
};

// A node of a script call: refused once it has been deleted.
template <class N>
N* LiveNode(N* node) {
  if (!CNode::IsLive(node)) throw std::invalid_argument("wz.gui.CTreeWidget.CNode: the node has been deleted");
  return node;
}

// A node that must be in `tree` (null passes): a deleted node or one outside the tree is refused.
CNode* OwnNode(const CTreeWidget* tree, CNode* node) {
  if (!node) return nullptr;
  LiveNode(node);
  const CNode* top = node;
  while (top->GetParent()) top = top->GetParent();
  if (top != tree->GetRoot()) throw std::invalid_argument("wz.gui.CTreeWidget: the node is not in this tree");
  return node;
}

// User data travel as int; the tree keeps a pointer-sized value.
void* UserDataOf(int value) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(value)); }
int UserDataInt(void* data) { return static_cast<int>(reinterpret_cast<std::intptr_t>(data)); }

int ToInt(float value) {
  const std::int64_t truncated = sbind::impl::TruncateToInt64(value);
  return truncated > INT_MAX ? INT_MAX : truncated < INT_MIN ? INT_MIN : static_cast<int>(truncated);
}

// ---- the tree -----------------------------------------------------------------------------------

void SetEventHandler(CTreeWidget* tree, wz::lua::CLua& host, const char* function) {
  if (!wz::lua::CLua::IsLive(&host)) throw std::invalid_argument("wz.lua.CLua: the host has been deleted");
  if (!function) throw std::invalid_argument("wz.gui.CTreeWidget.SetEventHandler: no function name");
  tree->SetEventHandler(CTreeWidget::LuaEventHandler(host, function));
}
CNode* AddNodeUnder(CTreeWidget* tree, const CImage& icon, const std::wstring& text, CNode* parent, int userType,
                    int userData) {
  return tree->AddNode(icon, text, OwnNode(tree, parent), userType, UserDataOf(userData));
}
CNode* AddTopNode(CTreeWidget* tree, const CImage& icon, const std::wstring& text, int userType, int userData) {
  return tree->AddNode(icon, text, nullptr, userType, UserDataOf(userData));
}
bool MoveNode(CTreeWidget* tree, CNode& node, CNode* newParent, CNode* after) {
  return tree->MoveNode(OwnNode(tree, &node), OwnNode(tree, newParent), OwnNode(tree, after));
}
void RemoveNode(CTreeWidget* tree, CNode& node) { tree->RemoveNode(OwnNode(tree, &node)); }
void ScrollToNode(CTreeWidget* tree, const CNode& node) { tree->ScrollToNode(OwnNode(tree, const_cast<CNode*>(&node))); }
void FindNodeByPos(CTreeWidget* tree, const Vector<float>& pos, NodeRef& found, Rect<float>& rect) {
  tree->FindNodeByPos(Vector<int>(ToInt(pos.X), ToInt(pos.Y)), found.value, rect);
}
CNode* FindNodeByUserData(CTreeWidget* tree, int data) { return tree->FindNodeByUserData(UserDataOf(data)); }
// Replaces the list's contents with the selected nodes, in pre-order.
void GetSelectedNodes(CTreeWidget* tree, SelectedNodesT& nodes) {
  const CTreeWidget::NodesT selected = tree->GetSelectedNodes();
  nodes.assign(selected.begin(), selected.end());
}
CNode* GetFirstNode(CTreeWidget* tree) { return tree->GetFirstNode(); }
const CNode* GetFirstNodeConst(const CTreeWidget* tree) { return tree->GetFirstNode(); }

// ---- the node -----------------------------------------------------------------------------------

const CImage& GetIconConst(const CNode* node) { return LiveNode(node)->GetIcon(); }
// The node's own icon, changed in place by the script.
CImage& GetIcon(CNode* node) { return const_cast<CImage&>(LiveNode(node)->GetIcon()); }
void SetText(CNode* node, const std::wstring& text) { LiveNode(node)->SetText(text); }
const std::wstring& GetText(const CNode* node) { return LiveNode(node)->GetText(); }
void SetUserData(CNode* node, int data) { LiveNode(node)->SetUserData(UserDataOf(data)); }
int GetUserData(const CNode* node) { return UserDataInt(LiveNode(node)->GetUserData()); }
void SetUserType(CNode* node, int type) { LiveNode(node)->SetUserType(type); }
int GetUserType(const CNode* node) { return LiveNode(node)->GetUserType(); }
CNode* GetParent(CNode* node) { return LiveNode(node)->GetParent(); }
const CNode* GetParentConst(const CNode* node) { return LiveNode(node)->GetParent(); }
CNode* GetFirstChild(CNode* node) { return LiveNode(node)->GetFirstChild(); }
const CNode* GetFirstChildConst(const CNode* node) { return LiveNode(node)->GetFirstChild(); }
CNode* GetNextSibling(CNode* node) { return LiveNode(node)->GetNextSibling(); }
const CNode* GetNextSiblingConst(const CNode* node) { return LiveNode(node)->GetNextSibling(); }
CNode* GetPrevSibling(CNode* node) { return LiveNode(node)->GetPrevSibling(); }
const CNode* GetPrevSiblingConst(const CNode* node) { return LiveNode(node)->GetPrevSibling(); }
// Raises the mask only when none of its bits is set yet.
void RaiseFlag(CNode* node, int mask) {
  if (!LiveNode(node)->ReadFlag(mask)) node->RaiseFlag(mask);
}
bool ReadFlag(CNode* node, int mask) { return LiveNode(node)->ReadFlag(mask); }
// Clears the whole mask when any of its bits is set.
void ClearFlag(CNode* node, int mask) {
  if (LiveNode(node)->ReadFlag(mask)) node->ClearFlag(mask);
}

// A node in the box; a node deleted since it was found reads as nil.
CNode* RefValue(const NodeRef* ref) { return CNode::IsLive(ref->value) ? ref->value : nullptr; }

}  // namespace

sbind::impl::GenericClass& DeclareTreeWidget() {
  return sbind::Class<CTreeWidget>("CTreeWidget")
      .Derives<wz::gui::CWidget>()
      .Ctor<>()
      .Enum("EventNodeAdded", CTreeWidget::EventNodeAdded)
      .Enum("EventNodeMoved", CTreeWidget::EventNodeMoved)
      .Enum("EventNodeRemoved", CTreeWidget::EventNodeRemoved)
      .Enum("EventCheckNodeParent", CTreeWidget::EventCheckNodeParent)
      .Enum("EventIconClicked", CTreeWidget::EventIconClicked)
      .Enum("EventTextDoubleClick", CTreeWidget::EventTextDoubleClick)
      .Enum("EventOnNodeSelection", CTreeWidget::EventOnNodeSelection)
      .Def("SetEventHandler", &SetEventHandler)
      .Def("AddNode", &AddNodeUnder)
      .Def("AddNode", &AddTopNode)
      .Def("MoveNode", &MoveNode)
      .Def("RemoveNode", &RemoveNode)
      .Def("UpdateNodes", &CTreeWidget::UpdateNodes)
      .Def("Clear", &CTreeWidget::Clear)
      .Def("ScrollToNode", &ScrollToNode)
      .Def("FindNodeByPos", &FindNodeByPos)
      .Def("FindNodeByUserData", &FindNodeByUserData)
      .Def("GetFirstNode", &GetFirstNode)
      .Def("GetFirstNode", &GetFirstNodeConst)
      .Def("GetSelectedNodes", &GetSelectedNodes)
      .Def("ClearSelection", &CTreeWidget::ClearSelection)
      .Def("SetScrollValue", &CTreeWidget::SetScrollValue)
      .Def("GetScrollValue", &CTreeWidget::GetScrollValue);
}
sbind::impl::GenericClass& DeclareTreeWidgetPtr() { return sbind::PtrClass<CTreeWidget>("CTreeWidgetPtrT"); }

sbind::Namespace* DeclareTreeWidgetScope() {
  auto* scope = sbind::CreateNamespace("CTreeWidget");
  scope->AddClass(sbind::Class<CNode>("CNode")
                      .Enum("FlagSelected", CNode::FlagSelected)
                      .Enum("FlagExpanded", CNode::FlagExpanded)
                      .Enum("FlagGroup", CNode::FlagGroup)
                      .Def("GetIcon", &GetIconConst)
                      .Def("GetIcon", &GetIcon)
                      .Def("SetText", &SetText)
                      .Def("GetText", &GetText)
                      .Def("SetUserData", &SetUserData)
                      .Def("GetUserData", &GetUserData)
                      .Def("SetUserType", &SetUserType)
                      .Def("GetUserType", &GetUserType)
                      .Def("GetParent", &GetParent)
                      .Def("GetParent", &GetParentConst)
                      .Def("GetFirstChild", &GetFirstChild)
                      .Def("GetFirstChild", &GetFirstChildConst)
                      .Def("GetNextSibling", &GetNextSibling)
                      .Def("GetNextSibling", &GetNextSiblingConst)
                      .Def("GetPrevSibling", &GetPrevSibling)
                      .Def("GetPrevSibling", &GetPrevSiblingConst)
                      .Def("RaiseFlag", &RaiseFlag)
                      .Def("ReadFlag", &ReadFlag)
                      .Def("ClearFlag", &ClearFlag));
  scope->AddClass(sbind::Class<NodeRef>("CNodeRefT").Ctor<>().Property("value", &RefValue));
  scope->Merge(sbind::SequenceClasses<SelectedNodesT>(
      sbind::AddDequeMembers(sbind::DeclareSTLContainer<SelectedNodesT>("SelectedNodesT"))));
  return scope;
}

}  // namespace wz::bindings
