// The brick's strategies and the rest of its operations on the real physics engine and the
// offscreen device: the hard side and the ball's sound on it, the three feedback kinds and their
// choice from the settings, the drawing they change, the speed limit and the rest check, bonus
// markers, the destruction effect, angles, physical states, impulses, and a strategy that
// outlives its brick.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Random.h"
#include "framework/core/Timer.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelRecords.h"
#include "game/objects/Board.h"
#include "game/objects/ParticleEffect.h"
#include "tests/objects/BallScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

// Counts how many hits a brick passes on to its feedback, apart from what they do to the hit
// points. A hit that the hit point strategy swallows leaves the count unchanged, which is how the
// negative hard-side count is told from a hit that merely shows.
class CountingFeedback : public CBrickFeedbackStrategy {
 public:
  void OnHit() override { ++hits; }
  bool IsActive() const override { return false; }
  int hits = 0;
};

// Writes its name and ".destroyed" to the journal when its owner tells it of the event, so a test
// can see which of several effects was told and in what order. The journal is borrowed and has to
// outlive the effect.
class RecEffect : public CEffect {
 public:
  RecEffect(Journal* journal, const char* name) : CEffect(L""), m_Journal(journal), m_Name(name) {}
  void OnOwnerEvent() override { m_Journal->push_back(m_Name + ".destroyed"); }

 private:
  Journal* m_Journal;
  std::string m_Name;
};

