// The level start: the board sliding in, the first ball held on it and launched, and the level's
// objects appearing in a sweep, on a level of 1024 x 768 with the real physics and a manual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/Random.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/kinds/level/BoardCreationEffect.h"
#include "game/kinds/level/BricksCreationEffect.h"
#include "game/objects/BallOccurrenceEffect.h"
#include "game/objects/Brick.h"
#include "tests/kinds/AimBallScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

// Renames the template by replacing the 10 characters of its id. The id must occur in the text:
// otherwise find returns npos and replace throws.
std::string StandardBoard(const std::string& more = "") {
  std::string xml = BoardTemplate(more);
  xml.replace(xml.find("test_board"), 10, "standard");
  return xml;
}

// Gives each test a level without a board, plus the timers, sound, speed and templates the level
// start needs. Time stands still until Tick, and an effect notices the new time only at its next
// Update, so the tests call the two in pairs. Tests that need only the held ball skip the slide
// and use HoldOnBoard.
class LevelStartScene : public KindsScene {
 protected:
  void SetUp() override {
    KindsScene::SetUp();
    wz::core::CTimeManager& time = rig.GetTimeManager();
    // A timer that already exists is left alone; a missing one is attached under the game timer.
    for (const wchar_t* name : {L"occurrence_timer", L"level_object_animation_timer"})
      if (!time.GetTimer(name)) time.AttachTimer(name, time.GetTimer(L"game"));
    ASSERT_TRUE(rig.MakeSound(L"appear"));
    // An existing sound group is extended, so that there is no second group of the same name
    // beside it.
    if (wz::core::CSettingsGroup* sound = Constants().GetChildRef(L"sound"))
      AddXml(*sound, "<ball_appear sound_name=\"appear\"/>");
    else
      AddXml(Constants(), "<sound><ball_appear sound_name=\"appear\"/></sound>");
    // The 450 is the speed the launch tests expect of the ball.
    AddXml(*Constants().GetChildRef(L"difficulty_levels"), "<ball_start_speed normal=\"450\"/>");
    ASSERT_TRUE(Load("<Templates>" + StandardBoard() + "<ball_template id=\"standard\"/></Templates>"));
    // A level without a board: the creation effect brings it.
    board.reset();
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
  }
  void TearDown() override {
    // Detaching still does work, such as launching a held ball or setting the animation speed
    // back, so it comes before the base scene is torn down.
    if (level) level->RemoveAllEffects();
    KindsScene::TearDown();
  }
  void Tick(double ms) { rig.Advance(ms); }
  // The factor by which the objects' animations run: 0 holds them still and 1 is full speed.
  float AnimationScale() { return rig.GetTimeManager().GetTimer(L"level_object_animation_timer")->GetK(); }
  // A running total over all channels, so tests compare it with a value taken earlier.
  int SoundStarts() {
    int starts = 0;
    for (const auto& entry : rig.fake->channels) starts += entry.second.starts;
    return starts;
  }
  // The board of a plain level, 150 x 20 at (400, 700), with a holder of delay 0.
  CStartLevelBoardEffectPtrT HoldOnBoard(bool appearance, const std::string& boardMore = "") {
    board = MakeBoard(StandardBoard(boardMore));
    // The board joins the level before it gets its holder, because the holder puts its ball into
    // the level and starts it from this board.
    level->SetBoard(board);
    board->SetPos(400.0f, 700.0f);
    board->SetBodySize(Vector<float>(150.0f, 20.0f));
    CStartLevelBoardEffectPtrT holder(new CStartLevelBoardEffect(appearance, L"start_level_board_effect"));
    EXPECT_TRUE(board->AddBoardEffect(holder));
    return holder;
  }
};

