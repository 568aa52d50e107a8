// The physics manager on the real engine: group rules, walls, stepping and dispatch.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/Physics.h"
#include "tests/level/PhysicsScene.h"

namespace q5::test {
namespace {

using RuleMatrix = PhysicsScene;

// The ball starts 75 px from the brick's left face at x = 175 and can cover 120 px in 20 frames,
// so it arrives, bounces and leaves. A single report shows that only the start of the touch is
// told.
TEST_F(RuleMatrix, BallAndBrickReportTheStartOfTheirTouch) {
  CPhysicsBody* ball = Ball(100.0f, 300.0f, 300.0f, 0.0f);
  CPhysicsBody* brick = Brick(200.0f, 300.0f);
  Frames(20);
  // ASSERT, because the next line reads the first contact and must not do so on an empty list.
  ASSERT_EQ(report.CountContacts(ball, brick), 1);
  const q5::physics::ContactInfo& c = report.contacts[0];
  EXPECT_TRUE(c.hasPoint);
  EXPECT_NEAR(c.point.X, 175.0f, 1.0f);
  EXPECT_NEAR(c.point.Y, 300.0f, 13.0f);
  // From the second body to the first, and the velocity the ball came with.
  const bool ballFirst = c.bodyA == ball;
  // The normal from brick to ball points left, so it is -1 if the ball comes first and 1 if the
  // bodies are swapped. Either order is accepted.
  EXPECT_NEAR(c.normal.X, ballFirst ? -1.0f : 1.0f, 1e-3);
  EXPECT_NEAR(c.normal.Y, 0.0f, 1e-3);
  // The contact keeps the speed from before the bounce, while the live body already moves left.
  EXPECT_NEAR((ballFirst ? c.velocityA : c.velocityB).X, 300.0f, 0.1f);
  EXPECT_LT(ball->GetVelocity().X, 0.0f);
}

// Two circles of 20 start 60 px apart and close at 600 px/s, so they meet after about 67 ms, well
// within 10 frames of 20 ms. The sign of a's velocity shows a bounce; the report is a separate
// matter, as two bricks collide without one.
TEST_F(RuleMatrix, PairsCollideOrPassAsTheirGroupsSay) {
  struct Case {
    const char* name;
    int groupA;
    int groupB;
    bool bounces;
    bool reported;
  } cases[] = {
      {"ball and ball pass", 4, 4, false, false},
      {"ball and brick collide, reported", 4, 3, true, true},
      {"ball and killed brick pass", 4, 8, false, false},
      {"ball and board collide, reported", 4, 5, true, true},
      {"ball and bonus pass", 4, 6, false, false},
      {"killed brick and board pass", 8, 5, false, false},
      {"brick and bonus pass", 3, 6, false, false},
      {"brick and brick ignoring bricks pass", 3, 7, false, false},
      {"brick and brick collide, silent", 3, 3, true, false},
      {"gem and brick collide, silent", 9, 3, true, false},
      {"no group and ball collide, silent", 0, 4, true, false},
  };
  for (const Case& c : cases) {
    report.Clear();
    CPhysicsBody* a = Moving(c.groupA, 300.0f, 300.0f, 300.0f, 0.0f);
    a->SetSphere(20.0f);
    CPhysicsBody* b = Moving(c.groupB, 360.0f, 300.0f, -300.0f, 0.0f);
    b->SetSphere(20.0f);
    Frames(10);
    EXPECT_EQ(a->GetVelocity().X < 0.0f, c.bounces) << c.name;
    EXPECT_EQ(report.CountContacts(a, b), c.reported ? 1 : 0) << c.name;
    Release(a);
    Release(b);
  }
}

// In 15 frames a body at 600 px/s covers 180 px, enough to reach its wall and, if let through, to
// end outside the 1024 by 768 field: from y = 740 to about 920.
TEST_F(RuleMatrix, WallsReportOrLetPassByGroup) {
  struct Case {
    const char* name;
    int group;
    float x, y, vx, vy;
    bool staysInside;
    bool reported;
  } cases[] = {
      {"ball bounces off the left wall, reported", 4, 40.0f, 300.0f, -600.0f, 0.0f, true, true},
      {"ball bounces off the top wall, reported", 4, 300.0f, 40.0f, 0.0f, -600.0f, true, true},
      {"ball passes the bottom wall unreported", 4, 300.0f, 740.0f, 0.0f, 600.0f, false, false},
      {"killed brick reports the left wall", 8, 40.0f, 300.0f, -600.0f, 0.0f, true, true},
      {"killed brick reports the bottom wall", 8, 300.0f, 740.0f, 0.0f, 600.0f, true, true},
      {"bonus passes the bottom wall", 6, 300.0f, 740.0f, 0.0f, 600.0f, false, false},
      {"brick ignoring bricks meets the wall silently", 7, 40.0f, 300.0f, -600.0f, 0.0f, true, false},
  };
  for (const Case& c : cases) {
    report.Clear();
    CPhysicsBody* body = Moving(c.group, c.x, c.y, c.vx, c.vy);
    body->SetSphere(20.0f);
    Frames(15);
    const wz::misc::Vector<float> p = body->GetPosition();
    const bool inside = p.X > 0.0f && p.X < 1024.0f && p.Y > 0.0f && p.Y < 768.0f;
    EXPECT_EQ(inside, c.staysInside) << c.name;
    int wallContacts = 0;
    for (const auto& contact : report.contacts) {
      // A wall has no body, so its contact has null on one side; which side is left open.
      if ((contact.bodyA == body && !contact.bodyB) || (contact.bodyB == body && !contact.bodyA)) ++wallContacts;
    }
    EXPECT_EQ(wallContacts, c.reported ? 1 : 0) << c.name;
    Release(body);
  }
}

// At 300 px/s the brick gets 240 px in 40 frames, to about y = 540, through the ball at 360 and
// the board at 420.
TEST_F(RuleMatrix, KilledBrickPassesBallsAndBoard) {
  CPhysicsBody* brick = Moving(8, 300.0f, 300.0f, 0.0f, 300.0f);
  brick->SetBox(50.0f, 26.0f);
  CPhysicsBody* ball = Ball(300.0f, 360.0f, 0.0f, 0.0f);
  CPhysicsBody* board = Brick(300.0f, 420.0f, 5, 100.0f, 20.0f);
  Frames(40);
  EXPECT_GT(brick->GetPosition().Y, 500.0f);
  EXPECT_EQ(report.CountContacts(brick, ball), 0);
  EXPECT_EQ(report.CountContacts(brick, board), 0);
}

TEST_F(RuleMatrix, RegroupingClearsTheOldGroupsPairsFirst) {
  // The gem ignores bricks through its own rule against group 3; once the brick is killed that
  // rule no longer names it and the pair collides again.
  CPhysicsBody* brick = Brick(400.0f, 300.0f);
  CPhysicsBody* gem = Moving(9, 300.0f, 300.0f, 900.0f, 0.0f);
  gem->SetSphere(20.0f);
  // Mode 2 makes this one gem ignore group 3, though by group alone gem and brick collide. At 900
  // px/s it gets from 300 to about 480 in 10 frames, past the brick at 400.
  Manager().SetBodyGroupRule(gem, 3, 2);
  Frames(10);
  EXPECT_GT(gem->GetPosition().X, 400.0f) << "passes while the brick is in group 3";
  // Same start as before, so the brick's new group is the only difference between the two runs.
  gem->SetPosition(300.0f, 300.0f, false);
  gem->SetVelocity(900.0f, 0.0f);
  brick->SetGroup(8);
  Frames(10);
  EXPECT_LT(gem->GetPosition().X, 370.0f) << "collides after the brick moved to group 8";
  EXPECT_LT(gem->GetVelocity().X, 0.0f);
  // And the ball that hit it before now passes it.
  gem->SetPosition(300.0f, 500.0f, false);
  CPhysicsBody* ball = Ball(300.0f, 300.0f, 900.0f, 0.0f);
  report.Clear();
  Frames(10);
  EXPECT_GT(ball->GetPosition().X, 400.0f);
  EXPECT_EQ(report.CountContacts(ball, brick), 0);
}

// A rule belongs to the pair in either order, and a mode stays until 0 removes it: 9 and 4 go from
// 0 to 2, remain at 2 when 1 is asked for, then return to 0. To change a mode, clear it first.
TEST_F(RuleMatrix, GroupRuleKeepsTheFirstModeAndZeroRemovesIt) {
  EXPECT_EQ(Manager().GetGroupRule(4, 3), 1);
  EXPECT_EQ(Manager().GetGroupRule(3, 4), 1);
  EXPECT_EQ(Manager().GetGroupRule(2, 4), 2);
  EXPECT_EQ(Manager().GetGroupRule(1, 2), 0);
  EXPECT_EQ(Manager().GetGroupRule(9, 4), 0);
  Manager().SetGroupRule(9, 4, 2);
  EXPECT_EQ(Manager().GetGroupRule(4, 9), 2);
  Manager().SetGroupRule(9, 4, 1);
  EXPECT_EQ(Manager().GetGroupRule(4, 9), 2);
  Manager().SetGroupRule(4, 9, 0);
  EXPECT_EQ(Manager().GetGroupRule(9, 4), 0);
}

// Both bodies are triggers, so the pair is reported once from either side. The gem moves 4 px a
// frame from y = 350 and has a radius of 10: it meets the board's top edge at 390 after 30 px and
// is clear of the bottom edge at 410 after 70 px, around the eighteenth frame.
TEST_F(RuleMatrix, GemAndBoardSensorsEnterFromEachSideThenStay) {
  CPhysicsBody* board = Brick(300.0f, 400.0f, 5, 100.0f, 20.0f);
  board->RaiseFlag(CPhysicsBody::FlagTrigger);
  CPhysicsBody* gem = Moving(9, 300.0f, 350.0f, 0.0f, 200.0f);
  gem->RaiseFlag(CPhysicsBody::FlagTrigger);
  gem->SetSphere(20.0f);
  int frame = 0;
  int firstEnter = -1;
  int lastStay = -1;
  for (; frame < 60; ++frame) {
    report.Clear();
    Frames(1);
    const int enters = report.CountTriggers(board, gem, 1) + report.CountTriggers(gem, board, 1);
    const int stays = report.CountTriggers(board, gem, 4) + report.CountTriggers(gem, board, 4);
    // Enters and stays have to make up the whole list, so a report of another kind or another pair
    // fails here.
    ASSERT_EQ(report.triggers.size(), static_cast<std::size_t>(enters + stays)) << "frame " << frame;
    if (enters > 0) {
      EXPECT_EQ(firstEnter, -1) << "a second enter in frame " << frame;
      EXPECT_EQ(report.CountTriggers(board, gem, 1), 1);
      EXPECT_EQ(report.CountTriggers(gem, board, 1), 1);
      EXPECT_EQ(stays, 0);
      firstEnter = frame;
    } else if (stays > 0) {
      EXPECT_EQ(report.CountTriggers(board, gem, 4), 1);
      EXPECT_EQ(report.CountTriggers(gem, board, 4), 1);
      // The first stay is due in the frame after the enter, a later one in the frame after the
      // previous stay.
      EXPECT_EQ(lastStay == -1 ? firstEnter + 1 : lastStay + 1, frame) << "stays follow without a gap";
      lastStay = frame;
    }
  }
  EXPECT_GE(firstEnter, 0);
  EXPECT_GT(lastStay, firstEnter + 1);
  EXPECT_LT(lastStay, 59) << "no stays after leaving";
  EXPECT_GT(gem->GetPosition().Y, 430.0f) << "a trigger does not stop the gem";
  EXPECT_TRUE(report.contacts.empty());
}

// At 9000 px/s the body moves 90 px in a sub-step of 10 ms, several times its own size, so it
// could step over a wall between two positions. The last row is the same speed on the diagonal:
// 6364 * 1.414 is about 9000.
TEST_F(PhysicsScene, MovedWallsHoldAFastBodyWithoutGroup) {
  Manager().MoveWalls(120.0f, 75.0f, 800.0f, 600.0f);
  const float speeds[][2] = {{9000.0f, 0.0f}, {0.0f, 9000.0f}, {-9000.0f, 0.0f}, {0.0f, -9000.0f}, {6364.0f, 6364.0f}};
  for (const auto& v : speeds) {
    CPhysicsBody* body = Moving(0, 400.0f, 300.0f, v[0], v[1]);
    body->SetSphere(20.0f);
    for (int frame = 0; frame < 100; ++frame) {
      Frames(1);
      const wz::misc::Vector<float> p = body->GetPosition();
      ASSERT_TRUE(p.X > 0.0f && p.X < 800.0f && p.Y > 0.0f && p.Y < 600.0f)
          << "velocity (" << v[0] << ", " << v[1] << ") frame " << frame << " at (" << p.X << ", " << p.Y << ")";
    }
    Release(body);
  }
}

// A repeated CreateScene has to replace the scene, not add to it: the world holds the four walls
// and no other actor.
TEST_F(PhysicsScene, CreatingTheSceneTwiceLeavesFourWalls) {
  Manager().CreateScene(&report);
  Manager().CreateScene(&report);
  EXPECT_EQ(Manager().GetWallCount(), 4u);
  EXPECT_EQ(Manager().GetWorld()->GetActorCount(), 4u);
}

// After ReleaseScene the manager's calls have to do nothing; Simulate does not even enter the
// simulating state. The ball outlives the scene and turns inert.
TEST_F(PhysicsScene, WithoutASceneNothingIsSteppedOrCalled) {
  CPhysicsBody* ball = Ball(100.0f, 100.0f, 300.0f, 0.0f);
  Manager().ReleaseScene();
  EXPECT_FALSE(Manager().HasScene());
  EXPECT_TRUE(ball->IsInert());
  const wz::misc::Vector<float> last = ball->GetLastPosition();
  Manager().Simulate(20.0f);
  EXPECT_FALSE(Manager().IsSimulating());
  Manager().FetchResults();
  Manager().MoveWalls(0.0f, 0.0f, 800.0f, 600.0f);
  EXPECT_TRUE(report.contacts.empty());
  EXPECT_TRUE(report.triggers.empty());
  EXPECT_EQ(ball->GetLastPosition(), last);
  // An inert body answers from its stored values and changes nothing.
  ball->SetVelocity(10.0f, 0.0f);
  // The body keeps its size itself, so this is taken even now, whereas the velocity reads as zero.
  ball->SetSphere(30.0f);
  ball->SetGroup(3);
  ball->SetPhysicalState(1);
  EXPECT_EQ(ball->GetSize(), wz::misc::Vector<float>(30.0f, 30.0f));
  EXPECT_EQ(ball->GetVelocity(), wz::misc::Vector<float>(0.0f, 0.0f));
  Release(ball);  // after the scene: must not reach the released world
  Manager().CreateScene(&report);
}

// The counts fit sub-steps of 10 ms with the rest carried over: 25 ms gives 2 and leaves 5, and 5
// + 15 gives 2 again. 200 ms would need 20 and is cut at 8.
TEST_F(PhysicsScene, StepsAreFixedSubStepsOfTheFrameTime) {
  struct Case {
    const char* name;
    std::vector<float> frames;
    std::vector<int> subSteps;
  } cases[] = {
      {"20 ms", {20.0f, 20.0f, 20.0f}, {2, 2, 2}},
      {"25 then 15 ms", {25.0f, 15.0f}, {2, 2}},
      {"200 ms", {200.0f}, {8}},
  };
  for (const Case& c : cases) {
    Manager().CreateScene(&report);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      Manager().Simulate(c.frames[i]);
      EXPECT_TRUE(Manager().IsSimulating());
      Manager().FetchResults();
      EXPECT_FALSE(Manager().IsSimulating());
      EXPECT_EQ(Manager().GetLastSubSteps(), c.subSteps[i]) << c.name << ", frame " << i;
    }
  }
}

TEST_F(PhysicsScene, UndampedBodyKeepsItsSpeedAndDampedOneSlows) {
  CPhysicsBody* undamped = Moving(0, 100.0f, 100.0f, 300.0f, 0.0f);
  undamped->SetSphere(20.0f);
  // A body from Add is damped, whereas the one from Moving keeps its 300 px/s, 6 px a frame.
  CPhysicsBody* damped = Add();
  damped->SetSphere(20.0f);
  damped->SetPosition(100.0f, 300.0f, false);
  damped->SetVelocity(300.0f, 0.0f);
  for (int frame = 1; frame <= 5; ++frame) {
    Frames(1);
    EXPECT_NEAR(undamped->GetPosition().X, 100.0f + 6.0f * frame, 1e-3) << "frame " << frame;
    EXPECT_NEAR(undamped->GetLastPosition().X, undamped->GetPosition().X, 1e-6);
  }
  // Five frames of damping have to take more than 5 percent, to below 285, without stopping the
  // body.
  EXPECT_LT(damped->GetVelocity().X, 300.0f * 0.95f);
  EXPECT_GT(damped->GetVelocity().X, 0.0f);
}

// The impulse acts at once: the velocity is read with no frame in between, 100 / 2 = 50.
TEST_F(PhysicsScene, ImpulseOnMassTwoGivesFiftyPixelsPerSecond) {
  CPhysicsBody* body = Add();
  body->SetBox(20.0f, 20.0f);
  body->SetMass(2.0f);
  body->SetPosition(200.0f, 200.0f, false);
  body->AddImpulseAtPos(wz::misc::Vector<float>(100.0f, 0.0f), body->GetPosition());
  EXPECT_NEAR(body->GetVelocity().X, 50.0f, 1e-3);
  EXPECT_NEAR(body->GetVelocity().Y, 0.0f, 1e-3);
}

// Counts through pointers to the caller's integers, since the manager owns the object and has
// destroyed it by the time the counts are read. The integers have to outlive the queued call.
class DeferredCounter : public CPhysicsManager::IDeferredCall {
 public:
  DeferredCounter(int* runs, int* destroyed) : m_Runs(runs), m_Destroyed(destroyed) {}
  ~DeferredCounter() override { ++*m_Destroyed; }
  void Run() override {
    EXPECT_FALSE(CPhysicsManager::Instance().IsSimulating());
    ++*m_Runs;
  }

