// Level images (key states, transform) and object groups (members following the group's
// place, turn and colour; dropped members; stopped members; paths).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/SettingsGroup.h"
#include "game/data/LevelRecords.h"
#include "game/play/Level.h"
#include "game/play/LevelImage.h"
#include "game/play/LevelObjectMakers.h"
#include "game/play/ObjectGroup.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

using wz::graphics::Color;
using StatePtr = boost::intrusive_ptr<le::CControlState>;

// Builds one key state for ApplyStates, counted by an intrusive pointer. Callers keep it in a
// local because ApplyStates is handed the raw pointer. A path location or begin flag is not set
// here, so tests that need one add it afterwards; the time matters where states form an animation.
StatePtr State(Vector<float> position, float angle, Vector<float> size, Color colour, float time = 0.0f) {
  StatePtr state(new le::CControlState());
  state->SetPosition(position);
  state->SetAngle(angle);
  state->SetSize(size);
  state->SetColor(colour);
  state->SetTime(time);
  return state;
}

// Joins the four channels as decimal numbers, such as "127,100,127,255", so that one comparison
// covers the whole colour and a failure prints every channel.
std::string Packed(const Color& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

class ImagesAndGroups : public ObjectScene {
 protected:
  CPlayer player;
};

TEST_F(ImagesAndGroups, ALevelImageShowsItsKeyStates) {
  CLevelImagePtrT image(new CLevelImage());
  const StatePtr a = State({10, 20}, 6.0f, {40, 20}, Color(0, 100, 255, 255));
  const StatePtr b = State({30, 60}, 0.0f, {80, 40}, Color(255, 100, 0, 255));
  // Expected values come from first + (second - first) * k without limiting k. With k 2, x is 10 +
  // 20 * 2 = 50 and the angle is 6 - 6 * 2 = -6. Only colour channels are held to 0..255: red
  // would reach 510 and becomes 255, while blue would fall to -255 and becomes 0.
  const struct {
    const char* name;
    le::CControlState* second;
    float k;
    float x, y, angle, width;
    const char* colour;
  } cases[] = {
      {"k 0: the first state exactly", b.get(), 0.0f, 10, 20, 6.0f, 40, "0,100,255,255"},
      {"no second state", nullptr, 0.7f, 10, 20, 6.0f, 40, "0,100,255,255"},
      {"half way: 127.5 truncated, angles as plain numbers", b.get(), 0.5f, 20, 40, 3.0f, 60, "127,100,127,255"},
      {"beyond 1: channels clamped", b.get(), 2.0f, 50, 100, -6.0f, 120, "255,100,0,255"},
      {"below 0: channels clamped", b.get(), -1.0f, -10, -20, 12.0f, 0, "0,100,255,255"},
  };
  // One image serves all the cases, so each call must replace everything the previous case left
  // behind.
  for (const auto& c : cases) {
    // A null second state still answers true, and k has no effect then: 0.7 gives the same result
    // as 0.
    EXPECT_TRUE(image->ApplyStates(a.get(), c.second, c.k)) << c.name;
    EXPECT_FLOAT_EQ(image->GetPos().X, c.x) << c.name;
    EXPECT_FLOAT_EQ(image->GetPos().Y, c.y) << c.name;
    EXPECT_FLOAT_EQ(image->GetAngle(), c.angle) << c.name;
    EXPECT_FLOAT_EQ(image->GetSize().X, c.width) << c.name;
    EXPECT_EQ(Packed(image->GetColor()), c.colour) << c.name;
  }
}

// A state carries both a free position and a path location. The location counts only once the
// image has a path as well as the snap flag; the flag alone falls back to the free position.
TEST_F(ImagesAndGroups, SnappedWithoutAPathAnImageUsesTheFreePositions) {
  CLevelImagePtrT image(new CLevelImage());
  image->SetSnap(true);
  const StatePtr a = State({10, 20}, 0, {1, 1}, Color());
  a->SetPathLocation(CPathLocation(1, 0.5f));
  image->ApplyStates(a.get(), nullptr, 0.0f);
  EXPECT_EQ(image->GetPos().X, 10.0f);

  CPath path;
  path.AddPoint(Vector<float>(0, 0));
  path.AddPoint(Vector<float>(100, 0));
  path.AddPoint(Vector<float>(100, 100));
  image->SetPath(&path);
  image->ApplyStates(a.get(), nullptr, 0.0f);
  const Vector<float> onPath = path.GetPoint(a->GetPathLocation());
  // Makes sure the path point differs from the free x of 10, as otherwise the next check could
  // pass without the path being used.
  EXPECT_NE(onPath.X, 10.0f);
  EXPECT_EQ(image->GetPos().X, onPath.X);
  EXPECT_EQ(image->GetPos().Y, onPath.Y);
}

// Position, size and angle arrive in separate calls, and each must leave a matrix built from all
// three current values, not one that piles a new step onto the old matrix.
TEST_F(ImagesAndGroups, SettersOneAfterAnotherGiveTheMatrixOfAllAtOnce) {
  CLevelImagePtrT image(new CLevelImage());
  image->SetPos(100, 50);
  image->SetSize(40, 20);
  image->SetAngle(0.5f);
  // The untransformed rectangle starts at the position, so its centre is (100 + 40 / 2, 50 + 20 /
  // 2) = (120, 60). The centre goes to the origin, is turned there, and then moves to (100, 50).
  // Turning before the first shift would swing the image around the wrong point.
  const wz::misc::Matrix<float> expected = wz::misc::MatrixTranslation(-120, -60)
                                               .Multiply(wz::misc::MatrixRotation(0.5f))
                                               .Multiply(wz::misc::MatrixTranslation(100, 50));
  EXPECT_EQ(image->GetImage().GetTransformationMatrix(), expected);
  // The rectangle's corners land around the position: (80, 40) .. (120, 60) at angle 0.
  image->SetAngle(0.0f);
  // At angle 0, (100, 50) becomes (-20, -10) after the first shift and (80, 40) after the last.
  // The opposite corner (140, 70) goes through (20, 10) to (120, 60).
  const Vector<float> topLeft = Vector<float>(100, 50) * image->GetImage().GetTransformationMatrix();
  const Vector<float> bottomRight = Vector<float>(140, 70) * image->GetImage().GetTransformationMatrix();
  EXPECT_EQ(topLeft.X, 80.0f);
  EXPECT_EQ(topLeft.Y, 40.0f);
  EXPECT_EQ(bottomRight.X, 120.0f);
  EXPECT_EQ(bottomRight.Y, 60.0f);
}

// A special object that records what the group hands it.
class TurningSpecial : public CSpecialObject {
 public:
  // The overrides only store and return the values, so what a test reads back is exactly what the
  // group last passed in.
  void SetPosV(const Vector<float>& p) override { position = p; }
  Vector<float> GetPos() const override { return position; }
  void SetAngle(float a) override { angle = a; }
  float GetAngle() const override { return angle; }
  Vector<float> position;
  float angle = 0.0f;
};

// Adds a group to the fixture. Its position is set before members join, so a member at (150, 100)
// sits 50 to the right of the group's centre.
class Groups : public ImagesAndGroups {
 protected:
  // A group at (100, 100), angle 0, colour (128, 255, 255, 255).
  void SetUp() override {
    ImagesAndGroups::SetUp();
    group.SetPosition({100, 100});
  }
  // Applies one state with no second one, so the group takes these values directly. The default
  // colour halves red and leaves the other channels whole, which makes tinting show up in a single
  // channel.
  void Turn(float angle, Color colour = Color(128, 255, 255, 255), Vector<float> at = {100, 100}) {
    const StatePtr state = State(at, angle, {0, 0}, colour);
    group.ApplyStates(state.get(), nullptr, 0.0f);
  }
  CObjectGroup group;
};

TEST_F(Groups, MembersFollowTheTurnAndTakeTheColourByKind) {
  CBrickPtrT brick(new CBrick(nullptr));
  brick->SetPos(150, 100);
  brick->SetColor(Color(255, 128, 0, 255));
  CPointLightPtrT light(new CPointLight());
  light->SetPosPair({150, 100});
  light->SetColor(Color(255, 128, 0, 255));
  boost::intrusive_ptr<TurningSpecial> special(new TurningSpecial());
  special->position = {150, 100};
  CLevelImagePtrT image(new CLevelImage());
  image->SetPos(150, 100);
  image->SetAngle(0.25f);
  image->SetColor(Color(255, 128, 0, 255));
  // Members are placed, turned and coloured before they join; the checks below measure the group's
  // effect from these starting values.
  group.AddBrick(brick);
  group.AddLight(light);
  group.AddSpecialObject(special);
  group.AddImage(image);

  const float quarter = 3.14159265f / 2.0f;
  // The offset (50, 0) turned by a quarter becomes (0, 50), so members go from (150, 100) to (100,
  // 150). Colours multiply channel by channel: red 255 * 128 / 255 = 128, green 128 * 255 / 255 =
  // 128, blue stays 0. The checks allow a tolerance because the quarter turn is a rounded float.
  Turn(quarter);
  EXPECT_NEAR(brick->GetPos().X, 100.0f, 1e-3);
  EXPECT_NEAR(brick->GetPos().Y, 150.0f, 1e-3);
  EXPECT_NEAR(brick->GetAngle(), quarter, 1e-4);
  EXPECT_EQ(Packed(brick->GetColor()), "128,128,0,255");
  // A light moves and takes the colour; it has no angle.
  EXPECT_NEAR(light->GetPos().X, 100.0f, 1e-3);
  EXPECT_NEAR(light->GetPos().Y, 150.0f, 1e-3);
  EXPECT_EQ(Packed(light->GetColor()), "128,128,0,255");
  // A special object moves and turns; it has no colour to take.
  EXPECT_NEAR(special->position.Y, 150.0f, 1e-3);
  EXPECT_NEAR(special->angle, quarter, 1e-4);
  // An image keeps its own turn on top of the group's.
  EXPECT_NEAR(image->GetPos().Y, 150.0f, 1e-3);
  EXPECT_NEAR(image->GetAngle(), 0.25f + quarter, 1e-5);
  EXPECT_EQ(Packed(image->GetColor()), "128,128,0,255");
}

TEST_F(Groups, DeadMembersLeaveAtTheNextUpdateAndStoppedOnesStayBehind) {
  CBrickPtrT dying(new CBrick(nullptr));
  dying->SetPos(150, 100);
  CBrickPtrT staying(new CBrick(nullptr));
  staying->SetPos(100, 150);
  CLevelImagePtrT stopped(new CLevelImage());
  stopped->SetPos(120, 100);
  group.AddBrick(dying);
  group.AddBrick(staying);
  group.AddImage(stopped);
  dying->SetDead(true);
  // The update drops members marked dead, so just the living brick is left in the group's list.
  group.Update();
  ASSERT_EQ(group.GetBricks().size(), 1u);
  EXPECT_EQ(group.GetBricks().front().object, staying);

  stopped->StopAnimation();
  // The group moves 30 to the right: the brick goes from x 100 to 130, while the stopped image
  // stays at 120. Stopping ends the following but not the membership, so the image list still
  // holds one entry.
  Turn(0.0f, Color(255, 255, 255, 255), {130, 100});
  EXPECT_NEAR(staying->GetPos().X, 130.0f, 1e-3);
  EXPECT_EQ(stopped->GetPos().X, 120.0f);
  EXPECT_EQ(group.GetImages().size(), 1u);
}

TEST_F(Groups, ASnappedGroupFollowsItsPath) {
  CPath path;
  path.AddPoint(Vector<float>(100, 100));
  path.AddPoint(Vector<float>(300, 100));
  CBrickPtrT brick(new CBrick(nullptr));
  brick->SetPos(110, 100);
  // The brick joins while the group is at (100, 100), which fixes its offset at 10 to the right.
  group.AddBrick(brick);
  group.SetPath(&path);
  group.SetSnap(true);
  // Both free positions are the origin, far from the path, so the results show which source was
  // used.
  const StatePtr a = State({0, 0}, 0, {0, 0}, Color());
  a->SetPathLocation(CPathLocation(0, 0.0f));
  const StatePtr b = State({0, 0}, 0, {0, 0}, Color());
  b->SetPathLocation(CPathLocation(0, 1.0f));
  // Halfway between the ends of the segment from x 100 to 300 is 200, and the brick's offset of 10
  // puts it at 210.
  group.ApplyStates(a.get(), b.get(), 0.5f);
  EXPECT_NEAR(group.GetPosition().X, 200.0f, 1e-3);
  EXPECT_NEAR(brick->GetPos().X, 210.0f, 1e-3);
  // Without the path: the free positions.
  group.SetPath(nullptr);
  // Snap is still on, but with no path the group goes to the free position (0, 0), which leaves
  // the brick at 0 + 10.
  group.ApplyStates(a.get(), b.get(), 0.5f);
  EXPECT_NEAR(brick->GetPos().X, 10.0f, 1e-3);
}

TEST_F(Groups, ALevelLoadsItsGroupsWithTheirMembersAndMovesThemEachUpdate) {
  CLevel level(player, false);
  le::Layer layer;
  le::ObjectGroup record;
  record.Id = L"g";
  record.Pos = Vector<float>(100, 100);
  record.Color = Color(255, 255, 255, 255);
  // Two states one second apart turn the group by half a circle without moving it. The first one
  // carries the begin flag.
  record.animation.states.push_back(State({100, 100}, 0, {0, 0}, Color(255, 255, 255, 255), 0.0f));
  record.animation.states.back()->SetBeginAnimation(true);
  record.animation.states.push_back(State({100, 100}, 3.14159265f, {0, 0}, Color(255, 255, 255, 255), 1.0f));
  le::Brick brick;
  brick.Pos = Vector<float>(150, 100);
  brick.Size = Vector<float>(20, 10);
  record.bricks.push_back(brick);
  le::Light light;
  light.Pos = Vector<float>(100, 120);
  light.Color = Color(10, 20, 30, 255);
  record.lights.push_back(light);
  // The layer gets a copy of the record, so the states, brick and light must all be in it by now.
  layer.groups.push_back(record);
  CLevelObjectMakers makers(level);
  level.LoadObjects(layer, makers);
  ASSERT_EQ(level.GetGroups().size(), 1u);
  // This reference hides the fixture's own group, which plays no part in this test.
  const CObjectGroup& group = level.GetGroups().front();
  EXPECT_EQ(group.GetBricks().size(), 1u);
  EXPECT_EQ(group.GetLights().size(), 1u);
  EXPECT_EQ(level.GetLights().size(), 1u);
  // The level and the group must share one light object; two separate copies would leave the
  // level's light behind when the group moves. The cast brings the level's pointer to the type
  // being compared.
  EXPECT_EQ(dynamic_cast<CPointLight*>(level.GetLights().front().get()), group.GetLights().front().object.get());

  // The clock advances in milliseconds while state times are in seconds, so 500 is half of the
  // animation: a quarter turn, taking the brick from (150, 100) to (100, 150).
  rig.Advance(500.0);
  level.Update();
  EXPECT_NEAR(level.GetBricks().front()->GetPos().X, 100.0f, 1e-2);
  EXPECT_NEAR(level.GetBricks().front()->GetPos().Y, 150.0f, 1e-2);
}

}  // namespace
}  // namespace q5::test
