// The bonus capsule on the real physics scene: its entry, its throw, gravity and walls, the catch
// reported on enter and stay in one fetch, the application at the next update, the ending-stage
// rule, "random_bonus" without a table, and the bubble help's profile rule.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "framework/core/Random.h"
#include "game/objects/Bonus.h"
#include "tests/objects/BonusScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using Bonus = BonusScene;

// Passing the level's address is enough for the bonus to find its services; tests that need
// SetLevel or OnAddedToLevel call them on the result. A bonus that is not launched takes fallSpeed
// as its downward speed.
CBonusPtrT Make(FakeLevel& level, const wchar_t* id, bool launched, Vector<float> at = Vector<float>(400.0f, 300.0f),
                float fallSpeed = 80.0f) {
  CBonusPtrT bonus(new CBonus(level.Level(), id, at, fallSpeed, launched));
  return bonus;
}

// Draws as the throw does.
void Draws(std::uint32_t seed, float (&r)[3]) {
  // The order matters: r[0] picks the speed, r[1] the half and r[2] the place within the spread.
  wz::misc::SRand(seed);
  for (float& value : r) value = static_cast<float>(wz::misc::Rand()) / 32767.0f;
}

TEST_F(Bonus, UnknownIdIsDeadAtOnceAndABareEntryIs45Wide) {
  EXPECT_TRUE(Make(level, L"no_such_bonus", true)->IsDead());
  CBonusPtrT bare = Make(level, L"bare", false);
  EXPECT_FALSE(bare->IsDead());
  EXPECT_FLOAT_EQ(bare->GetBody().GetSize().X, 45.0f) << "no icon template: no back image";
  EXPECT_EQ(bare->GetScript(), L"apply_bonus");
  CBonusPtrT green = Make(level, L"fast_ball", false);
  EXPECT_FLOAT_EQ(green->GetLight().GetBallLightOuterRadius(), 60.0f);
  EXPECT_EQ(green->GetLight().GetBallLightColor().g, 255);
}

// Traced with draws 0.5, 0.2 and 0.25: speed 0.5 * 100 + 100 = 150, base 60 degrees, angle 60 + 20
// - 10 = 70 degrees. With 0.7 as the second draw the base becomes 180 - 60 = 120 and the angle
// 130.
TEST_F(Bonus, TheThrowFollowsTheThreeDrawsAndIsMirroredForTheSecondHalf) {
  // This is 3.1415 / 180, a little below the exact factor. At 140 degrees and speed 200 an exact
  // pi would move the velocity by about 0.014, well beyond the 1e-3 tolerance, so keep the rounded
  // value.
  const float degree = 0.017452778f;
  bool seenLeft = false, seenRight = false;
  for (std::uint32_t seed = 1; seed < 40 && !(seenLeft && seenRight); ++seed) {
    float r[3];
    Draws(seed, r);
    const float speed = r[0] * 100.0f + 100.0f;
    const float base = r[1] < 0.5f ? 60.0f * degree : 180.0f * degree - 60.0f * degree;
    const float angle = base + 40.0f * degree / 2.0f - r[2] * 40.0f * degree;
    (r[1] < 0.5f ? seenLeft : seenRight) = true;
    // Draws has moved the generator on, so the same seed is set again for the constructor to take
    // the same three numbers.
    wz::misc::SRand(seed);
    CBonusPtrT bonus = Make(level, L"fast_ball", true);
    const Vector<float> v = bonus->GetVelocity();
    EXPECT_NEAR(v.X, std::cos(angle) * speed, 1e-3) << "seed " << seed;
    EXPECT_NEAR(v.Y, std::sin(angle) * speed, 1e-3) << "seed " << seed;
  }
  EXPECT_TRUE(seenLeft && seenRight);
}

TEST_F(Bonus, GravityAddsItsForcePerSecond) {
  CBonusPtrT bonus = Make(level, L"fast_ball", true);
  // Dropping the random throw gives a known start: a gravity of 500 over 20 ms adds 10 per frame,
  // so Y reads 10, 20, 30.
  bonus->SetVelocity(0.0f, 0.0f);
  for (int frame = 1; frame <= 3; ++frame) {
    rig.Advance(20.0);
    bonus->Update();
    EXPECT_NEAR(bonus->GetVelocity().Y, 10.0f * frame, 1e-3);
  }
}

