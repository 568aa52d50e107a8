// The weapon transformation as a bonus script makes it on the game's "main" host: made by the
// effects factory, cast down to CWeaponTransformEffect, given its weapon's id and attached to the
// board of a running level, whose frames then run; when it ends the board holds the weapon. On the
// test's own definitions and on the shipped ones.

#include "tests/kinds/WeaponScene.h"

#include "bindings/framework/FrameworkBindings.h"
#include "bindings/game/GameBindings.h"
#include "framework/core/TimeManager.h"
#include "game/kinds/weapons/RocketWeapon.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace q5::test {
namespace {

class Q5TransformOnBoard;
Q5TransformOnBoard* g_Scene = nullptr;

class Q5TransformOnBoard : public WeaponKindsScene {
 protected:
  void SetUp() override {
    WeaponKindsScene::SetUp();
    if (HasFatalFailure()) return;
    wz::core::CTimeManager& time = rig.GetTimeManager();
    time.AttachTimer(L"animation_timer", time.GetTimer(L"gameplay_timer"));
    ASSERT_TRUE(rig.MakeSound(L"board_transform"));
    g_Scene = this;
    m_Lua = std::make_unique<wz::lua::CLua>(L"main", false);
    wz::bindings::RegisterFrameworkBindings(*m_Lua);
    bindings::RegisterGameScriptInterface(*m_Lua);
    m_Lua->Register(sbind::CreateNamespace("T")
                        ->AddFunction(sbind::NewFunctionClass("Board", &SceneBoard))
                        ->AddFunction(sbind::NewFunctionClass("Tick", &SceneTick))
                        ->AddFunction(sbind::NewFunctionClass("Finished", &Finished))
                        ->AddFunction(sbind::NewFunctionClass("Rockets", &Rockets))
                        ->AddFunction(sbind::NewFunctionClass("Blocked", &Blocked)));
  }
  void TearDown() override {
    m_Lua.reset();
    g_Scene = nullptr;
    WeaponKindsScene::TearDown();
  }

  static CBoard* SceneBoard() { return g_Scene->board.get(); }
  static void SceneTick(float ms) { g_Scene->Tick(ms); }
  static bool Finished(const CEffect* effect) { return effect && effect->IsFinished(); }
  // "rockets <ammo>" when the board's effect of that name is the rockets weapon, else "none".
  static sbind::Text Rockets(const std::wstring& name) {
    auto* rockets = dynamic_cast<CRocketsEffect*>(g_Scene->board->FindEffect(name));
    return {rockets ? "rockets " + std::to_string(rockets->GetAmmo()) : std::string("none")};
  }

  // Whether the board's weapon of that name is blocked; nil-like "none" without one.
  static sbind::Text Blocked(const std::wstring& name) {
    auto* weapon = dynamic_cast<CWeaponEffect*>(g_Scene->board->FindEffect(name));
    return {weapon ? (weapon->IsBlocked() ? "blocked" : "free") : "none"};
  }

  // tostring of what the chunk returns; "error" when it stopped.
  std::string Eval(const std::string& code) {
    if (!m_Lua->Run("RESULT = tostring((function() " + code + " end)())")) return "error";
    lua_State* L = m_Lua->GetLuaState();
    lua_getglobal(L, "RESULT");
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
    lua_pop(L, 1);
    return value;
  }

  // The script: the transformation `transform` for the weapon `weapon` on the board, frames of
  // 100 ms until it ends; what the board holds under `name` (and whether a cannon on it is blocked)
  // before half time and at the end, and the frame of the end.
  std::string Transform(const std::string& transform, const std::string& weapon, const std::string& name) {
    return Eval("local p = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('" + transform +
                "') local t = __cast(p.get(), q5.CWeaponTransformEffect) t.SetWeaponEffectId('" + weapon +
                "') local added = T.Board().AddBoardEffect(t) local frames, half = 0, '-' "
                "while not T.Finished(t) and frames < 1000 do T.Tick(100) frames = frames + 1 "
                "if frames == 5 then half = T.Rockets('" + name + "') .. '/cannon ' .. T.Blocked('cannon_effect') end end "
                "return tostring(added) .. ' ' .. half .. ' | ' .. T.Rockets('" + name + "') .. '/cannon ' .. "
                "T.Blocked('cannon_effect') .. ' at ' .. frames");
  }

  std::unique_ptr<wz::lua::CLua> m_Lua;
};

// The test's definitions: the transformation without strips lasts its default 8 s, the weapon's
// definition has the id "rockets", which is also its name on the board.
TEST_F(Q5TransformOnBoard, TheBoardHoldsTheRocketsWhenTheTransformationEnds) {
  LoadEffects("<effect id=\"transform\" type=\"weapon_transform_effect\" name=\"weapon_transform_effect\"/>"
              "<effect id=\"rockets\" type=\"rockets_effect\" name=\"rockets\" ammo=\"7\" rocket_start_speed=\"150\"/>");
  EXPECT_EQ(Transform("transform", "rockets", "rockets"), "true none/cannon none | rockets 7/cannon none at 81");
  // A second one while the weapon is on the board merges its ammo at once.
  EXPECT_EQ(Transform("transform", "rockets", "rockets"), "true - | rockets 14/cannon none at 0");
}

// The shipped definitions (the demo's pictures left out): a weapon is named by the id of a
// definition whose name is that same id, so that the transformation finds it on the board.
TEST_F(Q5TransformOnBoard, TheShippedTransformationFitsTheShippedRockets) {
  std::ifstream in(std::string(WZ_DATA_DIR) + "/properties/effects.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string file = text.str();
  const std::size_t begin = file.find("<Effects>");
  const std::size_t end = file.rfind("</Effects>");
  ASSERT_TRUE(begin != std::string::npos && end != std::string::npos && begin < end);
  LoadEffects(file.substr(begin + 9, end - begin - 9));
  // The shipped cannon on the board first: the rockets' transformation stops it while it runs.
  ASSERT_EQ(Eval("local p = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('cannon_effect') "
                 "return T.Board().AddBoardEffect(__cast(p.get(), q5.CBoardEffect))"),
            "true");
  ASSERT_EQ(Eval("return T.Blocked('cannon_effect')"), "free");
  // The shipped rockets carry 12 rockets and end the other weapon kinds when they arrive; the
  // strips are not loaded here, so the default 8 s.
  EXPECT_EQ(Transform("weapon_transform_effect", "rockets_effect", "rockets_effect"),
            "true none/cannon blocked | rockets 12/cannon none at 81");
  EXPECT_EQ(Transform("weapon_transform_effect", "rockets_effect", "rockets_effect"),
            "true - | rockets 24/cannon none at 0");
}

}  // namespace
}  // namespace q5::test
