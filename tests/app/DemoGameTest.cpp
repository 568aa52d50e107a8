// The demo game as shipped (data/, campaign "properties/campaigns/000002.zcp"):
// every bonus id of the "Bonuses" table is dropped in a level of that campaign
// that places it, caught by the board, and what it does (its Lua function,
// which applies the bonus's effect in the running level) runs to its end with
// nothing logged above level 10; each caught bonus leaves what it promises on
// the board, the first ball or the level, once per catch. The table of cases
// is read from the data, so an id added to "properties/bonuses.xml" is tested
// without touching this file (and fails until its promise is written down
// here). Each weapon has a bonus of its own id; each special object the levels
// place is met by a ball.
//
// The program runs headless on a copy of the game folder (SDL's offscreen video
// driver), with the board steered under the falling bonus or the lowest ball
// and the button held down for a quarter of every half second (weapons fire,
// magnets pull, caught balls leave). The "main" Lua host holds the shipped
// bonus functions and, as the game window gives it, game.g_Level.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bindings/framework/FrameworkBindings.h"
#include "bindings/game/GameBindings.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/ImageCodecs.h"
#include "framework/graphics/Renderer.h"
#include "game/data/Campaign.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/board/DroidEffect.h"
#include "game/level/AnimationXml.h"
#include "game/kinds/weapons/WeaponEffect.h"
#include "game/objects/Bonus.h"
#include "game/objects/Brick.h"
#include "game/objects/SpecialObject.h"
#include "script/Lua.h"
#include "tests/app/BoardDemoApplication.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LuaValue.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGameData = fs::path(WZ_GAME_DATA);
const char *const kCampaign = "properties/campaigns/000002.zcp";
// One minute of play at 20 ms a frame: the longest demo bonus lasts 30 s.
constexpr int kMaxFrames = 3000;

// The ids of the `element`s of a property file of the game, in file order.
std::vector<std::string> IdsOf(const char *file, const std::string &element) {
  std::vector<std::string> ids;
  const std::string text = wz::test::ReadAll(kGameData / file);
  const std::regex tag("<" + element + " id=\"([^\"]+)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end;
       ++it)
    ids.push_back((*it)[1]);
  return ids;
}

// The bonuses the demo game's bricks drop: every one of the table but "random_bonus", whose
// capsule becomes a bonus of its level's random table (the demo game's levels have none).
std::vector<std::string> DealtBonusIds() {
  std::vector<std::string> ids = IdsOf("properties/bonuses.xml", "bonus");
  ids.erase(std::remove(ids.begin(), ids.end(), "random_bonus"), ids.end());
  return ids;
}