// The box of the lit pixels of a frame.
struct Box {
  // Starts inside out, so the first lit pixel sets all four edges through min and max. The edges
  // are inclusive: a width is x1 - x0 + 1. A frame with nothing lit keeps x1 and y1 at -1.
  int x0 = ParticleScene::kWidth, y0 = ParticleScene::kHeight, x1 = -1, y1 = -1;
};
Box Bounds(const std::vector<std::uint32_t>& pixels) {
  Box b;
  for (int y = 0; y < ParticleScene::kHeight; ++y)
    for (int x = 0; x < ParticleScene::kWidth; ++x)
      if (ParticleScene::At(pixels, x, y) != 0u) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

// A level with a board.
class BoardLevel : public StandInLevel {
 public:
  BoardLevel() : board(new CBoard(nullptr)) {}
  CBoard* GetBoard() const override { return board.get(); }
  // Holds the reference that keeps the board alive as long as the level; GetBoard hands out a
  // plain pointer to it. Bricks given this level must not use that pointer after the level has
  // gone.
  boost::intrusive_ptr<CBoard> board;
};

class BrickStrategy : public BallScene {
 protected:
  void SetUp() override {
    BallScene::SetUp();
    // The timer has to exist before a brick is made, because a brick built without it gets no
    // feedback strategy at all. As a child of the game timer it moves with the scene's clock, yet
    // can be paused by itself.
    feedbackTimer = scene.Time().AttachTimer(L"brick_feedback_timer", scene.Time().GetTimer(L"game"));
    ASSERT_NE(feedbackTimer, nullptr);
    scene.AddTexture("full", 50, 26, 0xFFFF0000u);
    scene.AddTexture("cracked", 50, 26, 0xFF00FF00u);
    wz::core::CSettingsGroup* constants = wz::core::GetAppSettings().GetChildRef(L"Constants");
    AddXml(*constants, "<feed_back_bricks><phisycal_bricks pre_dead_delay=\"500\"/></feed_back_bricks>");
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Templates"),
        "<feed_back_templates>"
        "<feed_back_template id=\"grow\" type=\"resize\" awaking_time=\"100\" sleeping_time=\"200\""
        " resize_x=\"0.2\" resize_y=\"0.2\"/>"
        "<feed_back_template id=\"shake\" type=\"random_shake\" shake_time=\"200\" new_pos_time=\"30\""
        " random_offset_interval=\"10 6\" random_min_limit=\"4 2\"/>"
        "<feed_back_template id=\"spin\" type=\"spin\"/>"
        "</feed_back_templates>");
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Effects"),
        "<effect id=\"RectangleBonusParticle\" type=\"particle_effect\" pre_draw=\"true\"/>"
        "<effect id=\"TriangleBonusParticle\" type=\"particle_effect\" relative=\"true\"/>"
        "<effect id=\"CircleBonusParticle\" type=\"particle_effect\" pre_draw=\"true\" relative=\"true\"/>"
        "<effect id=\"boom\" type=\"particle_effect\"/>"
        "<effect id=\"shine\" type=\"gem_brick_effect\"/>");
    // There is no entry for 0 hit points, so a brick whose hit points run out ends with a null
    // texture. The tests use that to tell the last picture still being held from the picture
    // finally being updated.
    const std::string images =
        "<image hp=\"1\" image_id=\"cracked\" color=\"-1\"/><image hp=\"2\" image_id=\"full\" color=\"-1\"/>";
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before LoadSettingsFile reads it below. A named stream would have to be
    // closed first.
    std::ofstream("strategy_bricks.xml")
        << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
           "<brick_template id=\"hard0\" shape=\"0\" size=\"50 26\" max_hp=\"5\" flag=\"2\" hp_from_hard_side=\"0\""
           " invulnerable_sound=\"lose\"/>"
           "<brick_template id=\"hard3\" shape=\"0\" size=\"50 26\" max_hp=\"5\" flag=\"2\" hp_from_hard_side=\"3\"/>"
           "<brick_template id=\"hard_never\" shape=\"0\" size=\"50 26\" max_hp=\"5\" flag=\"2\""
           " hp_from_hard_side=\"-1\"/>"
           "<brick_template id=\"hard_triangle\" shape=\"1\" size=\"60 51.96\" max_hp=\"5\" flag=\"2\""
           " hp_from_hard_side=\"0\"/>"
           "<brick_template id=\"plain\" shape=\"0\" size=\"50 26\" max_hp=\"2\">" + images + "</brick_template>"
           "<brick_template id=\"round\" shape=\"2\" size=\"30 30\" max_hp=\"2\"/>"
           "<brick_template id=\"wedge\" shape=\"1\" size=\"50 43.3\" max_hp=\"2\"/>"
           "<brick_template id=\"grow\" shape=\"0\" size=\"50 26\" max_hp=\"2\" feed_back=\"grow\">" + images +
           "</brick_template>"
           "<brick_template id=\"shake\" shape=\"0\" size=\"50 26\" max_hp=\"2\" feed_back=\"shake\">" + images +
           "</brick_template>"
           "<brick_template id=\"spin\" shape=\"0\" size=\"50 26\" max_hp=\"2\" feed_back=\"spin\"/>"
           "<brick_template id=\"unknown\" shape=\"0\" size=\"50 26\" max_hp=\"2\" feed_back=\"nothing\"/>"
           "<brick_template id=\"boom\" shape=\"0\" size=\"50 26\" max_hp=\"1\" destruction_effect=\"boom\"/>"
           "<brick_template id=\"gem\" shape=\"0\" size=\"50 26\" max_hp=\"1\" gem_effect=\"shine\"/>"
           "</BrickTemplates></setting></Q5Settings>";
    CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
    // The registry is shared by the whole program, so it is emptied before loading: templates left
    // from elsewhere must not be found under the ids used here.
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"strategy_bricks.xml", L"Q5Settings", false);
    ASSERT_NE(registry.FindBrickTemplate(L"hard0"), nullptr);
    // Makes bricks read the constants added above instead of values kept from an earlier test. It
    // comes after the settings are in place and before the first brick is made.
    CBrick::ForgetCachedConstants();
  }
  void TearDown() override {
    // Leaves neither templates nor remembered constants behind for the next test, and does so
    // while the scene of the base fixture still stands.
    GetBrickTemplateRegistry().GetSettings().clear();
    CBrick::ForgetCachedConstants();
    BallScene::TearDown();
  }

  // A brick of the template at (200, 100), 100 x 52, with the hit points, static or dynamic.
  CBrickPtrT Make(const wchar_t* name, int hp, int state = CPhysicsBody::PhysicalStatic,
                  const std::map<std::wstring, float>& bonuses = {}, CLevel* in = nullptr) {
    le::Brick r;
    r.Template = GetBrickTemplateRegistry().FindBrickTemplate(name);
    r.Pos = Vector<float>(200.0f, 100.0f);
    // The record's size wins over the template's. A "plain" or "grow" brick is therefore drawn at
    // 100 x 52 although its template says 50 x 26, with its 50 x 26 texture stretched twofold; the
    // hit points and distances in the tests are worked out from this size.
    r.Size = Vector<float>(100.0f, 52.0f);
    r.Mass = 1.0f;
    r.Hp = hp;
    r.PhysicalState = state;
    r.bonuses = bonuses;
    CBrickPtrT brick(new CBrick(in));
    // A fatal assertion cannot be used in a function that returns a value, so a failed build is
    // reported here and the brick is still returned.
    EXPECT_TRUE(brick->InitFromTemplate(r));
    return brick;
  }
  // One 20 ms frame of the clocks, then the brick's update.
  void Step(CBrick& brick, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      // The clock moves before the update, so the brick sees the new time in the same frame. Times
      // in the tests are counted this way: Step(brick, 25) is 500 ms, and a limit that must be
      // exceeded is passed one frame later.
      scene.rig.Advance(20.0);
      brick.UpdateAll();
    }
  }

  // Borrowed from the scene's time manager. After Destroy it no longer points to a usable timer
  // and has to be assigned again from AttachTimer.
  wz::core::CTimer* feedbackTimer = nullptr;
};

