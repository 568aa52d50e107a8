// The demo level played with the demo board (tests/app/BoardDemoApplication.h), talking to a
// check over its standard streams:
// - out, every frame: "frame <ball x> <ball y> <board x> <half> <board width> <balls> <bricks>
//   <bounces> <brick x> <brick y> <ms>" (ball -1 -1 once no ball is in play; half is what the
//   mouse maps with: half the body's width plus the side margin; the brick is the first one that
//   can be destroyed, -1 -1 for none; ms is the level's time, fixed steps that a slow machine
//   stretches, so checks wait on it rather than on the wall clock), then "lose" once the last
//   ball has left the level;
// - out, whenever the level's bonus-icon column changes: "icons <count> <text of the lowest icon>"
//   ("-" for none or no text);
// - out, every frame once an effect went to a ball: "balls <diameter> <speed> <bonuses> <bonus x>
//   <bonus y> <brick x> <brick y>" (the first ball's diameter and speed, -1 without a ball; the
//   first bonus's place, -1 -1 for none; the last brick's place);
// - out, every frame once the line "kinds" came in: "view <x offset> <y offset> <explosions>
//   <systems> <particles>" (the level's view translation, its explosion effects, its free particle
//   systems and their live particles), "balls <count> <x> <y> ..." (the balls in play) and "mines
//   <count> <x> <y> ..." (the mines in the level), "markers <count> <x> <y> ..." (the bricks with
//   a bomb marker);
// - in: a line "giant" makes the board grow to its largest size (SetSizeState 4); a line
//   "effect <id> board|level|ball" applies that "Effects" id at once (ball: the first ball); a line "balls <n>" adds copies
//   of the first ball, each heading elsewhere, until n balls are in play; a line "serve" puts a new
//   demo ball on the demo board when none is in play (a check whose board stood still may have
//   lost its ball); a line "text <words>"
//   shows the words as a floating text ("float_text_effect", yellow) centred at (400, 300), and
//   from then on every frame prints "float <count> <x> <y> <alpha> <width>" (the level's first
//   floating text: its left edge, top, alpha and drawn width; -1 -1 -1 -1 once none is left);
// - out, with "kinds" also "lasers <count> <x> <y> ..." (the laser bullets in the level) and
//   "plasmas <count> <x> <y> ..." (the plasma bullets in the level);
// - in: a line "hold" stops the level after the frame it is read in (no more steps, effects or
//   frame lines; the window keeps drawing that frame) and, once that frame has been drawn, prints
//   "held <ms>" (the level's time): a check takes its screenshot of exactly the last reported
//   frame however slow it is (with "--frame-clock" the game's timers stand still too); a line
//   "go" steps on;
// - in: a line "transform <id> <weapon id>" puts the weapon transformation of that "Effects" id,
//   for that weapon id, on the board (answered like "effect"); a line "bonus <id> <x> <y> <vy>"
//   drops a capsule of that bonus id falling at vy, and from then on every frame prints "capsule
//   <x> <y>" (the last one dropped; -1 -1 once it is caught or gone).
// "ready" is printed once the level runs. Arguments "--effect <id> board|level|ball <ms>" (repeatable)
// apply an effect once the level has run that many milliseconds; "--level <path>" plays that level
// file instead of "levels/demo.xml"; "--catch-demo <ms>" throws a gem ("img_demo_gem", 30 wide)
// from the top of the level every <ms>, moves the board (through the mouse path) under the lowest
// falling capsule or gem, shows the information panel's label above the level (at (112, 16),
// 800 x 60), and prints every frame "catch <score> <gems> <capsule x> <capsule y> <capsule vx>
// <capsule vy>" (the lowest capsule in flight, -1 -1 0 0 for none) and, once for each caught
// capsule, "caught <x> <y>" (level coordinates); "--report-bricks" prints every frame "bricks"
// followed by "<id> <x> <y> <angle in radians>" for each live brick; "--level-start" starts the
// level as the game does (its start effects bring the board and the held ball and build the level;
// no harness ball) and prints every frame "start <ms on the game timer> <stage> <board x> <board y>
// <ball x> <ball y> <ball speed>" (-1 for what is not there yet); the frame line's board values are
// -1 before the board comes. With it the game's timers run on a frame clock, 20 ms a frame like the
// physics, so a loaded machine slows the start down instead of skipping through it; "--frame-clock"
// puts them on that clock without the level start (effects, icons and blinking then keep step with
// the balls however slow the frames are).
//
// Runs in the game folder: cd data && ../build/release/tests/app/board_demo_program
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/StandaloneApplication.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/LabelWidget.h"
#include "game/objects/Gem.h"
#include "game/ui/InfoPanel.h"
#include "game/kinds/level/DetonationEffects.h"
#include "framework/graphics/Font.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/weapons/LaserBullet.h"
#include "game/kinds/weapons/PlasmaBullet.h"
#include "game/objects/FloatTextEffect.h"
#include "game/kinds/level/MineEffect.h"
#include "game/kinds/board/WeaponTransformEffect.h"
#include "tests/app/BoardDemoApplication.h"

