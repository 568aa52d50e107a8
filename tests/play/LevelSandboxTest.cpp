// Hostile level scripts through the real level start (the host set up as the program sets it
// up): what a level state holds and refuses, the one budget per frame that all of its threads
// share, the work done inside single library calls, and its capped memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bindings/framework/FrameworkBindings.h"
#include "framework/base/TextConv.h"
#include "game/data/LevelRecords.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/PhysicsReport.h"
#include "game/play/Level.h"
#include "game/play/LevelScriptInterface.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"
#include "tests/play/ScriptLevelRecord.h"

namespace q5::test {
namespace {

// A level named "Sandbox" started as the program starts one (in the editor's play test, so that
// its reports are recorded as boxes): the framework's tables offered to its host through the
// program's setup, a level script and one brick "b" with a destroy hook.
class LevelSandbox : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::window::SetMessageBoxRecording(true);
    wz::window::TakeRecordedMessageBoxes();
    scripts = std::make_unique<ScriptFolder>();
  }
  void TearDown() override {
    level.reset();
    scripts.reset();
    wz::window::TakeRecordedMessageBoxes();
    ObjectScene::TearDown();
  }
  void Start(const std::string& script, const std::string& destroy = std::string()) {
    auto record = std::make_unique<le::CLevelData>();
    std::string xml = "<?xml version=\"1.0\"?><level script=\"" + XmlAttributeText(script) + "\"><layer>";
    xml += "<brick id=\"b\" pos=\"100 100\" size=\"50 20\" ps=\"4\" hp=\"1\" script2=\"" + XmlAttributeText(destroy) + "\"/>";
    xml += "</layer></level>";
    ASSERT_TRUE(record->LoadContent(xml.data(), xml.size()));
    record->SetName(L"Sandbox");
    level = std::make_unique<CLevel>(player, true);
    Init(*record);
  }
  // Starts the level of the record, the framework's tables offered; on a clock that stands still
  // for the time limit when `stillClock` is set, so that only the budget and the cap decide, or on
  // one that the host's looks move when `lookClock` is set.
  void Init(const le::CLevelData& record) {
    void (*const framework)(sbind::CHost&) = &wz::bindings::RegisterFrameworkBindings;
    SetLevelHostSetup(stillClock ? &FrameworkOnAStillClock : lookClock ? &FrameworkOnTheLookClock : framework);
    level->Init(record, makers);
    SetLevelHostSetup(nullptr);
  }
  static std::int64_t StillClock() { return 0; }
  static void FrameworkOnAStillClock(sbind::CHost& host) {
    wz::bindings::RegisterFrameworkBindings(host);
    wz::lua::CLua::Clock clock;
    clock.monotonic = &StillClock;
    clock.cpu = &StillClock;
    dynamic_cast<wz::lua::CLua&>(host).SetClock(clock);
  }
  // The test's clock moved kLookNs by every look of the host at it: a look comes after at most a
  // slice of instructions or a few thousand steps of charged work, so a frame's scripts look at
  // most as often as its limit holds kLookNs, and are stopped at the look after; the looks, not
  // the machine's speed, bound a frame.
  static constexpr std::int64_t kLookNs = 1000000;
  static std::int64_t LookClock() { return s_ClockNs += kLookNs; }
  static void FrameworkOnTheLookClock(sbind::CHost& host) {
    wz::bindings::RegisterFrameworkBindings(host);
    wz::lua::CLua::Clock clock;
    clock.monotonic = &LookClock;
    clock.cpu = &LookClock;
    dynamic_cast<wz::lua::CLua&>(host).SetClock(clock);
  }
  static std::int64_t Looks() { return s_ClockNs / kLookNs; }
  // The looks a frame's limit allows: its time, once more for the threads after a stopped one,
  // and the few of the level's own runs.
  static std::int64_t FrameLooks() {
    return 2 * (static_cast<std::int64_t>(LevelScriptFrameTime() * 1e6) / kLookNs + 1) + 8;
  }
  static inline std::int64_t s_ClockNs = 0;
  bool stillClock = false;
  bool lookClock = false;
  wz::lua::CLua& Host() { return *level->GetLua(); }
  // The value of an expression in the level state, as tostring gives it; "error: <text>" when it
  // raised one.
  std::string Eval(const std::string& expression) {
    // A budget period of its own, as the next frame would be.
    Host().StartBudgetPeriod();
    lua_pushnil(Host().GetLuaState());
    lua_setglobal(Host().GetLuaState(), "sandbox_result");
    Host().Run("local ok, value = pcall(function() return " + expression +
                   " end) sandbox_result = ok and tostring(value) or ('error: ' .. tostring(value))",
               "eval");
    lua_State* L = Host().GetLuaState();
    lua_getglobal(L, "sandbox_result");
    const std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
    lua_pop(L, 1);
    return value;
  }
  // What an expression gives in a full Lua state without limits and in the level state: every
  // value it returns, or false and its error, joined by "|".
  std::pair<std::string, std::string> AnswersOfBoth(wz::lua::CLua& full, const std::string& expression) {
    const std::string code = "local r = {pcall(function() return " + expression +
                             " end)} for i = 1, #r do r[i] = tostring(r[i]) end result = table.concat(r, '|')";
    std::string values[2];
    wz::lua::CLua* hosts[2] = {&full, &Host()};
    Host().StartBudgetPeriod();
    for (int i = 0; i < 2; ++i) {
      lua_pushnil(hosts[i]->GetLuaState());
      lua_setglobal(hosts[i]->GetLuaState(), "result");
      EXPECT_TRUE(hosts[i]->Run(code, "match"));
      lua_getglobal(hosts[i]->GetLuaState(), "result");
      values[i] = lua_tostring(hosts[i]->GetLuaState(), -1);
      lua_pop(hosts[i]->GetLuaState(), 1);
    }
    return {values[0], values[1]};
  }
  std::vector<std::string> Reports() {
    std::vector<std::string> texts;
    for (const auto& box : wz::window::TakeRecordedMessageBoxes()) texts.push_back(wz::misc::WideToAnsi(box.text));
    return texts;
  }

