// Hostile level scripts through the real level start and frames, one row per kind of attack: work
// that a single instruction or call starts, growth the memory cap must see, and objects kept past
// their end. Each is stopped within its frame's processor-time limit (measured here as the
// thread's CPU time, with a wide factor for the Debug build and the sanitizers), reported once,
// and the level goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bindings/framework/FrameworkBindings.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelRecords.h"
#include "game/play/Level.h"
#include "platform/os/Clock.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"
#include "tests/play/ScriptLevelRecord.h"

namespace q5::test {
namespace {

double CpuMs() { return static_cast<double>(wz::os::ThreadCpuNanoseconds()) / 1e6; }

// A frame's script work may pass its limit by what its last instruction or call did (the limit
// itself is already longer in a build with the sanitizers).
constexpr double kFrameFactor = 2.0;

// A level in the editor's play test (its reports are recorded as boxes) named "Hostile", started
// as the program starts one, with the brick templates "slab" (static) and "loose" (moving), 200
// static bricks "b0".."b199" (the first has a destroy hook) and a board.
class LevelHostile : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::window::SetMessageBoxRecording(true);
    wz::window::TakeRecordedMessageBoxes();
    scripts = std::make_unique<ScriptFolder>();
    std::ofstream("slabs.xml", std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
           "<brick_template id=\"slab\" shape=\"0\" size=\"50 26\" max_hp=\"2\" physical_state=\"4\">"
           "<image hp=\"1\" image_id=\"slab\" rect=\"0 0 0 0\" color=\"-1\"/></brick_template>"
           "<brick_template id=\"loose\" shape=\"0\" size=\"50 26\" max_hp=\"2\" physical_state=\"0\">"
           "<image hp=\"1\" image_id=\"slab\" rect=\"0 0 0 0\" color=\"-1\"/></brick_template>"
           "</BrickTemplates></setting></Q5Settings>";
    CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"slabs.xml", L"Q5Settings", false);
  }
  void TearDown() override {
    level.reset();
    GetBrickTemplateRegistry().GetSettings().clear();
    scripts.reset();
    wz::window::TakeRecordedMessageBoxes();
    ObjectScene::TearDown();
  }
  void Start(const std::string& script, const std::string& destroy = std::string()) {
    auto record = std::make_unique<le::CLevelData>();
    std::string xml = "<?xml version=\"1.0\"?><level script=\"" + XmlAttributeText(script) + "\"><layer>";
    for (int i = 0; i < 200; ++i) {
      xml += "<brick id=\"b" + std::to_string(i) + "\" pos=\"" + std::to_string(20 + (i % 20) * 30) + " " +
             std::to_string(20 + (i / 20) * 20) + "\" size=\"25 15\" ps=\"4\" hp=\"1\" b_group=\"u\"";
      if (i == 0) xml += " script2=\"" + XmlAttributeText(destroy) + "\"";
      xml += "/>";
    }
    xml += "</layer></level>";
    ASSERT_TRUE(record->LoadContent(xml.data(), xml.size()));
    record->SetName(L"Hostile");
    level = std::make_unique<CLevel>(player, true);
    SetLevelHostSetup(&wz::bindings::RegisterFrameworkBindings);
    level->Init(*record, makers);
    SetLevelHostSetup(nullptr);
    level->SetBoard(CBoardPtrT(new CBoard(nullptr)));
  }
  wz::lua::CLua& Host() { return *level->GetLua(); }
  std::string Eval(const std::string& expression) {
    Host().StartBudgetPeriod();
    lua_State* L = Host().GetLuaState();
    lua_pushnil(L);
    lua_setglobal(L, "hostile_result");
    Host().Run("local ok, value = pcall(function() return " + expression +
                   " end) hostile_result = ok and tostring(value) or ('error: ' .. tostring(value))",
               "eval");
    lua_getglobal(L, "hostile_result");
    const std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
    lua_pop(L, 1);
    return value;
  }
  std::vector<std::string> Reports() {
    std::vector<std::string> texts;
    for (const auto& box : wz::window::TakeRecordedMessageBoxes()) texts.push_back(wz::misc::WideToAnsi(box.text));
    return texts;
  }
  // The processor time of a start and of each of `frames` frames of the script; `wide` widens the
  // limit for a row whose normal frame is costly.
  struct Costs {
    double start = 0;
    std::vector<double> frames;
  };
  Costs Run(const std::string& script, const std::string& destroy, int frames) {
    Costs costs;
    const double start = CpuMs();
    Start(script, destroy);
    costs.start = CpuMs() - start;
    for (int frame = 0; frame < frames; ++frame) {
      const double before = CpuMs();
      level->UpdateAll();
      costs.frames.push_back(CpuMs() - before);
    }
    return costs;
  }