namespace {

// An effect the command line asks for, at a level time in milliseconds.
struct TimedEffect {
  std::string id;
  std::string target;
  float at = 0.0f;
  bool done = false;
};

// The frame clock of "--level-start": milliseconds, advanced by each frame's step.
double g_FrameClockMs = 0.0;

class CBoardDemoProgram : public q5::test::CBoardDemoApplication {
 public:
  using q5::test::CBoardDemoApplication::CBoardDemoApplication;
  std::vector<TimedEffect> effects;
  std::string levelPath = "levels/demo.xml";
  float gemPeriod = 0.0f;  // the catch demo's; 0: off
  bool reportBricks = false;
  bool levelStart = false;

  bool Start() {
    if (!Open(levelPath, levelStart)) return false;
    if (gemPeriod > 0.0f) ShowInfoPanel();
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
    if (gemPeriod > 0.0f) {
      if (m_Time >= m_NextGem) {
        m_NextGem += gemPeriod;
        ThrowGem();
      }
      FollowFalling();
    }
    m_Time += kStepMs;
    g_FrameClockMs += kStepMs;
  }
  // A capsule is caught in the fetch and applied (and swept out) by the level's update.
  void AfterFetch() override {
    if (gemPeriod <= 0.0f) return;
    for (const q5::CBonusPtrT& bonus : GetLevel()->GetBonuses())
      if (bonus->IsCaught() && !bonus->IsDead()) {
        std::printf("caught %.1f %.1f\n", bonus->GetPos().X, bonus->GetPos().Y);
        std::fflush(stdout);
      }
  }
  // Held, only the commands are read: the level, its effects and the frame clock stand still.
  // "held" comes with the second held update, after the last stepped frame was drawn.
  void Update() override {
    if (!m_Held) {
      CBoardDemoApplication::Update();
      return;
    }
    wz::core::CApplication::Update();
    ReadCommands();
    if (m_Held && ++m_HeldUpdates == 2) {
      std::printf("held %.0f\n", m_Time);
      std::fflush(stdout);
    }
  }

  void AfterStep() override {
    if (m_ReportKinds) ReportKinds();
    Report();
    ReportIcons();
    if (gemPeriod > 0.0f) ReportCatches();
    if (reportBricks) ReportBricks();
    if (levelStart) ReportStart();
    if (m_TextReport) ReportText();
    if (m_Capsule) ReportCapsule();
  }

  void Transform(const std::string& id, const std::string& weapon) {
    q5::CEffectPtrT made = q5::CEffectsFactory::Instance().CreateAndLoadEffect(wz::misc::AnsiToWide(id));
    auto* transform = dynamic_cast<q5::CWeaponTransformEffect*>(made.get());
    if (transform) transform->SetWeaponEffectId(wz::misc::AnsiToWide(weapon));
    const bool applied = transform && GetBoard() && GetBoard()->AddBoardEffect(q5::CBoardEffectPtrT(transform));
    std::printf("effect %s %s\n", id.c_str(), applied ? "applied" : "refused");
    std::fflush(stdout);
  }

  void DropCapsule(const std::string& line) {
    std::istringstream words(line);
    std::string command, id;
    float x = 0.0f, y = 0.0f, vy = 0.0f;
    if (!(words >> command >> id >> x >> y >> vy)) return;
    m_Capsule = new q5::CBonus(GetLevel(), wz::misc::AnsiToWide(id), wz::misc::Vector<float>(x, y), vy);
    GetLevel()->AddBonus(m_Capsule);
  }

