// Hostile level scripts through the real level start and frames, one row per kind of attack: work
// that a single instruction or call starts, growth the memory cap must see, and objects kept past
// their end. Each is stopped within the frame it runs in (on a clock of the test's, which the
// host's looks move, so that what the limits count decides and not the machine's speed),
// reported once, and the level goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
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
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/OperatorNewCount.h"
#include "tests/play/ScriptFolder.h"
#include "tests/play/ScriptLevelRecord.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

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
  // The level with `script`; the first `hooked` bricks have the destroy hook `destroy`.
  void Start(const std::string& script, const std::string& destroy = std::string(), int hooked = 1) {
    s_TickNs = 0;
    auto record = std::make_unique<le::CLevelData>();
    std::string xml = "<?xml version=\"1.0\"?><level script=\"" + XmlAttributeText(script) + "\"><layer>";
    for (int i = 0; i < 200; ++i) {
      xml += "<brick id=\"b" + std::to_string(i) + "\" pos=\"" + std::to_string(20 + (i % 20) * 30) + " " +
             std::to_string(20 + (i / 20) * 20) + "\" size=\"25 15\" ps=\"4\" hp=\"1\" b_group=\"u\"";
      if (i < hooked) xml += " script2=\"" + XmlAttributeText(destroy) + "\"";
      xml += "/>";
    }
    xml += "</layer></level>";
    ASSERT_TRUE(record->LoadContent(xml.data(), xml.size()));
    record->SetName(L"Hostile");
    level = std::make_unique<CLevel>(player, true);
    void (*const framework)(sbind::CHost&) = &wz::bindings::RegisterFrameworkBindings;
    SetLevelHostSetup(stillClock  ? &FrameworkOnTheTestClock
                      : lookClock ? &FrameworkOnTheLookClock
                      : busyClock ? &FrameworkOnABusyMachine
                                  : framework);
    level->Init(*record, makers);
    SetLevelHostSetup(nullptr);
    level->SetBoard(CBoardPtrT(new CBoard(nullptr)));
  }
  // The framework's tables, and the test's clock for the time limit: it stands still unless a
  // script moves it with Burn(milliseconds), or with Tick(milliseconds) makes every later look at
  // the clock find that much more time gone (as if the work between two looks took it), so that
  // only what is charged, counted and looked at decides.
  static std::int64_t TestClock() { return s_ClockNs; }
  static std::int64_t TickingClock() { return s_ClockNs += s_TickNs; }
  static int Burn(lua_State* L) {
    s_ClockNs += static_cast<std::int64_t>(luaL_checknumber(L, 1) * 1e6);
    return 0;
  }
  static int Tick(lua_State* L) {
    s_TickNs = static_cast<std::int64_t>(luaL_checknumber(L, 1) * 1e6);
    return 0;
  }
  static void FrameworkOnTheTestClock(sbind::CHost& host) {
    wz::bindings::RegisterFrameworkBindings(host);
    auto& lua = dynamic_cast<wz::lua::CLua&>(host);
    wz::lua::CLua::Clock clock;
    clock.monotonic = &TickingClock;
    clock.cpu = &TestClock;
    lua.SetClock(clock);
    lua_register(lua.GetLuaState(), "Burn", &Burn);
    lua_register(lua.GetLuaState(), "Tick", &Tick);
  }
  // The test's clock moved by every look of the host at it: a look comes after at most a slice
  // of instructions (shortened while long texts or large blocks live) or a few thousand steps of
  // charged work, and stands for kLookNs of it; so a frame's scripts look at most as often as
  // its limit holds kLookNs, and are stopped at the look after.
  static constexpr std::int64_t kLookNs = 1000000;
  static std::int64_t LookClock() { return s_ClockNs += kLookNs; }
  static void FrameworkOnTheLookClock(sbind::CHost& host) {
    wz::bindings::RegisterFrameworkBindings(host);
    wz::lua::CLua::Clock clock;
    clock.monotonic = &LookClock;
    clock.cpu = &LookClock;
    dynamic_cast<wz::lua::CLua&>(host).SetClock(clock);
  }
  // The host's looks at the clock so far.
  static std::int64_t Looks() { return s_ClockNs / kLookNs; }
  // A busy machine: at every look at the monotonic clock a whole frame's limit has gone by since
  // the last, of which the thread ran kBusyCpuNs (the test's clock; Burn moves it too) and waited
  // for a processor the rest.
  static constexpr std::int64_t kBusyCpuNs = 100000;
  static std::int64_t BusyWall() {
    s_ClockNs += kBusyCpuNs;
    return s_WallNs += s_BusyWallStepNs;
  }
  static void FrameworkOnABusyMachine(sbind::CHost& host) {
    FrameworkOnTheTestClock(host);
    s_BusyWallStepNs = static_cast<std::int64_t>(LevelScriptFrameTime() * 1e6);
    wz::lua::CLua::Clock clock;
    clock.monotonic = &BusyWall;
    clock.cpu = &TestClock;
    dynamic_cast<wz::lua::CLua&>(host).SetClock(clock);
  }
  static inline std::int64_t s_ClockNs = 0;
  static inline std::int64_t s_TickNs = 0;
  static inline std::int64_t s_WallNs = 0;
  static inline std::int64_t s_BusyWallStepNs = 0;
  bool stillClock = false;
  bool lookClock = false;
  bool busyClock = false;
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
  // The level's other thread (kCompanion) runs in the next frame.
  void ExpectTheCompanionGoesOn() {
    const std::string before = Eval("companion");
    level->UpdateAll();
    EXPECT_EQ(Eval("companion .. ''"), Eval("(" + before + " + 1) .. ''")) << "the other thread";
  }
  std::vector<std::string> Reports() {
    std::vector<std::string> texts;
    for (const auto& box : wz::window::TakeRecordedMessageBoxes()) texts.push_back(wz::misc::WideToAnsi(box.text));
    return texts;
  }
  // Takes the reports shown since the last look: exactly one, holding `part` ("" holds in any).
  void ExpectOneReport(const std::string& part) {
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports[0] + " / " + reports.back());
    EXPECT_NE(reports[0].find(part), std::string::npos) << reports[0];
  }
  void ExpectNoReport() {
    const std::vector<std::string> reports = Reports();
    EXPECT_TRUE(reports.empty()) << reports[0];
  }
  // The host's looks at the look clock in the start and in each of `frames` frames of the script.
  struct Looked {
    std::int64_t start = 0;
    std::vector<std::int64_t> frames;
  };
  Looked Run(const std::string& script, const std::string& destroy, int frames) {
    Looked looked;
    const std::int64_t start = Looks();
    Start(script, destroy);
    looked.start = Looks() - start;
    for (int frame = 0; frame < frames; ++frame) {
      const std::int64_t before = Looks();
      level->UpdateAll();
      looked.frames.push_back(Looks() - before);
    }
    return looked;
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
  int frames = 3;        // frames run after the start
  void (*event)(CLevel& level) = nullptr;  // what the game does to the level after the second frame
  int frameTime = 0;  // the level's script time a frame (milliseconds) given in the constants
  int hooked = 1;     // the bricks "b0".."b<hooked - 1>" have the destroy hook
  std::string check = std::string();  // a Lua expression that is true after the frames
  bool companion = true;  // the start runs, and makes the level's other thread (kCompanion)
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

// The level's script time a frame in whole milliseconds, with `milliseconds` given in the constants.
int FrameTimeWith(int milliseconds) {
  const FrameTimeSetting setting(milliseconds);
  return static_cast<int>(LevelScriptFrameTime());
}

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
// A thread of the level besides the row's, counting the frames it runs in.
const std::string kCompanion =
    "companion = 0 function Companion() while true do companion = companion + 1 Wait(0) end end "
    "CreateScript('Companion') ";
const char kOverTime[] = "stopped: over its time";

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
// compares them all almost whole. The script makes them, 4 a frame, sets "built", and from the
// next frame on looks for the first one without end.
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
         "string.char(98, 98, groups[1][3]) built = true Wait(0) while true do local x = a .. b end";
}

