// The level's script namespace on a real level whose host is set up as the program sets it up:
// one line per bound name with its result checked on the C++ objects, hostile arguments, the
// ownership of results, and script-held objects outliving restarts and the level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "bindings/framework/FrameworkBindings.h"
#include "framework/base/TextConv.h"
#include "game/data/LevelRecords.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/PhysicsReport.h"
#include "game/play/Level.h"
#include "game/play/LevelScriptRunner.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"
#include "tests/bindings/BindingRig.h"
#include "tests/level/GameRig.h"
#include "tests/play/ScriptFolder.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::misc::Vector;
using wz::test::BindingGroup;
using wz::test::BindingRow;

// Every maker returns null and the group calls do nothing, so lights, special objects and images
// in a level record yield no objects. The level under test holds just the bricks, ball and board
// that Start gives it, which keeps the counts in the rows predictable.
class ModuleMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

// Opens the protected stage of a level for writing, so that a test can put the level in any stage
// without playing through it.
class ModuleStagedLevel : public CLevel {
 public:
  using CLevel::CLevel;
  // Writes the field directly: no transition runs, and only what reads the stage sees the change.
  void SetStage(int stage) { m_Stage = stage; }
};

// Makes the record of a 40 by 20 static brick at height 60. The callers vary only what the rows
// read back: the id, the x position, the hit points and the flags.
le::Brick BrickRecord(const wchar_t* id, float x, int hp, int flags) {
  le::Brick r;
  r.Id = id;
  r.Size = Vector<float>(40.0f, 20.0f);
  r.Pos = Vector<float>(x, 60.0f);
  r.Hp = hp;
  r.Flags = flags;
  r.PhysicalState = CPhysicsBody::PhysicalStatic;
  return r;
}

