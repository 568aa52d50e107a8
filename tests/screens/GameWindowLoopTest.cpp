// The game window's frame on the manual clock: the panels' slide and the level-start message, the
// fade, "game.update" once per second, the statistics, the level's end (record, next level,
// campaign won, play-test rating), the game's loss, and frames run again from inside the scripts.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/graphics/Renderer.h"
#include "game/data/MusicPlayer.h"
#include "game/data/RecordTable.h"
#include "game/data/Statistics.h"
#include "game/ui/BubbleHelpWindow.h"
#include "game/ui/GameApplication.h"
#include "tests/graphics/OffscreenHost.h"
#include "tests/screens/GameWindowScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// Runs the working folder elsewhere for the length of a test.
class LoopWorkingFolder {
 public:
  explicit LoopWorkingFolder(const std::filesystem::path& to) : m_Old(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~LoopWorkingFolder() { std::filesystem::current_path(m_Old); }

 private:
  std::filesystem::path m_Old;
};

// The window whose frame the scripts may run again (nested_frame()).
CGameWindow* g_LoopWindow = nullptr;

int NestedFrame(lua_State*) {
  if (g_LoopWindow) g_LoopWindow->DoUpdate();
  return 0;
}

// The scripts of "main" the window calls, each writing a line into the global `log`.
const char kLoopScripts[] =
    "log = ''\n"
    "nest = {}\n"
    "local function note(text, hook) log = log .. text .. ';' if nest[hook] then nested_frame() end end\n"
    "game_window = {}\n"
    "function game.update() note('update', 'update') end\n"
    "function game_window.start_game_menu_script(w) note('menu', 'menu') end\n"
    "function game_window.lose_game_script(w) note('lose', 'lose') end\n"
    "function game_window.win_game_script(w, name, gems, score)\n"
    "  note('win ' .. name .. ' ' .. gems .. ' ' .. score, 'win') end\n"
    "function game_window.level_rating(w) note('rating', 'rating') end\n"
    "function game_window.need_send_statistics(w) note('send', 'send') end\n"
    "function game_window.save_statistics() end\n";

class GameWindowLoop : public GameWindowScene {
 protected:
  void TearDown() override {
    SetGameApplication(nullptr);
    CStatistics::Instance().Clear();
    g_LoopWindow = nullptr;
    GameWindowScene::TearDown();
  }

  // The rig, a campaign of `levels` empty levels, the window, the scripts and a game started at
  // `index`. With `finishEffect` a won level stays in its finishing stages for `ballStop` ms;
  // without it a level ends on its third frame. `constants` are further Constants children,
  // `levelConstants` children of its "level", `layout` widgets beside the HUD, `settings`
  // attributes of "settings".
  void Begin(int levels) {
    Start("<level><finish_level_effect ball_stop_delay=\"" + std::to_string(static_cast<long long>(ballStop)) +
              "\" final_effect_main_delay=\"0\" final_effect_main_camp_delay=\"0\"/>" + levelConstants +
              "</level>" + constants,
          FullHudLayout() + layout, std::string(finishEffect ? "enable_finish_level_effect=\"true\" " : "") + settings);
    for (const wchar_t* sound : {L"slide", L"lost"}) ASSERT_TRUE(rig->MakeSound(sound));
    AddCampaign(levels);
    MakeWindow(false);
    g_LoopWindow = window.get();
    lua_register(lua->GetLuaState(), "nested_frame", &NestedFrame);
    ASSERT_TRUE(lua->Run(kLoopScripts));
    ASSERT_TRUE(window->InitGame(kSceneCampaignGuid, index, 0, 0, 3));
  }

  bool finishEffect = true;
  double ballStop = 1.0e9;
  int index = 0;
  std::string constants;
  std::string levelConstants;
  std::string layout;
  std::string settings;

  void Frame(double ms = 20.0) {
    rig->Advance(ms);
    window->DoUpdate();
  }


