/*
 * Builds the level editor's window from its layout and sends what its widgets report to the part
 * of the editor that deals with it. The constructor makes the path editor, the tools and the time
 * line first, and Load then ties them to the layout's widgets. Widget actions enter through
 * OnChildAction, which offers them in turn to the dialog flows, the key-frame commands, the tools
 * and the buttons before the base window gets them. Tools, tool buttons and m_currentTool share
 * one index, which SelectTool keeps in step, while the object tree and the tools copy their
 * selection to each other. Both ways of writing the files store the shown level into its campaign
 * first, since the files are written from the campaigns.
 */
#include "editors/level/window/MainWindow.h"

#include <algorithm>
#include <list>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/window/BrickTemplateEditorOpener.h"
#include "editors/level/tools/Tools.h"
#include "editors/level/window/ObjectsWidget.h"
#include "editors/level/window/PaletteTables.h"
#include "editors/level/window/SpecialObjectWidget.h"
#include "editors/level/window/ViewWidget.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/ToolTipHelperWidget.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/MusicPlayer.h"
#include "game/play/BrickTemplateRendererWidget.h"
#include "game/objects/BrickTemplateRenderer.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace q5::le {

namespace {

using wz::gui::FindWidget;

// Ids of the tool buttons by tool index.
const wchar_t* const kToolButtonIds[CLevelEditorMainWindow::kToolButtonCount] = {
    L"select_control", L"select_path", L"create_path", L"edit_path", L"create_object", L"batch_moving"};
// The order is fixed: ApplyBrickFilters passes the four boxes to FillBrickTemplateTable by
// position, and Load fills the box at index 0 with the names of the template settings.
const wchar_t* const kBrickFilterIds[] = {L"filter_setting", L"filter_shape", L"filter_hp", L"filter_flag"};
// As with the brick filters, index 0 is the box that Load fills with the setting names.
const wchar_t* const kImageFilterIds[] = {L"image_setting_filter", L"image_shape_filter"};

// Tells, in one box, what was found damaged among the files this editor writes and not told yet:
// the brick templates (also once a save has kept them aside, or could not), the campaign
// archives and their index.
void TellDamagedEditorFiles() {
  // The predicate keeps the box to the three kinds of file listed here; a damaged file of another
  // kind is not reported by this call.
  wz::core::TellDamagedFiles(L"Level editor", [](const wz::core::DamagedFile& file) {
    return file.what == CBrickTemplateRegistry::kDamagedFileWhat || file.what == CCampaign::kDamagedFileWhat ||
           file.what == CCampaigns::kDamagedFileWhat;
  });
}

constexpr unsigned kHiddenAndDisabled = wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled;
constexpr unsigned kAllAnchors = 15;
constexpr unsigned kTimeLineLayer = 99;
constexpr unsigned kPanelLayer = 100;
constexpr unsigned kToolPanelLayer = 101;
// The flags of a palette cell: enabled, visible and hinted.
constexpr int kPaletteCellFlags = 7;

// The widget in the table's selected cell (the cell holder's first child), or null.
wz::gui::CWidget* SelectedItem(q5::CFixedTableWidget* table) {
  // The selected cell comes as X for the column and Y for the row, but GetCell takes the row
  // first. A missing table, a missing holder and a holder without children all give null, so
  // callers need a single test.
  if (!table) return nullptr;
  const wz::misc::Vector<int> cell = table->GetSelectedCell();
  const wz::gui::CWidget* holder = table->GetCell(cell.Y, cell.X);
  return holder && !holder->GetWidgets().empty() ? holder->GetWidgets().front().get() : nullptr;
}

// Unlike SelectedItem this does not test the table: call it only once SelectedItem has given a
// widget for the same table.
std::wstring SelectedHint(q5::CFixedTableWidget* table) {
  const wz::misc::Vector<int> cell = table->GetSelectedCell();
  return table->GetHintOfCell(cell.Y, cell.X);
}

void ClearSelectedCell(q5::CFixedTableWidget* table) {
  if (table) table->SetSelectedCell(-1, -1, true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, loading, update, destruction

CLevelEditorMainWindow::CLevelEditorMainWindow()
    // The tree's double clicks open the window's property dialogs.
    : m_layers(this, &m_objectTree, &m_selections) {
  // Made before the tools because each of them takes it in its constructor. It has no owner yet,
  // as the view exists only once Load has run.
  m_pathEditorControl = new q5::CPathEditorControl(nullptr);
  SetCanDrag(false);
  m_tools[ToolSelectControl] = new CToolSelectControl(this, &m_layers, m_pathEditorControl);
  m_tools[ToolSelectPath] = new CToolSelectPath(this, &m_layers, m_pathEditorControl);
  m_tools[ToolCreatePath] = new CToolCreatePath(this, &m_layers, m_pathEditorControl);
  m_tools[ToolEditPath] = new CToolEditPath(this, &m_layers, m_pathEditorControl);
  m_tools[ToolBatchMoving] = new CToolBatchMoving(this, &m_layers, m_pathEditorControl);
  // A control leaving the level is let go by every tool.
  m_layers.SetRemovalHandler([this](const CControl* control) {
    // The map can hold null entries: Load puts one in for ToolCreateObject, the mode without a
    // tool widget.
    for (auto& tool : m_tools)
      if (tool.second) tool.second->ForgetControl(control);
  });
  const wz::core::CSettingsGroup& gui = wz::core::GetGuiSettings();
  const wz::core::CSettingsGroup& templates = wz::core::GetGuiTemplates();
  // Must exist before Load, which adds it to the window and hides it without testing the pointer.
  // If the settings have no element for it, it keeps the values given here.
  m_timeLine = new CTimeLineWidget(std::wstring(), 0, 10, 5.0f);
  if (const wz::core::CSettingsGroup* element = gui.GetChildByAttributeRef(L"le_timeline", L"id", L"main", true))
    m_timeLine->Load(*element, templates);
  // Named with its class because virtual dispatch does not reach a derived class during
  // construction: a subclass overriding Load would not have its version called here.
  CLevelEditorMainWindow::Load(gui.GetChild(L"q5_le_window"), templates);
  UpdateLayout();
}

CLevelEditorMainWindow::~CLevelEditorMainWindow() {
  // The order matters. The shown level goes into its record while this window still holds its
  // claim on it, then the claim is released, and only then are the files written from the records.
  // Damage is told after both writes, because a save can itself turn up a damaged file, and the
  // caches are emptied last, when nothing more is to be written from them.
  SaveCampaign(false);
  ReleaseShownLevel();
  q5::GetBrickTemplateRegistry().SaveSettingsFiles();
  CCampaigns::Instance().Save();
  TellDamagedEditorFiles();
  CCampaigns::Instance().ClearCache();
  // The tree and the path editor are reference-counted and can outlive the window if something
  // else holds them, so both are cut loose from the handler and the owner they were given in Load.
  if (m_objectTree) m_objectTree->SetEventHandler(nullptr);
  m_pathEditorControl->SetOwner(nullptr);
}

void CLevelEditorMainWindow::Load(const wz::core::CSettingsGroup& element,
                                  const wz::core::CSettingsGroup& templates) {
  // The base class creates the child widgets from the element, so it has to run before the lookups
  // below.
  wz::gui::CWindow::Load(element, templates);
  m_contextMenuButton = element.GetValue(L"context_menu_button");
  TellDamagedEditorFiles();

  // Only the exact text "true" keeps the button; a different value hides and disables it.
  if (wz::core::GetAppSettings().GetChild(L"settings").GetValue(L"enable_brick_template_editor") != L"true") {
    if (wz::gui::CWidget* editorButton = GetWidget(L"brick_template_editor", true))
      editorButton->SetFlags(kHiddenAndDisabled);
  }

  AddWidget(m_timeLine);
  m_timeLine->SetLayer(kTimeLineLayer);

  // The casts give null when the layout has no such widget or has one of another type. These are
  // plain pointers, compared with the sender later in OnChildAction.
  m_scrollH = dynamic_cast<wz::gui::CScrollWidget*>(GetWidget(L"objects_scroll_h", false));
  m_scrollV = dynamic_cast<wz::gui::CScrollWidget*>(GetWidget(L"objects_scroll_v", false));

  FindWidget(m_view, this, L"view_widget", true);
  if (m_view) {
    m_view->Init(&m_background, &m_layers, m_pathEditorControl, &m_level, m_scrollH, m_scrollV);
    // The path editor's "on_select_path_point" reaches the window through the view.
    m_pathEditorControl->SetOwner(m_view.get());
  }

  for (int tool = 0; tool < kToolButtonCount; ++tool) {
    // Uses find, not the index operator, so a tool without an entry is skipped and not inserted.
    // That is the case for ToolCreateObject on the first load. Without a view no tool gets a
    // parent.
    auto found = m_tools.find(tool);
    if (found == m_tools.end() || !found->second || !m_view) continue;
    CToolWidget& widget = *found->second;
    widget.SetLayer(1);
    widget.SetSize(m_view->GetSize().X, m_view->GetSize().Y);
    // Children of the view: they cover it from its own origin.
    widget.SetOffset(0.0f, 0.0f);
    widget.SetAnchors(kAllAnchors);
    m_view->AddWidget(found->second);
  }
  // Placing palette items is the window's own mode: no tool widget.
  m_tools[ToolCreateObject] = nullptr;

  FindWidget(m_panel, this, L"panel", true);
  if (m_panel) m_panel->SetLayer(kPanelLayer);
  FindWidget(m_toolPanel, this, L"tool_panel", true);
  if (m_toolPanel) m_toolPanel->SetLayer(kToolPanelLayer);

  // A button's position is its tool's index: OnButtonPressed hands the position straight to
  // SelectTool.
  m_toolButtons.assign(kToolButtonCount, nullptr);
  for (int tool = 0; tool < kToolButtonCount; ++tool)
    FindWidget(m_toolButtons[tool], m_toolPanel.get(), kToolButtonIds[tool], true);

  const wz::gui::CBaseWidget* panel = m_panel.get();
  FindWidget(m_objectTree, panel, L"object_tree", true);
  if (m_objectTree) m_objectTree->SetEventHandler(m_layers.TreeEventHandler());
  FindWidget(m_campaignList, panel, L"campaign_list", true);
  FindWidget(m_levelList, panel, L"level_list", true);
  FindWidget(m_brickTemplatesList, panel, L"brick_templates_list", true);
  FindWidget(m_imageTable, panel, L"image_table", true);
  FindWidget(m_createLightButton, panel, L"create_light", true);
  FindWidget(m_animBehaviorCombo, panel, L"combobox_animbehavior", true);
  FindWidget(m_motionTweenCheck, panel, L"motion_tween", true);
  FindWidget(m_brickAmountLabel, panel, L"brick_amount", true);
  // Sized from the id table, so a new id gets its slot here, but ApplyBrickFilters still passes on
  // exactly four boxes.
  m_brickFilters.assign(std::size(kBrickFilterIds), nullptr);
  for (std::size_t i = 0; i < m_brickFilters.size(); ++i) FindWidget(m_brickFilters[i], panel, kBrickFilterIds[i], true);
  m_imageFilters.assign(std::size(kImageFilterIds), nullptr);
  for (std::size_t i = 0; i < m_imageFilters.size(); ++i) FindWidget(m_imageFilters[i], panel, kImageFilterIds[i], true);
  FindWidget(m_specialObjectTable, panel, L"special_object_table", true);

  if (m_specialObjectTable) {
    m_specialObjectTable->Clear();
    const wz::core::CSettingsGroup* group = wz::core::GetAppSettings().GetChildRef(L"SpecialObjects", true);
    for (const wz::core::CSettingsGroup* item = group ? group->GetChildRef(L"special_object", true) : nullptr; item;
         item = item->GetNextSiblingRef()) {
      CSpecialObject record;
      record.SetTemplate(item->GetValue(L"id"));
      wz::gui::CWidgetPtrT widget(new CSpecialObjectWidget(record, m_specialObjectTable->GetCellSize()));
      // The cell -1, -1 leaves the choice of place to the table, which returns the cell it used.
      // The hint and the flags go to that cell, and a negative X means the widget found no place,
      // so the remaining special objects are left out.
      const wz::misc::Vector<int> cell = m_specialObjectTable->SetCell(widget, -1, -1);
      if (cell.X < 0) break;
      // More than a tip: OnPaletteCellSelected reads the hint back as the name to show for the
      // chosen item.
      m_specialObjectTable->SetHintToCell(cell.Y, cell.X, record.templateId);
      m_specialObjectTable->SetFlagsToCell(cell.Y, cell.X, kPaletteCellFlags);
    }
  }

  // The setting names go into the boxes before the two palettes are first filled through them.
  for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings()) {
    if (m_brickFilters[0]) m_brickFilters[0]->AddLine(setting.name);
    if (m_imageFilters[0]) m_imageFilters[0]->AddLine(setting.name);
  }
  ApplyBrickFilters();
  ApplyImageFilters();

  FillCampaignList();

  // Every tool is put away first, so that the SelectTool call below leaves just one active. At the
  // first load m_currentTool is still ToolNone, and SelectTool finds neither a tool nor a button
  // to reset for it.
  for (auto& tool : m_tools) {
    if (tool.second) tool.second->Deactivate();
  }
  // The icon setting is shared by all brick controls, so the checkbox's initial state has to be
  // passed on once here; later changes arrive as "check_changed".
  if (auto* icons = dynamic_cast<wz::gui::CCheckboxWidget*>(GetWidget(L"brick_icons", true)))
    CBrickControl::SetShowIcons(icons->IsChecked());

  SelectTool(ToolSelectControl);
  ShowTimeLine(false);
}

void CLevelEditorMainWindow::DoUpdate() {
  // Comes first so that a level or campaign dropped by the storage since the last frame is let go
  // before anything below works with the view.
  FollowCampaignStorage();
  m_background.Update();
  q5::CMusicPlayer::Instance().Update();
  if (m_campaign && m_level && !m_layers.GetLayers().empty()) {
    // Only the current layer's controls are updated; those of the other layers stand still. The
    // layer list was found not empty just above, so there is a first layer to fall back on.
    if (CLayer* layer = CLayerList::LayerOf(FindCurrentLayerNode(m_objectTree.get(), m_layers))) {
      // A copy: an update may change the layer's list.
      const CLayer::ControlsT controls = layer->GetControls();
      for (const CControlPtrT& control : controls) control->Update();
    }
  }
  UpdateBrickAmount();
  wz::gui::CWindow::DoUpdate();
}

CLevelEditorMainWindow::CNode* CLevelEditorMainWindow::FindCurrentLayerNode(const wz::gui::CTreeWidget* tree,
                                                                            const CLayerList& layers) {
  if (tree) {
    for (CNode* node : tree->GetSelectedNodes()) {
      // Only layer nodes count. With just an object of the second layer selected, no node matches
      // and the first layer is the current one.
      if (node->GetUserType() == NodeLayer) return node;
    }
  }
  return layers.GetLayers().empty() ? nullptr : layers.GetLayers().front()->GetTreeNode();
}

// ---------------------------------------------------------------------------------------------
// Tools and the time line

void CLevelEditorMainWindow::SelectTool(int tool) {
  // The old tool is put away before the new one starts, also when both are the same: choosing the
  // current tool again therefore drops its selection, as the base Deactivate does.
  auto current = m_tools.find(m_currentTool);
  if (current != m_tools.end() && current->second) current->second->Deactivate();
  if (wz::gui::CButtonWidget* button = GetToolButton(m_currentTool)) button->DisableButton(false);
  // m_currentTool keeps its old value here, so after SelectTool(ToolNone) GetCurrentTool still
  // names the tool that was put away.
  if (tool == ToolNone) return;
  m_currentTool = tool;
  auto next = m_tools.find(tool);
  // For ToolCreateObject the entry is null: only the index and the button change, and the window
  // itself takes the presses in the view.
  if (next != m_tools.end() && next->second) next->second->Activate();
  if (wz::gui::CButtonWidget* button = GetToolButton(tool)) button->DisableButton(true);
}

wz::gui::CButtonWidget* CLevelEditorMainWindow::GetToolButton(int tool) const {
  // The range check also covers ToolNone, whose 7 lies beyond the six buttons, and the time before
  // Load, when the list is empty.
  return tool >= 0 && tool < static_cast<int>(m_toolButtons.size()) ? m_toolButtons[tool].get() : nullptr;
}

void CLevelEditorMainWindow::ShowTimeLine(bool show) {
  if (show) {
    m_timeLine->RemFlags(kHiddenAndDisabled);
    if (m_animBehaviorCombo) m_animBehaviorCombo->RemFlags(wz::gui::CBaseWidget::FlagDisabled);
    RefreshTimeLine();
    return;
  }
  m_timeLine->SetCurrentFrame(0, true);
  m_timeLine->AddFlags(kHiddenAndDisabled);
  if (m_animBehaviorCombo) {
    m_animBehaviorCombo->SelectLine(-1, true);
    m_animBehaviorCombo->AddFlags(wz::gui::CBaseWidget::FlagDisabled);
  }
}

// ---------------------------------------------------------------------------------------------
// Events

void CLevelEditorMainWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  // Stands before the null test because OnPaletteCellSelected accepts a null sender and ignores
  // it. The action still goes on to the rest of the chain and to the base window.
  if (action == L"cell_selected") OnPaletteCellSelected(sender);
  if (!sender) {
    wz::gui::CWindow::OnChildAction(action, sender);
    return;
  }
  bool handled = false;
  // There are two separate answers. A true result ends here, without the base handling, which
  // matters when a flow has removed what the base would go on to use. Setting handled only skips
  // the chain below, and the base window still gets the action.
  if (OnEditAction(action, sender, handled) || OnKeyFrameAction(action, sender, handled)) return;
  const std::wstring& id = sender->GetId();
  if (handled) {
    // a dialog flow or a key-frame command
  } else if (OnToolAction(action, sender)) {
    // the tools' and the tree's selection, and the paths' tree rows
  } else if (action == L"check_changed" && id == L"brick_icons") {
    if (auto* check = dynamic_cast<wz::gui::CCheckboxWidget*>(sender)) CBrickControl::SetShowIcons(check->IsChecked());
  } else if (action == L"line_selected" && id == L"campaign_list") {
    if (m_campaignList) SelectCampaign(m_campaignList->GetSelectedLine());
  } else if (action == L"line_selected" && id == L"level_list") {
    if (m_levelList) SelectLevel(m_levelList->GetSelectedLine());
  } else if (action == L"line_selected" &&
             (id == L"filter_setting" || id == L"filter_shape" || id == L"filter_hp" || id == L"filter_flag")) {
    ApplyBrickFilters();
  } else if (action == L"line_selected" && (id == L"image_setting_filter" || id == L"image_shape_filter")) {
    ApplyImageFilters();
  } else if (action == L"value_changed" && (sender == m_scrollH || sender == m_scrollV)) {
    if (m_view) m_view->SetScroll(m_scrollH, m_scrollV);
  } else if (action == L"pressed") {
    bool pressed = false;
    // The same two answers as for the edit actions: true stops everything, for instance after a
    // refused campaign removal, while pressed only keeps OnButtonPressed from looking at the
    // button again.
    if (OnCreationButton(sender, pressed)) return;
    if (!pressed) OnButtonPressed(sender);
  }
  wz::gui::CWindow::OnChildAction(action, sender);
}

bool CLevelEditorMainWindow::OnToolAction(const std::wstring& action, wz::gui::CWidget* sender) {
  const std::wstring& id = sender->GetId();
  if (action == L"selection_changed" && sender == m_objectTree.get()) {
    // The selection runs from the tree into the tool here and from the tool into the tree in the
    // next branch; the last argument of SyncTreeSelection gives the direction. The time line is
    // refreshed after the copy in both cases, since its bars follow the tree's selection.
    OnTreeSelectionChanged();
    RefreshTimeLine();
  } else if (action == L"selection_changed" && (id == L"select_control" || id == L"select_path")) {
    auto tool = m_tools.find(id == L"select_control" ? ToolSelectControl : ToolSelectPath);
    if (tool != m_tools.end() && tool->second) tool->second->SyncTreeSelection(m_objectTree.get(), true);
    RefreshTimeLine();
  } else if (action == L"add_path") {
    const q5::CPathEditorPtrT path = m_pathEditorControl->GetSelectedPath();
    CNode* root = FindRootNode(NodePathsRoot);
    // The node carries the path's address as its user data, and "delete_path" finds the row by
    // that address. Both actions work on the selected path, so a path must still be selected when
    // its deletion is announced.
    if (path && root)
      m_objectTree->AddNode(wz::graphics::CImage(), path->GetPath().GetName(), root, NodePath, path.get());
  } else if (action == L"delete_path") {
    const q5::CPathEditorPtrT path = m_pathEditorControl->GetSelectedPath();
    if (path && m_objectTree) {
      if (CNode* node = m_objectTree->FindNodeByUserData(path.get())) m_objectTree->RemoveNode(node);
    }
  } else {
    return false;
  }
  return true;
}

void CLevelEditorMainWindow::OnTreeSelectionChanged() {
  if (!m_objectTree) return;
  // Taken before any switch of tools, because the switch clears the tree's selection and the nodes
  // have to be marked again from this list.
  const auto nodes = m_objectTree->GetSelectedNodes();
  bool switched = false;
  // One selected path brings up the path tool, but two selected paths count as several nodes and
  // bring up the control tool. A single node that is neither a path nor an object leaves the tool
  // as it is.
  if (nodes.size() == 1 && nodes.front()->GetUserType() == NodePath) {
    if (m_currentTool != ToolSelectPath) {
      SelectTool(ToolSelectPath);
      switched = true;
    }
  } else if (nodes.size() > 1 || (nodes.size() == 1 && IsObjectNodeType(nodes.front()->GetUserType()))) {
    if (m_currentTool != ToolSelectControl) {
      SelectTool(ToolSelectControl);
      switched = true;
    }
  }
  // The switch dropped the old tool's selection and the tree's with it.
  if (switched) {
    for (CNode* node : nodes) node->RaiseFlag(CNode::FlagSelected);
  }
  // Looked up only now, as m_currentTool may have changed above.
  auto tool = m_tools.find(m_currentTool);
  if (tool != m_tools.end() && tool->second) tool->second->SyncTreeSelection(m_objectTree.get(), false);
}

void CLevelEditorMainWindow::RemovePath(int pathId) {
  if (!m_level) return;
  std::list<q5::CPath>& paths = m_level->GetContent().paths;
  auto found = std::find_if(paths.begin(), paths.end(), [pathId](const q5::CPath& p) { return p.GetId() == pathId; });
  if (found == paths.end()) return;
  // The controls let go of the path before its record is erased. The id is the link between the
  // two: a control holds the path editor's path object, not the record in the level.
  for (const CLayerPtrT& layer : m_layers) {
    for (const CControlPtrT& control : *layer) {
      if (!control->GetPath() || control->GetPath()->GetPath().GetId() != pathId) continue;
      control->SetPath(nullptr);
      control->SetSnap(false);
    }
  }
  // The record of a campaign that cannot be changed keeps its path; only the view lets go of it.
  if (const CCampaign* owner = OwningCampaign(); owner && owner->IsEditable()) paths.erase(found);
}

bool CLevelEditorMainWindow::WriteEditorFiles(bool notify) {
  // Brings the shown level into its campaign so that the save below includes it. The result is not
  // used: false means there was nothing to store, which is not a failed write.
  SaveCampaign(notify);
  // Both, whatever the first gives.
  const bool templates = q5::GetBrickTemplateRegistry().SaveSettingsFiles();
  const bool campaigns = CCampaigns::Instance().Save();
  TellDamagedEditorFiles();
  if (templates && campaigns) return true;
  wz::gui::ModalWindow(kCannotWriteWindowId, this);
  return false;
}

bool CLevelEditorMainWindow::ConfirmLeaveUnsaved() {
  // The plain window gets its content from the layout of that id. A result of 0 means the user did
  // not agree to leave.
  return wz::gui::LoadCenteredWindow(new wz::gui::CWindow(), kLeaveWithoutSavingWindowId, this) != 0;
}

void CLevelEditorMainWindow::OnButtonPressed(wz::gui::CWidget* sender) {
  if (OnLevelCommand(sender->GetId())) return;
  if (sender->GetId() == L"save") {
    WriteEditorFiles(true);
    return;
  }
  if (sender->GetId() == L"brick_template_editor") {
    // The template editor runs modally; the palette then shows the registry as it left it.
    OpenBrickTemplateEditor(*this);
    ApplyBrickFilters();
    return;
  }
  for (int tool = 0; tool < static_cast<int>(m_toolButtons.size()); ++tool) {
    if (m_toolButtons[tool] && sender == m_toolButtons[tool].get()) {
      SelectTool(tool);
      return;
    }
  }
}

void CLevelEditorMainWindow::OnPaletteCellSelected(wz::gui::CWidget* sender) {
  // The position decides how the name is found below: 0 is a brick template, 1 an image, 2 a
  // special object.
  q5::CFixedTableWidget* palettes[3] = {m_brickTemplatesList.get(), m_imageTable.get(), m_specialObjectTable.get()};
  int index = -1;
  for (int i = 0; i < 3; ++i) {
    // Testing the sender keeps a null sender from matching a palette that the layout lacks.
    if (sender && palettes[i] == sender) index = i;
  }
  if (index < 0) return;
  wz::gui::CWidget* item = SelectedItem(palettes[index]);
  if (!item) return;
  if (m_createLightButton) m_createLightButton->DisableButton(false);
  for (int i = 0; i < 3; ++i) {
    // At most one palette keeps a selected cell, so it is clear which item is to be placed.
    if (i != index) ClearSelectedCell(palettes[i]);
  }
  auto* preview = m_panel ? dynamic_cast<wz::gui::CLabelWidget*>(m_panel->GetWidget(L"brick_id_prevew", true)) : nullptr;
  if (!preview) return;
  std::wstring name;
  bool named = false;
  if (index == 0) {
    auto* cell = dynamic_cast<q5::CBrickTemplateRendererWidget*>(item);
    // Each step is tested because a renderer may have no template. When the cell holds no widget
    // of the expected kind, the label keeps the name it showed before.
    named = cell && cell->GetRenderer() && cell->GetRenderer()->GetTemplate();
    if (named) name = cell->GetRenderer()->GetTemplate()->GetId();
  } else if (index == 1) {
    named = dynamic_cast<wz::gui::CImageWidget*>(item) != nullptr;
    if (named) name = SelectedHint(palettes[index]);
  } else {
    named = dynamic_cast<CSpecialObjectWidget*>(item) != nullptr;
    if (named) name = SelectedHint(palettes[index]);
  }
  if (!named) return;
  preview->SetText(name);
  // Picture names run long ("brick_hitech_rect_steel_nm_1") and a template may be named anything
  // in the template editor: a long name is drawn smaller, down to a size still read with ease;
  // one longer still is cut, and the whole name shows as a tip where the pointer rests on it.
  const std::wstring whole = preview->GetText();
  // A true result means that the name was cut, which is why the whole text is read beforehand. For
  // a name that fits, the empty text removes the tip left by the previous one.
  SetNameTip(*preview, preview->FitOrCutToWidth(kSmallestNameScale) ? whole : std::wstring());
}

// Goes through a copy of the label's children, because RemoveWidget changes the list during the
// loop. Helpers already flagged dead are passed over, and a tip on show is hidden before its
// helper goes.
void CLevelEditorMainWindow::SetNameTip(wz::gui::CLabelWidget& label, const std::wstring& text) {
  // The tip of the name before goes, and with it a tip on show for it.
  for (const wz::gui::CWidgetPtrT& child : std::vector<wz::gui::CWidgetPtrT>(label.GetWidgets())) {
    auto* helper = dynamic_cast<wz::gui::CToolTipHelperWidget*>(child.get());
    if (!helper || (helper->GetFlags() & FlagDead)) continue;
    if (helper->IsShown()) HideToolTip();
    label.RemoveWidget(helper);
  }
  if (text.empty()) return;
  wz::gui::CToolTipHelperWidgetPtrT helper(new wz::gui::CToolTipHelperWidget());
  helper->SetText(text);
  helper->SetOffset(0.0f, 0.0f);
  // Covers the label at its present size, so resting the pointer anywhere on the name brings up
  // the tip.
  helper->SetSize(label.GetSize().X, label.GetSize().Y);
  label.AddWidget(helper);
}

void CLevelEditorMainWindow::ApplyBrickFilters() {
  if (!m_brickTemplatesList) return;
  // All four boxes are dereferenced below, so if the layout lacks one of them the palette is not
  // filled at all.
  for (const wz::gui::CComboBoxWidgetPtrT& filter : m_brickFilters) {
    if (!filter) return;
  }
  FillBrickTemplateTable(*m_brickTemplatesList, *m_brickFilters[0], *m_brickFilters[1], *m_brickFilters[2],
                         *m_brickFilters[3]);
}

void CLevelEditorMainWindow::ApplyImageFilters() {
  if (!m_imageTable || !m_imageFilters[0] || !m_imageFilters[1]) return;
  FillImageTable(*m_imageTable, *m_imageFilters[0], *m_imageFilters[1]);
}

// ---------------------------------------------------------------------------------------------
// Services

wz::gui::CContextMenuPtrT CLevelEditorMainWindow::CreateContextMenu() const {
  return wz::gui::CContextMenuPtrT(
      new wz::gui::CContextMenu(m_contextMenuButton, &wz::core::GetGuiTemplates(), std::wstring(), 0));
}

CLevelEditorMainWindow::Vec CLevelEditorMainWindow::GetViewOffset() const {
  return m_view ? m_view->GetViewOffset() : Vec();
}

void CLevelEditorMainWindow::CallLuaFunction(wz::lua::CLua* host, const char* name, CLevelEditorMainWindow* window) {
  if (host) sbind::CallLuaFunction(*host, name, window);
}

void CLevelEditorMainWindow::CallLuaFunction(wz::lua::CLua* host, const char* name,
                                             const wz::gui::CBaseWindowPtrT& window, const std::wstring& text) {
  if (host) sbind::CallLuaFunction(*host, name, window, text);
}

CLevelEditorMainWindow::Vec CLevelEditorMainWindow::DivideVector(const Vec& v, unsigned count) {
  // The count must be at least 1. It is converted first, so fractions survive: (9, 4) divided by 2
  // gives (4.5, 2).
  const float n = static_cast<float>(count);
  return Vec(v.X / n, v.Y / n);
}

}  // namespace q5::le
