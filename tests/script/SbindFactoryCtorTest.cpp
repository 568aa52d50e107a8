// Constructors made by a factory function (CustomClass::FactoryCtor): the Lua order and types of
// the arguments are the factory's, a pointer factory's null refuses the construction, explicit
// ones never serve implicit construction; and pointer classes, made only from an object a script
// holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/RefCountedObj.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"
#include "tests/script/RecordingHost.h"

namespace wz::test {
namespace {

int g_FactoryAlive = 0;

// Stored as (left, right, top, bottom); Lua gives (left, top, right, bottom).
struct FactoryMargins {
  FactoryMargins() = default;
  FactoryMargins(int l, int r, int t, int b) : left(l), right(r), top(t), bottom(b) {}
  int left = 0, right = 0, top = 0, bottom = 0;
};
FactoryMargins MarginsFromLuaOrder(int left, int top, int right, int bottom) {
  return FactoryMargins(left, right, top, bottom);
}

struct FactoryCounted : wz::misc::CRefCountedObj {
  explicit FactoryCounted(unsigned id) : id(id) { ++g_FactoryAlive; }
  ~FactoryCounted() override { --g_FactoryAlive; }
  unsigned id;
};
// A new object, or null (refused) for a negative id; the Lua side sees an int.
FactoryCounted* MakeCounted(int id) { return id < 0 ? nullptr : new FactoryCounted(static_cast<unsigned>(id)); }
unsigned CountedId(const FactoryCounted* counted) { return counted->id; }
unsigned TakeCounted(const FactoryCounted& counted) { return counted.id; }

// Takes its one-argument constructor implicitly or not, by the flag.
struct FactoryImplicit {
  int value = 0;
};
FactoryImplicit ImplicitFromNumber(int value) { return FactoryImplicit{value}; }
struct FactoryExplicit {
  int value = 0;
};
FactoryExplicit ExplicitFromNumber(int value) { return FactoryExplicit{value}; }
int ImplicitValue(const FactoryImplicit& o) { return o.value; }
int ExplicitValue(const FactoryExplicit& o) { return o.value; }

class SbindFactoryCtor : public ::testing::Test {
 protected:
  SbindFactoryCtor() : L(luaL_newstate()) {
    luaL_openlibs(L);
    host = new RecordingHost(L);
    g_FactoryAlive = 0;
    auto* t = sbind::CreateNamespace("T");
    t->AddClass(sbind::Class<FactoryMargins>("Margins")
                    .Ctor<>()
                    .FactoryCtor<&MarginsFromLuaOrder>()
                    .Member("Left", &FactoryMargins::left)
                    .Member("Right", &FactoryMargins::right)
                    .Member("Top", &FactoryMargins::top)
                    .Member("Bottom", &FactoryMargins::bottom));
    t->AddClass(sbind::Class<FactoryCounted>("Counted").FactoryCtor<&MakeCounted>().Def("Id", &CountedId));
    t->AddClass(sbind::PtrClass<FactoryCounted>("CountedPtrT"));
    t->AddClass(sbind::Class<FactoryImplicit>("Implicit").FactoryCtor<&ImplicitFromNumber>());
    t->AddClass(sbind::Class<FactoryExplicit>("Explicit").FactoryCtor<&ExplicitFromNumber>(true));
    t->AddFunction(sbind::NewFunctionClass("ImplicitValue", &ImplicitValue));
    t->AddFunction(sbind::NewFunctionClass("ExplicitValue", &ExplicitValue));
    t->AddFunction(sbind::NewFunctionClass("TakeCounted", &TakeCounted));
    host->Register(t);
  }
  ~SbindFactoryCtor() override {
    lua_close(L);
    delete host;
  }
  // tostring of the expression; "<error>" when a Lua error stopped it.
  std::string Eval(const std::string& expression) {
    lua_pushnil(L);
    lua_setglobal(L, "__result");
    const std::string code = "__result = tostring((" + expression + "))";
    if (luaL_dostring(L, code.c_str()) != 0) lua_pop(L, 1);
    lua_getglobal(L, "__result");
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<error>";
    lua_pop(L, 1);
    return value;
  }
  void Collect() {
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
  }

  lua_State* L;
  RecordingHost* host;
};

TEST_F(SbindFactoryCtor, BuildsFromTheFactorysArgumentsOrRefuses) {
  struct Case {
    const char* expression;
    const char* value;
    const char* report;  // the start of the one report, or empty
  };
  const std::vector<Case> cases = {
      {"(function() local m = T.Margins(1, 2, 3, 4) return m.Left .. m.Right .. m.Top .. m.Bottom end)()", "1324",
       ""},
      {"(function() local m = T.Margins() return m.Left .. m.Right .. m.Top .. m.Bottom end)()", "0000", ""},
      {"T.Margins(1, 2, 3)", "nil",
       "Can't match constructor to create T.Margins, candidates are:\nMargins()\nMargins(int, int, int, int)\n"},
      {"T.Counted(7).Id()", "7", ""},
      // The Lua side names the factory's parameter, not the C++ constructor's.
      {"T.Counted('x')", "nil", "Can't match constructor to create T.Counted, candidates are:\nCounted(int)\n"},
      {"T.Counted(-1)", "nil", ""},
      {"T.ImplicitValue(5)", "5", ""},
      {"T.ExplicitValue(T.Explicit(6))", "6", ""},
      {"T.ExplicitValue(6)", "nil", "Can't match function to call T.ExplicitValue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    host->errors.clear();
    EXPECT_EQ(Eval(c.expression), c.value);
    if (*c.report) {
      ASSERT_EQ(host->errors.size(), 1u);
      EXPECT_EQ(host->errors[0].rfind(c.report, 0), 0u) << host->errors[0];
    } else {
      for (const std::string& report : host->errors) ADD_FAILURE() << report;
    }
    EXPECT_EQ(host->GetImplicitHolderCount(), 0u);
  }
  Collect();
  EXPECT_EQ(g_FactoryAlive, 0);
}

// A pointer object made from a temporary would keep an object nobody asked for and nobody holds:
// the pointer class takes an object or nil only.
TEST_F(SbindFactoryCtor, PointerClassesTakeOnlyAnObjectOrNil) {
  host->errors.clear();
  EXPECT_EQ(Eval("T.CountedPtrT(3)"), "nil");
  ASSERT_EQ(host->errors.size(), 1u);
  EXPECT_EQ(host->errors[0].rfind("Can't match constructor to create T.CountedPtrT", 0), 0u) << host->errors[0];
  Collect();
  EXPECT_EQ(g_FactoryAlive, 0);

  host->errors.clear();
  EXPECT_EQ(Eval("(function() P = T.CountedPtrT(T.Counted(4)) return P.Id() end)()"), "4");
  EXPECT_EQ(Eval("tostring(T.CountedPtrT(nil).get())"), "nil");
  // An object still converts to its pointer class where one is expected.
  EXPECT_EQ(Eval("T.TakeCounted(T.Counted(9))"), "9");
  EXPECT_TRUE(host->errors.empty());
  Collect();
  EXPECT_EQ(g_FactoryAlive, 1);
  EXPECT_EQ(Eval("(function() P = nil collectgarbage() collectgarbage() return 0 end)()"), "0");
  EXPECT_EQ(g_FactoryAlive, 0);
}

}  // namespace
}  // namespace wz::test
