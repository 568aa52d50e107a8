#pragma once
// The level editor's top window: it lists the campaigns of q5::le::CCampaigns, shows one level of
// one campaign as layers of controls in its editing view and in the object tree, keeps the paths
// in its path-editor control and the saved selections, and stores the shown level back into the
// level record of the campaign that owns it. Campaigns and level records belong to the campaign
// storage; the window only points at them.
//
// Built from the element "q5_le_window" of "GUI" (the key-frame time line from the first
// "le_timeline" with id "main"); a widget the layout lacks is logged and its field stays null,
// and what needs it does nothing. Scripts make it with no arguments and show it like any window.
//
// Storing: the shown level goes into the campaign its record belongs to, never into the campaign
// picked last, so a campaign switch cannot store one campaign's level under another's editable
// check or modified mark. A campaign that is not editable is not stored into (with notify and a
// view changed since it was shown, the message window "dialog_cannot_save_campaign" naming the
// campaign), and every command that would change it (removing
// or moving a level, a new level, the level and campaign dialogs) shows that window instead,
// before anything changes. Destruction stores the shown level, writes the brick-template settings
// and every campaign, then empties the campaigns' caches.
//
// The level record and the campaign are held as checked references: when the storage drops them
// (a script removing the campaign, the collection cleared at the program's end) the window reads
// none and, at its next frame, lets go of the view without storing. A level is stored only by the
// window that showed it last, so a window left behind cannot write its older view over a newer
// window's. A write that fails (the "save" button, leaving with Escape) says so; leaving then asks
// before what was not written is dropped.
//
// Main thread only.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editors/level/objects/LayerList.h"
#include "editors/level/window/LevelTimeLineWidget.h"
#include "editors/level/window/PanelWidget.h"
#include "editors/level/edit/PathEditorControl.h"
#include "editors/level/objects/Selection.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/ContextMenu.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/ScrollWidget.h"
#include "framework/gui/TreeWidget.h"
#include "framework/gui/Window.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "game/play/Background.h"
#include "game/ui/FixedTableWidget.h"

namespace wz::lua {
class CLua;
}

namespace q5::le {

class CLevelEditorMainWindow;
typedef boost::intrusive_ptr<CLevelEditorMainWindow> CLevelEditorMainWindowPtrT;

class CLevelEditorMainWindow : public wz::gui::CWindow, public ILayerListWindow {
 public:
  class CViewWidget;
  class CToolWidget;
  class CToolSelectControl;
  class CToolSelectPath;
  class CToolCreatePath;
  class CToolEditPath;
  class CToolBatchMoving;
  typedef boost::intrusive_ptr<CViewWidget> CViewWidgetPtrT;
  typedef boost::intrusive_ptr<CToolWidget> CToolWidgetPtrT;
  using CNode = wz::gui::CTreeWidget::CNode;
  using Vec = wz::misc::Vector<float>;

  // Tool indices: the keys of m_tools, the indices of m_toolButtons, the values of m_currentTool.
  enum Tools : int {
    ToolSelectControl = 0,
    ToolSelectPath = 1,
    ToolCreatePath = 2,
    ToolEditPath = 3,
    ToolCreateObject = 4,  // placing palette items: the window itself, no tool widget
    ToolBatchMoving = 5,
    ToolNone = 7,
  };
  static constexpr int kToolButtonCount = 6;

  // Builds the window from "q5_le_window" (Load) and lays it out.
  CLevelEditorMainWindow();
  // Stores the shown level, writes the brick-template settings and the campaigns.
  ~CLevelEditorMainWindow() override;

  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The background and the music, the current layer's controls, the brick count, then the window.
  void DoUpdate() override;

  // ---- tools ----
  // Deactivates the current tool and gives its button its normal state; for an index other than
  // ToolNone, activates that tool (when there is one) and shows its button as chosen (state 3).
  void SelectTool(int tool);
  // Hiding: the time line goes to frame 0 (notified), is hidden and disabled, and the
  // animation-behaviour combo box loses its line and is disabled. Showing undoes the flags.
  void ShowTimeLine(bool show);

