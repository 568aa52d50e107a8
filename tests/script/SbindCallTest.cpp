// Calls from the program into Lua, and iterator holders over standard containers.
#include "framework/core/RefCountedObj.h"
#include "script/sbind/Sbind.h"
#include "tests/script/RecordingHost.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <deque>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

using sbind::CallLuaFunction;
using sbind::CreateNamespace;
using sbind::NewFunctionClass;

using wz::test::RecordingHost;

// Counts Brick and Name objects together, including the temporaries a conversion builds, so an
// object left behind shows as a wrong total.
int g_Alive = 0;

struct Brick : wz::misc::CRefCountedObj {
  explicit Brick(int id = 0) : id(id) { ++g_Alive; }
  ~Brick() override { --g_Alive; }
  int GetId() const { return id; }
  int id;
};
using BrickPtr = boost::intrusive_ptr<Brick>;

// A text record built implicitly from Lua strings.
struct Name {
  // Null becomes the empty string here because std::string must not be built from a null pointer.
  explicit Name(const char* text = nullptr) : text(text ? text : "") { ++g_Alive; }
  // Copies are counted to balance the destructor. Declaring this constructor also leaves Name
  // without a move constructor, so a result that is not elided passes through here.
  Name(const Name& other) : text(other.text) { ++g_Alive; }
  // Assignment neither starts nor ends an object, so the default leaves g_Alive correct.
  Name& operator=(const Name&) = default;
  ~Name() { --g_Alive; }
  std::string text;
};

// Kept out of the fixture's registrations on purpose: a pointer to it is an argument that cannot
// be pushed.
struct Unregistered {};

struct Resolution {
  unsigned Width = 0, Height = 0;
  bool Bpp32 = true;
};
using ResolutionList = std::list<Resolution>;
using ResolutionDeque = std::deque<Resolution>;

// Free functions taking the container first can be bound as its methods. The element is built from
// two numbers because Resolution is registered without a constructor, so scripts cannot make one
// themselves.
template <class C>
void PushBack(C* c, unsigned w, unsigned h) {
  c->push_back(Resolution{w, h, true});
}
template <class C>
void PopFront(C* c) {
  // pop_front on an empty standard container is undefined, so popping an empty one does nothing.
  if (!c->empty()) c->pop_front();
}

// Gives every test a fresh Lua state with the same classes registered in it, and a host whose
// reports can be inspected after a call.
class SbindCallTest : public ::testing::Test {
 protected:
  SbindCallTest() : L(luaL_newstate()) {
    luaL_openlibs(L);
    host = new RecordingHost(L);
    // The counter is global to the test program, so it is reset before a test makes its first
    // object.
    g_Alive = 0;
    auto* stdNs = CreateNamespace("std");
    // Needed by the call that passes a std::wstring: the argument reaches Lua as an object of this
    // class.
    stdNs->AddClass(sbind::Class<std::wstring>("wstring").Ctor<const wchar_t*>());
    host->Register(stdNs);
    auto* t = CreateNamespace("T");
    t->AddClass(sbind::Class<Brick>("Brick").Ctor<int>().Def("GetId", &Brick::GetId));
    // Lets a call ask for a BrickPtr result: an object or nil from Lua is converted through this
    // class.
    t->AddClass(sbind::PtrClass<Brick>("BrickPtrT"));
    // This constructor is what turns a Lua string into a Name when a call asks for one. The C++
    // keyword explicit on it does not prevent that.
    t->AddClass(sbind::Class<Name>("Name").Ctor<const char*>());
    t->AddClass(sbind::Class<Resolution>("Resolution")
                    .Member("Width", &Resolution::Width)
                    .Member("Height", &Resolution::Height)
                    .Member("Bpp32", &Resolution::Bpp32));
    // The scripts also call begin, _end, rbegin and rend, which are not among the Def lines here.
    // The underscore is needed because end is a Lua keyword.
    t->AddClass(sbind::AddPositionMethods(sbind::Class<ResolutionList>("ResolutionsT")
                                              .Ctor<>()
                                              .Def("push_back", &PushBack<ResolutionList>)
                                              .Def("pop_front", &PopFront<ResolutionList>)));
    // The name must match the container's own: scripts see the holder types as
    // T.ResolutionsT.iterator, T.ResolutionsT.const_iterator and so on.
    t->Merge(sbind::IteratorClasses<ResolutionList>("ResolutionsT"));
    // The deque is registered beside the list for its random access: the tests add to, subtract
    // from and order its positions.
    t->AddClass(sbind::AddPositionMethods(sbind::Class<ResolutionDeque>("DequeT")
                                              .Ctor<>()
                                              .Def("push_back", &PushBack<ResolutionDeque>)
                                              .Def("pop_front", &PopFront<ResolutionDeque>)));
    t->Merge(sbind::IteratorClasses<ResolutionDeque>("DequeT"));
    host->Register(t);
  }
  // Closing the state runs the finalizers of the objects still in it, so the host is deleted only
  // afterwards.
  ~SbindCallTest() override {
    lua_close(L);
    delete host;
  }

