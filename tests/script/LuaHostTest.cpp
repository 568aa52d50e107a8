#include "platform/window/Window.h"
#include "script/Lua.h"

#include "framework/base/TextConv.h"
#include "framework/core/FileWatcher.h"
#include "script/sbind/Sbind.h"
#include "tests/support/Bounded.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using wz::lua::CLua;

std::vector<std::string> g_Boxes;

void CaptureBox(const char* caption, const char* text) { g_Boxes.push_back(std::string(caption) + "|" + text); }

class LuaHostTest : public ::testing::Test {
 protected:
  LuaHostTest() {
    g_Boxes.clear();
    m_DefaultBox = CLua::GetErrorBox();
    CLua::SetErrorBox(&CaptureBox);
    folder = fs::temp_directory_path() / ("lua_host_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  ~LuaHostTest() override {
    CLua::SetErrorBox(m_DefaultBox);
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  CLua::ErrorBoxFn m_DefaultBox = nullptr;

  static std::string Global(CLua& lua, const char* name) {
    lua_State* L = lua.GetLuaState();
    lua_getglobal(L, name);
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
    lua_pop(L, 1);
    return value;
  }
  // Writes a file and moves its time forward, so a watcher sees a change even within the
  // resolution of the file system's clock.
  void Write(const fs::path& path, const std::string& text, int secondsAhead) {
    std::ofstream(path, std::ios::binary) << text;
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(secondsAhead));
  }
  // Once the watcher watches the loaded script (its thread has read the time it compares with),
  // writes the new text once, then calls CheckFileChanges until the global has the value (the
  // thread looks once a second).
  bool ReloadsTo(CLua& lua, const fs::path& path, const std::string& text, const char* name, const std::string& value) {
    const wz::misc::CFileWatcher* watcher = lua.GetFileWatcher();
    if (!watcher) return false;
    const std::wstring watched = wz::misc::AnsiToWide(path.string());
    if (!wz::test::PollUntil([&] { return watcher->GetLooks(watched) > 0; }, "the watcher to watch the script"))
      return false;
    Write(path, text, 5);
    return wz::test::PollUntil(
        [&] {
          lua.CheckFileChanges();
          return Global(lua, name) == value;
        },
        "the changed script to be loaded again", wz::test::kGenerousWait, std::chrono::milliseconds(100));
  }

  fs::path folder;
};

TEST_F(LuaHostTest, RegistryFindsHostsByIdAndForgetsOnlyItsOwnEntry) {
  EXPECT_EQ(CLua::GetLua(L""), nullptr);
  CLua unnamed(L"", false);
  EXPECT_EQ(CLua::GetLua(L""), nullptr);

  auto first = std::make_unique<CLua>(L"same", false);
  auto second = std::make_unique<CLua>(L"same", false);
  EXPECT_EQ(CLua::GetLua(L"same"), first.get());
  EXPECT_EQ(second->GetId(), L"same");
  second.reset();
  EXPECT_EQ(CLua::GetLua(L"same"), first.get());
  first.reset();
  EXPECT_EQ(CLua::GetLua(L"same"), nullptr);
}

TEST_F(LuaHostTest, RunReportsErrorsThroughEveryChannel) {
  wz::test::LogCapture log;
  CLua lua(L"run", false);
  EXPECT_TRUE(lua.Run("x = 1"));
  EXPECT_EQ(Global(lua, "x"), "1");
  EXPECT_TRUE(g_Boxes.empty());

  testing::internal::CaptureStderr();
  EXPECT_FALSE(lua.Run("x = "));
  const std::string stderrText = testing::internal::GetCapturedStderr();
  const std::string syntax = "[string \"x = \"]:1: unexpected symbol near '<eof>'";
  EXPECT_EQ(stderrText, syntax + "\n");
  ASSERT_EQ(g_Boxes.size(), 1u);
  EXPECT_EQ(g_Boxes[0], "Lua Error!|" + syntax);
  EXPECT_TRUE(log.Contains(L"lua", 30, wz::misc::AnsiToWide(syntax)));

  // Texts from scripts are never formats.
  EXPECT_FALSE(lua.Run(L"error('50%s done %d', 0)"));
  EXPECT_EQ(g_Boxes.back(), "Lua Error!|50%s done %d");
  EXPECT_EQ(lua_gettop(lua.GetLuaState()), 0);
}

TEST_F(LuaHostTest, RunLeavesTheStackAsItFoundIt) {
  CLua lua(L"", false);
  struct Case {
    const char* code;
    bool ok;
    const char* report;  // "" for none
  } cases[] = {
      {"return 1, 2, 3", true, ""},
      {"error({})", false, "(error object is a table value)"},
      {"error(nil)", false, "(error object is a nil value)"},
      {"error(42, 0)", false, "42"},
      {"s = '\\195\\169'", true, ""},
      {"assert(lfs.currentdir())", true, ""},
      {"lfs.dir('/nonexistent-folder')", false,
       "[string \"lfs.dir('/nonexistent-folder')\"]:1: cannot open /nonexistent-folder: No such file or directory"},
  };
  for (int round = 0; round < 50; ++round) {
    for (const Case& c : cases) {
      g_Boxes.clear();
      testing::internal::CaptureStderr();
      EXPECT_EQ(lua.Run(c.code), c.ok) << c.code;
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(g_Boxes.empty() ? "" : g_Boxes[0].substr(std::strlen("Lua Error!|")), c.report) << c.code;
      ASSERT_EQ(lua_gettop(lua.GetLuaState()), 0) << c.code;
    }
  }
  EXPECT_TRUE(lua.Run(std::wstring(L"w = '\u00e9'")));
  EXPECT_EQ(Global(lua, "w"), "\xc3\xa9");
}

TEST_F(LuaHostTest, LoadScriptRunsFilesAndReportsMissingOnes) {
  CLua lua(L"", false);
  fs::create_directories(folder / "sub");
  Write(folder / "sub" / "a.lua", "a = 'loaded'", 0);
  // Paths written with "\" are opened as well.
  lua.LoadScript(wz::misc::AnsiToWide((folder.string() + "\\sub\\a.lua")));
  EXPECT_EQ(Global(lua, "a"), "loaded");
  EXPECT_TRUE(g_Boxes.empty());

  testing::internal::CaptureStderr();
  lua.LoadScript(wz::misc::AnsiToWide((folder / "missing.lua").string()));
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(g_Boxes.size(), 1u);
  EXPECT_EQ(g_Boxes[0], "Lua Error!|cannot open " + (folder / "missing.lua").string() + ": No such file or directory");
  EXPECT_EQ(lua_gettop(lua.GetLuaState()), 0);
}

TEST_F(LuaHostTest, WatchingHostReloadsChangedAndFixedScripts) {
  CLua lua(L"", true);
  const fs::path script = folder / "v.lua";
  Write(script, "v = 1", 0);
  lua.LoadScript(wz::misc::AnsiToWide(script.string()));
  EXPECT_EQ(Global(lua, "v"), "1");
  EXPECT_TRUE(ReloadsTo(lua, script, "v = 2", "v", "2"));

  // A script that failed to load is watched too: fixing it reloads it.
  const fs::path broken = folder / "later.lua";
  Write(broken, "later = ", 0);
  testing::internal::CaptureStderr();
  lua.LoadScript(wz::misc::AnsiToWide(broken.string()));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_Boxes.size(), 1u);
  EXPECT_TRUE(ReloadsTo(lua, broken, "later = 'fixed'", "later", "fixed"));
}