TEST_F(Bonus, NotLaunchedFallsStraightWithoutGravityWallsOrHelp) {
  CProfileManager::Instance().CreateProfile(L"p", true);
  // The position is close to the left edge, where a launched bonus is pushed inwards, and the id
  // is a listed hint with a profile present, so the wall and help checks depend on the launched
  // flag alone.
  CBonusPtrT bonus = Make(level, L"fast_ball", false, Vector<float>(5.0f, 300.0f), 80.0f);
  bonus->SetLevel(level.Level());
  EXPECT_EQ(bonus->GetVelocity(), Vector<float>(0.0f, 80.0f));
  rig.Advance(20.0);
  bonus->Update();
  EXPECT_EQ(bonus->GetVelocity(), Vector<float>(0.0f, 80.0f));
  EXPECT_FLOAT_EQ(bonus->GetPos().X, 5.0f) << "no wall";
  ASSERT_EQ(level.lights.size(), 1u) << "the light joins the level at the first update";
  EXPECT_EQ(level.lights.front()->GetPos(), bonus->GetPos());
  bonus->Update();
  EXPECT_EQ(level.lights.size(), 1u) << "once";
  EXPECT_FALSE(CProfileManager::Instance().GetCurrentProfile()->HasAction(L"fast_ball"));
}

TEST_F(Bonus, BouncesOffTheSidesAndTheTopButNotTheBottom) {
  SetConstant(BonusConstants("0"));
  const float r = 22.5f;  // diameter 45
  // Each row holds start and velocity, then position and velocity after one update. At x = 10 the
  // circle reaches past the left edge, so x becomes 22.5 and -50 turns into 50; from x = 795 it
  // becomes 800 - 22.5 = 777.5. The second row only touches the edge and still turns. The last row
  // stays at 400, 300 because Update itself does not move the bonus by its velocity.
  const struct {
    Vector<float> at, velocity, position, after;
  } cases[] = {
      {{10.0f, 300.0f}, {-50.0f, 5.0f}, {r, 300.0f}, {50.0f, 5.0f}},
      {{r, 300.0f}, {-50.0f, 5.0f}, {r, 300.0f}, {50.0f, 5.0f}},
      {{795.0f, 300.0f}, {50.0f, 5.0f}, {800.0f - r, 300.0f}, {-50.0f, 5.0f}},
      {{400.0f, 3.0f}, {10.0f, -40.0f}, {400.0f, r}, {10.0f, 40.0f}},
      {{400.0f, 300.0f}, {10.0f, 40.0f}, {400.0f, 300.0f}, {10.0f, 40.0f}},
  };
  for (const auto& c : cases) {
    CBonusPtrT bonus = Make(level, L"bare", true, c.at);
    bonus->SetVelocity(c.velocity.X, c.velocity.Y);
    rig.Advance(20.0);
    bonus->Update();
    EXPECT_NEAR(bonus->GetPos().X, c.position.X, 1e-3) << Text(c.at);
    EXPECT_NEAR(bonus->GetPos().Y, c.position.Y, 1e-3) << Text(c.at);
    EXPECT_NEAR(bonus->GetVelocity().X, c.after.X, 1e-3) << Text(c.at);
    EXPECT_NEAR(bonus->GetVelocity().Y, c.after.Y, 1e-3) << Text(c.at);
  }
  // Below the level: dead once the centre is half the size below the bottom edge.
  for (const auto& [y, dead] : {std::pair{600.0f + r - 0.5f, false}, std::pair{600.0f + r, true}}) {
    // The limit is inclusive: a centre at 622 is alive, one at 622.5 is dead.
    CBonusPtrT bonus = Make(level, L"bare", true, Vector<float>(400.0f, y));
    bonus->SetVelocity(0.0f, 10.0f);
    bonus->Update();
    EXPECT_EQ(bonus->IsDead(), dead) << y;
  }
}

// A catch has two steps. The report shows the label, plays the sound and marks the bonus caught;
// the next Update adds the score, runs the script and kills the bonus. Enter and stay both arrive
// before that Update, so the second must find the bonus already caught.
TEST_F(Bonus, CaughtOnEnterAndStayInOneFetchIsShownOnceAndAppliedAtTheNextUpdate) {
  boost::intrusive_ptr<RecBoard> board(new RecBoard(&journal));
  CBonusPtrT bonus = Make(level, L"fast_ball", true);
  const int plays = Plays();
  Report().OnTrigger(&bonus->GetBody(), &board->GetBody(), q5::physics::TriggerEnter);
  Report().OnTrigger(&bonus->GetBody(), &board->GetBody(), q5::physics::TriggerStay);
  EndFetch();
  EXPECT_TRUE(bonus->IsCaught());
  EXPECT_EQ(label->GetText(), L"Fast ball\n+25");
  EXPECT_EQ(Plays(), plays + 1) << "one sound";
  EXPECT_EQ(level.player.GetScore(), 0) << "the score comes with the next update";
  EXPECT_EQ(Applied(), "");
  bonus->Update();
  EXPECT_EQ(level.player.GetScore(), 25);
  EXPECT_EQ(Applied(), "bonus:fast_ball;");
  EXPECT_TRUE(bonus->IsDead());
  bonus->OnCaughtByBoard(board.get());
  bonus->Update();
  EXPECT_EQ(level.player.GetScore(), 25) << "a dead bonus is not caught again";
}

