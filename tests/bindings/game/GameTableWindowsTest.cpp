// The table "q5" on the game's "main" host: the game's windows (the game window, the main menu),
// the checked conversion to a game window, the running level's window, and the weapon
// transformation effect with its pointer class.

#include "tests/bindings/game/GameTableRig.h"

#include "game/kinds/WeaponTransformEffect.h"
#include "game/screens/GameWindow.h"
#include "game/ui/InfoPanel.h"

namespace wz::test {

namespace {

constexpr wchar_t kWindowsCampaignGuid[] = L"{7a1e0000-0000-0000-0000-00000000c86a}";

// A campaign of three empty levels the game window can start.
void AddWindowsCampaign() {
  q5::le::CCampaign campaign;
  campaign.SetGUIDStr(kWindowsCampaignGuid);
  campaign.SetId(L"c86");
  for (int i = 0; i < 3; ++i) campaign.AddLevel().SetName(L"L" + std::to_wstring(i));
  q5::le::CCampaigns::Instance().AddCampaign(campaign, false);
}
bool SameWindow(const wz::gui::CBaseWindow* a, const wz::gui::CBaseWindow* b) { return a && a == b; }
bool DifDialogRequested(const q5::CGameWindow* window) { return window->IsDifDialogRequested(); }
bool OptionsRequested(const q5::CGameWindow* window) { return window->IsStartMenuRequested(); }
bool GamePaused(const q5::CGameWindow* window) { return window->IsPaused(); }
int PlayerLives(q5::CGameWindow* window) { return window->GetPlayer().GetLives(); }
int PlayerScore(q5::CGameWindow* window) { return window->GetPlayer().GetScore(); }
sbind::Text WeaponId(const q5::CWeaponTransformEffect* effect) {
  const std::wstring& id = effect->GetWeaponEffectId();
  return {std::string(id.begin(), id.end())};
}
void ReleasePanel() { q5::CInfoPanel::SetWindow(nullptr); }
int WidgetRefs(const wz::gui::CBaseWidget* widget) { return widget ? widget->GetRefCount() : -1; }

}  // namespace

std::vector<BindingGroup> WindowRows() {
  const std::string game = "local w = q5.CGameWindow() ";
  const std::string transform = "local p = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('transform') "
                                "local t = __cast(p.get(), q5.CWeaponTransformEffect) ";
  return {
      {"q5.CGameWindow",
       {
           {game + "return __get_typeex(w)", "q5.CGameWindow owned"},
           {game + "return w.GetLevelIndex()", "0"},
           {game + "return w.GetCampaignId().c_str() .. '|' .. w.GetCampaignGUID().c_str()", "|"},
           // A game on the second level of a known campaign, with its start values.
           {"TW.AddCampaign() " + game + "w.InitGame(TW.Guid(), 1, 250, 4, 3) "
                                         "return w.GetLevelIndex() .. ' ' .. w.GetCampaignId().c_str() .. ' ' .. "
                                         "tostring(w.GetCampaignGUID().c_str() == TW.Guid().c_str()) .. ' ' .. "
                                         "TW.Score(w) .. ' ' .. TW.Lives(w)",
            "1 c86 true 250 3"},
           // An unknown campaign or a level outside it changes nothing (the window logs it).
           {"TW.AddCampaign() " + game + "w.InitGame(TW.Guid(), 1, 0, 0, 3) w.InitGame('{nope}', 2, 0, 0, 3) "
                                         "w.InitGame(TW.Guid(), 3, 0, 0, 3) return w.GetLevelIndex()",
            "1"},
           {game + "w.InitGame(5, 0, 0, 0, 3) return w.GetLevelIndex()", "0", kNoMatch},
           {game + "w.InitGame('{nope}', 'x', 0, 0, 3) return w.GetLevelIndex()", "0", kNoMatch},
           {game + "w.PauseGame(true) local paused = TW.Paused(w) w.PauseGame(false) "
                   "return tostring(paused) .. ' ' .. tostring(TW.Paused(w))",
            "true false"},
           {game + "local before = TW.Lives(w) w.AddLivesToPlayer(2) return TW.Lives(w) - before", "2"},
           {game + "w.SetShowDifDialog(true) local on = TW.DifDialog(w) w.SetShowDifDialog(false) "
                   "return tostring(on) .. ' ' .. tostring(TW.DifDialog(w))",
            "true false"},
           {game + "local before = TW.Options(w) w.ShowOptionsOnNextUpdate() "
                   "return tostring(before) .. ' ' .. tostring(TW.Options(w))",
            "false true"},
           // Every method is non-const: a const game window offers none of them.
           {game + "return __const(w).GetLevelIndex()", "nil", kNoMatch},
           // The base link: a game window is accepted where a wz.gui CWindow is expected, and has
           // its methods.
           {game + "return TW.Same(wz.gui.CWindowPtrT(w).get(), w)", "true"},
           {game + "w.SetCanDrag(true) return w.IsCanDrag()", "true"},
           {"return q5.CGameWindow(1)", "nil", kNoMatch},
       }},
      {"q5",
       {
           // A CBaseWindow value holding a game window gives it; another window nil.
           {"local w = q5.CGameWindow() local base = wz.gui.CBaseWindowPtrT(w).get() "
            "local g = q5.ConvertToGameWindow(base) return __get_typeex(base) .. ' ' .. __get_typeex(g) .. ' ' .. "
            "tostring(TW.Same(g, w))",
            "wz.gui.CBaseWindow q5.CGameWindow owned true"},
           {"return q5.ConvertToGameWindow(wz.gui.CWindow())", "nil"},
           {"return q5.ConvertToGameWindow(q5.CMainMenu())", "nil"},
           {"return q5.ConvertToGameWindow(nil)", "nil"},
           {"return q5.ConvertToGameWindow('x')", "nil", kNoMatch},
           // The result holds its own reference: it outlives the values it was made from (a newer
           // game window takes the information panel's hold).
           {"local g = q5.ConvertToGameWindow(wz.gui.CBaseWindowPtrT(q5.CGameWindow()).get()) local newer = "
            "q5.CGameWindow() collectgarbage() collectgarbage() local refs = TW.Refs(g) g.AddLivesToPlayer(1) "
            "return refs .. ' ' .. g.GetLevelIndex()",
            "1 0"},
       }},
      {"q5.CMainMenu",
       {
           {"return __get_typeex(q5.CMainMenu())", "q5.CMainMenu owned"},
           {"local m = q5.CMainMenu() return TW.Same(wz.gui.CWindowPtrT(m).get(), m)", "true"},
           {"return q5.CMainMenu('x')", "nil", kNoMatch},
       }},
      {"q5.CWeaponTransformEffect",
       {
           {transform + "return __get_typeex(t)", "q5.CWeaponTransformEffect"},
           {transform + "t.SetWeaponEffectId('rockets') return TW.WeaponId(t)", "rockets"},
           {transform + "return t.SetWeaponEffectId({})", "nil", kNoMatch},
           {transform + "return __const(t).SetWeaponEffectId('x')", "nil", kNoMatch},
           // The effect's own method through the base link.
           {transform + "t.SetName('named') return 1", "1"},
           // Only a weapon transformation converts down to it; it is a board effect and an effect.
           {"local p = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('speed') "
            "return __cast(p.get(), q5.CWeaponTransformEffect)",
            "nil"},
           {transform + "return __get_typeex(q5.CBoardEffectPtrT(t).get()) .. ' ' .. tostring(q5.CEffectPtrT(t).get() ~= nil)",
            "q5.CBoardEffect true"},
           {"return q5.CWeaponTransformEffect()", "nil", "attempt to call"},
       }},
      {"q5.CWeaponTransformEffectPtrT",
       {
           {"return q5.CWeaponTransformEffectPtrT(nil).get()", "nil"},
           {transform + "local q = q5.CWeaponTransformEffectPtrT(t) return __get_typeex(q) .. ' ' .. T.RefCount(q.get())",
            "q5.CWeaponTransformEffectPtrT owned 2"},
           // The pointee's method through the pointer.
           {transform + "local q = q5.CWeaponTransformEffectPtrT(t) q.SetWeaponEffectId('laser') "
                        "return TW.WeaponId(t)",
            "laser"},
           {transform + "local q = q5.CWeaponTransformEffectPtrT(nil) q.swap(q5.CWeaponTransformEffectPtrT(t)) "
                        "return tostring(q.get() ~= nil) .. ' ' .. T.RefCount(q.get())",
            "true 2"},
           {"return q5.CWeaponTransformEffectPtrT(nil).SetWeaponEffectId('x')", "nil", kNullObject},
           {"return q5.CWeaponTransformEffectPtrT(nil).SetName('x')", "nil", kNullObject},
           {"return q5.CWeaponTransformEffectPtrT(q5.g_EffectsFactory.Instance().CreateAndLoadEffect('speed').get())",
            "nil", kNoMatch},
       }},
  };
}

std::vector<InheritedClass> WindowInheritance() {
  const std::vector<std::string> window = {"wz.gui.CWindow", "wz.gui.CBaseWindow", "wz.gui.CBaseWidget"};
  return {
      {"q5.CMainMenu", "q5.CMainMenu()", window},
      {"q5.CGameWindow", "q5.CGameWindow()", window},
  };
}

class Q5WindowTable : public Q5GameTable {
 protected:
  void SetUp() override {
    Q5GameTable::SetUp();
    if (HasFatalFailure()) return;
    // The level a game starts runs the shared helper script first.
    WriteFile(work.Path() / "scripts" / "helpers.lua", "-- nothing\n");
    lua->Register(sbind::CreateNamespace("TW")
                      ->AddFunction(sbind::NewFunctionClass("AddCampaign", &AddWindowsCampaign))
                      ->AddFunction(sbind::NewFunctionClass("Guid", +[] { return std::wstring(kWindowsCampaignGuid); }))
                      ->AddFunction(sbind::NewFunctionClass("Same", &SameWindow))
                      ->AddFunction(sbind::NewFunctionClass("DifDialog", &DifDialogRequested))
                      ->AddFunction(sbind::NewFunctionClass("Options", &OptionsRequested))
                      ->AddFunction(sbind::NewFunctionClass("Paused", &GamePaused))
                      ->AddFunction(sbind::NewFunctionClass("Lives", &PlayerLives))
                      ->AddFunction(sbind::NewFunctionClass("Score", &PlayerScore))
                      ->AddFunction(sbind::NewFunctionClass("WeaponId", &WeaponId))
                      ->AddFunction(sbind::NewFunctionClass("Refs", &WidgetRefs))
                      ->AddFunction(sbind::NewFunctionClass("ReleasePanel", &ReleasePanel)));
  }
  void TearDown() override {
    if (lua) Run("collectgarbage() collectgarbage()");
    Q5GameTable::TearDown();
  }
};

TEST_F(Q5WindowTable, EveryRowGivesItsValueAndReport) { ExpectRows(WindowRows()); }

// What the windows reach through their wz.gui bases.
TEST_F(Q5WindowTable, TheBasesAreReached) { ExpectRows(InheritedRows(WindowInheritance())); }

// A game window the script still holds when the application ends goes with the main host's
// closing, which it must not use any more, and the information panel's hold on it ends with the
// application (ASan: no use of the closed host, the window not left to a later application).
TEST_F(Q5WindowTable, AGameWindowHeldAtTheEndGoesWithTheApplication) {
  ASSERT_TRUE(Run("HELD = q5.CGameWindow() HELD_LEVEL = game.g_Level.GetGameWindow()"));
  // The script's two values and the information panel.
  EXPECT_EQ(Eval("return TW.Refs(HELD)"), "3");
  lua.release();
  app.reset();
  EXPECT_EQ(q5::CInfoPanel::GetWindow(), nullptr);
}

// The level's window on "main" is the game window that runs it; the script's value keeps the
// window alive after the script let its own value go, and the level's global ends with the window.
TEST_F(Q5WindowTable, TheLevelGivesItsGameWindow) {
  ASSERT_TRUE(Run("W = q5.CGameWindow()"));
  EXPECT_EQ(Eval("return TW.Same(game.g_Level.GetGameWindow(), W)"), "true");
  EXPECT_EQ(Eval("return __get_typeex(game.g_Level.GetGameWindow())"), "q5.CGameWindow owned");
  // The information panel lets the window go (its owner's release).
  ASSERT_TRUE(Run("KEPT = game.g_Level.GetGameWindow() W = nil TW.ReleasePanel() collectgarbage() collectgarbage()"));
  EXPECT_EQ(Eval("return TW.Refs(KEPT) .. ' ' .. KEPT.GetLevelIndex()"), "1 0");
  ASSERT_TRUE(Run("KEPT = nil collectgarbage() collectgarbage()"));
  EXPECT_EQ(Eval("return game.g_Level"), "nil");
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace wz::test
