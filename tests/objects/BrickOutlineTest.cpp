// The brick's outline queries and joints on the real physics: the body's own outline (turned
// boxes and prisms, circles), the crossing nearest to the segment's start, and hinges with their
// sign.

#include <gtest/gtest.h>

#include <cmath>

#include <boost/make_shared.hpp>

#include "framework/core/SettingsGroup.h"
#include "platform/physics/Physics.h"
#include "game/objects/BrickConnectionEffect.h"
#include "game/objects/BrickOutline.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

// Put into the output before each query; a query that finds nothing must leave it as it was.
const Vector<float> kUnchanged(-7.0f, -7.0f);

class BrickOutline : public ObjectScene {
 protected:
  // Shape 1 is a box, 2 a prism and 3 a circle. A 50 x 26 box reaches 25 and 13 from its centre
  // and a 40 x 40 circle has radius 20. The prism is given by its side alone: 60 puts the apex
  // 34.64 above the centre and the base 17.32 below it. The angle is in radians.
  CBrickPtrT Brick(int shape, float width, float height, float x, float y, float angle = 0.0f) {
    CBrickPtrT brick(new CBrick(nullptr));
    brick->GetBody().SetShape(shape, Vector<float>(width, height));
    brick->GetBody().SetPosition(x, y, false);
    brick->SetRotationAngle(angle);
    return brick;
  }
  void Near(const Vector<float>& got, float x, float y, const char* name) {
    EXPECT_NEAR(got.X, x, 0.05f) << name;
    EXPECT_NEAR(got.Y, y, 0.05f) << name;
  }
};

// s and u are the fractions along the first and the second segment at which they meet. Both 0 and
// 1 belong to the segments, so a touch at an end counts as a crossing. Parallel segments are
// refused even where they overlap, as no single point could be given.
TEST(BrickSegments, CrossingsCountEndsAndRefuseNearParallels) {
  const struct {
    const char* name;
    Vector<float> p0, p1, q0, q1;
    bool crosses;
    Vector<float> at;
  } cases[] = {
      {"plain crossing", {0, 0}, {10, 0}, {5, -5}, {5, 5}, true, {5, 0}},
      {"s = 0 and u = 1 count", {0, 0}, {10, 0}, {0, -5}, {0, 0}, true, {0, 0}},
      {"s = 1 and u = 0 count", {0, 0}, {10, 0}, {10, 0}, {10, 5}, true, {10, 0}},
      {"beyond the first's end", {0, 0}, {10, 0}, {10.5f, -5}, {10.5f, 5}, false, {}},
      {"short of the second", {0, 0}, {10, 0}, {5, 1}, {5, 5}, false, {}},
      {"determinant 0.005 is parallel", {0, 0}, {10, 0}, {0, -1}, {10, -0.9995f}, false, {}},
      {"determinant 0.02 crosses", {0, 0}, {10, 0}, {0, -1}, {10, 1.002f}, true, {4.995f, 0}},
      {"collinear overlap is parallel", {0, 0}, {10, 0}, {2, 0}, {8, 0}, false, {}},
  };
  for (const auto& c : cases) {
    Vector<float> out = kUnchanged;
    EXPECT_EQ(IntersectSegments(c.p0, c.p1, c.q0, c.q1, out), c.crosses) << c.name;
    if (!c.crosses) {
      // Comparing x is enough to see a write, because no input in the table has an x of -7.
      EXPECT_EQ(out.X, kUnchanged.X) << c.name;
    } else {
      EXPECT_NEAR(out.X, c.at.X, 0.001f) << c.name;
      EXPECT_NEAR(out.Y, c.at.Y, 0.001f) << c.name;
    }
  }
  // The bounds may come in either order, and a value equal to one of them is not between. This
  // differs from the crossings above, which include the ends.
  const struct {
    float value, one, two;
    bool between;
  } betweens[] = {{5, 0, 10, true}, {5, 10, 0, true}, {0, 0, 10, false}, {10, 0, 10, false}, {-1, 0, 10, false}};
  for (const auto& b : betweens) EXPECT_EQ(IsStrictlyBetween(b.value, b.one, b.two), b.between) << b.value;
}

