/*
 * Runs small Lua scripts against C++ functions and classes bound with sbind, and checks overload
 * choice, conversions, failure reports and object ownership. A test fills a namespace, hands it to
 * the host with Register and then runs chunks; a bound function leaves a trace in g_Called, while
 * a call that cannot be matched leaves its report in the host's errors. Both outlive a single
 * chunk, so the table-driven tests clear them before a case. Object lifetimes are followed through
 * Counted::alive, which the class fixture resets. The last two tests stand apart: one uses the
 * plain sbind::CHost, which raises reports as Lua errors, the other checks SmallString without
 * Lua.
 */
#include "script/sbind/Sbind.h"
#include "tests/script/RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sbind::CreateNamespace;
using sbind::NewFunctionClass;
using sbind::impl::CustomClass;

using wz::test::RecordingHost;

// What the bound test functions saw.
std::string g_Called;

class SbindTest : public ::testing::Test {
 protected:
  // L is declared before host, so the state exists by the time the constructor body creates the
  // host on it. g_Called is a global shared by the tests and is emptied here, so that no text is
  // carried over from the test before.
  SbindTest() : L(luaL_newstate()) {
    luaL_openlibs(L);
    host = new RecordingHost(L);
    g_Called.clear();
  }
  // The state is closed first: lua_close runs the finalizers of the userdata still alive, and the
  // host must still exist while they run.
  ~SbindTest() override {
    lua_close(L);
    delete host;
  }

  // Runs a chunk; the Lua error message, or "" on success.
  std::string Run(const std::string& code) {
    if (luaL_dostring(L, code.c_str()) == 0) {
      // luaL_dostring leaves whatever the chunk returned on the stack; dropping it keeps the stack
      // empty between calls.
      lua_settop(L, 0);
      return "";
    }
    // The text is copied before the stack is cleared, because Lua guarantees the pointer only
    // while the string is still on the stack.
    std::string message = lua_tostring(L, -1);
    lua_settop(L, 0);
    return message;
  }
  // Evaluates an expression by storing its tostring form in the global __result and reading that
  // back. A nil result therefore arrives as the text "nil" and a boolean as "true" or "false",
  // which is the form the expectations are written in.
  std::string Global(const char* expression) {
    Run(std::string("__result = tostring(") + expression + ")");
    lua_getglobal(L, "__result");
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<error>";
    lua_pop(L, 1);
    return value;
  }
  // Reports pile up in the host until a test clears them, so this is the newest one of the whole
  // test so far, not necessarily one from the last call.
  std::string LastError() const { return host->errors.empty() ? "" : host->errors.back(); }

  lua_State* L;
  RecordingHost* host;
};

// Relies on std::to_string, which prints floating-point values with six decimals: 0.25 becomes
// "0.250000", and the expected texts have to follow that.
template <class T>
std::string Text(T value) {
  return std::to_string(value);
}

// These functions record their parameter type along with the value that arrived, so one comparison
// shows both which overload ran and how the argument was converted. The character versions record
// the code as a number, so 'A' reads as 65.
void FInt(int v) { g_Called = "int " + Text(v); }
void FBool(bool v) { g_Called = std::string("bool ") + (v ? "true" : "false"); }
void FFloat(float v) { g_Called = "float " + Text(v); }
// nil reaches a text parameter as a null pointer, so both text functions test for it before using
// the value.
void FNarrow(const char* v) { g_Called = std::string("narrow ") + (v ? v : "null"); }
void FWide(const wchar_t* v) { g_Called = std::string("wide ") + (v ? "text" : "null"); }
void FUnsigned(unsigned v) { g_Called = "unsigned " + Text(v); }
void FUShort(unsigned short v) { g_Called = "ushort " + Text(v); }
void FWChar(wchar_t v) { g_Called = "wchar " + Text(static_cast<int>(v)); }
void FChar(char v) { g_Called = "char " + Text(static_cast<int>(v)); }
void FDouble(double v) { g_Called = "double " + Text(v); }
void FNone() { g_Called = "none"; }
void FTwo(int a, bool b) { g_Called = "two " + Text(a) + (b ? " true" : " false"); }
double Add(double a, double b) { return a + b; }