// Walks through the whole slide. The board starts at 900, below the level's lower edge at 768, and
// rises 200 to its place at 700 within 1000 ms, centred at 1024 / 2 = 512. The holder comes only
// after a further short wait, with the delay of 250 taken from the constants.
TEST_F(LevelStartScene, TheBoardSlidesUpIntoPlaceThenHoldsTheFirstBall) {
  SetBoardConstants("<board pre_creation_ball_delay=\"250\"><pos y=\"700\"/><bounce min_angle=\"30\"/></board>");
  boost::intrusive_ptr<CBoardCreationEffect> effect(new CBoardCreationEffect(L"board_creatiion_effect"));
  ASSERT_TRUE(level->AddEffect(effect));
  EXPECT_EQ(effect->GetFinalPosition(), Vector<float>(512.0f, 700.0f));
  // The wait must be exceeded, not just reached: at exactly 1 ms there is still no board.
  Tick(1.0);
  effect->Update();
  EXPECT_EQ(level->GetBoard(), nullptr) << "nothing until the timer passes 1 ms";
  Tick(1.0);
  effect->Update();
  ASSERT_EQ(level->GetBoard(), effect->GetBoard().get());
  EXPECT_EQ(level->GetBoard()->GetPos(), Vector<float>(512.0f, 900.0f));
  Tick(500.0);
  effect->Update();
  // Half of the 1000 ms has passed, so half of the way is done: 900 - 200 / 2 = 800.
  EXPECT_NEAR(level->GetBoard()->GetPos().Y, 800.0f, 0.01f);
  Tick(500.0);
  effect->Update();
  // The extra millisecond takes the timer past the end of the rise, after which the state is 2.
  Tick(1.0);
  effect->Update();
  EXPECT_EQ(effect->GetState(), 2);
  EXPECT_EQ(level->GetBoard()->GetPos(), Vector<float>(512.0f, 700.0f));
  // The board is in place but has no holder yet; that comes once the next wait is over.
  EXPECT_TRUE(level->GetBoard()->GetBoardEffects().empty());
  Tick(2.0);
  effect->Update();
  EXPECT_TRUE(effect->IsFinished());
  ASSERT_EQ(level->GetBoard()->GetBoardEffects().size(), 1u);
  auto* holder = dynamic_cast<CStartLevelBoardEffect*>(level->GetBoard()->GetBoardEffects().front().get());
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->GetName(), L"start_level_board_effect");
  EXPECT_EQ(holder->GetOrder(), 200);
  EXPECT_FLOAT_EQ(holder->GetDelay(), 250.0f);
  EXPECT_TRUE(holder->HasAppearance());
  EXPECT_FALSE(level->IsBallLost()) << "the holder counts as a ball";
  // Leaving the level now changes nothing on the board.
  level->RemoveEffect(effect.get());
  EXPECT_EQ(level->GetBoard()->GetBoardEffects().size(), 1u);
}

// The board the level already has must come through the start unmoved, at (300, 650) and not at
// the configured place, both while the effect runs and when it is detached.
TEST_F(LevelStartScene, ALevelWithABoardKeepsItAndItsPlace) {
  board = MakeBoard(StandardBoard());
  level->SetBoard(board);
  board->SetPos(300.0f, 650.0f);
  boost::intrusive_ptr<CBoardCreationEffect> effect(new CBoardCreationEffect(L"board_creatiion_effect"));
  ASSERT_TRUE(level->AddEffect(effect));
  // 60 steps of 20 ms make 1200 ms, enough for the slide of 1000 ms and the short waits around it.
  // The bound keeps the test from hanging if the effect never finishes.
  for (int i = 0; i < 60 && !effect->IsFinished(); ++i) {
    Tick(20.0);
    effect->Update();
  }
  EXPECT_EQ(effect->GetBoard(), nullptr) << "its own board is dropped";
  level->RemoveEffect(effect.get());
  EXPECT_EQ(level->GetBoard(), board.get());
  EXPECT_EQ(board->GetPos(), Vector<float>(300.0f, 650.0f));
}

