// The brick and the ball as the level's scripts see them: the class constants, the brick
// operations a script calls (also from a hook), and a hook whose text does not compile; and a
// killed movable brick kept by its dead-time feedback inside the running level.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Timer.h"
#include "game/data/BrickTemplateRegistry.h"

#include "game/data/LevelRecords.h"
#include "game/play/Level.h"
#include "game/play/LevelScriptRunner.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"

namespace q5::test {
namespace {

// Drives bricks and a ball from Lua inside a level and checks the C++ objects afterwards,
// including hooks that run later and a brick whose removal is delayed. The fixture starts a level
// from an empty record with message boxes recorded; tests then load one brick at a time through
// Load. Hooks started by a collision run only when the level updates, so a test has to call
// UpdateAll before it looks at their results. The last test also depends on shared settings, brick
// templates and a timer, which it prepares before loading its brick.
class NoMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

std::unique_ptr<le::CLevelData> EmptyRecord() {
  auto record = std::make_unique<le::CLevelData>();
  const std::string xml = "<?xml version=\"1.0\"?><level></level>";
  EXPECT_TRUE(record->LoadContent(xml.data(), xml.size()));
  return record;
}

le::Brick ScriptedBrick(const std::string& ballHit) {
  le::Brick r;
  r.Id = L"b1";
  r.Size = Vector<float>(40.0f, 20.0f);
  r.Pos = Vector<float>(100.0f, 60.0f);
  r.Hp = 3;
  r.PhysicalState = CPhysicsBody::PhysicalStatic;
  r.scripts[CBrick::HookBallCollision] = ballHit;
  return r;
}

class LevelBrickScript : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::window::SetMessageBoxRecording(true);
    wz::window::TakeRecordedMessageBoxes();
    // The record is a temporary that dies at the end of this statement, so Init has to take what
    // it needs during the call.
    level.Init(*EmptyRecord(), makers);
  }
  // A false expression is turned into a Lua error, which makes Run return false. The text is
  // quoted with [[ ]] so that quotes inside it need no escaping; an expression containing ]] would
  // end it early.
  bool Holds(const std::string& expression) {
    return level.GetLua()->Run("if not (" + expression + ") then error([[does not hold: " + expression + "]]) end");
  }
  // The list holds its newest brick first, so front() is the one just loaded even when an earlier
  // brick is still in the level.
  CBrick* Load(const le::Brick& record) {
    le::Layer layer;
    layer.bricks.push_back(record);
    level.LoadObjects(layer, makers);
    return level.GetBricks().front().get();
  }

  ScriptFolder scripts;
  CPlayer player;
  NoMakers makers;
  CLevel level{player, false};
};

TEST_F(LevelBrickScript, TheClassTableCarriesTheFourteenConstants) {
  // The values are written out as numbers instead of taken from the C++ constants, so renumbering
  // a constant breaks the test as it would break scripts that use plain numbers.
  const struct {
    const char* name;
    int value;
  } constants[] = {
      {"ShapeRectangle", 1},        {"ShapeTriangle", 2},        {"ShapeCircle", 3},
      {"FlagNotNeedToWin", 1},      {"FlagHaveHardSide", 2},     {"FlagImmortal", 4},
      {"FlagNotPhysicalObject", 8}, {"FlagIgnoreOtherBricks", 16}, {"FlagIgnoreBalls", 32},
      {"PhysicalDynamic", 0},       {"PhysicalNoMovement", 1},   {"PhysicalNoRotation", 2},
      {"PhysicalRestrainMovement", 3}, {"PhysicalStatic", 4},
  };
  for (const auto& c : constants)
    EXPECT_TRUE(Holds(std::string("CBrick.") + c.name + " == " + std::to_string(c.value))) << c.name;
}