// The rig of the binding tests, its host replaced by the host of a running level: three bricks
// ("a", "b" not needed to win, "c"), a ball, a board, a path "Path 3" and a known bonus.
class LevelModuleRig : public wz::test::BindingRig {
 protected:
  // The order matters: the physics scene has to exist before Start makes bricks and a ball with
  // bodies, and the bonus settings have to be loaded before a script asks for "fast_ball".
  void SetUp() override {
    BindingRig::SetUp();
    // Deletes the host that the base rig made. From here on the pointer holds a host owned by a
    // level, which must be let go with release() and never deleted through it.
    lua.reset();
    CPhysicsManager::Instance().CreateScene(&physics::CPhysicsReport::Instance());
    wz::window::SetMessageBoxRecording(true);
    // Drains boxes left by earlier tests, so that a test counting boxes sees its own.
    wz::window::TakeRecordedMessageBoxes();
    // "fast_ball" is the one bonus id these settings define, which is why CreateBonus answers true
    // for it and false for 'no_such_bonus'.
    ASSERT_TRUE(game.GetSettings().LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Bonuses><bonus id=\"fast_ball\" bonus_name=\"Fast\"/></Bonuses>"));
    scripts = std::make_unique<ScriptFolder>();
    level = std::make_unique<ModuleStagedLevel>(player, false);
    // The row that reads GetRect expects this size, as "800x600".
    level->SetRect(0.0f, 0.0f, 800.0f, 600.0f);
    Start(*level);
  }
  void TearDown() override {
    // With reset() here the host would be deleted twice, once by the rig and once by the level.
    lua.release();  // the level owns its host
    // The level and the spare brick go while the physics scene still exists, since their bodies
    // were made in it. The script folder is removed after the level that used it.
    level.reset();
    spare.reset();
    CPhysicsManager::Instance().ReleaseScene();
    scripts.reset();
    BindingRig::TearDown();
  }

  // Starts the level with its objects and points the rig at its new host.
  void Start(CLevel& target) {
    // Must come before Init and before the reset() below. On a restart the pointer still names the
    // level's previous host, and reset() would delete a host that the rig does not own.
    lua.release();
    auto record = std::make_unique<le::CLevelData>();
    const std::string xml =
        "<?xml version=\"1.0\"?><level mwb=\"4\">"
        "<path id=\"3\" name=\"Path 3\"><point x=\"0\" y=\"0\"/><point x=\"100\" y=\"0\"/></path></level>";
    // The record gives the level two things the rows depend on: mwb="4" is read back by
    // GetMinBricksForWarp, and the path "Path 3" is the one that SetPath accepts.
    ASSERT_TRUE(record->LoadContent(xml.data(), xml.size()));
    // The hook is global, so it is set just around Init, where the level makes its host, and
    // cleared at once so that no level started later picks it up.
    SetLevelHostSetup(&wz::bindings::RegisterFrameworkBindings);
    target.Init(*record, makers);
    SetLevelHostSetup(nullptr);
    // The rig records the host's own reports (a level sends them to its runner).
    target.GetLua()->SetReporter([](const std::string& text) {
      // The box function may be unset, in which case the report is dropped instead of calling
      // through null.
      if (wz::lua::CLua::ErrorBoxFn box = wz::lua::CLua::GetErrorBox()) box("Lua Error!", text.c_str());
    });
    le::Layer layer;
    // The order of the records becomes the order of the level's bricks: a row that steps the
    // iterator once from the start expects "b".
    layer.bricks.push_back(BrickRecord(L"a", 100.0f, 3, 0));
    // The flag leaves "b" out of the win count, so the level has 3 bricks but EnumNeedToWinBricks
    // gives 2. Together with 1 ball and 0 bonuses this makes the "1032" of the counting row.
    layer.bricks.push_back(BrickRecord(L"b", 200.0f, 1, CBrick::FlagNotNeedToWin));
    layer.bricks.push_back(BrickRecord(L"c", 300.0f, 2, 0));
    target.LoadObjects(layer, makers);
    // The raw pointer is only a view. Ownership passes to the counted pointer made for AddBall
    // below, so the ball lives as long as the level or a script holds it.
    ball = new CBall(nullptr);
    ball->GetBody().SetSphere(10.0f);
    ball->SetPos(400.0f, 300.0f);
    // Speed 200 along (0, 1) gives the velocity "0,200" that a CBall row reads. After
    // SetDirection(1, 0) the same speed reads as "200,0".
    ball->SetSpeed(200.0f);
    ball->SetDirection(0.0f, 1.0f);
    target.AddBall(CBallPtrT(ball));
    board = new CBoard(nullptr);
    board->LoadTemplate(nullptr);
    target.SetBoard(CBoardPtrT(board));
    // This brick is held by the fixture and not by the level, so that a row can hand it over
    // through AddBrick and raise the count from 3 to 4. A restart replaces it with a new one.
    spare = new CBrick(nullptr);
    // The empty name puts the constants among the script's globals, where the rows find them as
    // g_Ball and g_Spare.
    auto* globals = sbind::CreateNamespace("");
    globals->AddConstant(sbind::NewConstant("g_Ball", ball));
    globals->AddConstant(sbind::NewConstant("g_Spare", spare.get()));
    target.GetLua()->Register(globals);
    // The rig's lines are not frames: each is a budget period of its own, so that thousands of
    // lines never add up to one frame's budget.
    target.GetLua()->SetInstructionBudget(kLevelScriptInstructionBudget, "Level \"\"", false);
    // The rig now runs its lines on a host that the level owns. Whoever destroys that level must
    // call lua.release() first.
    lua.reset(target.GetLua());
    // A and C are global raw views of bricks that the level keeps alive. Nearly all the CBrick
    // rows work through them, so a failure here stops Start.
    ASSERT_TRUE(Run("A = g_Level.GetBrickTest('a').get() C = g_Level.GetBrickTest('c').get()"));
  }
  // Each row's value; a hostile row's first report holds its expected text (the engine may add
  // its overload report after it) and the host runs the next line.
  void ExpectModuleRows(const std::vector<BindingGroup>& groups) {
    // The rows share one host and one level and run from top to bottom, so what a row changes
    // stays changed for the rows after it. Moving or inserting a row can alter the expected values
    // further down.
    for (const BindingGroup& group : groups) {
      for (const BindingRow& row : group.rows) {
        SCOPED_TRACE(group.path + ": " + row.code);
        // Clears reports from earlier lines, so that what is taken after Eval belongs to this row
        // alone.
        TakeReports();
        const std::string value = Eval(row.code);
        const std::vector<std::string> reports = TakeReports();
        // A row without an expected error must run silently: any report fails it, even when its
        // value is right.
        if (row.error.empty()) {
          for (const std::string& report : reports) ADD_FAILURE() << "report: " << report;
        } else {
          // This has to be fatal, because the next check reads reports[0]. It leaves only this
          // helper, so the caller wraps the call in ASSERT_NO_FATAL_FAILURE.
          ASSERT_FALSE(reports.empty()) << "value " << value;
          EXPECT_NE(reports[0].find(row.error), std::string::npos) << reports[0];
          // A plain sum shows that the refused call left the host usable and added no late report.
          EXPECT_EQ(Eval("return 1 + 1"), "2");
          EXPECT_TRUE(TakeReports().empty());
        }
        // Hostile rows are compared too: a refused call has to yield the "nil" written in the row.
        EXPECT_EQ(value, row.expected);
        EXPECT_EQ(lua->GetImplicitHolderCount(), 0u) << "the temporaries of the row's calls are gone";
      }
    }
  }
  // A name reached through a base or a pointer's pointee is covered by a row of that class.
  void ExpectEveryModuleNameCovered(const std::vector<BindingGroup>& groups) {
    // Maps a class to the groups whose rows may also count for its names. For example
    // CBoard.GetLevel is covered by the CLevelObject row that calls A.GetLevel(), because the
    // board reaches the same base.
    const std::map<std::string, std::vector<std::string>> reaches = {
        {"CLevelObject", {"CEffectOwner"}},
        {"CBoard", {"CLevelObject", "CEffectOwner"}},
        {"CBoardPtrT", {"CBoard", "CLevelObject", "CEffectOwner"}},
        {"CBall", {"CLevelObject", "CEffectOwner"}},
        {"CBallPtrT", {"CBall", "CLevelObject", "CEffectOwner"}},
        {"CBrick", {"CLevelObject", "CEffectOwner", "CAnimatedObject"}},
        {"CBrickPtrT", {"CBrick", "CLevelObject", "CEffectOwner", "CAnimatedObject"}},
        {"CBonus", {"CLevelObject", "CEffectOwner"}},
        {"CBonusPtrT", {"CBonus", "CLevelObject", "CEffectOwner"}},
        {"CLevel", {"CEffectOwner"}},
    };
    // Names are checked only below the roots listed here, so a newly bound class or free function
    // needs an entry as well as rows.
    for (const char* root : {"CPlayer", "CEffectOwner", "CLevelObject", "CBoard", "CBoardPtrT", "CBall", "CBallPtrT",
                             "CAnimatedObject", "CBrick", "CBrickPtrT", "CBonus", "CBonusPtrT", "CLevel",
                             "CBoardEffectPtrT", "GetElapsedTime", "Error"}) {
      const std::set<std::string> names = BoundNames(root);
      // A misspelled or unbound root would give no names, and the loop below would then pass
      // without checking anything.
      EXPECT_FALSE(names.empty()) << root;
      for (const std::string& full : names) {
        // The last dot splits the class path from the name. A free function has no dot and gets
        // the empty path, which matches the group with the empty path at the end of the table.
        const std::size_t dot = full.rfind('.');
        const std::string path = dot == std::string::npos ? std::string() : full.substr(0, dot);
        const std::string name = dot == std::string::npos ? full : full.substr(dot + 1);
        std::vector<std::string> owners{path};
        const auto found = reaches.find(path);
        if (found != reaches.end()) owners.insert(owners.end(), found->second.begin(), found->second.end());
        bool covered = false;
        for (const BindingGroup& group : groups) {
          if (std::find(owners.begin(), owners.end(), group.path) == owners.end()) continue;
          for (const BindingRow& row : group.rows) {
            // There are three spellings to look for: a constructor "()" of CBonus becomes
            // "CBonus(", a free function becomes "GetElapsedTime(", and a member such as SetHp
            // becomes ".SetHp". The search is textual and runs no script.
            const std::string spelled = name == "()" ? group.path + "(" : (path.empty() ? name + "(" : "." + name);
            if (row.code.find(spelled) != std::string::npos) covered = true;
          }
        }
        if (!covered) ADD_FAILURE() << "no row names " << full;
      }
    }
  }
  // Finds a brick of the fixture's own level by id and returns null when there is none. The
  // pointer is a view that lasts while something still holds the brick.
  CBrick* Brick(const wchar_t* id) {
    for (const CBrickPtrT& brick : level->GetBricks())
      if (brick->GetId() == id) return brick.get();
    return nullptr;
  }

  GameRig game;
  // Declared before the level, which is built on it, so the player outlives the level even without
  // the explicit order of TearDown.
  CPlayer player;
  ModuleMakers makers;
  std::unique_ptr<ScriptFolder> scripts;
  std::unique_ptr<ModuleStagedLevel> level;
  // Views into the level that Start was last called with. They dangle once that level has gone,
  // unless something else still holds the object.
  CBall* ball = nullptr;
  CBoard* board = nullptr;
  // Counted, so the brick lives on whether or not a row has handed it to the level.
  CBrickPtrT spare;
};