// A press ends the start at once: the board jumps to its final place and the holder gets no delay
// and no appearance animation, unlike the 250 ms and the animation after a full slide.
TEST_F(LevelStartScene, APressDuringTheStartPutsTheBoardInPlaceWithAPlainHolder) {
  struct Case {
    const char* what;
    // Counted from the update that brought the board in. After 0.5 ms it has hardly left 900;
    // after 300 ms it has risen by 60, to about 840.
    double before;  // ms run before the press
  };
  for (const Case& c : {Case{"while waiting", 0.5}, Case{"while rising", 300.0}}) {
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    boost::intrusive_ptr<CBoardCreationEffect> effect(new CBoardCreationEffect(L"board_creatiion_effect"));
    boost::intrusive_ptr<CBricksCreationEffect> bricks(new CBricksCreationEffect(false, L"", L"brick_creatiion_effect"));
    ASSERT_TRUE(level->AddEffect(bricks));
    ASSERT_TRUE(level->AddEffect(effect));
    Tick(2.0);
    effect->Update();
    Tick(c.before);
    effect->Update();
    // The press is given to the level, which has to pass it on to both effects.
    level->OnMouseDown(Vector<int>(10, 10), 2);
    EXPECT_TRUE(effect->IsFinished()) << c.what;
    EXPECT_TRUE(bricks->IsFinished()) << c.what;
    // The effects are detached after they have finished, so the checks below also show that
    // detaching adds no second holder.
    level->RemoveEffect(effect.get());
    level->RemoveEffect(bricks.get());
    ASSERT_NE(level->GetBoard(), nullptr) << c.what;
    EXPECT_EQ(level->GetBoard()->GetPos(), Vector<float>(512.0f, 700.0f)) << c.what;
    ASSERT_EQ(level->GetBoard()->GetBoardEffects().size(), 1u) << c.what;
    auto* holder = dynamic_cast<CStartLevelBoardEffect*>(level->GetBoard()->GetBoardEffects().front().get());
    ASSERT_NE(holder, nullptr) << c.what;
    EXPECT_EQ(holder->GetDelay(), 0.0f) << c.what;
    EXPECT_FALSE(holder->HasAppearance()) << c.what;
  }
}

// The offset is a share of the board's half width: 400 + 0.5 * 75 = 437.5. On a flat board the
// surface is at 700 - 10 = 690 and the ball's radius is 10, so its centre rests at 680. A dip of 4
// lets it sink to 684, but a raised surface doesn't lift it above 680.
TEST_F(LevelStartScene, TheHeldBallSitsOnTheSurfaceAtTheConfiguredOffset) {
  struct Case {
    const char* what;
    // The text begins with the bracket that ends the template's opening tag and leaves out its own
    // last bracket, which is added when it is put in.
    std::string offsets;  // board template offset points
    float y;
  };
  SetBoardConstants("<board start_ball_offset=\"0.5\"><pos y=\"700\"/><bounce min_angle=\"30\"/></board>");
  for (const Case& c : {Case{"flat", "", 680.0f},
                        Case{"dipped 4", "><offset_points><point x=\"0\" y=\"0.1\"/></offset_points", 684.0f},
                        Case{"raised 3", "><offset_points><point x=\"0\" y=\"-0.075\"/></offset_points", 680.0f}}) {
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    std::string xml = StandardBoard();
    // The offset points go inside the template element.
    if (!c.offsets.empty()) xml.replace(xml.find("><states>"), 1, c.offsets + ">");
    board = MakeBoard(xml);
    level->SetBoard(board);
    board->SetPos(400.0f, 700.0f);
    board->SetBodySize(Vector<float>(150.0f, 20.0f));
    CStartLevelBoardEffectPtrT holder(new CStartLevelBoardEffect(false, L"start_level_board_effect"));
    ASSERT_TRUE(board->AddBoardEffect(holder));
    Tick(1.0);
    holder->Update();
    ASSERT_NE(holder->GetBall(), nullptr) << c.what;
    // The holder has already placed the ball with its own diameter, so after the change to 20 it
    // must be placed again for the expected heights to hold.
    holder->GetBall()->SetDiameter(20.0f);
    holder->PlaceBall();
    EXPECT_NEAR(holder->GetBall()->GetPos().X, 437.5f, 0.01f) << c.what;
    EXPECT_NEAR(holder->GetBall()->GetPos().Y, c.y, 0.01f) << c.what;
    // Detaches the holder while its board and level still exist, before the next round replaces
    // both.
    board->RemoveAllEffects();
  }
}

