// The Lua call effect: a known host or no attachment, one call at the owner's first update, a
// missing function reported once, and the function's name passed on as UTF-8.

#include "game/effects/LuaCallEffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/EffectsFactory.h"
#include "script/Lua.h"
#include "tests/effects/EffectRig.h"

namespace q5::test {
namespace {

using wz::lua::CLua;

// Texts of the error boxes raised during a test. The box is a plain function pointer that carries
// no state, so they have to be collected in a global.
std::vector<std::string> g_Boxes;
void CaptureBox(const char* /*caption*/, const char* text) { g_Boxes.push_back(text); }

class PlainOwner : public CEffectOwner {};

// Runs effects against a real Lua host whose script counts the calls, with the error box replaced
// by one that records its text.
class LuaCallEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Boxes.clear();
    // Kept so that TearDown can put it back; otherwise later tests would write into this file's
    // list.
    m_DefaultBox = CLua::GetErrorBox();
    CLua::SetErrorBox(&CaptureBox);
    // The plain function adds 1 and the accented one adds 10, so the total tells which of them
    // ran.
    ASSERT_TRUE(host.Run(std::string("calls = 0\nbonus = {}\nfunction bonus.hit() calls = calls + 1 end\n"
                                     "bonus[\"caf\xc3\xa9\"] = function() calls = calls + 10 end\n")));
  }
  void TearDown() override { CLua::SetErrorBox(m_DefaultBox); }

  // The declared encoding makes the parser read the bytes c3 a9 as one accented letter. The
  // factory returns the effect even when its loading failed, so callers have to look for the
  // failure themselves.
  CEffectPtrT Make(const std::string& attributes) {
    wz::core::CSettings tree;
    EXPECT_TRUE(tree.LoadXmlString("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<effect type=\"lua_call_effect\" " +
                                   attributes + "/>"));
    return CEffectsFactory::Instance().CreateFromElement(tree.GetFirstChild());
  }
  // Reads the counter through the Lua stack: the global is pushed, read at the top and popped
  // again, which leaves the stack as it was.
  int Calls() {
    lua_State* L = host.GetLuaState();
    lua_getglobal(L, "calls");
    const int calls = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return calls;
  }

  EffectRig rig;
  // The name "main" is what the attribute lua="main" refers to; the effect finds this host by it.
  CLua host{L"main", false};
  CLua::ErrorBoxFn m_DefaultBox = nullptr;
};

TEST_F(LuaCallEffectTest, UnknownHostFailsToLoadAndIsNeverAttached) {
  // One description names a host that does not exist, the other names none; both must fail alike.
  for (const char* attributes : {"lua=\"elsewhere\" bonus_script=\"bonus.hit\" name=\"x\"", "bonus_script=\"bonus.hit\""}) {
    CEffectPtrT effect = Make(attributes);
    ASSERT_NE(effect, nullptr);
    auto* call = static_cast<CLuaCallEffect*>(effect.get());
    EXPECT_EQ(call->GetLua(), nullptr);
    EXPECT_TRUE(call->GetName().empty()) << attributes;  // the base Load was not reached
    wz::core::CSettings tree;
    ASSERT_TRUE(tree.LoadXmlString("<?xml version=\"1.0\"?>\n<effect lua=\"elsewhere\"/>"));
    // The factory hides the result of loading, so the effect is loaded once more directly to see
    // the refusal.
    EXPECT_FALSE(effect->Load(tree.GetFirstChild()));
    boost::intrusive_ptr<CEffectOwner> owner(new PlainOwner);
    EXPECT_FALSE(owner->AddEffect(effect));
    EXPECT_TRUE(owner->GetEffects().empty());
  }
  EXPECT_EQ(Calls(), 0);
}

TEST_F(LuaCallEffectTest, CallsOnceAtTheFirstUpdateAndEnds) {
  CEffectPtrT effect = Make("lua=\"main\" bonus_script=\"bonus.hit\" name=\"hit\"");
  ASSERT_NE(effect, nullptr);
  auto* call = static_cast<CLuaCallEffect*>(effect.get());
  EXPECT_EQ(call->GetLua(), &host);
  EXPECT_EQ(call->GetFunctionName(), "bonus.hit");
  EXPECT_EQ(effect->GetName(), L"hit");
  boost::intrusive_ptr<CEffectOwner> owner(new PlainOwner);
  ASSERT_TRUE(owner->AddEffect(effect));
  EXPECT_EQ(Calls(), 0);  // not at attachment
  owner->UpdateAll();
  EXPECT_EQ(Calls(), 1);
  EXPECT_TRUE(effect->IsFinished());
  // The call finishes the effect in this update, but the owner drops it only at the next one.
  EXPECT_EQ(owner->GetEffects().size(), 1u);  // still listed for the rest of the frame
  owner->UpdateAll();
  // The second update removes the finished effect without calling the function again.
  EXPECT_EQ(Calls(), 1);
  EXPECT_TRUE(owner->GetEffects().empty());
  EXPECT_TRUE(g_Boxes.empty());

  // The name reaches Lua as UTF-8.
  CEffectPtrT accented = Make("lua=\"main\" bonus_script=\"bonus.caf\xc3\xa9\"");
  ASSERT_TRUE(owner->AddEffect(accented));
  owner->UpdateAll();
  // One call from before plus 10 from the accented function. A name mangled on its way to Lua
  // would leave this at 1 and raise a box.
  EXPECT_EQ(Calls(), 11);
  EXPECT_TRUE(g_Boxes.empty());
}

TEST_F(LuaCallEffectTest, MissingFunctionIsReportedOnceAndTheEffectStillEnds) {
  CEffectPtrT effect = Make("lua=\"main\" bonus_script=\"bonus.missing\"");
  boost::intrusive_ptr<CEffectOwner> owner(new PlainOwner);
  ASSERT_TRUE(owner->AddEffect(effect));
  owner->UpdateAll();
  // A second update gives a repeated report the chance to appear; the count below must stay at
  // one.
  owner->UpdateAll();
  ASSERT_EQ(g_Boxes.size(), 1u);
  EXPECT_EQ(g_Boxes[0], "CallLuaFunction: error - can't find function bonus.missing.");
  // The failed call still counts as done, so the effect does not stay in the list and try again
  // each frame.
  EXPECT_TRUE(effect->IsFinished());
  EXPECT_TRUE(owner->GetEffects().empty());
  EXPECT_EQ(Calls(), 0);
}

}  // namespace
}  // namespace q5::test