  CPlayer player;
  NoObjectMakers makers;
  std::unique_ptr<ScriptFolder> scripts;
  std::unique_ptr<CLevel> level;
};

// Names that reach files, the network, the application, other hosts or raw memory.
const char* const kForbidden[] = {
    "io", "lfs", "debug", "os.execute", "os.remove", "os.rename", "os.exit", "os.getenv", "os.tmpname",
    "package.loadlib", "package.preload", "newproxy", "getfenv", "setfenv", "gcinfo", "string.dump",
    "__cast_unsafe", "___SBIND_HOST_PTR", "__SBIND_LUAOPERATORCLOSURESSTORAGE", "wz.lua", "wz.core",
    "wz.gui", "wz.sound", "wz.misc.CXmlWriter", "wz.misc.CXmlElement", "wz.misc.WriteFile", "wz.misc.ShDeleteFile",
    "wz.misc.CalcFileCRC", "wz.misc.CheckExistPath", "wz.misc.GetCurrentDirectory", "wz.misc.SetCurrentDirectory",
    "wz.misc.CStringTable", "wz.misc.g_StringTable", "wz.misc.CFileWatcher", "wz.misc.Compress",
    "wz.misc.Uncompress", "wz.misc.SetNamedFullAccess", "wz.misc.MessageBox", "wz.misc.ShowColorDialog",
    "wz.misc.GetProxySettings", "wz.graphics.CTexture", "wz.graphics.CRenderer", "wz.graphics.LoadParticles",
    "wz.graphics.CImage", "wz.graphics.CSurface", "wz.graphics.CFont",
    // The game's own tables: campaigns, profiles, options and records, which save files.
    "q5"};

