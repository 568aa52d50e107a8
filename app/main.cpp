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
#include "app/LevelDemo.h"
#include "game/objects/BrickTemplateRegistry.h"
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

// The application the program runs until the game's own application class takes over.
class CStartupApplication : public wz::core::CApplication {
 public:
  // Until the game's screens exist, every frame shows the virtual screen itself: a dark field
  // with its outline, its diagonals and a circle about its centre, under the main window (the
  // demo level) when there is one. Whatever part of the window lies outside it gets the
  // letterbox bars of the render pass.
  void Draw(wz::graphics::CRenderer* renderer) override {
    DrawStartupFrame(renderer);
    CApplication::Draw(renderer);
  }

  void Update() override {
    CApplication::Update();
    if (m_Demo) m_Demo->Step();
  }

  // The game's screen: the demo level of the game folder, when there is one. The level needs its
  // pictures before it opens, so the resources are loaded here, before the loop; false when the
  // folder has no demo and nothing was loaded.
  bool OpenLevelDemo() {
    if (!q5::CLevelDemo::LoadProperties(*this)) return false;
    Load();
    auto demo = std::make_unique<q5::CLevelDemo>();
    const wz::misc::Vector<int> screen = GetRenderer()->GetSourceResolution();
    if (!demo->Open(static_cast<float>(screen.X), static_cast<float>(screen.Y))) return true;
    m_Demo = std::move(demo);
    SetMainWindow(m_Demo->GetWindow());
    return true;
  }

  // The loading thread runs LoadResources of this class: it is stopped and joined before this
  // part of the object goes.
  ~CStartupApplication() override { PerformShutdown(); }

  // The resource walk, then the brick templates of both settings files (handed by the registry
  // to the main thread); a shutdown or a pause stops or holds the load between the steps.
  void LoadResources() override {
    CApplication::LoadResources();
    if (!WaitWhilePaused()) return;
    q5::GetBrickTemplateRegistry().LoadSettingsFiles();
    WaitWhilePaused();
  }

  // The window and the level go before the application's services.
  void CloseLevelDemo() {
    if (!m_Demo) return;
    SetMainWindow(nullptr);
    m_Demo.reset();
  }

 private:
  void DrawStartupFrame(wz::graphics::CRenderer* renderer) {
    const float w = static_cast<float>(renderer->GetSourceResolution().X);
    const float h = static_cast<float>(renderer->GetSourceResolution().Y);
    renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, w, h)), kField);
    // Lines through pixel centres: the outline runs along the outermost pixels.
    const float l = 0.5f, t = 0.5f, r = w - 0.5f, b = h - 0.5f;
    renderer->RenderLine(wz::misc::Vector<float>(l, t), wz::misc::Vector<float>(r, t), kLines);
    renderer->RenderLine(wz::misc::Vector<float>(r, t), wz::misc::Vector<float>(r, b), kLines);
    renderer->RenderLine(wz::misc::Vector<float>(r, b), wz::misc::Vector<float>(l, b), kLines);
    renderer->RenderLine(wz::misc::Vector<float>(l, b), wz::misc::Vector<float>(l, t), kLines);
    renderer->RenderLine(wz::misc::Vector<float>(l, t), wz::misc::Vector<float>(r, b), kLines);
    renderer->RenderLine(wz::misc::Vector<float>(r, t), wz::misc::Vector<float>(l, b), kLines);
    wz::graphics::RenderCircle(renderer, w / 2.0f, h / 2.0f, h / 3.0f, 64, kLines);
  }

  static inline const wz::graphics::Color kField{16, 32, 64};
  static inline const wz::graphics::Color kLines{200, 200, 200};

  std::unique_ptr<q5::CLevelDemo> m_Demo;
};

// "log" of the group "settings" in "game.xml": true when the file or the attribute is missing.
bool ReadLogSwitch() {
  wz::core::CSettings settings;
  settings.LoadXml(L"game.xml");
  const wz::core::CSettingsGroup& group = settings.GetChild(L"settings");
  return !group.IsValue(L"log") || group.GetBoolValue(L"log");
}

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
  const bool redirect = ReadLogSwitch();
  if (redirect) {
    std::freopen("q5_stdout.txt", "w", stdout);
    std::freopen("q5_stderr.txt", "w", stderr);
  }

  int exitCode = 0;
  {
    // The host outlives the application, whose destructor still shuts it down.
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(kFramePeriodMs);  // the game's pace: one frame every 20 ms
    auto application = std::make_unique<CStartupApplication>();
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