TEST_F(BrickStrategy, HardSideHitsCountApartAndKillAtTheLast) {
  // Points relative to the centre of a 100 x 52 brick at (200, 100): "low" lies on the lower
  // half (the hard side of an unrotated brick), "high" on the upper half.
  const Vector<float> low(200.0f, 120.0f), high(200.0f, 80.0f);
  // The count of the template "hard3" (3), or a strategy made with another count (a template
  // holds at least 1).
  const int kTemplate = 1000;
  const struct Case {
    const char* name;
    int count;
    float angle;
    std::vector<Vector<float>> hits;
    int hp;
    bool dead;
    int feedbackHits;
  } cases[] = {
      {"0 dies at the first hard hit", 0, 0.0f, {low}, 0, true, 1},
      {"1 dies at the first hard hit", 1, 0.0f, {low}, 0, true, 1},
      {"3: the first two only show", kTemplate, 0.0f, {low, low}, 5, false, 2},
      {"3 dies at the third", kTemplate, 0.0f, {low, low, low}, 0, true, 3},
      {"3: soft hits between take hit points", kTemplate, 0.0f, {low, high, low, high}, 3, false, 4},
      {"a negative count takes no damage", -1, 0.0f, {low, high, low}, 5, false, 0},
      {"the upper half takes a normal hit", 0, 0.0f, {high}, 4, false, 1},
      {"turned half round, the upper half is the hard side", 0, 3.14159265f, {high}, 0, true, 1},
      {"turned half round, the lower half is soft", 0, 3.14159265f, {low}, 4, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CBrickPtrT brick = Make(L"hard3", 5);
    ASSERT_NE(brick->GetHpStrategy(), nullptr);
    if (c.count != kTemplate) brick->SetHpStrategy(MakeHardSideStrategy(c.count));
    if (c.angle != 0.0f) brick->SetRotationAngle(c.angle);
    auto feedback = std::make_shared<CountingFeedback>();
    brick->SetFeedbackStrategy(feedback);
    // Hard and soft hits are tallied separately. With a count of 3, low, high, low, high makes two
    // hard hits, one short of the limit, and two soft ones that take 5 hit points to 3; all four
    // reach the feedback. A third low hit would have taken the hit points to 0 at once.
    for (const Vector<float>& point : c.hits) brick->Hit(point);
    EXPECT_EQ(brick->GetHp(), c.hp);
    EXPECT_EQ(brick->IsDead(), c.dead);
    EXPECT_EQ(feedback->hits, c.feedbackHits);
  }
}

TEST_F(BrickStrategy, ATriangleIsHardFromASixthOfItsHeightBelowItsCentre) {
  const CBrickPtrT brick = Make(L"hard_triangle", 5);
  ASSERT_EQ(brick->GetShape(), CBrick::ShapeTriangle);
  // The limit is tested half a unit to either side instead of exactly on it, where rounding would
  // decide. For a height of 52 and a centre at y = 100 it lies at about 108.67, so 108.17 is soft
  // and 109.17 is hard.
  const float h = brick->GetSize().Y, y = brick->GetPos().Y;
  EXPECT_FALSE(brick->IsHardSideHit(Vector<float>(200.0f, y + h / 6.0f - 0.5f)));
  EXPECT_TRUE(brick->IsHardSideHit(Vector<float>(200.0f, y + h / 6.0f + 0.5f)));
  // Without the hard-side template, and once dead, no point is hard.
  EXPECT_FALSE(Make(L"plain", 2)->IsHardSideHit(Vector<float>(200.0f, y + h / 2.0f)));
  brick->SetDead(true);
  // A third of the height is below the limit of a sixth, so this point would be hard on a living
  // brick; the answer changes only because the brick is dead.
  EXPECT_FALSE(brick->IsHardSideHit(Vector<float>(200.0f, y + h / 3.0f)));
}

TEST_F(BrickStrategy, TheBallPlaysTheInvulnerableSoundOnAHardHit) {
  const CBallPtrT ball = MakeBall();
  const CBrickPtrT brick = Make(L"hard0", 5);
  // This point is on the soft upper half and costs one hit point, 5 to 4. The next contact is on
  // the hard lower half, where a count of 0 kills the brick whatever hit points remain.
  ball->OnBrickContact(brick.get(), Vector<float>(200.0f, 80.0f), Vector<float>(0.0f, -1.0f));
  EXPECT_EQ(brick->GetHp(), 4);
  ball->OnBrickContact(brick.get(), Vector<float>(200.0f, 120.0f), Vector<float>(0.0f, 1.0f));
  EXPECT_TRUE(brick->IsDead());
  // The exact list shows that the template's own sound takes the place of the ordinary one on the
  // hard hit: two contacts give two sounds, not three.
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"brick_3", "lose"}));
}