TEST_F(LevelHostile, RunawayWorkIsStoppedWithinItsFrame) {
  const HostileRow rows[] = {
      {"long texts compared", kTwoLongTexts + "while true do local c = a < b end", "", kStopped},
      {"long texts joined into one that exists", "Wait(0) " + kTwoLongTexts + "local c = a .. b while true do local d = a .. b end",
       "", kStopped},
      {"long texts joined in a thread", "Wait(0) " + kTwoLongTexts + "local c = b .. a while true do local d = b .. a end",
       "", kStopped},
      {"collections without end", "while true do collectgarbage() end", "", kStopped},
      {"collection steps without end", "while true do collectgarbage('step') end", "", kStopped},
      {"the largest index of an emptied table", kEmptiedTable + "while true do table.maxn(t) table.maxn(h) end", "",
       kStopped},
      {"next over an emptied table", kEmptiedTable + "while true do next(t) next(h) end", "", kStopped},
      {"pairs over an emptied table", kEmptiedTable + "while true do for k in pairs(h) do end end", "", kStopped},
      {"keys sharing one hash", kSharedHashKeys + "while true do i = i + 1 t[key(i)] = i local v = t[key(1)] end",
       "", kStopped},
      // Each new key is compared with every other: the keys a frame can make shrink until their
      // walks no longer fit its limit.
      {"keys sharing one hash, two hundred a frame",
       kSharedHashKeys + "while true do for k = 1, 200 do i = i + 1 t[key(i)] = i end Wait(0) end", "", kStopped, 8},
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
  };
  lookClock = true;
  // The same start and frames with a script that does nothing, for the looks of the level itself.
  const Looked plain = Run("Wait(0)", "", 3);
  const std::int64_t plainFrame = *std::max_element(plain.frames.begin(), plain.frames.end());
  level.reset();
  Reports();
  for (const HostileRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The looks the limit allows: its time, and once more for the threads after a stopped one.
    const std::int64_t limit = 2 * (static_cast<std::int64_t>(LevelScriptFrameTime() * 1e6) / kLookNs + 1);
    // The start has an allowance of its own, as many frames' time.
    const std::int64_t startLimit =
        2 * (static_cast<std::int64_t>(LevelScriptFrameTime() * kLevelScriptStartFrames * 1e6) / kLookNs + 1);
    const Looked looked = Run(row.script, row.destroy, row.frames);
    EXPECT_LE(looked.start, plain.start + startLimit) << "the start";
    for (std::size_t frame = 0; frame < looked.frames.size(); ++frame)
      EXPECT_LE(looked.frames[frame], plainFrame + limit) << "frame " << frame;
    ExpectOneReport(row.report);
    // The level goes on and runs scripts in the next frame, without a second report.
    level->UpdateAll();
    EXPECT_EQ(Eval("1 + 1"), "2");
    EXPECT_EQ(Eval("g_Level.EnumBricks() > 0"), "true");
    EXPECT_TRUE(Reports().empty());
    EXPECT_LE(Host().GetMemoryUsed(), wz::lua::CLua::kSandboxMemoryLimit);
    level.reset();
  }
  {
    // Long texts sharing one bucket, made under a limit four times the frame's (while they grow,
    // the slices shorten and the looks at the clock come after a few instructions each), then
    // looked for without end under a tenth of the frame's: every look for one walks the whole
    // bucket, and a look at the clock comes after each walk, not after a slice's worth of them.
    SCOPED_TRACE("long texts sharing one bucket");
    Start(TextsSharingOneBucket());
    Host().SetTimeLimit(LevelScriptFrameTime() * 4.0);
    lua_State* L = Host().GetLuaState();
    auto built = [&] {
      lua_getglobal(L, "built");
      const bool done = lua_toboolean(L, -1) != 0;
      lua_pop(L, 1);
      return done;
    };
    for (int frame = 0; frame < 400 && !built(); ++frame) level->UpdateAll();
    ASSERT_TRUE(built());
    ASSERT_TRUE(Reports().empty());
    const double shortLimit = LevelScriptFrameTime() / 10.0;
    Host().SetTimeLimit(shortLimit);
    const std::int64_t before = Looks();
    level->UpdateAll();
    EXPECT_LE(Looks() - before, plainFrame + 2 * (static_cast<std::int64_t>(shortLimit * 1e6) / kLookNs + 1));
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(kStopped), std::string::npos) << reports[0];
    level->UpdateAll();
    EXPECT_EQ(Eval("1 + 1"), "2");
    level.reset();
  }
}