TEST_F(LevelSandbox, ALevelStateHoldsOnlyItsAllowList) {
  Start("");
  for (const char* name : kForbidden) {
    SCOPED_TRACE(name);
    // Read through rawget, so that a missing table on the way gives nil rather than an error.
    std::string path = "_G";
    std::string rest = name;
    for (std::size_t dot; (dot = rest.find('.')) != std::string::npos; rest = rest.substr(dot + 1))
      path = "(type(" + path + ") == 'table' and rawget(" + path + ", '" + rest.substr(0, dot) + "') or nil)";
    EXPECT_EQ(Eval("type(" + path + ") == 'table' and rawget(" + path + ", '" + rest + "') or nil"), "nil");
  }
  // Every name of the allow-list that its library has is there, and what computes still works.
  for (const std::string& name : wz::lua::CLua::SandboxAllowList()) {
    if (name == "package.loaded") continue;
    EXPECT_NE(Eval("type(" + name + ")"), "nil") << name;
  }
  const struct {
    const char* expression;
    const char* expected;
  } works[] = {
      {"wz.misc.FloatVector(3, 4).X + wz.misc.CalculateFloatVectorModule(wz.misc.FloatVector(3, 4))", "8"},
      {"wz.graphics.Color(1, 2, 3, 4) ~= nil", "true"},
      {"std.floor(2.5) + std.sqrt(16)", "6"},
      {"std.string('abc').length()", "3"},
      {"string.format('%d-%s', 7, ('x'):rep(3))", "7-xxx"},
      {"select(2, string.find('key = value', '(%w+)%s*=%s*(%w+)'))", "11"},
      {"string.gsub('hello world', 'o', '0')", "hell0 w0rld"},
      {"table.concat({1, 2, 3}, ',')", "1,2,3"},
      {"type(os.time()) .. type(os.date('%Y'))", "numberstring"},
      {"g_Level.EnumBricks()", "1"},
      {"type(g_Level.GetBrickTest)", "function"},
  };
  for (const auto& c : works) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
  EXPECT_TRUE(IsLevelFrameworkName("wz.misc.FloatVector"));
  EXPECT_FALSE(IsLevelFrameworkName("wz.misc.CXmlWriter"));
  EXPECT_FALSE(IsLevelFrameworkName("wz.misc."));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(LevelSandbox, EscapesAreRefused) {
  Start("");
  // A binary chunk made where dumping is allowed.
  wz::lua::CLua full(L"", false);
  ASSERT_TRUE(full.Run("chunk = string.dump(function() return 42 end)"));
  lua_getglobal(full.GetLuaState(), "chunk");
  std::size_t size = 0;
  const char* bytes = lua_tolstring(full.GetLuaState(), -1, &size);
  const std::string chunk(bytes, size);
  lua_pushlstring(Host().GetLuaState(), chunk.data(), chunk.size());
  lua_setglobal(Host().GetLuaState(), "chunk");
  std::ofstream("scripts/binary.lua", std::ios::binary) << chunk;
  const struct {
    const char* name;
    const char* expression;
    const char* expected;  // a part of the result
  } cases[] = {
      {"loadstring of a binary chunk", "select(2, loadstring(chunk))", "binary chunks are not loaded"},
      {"load of a binary chunk", "select(2, load(function() local c = chunk chunk = nil return c end))",
       "binary chunks are not loaded"},
      {"dofile of a binary file", "dofile('scripts/binary.lua')", "binary chunks are not loaded"},
      {"loadfile of a binary file", "loadfile('scripts/binary.lua')", "binary chunks are not loaded"},
      {"text still loads", "loadstring('return 6 * 7')()", "42"},
      {"the raw cast", "__cast_unsafe(wz.misc.FloatVector(1, 2), 'CBrick').SetHp(77)", "error: "},
      {"a cast to a class the state lacks (refused with a report)", "__cast(g_Level, 'wz.lua.CLua')", "nil"},
      {"a bound object's metatable", "getmetatable(wz.misc.FloatVector(1, 2))", "false"},
      {"the level's metatable", "getmetatable(g_Level)", "false"},
      {"a finalizer replaced", "(function() getmetatable(g_Level).__gc = function() end end)()", "error: "},
      {"the strings' metatable", "getmetatable('')", "false"},
      {"the collector stopped", "collectgarbage('stop')", "not allowed"},
      {"a settings file read", "wz.core.CSettings().LoadXml('/etc/passwd')", "error: "},
      {"a file written", "wz.misc.CXmlWriter(false).SaveToFile('/tmp/x')", "error: "},
      {"a download", "wz.gui.CreateHTTPClient('x', false)", "error: "},
      {"the application", "wz.core.g_Application.GetMainWindow()", "error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = Eval(c.expression);
    EXPECT_NE(result.find(c.expected), std::string::npos) << result;
  }
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("can't target generic class for wz.lua.CLua"), std::string::npos) << reports[0];
  EXPECT_EQ(Eval("g_Level.EnumBricks()"), "1");
}

// Each case runs a hostile script as the level script or as the brick's destroy hook and counts
// the looks at the clock of the start and the first frames: each is stopped within them, with its
// report.
TEST_F(LevelSandbox, OneBudgetPerFrameStopsEveryRunaway) {
  const struct {
    const char* name;
    std::string script;
    std::string destroy;
  } cases[] = {
      {"nested coroutines",
       "local function deep(n) if n == 0 then while true do end end "
       "local c = coroutine.create(function() while true do deep(n - 1) end end) "
       "while true do coroutine.resume(c) end end deep(20)",
       ""},
      {"wrapped threads each with little work",
       "while true do coroutine.wrap(function() for i = 1, 900 do end end)() end", ""},
      {"three hundred threads",
       "for i = 1, 300 do CreateScript('spin') end",
       ""},
      {"a backtracking pattern", "string.find(string.rep('a', 28), string.rep('a*', 10) .. 'b')", ""},
      {"backtracking in gsub", "string.gsub(string.rep('a', 40), string.rep('a-', 12) .. 'b', '')", ""},
      {"a pattern in a loop", "local s = string.rep('ab', 5000) while true do s:find('b', 1, true) s:match('.-x') end",
       ""},
      {"inserts at the front of a long table",
       "local t = {} for i = 1, 100000 do t[i] = i end while true do table.insert(t, 1, 0) table.remove(t, 1) end",
       ""},
      {"sorting again and again",
       "local t = {} for i = 1, 100000 do t[i] = -i end while true do table.sort(t) end", ""},
      {"long texts joined in a loop",
       "local s = string.rep('x', 3000000) while true do local t = s .. 'y' end", ""},
      {"upper case of a long text", "local s = string.rep('x', 3000000) while true do s:upper() end", ""},
      {"a long text compiled again and again",
       "local s = 'return ' .. string.rep('1 + ', 200000) .. '1' while true do loadstring(s) end", ""},
      {"a long date format", "local f = string.rep('%Y', 500000) while true do os.date(f) end", ""},
      {"a destroy hook and the level's thread in one frame",
       "Wait(0) for i = 1, 700000 do end", "for i = 1, 700000 do end"},
  };
  lookClock = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wz::window::TakeRecordedMessageBoxes();
    const std::int64_t start = Looks();
    Start("function spin() while true do Wait(0) for i = 1, 100000 do end end end " + c.script, c.destroy);
    for (CBrickPtrT brick : level->GetBricks()) brick->SetDead(true);
    for (int frame = 0; frame < 3; ++frame) level->UpdateAll();
    // The start has an allowance of its own, as many frames' time.
    EXPECT_LE(Looks() - start, (kLevelScriptStartFrames + 3) * FrameLooks()) << "a start and three frames";
    const std::vector<std::string> reports = Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports[0].find("Level \"Sandbox\""), std::string::npos) << reports[0];
    // Stopped by the instructions or the processor time of its frame, whichever is spent first.
    EXPECT_TRUE(reports[0].find("over its budget of " + std::to_string(kLevelScriptInstructionBudget)) !=
                    std::string::npos ||
                reports[0].find("over its time of ") != std::string::npos)
        << reports[0];
    EXPECT_LE(reports.size(), 4u) << "at most one report for the start and each frame";
    // The level goes on.
    EXPECT_EQ(Eval("1 + 1"), "2");
  }
}

