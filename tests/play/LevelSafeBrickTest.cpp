// Brick handles, the handle iterator, the list of handles and the level's cursors as a level
// script reaches them, on a real level whose host is set up as the program sets it up: one line
// per bound name with its result, hostile arguments and positions, and walks over a brick list
// that changes between moves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "bindings/framework/FrameworkBindings.h"
#include "framework/base/TextConv.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelRecords.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/PhysicsReport.h"
#include "game/play/Level.h"
#include "game/play/LevelScriptRunner.h"
#include "game/play/SafeBrick.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/bindings/BindingRig.h"
#include "tests/level/GameRig.h"
#include "tests/play/ScriptFolder.h"

namespace q5::test {
namespace {

using wz::misc::Vector;
using wz::test::BindingGroup;
using wz::test::BindingRow;

const char kInvalid[] = "Trying to use destroyed or invalid brick!";

class SafeBrickMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

le::Brick SafeBrickRecord(const wchar_t* id, float x, int hp, int state, const wchar_t* group) {
  le::Brick r;
  r.Id = id;
  r.Size = Vector<float>(40.0f, 20.0f);
  r.Pos = Vector<float>(x, 60.0f);
  r.Hp = hp;
  r.PhysicalState = state;
  r.group = group;
  return r;
}

// A line of a level script: its value, the runner's reports it makes (the text of each, in
// order) and, when the engine refuses it, a part of the host's report.
struct SafeBrickRow {
  std::string code;
  std::string expected;
  std::vector<std::string> runner;
  std::string host;
};

// A level in the editor's play test (so that the runner's reports are recorded as boxes) with
// bricks "a" (static, 3 hit points), "b" (dynamic, union "u1"), "c" (static, union "u1") and "d"
// (static, union "u2"), and the brick template "slab".
class SafeBrickLevelRig : public wz::test::BindingRig {
 protected:
  void SetUp() override {
    BindingRig::SetUp();
    lua.reset();
    CPhysicsManager::Instance().CreateScene(&physics::CPhysicsReport::Instance());
    wz::window::SetMessageBoxRecording(true);
    wz::window::TakeRecordedMessageBoxes();
    scripts = std::make_unique<ScriptFolder>();
    {
      std::ofstream out("slabs.xml", std::ios::binary);
      out << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
             "<brick_template id=\"slab\" shape=\"0\" size=\"50 26\" max_hp=\"2\" physical_state=\"4\">"
             "<image hp=\"1\" image_id=\"slab\" rect=\"0 0 0 0\" color=\"-1\"/></brick_template>"
             "</BrickTemplates></setting></Q5Settings>";
    }
    CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"slabs.xml", L"Q5Settings", false);
    ASSERT_NE(registry.FindBrickTemplate(L"slab"), nullptr);
    level = std::make_unique<CLevel>(player, true);
    level->SetRect(0.0f, 0.0f, 800.0f, 600.0f);
    auto record = std::make_unique<le::CLevelData>();
    const std::string xml = "<?xml version=\"1.0\"?><level mwb=\"4\"></level>";
    ASSERT_TRUE(record->LoadContent(xml.data(), xml.size()));
    SetLevelHostSetup(&wz::bindings::RegisterFrameworkBindings);
    level->Init(*record, makers);
    SetLevelHostSetup(nullptr);
    le::Layer layer;
    layer.bricks.push_back(SafeBrickRecord(L"a", 100.0f, 3, CPhysicsBody::PhysicalStatic, L""));
    layer.bricks.push_back(SafeBrickRecord(L"b", 200.0f, 1, CPhysicsBody::PhysicalDynamic, L"u1"));
    layer.bricks.push_back(SafeBrickRecord(L"c", 300.0f, 2, CPhysicsBody::PhysicalStatic, L"u1"));
    layer.bricks.push_back(SafeBrickRecord(L"d", 400.0f, 1, CPhysicsBody::PhysicalStatic, L"u2"));
    level->LoadObjects(layer, makers);
    ball = new CBall(nullptr);
    ball->GetBody().SetSphere(10.0f);
    ball->SetPos(400.0f, 300.0f);
    level->AddBall(CBallPtrT(ball));
    lua.reset(level->GetLua());
  }
  void TearDown() override {
    lua.release();  // the level owns its host
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
    GetBrickTemplateRegistry().GetSettings().clear();
    scripts.reset();
    wz::window::TakeRecordedMessageBoxes();
    BindingRig::TearDown();
  }

