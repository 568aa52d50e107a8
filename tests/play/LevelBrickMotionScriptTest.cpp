// Joints and scripted motion as the level's scripts call them: the operations reach the brick,
// refusals arrive through the script runner's error report, and the placeholder brick is never
// joined.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/core/Timer.h"
#include "game/data/LevelRecords.h"
#include "game/play/Level.h"
#include "game/play/LevelScriptRunner.h"
#include "platform/physics/Physics.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"

namespace q5::test {
namespace {

// Calls brick motion and joint operations from Lua in a live level and checks both the values Lua
// got back and the state behind them. The fixture loads one static and two dynamic bricks, keeps
// raw pointers to them in a fixed order, and records message boxes so that script errors can be
// read as text. The tests run chunks in the level's Lua state, leave results in Lua globals and
// assert on those globals in a later chunk or the same one. Whether the runner is silent is state
// of a single shared instance, so set-up saves it and tear-down puts it back.
class NoMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

le::Brick Record(const wchar_t* id, float x, int state) {
  le::Brick r;
  r.Id = id;
  r.Size = Vector<float>(50.0f, 26.0f);
  r.Pos = Vector<float>(x, 100.0f);
  r.Hp = 1;
  r.PhysicalState = state;
  return r;
}

class LevelBrickMotionScript : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    rig.GetTimeManager().AttachTimer(L"animation_timer", nullptr);
    wz::window::SetMessageBoxRecording(true);
    // Taking the boxes also empties the record, so nothing reported earlier can count against this
    // test.
    wz::window::TakeRecordedMessageBoxes();
    auto record = std::make_unique<le::CLevelData>();
    const std::string xml = "<?xml version=\"1.0\"?><level></level>";
    EXPECT_TRUE(record->LoadContent(xml.data(), xml.size()));
    level.Init(*record, makers);
    le::Layer layer;
    layer.bricks.push_back(Record(L"static", 100.0f, CPhysicsBody::PhysicalStatic));
    layer.bricks.push_back(Record(L"left", 300.0f, CPhysicsBody::PhysicalDynamic));
    layer.bricks.push_back(Record(L"right", 350.0f, CPhysicsBody::PhysicalDynamic));
    level.LoadObjects(layer, makers);
    // Looking the bricks up by id makes the indices independent of the order of the level's list:
    // 0 is static, 1 is left, 2 is right. A brick that failed to load would shift the later
    // indices.
    for (const wchar_t* id : {L"static", L"left", L"right"})
      for (const CBrickPtrT& brick : level.GetBricks())
        if (brick->GetId() == id) bricks.push_back(brick.get());
    wasSilent = CLevelScriptRunner::Instance().IsSilent();
    // Errors become message boxes only while the runner is not silent, and Reports() reads those
    // boxes.
    CLevelScriptRunner::Instance().SetSilent(false);
  }
  void TearDown() override {
    CLevelScriptRunner::Instance().SetSilent(wasSilent);
    ObjectScene::TearDown();
  }
  // Without a second brick the Lua function gets one argument, not a second one that is nil.
  void Call(const char* function, CBrick* a, CBrick* b = nullptr) {
    if (b) {
      sbind::CallLuaFunction(*level.GetLua(), function, a, b);
    } else {
      sbind::CallLuaFunction(*level.GetLua(), function, a);
    }
  }
  // Reading drains the record, so each call returns only what was reported since the last one, one
  // line per box.
  std::wstring Reports() {
    std::wstring all;
    for (const auto& box : wz::window::TakeRecordedMessageBoxes()) all += box.text + L"\n";
    return all;
  }

  ScriptFolder scripts;
  CPlayer player;
  NoMakers makers;
  // The constructor takes the player, so the player must be declared above it; the level is then
  // also destroyed first.
  CLevel level{player, false};
  std::vector<CBrick*> bricks;
  bool wasSilent = false;
};

TEST_F(LevelBrickMotionScript, ScriptsMoveTurnPushAndStopBricks) {
  ASSERT_EQ(bricks.size(), 3u);
  ASSERT_TRUE(level.GetLua()->Run(
      "function Go(b)\n"
      "  moved = b.MoveTo(200, 300, 1000); moving = b.IsMoving()\n"
      "  turned = b.Rotate(100, 200, 90, 1000); turned5 = b.Rotate(100, 200, 90, 1000, false)\n"
      "  rotating = b.IsRotating()\n"
      "  pushed = b.ApplyForceOverTime(1, 0, 0, 500); pushing = b.IsApplyingForce()\n"
      "  b.StopMoving(); b.StopRotating(); b.StopApplyingForce()\n"
      "  after = b.IsMoving() or b.IsRotating() or b.IsApplyingForce()\n"
      "  delta = b.MoveByDelta(5, 5, 100)\n"
      "end"));
  Call("Go", bricks[0]);
  // A failed Lua assert makes Run return false. The global "after" joins three queries with "or",
  // so a single effect that survived its stop call would turn it true.
  ASSERT_TRUE(level.GetLua()->Run(
      "assert(moved and moving and turned and turned5 and rotating and pushed and pushing and delta)\n"
      "assert(not after)"));
  // The first move was stopped, so this one comes from MoveByDelta, which ran after the stop
  // calls.
  EXPECT_TRUE(bricks[0]->IsMoving());
  EXPECT_EQ(Reports(), L"");
}