TEST_F(LevelSandbox, EachFrameHasTheWholeBudget) {
  const int loops = kLevelScriptInstructionBudget / 6;
  const std::string pass = "for i = 1, " + std::to_string(loops) + " do n = i end ";
  // A third of the budget at the start, and two thirds in each of two frames.
  Start(pass + "Wait(0) " + pass + pass + "Wait(0) " + pass + pass + "done = true");
  for (int frame = 0; frame < 3; ++frame) level->UpdateAll();
  EXPECT_EQ(Eval("done"), "true");
  EXPECT_TRUE(Reports().empty());
}

// A level with a hundred times the hooks of a demo level: defining them at the start and running
// them all in one frame fits in the budget.
TEST_F(LevelSandbox, ThousandsOfShortHooksFitInAFrame) {
  const int bricks = 2000;
  auto record = std::make_unique<le::CLevelData>();
  std::string xml = "<?xml version=\"1.0\"?><level script=\"\"><layer>";
  for (int i = 0; i < bricks; ++i)
    xml += "<brick id=\"b" + std::to_string(i) + "\" pos=\"" + std::to_string(10 + (i % 40) * 19) + " " +
           std::to_string(10 + (i / 40) * 11) + "\" size=\"18 10\" ps=\"4\" hp=\"1\" script2=\"hooks = (hooks or 0) + 1\"/>";
  xml += "</layer></level>";
  ASSERT_TRUE(record->LoadContent(xml.data(), xml.size()));
  record->SetName(L"Sandbox");
  level = std::make_unique<CLevel>(player, true);
  // What fits is decided by the budget alone, not by the machine's speed.
  stillClock = true;
  Init(*record);
  ASSERT_EQ(level->EnumBricks(), bricks);
  for (CBrickPtrT brick : level->GetBricks()) brick->SetDead(true);
  level->UpdateAll();
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(Eval("hooks"), std::to_string(bricks));
}

