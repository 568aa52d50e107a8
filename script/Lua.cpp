#include "script/Lua.h"

#include "framework/base/TextConv.h"
#include "framework/core/FileWatcher.h"
#include "framework/core/Format.h"
#include "framework/core/Log.h"
#include "platform/os/FileSystem.h"
#include "platform/window/Window.h"
#include "script/sbind/CallLua.h"

#include <lfs.h>

#include <cctype>
#include <cstdarg>
#include <filesystem>
#include <cstdio>
#include <map>
#include <new>
#include <set>

namespace wz::lua {

namespace {

// Hosts by id; made before the first host and kept to the end of the process.
std::map<std::wstring, CLua*>& Registry() {
  static auto* const registry = new std::map<std::wstring, CLua*>();
  return *registry;
}

// Every host that exists, named or not.
std::set<const CLua*>& LiveHosts() {
  static auto* const hosts = new std::set<const CLua*>();
  return *hosts;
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

// Registry key of the host whose scripts run on a budget.
const char kBudgetedHostKey = 0;

CLua* BudgetedHost(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kBudgetedHostKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  void* host = lua_touserdata(L, -1);
  lua_pop(L, 1);
  return static_cast<CLua*>(host);
}

// The function a run began with: the bottom frame of the thread's stack, by its chunk's name.
std::string RunFunctionName(lua_State* L) {
  lua_Debug frame;
  int depth = 0;
  while (lua_getstack(L, depth + 1, &frame)) ++depth;
  if (!lua_getstack(L, depth, &frame) || !lua_getinfo(L, "S", &frame)) return "?";
  if (frame.source && (frame.source[0] == '=' || frame.source[0] == '@')) return frame.source + 1;
  return frame.short_src;
}

}  // namespace

CLua::CLua(const std::wstring& id, bool watchFiles, Libraries libraries)
    : sbind::CHost(NewState()), m_Id(id), m_Libraries(libraries) {
  if (watchFiles) m_Watcher = std::make_shared<wz::misc::CFileWatcher>(true, kWatchPeriodMs);
  m_State = GetLuaState();
  if (libraries == Libraries::Sandbox) {
    OpenSandboxLibraries();
  } else {
    luaL_openlibs(m_State);
    lua_pushcfunction(m_State, &luaopen_lfs);
    lua_call(m_State, 0, 0);
  }
  if (!m_Id.empty()) Registry().emplace(m_Id, this);
  LiveHosts().insert(this);
}

namespace {

// The file a sandboxed script names, as a path that exists inside the folder "scripts" of the
// current folder once every link is followed; empty when it lies elsewhere or does not exist.
std::string ScriptFileInside(const std::string& given) {
  if (given.empty()) return std::string();
  const std::filesystem::path path(wz::os::NativePath(given));
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return std::string();
  for (const auto& part : path)
    if (part == "..") return std::string();
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(std::filesystem::current_path(error) / "scripts", error);
  if (error) return std::string();
  const std::filesystem::path full = std::filesystem::canonical(std::filesystem::current_path(error) / path, error);
  if (error || !std::filesystem::is_regular_file(full, error)) return std::string();
  auto inside = full.begin();
  for (const auto& part : root) {
    if (inside == full.end() || *inside != part) return std::string();
    ++inside;
  }
  return inside == full.end() ? std::string() : full.string();
}

// Loads the named file when it lies inside "scripts"; raises a Lua error otherwise.
void LoadSandboxedFile(lua_State* L, const char* caller, const std::string& given) {
  const std::string file = ScriptFileInside(given);
  if (file.empty()) luaL_error(L, "%s: \"%s\" is not a script file inside the folder \"scripts\"", caller, given.c_str());
  if (luaL_loadfile(L, file.c_str()) != 0) lua_error(L);
}

int SandboxedDofile(lua_State* L) {
  const std::string given = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  LoadSandboxedFile(L, "dofile", given);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

int SandboxedLoadfile(lua_State* L) {
  LoadSandboxedFile(L, "loadfile", luaL_checkstring(L, 1));
  return 1;
}

// require(name): package.loaded first, then "scripts/<name, dots as folders>.lua".
int SandboxedRequire(lua_State* L) {
  const std::string name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, name.c_str());
      if (lua_toboolean(L, -1)) return 1;
      lua_pop(L, 1);
    }
  }
  lua_settop(L, 1);
  std::string path = "scripts/";
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
      luaL_error(L, "require: module name \"%s\" is not a plain name", name.c_str());
    path += c == '.' ? '/' : c;
  }
  path += ".lua";
  LoadSandboxedFile(L, "require", path);
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);  // stack: name, result
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  }
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, -3);
      lua_setfield(L, -2, name.c_str());
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return 1;
}

}  // namespace