TEST_F(LevelBrickMotionScript, RefusalsReachTheRunnersErrorReport) {
  ASSERT_TRUE(level.GetLua()->Run(
      "function Refused1(b) r1 = b.MoveTo(1, 2, 100) end\n"
      "function Refused2(b) r2 = b.MoveByDelta(1, 2, 100) end\n"
      "function Refused3(b) r3 = b.Rotate(0, 0, 90, 100) end\n"
      "function Huge1(b) r4 = b.MoveTo(1e20, 0, 100) end\n"
      "function Huge2(b) r5 = b.Rotate(0, 0, 90, 0/0) end"));
  // A level reports once a frame: each refusal in a frame of its own.
  std::wstring refused;
  for (const char* name : {"Refused1", "Refused2", "Refused3"}) {
    level.GetLua()->StartBudgetPeriod();
    Call(name, bricks[1]);
    refused += Reports();
  }
  EXPECT_NE(refused.find(L"Cannot use \"MoveTo\" on non-static brick!"), std::wstring::npos) << refused;
  EXPECT_NE(refused.find(L"Cannot use \"MoveByDelta\" on non-static brick!"), std::wstring::npos) << refused;
  EXPECT_NE(refused.find(L"Cannot use \"Rotate\" on non-static brick!"), std::wstring::npos) << refused;
  // A refusal must come before any effect is added, not merely produce a message.
  EXPECT_TRUE(bricks[1]->GetEffects().empty());
  std::wstring huge;
  // These go to the static brick, where motion is allowed, so the values themselves are refused: a
  // target of 1e20, and a time of 0/0, which is NaN in Lua.
  for (const char* name : {"Huge1", "Huge2"}) {
    level.GetLua()->StartBudgetPeriod();
    Call(name, bricks[0]);
    huge += Reports();
  }
  EXPECT_NE(huge.find(L"Cannot use \"MoveTo\" with a target"), std::wstring::npos) << huge;
  EXPECT_NE(huge.find(L"Cannot use \"Rotate\" with a time"), std::wstring::npos) << huge;
  EXPECT_TRUE(bricks[0]->GetEffects().empty());
  // Comparing with false is stricter than "not": a call that raised an error would leave its
  // global nil, and nil == false does not hold in Lua.
  ASSERT_TRUE(level.GetLua()->Run("assert(r1 == false and r2 == false and r3 == false and r4 == false)"));
}

TEST_F(LevelBrickMotionScript, ScriptsJoinBricksButNeverThePlaceholder) {
  // The physics world is shared, so joints are counted relative to what it holds at this point.
  const std::size_t before = CPhysicsManager::Instance().GetWorld()->GetJointCount();
  ASSERT_TRUE(level.GetLua()->Run(
      "function Join(a, b) hinged = a.Connect(b) end\n"
      "function Weld(a, b) welded = a.ConnectFixed(b) end"));
  Call("Join", bricks[1], bricks[2]);
  Call("Weld", bricks[1], bricks[2]);
  ASSERT_TRUE(level.GetLua()->Run("assert(hinged and welded)"));
  // The hinge and the weld join the same pair and both stand, hence two more joints.
  EXPECT_EQ(CPhysicsManager::Instance().GetWorld()->GetJointCount(), before + 2);
  ASSERT_NE(CLevel::GetDummyBrick(), nullptr);
  // The placeholder is tried once as the argument and once as the object called. Both globals are
  // still true from the joins above, so finding false proves that these calls set them.
  Call("Join", bricks[1], CLevel::GetDummyBrick());
  Call("Weld", CLevel::GetDummyBrick(), bricks[2]);
  ASSERT_TRUE(level.GetLua()->Run("assert(hinged == false and welded == false)"));
  EXPECT_EQ(CPhysicsManager::Instance().GetWorld()->GetJointCount(), before + 2);
  EXPECT_EQ(Reports(), L"");
}

TEST_F(LevelBrickMotionScript, ScriptsFindBricksByIdAndKeepThem) {
  const std::size_t before = CPhysicsManager::Instance().GetWorld()->GetJointCount();
  ASSERT_TRUE(level.GetLua()->Run(
      "l = g_Level.GetBrickTest('left'); r = g_Level.GetBrickTest('right')\n"
      "s = g_Level.GetBrickTest('static'); none = g_Level.GetBrickTest('nothing')\n"
      "assert(l.GetId() == 'left' and r.GetId() == 'right' and s.GetId() == 'static')\n"
      "assert(none == nil and g_Level.GetBrickTest(nil) == nil)\n"
      "hinged = l.Connect(r); moved = s.MoveTo(200, 100, 500)\n"
      "assert(hinged and moved)"));
  EXPECT_EQ(CPhysicsManager::Instance().GetWorld()->GetJointCount(), before + 1);
  EXPECT_TRUE(bricks[0]->IsMoving());
  // The level lets the dead brick go; the script's reference still reaches it.
  bricks[2]->SetDead(true);
  level.SweepDeadObjects();
  // The brick is compared by address only; nothing is read through the pointer.
  for (const CBrickPtrT& brick : level.GetBricks()) EXPECT_NE(brick.get(), bricks[2]);
  ASSERT_TRUE(level.GetLua()->Run("assert(r.GetId() == 'right' and r.IsDead())"));
  EXPECT_EQ(Reports(), L"");
  // An empty pointer refuses its methods with a report.
  level.GetLua()->Run("CBrickPtrT(nil).GetHp()");
  EXPECT_NE(Reports().find(L"null object"), std::wstring::npos);
}

}  // namespace
}  // namespace q5::test
