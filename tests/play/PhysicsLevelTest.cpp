// Levels whose data push the physics to its limits: bricks far larger or lighter than the engine
// handles beside a ball, thousands of bricks on one spot or half of them not physical; the ball's
// brick flags; an object group turned before its members join.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/data/LevelData.h"
#include "game/play/Level.h"
#include "game/play/ObjectGroup.h"
#include "platform/physics/Physics.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// Init asks for makers, but the records below hold bricks alone, so these have nothing to build.
class NoMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

// Wraps brick elements into a level of one layer. A parse failure is reported without stopping the
// test; the brick count asserted after Init does that. The callers pass the temporary straight to
// Init, so the record is gone after that statement.
std::unique_ptr<le::CLevelData> Record(const std::string& layer) {
  auto record = std::make_unique<le::CLevelData>();
  const std::string xml = "<?xml version=\"1.0\"?><level><layer id=\"main\" layer=\"0\">" + layer + "</layer></level>";
  EXPECT_TRUE(record->LoadContent(xml.data(), xml.size()));
  return record;
}

bool Finite(const Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

class PhysicsLevel : public ObjectScene {
 protected:
  CBallPtrT AddBall(CLevel& level, float x, float y, float dx, float dy) {
    CBallPtrT ball(new CBall(nullptr));
    level.AddBall(ball);
    ball->SetPos(x, y);
    ball->SetDirection(dx, dy);
    ball->SetSpeed(400.0f);
    return ball;
  }

  CPlayer player;
  NoMakers makers;
};

TEST_F(PhysicsLevel, BricksBeyondTheEnginesReachBesideABallLeaveEveryoneFinite) {
  ScriptFolder scripts;
  // As floats, 1e19 squared (1e38) still fits while 1e20 squared (1e40) overflows to infinity. The
  // mass 1e-38 lies below the smallest normal float, about 1.18e-38.
  const struct {
    const char* name;
    const char* attributes;
  } cases[] = {
      {"1e19 wide", "size=\"1e19 20\" mass=\"1\""},  {"1e20 wide", "size=\"1e20 20\" mass=\"1\""},
      {"3e38 wide", "size=\"3e38 20\" mass=\"1\""},  {"1e25 wide", "size=\"1e25 20\" mass=\"1\""},
      {"mass 1e-38", "size=\"50 20\" mass=\"1e-38\""},
  };
  for (const auto& c : cases) {
    CLevel level(player, false);
    level.SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    level.Init(*Record(std::string("<brick id=\"b\" pos=\"500 300\" ps=\"0\" hp=\"1\" flags=\"0\" ") + c.attributes +
                       "/><brick id=\"c\" pos=\"200 100\" size=\"50 26\" ps=\"4\" hp=\"1\" flags=\"0\"/>"),
               makers);
    ASSERT_EQ(level.EnumBricks(), 2) << c.name;
    // All three head for the brick at (500, 300): the first straight along y, the second gaining
    // 400 * 0.05 = 20 in y between x 100 and 500, the third diagonally.
    const CBallPtrT balls[] = {AddBall(level, 500.0f, 360.0f, 0.0f, -1.0f), AddBall(level, 100.0f, 280.0f, 1.0f, 0.05f),
                               AddBall(level, 560.0f, 340.0f, -1.0f, -1.0f)};
    for (int frame = 0; frame < 50; ++frame) {
      // Stepped singly, so that a failure names the first frame with a position that is not
      // finite.
      Frames(1);
      for (const CBallPtrT& ball : balls) ASSERT_TRUE(Finite(ball->GetBody().GetPosition())) << c.name << ", frame " << frame;
    }
    for (const CBrickPtrT& brick : level.GetBricks()) EXPECT_TRUE(Finite(brick->GetPos())) << c.name;
    level.Reset();
  }
}

TEST_F(PhysicsLevel, TenThousandBricksOnOneSpotLoadAndStepWithBoundedPairs) {
  ScriptFolder scripts;
  wz::test::LogCapture log;
  std::string bricks;
  for (int i = 0; i < 10000; ++i)
    bricks += "<brick pos=\"500 300\" size=\"50 26\" ps=\"0\" mass=\"1\" hp=\"1\" flags=\"0\"/>";
  CLevel level(player, false);
  level.SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
  level.Init(*Record(bricks), makers);
  ASSERT_EQ(level.EnumBricks(), 10000);
  const CBallPtrT ball = AddBall(level, 500.0f, 600.0f, 0.0f, -1.0f);
  Frames(5);
  const wz::physics::CWorld* world = CPhysicsManager::Instance().GetWorld();
  // Taken pair by pair, 10,000 bricks would give 10,000 * 9,999 / 2 = 49,995,000 pairs; this bound
  // does not grow with the brick count.
  const std::size_t crowd = wz::physics::CWorld::kMaxCrowd;
  EXPECT_LE(world->GetContactCount(), crowd * crowd);
  EXPECT_TRUE(log.ContainsText(L"shapes kept out, more than 64 shapes share their places (the first at (500, 300))"));
  EXPECT_TRUE(Finite(ball->GetBody().GetPosition()));
  level.Reset();
}

TEST_F(PhysicsLevel, EverySecondBrickNotPhysicalLoadsWithoutPairByPairFlags) {
  ScriptFolder scripts;
  std::string bricks;
  for (int i = 0; i < 1600; ++i) {
    // Forty columns 25 apart and forty rows 12 apart. As 40 is even, i and its column are odd
    // together: the columns at x 12, 62 and so on get flags 0, those at 37, 87 and so on get 8 in
    // all rows.
    const int x = 12 + 25 * (i % 40);
    const int y = 10 + 12 * (i / 40);
    bricks += "<brick pos=\"" + std::to_string(x) + " " + std::to_string(y) + "\" size=\"20 10\" ps=\"4\" hp=\"1\" flags=\"" +
              std::to_string(i % 2 == 1 ? 8 : 0) + "\"/>";
  }
  CLevel level(player, false);
  level.SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
  level.Init(*Record(bricks), makers);
  ASSERT_EQ(level.EnumBricks(), 1600);
  EXPECT_EQ(CPhysicsManager::Instance().GetWorld()->GetPairFlagCount(), 0u);
  const CBallPtrT bouncing = AddBall(level, 12.0f, 540.0f, 0.0f, -1.0f);
  bouncing->SetDiameter(20.0f);
  // With diameter 20 it spans x 27 to 47, clear of the flags 0 columns, whose nearest edges are at
  // 22 and 52.
  const CBallPtrT passing = AddBall(level, 37.0f, 540.0f, 0.0f, -1.0f);
  passing->SetDiameter(20.0f);
  Frames(10);
  EXPECT_GT(bouncing->GetBody().GetVelocity().Y, 0.0f);
  // The last row is centred at y 478 and ends at 483. A ball of radius 10 bouncing off it would
  // turn near 493, so a centre at less than 480 has entered the column.
  EXPECT_LT(passing->GetBody().GetPosition().Y, 480.0f);
  EXPECT_LT(passing->GetBody().GetVelocity().Y, 0.0f);
  level.Reset();
}

TEST_F(PhysicsLevel, ABallThatStopsPassingButStillIgnoresBricksGoesThroughUnreported) {
  boost::intrusive_ptr<RecBrick> brick(new RecBrick(&journal, "a"));
  brick->GetBody().RaiseFlag(CPhysicsBody::FlagStatic);
  brick->SetPos(300.0f, 200.0f);
  boost::intrusive_ptr<RecBall> ball(new RecBall(&journal, "ball"));
  ball->SetPos(300.0f, 350.0f);
  ball->SetDirection(0.0f, -1.0f);
  ball->SetSpeed(400.0f);
  // Both flags go up and one comes down, so the test fails if clearing the pass flag also ends the
  // ignoring.
  ball->RaiseFlag(CBall::BallFlagPassBricks | CBall::BallFlagIgnoreBricks);
  ball->ClearFlag(CBall::BallFlagPassBricks);
  Frames(30);
  EXPECT_LT(ball->GetPos().Y, 150.0f);
  // The message is evaluated on failure alone, so front() is not called on an empty journal.
  EXPECT_TRUE(journal.empty()) << journal.front();
}

TEST_F(PhysicsLevel, AGroupTurnedBeforeItsMembersJoinKeepsThemWhereTheyWere) {
  CObjectGroup group;
  const float quarter = 3.14159265f / 2.0f;
  group.SetPosition(Vector<float>(0.0f, 0.0f));
  group.SetAngle(quarter);
  CBrickPtrT brick(new CBrick(nullptr));
  brick->SetPos(10.0f, 0.0f);
  // Joining has to count from the group's present turn. Counted from angle 0, the quarter turn
  // applied below would swing the brick from (10, 0) onto the y axis.
  group.AddBrick(brick);
  boost::intrusive_ptr<le::CControlState> state(new le::CControlState());
  state->SetPosition(Vector<float>(0.0f, 0.0f));
  state->SetAngle(quarter);
  state->SetColor(wz::graphics::Color(255, 255, 255, 255));
  group.ApplyStates(state.get(), nullptr, 0.0f);
  EXPECT_NEAR(brick->GetPos().X, 10.0f, 1e-3);
  EXPECT_NEAR(brick->GetPos().Y, 0.0f, 1e-3);
  EXPECT_NEAR(brick->GetAngle(), 0.0f, 1e-5);
}

}  // namespace
}  // namespace q5::test