  // ---- campaigns and levels ----
  // Makes the campaign at that index current (none: clears the level list and the view); a
  // campaign made for a newer game calls the Lua function "select_campaign.update_game" instead.
  void SelectCampaign(int index);
  // Shows the level at that index of the current campaign (-1: none), after storing the shown one.
  void SelectLevel(int index);
  // Stores the shown level into the level record of its campaign and marks that campaign modified.
  // False when nothing was stored (no level, or the campaign is not editable; with notify, the
  // latter shows "dialog_cannot_save_campaign" when the view was changed since it was shown).
  bool SaveCampaign(bool notify);
  // Stores the shown level (with notify, a campaign that cannot be changed says so), then writes
  // the brick-template settings and every campaign due. A write that fails shows
  // kCannotWriteWindowId and gives false; what was not written stays in memory, its campaign
  // still marked modified.
  bool WriteEditorFiles(bool notify);
  // kLeaveWithoutSavingWindowId over the window: true when the user leaves anyway.
  bool ConfirmLeaveUnsaved();
  static constexpr const wchar_t* kCannotWriteWindowId = L"dialog_cannot_write_editor_files";
  static constexpr const wchar_t* kLeaveWithoutSavingWindowId = L"dialog_leave_without_saving";
  // The smallest font scale of the chosen palette item's name: every shipped name fits whole
  // above it (the longest, 30 letters, at about 0.61).
  static constexpr float kSmallestNameScale = 0.6f;
  // The shown level's background from the settings (empty without a level), started; then the music.
  void LoadLevelBackground();
  // The background's music setting, else the menu's track ("music/menu/theme.ogg") without a slide.
  void PlayLevelMusic();
  // "brick_amount" = the number of brick nodes under the layers root.
  void UpdateBrickAmount();
  // The game's version: "x" and "y" of the first "version" element of the settings, each only when
  // present; (-1, -1) without one.
  static wz::misc::Vector<int> ReadGameVersion();

  // ---- the tree and the level's controls ----
  // The first selected layer node of the tree, else the node of the first layer; null for none.
  static CNode* FindCurrentLayerNode(const wz::gui::CTreeWidget* tree, const CLayerList& layers);
  // The controls of a layer or a group record, in ascending "layer" value (ties: groups, bricks,
  // lights, images, special objects). A brick that is not static leaves its group for the layer.
  void BuildLayerControls(CLayer& layer, const Layer& record, CNode* layerNode);
  void BuildGroupControls(CGroupControl& group, CLayer& layer, const ObjectSet& record, CNode* groupNode);
  // The record lists of a layer in the order the stored-order walk names them.
  enum class RecordList { Group, Brick, Light, Image, SpecialObject };
  // Makes the control of one non-group record of the set; the previous control when nothing was made.
  CControl* CreateMember(const ObjectSet& record, RecordList list, std::size_t i, CLayer& layer,
                         CGroupControl* group, CNode* parentNode, CControl* previous);
  // A control of a new object record at a level position: a node at the top of the current
  // layer's branch, the control at the front of that layer. Null without a campaign, a level or a
  // layer.
  CControl* CreateControlAt(const Brick& record, const Vec& position);
  CControl* CreateControlAt(const Image& record, const Vec& position);
  CControl* CreateControlAt(const CSpecialObject& record, const Vec& position);
  CControl* CreateControlAt(const Light& record, const Vec& position);
  // A control's own record into `target` (a control of another kind leaves it as it is); the
  // animation part from the animated part when the control is animatable, else no key states. The
  // path name is empty when the control follows no path or one that `paths` no longer holds (null:
  // any path counts).
  static void WriteToRecord(const CControl& control, Brick& target, const q5::CPathEditorControl* paths);
  static void WriteToRecord(const CControl& control, Image& target, const q5::CPathEditorControl* paths);
  static void WriteToRecord(const CControl& control, CSpecialObject& target, const q5::CPathEditorControl* paths);
  static void WriteToRecord(const CControl& control, Light& target, const q5::CPathEditorControl* paths);
  static void WriteToRecord(const CControl& control, LevelObject<CControlState>& target,
                            const q5::CPathEditorControl* paths);

  // ---- paths ----
  // The path of that id leaves the level record; every control following it loses the path and
  // its snapping. Nothing without a shown level.
  void RemovePath(int pathId);