// Memory kept across frames grows until the cap: the allocation fails as a Lua error, reported
// once, the level goes on, and the state never holds more than its cap.
TEST_F(LevelSandbox, MemoryIsCapped) {
  // The cap decides, not the time a frame of copying takes on the machine.
  stillClock = true;
  Start("keep = {} while true do keep[#keep + 1] = string.rep('m', 4000000) .. #keep Wait(0) end");
  std::size_t most = 0;
  for (int frame = 0; frame < 40; ++frame) {
    level->UpdateAll();
    most = std::max(most, Host().GetMemoryUsed());
  }
  EXPECT_LE(most, wz::lua::CLua::kSandboxMemoryLimit);
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("memory over its limit"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("Level \"Sandbox\""), std::string::npos) << reports[0];
  // Dropping what it kept lets the state work again.
  EXPECT_EQ(Eval("(function() keep = nil collectgarbage() return #string.rep('z', 1000) end)()"), "1000");
  EXPECT_LT(Host().GetMemoryUsed(), std::size_t(8) << 20);
  const struct {
    const char* name;
    const char* expression;
  } refused[] = {
      {"a huge repeat", "string.rep('x', 100 * 2^20)"},
      {"an empty text repeated without end", "string.rep('', 2^31)"},
      {"a huge repeat of a long text", "string.rep(string.rep('x', 1000), 2^31)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Eval(c.expression).rfind("error: ", 0), 0u);
    EXPECT_LE(Host().GetMemoryUsed(), wz::lua::CLua::kSandboxMemoryLimit);
  }
}

// Texts and lists that the scripts' objects hold outside the state count against the same cap:
// kept across frames, however they are made, they are refused once it is reached; collected, they
// count no more.
TEST_F(LevelSandbox, ObjectsOutsideTheStateCountAgainstItsCap) {
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"handle lists made with a count", "keep[#keep + 1] = SafeBrickVectorT(2^20)"},
      // Half the largest count: the swap counts the list again, and both fit one frame's budget.
      {"handle lists filled through a swap",
       "local full = SafeBrickVectorT(2^19) local empty = SafeBrickVectorT() full.swap(empty) "
       "keep[#keep + 1] = empty keep[#keep + 1] = full"},
      {"texts doubled", "local s = std.string('x') for i = 1, 23 do s.append(s) end keep[#keep + 1] = s"},
      {"copies of one text",
       "if not base then base = std.string('x') for i = 1, 23 do base.append(base) end end "
       "keep[#keep + 1] = std.string(base)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(std::string("keep = {} while true do ") + c.script + " Wait(0) end");
    std::size_t most = 0;
    for (int frame = 0; frame < 30; ++frame) {
      level->UpdateAll();
      most = std::max(most, Host().GetMemoryUsed() + Host().GetForeignMemoryUsed());
    }
    // One object may pass the cap before its growth is refused.
    EXPECT_LE(most, wz::lua::CLua::kSandboxMemoryLimit + (std::size_t(64) << 20));
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("memory over its limit"), std::string::npos) << reports[0];
    // What the script kept is dropped without a script: the state is full.
    lua_State* L = Host().GetLuaState();
    for (const char* name : {"keep", "base"}) {
      lua_pushnil(L);
      lua_setglobal(L, name);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(Host().GetForeignMemoryUsed(), std::size_t(1) << 20);
    EXPECT_EQ(Eval("#string.rep('z', 1000)"), "1000");
    level.reset();
  }
  Start("");
  // Counts a string cannot hold are refused before anything is made.
  for (const char* refused : {"std.string('x').resize(-1, 'z')", "std.string('x').append(2^31, 'z')",
                              "std.string(2^25, 'z')", "std.string('x').reserve(-1)"}) {
    EXPECT_NE(Eval(refused).find("error: "), std::string::npos) << refused;
    EXPECT_LT(Host().GetForeignMemoryUsed(), std::size_t(1) << 20) << refused;
  }
  EXPECT_EQ(Eval("std.string(3, 'z').length()"), "3");
}