  wz::gui::CWidget* Widget(const wchar_t* id) { return window->GetWidget(id, false); }
};

// --- the start of a level: panels and message ---------------------------------------------------

TEST_F(GameWindowLoop, WithoutPanelsTheSlideEndsOnItsFirstFrame) {
  Begin(2);
  const int expected[] = {1, 2, 3, 3};
  for (int state : expected) {
    Frame();
    EXPECT_EQ(window->GetBeginState(), state);
  }
}

TEST_F(GameWindowLoop, PanelsWaitAtTheirStartSlideInAndPlayTheirSoundOnce) {
  levelConstants = "<begin_info text=\"Level %i\"/>";
  constants =
      "<info_panels_creation>"
      "<panel before_move_delay=\"100\" move_time=\"0\" start_offset_vector=\"0 -50\"><widget id=\"panel_a\"/></panel>"
      "<panel before_move_delay=\"0\" move_time=\"200\" start_offset_vector=\"-100 0\"><widget id=\"panel_b\"/></panel>"
      "<panel before_move_delay=\"50\" move_time=\"100\" start_offset_vector=\"0 80\"><widget id=\"panel_c\"/></panel>"
      "</info_panels_creation>"
      "<sound balance_deflection=\"0.5\"><info_panel_start_move sound_name=\"slide\"/></sound>";
  index = 1;
  layout =
        "<label_widget id=\"information_value\" abs_pos=\"true\" x=\"400\" y=\"700\" width=\"200\" height=\"20\"/>"
        "<label_widget id=\"panel_a\" abs_pos=\"true\" x=\"500\" y=\"50\" width=\"10\" height=\"10\"/>"
        "<label_widget id=\"panel_b\" abs_pos=\"true\" x=\"600\" y=\"300\" width=\"10\" height=\"10\"/>"
        "<label_widget id=\"panel_c\" abs_pos=\"true\" x=\"700\" y=\"400\" width=\"10\" height=\"10\"/>";
  Begin(3);
  ASSERT_EQ(window->GetInfoPanels().size(), 3u);

  const auto at = [&](const wchar_t* id) {
    const wz::misc::Vector<float>& p = Widget(id)->GetOffset();
    return std::to_string(static_cast<int>(p.X)) + "," + std::to_string(static_cast<int>(p.Y));
  };
  Frame(0.0);  // state 0 -> 1
  Frame(0.0);  // state 1 at t 0: the panels go to their start
  EXPECT_EQ(window->GetBeginState(), 1);
  EXPECT_EQ(at(L"panel_a"), "500,0");
  EXPECT_EQ(at(L"panel_b"), "500,300");
  EXPECT_EQ(at(L"panel_c"), "700,480");
  EXPECT_EQ(LabelText(*window, L"information_value"), L"");
  const int plays = Plays();
  Frame(20.0);  // t passes 0: the message, the slide's clock from 0
  EXPECT_EQ(window->GetBeginState(), 2);
  EXPECT_EQ(LabelText(*window, L"information_value"), L"Level 2");

  const struct {
    double ms;  // moved on, then one frame
    const char* a;
    const char* b;
    const char* c;
    int state;
    int sounds;
  } steps[] = {
      {40.0, "500,0", "520,300", "700,480", 2, 1},    // b slides, c waits
      {60.0, "500,0", "550,300", "700,440", 2, 2},    // t 100: a still waits, c halfway
      {20.0, "500,50", "560,300", "700,424", 2, 2},   // t 120: a done the frame after its delay
      {40.0, "500,50", "580,300", "700,400", 2, 2},   // t 160: c done
      {60.0, "500,50", "600,300", "700,400", 3, 2},   // t 220: b done, all done
  };
  for (const auto& s : steps) {
    Frame(s.ms);
    EXPECT_EQ(at(L"panel_a"), s.a) << s.ms;
    EXPECT_EQ(at(L"panel_b"), s.b) << s.ms;
    EXPECT_EQ(at(L"panel_c"), s.c) << s.ms;
    EXPECT_EQ(window->GetBeginState(), s.state) << s.ms;
    EXPECT_EQ(Plays() - plays, s.sounds) << s.ms;
  }
}

TEST_F(GameWindowLoop, ARequestedMenuOpensOnTheNextFrameOnce) {
  Begin(2);
  Frame();
  window->ShowOptionsOnNextUpdate();
  EXPECT_EQ(Log(), "");
  Frame();
  Frame();
  EXPECT_EQ(Log(), "menu;");
  EXPECT_FALSE(window->IsStartMenuRequested());
  EXPECT_TRUE(window->IsPaused());
  EXPECT_EQ(GameTimer()->GetPauseCount(), 1);
}

// --- the fade --------------------------------------------------------------------------------------

TEST_F(GameWindowLoop, FadesInAndOutOverTheFadeTime) {
  const struct {
    const char* delay;
    std::vector<std::pair<double, float>> in;  // (ms moved on, alpha after the frame)
  } cases[] = {
      {"5000", {{20.0, 255.0f}, {2500.0, 127.5f}, {2500.0, 0.0f}}},
      {"0", {{20.0, 255.0f}, {0.0, 255.0f}}},  // no time: divided by 1, not by 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay);
    levelConstants = std::string("<lighting_delay go_to_light_delay=\"") + c.delay + "\"/>";
    Begin(2);
    EXPECT_EQ(window->GetFadeState(), CGameWindow::FadeInRequested);
    for (const auto& [ms, alpha] : c.in) {
      Frame(ms);
      EXPECT_EQ(window->GetFadeState(), CGameWindow::FadeIn) << ms;
      EXPECT_FLOAT_EQ(window->GetFadeAlpha(), alpha) << ms;
    }
    Frame(1.0);  // past the fade time
    EXPECT_EQ(window->GetFadeState(), CGameWindow::FadeClear);
    EXPECT_EQ(window->GetFadeAlpha(), 0.0f);

    window->StartFadeOut();
    Frame(20.0);
    EXPECT_EQ(window->GetFadeState(), CGameWindow::FadeOut);
    EXPECT_EQ(window->GetFadeAlpha(), 0.0f);
    if (window->GetFadeTime() > 0.0f) {
      Frame(2500.0);
      EXPECT_FLOAT_EQ(window->GetFadeAlpha(), 127.5f);
      Frame(2500.0);
      EXPECT_EQ(window->GetFadeState(), CGameWindow::FadeOut);
    }
    Frame(1.0);
    EXPECT_EQ(window->GetFadeState(), CGameWindow::FadeDark);
    EXPECT_EQ(window->GetFadeAlpha(), 255.0f);
    TearDown();
  }
}

// --- once a second ---------------------------------------------------------------------------------

TEST_F(GameWindowLoop, GameUpdateRunsOncePerGameSecondAndNeverWhilePaused) {
  // The first level ends 2500 ms after it was won (its third frame), then fades out in 100 ms.
  levelConstants = "<lighting_delay go_to_light_delay=\"100\"/>";
  ballStop = 2500.0;
  Begin(2);
  std::vector<std::pair<int, float>> calls;  // (level index, game clock) at each call
  std::size_t seen = 0;
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      Frame(100.0);
      const std::string log = Log();
      std::size_t count = 0;
      for (std::size_t at = log.find("update"); at != std::string::npos; at = log.find("update", at + 1)) ++count;
      for (; seen < count; ++seen) calls.emplace_back(window->GetLevelIndex(), window->GetGameClock()->GetTime());
    }
  };
  frames(15);  // 1.5 s
  ASSERT_EQ(calls.size(), 1u);
  window->PauseGame(true);
  frames(30);  // 3 s of frames, no game time
  EXPECT_EQ(calls.size(), 1u);
  window->PauseGame(false);
  frames(40);  // the first level ends, the second starts from a clock at 0
  ASSERT_EQ(window->GetLevelIndex(), 1);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].first, 0);
  EXPECT_GE(calls[0].second, 1000.0f);
  EXPECT_LT(calls[0].second, 1100.0f);
  EXPECT_EQ(calls[1].first, 0);
  EXPECT_GE(calls[1].second, 2000.0f);
  // The second level's first call comes once its clock passes 1000 ms, not at once.
  std::size_t first = 0;
  while (first < calls.size() && calls[first].first == 0) ++first;
  ASSERT_LT(first, calls.size());
  EXPECT_GE(calls[first].second, 1000.0f);
  EXPECT_LT(calls[first].second, 1100.0f);
}