TEST_F(BrickStrategy, TheFeedbackIsChosenFromTheTemplateAndTheBricksState) {
  const struct Case {
    const char* name;
    const wchar_t* templ;
    int state;
    bool timer;
    const char* kind;  // "dead", "size", "pos" or "" for none
  } cases[] = {
      {"empty id, movable: dead time", L"plain", CPhysicsBody::PhysicalDynamic, true, "dead"},
      {"empty id, restrained: dead time", L"plain", CPhysicsBody::PhysicalRestrained, true, "dead"},
      {"empty id, static: none", L"plain", CPhysicsBody::PhysicalStatic, true, ""},
      {"resize", L"grow", CPhysicsBody::PhysicalStatic, true, "size"},
      {"random shake", L"shake", CPhysicsBody::PhysicalStatic, true, "pos"},
      {"unknown type", L"spin", CPhysicsBody::PhysicalStatic, true, ""},
      {"unknown id", L"unknown", CPhysicsBody::PhysicalDynamic, true, ""},
      {"no timer, movable", L"plain", CPhysicsBody::PhysicalDynamic, false, ""},
      {"no timer, resize", L"grow", CPhysicsBody::PhysicalStatic, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The timer is taken away only while the brick is being made, because that is when the
    // feedback is chosen. It is attached again right after Make so that the following cases find
    // one.
    if (!c.timer) feedbackTimer->Destroy();
    const CBrickPtrT brick = Make(c.templ, 2, c.state);
    if (!c.timer)
      feedbackTimer = scene.Time().AttachTimer(L"brick_feedback_timer", scene.Time().GetTimer(L"game"));
    CBrickFeedbackStrategy* feedback = brick->GetFeedbackStrategy();
    // A dynamic_cast of a null pointer gives null, so a brick without feedback falls through to
    // the empty string, while a strategy of some unexpected class shows up as "other" instead of
    // passing for none.
    const std::string kind = dynamic_cast<CDeadTimeFeedback*>(feedback) ? "dead"
                             : dynamic_cast<CSizeFeedback*>(feedback) ? "size"
                             : dynamic_cast<CPosFeedback*>(feedback)  ? "pos"
                                                                      : (feedback ? "other" : "");
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(brick->IsPhysicalBrick(), kind == "dead");
    if (auto* dead = dynamic_cast<CDeadTimeFeedback*>(feedback)) {
      EXPECT_FLOAT_EQ(dead->GetDelay(), 500.0f);
    }
  }
}

TEST_F(BrickStrategy, ADeadTimeBrickStaysShownForMoreThanItsDelayAndAPauseHoldsIt) {
  const CBrickPtrT brick = Make(L"plain", 2, CPhysicsBody::PhysicalDynamic);
  const auto* full = scene.manager->GetTexture(L"full");
  const auto* cracked = scene.manager->GetTexture(L"cracked");
  // The point does not matter here or in the other feedback tests that pass an empty vector: these
  // templates have no hard side, so each hit costs one hit point wherever it lands.
  brick->Hit(Vector<float>());
  EXPECT_EQ(brick->GetImage().GetTexture(), full);  // fed: the old picture until the update
  Step(*brick);
  EXPECT_EQ(brick->GetImage().GetTexture(), cracked);  // a living brick: at the next update
  EXPECT_FALSE(brick->GetFeedbackStrategy()->IsActive());

  brick->Hit(Vector<float>());
  ASSERT_TRUE(brick->IsDead());
  Step(*brick, 25);  // 500 ms: not more than the delay
  EXPECT_FALSE(brick->IsReadyToRemove());
  EXPECT_EQ(brick->GetImage().GetTexture(), cracked);
  // Only the feedback timer stops; the game clock runs on for 50 frames, 1000 ms, which is twice
  // the delay. The brick still waits, so its delay is measured on this timer. One more frame after
  // the pause makes 520 ms, which is past 500.
  feedbackTimer->Pause(true);
  Step(*brick, 50);
  EXPECT_FALSE(brick->IsReadyToRemove());
  feedbackTimer->Pause(false);
  Step(*brick);
  EXPECT_TRUE(brick->IsReadyToRemove());
  EXPECT_EQ(brick->GetImage().GetTexture(), nullptr);  // the picture of 0 hit points: none
}

TEST_F(BrickStrategy, ASizeFeedbackHitWhileShrinkingGrowsOnFromTheSizeReached) {
  const CBrickPtrT brick = Make(L"grow", 2);
  auto* size = dynamic_cast<CSizeFeedback*>(brick->GetFeedbackStrategy());
  ASSERT_NE(size, nullptr);
  const auto* full = scene.manager->GetTexture(L"full");
  brick->Hit(Vector<float>());
  Step(*brick, 3);  // 60 of 100 ms
  EXPECT_EQ(size->GetState(), 1);
  EXPECT_NEAR(size->GetOffset().X, 0.12f, 1e-5f);
  Step(*brick, 3);  // past 100 ms: shrinking
  EXPECT_EQ(size->GetState(), 2);
  // The phase changes only once its time is exceeded, at 120 ms and not at 100, and the new phase
  // then counts from 0, dropping the 20 ms left over. Four frames later it therefore stands at 80
  // ms, not 100.
  Step(*brick, 4);  // 80 of 200 ms: 40 % of the return
  EXPECT_NEAR(size->GetOffset().X, 0.2f * 0.6f, 1e-5f);
  EXPECT_EQ(brick->GetImage().GetTexture(), full);  // a fed hit keeps the picture while it runs
  // The first hit left 1 hit point, so without this the next one would kill the brick. It ends at
  // 1 again, which is why the final picture is the cracked one.
  brick->SetHp(2);
  brick->Hit(Vector<float>());
  EXPECT_EQ(size->GetState(), 1);
  // The growing time is worked back from the size reached, so the drawing does not jump: an offset
  // of 0.12 out of 0.2 is 60 % of the 100 ms. The next frame brings it to 80 ms and an offset of
  // 0.16.
  EXPECT_NEAR(size->GetElapsed(), 60.0f, 1e-4f);
  Step(*brick);
  EXPECT_NEAR(size->GetOffset().X, 0.2f * 0.8f, 1e-5f);
  Step(*brick, 2);  // 120 ms: shrinking again
  Step(*brick, 11);  // past 200 ms: over, and the picture of 1 hit point
  EXPECT_EQ(size->GetState(), 0);
  EXPECT_EQ(brick->GetImage().GetTexture(), scene.manager->GetTexture(L"cracked"));
}

TEST_F(BrickStrategy, AGrowingBrickIsDrawnLargerAboutItsCentre) {
  const CBrickPtrT brick = Make(L"grow", 2);
  const auto rest = Bounds(scene.Frame([&] { brick->Render(scene.renderer.get()); }));
  brick->Hit(Vector<float>());
  Step(*brick, 6);  // 120 ms: the peak, 20 % larger
  const auto peak = Bounds(scene.Frame([&] { brick->Render(scene.renderer.get()); }));
  EXPECT_NEAR(rest.x1 - rest.x0 + 1, 100, 1);
  EXPECT_NEAR(rest.y1 - rest.y0 + 1, 52, 1);
  EXPECT_NEAR(peak.x1 - peak.x0 + 1, 120, 1);
  EXPECT_NEAR(peak.y1 - peak.y0 + 1, 62, 1);
  // The sum of two opposite edges is twice the centre, so comparing sums checks the centre without
  // halving odd numbers.
  EXPECT_NEAR(peak.x0 + peak.x1, rest.x0 + rest.x1, 1);  // the same centre
  EXPECT_NEAR(peak.y0 + peak.y1, rest.y0 + rest.y1, 1);
}

TEST_F(BrickStrategy, ShakeOffsetsHaveRandomSignsAndBoundedMagnitudes) {
  // A fixed seed makes the run repeatable, so the counts of signs and offsets below do not vary
  // from run to run. The 100 hit points keep the brick alive through the 20 hits.
  wz::misc::SRand(52);
  const CBrickPtrT brick = Make(L"shake", 100);
  auto* shake = dynamic_cast<CPosFeedback*>(brick->GetFeedbackStrategy());
  ASSERT_NE(shake, nullptr);
  int negativeX = 0, positiveX = 0, negativeY = 0, positiveY = 0, offsets = 0;
  Step(*brick, 2);  // the offset clock runs while idle too
  for (int round = 0; round < 20; ++round) {
    brick->Hit(Vector<float>());
    // Lies far outside the possible offsets, so the first one of each round is taken as new.
    Vector<float> last(1e9f, 1e9f);
    for (int frame = 0; frame < 10; ++frame) {  // 200 ms: still shaking
      Step(*brick);
      ASSERT_EQ(shake->GetState(), 1);
      const Vector<float> offset = shake->GetOffset();
      // An offset stays for more than one frame; skipping repeats makes the counts below count
      // draws of the random numbers, not frames.
      if (offset.X == last.X && offset.Y == last.Y) continue;
      last = offset;
      ++offsets;
      EXPECT_GE(std::fabs(offset.X), 4.0f);
      EXPECT_LE(std::fabs(offset.X), 7.0f);  // 4 + (10 - 4) / 2
      EXPECT_GE(std::fabs(offset.Y), 2.0f);
      EXPECT_LE(std::fabs(offset.Y), 4.0f);  // 2 + (6 - 2) / 2
      (offset.X < 0 ? negativeX : positiveX)++;
      (offset.Y < 0 ? negativeY : positiveY)++;
    }
    Step(*brick);  // 220 ms: over
    EXPECT_EQ(shake->GetState(), 0);
  }
  // Ten frames with a change every second one give about 5 offsets a round, some 100 in 20 rounds.
  // The limit of 60 leaves room for where the offset clock stands when a hit comes.
  EXPECT_GE(offsets, 60);  // a new offset every 40 ms of the 30 ms clock
  EXPECT_GT(negativeX, 0);
  EXPECT_GT(positiveX, 0);
  EXPECT_GT(negativeY, 0);
  EXPECT_GT(positiveY, 0);
}

TEST_F(BrickStrategy, AShakenBrickIsDrawnMovedByItsOffsetInPixels) {
  const CBrickPtrT brick = Make(L"shake", 2);
  auto* shake = dynamic_cast<CPosFeedback*>(brick->GetFeedbackStrategy());
  ASSERT_NE(shake, nullptr);
  const auto rest = Bounds(scene.Frame([&] { brick->Render(scene.renderer.get()); }));
  Step(*brick, 2);  // the offset clock runs while idle: the first update of the shake moves
  brick->Hit(Vector<float>());
  Step(*brick);
  const Vector<float> offset = shake->GetOffset();
  // Guards the comparisons below: with an offset near zero an unmoved picture would pass them too.
  ASSERT_GE(std::fabs(offset.X), 4.0f);
  const auto moved = Bounds(scene.Frame([&] { brick->Render(scene.renderer.get()); }));
  EXPECT_NEAR(moved.x0 - rest.x0, offset.X, 1.0f);
  EXPECT_NEAR(moved.y0 - rest.y0, offset.Y, 1.0f);
  EXPECT_NEAR(moved.x1 - moved.x0, rest.x1 - rest.x0, 1);
}

TEST_F(BrickStrategy, AStrategyHeldAfterItsBrickHasGoneNoLongerReachesIt) {
  // One held when its brick goes, one replaced on its brick before.
  std::shared_ptr<CBrickFeedbackStrategy> held, replaced;
  {
    const CBrickPtrT brick = Make(L"grow", 2);
    held = brick->GetFeedbackStrategyPtr();
    ASSERT_NE(held, nullptr);
    brick->Hit(Vector<float>());
    const CBrickPtrT other = Make(L"grow", 2);
    replaced = other->GetFeedbackStrategyPtr();
    other->Hit(Vector<float>());
    // Replacing the strategy in the middle of its growth has to cut its tie to the brick, just as
    // the brick's own end does for the other one. Both bricks are released at the end of this
    // block, while the two strategies live on through the shared pointers.
    other->SetFeedbackStrategy(std::make_shared<CountingFeedback>());
  }
  // Growing, shrinking and ending: each would reach the brick.
  for (const auto& strategy : {held, replaced}) {
    for (int i = 0; i < 20; ++i) {
      scene.rig.Advance(20.0);
      strategy->Update();
      strategy->OnHit();
      scene.Frame([&] { strategy->PreDraw(scene.renderer.get()); });
    }
    // The last round hit the strategy after its final update, so it is running again. It goes on
    // keeping its own state without a brick; what matters above is that updating, hitting and
    // drawing it never touch the freed one.
    EXPECT_TRUE(strategy->IsActive());
  }
}

TEST_F(BrickStrategy, TheSpeedIsHeldToMaxVelInStatesZeroAndTwoOnly) {
  // Has to be in the settings before the first brick of this test is made, since SetUp has just
  // dropped the remembered constants.
  AddXml(*wz::core::GetAppSettings().GetChildRef(L"Constants"), "<max_brick_velocity max_vel=\"100\"/>");
  const struct Case {
    int state;
    bool held;
  } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}, {4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state));
    const CBrickPtrT brick = Make(L"round", 2, CPhysicsBody::PhysicalDynamic);
    brick->SetPhysicalState(c.state);
    brick->GetBody().SetVelocity(180.0f, 240.0f);  // 300
    // Read back instead of assuming 180 and 240, so the unlimited states are compared with what
    // the body really took over.
    const Vector<float> before = brick->GetBody().GetVelocity();
    brick->Update();
    const Vector<float> v = brick->GetBody().GetVelocity();
    if (c.held) {
      EXPECT_NEAR(std::sqrt(v.X * v.X + v.Y * v.Y), 100.0f, 0.01f);
      // The velocity (180, 240) has length 300 and is scaled by a third to (60, 80). Then 60 * 4
      // and 80 * 3 are both 240, which holds only if both parts were scaled alike.
      EXPECT_NEAR(v.X * 4.0f, v.Y * 3.0f, 0.01f);  // the direction kept
    } else {
      EXPECT_EQ(v.X, before.X);
      EXPECT_EQ(v.Y, before.Y);
    }
  }
}

