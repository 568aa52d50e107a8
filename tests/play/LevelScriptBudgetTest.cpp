// The level's scripts run on an instruction budget: a script that never waits is stopped with one
// report naming the level and the script, and the level goes on.

#include <gtest/gtest.h>

#include <string>

#include "framework/base/TextConv.h"
#include "game/play/Level.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"
#include "tests/play/ScriptLevelRecord.h"

namespace q5::test {
namespace {

class LevelScriptBudget : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::window::SetMessageBoxRecording(true);
    wz::window::TakeRecordedMessageBoxes();
  }
  // A level named "Budget" (in the editor's play test, so that its reports are recorded as boxes)
  // with the level script and one brick with the destroy script.
  std::unique_ptr<le::CLevelData> Record(const std::string& script, const std::string& destroy) {
    auto record = std::make_unique<le::CLevelData>();
    std::string xml = "<?xml version=\"1.0\"?><level script=\"" + XmlAttributeText(script) + "\"><layer>";
    if (!destroy.empty())
      xml += "<brick id=\"b\" pos=\"100 100\" size=\"50 20\" ps=\"4\" hp=\"1\" script2=\"" + XmlAttributeText(destroy) + "\"/>";
    xml += "</layer></level>";
    EXPECT_TRUE(record->LoadContent(xml.data(), xml.size()));
    record->SetName(L"Budget");
    return record;
  }
  CPlayer player;
  NoObjectMakers makers;
};

TEST_F(LevelScriptBudget, AScriptThatNeverWaitsIsStoppedOnceAndTheLevelGoesOn) {
  struct Case {
    const char* name;
    std::string script;   // the level script
    std::string destroy;  // the brick's destroy hook
    const char* stopped;  // the function named by the report
    int reports;          // over three updates
  } const cases[] = {
      {"Init never returns", "local i = 0 while true do i = i + 1 end", "", "level_init", 1},
      {"the first update never returns", "Wait(0) while true do end", "", "level_init", 1},
      {"the sweep never returns", "", "while true do end", "brick_script0_destroy", 1},
      {"the loop catches its stop", "while true do pcall(function() while true do end end) end", "", "level_init", 1},
      // Level hosts have no "debug" at all; the case stays for a host that would have it.
      {"the loop removes the hook", "if debug and debug.sethook then debug.sethook() end while true do end", "", "level_init", 1},
      {"the text leaves its function", "end while true do end local function f()", "", "level_init", 1},
      // Each pass of the replaced function is a run of its own, stopped in turn.
      {"the threads' pass is replaced", "function ManageThreads() while true do end end", "", "ManageThreads", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptFolder scripts;
    CLevel level(player, true);
    level.Init(*Record(c.script, c.destroy), makers);
    for (CBrickPtrT brick : level.GetBricks()) brick->SetDead(true);
    for (int frame = 0; frame < 3; ++frame) level.UpdateAll();
    const auto boxes = wz::window::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), static_cast<std::size_t>(c.reports));
    const std::string text = wz::misc::WideToAnsi(boxes[0].text);
    EXPECT_NE(text.find("Level \"Budget\""), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\"") + c.stopped + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(kLevelScriptInstructionBudget)), std::string::npos) << text;
    // The level still runs scripts in the next frame's budget.
    level.GetLua()->StartBudgetPeriod();
    ASSERT_TRUE(level.GetLua()->Run("after = 1"));
    EXPECT_TRUE(level.GetLua()->Run("assert(after == 1)"));
    EXPECT_EQ(level.GetCurrentStage(), LevelStageGameplay);
  }
}

// The budget is one per frame: a start's and each frame's runs, hooks and threads share it.
TEST_F(LevelScriptBudget, RunsOfOneFrameShareItsBudget) {
  const int loops = kLevelScriptInstructionBudget / 3;
  const std::string pass = "for i = 1, " + std::to_string(loops) + " do n = i end ";
  struct Case {
    const char* name;
    std::string script;
    std::string destroy;
    bool stopped;
    bool done;
  } const cases[] = {
      {"a pass in each of three frames", pass + "Wait(0) " + pass + "Wait(0) " + pass + "done = true", "", false, true},
      // The thread runs first, then the sweep calls the hook, which is stopped.
      {"the hook and the thread in one frame", "Wait(0) " + pass + "done = true", pass, true, true},
      // Each resume takes a third of the budget.
      {"four resumes of a wrapped thread in a frame",
       "Wait(0) local step = coroutine.wrap(function() while true do for i = 1, " + std::to_string(loops / 2) +
           " do n = i end coroutine.yield(n) end end) for k = 1, 4 do last = step() end done = true",
       "", true, false},
      {"two resumes of a wrapped thread in a frame",
       "Wait(0) local step = coroutine.wrap(function() while true do for i = 1, " + std::to_string(loops / 2) +
           " do n = i end coroutine.yield(n) end end) for k = 1, 2 do last = step() end done = true",
       "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptFolder scripts;
    CLevel level(player, true);
    level.Init(*Record(c.script, c.destroy), makers);
    for (CBrickPtrT brick : level.GetBricks()) brick->SetDead(true);
    for (int frame = 0; frame < 3; ++frame) level.UpdateAll();
    const auto boxes = wz::window::TakeRecordedMessageBoxes();
    EXPECT_EQ(boxes.size(), c.stopped ? 1u : 0u);
    level.GetLua()->StartBudgetPeriod();
    EXPECT_EQ(level.GetLua()->Run("assert(done)"), c.done);
    wz::window::TakeRecordedMessageBoxes();
  }
}

TEST(LuaBudget, TheMainHostKeepsNoBudget) {
  wz::lua::CLua host(L"budget_free", false);
  EXPECT_EQ(host.GetInstructionBudget(), 0);
  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  EXPECT_TRUE(host.Run("for i = 1, " + std::to_string(3 * kLevelScriptInstructionBudget) + " do end"));
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
}

}  // namespace
}  // namespace q5::test
