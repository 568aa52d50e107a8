// The physics report: the reflection with its random deviation, the routes of contacts (ball and
// wall, ball and brick, brick and brick, brick and wall) and of trigger events (board, trigger
// objects, balls passing through bricks), by hand and in a real scene.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "framework/core/Random.h"
#include "framework/core/Settings.h"
#include "game/level/PositionalSound.h"
#include "tests/objects/ObjectScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using q5::physics::ContactInfo;
using q5::physics::ReflectWithDeviation;

// Feeds hand-built contacts and trigger events to the physics report, then lets a stepped scene
// produce them in the last tests. Recording objects append a line to one shared journal when the
// report calls them, so a test compares that journal with the calls it expects, in order. Sounds
// are checked by the play count and last pan, bounces by the ball's velocity. One fixture adds a
// ball to the scene, and a second, built on it, adds a board. A ball bounces off the board once
// per fetch, so tests wanting another bounce must end the fetch first.
constexpr float kDegree = 0.017452778f;

// The sign tells on which side of a the vector b lies: (1,0) with (0,1) gives 1, and swapped gives
// -1.
float Cross(const Vector<float>& a, const Vector<float>& b) { return a.X * b.Y - a.Y * b.X; }
float Length(const Vector<float>& v) { return std::sqrt(v.ModSqr()); }
// Gives 0 to pi without a side, as the cross product's sign is dropped. The arctangent needs no
// unit vectors and stays accurate at tiny angles, where an arccosine would lose digits.
float AngleBetween(const Vector<float>& a, const Vector<float>& b) {
  return std::atan2(std::fabs(Cross(a, b)), a.Dot(b));
}
// Counts entries equal to the whole string, so an entry with extra text after it is not counted.
int Count(const Journal& journal, const std::string& entry) {
  return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
}

// With a maximum angle of zero the result is the plain mirror v - 2(v·n)n. For (3,4) and (0,-1),
// v·n is -4, so the result is (3,4) + 8(0,-1) = (3,-4).
TEST(Reflection, ExactWithoutDeviationAndRefusedWhenMovingAway) {
  struct Case {
    Vector<float> v;
    Vector<float> n;
    bool reflected;
    Vector<float> out;
  } const cases[] = {
      {{3, 4}, {0, -1}, true, {3, -4}},
      {{-300, 0}, {1, 0}, true, {300, 0}},
      {{5, 0}, {0, -1}, true, {5, 0}},                // along the surface: reflected
      {{0, -5}, {0, -1}, false, {0, -5}},             // moving away: untouched
      {{100, 0.005f}, {0, 1}, true, {100, -0.005f}},  // (v·n)/|v| = 0.00005: still reflected
      {{100, 0.02f}, {0, 1}, false, {100, 0.02f}},    // 0.0002: away
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so the checks below prove that a refused reflection also
    // writes its output: the unchanged velocity.
    Vector<float> out(99.0f, 99.0f);
    EXPECT_EQ(ReflectWithDeviation(c.v, c.n, 0.0f, out), c.reflected) << c.v.X << " " << c.v.Y;
    EXPECT_FLOAT_EQ(out.X, c.out.X);
    EXPECT_FLOAT_EQ(out.Y, c.out.Y);
  }
}

