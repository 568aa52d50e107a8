// Physics bodies on the real engine: shapes, sizes, mass, flags, states, triggers, hit tests
// and drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "framework/core/Matrix.h"
#include "platform/physics/Physics.h"
#include "tests/graphics/RenderFixture.h"
#include "tests/level/PhysicsScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::misc::Vector;
using Bodies = PhysicsScene;

// Reads a body's turn in radians from its orientation matrix, where m[0] and m[1] hold the cosine
// and sine: a quarter turn has about 0 and 1 there and gives about 1.5708. Past half a circle the
// result comes back negative.
float Angle(const CPhysicsBody* body) {
  const wz::misc::Matrix<float> m = body->GetOrientation();
  return std::atan2(m.m[1], m.m[0]);
}

// Resize leaves the shape alone when the change is within 0.1: 60.05 by 20.05 stays 60 by 20,
// while a height of 20.2 is taken although the width is the same. SetMass has a finer threshold
// and drops a step of 0.0005.
TEST_F(Bodies, ResizeAndSetMassIgnoreTinyChanges) {
  // For the sphere only X counts, so a Y of 99 still ends as 20 by 20. A prism's Y is the height
  // of an equilateral triangle: a side of 50 gives about 43.3.
  struct Case {
    const char* name;
    int kind;
    Vector<float> from;
    Vector<float> to;
    Vector<float> expected;
  } cases[] = {
      {"box within 0.1", 1, {60.0f, 20.0f}, {60.05f, 20.05f}, {60.0f, 20.0f}},
      {"box height by 0.2", 1, {60.0f, 20.0f}, {60.0f, 20.2f}, {60.0f, 20.2f}},
      {"box width by 1", 1, {60.0f, 20.0f}, {61.0f, 20.0f}, {61.0f, 20.0f}},
      {"sphere within 0.1", 3, {20.0f, 0.0f}, {20.05f, 99.0f}, {20.0f, 20.0f}},
      {"sphere grows", 3, {20.0f, 0.0f}, {30.0f, 0.0f}, {30.0f, 30.0f}},
      {"prism grows", 2, {40.0f, 0.0f}, {50.0f, 0.0f}, {50.0f, 50.0f * std::sqrt(3.0f) / 2.0f}},
  };
  for (const Case& c : cases) {
    CPhysicsBody* body = Add();
    body->SetShape(c.kind, c.from);
    body->Resize(c.to);
    EXPECT_NEAR(body->GetSize().X, c.expected.X, 1e-4) << c.name;
    EXPECT_NEAR(body->GetSize().Y, c.expected.Y, 1e-4) << c.name;
  }
  CPhysicsBody* body = Add();
  body->SetBox(20.0f, 20.0f);
  body->SetMass(2.0f);
  body->SetMass(2.0005f);
  EXPECT_EQ(body->GetMass(), 2.0f);
  // Checks the mass the engine works with, not just the stored number: an impulse of 100 on mass 2
  // gives 50 px/s.
  body->AddImpulseAtPos(Vector<float>(100.0f, 0.0f), body->GetPosition());
  EXPECT_NEAR(body->GetVelocity().X, 50.0f, 1e-3);
}

// A static body takes neither a set velocity nor an impulse. SetPosition with true only records a
// target; the next frame carries the body there, so that it pushes what stands in the way.
TEST_F(Bodies, StaticBodyIgnoresVelocityAndMovesToItsTarget) {
  CPhysicsBody* brick = Brick(300.0f, 300.0f);
  brick->SetVelocity(100.0f, 0.0f);
  brick->AddImpulseAtPos(Vector<float>(100.0f, 0.0f), brick->GetPosition());
  EXPECT_EQ(brick->GetVelocity(), Vector<float>(0.0f, 0.0f));
  CPhysicsBody* ball = Ball(345.0f, 300.0f, 0.0f, 0.0f);
  // The brick is 50 wide, so its right face travels from 325 to 345, where the centre of the
  // resting ball is.
  brick->SetPosition(320.0f, 300.0f, true);
  EXPECT_EQ(brick->GetPosition(), Vector<float>(300.0f, 300.0f)) << "moves over the next frame";
  EXPECT_EQ(brick->GetLastPosition(), Vector<float>(300.0f, 300.0f));
  Frames(1);
  EXPECT_NEAR(brick->GetPosition().X, 320.0f, 1e-3);
  EXPECT_GT(ball->GetVelocity().X, 0.0f) << "the moving brick pushes the ball";
  EXPECT_EQ(report.CountContacts(ball, brick), 1);
  // Cleared, it is dynamic again with its own mass.
  brick->SetMass(2.0f);
  // The mass was set while the body was still static and has to take effect once the flag is
  // cleared.
  brick->ClearFlag(CPhysicsBody::FlagStatic);
  brick->AddImpulseAtPos(Vector<float>(100.0f, 0.0f), brick->GetPosition());
  EXPECT_NEAR(brick->GetVelocity().X, 50.0f, 1e-3);
}