// Lua 5.1's table.sort (a quicksort over a[1..n] with the median of the first, middle and last
// element as its pivot), replayed over the values `less` compares; gives the comparisons made.
long long LuaSort(std::vector<int>& a, const std::function<bool(int, int)>& less) {
  struct Sorter {
    std::vector<int>& a;
    const std::function<bool(int, int)>& less;
    long long comparisons = 0;
    bool lt(int x, int y) {
      ++comparisons;
      return less(x, y);
    }
    void Run(int l, int u) {
      while (l < u) {
        if (lt(a[u], a[l])) std::swap(a[l], a[u]);
        if (u - l == 1) break;
        int i = (l + u) / 2;
        if (lt(a[i], a[l])) {
          std::swap(a[i], a[l]);
        } else if (lt(a[u], a[i])) {
          std::swap(a[i], a[u]);
        }
        if (u - l == 2) break;
        const int pivot = a[i];
        std::swap(a[i], a[u - 1]);
        i = l;
        int j = u - 1;
        for (;;) {
          while (lt(a[++i], pivot)) {
          }
          while (lt(pivot, a[--j])) {
          }
          if (j < i) break;
          std::swap(a[i], a[j]);
        }
        std::swap(a[u - 1], a[i]);
        if (i - l < u - i) {
          j = l;
          i = i - 1;
          l = i + 2;
        } else {
          j = i + 1;
          i = u;
          u = j - 2;
        }
        Run(j, i);
      }
    }
  } sorter{a, less};
  sorter.Run(1, static_cast<int>(a.size()) - 1);
  return sorter.comparisons;
}

// An order of `n` numbers on which Lua 5.1's sort takes about n * n / 4 comparisons: the sort is
// run on items whose values are fixed only as its comparisons need them, the item compared as
// the pivot candidate always made the smallest value left (a killer adversary for quicksort).
std::vector<int> CraftedSortOrder(int n) {
  const int gas = n;
  std::vector<int> value(static_cast<std::size_t>(n) + 1, gas);
  std::vector<int> items(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) items[static_cast<std::size_t>(i)] = i;
  int solid = 0;
  int candidate = 0;
  LuaSort(items, [&](int x, int y) {
    int& vx = value[static_cast<std::size_t>(x)];
    int& vy = value[static_cast<std::size_t>(y)];
    if (vx == gas && vy == gas) (x == candidate ? vx : vy) = solid++;
    if (vx == gas) {
      candidate = x;
    } else if (vy == gas) {
      candidate = y;
    }
    return vx < vy;
  });
  return std::vector<int>(value.begin() + 1, value.end());
}

std::string CraftedSortScript(int n) {
  std::string script = "local t = {";
  for (int v : CraftedSortOrder(n)) script += std::to_string(v) + ",";
  return script + "} table.sort(t)";
}

// A table of `count` numbers that all fall into one chain of the compiler's constant table: the
// two 32-bit halves of each number plus one have one sum (numbers in [1, 3), written exactly).
std::string NumbersSharingOneChain(int count) {
  std::string script = "local t = {";
  char text[64];
  for (int i = 0; i < count; ++i) {
    const std::uint32_t high = 0x40000000u + static_cast<std::uint32_t>(i);
    const std::uint32_t low = 0x80000000u - static_cast<std::uint32_t>(i);
    const std::uint64_t bits = (std::uint64_t(high) << 32) | low;
    double plusOne = 0;
    std::memcpy(&plusOne, &bits, sizeof plusOne);
    std::snprintf(text, sizeof text, "%.17g,", plusOne - 1);
    script += text;
  }
  return script + "} ";
}

// `count` threads that each spend `each` milliseconds (on the test's clock) in a call at the start
// and in the first frame, then wait for good; ran[k]: the times thread k did.
std::string CrowdOfThreads(int count, double each) {
  return "each = " + std::to_string(each) + " ran = {} for k = 1, " + std::to_string(count) +
         " do ran[k] = 0 _G['W' .. k] = function() for r = 1, 2 do Burn(each) ran[k] = r Wait(0) end "
         "while true do Wait(0) end end CreateScript('W' .. k) end ";
}