  std::vector<std::string> TakeRunnerReports() {
    std::vector<std::string> texts;
    for (const auto& box : wz::window::TakeRecordedMessageBoxes()) texts.push_back(wz::misc::WideToAnsi(box.text));
    return texts;
  }

  void ExpectLines(const std::vector<SafeBrickRow>& rows) {
    for (const SafeBrickRow& row : rows) {
      SCOPED_TRACE(row.code);
      // Each line is a frame of its own: the level reports once a frame, through the runner, the
      // runner's report or the host's, whichever comes first.
      level->GetLua()->StartBudgetPeriod();
      TakeReports();
      TakeRunnerReports();
      EXPECT_EQ(Eval(row.code), row.expected);
      std::vector<std::string> reports = TakeReports();
      for (std::string& report : TakeRunnerReports()) reports.push_back(std::move(report));
      if (!row.runner.empty()) {
        EXPECT_EQ(reports, std::vector<std::string>{row.runner.front()});
      } else if (!row.host.empty()) {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(row.host), std::string::npos) << reports[0];
      } else {
        for (const std::string& report : reports) ADD_FAILURE() << "report: " << report;
      }
      EXPECT_EQ(Eval("return 1 + 1"), "2") << "the next line runs";
      EXPECT_EQ(lua->GetImplicitHolderCount(), 0u);
    }
  }

  // Takes the brick of that id out of the level and destroys it.
  void Sweep(const wchar_t* id) {
    for (const CBrickPtrT& brick : level->GetBricks())
      if (brick->GetId() == id) brick->SetDead(true);
    level->SweepDeadObjects();
  }
  CBrick* Brick(const wchar_t* id) {
    for (const CBrickPtrT& brick : level->GetBricks())
      if (brick->GetId() == id) return brick.get();
    return nullptr;
  }
  std::string PlaceholderHp() { return std::to_string(CLevel::GetDummyBrick()->GetHp()); }

  GameRig game;
  CPlayer player;
  SafeBrickMakers makers;
  std::unique_ptr<ScriptFolder> scripts;
  std::unique_ptr<CLevel> level;
  CBall* ball = nullptr;
};