TEST(Reflection, DeviationStaysWithinTheAngleOnOneSide) {
  // A fixed seed makes the 2000 draws, and so the widest angle found, the same on each run.
  wz::misc::SRand(12345);
  struct Case {
    Vector<float> v;
    Vector<float> n;
  } const cases[] = {{{3, 4}, {0, -1}}, {{-300, 10}, {1, 0}}, {{200, -150}, {-0.6f, 0.8f}}};
  for (const Case& c : cases) {
    // The undeviated mirror to measure against; it relies on n having unit length. For (200,-150)
    // and (-0.6,0.8), v·n is -240, which gives (-88,234), still 250 long.
    const Vector<float> exact = c.v - c.n * (2.0f * c.v.Dot(c.n));
    int left = 0;
    int right = 0;
    float widest = 0.0f;
    for (int i = 0; i < 2000; ++i) {
      Vector<float> out;
      ASSERT_TRUE(ReflectWithDeviation(c.v, c.n, 10.0f * kDegree, out));
      // The deviation may turn the velocity but not change its speed. The tolerance scales with
      // the length because the cases run from 5 to about 300.
      EXPECT_NEAR(Length(out), Length(c.v), Length(c.v) * 1e-5f);
      widest = std::max(widest, AngleBetween(exact, out));
      const float side = Cross(exact, out);
      // Results within 1e-3 of the exact line count for neither side, so rounding cannot pass for
      // a deviation to the wrong side.
      if (side > 1e-3f) ++left;
      if (side < -1e-3f) ++right;
    }
    EXPECT_LE(widest, 10.0f * kDegree + 1e-4f);
    EXPECT_GT(widest, 9.0f * kDegree);  // the whole range is used
    // Which side is used may differ from case to case; the test only demands that one case never
    // mixes both.
    EXPECT_TRUE(left == 0 || right == 0) << left << " left, " << right << " right";
  }
}

TEST(Reflection, TheMaximumAngleIsReadOnce) {
  GameRig rig;
  EXPECT_FLOAT_EQ(q5::physics::GetMaxBounceAngle(), 10.0f * kDegree);
  // Renaming the setting takes it away from its lookup name, so the same answer afterwards must
  // come from the first reading. The call above has to come before the rename.
  rig.GetSettings().GetChildRef(L"Constants")->GetChildRef(L"ball")->GetChildRef(L"bounce_random")->SetId(L"x");
  EXPECT_FLOAT_EQ(q5::physics::GetMaxBounceAngle(), 10.0f * kDegree);
}

class ReportTest : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    // A failed assertion leaves SetUp at once and gtest skips the test body. TearDown still runs,
    // and resetting the ball pointer while it is empty does no harm.
    for (const wchar_t* name : {L"ball_side", L"brick_side", L"brick_brick"}) ASSERT_TRUE(rig.MakeSound(name));
    ball = new RecBall(&journal, "ball");
    ball->SetPos(100.0f, 300.0f);
    ball->SetSpeed(300.0f);
  }
  void TearDown() override {
    // The ball is let go before the base class takes the scene down, in the reverse order of
    // SetUp.
    ball.reset();
    ObjectScene::TearDown();
  }
  // A null body stands for a wall. The contact has a point by default; a test that wants none
  // clears hasPoint afterwards.
  ContactInfo Contact(CPhysicsBody* a, CPhysicsBody* b, Vector<float> normal, Vector<float> velocityA,
                      Vector<float> velocityB, Vector<float> point) {
    ContactInfo c;
    c.bodyA = a;
    c.bodyB = b;
    c.hasPoint = true;
    c.point = point;
    c.normal = normal;
    c.velocityA = velocityA;
    c.velocityB = velocityB;
    return c;
  }
  // The pan is the balance at x in hundredths, rounded to the nearest whole number. Callers allow
  // a difference of 1 so that another way of rounding still passes.
  int ExpectedPan(float x) {
    return static_cast<int>(std::lround(CPositionalSound::Instance().BalanceAt(Vector<float>(x, 0.0f)) * 100.0f));
  }

  boost::intrusive_ptr<RecBall> ball;
};

