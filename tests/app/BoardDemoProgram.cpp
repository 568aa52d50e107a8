// The demo level played with the demo board (tests/app/BoardDemoApplication.h), talking to a
// check over its standard streams:
// - out, every frame: "frame <ball x> <ball y> <board x> <half> <board width> <balls> <bricks>
//   <bounces> <brick x> <brick y>" (ball -1 -1 once no ball is in play; half is what the mouse
//   maps with: half the body's width plus the side margin; the brick is the first one that can
//   be destroyed, -1 -1 for none), then "lose" once the last ball has left the level;
// - in: a line "giant" makes the board grow to its largest size (SetSizeState 4).
// "ready" is printed once the level runs.
//
// Runs in the game folder: cd data && ../build/release/tests/app/board_demo_program
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "framework/app/StandaloneApplication.h"
#include "framework/graphics/Renderer.h"
#include "tests/app/BoardDemoApplication.h"

namespace {

class CBoardDemoProgram : public q5::test::CBoardDemoApplication {
 public:
  bool Start() {
    if (!Open()) return false;
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    std::printf("ready\n");
    std::fflush(stdout);
    return true;
  }

 private:
  void BeforeStep() override { ReadCommands(); }
  void AfterStep() override { Report(); }

  void ReadCommands() {
    char buffer[64];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n > 0) m_Input.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end = m_Input.find('\n'); end != std::string::npos; end = m_Input.find('\n')) {
      if (m_Input.compare(0, end, "giant") == 0 && GetBoard()) GetBoard()->SetSizeState(4, false);
      m_Input.erase(0, end + 1);
    }
  }

  void Report() {
    q5::CLevel& level = *GetLevel();
    const q5::CBoard& board = *GetBoard();
    float x = -1.0f, y = -1.0f;
    if (!level.GetBalls().empty()) {
      x = level.GetBalls().front()->GetPos().X;
      y = level.GetBalls().front()->GetPos().Y;
      m_HadBall = true;
    }
    wz::misc::Vector<float> target(-1.0f, -1.0f);
    for (const q5::CBrickPtrT& brick : level.GetBricks())
      if (!brick->IsDead() && !brick->HasFlag(q5::CBrick::FlagImmortal)) {
        target = brick->GetPos();
        break;
      }
    std::printf("frame %.1f %.1f %.1f %.1f %.1f %d %d %d %.1f %.1f\n", x, y, board.GetPos().X,
                board.GetSize().X / 2.0f + board.GetSideMargin(), board.GetSize().X, level.EnumBalls(),
                level.EnumBricks(), GetBounces(), target.X, target.Y);
    if (m_HadBall && level.GetBalls().empty() && !m_LoseReported) {
      m_LoseReported = true;
      std::printf("lose\n");
    }
    std::fflush(stdout);
  }

  std::string m_Input;
  bool m_HadBall = false;
  bool m_LoseReported = false;
};

}  // namespace

int main() {
  using Program = CBoardDemoProgram;
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<Program>();
    application->SetSystemIntegration(&host);
    if (!application->Init()) {
      std::fprintf(stderr, "board_demo_program: the application did not start\n");
      exitCode = 1;
    } else {
      application->GetRenderer()->SetSourceResolution(Program::kWidth, Program::kHeight);
      application->ChangeScreenMode(false, true, Program::kWidth, Program::kHeight);
      if (!host.GetWindowHandle() || !application->Start()) {
        std::fprintf(stderr, "board_demo_program: no screen, or the demo level did not open\n");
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