// Functions added under one name form an overload set, and the cheapest match runs: t.ib(1) takes
// int over bool, while t.ib(true) takes bool over int. Names with a single function show the
// conversion alone.
TEST_F(SbindTest, OverloadsAreChosenByCostAndArgumentsConverted) {
  auto* t = CreateNamespace("t");
  t->AddFunction(NewFunctionClass("ib", &FInt))->AddFunction(NewFunctionClass("ib", &FBool));
  t->AddFunction(NewFunctionClass("text", &FNarrow))->AddFunction(NewFunctionClass("text", &FWide));
  t->AddFunction(NewFunctionClass("int", &FInt));
  t->AddFunction(NewFunctionClass("bool", &FBool));
  t->AddFunction(NewFunctionClass("unsigned", &FUnsigned));
  t->AddFunction(NewFunctionClass("ushort", &FUShort));
  t->AddFunction(NewFunctionClass("wchar", &FWChar));
  t->AddFunction(NewFunctionClass("char", &FChar));
  t->AddFunction(NewFunctionClass("float", &FFloat));
  t->AddFunction(NewFunctionClass("double", &FDouble));
  t->AddFunction(NewFunctionClass("wide", &FWide));
  t->AddFunction(NewFunctionClass("arity", &FNone))->AddFunction(NewFunctionClass("arity", &FTwo));
  host->Register(t);

  // Numbers are cut toward zero and then wrapped to the parameter's width: 4294967297 is 2^32 + 1
  // and gives 1, 2147483648 is 2^31 and gives the lowest int, 70000 - 65536 gives 4464. NaN, the
  // infinities and 1e300 give 0 for int, whereas float turns 1e300 into inf. For wchar_t the UTF-8
  // bytes 195 169 decode to 233, and the lone byte 233 becomes 0xDC00 + 233 = 56553.
  struct Case {
    const char* call;
    const char* expected;
  } cases[] = {
      {"t.ib(1)", "int 1"},
      {"t.ib(true)", "bool true"},
      {"t.text(nil)", "narrow null"},
      {"t.text('abc')", "narrow abc"},
      {"t.wide('abc')", "wide text"},
      {"t.wide(nil)", "wide null"},
      {"t.int(2.9)", "int 2"},
      {"t.int(-2.9)", "int -2"},
      {"t.int(true)", "int 1"},
      {"t.int(0/0)", "int 0"},
      {"t.int(math.huge)", "int 0"},
      {"t.int(-math.huge)", "int 0"},
      {"t.int(1e300)", "int 0"},
      {"t.int(4294967297)", "int 1"},
      {"t.int(2147483648)", "int -2147483648"},
      {"t.bool(0.5)", "bool false"},
      {"t.bool(-3)", "bool true"},
      {"t.bool(0/0)", "bool false"},
      {"t.unsigned(-1)", "unsigned 4294967295"},
      {"t.ushort(70000)", "ushort 4464"},
      {"t.ushort(false)", "ushort 0"},
      {"t.wchar('A')", "wchar 65"},
      // One character, whatever its UTF-8 length; a byte that starts no sequence is one too.
      {"t.wchar('\\195\\169')", "wchar 233"},
      {"t.wchar('\\233')", "wchar 56553"},
      // A char is one byte of a string, never a number.
      {"t.char('x')", "char 120"},
      {"t.char('x\\0y')", "char 120"},
      {"t.double(0.25)", "double 0.250000"},
      {"t.float(1e300)", "float inf"},
      {"t.arity()", "none"},
      {"t.arity(7, 0)", "two 7 false"},
  };
  for (const Case& c : cases) {
    // Without this reset, a call that ran nothing could still pass on the text left by the case
    // before it.
    g_Called.clear();
    host->errors.clear();
    EXPECT_EQ(Run(c.call), "") << c.call;
    EXPECT_EQ(g_Called, c.expected) << c.call;
    EXPECT_TRUE(host->errors.empty()) << c.call << ": " << LastError();
  }
}

// A call fails in two ways: several overloads tie at the lowest cost (ambiguity), or none accepts
// the arguments. A number costs int and float the same, so t.f(1) runs neither, although each
// would do on its own.
TEST_F(SbindTest, FailedMatchesAreReportedWithCandidatesAndArguments) {
  auto* t = CreateNamespace("t");
  t->AddFunction(NewFunctionClass("f", &FInt))->AddFunction(NewFunctionClass("f", &FFloat));
  t->AddFunction(NewFunctionClass("g", &FInt))->AddFunction(NewFunctionClass("g", &FBool));
  t->AddFunction(NewFunctionClass("h", &FNarrow));
  t->AddFunction(NewFunctionClass("w", &FWChar));
  t->AddFunction(NewFunctionClass("c", &FChar));
  t->AddFunction(NewFunctionClass("two", &FTwo));
  t->AddFunction(NewFunctionClass("none", &FNone));
  host->Register(t);

  // The reports are compared in full, including the names given to argument types: nil appears as
  // "lua type: nil", a plain Lua function and a foreign userdata as "unknown", and the host's
  // light userdata as "raw pointer". The bytes 195 169 are a single wchar_t but two chars, which
  // is why t.c refuses what t.wchar accepted in the test above.
  struct Case {
    const char* call;
    const char* report;
  } cases[] = {
      {"t.f(1)",
       "Can't match function to call t.f, candidates are:\nt.f(int)\nt.f(float)\nParameters are:\n* number\n"
       "Caused by: ambiguity.\n"},
      {"t.f(false)",
       "Can't match function to call t.f, candidates are:\nt.f(int)\nt.f(float)\nParameters are:\n* boolean\n"
       "Caused by: ambiguity.\n"},
      {"t.g('x')",
       "Can't match function to call t.g, candidates are:\nt.g(int)\nt.g(bool)\nParameters are:\n* string\n"
       "Caused by: no one can be used.\n"},
      {"t.g()",
       "Can't match function to call t.g, candidates are:\nt.g(int)\nt.g(bool)\nParameters are:\nNone\n"
       "Caused by: no one can be used.\n"},
      {"t.h(12)",
       "Can't match function to call t.h, candidates are:\nt.h(const char*)\nParameters are:\n* number\n"
       "Caused by: no one can be used.\n"},
      {"t.w('ab')",
       "Can't match function to call t.w, candidates are:\nt.w(wchar_t)\nParameters are:\n* string\n"
       "Caused by: no one can be used.\n"},
      {"t.w('\\195\\169x')",
       "Can't match function to call t.w, candidates are:\nt.w(wchar_t)\nParameters are:\n* string\n"
       "Caused by: no one can be used.\n"},
      {"t.c(65)",
       "Can't match function to call t.c, candidates are:\nt.c(char)\nParameters are:\n* number\n"
       "Caused by: no one can be used.\n"},
      {"t.c('\\195\\169')",
       "Can't match function to call t.c, candidates are:\nt.c(char)\nParameters are:\n* string\n"
       "Caused by: no one can be used.\n"},
      {"t.w('')",
       "Can't match function to call t.w, candidates are:\nt.w(wchar_t)\nParameters are:\n* string\n"
       "Caused by: no one can be used.\n"},
      {"t.two(1, true, {}, nil, print, io.stdout, ___SBIND_HOST_PTR)",
       "Can't match function to call t.two, candidates are:\nt.two(int, bool)\nParameters are:\n* number\n"
       "* boolean\n* table\n* lua type: nil\n* unknown\n* unknown\n* raw pointer\n"
       "Caused by: no one can be used.\n"},
      {"t.none(1)",
       "Can't match function to call t.none, candidates are:\nt.none()\nParameters are:\n* number\n"
       "Caused by: no one can be used.\n"},
  };
  for (const Case& c : cases) {
    host->errors.clear();
    g_Called.clear();
    // The reporting host returns, so the call yields no values and the script goes on.
    EXPECT_EQ(Run(std::string("local r = ") + c.call + "; assert(r == nil)"), "") << c.call;
    // An empty g_Called proves that no candidate ran, not even one that was then reported.
    EXPECT_EQ(g_Called, "") << c.call;
    // A fatal check, because the next line indexes the first report.
    ASSERT_EQ(host->errors.size(), 1u) << c.call;
    EXPECT_EQ(host->errors[0], c.report) << c.call;
  }
}