// The rows of the level's new names and of the handle classes, grouped by the class they name.
std::vector<BindingGroup> SafeBrickRows() {
  return {
      {"CSafeBrick", {{"return g_Level.GetBrick('a').IsExists()", "true"}}},
      {"CSafeBrickIterator",
       {{"local it = g_Level.GetAllBricks() local s = '' while not it.IsEnd() do s = s .. it.GetId() it.Next() end "
         "return s",
         "dcba"},
        {"local it = g_Level.GetAllBricks() return (it + 2).GetId() .. it.GetId()", "bd"}}},
      {"SafeBrickVectorT",
       {{"local l = SafeBrickVectorT() return l.size() .. tostring(l.empty())", "0true"},
        {"local l = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) return l.size()", "2"},
        {"local l = SafeBrickVectorT(2, g_Level.GetBrick('a')) return l.back().GetId() .. l.front().GetId()", "aa"},
        {"local l = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) local s = '' local it = l.begin() "
         "while not (it == l._end()) do s = s .. it.value.GetId() it.inc() end return s",
         "bc"},
        {"local l = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) local s = '' local it = l.rbegin() "
         "while not (it == l.rend()) do s = s .. it.value.GetId() it.inc() end return s",
         "cb"},
        {"local l = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) l.erase(l.begin()) return l.front().GetId()",
         "c"},
        {"local l = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) l.erase(l.begin(), l._end()) return l.size()",
         "0"},
        {"local l = SafeBrickVectorT() local u = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) "
         "l.insert(l._end(), u.begin(), u._end()) l.insert(l._end(), u.rbegin(), u.rend()) __const(u) "
         "l.insert(l.begin(), u.begin(), u._end()) l.insert(l.begin(), u.rbegin(), u.rend()) "
         "local s = '' local it = l.begin() while not (it == l._end()) do s = s .. it.value.GetId() it.inc() end "
         "return s",
         "cbbcbccb"},
        {"local l = SafeBrickVectorT(1) l.clear() return l.size()", "0"},
        {"local a = SafeBrickVectorT(1, g_Level.GetBrick('a')) local u = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) "
         "a.swap(u) return a.size() .. u.size() .. a.front().GetId()",
         "21b"},
        {"local l = SafeBrickVectorT() local u = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) "
         "l.assign(3, g_Level.GetBrick('d')) local s = l.size() l.assign(u.begin(), u._end()) s = s .. l.front().GetId() "
         "l.assign(u.rbegin(), u.rend()) s = s .. l.front().GetId() __const(u) l.assign(u.begin(), u._end()) "
         "s = s .. l.front().GetId() l.assign(u.rbegin(), u.rend()) return s .. l.front().GetId()",
         "3bcbc"},
        {"local l = SafeBrickVectorT(1, g_Level.GetBrick('a')) __const(l) return l.front().GetHp() .. l.back().GetHp()",
         "33"},
        {"local l = SafeBrickVectorT() l.insert(l._end(), 2, g_Level.GetBrick('c')) local it = l.insert(l.begin(), "
         "g_Level.GetBrick('a')) return l.size() .. it.value.GetId()",
         "3a"},
        {"return SafeBrickVectorT().max_size()", "4294967295"},
        {"local a = SafeBrickVectorT(1, g_Level.GetBrick('d')) local u = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) "
         "a.merge(u) local s = '' local it = a.begin() while not (it == a._end()) do s = s .. it.value.GetId() it.inc() end "
         "return s .. u.size()",
         "dbc0"},
        {"local l = SafeBrickVectorT() l.push_back(g_Level.GetBrick('b')) l.push_front(g_Level.GetBrick('a')) "
         "l.push_back(g_Level.GetBrick('c')) l.pop_back() l.pop_front() return l.size() .. l.front().GetId()",
         "1b"},
        {"local l = SafeBrickVectorT() l.push_back(g_Level.GetBrick('b')) l.push_back(g_Level.GetBrick('a')) "
         "l.push_back(g_Level.GetBrick('b')) l.remove(g_Level.GetBrick('b')) return l.size() .. l.front().GetId()",
         "1a"},
        {"local l = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) l.reverse() return l.front().GetId()", "c"},
        {"local l = SafeBrickVectorT() l.resize(2, g_Level.GetBrick('d')) l.resize(1) return l.size() .. l.back().GetId()",
         "1d"}}},
      {"SafeBrickVectorT.iterator",
       {{"local l = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) local it = l._end() it.dec() "
         "it.value = g_Level.GetBrick('a') it.inc() return tostring(it == l._end()) .. l.back().GetId()",
         "truea"}}},
      {"SafeBrickVectorT.const_iterator",
       {{"local l = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) __const(l) local it = l._end() it.dec() "
         "local s = it.value.GetHp() it.inc() return s .. tostring(it == l._end())",
         "2true"}}},
      {"SafeBrickVectorT.reverse_iterator",
       {{"local l = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) local it = l.rend() it.dec() "
         "it.value = g_Level.GetBrick('d') it.inc() return tostring(it == l.rend()) .. l.front().GetId()",
         "trued"}}},
      {"SafeBrickVectorT.const_reverse_iterator",
       {{"local l = SafeBrickVectorT(g_Level.PrivateGetBrickUnion('u1')) __const(l) local it = l.rend() it.dec() "
         "local s = it.value.GetHp() it.inc() return s .. tostring(it == l.rend())",
         "1true"}}},
  };
}

TEST_F(SafeBrickLevelRig, EveryHandleListAndIteratorNameAnswers) {
  std::vector<SafeBrickRow> rows;
  for (const BindingGroup& group : SafeBrickRows())
    for (const BindingRow& row : group.rows) rows.push_back({row.code, row.expected, {}, row.error});
  ExpectLines(rows);
  EXPECT_EQ(Brick(L"a")->GetHp(), 3) << "no row touched a brick";
}

TEST_F(SafeBrickLevelRig, EveryRegisteredHandleNameHasARow) {
  const std::vector<BindingGroup> groups = SafeBrickRows();
  ExpectEveryNameCovered("SafeBrickVectorT", groups);
  // Names the handles reach through their link to CBrick have their rows with CBrick.
  const std::set<std::string> brickNames = BoundNames("CBrick");
  for (const char* root : {"CSafeBrick", "CSafeBrickIterator"}) {
    std::vector<std::string> own;
    for (const std::string& full : BoundNames(root)) {
      const std::string name = full.substr(full.rfind('.') + 1);
      if (!brickNames.count("CBrick." + name)) own.push_back(name);
    }
    EXPECT_FALSE(own.empty()) << root;
    for (const std::string& name : own) {
      bool covered = false;
      for (const BindingGroup& group : groups) {
        if (group.path != root) continue;
        for (const BindingRow& row : group.rows) {
          const std::string spelled = name == "__add" ? " + " : "." + name + "(";
          if (row.code.find(spelled) != std::string::npos) covered = true;
        }
      }
      EXPECT_TRUE(covered) << "no row names " << root << "." << name;
    }
  }
  EXPECT_EQ(Eval("return type(SafeBrickVectorT.iterator) .. ' ' .. tostring(iterator)"), "table nil");
}