// Expected when nil stands where the engine needs an object of some class, as in AddEffect(nil).
const char kNoClass[] = "can't find generic class";
// Expected when no overload fits: a constructor called with too few arguments, or a changing
// method such as SetComplete called on a const level.
const char kNoMatch[] = "no one can be used";

// Every bound name of a level host, in the order the namespace declares them.
const std::vector<BindingGroup>& ModuleRows() {
  // Constants are packed into one value so that a wrong one shows by its place. The animation
  // modes 0, 1, 2, 3 give 0 + 10 + 200 + 3000 = 3210, and six flags of one bit each sum to 63.
  // Colour 4278255360 is 0xFF00FF00, with alpha in the top byte, hence "0,255,0,255".
  // B.SetPos(120, 70) is followed by a row that still reads "200,60", as no level update runs
  // between rows.
  static const std::vector<BindingGroup> groups = {
      {"CPlayer",
       {{"g_Level.GetPlayer().SetLives(4) return g_Level.GetPlayer().GetLives()", "4"}}},
      {"CEffectOwner",
       {{"return g_Level.AddEffect(nil)", "nil", kNoClass},
        {"return g_Level.AddEffect(nil, std.wstring('x'))", "nil", kNoClass}}},
      {"CLevelObject",
       {{"return A.GetLevel().EnumBricks()", "3"},
        {"A.SetDead(true) local dead = A.IsDead() A.SetDead(false) return dead", "true"},
        {"return g_Ball.AddEffect(nil)", "nil", kNoClass}}},
      {"CBoard",
       {{"return g_Level.GetBoard().AddBoardEffect(nil)", "false"},
        {"g_Level.GetBoard().SetAlpha(77.5) return g_Level.GetBoard().SetIgnorePhysObjects(true)", "nil"},
        {"return g_Level.GetBoard().GetLevel().EnumBricks()", "3"},
        {"return g_Level.GetBoard().IsDead()", "false"},
        {"return g_Level.GetBoard().SetDead(false)", "nil"},
        {"return g_Level.GetBoard().AddEffect(nil)", "nil", kNoClass}}},
      {"CBoardPtrT",
       {{"local p = CBoardPtrT(g_Level.GetBoard()) local q = CBoardPtrT(nil) p.swap(q) "
         "return tostring(p.get()) .. ' ' .. tostring(q.get() ~= nil)", "nil true"}}},
      {"CBall",
       {{"local c = g_Ball.Clone() return c.GetSpeed()", "200"},
        {"local v = g_Ball.GetVel() return v.X .. ',' .. v.Y", "0,200"},
        {"g_Ball.SetDirection(1, 0) local v = g_Ball.GetVel() return v.X .. ',' .. v.Y", "200,0"},
        {"return g_Ball.AddBallEffect(nil)", "nil", kNoClass},
        {"return g_Ball.GetLevel().EnumBalls() .. tostring(g_Ball.IsDead())", "1false"},
        {"return g_Ball.SetDead(false)", "nil"}}},
      {"CBallPtrT",
       {{"local p = CBallPtrT(g_Ball) local q = CBallPtrT(nil) q.swap(p) return tostring(p.get()) .. ' ' .. q.GetSpeed()",
         "nil 200"}}},
      {"CAnimatedObject",
       {{"return CAnimatedObject.AnimOne + CAnimatedObject.AnimLoop * 10 + CAnimatedObject.AnimPingPong * 100 + "
         "CAnimatedObject.AnimInverse * 1000", "3210"},
        {"A.PlayAnimation() A.PauseAnimation() return A.StopAnimation()", "nil"},
        {"A.SetAnimationBehavior(9) return A.GetAnimationBehavior()", "9"},
        {"A.SetSnap(true) return A.IsSnap()", "true"}}},
      {"CBrick",
       {{"return CBrick.ShapeRectangle .. CBrick.ShapeTriangle .. CBrick.ShapeCircle", "123"},
        {"return CBrick.FlagNotNeedToWin + CBrick.FlagHaveHardSide + CBrick.FlagImmortal + "
         "CBrick.FlagNotPhysicalObject + CBrick.FlagIgnoreOtherBricks + CBrick.FlagIgnoreBalls", "63"},
        {"return CBrick.PhysicalDynamic .. CBrick.PhysicalNoMovement .. CBrick.PhysicalNoRotation .. "
         "CBrick.PhysicalRestrainMovement .. CBrick.PhysicalStatic", "01234"},
        {"return CBrick.AnimOne .. CBrick.AnimLoop .. CBrick.AnimPingPong .. CBrick.AnimInverse", "0123"},
        {"return A.GetId() .. C.GetId()", "ac"},
        {"return A.GetShape()", "1"},
        {"A.SetHp(2) return A.GetHp() .. '/' .. A.GetMaxHp()", "2/0"},
        {"A.SetScore(25) return A.GetScore()", "25"},
        {"A.SetMass(2.5) return A.GetMass()", "2.5"},
        {"B = g_Level.GetBrickTest('b').get() return B.SetPos(120, 70)", "nil"},
        {"local p = B.GetPos() return string.format('%.0f,%.0f', p.X, p.Y)", "200,60"},
        {"A.SetSize(50, 30) local s = A.GetSize() return s.X .. ',' .. s.Y", "50,30"},
        {"return A.SetAngle(180)", "nil"},
        {"A.SetColor(4278255360) local c = A.GetColor() return c.Red .. ',' .. c.Green .. ',' .. c.Blue .. ',' .. c.Alpha",
         "0,255,0,255"},
        {"A.SetColor(1, 2, 3, 4) local c = A.GetColor() return c.Red .. ',' .. c.Green .. ',' .. c.Blue .. ',' .. c.Alpha",
         "1,2,3,4"},
        {"A.RaiseFlag(CBrick.FlagHaveHardSide) local raised = A.ReadFlag(2) A.ClearFlag(2) "
         "return tostring(raised) .. ' ' .. tostring(A.ReadFlag(2))", "true false"},
        {"A.SetPhysicalState(CBrick.PhysicalStatic) return A.GetPhysicalState()", "4"},
        {"A.SetRestrainDirection(0, 1) local d = A.GetRestrainDirection() return d.X .. ',' .. d.Y", "0,1"},
        {"return tostring(A.SetPath('nope')) .. ' ' .. tostring(A.SetPath('Path 3'))", "false true"},
        {"A.AddPhasing(100, 1000, 200, 0) return A.RemovePhasing()", "nil"},
        {"A.MoveTo(150, 60, 1000) local moving = A.IsMoving() A.StopMoving() return tostring(moving) .. ' ' .. tostring(A.IsMoving())",
         "true false"},
        {"A.MoveByDelta(10, 0, 1000) local moving = A.IsMoving() A.StopMoving() return moving", "true"},
        {"A.Rotate(0, 0, 90, 1000) local turning = A.IsRotating() A.StopRotating() return tostring(turning) .. ' ' .. tostring(A.IsRotating())",
         "true false"},
        {"A.Rotate(0, 0, 90, 1000, false) local turning = A.IsRotating() A.StopRotating() return turning", "true"},
        {"A.ApplyForceOverTime(1, 0, 10, 1000) local pushing = A.IsApplyingForce() A.StopApplyingForce() "
         "return tostring(pushing) .. ' ' .. tostring(A.IsApplyingForce())", "true false"},
        {"return A.Connect(C)", "true"},
        {"return A.ConnectFixed(C)", "true"},
        {"return A.SetDestructionEffect(nil)", "nil", kNoClass},
        {"return A.GetLevel().EnumBricks() .. tostring(A.IsDead())", "3false"},
        {"return A.SetDead(false)", "nil"},
        {"return A.AddEffect(nil)", "nil", kNoClass},
        {"A.SetAnimationBehavior(CBrick.AnimPingPong) A.PlayAnimation() A.PauseAnimation() A.StopAnimation() "
         "A.SetSnap(false) return A.GetAnimationBehavior() .. tostring(A.IsSnap())", "2false"}}},
      {"CBrickPtrT",
       {{"local p = CBrickPtrT(C) local q = CBrickPtrT(nil) p.swap(q) return tostring(p.get()) .. ' ' .. q.GetId()",
         "nil c"}}},
      {"CBonus",
       {{"local b = CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false) return b.IsDead()", "false"},
        {"return CBonus('fast_ball')", "nil", kNoMatch},
        {"local b = CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false) return b.GetLevel()", "nil"},
        {"local b = CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false) b.SetDead(true) return b.IsDead()", "true"},
        {"local b = CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false) return b.AddEffect(nil)", "nil", kNoClass}}},
      {"CBonusPtrT",
       {{"local p = CBonusPtrT(CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false)) local q = CBonusPtrT(nil) "
         "q.swap(p) return tostring(p.get()) .. ' ' .. tostring(q.get().IsDead())", "nil false"}}},
      {"CLevel",
       {{"return CLevel.LevelStageStartNewLevel .. CLevel.LevelStagePreCreation .. CLevel.LevelStageGameplay .. "
         "CLevel.LevelStageStopBalls .. CLevel.LevelStageLevelFinished", "01237"},
        {"local r = g_Level.GetRect() return r.Width .. 'x' .. r.Height", "800x600"},
        {"return g_Level.EnumBalls() .. g_Level.EnumBonuses() .. g_Level.EnumBricks() .. g_Level.EnumNeedToWinBricks()",
         "1032"},
        {"g_Level.AddBall(g_Ball.Clone()) return g_Level.EnumBalls()", "2"},
        {"return g_Level.GetGameWindow()", "nil"},
        {"return g_Level.GetCurrentStage()", "0"},
        {"g_Level.AddBonus(CBonusPtrT(CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false))) "
         "return g_Level.EnumBonuses()", "1"},
        {"return g_Level.AddGem(nil)", "nil", kNoClass},
        {"g_Level.AddBrick(CBrickPtrT(g_Spare)) return g_Level.EnumBricks()", "4"},
        {"return g_Level.AddLight(nil)", "nil", kNoClass},
        {"return g_Level.GetMinBricksForWarp()", "4"},
        {"local board = __const(g_Level).GetBoard() __const(g_Level, false) return board.IsDead()", "false"},
        {"local b = g_Level.GetBrickTest('c').get() __const(b) return b.GetLevel().EnumBricks()", "4"},
        {"local b = g_Level.GetBrickTest('c').get() __const(b) return b.GetLevel().SetComplete()", "nil", kNoMatch},
        {"local b = g_Level.GetBrickTest('c').get() return b.GetLevel().GetPlayer().GetLives()", "4"},
        {"return g_Level.GetPlayer().GetLives()", "4"},
        {"g_Level.SetComplete() return g_Level.IsComplete()", "false"},
        {"return g_Level.AddExplosion('no_such_effect', 1, 2)", "false"},
        {"return tostring(g_Level.CreateBonus('fast_ball', 100, 50, 80)) .. ' ' .. "
         "tostring(g_Level.CreateBonus('no_such_bonus', 1, 2, 3))", "true false"},
        {"return tostring(g_Level.GetBrickTest('nope')) .. ' ' .. g_Level.GetBrickTest('b').GetHp()", "nil 1"},
        {"local c = g_Level.GetBricks() c.Next() local d = g_Level.GetBalls() return c.Get().GetId() .. d.Get().GetSpeed() "
         ".. tostring(g_Level.GetInvisibleBalls().IsEnd())", "b200true"},
        {"return tostring(g_Level.IsBrickExists('c')) .. tostring(g_Level.IsBrickExists(C)) .. g_Level.GetBrick('c').GetHp()",
         "truetrue2"},
        {"return g_Level.CreateBrick('new', 'no_such_template', 1, 2).IsExists()", "false"},
        {"local it = g_Level.GetAllBricks() return it.GetId() .. g_Level.PrivateGetBrickUnion('none').size()", "c0"},
        {"return g_Level.AddEffect(nil)", "nil", kNoClass}}},
      {"CBoardEffectPtrT",
       {{"local p = CBoardEffectPtrT(nil) local q = CBoardEffectPtrT(nil) p.swap(q) return p.get()", "nil"}}},
      {"", {{"return GetElapsedTime()", "0"}, {"return Error('scripted complaint')", "nil"}}},
  };
  // Two tests share this table: one runs the rows, the other searches their text, so a row added
  // here counts for both.
  return groups;
}