// Overload sets made of many functions with one parameter list.
template <int N>
void Numbered(int) {
  g_Called = "numbered " + Text(N);
}

// The numbers are deduced from the sequence, and the fold over the comma operator registers
// Numbered<0>, Numbered<1> and so on, in order. Each is a separate function with the same (int)
// signature, so the result is an overload set in which no member can win.
template <int... N>
void AddNumbered(sbind::Namespace* ns, const char* name, std::integer_sequence<int, N...>) {
  (ns->AddFunction(NewFunctionClass(name, &Numbered<N>)), ...);
}

TEST_F(SbindTest, CandidateListsKeepTheFirstNineteenAndEveryAmbiguousOne) {
  auto* t = CreateNamespace("t");
  AddNumbered(t, "many", std::make_integer_sequence<int, 25>{});
  AddNumbered(t, "three", std::make_integer_sequence<int, 3>{});
  host->Register(t);

  Run("t.many('x')");
  ASSERT_EQ(host->errors.size(), 1u);
  std::string expected = "Can't match function to call t.many, candidates are:\n";
  // A string fits none of the 25 overloads, yet the list stops after 19 lines, and nothing in the
  // report marks the six left out.
  for (int i = 0; i < 19; ++i) expected += "t.many(int)\n";
  expected += "Parameters are:\n* string\nCaused by: no one can be used.\n";
  EXPECT_EQ(host->errors[0], expected);

  // The errors are not cleared between the two calls, so this report is the second entry. A number
  // fits the three overloads equally well, and each of them is listed.
  Run("t.three(1)");
  ASSERT_EQ(host->errors.size(), 2u);
  EXPECT_EQ(host->errors[1],
            "Can't match function to call t.three, candidates are:\nt.three(int)\nt.three(int)\nt.three(int)\n"
            "Parameters are:\n* number\nCaused by: ambiguity.\n");
}

// The unary plus turns a lambda without captures into a plain function pointer, the same kind of
// argument as &Add, from which the signature can be deduced. Wide text comes back as UTF-8, a null
// text as nil, and a void function returns no value at all rather than nil, which select('#', ...)
// tells apart.
TEST_F(SbindTest, BoundResultsArePushedAsTheirTypes) {
  auto* t = CreateNamespace("t");
  t->AddFunction(NewFunctionClass("add", &Add));
  t->AddFunction(NewFunctionClass("half", +[](int v) { return v / 2.0f; }));
  t->AddFunction(NewFunctionClass("big", +[]() { return 4294967295u; }));
  t->AddFunction(NewFunctionClass("yes", +[]() { return true; }));
  t->AddFunction(NewFunctionClass("name", +[]() -> const char* { return "abc"; }));
  t->AddFunction(NewFunctionClass("null", +[]() -> const char* { return nullptr; }));
  t->AddFunction(NewFunctionClass("wide", +[]() -> const wchar_t* { return L"\u00e9t\u00e9"; }));
  t->AddFunction(NewFunctionClass("wchar", +[]() { return L'x'; }));
  t->AddFunction(NewFunctionClass("char", +[]() { return 'q'; }));
  t->AddFunction(NewFunctionClass("nochar", +[]() { return '\0'; }));
  t->AddFunction(NewFunctionClass("nowchar", +[]() { return L'\0'; }));
  t->AddFunction(NewFunctionClass("void", &FNone));
  host->Register(t);

  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"t.add(1.5, 2)", "3.5"},       {"t.half(3)", "1.5"},          {"t.big()", "4294967295"},
      {"t.yes()", "true"},            {"t.name()", "abc"},           {"t.null()", "nil"},
      {"t.wide()", "\xc3\xa9t\xc3\xa9"}, {"t.wchar()", "x"},         {"t.char()", "q"},
      {"select('#', t.void())", "0"},
      // The character 0 is the empty string.
      {"t.nochar() .. t.nowchar() .. '|'", "|"},
  };
  for (const Case& c : cases) EXPECT_EQ(Global(c.expression), c.expected) << c.expression;
  EXPECT_TRUE(host->errors.empty()) << LastError();
}