TEST_F(ReportTest, BallAndWallFromEitherSideBounceAlikeWithSparksSoundAndLog) {
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  const Vector<float> wallNormal(1.0f, 0.0f);  // the left wall, towards the ball
  const Vector<float> incoming(-300.0f, 40.0f);
  Vector<float> directions[2];
  for (int order = 0; order < 2; ++order) {
    journal.clear();
    log.Clear();
    const int plays = Plays();
    ball->SetDirection(1.0f, 0.0f);
    // Both orders start from the same seed and so draw the same deviation. Without this the two
    // directions could not be compared for equality after the loop.
    wz::misc::SRand(777);
    // The normal of a pair points towards its first body.
    const ContactInfo c = order == 0
                              ? Contact(&ball->GetBody(), nullptr, wallNormal, incoming, {}, {75.0f, 300.0f})
                              : Contact(nullptr, &ball->GetBody(), wallNormal * -1.0f, {}, incoming, {75.0f, 300.0f});
    Report().OnContact(c);
    directions[order] = ball->GetVel();
    EXPECT_GT(directions[order].X, 0.0f);
    // The mirror of (-300,40) at a normal of (1,0) is (300,40), and the deviation may turn it by
    // up to ten degrees.
    EXPECT_LE(AngleBetween(directions[order], Vector<float>(300.0f, 40.0f)), 10.0f * kDegree + 1e-4f);
    EXPECT_EQ(journal, Journal({"ball.sparks (75,300) (1,0)"})) << order;
    EXPECT_EQ(Plays(), plays + 1);
    // The pan follows the ball's centre at x = 100, not the contact point at x = 75.
    EXPECT_NEAR(LastPan(), ExpectedPan(100.0f), 1);
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel, L"lua");
    EXPECT_EQ(records[0].level, 0);
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_EQ(std::swscanf(records[0].text.c_str(), L"ball x side vel(%f, %f)", &x, &y), 2) << records[0].text;
    // The logged velocity keeps the incoming length, about 302.7, while the ball was given a speed
    // of 300. That is why the ball is compared with it by angle only.
    EXPECT_NEAR(Length(Vector<float>(x, y)), Length(incoming), 0.01f);
    EXPECT_NEAR(AngleBetween(Vector<float>(x, y), directions[order]), 0.0f, 1e-3f);
  }
  EXPECT_FLOAT_EQ(directions[0].X, directions[1].X);
  EXPECT_FLOAT_EQ(directions[0].Y, directions[1].Y);

  // Moving away from the wall: no direction, sparks, sound or log line.
  journal.clear();
  log.Clear();
  // Sent straight down first, so an x velocity near zero afterwards shows that the contact left
  // the direction alone.
  ball->SetDirection(0.0f, 1.0f);
  const int plays = Plays();
  Report().OnContact(Contact(&ball->GetBody(), nullptr, wallNormal, {300.0f, 0.0f}, {}, {75.0f, 300.0f}));
  EXPECT_NEAR(ball->GetVel().X, 0.0f, 1e-4);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(Plays(), plays);
  EXPECT_TRUE(log.Records().empty());
}