// Follows one ball from waiting, through being held, to flying. The holder goes to state 1 when
// the ball appears and to state 2 on a press, and the launch itself happens in the next Update.
TEST_F(LevelStartScene, TheBallAppearsAfterTheDelayAndLaunchesAtTheNextUpdateAfterALeftPress) {
  SetBoardConstants("<board><pos y=\"700\"/><bounce min_angle=\"30\"/></board>");
  CStartLevelBoardEffectPtrT holder = HoldOnBoard(true);
  const int startsBefore = SoundStarts();
  // Pressed before there is a ball to launch. The press must not be remembered, or the ball would
  // fly off as soon as it appeared.
  holder->OnMouseDown(Vector<int>(0, 0));
  holder->Update();
  EXPECT_EQ(holder->GetBall(), nullptr) << "no ball before the timer moves past 0";
  Tick(1.0);
  holder->Update();
  const CBallPtrT ball = holder->GetBall();
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(holder->GetState(), 1) << "the early press was ignored";
  EXPECT_EQ(SoundStarts(), startsBefore + 1);
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagStopped));
  ASSERT_NE(dynamic_cast<CBallOccurrenceEffect*>(ball->FindEffect(L"ball_creation_effect")), nullptr);
  // The held ball is already one of the level's balls; only its stopped flag keeps it in place.
  EXPECT_EQ(level->GetBalls().size(), 1u);
  EXPECT_FALSE(level->IsBallLost());
  Tick(20.0);
  holder->Update();
  EXPECT_EQ(SoundStarts(), startsBefore + 1) << "the sound plays once";
  // The board moves: the ball follows.
  board->SetPos(300.0f, 700.0f);
  holder->OnMouseMove(Vector<int>(300, 700));
  EXPECT_NEAR(ball->GetPos().X, 300.0f, 0.01f);
  // Kept from before the launch, which raises the ball by 1 above its resting height.
  const float restY = ball->GetPos().Y;
  holder->OnMouseDown(Vector<int>(300, 700));
  EXPECT_EQ(holder->GetState(), 2);
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagStopped)) << "the launch waits for the update";
  Tick(20.0);
  holder->Update();
  EXPECT_TRUE(holder->IsFinished());
  EXPECT_EQ(holder->GetBall(), nullptr);
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagStopped));
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagNoParticles));
  EXPECT_NEAR(ball->GetPos().Y, restY - 1.0f, 0.01f);
  // Works out the expected direction from the ball's lowest point, its centre plus the radius,
  // after the lift. The launch must therefore use the same bounce rule as a ball that hits the
  // board there.
  const Vector<float> bounce = board->GetBounceDirection(
      Vector<float>(ball->GetPos().X, ball->GetPos().Y + ball->GetDiameter() / 2.0f), board->GetPos());
  EXPECT_NEAR(ball->GetDirection().X, bounce.X, 1e-4f);
  EXPECT_NEAR(ball->GetDirection().Y, bounce.Y, 1e-4f);
  EXPECT_LT(ball->GetDirection().Y, 0.0f) << "up";
  EXPECT_NEAR(ball->GetSpeed(), 450.0f, 0.01f);
  CEffect* occurrence = ball->FindEffect(L"ball_creation_effect");
  // The launch must end the appearance animation, but whether the effect is still attached to the
  // ball is left open.
  EXPECT_TRUE(occurrence == nullptr || occurrence->IsFinished());
  // A second launch does nothing.
  ball->SetSpeed(100.0f);
  // The speed was changed to 100 first, so a repeated launch would show by setting it back to 450.
  holder->Launch();
  EXPECT_NEAR(ball->GetSpeed(), 100.0f, 0.01f);
}