TEST_F(Bodies, PhysicalStatesLockWhatTheySay) {
  // State 1: pinned, turns.
  CPhysicsBody* pinned = Moving(0, 200.0f, 200.0f, 0.0f, 0.0f);
  pinned->SetBox(60.0f, 20.0f);
  pinned->SetPhysicalState(CPhysicsBody::PhysicalNoMovement);
  pinned->SetAngularVelocity(2.0f);
  // At the centre this impulse would only shift the body, which the state has to swallow. The turn
  // comes from the angular velocity: 2 rad/s over 10 frames of 20 ms is 0.4 rad, and the check
  // asks for 0.2 to leave room for damping.
  pinned->AddImpulseAtPos(Vector<float>(100.0f, 50.0f), Vector<float>(200.0f, 200.0f));
  // State 2: moves, never turns.
  CPhysicsBody* sliding = Moving(0, 200.0f, 500.0f, 0.0f, 0.0f);
  sliding->SetBox(60.0f, 20.0f);
  sliding->SetPhysicalState(CPhysicsBody::PhysicalNoRotation);
  sliding->SetAngularVelocity(3.0f);
  // The impulse acts 10 px below the centre, so a free body would also start to turn. The lock has
  // to remove that as well as the 3 rad/s set before.
  sliding->AddImpulseAtPos(Vector<float>(100.0f, 0.0f), Vector<float>(200.0f, 510.0f));
  Frames(10);
  EXPECT_NEAR(pinned->GetPosition().X, 200.0f, 0.5f);
  EXPECT_NEAR(pinned->GetPosition().Y, 200.0f, 0.5f);
  EXPECT_GT(std::fabs(Angle(pinned)), 0.2f);
  EXPECT_GT(sliding->GetPosition().X, 210.0f);
  EXPECT_NEAR(Angle(sliding), 0.0f, 1e-5);
  EXPECT_NEAR(sliding->GetAngularVelocity(), 0.0f, 1e-5);
  // Back to dynamic: free again.
  pinned->SetPhysicalState(CPhysicsBody::PhysicalDynamic);
  pinned->SetVelocity(100.0f, 0.0f);
  Frames(5);
  EXPECT_GT(pinned->GetPosition().X, 205.0f);
}

