// The game's effect pointers handed to a ball of a running level on a host set up as the game's
// "main" host: a ball effect through its pointer class, and a raw ball effect through a temporary
// pointer made for the call; the references they leave.

#include "tests/kinds/BallKindsScene.h"

#include "bindings/framework/FrameworkBindings.h"
#include "bindings/game/GameBindings.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"

#include <memory>
#include <string>

namespace q5::test {
namespace {

CBall* g_Q5EffectsBall = nullptr;
CBall* TableBall() { return g_Q5EffectsBall; }
int EffectCount(const CBall* ball) { return ball ? static_cast<int>(ball->GetEffects().size()) : -1; }
int References(const CEffect* effect) { return effect ? effect->GetRefCount() : -1; }

class Q5EffectsOnLevel : public BallKinds {
 protected:
  void SetUp() override {
    BallKinds::SetUp();
    if (HasFatalFailure()) return;
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Effects"),
           "<effect id=\"speed\" type=\"ball_change_speed_effect\" name=\"speed\" time=\"800\" delta_speed=\"50\"/>");
    m_Ball = BallIn(RealLevel());
    g_Q5EffectsBall = m_Ball.get();
    m_Lua = std::make_unique<wz::lua::CLua>(L"main", false);
    wz::bindings::RegisterFrameworkBindings(*m_Lua);
    bindings::RegisterGameScriptInterface(*m_Lua);
    m_Lua->Register(sbind::CreateNamespace("T")
                        ->AddFunction(sbind::NewFunctionClass("Ball", &TableBall))
                        ->AddFunction(sbind::NewFunctionClass("EffectCount", &EffectCount))
                        ->AddFunction(sbind::NewFunctionClass("References", &References)));
  }
  void TearDown() override {
    m_Lua.reset();
    g_Q5EffectsBall = nullptr;
    m_Ball.reset();
    BallKinds::TearDown();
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

  CBallPtrT m_Ball;
  std::unique_ptr<wz::lua::CLua> m_Lua;
};

TEST_F(Q5EffectsOnLevel, ABallTakesItsEffectThroughThePointerClass) {
  ASSERT_EQ(Eval("P = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('speed') "
                 "B = q5.CBallEffectPtrT(__cast(P.get(), q5.CBallEffect)) return T.Ball().AddBallEffect(B)"),
            "true");
  EXPECT_EQ(Eval("return T.EffectCount(T.Ball())"), "1");
  // The factory's pointer, the ball effect pointer and the ball's two lists (effects, ball effects).
  EXPECT_EQ(Eval("return T.References(P.get())"), "4");
  EXPECT_EQ(Eval("P, B = nil collectgarbage() collectgarbage() return 1"), "1");
  // Only the ball holds it now (and the copy of its list read here).
  const CEffectOwner::EffectList effects = m_Ball->GetEffects();
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects.front()->GetRefCount(), 3);
}

TEST_F(Q5EffectsOnLevel, ARawBallEffectGoesThroughATemporaryPointer) {
  ASSERT_EQ(Eval("P = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('speed') "
                 "RAW = __cast(P.get(), q5.CBallEffect) return T.Ball().AddBallEffect(RAW)"),
            "true");
  EXPECT_EQ(Eval("return T.EffectCount(T.Ball())"), "1");
  // The temporary pointer went with the call: the factory's pointer and the ball's lists remain.
  EXPECT_EQ(Eval("return T.References(RAW)"), "3");
  EXPECT_EQ(Eval("P, RAW = nil collectgarbage() collectgarbage() return 1"), "1");
  const CEffectOwner::EffectList effects = m_Ball->GetEffects();
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects.front()->GetRefCount(), 3) << "the ball's two lists and the copy read here";
  // Nil gives an empty pointer, which the ball refuses; an effect pointer is no ball effect pointer.
  EXPECT_EQ(Eval("return T.Ball().AddBallEffect(nil)"), "false");
  Eval("return T.Ball().AddBallEffect(q5.g_EffectsFactory.Instance().CreateAndLoadEffect('speed'))");
  EXPECT_EQ(Eval("return T.EffectCount(T.Ball())"), "1");
}

}  // namespace
}  // namespace q5::test