// Test names take letters, digits and underscores only.
std::string CaseName(const ::testing::TestParamInfo<std::string> &info) {
  std::string name = info.param;
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

// The demo harness on the shipped data, with a "main" Lua host holding the
// bonus functions.
class DemoGamePlay : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    fs::copy(kGameData, game.Path(), fs::copy_options::recursive);
    m_OldFolder = fs::current_path();
    fs::current_path(game.Path());
  }
  void TearDown() override {
    if (app)
      app->Close();
    // The script's effects hold the game's timers: "main" goes before the application's clocks,
    // as in the game.
    mainLua.reset();
    app.reset();
    host.reset();
    fs::current_path(m_OldFolder);
  }

  // The first level of the shipped demo game whose text contains `needle`,
  // opened in the harness; its text in `levelText`.
  void OpenLevelWith(const std::string &needle) {
    q5::le::CCampaign campaign;
    ASSERT_TRUE(campaign.Load(wz::misc::AnsiToWide(kCampaign), false));
    std::string found;
    for (unsigned i = 0; i < campaign.EnumLevels() && found.empty(); ++i) {
      std::vector<char> entry;
      ASSERT_TRUE(campaign.ReadEntry(
          campaign.GetLevel(static_cast<int>(i))->GetFile(), entry));
      const std::string text(entry.begin(), entry.end());
      if (text.find(needle) != std::string::npos)
        found = text;
    }
    ASSERT_FALSE(found.empty()) << "no level of the demo game has " << needle;
    wz::test::WriteAll("levels/demo_game_case.xml", found);
    levelText = found;

    // "main" with the script tables the game gives it: the bonus functions apply their effects
    // through q5.g_EffectsFactory.
    mainLua = std::make_unique<wz::lua::CLua>(L"main", false);
    wz::bindings::RegisterFrameworkBindings(*mainLua);
    q5::bindings::RegisterGameScriptInterface(*mainLua);
    mainLua->LoadScript(L"scripts/bonuses.lua");
    host = std::make_unique<wz::core::CStandaloneApplication>(false, true);
    // The game's timers on a frame clock, 20 ms a frame like the physics.
    app = std::make_unique<q5::test::CBoardDemoApplication>(
        [this] { return clockMs; });
    app->SetSystemIntegration(host.get());
    ASSERT_TRUE(app->Init());
    // The harness reads no special objects; the game does.
    ASSERT_TRUE(app->GetSettings().LoadXml(L"properties/special_objects.xml"));
    using Harness = q5::test::CBoardDemoApplication;
    app->GetRenderer()->SetSourceResolution(Harness::kWidth, Harness::kHeight);
    app->ChangeScreenMode(false, true, Harness::kWidth, Harness::kHeight);
    ASSERT_TRUE(app->Open("levels/demo_game_case.xml"));
    // The running level as the game window hands it to "main": game.g_Level.
    q5::test::SetMainLevelGlobal(*mainLua, app->GetLevel());
  }

  // A fresh demo ball on the board when none is left in play.
  void KeepABall() {
    if (app->GetLevel()->GetBalls().empty()) {
      ASSERT_TRUE(app->AddDemoBall());
    }
  }

  // One frame: the board steered under the lowest falling bonus, else under the
  // lowest ball.
  void Frame(int frame) {
    KeepABall();
    q5::CLevel &level = *app->GetLevel();
    const q5::CBoard &board = *app->GetBoard();
    float bestY = -1.0f;
    float bestX = board.GetPos().X;
    for (const q5::CBonusPtrT &bonus : level.GetBonuses())
      if (!bonus->IsDead() && !bonus->IsCaught() && bonus->GetPos().Y > bestY) {
        bestY = bonus->GetPos().Y;
        bestX = bonus->GetPos().X;
      }
    if (bestY < 0.0f)
      for (const q5::CBallPtrT &ball : level.GetBalls())
        if (ball->GetPos().Y > bestY) {
          bestY = ball->GetPos().Y;
          bestX = ball->GetPos().X;
        }
    const float width = q5::test::CBoardDemoApplication::kLevelWidth;
    const float half = board.GetSize().X / 2.0f + board.GetSideMargin();
    const float span = width - 2.0f * half;
    if (span > 0.0f) {
      const int mouseX =
          static_cast<int>(std::lround((bestX - half) * width / span));
      level.OnMouseMove(wz::misc::Vector<int>(mouseX, 500));
    }
    // The button held down for the first quarter second of every half second.
    const wz::misc::Vector<int> at(static_cast<int>(board.GetPos().X),
                                   static_cast<int>(board.GetPos().Y));
    if (frame % 25 == 0)
      level.OnMouseDown(at, 0);
    if (frame % 25 == 12)
      level.OnMouseUp(at, 0);
    clockMs += q5::test::CBoardDemoApplication::kStepMs;
    app->Update();
  }

  // One frame without input.
  void QuietFrame() {
    clockMs += q5::test::CBoardDemoApplication::kStepMs;
    app->Update();
  }

  // A capsule of that id over the board, caught by it through the game's own
  // path (CBonus::OnCaughtByBoard, as the physics report calls it), then one
  // frame without input, in which the caught bonus gives its score and calls
  // its function, and two more, in which what it applied takes hold (a split
  // ball splits at its effect's first update).
  void CatchBonus(const std::string &id) {
    q5::CLevel &level = *app->GetLevel();
    q5::CBoard &board = *app->GetBoard();
    q5::CBonusPtrT bonus(new q5::CBonus(
        &level, wz::misc::AnsiToWide(id),
        wz::misc::Vector<float>(board.GetPos().X, board.GetPos().Y - 150.0f),
        0.0f));
    level.AddBonus(bonus);
    bonus->OnCaughtByBoard(&board);
    QuietFrame();
    ASSERT_TRUE(bonus->IsDead()) << id << " was not applied at its next update";
    QuietFrame();
    QuietFrame();
  }

  // Every effect of the level, its board and its balls.
  std::vector<q5::CEffectPtrT> AllEffects() const {
    std::vector<q5::CEffectPtrT> all;
    const auto add = [&all](const q5::CEffectOwner &owner) {
      for (const q5::CEffectPtrT &effect : owner.GetEffects())
        all.push_back(effect);
    };
    const q5::CLevel &level = *app->GetLevel();
    add(level);
    if (app->GetBoard())
      add(*app->GetBoard());
    for (const q5::CBallPtrT &ball : level.GetBalls())
      add(*ball);
    return all;
  }

  static std::string LoudRecords(wz::test::LogCapture &log) {
    std::string loud;
    for (const wz::test::CapturedRecord &r : log.Records())
      if (r.level > 10)
        loud += std::to_string(r.level) + " " +
                wz::misc::WideToAnsi(r.channel) + ": " +
                wz::misc::WideToAnsi(r.text) + "\n";
    return loud;
  }

  wz::test::TempFolder game;
  wz::test::TempFolder user;
  wz::test::ScopedEnv dataHome{"XDG_DATA_HOME", user.Path().c_str()};
  std::string levelText;
  double clockMs = 0.0;
  std::unique_ptr<wz::lua::CLua> mainLua;
  std::unique_ptr<wz::core::CStandaloneApplication> host;
  std::unique_ptr<q5::test::CBoardDemoApplication> app;