// A segment through a closed outline usually meets it twice, and the answer must not depend on the
// order in which the edges are tried. Swapping the ends of the segment therefore changes the
// result: from below the box gives y = 113, from above y = 87.
TEST_F(BrickOutline, SegmentAnswersTheCrossingNearestToItsStart) {
  const float pi = 3.14159265f;
  const struct {
    const char* name;
    int shape;
    float w, h, angle;
    Vector<float> a, b;
    bool crosses;
    // Worked from the centre (100, 100): a box turned a quarter has its bottom at 100 + 25. The
    // circle's diagonal crossing lies 20 / sqrt(2) = 14.142 before the centre on each axis, at
    // 85.858. Along the top edge the parallel edge gives nothing, and of the side edges at 75 and
    // 125 the nearer to the start wins.
    Vector<float> at;
  } cases[] = {
      // Edge order meets the top edge first; the nearest crossing is the bottom one.
      {"box from below", 1, 50, 26, 0, {100, 150}, {100, 50}, true, {100, 113}},
      {"box from above", 1, 50, 26, 0, {100, 50}, {100, 150}, true, {100, 87}},
      {"box turned a quarter", 1, 50, 26, pi / 2, {100, 150}, {100, 50}, true, {100, 125}},
      {"box turned, from the side", 1, 50, 26, pi / 2, {0, 100}, {200, 100}, true, {87, 100}},
      {"along the top edge: only the side edges", 1, 50, 26, 0, {60, 87}, {140, 87}, true, {75, 87}},
      {"box missed", 1, 50, 26, 0, {0, 0}, {200, 0}, false, {}},
      {"segment ends short", 1, 50, 26, 0, {100, 150}, {100, 120}, false, {}},
      {"prism base from below", 2, 60, 0, 0, {100, 200}, {100, 0}, true, {100, 117.32f}},
      {"prism turned over: apex from below", 2, 60, 0, pi, {100, 200}, {100, 0}, true, {100, 134.64f}},
      {"circle across", 3, 40, 40, 0, {0, 100}, {200, 100}, true, {80, 100}},
      {"circle on a diagonal", 3, 40, 40, 0, {0, 0}, {200, 200}, true, {85.858f, 85.858f}},
      {"circle from inside", 3, 40, 40, 0, {100, 100}, {100, 300}, true, {100, 120}},
      {"circle missed", 3, 40, 40, 0, {0, 150}, {200, 150}, false, {}},
      {"circle, vertical, short", 3, 40, 40, 0, {100, 200}, {100, 130}, false, {}},
  };
  for (const auto& c : cases) {
    CBrickPtrT brick = Brick(c.shape, c.w, c.h, 100, 100, c.angle);
    Vector<float> out = kUnchanged;
    EXPECT_EQ(brick->IntersectSegment(c.a, c.b, out), c.crosses) << c.name;
    if (c.crosses) {
      Near(out, c.at.X, c.at.Y, c.name);
    } else {
      Near(out, kUnchanged.X, kUnchanged.Y, c.name);
    }
  }
}