// The matcher's nesting is bounded: each "a?" that matches nests one call deeper, so 199 of them
// run and the 200th is one level past the bound, refused before it can run off the C stack.
TEST_F(LevelSandbox, APatternOneLevelPastTheMatchersBoundIsRefused) {
  Start("");
  EXPECT_EQ(Eval("#string.match(string.rep('a', 199), string.rep('a?', 199))"), "199");
  const std::string refused = Eval("string.match(string.rep('a', 200), string.rep('a?', 200))");
  EXPECT_EQ(refused.rfind("error: ", 0), 0u) << refused;
  EXPECT_NE(refused.find("pattern too complex"), std::string::npos) << refused;
  EXPECT_EQ(Eval("#string.match(string.rep('a', 200), string.rep('a?', 199))"), "199") << "the level goes on";
}

// The bounded matcher gives Lua's own results: the same calls on a full host and a level host.
TEST_F(LevelSandbox, PatternsMatchAsLuaDoes) {
  Start("");
  wz::lua::CLua full(L"", false);
  const char* const calls[] = {
      "string.find('hello world', 'o w')",
      "string.find('hello world', 'l+')",
      "string.find('hello', 'l', 1, true)",
      "string.find('hello', '', 10)",
      "string.find('hello', 'xyz', -2)",
      "string.find('a.b', '.', 1, true)",
      "string.match('key = value', '(%w+)%s*=%s*(%w+)')",
      "string.match('  trim  ', '^%s*(.-)%s*$')",
      "string.match('2024-01-02', '(%d+)-(%d+)-(%d+)')",
      "string.match('THE (quick) fox', '%((%a+)%)')",
      "string.match('f(a(b)c)d', '%b()')",
      "string.match('hello', '()ll()')",
      "string.match('THE quick', '%f[%a]%a+', 4)",
      "string.match('abcabc', '(a)(b)(c)%1%2%3')",
      "string.match('[x]', '[%[]x[]]')",
      "string.match('a-z', '[a%-z]+')",
      "string.match('x^y', '^x%^y$')",
      "string.match('aaa', 'a-b')",
      "string.match('aaab', 'a-b')",
      "string.match('', 'a?')",
      "string.match('\\0a', '%z(a)')",
      "select('#', string.gsub('abc', '', '-'))",
      "string.gsub('abc', '', '-')",
      "string.gsub('hello world', '(%w+)', '<%1>')",
      "string.gsub('hello world', '%w+', '%0 %0', 1)",
      "string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})",
      "string.gsub('abc', '%w', function(c) return c:upper() .. '.' end)",
      "string.gsub('abc', '^a', 'x')",
      "string.gsub('x = 1, y = 2', '(%w+) = (%w+)', '%2 = %1')",
      "(function() local r = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do r[#r + 1] = k .. v end "
      "return table.concat(r, ';') end)()",
      "(function() local r = {} for w in string.gmatch('one two  three', '%a*') do r[#r + 1] = '[' .. w .. ']' end "
      "return table.concat(r) end)()",
      "('hello'):find('l')",
  };
  const char* const errors[] = {
      "string.find('a', '%')",     "string.find('a', '[a')",  "string.find('a', '(a')",
      "string.match('a', 'a)')",   "string.find('a', '%1')",  "string.gsub('a', 'a', '%2')",
      "string.find('a', '%b')",    "string.find('a', '%fa')", "string.gsub('a', 'a', true)",
      "string.gsub('abc', '%w', {a = true})",
  };
  const auto both = [&](const std::string& expression) { return AnswersOfBoth(full, expression); };
  for (const char* call : calls) {
    const auto [lua, ours] = both(call);
    EXPECT_EQ(ours, lua) << call;
    EXPECT_EQ(ours.rfind("true", 0), 0u) << call;
  }
  for (const char* call : errors) {
    const auto [lua, ours] = both(call);
    EXPECT_EQ(ours.rfind("false|", 0), 0u) << call << ": " << ours;
    EXPECT_EQ(lua.rfind("false|", 0), 0u) << call << ": " << lua;
  }
  // Random patterns over random texts from a small alphabet: same results, or both an error.
  std::mt19937 random(7);
  const std::string atoms[] = {"a", "b", ".", "%a", "%d", "[ab]", "[^a]", "(", ")", "%1", "%b()", "%f[a]", "^", "$"};
  const std::string quantifiers[] = {"", "", "*", "+", "-", "?"};
  for (int i = 0; i < 400; ++i) {
    std::string pattern;
    const int atomCount = 1 + static_cast<int>(random() % 5);
    for (int a = 0; a < atomCount; ++a)
      pattern += atoms[random() % std::size(atoms)] + quantifiers[random() % std::size(quantifiers)];
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int c = 0; c < length; ++c) text += "ab1()"[random() % 5];
    const std::string quoted = "'" + text + "', '" + pattern + "'";
    for (const char* fn : {"string.find", "string.match", "string.gsub"}) {
      const std::string call = std::string(fn) + "(" + quoted + (std::string(fn) == "string.gsub" ? ", 'x'" : "") + ")";
      const auto [lua, ours] = both(call);
      if (lua.rfind("false|", 0) == 0) {
        EXPECT_EQ(ours.rfind("false|", 0), 0u) << call << ": " << ours << " / " << lua;
      } else {
        EXPECT_EQ(ours, lua) << call;
      }
    }
  }
  EXPECT_TRUE(Reports().empty());
}