  // ---- property dialogs, path spacing and deletion (editors/level/window/EditFlows.cpp) ----
  // The dialog for the object nodes selected in the tree: one kind of node opens that kind's
  // dialog, single objects of several kinds the general object dialog; groups mixed with other
  // objects, or no object node, open nothing.
  void EditSelectedObjects();
  // Per-kind flows (the tree's double clicks reach them too).
  void EditBricks(const ControlsT& controls) override;
  void EditSpecialObjects(const ControlsT& controls) override;
  void EditLights(const ControlsT& controls) override;
  void EditImages(const ControlsT& controls);
  void EditGroups(const ControlsT& groups) override;
  // "dialog_object_edit" over controls of any single kinds.
  void EditObjects(const ControlsT& controls);
  // "dialog_path_edit" for the path (null: the path selected in the path editor); on OK the four
  // values go back into the path and its node, and a changed lock or even-distribution flag
  // respaces the controls on it.
  void EditPath(q5::CPathEditor* path) override;
  // "dialog_selection_edit"; on OK the node shows the new name.
  void EditSelection(CSelection& selection) override;
  // After an accepted object dialog: key states conformed to their layer, node texts, the tree's
  // rows, the first control's path respaced, the changes recorded on the time line.
  void FinishObjectsDialog(const std::vector<CControl*>& controls);
  // With even distribution on, the controls following the path (null: the selected one), in
  // layer and drawing order, go to equal distances from its start: length * i / N.
  void DistributeAlongPath(q5::CPathEditor* path, bool refreshFrame);
  void DistributeAllPaths();
  // The select-control tool refits its frame around its selection.
  void RefreshSelectionFrame();
  // The selected saved selections, single objects, groups, layers and paths, in that order.
  void DeleteSelected();

  // ---- key frames and recording (editors/level/window/KeyFrames.cpp) ----
  using CAnimationBar = wz::gui::CTimeLineWidget::CAnimationBarWidget;
  using CKeyPoint = wz::gui::CTimeLineWidget::CKeyPointWidget;
  // A key frame at the frame for the bar's layer (with one at 0 when it is the bar's first).
  void InsertKeyFrame(CAnimationBar* bar, int frame);
  // The key point's key frame leaves the bar's layer and the key point the bar.
  void DeleteKeyFrame(CAnimationBar* bar, CKeyPoint* keyPoint);
  // The changed controls recorded into the current frame of their layers; then RefreshTimeLine.
  void ControlsModified(const std::vector<CControl*>& controls);
  // The objects selected in the tree recorded at the current frame.
  void RecordSelectionAtCurrentFrame();
  // One bar per layer holding a selected control.
  void RefreshTimeLine();
  // The layer a bar of the time line stands for, or null.
  CLayer* LayerOfBar(const CAnimationBar* bar) const;

  // ---- keys, placement and creation (editors/level/window/Keys.cpp, editors/level/window/Creation.cpp) ----
  // Escape writes what the editor holds (WriteEditorFiles) and calls "q5_le_window.on_quit" (not
  // consumed); when the write fails and the user chooses to stay, the key is consumed and the
  // editor stays. F6 runs the play test with a level; Delete
  // deletes the selected tree nodes' objects; the digits 1 to 6 select tools 4, 0, 2, 1, 3, 5.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  // In mode 4 a left press in the view places the chosen palette item (or an armed light) under
  // the pointer; every press the window gets is consumed.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // Campaigns, levels and layers: below. An empty group, or one of the selected objects, in the
  // first selected layer (else the first layer or the objects' layer); the selected groups undone.
  void AddObjectGroup();
  void Ungroup();
  CControl* CreateBrick(const q5::CBrickTemplatePtrT& brickTemplate, const Vec& position);
  CControl* CreateImage(const std::wstring& imageId, const Vec& position);
  CControl* CreateLight(const Vec& position);
  CControl* CreateSpecialObject(const CSpecialObject& record, const Vec& position);
  void SaveSelection();
  // The shown level moves one place towards the front (-1) or the back (+1); false when it cannot.
  bool MoveLevel(int step);
  // After the confirmation: the campaign leaves the collection and the window lets go of it and of
  // everything it showed of it. False when refused (the base handling is skipped then).
  bool RemoveCampaign();
  bool RemoveLevel();
  // ---- play test (editors/level/window/PlayTest.cpp) ----
  // The shown level stored into its campaign and run in a game window in editor mode over the
  // hidden editor; returns when the game window has closed. Nothing without a campaign and a
  // level, or when the level is no longer in its campaign (logged).
  void StartPlayTest();

