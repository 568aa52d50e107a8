// The demo level on the start-up frame, on the framework application: the window host opens the
// 1024x768 screen, the application loads the game folder's resources, and the level
// "levels/demo.xml" runs over the start-up frame with its ball (tests/app/LevelDemo.h). Each frame
// steps the physics by 20 ms and updates the level. Runs in the game folder; the windowed level
// and ball checks drive it.
#include <cstdio>
#include <memory>

#include "app/StartupFrame.h"
#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/graphics/Renderer.h"
#include "game/objects/BrickTemplateRegistry.h"
#include "tests/app/LevelDemo.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

class CLevelDemoApplication : public wz::core::CApplication {
 public:
  ~CLevelDemoApplication() override { PerformShutdown(); }

  void Draw(wz::graphics::CRenderer* renderer) override {
    q5::DrawStartupFrame(renderer);
    CApplication::Draw(renderer);
  }

  void Update() override {
    CApplication::Update();
    if (m_Demo) m_Demo->Step();
  }

  // The resource walk, then the brick templates of both settings files.
  void LoadResources() override {
    CApplication::LoadResources();
    if (!WaitWhilePaused()) return;
    q5::GetBrickTemplateRegistry().LoadSettingsFiles();
    WaitWhilePaused();
  }

  // The level needs its pictures before it opens, so everything loads before the loop.
  bool Open() {
    if (!q5::CLevelDemo::LoadProperties(*this)) return false;
    Load();
    auto demo = std::make_unique<q5::CLevelDemo>();
    const wz::misc::Vector<int> screen = GetRenderer()->GetSourceResolution();
    if (!demo->Open(static_cast<float>(screen.X), static_cast<float>(screen.Y))) return false;
    m_Demo = std::move(demo);
    SetMainWindow(m_Demo->GetWindow());
    return true;
  }

  // The window and the level go before the application's services.
  void Close() {
    if (!m_Demo) return;
    SetMainWindow(nullptr);
    m_Demo.reset();
  }

 private:
  std::unique_ptr<q5::CLevelDemo> m_Demo;
};

}  // namespace

int main() {
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<CLevelDemoApplication>();
    application->SetSystemIntegration(&host);
    if (!application->Init()) {
      std::fprintf(stderr, "level_demo_program: the application did not start\n");
      exitCode = 1;
    } else {
      application->GetRenderer()->SetSourceResolution(kWidth, kHeight);
      application->ChangeScreenMode(false, true, kWidth, kHeight);
      if (!application->GetSystemIntegration()->GetWindowHandle() || !application->Open()) {
        std::fprintf(stderr, "level_demo_program: no screen, or the demo level did not open\n");
        exitCode = 1;
      } else {
        application->Run();
      }
      application->Close();
    }
    application.reset();
  }
  return exitCode;
}