// Merge puts one namespace inside another under its name, and one with an empty name adds its
// members straight to the parent, so "top" ends up as wz.top. A dotted name such as "a.b.deep"
// creates the tables on its way. The class and the namespace that are both called CLua share one
// table, so the function is reached through the class's path. Registering the outermost namespace
// publishes everything merged into it, so the merging has to come first.
TEST_F(SbindTest, NamespacesNestDottedNames) {
  auto* inner = CreateNamespace("CLua");
  inner->AddFunction(NewFunctionClass("GetLua", +[]() { return 7; }));
  auto* lua = CreateNamespace("lua");
  lua->AddFunction(NewFunctionClass("GetLog", +[]() { return 8; }));
  lua->AddClass(sbind::Class<std::pair<int, int>>("CLua"));
  lua->Merge(inner);
  auto* wz = CreateNamespace("wz");
  wz->Merge(lua);
  auto* unnamed = CreateNamespace("");
  unnamed->AddFunction(NewFunctionClass("top", +[]() { return 9; }));
  unnamed->AddFunction(NewFunctionClass("a.b.deep", +[]() { return 10; }));
  unnamed->AddConstant(sbind::NewConstant("c.PI", 3.5));
  unnamed->AddConstant(sbind::NewConstant("c.NAME", "text"));
  wz->Merge(unnamed);
  host->Register(wz);

  EXPECT_EQ(Global("wz.lua.CLua.GetLua()"), "7");
  EXPECT_EQ(Global("wz.lua.GetLog()"), "8");
  EXPECT_EQ(Global("wz.lua.CLua.__SBIND_LUANAMESPACEDESCRIPTIONTAG"), "wz.lua.CLua");
  EXPECT_EQ(Global("wz.top()"), "9");
  EXPECT_EQ(Global("wz.a.b.deep()"), "10");
  EXPECT_EQ(Global("wz.c.PI"), "3.5");
  EXPECT_EQ(Global("wz.c.NAME"), "text");
  // A class without constructors has a class table that cannot be called.
  EXPECT_NE(Run("wz.lua.CLua()"), "");

  // A function registered under a path through a value that is not a table is refused and
  // reported; the program goes on.
  Run("blocked = 5");
  auto* bad = CreateNamespace("blocked");
  bad->AddFunction(NewFunctionClass("f", &FNone));
  host->Register(bad);
  EXPECT_EQ(LastError(), "CHost::Register: can't register blocked.f: a part of its path is not a table.\n");
  EXPECT_EQ(Global("blocked"), "5");
}

// Overwriting both globals must raise no error, and afterwards a bound call still runs and
// GetHostFromLua still finds the same host. Bound code must therefore not depend on what a script
// leaves in these globals. The type is checked first, while the original value is still in place.
TEST_F(SbindTest, ScriptsCannotBreakTheEngineThroughItsGlobals) {
  auto* t = CreateNamespace("t");
  t->AddFunction(NewFunctionClass("add", &Add));
  host->Register(t);
  EXPECT_EQ(Global("type(___SBIND_HOST_PTR)"), "userdata");
  EXPECT_EQ(Run("___SBIND_HOST_PTR = 42; __SBIND_LUAOPERATORCLOSURESSTORAGE = 1"), "");
  EXPECT_EQ(Global("t.add(1, 2)"), "3");
  EXPECT_EQ(sbind::GetHostFromLua(L), host);
}

// ---------------------------------------------------------------------------------------------
// Classes

struct Counted {
  static int alive;
  Counted() { ++alive; }
  // Copies are counted too, because each copy also runs the destructor; otherwise passing an
  // object by value would make the count drift downwards.
  Counted(const Counted&) { ++alive; }
  // Must be virtual: the tests delete a Derived through a Base pointer (g_Kept), and casts that
  // follow an object's real type need a polymorphic class.
  virtual ~Counted() { --alive; }
};
int Counted::alive = 0;

struct Base : Counted {
  int value = 1;
};
// The default value 2 differs from Base's 1, so a trace such as "Base& 2" shows a Derived that was
// passed through a Base parameter.
struct Derived : Base {
  Derived() { value = 2; }
  explicit Derived(int v) { value = v; }
};
// Left out of the registration on purpose, so that returning one exercises the report for an
// unknown class.
struct Other : Counted {};

// A text class built implicitly from Lua strings.
struct Label : Counted {
  // The C++ keyword does not decide what scripts may do. Binding this constructor with Ctor lets a
  // Lua string turn into a Label on its own, while the int constructor is bound with ExplicitCtor
  // and has to be called by name.
  explicit Label(const char* text) : text(text ? text : "") {}
  explicit Label(int number) : text(std::to_string(number)) {}
  std::string text;
};

void TakeBase(Base& b) { g_Called = "Base& " + Text(b.value); }
void TakeDerived(Derived& d) { g_Called = "Derived& " + Text(d.value); }
void TakeConstBase(const Base& b) { g_Called = "const Base& " + Text(b.value); }
void TakeBasePtr(Base* b) { g_Called = b ? "Base* " + Text(b->value) : "Base* null"; }
void TakeBaseValue(Base b) { g_Called = "Base " + Text(b.value); }
// Records the number of live objects during the call, when a Label made from a string still
// exists; after the call it would already be gone.
void TakeLabel(const Label& l) { g_Called = "Label " + l.text + " alive " + Text(Counted::alive); }
void ThrowOnLabel(const Label&) { throw std::runtime_error("label refused"); }
void TakeWide(const std::wstring& w) { g_Called = "wstring " + Text(w.size()); }
void LabelBool(const Label& l, bool) { g_Called = "Label, bool " + l.text; }
void LabelInt(const Label& l, int v) { g_Called = "Label, int " + l.text + " " + Text(v); }
// Holds the object after Lua has given it up through the adopting argument; from then on the test
// has to delete it.
Base* g_Kept = nullptr;
void KeepBase(Base* b) {
  g_Kept = b;
  g_Called = "kept";
}