TEST_F(LevelModuleRig, EveryBoundNameAnswersOnTheLevelsObjects) {
  // Stops the test if a row ended early, since the checks below rely on the effects of all the
  // rows.
  ASSERT_NO_FATAL_FAILURE(ExpectModuleRows(ModuleRows()));
  // The rows' effects on the C++ objects.
  CBrick* a = Brick(L"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(player.GetLives(), 4);
  EXPECT_FLOAT_EQ(board->GetAlpha(), 77.5f);
  EXPECT_EQ(a->GetHp(), 2);
  EXPECT_EQ(a->GetScore(), 25);
  EXPECT_EQ(a->GetSize(), Vector<float>(50.0f, 30.0f));
  // The tolerance of 1e-4 alone would also accept the exact pi, which is about 9.3e-5 away from
  // 3.1415. The next line rules that out by asking for a distance of more than 5e-5.
  EXPECT_NEAR(a->GetAngle(), 3.1415f, 1e-4f) << "180 degrees with the constant 3.1415";
  EXPECT_GT(std::fabs(a->GetAngle() - 3.14159265f), 5e-5f);
  // The last colour set was SetColor(1, 2, 3, 4), so red comes first and alpha last in the
  // four-argument form.
  EXPECT_EQ(a->GetColor().r, 1);
  EXPECT_EQ(a->GetColor().a, 4);
  // The value of the last CBrick row, which overwrote the 9 set by an earlier row.
  EXPECT_EQ(a->GetAnimationBehavior(), CAnimatedObject::AnimPingPong);
  // The refused SetPath('nope') came before the accepted 'Path 3', so the accepted path must be
  // the one in place.
  ASSERT_NE(a->GetPath(), nullptr);
  EXPECT_EQ(a->GetPath()->GetName(), L"Path 3");
  EXPECT_EQ(level->EnumBalls(), 2);
  // Comparing addresses shows that AddBrick took the very object the script passed, not a copy,
  // and appended it.
  EXPECT_EQ(level->GetBricks().back().get(), spare.get());
  // SetComplete only records a request: the row reads IsComplete() as false straight after it, and
  // the request is visible here.
  EXPECT_TRUE(level->IsCompleteRequested());
  // One bonus came from AddBonus and one from CreateBonus('fast_ball', 100, 50, 80). The unknown
  // id added nothing.
  EXPECT_EQ(level->EnumBonuses(), 2);
  EXPECT_EQ(level->GetBonuses().back()->GetId(), L"fast_ball");
  EXPECT_EQ(level->GetBonuses().back()->GetPos(), Vector<float>(100.0f, 50.0f));
}

// Needs no row to have run, so a name missing from the table is found even when rows fail.
TEST_F(LevelModuleRig, EveryRegisteredNameHasARow) { ExpectEveryModuleNameCovered(ModuleRows()); }


// Results the script owns release exactly their own reference; casts never own; a bonus made by
// the script and handed over outlives both of its script values; nil for a counted pointer passes
// a null pointer, which the level refuses to add.
TEST_F(LevelModuleRig, OwnedResultsCastsAndHandedOverObjects) {
  ASSERT_TRUE(Run("c = g_Ball.Clone() g_Level.AddBall(c)"));
  ASSERT_EQ(level->EnumBalls(), 2);
  // A raw pointer is enough, because the level's own reference keeps the clone alive after the
  // script drops its one.
  CBall* clone = level->GetBalls().back().get();
  EXPECT_NE(clone, ball);
  EXPECT_EQ(clone->GetRefCount(), 2) << "the level's and the script's";
  // Dropping the global does not lower the count by itself: the reference is released when the
  // collector finalizes the value, so collection is forced before the count is read.
  ASSERT_TRUE(Run("c = nil collectgarbage() collectgarbage()"));
  EXPECT_EQ(clone->GetRefCount(), 1);

  // Casting up to the base and down again reaches the same brick, while a ball seen through the
  // same base does not turn into a brick but gives nil.
  EXPECT_EQ(Eval("return __cast(__cast(A, 'CLevelObject'), 'CBrick').GetId()"), "a");
  EXPECT_EQ(Eval("return __cast(__cast(g_Ball, 'CLevelObject'), 'CBrick')"), "nil");
  // The cast of a bonus the script owns does not own it; the bonus lives while either value does.
  ASSERT_TRUE(Run("local b = CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false) "
                  "seen = __cast(b, 'CLevelObject') b = nil collectgarbage() collectgarbage()"));
  EXPECT_EQ(Eval("return seen.IsDead()"), "false");
  ASSERT_TRUE(Run("seen = nil collectgarbage() collectgarbage()"));

  ASSERT_TRUE(Run("local b = CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false) "
                  "local p = CBonusPtrT(b) g_Level.AddBonus(p) p = nil b = nil collectgarbage() collectgarbage()"));
  ASSERT_EQ(level->GetBonuses().size(), 1u);
  // Both script values are collected by now, so the one reference left is the level's.
  EXPECT_EQ(level->GetBonuses().front()->GetRefCount(), 1);
  // Adding the bonus also tied it to this level. A bonus that was never added answers nil to
  // GetLevel, as one of the rows shows.
  EXPECT_EQ(level->GetBonuses().front()->GetLevel(), level.get());

  // Starts from an empty list, so that the check after the loop proves that a null object is
  // logged and does not raise a script error.
  TakeReports();
  wz::test::LogCapture log;
  for (const char* add : {"AddBall", "AddBonus", "AddBrick"}) {
    SCOPED_TRACE(add);
    EXPECT_EQ(Eval(std::string("return g_Level.") + add + "(nil)"), "nil");
    EXPECT_EQ(lua->GetImplicitHolderCount(), 0u);
    EXPECT_TRUE(log.Contains(L"lua", 30, wz::misc::AnsiToWide(add) + L": no object given, nothing added."));
  }
  EXPECT_TRUE(TakeReports().empty());
  // The counts are those from before the three calls: the first ball and its clone, the one bonus
  // handed over, and the three loaded bricks.
  EXPECT_EQ(level->EnumBalls(), 2);
  EXPECT_EQ(level->EnumBonuses(), 1);
  EXPECT_EQ(level->EnumBricks(), 3);
  for (const CBrickPtrT& brick : level->GetBricks()) EXPECT_NE(brick, nullptr);
}

// The stage as a script reads it, also in the stages without a name.
TEST_F(LevelModuleRig, TheStageReadsBackInEveryStage) {
  // Covers the stages 4, 5 and 6, which have no constant in the script, as well as the named ones.
  // Stage 0 is read by a row of the table.
  for (int stage : {1, 2, 3, 4, 5, 6, 7}) {
    level->SetStage(stage);
    EXPECT_EQ(Eval("return g_Level.GetCurrentStage()"), std::to_string(stage));
  }
  // The level is reachable as an object, but the C++ namespace q5 is not a script global and wz
  // has no member core.
  EXPECT_EQ(Eval("return type(g_Level) .. ' ' .. tostring(q5) .. ' ' .. type(wz.core)"), "userdata nil nil");
  EXPECT_EQ(Eval("return CBrick.ShapeCircle .. CBrick.PhysicalStatic .. CBrick.AnimLoop .. CLevel.LevelStageLevelFinished"),
            "3417");
  // Constants belong to their class: the smart pointer type does not pass on those of CBrick, and
  // the stages are not globals.
  EXPECT_EQ(Eval("return tostring(CBrickPtrT.FlagImmortal) .. tostring(LevelStageGameplay)"), "nilnil");
}

// "Error" in a game goes to standard error and the "lua" log without a box; in the editor's play
// test the box shows too. The script goes on either way.
TEST_F(LevelModuleRig, ErrorReportsThroughTheRunner) {
  wz::test::LogCapture log;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Eval("Error('x') return 'went on'"), "went on");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "x\n");
  EXPECT_TRUE(log.Contains(L"lua", 30, L"x"));
  // Also empties the recorded list, so the single box expected below can only come from the play
  // test level.
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());

  // The second argument is what differs from the fixture's level: true makes it a play test in the
  // editor, where the box appears as well.
  CLevel playTest(player, true);
  // Points the rig, and the ball, board and spare fields, at this local level. The fixture's level
  // stays alive beside it.
  Start(playTest);
  EXPECT_EQ(Eval("Error('in the editor') return 'went on'"), "went on");
  const auto boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, L"Lua Error!");
  EXPECT_EQ(boxes[0].text, L"in the editor");
  // The local level is about to be destroyed with its host, so the rig must let go of the pointer
  // first.
  lua.release();
}


