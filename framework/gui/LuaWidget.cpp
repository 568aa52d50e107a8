/*
 * Routes a widget's events, child actions, drawing, updates and loading through Lua functions,
 * with the native widget behaviour as the fallback. Each event handler first tests Active(), then
 * asks Offer for a boolean answer; true ends the handling there, and false runs the base class
 * method with the same arguments. Loading differs: the base runs first and the script is told
 * afterwards, its answer unused. The host must be set before the table name, because the
 * per-widget instance table is created only while a host is alive.
 */
#include "framework/gui/LuaWidget.h"

#include "framework/base/TextConv.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/LuaHook.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace wz::gui {

using wz::misc::Vector;

namespace {

// Calls the Lua function `name` without arguments for one narrow-text result: empty when the
// function is missing, fails or gives something that is not text (each reported by the host).
std::string CallForText(wz::lua::CLua& host, const std::string& name) {
  lua_State* L = host.GetLuaState();
  const int top = lua_gettop(L);
  if (!sbind::impl::PushLuaFunction(host, name.c_str())) return std::string();
  if (!sbind::impl::FinishLuaCall(host, name.c_str(), top, 0, 1)) return std::string();
  // The type is tested rather than trying a conversion, since lua_tolstring would also accept a
  // number and turn it into text.
  if (lua_type(L, -1) != LUA_TSTRING) {
    sbind::impl::ReportUnconvertibleResult(host, top);
    return std::string();
  }
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  // The copy must come before the stack is reset: Lua owns the characters and may free them once
  // the value is popped. The explicit length keeps embedded zeros.
  std::string result(text, length);
  lua_settop(L, top);
  return result;
}

}  // namespace

CLuaWidget::CLuaWidget(const std::wstring& id) : CWidget(id, 0, 0) {}
CLuaWidget::CLuaWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask) {}

CLuaWidget::~CLuaWidget() = default;

// Dereferences m_Lua unchecked, so callers test Active() first. Arguments are taken by value, so
// positions and action names reach the script call as copies.
template <class... A>
bool CLuaWidget::Offer(const char* suffix, A... args) {
  return CallLuaHook<bool>(*m_Lua, this, m_Table, suffix, args...);
}

void CLuaWidget::SetLua(const std::wstring& hostId) {
  m_Lua = wz::lua::CLua::GetLua(hostId);
  // Without a host the token is an empty weak_ptr, which counts as expired, so GetLua and Active
  // treat "never found" and "destroyed since" alike.
  m_LuaAlive = m_Lua ? m_Lua->GetLivenessToken() : std::weak_ptr<const void>();
}

void CLuaWidget::SetOverloadTable(const std::string& table) {
  m_Table = table;
  if (!Active()) return;
  // With "ui.win" this calls "ui.win.__CreateInstance"; if that returns "ui.win1", later hooks run
  // as "ui.win1.OnChar". An empty result keeps "ui.win".
  const std::string instance = CallForText(*m_Lua, m_Table + ".__CreateInstance");
  if (!instance.empty()) m_Table = instance;
}

void CLuaWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  if (Active() && Offer(".OnChildAction", this, action, sender)) return;
  CWidget::OnChildAction(action, sender);
}

bool CLuaWidget::OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) {
  // The character is passed as its numeric code, so 'A' arrives as 65.
  if (Active() && Offer(".OnChar", this, static_cast<int>(ch), keyFlags, keyData, broadcast)) return true;
  return CWidget::OnChar(ch, keyFlags, keyData, broadcast);
}

bool CLuaWidget::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (Active() && Offer(".OnKeyDown", this, key, keyFlags, keyData, broadcast)) return true;
  return CWidget::OnKeyDown(key, keyFlags, keyData, broadcast);
}

bool CLuaWidget::OnKeyUp(int key, int keyFlags, int keyData, bool broadcast) {
  if (Active() && Offer(".OnKeyUp", this, key, keyFlags, keyData, broadcast)) return true;
  return CWidget::OnKeyUp(key, keyFlags, keyData, broadcast);
}

bool CLuaWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (Active() && Offer(".OnMouseMove", this, pos, keyFlags, broadcast)) return true;
  return CWidget::OnMouseMove(pos, keyFlags, broadcast);
}

bool CLuaWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (Active() && Offer(".OnMouseDown", this, pos, button, keyFlags, broadcast)) return true;
  return CWidget::OnMouseDown(pos, button, keyFlags, broadcast);
}

bool CLuaWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (Active() && Offer(".OnMouseUp", this, pos, button, keyFlags, broadcast)) return true;
  return CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

bool CLuaWidget::OnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (Active() && Offer(".OnDoubleClick", this, pos, keyFlags, broadcast)) return true;
  return CWidget::OnDoubleClick(pos, keyFlags, broadcast);
}

bool CLuaWidget::OnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  if (Active() && Offer(".OnMouseWheel", this, pos, delta, keyFlags, broadcast)) return true;
  return CWidget::OnMouseWheel(pos, delta, keyFlags, broadcast);
}

void CLuaWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  if (Active() && Offer(".DoDraw", static_cast<const CLuaWidget*>(this), &renderer)) return;
  CWidget::DoDraw(renderer);
}

void CLuaWidget::DoUpdate() {
  if (Active() && Offer(".DoUpdate", this)) return;
  CWidget::DoUpdate();
}

void CLuaWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CWidget::Load(element, templates);
  SetLua(element.GetValue(L"lua"));
  SetOverloadTable(wz::misc::WideToAnsi(element.GetValue(L"lua_overload_table")));
  if (!Active()) return;
  // m_Table may already name the instance table here, so the hook runs on the instance.
  CallLuaHook(*m_Lua, this, m_Table, ".Load", this, &element, &templates);
}

}  // namespace wz::gui
