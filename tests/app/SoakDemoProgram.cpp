// The soak run: the levels of the shipped demo game ("properties/campaigns/000002.zcp") played in
// turn by a bot, headless, for a given time, on the real level, board, ball and bonus code
// (tests/app/BoardDemoApplication.h) in the framework's own frame loop (20 ms a frame, drawn).
//
// The bot steers the board under the lowest falling capsule, else a little beside the lowest ball
// (the side changes every few seconds, so the ball leaves the board at an angle and hits bricks),
// and holds the button down for the first quarter second of every half second (weapons fire,
// magnets pull, caught balls leave). Every 10 s of play a capsule of a bonus id drawn from the
// "Bonuses" table (seeded) falls over the board; a caught one applies itself, its Lua function
// running in a "main" script host with "scripts/bonuses.lua" and game.g_Level as in the game. A lost last ball is
// replaced; a finished level, or one played for the level time limit, gives way to the next.
//
// Each minute of wall time it prints "minute <n> elapsed <s> level <index>/<levels> bricks <left>
// balls <in play> rss <kB> frame mean <ms> max <ms> cpu max <ms> gap max <ms> loud <count>" (frame:
// from the start of a frame's pass to the end of its drawing, the presenting left out; cpu: the
// main thread's CPU time in that span; gap: between two frames' starts; loud: log records above
// level 10), and at the end "summary PASS|FAIL|UNJUDGED ..." (PASS: nothing logged above level 10,
// and no minute's RSS more than 5 % above the base: the RSS at the first minute once every level
// has been opened once, since a level's first opening may grow what the process keeps; FAIL: a
// loud record, a minute above the base, or a capture that heard nothing; UNJUDGED: nothing failed,
// but the run was too short to open every level, so it has no base and its memory could not be
// judged: "rss base none", and a line "memory not judged: <n> of <levels> levels opened"). Exit
// code 0 for PASS, 1 for FAIL, 2 when the game cannot start, 3 for UNJUDGED.
//
// Arguments: --minutes <n> (default 60), --seconds <n> (instead of minutes), --play-seconds <n>
// (the run also ends after that much play on the game's frame clock, whatever the machine's load),
// --level-minutes <n> (default 2, of play), --seed <n> (default 87), --campaign <path>.
// Runs in the game folder: cd data && ../build/release/tests/app/soak_demo_program
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bindings/framework/FrameworkBindings.h"
#include "bindings/game/GameBindings.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/graphics/Renderer.h"
#include "game/data/Campaign.h"
#include "game/objects/Bonus.h"
#include "game/objects/Brick.h"
#include "script/Lua.h"
#include "tests/app/BoardDemoApplication.h"
#include "tests/support/LogCapture.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double MsSince(SteadyClock::time_point from, SteadyClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The CPU time of the calling thread in milliseconds: a frame that took long on the wall clock but
// not here waited for the processor (another program on the same CPU), not for the game.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

// Resident set size in kB (the second field of /proc/self/statm, in pages); 0 when unreadable.
long ResidentKb() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  long size = 0;
  long resident = 0;
  const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
  std::fclose(statm);
  if (read != 2) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Options {
  double seconds = 3600.0;
  double playSeconds = 0.0;  // 0: the run ends on the wall clock only
  double levelSeconds = 120.0;
  unsigned seed = 87;
  std::string campaign = "properties/campaigns/000002.zcp";
};

// The game's timers run on this frame clock, 20 ms a frame like the physics.
double g_FrameClockMs = 0.0;

constexpr double kBonusPeriodMs = 10000.0;
constexpr double kAimSwitchMs = 3000.0;
// A finished level shows its end for this long before the next one opens.
constexpr double kFinishedShowMs = 3000.0;

class CSoakProgram : public q5::test::CBoardDemoApplication {
 public:
  CSoakProgram(const Options& options, wz::core::CStandaloneApplication& host)
      : q5::test::CBoardDemoApplication([] { return g_FrameClockMs; }),
        m_Options(options),
        m_Host(host),
        m_Random(options.seed) {}