TEST_F(BrickStrategy, AMovableBrickAtRestBelowTheBoardDiesAndPays) {
  BoardLevel withBoard;
  // y grows downwards, so a brick at 100 is below the board at 50 and one at 20 is above it. The
  // bricks find the board through the level passed to Make.
  withBoard.board->SetPos(200.0f, 50.0f);
  ASSERT_NEAR(withBoard.GetBoard()->GetPos().Y, 50.0f, 0.01f);
  const struct Case {
    const char* name;
    int state;
    float y;
    Vector<float> v;
    float spin;
    bool dead;
  } cases[] = {
      {"resting below", CPhysicsBody::PhysicalDynamic, 100.0f, Vector<float>(0.4f, -0.4f), 0.0f, true},
      {"resting above", CPhysicsBody::PhysicalDynamic, 20.0f, Vector<float>(), 0.0f, false},
      {"sliding below", CPhysicsBody::PhysicalDynamic, 100.0f, Vector<float>(0.5f, 0.0f), 0.0f, false},
      {"falling below", CPhysicsBody::PhysicalDynamic, 100.0f, Vector<float>(0.0f, 0.5f), 0.0f, false},
      {"turning below", CPhysicsBody::PhysicalDynamic, 100.0f, Vector<float>(), 0.008f, false},
      {"no rotation, resting below", CPhysicsBody::PhysicalNoRotation, 100.0f, Vector<float>(), 0.0f, true},
      {"static below", CPhysicsBody::PhysicalStatic, 100.0f, Vector<float>(), 0.0f, false},
      {"held in place below", CPhysicsBody::PhysicalNoMovement, 100.0f, Vector<float>(), 0.0f, false},
  };
  // Rest is judged for each axis apart, not by the length: (0.4, -0.4) has a length of about 0.57
  // and still counts as resting, while 0.5 along a single axis does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CBrickPtrT brick = Make(L"round", 2, c.state, {}, withBoard.Address());
    brick->SetScore(40);
    brick->SetPos(200.0f, c.y);
    brick->GetBody().SetVelocity(c.v.X, c.v.Y);
    brick->GetBody().SetAngularVelocity(c.spin);
    brick->Update();
    EXPECT_EQ(brick->IsDead(), c.dead);
    if (!brick->IsReadyToRemove()) continue;
    // Read after Update, so the 40 points are shown to come from OnDestroyed and not from the
    // brick's death itself.
    const int before = withBoard.GetPlayer().GetScore();
    brick->OnDestroyed();
    EXPECT_EQ(withBoard.GetPlayer().GetScore(), before + 40);
  }
}

