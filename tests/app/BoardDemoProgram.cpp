// The demo level played with the demo board (tests/app/BoardDemoApplication.h), talking to a
// check over its standard streams:
// - out, every frame: "frame <ball x> <ball y> <board x> <half> <board width> <balls> <bricks>
//   <bounces> <brick x> <brick y>" (ball -1 -1 once no ball is in play; half is what the mouse
//   maps with: half the body's width plus the side margin; the brick is the first one that can
//   be destroyed, -1 -1 for none), then "lose" once the last ball has left the level;
// - out, whenever the level's bonus-icon column changes: "icons <count> <text of the lowest icon>"
//   ("-" for none or no text);
// - out, every frame once an effect went to a ball: "balls <diameter> <speed> <bonuses> <bonus x>
//   <bonus y> <brick x> <brick y>" (the first ball's diameter and speed, -1 without a ball; the
//   first bonus's place, -1 -1 for none; the last brick's place);
// - in: a line "giant" makes the board grow to its largest size (SetSizeState 4); a line
//   "effect <id> board|level|ball" applies that "Effects" id at once (ball: the first ball).
// "ready" is printed once the level runs. Arguments "--effect <id> board|level|ball <ms>"
// (repeatable) apply an effect once the level has run that many milliseconds.
//
// Runs in the game folder: cd data && ../build/release/tests/app/board_demo_program
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/StandaloneApplication.h"
#include "framework/base/TextConv.h"
#include "framework/graphics/Renderer.h"
#include "tests/app/BoardDemoApplication.h"

namespace {

// An effect the command line asks for, at a level time in milliseconds.
struct TimedEffect {
  std::string id;
  std::string target;
  float at = 0.0f;
  bool done = false;
};

class CBoardDemoProgram : public q5::test::CBoardDemoApplication {
 public:
  std::vector<TimedEffect> effects;

  bool Start() {
    if (!Open()) return false;
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    std::printf("ready\n");
    std::fflush(stdout);
    return true;
  }

 private:
  void BeforeStep() override {
    ReadCommands();
    for (TimedEffect& effect : effects)
      if (!effect.done && m_Time >= effect.at) {
        effect.done = true;
        Apply(effect.id, effect.target);
      }
    m_Time += kStepMs;
  }
  void AfterStep() override {
    Report();
    ReportIcons();
  }

  void Apply(const std::string& id, const std::string& target) {
    m_BallReport = m_BallReport || target == "ball";
    const bool applied = target == "ball" ? ApplyBallEffect(wz::misc::AnsiToWide(id))
                                          : ApplyEffect(wz::misc::AnsiToWide(id), target != "level");
    std::printf("effect %s %s\n", id.c_str(), applied ? "applied" : "refused");
    std::fflush(stdout);
  }

  void ReportIcons() {
    const q5::CBonusIconsPanel::IconList& icons = GetLevel()->GetBonusIconsPanel()->GetIcons();
    std::string text = "-";
    if (!icons.empty() && !icons.front()->GetText().empty()) text = wz::misc::WideToAnsi(icons.front()->GetText());
    const std::string line = "icons " + std::to_string(icons.size()) + " " + text;
    if (line == m_IconsLine) return;
    m_IconsLine = line;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  void ReadCommands() {
    char buffer[64];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n > 0) m_Input.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end = m_Input.find('\n'); end != std::string::npos; end = m_Input.find('\n')) {
      const std::string line = m_Input.substr(0, end);
      if (line == "giant" && GetBoard()) GetBoard()->SetSizeState(4, false);
      std::istringstream words(line);
      std::string command, id, target;
      if (words >> command >> id >> target && command == "effect") Apply(id, target);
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
    if (m_BallReport) {
      const q5::CBall* ball = level.GetBalls().empty() ? nullptr : level.GetBalls().front().get();
      wz::misc::Vector<float> bonus(-1.0f, -1.0f), brick(-1.0f, -1.0f);
      if (!level.GetBonuses().empty()) bonus = level.GetBonuses().front()->GetPos();
      if (!level.GetBricks().empty()) brick = level.GetBricks().back()->GetPos();
      std::printf("balls %.1f %.1f %d %.1f %.1f %.1f %.1f\n", ball ? ball->GetDiameter() : -1.0f,
                  ball ? ball->GetSpeed() : -1.0f, level.EnumBonuses(), bonus.X, bonus.Y, brick.X, brick.Y);
    }
    if (m_HadBall && level.GetBalls().empty() && !m_LoseReported) {
      m_LoseReported = true;
      std::printf("lose\n");
    }
    std::fflush(stdout);
  }

  std::string m_Input;
  std::string m_IconsLine;
  float m_Time = 0.0f;
  bool m_HadBall = false;
  bool m_LoseReported = false;
  bool m_BallReport = false;
};

}  // namespace

int main(int argc, char** argv) {
  using Program = CBoardDemoProgram;
  std::vector<TimedEffect> effects;
  for (int i = 1; i + 3 < argc && std::string(argv[i]) == "--effect"; i += 4) {
    TimedEffect effect;
    effect.id = argv[i + 1];
    effect.target = argv[i + 2];
    effect.at = static_cast<float>(std::atof(argv[i + 3]));
    effects.push_back(effect);
  }
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<Program>();
    application->effects = effects;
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