// Taking the holder off the board without any press must still set the ball free, or it would stay
// stopped in the level with nothing left to launch it.
TEST_F(LevelStartScene, DetachingTheHolderLaunchesItsBall) {
  SetBoardConstants("<board><pos y=\"700\"/><bounce min_angle=\"30\"/></board>");
  CStartLevelBoardEffectPtrT holder = HoldOnBoard(false);
  Tick(1.0);
  holder->Update();
  const CBallPtrT ball = holder->GetBall();
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->FindEffect(L"ball_creation_effect"), nullptr) << "no appearance animation";
  board->RemoveEffect(holder.get());
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagStopped));
  EXPECT_NEAR(ball->GetSpeed(), 450.0f, 0.01f);
}

// Runs the whole start with the same damaged value as delay, offset, height and speed. The exact
// places don't matter, only that no NaN or infinity gets through to the board, the ball or its
// speed. -1e39 is beyond the range of float, while 1e38 still fits.
TEST_F(LevelStartScene, DamagedBoardConstantsGiveFinitePlaces) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const char* bad : {"nan", "inf", "-1e39", "1e38", "-5"}) {
    const std::string v(bad);
    SetBoardConstants("<board pre_creation_ball_delay=\"" + v + "\" start_ball_offset=\"" + v + "\"><pos y=\"" + v +
                      "\"/><bounce min_angle=\"30\"/></board>");
    AddXml(*Constants().GetChildRef(L"difficulty_levels"), "<ball_start_speed normal=\"" + v + "\"/>");
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    boost::intrusive_ptr<CBoardCreationEffect> effect(new CBoardCreationEffect(L"board_creatiion_effect"));
    ASSERT_TRUE(level->AddEffect(effect));
    for (int i = 0; i < 60 && !effect->IsFinished(); ++i) {
      Tick(20.0);
      effect->Update();
    }
    ASSERT_TRUE(effect->IsFinished()) << bad;
    EXPECT_TRUE(std::isfinite(effect->GetBallDelay())) << bad;
    const Vector<float> p = level->GetBoard()->GetPos();
    EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::fabs(p.Y) < inf) << bad;
    auto* holder = dynamic_cast<CStartLevelBoardEffect*>(level->GetBoard()->GetBoardEffects().front().get());
    ASSERT_NE(holder, nullptr);
    // Overrides the delay that came from the damaged constants, so the ball appears after the next
    // millisecond.
    holder->SetDelay(0.0f);
    Tick(1.0);
    holder->Update();
    ASSERT_NE(holder->GetBall(), nullptr) << bad;
    const Vector<float> b = holder->GetBall()->GetPos();
    EXPECT_TRUE(std::isfinite(b.X) && std::isfinite(b.Y)) << bad;
    // The holder lets go of its ball when it launches, so the test needs a pointer of its own to
    // look at the speed afterwards.
    const CBallPtrT ball = holder->GetBall();
    holder->Launch();
    EXPECT_TRUE(std::isfinite(ball->GetSpeed())) << bad;
    level->RemoveAllEffects();
    level->RemoveBoard();
    Constants().RemoveChild(Constants().GetChildRef(L"difficulty_levels")->GetChildRef(L"ball_start_speed"));
  }
}

// ---- the sweep ----

class BuildSweepScene : public LevelStartScene {
 protected:
  // Bricks have to be added before the creation effect is attached, because the sweep gives out
  // its delays at that moment. They are made without a template or a level of their own, as only
  // the position counts here.
  CBrickPtrT AddBrick(float x, float y) {
    CBrickPtrT brick(new CBrick(nullptr));
    brick->GetBody().RaiseFlag(CPhysicsBody::FlagStatic);
    brick->GetBody().SetPosition(x, y, false);
    level->AddBrick(brick);
    return brick;
  }
  // Self-closing elements, each added to the templates.
  void Templates(const std::string& xml) {
    wz::core::CSettingsGroup* templates = rig.GetSettings().GetChildRef(L"Templates");
    // A failure here leaves only this helper, and the calling test goes on.
    ASSERT_NE(templates, nullptr);
    // Cuts the text after each self-closing end and adds the pieces one by one. An element with
    // children would be cut in the wrong place, and text after the last end is dropped.
    for (std::size_t at = 0, end; (end = xml.find("/>", at)) != std::string::npos; at = end + 2)
      AddXml(*templates, xml.substr(at, end + 2 - at));
  }
  // The delay of each brick's occurrence effect, in brick order (-1 for a brick without one).
  std::vector<float> Delays() {
    std::vector<float> delays;
    for (const CBrickPtrT& brick : level->GetBricks()) {
      // Only the first effect of a brick is looked at, which is enough while the sweep is the only
      // one to add any.
      auto* occurrence = dynamic_cast<CBrickOccurrenceEffect*>(brick->GetEffects().empty() ? nullptr
                                                                                          : brick->GetEffects().front().get());
      delays.push_back(occurrence ? occurrence->GetDelay() : -1.0f);
    }
    return delays;
  }
};