// A handle on a live brick works silently; once the level has swept the brick out and destroyed
// it, every use reports with the id and acts on the placeholder.
TEST_F(SafeBrickLevelRig, AHandleOutlivesItsBrickAndReports) {
  const std::string invalidA = std::string(kInvalid) + " Brick id = \"a\"";
  ExpectLines({{"h = g_Level.GetBrick('a') return tostring(h.IsExists()) .. h.GetHp()", "true3", {}, ""}});
  Sweep(L"a");
  ASSERT_EQ(Brick(L"a"), nullptr);
  ExpectLines({
      {"return h.IsExists()", "false", {}, ""},
      {"return h.GetHp()", PlaceholderHp(), {invalidA}, ""},
      {"return h.GetId()", "", {invalidA}, ""},
      {"return g_Level.IsBrickExists('a')", "false", {}, ""},
      // The handle goes through the checked access: the placeholder is the brick tested.
      {"return g_Level.IsBrickExists(h)", "true", {invalidA}, ""},
      {"return g_Level.GetBrick('c').Connect(h)", "false", {invalidA}, ""},
  });
  EXPECT_EQ(CLevel::GetDummyBrick()->GetPos(), Vector<float>(-1000.0f, -1000.0f));
}

TEST_F(SafeBrickLevelRig, LookupsAndCreationGiveHandles) {
  ExpectLines({
      {"n = g_Level.GetBrick('none') return n.IsExists()", "false", {kInvalid}, ""},
      {"return n.GetHp()", PlaceholderHp(), {kInvalid}, ""},
      {"return n.GetHp()", PlaceholderHp(), {kInvalid}, ""},
      {"return g_Level.GetBrickTest('none')", "nil", {}, ""},
      {"return tostring(g_Level.IsBrickExists('b')) .. tostring(g_Level.IsBrickExists('none'))", "truefalse", {}, ""},
      {"return tostring(g_Level.IsBrickExists(g_Level.GetBrickTest('b').get())) .. tostring(g_Level.IsBrickExists(nil))",
       "truefalse", {}, ""},
      {"return g_Level.CreateBrick('a', 'slab', 10, 20).IsExists()", "false", {kInvalid}, ""},
      {"return g_Level.CreateBrick('e', 'no_such_template', 10, 20).IsExists()", "false", {kInvalid}, ""},
      {"e = g_Level.CreateBrick('e', 'slab', 10, 20) return tostring(e.IsExists()) .. e.GetId() .. g_Level.EnumBricks()",
       "truee5", {}, ""},
      {"local p = e.GetPos() return p.X .. ',' .. p.Y .. ' ' .. e.GetMaxHp()", "10,20 2", {}, ""},
  });
  EXPECT_NEAR(Brick(L"a")->GetPos().X, 100.0f, 1e-3f) << "the brick of the used id is untouched";
  EXPECT_EQ(Brick(L"a")->GetHp(), 3);
  ASSERT_NE(Brick(L"e"), nullptr);
}

// An id two bricks share (a hand-made record) finds the first of the level's brick list (the
// loader puts what it loads in front), and once that one is gone, the other.
TEST_F(SafeBrickLevelRig, AnIdTwoBricksShareFindsTheFirst) {
  le::Layer layer;
  layer.bricks.push_back(SafeBrickRecord(L"a", 500.0f, 1, CPhysicsBody::PhysicalStatic, L""));
  level->LoadObjects(layer, makers);
  CBrick* first = Brick(L"a");
  ASSERT_NE(first, nullptr);
  ASSERT_NEAR(first->GetPos().X, 500.0f, 1e-3f);
  const char* const lookups = "return g_Level.GetBrick('a').GetHp() .. g_Level.GetBrickTest('a').GetHp()";
  ExpectLines({{lookups, "11", {}, ""}});
  first->SetDead(true);
  level->SweepDeadObjects();
  ExpectLines({{lookups, "33", {}, ""}});
}