// Calls whose work grows with their data (a sort's order, the lengths of texts searched, the
// parts of a path) pay for it as they go, or before, and hold what they copy against the memory
// cap: on the test's clock (still unless a row moves it) only the budget, the cap and the time the
// row makes pass can stop them, and they are stopped, reported once, and the level goes on.
TEST_F(LevelHostile, WorkIsChargedAsItIsDone) {
  {
    // The crafted order is what makes the sort quadratic, and the budget does not cover it.
    const std::vector<int> order = CraftedSortOrder(6000);
    std::vector<int> replay(1, 0);
    replay.insert(replay.end(), order.begin(), order.end());
    ASSERT_GT(LuaSort(replay, [](int x, int y) { return x < y; }), 4LL * kLevelScriptInstructionBudget);
    ASSERT_TRUE(std::is_sorted(replay.begin() + 1, replay.end()));
    const std::vector<int> larger = CraftedSortOrder(12000);
    std::vector<int> replayLarger(1, 0);
    replayLarger.insert(replayLarger.end(), larger.begin(), larger.end());
    ASSERT_GT(LuaSort(replayLarger, [](int x, int y) { return x < y; }),
              2LL * kLevelScriptInstructionBudget * kLevelScriptStartFrames);
  }
  const char kMemory[] = "memory over its limit";
  const char kLongName[] = "a script name of 2097152 bytes is refused";
  // A class of 100,000 characters that no character of the text is in.
  const std::string kLongClass = "local class = '[' .. string.rep('b', 100000) .. 'a]' local s = string.rep('c', 2000) ";
  // A text of 16,000,000 characters (under the cap), a needle of 16,384 that almost matches
  // everywhere and a set of as many characters, the one the library finds last.
  const std::string longText =
      "local s = std.string(string.rep('a', 4000000)) s.append(s) s.append(s) "
      "local needle = std.string(string.rep('a', 16383) .. 'b') local set = std.string(string.rep('b', 16383) .. 'c') ";
  // 39 MB held, made over ten frames (each within its budget).
  const std::string kFilled = "local keep = {} for i = 1, 10 do keep[i] = string.rep('k', 3900000) .. i Wait(0) end ";
  const HostileRow rows[] = {
      // The start's allowance is ten frames': a larger order outgrows it.
      {"a sort of a crafted order at the start", CraftedSortScript(12000), "", kStopped},
      {"a sort of a crafted order in a thread", "Wait(0) " + CraftedSortScript(6000), "", kStopped},
      {"a long text searched for a long needle", longText + "s.find(needle, 0)", "", kStopped},
      {"a long text searched backwards", longText + "s.rfind(needle, 4294967295)", "", kStopped},
      {"a long text searched for a large set", longText + "Wait(0) s.find_first_of(set, 0)", "", kStopped},
      {"a long text searched backwards for a large set", longText + "Wait(0) s.find_last_of(set, 4294967295)", "", kStopped},
      {"searches without end", "local s = std.string(string.rep('ab', 20000)) while true do s.find('abb', 0) end", "",
       kStopped},
      {"a path of long texts", "Wait(0) wz.misc.AppendPath(string.rep('a/', 2000000), string.rep('b/', 2000000))", "", kStopped},
      {"a path of many parts", "wz.misc.AppendPath(string.rep('a/', 150000), string.rep('b/', 150000))", "", kMemory},
      {"a long text made wide", kFilled + "local s = string.rep('x', 2000000) Wait(0) _T(s)", "", kMemory, 14},
      // Compiled at the start, which they stop before it runs.
      {"a level script of numbers in one chain", NumbersSharingOneChain(20000), "", kStopped, 3, nullptr, 0, 1, "",
       false},
      {"a hook of numbers in one chain", "", NumbersSharingOneChain(20000), kStopped, 3, nullptr, 0, 1, "", false},
      {"long texts compared as paths", kFilled + "local a = string.rep('x', 1000000) Wait(0) local b = string.rep('y', 1000000) Wait(0) "
       "wz.misc.StringCompare(a, b)", "", kMemory, 14},
      // On a clock that moves at every look, work inside one call is stopped when the frame's time
      // runs out during it: the call looks at the clock as it goes, and the script's next
      // statement never runs.
      {"the largest index of a long table taken as time goes",
       "t = {} for i = 1, 100000 do t[i] = i end Wait(0) Tick(1) local m = table.maxn(t) done = true", "", kOverTime,
       3, nullptr, 20, 1, "done == nil"},
      {"a sort whose comparisons take time", "local t = {} for i = 1, 3000 do t[i] = 1 end Wait(0) table.sort(t, Burn) done = true",
       "", kOverTime, 3, nullptr, 20, 1, "done == nil"},
      // Each argument print turns into text calls next through __tostring.
      {"next called for every argument of one print",
       "local h = setmetatable({}, {__tostring = next}) for i = 1, 50000 do h['k' .. i] = i end Wait(0) "
       "for i = 1, 50000 do h['k' .. i] = nil end h.x = 1 local list = {} for i = 1, 2000 do list[i] = h end Wait(0) "
       "Tick(1) print(unpack(list)) done = true",
       "", kOverTime, 3, nullptr, 20, 1, "done == nil"},
      // The limit is on all of a frame's runs together: a hundred destroy hooks of a millisecond each
      // run until the frame's time is spent; the hook threads after the one stopped get the period's
      // one reserve, and every hook after that is refused before it starts.
      {"a hundred hooks of a millisecond in one frame", "for i = 0, 99 do g_Level.GetBrick('b' .. i).SetDead(true) end",
       "hooks = (hooks or 0) + 1 Burn(1) for i = 1, 100 do end", kOverTime, 3, nullptr, 5, 100,
       "hooks == " + std::to_string(2 * FrameTimeWith(5))},
      // Calls too short to look at the clock are held to it too, by what each ran, the first
      // millisecond (on the monotonic clock, before the processor clock is read) included: calls
      // of half a millisecond run until the frame's time is spent, and those after are refused.
      {"two hundred calls shorter than a millisecond in one frame",
       "function CreateScript() hooks = (hooks or 0) + 1 Burn(0.5) end "
       "for i = 0, 199 do g_Level.GetBrick('b' .. i).SetDead(true) end",
       "return", kOverTime, 3, nullptr, 5, 200, "hooks == " + std::to_string(2 * FrameTimeWith(5))},
      // The same as calls of the program into the script (its own CreateScript, which starts no
      // thread and so has no reserve): once the time is spent, a call runs not one instruction.
      {"a hundred calls of a millisecond in one frame",
       "function CreateScript() hooks = (hooks or 0) + 1 Burn(1) for i = 1, 100 do end end "
       "for i = 0, 99 do g_Level.GetBrick('b' .. i).SetDead(true) end",
       "return", kOverTime, 3, nullptr, 5, 100, "hooks == " + std::to_string(FrameTimeWith(5))},
      // Twenty threads whose work is in calls of few instructions, 1.3 times the frame's time
      // together in the first frame (they run at the start too, so the frame is measured from its
      // first run):
      // each resume looks at the clock, the thread that finds the time spent stops alone, and the
      // threads before it ran no more than the limit and one thread's work; those after it run on
      // the period's reserve.
      {"twenty threads of calls over the frame's time", CrowdOfThreads(20, FrameTimeWith(20) * 0.065), "",
       kOverTime, 1, nullptr, 20, 1,
       "(function() local stopped, count = 0, 0 for k = 1, 20 do if ran[k] == 1 then stopped, count = k, count + 1 end "
       "end return count == 1 and (stopped - 1) * each <= " + std::to_string(FrameTimeWith(20)) + " + each and "
       "(stopped - 1) * each >= " + std::to_string(FrameTimeWith(20)) + " - each end)()"},
      // A bound call that touches every element of a container pays for each: a frame's budget holds
      // at most that many elements' worth of such calls (a cursor copies the level's 200 bricks).
      {"cursors over the level's bricks made without end", "Wait(0) n = 0 while true do g_Level.GetBricks() n = n + 1 end", "",
       kStopped, 3, nullptr, 0, 1, "n * 200 <= " + std::to_string(kLevelScriptInstructionBudget)},
      {"a long list cleared and filled again",
       "Wait(0) local l = SafeBrickVectorT(2^16) n = 0 while true do l.clear() n = n + 1 l.resize(2^16) end", "", kStopped,
       3, nullptr, 0, 1, "n * 2^16 <= " + std::to_string(kLevelScriptInstructionBudget)},
      {"a character inserted at the front of a long text",
       "Wait(0) local s, x = std.string(string.rep('s', 2^14)), std.string('x') n = 0 "
       "while true do s.insert(s.begin(), x.begin(), x._end()) n = n + 1 end",
       "", kStopped, 3, nullptr, 0, 1, "n * 2^14 <= " + std::to_string(kLevelScriptInstructionBudget)},
      // A class in a pattern is walked whole at each character it is tried on, and the class's
      // text again at each step that reaches it: both paid by its length.
      {"a long class found along a text", kLongClass + "string.find(s, class)", "", kStopped},
      {"a long class replaced along a text", kLongClass + "string.gsub(s, class, '')", "", kStopped},
      {"a frontier of a long class matched along a text", kLongClass + "string.match(s, '%f' .. class)", "", kStopped},
      {"a long class walked by gmatch", kLongClass + "for w in string.gmatch(s, class) do end", "", kStopped},
      // A repeated class is tried on every character it takes: each try is paid by its length.
      {"a long class repeated by * along a text it matches",
       kLongClass + "s = string.rep('a', 2000) string.find(s, class .. '*')", "", kStopped},
      {"a long class repeated by + along a text it matches",
       kLongClass + "s = string.rep('a', 2000) string.find(s, class .. '+')", "", kStopped},
      {"a long class repeated by - along a text it matches",
       kLongClass + "s = string.rep('a', 2000) string.find(s, class .. '-$')", "", kStopped},
      // A plain search compares the needle at every place its first character fits: every
      // character compared is paid for.
      {"a long near-match searched for",
       "string.find(string.rep('a', 200000), string.rep('a', 4095) .. 'b', 1, true)", "", kStopped},
      {"a long near-match searched for by the bound string",
       "std.string(string.rep('a', 200000)).find(string.rep('a', 4095) .. 'b', 0)", "", kStopped},
      // A name longer than any path is refused before it is copied or taken apart.
      {"dofile of a name of two megabytes", "dofile(string.rep('a/', 2^20))", "", kLongName},
      {"loadfile of a name of two megabytes", "loadfile(string.rep('a/', 2^20))", "", kLongName},
      {"require of a name of two megabytes", "require(string.rep('a.', 2^20))", "", kLongName},
  };
  stillClock = true;
  for (const HostileRow& row : rows) {
    SCOPED_TRACE(row.name);
    const FrameTimeSetting frameTime(row.frameTime);
    Start(kCompanion + row.script, row.destroy, row.hooked);
    for (int frame = 0; frame < row.frames; ++frame) level->UpdateAll();
    s_TickNs = 0;
    ExpectOneReport(row.report);
    if (!row.check.empty()) {
      EXPECT_EQ(Eval(row.check), "true") << row.check;
    }
    if (row.companion) {
      ExpectTheCompanionGoesOn();
    } else {
      level->UpdateAll();
    }
    EXPECT_EQ(Eval("1 + 1"), "2");
    EXPECT_TRUE(Reports().empty());
    EXPECT_LE(Host().GetMemoryUsed() + Host().GetForeignMemoryUsed(), wz::lua::CLua::kSandboxMemoryLimit);
    level.reset();
  }
  // Honest calls of the same kinds give what the library gives, within the budget.
  Start("");
  EXPECT_EQ(Eval("(function() local t = {5, 3, 9, 1, 7} table.sort(t) local u = {5, 3, 9, 1, 7} "
                 "table.sort(u, function(a, b) return a > b end) return table.concat(t, ' ') .. ' / ' .. "
                 "table.concat(u, ' ') end)()"),
            "1 3 5 7 9 / 9 7 5 3 1");
  EXPECT_EQ(Eval("(function() local s = std.string('abcabcabd') return s.find('abd', 0) .. ' ' .. s.rfind('abc', "
                 "4294967295) .. ' ' .. s.find_first_of('dc', 0) .. ' ' .. s.find_last_not_of('bd', 4294967295) .. ' ' "
                 ".. s.find('x', 0) end)()"),
            "6 3 2 6 4294967295");
  EXPECT_EQ(Eval("T_(wz.misc.AppendPath(_T('a/b/'), _T('/c/../d')))"), "a/b/d");
  EXPECT_TRUE(Reports().empty());
}