private:
  fs::path m_OldFolder;
};

// Board effect names that never end by themselves, and the "Effects" id whose
// coming to the board ends each.
const std::pair<const wchar_t *, const wchar_t *> kEndedOnlyBy[] = {
    {L"ball_catcher_effect", L"balls_magnet"}};

class DemoGameBonus : public DemoGamePlay,
                      public ::testing::WithParamInterface<std::string> {};

TEST_P(DemoGameBonus, IsPlacedCaughtAndRunsToItsEnd) {
  const std::string id = GetParam();
  const std::wstring wide = wz::misc::AnsiToWide(id);
  wz::test::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(OpenLevelWith("<bonus id=\"" + id + "\""));
  q5::CLevel &level = *app->GetLevel();
  const wz::core::CSettingsGroup *record = q5::FindBonusEntry(wide);
  ASSERT_NE(record, nullptr);
  ASSERT_FALSE(record->GetValue(L"script").empty())
      << "the bonus names no function: catching it would do nothing";

  // Dropped straight over the board and caught.
  const q5::CBoard &board = *app->GetBoard();
  q5::CBonusPtrT bonus(new q5::CBonus(
      &level, wide,
      wz::misc::Vector<float>(board.GetPos().X, board.GetPos().Y - 150.0f),
      100.0f));
  level.AddBonus(bonus);
  int frame = 0;
  std::vector<q5::CEffectPtrT> before;
  while (!bonus->IsCaught() && frame < 500) {
    before = AllEffects();
    Frame(frame++);
  }
  ASSERT_TRUE(bonus->IsCaught()) << "the board never caught the bonus";
  Frame(frame++); // the caught bonus applies itself at its next update
  EXPECT_TRUE(bonus->IsDead());
  EXPECT_TRUE(mainLua->Run(
      "if demo_bonuses_applied[#demo_bonuses_applied] ~= '" + id +
      "' then error('the bonus function did not run') end"));

  // What it brought runs to its end, or the level's: a weapon may clear the
  // last bricks, and a won level takes the board and its effects with it.
  std::vector<q5::CEffectPtrT> brought;
  for (const q5::CEffectPtrT &effect : AllEffects())
    if (std::find(before.begin(), before.end(), effect) == before.end())
      brought.push_back(effect);
  const auto running = [&] {
    return std::any_of(brought.begin(), brought.end(),
                       [](const q5::CEffectPtrT &e) { return !e->IsFinished(); });
  };
  const auto won = [&] {
    return level.GetCurrentStage() >= q5::LevelStageLevelFinishedText;
  };
  const int start = frame;
  while (running() && !won() && frame - start < kMaxFrames)
    Frame(frame++);
  if (!won()) {
    // A kind that never ends by itself ends when the kind that excludes it
    // comes to the board.
    for (const q5::CEffectPtrT &effect : brought)
      for (const auto &[name, ender] : kEndedOnlyBy)
        if (!effect->IsFinished() && effect->GetName() == name) {
          ASSERT_TRUE(app->ApplyEffect(ender, true));
          Frame(frame++);
        }
    for (const q5::CEffectPtrT &effect : brought)
      EXPECT_TRUE(effect->IsFinished())
          << wz::misc::WideToAnsi(effect->GetName()) << " still runs after "
          << (frame - start) * 20 / 1000 << " s";
  }
  for (int i = 0; i < 10; ++i)
    Frame(frame++); // the finished effect leaves its owner
  EXPECT_EQ(LoudRecords(log), "");
}

