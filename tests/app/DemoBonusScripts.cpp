// The demo's bonus functions ("scripts/bonuses.lua", as shipped) on the real application's "main"
// host with the shipped effects: each caught bonus makes the effect it brings through the game's
// effects factory.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "script/Lua.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/LuaValue.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(DemoBonusScripts, EachBonusMakesItsEffectThroughTheFactory) {
  wz::test::GameAppFolder work;
  const std::filesystem::path data = WZ_GAME_DATA;
  for (const char* file : {"scripts/bonuses.lua", "properties/effects.xml", "properties/particle.xml",
                           "properties/fonts.xml", "properties/resources.xml"}) {
    std::filesystem::create_directories((work.Path() / file).parent_path());
    std::filesystem::copy_file(data / file, work.Path() / file);
  }
  work.WriteSettings();
  {
    wz::core::CStandaloneApplication host{false, true};
    auto app = wz::test::MakeGameApp(host);
    ASSERT_TRUE(app->Init());
    wz::lua::CLua& lua = *app->GetMainLua();
    lua.LoadScript(L"scripts/bonuses.lua");
    ASSERT_EQ(wz::test::LuaValue(lua, "type(demo_apply_bonus)"), "function");
    ASSERT_TRUE(lua.Run(std::string("for _, id in ipairs({'demo_fast', 'demo_slow', 'demo_wide', 'extra_points'}) do "
                                    "demo_apply_bonus(id) end")));
    EXPECT_EQ(wz::test::LuaValue(lua, "#demo_bonuses_applied"), "4");
    // The fast and slow bonuses bring ball effects, the points bonus its effect; the wide one none.
    EXPECT_EQ(wz::test::LuaValue(lua, "__get_typeex(demo_bonus_effects.demo_fast)"), "q5.CEffectPtrT owned");
    EXPECT_EQ(wz::test::LuaValue(lua, "__get_typeex(__cast(demo_bonus_effects.demo_fast.get(), q5.CBallEffect))"),
              "q5.CBallEffect");
    EXPECT_EQ(wz::test::LuaValue(lua, "__get_typeex(__cast(demo_bonus_effects.demo_slow.get(), q5.CBallEffect))"),
              "q5.CBallEffect");
    EXPECT_EQ(wz::test::LuaValue(lua, "demo_bonus_effects.extra_points.get() ~= nil"), "true");
    EXPECT_EQ(wz::test::LuaValue(lua, "demo_bonus_effects.demo_wide"), "nil");
    app->PerformShutdown();
  }
}

}  // namespace