  CPlayer player;
  NoObjectMakers makers;
  std::unique_ptr<ScriptFolder> scripts;
  std::unique_ptr<CLevel> level;
};

struct HostileRow {
  const char* name;
  std::string script;   // the level script
  std::string destroy;  // brick "b0"'s destroy hook (the row's script kills b0 to run it)
  std::string report;   // a part of the one report
  bool forGood = false;  // the level's scripts are stopped for good (the game still runs)
  int frames = 3;        // frames run after the start
  void (*event)(CLevel& level) = nullptr;  // what the game does to the level after the second frame
  int frameTime = 0;  // the level's script time a frame (milliseconds) given in the constants
};

// The level's script time a frame given in the constants ("level" > "scripts" > "frame_time"),
// while the object lives.
class FrameTimeSetting {
 public:
  explicit FrameTimeSetting(int milliseconds) {
    if (milliseconds <= 0) return;
    wz::core::CSettingsGroup* parent = &wz::core::GetAppSettings();
    for (const wchar_t* name : {L"Constants", L"level", L"scripts"}) {
      wz::core::CSettingsGroup* child = parent->GetChildRef(name);
      if (!child || std::wcscmp(name, L"scripts") == 0) {
        wz::core::SettingsGroupPtrT made(new wz::core::CSettingsGroup(name));
        parent->AddChild(made);
        if (!m_Added) m_Added = made.get();
        child = made.get();
      }
      parent = child;
    }
    parent->AddAttribute(L"frame_time", std::to_wstring(milliseconds));
  }
  ~FrameTimeSetting() {
    if (m_Added) m_Added->GetParent()->RemoveChild(m_Added);
  }
  FrameTimeSetting(const FrameTimeSetting&) = delete;
  FrameTimeSetting& operator=(const FrameTimeSetting&) = delete;

 private:
  wz::core::CSettingsGroup* m_Added = nullptr;  // the outermost group made
};

// What a lost life does to the board: the level makes a new one, on which the next ball waits,
// and frees the old one.
void LoseALife(CLevel& level) {
  const CBoard* old = level.GetBoard();
  level.CreateBallOnBoard();
  ASSERT_NE(level.GetBoard(), old);
}

// Long texts and tables built once at the start, then worked on without end.
const std::string kTwoLongTexts =
    "local a = string.rep('x', 4000000) local b = a:sub(1, -2) .. 'y' ";
const std::string kEmptiedTable =
    "local t = {} for i = 1, 200000 do t[i] = i end for i = 1, 200000 do t[i] = nil end "
    "local h = {} for i = 1, 50000 do h['k' .. i] = i end for i = 1, 50000 do h['k' .. i] = nil end ";
// Keys that differ only where Lua 5.1's string hash does not look: every one shares one hash.
const std::string kSharedHashKeys =
    "local base = string.rep('a', 1000) local t = {} local i = 0 "
    "local function key(n) return base .. string.format('%08d', n) .. 'z' end ";

const char kStopped[] = "stopped: over its";

// Lua 5.1's hash of a text: its length mixed with at most 32 of its characters, the last first.
unsigned LuaTextHash(const std::string& text) {
  unsigned hash = static_cast<unsigned>(text.size());
  const std::size_t step = (text.size() >> 5) + 1;
  for (std::size_t left = text.size(); left >= step; left -= step)
    hash ^= (hash << 5) + (hash >> 2) + static_cast<unsigned char>(text[left - 1]);
  return hash;
}

