// The demo level on the start-up frame, on the framework application: the window host opens the
// 1024x768 screen, the application loads the game folder's resources, and the level
// "levels/demo.xml" runs over the start-up frame with its ball (tests/app/LevelDemo.h). Each frame
// steps the physics by 20 ms and updates the level. Runs in the game folder; the windowed level
// and ball checks drive it.
//
//   level_demo_program [--fade-in] [--report] [--level <level file of the game folder>]
//
// "--fade-in" makes the bricks and the ball appear one by one, as a level start does. "--report"
// prints a line on the standard output every frame, after the level's update: "frame <ms> <ball
// x> <ball y>" (ms: the level's own time, its fixed steps; the first ball's level position, -1 -1
// without a ball), so a check can wait on the program's frames rather than on the wall clock.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/app/StandaloneApplication.h"
#include "framework/graphics/Renderer.h"
#include "game/objects/Ball.h"
#include "game/play/Level.h"
#include "tests/app/LevelDemoApplication.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

// The demo application that, when asked, reports each frame on the standard output.
class CReportingLevelDemoApplication : public q5::CLevelDemoApplication {
 public:
  explicit CReportingLevelDemoApplication(bool report) : m_Report(report) {}

  void Update() override {
    q5::CLevelDemoApplication::Update();
    const q5::CLevelDemo* demo = GetLevelDemo();
    if (!m_Report || !demo || !demo->GetLevel()) return;
    const q5::CLevel& level = *demo->GetLevel();
    const wz::misc::Vector<float> ball =
        level.GetBalls().empty() ? wz::misc::Vector<float>(-1.0f, -1.0f) : level.GetBalls().front()->GetPos();
    std::printf("frame %.0f %.1f %.1f\n", demo->GetTime(), ball.X, ball.Y);
    std::fflush(stdout);
  }

 private:
  bool m_Report;
};

}  // namespace

int main(int argc, char** argv) {
  bool fadeIn = false;
  bool report = false;
  std::string level = q5::CLevelDemo::kLevelFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fade-in") == 0) {
      fadeIn = true;
    } else if (std::strcmp(argv[i], "--report") == 0) {
      report = true;
    } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
      level = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--fade-in] [--report] [--level <level file>]\n", argv[0]);
      return 2;
    }
  }
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<CReportingLevelDemoApplication>(report);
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