  // The campaign's levels (each written to a file of its own in a private temporary folder), the
  // ids of the bonus table and the "main" script host. False with a line on stderr.
  bool Prepare() {
    char folder[] = "/tmp/q5-soak-XXXXXX";
    if (!mkdtemp(folder)) {
      std::fprintf(stderr, "soak: cannot make a temporary folder\n");
      return false;
    }
    m_Folder = folder;
    q5::le::CCampaign campaign;
    if (!campaign.Load(wz::misc::AnsiToWide(m_Options.campaign), false)) {
      std::fprintf(stderr, "soak: cannot read the campaign %s\n", m_Options.campaign.c_str());
      return false;
    }
    for (unsigned i = 0; i < campaign.EnumLevels(); ++i) {
      const std::wstring file = campaign.GetLevel(static_cast<int>(i))->GetFile();
      std::vector<char> entry;
      if (!campaign.ReadEntry(file, entry)) {
        std::fprintf(stderr, "soak: cannot read the level %ls of the campaign\n", file.c_str());
        return false;
      }
      const std::string path = m_Folder + "/level" + std::to_string(i) + ".xml";
      std::FILE* out = std::fopen(path.c_str(), "wb");
      const bool written = out && std::fwrite(entry.data(), 1, entry.size(), out) == entry.size();
      if (out && std::fclose(out) != 0) return false;
      if (!written) {
        std::fprintf(stderr, "soak: cannot write %s\n", path.c_str());
        return false;
      }
      m_Levels.push_back({path, wz::misc::WideToAnsi(file)});
    }
    if (m_Levels.empty()) {
      std::fprintf(stderr, "soak: the campaign has no level\n");
      return false;
    }
    if (const wz::core::CSettingsGroup* table = wz::core::GetAppSettings().GetChildRef(L"Bonuses"))
      for (const wz::core::SettingsGroupPtrT& child : table->GetChildren())
        if (child->GetId() == L"bonus" && !child->GetValue(L"id").empty()) m_BonusIds.push_back(child->GetValue(L"id"));
    if (m_BonusIds.empty()) {
      std::fprintf(stderr, "soak: the bonus table is empty\n");
      return false;
    }
    // "main" with the script tables the game gives it: the bonus functions apply their effects
    // through q5.g_EffectsFactory to the level that game.g_Level names.
    m_MainLua = std::make_unique<wz::lua::CLua>(L"main", false);
    wz::bindings::RegisterFrameworkBindings(*m_MainLua);
    q5::bindings::RegisterGameScriptInterface(*m_MainLua);
    m_MainLua->LoadScript(L"scripts/bonuses.lua");  // a failure is logged at level 30: a loud line
    // The harness reads no special objects; the game does.
    if (!GetSettings().LoadXml(L"properties/special_objects.xml")) {
      std::fprintf(stderr, "soak: properties/special_objects.xml did not load\n");
      return false;
    }
    return OpenLevel(0);
  }

  // The script's effects hold the game's timers: "main" goes before the application's clocks, as
  // in the game; then the level files.
  void Finish() {
    if (m_MainLua) q5::test::SetMainLevelGlobal(*m_MainLua, nullptr);
    Close();
    m_MainLua.reset();
    for (const LevelFile& level : m_Levels) std::remove(level.path.c_str());
    if (!m_Folder.empty()) rmdir(m_Folder.c_str());
  }

  bool Passed() const { return m_Passed; }
  // The run failed nothing but could not judge the memory (not every level was opened).
  bool Unjudged() const { return m_Unjudged; }

 private:
  struct LevelFile {
    std::string path;
    std::string name;
  };

  bool OpenLevel(std::size_t index) {
    q5::test::SetMainLevelGlobal(*m_MainLua, nullptr);
    Close();
    m_LevelIndex = index % m_Levels.size();
    m_LevelStartMs = g_FrameClockMs;
    m_FinishedAtMs = -1.0;
    ++m_LevelsOpened;
    m_Opened.resize(m_Levels.size());
    m_Opened[m_LevelIndex] = true;
    if (!Open(m_Levels[m_LevelIndex].path)) {
      std::fprintf(stderr, "soak: the level %s did not open\n", m_Levels[m_LevelIndex].name.c_str());
      return false;
    }
    q5::test::SetMainLevelGlobal(*m_MainLua, GetLevel());
    return true;
  }

  // A frame starts here, after the loop's wait: the window's events, the update, the drawing.
  void WaitForFrame() override {
    m_FrameStart = SteadyClock::now();
    m_FrameCpuStart = ThreadCpuMs();
    if (m_Frames > 0) m_MinuteGapMax = std::max(m_MinuteGapMax, MsSince(m_LastFrameStart, m_FrameStart));
    m_LastFrameStart = m_FrameStart;
    if (m_Frames == 0) m_RunStart = m_FrameStart;
    ++m_Frames;
  }

