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
// "--frame-clock" runs the game's timers on a frame clock, 20 ms a frame like the physics, so that
// the fading bricks and the ball keep in step on a loaded machine; with it a line "run <ms>" on the
// standard input lets the level step on until its time reaches that mark, then it holds (no step,
// no frame line; its picture stays, drawn every frame) and prints "held <ms>", its time, once the
// frame of that time has been drawn; a "run" line with a mark it has passed is answered by "held"
// at once. A check takes its screenshots at the held times, however slow the machine. Without
// "run" lines the level runs freely.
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
constexpr double kStepMs = 20.0;

// The frame clock of "--frame-clock": milliseconds, advanced before each frame's update.
double g_FrameClockMs = 0.0;

// The demo application that, when asked, reports each frame on the standard output, runs its
// timers on the frame clock and holds its level at the marks it is given.
class CReportingLevelDemoApplication : public q5::CLevelDemoApplication {
 public:
  CReportingLevelDemoApplication(bool report, bool frameClock)
      : q5::CLevelDemoApplication(frameClock ? wz::core::CTimeManager::ClockSource([] { return g_FrameClockMs; })
                                             : wz::core::CTimeManager::ClockSource()),
        m_Report(report),
        m_FrameClock(frameClock) {
    if (frameClock) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  }

  void Update() override {
    if (m_FrameClock && Hold()) return;
    if (m_FrameClock) g_FrameClockMs += kStepMs;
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
  // With the "run" lines read: true while the level holds at its mark (the frame clock's time),
  // after the application's own update with the clock standing.
  bool Hold() {
    const bool told = ReadCommands();
    if (!(m_Mark >= 0.0 && g_FrameClockMs >= m_Mark)) {
      m_Held = false;
      m_Drawn = true;
      return false;
    }
    wz::core::CApplication::Update();
    m_Owed = m_Owed || told || !m_Held;
    m_Held = true;
    // Said once the held frame has been drawn: by an earlier pass.
    if (m_Owed && m_Drawn) {
      std::printf("held %.0f\n", g_FrameClockMs);
      std::fflush(stdout);
      m_Owed = false;
    }
    m_Drawn = true;
    return true;
  }

  // Takes the "run <ms>" lines that came in; true when there was one.
  bool ReadCommands() {
    char buffer[64];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n > 0) m_Input.append(buffer, static_cast<std::size_t>(n));
    bool told = false;
    for (std::size_t end = m_Input.find('\n'); end != std::string::npos; end = m_Input.find('\n')) {
      const std::string line = m_Input.substr(0, end);
      m_Input.erase(0, end + 1);
      if (line.rfind("run ", 0) != 0) continue;
      char* after = nullptr;
      const double mark = std::strtod(line.c_str() + 4, &after);
      if (after == line.c_str() + 4 || !(mark >= 0.0)) continue;
      m_Mark = mark;
      told = true;
    }
    // A line that never ends is not kept growing.
    if (m_Input.size() > 256) m_Input.clear();
    return told;
  }

  bool m_Report;
  bool m_FrameClock;
  std::string m_Input;
  double m_Mark = -1.0;  // none: the level runs freely
  bool m_Held = false;
  bool m_Owed = false;   // a "held" line is due
  bool m_Drawn = false;  // a pass has run (and drawn its frame)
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