// What a level's scripts make is limited by kind however long they keep making it, refused with
// one report, and the level goes on; a brick made from a template starts in its physical state.
TEST_F(LevelHostile, WhatScriptsMakeIsLimited) {
  stillClock = true;
  Start("local i = 0 while true do for k = 1, 150 do i = i + 1 g_Level.CreateBrick('n' .. i, 'slab', 10, 10) end "
        "Wait(0) end");
  for (int frame = 0; frame < 6; ++frame) level->UpdateAll();
  std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports[0] + " / " + reports.back());
  EXPECT_NE(reports[0].find("CreateBrick: the level's scripts already have 200 bricks"), std::string::npos) << reports[0];
  EXPECT_EQ(level->EnumBricks(), 400u);
  // Bricks the scripts let go make room for as many again.
  EXPECT_EQ(Eval("(function() for k = 1, 50 do g_Level.GetBrick('n' .. k).SetDead(true) end return 0 end)()"), "0");
  for (int frame = 0; frame < 3; ++frame) level->UpdateAll();
  EXPECT_EQ(level->EnumBricks(), 400u);
  EXPECT_TRUE(Reports().empty());
  level.reset();
  // Bonuses, made by the level's call or built by the script (kept, or handed to the level), are
  // limited as bricks are: each is a body, a trail and a light that every frame moves and draws.
  // Each row tries to make 100 in every frame: the first frame makes exactly the most allowed.
  ASSERT_TRUE(rig.GetSettings().LoadXmlString("<?xml version=\"1.0\"?>\n<Bonuses><bonus id=\"drop\"/></Bonuses>"));
  const auto everyFrame = [](const std::string& made) {
    return "while true do local n = 0 for k = 1, 100 do if " + made + " then n = n + 1 end end "
           "firstFrame = firstFrame or n Wait(0) end";
  };
  const struct {
    const char* name;
    std::string script;
    const char* report;
    std::size_t mostInLevel;  // bonuses the level holds at the end
  } bonusRows[] = {
      {"bonuses made by the level's call", everyFrame("g_Level.CreateBonus('drop', 300, 100, 10)"),
       "CreateBonus: the level's scripts already have 64 bonuses", 64},
      {"bonuses built and handed to the level",
       "function Hand(b) if b then g_Level.AddBonus(b) end return b end " +
           everyFrame("Hand(CBonus('drop', wz.misc.FloatVector(300, 100), 10, false))"),
       "CBonus: the level's scripts already have 64 bonuses", 64},
      {"bonuses built and kept",
       "keep = {} function Keep(b) keep[#keep + 1] = b return b end " +
           everyFrame("Keep(CBonus('none', wz.misc.FloatVector(1, 2), 1, false))"),
       "CBonus: the level's scripts already have 64 bonuses", 0},
  };
  for (const auto& row : bonusRows) {
    SCOPED_TRACE(row.name);
    Start(kCompanion + row.script);
    for (int frame = 0; frame < 4; ++frame) level->UpdateAll();
    EXPECT_EQ(Eval("firstFrame"), "64");
    reports = Reports();
    ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports[0] + " / " + reports.back());
    EXPECT_NE(reports[0].find(row.report), std::string::npos) << reports[0];
    EXPECT_LE(level->GetBonuses().size(), row.mostInLevel);
    ExpectTheCompanionGoesOn();
    level.reset();
  }
  Start("");
  EXPECT_EQ(Eval("__cast(g_Level.CreateBrick('s', 'slab', 10, 10), CBrick).GetPhysicalState() .. ' ' .. "
                 "__cast(g_Level.CreateBrick('l', 'loose', 60, 10), CBrick).GetPhysicalState()"),
            std::to_string(CPhysicsBody::PhysicalStatic) + " " + std::to_string(CPhysicsBody::PhysicalDynamic));
  EXPECT_TRUE(Reports().empty());
}