INSTANTIATE_TEST_SUITE_P(EveryBonusOfTheTable, DemoGameBonus,
                         ::testing::ValuesIn(DealtBonusIds()), CaseName);

// What a caught bonus leaves in the level.
enum class Promise {
  BoardEffect, // the board holds the effect
  Weapon,      // the board holds the weapon
  BallEffect,  // the first ball holds the effect
  LevelEffect, // the level holds the effect
  FasterBall,  // the first ball holds the effect and goes faster
  SlowerBall,  // the first ball holds the effect and goes slower
  WiderBoard,  // the board grows wider
  Points,      // more points than the capsule's own
  MoreBalls,   // balls split from the first
};

struct BonusPromise {
  const char *id;
  Promise promise;
  const wchar_t *effect; // the name of the effect held; null for none
};

const BonusPromise kPromises[] = {
    {"demo_countdown", Promise::LevelEffect, L"detonate_ball_effect"},
    {"demo_fast", Promise::FasterBall, L"demo_ball_speed"},
    {"demo_slow", Promise::SlowerBall, L"demo_ball_speed"},
    {"demo_wide", Promise::WiderBoard, nullptr},
    {"extra_points", Promise::Points, nullptr},
    {"demo_aim", Promise::BoardEffect, L"aim_ball_effect"},
    {"demo_balls_magnet", Promise::BoardEffect, L"balls_magnet_effect"},
    {"demo_ball_catcher", Promise::BoardEffect, L"ball_catcher_effect"},
    {"droid", Promise::BoardEffect, L"droid_effect"},
    {"force_field", Promise::BoardEffect, L"force_field_effect"},
    {"ball_split", Promise::MoreBalls, nullptr},
    {"barrier", Promise::LevelEffect, L"barrier_effect"},
    {"gravitation_ball", Promise::LevelEffect, L"gravitation_ball_effect"},
    {"anti_gravitation_ball", Promise::LevelEffect, L"anti_gravitation_ball_effect"},
    {"balloons", Promise::LevelEffect, L"balloons_effect"},
    {"demo_cannon", Promise::Weapon, L"cannon_effect"},
    {"demo_rockets", Promise::Weapon, L"rockets_effect"},
    {"demo_laser_gun", Promise::Weapon, L"laser_gun_effect"},
    {"demo_chain_lighting_gun", Promise::Weapon, L"chain_lighting_gun_effect"},
    {"demo_flame_thrower", Promise::Weapon, L"flame_thrower_effect"},
};

std::string PromiseName(const ::testing::TestParamInfo<BonusPromise> &info) {
  return info.param.id;
}

// Every bonus of the shipped table has its promise written down above.
TEST(DemoGameData, EveryBonusHasAPromiseToCheck) {
  std::vector<std::string> promised;
  for (const BonusPromise &p : kPromises)
    promised.push_back(p.id);
  std::vector<std::string> shipped = DealtBonusIds();
  std::sort(promised.begin(), promised.end());
  std::sort(shipped.begin(), shipped.end());
  EXPECT_EQ(promised, shipped);
}