// The delay is the key's place between the smallest and the largest key, times bricks_app_time.
// Keys of 100, 300 and 200 give 0, 1000 and (200 - 100) / (300 - 100) * 1000 = 500. Inverting, or
// turning the vector round, swaps the ends and leaves the middle at 500. An unknown type or a
// vector too short to give a direction leaves the bricks without an occurrence effect.
TEST_F(BuildSweepScene, TheSweepOrdersTheObjectsByItsKeys) {
  struct Case {
    const char* what;
    std::string attributes;
    std::vector<float> expected;
  };
  // Bricks at (500, 100), (500, 300), (500, 200): 100, 300 and 200 below the point (500, 0).
  const std::vector<Case> cases = {
      {"point", "type=\"point\" point=\"500 0\"", {0.0f, 1000.0f, 500.0f}},
      {"point inverted", "type=\"point\" point=\"500 0\" invert=\"true\"", {1000.0f, 0.0f, 500.0f}},
      {"downwards", "type=\"vector\" vector=\"0 1\"", {0.0f, 1000.0f, 500.0f}},
      {"upwards", "type=\"vector\" vector=\"0 -1\"", {1000.0f, 0.0f, 500.0f}},
      {"a line", "type=\"line\" vector=\"0 1\"", {-1.0f, -1.0f, -1.0f}},
      {"a tiny vector", "type=\"vector\" vector=\"0.007 0.007\"", {-1.0f, -1.0f, -1.0f}},
  };
  // Templates of earlier cases stay loaded, so each case needs an id of its own.
  int n = 0;
  for (const Case& c : cases) {
    const std::wstring id = L"t" + std::to_wstring(n++);
    Templates("<level_build_template id=\"" + std::string(id.begin(), id.end()) + "\" bricks_app_time=\"1000\" " +
              c.attributes + "/>");
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    for (float y : {100.0f, 300.0f, 200.0f}) AddBrick(500.0f, y);
    // Set to 1 first, so that the 0 seen after attaching is known to come from the effect.
    rig.GetTimeManager().GetTimer(L"level_object_animation_timer")->SetK(1.0f);
    ASSERT_TRUE(level->AddEffect(CEffectPtrT(new CBricksCreationEffect(false, id, L"brick_creatiion_effect"))));
    const std::vector<float> delays = Delays();
    ASSERT_EQ(delays.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < delays.size(); ++i) EXPECT_NEAR(delays[i], c.expected[i], 0.01f) << c.what << " " << i;
    // The animations are stopped even in the cases where no brick gets a delay, and detaching must
    // start them again.
    EXPECT_EQ(AnimationScale(), 0.0f) << c.what;
    level->RemoveAllEffects();
    EXPECT_EQ(AnimationScale(), 1.0f) << c.what;
  }
}