TEST_F(ReportTest, BallAndBrickReflectOnlyWhenMovingInButAlwaysTellBoth) {
  boost::intrusive_ptr<RecBrick> brick(new RecBrick(&journal, "a"));
  brick->SetPos(150.0f, 300.0f);
  struct Case {
    bool ballFirst;
    Vector<float> incoming;
    bool reflected;
  } const cases[] = {
      {true, {300.0f, 0.0f}, true}, {false, {300.0f, 0.0f}, true}, {true, {-300.0f, 0.0f}, false},
      {false, {-300.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    journal.clear();
    // Sent straight up before each case: a reflection must turn it to the left, and an untouched
    // ball still reads -300 in y.
    ball->SetDirection(0.0f, -1.0f);
    const Vector<float> towardsBall(-1.0f, 0.0f);
    // Swapping the bodies also flips the normal, which keeps both forms the same collision.
    const ContactInfo contact =
        c.ballFirst ? Contact(&ball->GetBody(), &brick->GetBody(), towardsBall, c.incoming, {}, {125.0f, 300.0f})
                    : Contact(&brick->GetBody(), &ball->GetBody(), towardsBall * -1.0f, {}, c.incoming, {125.0f, 300.0f});
    Report().OnContact(contact);
    if (c.reflected) {
      EXPECT_LT(ball->GetVel().X, 0.0f) << c.ballFirst;
    } else {
      EXPECT_NEAR(ball->GetVel().Y, -300.0f, 1e-2) << c.ballFirst;
    }
    // The ball hears of the contact first, then the brick, reflected or not. The normal passed on
    // is (-1,0), towards the ball, in both body orders.
    EXPECT_EQ(journal, Journal({"ball.brick a (125,300) (-1,0)", "a.ballscript ball"})) << c.ballFirst;
  }
}

TEST_F(ReportTest, BricksTellEachOtherAndWallsPlayTheirSound) {
  boost::intrusive_ptr<RecBrick> a(new RecBrick(&journal, "a"));
  boost::intrusive_ptr<RecBrick> b(new RecBrick(&journal, "b"));
  a->SetPos(600.0f, 100.0f);
  b->SetPos(650.0f, 100.0f);
  int plays = Plays();
  Report().OnContact(Contact(&a->GetBody(), &b->GetBody(), {-1.0f, 0.0f}, {}, {}, {625.0f, 100.0f}));
  EXPECT_EQ(journal, Journal({"a.brickscript b", "b.brickscript a"}));
  EXPECT_EQ(Plays(), plays + 1);
  // The pair makes one sound, panned at the first brick's x of 600 and not at the contact point's
  // 625.
  EXPECT_NEAR(LastPan(), ExpectedPan(600.0f), 1);

  // A brick and a wall, in either order: the side sound at the brick, then the brick dies when
  // restrained.
  for (int order = 0; order < 2; ++order) {
    journal.clear();
    // The previous turn killed the brick, so it is revived; otherwise the second order would pass
    // without doing anything.
    a->SetDead(false);
    a->GetBody().SetPhysicalState(CPhysicsBody::PhysicalRestrained);
    plays = Plays();
    const ContactInfo c = order == 0 ? Contact(&a->GetBody(), nullptr, {1.0f, 0.0f}, {}, {}, {575.0f, 100.0f})
                                     : Contact(nullptr, &a->GetBody(), {-1.0f, 0.0f}, {}, {}, {575.0f, 100.0f});
    Report().OnContact(c);
    EXPECT_TRUE(a->IsDead());
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(Plays(), plays + 1);
    EXPECT_NEAR(LastPan(), ExpectedPan(600.0f), 1);
  }
  // The same contact with a dynamic brick must leave it alive, which ties the death to the
  // restrained state.
  a->SetDead(false);
  a->GetBody().SetPhysicalState(CPhysicsBody::PhysicalDynamic);
  Report().OnContact(Contact(&a->GetBody(), nullptr, {1.0f, 0.0f}, {}, {}, {575.0f, 100.0f}));
  EXPECT_FALSE(a->IsDead());
  // Two bodies without owners, or no point with a ball: nothing.
  plays = Plays();
  CPhysicsBody loose(nullptr);
  Report().OnContact(Contact(&loose, nullptr, {1.0f, 0.0f}, {}, {}, {}));
  // The ball moves into the wall here, so the missing point is the one thing that holds back the
  // bounce.
  ContactInfo pointless = Contact(&ball->GetBody(), nullptr, {1.0f, 0.0f}, {-300.0f, 0.0f}, {}, {});
  pointless.hasPoint = false;
  Report().OnContact(pointless);
  EXPECT_EQ(Plays(), plays);
  EXPECT_TRUE(journal.empty());
}

class BoardReport : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    board = new RecBoard(&journal);
    // With its centre at y = 700 and a height of 20, the board's top lies at y = 690, where the
    // sparks are expected.
    board->GetBody().SetBox(100.0f, 20.0f);
    board->SetPos(400.0f, 700.0f);
  }
  void TearDown() override {
    board.reset();
    ReportTest::TearDown();
  }
  // The ball's body at the place, moving at the speed (the body's velocity, as after a step).
  void PlaceBall(float x, float y, float vy) {
    ball->SetPos(x, y);
    ball->SetDirection(0.0f, 1.0f);
    // Only the body gets vy; the ball's own direction stays down at speed 300. An unbounced ball
    // therefore still reads 300 in y, even in the case with vy = -1.5.
    ball->GetBody().SetVelocity(0.0f, vy);
  }

  boost::intrusive_ptr<RecBoard> board;
};