// A static object that Lua reaches only by pointer or reference and so must not delete. Its value
// 5 sets it apart from script-made objects, and it is shared by the tests.
Derived g_Derived(5);
Derived* GetDerived() { return &g_Derived; }
const Base& GetConstBase() { return g_Derived; }
Derived MakeDerived() { return Derived(9); }
const Derived MakeConstDerived() { return Derived(10); }
// Keeps the address of an object that Lua receives without owning, so that the test can delete it
// itself.
Derived* g_New = nullptr;
Derived* NewDerived() { return g_New = new Derived(11); }
Other* GetUnregistered() {
  static Other other;
  return &other;
}

class SbindClassTest : public SbindTest {
 protected:
  SbindClassTest() {
    // Discards counts left from static objects such as g_Derived, which is constructed before any
    // test runs. From here on the number reflects what the test itself creates.
    Counted::alive = 0;
    auto* t = CreateNamespace("t");
    t->AddClass(sbind::Class<Base>("Base").Ctor<>().Enum("KIND", 1).Enum("BASE_ONLY", 3));
    t->AddClass(sbind::Class<Derived>("Derived").Ctor<>().Ctor<int>().Derives<Base>().Enum("KIND", 2));
    t->AddClass(sbind::Class<Label>("Label").Ctor<const char*>().ExplicitCtor<int>());
    auto* stdNs = CreateNamespace("std");
    stdNs->AddClass(sbind::Class<std::wstring>("wstring").Ctor<const wchar_t*>());
    host->Register(stdNs);
    t->AddFunction(NewFunctionClass("wide", &TakeWide))->AddFunction(NewFunctionClass("wide", &FInt));
    t->AddFunction(NewFunctionClass("pair", &LabelBool))->AddFunction(NewFunctionClass("pair", &LabelInt));
    // Policy index 1 means the first argument: Lua gives up ownership of the object passed there.
    // Index -1, used for adoptDerived below, means the result, which Lua then owns although it is
    // returned as a raw pointer.
    t->AddFunction(NewFunctionClass("keep", &KeepBase, sbind::impl::AdoptPolicy(1)));
    t->AddFunction(NewFunctionClass("byRef", &TakeBase))->AddFunction(NewFunctionClass("byRef", &TakeDerived));
    t->AddFunction(NewFunctionClass("base", &TakeBase));
    t->AddFunction(NewFunctionClass("constBase", &TakeConstBase));
    t->AddFunction(NewFunctionClass("basePtr", &TakeBasePtr));
    t->AddFunction(NewFunctionClass("ptrOrNarrow", &TakeBasePtr))->AddFunction(NewFunctionClass("ptrOrNarrow", &FNarrow));
    t->AddFunction(NewFunctionClass("ptrOrWide", &TakeBasePtr))->AddFunction(NewFunctionClass("ptrOrWide", &FWide));
    t->AddFunction(NewFunctionClass("baseValue", &TakeBaseValue));
    t->AddFunction(NewFunctionClass("label", &TakeLabel));
    t->AddFunction(NewFunctionClass("throws", &ThrowOnLabel));
    t->AddFunction(NewFunctionClass("getDerived", &GetDerived));
    t->AddFunction(NewFunctionClass("getConstBase", &GetConstBase));
    t->AddFunction(NewFunctionClass("makeDerived", &MakeDerived));
    t->AddFunction(NewFunctionClass("makeConstDerived", &MakeConstDerived));
    t->AddFunction(NewFunctionClass("newDerived", &NewDerived));
    t->AddFunction(NewFunctionClass("adoptDerived", +[]() { return new Derived(12); }, sbind::impl::AdoptPolicy(-1)));
    t->AddFunction(NewFunctionClass("unregistered", &GetUnregistered));
    host->Register(t);
  }
  // g_Derived outlives the fixture, so its value is put back for the next test in case a script
  // changed it.
  ~SbindClassTest() override { g_Derived.value = 5; }

  // A full collection also runs the finalizers of unreachable userdata, so Counted::alive can be
  // checked right afterwards.
  void Collect() { lua_gc(L, LUA_GCCOLLECT, 0); }
};