// What a script keeps in its globals: a brick of the level, a clone of a ball, a bonus it made and
// one it handed to the level, casts and raw views of them.
const char kKeep[] =
    "kept_brick = g_Level.GetBrickTest('a') kept_raw = kept_brick.get() kept_ball = g_Ball.Clone() "
    "g_Level.AddBall(kept_ball) kept_bonus = CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false) "
    "kept_given = CBonusPtrT(CBonus('fast_ball', wz.misc.FloatVector(7, 8), 10, false)) g_Level.AddBonus(kept_given) "
    "kept_cast = __cast(kept_raw, 'CLevelObject') kept_board = g_Level.GetBoard() kept_player = g_Level.GetPlayer() "
    "kept_raw.SetPath('Path 3') kept_raw.ConnectFixed(g_Level.GetBrickTest('b').get()) "
    "kept_raw.AddPhasing(100, 1000, 200, 0) kept_raw.MoveTo(150, 60, 1000) "
    "kept_other = g_Level.GetBrickTest('c') kept_other.Connect(kept_raw) kept_other.SetPath('Path 3') "
    "kept_other.PlayAnimation() kept_other.Rotate(0, 0, 90, 1000)";

// The level restarts and then goes, with the objects still in the old and the new host's globals.
TEST_F(LevelModuleRig, KeptObjectsSurviveARestartAndTheLevelsEnd) {
  ASSERT_TRUE(Run(kKeep));
  // Runs a frame while the path, phasing, movement, rotation and joints set by the script are
  // active, so the restart meets objects in motion and not idle ones.
  level->UpdateAll();
  // The same level is started again while the globals of its old host still hold bricks, a ball
  // and bonuses. The script then fills the new host in the same way.
  Start(*level);
  ASSERT_TRUE(Run(kKeep));
  level->UpdateAll();
  EXPECT_EQ(Eval("return kept_cast.IsDead()"), "false");
  // The rig lets go and the level then destroys the host with all the globals still set. Nothing
  // is compared afterwards: the test is that this teardown completes. The later reset in TearDown
  // finds a null pointer.
  lua.release();
  level.reset();
}