// Destroyed bricks add their scores to the player's without leaving the int range: two bricks of
// the largest score leave the largest score, not a negative one.
TEST_F(BrickStrategy, DestroyedBricksScoresAddUpWithinTheIntRange) {
  const struct Case {
    const char* name;
    int start;
    int scores[2];
    int expected;
  } cases[] = {
      {"two of the largest score", 0, {INT_MAX, INT_MAX}, INT_MAX},
      {"two of the smallest score", 0, {INT_MIN, INT_MIN}, INT_MIN},
      {"past the largest, then less", INT_MAX - 5, {10, -20}, INT_MAX - 20},
      {"ordinary scores", 100, {40, -15}, 125},
  };
  // The sum is held to the range after each brick, not only at the end. Starting from INT_MAX - 5,
  // adding 10 stops at INT_MAX and taking 20 then gives INT_MAX - 20; a wider running sum would
  // have given INT_MAX - 15.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInLevel level;
    level.GetPlayer().SetScore(c.start);
    for (int score : c.scores) {
      const CBrickPtrT brick = Make(L"plain", 1, CPhysicsBody::PhysicalStatic, {}, level.Address());
      brick->SetScore(score);
      brick->OnDestroyed();
    }
    EXPECT_EQ(level.GetPlayer().GetScore(), c.expected);
  }
}