TEST_F(SbindClassTest, ClassParametersScoreExactBaseImplicitAndConst) {
  // These three objects stay referenced by globals, which makes the counts below predictable: 3
  // plus the Label in use gives "alive 4", whether that Label is a temporary made from a string or
  // one constructed by the script.
  Run("d = t.Derived(); b = t.Base(); cb = __const(t.Base())");
  // An exact class beats a base, so t.byRef(d) runs the Derived overload. A const object is
  // refused by a non-const reference or pointer. Where one call has several arguments their costs
  // are multiplied, and equal totals count as ambiguity, as with t.ptrOrWide(nil).
  struct Case {
    const char* call;
    const char* expected;  // "" when no overload may run
  } cases[] = {
      {"t.byRef(d)", "Derived& 2"},
      {"t.byRef(b)", "Base& 1"},
      {"t.base(d)", "Base& 2"},
      {"t.base(cb)", ""},
      {"t.constBase(cb)", "const Base& 1"},
      {"t.constBase(d)", "const Base& 2"},
      {"t.basePtr(nil)", "Base* null"},
      {"t.basePtr(d)", "Base* 2"},
      {"t.basePtr(cb)", ""},
      {"t.basePtr(io.stdout)", ""},
      // nil costs 2 for a pointer: a narrow text (1) wins, a wide text (2) ties.
      {"t.ptrOrNarrow(nil)", "narrow null"},
      {"t.ptrOrNarrow(d)", "Base* 2"},
      {"t.ptrOrWide(nil)", ""},
      {"t.base(io.stdout)", ""},
      {"t.baseValue(d)", "Base 2"},
      {"t.label('abc')", "Label abc alive 4"},
      {"t.label(t.Label('x'))", "Label x alive 4"},
      {"t.label(5)", ""},  // the constructor from int is explicit
      {"t.wide('abc')", "wstring 3"},
      {"t.wide(3)", "int 3"},
      {"t.pair('a', 7)", "Label, int a 7"},  // 3 x 1 against 3 x 2
      {"t.pair(t.Label('b'), true)", "Label, bool b"},
  };
  for (const Case& c : cases) {
    g_Called.clear();
    host->errors.clear();
    EXPECT_EQ(Run(c.call), "") << c.call;
    EXPECT_EQ(g_Called, c.expected) << c.call;
    // An empty expected text marks a call that must be refused, and such a call has to leave
    // exactly one report; the others must leave none.
    EXPECT_EQ(host->errors.size(), c.expected[0] ? 0u : 1u) << c.call << ": " << LastError();
  }
  // Holders of temporaries made for implicit conversions must be gone once the calls have ended.
  EXPECT_EQ(host->GetImplicitHolderCount(), 0u);
}

TEST_F(SbindClassTest, ClassReportsNameTypesAndObjects) {
  Run("cb = __const(t.Base())");
  Run("t.base(cb)");
  EXPECT_EQ(LastError(),
            "Can't match function to call t.base, candidates are:\nt.base(t.Base&)\nParameters are:\n"
            "* custom class: const t.Base\nCaused by: no one can be used.\n");
  Run("t.constBase(1)");
  EXPECT_EQ(LastError(),
            "Can't match function to call t.constBase, candidates are:\nt.constBase(const t.Base&)\nParameters are:\n"
            "* number\nCaused by: no one can be used.\n");
  Run("t.basePtr('x')");
  EXPECT_EQ(LastError(),
            "Can't match function to call t.basePtr, candidates are:\nt.basePtr(t.Base*)\nParameters are:\n"
            "* string\nCaused by: no one can be used.\n");
  // The constructor report differs from the function reports: candidates carry the class name
  // without its namespace, and the text ends without a line break.
  Run("t.Derived('x')");
  EXPECT_EQ(LastError(),
            "Can't match constructor to create t.Derived, candidates are:\nDerived()\nDerived(int)\n"
            "Parameters are:\n* string\nCaused by: no one can be used.");
  // The class is unknown, so the function runs but pushes no value. Searching backwards from
  // position 0 can match only at the start, so just the beginning of the message is compared.
  EXPECT_EQ(Global("select('#', t.unregistered())"), "0");
  EXPECT_EQ(LastError().rfind("CreateCustomLuaVariable<ByPtr> can't find GenericClass for sbind::impl::CustomClass<", 0),
            0u)
      << LastError();
}

TEST_F(SbindClassTest, TemporariesAndOwnedObjectsAreDeleted) {
  // The temporary made from the string is deleted when the call returns.
  Run("t.label('abc')");
  EXPECT_EQ(Counted::alive, 0);
  // Also when the call ends in an error.
  EXPECT_NE(Run("t.throws('abc')").find("label refused"), std::string::npos);
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(host->GetImplicitHolderCount(), 0u);

  // Constructed and by-value objects belong to Lua; pointers and references do not.
  Run("a = t.Derived(4); v = t.makeDerived(); p = t.getDerived(); n = t.newDerived(); o = t.adoptDerived()");
  // The four are a, v, n and o. p refers to the static g_Derived, which is not part of the count
  // since the fixture reset it.
  EXPECT_EQ(Counted::alive, 4);
  EXPECT_EQ(Global("__get_typeex(a)"), "t.Derived owned");
  EXPECT_EQ(Global("__get_typeex(v)"), "t.Derived owned");
  EXPECT_EQ(Global("__get_typeex(t.makeConstDerived())"), "t.Derived const owned");
  EXPECT_EQ(Global("__get_typeex(p)"), "t.Derived");
  EXPECT_EQ(Global("__get_typeex(t.getConstBase())"), "t.Base const");
  EXPECT_EQ(Global("__get_typeex(o)"), "t.Derived owned");
  Run("a, v, p, o = nil");
  Collect();
  EXPECT_EQ(Counted::alive, 1);  // the object pushed by pointer (n) is left alone
  Run("n = nil");
  Collect();
  // Dropping n frees only Lua's wrapper; the object itself remains until the delete below brings
  // the count back to 0.
  EXPECT_EQ(Counted::alive, 1);
  delete g_New;
  // Collecting p must have left the static object untouched.
  EXPECT_EQ(g_Derived.value, 5);

  // An adopting argument is given up by Lua: collecting it leaves the object to the program.
  Run("k = t.Derived(); t.keep(k)");
  EXPECT_EQ(Global("__get_typeex(k)"), "t.Derived");
  Run("k = nil");
  Collect();
  EXPECT_EQ(Counted::alive, 1);
  delete g_Kept;
}

