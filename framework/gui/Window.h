#pragma once
// XML-loaded window, the base of all screens and dialogs. A "window_template" supplies its look
// and feel (sounds, show/hide effects, insets, background, tool-tip label). It is draggable inside
// the screen, displays tool tips for anything it draws, and can route its events to a Lua table.
//
// Lua: with a host ("lua") and a table name ("lua_overload_table"), the input handlers, the
// child actions, drawing and updating call the table's functions (".OnChar" ... ".DoUpdate")
// instead of, or before, the base window's behaviour; a hook that wants the default calls the
// matching Super operation. Without the table, child actions go to the function named by
// "on_action_script". A missing or failing hook is reported by the host and counts as false.
//
// Threads: main thread only.

#include <string>

#include "framework/gui/BaseWindow.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"

namespace wz::lua {
class CLua;
}

namespace wz::gui {

class CWindow;
typedef boost::intrusive_ptr<CWindow> CWindowPtrT;

class CWindow : public CBaseWindow {
 public:
  // An empty id and no background.
  CWindow();
  // Copies the image into a new background widget and resizes the window to match.
  CWindow(const wz::graphics::CImage& image, const std::wstring& id);
  ~CWindow() override;

  // Whether the window, drawn as it is now, hides everything under its rectangle: shown, neither
  // scaled nor turned, no effect on it or its background but ones that draw only under it (the
  // shade a shown window keeps), and its background (covering it) opaque in every colour and
  // texel. The texels are looked at once for each picture.
  bool HidesWhatIsUnder() const;
  // The size of the background's texture; (0, 0) without one.
  wz::misc::Vector<float> GetPreferredSize() const override;
  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  bool OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) override;
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnKeyUp(int key, int keyFlags, int keyData, bool broadcast) override;
  // While dragging, moves the window (kept on the screen) and nothing else sees the move.
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // An unhandled press inside a moveable window starts a drag.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // Ends a drag, then is handled as usual.
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // The template's look, the Lua names, "moveable", the background and the tool-tip label, then
  // the base widget's keys, layout and children.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The ".DoDraw" hook, the base window's drawing, then the tool tip over everything.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // The ".DoUpdate" hook, then the base window's update.
  void DoUpdate() override;
  // The open sound; the show effect the first time only.
  void Show() override;
  // The close sound; the hide effect the first time only. Always true.
  bool Hide() override;

  void SetCanDrag(bool moveable) { m_Moveable = moveable; }
  bool IsCanDrag() const { return m_Moveable; }
  bool IsDragging() const { return m_Dragging; }

  // The base window's handlers, for hooks that want the default.
  bool SuperOnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast);
  bool SuperOnKeyDown(int key, int keyFlags, int keyData, bool broadcast);
  bool SuperOnKeyUp(int key, int keyFlags, int keyData, bool broadcast);
  bool SuperOnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast);
  bool SuperOnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast);
  bool SuperOnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast);
  bool SuperOnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast);
  bool SuperOnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast);
  void SuperOnChildAction(const std::wstring& action, CWidget* sender);

  // Shows the tool-tip label with the text, fitted to it, its top at pos.y and centred on pos.x,
  // kept inside the window. Nothing without a label.
  void ShowToolTip(const wz::misc::Vector<int>& pos, const std::wstring& text);
  void HideToolTip();
  const CLabelWidgetPtrT& GetToolTipLabel() const { return m_ToolTip; }

  // The dotted name of the Lua table that holds the hooks.
  void SetLuaTable(const std::string& table) { m_LuaTable = table; }
  const std::string& GetLuaTable() const { return m_LuaTable; }
  wz::lua::CLua* GetLuaHost() const { return m_Lua; }
  const std::string& GetActionScript() const { return m_ActionScript; }
  const CImageWidgetPtrT& GetBackground() const { return m_Background; }

 private:
  bool HooksActive() const { return m_Lua && !m_LuaTable.empty(); }
  // Calls the hook (the table name followed by `hook`) with the arguments; its boolean result,
  // false when it is missing, fails or gives something else.
  template <class... A>
  bool CallBoolHook(const char* hook, A... args);
  template <class... A>
  void CallHook(const char* hook, A... args);
  // Sets up the background as the window's picture: sizes, anchors, box image, child.
  void AttachBackground();
  void PlayAndEffect(const std::wstring& sound, std::wstring& effect);

  wz::lua::CLua* m_Lua = nullptr;
  std::string m_ActionScript;
  std::string m_LuaTable;
  CImageWidgetPtrT m_Background;
  CLabelWidgetPtrT m_ToolTip;
  bool m_Moveable = true;
  bool m_Dragging = false;
  wz::misc::Vector<float> m_DragPoint;
  std::wstring m_ShowEffect;
  std::wstring m_HideEffect;
  std::wstring m_OpenSound;
  std::wstring m_CloseSound;
  // The background picture HidesWhatIsUnder looked at last, and whether its texels are opaque.
  mutable const wz::graphics::CTexture* m_CheckedTexture = nullptr;
  mutable bool m_OpaqueTexture = false;
};

}  // namespace wz::gui