TEST_F(BoardReport, BallsAboveTheBoardAndNotRisingAreBounced) {
  // The cases sit on both sides of two limits. The height limit is 0.15 x 20 = 3 above the centre,
  // y = 697: 696 bounces and 697.5 does not. For rising balls, a vy of -1 still bounces and -1.5
  // does not.
  const float h = 20.0f;
  struct Case {
    const char* name;
    float y;
    float vy;
    int flags;
    bool bounced;
  } const cases[] = {
      {"above, falling", 700.0f - 0.15f * h - 1.0f, 300.0f, 0, true},
      {"above, rising slowly", 690.0f, -1.0f, 0, true},
      {"above, rising", 690.0f, -1.5f, 0, false},
      {"in the lower part", 700.0f - 0.15f * h + 0.5f, 300.0f, 0, false},
      {"below the centre", 705.0f, 300.0f, 0, false},
      {"stopped", 690.0f, 300.0f, CBall::BallFlagStopped, false},
  };
  for (const Case& c : cases) {
    journal.clear();
    PlaceBall(450.0f, c.y, c.vy);
    ball->RaiseFlag(c.flags);
    Report().OnTrigger(&board->GetBody(), &ball->GetBody(), q5::physics::TriggerEnter);
    // Ends the fetch so that the bounce remembered for this ball does not block the next case.
    EndFetch();
    ball->ClearFlag(c.flags);
    if (c.bounced) {
      EXPECT_EQ(journal, Journal({"board.ball ball", "ball.sparks (450,690) (0,-1)"})) << c.name;
      // The expected direction comes from the board's own function, so this checks that the report
      // applies it at the ball's speed, not the geometry behind it.
      const Vector<float> d = board->GetBounceDirection(ball->GetPos(), board->GetPos());
      EXPECT_NEAR(ball->GetVel().X, d.X * 300.0f, 1e-2) << c.name;
      EXPECT_NEAR(ball->GetVel().Y, d.Y * 300.0f, 1e-2) << c.name;
    } else {
      EXPECT_TRUE(journal.empty()) << c.name;
      EXPECT_NEAR(ball->GetVel().Y, 300.0f, 1e-2) << c.name;
    }
  }
  // Staying inside: bounced again, no sparks; with the ball as the trigger side the same.
  journal.clear();
  PlaceBall(400.0f, 690.0f, 300.0f);
  Report().OnTrigger(&board->GetBody(), &ball->GetBody(), q5::physics::TriggerStay);
  EndFetch();
  // The first bounce sent the ball upwards, so it is placed again, falling, before the bodies are
  // tried in the other order.
  PlaceBall(400.0f, 690.0f, 300.0f);
  Report().OnTrigger(&ball->GetBody(), &board->GetBody(), q5::physics::TriggerStay);
  EndFetch();
  EXPECT_EQ(journal, Journal({"board.ball ball", "board.ball ball"}));
  EXPECT_NEAR(ball->GetVel().Y, -300.0f, 1e-2);
  // Leaving alone is nothing.
  journal.clear();
  // Status 2 is neither entering nor staying.
  Report().OnTrigger(&board->GetBody(), &ball->GetBody(), 2);
  EXPECT_TRUE(journal.empty());
}