  void BeforeStep() override {
    q5::CLevel& level = *GetLevel();
    if (level.GetBalls().empty()) {
      AddDemoBall();
      ++m_BallsRelaunched;
    }
    if (g_FrameClockMs >= m_NextBonusMs) {
      m_NextBonusMs += kBonusPeriodMs;
      DropBonus();
    }
    if (g_FrameClockMs >= m_NextAimSwitchMs) {
      m_NextAimSwitchMs += kAimSwitchMs;
      m_AimSide = -m_AimSide;
    }
    Steer();
    g_FrameClockMs += kStepMs;
  }

  void AfterStep() override {
    if (!m_Dropped) return;
    if (m_Dropped->IsCaught()) {
      ++m_BonusesCaught;
      m_Dropped.reset();
    } else if (m_Dropped->IsDead()) {
      m_Dropped.reset();
    }
  }

  // The next level when this one is over: finished (its end shown for a while) or played for the
  // time limit.
  void NextLevelIfDone() {
    const q5::CLevel& level = *GetLevel();
    const double now = g_FrameClockMs;
    if (level.GetCurrentStage() >= q5::LevelStageLevelFinishedText && m_FinishedAtMs < 0.0) {
      m_FinishedAtMs = now;
      ++m_LevelsFinished;
    }
    const bool shown = m_FinishedAtMs >= 0.0 && now - m_FinishedAtMs >= kFinishedShowMs;
    const bool timedOut = now - m_LevelStartMs >= m_Options.levelSeconds * 1000.0;
    if (!shown && !timedOut) return;
    m_Dropped.reset();
    if (!OpenLevel(m_LevelIndex + 1)) {
      m_Passed = false;
      m_Failed = true;
      m_Host.RequestQuit();
    }
  }

  // A capsule of a random id of the table, straight over the board.
  void DropBonus() {
    q5::CBoard* board = GetBoard();
    if (!board) return;
    std::uniform_int_distribution<std::size_t> pick(0, m_BonusIds.size() - 1);
    const std::wstring& id = m_BonusIds[pick(m_Random)];
    m_Dropped = new q5::CBonus(GetLevel(), id,
                               wz::misc::Vector<float>(board->GetPos().X, board->GetPos().Y - 150.0f), 100.0f);
    GetLevel()->AddBonus(m_Dropped);
    ++m_BonusesDropped;
  }

  // The board under the lowest falling capsule, else beside the lowest ball by a quarter of its
  // width; the button held down for the first quarter second of every half second.
  void Steer() {
    q5::CLevel& level = *GetLevel();
    const q5::CBoard* board = GetBoard();
    if (!board) return;
    float bestY = -1.0f;
    float bestX = board->GetPos().X;
    for (const q5::CBonusPtrT& bonus : level.GetBonuses())
      if (!bonus->IsDead() && !bonus->IsCaught() && bonus->GetPos().Y > bestY) {
        bestY = bonus->GetPos().Y;
        bestX = bonus->GetPos().X;
      }
    if (bestY < 0.0f)
      for (const q5::CBallPtrT& ball : level.GetBalls())
        if (ball->GetPos().Y > bestY) {
          bestY = ball->GetPos().Y;
          bestX = ball->GetPos().X + m_AimSide * board->GetSize().X / 4.0f;
        }
    const float half = board->GetSize().X / 2.0f + board->GetSideMargin();
    const float span = kLevelWidth - 2.0f * half;
    if (span > 0.0f) {
      const int mouseX = static_cast<int>(std::lround((bestX - half) * kLevelWidth / span));
      level.OnMouseMove(wz::misc::Vector<int>(std::clamp(mouseX, 0, static_cast<int>(kLevelWidth)), 500));
    }
    const wz::misc::Vector<int> at(static_cast<int>(board->GetPos().X), static_cast<int>(board->GetPos().Y));
    if (m_Frames % 25 == 0) level.OnMouseDown(at, 0);
    if (m_Frames % 25 == 12) level.OnMouseUp(at, 0);
  }

  void Update() override {
    CBoardDemoApplication::Update();
    if (!m_Failed && GetLevel()) NextLevelIfDone();
  }