// The level goes at once with the objects in its host's globals.
TEST_F(LevelModuleRig, KeptObjectsSurviveTheLevelsEnd) {
  ASSERT_TRUE(Run(kKeep));
  // Kills a brick, a bonus and a ball that both the level and the script hold. The brick "a" is
  // also joined to "b" and "c" by then.
  ASSERT_TRUE(Run("kept_raw.SetDead(true) kept_given.SetDead(true) kept_ball.SetDead(true)"));
  // The sweep takes the dead objects out of the level while the script keeps its references, and
  // the update after it runs with one end of those joints no longer in the level. Of three bricks
  // two remain.
  level->SweepDeadObjects();
  level->UpdateAll();
  EXPECT_EQ(level->EnumBricks(), 2);
  lua.release();
  level.reset();
}

// Each method of each class with wrong types, nil, a const object, objects of other classes and a
// swept brick in every position: refused or done, and the host runs the next line.
TEST_F(LevelModuleRig, HostileArgumentsAreRefusedAndTheNextLineRuns) {
  // The global is a counted pointer, so the brick "c" outlives the sweep that removes it from the
  // level. That gives the test a live object without a place in the level, and the bonus below is
  // prepared in the same way.
  ASSERT_TRUE(Run("swept = g_Level.GetBrickTest('c') swept.SetDead(true)"));
  level->SweepDeadObjects();
  ASSERT_TRUE(Run("collected = CBonusPtrT(CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false)) "
                  "g_Level.AddBonus(collected) collected.SetDead(true)"));
  level->SweepDeadObjects();
  // Each entry is a script expression. Besides wrong types there are a huge negative number, 0/0
  // for a value that is not a number, a const brick, and objects that have left the level.
  const std::vector<std::string> hostile = {
      "nil", "'text'", "{}", "true", "-1e30", "0/0", "__const(g_Level.GetBrickTest('a').get())", "g_Level",
      "g_Level.GetPlayer()", "swept", "swept.get()", "collected", "wz.misc.FloatVector(1, 2)"};
  int calls = 0;
  // Pairs the class whose methods are called with the expression that yields the object. The swept
  // brick and the collected bonus serve as targets here as well as arguments.
  for (const auto& target : std::vector<std::pair<std::string, std::string>>{
           {"CBrick", "g_Level.GetBrickTest('b').get()"},
           {"CBrick", "swept.get()"},
           {"CBrickPtrT", "swept"},
           {"CBall", "g_Ball"},
           {"CBoard", "g_Level.GetBoard()"},
           {"CBonus", "collected.get()"},
           {"CBonusPtrT", "collected"},
           {"CLevel", "g_Level"},
           {"CPlayer", "g_Level.GetPlayer()"}}) {
    SCOPED_TRACE(target.second);
    calls += SweepHostileArguments(target.first, target.second, hostile);
    // Checked after each target, so a call that kept its temporaries is traced to the object it
    // was made on.
    EXPECT_EQ(lua->GetImplicitHolderCount(), 0u);
  }
  // Guards against a sweep that finds no methods and so passes without calling anything.
  EXPECT_GT(calls, 1000);
  // Some of the odd values are accepted rather than refused, so the level must still get through a
  // frame with them.
  level->UpdateAll();
}

