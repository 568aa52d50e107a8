// The demo level on the start-up frame, on the framework application: the window host opens the
// 1024x768 screen, the application loads the game folder's resources, and the level
// "levels/demo.xml" runs over the start-up frame with its ball (tests/app/LevelDemo.h). Each frame
// steps the physics by 20 ms and updates the level. Runs in the game folder; the windowed level
// and ball checks drive it.
//
//   level_demo_program [--fade-in] [--level <level file of the game folder>]
//
// "--fade-in" makes the bricks and the ball appear one by one, as a level start does.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/app/StandaloneApplication.h"
#include "framework/graphics/Renderer.h"
#include "tests/app/LevelDemoApplication.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

}  // namespace

int main(int argc, char** argv) {
  bool fadeIn = false;
  std::string level = q5::CLevelDemo::kLevelFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fade-in") == 0) {
      fadeIn = true;
    } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
      level = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--fade-in] [--level <level file>]\n", argv[0]);
      return 2;
    }
  }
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
      if (!application->GetSystemIntegration()->GetWindowHandle() || !application->OpenLevelDemo(level, fadeIn)) {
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