  void ReportCapsule() {
    if (m_Capsule->IsCaught() || m_Capsule->IsDead())
      std::printf("capsule -1 -1\n");
    else
      std::printf("capsule %.1f %.1f\n", m_Capsule->GetPos().X, m_Capsule->GetPos().Y);
    std::fflush(stdout);
  }

  void ReportStart() {
    q5::CLevel& level = *GetLevel();
    const wz::core::CTimer* game = wz::core::GetTimeManager()->GetTimer(L"game");
    const q5::CBoard* board = GetBoard();
    const q5::CBall* ball = level.GetBalls().empty() ? nullptr : level.GetBalls().front().get();
    std::printf("start %.0f %d %.1f %.1f %.1f %.1f %.1f\n", game ? game->GetTime() : -1.0f, level.GetCurrentStage(),
                board ? board->GetPos().X : -1.0f, board ? board->GetPos().Y : -1.0f, ball ? ball->GetPos().X : -1.0f,
                ball ? ball->GetPos().Y : -1.0f, ball ? ball->GetSpeed() : -1.0f);
    std::fflush(stdout);
  }

  void ShowText(const std::string& words) {
    m_TextReport = true;
    q5::ShowFloatText(*GetLevel(), wz::misc::AnsiToWide(words), wz::misc::Vector<float>(400.0f, 300.0f),
                      wz::graphics::Color(255, 255, 0, 255));
  }

  void ReportText() {
    int count = 0;
    const q5::CFloatTextEffect* first = nullptr;
    for (const q5::CEffectPtrT& effect : GetLevel()->GetEffects())
      if (auto* text = dynamic_cast<const q5::CFloatTextEffect*>(effect.get()); text && !text->IsFinished()) {
        ++count;
        if (!first) first = text;
      }
    if (first) {
      std::printf("float %d %.1f %.1f %d %d\n", count, first->GetPosition().X, first->GetPosition().Y,
                  first->GetColor().a, static_cast<int>(first->GetFont()->GetStringWidth(first->GetText())));
    } else {
      std::printf("float 0 -1 -1 -1 -1\n");
    }
  }