TEST_F(LuaHostTest, HostWithoutWatcherIgnoresChanges) {
  CLua lua(L"", false);
  const fs::path script = folder / "v.lua";
  Write(script, "v = 1", 0);
  lua.LoadScript(wz::misc::AnsiToWide(script.string()));
  Write(script, "v = 2", 5);
  lua.CheckFileChanges();
  EXPECT_EQ(Global(lua, "v"), "1");
}

struct Probe {
  static int alive;
  Probe() { ++alive; }
  ~Probe() { --alive; }
};
int Probe::alive = 0;

void Refuse(int) { throw std::runtime_error("refused by the program"); }

TEST_F(LuaHostTest, BindingErrorsAreReportedAndTheScriptGoesOn) {
  Probe::alive = 0;
  {
    CLua lua(L"", false);
    auto* t = sbind::CreateNamespace("t");
    t->AddClass(&(new sbind::impl::CustomClass<Probe>("Probe"))->Ctor<>());
    t->AddFunction(sbind::NewFunctionClass("refuse", &Refuse));
    lua.Register(t);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(lua.Run("r = t.refuse('x'); after = 'went on'"));
    EXPECT_EQ(Global(lua, "after"), "went on");
    EXPECT_EQ(Global(lua, "r"), "nil");
    ASSERT_EQ(g_Boxes.size(), 1u);
    EXPECT_EQ(g_Boxes[0], "Lua Error!|Can't match function to call t.refuse, candidates are:\nt.refuse(int)\n"
                          "Parameters are:\n* string\nCaused by: no one can be used.\n");
    // A C++ exception becomes a Lua error with its message.
    EXPECT_FALSE(lua.Run("t.refuse(1)"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_Boxes.back(), "Lua Error!|refused by the program");

    EXPECT_TRUE(lua.Run("kept = t.Probe()"));
    EXPECT_EQ(Probe::alive, 1);
  }
  // Closing the state deletes the objects Lua owns.
  EXPECT_EQ(Probe::alive, 0);
}

// Without a box of its own the host shows the window layer's box (recorded in tests).
TEST(LuaErrorBox, ScriptErrorsShowTheWindowLayersBox) {
  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  CLua lua(L"", false);
  EXPECT_FALSE(lua.Run("x = "));
  auto boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, wz::window::MessageBoxKind::Error);
  EXPECT_EQ(boxes[0].title, L"Lua Error!");
  EXPECT_NE(boxes[0].text.find(L"unexpected symbol"), std::wstring::npos);
}