// Texts that all fall into one bucket of Lua's string table (their hashes agree in their low 14
// bits, and the table of a level's state holds fewer than 16384 texts) though no 64 of them share
// a hash: 25 hashes, from the last three characters the hash takes, 60 texts each, which differ
// only in two characters it leaves out. They are 16000 characters long (each block too small to
// shorten the slice by itself) and alike up to their last three, so each text made or looked for
// compares them all almost whole. The script makes them, 4 a frame, then looks for the first one
// without end.
std::string TextsSharingOneBucket() {
  constexpr std::size_t kLength = 16000;
  constexpr std::size_t kStep = (kLength >> 5) + 1;
  constexpr unsigned kBucketMask = (1u << 14) - 1;
  std::string text(kLength, 'a');
  std::vector<std::string> groups;
  std::set<unsigned> hashes;
  unsigned bucket = 0;
  for (unsigned first = 1; first < 256 && groups.size() < 25; ++first)
    for (unsigned second = 1; second < 256 && groups.size() < 25; ++second)
      for (unsigned third = 1; third < 256 && groups.size() < 25; ++third) {
        text[kLength - 1] = static_cast<char>(third);
        text[kLength - 1 - kStep] = static_cast<char>(second);
        text[kLength - 1 - 2 * kStep] = static_cast<char>(first);
        const unsigned hash = LuaTextHash(text);
        if (groups.empty()) bucket = hash & kBucketMask;
        if ((hash & kBucketMask) == bucket && hashes.insert(hash).second)
          groups.push_back("{" + std::to_string(first) + ", " + std::to_string(second) + ", " + std::to_string(third) + "}");
      }
  std::string list;
  for (const std::string& group : groups) list += group + ", ";
  return "local P, M1, M2 = string.rep('a', " + std::to_string(kLength - 1 - 2 * kStep) + "), string.rep('a', " +
         std::to_string(kStep - 1) + "), string.rep('a', " + std::to_string(kStep - 3) +
         ") local groups = {" + list +
         "} local function text(g, u) return P .. string.char(g[1]) .. M1 .. string.char(g[2]) .. M2 .. "
         "string.char(98 + u % 8, 98 + math.floor(u / 8), g[3]) end "
         "keep = {} for _, g in ipairs(groups) do for u = 0, 59 do keep[#keep + 1] = text(g, u) "
         "if #keep % 4 == 0 then Wait(0) end end end "
         "local a, b = P .. string.char(groups[1][1]) .. M1 .. string.char(groups[1][2]) .. M2, "
         "string.char(98, 98, groups[1][3]) while true do local x = a .. b end";
}