// A class whose base cannot be found is refused as a whole, and as it was the sole member of its
// namespace, the table t is not created either. The expected message contains the local type's
// full name, which includes the class gtest generates from the fixture and test names, so renaming
// this test means changing the text too.
TEST_F(SbindTest, ClassWithAnUnregisteredBaseIsNotRegistered) {
  struct Missing {};
  struct Child : Missing {};
  auto* t = CreateNamespace("t");
  t->AddClass(sbind::Class<Child>("Child").Derives<Missing>());
  host->Register(t);
  EXPECT_EQ(LastError(),
            "ClassUpCastConvertAdapter::GetTargetGenericClass: panic - can't find generic class for "
            "sbind::impl::CustomClass<(anonymous namespace)::SbindTest_ClassWithAnUnregisteredBaseIsNotRegistered_Test::"
            "TestBody()::Missing>!\n");
  EXPECT_EQ(host->FindClassByName("t.Child"), nullptr);
  EXPECT_EQ(Global("t"), "nil");
}

TEST_F(SbindClassTest, ClassTablesCarryConstantsAndCastsFollowTheHierarchy) {
  EXPECT_EQ(Global("t.Base.KIND"), "1");
  // Base constants are copied after the class's own, as the hierarchy is walked downwards.
  EXPECT_EQ(Global("t.Derived.BASE_ONLY"), "3");
  Run("d = t.Derived(); b = t.Base(); up = __cast(d, 't.Base')");
  // The wrapper takes the type it was cast to, but the object is still a Derived, so the cast back
  // down succeeds. For b, a real Base, the same cast gives nil. The target may be a name or a
  // class table.
  EXPECT_EQ(Global("__get_typeex(up)"), "t.Base");
  EXPECT_EQ(Global("__get_type(__cast(up, t.Derived))"), "t.Derived");
  EXPECT_EQ(Global("__cast(b, 't.Derived')"), "nil");
  EXPECT_EQ(Global("__get_rtti_type(d)"), "sbind::impl::CustomClass<(anonymous namespace)::Derived>");
  EXPECT_EQ(Global("__get_type(io.stdout)"), "userdata");
  EXPECT_EQ(Global("__get_type(___SBIND_HOST_PTR)"), "raw pointer");
  EXPECT_EQ(Global("__get_type()"), "nil");
  Run("__cast(io.stdout, 't.Base')");
  // These messages are compared letter by letter, so the expected texts must repeat the spelling
  // the library reports.
  EXPECT_EQ(LastError(), "LuaCast: missings parameters");
  Run("__cast(d, {})");
  EXPECT_EQ(LastError(), "LuaCast: can't retreive target type name");
  Run("__cast(d, 'nope')");
  EXPECT_EQ(LastError(), "LuaCast: can't target generic class for nope");
  EXPECT_EQ(Global("__cast_unsafe(d, 'nope')"), "nil");
  EXPECT_EQ(Global("__get_typeex(__const(d))"), "t.Derived const owned");
  // A second argument of false takes the const mark off again; ownership is the same in both
  // cases.
  EXPECT_EQ(Global("__get_typeex(__const(d, false))"), "t.Derived owned");
  // A foreign userdata is never written as if it were a bound object.
  EXPECT_EQ(Run("__const(io.stdout); io.stdout:write('')"), "");
}

// A handle converts to the object it designates without inheritance: the object's parameters
// accept it at cost 2, casts never go down to it and the object's constants stay behind.
struct Handle {
  Base* target = nullptr;
};
Base* HandleTarget(Handle* handle) { return handle->target; }
Handle MakeHandle(bool empty) { return Handle{empty ? nullptr : &g_Derived}; }

TEST_F(SbindClassTest, UpCastOnlyLinksConvertButNeverCastDown) {
  auto* t = CreateNamespace("h");
  t->AddClass(sbind::Class<Handle>("Handle").ConvertsTo<Base, &HandleTarget>());
  t->AddFunction(NewFunctionClass("make", &MakeHandle));
  host->Register(t);
  Run("full = h.make(false); empty = h.make(true)");
  // The target is really a Derived, but the link leads only to Base, so of the two byRef overloads
  // just the Base one can accept the handle.
  EXPECT_EQ(Run("t.byRef(full)"), "");
  EXPECT_EQ(g_Called, "Base& 5");
  EXPECT_EQ(Global("h.Handle.KIND"), "nil");
  EXPECT_EQ(Global("__get_type(__cast(full, t.Base))"), "t.Base");
  EXPECT_EQ(Global("__cast(t.Base(), 'h.Handle')"), "nil");
  // A handle that designates nothing is refused for a reference and passed as null for a pointer.
  g_Called.clear();
  Run("t.base(empty)");
  EXPECT_EQ(g_Called, "");
  EXPECT_EQ(LastError(), "ParameterMatcher::ExtractParam: panic - null object for 'sbind::impl::CustomClass<(anonymous namespace)::Base>'.");
  Run("t.basePtr(empty)");
  EXPECT_EQ(g_Called, "Base* null");
}

// Classes declared without a name: a record made and taken by value, and a class derived from a
// named one, reached by pointer.
struct Token {
  int value = 0;
};
Token MakeToken(int value) { return Token{value}; }
int TokenValue(const Token& token) { return token.value; }
// A free function whose first parameter is a pointer to the class can be bound with Def as a
// method: the object before the dot fills that parameter, so u.make(4).Twice() gives 8.
int TokenTwice(const Token* token) { return token->value * 2; }
struct Special : Base {
  Special() { value = 8; }
};
Special* GetSpecial() {
  static Special special;
  return &special;
}