// Random and truncated script texts and files never crash the host, which stays usable.
TEST_F(LuaHostTest, CorruptScriptsAreRefusedSafely) {
  CLua lua(L"", false);
  CLua::SetErrorBox(nullptr);
  const std::string valid =
      "local t = {1, 2, 3}\nfunction f(a, b) return a .. b end\nfor i, v in ipairs(t) do x = f(i, v) end\n"
      "s = [[long\nstring]] -- comment\nlocal y = #t * 2.5e3\n";
  std::mt19937 random(12345);
  std::vector<std::string> inputs;
  for (std::size_t cut = 0; cut <= valid.size(); cut += 3) inputs.push_back(valid.substr(0, cut));
  for (int i = 0; i < 200; ++i) {
    std::string text = valid;
    for (int flips = 0; flips < 4; ++flips) text[random() % text.size()] = static_cast<char>(random() % 256);
    inputs.push_back(text);
    std::string noise(random() % 64, '\0');
    for (char& c : noise) c = static_cast<char>(random() % 256);
    inputs.push_back(noise);
  }
  inputs.push_back("\x1bLua\x51");  // a truncated precompiled chunk
  testing::internal::CaptureStderr();
  int index = 0;
  for (const std::string& text : inputs) {
    lua.Run(text);
    const fs::path file = folder / ("f" + std::to_string(index++ % 8) + ".lua");
    std::ofstream(file, std::ios::binary) << text;
    lua.LoadScript(wz::misc::AnsiToWide(file.string()));
    ASSERT_EQ(lua_gettop(lua.GetLuaState()), 0);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(lua.Run("ok = 1"));
  EXPECT_EQ(Global(lua, "ok"), "1");
}

// Whether the text is whole characters of UTF-8 (each lead byte followed by as many continuation
// bytes as it announces; a continuation byte only there).
bool WholeUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
    at += length;
  }
  return true;
}

// A report cut at its limit keeps as much of the text as fits before "…", ends on a whole
// character wherever the limit falls in one, and drops a character the text itself left
// unfinished just before the cut.
TEST(LuaReportCut, EndsOnAWholeCharacter) {
  const std::string kEllipsis = "\xE2\x80\xA6";
  const std::size_t room = CLua::kReportLimit - kEllipsis.size();
  struct Case {
    std::string name;
    std::string text;
    std::size_t kept;  // bytes of the text before the ellipsis
  };
  std::vector<Case> cases = {
      {"plain text", std::string(CLua::kReportLimit + 1, 'a'), room},
      {"a character unfinished before the cut", std::string(room - 2, 'a') + "\xE2\x82" + std::string(100, 'b'),
       room - 2},
      {"a lead byte alone before the cut", std::string(room - 1, 'a') + "\xF0" + std::string(100, 'b'), room - 1},
  };
  // Characters of two, three and four bytes, the limit falling at each byte of one.
  for (const std::string& character : {std::string("\xC3\xA9"), std::string("\xE2\x82\xAC"),
                                        std::string("\xF0\x9D\x84\x9E")}) {
    for (std::size_t pad = 0; pad < character.size(); ++pad) {
      std::string text(pad, 'a');
      while (text.size() < CLua::kReportLimit + 8) text += character;
      cases.push_back({std::to_string(character.size()) + "-byte characters after " + std::to_string(pad),
                       text, pad + (room - pad) / character.size() * character.size()});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cut = CLua::CutReport(c.text);
    ASSERT_GE(cut.size(), kEllipsis.size());
    EXPECT_LE(cut.size(), CLua::kReportLimit);
    EXPECT_EQ(cut.substr(cut.size() - kEllipsis.size()), kEllipsis);
    const std::string kept = cut.substr(0, cut.size() - kEllipsis.size());
    EXPECT_EQ(kept.size(), c.kept);
    EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0);
    EXPECT_TRUE(WholeUtf8(kept));
  }
  // A text within the limit stays whole.
  const std::string whole = std::string(CLua::kReportLimit - 2, 'a') + "\xC3\xA9";
  EXPECT_EQ(CLua::CutReport(whole), whole);
}


