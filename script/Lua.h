#pragma once
// wz::lua::CLua: the framework's Lua host. It wraps a Lua 5.1 state (standard libraries plus
// LuaFileSystem as "lfs") together with the binding host over it and a name other code looks it
// up by. It loads scripts from files or text, reloads script files that changed, and is the one
// place script errors surface: on standard error, on the "lua" log channel and in a "Lua Error!"
// message box. A host that runs scripts from outside (a level's) is a sandbox: it opens only an
// allow-list of the standard libraries, caps its memory, and runs its scripts on an instruction
// budget shared by all of their threads, so that a script that never waits cannot freeze the
// program.

#include "script/sbind/Host.h"

#include <boost/noncopyable.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace wz::misc {
class CFileWatcher;
}

namespace wz::lua {

class CLua : public sbind::CHost, private boost::noncopyable {
 public:
  // The libraries a host opens. Full: every standard library and "lfs". Sandbox, for scripts
  // that come from outside (a level's): only the names of SandboxAllowList() (no "io", "debug",
  // "lfs", C modules or binary chunks; dofile, loadfile and require reach only Lua text files
  // inside the folder "scripts" of the current folder, with no "..", absolute paths or links
  // leading out), none of the engine's raw casts, and memory capped at kSandboxMemoryLimit.
  enum class Libraries { Full, Sandbox };

  // What a sandbox keeps of the standard libraries and the engine's globals, one entry per name
  // ("string.find"; a table's own entry, "string", keeps the table for the names listed in it).
  static const std::vector<std::string>& SandboxAllowList();
  // The memory a sandboxed state may hold; past it an allocation fails as a Lua memory error.
  static constexpr std::size_t kSandboxMemoryLimit = std::size_t(64) << 20;
  // The largest single block (a text, a table's slots, a buffer) a budgeted sandbox's scripts may
  // make: what one instruction can compare, copy or walk stays within a millisecond or so.
  static constexpr std::size_t kSandboxBlockLimit = std::size_t(4) << 20;
  // The largest chunk of Lua text a sandbox compiles.
  static constexpr std::size_t kSandboxChunkLimit = std::size_t(1) << 20;
  // The bytes the state holds now, and those its scripts' objects hold outside it (counted
  // against the same cap).
  std::size_t GetMemoryUsed() const;
  std::size_t GetForeignMemoryUsed() const;
  void AccountForeignMemory(const void* object, std::size_t bytes) override;
  void ForgetForeignMemory(const void* object) override;
  void ChargeWork(lua_State* L, std::size_t steps) override;
  // Past the cap, a collection paid as the script's own work makes room if it can; then the
  // request is refused (std::length_error) with the state as it was.
  void CheckRoom(lua_State* L, std::size_t bytes) override;
  // The allocator's record of the state (its memory, cap and budget left); inside Lua.cpp only.
  struct Limits;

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

  // Loads and runs a script file; reports failures; true when it ran to its end. A watching host
  // watches the file even when it failed to load, so that fixing it on disk reloads it.
  bool LoadScript(const std::wstring& path);
  // Compiles a script file without running it or reporting anything; false with Lua's message
  // (which names the file, and the line of a syntax error) when it cannot be read or compiled.
  bool CompileFile(const std::wstring& path, std::string& error);
  // Loads and runs a chunk of Lua text; reports failures; true on success.
  bool Run(const std::string& code);
  bool Run(const std::wstring& code);
  // The same, with the chunk named `chunkName` in error messages and tracebacks.
  bool Run(const std::string& code, const std::string& chunkName);
  // Loads again each watched script file modified since the previous check.
  void CheckFileChanges();
  // For tests: the watcher of the loaded scripts (null when files are not watched).
  const wz::misc::CFileWatcher* GetFileWatcher() const { return m_Watcher.get(); }

  // Reports and returns: standard error, the "lua" channel at level 30 (error) and the message
  // box. The operation that reported then ends itself.
  void Error(const char* format, ...) override SBIND_PRINTF(2, 3);
  // Pops the error value on top of the stack and reports it.
  virtual void ReportStackTopError();
  // Where a per-frame host's reports go (a level's own reporting); none: standard error, the log
  // and the message box as above. A per-frame host reports at most once per budget period: later
  // reports of the same period are dropped, so a loop of failing calls makes one report.
  using Reporter = std::function<void(const std::string& text)>;
  void SetReporter(Reporter reporter) { m_Reporter = std::move(reporter); }
  // Reports a text the way Error does, after its own budget and memory handling.
  void Report(const std::string& text);
  // The longest report, in bytes: a longer text (a script's error value can be megabytes) is cut
  // at a character's start and ends with "…".
  static constexpr std::size_t kReportLimit = 4096;
  static std::string CutReport(const std::string& text);
  // The lines "print" of a per-frame sandbox writes to the log in one budget period; the others
  // of the period are dropped, with one line saying so.
  static constexpr int kPrintLinesPerPeriod = 5;
  // For a report made elsewhere on the host's behalf (its level's): true when the period has not
  // reported yet, and the period's turn is taken; always true for a host that is not per-frame.
  bool TakeReportTurn();