class DemoGameCatch : public DemoGamePlay,
                      public ::testing::WithParamInterface<BonusPromise> {};

// In a level of the demo game that places it, a capsule of that id caught by
// the board gives the capsule's score and leaves what its name promises.
TEST_P(DemoGameCatch, LeavesWhatItsNamePromises) {
  const BonusPromise &p = GetParam();
  wz::test::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(OpenLevelWith("<bonus id=\"" + std::string(p.id) + "\""));
  q5::CLevel &level = *app->GetLevel();
  q5::CBoard &board = *app->GetBoard();
  // A second of play: the ball is on its way.
  int frame = 0;
  while (frame < 50)
    Frame(frame++);
  ASSERT_FALSE(level.GetBalls().empty());
  const q5::CBallPtrT ball = level.GetBalls().front();
  const int score = app->GetPlayer().GetScore();
  const std::size_t balls = level.GetBalls().size();
  const float speed = ball->GetSpeed();
  const float width = board.GetSize().X;

  ASSERT_NO_FATAL_FAILURE(CatchBonus(p.id));
  const int capsuleScore = q5::ReadIntAttribute(
      wz::core::GetConstants().GetChild(L"bonus"), L"score");
  ASSERT_GT(capsuleScore, 0);
  EXPECT_GE(app->GetPlayer().GetScore(), score + capsuleScore);
  const std::string what = p.effect ? wz::misc::WideToAnsi(p.effect) : "";
  switch (p.promise) {
  case Promise::BoardEffect:
    EXPECT_NE(board.FindEffect(p.effect), nullptr) << what;
    break;
  case Promise::Weapon:
    EXPECT_NE(dynamic_cast<q5::CWeaponEffect *>(board.FindEffect(p.effect)), nullptr) << what;
    break;
  case Promise::BallEffect:
    EXPECT_NE(ball->FindEffect(p.effect), nullptr) << what;
    break;
  case Promise::LevelEffect:
    EXPECT_NE(level.FindEffect(p.effect), nullptr) << what;
    break;
  case Promise::FasterBall:
  case Promise::SlowerBall: {
    ASSERT_NE(ball->FindEffect(p.effect), nullptr) << what;
    // Its ramp over, on the same ball.
    for (int i = 0; i < 100 && !ball->IsDead(); ++i)
      Frame(frame++);
    ASSERT_FALSE(ball->IsDead());
    if (p.promise == Promise::FasterBall) {
      EXPECT_GT(ball->GetSpeed(), speed + 10.0f);
    } else {
      EXPECT_LT(ball->GetSpeed(), speed - 10.0f);
    }
    break;
  }
  case Promise::WiderBoard:
    for (int i = 0; i < 50; ++i)
      Frame(frame++);
    EXPECT_GT(board.GetSize().X, width + 1.0f);
    break;
  case Promise::Points:
    EXPECT_GT(app->GetPlayer().GetScore(), score + capsuleScore);
    break;
  case Promise::MoreBalls:
    EXPECT_GT(level.GetBalls().size(), balls);
    break;
  }
  EXPECT_EQ(LoudRecords(log), "");
}

INSTANTIATE_TEST_SUITE_P(EveryBonusOfTheTable, DemoGameCatch, ::testing::ValuesIn(kPromises),
                         PromiseName);

// What a bonus adds, read off the harness.
using Measure = double (*)(q5::test::CBoardDemoApplication &);

struct TwiceCase {
  const char *id;
  Measure measure;
  bool score; // the measure is the score, which the capsule alone raises too
};

const TwiceCase kTwice[] = {
    {"extra_points", [](q5::test::CBoardDemoApplication &a) { return double(a.GetPlayer().GetScore()); }, true},
    {"ball_split", [](q5::test::CBoardDemoApplication &a) { return double(a.GetLevel()->GetBalls().size()); }, false},
    {"demo_cannon",
     [](q5::test::CBoardDemoApplication &a) {
       auto *cannon = dynamic_cast<q5::CWeaponEffect *>(a.GetBoard()->FindEffect(L"cannon_effect"));
       return cannon ? double(cannon->GetAmmo()) : 0.0;
     },
     false},
    {"droid",
     [](q5::test::CBoardDemoApplication &a) {
       auto *droid = dynamic_cast<q5::CDroidEffect *>(a.GetBoard()->FindEffect(L"droid_effect"));
       return droid ? double(droid->GetLifetime()) : 0.0;
     },
     false},
};