// The catch's points join the player's score without leaving the int range.
TEST_F(Bonus, ACatchAtTheLargestScoreKeepsIt) {
  boost::intrusive_ptr<RecBoard> board(new RecBoard(&journal));
  CBonusPtrT bonus = Make(level, L"fast_ball", true);
  // 25 points on INT_MAX - 10 would pass the limit by 15; the sum stops at INT_MAX instead of
  // overflowing.
  level.player.SetScore(INT_MAX - 10);
  Report().OnTrigger(&bonus->GetBody(), &board->GetBody(), q5::physics::TriggerEnter);
  EndFetch();
  bonus->Update();
  EXPECT_EQ(level.player.GetScore(), INT_MAX);
}

TEST_F(Bonus, ACaughtBonusAndItsBurstLeaveNoTimerBehind) {
  wz::core::CTimeManager& time = rig.GetTimeManager();
  const std::size_t before = time.GetTimerCount();
  for (int round = 0; round < 3; ++round) {
    CBonusPtrT bonus = Make(level, L"fast_ball", true);
    const std::size_t systems = level.systems.size();
    bonus->OnCaughtByBoard(nullptr);
    ASSERT_EQ(level.systems.size(), systems + 1) << "the burst";
    bonus->Update();
    bonus->OnRemove();
  }
  // The level's vectors still hold the bursts and lights, so they are emptied before the timers
  // are counted.
  level.systems.clear();
  level.lights.clear();
  EXPECT_EQ(time.GetTimerCount(), before);
}

// Among these cases fast_ball gives only its 25 points at stage 3, while extra_life still runs its
// script at stage 4 and the editor flag lifts the rule even at stage 5.
TEST_F(Bonus, LateInTheLevelOnlyTheScoreUnlessExtraOrInTheEditor) {
  const struct {
    const wchar_t* id;
    int stage;
    bool editor;
    const char* applied;
  } cases[] = {
      {L"fast_ball", 2, false, "bonus:fast_ball;"}, {L"fast_ball", 3, false, ""},
      {L"fast_ball", 5, true, "bonus:fast_ball;"},  {L"extra_life", 4, false, "bonus:extra_life;"},
  };
  for (const auto& c : cases) {
    // The cases share one Lua state, so text from the previous case is cleared first.
    lua->Run("applied = ''");
    level.stage = c.stage;
    level.editor = c.editor;
    level.player.SetScore(0);
    CBonusPtrT bonus = Make(level, c.id, true);
    bonus->OnCaughtByBoard(nullptr);
    bonus->Update();
    EXPECT_EQ(level.player.GetScore(), 25);
    EXPECT_EQ(Applied(), c.applied) << c.stage << " editor " << c.editor;
  }
}

TEST_F(Bonus, ARandomBonusWithAnEmptyTableStaysAndCallsItsOwnScript) {
  CBonusPtrT bonus = Make(level, L"random_bonus", true);
  bonus->SetLevel(level.Level());
  bonus->OnAddedToLevel();
  EXPECT_EQ(bonus->GetId(), L"random_bonus");
  bonus->OnCaughtByBoard(nullptr);
  EXPECT_EQ(label->GetText(), L"Random\n+25");
  bonus->Update();
  EXPECT_EQ(Applied(), "random:random_bonus;");
  // With a table the id and the script change, the look stays.
  level.randomTable = {{L"fast_ball", 100.0f}};
  // A single entry leaves only one possible draw, so no seed is needed.
  CBonusPtrT drawn = Make(level, L"random_bonus", true);
  drawn->SetLevel(level.Level());
  drawn->OnAddedToLevel();
  EXPECT_EQ(drawn->GetId(), L"fast_ball");
  EXPECT_EQ(drawn->GetScript(), L"apply_bonus");
}