  // The frame ends with its drawing: its time counted, the minute's line when due, the end.
  void Draw(wz::graphics::CRenderer* renderer) override {
    CBoardDemoApplication::Draw(renderer);
    const SteadyClock::time_point end = SteadyClock::now();
    const double frameMs = MsSince(m_FrameStart, end);
    m_MinuteFrameSum += frameMs;
    m_MinuteFrameMax = std::max(m_MinuteFrameMax, frameMs);
    m_MinuteCpuMax = std::max(m_MinuteCpuMax, ThreadCpuMs() - m_FrameCpuStart);
    ++m_MinuteFrames;
    const double elapsed = MsSince(m_RunStart, end) / 1000.0;
    const bool over = elapsed >= m_Options.seconds ||
                      (m_Options.playSeconds > 0.0 && g_FrameClockMs >= m_Options.playSeconds * 1000.0);
    if (elapsed >= 60.0 * (m_Minute + 1) || over) ReportMinute(elapsed);
    if (over && !m_Failed) {
      Summarise(elapsed);
      m_Host.RequestQuit();
      m_Failed = true;  // no further report
    }
  }

  std::size_t LiveBricks() const {
    std::size_t live = 0;
    for (const q5::CBrickPtrT& brick : GetLevel()->GetBricks())
      if (!brick->IsDead()) ++live;
    return live;
  }

  void ReportMinute(double elapsed) {
    ++m_Minute;
    // A capture that hears nothing would count no loud record: the run cannot pass then.
    if (!m_Log.IsActive()) {
      if (!m_Deaf) std::printf("the log capture hears nothing from minute %d on\n", m_Minute);
      m_Deaf = true;
    }
    int loud = 0;
    for (const wz::test::CapturedRecord& record : m_Log.Records())
      if (record.level > 10) {
        ++loud;
        if (m_LoudShown < 20) {
          ++m_LoudShown;
          std::printf("loud %d %ls: %ls\n", record.level, record.channel.c_str(), record.text.c_str());
        }
      }
    m_Log.Clear();
    m_Loud += loud;
    const long rss = ResidentKb();
    if (m_FirstRss == 0 && std::count(m_Opened.begin(), m_Opened.end(), true) == static_cast<long>(m_Levels.size()))
      m_FirstRss = rss;
    m_RssMax = std::max(m_RssMax, rss);
    m_LastRss = rss;
    if (m_FirstRss > 0 && static_cast<double>(rss - m_FirstRss) > 0.05 * static_cast<double>(m_FirstRss))
      m_RssOut = true;
    const double mean = m_MinuteFrames > 0 ? m_MinuteFrameSum / m_MinuteFrames : 0.0;
    m_RunFrameMax = std::max(m_RunFrameMax, m_MinuteFrameMax);
    m_RunGapMax = std::max(m_RunGapMax, m_MinuteGapMax);
    m_RunCpuMax = std::max(m_RunCpuMax, m_MinuteCpuMax);
    std::printf("minute %d elapsed %.0f s level %zu/%zu bricks %zu balls %zu rss %ld kB frame mean %.2f ms max %.2f ms "
                "cpu max %.2f ms gap max %.1f ms loud %d\n",
                m_Minute, elapsed, m_LevelIndex + 1, m_Levels.size(), LiveBricks(), GetLevel()->GetBalls().size(), rss,
                mean, m_MinuteFrameMax, m_MinuteCpuMax, m_MinuteGapMax, loud);
    std::fflush(stdout);
    m_MinuteFrameSum = 0.0;
    m_MinuteFrameMax = 0.0;
    m_MinuteCpuMax = 0.0;
    m_MinuteGapMax = 0.0;
    m_MinuteFrames = 0;
  }

  void Summarise(double elapsed) {
    const bool failed = m_RssOut || m_Loud > 0 || m_Minute == 0 || m_Deaf;
    // Without a base the memory was never looked at: such a run neither passes nor fails.
    m_Unjudged = !failed && m_FirstRss == 0;
    m_Passed = !failed && !m_Unjudged;
    if (m_Unjudged)
      std::printf("memory not judged: %ld of %zu levels opened\n",
                  static_cast<long>(std::count(m_Opened.begin(), m_Opened.end(), true)), m_Levels.size());
    const double change =
        m_FirstRss > 0 ? 100.0 * static_cast<double>(m_LastRss - m_FirstRss) / static_cast<double>(m_FirstRss) : 0.0;
    std::printf("summary %s elapsed %.0f s frames %ld levels opened %d finished %d bonuses dropped %d caught %d "
                "balls relaunched %d rss base %s%ld kB last %ld kB (%+.1f %%) max %ld kB loud %d frame max %.2f ms "
                "cpu max %.2f ms gap max %.1f ms\n",
                m_Passed ? "PASS" : m_Unjudged ? "UNJUDGED" : "FAIL", elapsed, m_Frames, m_LevelsOpened,
                m_LevelsFinished, m_BonusesDropped, m_BonusesCaught, m_BallsRelaunched, m_FirstRss > 0 ? "" : "none ", m_FirstRss, m_LastRss, change, m_RssMax, m_Loud, m_RunFrameMax,
                m_RunCpuMax, m_RunGapMax);
    std::fflush(stdout);
  }