std::string TwiceName(const ::testing::TestParamInfo<TwiceCase> &info) {
  return info.param.id;
}

class DemoGameCatchTwice : public DemoGamePlay,
                           public ::testing::WithParamInterface<TwiceCase> {};

// A capsule caught twice applies twice: what the bonus adds (points, balls,
// ammunition, time) comes again with the second catch, to the one effect that
// runs where the kind refreshes rather than stacks.
TEST_P(DemoGameCatchTwice, AddsAgain) {
  const TwiceCase &c = GetParam();
  wz::test::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(OpenLevelWith("<bonus id=\"" + std::string(c.id) + "\""));
  const double none = c.measure(*app);
  ASSERT_NO_FATAL_FAILURE(CatchBonus(c.id));
  const double once = c.measure(*app);
  ASSERT_NO_FATAL_FAILURE(CatchBonus(c.id));
  const double twice = c.measure(*app);
  const double capsule =
      c.score ? q5::ReadIntAttribute(wz::core::GetConstants().GetChild(L"bonus"), L"score") : 0.0;
  EXPECT_GT(once - none, capsule);
  EXPECT_NEAR(twice - once, once - none, 0.01 * (once - none));
  EXPECT_EQ(LoudRecords(log), "");
}

INSTANTIATE_TEST_SUITE_P(StackingAndRefreshing, DemoGameCatchTwice, ::testing::ValuesIn(kTwice), TwiceName);

// A name the function cannot apply prints why and changes nothing; the host
// goes on.
TEST_F(DemoGamePlay, ANameThatCannotBeAppliedIsReportedAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenLevelWith("<bonus id=\"demo_fast\""));
  q5::CLevel &level = *app->GetLevel();
  const auto count = [&] { return AllEffects().size() + level.GetBalls().size(); };
  const std::size_t held = count();
  const auto apply = [&](const std::string &call) {
    ::testing::internal::CaptureStdout();
    const bool ran = mainLua->Run("APPLIED = " + call);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ran) << call;
    EXPECT_EQ(wz::test::LuaValue(*mainLua, "APPLIED"), "false") << call;
    return printed;
  };
  EXPECT_EQ(apply("demo_apply_bonus('no_such_bonus')"),
            "bonus: no effect for \"no_such_bonus\" in this game\n");
  EXPECT_EQ(apply("demo_apply_bonus()"), "bonus: no bonus name given\n");
  EXPECT_EQ(apply("demo_apply_bonus(42)"), "bonus: no bonus name given\n");
  // No ball in play for a ball's bonus.
  for (const q5::CBallPtrT &ball : level.GetBalls())
    ball->SetDead(true);
  clockMs += q5::test::CBoardDemoApplication::kStepMs;
  app->Update();
  ASSERT_TRUE(level.GetBalls().empty());
  const std::size_t withoutBalls = count();
  EXPECT_EQ(apply("demo_apply_bonus('demo_fast')"), "bonus: demo_fast not applied: no ball in play\n");
  EXPECT_EQ(count(), withoutBalls);
  EXPECT_LE(withoutBalls, held);
  // No running level.
  q5::test::SetMainLevelGlobal(*mainLua, nullptr);
  EXPECT_EQ(apply("demo_apply_bonus('droid')"), "bonus: droid not applied: no level is running\n");
  EXPECT_EQ(app->GetBoard()->FindEffect(L"droid_effect"), nullptr);
  // The host still runs the shipped function.
  EXPECT_EQ(wz::test::LuaValue(*mainLua, "type(demo_apply_bonus)"), "function");
}