TEST_F(SafeBrickLevelRig, MotionsThroughAHandleKeepTheStaticRule) {
  ExpectLines({
      {"g_Level.GetBrick('b').MoveTo(10, 10, 100) return g_Level.GetBrick('b').IsMoving()", "false",
       {"Cannot use \"MoveTo\" on non-static brick!"}, ""},
      {"g_Level.GetBrick('c').MoveTo(10, 10, 100) return g_Level.GetBrick('c').IsMoving()", "true", {}, ""},
  });
}

// Walks by the handle iterator stay sound while the brick list changes under them (the level's
// list holds d, c, b, a).
TEST_F(SafeBrickLevelRig, HandleIteratorWalksSurviveChanges) {
  // (it + 2) at the second-to-last brick is at the end; `it` keeps its brick.
  ExpectLines({
      {"it = g_Level.GetAllBricks() it.Next() it.Next() return it.GetId()", "b", {}, ""},
      {"return tostring((it + 2).IsEnd()) .. it.GetId() .. tostring((it + 1).IsEnd()) .. tostring((it + 0).IsEnd())",
       "truebfalsefalse", {}, ""},
      {"return (it + 'x')", "nil", {}, "no one can be used"},
      {"return (it + -3).GetId() .. (it + 1).GetId()", "ba", {}, ""},
  });
  // A brick added, one swept out ahead of the walk "walk", then the current brick of `it`
  // destroyed.
  ExpectLines({{"g_Level.CreateBrick('e', 'slab', 10, 20) walk = g_Level.GetAllBricks() return it.GetId() .. walk.GetId()",
                "bd", {}, ""}});
  Sweep(L"c");
  Sweep(L"b");
  ExpectLines({
      {"return it.IsEnd()", "true", {}, ""},
      {"it.Next() return it.IsEnd()", "true", {}, ""},
      {"return it.GetHp()", PlaceholderHp(), {std::string(kInvalid) + " Brick id = \"b\""}, ""},
      {"local s = '' while not walk.IsEnd() do s = s .. walk.GetId() walk.Next() end return s", "dae", {}, ""},
  });
  // On a level with no bricks: at the end at once, and using it reports without an id.
  for (const wchar_t* id : {L"a", L"d", L"e"}) Sweep(id);
  ASSERT_TRUE(level->GetBricks().empty());
  ExpectLines({
      {"none = g_Level.GetAllBricks() local e = none.IsEnd() none.Next() return tostring(e) .. tostring(none.IsEnd())",
       "truetrue", {}, ""},
      {"return none.GetHp()", PlaceholderHp(), {kInvalid}, ""},
  });
}

TEST_F(SafeBrickLevelRig, UnionListsRefillAndCopiesKeepTheirHandles) {
  ExpectLines({
      {"first = g_Level.PrivateGetBrickUnion('u1') kept = SafeBrickVectorT(first) return first.size()", "2", {}, ""},
      // Each call gives a list of the script's own: a later call changes no earlier list.
      {"second = g_Level.PrivateGetBrickUnion('u2') return first.size() .. first.front().GetId() .. kept.size() .. "
       "kept.back().GetId() .. second.size() .. second.front().GetId()",
       "2b2c1d", {}, ""},
      {"return g_Level.PrivateGetBrickUnion('nope').size() .. first.size()", "02", {}, ""},
      {"first.push_back(first.front()) return first.size() .. g_Level.PrivateGetBrickUnion('u1').size()", "32", {},
       ""},
      {"first.pop_back() return 1", "1", {}, ""},
  });
  // A position in a union list stays in it while the list lives.
  ExpectLines({
      {"u = g_Level.PrivateGetBrickUnion('u1') pos = u.begin() g_Level.PrivateGetBrickUnion('u2') "
       "return pos.value.GetId()",
       "b", {}, ""},
  });
  // A brick of a union swept out leaves the union; a kept handle on it reports.
  Sweep(L"b");
  ExpectLines({
      {"return g_Level.PrivateGetBrickUnion('u1').size() .. kept.size()", "12", {}, ""},
      {"return kept.front().GetHp()", PlaceholderHp(), {std::string(kInvalid) + " Brick id = \"b\""}, ""},
  });
}

