#pragma once
// The background editor's one window (the program's "bge" mode): it owns one canvas per open
// background (only the current one visible and enabled), the saved snapshot of each background,
// a modified mark per background, and decides when the backgrounds file is written.
//
// Controls are known by fixed keys (ControlKey) and bound once in Load: "panel_tools" among the
// window's children, "main_panel", "radio_group_tools", "list_objects" and "button_exit" among
// the panel's, every other one in the first of the main panel's four tab pages that holds it. A
// control the layout lacks stays null (logged) and what needs it does nothing.
//
// Snapshots: each background's saved snapshot is the text of its element taken when it was read
// or saved; Save writes the current background's new text with the others' snapshots, so a
// background's unsaved changes never reach the file through another background's save. Every
// write goes through CBackgroundsFile (a temporary file replacing the old one): when it fails,
// nothing of the window's state changes, the "*" marks stay, and the message window
// "dialog_cannot_save_backgrounds" says so.
//
// Confirmations ("dialog_remove_background", "dialog_save_before_exit", ...) are windows of "GUI"
// run modally over the current canvas; 0 means no. Their buttons end them through the window's
// script; Enter and Escape reach an open one as the actions "key_down_enter" and
// "key_down_escape".
//
// Exit ends the program through the exit handler the application installs (SetExitHandler).
//
// Main thread only.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editors/background/BackgroundWidget.h"
#include "editors/background/BackgroundsFile.h"
#include "framework/gui/Window.h"

namespace wz::gui {
class CCheckboxWidget;
class CComboBoxWidget;
class CEditWidget;
class CImageBoxWidget;
class CLabelWidget;
class CListWidget;
class CRadioButtonGroupWidget;
class CTabWidget;
}  // namespace wz::gui

namespace q5::bge {

class CPanelWidget;
class CBackgroundEditorMainWindow;
typedef boost::intrusive_ptr<CBackgroundEditorMainWindow> CBackgroundEditorMainWindowPtrT;

class CBackgroundEditorMainWindow : public wz::gui::CWindow {
 public:
  enum ControlKey : int {
    PanelTools, MainPanel, EditName, EditDescription, EditWidth, EditHeight, EditPositionX, EditPositionY,
    EditAngle, EditLayer, EditColorR, EditColorG, EditColorB, EditColorA, EditBeginTime, EditKeyPointNewPos,
    EditBackgroundName, EditPathName, CheckFixEmiter, CheckboxAdditive, CheckboxSnap, CheckboxNoDrag,
    CheckboxVerticalFlip, CheckboxHorizontalFlip, CheckboxInterpolateAnimation, CheckboxLockPath,
    CheckboxLinePath, CheckboxMaintainRatio, CheckboxDragWithStates, CheckboxShowPaths, LabelKeyPointCurPos,
    LabelLeftKeyPointPos, LabelRightKeyPointPos, ComboboxPath, ComboboxAnimbehavior, ComboboxSettings,
    ListGroups, ListObjects, ListBackgrounds, ListImages, RadioGroupTools, ButtonRemoveObject,
    ButtonTileObject, ButtonLoad, ButtonSave, ButtonSaveAll, ButtonAddBackground, ButtonRemoveBackground,
    ButtonInsertKeypoint, ButtonRemoveKeypoint, ButtonPlay, ButtonPlayAll, ButtonStop, ButtonPause,
    ButtonCopyAnimation, ButtonPasteAnimation, ButtonExit, ButtonInsertPathPoint, ButtonDeletePathPoint,
    PreviewWindow, ControlCount
  };
  // The answers of "dialog_save_before_exit".
  enum ExitAnswer : int { ExitCancel = 0, ExitSave = 1, ExitSaveAll = 2, ExitSkip = 3, ExitNow = 4 };
  static constexpr int kKeyInsert = 45;
  static constexpr int kKeyDelete = 46;
  static constexpr int kKeyEnter = 13;
  static constexpr int kKeyEscape = 27;
  static constexpr int kModifierControl = 2;
  static constexpr int kMaxGeneratedNames = 999;
  // Tiling makes at most this many copies.
  static constexpr long long kMaxTileCopies = 10000;