TEST_F(GameWindowLoop, AFrameRunFromGameUpdateDoesNotCallItAgain) {
  Begin(2);
  ASSERT_TRUE(lua->Run("nest['update'] = true"));
  for (int i = 0; i < 25; ++i) Frame(100.0);
  EXPECT_EQ(Log(), "update;update;");
}

// --- the music -----------------------------------------------------------------------------------

TEST_F(GameWindowLoop, TheFrameKeepsTheLevelMusicPlaying) {
  wz::test::TempFolder work;
  LoopWorkingFolder inside(work.Path());
  std::filesystem::create_directories(work.Path() / "music" / "demo");
  {
    // A fake sound file of the test module: "FAKE", the rate, the length in bytes.
    std::ofstream track(work / "music/demo/a.ogg", std::ios::binary);
    const unsigned char bytes[16] = {'F', 'A', 'K', 'E', 0x22, 0x56, 0, 0, 0x10, 0x0B, 0x05, 0, 0, 0, 0, 0};
    track.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  constants = "<music group_name=\"music\"><setting id=\"demo\"><folder folder_name=\"demo\"/></setting></music>";
  Begin(2);
  CMusicPlayer& music = CMusicPlayer::Instance();
  music.Play(L"demo");
  const unsigned first = music.GetHandle();
  ASSERT_NE(first, 0u);
  Frame();
  EXPECT_EQ(music.GetHandle(), first);
  // Stopped from outside: the next frame starts the group again.
  rig->audio->Stop(first, 0.0f);
  rig->audio->Update();
  Frame();
  EXPECT_NE(music.GetHandle(), first);
  EXPECT_NE(music.GetHandle(), 0u);
  EXPECT_EQ(music.GetHistory().back(), L"music\\demo\\a.ogg");
  music.StopWithoutSlide();
}

// --- the gem hint ---------------------------------------------------------------------------------

TEST_F(GameWindowLoop, TheFirstLifeBoughtWithGemsShowsItsHintOnceTheSoundEnds) {
  constants = "<bubble_help><actions><action name=\"gem_to_live\"/></actions></bubble_help>"
              "<live><sounds life_for_gems=\"gemlife\"/></live>";
  layout = "<label_widget id=\"lives_label\" abs_pos=\"true\" x=\"100\" y=\"100\" width=\"60\" height=\"40\"/>";
  Begin(2);
  ASSERT_TRUE(rig->MakeSound(L"gemlife"));
  wz::core::SettingsGroupPtrT hint(new wz::core::CSettingsGroup(L"window"));
  hint->AddAttribute(L"id", L"q5_gem_to_live_info_window");
  rig->GetSettings().GetChildRef(L"GUI")->AddChild(hint);
  wz::test::TempFolder folder;
  CProfileManager& profiles = CProfileManager::Instance();
  profiles.SetFolder(folder.Wide(""));
  profiles.LoadBubbleHelpActions();
  CProfile* profile = profiles.CreateProfile(L"Ann", true);
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(profile->IsShow());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    window->StartGemToLifeEffect(0);
    Frame();
    EXPECT_EQ(window->GetChildWindow(), nullptr);  // not while the sound plays
    // The sound ends.
    for (auto& entry : rig->fake->channels) entry.second.active = 0;
    rig->audio->Update();  // it stops
    rig->audio->Update();  // and goes
    Frame();
    auto* bubble = dynamic_cast<CBubbleHelpWindow*>(window->GetChildWindow());
    if (round == 0) {
      ASSERT_NE(bubble, nullptr);
      EXPECT_EQ(bubble->GetTarget().X, 130.0f);
      EXPECT_EQ(bubble->GetTarget().Y, 120.0f);
      EXPECT_EQ(bubble->GetTargetSize().X, 60.0f);
      EXPECT_EQ(bubble->GetTargetSize().Y, 40.0f);
      EXPECT_TRUE(profile->HasAction(L"gem_to_live"));
      window->RemoveChildWindow();
    } else {
      EXPECT_EQ(bubble, nullptr);  // shown once per profile
    }
  }
}