TEST_F(SafeBrickLevelRig, ListsOfHandlesReportAndRefuseBadPositions) {
  ExpectLines({
      {"l = SafeBrickVectorT(3) return l.size()", "3", {}, ""},
      {"return l.front().GetHp()", PlaceholderHp(), {kInvalid}, ""},
      {"two = SafeBrickVectorT() two.push_back(g_Level.GetBrick('a')) two.push_back(g_Level.GetBrick('a')) "
       "two.push_back(g_Level.GetBrick('c')) two.remove(two.front()) return two.size() .. two.front().GetId()",
       "1c", {}, ""},
      {"local c = SafeBrickVectorT(1, g_Level.GetBrick('a')) __const(c) local it = c.begin() it.value = g_Level.GetBrick('b') "
       "return 1",
       "1", {}, "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"},
      {"return l._end().value", "nil", {}, "the end position has no element"},
      {"local it = l._end() it.inc() return 1", "nil", {}, "past the end"},
      {"local it = l.begin() it.dec() return 1", "nil", {}, "before the beginning"},
      {"local it = l.begin() l.clear() return it.value", "nil", {}, "not in its container"},
      {"return SafeBrickVectorT().front()", "nil", {}, "front of an empty container"},
      {"local e = SafeBrickVectorT() e.pop_back() return 1", "nil", {}, "pop_back of an empty container"},
      {"local other = SafeBrickVectorT(1) l.erase(other.begin()) return 1", "nil", {}, "another container"},
      {"return l.push_back(g_Level.GetBrickTest('a').get())", "nil", {}, "no one can be used"},
      {"return l.push_back(nil)", "nil", {}, "no one can be used"},
      {"return l.size()", "0", {}, ""},
  });
}

// A list of handles from a level script: a count beyond the limit is refused with an error naming
// the member, and a number where a list is expected with the host's report of the call; nothing
// is made (each refused line would otherwise build billions of handles). Small counts and real
// lists still work.
TEST_F(SafeBrickLevelRig, HandleListCountsAreBounded) {
  // A line that makes the call on a list of three handles: pcall's result, the list's size after
  // it and whether the error names `name`.
  const auto line = [](const char* call, const char* name) {
    return std::string("local l = SafeBrickVectorT(3) local ok, e = pcall(function() ") + call +
           " end) return tostring(ok) .. l.size() .. tostring(tostring(e):find([[" + name + "]], 1, true) ~= nil)";
  };
  ExpectLines({
      {line("l.resize(-1)", "sequence resize"), "false3true", {}, ""},
      {line("l.resize(2^31, g_Level.GetBrick('a'))", "sequence resize"), "false3true", {}, ""},
      {"local l = SafeBrickVectorT(3) l.swap(2^31) return l.size()", "3", {},
       "Can't match method to call 'SafeBrickVectorT.swap'"},
      {line("l = SafeBrickVectorT(2^31)", "sequence constructor"), "false3true", {}, ""},
      {line("l.insert(l.begin(), 2^31, g_Level.GetBrick('a'))", "sequence insert"), "false3true", {}, ""},
      {"local l = SafeBrickVectorT(3) l.resize(5) return l.size()", "5", {}, ""},
      {"local a, b = SafeBrickVectorT(1, g_Level.GetBrick('a')), SafeBrickVectorT(2, g_Level.GetBrick('d')) a.swap(b) "
       "return a.size() .. a.front().GetId() .. b.size() .. b.front().GetId()",
       "2d1a", {}, ""},
  });
}