  Options m_Options;
  wz::core::CStandaloneApplication& m_Host;
  std::mt19937 m_Random;
  wz::test::LogCapture m_Log;
  std::string m_Folder;
  std::vector<LevelFile> m_Levels;
  std::vector<std::wstring> m_BonusIds;
  std::unique_ptr<wz::lua::CLua> m_MainLua;
  std::size_t m_LevelIndex = 0;
  q5::CBonusPtrT m_Dropped;

  double m_LevelStartMs = 0.0;
  double m_FinishedAtMs = -1.0;
  double m_NextBonusMs = kBonusPeriodMs;
  double m_NextAimSwitchMs = kAimSwitchMs;
  float m_AimSide = 1.0f;

  SteadyClock::time_point m_RunStart;
  SteadyClock::time_point m_FrameStart;
  SteadyClock::time_point m_LastFrameStart;
  double m_FrameCpuStart = 0.0;
  double m_MinuteCpuMax = 0.0;
  double m_RunCpuMax = 0.0;
  long m_Frames = 0;
  int m_Minute = 0;
  double m_MinuteFrameSum = 0.0;
  double m_MinuteFrameMax = 0.0;
  double m_MinuteGapMax = 0.0;
  long m_MinuteFrames = 0;
  double m_RunFrameMax = 0.0;
  double m_RunGapMax = 0.0;
  long m_FirstRss = 0;  // the base: the first minute's RSS once every level has been opened
  std::vector<bool> m_Opened;  // which levels have been opened
  long m_LastRss = 0;
  long m_RssMax = 0;
  bool m_RssOut = false;
  int m_Loud = 0;
  int m_LoudShown = 0;
  int m_LevelsOpened = 0;
  int m_LevelsFinished = 0;
  int m_BonusesDropped = 0;
  int m_BonusesCaught = 0;
  int m_BallsRelaunched = 0;
  bool m_Passed = false;
  bool m_Unjudged = false;
  bool m_Deaf = false;
  bool m_Failed = false;
};

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    const double value = std::strtod(argv[i + 1], &end);
    const bool number = end != argv[i + 1] && *end == '\0' && std::isfinite(value) && value > 0.0;
    if (option == "--campaign") {
      options.campaign = argv[i + 1];
    } else if (!number) {
      return false;
    } else if (option == "--minutes") {
      options.seconds = value * 60.0;
    } else if (option == "--seconds") {
      options.seconds = value;
    } else if (option == "--play-seconds") {
      options.playSeconds = value;
    } else if (option == "--level-minutes") {
      options.levelSeconds = value * 60.0;
    } else if (option == "--seed") {
      options.seed = static_cast<unsigned>(value);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: soak_demo_program [--minutes n | --seconds n] [--play-seconds n] [--level-minutes n] "
                 "[--seed n] [--campaign path]\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  int exitCode = 2;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(q5::test::CBoardDemoApplication::kStepMs);
    auto application = std::make_unique<CSoakProgram>(options, host);
    application->SetSystemIntegration(&host);
    if (!application->Init()) {
      std::fprintf(stderr, "soak: the application did not start\n");
    } else {
      using Program = q5::test::CBoardDemoApplication;
      application->GetRenderer()->SetSourceResolution(Program::kWidth, Program::kHeight);
      application->ChangeScreenMode(false, true, Program::kWidth, Program::kHeight);
      if (!host.GetWindowHandle()) {
        std::fprintf(stderr, "soak: no screen\n");
      } else if (application->Prepare()) {
        application->Run();
        exitCode = application->Passed() ? 0 : application->Unjudged() ? 3 : 1;
      }
      application->Finish();
    }
    application.reset();
  }
  return exitCode;
}
