// A level script's explosion: made from the "Effects" entry it names, placed where the script
// says and run by the level; an id no entry has adds nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/kinds/level/ExplosionEffect.h"
#include "game/play/LevelScriptInterface.h"
#include "script/Lua.h"
#include "script/sbind/Host.h"
#include "tests/kinds/ExplosionScene.h"

namespace q5::test {
namespace {

class LevelScriptExplosion : public ExplosionScene {
 protected:
  void SetUp() override {
    ExplosionScene::SetUp();
    LoadEffects(
        "<effect id=\"sparks\"><particle id=\"spark\"/></effect>"
        "<effect id=\"blast\" explosion_radius=\"50\" affect_radius=\"150\" max_affect_impulse=\"100\""
        " min_affect_impulse=\"20\" sound=\"boom\" particle_effect=\"sparks\"/>");
    lua = std::make_unique<wz::lua::CLua>(std::wstring(), false);
    lua->Register(RegisterLevelScriptInterface());
    lua->Register(RegisterLevelGlobal(level.get()));
  }
  void TearDown() override {
    lua.reset();
    ExplosionScene::TearDown();
  }
  std::string Eval(const std::string& expression) {
    lua->Run("answer = tostring(" + expression + ")");
    lua_State* L = lua->GetLuaState();
    lua_getglobal(L, "answer");
    const std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
    lua_pop(L, 1);
    return text;
  }
  std::unique_ptr<wz::lua::CLua> lua;
};

TEST_F(LevelScriptExplosion, AKnownIdExplodesAtThePointAndAnUnknownOneAddsNothing) {
  const CBrickPtrT near = MakeBrick(Vector<float>(330.0f, 220.0f));
  const CBrickPtrT far = MakeBrick(Vector<float>(700.0f, 500.0f));
  EXPECT_EQ(Eval("g_Level.AddExplosion('no_such_effect', 300, 200)"), "false");
  EXPECT_TRUE(level->GetEffects().empty());

  EXPECT_EQ(Eval("g_Level.AddExplosion('blast', 300, 200)"), "true");
  ASSERT_EQ(level->GetEffects().size(), 1u);
  auto* explosion = dynamic_cast<CExplosionEffect*>(level->GetEffects().front().get());
  ASSERT_NE(explosion, nullptr);
  EXPECT_EQ(explosion->GetPos(), Vector<float>(300.0f, 200.0f));
  EXPECT_EQ(explosion->GetName(), L"");
  EXPECT_EQ(Plays(), 1) << "its sound at attach";
  // The blast kills the brick within its radius of (300, 200) and leaves the far one.
  level->UpdateAll();
  EXPECT_TRUE(near->IsDead() || near->GetHp() <= 0);
  EXPECT_FALSE(far->IsDead());
}

// Explosions a level script makes count against its memory while they or the pictures they leave
// last: made without end, they stop at the most a level's scripts may have at once, and once they
// and their sparks are over nothing
// is counted.
TEST_F(LevelScriptExplosion, ExplosionsCountAgainstTheScriptMemoryWhileTheyLast) {
  lua.reset();
  wz::lua::CLua sandbox(std::wstring(), false, wz::lua::CLua::Libraries::Sandbox);
  sandbox.Register(RegisterLevelScriptInterface());
  sandbox.Register(RegisterLevelGlobal(level.get()));
  sandbox.SetInstructionBudget(1000000, "Level", true);
  std::vector<std::string> reports;
  sandbox.SetReporter([&reports](const std::string& text) { reports.push_back(text); });
  const std::size_t before = sandbox.GetForeignMemoryUsed();
  sandbox.StartBudgetPeriod();
  ASSERT_TRUE(sandbox.Run("for k = 1, 10 do g_Level.AddExplosion('blast', 300, 200) end"));
  ASSERT_EQ(level->GetEffects().size(), 10u);
  ASSERT_EQ(level->GetParticleSystems().size(), 10u);
  // Each is counted with its picture's particles.
  const std::size_t picture = sizeof(CCompositeParticleSystem) +
                              static_cast<std::size_t>(level->GetParticleSystems().front()->GetSystem(0).GetCapacity()) *
                                  sizeof(wz::graphics::Particle);
  EXPECT_GE(sandbox.GetForeignMemoryUsed(), before + 10 * picture);
  // The blasts end at their first update, the pictures once their sparks have died out.
  for (int frame = 0; frame < 100 && !level->GetParticleSystems().empty(); ++frame) {
    rig.Advance(20.0);
    level->UpdateAll();
  }
  EXPECT_TRUE(level->GetEffects().empty());
  EXPECT_TRUE(level->GetParticleSystems().empty());
  EXPECT_EQ(sandbox.GetForeignMemoryUsed(), before);
  // Made frame after frame, they stop at the most the level's scripts may have at once (the
  // refusal is the level runner's one report), far within the memory cap.
  for (int frame = 0; frame < 20; ++frame) {
    sandbox.StartBudgetPeriod();
    sandbox.Run("for k = 1, 1000 do g_Level.AddExplosion('blast', 300, 200) end");
  }
  EXPECT_EQ(level->GetEffects().size(), 32u);
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? std::string() : reports.front());
  EXPECT_GT(sandbox.GetForeignMemoryUsed(), before);
  EXPECT_LE(sandbox.GetMemoryUsed() + sandbox.GetForeignMemoryUsed(), wz::lua::CLua::kSandboxMemoryLimit);
  level->RemoveAllEffects();
}

}  // namespace
}  // namespace q5::test