TEST_F(Bonus, BubbleHelpIsRecordedOncePerProfileAtTheFirstFall) {
  CProfile* profile = CProfileManager::Instance().CreateProfile(L"p", true);
  CBonusPtrT bonus = Make(level, L"fast_ball", true);
  bonus->SetLevel(level.Level());
  bonus->SetVelocity(0.0f, -100.0f);
  SetConstant(BonusConstants("0"));
  rig.Advance(20.0);
  bonus->Update();
  EXPECT_FALSE(profile->HasAction(L"fast_ball")) << "rising: not yet";
  bonus->SetVelocity(0.0f, 100.0f);
  // No host window or help script is set up here, and the action still counts as shown.
  bonus->Update();
  EXPECT_TRUE(profile->HasAction(L"fast_ball")) << "recorded without a modal window";
  // Off for a profile that turned it off, and for ids that are no hint.
  CProfile* off = CProfileManager::Instance().CreateProfile(L"off", true);
  off->SetShow(false);
  CBonusPtrT other = Make(level, L"fast_ball", true);
  other->SetVelocity(0.0f, 100.0f);
  other->Update();
  EXPECT_FALSE(off->HasAction(L"fast_ball"));
  EXPECT_FALSE(CProfileManager::Instance().TakeBubbleHelp(L"bare"));
}

TEST_F(Bonus, TheFilledHelpWindowJoinsTheModalWindowAndANullOneIsSkipped) {
  PausingWindow& game = OpenGameWindow();
  // The script has to hand a window back, as the returned one becomes the child of the main
  // window.
  ASSERT_TRUE(lua->Run("help_window = { fill_bonus_info_window = function(w, id) filled = id return w end }"));
  CProfile* profile = CProfileManager::Instance().CreateProfile(L"p", true);
  CBonusPtrT bonus = Make(level, L"fast_ball", true);
  bonus->SetVelocity(0.0f, 100.0f);
  bonus->Update();
  auto* hint = dynamic_cast<CBubbleHelpWindow*>(game.GetChildWindow());
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->GetTarget(), bonus->GetPos());
  EXPECT_EQ(game.pauses, std::vector<bool>({true}));
  EXPECT_TRUE(profile->HasAction(L"fast_ball"));
  hint->OnChildAction(L"key_down_enter", nullptr);
  EXPECT_EQ(game.pauses, std::vector<bool>({true, false}));
  hint->OnChildAction(L"pressed", nullptr);
  EXPECT_EQ(game.pauses.size(), 2u) << "another action does not close it";

  // A script that returns no window: nothing is added, the hint is still recorded.
  OpenGameWindow();
  ASSERT_TRUE(lua->Run("help_window = { fill_bonus_info_window = function(w, id) return nil end }"));
  // A hint is given once per profile and p already has fast_ball, so a fresh profile is needed to
  // reach the script again.
  CProfile* second = CProfileManager::Instance().CreateProfile(L"q", true);
  CBonusPtrT other = Make(level, L"fast_ball", true);
  other->SetVelocity(0.0f, 100.0f);
  other->Update();
  EXPECT_EQ(gui.main->GetChildWindow(), nullptr);
  EXPECT_TRUE(second->HasAction(L"fast_ball"));
}

TEST_F(Bonus, BadConstantsReadAsZeroWithALineAndNoNaNReachesTheBody) {
  const char* const bad[] = {"nan", "inf", "-inf", "abc", "1e39", ""};
  for (const char* value : bad) {
    // A new capture per value keeps a line logged for an earlier value from satisfying this one.
    wz::test::LogCapture log;
    const std::string v = value;
    SetConstant("<bonus score=\"" + v + "\"><speeds min_start_speed=\"" + v + "\" max_start_speed=\"" + v +
                "\"/><direction direction=\"" + v + "\" spread=\"" + v + "\"/><accelerations grav_force=\"" + v +
                "\"/></bonus>");
    CBonusPtrT bonus = Make(level, L"fast_ball", true);
    // Time has to pass for gravity to act, or a bad grav_force could not reach the velocity.
    rig.Advance(20.0);
    bonus->Update();
    const Vector<float> p = bonus->GetPos(), vel = bonus->GetVelocity();
    EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(vel.X) && std::isfinite(vel.Y)) << v;
    bonus->OnCaughtByBoard(nullptr);
    // Set between catch and update, so 7 remains only if the bad score counts as zero.
    level.player.SetScore(7);
    bonus->Update();
    EXPECT_EQ(level.player.GetScore(), 7) << v;
    // An empty value must leave the score and motion intact too, but no log line is asked of it.
    if (!v.empty()) {
      bool logged = false;
      for (const auto& record : log.Records()) logged = logged || (record.level == 20 && record.text.find(L"grav_force") != std::wstring::npos);
      EXPECT_TRUE(logged) << v;
    }
  }
}

}  // namespace
}  // namespace q5::test
