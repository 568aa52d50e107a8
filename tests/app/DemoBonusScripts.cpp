// The demo's bonus function ("scripts/bonuses.lua", as shipped) on the real application's "main"
// host with the shipped effects, before any level runs: each bonus of the shipped table is known
// to it, and without a level it prints why and applies nothing (the level's cases are in
// DemoGameTest.cpp).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "script/Lua.h"
#include "tests/core/TempFolder.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/LuaValue.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(DemoBonusScripts, WithoutALevelEachBonusIsReportedAndNothingApplied) {
  wz::test::GameAppFolder work;
  const std::filesystem::path data = WZ_GAME_DATA;
  for (const char* file : {"scripts/bonuses.lua", "scripts/cheats.lua", "properties/effects.xml",
                           "properties/particle.xml", "properties/fonts.xml", "properties/resources.xml"}) {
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
    lua.LoadScript(L"scripts/cheats.lua");
    ASSERT_EQ(wz::test::LuaValue(lua, "type(demo_apply_bonus)"), "function");
    // Every shipped bonus (and a cheat key's name) has an effect; none is applied without a level.
    const std::string text = wz::test::ReadAll(data / "properties/bonuses.xml");
    const std::regex tag("<bonus id=\"([^\"]+)\"");
    std::vector<std::string> ids;
    // "random_bonus" names no function: its capsule takes that of the bonus it turns into.
    for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it)
      if ((*it)[1] != "random_bonus") ids.push_back((*it)[1]);
    ASSERT_GE(ids.size(), 20u);
    for (const std::string& id : ids) {
      ::testing::internal::CaptureStdout();
      ASSERT_TRUE(lua.Run("APPLIED = demo_apply_bonus('" + id + "')")) << id;
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "bonus: " + id + " not applied: no level is running\n");
      EXPECT_EQ(wz::test::LuaValue(lua, "APPLIED"), "false") << id;
    }
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(lua.Run("APPLIED = bonus.apply_weapon_effect('cannon')"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "bonus: cannon not applied: no level is running\n");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(lua.Run("APPLIED = bonus.apply_bonus_effect('gold_ball')"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "bonus: no effect for \"gold_ball\" in this game\n");
    // Each name handed over is noted.
    EXPECT_EQ(wz::test::LuaValue(lua, "#demo_bonuses_applied"), std::to_string(ids.size() + 2));
    app->PerformShutdown();
  }
}

}  // namespace