// The point sought lies on the way from the brick's centre to the target. A box or prism needs the
// target outside, or the way ends before it meets an edge. A circle needs just a direction: for
// (103, 104) the offset (3, 4) has length 5, scaled to radius 20 it is (12, 16), giving (112,
// 116). A target at the centre has no direction and is refused.
TEST_F(BrickOutline, OutlinePointTowardATarget) {
  const struct {
    const char* name;
    int shape;
    float w, h, angle;
    Vector<float> target;
    bool found;
    Vector<float> at;
  } cases[] = {
      {"box to the right", 1, 50, 26, 0, {200, 100}, true, {125, 100}},
      {"box toward a corner's side", 1, 50, 26, 0, {100, 300}, true, {100, 113}},
      {"box turned a quarter", 1, 50, 26, 1.5707964f, {200, 100}, true, {113, 100}},
      {"box: target inside", 1, 50, 26, 0, {110, 100}, false, {}},
      {"prism upward to the apex", 2, 60, 0, 0, {100, 0}, true, {100, 65.36f}},
      {"circle", 3, 40, 40, 0, {100, 200}, true, {100, 120}},
      {"circle, target inside", 3, 40, 40, 0, {103, 104}, true, {112, 116}},
      {"circle, target at the centre", 3, 40, 40, 0, {100, 100}, false, {}},
  };
  for (const auto& c : cases) {
    CBrickPtrT brick = Brick(c.shape, c.w, c.h, 100, 100, c.angle);
    Vector<float> out = kUnchanged;
    EXPECT_EQ(brick->FindOutlinePoint(c.target, out), c.found) << c.name;
    if (c.found) {
      Near(out, c.at.X, c.at.Y, c.name);
    } else {
      Near(out, kUnchanged.X, kUnchanged.Y, c.name);
    }
  }
}

// For boxes and prisms the distance is measured to the edges, so being inside is not enough: the
// centre of the 400 x 200 box is 100 from its nearest edge and fails with 50. The centre of the 50
// x 26 box is 13 away and passes with 13, so the limit itself counts. A circle is taken as a full
// disc, and its centre passes even with distance 0.
TEST_F(BrickOutline, ContainsPointMeansNearTheOutline) {
  const struct {
    const char* name;
    int shape;
    float w, h, angle;
    Vector<float> point;
    float distance;
    bool near;
  } cases[] = {
      {"2 below the bottom edge", 1, 50, 26, 0, {100, 115}, 3, true},
      {"4 below the bottom edge", 1, 50, 26, 0, {100, 117}, 3, false},
      {"just inside an edge", 1, 50, 26, 0, {100, 111}, 3, true},
      {"the centre of a small brick", 1, 50, 26, 0, {100, 100}, 13, true},
      {"deep inside a large brick", 1, 400, 200, 0, {100, 100}, 50, false},
      {"turned box: its new bottom", 1, 50, 26, 1.5707964f, {100, 126}, 2, true},
      {"turned box: its old right edge", 1, 50, 26, 1.5707964f, {125, 100}, 2, false},
      {"prism apex", 2, 60, 0, 0, {100, 63}, 3, true},
      {"below where an apex-down prism would end", 2, 60, 0, 0, {100, 134}, 3, false},
      {"circle within radius + distance", 3, 40, 40, 0, {125, 100}, 5, true},
      {"circle beyond radius + distance", 3, 40, 40, 0, {126, 100}, 5, false},
      {"circle centre", 3, 40, 40, 0, {100, 100}, 0, true},
  };
  for (const auto& c : cases) {
    CBrickPtrT brick = Brick(c.shape, c.w, c.h, 100, 100, c.angle);
    EXPECT_EQ(brick->ContainsPoint(c.point, c.distance), c.near) << c.name;
  }
}

class BrickJoints : public BrickOutline {
 protected:
  void SetUp() override {
    BrickOutline::SetUp();
    // The hinge's sign takes its image from this settings group, which has to be in place before
    // the first Connect.
    auto connection = boost::make_shared<wz::core::CSettingsGroup>(L"brick_connection");
    connection->AddAttribute(L"image", L"hinge_sign");
    rig.GetSettings().GetChildRef(L"Constants")->AddChild(connection);
  }
  // Compared before and after a call, so the tests do not depend on joints the world may already
  // hold.
  std::size_t Joints() const { return Manager().GetWorld()->GetJointCount(); }
  // Gives the first sign on the brick, or null. Only the brick on which Connect was called carries
  // one.
  static CBrickConnectionEffect* Sign(const CBrick& brick) {
    for (const CEffectPtrT& effect : brick.GetEffects())
      if (auto* sign = dynamic_cast<CBrickConnectionEffect*>(effect.get())) return sign;
    return nullptr;
  }
  // Where the brick carries a point given in its own frame.
  static Vector<float> Carried(const CBrick& brick, const Vector<float>& local) {
    // Turns the local point by the body's orientation first and then adds the position; the other
    // order would swing the position about the origin too.
    return local * brick.GetBody().GetOrientation() + brick.GetPos();
  }
};

