// The demo level on the start-up frame, on the framework application: the window host opens the
// 1024x768 screen, the application loads the game folder's resources, and the level
// "levels/demo.xml" runs over the start-up frame with its ball (tests/app/LevelDemo.h). Each frame
// steps the physics by 20 ms and updates the level. Runs in the game folder; the windowed level
// and ball checks drive it.
#include <cstdio>
#include <memory>

#include "framework/app/StandaloneApplication.h"
#include "framework/graphics/Renderer.h"
#include "tests/app/LevelDemoApplication.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

}  // namespace

int main() {
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<q5::CLevelDemoApplication>();
    application->SetSystemIntegration(&host);
    if (!application->Init()) {
      std::fprintf(stderr, "level_demo_program: the application did not start\n");
      exitCode = 1;
    } else {
      application->GetRenderer()->SetSourceResolution(kWidth, kHeight);
      application->ChangeScreenMode(false, true, kWidth, kHeight);
      if (!application->GetSystemIntegration()->GetWindowHandle() || !application->OpenLevelDemo()) {
        std::fprintf(stderr, "level_demo_program: no screen, or the demo level did not open\n");
        exitCode = 1;
      } else {
        application->Run();
      }
      application->CloseLevelDemo();
    }
    application.reset();
  }
  return exitCode;
}