TEST_F(LevelBrickScript, ScriptsTurnAndCloneABall) {
  CBallPtrT ball(new CBall(nullptr));
  ball->SetSpeed(50.0f);
  ASSERT_TRUE(level.GetLua()->Run(
      "function Check(b)\n"
      "  speed = b.GetSpeed(); b.SetDirection(0, -1); copy = b.Clone(); copy_speed = copy.GetSpeed()\n"
      "end"));
  // The script gets a raw pointer; the ball stays owned by the local variable, and it belongs to
  // no level.
  sbind::CallLuaFunction(*level.GetLua(), "Check", ball.get());
  EXPECT_TRUE(Holds("math.abs(speed - 50) < 0.01 and math.abs(copy_speed - 50) < 0.01"));
  EXPECT_NEAR(ball->GetVel().X, 0.0f, 1e-3f);
  // SetDirection changes only the direction: a speed of 50 along (0, -1) gives the velocity (0,
  // -50).
  EXPECT_NEAR(ball->GetVel().Y, -50.0f, 1e-3f);
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
}

TEST_F(LevelBrickScript, ScriptsReadAndChangeTheBrick) {
  CBrick* brick = Load(ScriptedBrick(""));
  // The getters run before the setters, so hp and physical hold the record's 3 and 4. The flag
  // query asks for 8 + 4 after the script raised only 8. An unknown path makes SetPath return
  // false without raising an error.
  ASSERT_TRUE(level.GetLua()->Run(
      "function Check(b)\n"
      "  id = b.GetId(); shape = b.GetShape(); hp = b.GetHp(); physical = b.GetPhysicalState()\n"
      "  b.SetAngle(90); b.RaiseFlag(CBrick.FlagNotPhysicalObject); flagged = b.ReadFlag(8 + 4)\n"
      "  b.SetPhysicalState(CBrick.PhysicalNoRotation); b.SetMass(2.5); b.SetHp(1); b.SetScore(12)\n"
      "  b.SetColor(10, 20, 30, 40); b.SetSize(60, 30); b.SetPos(150, 80)\n"
      "  path = b.SetPath('nowhere')\n"
      "end"));
  sbind::CallLuaFunction(*level.GetLua(), "Check", brick);
  EXPECT_TRUE(Holds("id == 'b1' and shape == 1 and hp == 3 and physical == 4 and flagged == true and path == false"));
  // The script gives degrees and the brick keeps radians, with pi taken as 3.1415: 90 * 3.1415 /
  // 180 = 1.57075. The exact half pi is 1.570796, which is outside this tolerance.
  EXPECT_NEAR(brick->GetAngle(), 1.57075f, 1e-5f);
  EXPECT_EQ(brick->GetPhysicalState(), CPhysicsBody::PhysicalNoRotation);
  EXPECT_FLOAT_EQ(brick->GetMass(), 2.5f);
  EXPECT_EQ(brick->GetHp(), 1);
  EXPECT_EQ(brick->GetScore(), 12);
  EXPECT_EQ(brick->GetColor(), wz::graphics::Color(10, 20, 30, 40));
  EXPECT_NEAR(brick->GetSize().X, 60.0f, 1e-3f);
  EXPECT_NEAR(brick->GetPos().X, 150.0f, 1e-3f);
  EXPECT_TRUE(brick->ReadFlag(CBrick::FlagNotPhysicalObject));
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
}

TEST_F(LevelBrickScript, AHookThatSetsNoHitPointsKillsItsBrick) {
  CBrick* brick = Load(ScriptedBrick("self.SetHp(0)"));
  CBallPtrT ball(new CBall(nullptr));
  brick->RunBallCollisionScript(ball.get());
  EXPECT_FALSE(brick->IsDead());  // the hook's text waits for the next thread pass
  // One pass is enough both to run the hook and to turn its zero hit points into a dead brick.
  level.UpdateAll();
  EXPECT_EQ(brick->GetHp(), 0);
  EXPECT_TRUE(brick->IsDead());
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
}