// The time limit counts the thread's processor time: a run whose thread waits between its slices
// (the monotonic clock runs 50 times as fast as its CPU clock) goes on while its processor time is
// under the limit, and a run without end is stopped once it is over; a run shorter than a
// millisecond (of the monotonic clock, which a CPU clock never outruns) reads no CPU clock, a
// system call.
struct PreemptedClock {
  static inline std::int64_t wall = 0, cpu = 0, wallStep = 1000;
  static inline int cpuReads = 0;
  static std::int64_t Monotonic() { return wall += wallStep; }
  static std::int64_t Cpu() {
    ++cpuReads;
    return cpu += 100000;
  }
};

TEST_F(LuaHostTest, TheTimeLimitCountsProcessorTimeNotWaits) {
  CLua lua(L"", false, CLua::Libraries::Sandbox);
  lua.SetInstructionBudget(100000000, "Timed", true);
  lua.SetTimeLimit(50.0);
  CLua::Clock clock;
  clock.monotonic = &PreemptedClock::Monotonic;
  clock.cpu = &PreemptedClock::Cpu;
  lua.SetClock(clock);
  // About 10 slices, a microsecond each.
  EXPECT_TRUE(lua.Run("local n = 0 for i = 1, 5000 do n = n + 1 end short = n"));
  EXPECT_EQ(Global(lua, "short"), "5000");
  EXPECT_EQ(PreemptedClock::cpuReads, 0);
  // About 200 slices, 5 ms of the monotonic clock and 0.1 ms of processor time each.
  PreemptedClock::wallStep = 5000000;
  lua.StartBudgetPeriod();
  EXPECT_TRUE(lua.Run("local n = 0 for i = 1, 100000 do n = n + 1 end done = n"));
  EXPECT_EQ(Global(lua, "done"), "100000");
  EXPECT_GT(PreemptedClock::cpuReads, 0);
  EXPECT_TRUE(g_Boxes.empty());
  lua.StartBudgetPeriod();
  EXPECT_FALSE(lua.Run("while true do end"));
  ASSERT_EQ(g_Boxes.size(), 1u);
  EXPECT_NE(g_Boxes[0].find("over its time of 50 ms"), std::string::npos) << g_Boxes[0];
}

