// Views (raw results and casts) taken from a smart pointer end when the pointer is swapped, and
// texts built per call reach Lua as strings.
#include "framework/core/RefCountedObj.h"
#include "script/sbind/Sbind.h"
#include "tests/script/RecordingHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wz::test::RecordingHost;

int g_ReseatAlive = 0;

struct ReseatThing : wz::misc::CRefCountedObj {
  explicit ReseatThing(int value) : value(value) { ++g_ReseatAlive; }
  ~ReseatThing() override { --g_ReseatAlive; }
  int Value() const { return value; }
  int value;
};
ReseatThing* MakeReseatThing(int value) { return new ReseatThing(value); }
sbind::Text ReseatName(const ReseatThing* thing) { return sbind::Text{"thing " + std::to_string(thing->value)}; }

class SbindReseat : public ::testing::Test {
 protected:
  SbindReseat() : L(luaL_newstate()) {
    luaL_openlibs(L);
    host = new RecordingHost(L);
    auto* t = sbind::CreateNamespace("T");
    t->AddClass(sbind::Class<ReseatThing>("Thing")
                    .FactoryCtor<&MakeReseatThing>()
                    .Def("Value", &ReseatThing::Value)
                    .Def("Name", &ReseatName));
    t->AddClass(sbind::PtrClass<ReseatThing>("ThingPtrT"));
    host->Register(t);
  }
  ~SbindReseat() override {
    lua_close(L);
    delete host;
  }
  std::string Eval(const std::string& expression) {
    if (luaL_dostring(L, ("__result = tostring((" + expression + "))").c_str()) != 0) lua_pop(L, 1);
    lua_getglobal(L, "__result");
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<error>";
    lua_pop(L, 1);
    luaL_dostring(L, "__result = nil");
    return value;
  }
  void Run(const std::string& code) {
    if (luaL_dostring(L, code.c_str()) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_pop(L, 1);
    }
  }
  void Collect() {
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
  }

  lua_State* L;
  RecordingHost* host;
};

TEST_F(SbindReseat, ViewsOfBothSwappedPointersEnd) {
  // p is the swap's object, s its argument; the objects they held go with q and t.
  Run("p = T.ThingPtrT(T.Thing(1)) q = T.ThingPtrT(T.Thing(2)) p_view = p.get() p_cast = __cast(p, T.Thing) "
      "s = T.ThingPtrT(T.Thing(3)) t = T.ThingPtrT(nil) s_view = s.get()");
  EXPECT_EQ(Eval("p_view.Value() + p_cast.Value() + s_view.Value()"), "5");
  Run("p.swap(q) q = nil t.swap(s) t = nil");
  Collect();
  EXPECT_EQ(g_ReseatAlive, 1) << "only the object p holds now";
  for (const char* view : {"p_view", "p_cast", "s_view"}) {
    SCOPED_TRACE(view);
    host->errors.clear();
    EXPECT_EQ(Eval(std::string(view) + ".Value()"), "nil");
    ASSERT_FALSE(host->errors.empty());
    EXPECT_NE(host->errors.front().find("null object"), std::string::npos) << host->errors.front();
  }
  // Views taken after the swap see what the pointer holds now; the pointer's own methods go on.
  host->errors.clear();
  EXPECT_EQ(Eval("p.get().Value() .. p.Value()"), "22");
  EXPECT_TRUE(host->errors.empty());
}

TEST_F(SbindReseat, APerCallTextIsALuaString) {
  EXPECT_EQ(Eval("type(T.Thing(7).Name()) .. ': ' .. T.Thing(7).Name() .. ', ' .. T.Thing(8).Name()"),
            "string: thing 7, thing 8");
}

}  // namespace