 private:
  int* m_Runs;
  int* m_Destroyed;
};

// Two calls run in one frame, are destroyed and do not run again in the next. The third has no
// frame to follow, so ReleaseScene destroys it unrun: runs stays at 2 while destroyed goes to 3.
TEST_F(PhysicsScene, DeferredCallsRunOnceAfterTheFetchOrDieUnrunWithTheScene) {
  int runs = 0;
  int destroyed = 0;
  Manager().AddDeferredCall(std::make_unique<DeferredCounter>(&runs, &destroyed));
  Manager().AddDeferredCall(std::make_unique<DeferredCounter>(&runs, &destroyed));
  Frames(1);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(destroyed, 2);
  Frames(1);
  EXPECT_EQ(runs, 2);
  Manager().AddDeferredCall(std::make_unique<DeferredCounter>(&runs, &destroyed));
  Manager().ReleaseScene();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(destroyed, 3);
  Manager().CreateScene(&report);
}

TEST_F(PhysicsScene, ReportMayRegroupMoveAndReleaseBodiesWhileDispatching) {
  // Two balls reach the same brick in the same frame; the first contact releases the brick, so
  // the second one must be skipped, and the other ball is regrouped and moved meanwhile.
  CPhysicsBody* brick = Brick(300.0f, 300.0f);
  CPhysicsBody* left = Ball(255.0f, 300.0f, 600.0f, 0.0f);
  CPhysicsBody* right = Ball(345.0f, 300.0f, -600.0f, 0.0f);
  CPhysicsBody* gem = Add();
  gem->SetSphere(20.0f);
  // This trigger overlaps the brick from the start, so its entry is due along with the contacts.
  // The contact handler releases it first, which relies on contacts being passed on before
  // triggers.
  gem->RaiseFlag(CPhysicsBody::FlagTrigger);
  gem->SetPosition(300.0f, 300.0f, false);
  int calls = 0;
  report.onContact = [&](const q5::physics::ContactInfo& c) {
    ++calls;
    ASSERT_TRUE(c.bodyA == brick || c.bodyB == brick) << "a contact of the released brick was dispatched";
    CPhysicsBody* ball = c.bodyA == brick ? c.bodyB : c.bodyA;
    CPhysicsBody* other = ball == left ? right : left;
    other->SetGroup(8);
    other->SetPosition(500.0f, 500.0f, false);
    ball->SetVelocity(-ball->GetVelocity().X, 0.0f);
    Release(brick);
    Release(gem);
  };
  report.onTrigger = [&](CPhysicsBody*, CPhysicsBody*, int) { ADD_FAILURE() << "a trigger of a released body"; };
  Frames(5);
  EXPECT_EQ(calls, 1);
}

// Both balls reach the brick in the same frame, but once the handler has released the scene the
// second contact must not be passed on. The bodies stay alive and inert until bodies.clear()
// destroys them.
TEST_F(PhysicsScene, ReleasingTheSceneInsideTheReportStopsTheDispatch) {
  CPhysicsBody* brick = Brick(300.0f, 300.0f);
  Ball(255.0f, 300.0f, 600.0f, 0.0f);
  Ball(345.0f, 300.0f, -600.0f, 0.0f);
  int calls = 0;
  report.onContact = [&](const q5::physics::ContactInfo&) {
    ++calls;
    Manager().ReleaseScene();
  };
  Frames(3);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(brick->IsInert());
  bodies.clear();
  Manager().CreateScene(&report);
}

// The body goes into the release pinned and with a joint attached. Afterwards the setters must not
// reach the engine, and the position stays at (100, 100).
TEST_F(PhysicsScene, BodyStillAliveAtReleaseTurnsInert) {
  CPhysicsBody* a = Brick(100.0f, 100.0f);
  CPhysicsBody* b = Brick(160.0f, 100.0f);
  Manager().JoinBodies(a, b, true, wz::misc::Vector<float>(130.0f, 100.0f));
  a->SetPhysicalState(CPhysicsBody::PhysicalNoMovement);
  Manager().ReleaseScene();
  EXPECT_TRUE(a->IsInert());
  a->SetPosition(10.0f, 10.0f, false);
  a->SetPhysicalState(CPhysicsBody::PhysicalRestrained);
  a->RaiseFlag(CPhysicsBody::FlagTrigger);
  EXPECT_EQ(a->GetPosition(), wz::misc::Vector<float>(100.0f, 100.0f));
  bodies.clear();  // destructors after the scene is gone
  Manager().CreateScene(&report);
}

// The joints tie the boxes at their common edge, x = 320. Only a is pushed, so it has to drag b
// along: shared evenly, 100 px/s becomes 50 each, about 10 px in 10 frames.
TEST_F(PhysicsScene, JoinedBodiesMoveTogetherAndReleaseTheirJoints) {
  CPhysicsBody* a = Moving(0, 300.0f, 300.0f, 100.0f, 0.0f);
  a->SetBox(40.0f, 20.0f);
  CPhysicsBody* b = Moving(0, 340.0f, 300.0f, 0.0f, 0.0f);
  b->SetBox(40.0f, 20.0f);
  Manager().JoinBodies(a, b, true, wz::misc::Vector<float>(320.0f, 300.0f));
  Manager().JoinBodies(a, b, false, wz::misc::Vector<float>(320.0f, 300.0f));
  EXPECT_EQ(Manager().GetWorld()->GetJointCount(), 2u);
  Frames(10);
  EXPECT_NEAR(b->GetPosition().X - a->GetPosition().X, 40.0f, 0.5f);
  EXPECT_GT(a->GetPosition().X, 305.0f);
  // Releasing one body has to remove both joints although a lives on; the frames that follow step
  // the world without them.
  Release(b);
  EXPECT_EQ(Manager().GetWorld()->GetJointCount(), 0u);
  Frames(2);
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// Close drops the scene and its walls, while the group rules belong to the manager and last. The
// body alive during Close turns inert and is destroyed afterwards, at the end of the inner block.
TEST(PhysicsManagerLife, CloseReleasesTheSceneAndKeepsTheRules) {
  CPhysicsManager& manager = CPhysicsManager::Instance();
  RecordingReport report;
  manager.CreateScene(&report);
  {
    CPhysicsBody body(nullptr);
    body.SetSphere(20.0f);
    manager.Close();
    EXPECT_FALSE(manager.HasScene());
    EXPECT_EQ(manager.GetWallCount(), 0u);
    EXPECT_TRUE(body.IsInert());
  }
  EXPECT_EQ(manager.GetGroupRule(4, 3), 1);
  manager.CreateScene(&report);
  EXPECT_EQ(manager.GetWallCount(), 4u);
  // The scene was given the address of the local report, so it is closed before that goes out of
  // scope.
  manager.Close();
}

}  // namespace
}  // namespace q5::test