// A sandbox keeps its small blocks in slabs of its own and the others in the C library's heap; Lua
// grows and shrinks blocks across both (a table's parts, a stack) and frees them in any order. Each
// chunk checks what its blocks hold after every kind of move and gives one text, the same as on a
// full state; the memory counted comes back once the chunk's data are dropped. The last chunk
// keeps more small blocks than the cap allows slabs for (40 MB of one size, dropped, then 40 MB of
// another), so that the later ones come from the heap.
TEST_F(LuaHostTest, ASandboxsBlocksKeepWhatTheyHoldWhereverTheyLie) {
  const std::string chunks[] = {
      // Texts of every length about the largest slot, made, dropped and made again.
      "local t, bad = {}, 0 for n = 0, 600 do t[n] = string.rep(string.char(65 + n % 26), n) end "
      "collectgarbage() for n = 0, 600 do local s = t[n] "
      "if #s ~= n or (n > 0 and s:byte(n) ~= 65 + n % 26) then bad = bad + 1 end end result = 'texts ' .. bad",
      // A list grown one element at a time (its array part moves from slot to slot, then to the
      // heap), then emptied from the end and its table given new keys (the array part shrinks back).
      "local t, sum = {}, 0 for i = 1, 3000 do t[i] = i * 3 end for i = 3000, 5, -1 do t[i] = nil end "
      "for k = 1, 40 do t['k' .. k] = k end collectgarbage() for i = 1, 4 do sum = sum + t[i] end "
      "for k = 1, 40 do sum = sum + t['k' .. k] end result = 'list ' .. sum .. ' ' .. #t",
      // Tables of every size of hash part, and threads whose stacks grow and shrink.
      "local all, sum = {}, 0 for n = 1, 300 do local h = {} for k = 1, n do h['x' .. k] = k end all[n] = h end "
      "for n = 1, 300, 7 do for k = 1, n do sum = sum + all[n]['x' .. k] end end "
      "local function deep(d) if d == 0 then return 0 end return 1 + deep(d - 1) end "
      "local co = coroutine.create(function() for r = 1, 3 do coroutine.yield(deep(2000)) end end) "
      "for r = 1, 3 do local ok, v = coroutine.resume(co) sum = sum + v end result = 'tables ' .. sum",
      // 25 MB of texts in slots of 256 bytes, dropped; 25 MB in slots of 128, dropped; then 25 MB in
      // slots of 64, which the slabs (held to the cap of 64 MB) can take only in part. (The digits
      // repeat so that Lua's hash, which samples a long text, sees all of them.)
      "local make = { function(i) return string.rep(string.format('%06d', i), 36):sub(1, 215) end, "
      "function(i) return string.rep(string.format('%07d', i), 13):sub(1, 88) end, "
      "function(i) return string.format('%024d', i) end } "
      "local counts, bad, keep = {100000, 200000, 400000}, 0 "
      "for kind = 1, 3 do keep = {} for b = 1, counts[kind] / 100000 do local t = {} "
      "for i = 1, 100000 do t[i] = make[kind]((b - 1) * 100000 + i) end keep[b] = t end "
      "for b = 1, #keep do for i = 1, 100000, 997 do if keep[b][i] ~= make[kind]((b - 1) * 100000 + i) then "
      "bad = bad + 1 end end end keep = nil collectgarbage() end result = 'many ' .. bad",
  };
  CLua full(L"", false);
  CLua sandbox(L"", false, CLua::Libraries::Sandbox);
  sandbox.SetInstructionBudget(100000000, "Blocks", true);
  lua_gc(sandbox.GetLuaState(), LUA_GCCOLLECT, 0);
  lua_gc(full.GetLuaState(), LUA_GCCOLLECT, 0);
  const std::size_t before = sandbox.GetMemoryUsed();
  const int fullBefore = lua_gc(full.GetLuaState(), LUA_GCCOUNT, 0);
  for (const std::string& chunk : chunks) {
    SCOPED_TRACE(chunk.substr(0, 60));
    sandbox.StartBudgetPeriod();
    ASSERT_TRUE(full.Run(chunk)) << (g_Boxes.empty() ? "" : g_Boxes.back());
    ASSERT_TRUE(sandbox.Run(chunk)) << (g_Boxes.empty() ? "" : g_Boxes.back());
    EXPECT_EQ(Global(sandbox, "result"), Global(full, "result"));
    EXPECT_EQ(Global(sandbox, "result").find("bad"), std::string::npos);
  }
  EXPECT_EQ(Global(full, "result"), "many 0");
  // What the chunks left (Lua's string table shrinks a step a collection) is the same on both.
  for (CLua* lua : {&full, &sandbox}) {
    lua_pushnil(lua->GetLuaState());
    lua_setglobal(lua->GetLuaState(), "result");
    for (int i = 0; i < 8; ++i) lua_gc(lua->GetLuaState(), LUA_GCCOLLECT, 0);
  }
  const long long fullLeft = (lua_gc(full.GetLuaState(), LUA_GCCOUNT, 0) - fullBefore) * 1024LL;
  const long long sandboxLeft = static_cast<long long>(sandbox.GetMemoryUsed()) - static_cast<long long>(before);
  EXPECT_LE(std::llabs(sandboxLeft - fullLeft), 16 * 1024) << sandboxLeft << " against " << fullLeft;
  EXPECT_TRUE(g_Boxes.empty());
}

}  // namespace