// The string keys of every table reachable from the globals (metatables too), each table once.
std::vector<std::string> ReachableKeys(lua_State* L) {
  std::vector<std::string> keys;
  std::vector<const void*> seen;
  // A std::function captured by reference lets the lambda call itself. Each call must leave the
  // stack as it found it, with its table on top, because the callers go on using relative indexes.
  std::function<void()> walk = [&]() {  // the table at the top
    const void* table = lua_topointer(L, -1);
    // The globals table contains itself as _G, so without this check the walk would not end.
    if (std::find(seen.begin(), seen.end(), table) != seen.end()) return;
    seen.push_back(table);
    // When there is no metatable nothing is pushed, so the pop belongs inside this branch.
    if (lua_getmetatable(L, -1)) {
      if (lua_istable(L, -1)) walk();
      lua_pop(L, 1);
    }
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      // The real type is checked before lua_tostring, because that call would turn a number key
      // into a string in place and confuse the next lua_next.
      if (lua_type(L, -2) == LUA_TSTRING) keys.push_back(lua_tostring(L, -2));
      if (lua_istable(L, -1)) walk();
      // Drops the value but keeps the key, from which lua_next continues.
      lua_pop(L, 1);
    }
  };
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  walk();
  lua_pop(L, 1);
  return keys;
}

TEST_F(SbindClassTest, ClassesWithoutANameGetNoLuaNameButTheirValuesWork) {
  auto* u = CreateNamespace("u");
  u->AddClass(sbind::Class<Token>("").Def("Twice", &TokenTwice));
  u->AddFunction(NewFunctionClass("make", &MakeToken));
  u->AddFunction(NewFunctionClass("value", &TokenValue));
  host->Register(u);
  auto* top = CreateNamespace("");
  top->AddClass(sbind::Class<Special>("").Derives<Base>());
  top->AddFunction(NewFunctionClass("special", &GetSpecial));
  host->Register(top);
  // Run once after registration and again after the values have been used, since tables or keys
  // could also be added on first use. The internal type name must not show up in either case.
  const auto expectNoTypeNames = [this](const char* when) {
    for (const std::string& key : ReachableKeys(L)) {
      EXPECT_EQ(key.find("CustomClass"), std::string::npos) << when << ": " << key;
      EXPECT_EQ(key.find("sbind::"), std::string::npos) << when << ": " << key;
    }
  };
  expectNoTypeNames("registered");
  struct Case {
    const char* expression;
    const char* expected;
  } const cases[] = {
      {"u.value(u.make(7))", "7"},
      {"u.make(4).Twice()", "8"},
      {"type(u.make(1))", "userdata"},
      {"type(special())", "userdata"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Global(c.expression), c.expected) << c.expression;
    EXPECT_EQ(LastError(), "") << c.expression;
  }
  // The unnamed derived class is matched as its named base.
  EXPECT_EQ(Run("t.byRef(special())"), "");
  EXPECT_EQ(g_Called, "Base& 8");
  expectNoTypeNames("used");
}

// The base host raises its reports as Lua errors.
TEST(SbindBaseHost, ErrorRaisesALuaError) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  {
    // The host lives in an inner block and the state is closed before that block ends, so the host
    // outlives the state, as in the fixtures.
    sbind::CHost host(L);
    auto* t = CreateNamespace("t");
    t->AddFunction(NewFunctionClass("f", &FInt));
    host.Register(t);
    ASSERT_NE(luaL_dostring(L, "t.f('x')"), 0);
    EXPECT_EQ(std::string(lua_tostring(L, -1)),
              "Can't match function to call t.f, candidates are:\nt.f(int)\nParameters are:\n* string\n"
              "Caused by: no one can be used.\n");
    // Clears the message so that the results of coroutine.resume land at index 1 (the success
    // flag) and index 2 (the error text).
    lua_settop(L, 0);
    // Inside a coroutine the error is raised on the coroutine's own thread.
    ASSERT_EQ(luaL_dostring(L, "return coroutine.resume(coroutine.create(function() t.f() end))"), 0);
    EXPECT_FALSE(lua_toboolean(L, 1));
    EXPECT_NE(std::string(lua_tostring(L, 2)).find("Parameters are:\nNone\n"), std::string::npos);
    lua_close(L);
  }
}

TEST(SbindSmallString, StoresShortNamesInlineAndOrdersByLength) {
  using sbind::impl::SmallString;
  SmallString thirteen("abcdefghijklm"), fourteen("abcdefghijklmn");
  EXPECT_EQ(thirteen.size(), 13u);
  EXPECT_STREQ(fourteen.c_str(), "abcdefghijklmn");
  // Length is compared first, so "zz" comes before "aaa". Only names of equal length are compared
  // by content, which puts "ab" before a two-byte name starting with b. Code that walks a sorted
  // container of these names must not expect alphabetical order.
  EXPECT_TRUE(SmallString("zz") < SmallString("aaa"));
  EXPECT_TRUE(SmallString("ab") < SmallString("b\xff") );
  EXPECT_FALSE(SmallString("b") < SmallString("a"));
  SmallString joined = fourteen + SmallString(".x");
  EXPECT_STREQ(joined.c_str(), "abcdefghijklmn.x");
  SmallString copy = joined;
  SmallString moved = std::move(copy);
  // Compared with joined and not with copy, whose content was given away by the move.
  EXPECT_EQ(moved, joined);
}

}  // namespace