// --- losing ----------------------------------------------------------------------------------------

class GameWindowLoopEnd : public GameWindowLoop {
 protected:
  void SetUp() override { CProfileManager::Instance().SetFolder(folder.Wide("")); }
  void PlayTest(bool on) {
    application = std::make_unique<SceneGameApplication>(on);
    SetGameApplication(application.get());
  }
  const DifficultyLevelInfo* Normal() {
    CProfile* profile = CProfileManager::Instance().GetCurrentProfile();
    CampaignInfo* info = profile ? profile->GetCampaign(L"7") : nullptr;
    return info ? info->GetDifficultyLevel(L"Normal") : nullptr;
  }
  void TearDown() override {
    GameWindowLoop::TearDown();
    application.reset();
  }
  wz::test::TempFolder folder;
  std::unique_ptr<SceneGameApplication> application;
};

TEST_F(GameWindowLoopEnd, LivesBelowZeroLoseTheGameOnce) {
  CProfileManager::Instance().CreateProfile(L"Ann", true);
  PlayTest(true);
  constants = "<campaign><sounds lose=\"lost\"/></campaign>";
  Begin(3);
  for (int i = 0; i < 5; ++i) Frame();
  window->GetPlayer().SetLives(0);
  Frame();
  EXPECT_EQ(Log(), "");  // no lives left is not yet lost
  EXPECT_FALSE(window->IsEndOfGameLatched());
  const int plays = Plays();
  window->GetPlayer().SetLives(-1);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(Log(), "lose;");
  EXPECT_EQ(Plays() - plays, 1);
  EXPECT_TRUE(window->IsEndOfGameLatched());
  EXPECT_TRUE(window->IsPaused());
  EXPECT_EQ(GameTimer()->GetPauseCount(), 1);
  ASSERT_NE(CStatistics::Instance().GetCurrentRecord(), nullptr);
  EXPECT_EQ(CStatistics::Instance().GetCurrentRecord()->StopReason, CStatistics::LostAllLives);
  ASSERT_NE(Normal(), nullptr);
  EXPECT_EQ(Normal()->LifesCount, -1);
  // Not a won campaign: the last game stays for a later load.
  EXPECT_EQ(CProfileManager::Instance().GetCurrentProfile()->GetLastPlayedCampaignId(), L"7");
}

