// The demo's bonus functions ("scripts/bonuses.lua", as shipped) on the real application's "main"
// host with the shipped effects: each caught bonus makes the effect it brings through the game's
// effects factory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Q5App.h"
#include "framework/app/StandaloneApplication.h"
#include "script/Lua.h"
#include "tests/core/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace {

class DemoBonusTick : public q5::ITick {
 public:
  void Start() override {}
  void Wait() override {}
  void RequestStop() override {}
  void Join() override {}
};

std::string Global(wz::lua::CLua& lua, const std::string& expression) {
  if (!lua.Run("DEMO_BONUS_RESULT = tostring(" + expression + ")")) return "<error>";
  lua_State* L = lua.GetLuaState();
  lua_getglobal(L, "DEMO_BONUS_RESULT");
  std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
  lua_pop(L, 1);
  return value;
}

TEST(DemoBonusScripts, EachBonusMakesItsEffectThroughTheFactory) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  wz::test::TempFolder work;
  wz::test::TempFolder dataHome;
  wz::test::ScopedEnv dataHomeEnv{"XDG_DATA_HOME", dataHome.Path().c_str()};
  const std::filesystem::path data = WZ_GAME_DATA;
  for (const char* file : {"scripts/bonuses.lua", "properties/effects.xml", "properties/particle.xml",
                           "properties/fonts.xml", "properties/resources.xml"}) {
    std::filesystem::create_directories((work.Path() / file).parent_path());
    std::filesystem::copy_file(data / file, work.Path() / file);
  }
  std::ofstream(work.Path() / "game.xml") << "<?xml version=\"1.0\"?>\n<settings product=\"q5\" log=\"false\"/>\n";
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
  const std::string oldFolder = buffer;
  ASSERT_EQ(chdir(work.Path().c_str()), 0);
  {
    wz::core::CStandaloneApplication host{false, true};
    auto app = std::make_unique<q5::CQ5App>(wz::core::CTimeManager::ClockSource(), std::make_unique<DemoBonusTick>());
    app->SetSystemIntegration(&host);
    ASSERT_TRUE(app->Init());
    wz::lua::CLua& lua = *app->GetMainLua();
    lua.LoadScript(L"scripts/bonuses.lua");
    ASSERT_EQ(Global(lua, "type(demo_apply_bonus)"), "function");
    ASSERT_TRUE(lua.Run(std::string("for _, id in ipairs({'demo_fast', 'demo_slow', 'demo_wide', 'extra_points'}) do "
                                    "demo_apply_bonus(id) end")));
    EXPECT_EQ(Global(lua, "#demo_bonuses_applied"), "4");
    // The fast and slow bonuses bring ball effects, the points bonus its effect; the wide one none.
    EXPECT_EQ(Global(lua, "__get_typeex(demo_bonus_effects.demo_fast)"), "q5.CEffectPtrT owned");
    EXPECT_EQ(Global(lua, "__get_typeex(__cast(demo_bonus_effects.demo_fast.get(), q5.CBallEffect))"),
              "q5.CBallEffect");
    EXPECT_EQ(Global(lua, "__get_typeex(__cast(demo_bonus_effects.demo_slow.get(), q5.CBallEffect))"),
              "q5.CBallEffect");
    EXPECT_EQ(Global(lua, "demo_bonus_effects.extra_points.get() ~= nil"), "true");
    EXPECT_EQ(Global(lua, "demo_bonus_effects.demo_wide"), "nil");
    app->PerformShutdown();
  }
  ASSERT_EQ(chdir(oldFolder.c_str()), 0);
}

}  // namespace
