#pragma once
// The program's window host: the main window on the window layer and the message loop.
//
// Each pass waits for the application's frame pace (CApplication::WaitForFrame, and the frame
// period when one is set), then hands every waiting message to the global application
// (CApplication::HandleWindowMessage), then runs one update pass and one render pass; the pace
// comes from the application's update.

#include <string>

#include "framework/app/SystemIntegration.h"

namespace wz::core {

class CStandaloneApplication : public CSystemIntegration {
 public:
  // `resizable` lets the user resize the window; `keepAspect` only matters for resizable
  // windows, which the program does not create.
  CStandaloneApplication(bool resizable, bool keepAspect);
  ~CStandaloneApplication() override;

  bool Init() override;
  void Run() override;
  void RequestQuit() override;
  void Shutdown() override;
  wz::window::WindowHandle GetWindowHandle() const override { return m_Window; }
  void RunNested() override;
  void LeaveLoop() override;
  bool CreateMainWindow(bool fullScreen, bool bits32, unsigned width, unsigned height) override;
  std::intptr_t DefaultMessageHandler(wz::window::WindowHandle window, unsigned message, std::uintptr_t w,
                                      std::intptr_t l) override;
  void MessageLoop() override;

  bool IsQuitRequested() const { return m_QuitRequested; }

  // The least time between two passes of the message loop, in milliseconds (0: no wait). The
  // loop waits out the rest of the period after each pass, so the program keeps its frame pace
  // and does not spin while its frames are skipped (inactive or minimised).
  void SetFramePeriod(double milliseconds) { m_FramePeriod = milliseconds; }

 private:
  double m_FramePeriod = 0.0;
  wz::window::WindowHandle m_Window = nullptr;
  bool m_QuitRequested = false;
  bool m_LeaveLoop = false;
  bool m_Resizable;
  bool m_KeepAspect;
  bool m_VideoStarted = false;
};

}  // namespace wz::core
