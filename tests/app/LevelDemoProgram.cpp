// The demo level on the start-up frame, on the framework application: the window host opens the
// 1024x768 screen, the application loads the game folder's resources, and the level
// "levels/demo.xml" runs over the start-up frame with its ball (tests/app/LevelDemo.h). Each frame
// steps the physics by 20 ms and updates the level. Runs in the game folder; the windowed level
// and ball checks drive it.
//
//   level_demo_program [--fade-in] [--report] [--frame-clock] [--level <level file of the game folder>]
//
// "--fade-in" makes the bricks and the ball appear one by one, as a level start does. "--report"
// prints a line on the standard output every frame, after the level's update: "frame <ms> <ball
// x> <ball y>" (ms: the level's own time, its fixed steps; the first ball's level position, -1 -1
// without a ball), so a check can wait on the program's frames rather than on the wall clock.
// "--frame-clock" runs every timer on the frames' clock, 20 ms a frame as the physics, instead of
// the process clock: on a slow machine the level's effects then keep step with its balls. With it,
// a line "hold <ms>" on the standard input lets the level run on until its time is ms and then
// stand still (clock, timers, physics; the window is still drawn and answers) until the next
// "hold"; "held <ms>" on the standard output says that the frame of that time has been drawn, so
// a check takes its screenshots at chosen times of the level however slow the machine is.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

// The frames' clock of "--frame-clock", in milliseconds.
double g_FrameClockMs = 0.0;

// The demo application that, when asked, reports each frame on the standard output, and, on the
// frames' clock, holds where the standard input says: each frame that does not hold first
// advances the clock by the physics step, then updates the timers and the level.
class CReportingLevelDemoApplication : public q5::CLevelDemoApplication {
 public:
  CReportingLevelDemoApplication(bool report, bool frameClock)
      : q5::CLevelDemoApplication(frameClock ? wz::core::CTimeManager::ClockSource([] { return g_FrameClockMs; })
                                             : wz::core::CTimeManager::ClockSource()),
        m_Report(report),
        m_FrameClock(frameClock) {
    if (m_FrameClock) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  }

  void Update() override {
    if (m_FrameClock) {
      ReadCommands();
      if (m_HoldAt >= 0.0 && g_FrameClockMs >= m_HoldAt) {
        // The frame before drew the level at this time: said once per hold.
        if (!m_Held) {
          std::printf("held %.0f\n", g_FrameClockMs);
          std::fflush(stdout);
          m_Held = true;
        }
        // The window and the sound go on; no time passes and the level is not stepped.
        wz::core::CApplication::Update();
        return;
      }
      g_FrameClockMs += q5::CLevelDemo::kStepMs;
    }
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
  void ReadCommands() {
    char buffer[256];
    for (ssize_t n; (n = read(0, buffer, sizeof buffer)) > 0;) m_Input.append(buffer, static_cast<std::size_t>(n));
    if (m_Input.size() > 4096) m_Input.clear();  // no line that long is ours
    for (std::size_t end = m_Input.find('\n'); end != std::string::npos; end = m_Input.find('\n')) {
      const std::string line = m_Input.substr(0, end);
      m_Input.erase(0, end + 1);
      if (line.rfind("hold ", 0) == 0) {
        m_HoldAt = std::strtod(line.c_str() + 5, nullptr);
        m_Held = false;
      }
    }
  }

  bool m_Report;
  bool m_FrameClock;
  std::string m_Input;
  double m_HoldAt = -1.0;  // below 0: no hold
  bool m_Held = false;
};

}  // namespace

int main(int argc, char** argv) {
  bool fadeIn = false;
  bool report = false;
  bool frameClock = false;
  std::string level = q5::CLevelDemo::kLevelFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fade-in") == 0) {
      fadeIn = true;
    } else if (std::strcmp(argv[i], "--report") == 0) {
      report = true;
    } else if (std::strcmp(argv[i], "--frame-clock") == 0) {
      frameClock = true;
    } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
      level = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--fade-in] [--report] [--frame-clock] [--level <level file>]\n", argv[0]);
      return 2;
    }
  }
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<CReportingLevelDemoApplication>(report, frameClock);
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