  void ReportBricks() {
    std::string line = "bricks";
    char buffer[96];
    for (const q5::CBrickPtrT& brick : GetLevel()->GetBricks()) {
      if (brick->IsDead()) continue;
      std::snprintf(buffer, sizeof buffer, " %.1f %.1f %.4f", brick->GetPos().X, brick->GetPos().Y, brick->GetAngle());
      line += " " + wz::misc::WideToAnsi(brick->GetId()) + buffer;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  // The information panel's label, above the level.
  void ShowInfoPanel() {
    wz::core::CResourceManager* resources = wz::core::GetResourceManager();
    wz::gui::CLabelWidgetPtrT label(new wz::gui::CLabelWidget(
        resources ? resources->GetFont(L"demo_font") : nullptr, L"", L"information_value", 0, 0));
    label->SetOffset(112.0f, 16.0f);
    label->SetSize(800.0f, 60.0f);
    label->SetMultiLine(true);
    GetWindow()->AddWidget(label);
    q5::CInfoPanel::SetWindow(GetWindow());
  }

  void ThrowGem() {
    const float x = 200.0f + static_cast<float>((m_Gems++ * 157) % 400);
    q5::CGemPtrT gem(new q5::CGem(L"img_demo_gem", 30.0f));
    gem->SetPos(x, 40.0f);
    gem->Restart(nullptr);
    gem->SetVelocity(0.0f, 0.0f);
    GetLevel()->AddGem(gem);
  }

  // The board goes under the lowest capsule or gem that falls above it, through the level's mouse
  // path (the mouse x that puts the board's centre there).
  void FollowFalling() {
    q5::CLevel& level = *GetLevel();
    if (!GetBoard()) return;
    const q5::CBoard& board = *GetBoard();
    float bestY = -1.0f;
    float bestX = -1.0f;
    auto consider = [&](const wz::misc::Vector<float>& p, const wz::misc::Vector<float>& v) {
      if (v.Y > 0.0f && p.Y < board.GetPos().Y && p.Y > bestY) {
        bestY = p.Y;
        bestX = p.X;
      }
    };
    for (const q5::CBonusPtrT& bonus : level.GetBonuses())
      if (!bonus->IsDead() && !bonus->IsCaught()) consider(bonus->GetPos(), bonus->GetVelocity());
    for (const q5::CGemPtrT& gem : level.GetGems())
      if (!gem->IsDead()) consider(gem->GetPos(), gem->GetVelocity());
    if (bestY < 0.0f) return;
    const float width = kLevelWidth;
    const float half = board.GetSize().X / 2.0f + board.GetSideMargin();
    const float span = width - 2.0f * half;
    if (!(span > 0.0f)) return;
    const float mouseX = (bestX - half) * width / span;
    level.OnMouseMove(wz::misc::Vector<int>(static_cast<int>(std::lround(mouseX)), 500));
  }

  void ReportCatches() {
    q5::CLevel& level = *GetLevel();
    const q5::CBonus* lowest = nullptr;
    for (const q5::CBonusPtrT& bonus : level.GetBonuses())
      if (!bonus->IsDead() && !bonus->IsCaught() && (!lowest || bonus->GetPos().Y > lowest->GetPos().Y))
        lowest = bonus.get();
    const q5::CPlayer& player = GetPlayer();
    if (lowest) {
      std::printf("catch %d %d %.1f %.1f %.1f %.1f\n", player.GetScore(), player.GetGems(), lowest->GetPos().X,
                  lowest->GetPos().Y, lowest->GetVelocity().X, lowest->GetVelocity().Y);
    } else {
      std::printf("catch %d %d -1 -1 0 0\n", player.GetScore(), player.GetGems());
    }
    std::fflush(stdout);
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
      if (line == "hold" && !m_Held) {
        m_Held = true;
        m_HeldUpdates = 0;
      }
      if (line == "go") m_Held = false;
      if (line.rfind("balls ", 0) == 0) AddBalls(std::atoi(line.c_str() + 6));
      if (line == "serve" && GetLevel()->EnumBalls() == 0) AddDemoBall();
      if (line == "kinds") m_ReportKinds = true;
      if (line.rfind("text ", 0) == 0) ShowText(line.substr(5));
      std::istringstream words(line);
      std::string command, id, target;
      if (words >> command >> id >> target && command == "effect") Apply(id, target);
      if (command == "transform") Transform(id, target);
      if (command == "bonus") DropCapsule(line);
      m_Input.erase(0, end + 1);
    }
  }

  void AddBalls(int count) {
    q5::CLevel& level = *GetLevel();
    for (int k = 1; level.EnumBalls() < count && !level.GetBalls().empty() && k < 16; ++k) {
      const q5::CBallPtrT copy = level.GetBalls().front()->Clone();
      copy->SetDirection(k % 2 ? -0.3f * k : 0.3f * k, -1.0f);
      level.AddBall(copy);
    }
  }

  // The view, the balls and the mines for the explosion kinds' check.
  void ReportKinds() {
    q5::CLevel& level = *GetLevel();
    int explosions = 0;
    std::string mines;
    int mineCount = 0;
    for (const q5::CEffectPtrT& effect : level.GetEffects()) {
      explosions += dynamic_cast<q5::CExplosionEffect*>(effect.get()) ? 1 : 0;
      if (auto* mine = dynamic_cast<q5::CMineSetterEffect::CMineEffect*>(effect.get())) {
        ++mineCount;
        char at[64];
        std::snprintf(at, sizeof at, " %.1f %.1f", mine->GetPos().X, mine->GetPos().Y);
        mines += at;
      }
    }
    int particles = 0;
    for (const auto& system : level.GetParticleSystems()) particles += system->GetParticleCount();
    std::printf("view %.2f %.2f %d %d %d\n", level.GetTransform().m[6], level.GetTransform().m[7], explosions,
                static_cast<int>(level.GetParticleSystems().size()), particles);
    std::printf("balls %d", level.EnumBalls());
    for (const q5::CBallPtrT& ball : level.GetBalls()) std::printf(" %.1f %.1f", ball->GetPos().X, ball->GetPos().Y);
    std::printf("\nmines %d%s\n", mineCount, mines.c_str());
    // The bricks that carry a bomb marker.
    std::string marked;
    int markerCount = 0;
    for (const q5::CBrickPtrT& brick : level.GetBricks()) {
      if (!brick->FindEffect(q5::CBrickDetonateEffect::kName)) continue;
      ++markerCount;
      char at[64];
      std::snprintf(at, sizeof at, " %.1f %.1f", brick->GetPos().X, brick->GetPos().Y);
      marked += at;
    }
    std::printf("markers %d%s\n", markerCount, marked.c_str());
    int lasers = 0;
    std::string places;
    for (const q5::CTriggerObjectPtrT& object : level.GetTriggerObjects())
      if (!object->IsDead() && dynamic_cast<const q5::CLaserBullet*>(object.get())) {
        ++lasers;
        char at[64];
        std::snprintf(at, sizeof at, " %.1f %.1f", object->GetPos().X, object->GetPos().Y);
        places += at;
      }
    std::printf("lasers %d%s\n", lasers, places.c_str());
    int plasmas = 0;
    places.clear();
    for (const q5::CTriggerObjectPtrT& object : level.GetTriggerObjects())
      if (!object->IsDead() && dynamic_cast<const q5::CPlasmaBullet*>(object.get())) {
        ++plasmas;
        char at[64];
        std::snprintf(at, sizeof at, " %.1f %.1f", object->GetPos().X, object->GetPos().Y);
        places += at;
      }
    std::printf("plasmas %d%s\n", plasmas, places.c_str());
  }

  void Report() {
    q5::CLevel& level = *GetLevel();
    const q5::CBoard* board = GetBoard();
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
    std::printf("frame %.1f %.1f %.1f %.1f %.1f %d %d %d %.1f %.1f %.0f\n", x, y, board ? board->GetPos().X : -1.0f,
                board ? board->GetSize().X / 2.0f + board->GetSideMargin() : -1.0f,
                board ? board->GetSize().X : -1.0f, level.EnumBalls(),
                level.EnumBricks(), GetBounces(), target.X, target.Y, m_Time);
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
  bool m_Held = false;
  int m_HeldUpdates = 0;
  bool m_ReportKinds = false;
  std::string m_IconsLine;
  float m_Time = 0.0f;
  float m_NextGem = 0.0f;
  int m_Gems = 0;
  bool m_HadBall = false;
  bool m_LoseReported = false;
  bool m_BallReport = false;
  bool m_TextReport = false;
  q5::CBonusPtrT m_Capsule;
};

}  // namespace

int main(int argc, char** argv) {
  using Program = CBoardDemoProgram;
  std::vector<TimedEffect> effects;
  std::string levelPath = "levels/demo.xml";
  float gemPeriod = 0.0f;
  bool reportBricks = false;
  bool levelStart = false;
  bool frameClock = false;
  for (int i = 1; i < argc;) {
    const std::string option = argv[i];
    if (option == "--effect" && i + 3 < argc) {
      TimedEffect effect;
      effect.id = argv[i + 1];
      effect.target = argv[i + 2];
      effect.at = static_cast<float>(std::atof(argv[i + 3]));
      effects.push_back(effect);
      i += 4;
    } else if (option == "--level" && i + 1 < argc) {
      levelPath = argv[i + 1];
      i += 2;
    } else if (option == "--level-start") {
      levelStart = true;
      ++i;
    } else if (option == "--frame-clock") {
      frameClock = true;
      ++i;
    } else if (option == "--report-bricks") {
      reportBricks = true;
      ++i;
    } else if (option == "--catch-demo" && i + 1 < argc) {
      gemPeriod = static_cast<float>(std::atof(argv[i + 1]));
      i += 2;
    } else {
      break;  // the rest is not ours
    }
  }
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = levelStart || frameClock ? std::make_unique<Program>([] { return g_FrameClockMs; })
                                                : std::make_unique<Program>();
    application->effects = effects;
    application->levelPath = levelPath;
    application->gemPeriod = gemPeriod;
    application->reportBricks = reportBricks;
    application->levelStart = levelStart;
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
      q5::CInfoPanel::SetWindow(nullptr);
      application->Close();
    }
    application.reset();
  }
  return exitCode;
}