// The library functions the level state pays for before they run give what Lua's own give, their
// errors included (which name the function as the script called it).
TEST_F(LevelSandbox, ChargedLibraryCallsAnswerAsLuaDoes) {
  Start("");
  wz::lua::CLua full(L"", false);
  const char* const calls[] = {
      "string.format('Brick %d: %5.1f %s', 7, 2.25, 'x')", "string.format('%d', 'x')", "string.format()",
      "string.rep('ab', 3, nil)", "string.rep()", "('ab'):rep()", "string.byte('abc', 1, 3)", "string.byte(nil)",
      "string.char(72, 105)", "string.char(-1)", "string.lower('AbC')", "string.upper({})", "string.reverse('abc')",
      "string.sub('hello', 2, -2)", "string.sub()", "('hello'):sub('x')", "table.concat({1, 2, 3}, ',')",
      "table.concat({{}})", "table.concat(1)", "table.remove({1, 2, 3})", "table.remove(nil)", "unpack({1, 2, 3})",
      "unpack(nil)", "tonumber('0x10')", "tonumber('z', 36)", "tonumber()", "tonumber('1', 99)", "os.date('!%Y', 0)",
      "os.date('!%Y', 'x')",
  };
  for (const char* call : calls) {
    const auto [lua, ours] = AnswersOfBoth(full, call);
    EXPECT_EQ(ours, lua) << call;
  }
  EXPECT_TRUE(Reports().empty());
}