TEST_F(BoardReport, ABallWithTwoBodiesInTheBoardIsBouncedOncePerFetch) {
  // The ball's trigger copy (a ball passing through bricks has one) is a second body it owns.
  CPhysicsBody copy(ball.get());
  // The copy names the ball as its owner, so events from either body lead back to the same ball.
  copy.SetSphere(50.0f);
  copy.RaiseFlag(CPhysicsBody::FlagTrigger);
  PlaceBall(400.0f, 690.0f, 300.0f);
  copy.SetPosition(400.0f, 690.0f, false);
  const int plays = Plays();
  Report().OnTrigger(&board->GetBody(), &ball->GetBody(), q5::physics::TriggerEnter);
  Report().OnTrigger(&board->GetBody(), &copy, q5::physics::TriggerEnter);
  EXPECT_EQ(journal, Journal({"board.ball ball", "ball.sparks (400,690) (0,-1)"}));
  EndFetch();
  // The next fetch bounces it again.
  journal.clear();
  ball->SetDirection(0.0f, 1.0f);
  // The copy reports first this time, which shows that the one bounce per fetch does not depend on
  // which body comes first.
  Report().OnTrigger(&board->GetBody(), &copy, q5::physics::TriggerStay);
  Report().OnTrigger(&board->GetBody(), &ball->GetBody(), q5::physics::TriggerStay);
  EXPECT_EQ(journal, Journal({"board.ball ball"}));
  EXPECT_NEAR(ball->GetVel().Y, -300.0f, 1e-2);
  // Board bounces add no sound of their own here, unlike bounces off a wall.
  EXPECT_EQ(Plays(), plays);
  // A scene released before its fetch ended forgets the bounces too.
  Manager().ReleaseScene();
  Manager().CreateScene(&Report());
  journal.clear();
  // The last bounce was not followed by the end of a fetch, so this one can happen only if
  // releasing the scene cleared the memory of it.
  Report().OnTrigger(&board->GetBody(), &ball->GetBody(), q5::physics::TriggerStay);
  EXPECT_EQ(journal, Journal({"board.ball ball"}));
}

TEST_F(BoardReport, TheBoardKillsBricksAndCatchesBonuses) {
  boost::intrusive_ptr<RecBrick> brick(new RecBrick(&journal, "a"));
  boost::intrusive_ptr<RecBonus> bonus(new RecBonus(&journal));
  Report().OnTrigger(&board->GetBody(), &brick->GetBody(), q5::physics::TriggerEnter);
  EXPECT_TRUE(brick->IsDead());
  Report().OnTrigger(&bonus->GetBody(), &board->GetBody(), q5::physics::TriggerStay);
  // The brick's death leaves no journal entry, so the caught bonus stands alone. The two events
  // also cover the board as the trigger body and as the other one.
  EXPECT_EQ(journal, Journal({"bonus.caught"}));
}

TEST_F(ReportTest, TriggerEventsNeedEnterOrStayBodiesAndOwners) {
  boost::intrusive_ptr<RecTrigger> trigger(new RecTrigger(&journal));
  boost::intrusive_ptr<RecBrick> brick(new RecBrick(&journal, "a"));
  boost::intrusive_ptr<RecBoard> board(new RecBoard(&journal));
  CPhysicsBody loose(nullptr);
  // The status is a set of bits: 1 for entering, 2 for leaving, 4 for staying, so 5 is entering
  // and staying at once. A ball passing through a brick reports a zero point and normal, since a
  // trigger event carries no contact data.
  struct Case {
    const char* name;
    CPhysicsBody* trigger;
    CPhysicsBody* other;
    int status;
    Journal expected;
  } const cases[] = {
      {"left", &trigger->GetBody(), &ball->GetBody(), 2, {}},
      {"no other body", &trigger->GetBody(), nullptr, 1, {}},
      {"no trigger body", nullptr, &ball->GetBody(), 1, {}},
      {"no owner", &trigger->GetBody(), &loose, 1, {}},
      {"ball enters", &trigger->GetBody(), &ball->GetBody(), 1, {"trigger.ball"}},
      {"ball stays", &trigger->GetBody(), &ball->GetBody(), 4, {}},
      {"brick enters", &trigger->GetBody(), &brick->GetBody(), 1, {"trigger.brick"}},
      {"board enters", &board->GetBody(), &trigger->GetBody(), 1, {"trigger.board"}},
      {"board stays", &board->GetBody(), &trigger->GetBody(), 5, {"trigger.board"}},
      {"ball through a brick", &ball->GetBody(), &brick->GetBody(), 1, {"ball.brick a (0,0) (0,0)", "a.ballscript ball"}},
      {"ball stays in a brick", &ball->GetBody(), &brick->GetBody(), 4, {}},
      {"ball and a ball", &ball->GetBody(), &ball->GetBody(), 1, {}},
  };
  for (const Case& c : cases) {
    journal.clear();
    Report().OnTrigger(c.trigger, c.other, c.status);
    EXPECT_EQ(journal, c.expected) << c.name;
  }
}

