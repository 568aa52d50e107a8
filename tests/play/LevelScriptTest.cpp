// The level's script state: what Init runs in it, the level script as a thread, the threads'
// advance per update, and the script runner's error report.

#include <gtest/gtest.h>

#include <string>

#include "bindings/framework/FrameworkBindings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/play/Level.h"
#include "game/play/LevelScriptRunner.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// The three Make calls answer null and the group calls do nothing, so a level built from a record
// here gets no lights, special objects or images through its makers. Bricks have no call in this
// class, and a later test still counts two of them from its record.
class NoMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

// The script is pasted into a double-quoted XML attribute, so it must not hold a double quote, an
// ampersand or a less-than sign. The scripts below use single quotes for their Lua strings for
// that reason. A failed load is reported, but the record is still returned and the test runs on.
std::unique_ptr<le::CLevelData> Record(const std::string& script) {
  auto record = std::make_unique<le::CLevelData>();
  const std::string xml = "<?xml version=\"1.0\"?><level script=\"" + script + "\"/>";
  EXPECT_TRUE(record->LoadContent(xml.data(), xml.size()));
  return record;
}

class LevelScript : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::window::SetMessageBoxRecording(true);
    // The result is dropped on purpose: boxes recorded before this test must not count in its own
    // checks.
    wz::window::TakeRecordedMessageBoxes();
  }
  // True when the Lua expression is true in the level's state (errors are reported and false).
  static bool Holds(CLevel& level, const std::string& expression) {
    // The brackets around the expression make "not" cover all of it; without them "a and b" would
    // be read as "(not a) and b". The long-bracket string lets an expression with quotes, such as
    // type(level_init) == 'function', be shown as it is, but it must not contain a closing double
    // bracket. The level needs a live Lua state, since GetLua is used unchecked.
    return level.GetLua()->Run("if not (" + expression + ") then error([[does not hold: " + expression + "]]) end");
  }
  CPlayer player;
  NoMakers makers;
};

// The two assignments stand in front of the project's helpers, so they run while Init loads the
// helper script. They keep what g_Level was at that moment, and the checks after Init read those
// saved values rather than the present ones.
TEST_F(LevelScript, TheLevelIsInTheStateBeforeTheHelpersRun) {
  ScriptFolder scripts("saw_level = g_Level ~= nil\nsaw_stage = g_Level.GetCurrentStage()\n" + ProjectHelpers());
  CLevel level(player, false);
  level.Init(*Record(""), makers);
  ASSERT_NE(level.GetLua(), nullptr);
  EXPECT_TRUE(Holds(level, "saw_level"));
  EXPECT_TRUE(Holds(level, "saw_stage == CLevel.LevelStageStartNewLevel"));
  // The stage constants are fields of the CLevel table and must not leak out as globals, hence the
  // nil check on the bare name.
  EXPECT_TRUE(Holds(level, "CLevel.LevelStageLevelFinished == 7 and LevelStageLevelFinished == nil"));
  EXPECT_EQ(CLevelScriptRunner::Instance().GetHost(), level.GetLua());
  EXPECT_TRUE(CLevelScriptRunner::Instance().IsSilent());
}

// The setup hook runs on each new level host before the level's own tables, so the framework's
// tables that the application sets there reach level scripts.
bool g_SetupSawNoLevelTables = false;
// The hook receives just the host, so what it saw goes into a variable at file level for the test
// to read. Reading an undefined global pushes nil, and the pop takes that value off again so that
// the stack is level before the framework's tables are registered.
void SetUpLevelHost(sbind::CHost& host) {
  lua_State* L = host.GetLuaState();
  lua_getglobal(L, "CLevel");
  g_SetupSawNoLevelTables = lua_isnil(L, -1);
  lua_pop(L, 1);
  wz::bindings::RegisterFrameworkBindings(host);
}