TEST_F(BrickJoints, HingeAnchorsBetweenTheFacingOutlinePointsAndTurnsThePair) {
  CBrickPtrT a = Brick(1, 50, 26, 100, 100);
  CBrickPtrT b = Brick(1, 50, 26, 150, 100);
  const std::size_t before = Joints();
  // False asks for a hinge, true for a weld.
  EXPECT_TRUE(a->Connect(b.get(), false));
  EXPECT_EQ(Joints(), before + 1);
  CBrickConnectionEffect* sign = Sign(*a);
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(Sign(*b), nullptr);
  // The boxes are 50 wide and 50 apart, so their facing edges meet at x = 125. In the frame of the
  // first brick that is (25, 0).
  Near(sign->GetAnchor(), 25, 0, "local anchor");
  EXPECT_EQ(sign->GetImageId(), L"hinge_sign");
  EXPECT_EQ(sign->GetOther(), b.get());

  // Bricks that pass each other: a twist of the second turns it about the shared anchor.
  Manager().SetBodyGroupRule(&a->GetBody(), b->GetBody().GetGroup(), 2);
  // Two opposite impulses at 25 to either side of the centre cancel as a push and add up as a
  // twist.
  b->AddImpulseAtPos(Vector<float>(0.0f, 300.0f), Vector<float>(175.0f, 100.0f));
  b->AddImpulseAtPos(Vector<float>(0.0f, -300.0f), Vector<float>(125.0f, 100.0f));
  Frames(10);
  EXPECT_GT(std::fabs(a->GetAngle() - b->GetAngle()), 0.05f) << "the hinge lets them turn apart";
  // (25, 0) on the first brick and (-25, 0) on the second are the same place when joined, and a
  // hinge has to keep them together however the bricks turn.
  const Vector<float> fromA = Carried(*a, Vector<float>(25, 0));
  const Vector<float> fromB = Carried(*b, Vector<float>(-25, 0));
  EXPECT_NEAR(fromA.X, fromB.X, 0.5f);
  EXPECT_NEAR(fromA.Y, fromB.Y, 0.5f);
}

TEST_F(BrickJoints, WeldAnchorsAtTheMidpointWithoutASign) {
  CBrickPtrT a = Brick(1, 50, 26, 100, 100);
  CBrickPtrT b = Brick(1, 50, 26, 150, 100);
  const std::size_t before = Joints();
  EXPECT_TRUE(a->Connect(b.get(), true));
  EXPECT_EQ(Joints(), before + 1);
  EXPECT_EQ(Sign(*a), nullptr);
  // Both bricks ignore each other, so contact between their touching edges cannot be what makes
  // them turn together.
  a->SetFlag(CBrick::FlagIgnoreOtherBricks);
  b->SetFlag(CBrick::FlagIgnoreOtherBricks);
  b->AddImpulseAtPos(Vector<float>(0.0f, 300.0f), Vector<float>(175.0f, 100.0f));
  b->AddImpulseAtPos(Vector<float>(0.0f, -300.0f), Vector<float>(125.0f, 100.0f));
  Frames(10);
  EXPECT_GT(std::fabs(a->GetAngle()), 0.05f) << "the twist turns the pair";
  EXPECT_NEAR(a->GetAngle(), b->GetAngle(), 0.01f) << "welded bricks turn as one";
  // The squared distance of 50 is 2500, and 5 allows about 0.05 in length. A weld keeps the
  // distance as well as the angle.
  EXPECT_NEAR((a->GetPos() - b->GetPos()).ModSqr(), 2500.0f, 5.0f);
}