TEST_F(GameWindowLoopEnd, AFrameRunFromTheLossOrWinScriptDoesNotEndTheGameAgain) {
  const struct {
    const char* hook;
    bool lose;
    const char* log;
  } cases[] = {{"lose", true, "lose;"}, {"win", false, "win  0 0;"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hook);
    finishEffect = false;
    Begin(1);
    ASSERT_TRUE(lua->Run(std::string("nest['") + c.hook + "'] = true"));
    if (c.lose) {
      window->GetPlayer().SetLives(-1);
    }
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(GameTimer()->GetPauseCount(), 1);
    TearDown();
  }
}

// --- the level's end ------------------------------------------------------------------------------

TEST_F(GameWindowLoopEnd, ACompletedLevelRecordsTheScoreAndStartsTheNext) {
  CProfileManager::Instance().CreateProfile(L"Ann", true);
  std::filesystem::create_directories(folder.Path() / "saves");
  CRecordTable::Instance().SetFolder(folder.Path().wstring());
  CRecordTable::Instance().ClearTable(L"Local", L"Normal");
  PlayTest(false);
  finishEffect = false;
  Begin(3);
  CStatistics::Instance().AddRecord(&window->GetPlayer());
  window->GetPlayer().SetScore(700);
  window->GetPlayer().SetGems(4, false);
  le::CCampaign* campaign = le::CCampaigns::Instance().GetCampaignByGUID(kSceneCampaignGuid);
  for (int i = 0; i < 50 && window->GetLevelIndex() == 0; ++i) Frame();
  ASSERT_EQ(window->GetLevelIndex(), 1);
  EXPECT_EQ(CStatistics::Instance().GetCurrentRecord()->StopReason, CStatistics::LevelComplete);
  EXPECT_EQ(CRecordTable::Instance().GetLastRecordPos(L"Local", L"Normal"), 1);
  auto first = CRecordTable::Instance().GetRecords(L"Local", L"Normal");
  ASSERT_FALSE(first.IsEnd());
  EXPECT_EQ(first.Get().Name, L"Ann");
  EXPECT_EQ(first.Get().Score, 700);
  EXPECT_EQ(first.Get().Gems, 4);
  EXPECT_EQ(first.Get().CampName, campaign->GetId());
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "saves" / "records.xml"));
  EXPECT_FALSE(campaign->GetLevel(0)->IsLoaded());  // the campaign's cache was dropped
  EXPECT_EQ(window->GetLevel().GetCurrentStage(), LevelStageStartNewLevel);
  EXPECT_EQ(window->GetFadeState(), CGameWindow::FadeInRequested);
  EXPECT_EQ(window->GetBeginState(), 0);
  EXPECT_EQ(window->GetGameClock()->GetTime(), 0.0f);
  EXPECT_EQ(LabelText(*window, L"level_value"), L"2");
  ASSERT_NE(Normal(), nullptr);
  EXPECT_EQ(Normal()->CurrentLevel, 1);
  EXPECT_FALSE(window->IsPaused());
  EXPECT_EQ(Log(), "");

  // A score that enters no list adds no record.
  CRecordTable::Instance().ClearTable(L"Local", L"Normal");
  window->GetPlayer().SetScore(0);
  for (int i = 0; i < 50 && window->GetLevelIndex() == 1; ++i) Frame();
  ASSERT_EQ(window->GetLevelIndex(), 2);
  EXPECT_EQ(CRecordTable::Instance().GetLastRecordPos(L"Local", L"Normal"), -1);
}

