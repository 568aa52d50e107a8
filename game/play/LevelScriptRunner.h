#pragma once
// Singleton that drives the current level's scripts: it points at (does not own) the level's
// script host, resumes its script threads every update, and reports errors the level module
// raises to stderr, the "lua" log (level 30) and, when not silenced, a "Lua Error!" box.
//
// Main thread only.

#include <string>

namespace wz::lua {
class CLua;
}

namespace q5 {

class CLevelScriptRunner {
 public:
  // Made on first use with no host and silent off; lives until the process ends.
  static CLevelScriptRunner& Instance();

  CLevelScriptRunner(const CLevelScriptRunner&) = delete;
  CLevelScriptRunner& operator=(const CLevelScriptRunner&) = delete;

  void Attach(wz::lua::CLua* host);
  void Detach() { m_Host = nullptr; }
  wz::lua::CLua* GetHost() const { return m_Host; }
  void SetSilent(bool silent) { m_Silent = silent; }
  bool IsSilent() const { return m_Silent; }

  // Calls the Lua function "ManageThreads" on the host; nothing without one.
  void ManageThreads();
  // Reports and returns; no Lua error is raised. With a host attached the report takes the
  // host's turn, so that the level reports at most once per frame.
  void Error(const std::string& text);
  // Emits a report (truncated to CLua::kReportLimit) to stderr and the "lua" log at level 30, plus
  // the message box unless silent.
  void Output(const std::string& text);

 private:
  CLevelScriptRunner() = default;

  wz::lua::CLua* m_Host = nullptr;
  bool m_Silent = false;
};

}  // namespace q5