void CLua::OpenSandboxLibraries() {
  static const luaL_Reg kLibraries[] = {{"", luaopen_base},           {LUA_LOADLIBNAME, luaopen_package},
                                        {LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string},
                                        {LUA_MATHLIBNAME, luaopen_math}, {LUA_OSLIBNAME, luaopen_os}};
  for (const luaL_Reg& library : kLibraries) {
    lua_pushcfunction(m_State, library.func);
    lua_pushstring(m_State, library.name);
    lua_call(m_State, 1, 0);
  }
  // Of "os" only the clock and the calendar.
  lua_getglobal(m_State, "os");
  lua_newtable(m_State);
  for (const char* kept : {"time", "clock", "date", "difftime"}) {
    lua_getfield(m_State, -2, kept);
    lua_setfield(m_State, -2, kept);
  }
  // The loaded-module list still holds the whole library: it gets the reduced one too.
  lua_getglobal(m_State, "package");
  lua_getfield(m_State, -1, "loaded");
  lua_pushvalue(m_State, -3);
  lua_setfield(m_State, -2, "os");
  lua_pop(m_State, 2);
  lua_setglobal(m_State, "os");
  lua_pop(m_State, 1);
  // No C modules, no search paths: only the preloaded modules and the sandboxed require.
  lua_getglobal(m_State, "package");
  lua_pushnil(m_State);
  lua_setfield(m_State, -2, "loadlib");
  lua_pushliteral(m_State, "");
  lua_setfield(m_State, -2, "cpath");
  lua_pushliteral(m_State, "");
  lua_setfield(m_State, -2, "path");
  lua_getfield(m_State, -1, "loaders");
  lua_newtable(m_State);
  lua_rawgeti(m_State, -2, 1);  // the preload searcher
  lua_rawseti(m_State, -2, 1);
  lua_setfield(m_State, -3, "loaders");
  lua_pop(m_State, 2);
  lua_register(m_State, "dofile", &SandboxedDofile);
  lua_register(m_State, "loadfile", &SandboxedLoadfile);
  lua_register(m_State, "require", &SandboxedRequire);
}

CLua::~CLua() {
  m_Alive.reset();
  LiveHosts().erase(this);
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

bool CLua::IsLive(const CLua* host) { return host && LiveHosts().count(host) != 0; }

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
  const bool ok = loadStatus == 0 && ProtectedCall(0, LUA_MULTRET) == 0;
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

bool CLua::Run(const std::string& code, const std::string& chunkName) {
  const int top = lua_gettop(m_State);
  const std::string name = "=" + chunkName;
  return CallChunk(luaL_loadbuffer(m_State, code.data(), code.size(), name.c_str()), top);
}

void CLua::SetInstructionBudget(int instructions, const std::string& owner) {
  const bool first = m_Budget == 0;
  m_Budget = instructions > 0 ? instructions : 0;
  m_BudgetOwner = owner;
  lua_pushlightuserdata(m_State, const_cast<char*>(&kBudgetedHostKey));
  if (m_Budget > 0) {
    lua_pushlightuserdata(m_State, this);
  } else {
    lua_pushnil(m_State);
  }
  lua_rawset(m_State, LUA_REGISTRYINDEX);
  if (!first || m_Budget == 0) return;
  // Every resume starts with the whole budget: coroutine.resume wraps the library's own, and
  // coroutine.wrap resumes through it.
  lua_getglobal(m_State, "coroutine");
  if (lua_istable(m_State, -1)) {
    lua_getfield(m_State, -1, "resume");
    lua_pushcclosure(m_State, &CLua::BudgetedResume, 1);
    lua_setfield(m_State, -2, "resume");
  }
  lua_pop(m_State, 1);
  static const char kWrap[] =
      "local create, resume, error = coroutine.create, coroutine.resume, error\n"
      "local function pass(ok, ...) if not ok then error((...), 0) end return ... end\n"
      "coroutine.wrap = function(f)\n"
      "  local thread = create(f)\n"
      "  return function(...) return pass(resume(thread, ...)) end\n"
      "end\n";
  if (luaL_loadbuffer(m_State, kWrap, sizeof kWrap - 1, "=coroutine.wrap") != 0 || lua_pcall(m_State, 0, 0, 0) != 0)
    lua_pop(m_State, 1);
  lua_getglobal(m_State, "debug");
  if (lua_istable(m_State, -1)) {
    lua_pushnil(m_State);
    lua_setfield(m_State, -2, "sethook");
  }
  lua_pop(m_State, 1);
  // A finalizer runs with hooks off, at collections the program cannot foresee.
  lua_pushnil(m_State);
  lua_setglobal(m_State, "newproxy");
}

int CLua::ProtectedCall(int arguments, int results) {
  if (m_Budget == 0) return lua_pcall(m_State, arguments, results, 0);
  // The budget is counted on the thread that runs: here the main one; coroutines get theirs
  // when resumed.
  if (m_CallDepth == 0) lua_sethook(m_State, &CLua::BudgetHook, LUA_MASKCOUNT, m_Budget);
  ++m_CallDepth;
  const int status = lua_pcall(m_State, arguments, results, 0);
  if (--m_CallDepth == 0) lua_sethook(m_State, nullptr, 0, 0);
  return status;
}

void CLua::BudgetHook(lua_State* L, lua_Debug* event) {
  if (event->event != LUA_HOOKCOUNT) return;
  const CLua* host = BudgetedHost(L);
  if (!host) return;
  // From now on every instruction of this thread fails: a protected call inside the script that
  // catches the stop returns into the next instruction, which stops again.
  lua_sethook(L, &CLua::BudgetHook, LUA_MASKCOUNT, 1);
  const std::string text = host->m_BudgetOwner + ": script \"" + RunFunctionName(L) + "\" stopped: over its budget of " +
                           std::to_string(host->m_Budget) + " instructions without waiting";
  lua_pushlstring(L, text.data(), text.size());
  lua_error(L);
}

int CLua::BudgetedResume(lua_State* L) {
  const CLua* host = BudgetedHost(L);
  lua_State* thread = lua_tothread(L, 1);
  if (host && thread) lua_sethook(thread, &CLua::BudgetHook, LUA_MASKCOUNT, host->m_Budget);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void CLua::CheckFileChanges() {
  if (!m_Watcher || !m_Watcher->IsFilesChanged()) return;
  for (const std::wstring& path : m_Watcher->GetChangedFiles()) LoadScript(path);
  m_Watcher->ResetChanges();
}

}  // namespace wz::lua