  // ---- palettes ----
  void ApplyBrickFilters();
  void ApplyImageFilters();

  // ---- campaigns, levels and layers made in the editor (editors/level/window/Creation.cpp) ----
  // "campaign " and the campaigns' next number (used up even when cancelled), offered in
  // "dialog_new_campaign"; on OK a campaign of that id, stamped with the game's version, is added,
  // listed and made current, with a new level.
  void NewCampaign();
  // With a current campaign: a level "level " and the campaign's next number (its id and name)
  // appended, listed and shown, with a new layer.
  void NewLevel();
  // With a shown level: a layer "layer " and the level's next layer number, its node first under
  // the layers root.
  void AddLayer();
  // New object id such as "brick 12": prefix plus the shown level's next value of `counter`.
  std::wstring MakeObjectId(const std::wstring& prefix, int counter);

  // ---- level and campaign properties, copying a level (editors/level/window/LevelDialogs.cpp) ----
  // "edit_level": the level properties dialog over the shown level; on OK its list line shows the
  // level's id again.
  void EditLevel();
  // "campaign_parametrs": the campaign properties dialog over the current campaign.
  void EditCampaign();
  // "copy_level": the copy-level window for the shown level, after a new campaign when none is
  // editable; on OK the copy (the last line of the level list) is shown.
  void CopyLevel();

  // ---- services ----
  // A context menu with the window's button template ("context_menu_button") and "GUITemplates".
  wz::gui::CContextMenuPtrT CreateContextMenu() const;
  // The editing view's scroll offset; (0, 0) without a view.
  Vec GetViewOffset() const;
  // Calls the Lua function with the window as an object Lua does not own (nil for null).
  static void CallLuaFunction(wz::lua::CLua* host, const char* name, CLevelEditorMainWindow* window);
  // Calls the Lua function with a shared reference to the window and a copy of the text.
  static void CallLuaFunction(wz::lua::CLua* host, const char* name, const wz::gui::CBaseWindowPtrT& window,
                              const std::wstring& text);
  // Both components divided by the count.
  static Vec DivideVector(const Vec& v, unsigned count);

  // ---- state ----
  // Null once the campaign storage has let the record or the campaign go.
  CLevelData* GetLevel() const { return m_level.get(); }
  CCampaign* GetCampaign() const { return m_campaign.get(); }
  CLayerList& GetLayers() { return m_layers; }
  const SelectionsT& GetSelections() const { return m_selections; }
  q5::CBackground& GetBackground() { return m_background; }
  const CPathEditorControlPtrT& GetPathEditorControl() const { return m_pathEditorControl; }
  CViewWidget* GetView() const { return m_view.get(); }
  CTimeLineWidget* GetTimeLine() const { return m_timeLine.get(); }
  int GetCurrentTool() const { return m_currentTool; }
  const std::map<int, CToolWidgetPtrT>& GetTools() const { return m_tools; }
  wz::gui::CButtonWidget* GetToolButton(int tool) const;
  wz::gui::CTreeWidget* GetObjectTree() const { return m_objectTree.get(); }
  wz::gui::CComboBoxWidget* GetCampaignList() const { return m_campaignList.get(); }
  wz::gui::CListWidget* GetLevelList() const { return m_levelList.get(); }
  q5::CFixedTableWidget* GetBrickTemplatesList() const { return m_brickTemplatesList.get(); }
  q5::CFixedTableWidget* GetImageTable() const { return m_imageTable.get(); }
  q5::CFixedTableWidget* GetSpecialObjectTable() const { return m_specialObjectTable.get(); }
  wz::gui::CComboBoxWidget* GetAnimBehaviorCombo() const { return m_animBehaviorCombo.get(); }
  wz::gui::CButtonWidget* GetCreateLightButton() const { return m_createLightButton.get(); }
  wz::gui::CLabelWidget* GetBrickAmountLabel() const { return m_brickAmountLabel.get(); }
  const std::wstring& GetContextMenuButton() const { return m_contextMenuButton; }

