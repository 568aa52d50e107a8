#pragma once
// wz::lua::CLua: the framework's Lua host. One Lua 5.1 state with the standard libraries and
// LuaFileSystem ("lfs"), the binding host over it, a name under which other code finds it,
// script loading from files and text, reloading of changed script files, and the one place
// where script errors are shown: standard error, the "lua" log channel and the "Lua Error!"
// message box. A host that runs scripts from outside (a level's) gives each run an instruction
// budget, so that a script that never waits cannot freeze the program.

#include "script/sbind/Host.h"

#include <boost/noncopyable.hpp>

#include <memory>
#include <string>

namespace wz::misc {
class CFileWatcher;
}

namespace wz::lua {

class CLua : public sbind::CHost, private boost::noncopyable {
 public:
  // The libraries a host opens. Full: every standard library and "lfs". Sandbox, for scripts
  // that come from outside (a level's): no "io", "debug" or "lfs", no loading of C modules, of
  // "os" only time, clock, date and difftime, and dofile, loadfile and require reach only Lua
  // files inside the folder "scripts" of the current folder (no "..", absolute paths or links
  // leading out).
  enum class Libraries { Full, Sandbox };

  // A host named `id` (an empty id is not registered); with `watchFiles` the scripts it loads
  // are watched and reloaded by CheckFileChanges.
  CLua(const std::wstring& id, bool watchFiles, Libraries libraries = Libraries::Full);
  Libraries GetLibraries() const { return m_Libraries; }
  ~CLua() override;

  // The host registered under the id, or null. Of two hosts with one id the first is found.
  static CLua* GetLua(const std::wstring& id);
  // True while `host` points at a host that exists (named or not); a deleted host's address
  // gives false until another host is made there.
  static bool IsLive(const CLua* host);
  const std::wstring& GetId() const { return m_Id; }
  // Expires when the host is destroyed: what keeps the host for later calls (an event handler)
  // holds this weakly and calls nothing once it has expired.
  std::weak_ptr<const void> GetLivenessToken() const { return m_Alive; }

  // Loads and runs a script file; reports failures. A watching host watches the file even when
  // it failed to load, so that fixing it on disk reloads it.
  void LoadScript(const std::wstring& path);
  // Loads and runs a chunk of Lua text; reports failures; true on success.
  bool Run(const std::string& code);
  bool Run(const std::wstring& code);
  // The same, with the chunk named `chunkName` in error messages and tracebacks.
  bool Run(const std::string& code, const std::string& chunkName);
  // Reloads every watched script that changed since the last check.
  void CheckFileChanges();

  // Reports and returns: standard error, the "lua" channel at level 30 (error) and the message
  // box. The operation that reported then ends itself.
  void Error(const char* format, ...) override SBIND_PRINTF(2, 3);
  // Reports the error value at the top of the stack and pops it.
  virtual void ReportStackTopError();

  // Limits every run of a script: each call of the program into Lua (chunks, functions called
  // by name) and each resume of a coroutine may execute at most `instructions` Lua instructions
  // (0: no limit). A run over it is stopped by a Lua error whose text names `owner` and the
  // function the run began with; the run's caller reports it like any script error, and a
  // protected call inside the script cannot catch it and go on. Set once, before scripts run.
  // Such a host's scripts cannot change hooks or make userdata finalizers (debug.sethook and
  // newproxy are removed), which would escape the limit.
  void SetInstructionBudget(int instructions, const std::string& owner);
  int GetInstructionBudget() const { return m_Budget; }
  int ProtectedCall(int arguments, int results) override;

  // The "Lua Error!" message box (caption, text; modal, returns when closed). By default the
  // window layer's box, which tests and CI switch to recording; null shows no box.
  using ErrorBoxFn = void (*)(const char* caption, const char* text);
  static void SetErrorBox(ErrorBoxFn box);
  static ErrorBoxFn GetErrorBox();

 private:
  // Runs the chunk on the top of the stack with no arguments; false after a reported failure.
  // Results are dropped, so repeated runs never grow the stack.
  bool CallChunk(int loadStatus, int top);
  static void BudgetHook(lua_State* L, lua_Debug* event);
  static int BudgetedResume(lua_State* L);

  void OpenSandboxLibraries();

  lua_State* m_State = nullptr;
  std::wstring m_Id;
  Libraries m_Libraries = Libraries::Full;
  std::shared_ptr<wz::misc::CFileWatcher> m_Watcher;
  int m_Budget = 0;
  std::string m_BudgetOwner;
  // Nesting of calls into Lua on the main thread: a call made from inside a run shares its budget.
  int m_CallDepth = 0;
  std::shared_ptr<const void> m_Alive = std::make_shared<int>(0);
};

}  // namespace wz::lua