// Every weapon of "Effects" can be caught: for each weapon name on the board, a
// definition of that name has a bonus of its id (so the case above runs it). A
// definition may be a copy of another under the name as its id (what a weapon
// transformation names).
TEST_F(DemoGamePlay, EveryWeaponHasABonusOfItsId) {
  ASSERT_NO_FATAL_FAILURE(OpenLevelWith("<level"));
  const wz::core::CSettingsGroup *effects =
      wz::core::GetAppSettings().GetChildRef(L"Effects");
  ASSERT_NE(effects, nullptr);
  std::map<std::wstring, bool> caughtByName;
  for (const wz::core::SettingsGroupPtrT &child : effects->GetChildren()) {
    const wz::core::CSettingsGroup &element = *child;
    if (element.GetId() != L"effect" || !element.IsValue(L"type"))
      continue;
    const std::wstring id = element.GetValue(L"id");
    q5::CEffectPtrT effect =
        q5::CEffectsFactory::Instance().CreateAndLoadEffect(id);
    if (!dynamic_cast<q5::CWeaponEffect *>(effect.get()))
      continue;
    bool &caught = caughtByName[element.GetValue(L"name")];
    caught = caught || q5::FindBonusEntry(id) != nullptr;
  }
  for (const auto &[name, caught] : caughtByName)
    EXPECT_TRUE(caught) << wz::misc::WideToAnsi(name) << " has no bonus";
  const std::size_t weapons = caughtByName.size();
  EXPECT_GE(weapons, 5u);
}

class DemoGameSpecial : public DemoGamePlay,
                        public ::testing::WithParamInterface<std::string> {};

// A ball sent straight up through the special object of that template (an exit
// portal: through the entrance that leads to it), in the level of the demo game
// that places it: within half a minute of play the object acts on the ball near
// it (turns, speeds or slows it, gives it an effect, moves it away at once, or
// adds balls) or, woken by it, on the bricks around it (pulls one towards
// itself), and nothing is logged above level 10.
TEST_P(DemoGameSpecial, IsPlacedAndActsOnABall) {
  const std::string id = GetParam();
  wz::test::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(OpenLevelWith("tepmlate=\"" + id + "\""));
  q5::CLevel &level = *app->GetLevel();
  // The level's id of the object of that template, and of the entrance that
  // leads to it.
  std::smatch placed;
  ASSERT_TRUE(std::regex_search(
      levelText, placed,
      std::regex("<special_object id=\"([^\"]+)\" tepmlate=\"" + id + "\"")));
  const std::string objectId = placed[1].str();
  std::string targetId = objectId;
  std::smatch entrance;
  if (std::regex_search(
          levelText, entrance,
          std::regex("<special_object id=\"([^\"]+)\"[^>]*exit_portal=\"" +
                     objectId + "\"")))
    targetId = entrance[1].str();
  const auto find = [&](const std::string &wanted) -> q5::CSpecialObject * {
    for (const q5::CSpecialObjectPtrT &special : level.GetSpecialObjects())
      if (special->GetId() == wz::misc::AnsiToWide(wanted))
        return special.get();
    return nullptr;
  };
  q5::CSpecialObject *object = find(objectId);
  q5::CSpecialObject *target = find(targetId);
  ASSERT_NE(object, nullptr) << "the level did not build it";
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(level.GetBalls().size(), 1u);
  q5::CBallPtrT ball = level.GetBalls().front();
  const wz::misc::Vector<float> at = target->GetPos();
  ball->SetPos(at.X, at.Y + 60.0f);
  ball->SetDirection(0.0f, -1.0f);

  // Near the object (or, for an exit, arriving at it) the ball changes its way.
  const auto distance = [](const wz::misc::Vector<float> &a,
                           const wz::misc::Vector<float> &b) {
    return std::hypot(a.X - b.X, a.Y - b.Y);
  };
  const auto near = [&](const wz::misc::Vector<float> &p,
                        const wz::misc::Vector<float> &centre) {
    return distance(p, centre) < 100.0f;
  };
  // How far each brick starts from the object.
  std::vector<std::pair<q5::CBrickPtrT, float>> bricks;
  for (const q5::CBrickPtrT &brick : level.GetBricks())
    bricks.emplace_back(brick, distance(brick->GetPos(), object->GetPos()));
  bool acted = false;
  wz::misc::Vector<float> lastPos = ball->GetPos();
  wz::misc::Vector<float> lastDir = ball->GetDirection();
  float lastSpeed = ball->GetSpeed();
  std::size_t lastEffects = ball->GetBallEffects().size();
  for (int frame = 0; frame < 1500; ++frame) {
    Frame(frame);
    if (acted)
      continue;
    if (level.GetBalls().size() > 1)
      acted = true; // a generator's clone
    for (const auto &[brick, start] : bricks)
      if (!brick->IsDead() &&
          distance(brick->GetPos(), object->GetPos()) < start - 30.0f)
        acted = true; // pulled in by a black hole
    if (std::find(level.GetBalls().begin(), level.GetBalls().end(), ball) ==
        level.GetBalls().end()) {
      // Taken in by the object (an entrance) from where it last was near it.
      if (near(lastPos, object->GetPos()))
        acted = true;
      continue;
    }
    const wz::misc::Vector<float> p = ball->GetPos();
    const wz::misc::Vector<float> d = ball->GetDirection();
    const float speed = ball->GetSpeed();
    const std::size_t effects = ball->GetBallEffects().size();
    if (targetId != objectId) {
      if (near(p, object->GetPos()) &&
          std::hypot(p.X - lastPos.X, p.Y - lastPos.Y) > 30.0f)
        acted = true;
    } else if (near(p, object->GetPos()) || near(lastPos, object->GetPos())) {
      const float turn = std::fabs(d.X * lastDir.Y - d.Y * lastDir.X);
      if (turn > 0.02f ||
          std::fabs(speed - lastSpeed) > 0.02f * std::max(lastSpeed, 1.0f) ||
          effects > lastEffects ||
          std::hypot(p.X - lastPos.X, p.Y - lastPos.Y) > 30.0f)
        acted = true;
    }
    lastPos = p;
    lastDir = d;
    lastSpeed = speed;
    lastEffects = effects;
  }
  EXPECT_TRUE(acted) << "the ball went by " << id << " unchanged";
  EXPECT_EQ(LoudRecords(log), "");
}