TEST_F(LevelScript, TheHostSetupGivesLevelHostsTheFrameworkTables) {
  // This line calls std.wstring at the top of the helper script, so it works only if the hook ran
  // before the helpers were loaded.
  ScriptFolder scripts("saw_std = std ~= nil and std.wstring('x').length() == 1\n" + ProjectHelpers());
  SetLevelHostSetup(&SetUpLevelHost);
  CLevel level(player, false);
  level.Init(*Record("made = std.string('ab') .. 'c'"), makers);
  // The hook is shared by all levels, so it is cleared as soon as Init is done. The host already
  // made keeps its tables, while the next Init on the same level builds a host without them.
  SetLevelHostSetup(nullptr);
  EXPECT_TRUE(g_SetupSawNoLevelTables);
  EXPECT_TRUE(Holds(level, "saw_std"));
  EXPECT_TRUE(Holds(level, "tostring(made) == 'abc'"));
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
  // Without a setup a level host has none of them.
  level.Init(*Record(""), makers);
  EXPECT_TRUE(Holds(level, "std == nil"));
}

// Both cases use one level. The script is wrapped in a global function named level_init, so that
// name tells whether a thread was made: nil for the empty script, a function for the other.
TEST_F(LevelScript, AnEmptyScriptStartsNoThreadAndAScriptRunsAsOne) {
  ScriptFolder scripts;
  CLevel level(player, false);
  level.Init(*Record(""), makers);
  EXPECT_TRUE(Holds(level, "level_init == nil"));

  // The script waits one update between its two halves.
  level.Init(*Record("first = g_Level.GetCurrentStage(); Wait(0); second = g_Level.GetCurrentStage()"), makers);
  EXPECT_TRUE(Holds(level, "type(level_init) == 'function'"));
  // Init itself runs the script up to its first wait. The stage is still 0 then, and the second
  // half has not been reached.
  EXPECT_TRUE(Holds(level, "first == 0 and second == nil"));
  level.UpdateAll();
  // One update both moves the stage from 0 to 1 and resumes the thread. Reading 1 here shows that
  // the stage step comes first.
  EXPECT_TRUE(Holds(level, "second == 1"));
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
}

// The bricks come from the record, while the ball and the bonus are added by hand after Init, so
// the script calls are seen to count the live lists. The value 4 comes from the mwb attribute.
TEST_F(LevelScript, ScriptsReadAndEndTheLevelThroughItsCalls) {
  ScriptFolder scripts;
  CLevel level(player, false);
  auto record = std::make_unique<le::CLevelData>();
  const std::string xml =
      "<?xml version=\"1.0\"?><level mwb=\"4\"><layer><brick/><brick/></layer></level>";
  ASSERT_TRUE(record->LoadContent(xml.data(), xml.size()));
  level.Init(*record, makers);
  level.AddBall(CBallPtrT(new CBall(nullptr)));
  level.AddBonus(CBonusPtrT(new CBonus(nullptr)));
  EXPECT_TRUE(Holds(level, "g_Level.EnumBricks() == 2 and g_Level.EnumBalls() == 1 and g_Level.EnumBonuses() == 1"));
  EXPECT_TRUE(Holds(level, "g_Level.GetMinBricksForWarp() == 4 and not g_Level.IsComplete()"));
  ASSERT_TRUE(level.GetLua()->Run("g_Level.SetComplete()"));
  // The script's call leaves a request on the level, which the gameplay step acts on later; it is
  // not the same as IsComplete.
  EXPECT_TRUE(level.IsCompleteRequested());
}

// A global set in the first state must be gone after the second Init, so scripts cannot pass
// values from one level to the next through globals.
TEST_F(LevelScript, ASecondInitMakesAFreshState) {
  ScriptFolder scripts;
  CLevel level(player, false);
  level.Init(*Record(""), makers);
  ASSERT_TRUE(level.GetLua()->Run("left_over = 1"));
  level.Init(*Record(""), makers);
  EXPECT_TRUE(Holds(level, "left_over == nil"));
  level.Reset();
  EXPECT_EQ(level.GetLua(), nullptr);
  // The runner is shared and points at the level's host, so Reset has to clear that pointer along
  // with the state.
  EXPECT_EQ(CLevelScriptRunner::Instance().GetHost(), nullptr);
}