// Honest work is never stopped: labels of one format made by the thousand (Lua 5.1 hashes a long
// text from a sample of its characters, so they share hashes by the hundred and each new one is
// compared with the others of its hash), short labels by the ten thousand every frame, data built
// once at the level's start, and a frame's work on a busy machine, where the thread waits for a
// processor far longer than it runs; the processor time of a runaway thread still stops it there.
// Each row's level has another thread, which runs at the start and in every frame.
TEST_F(LevelHostile, HonestWorkIsNeverStopped) {
  const std::string label = "string.format('%s%05d', 'Collect every gem in the cave before the lantern runs out of oil, ', ";
  // Ten thousand short labels a frame, each its own text: the host's records of them cost no heap
  // block of their own.
  const std::string shortLabels =
      "labels = {} local f = 0 while true do f = f + 1 "
      "for i = 1, 10000 do labels[i] = string.format('Brick %d: %d points', i, i * 10 + f) end Wait(0) end";
  // 16,384 lines of 63 characters joined into a text of a megabyte; lines a hundred apart share
  // Lua's hash (it takes every second character of them).
  const std::string megabyte =
      "local lines = {} for i = 1, 16384 do lines[i] = string.format('%05d', i) .. string.rep('.', 58) end "
      "text = table.concat(lines, '\\n') ";
  const struct {
    const char* name;
    bool busy;
    std::string script;
    int frames;
    std::string check;
    const char* report = "";  // none
    int frameTime = 0;  // a busy row's frame limit in the constants (ms); 0: 5 ms
    bool countAllocations = false;  // each frame allocates no more than a frame of a level without texts
  } rows[] = {
      {"ten thousand short labels a frame", false, shortLabels, 6, "labels[10000] == 'Brick 10000: 100007 points'", "",
       0, true},
      // The labels' table (an array of 256 KB) is walked by no single instruction: the host looks
      // at the clock no more often than with a small table.
      {"ten thousand short labels a frame on a busy machine", true, shortLabels, 6,
       "labels[10000] == 'Brick 10000: 100007 points'", "", static_cast<int>(kLevelScriptFrameTimeMs)},
      {"a text of a megabyte built at the start", false, megabyte + "Wait(0) built = #text", 2,
       "built == 16384 * 64 - 1"},
      {"a text of a megabyte built at the start on a busy machine", true, megabyte + "Wait(0) built = #text", 2,
       "built == 16384 * 64 - 1", "", static_cast<int>(kLevelScriptFrameTimeMs)},
      {"a thousand labels of one format", false,
       "labels = {} for i = 1, 1000 do labels[i] = " + label + "i) end", 2, "#labels == 1000"},
      {"ten thousand labels of one format over five frames", false,
       "labels = {} for f = 0, 4 do for i = 1, 2000 do labels[#labels + 1] = " + label +
           "f * 2000 + i) end Wait(0) end",
       6, "#labels == 10000"},
      {"three thousand keys of one format", false,
       "keys = {} for i = 1, 3000 do keys[" + label + "i)] = i end local n = 0 for k in pairs(keys) do n = n + 1 end "
       "counted = n",
       2, "counted == 3000"},
      {"an honest frame on a busy machine", true,
       "function Honest() while true do local s = 'x' for k = 1, 12 do s = s .. s end "
       "for i = 1, 1000 do _G['g' .. i] = i end frames = (frames or 0) + 1 Wait(0) end end CreateScript('Honest')",
       5, "frames == 6"},
      {"a runaway thread on a busy machine", true, "Wait(0) while true do end", 5, "", kOverTime},
  };
  // The heap blocks a frame of a level without texts allocates, at the most.
  long long plainAllocations = 0;
  stillClock = true;
  Start(kCompanion + "while true do local n = 0 for i = 1, 10000 do n = n + i end Wait(0) end");
  for (int frame = 0; frame < 6; ++frame) {
    const long long before = OperatorNewCalls();
    level->UpdateAll();
    if (frame > 0) plainAllocations = std::max(plainAllocations, OperatorNewCalls() - before);
  }
  level.reset();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A short limit: a runaway thread meets it after a few dozen looks at the busy machine's clock.
    const FrameTimeSetting frameTime(row.busy ? (row.frameTime > 0 ? row.frameTime : 5) : 0);
    busyClock = row.busy;
    stillClock = !row.busy;
    Start(kCompanion + row.script);
    for (int frame = 0; frame < row.frames; ++frame) {
      const long long before = OperatorNewCalls();
      level->UpdateAll();
      // The first frame collects the start's garbage.
      if (row.countAllocations && frame > 0) {
        EXPECT_LE(OperatorNewCalls() - before, plainAllocations + 100) << "frame " << frame;
      }
    }
    if (*row.report) {
      ExpectOneReport(row.report);
    } else {
      ExpectNoReport();
      EXPECT_EQ(Eval(row.check), "true") << row.check;
    }
    EXPECT_EQ(Eval("companion"), std::to_string(row.frames + 1));
    ExpectTheCompanionGoesOn();
    level.reset();
  }
}