// Random level-script statements over bricks, balls, bonuses and the level: objects made, cast,
// handed over, killed and swept between statements, references dropped and collected.
TEST_F(LevelModuleRig, RandomStatementsKeepEveryObjectSound) {
  // Many of these are meant to fail: Pick() returns any kept value, so a ball may be asked for its
  // id or a bonus passed to AddBrick. Objects reach K through raw views, counted pointers, casts
  // and const marks, which mixes the kinds of ownership.
  const std::vector<std::string> statements = {
      "K[#K + 1] = g_Level.GetBrickTest(IDS[math.random(#IDS)])",
      "K[#K + 1] = g_Level.GetBrickTest(IDS[math.random(#IDS)]).get()",
      "K[#K + 1] = CBonus('fast_ball', wz.misc.FloatVector(math.random(700), 50), 10, false)",
      "K[#K + 1] = CBonusPtrT(CBonus('fast_ball', wz.misc.FloatVector(math.random(700), 50), 10, true))",
      "K[#K + 1] = CBonusPtrT(Pick())",
      "K[#K + 1] = CBrickPtrT(Pick())",
      "K[#K + 1] = CBallPtrT(Pick())",
      "K[#K + 1] = g_Ball.Clone()",
      "K[#K + 1] = __cast(Pick(), 'CLevelObject')",
      "K[#K + 1] = __cast(Pick(), 'CBrick')",
      "K[#K + 1] = __cast(Pick(), 'CBall')",
      "K[#K + 1] = Pick().get()",
      "K[#K + 1] = Pick().GetLevel()",
      "K[#K + 1] = __const(Pick())",
      "g_Level.AddBall(Pick())",
      "g_Level.AddBonus(Pick())",
      "g_Level.AddBrick(Pick())",
      "g_Level.CreateBonus('fast_ball', math.random(700), 40, 10)",
      "Pick().SetDead(true)",
      "Pick().IsDead()",
      "Pick().SetHp(0)",
      "Pick().GetId()",
      "Pick().Connect(Pick())",
      "Pick().SetPos(math.random(700), 100)",
      "Pick().SetDirection(1, 1)",
      "local a = Pick() local b = Pick() a.swap(b)",
      "K[math.random(#K + 1)] = nil",
      "collectgarbage()",
      "g_Level.EnumBricks() g_Level.EnumNeedToWinBricks() g_Level.EnumBalls() g_Level.EnumBonuses()",
  };
  // Pick gives nil while K is empty, so the first statements also try calls on nil. The id 'nope'
  // matches no brick and brings nil in from the lookup too.
  ASSERT_TRUE(Run("math.randomseed(80) K = {} IDS = {'a', 'b', 'c', 'nope'} "
                  "function Pick() if #K == 0 then return nil end return K[math.random(#K)] end"));
  // A fixed seed makes the choice of statements repeat from run to run, so a failing statement can
  // be found again.
  std::mt19937 random(80);
  int failed = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string& statement = statements[random() % statements.size()];
    // A failed statement is only counted, because a refused call is a valid outcome here.
    if (!lua->Run(statement)) ++failed;
    TakeReports();
    // The two periods differ on purpose of the check: an object killed at step 41 is updated while
    // dead at steps 50 and 75 and swept at step 80. Both happen together only every 200 steps,
    // update first.
    if (i % 25 == 0) level->UpdateAll();
    if (i % 40 == 0) level->SweepDeadObjects();
    // These two checks follow each statement and stop at the first failure, with the statement in
    // the message.
    ASSERT_EQ(lua->GetImplicitHolderCount(), 0u) << statement;
    ASSERT_EQ(Eval("return 1 + 1"), "2") << statement;
  }
  // At least one statement must have succeeded, otherwise the run would have exercised only
  // refusals.
  EXPECT_LT(failed, 2000);
  // The level goes while the script still holds what it kept.
  lua.release();
  level.reset();
}