TEST_F(LevelHostile, RunawayWorkIsStoppedWithinItsFrame) {
  const HostileRow rows[] = {
      {"long texts compared", kTwoLongTexts + "while true do local c = a < b end", "", kStopped},
      {"long texts joined into one that exists", kTwoLongTexts + "local c = a .. b while true do local d = a .. b end", "",
       kStopped},
      {"long texts joined in a thread", "Wait(0) " + kTwoLongTexts + "local c = b .. a while true do local d = b .. a end",
       "", kStopped},
      {"collections without end", "while true do collectgarbage() end", "", kStopped},
      {"collection steps without end", "while true do collectgarbage('step') end", "", kStopped},
      {"the largest index of an emptied table", kEmptiedTable + "while true do table.maxn(t) table.maxn(h) end", "",
       kStopped},
      {"next over an emptied table", kEmptiedTable + "while true do next(t) next(h) end", "", kStopped},
      {"pairs over an emptied table", kEmptiedTable + "while true do for k in pairs(h) do end end", "", kStopped},
      {"keys sharing one hash", kSharedHashKeys + "while true do i = i + 1 t[key(i)] = i local v = t[key(1)] end",
       "", "texts sharing one hash", true},
      {"keys sharing one hash, a few a frame",
       kSharedHashKeys + "while true do for k = 1, 20 do i = i + 1 t[key(i)] = i end Wait(0) end", "",
       "texts sharing one hash", true},
      {"an insert far past the end", "local t = {1, 2, 3} table.insert(t, 2^31, 0)", "", "table.insert: position"},
      {"an insert far before the start", "local t = {1, 2, 3} table.insert(t, -1e8, 0)", "", "table.insert: position"},
      {"a long elseif chain compiled",
       "loadstring('local x = 0 if x == 1 then x = 2 ' .. string.rep('elseif x == 1 then x = 2 ', 20000) .. 'end')",
       "", kStopped},
      {"a long or chain compiled", "loadstring('return x' .. string.rep(' or x', 20000))", "", kStopped},
      {"a chain compiled from a reader",
       "local n = 0 load(function() n = n + 1 if n == 1 then return 'return x' end if n < 20000 then return ' or x' end end)",
       "", kStopped},
      {"short chains compiled again and again",
       "local s = 'return x' .. string.rep(' and x', 500) while true do loadstring(s) end", "", kStopped},
      {"a chunk over the size limit", "assert(loadstring(string.rep(' ', 2^20 + 1)))", "", "over the limit"},
      {"bricks made without end", "local i = 0 while true do i = i + 1 g_Level.CreateBrick('n' .. i, 'slab', 10, 10) end",
       "", ""},
      {"bricks looked up without end",
       "while true do g_Level.GetBrick('b199') g_Level.GetBrickTest('b199') g_Level.IsBrickExists('b199') end", "",
       kStopped},
      {"bricks counted without end", "while true do g_Level.EnumNeedToWinBricks() end", "", kStopped},
      {"bricks walked without end", "while true do g_Level.GetBricks() g_Level.GetAllBricks() end", "", kStopped},
      {"a long handle list turned without end",
       "local l = SafeBrickVectorT(2^18) local h = g_Level.GetBrick('b5') while true do l.reverse() l.remove(h) end", "", kStopped},
      {"a failing bound call in a loop", "while true do g_Level.GetBrick('none') end", "",
       "Trying to use destroyed or invalid brick!"},
      {"a failing call in a loop after a report", "Error('first') while true do pcall(error, 'x') end", "", "first"},
      {"a destroy hook that never ends", "g_Level.GetBrick('b0').SetDead(true)", "while true do end", kStopped},
      // With a short frame time, so that a walk of the whole bucket between two checks shows.
      {"long texts sharing one bucket", TextsSharingOneBucket(), "", kStopped, false, 380, nullptr, 5},
  };
  // The same start and frames with a script that does nothing, for the cost of the level itself.
  const Costs plain = Run("Wait(0)", "", 3);
  const double plainFrame = *std::max_element(plain.frames.begin(), plain.frames.end());
  level.reset();
  Reports();
  for (const HostileRow& row : rows) {
    SCOPED_TRACE(row.name);
    const FrameTimeSetting frameTime(row.frameTime);
    const double limit = LevelScriptFrameTime() * kFrameFactor;
    const Costs costs = Run(row.script, row.destroy, row.frames);
    EXPECT_LT(costs.start, plain.start + limit) << "the start";
    for (std::size_t frame = 0; frame < costs.frames.size(); ++frame)
      EXPECT_LT(costs.frames[frame], plainFrame + limit) << "frame " << frame;
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports[0] + " / " + reports.back());
    EXPECT_NE(reports[0].find(row.report), std::string::npos) << reports[0];
    // The level goes on and runs scripts in the next frame (none, once they are stopped for good,
    // and without a second report).
    level->UpdateAll();
    EXPECT_EQ(Eval("1 + 1"), row.forGood ? "<none>" : "2");
    EXPECT_EQ(Eval("g_Level.EnumBricks() > 0"), row.forGood ? "<none>" : "true");
    EXPECT_TRUE(Reports().empty());
    EXPECT_LE(Host().GetMemoryUsed(), wz::lua::CLua::kSandboxMemoryLimit);
    level.reset();
  }
}

