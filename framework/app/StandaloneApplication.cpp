#include "framework/app/StandaloneApplication.h"

#include "framework/app/Application.h"
#include "framework/app/CheckClock.h"
#include "platform/os/Clock.h"
#include "platform/window/Messages.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace wz::core {

namespace {

// Every message goes to the global application; without one, to the default handling.
std::intptr_t WindowProcedure(CSystemIntegration& host, const wz::window::Message& message) {
  if (CApplication* application = GetApplication()) {
    return application->HandleWindowMessage(message.window, message.id, message.w, message.l);
  }
  return host.DefaultMessageHandler(message.window, message.id, message.w, message.l);
}

}  // namespace

CStandaloneApplication::CStandaloneApplication(bool resizable, bool keepAspect)
    : m_Resizable(resizable), m_KeepAspect(keepAspect) {}

CStandaloneApplication::~CStandaloneApplication() { Shutdown(); }

bool CStandaloneApplication::Init() {
  if (m_VideoStarted) return true;
  m_VideoStarted = wz::window::StartVideo();
  return m_VideoStarted;
}

void CStandaloneApplication::Run() { MessageLoop(); }

void CStandaloneApplication::RequestQuit() { m_QuitRequested = true; }

void CStandaloneApplication::Shutdown() {
  if (m_Window) {
    wz::window::DestroyWindow(m_Window);
    m_Window = nullptr;
  }
  if (m_VideoStarted) {
    wz::window::StopVideo();
    m_VideoStarted = false;
  }
}

void CStandaloneApplication::RunNested() { MessageLoop(); }

void CStandaloneApplication::LeaveLoop() { m_LeaveLoop = true; }

bool CStandaloneApplication::CreateMainWindow(bool fullScreen, bool, unsigned width, unsigned height) {
  const int clientWidth = static_cast<int>(width);
  const int clientHeight = static_cast<int>(height);
  if (m_Window) return wz::window::RestyleWindow(m_Window, fullScreen, m_Resizable, clientWidth, clientHeight);
  CApplication* application = GetApplication();
  m_Window = wz::window::CreateMainWindow(application ? application->GetWindowTitle() : std::wstring(), fullScreen,
                                          m_Resizable, clientWidth, clientHeight);
  return m_Window != nullptr;
}

std::intptr_t CStandaloneApplication::DefaultMessageHandler(wz::window::WindowHandle, unsigned, std::uintptr_t,
                                                            std::intptr_t) {
  return 0;
}

void CStandaloneApplication::MessageLoop() {
  double nextPass = wz::os::SteadyMilliseconds();
  CCheckClock* checkClock = CCheckClock::Get();
  while (!m_LeaveLoop) {
    // Under a check's clock the passes it asks for run unpaced, and the loop stands still between;
    // the loading thread keeps step with the passes (CApplication::SetLoadInStep).
    if (checkClock) checkClock->BeforePass();
    const bool paced = !checkClock || checkClock->Paced();
    if (paced && m_FramePeriod > 0.0) {
      // No burst of passes after a stall: the pace restarts from now.
      nextPass = std::max(nextPass + m_FramePeriod, wz::os::SteadyMilliseconds());
      const double wait = nextPass - wz::os::SteadyMilliseconds();
      if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
    }
    if (CApplication* application = GetApplication(); application && paced) application->WaitForFrame();
    wz::window::Message message;
    // A window that ended its loop takes no more messages: the rest wait for the loop below it.
    while (!m_QuitRequested && !m_LeaveLoop && wz::window::PeekMessage(message)) WindowProcedure(*this, message);
    if (m_QuitRequested) break;
    if (CApplication* application = GetApplication()) {
      application->UpdateFrame();
      application->RenderFrame();
    }
    if (checkClock) checkClock->AfterPass();
  }
  m_LeaveLoop = false;
}

}  // namespace wz::core