using RealScene = ReportTest;

TEST_F(RealScene, ATriggerObjectFallingIntoTheBoardHearsItOnce) {
  boost::intrusive_ptr<RecBoard> board(new RecBoard(&journal));
  board->GetBody().SetBox(200.0f, 20.0f);
  board->SetPos(400.0f, 600.0f);
  boost::intrusive_ptr<RecTrigger> gem(new RecTrigger(&journal));
  gem->GetBody().SetBox(20.0f, 20.0f);
  gem->GetBody().SetPosition(400.0f, 500.0f, false);
  gem->GetBody().SetVelocity(0.0f, 150.0f);
  Frames(60);
  // Proves that the gem really reached the board. The two overlap while its centre goes from y =
  // 580 to 620, so a report on each step of staying inside would push the count above one.
  EXPECT_GT(gem->GetBody().GetPosition().Y, 600.0f);
  EXPECT_EQ(Count(journal, "trigger.board"), 1) << ::testing::PrintToString(journal);
}

TEST_F(RealScene, ABallStayingInATriggerObjectIsReportedOnEnteringOnly) {
  boost::intrusive_ptr<RecTrigger> zone(new RecTrigger(&journal));
  zone->GetBody().SetSphere(200.0f);
  zone->GetBody().RaiseFlag(CPhysicsBody::FlagStatic);
  zone->GetBody().SetPosition(300.0f, 300.0f, false);
  ball->GetBody().SetSphere(20.0f);
  ball->SetPos(300.0f, 300.0f);
  // Slow enough to stay deep inside the zone for all 30 frames, so no second entry can occur.
  ball->GetBody().SetVelocity(5.0f, 0.0f);
  Frames(30);
  EXPECT_EQ(journal, Journal({"trigger.ball"}));
}

TEST_F(RealScene, ABallBouncesOffAWallOnceWithItsSound) {
  ball->GetBody().SetSphere(20.0f);
  ball->SetPos(60.0f, 300.0f);
  ball->SetDirection(-1.0f, 0.0f);
  const int plays = Plays();
  Frames(20);
  EXPECT_EQ(journal.size(), 1u);
  // Compares just the 12 characters of the entry's start, because the point and normal after them
  // come from the simulation. The empty check is needed as the expectation above does not stop the
  // test.
  EXPECT_EQ(journal.empty() ? std::string() : journal[0].substr(0, 12), "ball.sparks ");
  EXPECT_GT(ball->GetVel().X, 0.0f);
  EXPECT_EQ(Plays(), plays + 1);
}

TEST_F(RealScene, ABallFallingOntoTheBoardSparksOnEntering) {
  boost::intrusive_ptr<RecBoard> board(new RecBoard(&journal));
  board->GetBody().SetBox(200.0f, 20.0f);
  board->SetPos(400.0f, 600.0f);
  ball->GetBody().SetSphere(20.0f);
  ball->SetPos(400.0f, 500.0f);
  ball->SetDirection(0.0f, 1.0f);
  Frames(30);
  // Sparks are matched by prefix, as their position comes from the simulation, and must appear
  // exactly once. The bounce itself may repeat while the ball stays inside the board, so below it
  // is only required at least once.
  EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                          [](const std::string& e) { return e.rfind("ball.sparks", 0) == 0; }),
            1)
      << ::testing::PrintToString(journal);
  EXPECT_GE(Count(journal, "board.ball ball"), 1);
  EXPECT_LT(ball->GetVel().Y, 0.0f);
}

}  // namespace
}  // namespace q5::test