  CBackgroundEditorMainWindow();
  ~CBackgroundEditorMainWindow() override;

  // What Exit calls at its end to end the program (the application installs it; null: nothing).
  static void SetExitHandler(std::function<void()> handler);

  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  bool OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) override;
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  void DoUpdate() override;

  // ---- backgrounds ----
  // ReadBackgrounds (the property panel follows the current background).
  void LoadBackgrounds();
  // Releases the canvases of the previous read, then one canvas per background of the file.
  void ReadBackgrounds();
  // Saves the current background: its new snapshot replaces its old one (or is appended) and
  // the file is written from the snapshots. False when nothing was saved.
  bool SaveBackgroundList();
  // Writes every open background in list order; they all become saved. False on failure.
  bool SaveAllBackgrounds();
  void AddBackground();
  // After "dialog_remove_background": the current background leaves the file and the list.
  void RemoveBackground();
  void SetCurrentBackground(CBackgroundWidget* canvas);
  void OnBackgroundLineSelected();
  // "background001" to "background999": the first no open background has; else "background".
  std::wstring MakeBackgroundName() const;
  void MarkModified();
  void FillBackgroundList();
  void UpdateBackgroundList();
  void FillObjectList();
  // The asking walk over the modified backgrounds, then the exit handler.
  void Exit();

  // ---- the property panel (the current canvas's selected object) ----
  // Every control's text, check, enabled state; with no selected object all emptied, unchecked
  // and disabled.
  void UpdatePropertyPanel();
  // The canvas's selection changed: the panel and the path panel follow.
  void OnObjectSelected();
  // The three key-point labels ("%.3f", "-----") and the new-time edit emptied.
  void UpdateKeyPointPanel();
  // The typed time for the current key state, refused within 0.1 s of a neighbour, at 0 or for the
  // key state at 0; the labels and the time line are refreshed either way.
  void ApplyKeyPointTime();
  // checkbox_snap: snapping on, or off after "dialog_warning_before_unset_snap" for an object on a
  // path (a "no" checks the box again).
  void OnSnapChanged();
  // After "dialog_tile_object": copies of the object at every multiple of its size over the
  // canvas from the anchor its answer names (1 to 6). Refused, with a log line, for a size below
  // 1 or more than kMaxTileCopies copies.
  void TileSelectedObject();

  // ---- the commands the keys and buttons reach ----
  // A key point at the time line's time, interpolated as checkbox_interpolate_animation says.
  void InsertKeyPoint();
  // After "dialog_remove_object".
  void RemoveSelectedObject();
  // After "dialog_delete_path".
  void DeleteSelectedPath();
  void CopyPathName();
  // A copy of the path named by CopyPathName, with a new id and name.
  void PastePath();
  void FillPathList();
  // The selected path's name, lock and selected point's line flag (all disabled without a path).
  void UpdatePathPanel();
  // A point halfway along the segment after the selected one.
  void InsertPathPoint();
  // The selected point goes; a path left with fewer than two points goes with its objects unlinked.
  void DeletePathPoint();
  // The selected object's animation into the clipboard, and from it onto the selected object.
  void CopyAnimation();
  void PasteAnimation();

  // ---- resource browser ----
  void FillGroupList();
  void FillResourceList();
  void AddImageIds(const wz::core::CSettingsGroup& group);
  void AddParticleIds(const wz::core::CSettingsGroup& particles);
  void UpdatePreview();
  void UpdateBrush();
  void FillSettingList();
  void OnSettingSelected();

  // ---- dialogs and controls ----
  // The window "id" of "GUI", centred over the current canvas (else this window), run modally;
  // its modal result, 0 when "GUI" has no such window.
  int ShowModalDialog(const std::wstring& id);
  wz::gui::CWidget* FindInMainPanel(const std::wstring& id) const;
  wz::gui::CWidget* GetControl(ControlKey key) const { return m_Controls[key]; }