 private:
  // The campaign the shown level's record belongs to; the current campaign for a record of none.
  CCampaign* OwningCampaign() const;
  // A campaign that cannot be changed: "dialog_cannot_save_campaign" is shown and true returned,
  // before anything changes. False for none or an editable one.
  bool RefuseUnchangeable(const CCampaign* campaign);
  // The next number of that per-kind counter: the level record's, but for a level of a campaign
  // that cannot be changed a copy the view counts on, so that the record stays as it was.
  int TakeObjectNumber(int counter);
  // Each frame: when the storage has dropped the shown level record or the current campaign, the
  // view lets go of it without storing and the level list shows what is left; when campaigns came
  // or went, the campaign list shows the collection again.
  void FollowCampaignStorage();
  // The shown level is this window's to store from now on (no other window's); released when the
  // window goes. ShowsLevelRecord: the shown level is still this window's.
  void ClaimShownLevel();
  void ReleaseShownLevel();
  bool ShowsLevelRecord() const;
  // One line per campaign of the collection, in its order; none selected.
  void FillCampaignList();
  // The player may look at level `index` of the current campaign.
  bool MayViewLevel(int index) const;
  // One box naming the campaign's levels whose stored entries cannot be read, each told once.
  void TellDamagedLevels(const CCampaign& campaign);
  void ClearView();
  // The layers, their groups and objects into the level's layer records, in tree order; each
  // layer numbers its record 0 and its groups and objects 1, 2, ... ("layer" values).
  void StoreLayers(CLevelContent& content) const;
  // The record of the object node's control appended to the matching list of `target`.
  void AddObjectRecord(const CNode* node, ObjectSet& target, int& counter) const;
  void StorePaths(CLevelContent& content) const;
  void StoreSelections(CLevelContent& content) const;
  // The level document of what the view shows (layers, paths, selections; nothing else of the
  // record): compared with the one taken when the level was shown, it tells whether the view
  // was changed since.
  std::string ViewDocument() const;
  void ShowPaths(const CLevelContent& content);
  void ShowSelections(const CLevelContent& content);
  // The first top-level node of that type.
  CNode* FindRootNode(int type) const;
  template <class TControl, class TRecord>
  CControl* CreateControl(const TRecord& record, CLayer& layer, CGroupControl* group, CNode* parentNode, int type,
                          CControl* previous);
  template <class TControl, class TRecord>
  CControl* PlaceControlAt(const TRecord& record, int type, const Vec& position);
  // The chosen item's name in "brick_id_prevew", shrunk to fit down to kSmallestNameScale and cut
  // below it; a cut name shows whole as the label's tip.
  void OnPaletteCellSelected(wz::gui::CWidget* sender);
  // The label's tip becomes `text` (empty: no tip).
  void SetNameTip(wz::gui::CLabelWidget& label, const std::wstring& text);
  void OnButtonPressed(wz::gui::CWidget* sender);
  // The tree's selection picks the tool (a single path: 1; objects or several nodes: 0), and the
  // current tool takes the tree's selection.
  void OnTreeSelectionChanged();
  // The tools' and the paths' tree rows for the tools' "selection_changed", "add_path", "delete_path".
  bool OnToolAction(const std::wstring& action, wz::gui::CWidget* sender);
  // The dialog flows' and the key frames' actions; true when the base handling must not follow.
  bool OnEditAction(const std::wstring& action, wz::gui::CWidget* sender, bool& handled);
  bool OnKeyFrameAction(const std::wstring& action, wz::gui::CWidget* sender, bool& handled);
  // The time line is neither hidden nor disabled.
  bool IsTimeLineUsable() const;
  // The level and campaign buttons ("edit_level", "campaign_parametrs", "copy_level"); true when
  // the id is one of them.
  bool OnLevelCommand(const std::wstring& id);
  // The look of the animatable controls of each layer without key frames, noted when the layer
  // is shown on the time line or loses its last key frame: the start a first key frame after
  // frame 0 animates from (see AddStartFrame in editors/level/window/KeyFrames.cpp).
  void NoteStartLook(CLayer& layer);
  // Key frame 0 of a layer without key frames, recording the noted start look.
  void AddStartFrame(CLayer& layer);
  // The creation, campaign and level buttons and the light button; true when the base handling
  // must not follow.
  bool OnCreationButton(wz::gui::CWidget* sender, bool& handled);