// The level's cursors give working counted pointers, and refuse "Get" at the end.
TEST_F(SafeBrickLevelRig, CursorsWalkTheLevelsLists) {
  ExpectLines({
      {"local c = g_Level.GetBricks() local s = '' while not c.IsEnd() do s = s .. c.Get().GetId() c.Next() end "
       "return s",
       "dcba", {}, ""},
      {"local c = g_Level.GetBalls() local n = 0 while not c.IsEnd() do c.Get().SetDead(false) n = n + 1 c.Next() end "
       "return n",
       "1", {}, ""},
      {"local c = g_Level.GetInvisibleBalls() return c.IsEnd()", "true", {}, ""},
      {"local c = g_Level.GetInvisibleBalls() return c.Get()", "nil", {"Get: the cursor is at its end, nothing to give."},
       ""},
      {"__const(g_Level) local c = g_Level.GetBricks() __const(g_Level, false) c.Next() return c.Get().GetHp()", "2",
       {}, ""},
      {"__const(g_Level) local c = g_Level.GetBalls() local d = g_Level.GetInvisibleBalls() __const(g_Level, false) "
       "return tostring(c.IsEnd()) .. tostring(d.IsEnd())",
       "falsetrue", {}, ""},
  });
  // A cursor kept across a sweep still holds the brick it walks.
  ExpectLines({{"kc = g_Level.GetBricks() kc.Next() return kc.Get().GetId()", "c", {}, ""}});
  Sweep(L"c");
  ExpectLines({{"return kc.Get().GetId() .. g_Level.EnumBricks()", "c3", {}, ""}});
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// A brick made at the address of a destroyed one is another brick: the old handle stays invalid.
TEST_F(SafeBrickLevelRig, ABrickAtAFreedAddressIsNotTheOldOne) {
  alignas(CBrick) unsigned char storage[sizeof(CBrick)];
  auto* first = new (storage) CBrick(level.get());
  const CSafeBrick old(first, level.get());
  ASSERT_TRUE(old.IsExists());
  first->~CBrick();
  auto* second = new (storage) CBrick(level.get());
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  const CSafeBrick fresh(second, level.get());
  EXPECT_TRUE(fresh.IsExists());
  EXPECT_FALSE(old.IsExists());
  EXPECT_FALSE(old == fresh);
  TakeRunnerReports();
  EXPECT_EQ(old.Get(), CLevel::GetDummyBrick());
  EXPECT_EQ(TakeRunnerReports(), std::vector<std::string>{kInvalid});
  second->~CBrick();
}

// Handles and iterators on one brick share the brick's one narrow copy of its id: however many a
// script keeps, none holds a text of its own, and the id still names the brick once it is gone.
TEST_F(SafeBrickLevelRig, HandlesShareTheirBricksId) {
  CBrick* brick = Brick(L"a");
  ASSERT_NE(brick, nullptr);
  const CSafeBrick first(brick, level.get());
  const CSafeBrick second(brick, level.get());
  const CSafeBrickIterator walk(level.get());
  EXPECT_EQ(first.GetId(), "a");
  EXPECT_EQ(&first.GetId(), &second.GetId());
  EXPECT_EQ(&first.GetId(), brick->GetNarrowId().get());
  EXPECT_EQ(&walk.GetId(), Brick(wz::misc::AnsiToWide(walk.GetId()).c_str())->GetNarrowId().get());
  Sweep(L"a");
  EXPECT_EQ(first.GetId(), "a");
}

// Every member of the handle classes and of the list with wrong types, nil, const objects, other
// classes, a destroyed brick's handle, an iterator at its end and positions of a refilled list:
// refused or done, and the next line runs.
TEST_F(SafeBrickLevelRig, HostileArgumentsToHandlesListsAndPositions) {
  ASSERT_TRUE(Run("dead = g_Level.GetBrick('c') ended = g_Level.GetAllBricks() + 9 "
                  "stale = g_Level.PrivateGetBrickUnion('u1').begin() g_Level.PrivateGetBrickUnion('u2') "
                  "other_end = SafeBrickVectorT(1)._end() const_handle = g_Level.GetBrick('a') __const(const_handle)"));
  Sweep(L"c");
  const std::vector<std::string> hostile = {"nil",   "'text'", "dead",     "const_handle",
                                            "ended", "stale",  "other_end"};
  int calls = 0;
  for (const auto& target : std::vector<std::pair<std::string, std::string>>{
           {"SafeBrickVectorT", "SafeBrickVectorT(2, g_Level.GetBrick('a'))"},
           {"SafeBrickVectorT.iterator", "stale"},
           {"CSafeBrickIterator", "ended"},
       }) {
    for (const std::string& method : MethodNames(target.first)) {
      if (target.first == "CSafeBrickIterator" && method != "Next" && method != "IsEnd") continue;
      for (int arity = 1; arity <= 3; ++arity) {
        for (int position = 0; position < arity; ++position) {
          for (const std::string& value : hostile) {
            std::string args;
            for (int i = 0; i < arity; ++i) args += (i ? ", " : "") + (i == position ? value : std::string("0"));
            const std::string code = "local o = " + target.second + " o." + method + "(" + args + ")";
            SCOPED_TRACE(code);
            Run(code);
            ++calls;
            TakeReports();
            TakeRunnerReports();
            ASSERT_EQ(Eval("return 1 + 1"), "2");
          }
        }
      }
    }
  }
  EXPECT_GT(calls, 1000);
  // The handle's own member and the operator, on a dead handle and an ended iterator.
  for (const std::string& value : hostile) {
    SCOPED_TRACE(value);
    Run("local x = dead.IsExists(" + value + ") local y = ended + " + value + " local z = dead.GetHp(" + value + ")");
    TakeReports();
    EXPECT_EQ(Eval("return 1 + 1"), "2");
  }
  EXPECT_EQ(level->EnumBricks(), 3);
  EXPECT_EQ(lua->GetImplicitHolderCount(), 0u);
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

const char* const kRemovedFromLevelHosts[] = {
    "io", "lfs", "debug", "package.loadlib", "os.execute", "os.remove", "os.rename", "os.exit", "os.getenv",
    "os.tmpname", "wz.lua", "wz.misc.WriteFile", "wz.misc.ShDeleteFile", "wz.misc.Compress", "wz.misc.Uncompress",
    "wz.misc.SetCurrentDirectory", "wz.misc.SetNamedFullAccess"};

std::string Lookup(const char* name) { return std::string("return tostring(") + name + " ~= nil)"; }

// A level's host opens no file, process or host access; "main" keeps everything.
TEST_F(SafeBrickLevelRig, LevelHostsAreASandbox) {
  for (const char* name : kRemovedFromLevelHosts) EXPECT_EQ(Eval(Lookup(name)), "false") << name;
  EXPECT_EQ(Eval("return tostring(require('os').execute) .. tostring(package.loaded.os == os) .. "
                 "tostring(package.loaded.io) .. tostring(package.loaded.debug)"),
            "niltruenilnil");
  EXPECT_EQ(Eval("return type(os.time()) .. type(os.clock()) .. type(os.date('%Y')) .. type(os.difftime(2, 1))"),
            "numbernumberstringnumber");
  EXPECT_EQ(Eval("return type(wz.misc) .. type(string.format) .. type(coroutine.create) .. type(table.insert)"),
            "tablefunctionfunctionfunction");

  std::filesystem::create_directories("scripts/sub");
  std::ofstream("scripts/ok.lua") << "ran_ok = (ran_ok or 0) + 1 return 'ok'";
  std::ofstream("scripts/sub/mod.lua") << "return {name = ...}";
  std::ofstream("outside.lua") << "escaped = true";
  std::filesystem::create_symlink(std::filesystem::absolute("outside.lua"), "scripts/out.lua");
  std::filesystem::create_directory_symlink(std::filesystem::current_path(), "scripts/up");
  EXPECT_EQ(Eval("return dofile('scripts/ok.lua')"), "ok");
  EXPECT_EQ(Eval("return dofile('scripts\\\\ok.lua') .. ran_ok"), "ok2");
  EXPECT_EQ(Eval("local f = loadfile('scripts/ok.lua') return f() .. ran_ok"), "ok3");
  EXPECT_EQ(Eval("local m = require('sub.mod') return m.name .. tostring(require('sub.mod') == m)"), "sub.modtrue");
  TakeReports();
  for (const char* refused :
       {"require('lfs')", "require('io')", "require('../outside')", "package.loadlib('liblua.so', 'luaopen_x')",
        "dofile('../outside.lua')", "dofile('scripts/../outside.lua')", "dofile('/etc/passwd')",
"dofile('scripts/out.lua')", "dofile('scripts/up/outside.lua')",
        "loadfile('/etc/passwd')", "dofile('scripts/missing.lua')", "dofile('scripts')", "dofile()"}) {
    SCOPED_TRACE(refused);
    level->GetLua()->StartBudgetPeriod();
    EXPECT_FALSE(Run(std::string(refused)));
    // The host's error goes to the level's reporting, the runner's.
    EXPECT_EQ(TakeReports().size() + TakeRunnerReports().size(), 1u) << "one Lua error";
    EXPECT_EQ(Eval("return 1 + 1"), "2");
  }
  EXPECT_EQ(Eval("return tostring(escaped)"), "nil");
  EXPECT_EQ(Eval("return pcall(dofile, '/etc/passwd')"), "false");

  // The main host, set up as the program does, keeps every library and table.
  wz::lua::CLua main(L"", false);
  wz::bindings::RegisterFrameworkBindings(main);
  for (const char* name : kRemovedFromLevelHosts) {
    const std::string code = std::string("__row = tostring(") + name + " ~= nil)";
    ASSERT_TRUE(main.Run(code)) << name;
    lua_State* L = main.GetLuaState();
    lua_getglobal(L, "__row");
    EXPECT_STREQ(lua_tostring(L, -1), "true") << name;
    lua_pop(L, 1);
  }
}

}  // namespace
}  // namespace q5::test
