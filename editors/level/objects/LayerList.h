#pragma once
// The layers of the level being edited, in order (the first is drawn last, on top), and the
// object tree's event handler that keeps them in step with the tree: which node may go where,
// what a move does to the layers, the groups' member lists and the key states, which nodes a
// selection leaves selected, and the double clicks that open the window's property dialogs.
//
// Every object-tree node stores a kind (ObjectTreeNodeTypes below) in its user type and the
// object it shows in its user data: a CLayer, a control, a CGroupControl, a q5::CPathEditor or a
// CSelection.
//
// Moves keep the layer's control order equal to the tree order, which is the order the level is
// stored in: a control or group moved to the first place of a layer goes to the front of the
// layer, one placed after a group goes after the group's last member, and a layer moved to the
// first place goes to the front of the list.
//
// Controls leave the level only through DeleteControl, DeleteLayer and Clear, which also take
// them out of every saved selection and tell the removal handler.
//
// Held by the editor's main window, which gives it the place of its object-tree reference and of
// its saved selections; the window is told of double clicks. Main thread only.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editors/level/objects/Layer.h"
#include "editors/level/objects/Selection.h"
#include "framework/gui/TreeWidget.h"

namespace q5 {
class CPathEditor;
}

namespace q5::le {

enum ObjectTreeNodeTypes : int {
  NodeLayersRoot = 1,
  NodeLayer = 2,
  NodeBrick = 3,
  NodeImage = 4,
  NodeSpecialObject = 5,
  NodeLight = 6,
  NodeGroup = 7,
  NodePathsRoot = 8,
  NodePath = 9,
  NodeSelectionsRoot = 10,
  NodeSelection = 11,
};

// A single control: types 3 to 6.
inline bool IsControlNodeType(int type) { return type >= NodeBrick && type <= NodeLight; }
// A control or a group: types 3 to 7.
inline bool IsObjectNodeType(int type) { return type >= NodeBrick && type <= NodeGroup; }

// The property-dialog flows the object tree's double clicks open; the main window implements them.
class ILayerListWindow {
 public:
  using ControlsT = std::vector<CControlPtrT>;

  virtual void EditBricks(const ControlsT& controls) = 0;
  virtual void EditSpecialObjects(const ControlsT& controls) = 0;
  virtual void EditLights(const ControlsT& controls) = 0;
  virtual void EditGroups(const ControlsT& groups) = 0;
  virtual void EditPath(q5::CPathEditor* path) = 0;
  virtual void EditSelection(CSelection& selection) = 0;

 protected:
  ~ILayerListWindow() = default;
};

class CLayerList {
 public:
  using LayersT = std::vector<CLayerPtrT>;
  using CNode = wz::gui::CTreeWidget::CNode;

  // The window (null: double clicks do nothing), the place of its tree reference and of its
  // saved selections (null: none kept); both places outlive this list.
  CLayerList(ILayerListWindow* window, const wz::gui::CTreeWidgetPtrT* tree, SelectionsT* selections);
  CLayerList(const CLayerList&) = delete;
  CLayerList& operator=(const CLayerList&) = delete;

  // The layers from the last to the first.
  void Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights, const q5::CLight* levelLight) const;
  // Right after `after`, or at the end when `after` is null or not in the list.
  void AddLayer(const CLayerPtrT& layer, const CLayer* after);
  // Every entry of the layer; its controls stay with it (a move of its node adds it again).
  void RemoveLayer(const CLayer* layer);

  // Where controls leave the level. The control leaves its group and its layer (a group with the
  // members it still holds), the layer the list with all its controls, or every layer goes; each
  // control that leaves is taken out of every saved selection. Tree nodes are the caller's.
  void DeleteControl(CControl& control);
  // Called with every control that leaves the level (while it still lives), e.g. so that tools
  // holding it let it go.
  void SetRemovalHandler(std::function<void(const CControl*)> handler) { m_RemovalHandler = std::move(handler); }
  void DeleteLayer(CLayer& layer);
  void Clear();

  // The first control with exactly that id, layers in order.
  CControl* FindControlById(const std::wstring& id) const;
  // The layer that holds the control, or null.
  CLayer* FindLayerOf(const CControl* control) const;
  // No control of any layer has exactly this id (case-sensitive); layers, paths and saved
  // selections are not looked at.
  bool IsObjectIdUnused(const std::wstring& id) const;
  // The id with " copy(n)" for the first unused n above the copy number the id already ends in
  // (" copy(" digits ")"; digits that are missing or beyond a 32-bit integer count as no number).
  // Empty for an empty id.
  std::wstring MakeCopyId(const std::wstring& id) const;
  // Duplicates one control (new id from MakeCopyId, new tree node, not selected) and puts it first
  // under the original's parent: at the head of the group's members, placed directly after the
  // group in the layer, or at the head of the layer. Null without a tree, for a control without a
  // node or for a group (a copy would share the members).
  CControlPtrT Duplicate(CControl& control);

  // The object tree's events (the tree's event codes): whether a node may go under a parent,
  // moves, the selection rules and double clicks. Other events give false.
  bool OnTreeEvent(wz::gui::CTreeWidget* tree, int event, CNode* node, CNode* other);
  // OnTreeEvent as the tree's handler.
  wz::gui::CTreeWidget::EventHandlerT TreeEventHandler();

  const LayersT& GetLayers() const { return m_Layers; }
  LayersT::const_iterator begin() const { return m_Layers.begin(); }
  LayersT::const_iterator end() const { return m_Layers.end(); }

  // The object a node stands for (its user data) as that class; null for another node.
  static CLayer* LayerOf(const CNode* node);
  static CControl* ControlOf(const CNode* node);
  static CSelection* SelectionOf(const CNode* node);

 private:
  bool CanGoUnder(const CNode* node, const CNode* parent) const;
  void ControlMoved(CNode* node, CNode* oldParent);
  void GroupMoved(CNode* node, CNode* oldParent);
  void LayerMoved(CNode* node);
  bool NodeSelected(wz::gui::CTreeWidget* tree, CNode* node);
  bool TextDoubleClicked(CNode* node);
  void Purge(const CControl* control);

  ILayerListWindow* m_Window;
  const wz::gui::CTreeWidgetPtrT* m_Tree;
  SelectionsT* m_Selections;
  LayersT m_Layers;
  std::function<void(const CControl*)> m_RemovalHandler;
};

}  // namespace q5::le