  // Checked: a record or campaign the storage drops while the window shows it (a script removing
  // the campaign, the registry cleared at exit) reads as none, never as freed memory.
  CLevelRef m_level;
  CCampaignRef m_campaign;
  // The damaged level entries told of: the archive's path and the entry's name.
  std::set<std::pair<std::wstring, std::wstring>> m_toldDamagedLevels;
  q5::CBackground m_background;
  CLayerList m_layers;
  SelectionsT m_selections;
  CViewWidgetPtrT m_view;
  CTimeLineWidgetPtrT m_timeLine;
  CPathEditorControlPtrT m_pathEditorControl;
  wz::gui::CScrollWidget* m_scrollH = nullptr;
  wz::gui::CScrollWidget* m_scrollV = nullptr;
  int m_currentTool = ToolNone;
  std::map<int, CToolWidgetPtrT> m_tools;
  CPanelWidgetPtrT m_toolPanel;
  std::vector<wz::gui::CButtonWidgetPtrT> m_toolButtons;
  CPanelWidgetPtrT m_panel;
  wz::gui::CComboBoxWidgetPtrT m_campaignList;
  wz::gui::CListWidgetPtrT m_levelList;
  wz::gui::CTreeWidgetPtrT m_objectTree;
  q5::CFixedTableWidgetPtrT m_brickTemplatesList;
  std::vector<wz::gui::CComboBoxWidgetPtrT> m_brickFilters;
  wz::gui::CButtonWidgetPtrT m_createLightButton;
  q5::CFixedTableWidgetPtrT m_imageTable;
  std::vector<wz::gui::CComboBoxWidgetPtrT> m_imageFilters;
  q5::CFixedTableWidgetPtrT m_specialObjectTable;
  wz::gui::CComboBoxWidgetPtrT m_animBehaviorCombo;
  wz::gui::CLabelWidgetPtrT m_brickAmountLabel;
  wz::gui::CCheckboxWidgetPtrT m_motionTweenCheck;
  // The layers of the time line's bars: a bar's user data is its index here.
  std::vector<CLayerPtrT> m_timeLineLayers;
  // A layer's noted start look: each animatable control with its state then.
  struct StartLook {
    CLayerPtrT layer;
    std::vector<std::pair<CControlPtrT, q5::AnimatedObjectStatePtrT>> states;
  };
  std::vector<StartLook> m_startLooks;
  // The view's own object counters for a level whose campaign cannot be changed (empty: not taken
  // yet); cleared with the view.
  std::vector<int> m_viewNumbers;
  // ViewDocument as the level was shown; empty without a level.
  std::string m_shownView;
  std::wstring m_contextMenuButton;
};

// The base of the tools that lie over the editing view: a widget that the window activates
// (visible, taking input) and deactivates (hidden, disabled, its selection dropped). The tools are
// defined in editors/level/tools/Tools.h.
class CLevelEditorMainWindow::CToolWidget : public wz::gui::CWidget {
 public:
  CToolWidget(CLevelEditorMainWindow* window, const std::wstring& id, unsigned broadcastMask)
      : wz::gui::CWidget(id, 0, broadcastMask), m_Window(window) {}
  // The tool's selection into the tree (toTree) or the tree's into the tool.
  virtual void SyncTreeSelection(wz::gui::CTreeWidget* /*tree*/, bool /*toTree*/) {}
  virtual void ResetSelection() {}
  virtual void Activate() { RemFlags(FlagHidden | FlagDisabled); }
  virtual void Deactivate() {
    AddFlags(FlagHidden | FlagDisabled);
    ResetSelection();
  }
  // The control left the level: the tool lets go of every reference it holds to it.
  virtual void ForgetControl(const CControl* /*control*/) {}
  // A widget-relative input point as a level position: minus the view's scroll offset.
  Vec ToLevelPosition(const wz::misc::Vector<int>& point) const {
    const Vec offset = m_Window ? m_Window->GetViewOffset() : Vec();
    return Vec(static_cast<float>(point.X) - offset.X, static_cast<float>(point.Y) - offset.Y);
  }
  CLevelEditorMainWindow* GetWindow() const { return m_Window; }

 protected:
  CLevelEditorMainWindow* m_Window;
  wz::gui::CContextMenuPtrT m_ContextMenu;
};

}  // namespace q5::le