TEST_F(BrickJoints, StaticPairsAndHingesWithoutOutlinePointsJoinNothing) {
  CBrickPtrT a = Brick(1, 50, 26, 100, 100);
  CBrickPtrT b = Brick(1, 50, 26, 150, 100);
  a->SetPhysicalState(CPhysicsBody::PhysicalStatic);
  b->SetPhysicalState(CPhysicsBody::PhysicalStatic);
  const std::size_t before = Joints();
  // True does not promise a joint: for two static bricks the call succeeds and adds neither a
  // joint nor a sign.
  EXPECT_TRUE(a->Connect(b.get(), false));
  EXPECT_TRUE(a->Connect(b.get(), true));
  EXPECT_EQ(Joints(), before);
  EXPECT_EQ(Sign(*a), nullptr);

  // The other's centre inside this brick: no outline point toward it.
  CBrickPtrT c = Brick(1, 50, 26, 300, 300);
  CBrickPtrT d = Brick(1, 50, 26, 310, 300);
  // The centres are 10 apart, within the half width of 25, so there is no edge on the way to
  // anchor at. The call fails before it leaves a joint or a sign behind.
  EXPECT_FALSE(c->Connect(d.get(), false));
  EXPECT_EQ(Joints(), before);
  EXPECT_EQ(Sign(*c), nullptr);
}

TEST_F(BrickJoints, SignLeavesAtTheFirstUpdateAfterThePartnerDies) {
  CBrickPtrT a = Brick(1, 50, 26, 100, 100);
  CBrickPtrT b = Brick(1, 50, 26, 150, 100);
  ASSERT_TRUE(a->Connect(b.get(), false));
  // An update with both bricks alive must not end the sign, so the finish below is due to the
  // partner's death.
  a->UpdateAll();
  ASSERT_NE(Sign(*a), nullptr) << "kept while the partner lives";
  b->SetDead(true);
  a->UpdateAll();
  ASSERT_NE(Sign(*a), nullptr);
  EXPECT_TRUE(Sign(*a)->IsFinished()) << "finished, and no longer drawn, at this update";
  // Finishing and removal take two updates: the first marks the sign, the next one drops it from
  // the list.
  a->UpdateAll();
  EXPECT_EQ(Sign(*a), nullptr);
}

TEST_F(BrickJoints, BricksHingedBothWaysDoNotKeepEachOtherAlive) {
  CBrickPtrT a = Brick(1, 50, 26, 100, 100);
  CBrickPtrT b = Brick(1, 50, 26, 150, 100);
  ASSERT_TRUE(a->Connect(b.get(), false));
  ASSERT_TRUE(b->Connect(a.get(), false));
  // Kept as plain addresses to ask whether the bricks still exist. They hold nothing alive and
  // must not be followed after the resets.
  const CBrick* first = a.get();
  const CBrick* second = b.get();
  // This is the last owning pointer in the test. Were the second brick's sign to own its partner,
  // the two would form a ring and neither would go.
  a.reset();
  EXPECT_FALSE(CBrick::IsBrickExists(first)) << "the second brick's sign does not hold the first";
  // This sign outlives its partner and has to notice that it is gone, instead of keeping a stale
  // address.
  CBrickConnectionEffect* sign = Sign(*b);
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->GetOther(), nullptr) << "the partner went";
  // This update only finishes the sign and leaves it attached, so the pointer can still be used on
  // the next line.
  b->UpdateAll();
  EXPECT_TRUE(sign->IsFinished());
  b.reset();
  EXPECT_FALSE(CBrick::IsBrickExists(first));
  EXPECT_FALSE(CBrick::IsBrickExists(second));
}

}  // namespace
}  // namespace q5::test
