// Entry point: decides where the standard streams go, creates the application and its window
// host, opens the screen, runs the message loop until the program quits, shuts down, and then
// hands the optional follow-up files to the desktop.
//
// The working folder is the game folder (data/). The command line "bge" selects the background
// editor's screen; anything else the game's, which shows the demo level over the start-up frame
// when the game folder has it.

#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/graphics/Renderer.h"
#include "app/GameStartSettings.h"
#include "app/StartupApplication.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Process.h"
#include "platform/window/Window.h"

namespace {

enum Mode { ModeGame = 0, ModeBackgroundEditor = 1 };

constexpr unsigned kGameWidth = 1024;
constexpr unsigned kGameHeight = 768;
constexpr unsigned kEditorWidth = 1270;
constexpr unsigned kEditorHeight = 868;
constexpr double kFramePeriodMs = 20.0;

// Opens the screen of the mode: sets the renderer's virtual screen, then opens the game's 1024x768
// through the screen-mode change, or the background editor's 1270x868 window directly with the
// renderer bound to it.
bool OpenScreen(wz::core::CApplication& application, wz::core::CStandaloneApplication& host, Mode mode) {
  wz::graphics::CRenderer* renderer = application.GetRenderer();
  if (mode == ModeBackgroundEditor) {
    renderer->SetSourceResolution(kEditorWidth, kEditorHeight);
    if (!host.CreateMainWindow(false, false, kEditorWidth, kEditorHeight)) return false;
    renderer->InitWindow(false, false, kEditorWidth, kEditorHeight);
    return true;
  }
  renderer->SetSourceResolution(kGameWidth, kGameHeight);
  application.ChangeScreenMode(false, true, kGameWidth, kGameHeight);
  return host.GetWindowHandle() != nullptr;
}

void ReportStartFailure(const wchar_t* text) {
  wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogFatal, L"%s", text);
  std::fprintf(stderr, "q5: %ls\n", text);
  wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Error, L"q5", text);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything logs: the log names the product.
  const bool redirect = q5::ApplyGameStartSettings().redirectStreams;
  if (redirect) {
    std::freopen("q5_stdout.txt", "w", stdout);
    std::freopen("q5_stderr.txt", "w", stderr);
  }

  int exitCode = 0;
  {
    // The host outlives the application, whose destructor still shuts it down.
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(kFramePeriodMs);  // the game's pace: one frame every 20 ms
    auto application = std::make_unique<q5::CStartupApplication>();
    application->SetSystemIntegration(&host);
    const Mode mode = argc == 2 && std::strcmp(argv[1], "bge") == 0 ? ModeBackgroundEditor : ModeGame;

    if (!application->Init()) {
      ReportStartFailure(L"The window system could not be started.");
      exitCode = 1;
    } else if (!OpenScreen(*application, host, mode)) {
      ReportStartFailure(L"The main window could not be opened.");
      exitCode = 1;
    } else {
      // The background editor loads everything before its loop, and so does the game while it
      // shows the demo level; otherwise the game loads on the loading thread (started here until
      // the game's load window starts it).
      if (mode == ModeBackgroundEditor)
        application->Load();
      else if (!application->OpenLevelDemo())
        application->StartLoadThread();
      application->Run();
      application->CloseLevelDemo();
    }

    // The streams get everything written until here; written files are complete, and the
    // streams stay valid for whatever the shutdown still writes.
    std::fflush(stdout);
    std::fflush(stderr);
    if (redirect) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
    }
    application.reset();
  }

  if (wz::os::PathExists("play.url") && !wz::os::IsFolder("play.url")) wz::os::OpenWithDesktop("play.url");
  if (wz::os::IsFolder("fscommand") && wz::os::PathExists("fscommand/wgame.exe")) {
    wz::os::OpenWithDesktop("fscommand/wgame.exe");
  }
  return exitCode;
}