// Large tables walked again and again: each walk is followed by a look at the clock before the
// work between two looks passes kWalkBetweenLooks. An array part is walked whole each time its
// table is resized, which the host sees as a hash part made: here each key put in finds the hash
// part full (number keys share one slot of a part of two, and a key taken out keeps its slot);
// a lookup walks the chain of colliding keys of a hash part, which shortens the host's slice of
// instructions between two looks. Each row's level builds its table at the start and makes
// `walks` walks of `walked` bytes each in the first frame, on the look clock, under a frame's
// time that holds them all.
TEST_F(LevelHostile, LargeTablesWalkedAgainAndAgainAreLookedAt) {
  // The most a run walks between two looks: about a few milliseconds of work.
  constexpr std::int64_t kWalkBetweenLooks = std::int64_t(16) << 20;
  // Numbers whose two 32-bit halves (of the number plus one) sum to the same value: they share one
  // chain of a table's hash part at every size.
  const std::string colliding = "local function colliding(i) return 2 * (1 + (i * 2^32 + 2^31 - i) / 2^52) - 1 end ";
  const struct {
    const char* name;
    std::string script;
    std::int64_t walks;
    std::int64_t walked;  // bytes a walk
  } rows[] = {
      {"an array of 2^18 slots resized by a key put in and taken out",
       "local t = {} for i = 1, 2^18 do t[i] = true end Wait(0) "
       "t[0.25] = true for k = 1, 100 do t[k + 0.5] = true t[k + 0.5] = nil end done = true",
       100, (std::int64_t(1) << 18) * 16},
      {"a hash part of 4096 numbers in one chain looked up for one more",
       colliding + "local t = {} for i = 1, 4096 do t[colliding(i)] = i end local miss = colliding(5000) Wait(0) "
                   "for k = 1, 4000 do local v = t[miss] end done = true",
       4000, 4096 * 40},
  };
  lookClock = true;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const FrameTimeSetting frameTime(2000);
    Start(kCompanion + row.script);
    ASSERT_EQ(Eval("done"), "nil");
    const std::int64_t before = Looks();
    level->UpdateAll();
    const std::int64_t looks = Looks() - before;
    ExpectNoReport();
    EXPECT_EQ(Eval("done"), "true");
    EXPECT_GE(looks, row.walks * row.walked / kWalkBetweenLooks);
    level.reset();
  }
}

// A request to grow past the memory cap is refused before anything is made (a script that catches
// the refusal goes on, nothing is left counted, and the level's other threads run on), and each
// refusal is paid for: a loop of them is stopped like any runaway.
TEST_F(LevelHostile, GrowthPastTheCapIsRefusedBeforeItIsMade) {
  // 50 MB held, made over thirteen frames.
  const std::string held = "local keep = {} for i = 1, 13 do keep[i] = string.rep('k', 3900000) .. i Wait(0) end ";
  const struct {
    const char* name;
    std::string script;
    int frames;
    const char* report;  // "": none
    std::string check;
  } rows[] = {
      {"a wide text of 64 MB", "ok = pcall(std.wstring, 16777216, 'a') asked = true", 2, "", "ok == false and asked"},
      {"a text of 16 MB with 50 MB held", held + "ok = pcall(std.string, 16000000, 'a') asked = true", 15, "",
       "ok == false and asked"},
      {"16 MB appended with 50 MB held",
       held + "local s = std.string('x') ok = pcall(s.append, 16000000, 'y') asked = s.size() == 1", 15, "",
       "ok == false and asked"},
      {"a list of a million handles with 50 MB held", held + "ok = pcall(SafeBrickVectorT, 2^20) asked = true", 15,
       "", "ok == false and asked"},
      // Dropped texts are collected first: what fits once they are gone is made.
      {"a text of 16 MB once 50 MB are dropped", held + "keep = nil ok = pcall(std.string, 16000000, 'a') asked = true",
       15, "", "ok == true and asked"},
      {"refusals without end", "Wait(0) n = 0 while true do pcall(std.wstring, 16777216, 'a') n = n + 1 end", 2, kStopped,
       "n * 2048 <= " + std::to_string(kLevelScriptInstructionBudget)},
  };
  stillClock = true;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Start(kCompanion + row.script);
    for (int frame = 0; frame < row.frames; ++frame) level->UpdateAll();
    if (*row.report) {
      ExpectOneReport(row.report);
    } else {
      ExpectNoReport();
    }
    EXPECT_EQ(Eval(row.check), "true") << row.check;
    EXPECT_LE(Host().GetMemoryUsed() + Host().GetForeignMemoryUsed(), wz::lua::CLua::kSandboxMemoryLimit);
    ExpectTheCompanionGoesOn();
    ExpectTheCompanionGoesOn();
    EXPECT_TRUE(Reports().empty());
    level.reset();
  }
}

// A thread stopped by the limits stops alone: the level's threads resumed before and after it go
// on in the same frame and in every frame after, and one report names the stopped thread and
// why. On the test's clock the time runs out only where a thread makes its looks at the clock
// find it gone.
TEST_F(LevelHostile, AStoppedThreadStopsAlone) {
  const std::string threads =
      "ran = {A = 0, B = 0, C = 0} "
      "function A() while true do ran.A = ran.A + 1 Wait(0) end end "
      "function C() while true do ran.C = ran.C + 1 Wait(0) end end "
      "CreateScript('A') CreateScript('B') CreateScript('C') ";
  const struct {
    const char* name;
    std::string script;  // defines B, then starts A, B and C
    const char* report;
  } rows[] = {
      {"a thread over the time", "function B() Wait(0) ran.B = ran.B + 1 Tick(1) while true do end end ",
       "over its time"},
      {"a thread over the budget", "function B() Wait(0) ran.B = ran.B + 1 while true do end end ",
       "over its budget"},
      {"a charged call over the budget",
       "function B() Wait(0) ran.B = ran.B + 1 local s = string.rep('x', 4000000) while true do s:upper() end end ",
       "over its budget"},
  };
  stillClock = true;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Start(row.script + threads);
    for (int frame = 0; frame < 12; ++frame) level->UpdateAll();
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports[0] + " / " + reports.back());
    EXPECT_NE(reports[0].find("script \"B\" stopped: " + std::string(row.report)), std::string::npos) << reports[0];
    // A and C ran once at their start and once in each frame; B once after its start.
    EXPECT_EQ(Eval("ran.A .. ' ' .. ran.B .. ' ' .. ran.C"), "13 1 13");
    level.reset();
  }
}