TEST_F(BrickStrategy, ABrickWithChancesCarriesTheMarkerOfItsShape) {
  const std::map<std::wstring, float> chances{{L"life", 50.0f}};
  // The three marker effects in SetUp differ in their pair of pre-draw and relative flags, so the
  // two flags together identify which one the brick took for its shape.
  const struct Case {
    const wchar_t* templ;
    std::map<std::wstring, float> bonuses;
    bool marked;
    bool preDraw;
    bool relative;
  } cases[] = {
      {L"plain", chances, true, true, false},
      {L"wedge", chances, true, false, true},
      {L"round", chances, true, true, true},
      {L"plain", {}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.templ, c.templ + std::wcslen(c.templ)) + (c.marked ? " with chances" : ""));
    const CBrickPtrT brick = Make(c.templ, 2, CPhysicsBody::PhysicalStatic, c.bonuses);
    const auto effects = brick->GetEffects();
    ASSERT_EQ(effects.size(), c.marked ? 1u : 0u);
    if (!c.marked) continue;
    auto* marker = dynamic_cast<CParticleEffect*>(effects.front().get());
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->IsPreDraw(), c.preDraw);
    EXPECT_EQ(marker->IsRelative(), c.relative);
  }
}

TEST_F(BrickStrategy, TheDestructionEffectIsReplacedAndRunsOnDestruction) {
  const CBrickPtrT brick = Make(L"boom", 1);
  ASSERT_NE(brick->GetDestructionEffect(), nullptr);  // the template's, through the factory
  EXPECT_NE(dynamic_cast<CParticleEffect*>(brick->GetDestructionEffect()), nullptr);
  ASSERT_EQ(brick->GetEffects().size(), 1u);

  const CEffectPtrT first(new RecEffect(&journal, "first"));
  const CEffectPtrT second(new RecEffect(&journal, "second"));
  brick->SetDestructionEffect(first);
  brick->SetDestructionEffect(second);
  EXPECT_EQ(brick->GetDestructionEffect(), second.get());
  ASSERT_EQ(brick->GetEffects().size(), 1u);
  EXPECT_EQ(brick->GetEffects().front().get(), second.get());
  // The first effect is still alive through its local pointer, so its absence from the journal
  // means that the brick no longer tells it, not that it had been freed.
  brick->OnDestroyed();
  EXPECT_EQ(journal, (Journal{"second.destroyed"}));
}

