#include "script/Lua.h"

#include "framework/base/TextConv.h"
#include "framework/core/FileWatcher.h"
#include "framework/core/Format.h"
#include "framework/core/Log.h"
#include "platform/os/FileSystem.h"
#include "platform/window/Window.h"
#include "script/sbind/CallLua.h"

#include <lfs.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <new>

namespace wz::lua {

namespace {

// Hosts by id; made before the first host and kept to the end of the process.
std::map<std::wstring, CLua*>& Registry() {
  static auto* const registry = new std::map<std::wstring, CLua*>();
  return *registry;
}

// The modal box of the window layer (recorded instead of shown while the layer's recording
// switch is on, as in tests and CI).
void ShowErrorBox(const char* caption, const char* text) {
  wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Error, wz::misc::AnsiToWide(caption),
                             wz::misc::AnsiToWide(text));
}

CLua::ErrorBoxFn g_ErrorBox = &ShowErrorBox;

lua_State* NewState() {
  lua_State* L = luaL_newstate();
  if (!L) throw std::bad_alloc();
  return L;
}

constexpr unsigned kWatchPeriodMs = 1000;

}  // namespace

CLua::CLua(const std::wstring& id, bool watchFiles) : sbind::CHost(NewState()), m_Id(id) {
  if (watchFiles) m_Watcher = std::make_shared<wz::misc::CFileWatcher>(true, kWatchPeriodMs);
  m_State = GetLuaState();
  luaL_openlibs(m_State);
  lua_pushcfunction(m_State, &luaopen_lfs);
  lua_call(m_State, 0, 0);
  if (!m_Id.empty()) Registry().emplace(m_Id, this);
}

CLua::~CLua() {
  // Only this host's own entry: another host made with the same id stays findable.
  if (!m_Id.empty()) {
    auto found = Registry().find(m_Id);
    if (found != Registry().end() && found->second == this) Registry().erase(found);
  }
  lua_close(m_State);
  m_State = nullptr;
  m_Watcher.reset();
}

CLua* CLua::GetLua(const std::wstring& id) {
  auto found = Registry().find(id);
  return found == Registry().end() ? nullptr : found->second;
}

void CLua::SetErrorBox(ErrorBoxFn box) { g_ErrorBox = box; }
CLua::ErrorBoxFn CLua::GetErrorBox() { return g_ErrorBox; }

void CLua::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = wz::misc::VFormatA(format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  wz::core::GetLog()->LogString(wz::core::LogError, text);
  if (g_ErrorBox) g_ErrorBox("Lua Error!", text.c_str());
}

void CLua::ReportStackTopError() {
  if (lua_gettop(m_State) == 0) return;
  const std::string message = sbind::impl::ErrorValueText(m_State);
  lua_pop(m_State, 1);
  Error("%s", message.c_str());
}

bool CLua::CallChunk(int loadStatus, int top) {
  const bool ok = loadStatus == 0 && lua_pcall(m_State, 0, LUA_MULTRET, 0) == 0;
  if (!ok) ReportStackTopError();
  lua_settop(m_State, top);
  return ok;
}

void CLua::LoadScript(const std::wstring& path) {
  const std::string file = wz::os::NativePath(wz::misc::WideToAnsi(path));
  const int top = lua_gettop(m_State);
  CallChunk(luaL_loadfile(m_State, file.c_str()), top);
  if (m_Watcher) m_Watcher->WatchFile(path, false);
}

bool CLua::Run(const std::string& code) {
  const int top = lua_gettop(m_State);
  return CallChunk(luaL_loadstring(m_State, code.c_str()), top);
}

bool CLua::Run(const std::wstring& code) { return Run(wz::misc::WideToAnsi(code)); }

void CLua::CheckFileChanges() {
  if (!m_Watcher || !m_Watcher->IsFilesChanged()) return;
  for (const std::wstring& path : m_Watcher->GetChangedFiles()) LoadScript(path);
  m_Watcher->ResetChanges();
}

}  // namespace wz::lua
