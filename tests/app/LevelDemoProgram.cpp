// The demo level on the start-up frame, on the framework application: the window host opens the
// 1024x768 screen, the application loads the game folder's resources, and the level
// "levels/demo.xml" runs over the start-up frame with its ball (tests/app/LevelDemo.h). Each frame
// steps the physics by 20 ms and updates the level. Runs in the game folder; the windowed level
// and ball checks drive it.
//
//   level_demo_program [--fade-in] [--frame-clock] [--level <level file of the game folder>]
//
// "--fade-in" makes the bricks and the ball appear one by one, as a level start does.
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
#include "tests/app/LevelDemoApplication.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

// The frames' clock of "--frame-clock", in milliseconds.
double g_FrameClockMs = 0.0;

// The level demo on the frames' clock: each frame that does not hold first advances the clock by
// the physics step, then updates the timers and the level.
class CFrameClockLevelDemo : public q5::CLevelDemoApplication {
 public:
  CFrameClockLevelDemo() : q5::CLevelDemoApplication([] { return g_FrameClockMs; }) {
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  }

  void Update() override {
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
    q5::CLevelDemoApplication::Update();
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

  std::string m_Input;
  double m_HoldAt = -1.0;  // below 0: no hold
  bool m_Held = false;
};

}  // namespace

int main(int argc, char** argv) {
  bool fadeIn = false;
  bool frameClock = false;
  std::string level = q5::CLevelDemo::kLevelFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fade-in") == 0) {
      fadeIn = true;
    } else if (std::strcmp(argv[i], "--frame-clock") == 0) {
      frameClock = true;
    } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
      level = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--fade-in] [--frame-clock] [--level <level file>]\n", argv[0]);
      return 2;
    }
  }
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    std::unique_ptr<q5::CLevelDemoApplication> application;
    if (frameClock)
      application = std::make_unique<CFrameClockLevelDemo>();
    else
      application = std::make_unique<q5::CLevelDemoApplication>();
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