// A raw view or a cast taken from a smart pointer ends when the pointer is swapped: the view saw
// the old object, which the other pointer may release at any time after.
TEST_F(LevelModuleRig, ViewsOfASwappedPointerEnd) {
  // The first swap empties p and moves its bonus to kept. The second gives that bonus to q and the
  // bonus of q to kept. Clearing kept and q then drops both counted pointers, so p is empty and
  // from_p, cast_p and from_q are views taken before the swaps.
  ASSERT_TRUE(Run("p = CBonusPtrT(CBonus('fast_ball', wz.misc.FloatVector(5, 6), 10, false)) "
                  "q = CBonusPtrT(CBonus('fast_ball', wz.misc.FloatVector(7, 8), 10, false)) "
                  "from_p = p.get() cast_p = __cast(p, 'CLevelObject') from_q = q.get() kept = CBonusPtrT(nil) "
                  "p.swap(kept) q.swap(kept) kept = nil q = nil collectgarbage() collectgarbage()"));
  TakeReports();
  for (const char* view : {"from_p", "cast_p", "from_q"}) {
    SCOPED_TRACE(view);
    // Nil alone would not prove a refusal, so the report is checked as well.
    EXPECT_EQ(Eval(std::string("return ") + view + ".IsDead()"), "nil");
    const auto reports = TakeReports();
    ASSERT_FALSE(reports.empty());
    // A view of a pointer that was swapped away ends; a bonus it held that is gone is destroyed.
    EXPECT_TRUE(reports[0].find("null object") != std::string::npos ||
                reports[0].find("the object was destroyed") != std::string::npos)
        << reports[0];
  }
  // A view taken after the swap sees what the pointer holds now.
  EXPECT_EQ(Eval("local r = CBonusPtrT(CBonus('fast_ball', wz.misc.FloatVector(1, 2), 10, false)) p.swap(r) "
                 "return p.get().IsDead()"), "false");
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace q5::test
