#pragma once
// A dialog with a time-out: each time more than the time-out has gathered on its own timer
// (under the root timer, so pausing the game does not stop it), it calls the named Lua function
// (a dotted path) on its window's Lua host with the dialog as the one argument, and starts
// counting again. Keeping or closing the dialog is the script's business. An empty name only
// counts; a missing function is reported by the host at each time-out.
//
// Threads: main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "framework/gui/Window.h"

namespace q5 {

class CResolutionApplyDialog : public wz::gui::CWindow {
 public:
  CResolutionApplyDialog(const std::wstring& functionName, float timeOut);
  ~CResolutionApplyDialog() override;

  // Counts, calls the function when the time is out, then the window's update.
  void DoUpdate() override;

  float GetElapsed() const { return m_Elapsed; }

 private:
  wz::core::CTimerWrapper m_Timer;
  std::wstring m_FunctionName;
  float m_TimeOut;
  float m_Elapsed = 0.0f;
};

}  // namespace q5