INSTANTIATE_TEST_SUITE_P(EverySpecialObject, DemoGameSpecial,
                         ::testing::ValuesIn(IdsOf("properties/special_objects.xml",
                                                "special_object")), CaseName);


// Bricks draw their pictures scaled by (width / 50, height / 26) for a box and by width / 50 both
// ways for the other shapes: every picture of a shipped brick template is made 50 wide, and 26 high
// for a box, or a 30 x 30 circle brick shows a smaller picture in its top-left corner.
TEST(DemoGameData, EveryBrickPictureIsMadeForTheBricksDrawingScale) {
  const std::string resources = wz::test::ReadAll(kGameData / "properties/resources.xml");
  const std::string settings = wz::test::ReadAll(kGameData / "properties/settings.xml");
  const std::regex templateLine("<brick_template id=\"([^\"]+)\" shape=\"([0-9])\"[^]*?</brick_template>");
  const std::regex imageLine("image_id=\"([^\"]+)\"");
  int pictures = 0;
  for (std::sregex_iterator t(settings.begin(), settings.end(), templateLine), end; t != end; ++t) {
    const std::string brick = (*t)[0];
    const bool box = (*t)[2] == "0";
    for (std::sregex_iterator i(brick.begin(), brick.end(), imageLine); i != end; ++i) {
      std::smatch file;
      const std::regex fileLine("<image id=\"" + (*i)[1].str() + "\" file=\"([^\"]+)\"");
      ASSERT_TRUE(std::regex_search(resources, file, fileLine)) << (*i)[1];
      int width = 0;
      int height = 0;
      wz::graphics::GetImageFileSize((kGameData / file[1].str()).wstring(), width, height);
      EXPECT_EQ(width, 50) << (*t)[1] << ": " << file[1];
      if (box) {
        EXPECT_EQ(height, 26) << (*t)[1] << ": " << file[1];
      }
      ++pictures;
    }
  }
  EXPECT_GE(pictures, 12);
}

}  // namespace
