// Main-window glue: opening property dialogs and applying their results, spacing controls evenly
// along a path, and deleting the selected tree nodes.
#include <algorithm>

#include "editors/level/dialogs/BrickEdit.h"
#include "editors/level/dialogs/ImageEdit.h"
#include "editors/level/dialogs/LightEdit.h"
#include "editors/level/dialogs/PathEdit.h"
#include "editors/level/dialogs/SelectionEdit.h"
#include "editors/level/objects/GroupControl.h"
#include "editors/level/window/MainWindow.h"
#include "editors/level/tools/Tools.h"
#include "editors/level/dialogs/ObjectsChangeDialog.h"
#include "editors/level/dialogs/SpecialObjectDialogs.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/WindowHelpers.h"

namespace q5::le {

namespace {

// The controls of the list as the dialog's control type; entries of another type are left out.
template <class T>
std::vector<T*> As(const ILayerListWindow::ControlsT& controls) {
  // A null entry fails the cast as well, so it is dropped with the controls of other types. The
  // result holds raw pointers: the caller's list has to keep the controls alive while they are in
  // use.
  std::vector<T*> result;
  for (const CControlPtrT& control : controls)
    if (T* typed = dynamic_cast<T*>(control.get())) result.push_back(typed);
  return result;
}

// The same list as raw pointers without a filter on type; null entries are dropped.
std::vector<CControl*> Plain(const ILayerListWindow::ControlsT& controls) {
  std::vector<CControl*> result;
  for (const CControlPtrT& control : controls)
    if (control) result.push_back(control.get());
  return result;
}

// Layer node above an object node (one level up, or two for a member of a group).
CLevelEditorMainWindow::CNode* LayerNodeOf(const CLevelEditorMainWindow::CNode* node) {
  // For a brick directly in a layer the parent is already the layer node. For a brick in a group
  // the parent is the group node, so one more step up reaches the layer. A null node or one
  // without a parent gives null.
  CLevelEditorMainWindow::CNode* parent = node ? node->GetParent() : nullptr;
  if (parent && parent->GetUserType() != NodeLayer) parent = parent->GetParent();
  return parent;
}

// Runs a generic object dialog over the controls and finishes it when accepted.
template <class T>
void RunObjectsDialog(CLevelEditorMainWindow& window, const std::vector<T*>& controls, const wchar_t* windowId) {
  if (controls.empty()) return;
  CEditorDialogOwner owner(window);
  const CObjectsDialogPtrT dialog(
      new CObjectsChangeDialog<T>(&owner, controls, &window.GetLayers(), window.GetPathEditorControl()));
  // A result of 0 means the dialog was not accepted: no node is renamed, no path is spaced and
  // nothing is recorded.
  if (ShowObjectsDialog(dialog, windowId, window) == 0) return;
  window.FinishObjectsDialog(std::vector<CControl*>(controls.begin(), controls.end()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Object dialogs

void CLevelEditorMainWindow::EditSelectedObjects() {
  if (!m_objectTree) return;
  const wz::gui::CTreeWidget::NodesT nodes = m_objectTree->GetSelectedNodes();
  if (nodes.empty()) return;
  constexpr int kMixed = -1;
  int common = nodes.front()->GetUserType();
  bool plain = true;
  ControlsT controls;
  // Finds the type shared by the selected objects. Brick, brick, image starts as NodeBrick and
  // turns to kMixed at the image; once mixed it stays mixed, since no later type can change it
  // back. Nodes that are not objects, such as layers or paths, are passed over.
  for (CNode* node : nodes) {
    const int type = node->GetUserType();
    if (!IsObjectNodeType(type)) continue;
    if (type != common) common = kMixed;
    // A group in a mixed selection rules out the generic dialog below, so a brick selected with a
    // group opens nothing, while a brick selected with an image opens EditObjects.
    if (type == NodeGroup) plain = false;
    if (CControl* control = CLayerList::ControlOf(node)) controls.emplace_back(control);
  }
  switch (common) {
    case NodeBrick:
      EditBricks(controls);
      break;
    case NodeImage:
      EditImages(controls);
      break;
    case NodeSpecialObject:
      EditSpecialObjects(controls);
      break;
    case NodeLight:
      EditLights(controls);
      break;
    case NodeGroup:
      EditGroups(controls);
      break;
    case kMixed:
      if (plain) EditObjects(controls);
      break;
    default:
      break;  // no object node
  }
}

void CLevelEditorMainWindow::EditBricks(const ControlsT& controls) {
  const std::vector<CBrickControl*> bricks = As<CBrickControl>(controls);
  if (bricks.empty()) return;
  CEditorDialogOwner owner(*this);
  // Kept under its own type because the filters have to be set between loading and showing. That
  // is why loading and DoModal are separate steps here instead of one ShowObjectsDialog call.
  const boost::intrusive_ptr<CDialogBrickEdit> dialog(
      new CDialogBrickEdit(&owner, bricks, &m_layers, m_pathEditorControl));
  LoadObjectsDialog(CObjectsDialogPtrT(dialog), L"dialog_brick_edit", *this);
  // The template filters of the editor's own palette (not its flag filter).
  int lines[3] = {0, 0, 0};
  // Bounded by both the three lines and the number of filters; a filter that is absent leaves its
  // line at 0.
  for (std::size_t i = 0; i < 3 && i < m_brickFilters.size(); ++i)
    if (m_brickFilters[i]) lines[i] = m_brickFilters[i]->GetSelectedLine();
  dialog->SetTemplateFilters(lines[0], lines[1], lines[2]);
  if (DoModal(dialog) == 0) return;
  FinishObjectsDialog(std::vector<CControl*>(bricks.begin(), bricks.end()));
}

void CLevelEditorMainWindow::EditImages(const ControlsT& controls) {
  const std::vector<CImageControl*> images = As<CImageControl>(controls);
  if (images.empty()) return;
  CEditorDialogOwner owner(*this);
  const CObjectsDialogPtrT dialog(new CDialogImageEdit(&owner, images, &m_layers, m_pathEditorControl));
  if (ShowObjectsDialog(dialog, L"dialog_image_edit", *this) == 0) return;
  FinishObjectsDialog(std::vector<CControl*>(images.begin(), images.end()));
}

void CLevelEditorMainWindow::EditLights(const ControlsT& controls) {
  const std::vector<CLightControl*> lights = As<CLightControl>(controls);
  if (lights.empty()) return;
  CEditorDialogOwner owner(*this);
  const CObjectsDialogPtrT dialog(new CDialogLightEdit(&owner, lights, &m_layers, m_pathEditorControl));
  if (ShowObjectsDialog(dialog, L"dialog_light_edit", *this) == 0) return;
  FinishObjectsDialog(std::vector<CControl*>(lights.begin(), lights.end()));
}

void CLevelEditorMainWindow::EditSpecialObjects(const ControlsT& controls) {
  const std::vector<CSpecialObjectControl*> specials = As<CSpecialObjectControl>(controls);
  if (specials.empty()) return;
  CEditorDialogOwner owner(*this);
  // The dialog is chosen from the objects and from whether they are all of one kind. The result
  // can be null, in which case nothing is opened.
  const CObjectsDialogPtrT dialog =
      CreateEditDialog(&owner, specials, &m_layers, m_pathEditorControl, IsSameKind(specials));
  if (!dialog) return;
  // The cast picks out the portal dialog, which also needs the ids collected from all the layers;
  // other dialogs go on without them.
  if (auto* portal = dynamic_cast<CPortalDialog*>(dialog.get())) portal->SetPortalIds(CollectExitPortalIds(m_layers));
  dialog->FillPathList();
  dialog->RefreshFromSelection();
  dialog->UpdateLayout();
  // Centres the dialog using its size after the layout update: a window 1280 wide and a dialog 400
  // wide give an offset of 440. A dialog larger than the window gets a negative offset.
  dialog->SetOffset((GetSize().X - dialog->GetSize().X) / 2.0f, (GetSize().Y - dialog->GetSize().Y) / 2.0f);
  if (DoModal(dialog) == 0) return;
  FinishObjectsDialog(std::vector<CControl*>(specials.begin(), specials.end()));
}

void CLevelEditorMainWindow::EditGroups(const ControlsT& groups) {
  RunObjectsDialog(*this, As<CGroupControl>(groups), L"dialog_group_edit");
}

void CLevelEditorMainWindow::EditObjects(const ControlsT& controls) {
  RunObjectsDialog(*this, Plain(controls), L"dialog_object_edit");
}

// Shared last step of the accepted object dialogs. The order matters: key states and node texts
// are brought in line first, then the path is spaced, and ControlsModified comes last so that it
// records the controls where the spacing has put them.
void CLevelEditorMainWindow::FinishObjectsDialog(const std::vector<CControl*>& controls) {
  for (CControl* control : controls) {
    if (!control) continue;
    CNode* node = control->GetTreeNode();
    // A control without a tree node has no layer to look up and no text to update, but it is still
    // passed to ControlsModified below.
    if (!node) continue;
    if (CLayer* layer = CLayerList::LayerOf(LayerNodeOf(node))) layer->ConformKeyStates(*control);
    node->SetText(control->GetId());
  }
  if (m_objectTree) m_objectTree->UpdateNodes();
  // The path to space is that of the first control in the list. DistributeAlongPath itself returns
  // early when that path is not evenly distributed.
  if (!controls.empty() && controls.front() && controls.front()->GetPath())
    DistributeAlongPath(controls.front()->GetPath().get(), true);
  ControlsModified(std::vector<CControl*>(controls));
}

// ---------------------------------------------------------------------------------------------
// Paths and saved selections

void CLevelEditorMainWindow::EditPath(q5::CPathEditor* path) {
  // A null argument stands for the selected path, as when a path is double-clicked. The pointer
  // holds the path while the dialog is open.
  q5::CPathEditorPtrT editor(path);
  if (!editor) editor = m_pathEditorControl->GetSelectedPath();
  if (!editor || !m_objectTree) return;
  CNode* node = m_objectTree->FindNodeByUserData(editor.get());
  if (!node) return;
  q5::CPath& data = editor->GetPath();
  // The dialog works on these four locals, so the path stays untouched until it is accepted. They
  // are declared before the dialog and therefore outlive it.
  std::wstring name = data.GetName();
  bool locked = data.IsLock();
  bool even = data.IsEvenDistribution();
  bool batch = editor->IsBatchMoving();
  const CDialogPathEditPtrT dialog(new CDialogPathEdit(name, locked, even, batch, m_pathEditorControl));
  if (wz::gui::LoadCenteredWindow(dialog, L"dialog_path_edit", this) == 0) return;
  // Compared before the setters run; afterwards the old values would be gone and no change could
  // be seen.
  const bool respace = locked != data.IsLock() || even != data.IsEvenDistribution();
  editor->SetName(name);
  editor->SetLock(locked);
  data.SetEvenDistribution(even);
  editor->SetBatchMoving(batch);
  node->SetText(name);
  // Switching even distribution off also gets here, but DistributeAlongPath then returns at once
  // and the followers stay where they are.
  if (respace) DistributeAlongPath(editor.get(), true);
}

void CLevelEditorMainWindow::EditSelection(CSelection& selection) {
  // Holds the selection while the dialog, which edits it directly, is open.
  const CSelectionPtrT held(&selection);
  const wz::gui::CBaseWindowPtrT dialog(new CDialogSelectionEdit(held.get()));
  if (wz::gui::LoadCenteredWindow(dialog, L"dialog_selection_edit", this) == 0) return;
  if (CNode* node = held->GetTreeNode()) node->SetText(held->GetName());
}

// Spaces the snapped controls of a path at equal distances from its start. A null path means the
// selected one. Callers that move several paths or are in the middle of a deletion pass false, so
// that the selection frame is not refreshed at each call.
void CLevelEditorMainWindow::DistributeAlongPath(q5::CPathEditor* path, bool refreshFrame) {
  if (!m_campaign || !m_level) return;
  q5::CPathEditorPtrT editor(path);
  if (!editor) editor = m_pathEditorControl->GetSelectedPath();
  if (!editor || !editor->GetPath().IsEvenDistribution()) return;
  std::vector<CControl*> followers;
  // The order of the layers, and of the controls within each, decides who gets which place: the
  // first control found sits at the start of the path.
  for (const CLayerPtrT& layer : m_layers)
    for (const CControlPtrT& control : *layer)
      if (control->IsSnap() && control->GetPath() == editor) followers.push_back(control.get());
  const q5::CPath& data = editor->GetPath();
  const float length = data.GetTotalLength();
  const float count = static_cast<float>(followers.size());
  // With a length of 300 and three followers the distances are 0, 100 and 200; the end of the path
  // gets no follower. Without followers the loop does not run, so there is no division by zero.
  for (std::size_t i = 0; i < followers.size(); ++i) {
    const q5::CPathLocation location = data.GetLocationAtDistance(length * static_cast<float>(i) / count);
    // The location on the path and the position in the level are set together, so the two agree.
    followers[i]->SetPathLocation(location);
    const q5::CPath::Vec point = data.GetPoint(location);
    followers[i]->SetPosition(point.X, point.Y);
  }
  if (refreshFrame) RefreshSelectionFrame();
}

// Run after the time line's value changes, once each layer has been set to the new time, so that
// followers of evenly distributed paths end up at their spaced places.
void CLevelEditorMainWindow::DistributeAllPaths() {
  // A copy: the list is not to change under the walk.
  const q5::CPathEditorControl::Paths paths = m_pathEditorControl->GetPaths();
  for (const q5::CPathEditorPtrT& path : paths) DistributeAlongPath(path.get(), false);
}

void CLevelEditorMainWindow::RefreshSelectionFrame() { CEditorDialogOwner(*this).RefreshSelectionFrame(); }

// ---------------------------------------------------------------------------------------------
// Deletion

void CLevelEditorMainWindow::DeleteSelected() {
  // Deletes by kind in a fixed order: saved selections, single objects, groups, layers, then
  // paths. Objects go before the groups and layers that hold them, so a selected member is handled
  // while its node is still in the tree.
  if (!m_campaign || !m_level || !m_objectTree) return;
  std::vector<CNode*> nodes = m_objectTree->GetSelectedNodes();
  // One pass: the nodes the test picks are handled and leave the tree and the list.
  auto pass = [&](auto picks, auto handle) {
    std::vector<CNode*> rest;
    for (CNode* node : nodes) {
      if (!picks(node->GetUserType())) {
        rest.push_back(node);
        continue;
      }
      // The handler comes before the removal because it reads its object from the node. A handler
      // that returns early still has its node removed.
      handle(node);
      m_objectTree->RemoveNode(node);
    }
    nodes.swap(rest);
  };
  pass([](int type) { return type == NodeSelection; },
       [this](CNode* node) {
         CSelection* selection = CLayerList::SelectionOf(node);
         m_selections.erase(std::remove(m_selections.begin(), m_selections.end(), CSelectionPtrT(selection)),
                            m_selections.end());
       });
  // Single objects: each leaves its saved selections, its group, its layer and the tools; a
  // follower of a path leaves a gap that the path's spacing closes.
  pass([](int type) { return IsControlNodeType(type); },
       [&](CNode* node) {
         CControl* control = CLayerList::ControlOf(node);
         if (!control) return;
         // Taken before the deletion, after which the control may no longer exist. A control that
         // is not snapped takes no place in the spacing, so it leaves no gap to close.
         const q5::CPathEditorPtrT path = control->IsSnap() ? control->GetPath() : q5::CPathEditorPtrT();
         m_layers.DeleteControl(*control);
         // On an evenly distributed path of length 300, four followers stand at 0, 75, 150 and
         // 225; after one is deleted the other three move to 0, 100 and 200.
         if (path) DistributeAlongPath(path.get(), false);
       });
  pass([](int type) { return type == NodeGroup; },
       [this](CNode* node) {
         if (CControl* group = CLayerList::ControlOf(node)) m_layers.DeleteControl(*group);
       });
  pass([](int type) { return type == NodeLayer; },
       [this](CNode* node) {
         if (CLayer* layer = CLayerList::LayerOf(node)) m_layers.DeleteLayer(*layer);
       });
  pass([](int type) { return type == NodePath; },
       [this](CNode* node) {
         // Held so that the path survives its own deletion below and the comparisons with it stay
         // valid.
         const q5::CPathEditorPtrT path(static_cast<q5::CPathEditor*>(node->GetUserData()));
         if (!path) return;
         for (const CLayerPtrT& layer : m_layers)
           for (const CControlPtrT& control : *layer) {
             if (control->GetPath() != path) continue;
             // Each control on the path, snapped or not, is detached before the path goes, so none
             // is left pointing to a deleted path.
             control->SetPath(nullptr);
             control->SetSnap(false);
           }
         // The path control deletes whatever path is selected, so this one has to be selected
         // first.
         m_pathEditorControl->SelectPath(path);
         m_pathEditorControl->DeleteSelectedPath();
         // The path selection tool is told even when it is not the current tool, because the
         // selection has changed under it. Using find avoids adding an empty entry for a tool that
         // is not there.
         auto tool = m_tools.find(ToolSelectPath);
         if (tool != m_tools.end())
           if (auto* select = dynamic_cast<CToolSelectPath*>(tool->second.get())) select->NotifySelectionChanged();
       });
  // Done once after all passes, so the current tool takes over the tree's selection as it stands
  // without the deleted nodes.
  auto current = m_tools.find(m_currentTool);
  if (current != m_tools.end() && current->second) current->second->SyncTreeSelection(m_objectTree.get(), false);
}

// ---------------------------------------------------------------------------------------------
// Actions

bool CLevelEditorMainWindow::OnEditAction(const std::wstring& action, wz::gui::CWidget* sender, bool& handled) {
  const std::wstring& id = sender->GetId();
  // Assumed handled until the last branch says otherwise. The flag carries the outcome, as the
  // return value is false in every case; OnKeyFrameAction leaves an action alone when the flag is
  // already set.
  handled = true;
  if (action == L"control_double_click") {
    EditSelectedObjects();
  } else if (action == L"path_double_click") {
    EditPath(nullptr);
  } else if (action == L"controls_modified") {
    RecordSelectionAtCurrentFrame();
  } else if (action == L"check_changed" && id == L"show_timeline") {
    if (auto* check = dynamic_cast<wz::gui::CCheckboxWidget*>(sender)) ShowTimeLine(check->IsChecked());
  } else {
    handled = false;
  }
  return false;
}

}  // namespace q5::le