TEST_F(LevelBrickScript, AHookThatDoesNotCompileIsReportedOnceAndNeverStarted) {
  // The level's host reports through the runner, which shows a box when not silent.
  const bool wasSilent = CLevelScriptRunner::Instance().IsSilent();
  CLevelScriptRunner::Instance().SetSilent(false);
  // Hooks are compiled while the brick loads, so the runner needs to be audible only around this
  // call.
  CBrick* broken = Load(ScriptedBrick("this is not lua"));
  CLevelScriptRunner::Instance().SetSilent(wasSilent);
  EXPECT_EQ(wz::window::TakeRecordedMessageBoxes().size(), 1u);  // the compile error
  // An empty name marks the hook as absent, so later collisions have nothing to start.
  EXPECT_EQ(broken->GetHookName(CBrick::HookBallCollision), "");
  EXPECT_EQ(CBrick::GetHookCounter(), 1);  // the brick still took its number
  CBallPtrT ball(new CBall(nullptr));
  // Several collisions and passes are made because a broken hook that was still started would
  // report again here.
  for (int i = 0; i < 3; ++i) {
    broken->RunBallCollisionScript(ball.get());
    level.UpdateAll();
  }
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
  CBrick* next = Load(ScriptedBrick("x = 1"));
  // The broken brick used up number 0, so this one gets 1.
  EXPECT_EQ(next->GetHookName(CBrick::HookBallCollision), "brick_script1_ballcoll");
}

TEST_F(LevelBrickScript, AKilledMovableBrickIsFinishedAtTheFirstUpdateAfterItsDelay) {
  wz::core::CTimeManager& time = rig.GetTimeManager();
  wz::core::CTimer* feedbackTimer = time.AttachTimer(L"brick_feedback_timer", nullptr);
  // The delay is 500 ms; it goes into the shared "Constants" group and must be there before the
  // brick loads.
  const std::string constants =
      "<?xml version=\"1.0\"?><feed_back_bricks><phisycal_bricks pre_dead_delay=\"500\"/></feed_back_bricks>";
  ASSERT_TRUE(wz::core::ParseXmlBuffer(*wz::core::GetAppSettings().GetChildRef(L"Constants"), constants.data(),
                                       constants.size()));
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is loaded below.
  std::ofstream("feedback_bricks.xml") << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
                                          "<brick_template id=\"movable\" shape=\"0\" size=\"50 26\" max_hp=\"1\"/>"
                                          "</BrickTemplates></setting></Q5Settings>";
  GetBrickTemplateRegistry().GetSettings().clear();
  GetBrickTemplateRegistry().LoadSettingsFile(L"feedback_bricks.xml", L"Q5Settings", false);
  le::Brick record = ScriptedBrick("");
  record.Template = GetBrickTemplateRegistry().FindBrickTemplate(L"movable");
  record.PhysicalState = CPhysicsBody::PhysicalDynamic;
  record.Score = 9;
  record.Hp = 1;
  CBrick* brick = Load(record);
  // The brick is already built, so the shared registry can be emptied for whatever runs next.
  GetBrickTemplateRegistry().GetSettings().clear();
  ASSERT_NE(dynamic_cast<CDeadTimeFeedback*>(brick->GetFeedbackStrategy()), nullptr);
  EXPECT_TRUE(brick->IsPhysicalBrick());

  // The brick has one hit point, so a single hit kills it.
  brick->Hit(brick->GetPos());
  ASSERT_TRUE(brick->IsDead());
  // The score is read after the kill: the points are paid when the brick is finished, not when it
  // dies.
  const int before = player.GetScore();
  auto update = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      rig.Advance(20.0);
      level.UpdateAll();
    }
  };
  update(25);  // 500 ms: not more than the delay
  EXPECT_EQ(level.GetDyingBricks().size(), 1u);
  feedbackTimer->Pause(true);
  // These 30 frames are 600 ms of running time, longer than the whole delay, but the paused timer
  // counts none of them.
  update(30);
  EXPECT_EQ(level.GetDyingBricks().size(), 1u);  // a paused feedback keeps it
  EXPECT_EQ(player.GetScore(), before);
  feedbackTimer->Pause(false);
  // One more frame brings the feedback to 520 ms, which is more than 500, so the brick is finished
  // now and its 9 points are paid.
  update(1);
  EXPECT_TRUE(level.GetDyingBricks().empty());
  EXPECT_EQ(player.GetScore(), before + 9);
}

}  // namespace
}  // namespace q5::test
