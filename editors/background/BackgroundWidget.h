#pragma once
// Editing canvas for one background. It owns the object controls (an ordered list that doubles
// as its child widgets), the path editor, a transform gizmo and the object time line. Mouse input
// follows the current tool (0 select, 1 create path, 2 edit path, 3 transform). Selection, key
// states and time line stay in sync, and every change is reported to the owner as an "on_..."
// action (or "add_path" / "delete_path") with the canvas as sender; "on_show_object" means only
// an object's displayed look changed (playback or a time-line move), not the background.
//
// Objects are saved and their trajectories drawn in list order, and hit-tested in reverse order.
// A layer change reorders the list at the next update after RequestResort (stable, by layer).
//
// A saved copy (MakeSavedCopy) shares the controls and the path editor, has no time line and no
// gizmo and serves only for writing. The path editor's owner link is cleared when the canvas that
// owns it goes.
//
// Main thread only.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editors/background/BackgroundObjectControl.h"
#include "editors/background/TimeLineWidget.h"
#include "editors/level/edit/FreeTransformWidget.h"
#include "editors/level/edit/PathEditorControl.h"
#include "framework/core/XmlWriter.h"
#include "framework/gui/Widget.h"

namespace q5::bge {

class CBackgroundWidget;
typedef boost::intrusive_ptr<CBackgroundWidget> CBackgroundWidgetPtrT;

class CBackgroundWidget : public wz::gui::CWidget {
 public:
  using Objects = std::vector<CBackgroundObjectControlPtrT>;
  enum Tool : int { ToolSelect = 0, ToolCreatePath = 1, ToolEditPath = 2, ToolTransform = 3 };

  // Empty id, layer 0, broadcasts of mouse moves and releases. The time line is loaded from the
  // "timeline_widget" "bge_imageobject_timeline" of "GUI" (templates "GUITemplates").
  explicit CBackgroundWidget(const std::wstring& name);
  ~CBackgroundWidget() override;

  // Name, setting, the same controls and path editor; no time line, no gizmo.
  static CBackgroundWidgetPtrT MakeSavedCopy(const CBackgroundWidget& canvas);

  const std::wstring& GetName() const { return m_Name; }
  void SetName(const std::wstring& name) { m_Name = name; }
  // The name its element bore in the file ReadBackgroundXml read (empty for a canvas made since):
  // the comments inside that element follow it when it is renamed.
  const std::wstring& GetNameAsRead() const { return m_NameAsRead; }
  const std::wstring& GetSetting() const { return m_Setting; }
  // False when unchanged.
  bool SetSetting(const std::wstring& setting);

  int GetTool() const { return m_Tool; }
  void SetTool(int tool);
  CBackgroundObjectControl* GetSelectedObject() const { return m_Selected; }
  const Objects& GetObjects() const { return m_Objects; }
  const CPathEditorControlPtrT& GetPathEditor() const { return m_PathEditor; }
  const CTimeLineWidgetPtrT& GetTimeLine() const { return m_TimeLine; }
  const CFreeTransformWidgetPtrT& GetGizmo() const { return m_Gizmo; }

  void Select(CBackgroundObjectControl* object);
  void AddObject(const CBackgroundObjectControlPtrT& object);
  bool RemoveSelectedObject();
  // The last object in the list whose turned rectangle holds the point, or null.
  CBackgroundObjectControl* ObjectAt(const wz::misc::Vector<float>& point) const;
  CBackgroundObjectControl* CreateImageObject(const std::wstring& resourceId, const wz::misc::Vector<float>& point);
  CBackgroundObjectControl* CreateParticleSystemObject(const std::wstring& resourceId,
                                                       const wz::misc::Vector<float>& point);
  // The prefix the first time, then the prefix and "0001" to "9999", then "0001" again.
  std::wstring MakeUniqueName(const std::wstring& prefix);

  void InsertKeyPoint(bool interpolate);
  void RemoveKeyPoint();
  bool MarkAnimation();
  bool UnmarkAnimation();
  void RefreshTimeLine();
  bool PasteAnimation(const CBackgroundObjectControl* source);
  void UnlinkSelectedFromPath();

  void PlaySelected();
  void PlayAll();
  void StopAll();
  void PauseAll();

  void RequestResort() { m_ResortRequested = true; }
  void SetDragWithStates(bool on) { m_DragWithStates = on; }
  void SetShowPaths(bool on) { m_ShowPaths = on; }
  void SetCreateParticles(bool on) { m_CreateParticles = on; }
  void SetKeepRatio(bool on);
  void SetResourceId(const std::wstring& id) { m_ResourceId = id; }
  bool IsShowPaths() const { return m_ShowPaths; }

  void DetachObjectsFromSelectedPath(const CPathEditorPtrT& path);
  void DeleteSelectedPath();
  void FinishPathCreation();

  void ShowTimeLine();
  void HideTimeLine();
  void ApplyTransform();
  void AttachTransform();

  // One "background" element: setting, the paths of its "paths", the objects of its "objects" (the
  // first of each name). Its other attributes and children (a newer version's, or a hand's) are
  // kept as they stood.
  void ReadBackgroundXml(const wz::core::CSettingsGroup& element);
  // The "background" element at `depth` tabs, CR LF line ends: name, setting and the kept
  // attributes; paths, objects, then the kept children.
  void WriteBackgroundXml(std::FILE* file, int depth) const;

  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  void DoUpdate() override;

 private:
  struct SavedCopyTag {};
  CBackgroundWidget(const CBackgroundWidget& canvas, SavedCopyTag);

  void Send(const wchar_t* action);
  CBackgroundObjectControl* Create(const CBackgroundObjectControlPtrT& object, const wz::misc::Vector<float>& point);
  bool TimeLineHolds(const wz::misc::Vector<int>& pos) const;
  void MoveTimeLine(const wz::misc::Vector<int>& pos);
  // Runs "dialog_lock_path" over the canvas in the window that holds it; its modal result (1 by
  // its button "ok" or Enter, 0 by "cancel" or Escape).
  int AskLockPath();

  std::wstring m_Name;
  std::wstring m_NameAsRead;
  std::wstring m_Setting;
  // What the element read held besides its name, setting, paths and objects.
  std::vector<std::pair<std::wstring, std::wstring>> m_UnreadAttributes;
  std::vector<wz::misc::XmlElementCopy> m_UnreadElements;
  int m_Tool = ToolSelect;
  CTimeLineWidgetPtrT m_TimeLine;
  Objects m_Objects;
  bool m_ResortRequested = false;
  bool m_DraggingTimeLine = false;
  bool m_DraggingObject = false;
  wz::misc::Vector<float> m_DragStartOffset;
  wz::misc::Vector<float> m_DragStartMouse;
  CBackgroundObjectControl* m_Selected = nullptr;
  std::map<std::wstring, int> m_NameCounters;
  bool m_CreateParticles = false;
  std::wstring m_ResourceId;
  bool m_KeepRatio = false;
  CPathEditorControlPtrT m_PathEditor;
  CFreeTransformWidgetPtrT m_Gizmo;
  bool m_DragWithStates = false;
  bool m_ShowPaths = true;
  // Paths whose lock question was asked (held, so an address is never taken for another path).
  std::vector<CPathEditorPtrT> m_LockAsked;
};

}  // namespace q5::bge