  const std::vector<CBackgroundWidgetPtrT>& GetOpenBackgrounds() const { return m_Open; }
  CBackgroundWidget* GetCurrentBackground() const { return m_Current; }
  bool IsModified(const CBackgroundWidget* canvas) const;
  // The snapshot the file holds for that background; null when it has none.
  const std::string* GetSnapshot(const CBackgroundWidget* canvas) const;
  bool IsPanelDragging() const { return m_PanelDragging; }
  const CBackgroundObjectControlPtrT& GetPreviewObject() const { return m_Preview; }
  CBackgroundsFile& GetFile() { return m_File; }
  const CBackgroundObjectControlPtrT& GetAnimationClipboard() const { return m_AnimationClipboard; }
  const std::wstring& GetCopiedPathName() const { return m_CopiedPathName; }

 private:
  struct Snapshot {
    std::string text;
    CBackgroundWidgetPtrT source;
    std::wstring name;  // the canvas's name in the text
  };
  // Where every canvas goes: the "background_widget" element's place, size and layer.
  struct Placement {
    bool present = false;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    int layer = 0;
  };

  template <class T>
  T* Control(ControlKey key) const {
    return dynamic_cast<T*>(m_Controls[key]);
  }
  void Bind(ControlKey key, wz::gui::CWidget* widget);
  template <class T>
  void BindInMainPanel(ControlKey key, const wchar_t* id);
  CBackgroundWidgetPtrT NewCanvas(const std::wstring& name);
  // Takes the canvas out of the window's children (it stops drawing and getting input).
  void ReleaseCanvas(CBackgroundWidget* canvas);
  bool WriteSnapshots(const std::vector<Snapshot>& snapshots);
  void ReportCannotSave();
  void SelectBackgroundLine(int line);
  void DispatchCanvasAction(const std::wstring& action);
  void SelectObjectAtLine();
  // The "lost_focus" rule of an object edit (edit_name to edit_begin_time, edit_path_name).
  void ApplyEdit(ControlKey key);
  // The four colour edits into the selected object; true when its colour changed.
  bool ApplyColorEdits();
  void ApplySizeEdit(bool width);
  // The "check_changed" rule of an object or path check box.
  void ApplyCheck(ControlKey key);
  void OnBehaviorLineSelected();
  void OnPathLineSelected();
  // radio_group_tools: the canvas takes the checked tool.
  void OnToolChecked();
  // The path editor editable with tool 2, the path-point buttons enabled with tools 1 and 2.
  void ShowToolState();
  // The selected object's present look into its current key state.
  void StoreSelectedState();
  void SetText(ControlKey key, const std::wstring& text);
  void SetChecked(ControlKey key, bool checked);
  void Enable(ControlKey key, bool enabled);
  static void CallExitHandler();
  int RunDialog(const std::wstring& id, const std::function<void(wz::gui::CWindow&)>& prepare);
  // The save question with the background's name in "label_question"'s "%s"; its answer.
  int AskSaveBeforeExit();
  void EndPanelDrag(const wz::misc::Vector<int>& pos);
  // The canvas's place in the open list, -1 when it is not there.
  int IndexOf(const CBackgroundWidget* canvas) const;

  std::vector<CBackgroundWidgetPtrT> m_Open;
  std::vector<Snapshot> m_Saved;
  CBackgroundWidget* m_Current = nullptr;
  bool m_ListsDirty = false;
  bool m_PanelDragging = false;
  wz::misc::Vector<int> m_DragStartMouse;
  wz::misc::Vector<float> m_DragStartOffset;
  Placement m_Placement;
  std::array<wz::gui::CWidget*, ControlCount> m_Controls{};
  std::map<const CBackgroundWidget*, bool> m_Modified;
  std::wstring m_CopiedPathName;
  CBackgroundObjectControlPtrT m_AnimationClipboard;
  // While tiling adds its copies, the canvas's "on_add_object" does not refill list_objects.
  bool m_Tiling = false;
  CBackgroundObjectControlPtrT m_Preview;
  CBackgroundsFile m_File;
};

}  // namespace q5::bge