// Each brick is exactly 100 from the point (500, 300), so the largest and smallest key are equal
// and their difference is 0. Spreading the delays over it would divide by zero; a delay of 0 is
// expected instead.
TEST_F(BuildSweepScene, EqualKeysShowTheObjectsAtOnce) {
  Templates("<level_build_template id=\"ring\" type=\"point\" point=\"500 300\" bricks_app_time=\"1000\"/>");
  struct Case {
    const char* what;
    std::vector<Vector<float>> bricks;
  };
  for (const Case& c : {Case{"one brick", {{600.0f, 300.0f}}},
                        Case{"a ring", {{600.0f, 300.0f}, {400.0f, 300.0f}, {500.0f, 200.0f}}}}) {
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    for (const Vector<float>& p : c.bricks) AddBrick(p.X, p.Y);
    ASSERT_TRUE(level->AddEffect(CEffectPtrT(new CBricksCreationEffect(false, L"ring", L"brick_creatiion_effect"))));
    for (float delay : Delays()) EXPECT_EQ(delay, 0.0f) << c.what;
    level->RemoveAllEffects();
  }
}

// The highest number the generator can give must pick the last template, c, and not an index past
// the end. The id a given to the effect has no say when the choice is random.
TEST_F(BuildSweepScene, ARandomTemplateIsPickedByTheFrameworkGenerator) {
  Templates("<level_build_template id=\"a\"/><level_build_template id=\"b\"/><level_build_template id=\"c\"/>");
  // Find a seed whose first number is the generator's top.
  std::uint32_t seed = 0;
  for (; seed < 2000000; ++seed) {
    wz::misc::SRand(seed);
    if (wz::misc::Rand() == wz::misc::kRandMax) break;
  }
  ASSERT_LT(seed, 2000000u);
  // The search has used up the number it was looking for, so the seed is set again to let the
  // effect draw it first.
  wz::misc::SRand(seed);
  boost::intrusive_ptr<CBricksCreationEffect> effect(new CBricksCreationEffect(true, L"a", L"brick_creatiion_effect"));
  ASSERT_TRUE(level->AddEffect(effect));
  EXPECT_EQ(effect->GetChosenTemplateId(), L"c");
}

// The two phases follow each other, each with its own time: 1000 ms with the animations still,
// then 500 ms in which their speed grows evenly, so 250 / 500 gives 0.5. A phase ends only once
// its time is exceeded, hence the single milliseconds: at exactly 1000 the state is still 0, and
// at full speed the effect isn't finished yet.
TEST_F(BuildSweepScene, TheAnimationsStandStillThenRampUp) {
  Templates("<level_build_template id=\"ramp\" type=\"point\" bricks_app_time=\"1000\" start_animation_time=\"500\"/>");
  AddBrick(100.0f, 100.0f);
  boost::intrusive_ptr<CBricksCreationEffect> effect(new CBricksCreationEffect(false, L"ramp", L"brick_creatiion_effect"));
  ASSERT_TRUE(level->AddEffect(effect));
  Tick(1000.0);
  effect->Update();
  EXPECT_EQ(effect->GetState(), 0);
  EXPECT_EQ(AnimationScale(), 0.0f);
  Tick(1.0);
  effect->Update();
  EXPECT_EQ(effect->GetState(), 1);
  Tick(250.0);
  effect->Update();
  EXPECT_NEAR(AnimationScale(), 0.5f, 1e-4f);
  Tick(250.0);
  effect->Update();
  EXPECT_NEAR(AnimationScale(), 1.0f, 1e-4f);
  EXPECT_FALSE(effect->IsFinished());
  Tick(1.0);
  effect->Update();
  EXPECT_TRUE(effect->IsFinished());
  EXPECT_EQ(AnimationScale(), 1.0f);
}

// The sweep to the right gives the second brick a delay of 1000 ms. Removing the effect before any
// time has passed must finish both occurrences, or that brick would be left waiting.
TEST_F(BuildSweepScene, AnEarlyDetachShowsEveryObject) {
  Templates("<level_build_template id=\"early\" type=\"vector\" vector=\"1 0\" bricks_app_time=\"1000\"/>");
  AddBrick(100.0f, 100.0f);
  AddBrick(900.0f, 100.0f);
  boost::intrusive_ptr<CBricksCreationEffect> effect(new CBricksCreationEffect(false, L"early", L"brick_creatiion_effect"));
  ASSERT_TRUE(level->AddEffect(effect));
  ASSERT_EQ(effect->GetEntries().size(), 2u);
  level->RemoveEffect(effect.get());
  // The test's own pointer keeps the effect alive after its removal, and its entries can still be
  // read.
  for (const auto& entry : effect->GetEntries()) EXPECT_TRUE(entry.second->IsFinished());
  EXPECT_EQ(AnimationScale(), 1.0f);
}