  // Returns the error text, or an empty string on success. The error must be a string or number,
  // since lua_tostring gives null for other values. Restoring the top drops the message as well as
  // anything the chunk returned.
  std::string Run(const std::string& code) {
    const int top = lua_gettop(L);
    std::string message;
    if (luaL_dostring(L, code.c_str()) != 0) message = lua_tostring(L, -1);
    lua_settop(L, top);
    return message;
  }
  // The inner parentheses cut the expression to exactly one value, so a call that returns nothing
  // gives "nil" instead of making tostring fail for want of an argument.
  std::string Eval(const std::string& expression) {
    Run("__result = tostring((" + expression + "))");
    lua_getglobal(L, "__result");
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<error>";
    lua_pop(L, 1);
    return value;
  }
  // What a finalizer lets go of in the first pass can be freed only by a later one, hence two.
  void Collect() {
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
  }

  lua_State* L;
  RecordingHost* host;
};

const char kScript[] = R"(
calls = {}
function CreateScript(name, a, b)
  calls[#calls + 1] = name .. ':' .. __get_typeex(a) .. ':' .. (b and tostring(b.GetId()) or 'nil')
end
game_window = {
  win_game_script = function(w, text, a, b) calls[#calls + 1] = __get_type(w) .. ':' .. __get_typeex(text) .. ':' .. (a + b) end,
}
help_window = {
  fill_bonus_info_window = function(b, name) return T.BrickPtrT(T.Brick(b.GetId() + #name)) end,
  text = function() return 'text' end,
  nothing = function() end,
}
number_global = 5
tbl = { inner = {} }
function fails() error('boom') end
function fails_table() error({}) end
function give_name() return 'abc' end
)";

TEST_F(SbindCallTest, CallLuaFunctionPushesArgumentsCallsAndKeepsTheStack) {
  ASSERT_EQ(Run(kScript), "");
  BrickPtr brick(new Brick(7));  // the program's own holder
  // A null pointer must arrive as nil: CreateScript calls b.GetId() on anything Lua counts as
  // true.
  Brick* noBall = nullptr;
  CallLuaFunction(*host, "CreateScript", "level_init");
  CallLuaFunction(*host, "CreateScript", "destroy", brick.get());
  CallLuaFunction(*host, "CreateScript", "hit", brick.get(), noBall);
  CallLuaFunction(*host, "CreateScript", "pair", brick.get(), brick.get());
  CallLuaFunction(*host, "game_window.win_game_script", brick.get(), std::wstring(L"won"), 2, 3);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_TRUE(host->errors.empty()) << host->errors[0];
  // The wide string shows as "owned" because Lua got an object of its own, while the Brick passed
  // by pointer does not. The final 5 is 2 + 3.
  EXPECT_EQ(Eval("table.concat(calls, '|')"),
            "level_init:nil:nil|destroy:T.Brick:nil|hit:T.Brick:nil|pair:T.Brick:7|T.Brick:std.wstring owned:5");
  Collect();
  EXPECT_EQ(brick->GetRefCount(), 1);  // pointers handed to Lua take no reference

  // A typed call converts its one result; the pointer class adds the program's reference.
  BrickPtr made = CallLuaFunction<BrickPtr>(*host, "help_window.fill_bonus_info_window", brick.get(), "abc");
  ASSERT_TRUE(made);
  // The script builds the new id from the brick's 7 plus the length of "abc", 3.
  EXPECT_EQ(made->GetId(), 10);
  Collect();
  EXPECT_EQ(made->GetRefCount(), 1);
  made.reset();
  // Only the program's brick is left; the one made by the script died with its last reference.
  EXPECT_EQ(g_Alive, 1);
  EXPECT_EQ(lua_gettop(L), 0);

  // A result made by implicit construction lives only until it is copied out.
  Name name = CallLuaFunction<Name>(*host, "give_name");
  EXPECT_EQ(name.text, "abc");
  EXPECT_EQ(host->GetImplicitHolderCount(), 0u);
  // The brick and the local name. A conversion temporary still alive would make it 3.
  EXPECT_EQ(g_Alive, 2);
  // A number cannot be walked into, so the function is not found and the call gives the empty
  // value of its result type.
  EXPECT_EQ(CallLuaFunction<double>(*host, "number_global.x"), 0.0);
  // The list has not been cleared since the test began, so this also shows that the earlier typed
  // calls reported nothing.
  EXPECT_TRUE(host->errors.size() == 1);
}

// AskName takes no arguments, so the host goes in and the result comes out through these globals.
// g_Asking must be set before a script calls it.
RecordingHost* g_Asking = nullptr;
Name* g_Asked = nullptr;
void AskName() { g_Asked = CallLuaFunction<Name*>(*g_Asking, "give_name"); }

TEST_F(SbindCallTest, PointerResultsMadeByConstructionLiveUntilTheHostEnds) {
  ASSERT_EQ(Run(kScript), "");
  // Registering a second namespace named T makes AskName reachable as T.AskName in the same state.
  auto* t = CreateNamespace("T");
  t->AddFunction(NewFunctionClass("AskName", &AskName));
  host->Register(t);
  g_Asking = host;
  // The script returns a plain string, so a Name has to be constructed for the pointer to point
  // at, and something other than the caller must keep it.
  Name* name = CallLuaFunction<Name*>(*host, "give_name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text, "abc");
  // Asked for inside a bound call, it outlives that call too.
  ASSERT_EQ(Run("T.AskName()"), "");
  ASSERT_NE(g_Asked, nullptr);
  EXPECT_EQ(g_Asked->text, "abc");
  EXPECT_EQ(name->text, "abc");
  // One Name for each of the two pointer results.
  EXPECT_EQ(g_Alive, 2);
  // A value result is copied out; its temporary goes at once.
  EXPECT_EQ(CallLuaFunction<Name>(*host, "give_name").text, "abc");
  EXPECT_EQ(g_Alive, 2);
  EXPECT_TRUE(host->errors.empty()) << host->errors[0];
  // Ended by hand so that the release of both Names can be counted. From here on name and g_Asked
  // dangle and must not be read.
  lua_close(L);
  delete host;
  // EXPECT rather than ASSERT: returning here would leave the fixture's destructor to close and
  // delete the same state and host again.
  EXPECT_EQ(g_Alive, 0);
  // A new pair for the fixture's destructor to end.
  L = luaL_newstate();
  host = new RecordingHost(L);
}

TEST_F(SbindCallTest, CallLuaFunctionReportsFailuresAndCallsNothingAfterThem) {
  ASSERT_EQ(Run(kScript), "");
  Unregistered unregistered;
  // Calls without a result return true, so one check serves both kinds. The tbl.inner case differs
  // from the not-found ones: the lookup succeeds and the failure comes from calling a table.
  struct Case {
    std::function<bool()> call;  // true when the result is the empty one
    const char* report;
  } cases[] = {
      {[&] { CallLuaFunction(*host, "nope.f", 1); return true; }, "CallLuaFunction: error - can't find function nope.f."},
      {[&] { CallLuaFunction(*host, "number_global.f"); return true; },
       "CallLuaFunction: error - can't find function number_global.f."},
      {[&] { CallLuaFunction(*host, "___SBIND_HOST_PTR.f"); return true; },
       "CallLuaFunction: error - can't find function ___SBIND_HOST_PTR.f."},
      {[&] { CallLuaFunction(*host, "tbl.inner"); return true; }, "attempt to call a table value"},
      {[&] { CallLuaFunction(*host, "fails"); return true; }, "[string \"...\"]:16: boom"},
      {[&] { CallLuaFunction(*host, "fails_table"); return true; }, "(error object is a table value)"},
      {[&] { return !CallLuaFunction<BrickPtr>(*host, "fails"); }, "[string \"...\"]:16: boom"},
      {[&] { return !CallLuaFunction<BrickPtr>(*host, "help_window.text"); },
       "CallLuaFunction: return value can't be converted to desired type."},
      {[&] { return CallLuaFunction<int>(*host, "fails_table") == 0; }, "(error object is a table value)"},
  };
  for (const Case& c : cases) {
    host->errors.clear();
    EXPECT_TRUE(c.call()) << c.report;
    // ASSERT, because the next line reads the first report and needs one to exist.
    ASSERT_EQ(host->errors.size(), 1u) << c.report;
    EXPECT_EQ(host->errors[0], c.report);
    EXPECT_EQ(lua_gettop(L), 0) << c.report;
  }

  // A missing function is reported once per name: the same names again report nothing, a new
  // one is reported.
  host->errors.clear();
  // Relies on the cases above, which have already reported both names on this host.
  for (const char* name : {"nope.f", "number_global.f", "nope.f"}) CallLuaFunction(*host, name, 1);
  EXPECT_TRUE(host->errors.empty()) << host->errors[0];
  CallLuaFunction(*host, "nope.g");
  EXPECT_EQ(host->errors, (std::vector<std::string>{"CallLuaFunction: error - can't find function nope.g."}));

  // nil converts to an empty pointer through the pointer class's constructor.
  host->errors.clear();
  // The function returns no value, which counts as nil. That is an empty pointer and not a
  // failure, unlike the string from help_window.text above.
  EXPECT_FALSE(CallLuaFunction<BrickPtr>(*host, "help_window.nothing"));
  EXPECT_TRUE(host->errors.empty());
  EXPECT_EQ(host->GetImplicitHolderCount(), 0u);

  // An argument whose class is not registered pushes nothing: the function is not called.
  host->errors.clear();
  CallLuaFunction(*host, "CreateScript", "x", &unregistered);
  ASSERT_EQ(host->errors.size(), 2u);
  // rfind limited to position 0 tests for a prefix; the rest of the message is left open.
  EXPECT_EQ(host->errors[0].rfind("CreateCustomLuaVariable<ByPtr> can't find GenericClass for ", 0), 0u);
  EXPECT_EQ(host->errors[1],
            "CallLuaFunction: error - can't push the arguments of CreateScript; the function is not called.");
  // CreateScript appends to calls as its only action, so an empty list proves it never ran.
  EXPECT_EQ(Eval("#calls"), "0");
  EXPECT_EQ(lua_gettop(L), 0);
}

// A successful lookup leaves exactly the value found on the stack for the caller to pop; a failed
// one leaves nothing.
TEST_F(SbindCallTest, GetLuaGlobalByPathWalksTablesAndObjects) {
  ASSERT_EQ(Run(kScript), "");
  // Gives the path b.GetId an object to pass through: the last step is answered by the class's
  // method lookup, not by a plain table field.
  ASSERT_EQ(Run("b = T.Brick(4)"), "");
  struct Case {
    const char* path;
    const char* type;  // "" when not found
  } cases[] = {
      {"tbl.inner", "table"},       {"tbl", "table"},         {"b.GetId", "function"},
      {"number_global.x", ""},      {"tbl.missing", ""},      {"missing", ""},
      {"tbl.inner.x.y", ""},        {"___SBIND_HOST_PTR.x", ""}, {"help_window.text", "function"},
  };
  for (const Case& c : cases) {
    const bool found = sbind::GetLuaGlobalByPath(L, c.path);
    EXPECT_EQ(found, c.type[0] != 0) << c.path;
    if (found) {
      EXPECT_STREQ(luaL_typename(L, -1), c.type) << c.path;
      lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), 0) << c.path;
  }
}

TEST_F(SbindCallTest, IteratorHoldersWalkReadAndWriteTheirContainer) {
  // The bound methods carry their object, so walk calls c[first]() with a dot and no self. It
  // compares with a newly made end position at every step, so equality must go by position and not
  // by holder.
  const char* setup =
      "l = T.ResolutionsT(); l.push_back(640, 480); l.push_back(800, 600); l.push_back(1024, 768)\n"
      "d = T.DequeT(); d.push_back(1, 1); d.push_back(2, 2); d.push_back(3, 3)\n"
      "function walk(c, first, last) local out, it = {}, c[first]() while not (it == c[last]()) do "
      "out[#out + 1] = it.value.Width; it.inc() end return table.concat(out, ',') end";
  ASSERT_EQ(Run(setup), "");
  // The cases share one setup and some write to l, so order matters. The walks come first: after
  // the assignment through it.value the list's widths are 1024, 800, 1024.
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"walk(l, 'begin', '_end')", "640,800,1024"},
      {"walk(l, 'rbegin', 'rend')", "1024,800,640"},
      {"walk(d, 'rbegin', 'rend')", "3,2,1"},
      {"__get_type(l.begin())", "T.ResolutionsT.iterator"},
      {"__get_typeex(__const(T.ResolutionsT()).begin())", "T.ResolutionsT.const_iterator owned"},
      {"__get_type(__const(T.ResolutionsT()).rend())", "T.ResolutionsT.const_reverse_iterator"},
      {"T.ResolutionsT().begin() == T.ResolutionsT()._end()", "false"},  // two lists
      {"(function() local e = T.ResolutionsT() return e.begin() == e._end() end)()", "true"},
      {"__get_typeex(l.begin().value)", "T.Resolution"},
      {"(function() local it = l.begin() it.inc() it.dec() return it == l.begin() end)()", "true"},
      {"(function() local it = l.begin() it.value = l.rbegin().value return l.begin().value.Width end)()", "1024"},
      {"(function() l.begin().value.Height = 1 return l.begin().value.Height end)()", "1"},
      {"(d.begin() + 2).value.Width", "3"},
      {"(d._end() - 3).value.Width", "1"},
      {"d.begin() < d._end()", "true"},
      {"d._end() <= d.begin()", "false"},
      {"l.begin() == __const(T.ResolutionsT()).begin()", "false"},  // different classes never compare
      // A holder and an element reached through it keep a container Lua owns alive.
      {"(function() local it = (function() local o = T.ResolutionsT() o.push_back(5, 6) return o.begin() end)() "
       "collectgarbage() collectgarbage() return it.value.Width end)()",
       "5"},
      {"(function() local v = (function() local o = T.ResolutionsT() o.push_back(5, 6) return o.begin().value end)() "
       "collectgarbage() collectgarbage() return v.Height end)()",
       "6"},
      {"(function() local it = (function() local o = T.DequeT() o.push_back(5, 6) return o.begin() + 1 end)() "
       "collectgarbage() collectgarbage() it = it - 1 collectgarbage() return it.value.Width end)()",
       "5"},
  };
  for (const Case& c : cases) {
    host->errors.clear();
    EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    EXPECT_TRUE(host->errors.empty()) << c.expression << ": " << host->errors[0];
  }
}

// Unlike a raw C++ iterator, a holder whose position has gone or would leave the container raises
// a Lua error.
TEST_F(SbindCallTest, IteratorHoldersRefuseEveryPositionOutsideTheirContainer) {
  ASSERT_EQ(Run("l = T.ResolutionsT(); l.push_back(640, 480); d = T.DequeT(); d.push_back(1, 1)"), "");
  // The containers hold one element, so d.begin() + 1 would be the end position and still valid;
  // d.begin() + 2 is the first step outside.
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"return l._end().value", "the end position has no element"},
      {"l._end().inc()", "can't move past the end"},
      {"l.begin().dec()", "can't move before the beginning"},
      {"l.rend().inc()", "can't move past the end"},
      {"local it = l.begin() l.pop_front() return it.value", "the position is not in its container"},
      {"local it = l.begin() l.pop_front() it.inc()", "the position is not in its container"},
      {"return (d.begin() + 2)", "the position is outside its container"},
      {"return (d.begin() - 1)", "the position is outside its container"},
      {"local it = d._end() d.pop_front() return it.value", "the position is not in its container"},
  };
  for (const Case& c : cases) {
    // Rebuilt for every case because some of them pop the only element.
    ASSERT_EQ(Run("l = T.ResolutionsT(); l.push_back(640, 480); d = T.DequeT(); d.push_back(1, 1)"), "");
    const std::string error = Run(c.code);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.code << ": " << error;
  }
  host->errors.clear();
  // The last case popped only from d, so l still has the element read here. Writing through a
  // const position is reported to the host and not raised, so the result of Run is not examined.
  Run("local it = __const(l).begin() it.value = l.begin().value");
  ASSERT_EQ(host->errors.size(), 1u);
  EXPECT_EQ(host->errors[0], "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n");
}

}  // namespace
