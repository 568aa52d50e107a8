#include "game/play/LevelScriptRunner.h"

#include <cstdio>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace q5 {

CLevelScriptRunner& CLevelScriptRunner::Instance() {
  static CLevelScriptRunner* const runner = new CLevelScriptRunner();
  return *runner;
}

void CLevelScriptRunner::Attach(wz::lua::CLua* host) {
  Detach();
  m_Host = host;
}

void CLevelScriptRunner::ManageThreads() {
  if (m_Host) sbind::CallLuaFunction(*m_Host, "ManageThreads");
}

void CLevelScriptRunner::Error(const std::string& text) {
  // The level's reports share its host's turn: one a frame.
  if (m_Host && !m_Host->TakeReportTurn()) return;
  Output(text);
}

void CLevelScriptRunner::Output(const std::string& given) {
  // A script's text can be megabytes; a report stays a few kilobytes.
  const std::string text = wz::lua::CLua::CutReport(given);
  std::fprintf(stderr, "%s\n", text.c_str());
  wz::core::GetScriptLog()->LogString(30, text);
  if (!m_Silent)
    wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Error, L"Lua Error!", wz::misc::AnsiToWide(text));
}

}  // namespace q5