TEST_F(LevelScript, WithoutManageThreadsTheFirstUpdateReportsAndPlayGoesOn) {
  // These helpers define CreateScript but no ManageThreads, the function that each update calls to
  // advance the threads.
  ScriptFolder scripts("function CreateScript(name) end\n");
  wz::test::LogCapture log;
  CLevel level(player, false);
  level.Init(*Record(""), makers);
  level.UpdateAll();
  level.UpdateAll();
  level.UpdateAll();
  EXPECT_EQ(level.GetCurrentStage(), LevelStageGameplay);
  int reports = 0;
  // Three updates may give one report in all. A missing function is noticed once and must not fill
  // the log on every frame.
  for (const auto& record : log.Records())
    if (record.text == L"CallLuaFunction: error - can't find function ManageThreads.") ++reports;
  EXPECT_EQ(reports, 1);
}

TEST_F(LevelScript, ScriptsReportErrorsAndReadTheScriptTimer) {
  ScriptFolder scripts;
  wz::test::LogCapture log;
  // "Error" takes a std.string, as level hosts in the program have the framework's tables.
  SetLevelHostSetup(&wz::bindings::RegisterFrameworkBindings);
  {
    CLevel game(player, false);
    game.Init(*Record(""), makers);
    EXPECT_TRUE(Holds(game, "GetElapsedTime() == 0"));  // no "script_timer"
    // The assignment after the call shows that Error reports and returns; it does not raise a Lua
    // error that would end the script.
    ASSERT_TRUE(game.GetLua()->Run("Error('in a game'); went_on = true"));
    EXPECT_TRUE(Holds(game, "went_on"));
    EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
  }
  // The timer is looked up by name. Before it exists the elapsed time reads 0; after a 250 ms
  // advance of the test clock it reads 250.
  wz::core::CTimer* timer = rig.GetTimeManager().AttachTimer(L"script_timer", nullptr);
  CLevel playTest(player, true);
  playTest.Init(*Record(""), makers);
  rig.Advance(250.0);
  EXPECT_TRUE(Holds(playTest, "GetElapsedTime() == 250"));
  ASSERT_TRUE(playTest.GetLua()->Run("Error('in a play test')"));
  const auto boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, L"Lua Error!");
  EXPECT_EQ(boxes[0].text, L"in a play test");
  // Both messages reach the log. The level's second constructor argument decides about the message
  // box alone: false keeps it quiet, true shows it.
  EXPECT_TRUE(log.Contains(L"lua", 30, L"in a game"));
  EXPECT_TRUE(log.Contains(L"lua", 30, L"in a play test"));
  timer->Destroy();
  SetLevelHostSetup(nullptr);
}

// This calls the runner from C++ instead of through a script. Silence follows the level that was
// initialised last, so the same runner object is quiet for the first level and shows a box for the
// second.
TEST_F(LevelScript, TheRunnerShowsErrorsOnlyWhenNotSilent) {
  ScriptFolder scripts;
  wz::test::LogCapture log;
  CLevelScriptRunner& runner = CLevelScriptRunner::Instance();
  {
    CLevel game(player, false);
    game.Init(*Record(""), makers);
    runner.Error("quiet one");
    EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
  }
  CLevel playTest(player, true);
  playTest.Init(*Record(""), makers);
  EXPECT_FALSE(runner.IsSilent());
  runner.Error("loud one");
  const auto boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, L"Lua Error!");
  EXPECT_EQ(boxes[0].text, L"loud one");
  EXPECT_TRUE(log.Contains(L"lua", 30, L"quiet one"));
  EXPECT_TRUE(log.Contains(L"lua", 30, L"loud one"));
}

}  // namespace
}  // namespace q5::test