// What a script keeps growing across frames counts against its memory cap: the cap stops it once,
// the state and what it made outside never hold much more than the cap, and the level goes on.
TEST_F(LevelHostile, GrowthIsCountedAgainstTheCap) {
  const HostileRow rows[] = {
      {"a brick union grown", "keep = g_Level.PrivateGetBrickUnion('u') "
                              "while true do keep.insert(keep._end(), 10000, keep.front()) Wait(0) end", "", ""},
      {"bonuses made and kept", "keep = {} while true do for k = 1, 100 do keep[#keep + 1] = CBonus('none', "
                                "wz.misc.FloatVector(1, 2), 1, false) end Wait(0) end", "", ""},
      // Each holds a copy of the level's list of 200 bricks.
      {"cursors kept", "keep = {} while true do for k = 1, 1000 do keep[#keep + 1] = g_Level.GetBricks() end Wait(0) end",
       "", ""},
      {"brick iterators kept",
       "keep = {} while true do for k = 1, 1000 do keep[#keep + 1] = g_Level.GetAllBricks() end Wait(0) end", "", ""},
  };
  for (const HostileRow& row : rows) {
    SCOPED_TRACE(row.name);
    Start(row.script, row.destroy);
    std::size_t most = 0;
    for (int frame = 0; frame < 300; ++frame) {
      level->UpdateAll();
      most = std::max(most, Host().GetMemoryUsed() + Host().GetForeignMemoryUsed());
    }
    EXPECT_LE(most, wz::lua::CLua::kSandboxMemoryLimit + (std::size_t(8) << 20));
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    // The memory cap, or a container's own bound on its count.
    EXPECT_TRUE(reports[0].find("memory over its limit") != std::string::npos ||
                reports[0].find("above the limit") != std::string::npos)
        << reports[0];
    // What the script kept is dropped without a script (the state is full); then it runs again.
    lua_pushnil(Host().GetLuaState());
    lua_setglobal(Host().GetLuaState(), "keep");
    lua_gc(Host().GetLuaState(), LUA_GCCOLLECT, 0);
    EXPECT_LT(Host().GetMemoryUsed() + Host().GetForeignMemoryUsed(), std::size_t(16) << 20);
    EXPECT_EQ(Eval("1 + 1"), "2");
    level.reset();
  }
  // Bricks a script makes count while the level keeps them, and no longer once it has let them go.
  Start("");
  const std::size_t before = Host().GetForeignMemoryUsed();
  EXPECT_EQ(Eval("(function() for k = 1, 300 do g_Level.CreateBrick('n' .. k, 'slab', 10, 10) end "
                 "return g_Level.EnumBricks() end)()"),
            "500");
  EXPECT_GE(Host().GetForeignMemoryUsed(), before + 300 * sizeof(CBrick));
  EXPECT_EQ(Eval("(function() for k = 1, 300 do g_Level.GetBrick('n' .. k).SetDead(true) end return 0 end)()"), "0");
  for (int frame = 0; frame < 10; ++frame) level->UpdateAll();
  EXPECT_EQ(level->EnumBricks(), 200u);
  EXPECT_EQ(Host().GetForeignMemoryUsed(), before);
  EXPECT_TRUE(Reports().empty());
  level.reset();
  // A brick's id counts with it (as the brick keeps it and as the text its handles share), and
  // handles on it hold no copy of their own.
  Start("");
  const std::size_t beforeId = Host().GetForeignMemoryUsed();
  EXPECT_EQ(Eval("(function() local id = string.rep('i', 2^16) g_Level.CreateBrick(id, 'slab', 10, 10) "
                 "handles = {} for k = 1, 20 do handles[k] = g_Level.GetBrick(id) end return #handles end)()"),
            "20");
  EXPECT_GE(Host().GetForeignMemoryUsed(), beforeId + (std::size_t(1) << 16) * (sizeof(wchar_t) + 1));
  EXPECT_LT(Host().GetForeignMemoryUsed(), beforeId + (std::size_t(1) << 16) * 2 * (sizeof(wchar_t) + 1) + 8192);
  EXPECT_TRUE(Reports().empty());
  level.reset();
  // Joints a script makes count while they last; made without end they meet the cap.
  Start("");
  const std::size_t beforeJoints = Host().GetForeignMemoryUsed();
  EXPECT_EQ(Eval("(function() local a = g_Level.CreateBrick('j1', 'loose', 100, 300) "
                 "local b = g_Level.CreateBrick('j2', 'loose', 160, 300) for k = 1, 100 do a.ConnectFixed(b) end "
                 "return a.IsExists() end)()"),
            "true");
  EXPECT_GE(Host().GetForeignMemoryUsed(), beforeJoints + 100 * 4096);
  EXPECT_EQ(Eval("(function() joiner = function() local a, b = g_Level.GetBrick('j1'), g_Level.GetBrick('j2') "
                 "while true do for k = 1, 200 do a.Connect(b) a.ConnectFixed(b) end Wait(0) end end "
                 "CreateScript('joiner') return 0 end)()"),
            "0");
  std::size_t most = 0;
  for (int frame = 0; frame < 100 && Reports().empty(); ++frame) {
    level->UpdateAll();
    most = std::max(most, Host().GetMemoryUsed() + Host().GetForeignMemoryUsed());
  }
  EXPECT_GT(most, wz::lua::CLua::kSandboxMemoryLimit - (std::size_t(1) << 20));
  EXPECT_LE(most, wz::lua::CLua::kSandboxMemoryLimit);
  // Joints and signs go with the bricks (killed by the game: the script's memory is full).
  for (const wchar_t* id : {L"j1", L"j2"}) level->FindBrick(id)->SetDead(true);
  for (int frame = 0; frame < 10; ++frame) level->UpdateAll();
  lua_gc(Host().GetLuaState(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(Host().GetForeignMemoryUsed(), beforeJoints);
  level.reset();
  Reports();
  // Scripted motions and phasing replace their own kind: however often a thread starts them, a
  // brick holds one of each.
  Start("Wait(0) local b = g_Level.GetBrick('b1') for k = 1, 1000 do b.MoveTo(1, 1, 100) b.Rotate(1, 1, 1, 100) "
        "b.AddPhasing(1, 1, 1, 1) b.ApplyForceOverTime(1, 0, 10, 100) end");
  level->UpdateAll();
  EXPECT_EQ(level->FindBrick(L"b1")->GetEffects().size(), 4u);
  EXPECT_TRUE(Reports().empty());
  level.reset();
  // The union list is the script's own: two calls give two lists, and growing one changes neither
  // the other nor the level's union.
  Start("");
  EXPECT_EQ(Eval("(function() local a = g_Level.PrivateGetBrickUnion('u') a.push_back(a.front()) "
                 "return a.size() .. ' ' .. g_Level.PrivateGetBrickUnion('u').size() end)()"),
            "201 200");
}

// The level holds each brick, ball and bonus once: a script that adds one already in the level,
// or one the level has swept out, is refused (reported once a frame), and nothing is added, so
// that no loop of such calls grows the level's lists or runs an object's end again.
TEST_F(LevelHostile, ObjectsAreInTheLevelOnce) {
  const struct {
    const char* name;
    const char* script;
    const char* report;
    const char* counts;
    const char* expected;
  } rows[] = {
      {"a brick already in the level", "Wait(0) g_Level.AddBrick(g_Level.GetBrickTest('b1'))",
       "AddBrick: the object is already in the level", "g_Level.EnumBricks()", "200"},
      {"a brick added again and again", "Wait(0) for k = 1, 10000 do g_Level.AddBrick(g_Level.GetBrickTest('b1')) end",
       "AddBrick: the object is already in the level", "g_Level.EnumBricks()", "200"},
      {"a brick made by the script", "Wait(0) g_Level.AddBrick(__cast(g_Level.CreateBrick('n', 'slab', 5, 5), CBrick))",
       "AddBrick: the object is already in the level", "g_Level.EnumBricks()", "201"},
      {"a brick swept out", "kept = g_Level.GetBrickTest('b0') kept.SetDead(true) Wait(1) g_Level.AddBrick(kept)",
       "AddBrick: the object is dead", "g_Level.EnumBricks() .. ' ' .. ends", "199 1"},
      {"a ball already in the level", "Wait(0) g_Level.AddBall(g_Level.GetBalls().Get())",
       "AddBall: the object is already in the level", "g_Level.EnumBalls()", "1"},
      {"a dead bonus", "Wait(0) g_Level.AddBonus(CBonus('none', wz.misc.FloatVector(1, 2), 1, false))",
       "AddBonus: the object is dead", "g_Level.EnumBonuses()", "0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Start(std::string("ends = 0 ") + row.script, "ends = ends + 1");
    level->AddBall(CBallPtrT(new CBall(nullptr)));
    for (int frame = 0; frame < 12; ++frame) level->UpdateAll();
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports[0] + " / " + reports.back());
    EXPECT_NE(reports[0].find(row.report), std::string::npos) << reports[0];
    EXPECT_EQ(Eval(row.counts), row.expected);
    level.reset();
  }
}

// Objects a script keeps past their end: every use afterwards is a Lua error of the script,
// never a touch of freed memory (the sanitizers watch), and the level goes on.
TEST_F(LevelHostile, KeptObjectsEndAsErrors) {
  const HostileRow rows[] = {
      {"the board kept after it is removed", "Wait(0) board = g_Level.GetBoard() board.SetDead(true) Wait(1) board.SetAlpha(0.5)",
       "", "destroyed"},
      {"the board kept after a life is lost", "Wait(0) board = g_Level.GetBoard() Wait(4) board.SetAlpha(0.5)", "", "destroyed",
       false, 3, &LoseALife},
      {"a brick cast from a handle", "brick = __cast(g_Level.GetBrick('b1'), CBrick) brick.SetDead(true) Wait(1) "
                                     "brick.SetHp(3)", "", "destroyed"},
      {"a brick cast from the all-bricks iterator",
       "brick = __cast(g_Level.GetAllBricks(), 'CBrick') brick.SetDead(true) Wait(6) brick.GetHp()", "", "destroyed"},
      {"a brick's colour kept", "local brick = __cast(g_Level.GetBrick('b1'), CBrick) colour = brick.GetColor() "
                                "brick.SetDead(true) Wait(6) local r = colour.Red", "", "destroyed"},
      {"a brick as a level object", "local object = __cast(__cast(g_Level.GetBrick('b1'), CBrick), 'CLevelObject') "
                                    "object.SetDead(true) Wait(6) object.IsDead()", "", "destroyed"},
  };
  for (const HostileRow& row : rows) {
    SCOPED_TRACE(row.name);
    Start(row.script, row.destroy);
    for (int frame = 0; frame < 12; ++frame) {
      level->UpdateAll();
      if (frame == 1 && row.event) row.event(*level);
      lua_gc(Host().GetLuaState(), LUA_GCCOLLECT, 0);
    }
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(row.report), std::string::npos) << reports[0];
    EXPECT_EQ(Eval("1 + 1"), "2");
    level.reset();
  }
  // Counted pointers keep their object: a cursor's brick and a looked-up brick stay usable after
  // the level has let them go.
  Start("first = g_Level.GetBricks().Get() test = g_Level.GetBrickTest('b2') first.SetDead(true) test.SetDead(true) "
        "g_Level.GetBrick('b0').SetDead(true) Wait(6) got = first.GetHp() + test.GetHp() + kept.GetHp()",
        "kept = self");
  for (int frame = 0; frame < 10; ++frame) {
    level->UpdateAll();
    lua_gc(Host().GetLuaState(), LUA_GCCOLLECT, 0);
  }
  EXPECT_EQ(level->EnumBricks(), 197u);
  EXPECT_EQ(Eval("got"), "3");
  EXPECT_TRUE(Reports().empty());
}

// A back-reference to a position capture never matches, as in Lua 5.1, and costs nothing.
TEST_F(LevelHostile, ABackReferenceToAPositionCaptureFails) {
  Start("");
  for (const char* call : {"string.find('abc', '()%1')", "string.match('aaa', '()a%1')", "string.gsub('abc', '()%1', 'x')"}) {
    wz::lua::CLua full(L"", false);
    lua_State* F = full.GetLuaState();
    ASSERT_TRUE(full.Run(std::string("result = tostring(") + call + ")"));
    lua_getglobal(F, "result");
    const std::string expected = lua_tostring(F, -1);
    EXPECT_EQ(Eval(call), expected) << call;
  }
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
}  // namespace q5::test