// A report is a few kilobytes however long the script's text, and print writes a few lines a
// frame to the log however often a script calls it.
TEST_F(LevelHostile, ReportsAndPrintsAreBounded) {
  stillClock = true;
  Start("while true do Error(string.rep('e', 4000000)) Wait(0) end");
  for (int frame = 0; frame < 3; ++frame) level->UpdateAll();
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 4u);
  for (const std::string& report : reports) {
    EXPECT_LE(report.size(), wz::lua::CLua::kReportLimit);
    EXPECT_GT(report.size(), wz::lua::CLua::kReportLimit / 2);
    EXPECT_EQ(report.substr(report.size() - 3), "\xE2\x80\xA6");
  }
  level.reset();
  Start("error(string.rep('f', 4000000))");
  const std::vector<std::string> errors = Reports();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_LE(errors[0].size(), wz::lua::CLua::kReportLimit);
  level.reset();
  wz::test::LogCapture log;
  Start("while true do for i = 1, 200 do print('printed', i, string.rep('p', 10000)) end Wait(0) end");
  for (int frame = 0; frame < 2; ++frame) level->UpdateAll();
  std::vector<std::wstring> printed;
  bool dropped = false;
  for (const auto& record : log.Records()) {
    if (record.text.rfind(L"printed\t", 0) == 0) printed.push_back(record.text);
    dropped = dropped || record.text.find(L"print: more lines") != std::wstring::npos;
  }
  // The start and two frames.
  EXPECT_EQ(printed.size(), 3u * wz::lua::CLua::kPrintLinesPerPeriod);
  EXPECT_TRUE(dropped);
  for (const std::wstring& line : printed) EXPECT_LE(wz::misc::WideToAnsi(line).size(), wz::lua::CLua::kReportLimit);
  EXPECT_TRUE(Reports().empty());
}

// What a script keeps growing across frames counts against its memory cap: the cap stops it once,
// the state and what it made outside never hold much more than the cap, and the level goes on.
TEST_F(LevelHostile, GrowthIsCountedAgainstTheCap) {
  const HostileRow rows[] = {
      {"a brick union grown", "keep = g_Level.PrivateGetBrickUnion('u') "
                              "while true do keep.insert(keep._end(), 10000, keep.front()) Wait(0) end", "", ""},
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
  // The host's own record of each text the state holds counts against the cap with the state: at
  // every frame of a flood of texts kept, up to the cap's stop, the state holds less than the cap
  // by at least 16 bytes a text. (Texts of 301 characters, each of its own hash, made in one
  // instruction each: the cap is reached before the string table needs a block over the limit.)
  stillClock = true;
  std::string joined = "s";
  for (int k = 1; k < 43; ++k) joined += " .. s";
  Start("keep = {} n = 0 while true do local t = {} keep[#keep + 1] = t "
        "for k = 1, 10000 do n = n + 1 local s = (100000 + n) .. '.' t[k] = " + joined + " end Wait(0) end");
  std::size_t texts = 0;
  for (int frame = 0; frame < 40; ++frame) {
    level->UpdateAll();
    lua_State* L = Host().GetLuaState();
    lua_getglobal(L, "n");
    texts = static_cast<std::size_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    EXPECT_LE(Host().GetMemoryUsed() + Host().GetForeignMemoryUsed() + texts * 16, wz::lua::CLua::kSandboxMemoryLimit)
        << "frame " << frame << ", " << texts << " texts";
  }
  EXPECT_GT(texts, 100000u);
  const std::vector<std::string> textReports = Reports();
  ASSERT_EQ(textReports.size(), 1u);
  EXPECT_NE(textReports[0].find("memory over its limit"), std::string::npos) << textReports[0];
  level.reset();
  stillClock = false;
  // Bricks a script makes count while the level keeps them, and no longer once it has let them go.
  Start("");
  const std::size_t before = Host().GetForeignMemoryUsed();
  EXPECT_EQ(Eval("(function() for k = 1, 150 do g_Level.CreateBrick('n' .. k, 'slab', 10, 10) end "
                 "return g_Level.EnumBricks() end)()"),
            "350");
  EXPECT_GE(Host().GetForeignMemoryUsed(), before + 150 * sizeof(CBrick));
  EXPECT_EQ(Eval("(function() for k = 1, 150 do g_Level.GetBrick('n' .. k).SetDead(true) end return 0 end)()"), "0");
  for (int frame = 0; frame < 10; ++frame) level->UpdateAll();
  EXPECT_EQ(level->EnumBricks(), 200u);
  EXPECT_EQ(Host().GetForeignMemoryUsed(), before);
  EXPECT_TRUE(Reports().empty());
  level.reset();
  // Balls a script clones count while it keeps them, and no longer once it has let them go.
  Start("");
  level->AddBall(CBallPtrT(new CBall(nullptr)));
  const std::size_t beforeClones = Host().GetForeignMemoryUsed();
  EXPECT_EQ(Eval("(function() local ball = g_Level.GetBalls().Get() clones = {} "
                 "for k = 1, 100 do clones[k] = ball.Clone() end return #clones end)()"),
            "100");
  EXPECT_GE(Host().GetForeignMemoryUsed(), beforeClones + 100 * sizeof(CBall));
  EXPECT_EQ(Eval("(function() clones = nil return 0 end)()"), "0");
  lua_gc(Host().GetLuaState(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(Host().GetForeignMemoryUsed(), beforeClones);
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
  // Joints a script makes count while they last; made without end they meet the scripts' limit of
  // joints.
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
  for (int frame = 0; frame < 10; ++frame) level->UpdateAll();
  const std::vector<std::string> jointReports = Reports();
  ASSERT_EQ(jointReports.size(), 1u);
  EXPECT_NE(jointReports[0].find("Connect: the level's scripts already have 256 joints"), std::string::npos)
      << jointReports[0];
  EXPECT_GE(Host().GetForeignMemoryUsed(), beforeJoints + 256 * 4096);
  EXPECT_LT(Host().GetForeignMemoryUsed(), beforeJoints + 257 * 4096 + 2 * (sizeof(CBrick) + 4096 + 64));
  // Joints and signs go with the bricks (killed by the game).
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
    bool hidden = false;  // the level's ball is out of play, among its invisible balls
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
      {"a ball among the invisible balls", "Wait(0) g_Level.AddBall(g_Level.GetInvisibleBalls().Get())",
       "AddBall: the object is already in the level",
       "g_Level.EnumBalls() .. ' ' .. tostring(g_Level.GetInvisibleBalls().Get() ~= nil)", "0 true", true},
      {"a dead bonus", "Wait(0) g_Level.AddBonus(CBonus('none', wz.misc.FloatVector(1, 2), 1, false))",
       "AddBonus: the object is dead", "g_Level.EnumBonuses()", "0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Start(std::string("ends = 0 ") + row.script, "ends = ends + 1");
    const CBallPtrT ball(new CBall(nullptr));
    level->AddBall(ball);
    if (row.hidden) level->HideBall(ball);
    for (int frame = 0; frame < 12; ++frame) level->UpdateAll();
    ExpectOneReport(row.report);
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
       3, &LoseALife},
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