// Random sequences of level-module and library calls with hostile values, through the real level
// start: nothing crashes, every frame stays within its limit's looks at the clock, the memory
// stays under the cap, and the level still runs scripts.
TEST_F(LevelSandbox, HostileCallSequencesFuzz) {
  const std::vector<std::string> values = {"nil", "true", "0", "-1", "2^31", "-2^31", "2^53", "1e38", "-1e38",
                                           "0/0", "1/0", "''", "'b'", "'none'", "string.rep('x', 1000)", "{}",
                                           "g_Level", "wz.misc.FloatVector(1, 2)", "function() end",
                                           "coroutine.create(function() end)"};
  const std::vector<std::string> calls = {
      "g_Level.GetBrickTest(%)", "g_Level.GetBrick(%)", "g_Level.IsBrickExists(%)", "g_Level.CreateBonus(%, %, %, %)",
      "g_Level.AddExplosion(%, %, %)", "g_Level.EnumBricks()", "g_Level.GetAllBricks()", "g_Level.SetComplete(%)",
      "g_Level.GetBrick('b').SetHp(%)", "g_Level.GetBrick('b').MoveTo(%, %, %)", "g_Level.GetBrick('b').GetScore()",
      "string.rep(%, %)", "string.find(%, %)", "string.gsub(%, %, %)", "string.format(%, %)", "string.sub(%, %, %)",
      "table.insert(%, %)", "table.concat(%, %)", "table.sort(%)", "unpack(%)", "tostring(%)", "tonumber(%)",
      "select(%, %)", "math.floor(%)", "coroutine.resume(%)", "coroutine.wrap(%)", "setmetatable(%, %)",
      "getmetatable(%)", "rawget(%, %)", "pcall(%)", "error(%)", "loadstring(%)", "wz.misc.FloatVector(%, %)",
      "wz.misc.AppendPath(%, %)", "std.string(%)", "std.floor(%)", "CreateScript(%)", "Wait(%)", "__cast(%, %)", "__const(%)",
  };
  std::mt19937 random(102);
  lookClock = true;
  Start("");
  for (int frame = 0; frame < 400; ++frame) {
    std::string chunk;
    for (int line = 0; line < 8; ++line) {
      std::string call = calls[random() % calls.size()];
      for (std::size_t at; (at = call.find('%')) != std::string::npos;)
        call.replace(at, 1, values[random() % values.size()]);
      chunk += "pcall(function() return " + call + " end)\n";
    }
    const std::int64_t before = Looks();
    Host().Run(chunk, "fuzz");
    level->UpdateAll();
    EXPECT_LE(Looks() - before, 2 * FrameLooks()) << chunk;
    EXPECT_LE(Host().GetMemoryUsed(), wz::lua::CLua::kSandboxMemoryLimit);
  }
  Reports();
  level->UpdateAll();
  EXPECT_EQ(Eval("1 + 1"), "2");
}

}  // namespace
}  // namespace q5::test