  // Limits the scripts' work: each budget period may execute at most `instructions` Lua
  // instructions (0: no limit), counted over every thread and nested coroutine of the state
  // together; pattern matching, the string and table functions and memory allocation count
  // their work against it too. By default each call of the program into Lua is a period of its
  // own; with `perFrame` a period lasts from one StartBudgetPeriod to the next, however many
  // calls it holds. A run over it is stopped by a Lua error whose text names `owner` and the
  // function the run began with; the run's caller reports it like any script error (once per
  // period: later stops of the same period are refused silently), and a protected call inside
  // the script cannot catch it and go on. Set once, before scripts run. Such a host's scripts
  // cannot change hooks or make userdata finalizers, which would escape the limit.
  void SetInstructionBudget(int instructions, const std::string& owner, bool perFrame = false);
  int GetInstructionBudget() const { return m_Budget; }
  // Limits the processor time of each budget period's runs together (all of their threads), in
  // milliseconds of the thread's CPU time; 0: none. Checked by the count hook, by the charged
  // library calls, by every resume of a thread, by growing allocations and by the resizes of
  // tables while large blocks live; a run past it is
  // stopped as over its budget, and a run that ends past it leaves the period's later runs
  // refused. Until the period's runs have taken a millisecond of monotonic time the CPU clock is
  // not read, so that short frames never read it; that millisecond then counts as spent, and
  // every run's time counts from its start.
  void SetTimeLimit(double milliseconds);
  // The clocks the time limit reads, in nanoseconds: the monotonic clock and the thread's
  // processor time (by default the process's own; a test gives clocks it moves itself).
  struct Clock {
    std::int64_t (*monotonic)() = &DefaultMonotonic;
    std::int64_t (*cpu)() = &DefaultCpu;
  };
  void SetClock(const Clock& clock);
  // Gives a per-frame budget its whole amount again. When a stop ends a script thread that
  // another resumed, the threads resumed after it get the period's one reserve: the budget and
  // the time once more, so that one thread over the limit stops alone.
  void StartBudgetPeriod();
  // Starts a period with an allowance of its own instead: `instructions` and `milliseconds` of
  // processor time (0: none) for the period's runs together, such as a level's start, which
  // builds its data once. The next StartBudgetPeriod gives back the budget and the time limit.
  void StartBudgetPeriod(long long instructions, double milliseconds);
  // Takes `steps` of work done in C (matching, copying) off the budget of the state L belongs to;
  // raises the stop when the budget is spent. Nothing for a host without a budget.
  static void ChargeSteps(lua_State* L, long steps);
  // The same without raising: false, with the period's budget marked spent, when it cannot pay.
  static bool TryChargeSteps(lua_State* L, long long steps);
  // ChargeSteps for a call that reads only its own arguments and makes texts: beyond what it
  // paid for, it can walk no table, only the string table's chain of the texts it makes.
  static void ChargeTextSteps(lua_State* L, long steps);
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
  static int BudgetedCreate(lua_State* L);
  static int BudgetedResume(lua_State* L);
  // Stops the run when the period's time is up; `steps` of work are counted towards the next look
  // at the clock.
  static void CheckTime(lua_State* L, long steps);
  // The same for a state's record: whether its period's time is up.
  // `walk`: what the call could walk beyond what it paid for.
  static bool OverTime(Limits& limits, long steps, std::size_t walk);
  // Takes `steps` off the budget; `textOnly`: ChargeTextSteps.
  static void Charge(lua_State* L, long steps, bool textOnly);
  [[noreturn]] static void StopRun(lua_State* L);
  // Counts a thread's instructions on the budget from now on, paying its first slice.
  static void StartCounting(lua_State* thread, lua_State* payer);
  // Wraps each listed library function so that it first pays for the size of its work.
  void InstallChargedLibraryFunctions();

  void OpenSandboxLibraries();
  // Starts a period of `instructions` and `timeNs`; `own`: an allowance of its own.
  void StartPeriod(long long instructions, std::int64_t timeNs, bool own);
  // The period's budget and time whole again, its reports and reserve as they are.
  void RefillPeriod();
  static std::int64_t DefaultMonotonic();
  static std::int64_t DefaultCpu();

  lua_State* m_State = nullptr;
  std::wstring m_Id;
  Libraries m_Libraries = Libraries::Full;
  std::unique_ptr<Limits> m_Limits;
  std::unordered_map<const void*, std::size_t> m_Foreign;
  std::shared_ptr<wz::misc::CFileWatcher> m_Watcher;
  int m_Budget = 0;
  bool m_BudgetPerFrame = false;
  std::string m_BudgetOwner;
  // Nesting of calls into Lua on the main thread: a call made from inside a run shares its budget.
  int m_CallDepth = 0;
  std::shared_ptr<const void> m_Alive = std::make_shared<int>(0);
  Reporter m_Reporter;
};

// Counts what a script had the program make (a brick, a bonus, an explosion) against the host's
// cap while the objects that hold the ticket live; destroyed, it forgets them (nothing once the
// host is gone). Making one throws std::length_error, and counts nothing, when the cap is reached.
class CForeignMemoryTicket {
 public:
  CForeignMemoryTicket(CLua& host, std::size_t bytes);
  ~CForeignMemoryTicket();
  CForeignMemoryTicket(const CForeignMemoryTicket&) = delete;
  CForeignMemoryTicket& operator=(const CForeignMemoryTicket&) = delete;

  // Counts `bytes` more: what the objects came to hold after the ticket was made. Past the cap
  // they are counted all the same, and std::length_error is thrown.
  void Add(std::size_t bytes);

 private:
  std::weak_ptr<const void> m_HostAlive;
  CLua* m_Host;
  std::size_t m_Bytes;
};

}  // namespace wz::lua