// An id no template has doesn't stop the level start: the effect is accepted, leaves the brick
// alone and is over within three updates of 2 ms, with the animations at full speed.
TEST_F(BuildSweepScene, AnUnknownTemplateRunsTwoShortPhases) {
  AddBrick(100.0f, 100.0f);
  boost::intrusive_ptr<CBricksCreationEffect> effect(new CBricksCreationEffect(false, L"nowhere", L"brick_creatiion_effect"));
  ASSERT_TRUE(level->AddEffect(effect));
  EXPECT_TRUE(effect->GetEntries().empty());
  EXPECT_EQ(Delays(), std::vector<float>{-1.0f});
  for (int i = 0; i < 3; ++i) {
    Tick(2.0);
    effect->Update();
  }
  EXPECT_TRUE(effect->IsFinished());
  EXPECT_EQ(AnimationScale(), 1.0f);
}

// Each damaged value goes through both a vector and a point sweep. 3e38 still fits a float, but
// multiplied by a coordinate such as 300 it goes beyond the range, so the keys have to stay finite
// as well as the values read.
TEST_F(BuildSweepScene, DamagedTemplatesGiveFiniteDelays) {
  for (const char* bad : {"nan", "inf", "-1e39", "3e38", "-5"}) {
    const std::string v(bad);
    const std::string id = std::string("bad_") + bad;
    Templates("<level_build_template id=\"" + id + "v\" type=\"vector\" vector=\"" + v + " 1\" bricks_app_time=\"" + v +
              "\" start_animation_time=\"" + v + "\" brick_go_visible_time=\"" + v + "\"/>"
              "<level_build_template id=\"" + id + "p\" type=\"point\" point=\"" + v + " " + v + "\" bricks_app_time=\"" +
              v + "\"/>");
    for (const char* kind : {"v", "p"}) {
      level = std::make_unique<CLevel>(player, false);
      level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
      AddBrick(100.0f, 100.0f);
      // A second brick at another place makes the keys differ, so the delays are really spread and
      // not just set to 0.
      AddBrick(300.0f, 700.0f);
      const std::string full = id + kind;
      boost::intrusive_ptr<CBricksCreationEffect> effect(
          new CBricksCreationEffect(false, std::wstring(full.begin(), full.end()), L"brick_creatiion_effect"));
      ASSERT_TRUE(level->AddEffect(effect));
      for (float delay : Delays()) EXPECT_TRUE(std::isfinite(delay)) << full;
      for (int i = 0; i < 5; ++i) {
        Tick(20.0);
        effect->Update();
        EXPECT_TRUE(std::isfinite(AnimationScale())) << full;
      }
      level->RemoveAllEffects();
      // The five updates may have left the speed anywhere in the ramp; detaching must still bring
      // it to exactly 1.
      EXPECT_EQ(AnimationScale(), 1.0f) << full;
    }
  }
}

// The type names are matched as text, so they must be registered in just this spelling, double i
// included.
TEST(LevelStartKinds, TheLevelStartKindsAreRegistered) {
  for (const wchar_t* type : {L"brick_creatiion_effect", L"board_creatiion_effect", L"start_level_board_effect"})
    EXPECT_TRUE(CEffectsFactory::Instance().IsRegistered(type));
  // The holder can be made from its type alone, without an entry or a board, and the cast checks
  // that the name leads to the right class.
  EXPECT_NE(dynamic_cast<CStartLevelBoardEffect*>(
                CEffectsFactory::Instance().CreateByType(L"start_level_board_effect", L"x").get()),
            nullptr);
}

}  // namespace
}  // namespace q5::test