// A template that names no destruction effect gives a brick without one, and nothing is reported:
// a plain one, and a gem brick's, whose destruction data is its gem decoration.
TEST_F(BrickStrategy, ATemplateWithoutDestructionEffectBuildsQuietly) {
  for (const wchar_t* templateId : {L"plain", L"gem"}) {
    SCOPED_TRACE(wz::misc::WideToAnsi(templateId));
    // Set up before the brick is made, since the message would be written while the brick is being
    // built, and made anew for each template so that one cannot hide the other's result.
    wz::test::LogCapture log;
    const CBrickPtrT brick = Make(templateId, 1);
    EXPECT_EQ(brick->GetDestructionEffect(), nullptr);
    EXPECT_TRUE(brick->GetEffects().empty());
    EXPECT_FALSE(log.ContainsText(L"Cannot find effect"));
  }
}

TEST_F(BrickStrategy, AnglesStatesAndFlagsAsScriptsSetThem) {
  const CBrickPtrT brick = Make(L"plain", 2, CPhysicsBody::PhysicalDynamic);
  brick->SetAngle(90.0f);
  // Angles go in as degrees and come out as radians, with 3.1415 for pi. The tolerance is tight
  // enough to tell: the exact half of pi, 1.570796, would miss 1.57075 by more than 1e-5.
  EXPECT_NEAR(brick->GetAngle(), 1.57075f, 1e-5f);
  brick->SetAngle(180.0f);
  EXPECT_NEAR(brick->GetAngle(), 3.1415f, 1e-5f);

  brick->SetPhysicalState(CPhysicsBody::PhysicalStatic);
  // Making a dynamic brick static only marks its body as static; the body still answers with the
  // state it had, while the brick answers 4. Callers must therefore ask the one they mean.
  // Choosing another state afterwards lifts the mark.
  EXPECT_EQ(brick->GetBody().GetPhysicalState(), CPhysicsBody::PhysicalDynamic);
  EXPECT_TRUE(brick->GetBody().IsStatic());
  EXPECT_EQ(brick->GetPhysicalState(), 4);
  brick->SetPhysicalState(CPhysicsBody::PhysicalNoRotation);
  EXPECT_FALSE(brick->GetBody().IsStatic());
  EXPECT_EQ(brick->GetPhysicalState(), 2);

  brick->SetRestrainDirection(0.0f, 2.0f);
  // The direction is stored at unit length: (0, 2) comes back as (0, 1).
  EXPECT_NEAR(brick->GetRestrainDirection().Y, 1.0f, 1e-5f);
  brick->SetMass(3.0f);
  EXPECT_FLOAT_EQ(brick->GetMass(), 3.0f);
  EXPECT_EQ(brick->GetMaxHp(), 2);
  brick->SetFlag(CBrick::FlagNotPhysicalObject);
  // A mask of several flags is true when at least one of them is set, so this holds although the
  // brick is not immortal.
  EXPECT_TRUE(brick->ReadFlag(CBrick::FlagNotPhysicalObject | CBrick::FlagImmortal));
  EXPECT_FALSE(brick->ReadFlag(CBrick::FlagImmortal));
}

TEST_F(BrickStrategy, AnImpulseOrForceWithoutAPointMovesTheBrickWithoutTurningIt) {
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "force" : "impulse");
    const CBrickPtrT brick = Make(L"plain", 2, CPhysicsBody::PhysicalDynamic);
    if (force)
      brick->AddForce(Vector<float>(0.0f, -500.0f));
    else
      brick->AddImpulse(Vector<float>(0.0f, -50.0f));
    // The velocities show the push only after a step has been simulated and its results fetched,
    // in that order. Each kind of push gets a fresh brick, so both start from rest.
    CPhysicsManager::Instance().Simulate(20.0f);
    CPhysicsManager::Instance().FetchResults();
    EXPECT_NEAR(brick->GetBody().GetAngularVelocity(), 0.0f, 1e-4f);
    EXPECT_LT(brick->GetBody().GetVelocity().Y, 0.0f);
    // At a point off the centre it turns.
    brick->AddImpulseAtPos(Vector<float>(0.0f, -50.0f), Vector<float>(240.0f, 100.0f));
    CPhysicsManager::Instance().Simulate(20.0f);
    CPhysicsManager::Instance().FetchResults();
    EXPECT_GT(std::fabs(brick->GetBody().GetAngularVelocity()), 1e-3f);
  }
}

}  // namespace
}  // namespace q5::test