// The restraint direction is given in the body's own frame and its length does not matter: (0, 2)
// acts like (0, 1), and (1, 0) on a body turned by 90 degrees points along y. The body may move
// along this line in the forward sense only.
TEST_F(Bodies, RestrainedBodySlidesForwardAndStopsWhenPushedBack) {
  struct Case {
    const char* name;
    float angle;
    Vector<float> direction;
    Vector<float> forward;  // along the direction turned by the angle
  } cases[] = {
      {"along x", 0.0f, {1.0f, 0.0f}, {1.0f, 0.0f}},
      {"along y", 0.0f, {0.0f, 2.0f}, {0.0f, 1.0f}},
      {"x turned by 90 degrees", 1.5707964f, {1.0f, 0.0f}, {0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    CPhysicsBody* body = Moving(0, 400.0f, 300.0f, 0.0f, 0.0f);
    body->SetBox(40.0f, 20.0f);
    body->SetOrientation(wz::misc::MatrixRotation(c.angle));
    body->SetRestraintDirection(c.direction);
    body->SetPhysicalState(CPhysicsBody::PhysicalRestrained);
    // Pushed sideways and forward: only the forward part moves it.
    body->SetVelocity(c.forward.X * 100.0f + c.forward.Y * 80.0f, c.forward.Y * 100.0f + c.forward.X * 80.0f);
    // The forward part of 100 px/s gives 10 px in 5 frames of 20 ms; the sideways part of 80 would
    // add 8 px and must not appear.
    Frames(5);
    const Vector<float> moved = body->GetPosition() - Vector<float>(400.0f, 300.0f);
    EXPECT_NEAR(moved.Dot(c.forward), 10.0f, 0.5f) << c.name;
    // The cross product with the unit vector forward is the sideways distance from the line.
    EXPECT_NEAR(moved.X * c.forward.Y - moved.Y * c.forward.X, 0.0f, 0.05f) << c.name;
    EXPECT_NEAR(Angle(body), c.angle, 1e-4) << c.name;
    // Pushed back: stays at its last position.
    const Vector<float> last = body->GetPosition();
    // Unhindered, the body would go back 18 px in 3 frames.
    body->SetVelocity(-c.forward.X * 300.0f, -c.forward.Y * 300.0f);
    Frames(3);
    EXPECT_NEAR(body->GetPosition().X, last.X, 0.11f) << c.name;
    EXPECT_NEAR(body->GetPosition().Y, last.Y, 0.11f) << c.name;
    EXPECT_EQ(body->GetVelocity(), Vector<float>(0.0f, 0.0f)) << c.name;
    Release(body);
  }
}

// The flag has to act on the shape present when it is raised and on one set afterwards, and
// clearing it has to make the current shape solid. The same ball is sent three times: through the
// box, through the circle that replaces it, and against that circle.
TEST_F(Bodies, TriggerFlagMakesThePresentAndLaterShapesTriggers) {
  CPhysicsBody* zone = Brick(400.0f, 300.0f, 0, 40.0f, 200.0f);
  zone->RaiseFlag(CPhysicsBody::FlagTrigger);
  CPhysicsBody* ball = Ball(300.0f, 300.0f, 600.0f, 0.0f);
  // 600 px/s over 20 frames is 240 px, from 300 to 540, past the zone that spans 380 to 420.
  Frames(20);
  EXPECT_GT(ball->GetPosition().X, 450.0f);
  EXPECT_EQ(report.CountTriggers(zone, ball, 1), 1);
  // The circle is 100 across and starts at x = 350, so a ball stopped by it in the last run stays
  // below 360.
  zone->SetShape(3, Vector<float>(100.0f, 0.0f));
  ball->SetPosition(300.0f, 300.0f, false);
  ball->SetVelocity(600.0f, 0.0f);
  report.Clear();
  Frames(20);
  EXPECT_GT(ball->GetPosition().X, 450.0f);
  EXPECT_EQ(report.CountTriggers(zone, ball, 1), 1);
  zone->ClearFlag(CPhysicsBody::FlagTrigger);
  ball->SetPosition(300.0f, 300.0f, false);
  ball->SetVelocity(600.0f, 0.0f);
  Frames(20);
  EXPECT_LT(ball->GetPosition().X, 360.0f) << "a solid shape again";
}

// Replacing a shape must not look like leaving and entering again. The ball and the brick get
// another size in each frame while both stay within the zone, which spans 250 to 550 by 150 to
// 450.
TEST_F(Bodies, ReshapingInsideATriggerEntersOnce) {
  CPhysicsBody* zone = Brick(400.0f, 300.0f, 0, 300.0f, 300.0f);
  zone->RaiseFlag(CPhysicsBody::FlagTrigger);
  CPhysicsBody* ball = Ball(400.0f, 300.0f, 20.0f, 0.0f);
  CPhysicsBody* brick = Brick(400.0f, 200.0f);
  CPhysicsBody* other = Ball(400.0f, 240.0f, 0.0f, 0.0f);
  for (int frame = 0; frame < 20; ++frame) {
    ball->Resize(Vector<float>(frame % 2 ? 20.0f : 24.0f, 0.0f));
    brick->SetShape(1, Vector<float>(frame % 2 ? 50.0f : 52.0f, 26.0f));
    Frames(1);
  }
  EXPECT_EQ(report.CountTriggers(zone, ball, 1), 1);
  // Kind 1 is an entry, kind 4 a body still inside. One of the 20 frames brings the entry, which
  // leaves 19 for stays.
  EXPECT_GE(report.CountTriggers(zone, ball, 4), 18);
  EXPECT_EQ(report.CountTriggers(zone, other, 1), 1);
  EXPECT_LE(report.CountContacts(other, brick), 1) << "a rebuilt brick gives no second start";
}

// At 6000 px/s the ball covers 60 px in a sub-step of 10 ms and the zone is 20 px wide, so
// comparing positions alone could miss it. Ten starts 6 px apart spread over one whole sub-step.
TEST_F(Bodies, FastBallEntersAThinTriggerFromEveryOffset) {
  for (int offset = 0; offset < 10; ++offset) {
    report.Clear();
    CPhysicsBody* zone = Brick(600.0f, 300.0f, 0, 20.0f, 300.0f);
    zone->RaiseFlag(CPhysicsBody::FlagTrigger);
    CPhysicsBody* ball = Ball(300.0f + 6.0f * offset, 300.0f, 6000.0f, 0.0f);
    // Three frames give 360 px, from 300 to 660 for the first offset, beyond the zone's far edge
    // at 610.
    for (int frame = 0; frame < 3; ++frame) Frames(1);
    EXPECT_EQ(report.CountTriggers(zone, ball, 1), 1) << "offset " << offset;
    Release(zone);
    Release(ball);
  }
}

// Both flags let the ball through; they differ in the report. With FlagNoResponse the touch is
// still told once, with FlagNoCollision not at all. 900 px/s over 10 frames is 180 px, so an
// unhindered ball ends near 480.
TEST_F(Bodies, ResponseDisabledStillReportsAndCollisionDisabledDoesNot) {
  struct Case {
    const char* name;
    int flag;
    int reports;
  } cases[] = {{"flag 4", CPhysicsBody::FlagNoResponse, 1}, {"flag 16", CPhysicsBody::FlagNoCollision, 0}};
  for (const Case& c : cases) {
    report.Clear();
    CPhysicsBody* brick = Brick(400.0f, 300.0f);
    brick->RaiseFlag(c.flag);
    CPhysicsBody* ball = Ball(300.0f, 300.0f, 900.0f, 0.0f);
    Frames(10);
    EXPECT_GT(ball->GetPosition().X, 450.0f) << c.name;
    EXPECT_EQ(report.CountContacts(ball, brick), c.reports) << c.name;
    Release(brick);
    Release(ball);
  }
}

// The flag works in pairs: a ball that has it still enters a zone that lacks it, and the pair is
// ignored only when both carry it. The ball gets through in both rows, so the reports tell them
// apart.
TEST_F(Bodies, BodiesThatPassPeersCrossEachOtherButStillEnterTriggers) {
  struct Case {
    const char* name;
    bool zonePasses;
    int enters;
  } cases[] = {{"the ball alone passes peers", false, 1}, {"both pass peers", true, 0}};
  for (const Case& c : cases) {
    report.Clear();
    CPhysicsBody* zone = Brick(400.0f, 300.0f, 0, 40.0f, 200.0f);
    zone->RaiseFlag(CPhysicsBody::FlagTrigger);
    if (c.zonePasses) zone->RaiseFlag(CPhysicsBody::FlagPassesPeers);
    CPhysicsBody* ball = Ball(300.0f, 300.0f, 600.0f, 0.0f);
    ball->RaiseFlag(CPhysicsBody::FlagPassesPeers);
    Frames(20);
    EXPECT_GT(ball->GetPosition().X, 450.0f) << c.name;
    EXPECT_EQ(report.CountTriggers(zone, ball, 1), c.enters) << c.name;
    Release(zone);
    Release(ball);
  }
}

// HasFlag is true as soon as one of the asked bits is set: FlagTrigger | FlagStatic holds although
// FlagStatic was not raised. A caller that needs both has to ask for them one by one.
TEST_F(Bodies, FlagsAreBitsAndRaisingTwiceIsNothing) {
  CPhysicsBody* body = Add();
  body->RaiseFlag(CPhysicsBody::FlagTrigger | 64);
  EXPECT_TRUE(body->HasFlag(64));
  EXPECT_TRUE(body->HasFlag(CPhysicsBody::FlagTrigger | CPhysicsBody::FlagStatic));
  EXPECT_FALSE(body->HasFlag(CPhysicsBody::FlagStatic));
  body->RaiseFlag(CPhysicsBody::FlagTrigger);
  body->ClearFlag(64);
  EXPECT_FALSE(body->HasFlag(64));
  EXPECT_TRUE(body->HasFlag(CPhysicsBody::FlagTrigger));
}

// Group 4 and FlagUndamped are not set in this method; the source has them from the Ball helper,
// and CopyFrom has to carry them over with the flags raised here.
TEST_F(Bodies, CopyTakesShapeMassGroupPoseVelocityAndFlags) {
  CPhysicsBody* source = Ball(200.0f, 250.0f, 120.0f, -40.0f, 24.0f);
  source->SetMass(3.0f);
  source->RaiseFlag(CPhysicsBody::FlagTrigger | 128);
  CPhysicsBody* copy = Add();
  copy->CopyFrom(nullptr, *source);
  EXPECT_EQ(copy->GetKind(), CPhysicsBody::KindSphere);
  EXPECT_EQ(copy->GetSize(), Vector<float>(24.0f, 24.0f));
  EXPECT_EQ(copy->GetMass(), 3.0f);
  EXPECT_EQ(copy->GetGroup(), 4);
  EXPECT_NEAR(copy->GetPosition().X, 200.0f, 1e-3);
  EXPECT_NEAR(copy->GetVelocity().X, 120.0f, 1e-3);
  EXPECT_NEAR(copy->GetVelocity().Y, -40.0f, 1e-3);
  EXPECT_TRUE(copy->HasFlag(CPhysicsBody::FlagUndamped));
  EXPECT_TRUE(copy->HasFlag(CPhysicsBody::FlagTrigger));
  EXPECT_TRUE(copy->HasFlag(128));
}

// For boxes and prisms the point has to lie inside or within the radius of the outline. The box
// has its bottom edge at y = 110, so a point at 112 needs a radius of 2. Past a corner the
// straight distance counts: from (130, 110) to (133, 114) it is 5, between the 4.9 and 5.1 of the
// table.
TEST(PhysicsBodyShape, HitTestMeasuresFromTheOutline) {
  CPhysicsManager::Instance().CreateScene(nullptr);
  // The prism's base is at 117.32, so the point at y = 120 is 2.68 below it: a radius of 2.5
  // misses and 2.8 hits.
  struct Case {
    const char* name;
    int kind;
    Vector<float> size;
    float angle;
    Vector<float> point;
    float radius;
    bool hit;
  } cases[] = {
      {"box edge within 2", 1, {60.0f, 20.0f}, 0.0f, {100.0f, 112.0f}, 2.0f, true},
      {"box edge beyond 1.5", 1, {60.0f, 20.0f}, 0.0f, {100.0f, 112.0f}, 1.5f, false},
      {"box centre is inside", 1, {60.0f, 20.0f}, 0.0f, {100.0f, 100.0f}, 0.0f, true},
      {"box corner by distance", 1, {60.0f, 20.0f}, 0.0f, {133.0f, 114.0f}, 5.1f, true},
      {"box beyond the corner", 1, {60.0f, 20.0f}, 0.0f, {133.0f, 114.0f}, 4.9f, false},
      {"turned box", 1, {60.0f, 20.0f}, 1.5707964f, {100.0f, 128.0f}, 0.0f, true},
      {"turned box misses its old extent", 1, {60.0f, 20.0f}, 1.5707964f, {128.0f, 100.0f}, 0.0f, false},
      {"sphere within radius + d", 3, {20.0f, 20.0f}, 0.0f, {122.0f, 100.0f}, 2.0f, true},
      {"sphere beyond radius + d", 3, {20.0f, 20.0f}, 0.0f, {122.0f, 100.0f}, 1.5f, false},
      {"prism centre", 2, {60.0f, 0.0f}, 0.0f, {100.0f, 100.0f}, 0.0f, true},
      // The prism as the world builds and draws it: apex up at y - 34.64, base at y + 17.32.
      {"prism apex above", 2, {60.0f, 0.0f}, 0.0f, {100.0f, 66.0f}, 0.0f, true},
      {"prism has no apex below", 2, {60.0f, 0.0f}, 0.0f, {100.0f, 134.0f}, 0.0f, false},
      {"prism below its base", 2, {60.0f, 0.0f}, 0.0f, {100.0f, 120.0f}, 2.5f, false},
      {"prism base within radius", 2, {60.0f, 0.0f}, 0.0f, {100.0f, 120.0f}, 2.8f, true},
      {"prism base corner", 2, {60.0f, 0.0f}, 0.0f, {71.0f, 117.0f}, 0.0f, true},
      {"prism beside the apex", 2, {60.0f, 0.0f}, 0.0f, {80.0f, 70.0f}, 0.0f, false},
      {"prism turned upside down", 2, {60.0f, 0.0f}, 3.1415927f, {100.0f, 134.0f}, 0.0f, true},
  };
  for (const Case& c : cases) {
    CPhysicsBody body(nullptr);
    body.SetShape(c.kind, c.size);
    body.SetPosition(100.0f, 100.0f, false);
    body.SetOrientation(wz::misc::MatrixRotation(c.angle));
    EXPECT_EQ(body.HitTest(c.point, c.radius), c.hit) << c.name;
  }
  // Without a shape there is no outline to measure from, so even the body's own position gives no
  // hit.
  CPhysicsBody none(nullptr);
  EXPECT_FALSE(none.HitTest(none.GetPosition(), 100.0f)) << "no shape, no hit";
  CPhysicsManager::Instance().ReleaseScene();
}

// The expected scales are ratios to 50 by 26 for the box and to 50 for the circle's diameter and
// the prism's side: 60 / 50 = 1.2.
TEST(PhysicsBodyShape, DrawScaleOriginAndTransform) {
  CPhysicsManager::Instance().CreateScene(nullptr);
  {
    CPhysicsBody box(nullptr);
    box.SetBox(100.0f, 52.0f);
    EXPECT_EQ(box.GetDrawScale(), Vector<float>(2.0f, 2.0f));
    EXPECT_EQ(box.GetOriginOffset(), Vector<float>(50.0f, 26.0f));
    CPhysicsBody sphere(nullptr);
    sphere.SetSphere(25.0f);
    EXPECT_EQ(sphere.GetDrawScale(), Vector<float>(0.5f, 0.5f));
    CPhysicsBody prism(nullptr);
    prism.SetPrism(60.0f);
    const float h = 60.0f * std::sqrt(3.0f) / 2.0f;
    // The origin lies two thirds of the height below the apex, about 34.64 for a side of 60; this
    // is the triangle's centroid, not the middle of its height.
    EXPECT_NEAR(prism.GetOriginOffset().Y, h / 1.5f, 1e-4);
    EXPECT_EQ(prism.GetDrawScale(), Vector<float>(1.2f, 1.2f));

    box.SetPosition(300.0f, 200.0f, false);
    box.SetOrientation(wz::misc::MatrixRotation(0.5f));
    const wz::misc::Matrix<float> m = box.GetOrientation();
    const wz::misc::Matrix<float> r = wz::misc::MatrixRotation(0.5f);
    for (int i : {0, 1, 3, 4}) EXPECT_NEAR(m.m[i], r.m[i], 1e-5) << "element " << i;
    wz::misc::Matrix<float> t;
    box.GetTransform(t);
    // The image's origin offset lands on the body's position; its top-left corner turns about it.
    const Vector<float> centre = Vector<float>(50.0f, 26.0f) * t;
    EXPECT_NEAR(centre.X, 300.0f, 1e-3);
    EXPECT_NEAR(centre.Y, 200.0f, 1e-3);
    const Vector<float> corner = Vector<float>(0.0f, 0.0f) * t;
    // The corner is taken relative to the origin offset, then turned, then moved to the body's
    // position: for 0.5 rad about (-31.4, -46.8) from the centre, so (268.6, 153.2).
    const Vector<float> expected = Vector<float>(-50.0f, -26.0f) * r + Vector<float>(300.0f, 200.0f);
    EXPECT_NEAR(corner.X, expected.X, 1e-3);
    EXPECT_NEAR(corner.Y, expected.Y, 1e-3);
  }
  // The bodies ended with the inner block, so they are destroyed while the scene still exists.
  CPhysicsManager::Instance().ReleaseScene();
}

// A dimension that is below 1 or not a number becomes 1, whereas a bad mass is refused and the
// previous one stays. The capture has to exist before the first call to catch the messages.
TEST(PhysicsBodyChecks, SizesBelowAPixelAreClampedAndBadMassesRefused) {
  wz::test::LogCapture log;
  CPhysicsManager::Instance().CreateScene(nullptr);
  {
    CPhysicsBody body(nullptr);
    body.SetBox(0.2f, -5.0f);
    EXPECT_EQ(body.GetSize(), Vector<float>(1.0f, 1.0f));
    body.SetSphere(std::nanf(""));
    EXPECT_EQ(body.GetSize(), Vector<float>(1.0f, 1.0f));
    body.SetPrism(0.0f);
    EXPECT_EQ(body.GetSize().X, 1.0f);
    body.SetMass(2.0f);
    for (float bad : {0.0f, -1.0f, std::nanf("")}) {
      body.SetMass(bad);
      EXPECT_EQ(body.GetMass(), 2.0f) << bad;
    }
    body.AddImpulseAtPos(Vector<float>(100.0f, 0.0f), body.GetPosition());
    EXPECT_NEAR(body.GetVelocity().X, 50.0f, 1e-3);
  }
  CPhysicsManager::Instance().ReleaseScene();
  EXPECT_TRUE(log.Contains(L"misc", 20, L"CPhysicsBody::SetBox: size 0.200000 below 1, taken as 1"));
  EXPECT_TRUE(log.Contains(L"misc", 20, L"CPhysicsBody::SetMass: mass -1.000000 refused"));
}

TEST(PhysicsBodyChecks, PrismsOfTheSameWholeSideKeepTheirOwnSize) {
  // A probe of radius 0.5 sits 0.1 px beyond the reach of the corner of a prism of side 40.3
  // (the engine's polygons carry a 0.5 px skin); the corner of a prism of side 40.7 reaches it.
  struct Case {
    const char* name;
    float side;
    bool touches;
  } cases[] = {{"40.3 after 40.7 misses", 40.3f, false}, {"40.7 touches", 40.7f, true}};
  for (const Case& c : cases) {
    RecordingReport report;
    CPhysicsManager::Instance().CreateScene(&report);
    {
      CPhysicsBody first(nullptr);
      // Built first: both sides have the whole part 40, so a shape shared by whole sides would
      // give the second prism this larger corner and the probe would touch it.
      first.SetPrism(40.7f);
      first.RaiseFlag(CPhysicsBody::FlagStatic);
      first.SetPosition(100.0f, 100.0f, false);
      CPhysicsBody prism(nullptr);
      prism.SetPrism(c.side);
      prism.RaiseFlag(CPhysicsBody::FlagStatic);
      prism.SetPosition(300.0f, 300.0f, false);
      CPhysicsBody probe(nullptr);
      probe.SetSphere(1.0f);
      probe.RaiseFlag(CPhysicsBody::FlagTrigger);
      const float h = 40.3f * std::sqrt(3.0f) / 2.0f;
      // In both rows the place is worked out from 40.3, whose base corner is at x = 320.15. The
      // probe's centre is 1.1 px away against a reach of 0.5 + 0.5; with 40.7 the corner moves
      // closer and the distance falls to about 0.91.
      probe.SetPosition(300.0f + 40.3f / 2.0f + 1.1f, 300.0f + h / 3.0f, false);
      CPhysicsManager::Instance().Simulate(20.0f);
      CPhysicsManager::Instance().FetchResults();
      EXPECT_EQ(report.CountTriggers(&probe, &prism, 1), c.touches ? 1 : 0) << c.name;
    }
    CPhysicsManager::Instance().ReleaseScene();
  }
}

class BodyDrawing : public wz::test::RendererTest {
 protected:
  BodyDrawing() : wz::test::RendererTest(200, 150) {}
};

TEST_F(BodyDrawing, OutlinesAreDrawnInWhite) {
  CPhysicsManager::Instance().CreateScene(nullptr);
  {
    CPhysicsBody box(nullptr);
    box.SetBox(60.0f, 20.0f);
    box.SetPosition(50.0f, 50.0f, false);
    CPhysicsBody sphere(nullptr);
    sphere.SetSphere(40.0f);
    sphere.SetPosition(140.0f, 80.0f, false);
    // The box covers 20 to 80 by 40 to 60 and the circle has a radius of 20, which gives the
    // pixels read below. Both centres stay black, as the shapes are not filled.
    Frame([&] {
      box.DebugDraw(renderer.get());
      sphere.DebugDraw(renderer.get());
      CPhysicsManager::Instance().DebugRender(renderer.get());  // no "debug_render" setting: nothing
    });
    EXPECT_EQ(At(50, 40), 0xFFFFFFu) << "top edge of the box";
    EXPECT_EQ(At(20, 50), 0xFFFFFFu) << "left edge of the box";
    EXPECT_EQ(At(50, 50), 0x000000u) << "inside the box";
    EXPECT_EQ(At(160, 80), 0xFFFFFFu) << "the circle's first chord starts at angle 0";
    EXPECT_EQ(At(140, 80), 0x000000u) << "centre of the circle";
  }
  CPhysicsManager::Instance().ReleaseScene();
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// The engine aborts the process on non-finite positions, speeds and axes; values from level data
// must not get that far.
TEST(PhysicsBodyChecks, NonFiniteValuesAreRefused) {
  wz::test::LogCapture log;
  const float nan = std::nanf("");
  const float inf = INFINITY;
  // A null in logged means that no message is checked for the row, only that the value had no
  // effect.
  struct Case {
    const char* name;
    std::function<void(CPhysicsBody&)> apply;
    const wchar_t* logged;
  } cases[] = {
      {"position", [&](CPhysicsBody& b) { b.SetPosition(nan, 10.0f, false); }, L"CPhysicsBody::SetPosition: (nan, 10.000000) refused"},
      {"kinematic move", [&](CPhysicsBody& b) { b.SetPosition(inf, 10.0f, true); }, L"CPhysicsBody::SetPosition: (inf, 10.000000) refused"},
      {"velocity", [&](CPhysicsBody& b) { b.SetVelocity(0.0f, inf); }, L"CPhysicsBody::SetVelocity: (0.000000, inf) refused"},
      {"rotation speed", [&](CPhysicsBody& b) { b.SetAngularVelocity(nan); }, nullptr},
      {"orientation", [&](CPhysicsBody& b) { b.SetOrientation(wz::misc::MatrixRotation(nan)); }, nullptr},
      {"impulse", [&](CPhysicsBody& b) { b.AddImpulseAtPos(Vector<float>(nan, 0.0f), b.GetPosition()); }, nullptr},
      {"force position", [&](CPhysicsBody& b) { b.AddForceAtPos(Vector<float>(1.0f, 0.0f), Vector<float>(0.0f, inf)); }, nullptr},
      {"restraint", [&](CPhysicsBody& b) { b.SetRestraintDirection(Vector<float>(nan, nan)); b.SetPhysicalState(3); }, nullptr},
      {"infinite size", [&](CPhysicsBody& b) { b.SetBox(inf, 20.0f); }, L"CPhysicsBody::SetBox: size inf not finite, taken as 1"},
  };
  RecordingReport report;
  CPhysicsManager::Instance().CreateScene(&report);
  for (const Case& c : cases) {
    CPhysicsBody body(nullptr);
    body.SetBox(20.0f, 20.0f);
    body.SetPosition(100.0f, 100.0f, false);
    c.apply(body);
    // A bad value that was merely stored, such as a kinematic target or a force, would reach the
    // engine only in these steps.
    for (int i = 0; i < 3; ++i) {
      CPhysicsManager::Instance().Simulate(20.0f);
      CPhysicsManager::Instance().FetchResults();
    }
    const Vector<float> p = body.GetPosition();
    EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << c.name;
    EXPECT_NEAR(p.X, 100.0f, 0.5f) << c.name;
    EXPECT_EQ(body.GetVelocity(), Vector<float>(0.0f, 0.0f)) << c.name;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(L"misc", 20, c.logged)) << c.name;
    }
  }
  CPhysicsManager::Instance().MoveWalls(0.0f, 0.0f, nan, 600.0f);
  // One more step has to work with the walls as they were before the refused move.
  CPhysicsManager::Instance().Simulate(20.0f);
  CPhysicsManager::Instance().FetchResults();
  EXPECT_TRUE(log.Contains(L"misc", 20, L"CPhysicsManager::MoveWalls: (nan, 600.000000) refused"));
  CPhysicsManager::Instance().ReleaseScene();
}

}  // namespace
}  // namespace q5::test