TEST_F(GameWindowLoopEnd, AWarpGivesItsStopReason) {
  const struct {
    bool warp;
    int reason;
  } cases[] = {{true, CStatistics::LevelCompleteWarpLevel}, {false, CStatistics::LevelComplete}};
  for (const auto& c : cases) {
    finishEffect = false;
    Begin(3);
    CStatistics::Instance().Clear();
    CStatistics::Instance().AddRecord(&window->GetPlayer());
    if (c.warp) window->GetLevel().SetComplete();
    for (int i = 0; i < 50 && window->GetLevelIndex() == 0; ++i) Frame();
    ASSERT_EQ(window->GetLevelIndex(), 1) << c.warp;
    EXPECT_EQ(CStatistics::Instance().GetCurrentRecord()->StopReason, c.reason) << c.warp;
    TearDown();
  }
}

TEST_F(GameWindowLoopEnd, TheLastLevelWinsTheCampaignWithOrWithoutAProfile) {
  const struct {
    const wchar_t* profile;
    const char* log;
  } cases[] = {{L"Ann", "win Ann 5 900;"}, {nullptr, "win  5 900;"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    CProfileManager::Instance().SetFolder(folder.Wide(""));
    if (c.profile) CProfileManager::Instance().CreateProfile(c.profile, true);
    finishEffect = false;
    index = 1;
    Begin(2);
    window->GetPlayer().SetScore(900);
    window->GetPlayer().SetGems(5, false);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(Log(), c.log);
    EXPECT_TRUE(window->IsEndOfGameLatched());
    EXPECT_TRUE(window->IsPaused());
    EXPECT_EQ(window->GetLevelIndex(), 2);
    if (c.profile) {
      EXPECT_EQ(CProfileManager::Instance().GetCurrentProfile()->GetLastPlayedCampaignId(), L"");
    }
    TearDown();
  }
}

TEST_F(GameWindowLoopEnd, APlayTestRatesTheLevelAndOffersTheStatisticsEveryPeriod) {
  const struct {
    const char* settings;
    int unsent;
    const char* log;
    int period;
  } cases[] = {
      {"max_count_no_sended_records=\"20\"", 40, "rating;send;", 20},
      {"max_count_no_sended_records=\"20\"", 0, "rating;", 20},
      {"max_count_no_sended_records=\"20\"", 30, "rating;", 20},
      {"", 20, "rating;send;", 20},
      {"max_count_no_sended_records=\"0\"", 40, "rating;send;", 20},  // 0 would divide by zero
      {"max_count_no_sended_records=\"7\"", 14, "rating;send;", 7},
      // Refused or below 1: the default.
      {"max_count_no_sended_records=\"2147483648\"", 40, "rating;send;", 20},
      {"max_count_no_sended_records=\"-2147483648\"", 40, "rating;send;", 20},
      {"max_count_no_sended_records=\"1e38\"", 40, "rating;send;", 20},
      {"max_count_no_sended_records=\"nan\"", 40, "rating;send;", 20},
      {"max_count_no_sended_records=\"\"", 40, "rating;send;", 20},
      {"max_count_no_sended_records=\"2147483647\"", 40, "rating;", 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " " + std::to_string(c.unsent));
    wz::test::TempFolder work;
    LoopWorkingFolder inside(work.Path());
    {
      std::ofstream stat(work / "stat.txt", std::ios::binary);
      for (int i = 0; i < c.unsent + 2; ++i) stat << "line\n";
    }
    PlayTest(true);
    wz::test::LogCapture log;
    finishEffect = false;
    index = 9;
    settings = c.settings;
    Begin(12);
    for (int i = 0; i < 50 && window->GetLevelIndex() == 9; ++i) Frame();
    ASSERT_EQ(window->GetLevelIndex(), 10);
    EXPECT_EQ(Log(), c.log);
    EXPECT_FALSE(window->IsEndOfGameLatched());
    EXPECT_FALSE(window->IsPaused());
    EXPECT_EQ(GameTimer()->GetPauseCount(), 0);
    EXPECT_TRUE(log.Contains(L"core", 10, L"count_no_sended = " + std::to_wstring(c.unsent)));
    EXPECT_TRUE(log.Contains(L"core", 10, L"max_count_no_sended_records = " + std::to_wstring(c.period)));
    // The level's record went to the scripts; the new level has its own.
    ASSERT_EQ(CStatistics::Instance().GetRecordList().size(), 1u);
    EXPECT_EQ(CStatistics::Instance().GetCurrentRecord()->LevelNumber, 10u);
    TearDown();
  }
}

TEST_F(GameWindowLoopEnd, AFrameRunFromTheRatingDoesNotRateAgain) {
  PlayTest(true);
  finishEffect = false;
  Begin(3);
  ASSERT_TRUE(lua->Run("nest['rating'] = true"));
  for (int i = 0; i < 50 && window->GetLevelIndex() == 0; ++i) Frame();
  EXPECT_EQ(window->GetLevelIndex(), 1);
  EXPECT_EQ(Log(), "rating;");
  EXPECT_EQ(GameTimer()->GetPauseCount(), 0);
}

TEST_F(GameWindowLoopEnd, TheStatisticsFollowThePlayer) {
  PlayTest(true);
  Begin(3);
  window->GetPlayer().SetLives(2);
  window->GetPlayer().SetScore(55);
  window->GetPlayer().SetGems(6, false);
  Frame(2500.0);
  const CStatistics::Record* record = CStatistics::Instance().GetCurrentRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->LevelTime, 2);
  EXPECT_EQ(record->LivesEnd, 2u);
  EXPECT_EQ(record->ScoresEnd, 55u);
  EXPECT_EQ(record->GemsEnd, 6u);
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// --- the window's constants at their extremes -------------------------------------------------------

// Every number the window reads from the constants at 1e38, -1e38, 2^31, NaN, infinity, empty and
// absent: each is read or refused (logged, a default or 0 in its place), and three hundred frames
// with a gem's flight and the panels' slide run and draw with every place finite.
TEST_F(GameWindowLoop, ExtremeConstantsAreReadOrRefusedAndTheFramesRun) {
  const float kAbsent = -7.0f;  // the case's value is not written at all
  const struct {
    const char* text;
    float number;  // what a reader that accepts it takes; NaN when it must be refused
  } values[] = {
      {"1e38", 1e38f},       {"-1e38", -1e38f},           {"2147483648", 2147483648.0f},
      {"nan", std::nanf("")}, {"inf", std::nanf("")},      {"-inf", std::nanf("")},
      {"", std::nanf("")},   {nullptr, kAbsent},
  };
  wz::test::OffscreenHost screen(1024, 768);
  wz::graphics::CRenderer renderer(&screen);
  ASSERT_TRUE(renderer.InitWindow(false, true, 1024, 768));
  renderer.SetSourceResolution(1024, 768);
  for (const auto& v : values) {
    const std::string text = v.text ? v.text : "(absent)";
    SCOPED_TRACE(text);
    const auto attribute = [&v](const char* name) {
      return v.text ? std::string(" ") + name + "=\"" + v.text + "\"" : std::string();
    };
    const auto vector = [&v](const char* name) {
      return v.text ? std::string(" ") + name + "=\"" + v.text + " " + v.text + "\"" : std::string();
    };
    levelConstants = "<lighting_delay" + attribute("go_to_light_delay") + "/><info_panel" +
                     attribute("live_to_gem_effect_speed") + "/>";
    constants = "<info_panels_creation><panel" + attribute("before_move_delay") + attribute("move_time") +
                vector("start_offset_vector") + "><widget id=\"score_value\"/></panel></info_panels_creation>";
    wz::test::LogCapture log;
    Begin(2);
    const bool accepted = !std::isnan(v.number);
    const bool present = v.number != kAbsent;
    // The fade time: the number, 0 when refused, 5000 when absent.
    EXPECT_EQ(window->GetFadeTime(), !present ? 5000.0f : accepted ? v.number : 0.0f);
    // The flight speed: a positive number, else the default 40 (a speed of 0 or below never arrives).
    EXPECT_EQ(window->GetFlightSpeed(), present && accepted && v.number > 0.0f ? v.number : 40.0f);
    ASSERT_EQ(window->GetInfoPanels().size(), 1u);
    const CGameWindow::InfoPanelSlide& panel = window->GetInfoPanels()[0];
    const float read = present && accepted ? v.number : 0.0f;
    EXPECT_EQ(panel.beforeMoveDelay, read);
    EXPECT_EQ(panel.moveTime, read);
    EXPECT_EQ(panel.startOffset.X, read);
    EXPECT_EQ(panel.startOffset.Y, read);
    if (present && !accepted && *v.text) { EXPECT_TRUE(log.ContainsText(L"live_to_gem_effect_speed")); }
    const int lives = window->GetPlayer().GetLives();
    window->StartGemToLifeEffect(1);
    for (int i = 0; i < 300; ++i) {
      Frame();
      ASSERT_TRUE(renderer.BeginScene());
      window->Draw(renderer);
      ASSERT_TRUE(renderer.EndScene());
      const wz::misc::Vector<float>& at = Widget(L"score_value")->GetOffset();
      ASSERT_TRUE(std::isfinite(at.X) && std::isfinite(at.Y)) << "frame " << i;
      ASSERT_TRUE(std::isfinite(window->GetFadeAlpha())) << "frame " << i;
    }
    // At the default 40 pixels a second the gem climbs the 210 pixels in 5.25 s; faster at once.
    EXPECT_EQ(window->GetPlayer().GetLives(), lives + 1);
    TearDown();
  }
}

}  // namespace
}  // namespace q5::test
