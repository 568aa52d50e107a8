#pragma once
// A widget whose behaviour is written in Lua: every input event, child action, loading, drawing
// and per-frame update is first offered to a function of a Lua table on a named Lua host (the
// table's name followed by ".OnKeyDown", ".DoDraw" ...); what the function does not handle (it
// gives no true value, is missing or fails, which the host reports) falls back to the ordinary
// widget behaviour. Without a host or without a table name it is a plain widget.
//
// A table may make an instance table per widget: SetOverloadTable calls its ".__CreateInstance",
// and a non-empty dotted name it returns replaces the table's name from then on.
//
// Threads: main thread only.

#include <memory>
#include <string>

#include "framework/gui/Widget.h"

namespace wz::lua {
class CLua;
}

namespace wz::gui {

class CLuaWidget;
typedef boost::intrusive_ptr<CLuaWidget> CLuaWidgetPtrT;

class CLuaWidget : public CWidget {
 public:
  explicit CLuaWidget(const std::wstring& id);
  CLuaWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask);
  ~CLuaWidget() override;

  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  bool OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) override;
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnKeyUp(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // The base keys, then "lua" and "lua_overload_table", then ".Load" with the element and the
  // templates group.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // ".DoDraw" (the widget read-only, the renderer); unless it handled the drawing, the effects
  // and children.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  void DoUpdate() override;

  // The host registered under the id; none when no host has it. A host destroyed later (a
  // level's) counts as none from then on.
  void SetLua(const std::wstring& hostId);
  wz::lua::CLua* GetLua() const { return m_LuaAlive.expired() ? nullptr : m_Lua; }
  // Stores the name; with a host, ".__CreateInstance" may replace it by an instance's name.
  void SetOverloadTable(const std::string& table);
  const std::string& GetOverloadTable() const { return m_Table; }

 private:
  bool Active() const { return GetLua() && !m_Table.empty(); }
  // The table's function `suffix` with the widget first and the arguments; its boolean answer.
  template <class... A>
  bool Offer(const char* suffix, A... args);

  wz::lua::CLua* m_Lua = nullptr;
  std::weak_ptr<const void> m_LuaAlive;  // the host's liveness token
  std::string m_Table;
};

}  // namespace wz::gui
