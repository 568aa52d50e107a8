// The table "q5" on the game's "main" host: the game's windows (the game window, the main menu),
// the checked conversion to a game window, the running level's window, and the weapon
// transformation effect with its pointer class.

#include "tests/bindings/game/GameTableRig.h"

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/Effect.h"
#include "framework/gui/Window.h"
#include "game/effects/Effect.h"
#include "game/kinds/board/WeaponTransformEffect.h"
#include "game/objects/BoardEffect.h"
#include "game/play/BackgroundWidget.h"
#include "game/ui/LoadWindow.h"
#include "game/ui/RemoveWidgetEffect.h"
#include "game/ui/ResolutionApplyDialog.h"
#include "game/ui/FixedTableWidget.h"
#include "game/screens/GameWindow.h"
#include "game/ui/FileChecker.h"
#include "game/ui/InfoPanel.h"
#include "tests/support/Bounded.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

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

std::vector<BindingGroup> EmptyPointerRows();

std::vector<BindingGroup> WindowRows() {
  const std::string game = "local w = q5.CGameWindow() ";
  const std::string transform = "local p = q5.g_EffectsFactory.Instance().CreateAndLoadEffect('transform') "
                                "local t = __cast(p.get(), q5.CWeaponTransformEffect) ";
  std::vector<BindingGroup> rows = {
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
      {"q5.CResolutionApplyDialog",
       {
           {"return __get_typeex(q5.CResolutionApplyDialog('on_tick', 100))", "q5.CResolutionApplyDialog owned"},
           {"return __get_typeex(q5.CResolutionApplyDialog('', 100))", "q5.CResolutionApplyDialog owned"},
           {"return q5.CResolutionApplyDialog({}, 100)", "nil", kNoMatch},
       }},
      {"q5.CLoadWindow", {{"return __get_typeex(q5.CLoadWindow())", "q5.CLoadWindow owned"}}},
      {"q5.COnKeyDownWindow", {{"return __get_typeex(q5.COnKeyDownWindow())", "q5.COnKeyDownWindow owned"}}},
      {"q5.CFixedTableWidget",
       {
           {"local t = q5.CFixedTableWidget return t.FlagCellEnabled .. t.FlagCellVisible .. t.FlagCellShowHint .. "
            "t.ModeNoSelect .. t.ModeClickSelect .. t.ModeOverSelect",
            "124123"},
           {"local t = q5.CFixedTableWidget() local s = t.GetSizeInCells() local c = t.GetSelectedCell() "
            "return s.X .. ' ' .. s.Y .. ' ' .. c.X .. ' ' .. c.Y",
            "0 0 -1 -1"},
           {"local t = q5.CFixedTableWidget() t.SetSelectMode(q5.CFixedTableWidget.ModeOverSelect) "
            "return t.GetSelectMode()",
            "3"},
           // Cells outside the table: ignored by the setters, nil from GetCell.
           {"local t = q5.CFixedTableWidget() t.AddRow() t.SetFlagToCell(0, 0, 1, true) t.SetFlagsToCell(0, 0, 3) "
            "t.SetHintToCell(0, 0, 'h') t.SetSelectedCell(5, 5, true) local c = t.GetSelectedCell() "
            "return tostring(t.GetCell(0, 0)) .. ' ' .. c.X .. ' ' .. c.Y",
            "nil -1 -1"},
           {"local t = q5.CFixedTableWidget() local cs = t.GetCellSize() t.SetVisibleSizeInCells(2, 3) "
            "local size = t.GetSize() return tostring(size.X == 3 * cs.X and size.Y == 2 * cs.Y)",
            "true"},
           {"return q5.CFixedTableWidget().GetCell('a', 0)", "nil", kNoMatch},
       }},
      {"q5.CFixedSliderWidget",
       {
           // A value beyond the maximum reads the maximum; below the minimum the minimum.
           {"local s = q5.CFixedSliderWidget(wz.graphics.CImage(''), wz.graphics.CImage(''), wz.graphics.CImage(''), "
            "'s', 0, 0) s.SetValue(99, false) local high = s.GetValue() s.SetValue(-5, true) "
            "return high .. ' ' .. s.GetValue()",
            "1 0"},
           {"return q5.CFixedSliderWidget(1, 2, 3, 's', 0, 0)", "nil", kNoMatch},
       }},
      {"q5.CBranch",
       {
           {"return q5.CBranch('x')", "nil", kNoMatch},
       }},
      {"q5.CBranchPtrT",
       {
           {"return q5.CBranchPtrT(nil).get()", "nil"},
           {"local p = q5.CBranchPtrT(nil) p.swap(q5.CBranchPtrT(nil)) return p.get()", "nil"},
           {"return q5.CBranchPtrT(nil).GetId()", "nil", kNullObject},
           {"return q5.CBranchPtrT(q5.CThreadWidget('t'))", "nil", kNoMatch},
       }},
      {"q5.CBrickTemplateRendererWidget",
       {{"return __get_typeex(q5.CBrickTemplateRendererWidget())", "q5.CBrickTemplateRendererWidget owned"}}},
      {"q5.CBackground",
       {
           {"local b = q5.CBackground() b.Load(nil) b.Play() b.Pause() b.Stop() return __get_typeex(b)",
            "q5.CBackground owned"},
           {"return q5.CBackground().Load('x')", "nil", kNoMatch},
       }},
      {"q5.CBackgroundWidget",
       {
           {"local w = q5.CBackgroundWidget() w.Play() local first = w.Stop() return tostring(first) .. ' ' .. tostring(w.Stop())",
            "true false"},
           {"local w = q5.CBackgroundWidget() w.Stop() w.Play() return w.Stop()", "true"},
           // An id no "background" element has: the old id stays.
           {"local w = q5.CBackgroundWidget() w.SetBackgroundId('nowhere') w.Reset() w.Pause() "
            "return '[' .. w.GetBackgroundId().c_str() .. ']'",
            "[]"},
           {"local w = q5.CBackgroundWidget() w.Load(wz.core.CSettingsGroup('e'), wz.core.CSettingsGroup('t')) "
            "return '[' .. __const(w).GetBackgroundId().c_str() .. ']'",
            "[]"},
           {"return __const(q5.CBackgroundWidget()).Stop()", "nil", kNoMatch},
       }},
      {"q5.CBackgroundWidgetPtrT",
       {
           {"local w = q5.CBackgroundWidget() local p = q5.CBackgroundWidgetPtrT(w) "
            "p.Play() return TW.Refs(p.get()) .. ' ' .. tostring(p.Stop())",
            "2 true"},
           {"return q5.CBackgroundWidgetPtrT(nil).Stop()", "nil", kNullObject},
       }},
      {"q5.CColorChangeEffect",
       {{"return __get_typeex(q5.CColorChangeEffect(wz.graphics.Color(1, 2, 3, 4), 100, 0))",
         "q5.CColorChangeEffect owned"},
        {"return q5.CColorChangeEffect('x', 100, 0)", "nil", kNoMatch}}},
      {"q5.CColorChangeEffectPtrT",
       {{"local e = q5.CColorChangeEffect(wz.graphics.Color(1, 2, 3, 4), 100, 0) "
         "return __get_typeex(q5.CColorChangeEffectPtrT(e).get())",
         "q5.CColorChangeEffect"},
        {"return q5.CColorChangeEffectPtrT(nil).IsDead()", "nil", kNullObject}}},
      {"q5.CPositionChangeEffect",
       {{"return __get_typeex(q5.CPositionChangeEffect(wz.misc.FloatVector(1, 2), 100, 0))",
         "q5.CPositionChangeEffect owned"}}},
      {"q5.CPositionChangeEffectPtrT",
       {{"local e = q5.CPositionChangeEffect(wz.misc.FloatVector(1, 2), 100, 0) "
         "return __get_typeex(q5.CPositionChangeEffectPtrT(e).get())",
         "q5.CPositionChangeEffect"},
        {"return q5.CPositionChangeEffectPtrT(nil).SetDead()", "nil", kNullObject}}},
      {"q5.CRemoveWidgetEffect",
       {{"return __get_typeex(q5.CRemoveWidgetEffect(10))", "q5.CRemoveWidgetEffect owned"},
        {"return q5.CRemoveWidgetEffect('x')", "nil", kNoMatch}}},
      {"q5.CRemoveWidgetEffectPtrT",
       {
           {"local e = q5.CRemoveWidgetEffect(10) return __get_typeex(q5.CRemoveWidgetEffectPtrT(e).get())",
            "q5.CRemoveWidgetEffect"},
           // No effect is made for the pointer from a number: it would die with the call.
           {"return q5.CRemoveWidgetEffectPtrT(1.5)", "nil", kNoMatch},
       }},
      {"q5.CLoadWindowPtrT",
       {{"return __get_typeex(q5.CLoadWindowPtrT(q5.CLoadWindow()).get())", "q5.CLoadWindow"},
        {"return q5.CLoadWindowPtrT(nil).GetId()", "nil", kNullObject}}},
      {"q5.CThreadWidget", {{"return __get_typeex(q5.CThreadWidget('t'))", "q5.CThreadWidget owned"},
                            {"return q5.CThreadWidget({})", "nil", kNoMatch}}},
      {"q5.CThreadWidgetPtrT",
       {
           {"return q5.CThreadWidgetPtrT(q5.CThreadWidget('t')).GetId().c_str()", "t"},
           // No widget is made for the pointer from a text: it would die with the call.
           {"return q5.CThreadWidgetPtrT(std.wstring('x'))", "nil", kNoMatch},
           {"return q5.CThreadWidgetPtrT(nil).GetId()", "nil", kNullObject},
       }},
      {"q5.CTextSlideWidget",
       {{"local w = q5.CTextSlideWidget() w.Detect('', 'nofont') return __get_typeex(w)", "q5.CTextSlideWidget owned"},
        {"return q5.CTextSlideWidget().Detect({}, 'f')", "nil", kNoMatch}}},
      {"q5.CTextSlideWidgetPtrT",
       {{"return __get_typeex(q5.CTextSlideWidgetPtrT(q5.CTextSlideWidget()).get())", "q5.CTextSlideWidget"},
        {"return q5.CTextSlideWidgetPtrT(nil).Detect('', '')", "nil", kNullObject}}},
      {"q5.COnKeyDownWindowPtrT",
       {{"return __get_typeex(q5.COnKeyDownWindowPtrT(q5.COnKeyDownWindow()).get())", "q5.COnKeyDownWindow"},
        {"return q5.COnKeyDownWindowPtrT(nil).GetId()", "nil", kNullObject}}},
      {"q5.CFileChecker",
       {
           {"local c = q5.CFileChecker return c.StateChecking .. ' ' .. c.StateCheckingEnded", "0 1"},
           // A checker without changes: its walk is at its end, and refuses Get and Next there.
           {"local c = q5.CFileChecker('fc') local it = c.GetChangedFiles() "
            "return tostring(it.IsEnd()) .. ' ' .. c.EnumChangedFiles() .. ' ' .. c.GetState() .. ' ' .. "
            "c.GetProgress()",
            "true 0 0 0"},
           {"local c = q5.CFileChecker('fc') c.Pause(true) c.Abort() return c.GetState()", "0"},
           {"return q5.CFileChecker('fc').Run({})", "nil", kNoMatch},
       }},
      {"q5.CFileChecker.FileInfo",
       {
           {"local f = q5.CFileChecker.FileInfo() return '[' .. f.Location.c_str() .. f.Name.c_str() .. ']' .. "
            "f.Size .. tostring(f.Zip)",
            "[]0false"},
           {"local f = q5.CFileChecker.FileInfo() f.Location = 'a' f.Name = 'b' f.Size = 7 f.Zip = true "
            "return f.Location.c_str() .. f.Name.c_str() .. f.Size .. tostring(f.Zip)",
            "ab7true"},
           {"local f = q5.CFileChecker.FileInfo() f.Size = 'x' return f.Size", "0", kNoConvert},
       }},
      {"q5.CFileChecker.IterFileInfsT",
       {
           {"return q5.CFileChecker('fc').GetChangedFiles().Get()", "nil", "the end position has no element"},
           {"return q5.CFileChecker('fc').GetChangedFiles().Next()", "nil", "the end position has no element"},
           {"return q5.CFileChecker('fc').GetChangedFiles().IsEnd()", "true"},
           {"return q5.CFileChecker.IterFileInfsT()", "nil", "attempt to call"},
       }},
  };
  for (BindingGroup& group : EmptyPointerRows()) rows.push_back(group);
  return rows;
}

// get and swap of every pointer class of the windows, widgets and window effects: an empty pointer
// swapped with another stays empty.
std::vector<BindingGroup> EmptyPointerRows() {
  std::vector<BindingGroup> groups;
  for (const char* name : {"q5.CBranchPtrT", "q5.CBackgroundWidgetPtrT", "q5.CColorChangeEffectPtrT",
                           "q5.CPositionChangeEffectPtrT", "q5.CRemoveWidgetEffectPtrT", "q5.CLoadWindowPtrT",
                           "q5.CThreadWidgetPtrT", "q5.CTextSlideWidgetPtrT", "q5.COnKeyDownWindowPtrT",
                           "q5.CWeaponTransformEffectPtrT"}) {
    const std::string pointer = name;
    groups.push_back({pointer,
                      {{"local p = " + pointer + "(nil) p.swap(" + pointer + "(nil)) return tostring(p.get()) .. ' ' .. "
                        "__get_typeex(p)",
                        "nil " + pointer + " owned"},
                       {"return " + pointer + "(nil).swap(3)", "nil", kNoMatch}}});
  }
  return groups;
}

std::vector<InheritedClass> WindowInheritance() {
  const std::vector<std::string> window = {"wz.gui.CWindow", "wz.gui.CBaseWindow", "wz.gui.CBaseWidget"};
  const std::vector<std::string> widget = {"wz.gui.CWidget", "wz.gui.CBaseWidget"};
  const std::vector<std::string> effect = {"wz.gui.CEffect"};
  return {
      {"q5.CResolutionApplyDialog", "q5.CResolutionApplyDialog('', 100)", window},
      {"q5.CMainMenu", "q5.CMainMenu()", window},
      {"q5.CGameWindow", "q5.CGameWindow()", window},
      {"q5.CFixedTableWidget", "q5.CFixedTableWidget()", widget},
      {"q5.CFixedSliderWidget",
       "q5.CFixedSliderWidget(wz.graphics.CImage(''), wz.graphics.CImage(''), wz.graphics.CImage(''), 's', 0, 0)", widget},
      {"q5.CBranch", "q5.CThreadWidget('b')", widget},
      {"q5.CBrickTemplateRendererWidget", "q5.CBrickTemplateRendererWidget()", widget},
      {"q5.CFileChecker", "q5.CFileChecker('fc')", widget},
      {"q5.CBackgroundWidget", "q5.CBackgroundWidget()", widget},
      {"q5.CColorChangeEffect", "q5.CColorChangeEffect(wz.graphics.Color(1, 2, 3, 4), 100, 0)", effect},
      {"q5.CPositionChangeEffect", "q5.CPositionChangeEffect(wz.misc.FloatVector(1, 2), 100, 0)", effect},
      {"q5.CRemoveWidgetEffect", "q5.CRemoveWidgetEffect(10)", effect},
      {"q5.CLoadWindow", "q5.CLoadWindow()", window},
      {"q5.CThreadWidget", "q5.CThreadWidget('t')", widget},
      {"q5.CTextSlideWidget", "q5.CTextSlideWidget()", widget},
      {"q5.COnKeyDownWindow", "q5.COnKeyDownWindow()", window},
      {"q5.le.CLevelEditorMainWindow", "q5.le.CLevelEditorMainWindow()", window},
      {"q5.be.CMainWindow", "q5.be.CMainWindow()", {"wz.gui.CBaseWindow", "wz.gui.CBaseWidget"}},
      {"q5.be.CImageListWidget", "q5.be.CImageListWidget()", widget},
  };
}

// The pointer classes reach what their pointee's class reaches.
std::vector<InheritedClass> WindowPointerInheritance() {
  std::vector<InheritedClass> pointers;
  for (const InheritedClass& c : WindowInheritance()) {
    const std::string pointer = c.path + "PtrT";
    for (const char* name : {"q5.CBranch", "q5.CBackgroundWidget", "q5.CColorChangeEffect", "q5.CPositionChangeEffect",
                             "q5.CRemoveWidgetEffect", "q5.CLoadWindow", "q5.CThreadWidget", "q5.CTextSlideWidget",
                             "q5.COnKeyDownWindow"}) {
      if (c.path != name) continue;
      std::vector<std::string> bases = {c.path};
      bases.insert(bases.end(), c.bases.begin(), c.bases.end());
      pointers.push_back({pointer, pointer + "(" + c.make + ")", bases});
    }
  }
  return pointers;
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

// Huge start values and lives: the engine hands 2^31 over as its low 32 bits and 1e38 as 0; a
// level index outside the campaign is refused, and lives added past the int range stay at its end.
TEST_F(Q5WindowTable, HugeStartValuesAndLivesStayDefined) {
  const std::string game = "TW.AddCampaign() local w = q5.CGameWindow() ";
  ExpectRows({{"q5.CGameWindow",
               {
                   {game + "w.InitGame(TW.Guid(), 2^31, 0, 0, 3) w.InitGame(TW.Guid(), -2^31, 0, 0, 3) "
                           "return w.GetCampaignId().c_str() .. '|' .. w.GetLevelIndex()",
                    "|0"},
                   {game + "w.InitGame(TW.Guid(), 1e38, 2^31 - 1, 2^31 - 1, 2^31 - 1) "
                           "return w.GetLevelIndex() .. ' ' .. TW.Score(w) .. ' ' .. TW.Lives(w)",
                    "0 2147483647 2147483647"},
                   {game + "w.InitGame(TW.Guid(), 2, 0/0, 0/0, 2^31) return TW.Score(w) .. ' ' .. TW.Lives(w)",
                    "0 -2147483648"},
                   {game + "w.AddLivesToPlayer(2^31 - 1) w.AddLivesToPlayer(2^31 - 1) return TW.Lives(w)",
                    "2147483647"},
                   {game + "w.AddLivesToPlayer(-2^31) w.AddLivesToPlayer(-2^31) return TW.Lives(w)",
                    "-2147483648"},
                   {game + "w.InitGame(TW.Guid(), 0, 0, 0, 5) w.AddLivesToPlayer(1e38) w.AddLivesToPlayer(0/0) "
                           "return TW.Lives(w)",
                    "5"},
               }}});
}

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

namespace wz::test {

namespace {

// Waits for the checker's worker to end its check (within the generous bound).
bool WaitChecker(const q5::CFileChecker* checker) {
  return wz::test::PollUntil([&] { return checker->GetState() != q5::CFileChecker::StateChecking; },
                             "the file checker's worker to end its check");
}

}  // namespace

// Two files whose checksums differ from the list: the walk yields both records, then refuses its
// end; once the checker ran again (its list changed) an old walk is refused, never read.
TEST_F(Q5WindowTable, TheChangedFilesAreWalkedAndAStaleWalkRefused) {
  WriteFile(work.Path() / "one.txt", "abc");
  WriteFile(work.Path() / "two.txt", "abcd");
  WriteFile(work.Path() / "list.xml",
            "<?xml version=\"1.0\"?>\n<files><file location=\"here\" name=\"one.txt\" crc=\"1\" size=\"3\" zip=\"true\"/>"
            "<file location=\"there\" name=\"two.txt\" crc=\"2\" size=\"4\" zip=\"false\"/></files>");
  WriteFile(work.Path() / "empty.xml", "<?xml version=\"1.0\"?>\n<files/>");
  lua->Register(sbind::CreateNamespace("TW")->AddFunction(sbind::NewFunctionClass("WaitChecker", &WaitChecker)));
  ASSERT_TRUE(Run("C = q5.CFileChecker('fc') C.Run('list.xml') assert(TW.WaitChecker(C))"));
  EXPECT_EQ(Eval("local it = C.GetChangedFiles() local out = C.EnumChangedFiles() .. ':' while not it.IsEnd() do "
                 "local f = it.Get() out = out .. ' ' .. f.Location.c_str() .. '/' .. f.Name.c_str() .. '/' .. f.Size .. "
                 "'/' .. tostring(f.Zip) it.Next() end return out"),
            "2: here/one.txt/3/true there/two.txt/4/false");
  EXPECT_TRUE(TakeReports().empty());
  ASSERT_TRUE(Run("IT = C.GetChangedFiles() FIRST = IT.Get() C.Run('empty.xml') assert(TW.WaitChecker(C))"));
  ExpectRows({{"q5.CFileChecker.IterFileInfsT",
               {{"return IT.Get()", "nil", "the checker's list has changed"},
                {"return IT.Next()", "nil", "the checker's list has changed"},
                {"return IT.IsEnd()", "false"},
                // A record read before stays the walk's own.
                {"return FIRST.Name.c_str()", "one.txt"},
                {"return C.GetChangedFiles().IsEnd()", "true"}}}});
}

// Every method of the widgets and the walk with hostile values in every position: wrong types,
// nil, a const object, another class, a swept widget, a pointer holding null, a stale walk.
TEST_F(Q5WindowTable, HostileArgumentsNeverBreakTheWidgets) {
  WriteFile(work.Path() / "one.txt", "abc");
  WriteFile(work.Path() / "list.xml",
            "<?xml version=\"1.0\"?>\n<files><file location=\"l\" name=\"one.txt\" crc=\"1\" size=\"3\"/></files>");
  lua->Register(sbind::CreateNamespace("TW")->AddFunction(sbind::NewFunctionClass("WaitChecker", &WaitChecker)));
  ASSERT_TRUE(Run("SWEPT = q5.CBackgroundWidget() local p = wz.gui.CWidget('p', 0, 0) p.AddWidget(SWEPT) "
                  "p.RemoveWidget(SWEPT) CHECK = q5.CFileChecker('c') CHECK.Run('list.xml') TW.WaitChecker(CHECK) "
                  "STALE = CHECK.GetChangedFiles() CHECK.Run('nothing.xml') TW.WaitChecker(CHECK)"));
  TakeReports();
  const std::vector<std::string> hostile = {"'text'", "nil", "{}", "__const(q5.CFixedTableWidget())", "SWEPT",
                                            "q5.CThreadWidgetPtrT(nil)", "STALE", "q5.CBackground()"};
  const struct {
    const char* path;
    const char* make;
  } classes[] = {
      {"q5.CFixedTableWidget", "q5.CFixedTableWidget()"},
      {"q5.CFixedSliderWidget", "q5.CFixedSliderWidget(wz.graphics.CImage(''), wz.graphics.CImage(''), "
                                "wz.graphics.CImage(''), 's', 0, 0)"},
      {"q5.CBackgroundWidget", "q5.CBackgroundWidget()"},
      {"q5.CBackgroundWidget", "SWEPT"},
      {"q5.CBackground", "q5.CBackground()"},
      {"q5.CFileChecker", "q5.CFileChecker('fc')"},
      {"q5.CFileChecker.IterFileInfsT", "STALE"},
      {"q5.CTextSlideWidget", "q5.CTextSlideWidget()"},
      {"q5.CBackgroundWidgetPtrT", "q5.CBackgroundWidgetPtrT(nil)"},
      {"q5.CThreadWidgetPtrT", "q5.CThreadWidgetPtrT(nil)"},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.path);
    EXPECT_GT(SweepHostileArguments(c.path, c.make, hostile), 0);
    ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
  }
  for (const std::string& value : hostile) {
    for (const char* constructor :
         {"q5.CBranchPtrT", "q5.CBackgroundWidgetPtrT", "q5.CColorChangeEffectPtrT", "q5.CPositionChangeEffectPtrT",
          "q5.CRemoveWidgetEffectPtrT", "q5.CLoadWindowPtrT", "q5.CThreadWidgetPtrT", "q5.CTextSlideWidgetPtrT",
          "q5.COnKeyDownWindowPtrT", "q5.CWeaponTransformEffectPtrT", "q5.ConvertToGameWindow", "q5.CFileChecker",
          "q5.CThreadWidget", "q5.CRemoveWidgetEffect", "q5.CResolutionApplyDialog"}) {
      lua->Run(std::string("local o = ") + constructor + "(" + value + ")");
      TakeReports();
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
  }
  Run("SWEPT = nil CHECK = nil STALE = nil collectgarbage()");
  EXPECT_EQ(Eval("return 1 + 1"), "2");
}

namespace {

// An owner that counts the "cell_selected" reports of its children.
class CellSelectionCounter : public wz::gui::CWidget {
 public:
  CellSelectionCounter() : CWidget(L"counter", 0, 0) {}
  void OnChildAction(const std::wstring& action, wz::gui::CWidget*) override {
    if (action == L"cell_selected") ++count;
  }
  int count = 0;
};

boost::intrusive_ptr<CellSelectionCounter>& Counter() {
  static boost::intrusive_ptr<CellSelectionCounter> counter;
  return counter;
}
// Gives the table `columns` columns (its layout element) and the counter as its owner.
void LayOutTable(q5::CFixedTableWidget* table, int columns) {
  wz::core::CSettings tree;
  tree.LoadXmlString("<?xml version=\"1.0\"?>\n<E size_in_imagebox_x=\"" + std::to_string(columns) + "\"/>");
  table->Load(tree.GetChild(L"E"), wz::core::CSettingsGroup::GetEmptyGroup());
  Counter()->AddWidget(wz::gui::CWidgetPtrT(table));
}
int Selections() { return Counter()->count; }
int CellFlags(const q5::CFixedTableWidget* table, int row, int column) { return table->GetFlagsOfCell(row, column); }

}  // namespace

// A table of two columns and one row under an owner that counts its selections.
TEST_F(Q5WindowTable, TheFixedTableGivesItsCellsAndReportsSelections) {
  Counter().reset(new CellSelectionCounter());
  lua->Register(sbind::CreateNamespace("TW")
                    ->AddFunction(sbind::NewFunctionClass("LayOutTable", &LayOutTable))
                    ->AddFunction(sbind::NewFunctionClass("Selections", &Selections))
                    ->AddFunction(sbind::NewFunctionClass("Flags", &CellFlags)));
  ASSERT_TRUE(Run("TABLE = q5.CFixedTableWidget() TW.LayOutTable(TABLE, 2) TABLE.AddRow()"));
  ExpectRows({{"q5.CFixedTableWidget",
               {
                   {"local s = TABLE.GetSizeInCells() return s.X .. ' ' .. s.Y", "2 1"},
                   // A non-const table gives a cell the script may change (a const one only the
                   // const overload's view, the last row).
                   {"local c = TABLE.GetCell(0, 1) c.SetColor(wz.graphics.Color(1, 2, 3, 4)) return __get_typeex(c)",
                    "wz.gui.CWidget"},
                   {"return tostring(TABLE.GetCell(1, 0)) .. ' ' .. tostring(TABLE.GetCell(0, 2))", "nil nil"},
                   // Raising a raised flag, or clearing a clear one, changes nothing.
                   {"TABLE.SetFlagsToCell(0, 0, 1) TABLE.SetFlagToCell(0, 0, 1, true) local a = TW.Flags(TABLE, 0, 0) "
                    "TABLE.SetFlagToCell(0, 0, 4, false) local b = TW.Flags(TABLE, 0, 0) "
                    "TABLE.SetFlagToCell(0, 0, 2, true) return a .. ' ' .. b .. ' ' .. TW.Flags(TABLE, 0, 0)",
                    "1 1 3"},
                   // Selecting the selected cell reports nothing; with force it reports again.
                   {"local before = TW.Selections() TABLE.SetSelectedCell(0, 1, false) local one = TW.Selections() "
                    "TABLE.SetSelectedCell(0, 1, false) local same = TW.Selections() TABLE.SetSelectedCell(0, 1, true) "
                    "local c = TABLE.GetSelectedCell() return (one - before) .. ' ' .. (same - one) .. ' ' .. "
                    "(TW.Selections() - same) .. ' ' .. c.X .. ' ' .. c.Y",
                    "1 0 1 1 0"},
                   // Last: __const marks the table's own value read-only.
                   {"return __const(TABLE).GetCell(0, 1).SetColor(wz.graphics.Color(1, 2, 3, 4))", "nil", kNoMatch},
               }}});
  Run("TABLE = nil collectgarbage() collectgarbage()");
  Counter().reset();
}

}  // namespace wz::test

namespace wz::test {

namespace {

// The reference count and the address of a game object a pointer class holds, through the base
// each kind has in common (a widget or window, a window effect, a game effect).
int CountOf(const wz::gui::CBaseWidget* object) { return object ? object->GetRefCount() : -1; }
int CountOf(const wz::gui::CEffect* object) { return object ? object->GetRefCount() : -1; }
int CountOf(const q5::CEffect* object) { return object ? object->GetRefCount() : -1; }
sbind::Text AddressOf(const void* object) { return {std::to_string(reinterpret_cast<std::uintptr_t>(object))}; }
sbind::Text WidgetAddress(const wz::gui::CBaseWidget* object) { return AddressOf(object); }
sbind::Text WindowEffectAddress(const wz::gui::CEffect* object) { return AddressOf(object); }
sbind::Text GameEffectAddress(const q5::CEffect* object) { return AddressOf(object); }
// The temporaries of implicit construction on the main host's stack.
int Holders() { return static_cast<int>(wz::lua::CLua::GetLua(L"main")->GetImplicitHolderCount()); }

// Each pointer class of the windows, widgets and effects with an expression making a new pointee.
struct PointerKind {
  const char* pointer;
  const char* make;
};
const PointerKind kPointerKinds[] = {
    {"q5.CBackgroundWidgetPtrT", "q5.CBackgroundWidget()"},
    {"q5.CColorChangeEffectPtrT", "q5.CColorChangeEffect(wz.graphics.Color(1, 2, 3, 4), 100, 0)"},
    {"q5.CPositionChangeEffectPtrT", "q5.CPositionChangeEffect(wz.misc.FloatVector(1, 2), 100, 0)"},
    {"q5.CRemoveWidgetEffectPtrT", "q5.CRemoveWidgetEffect(10)"},
    {"q5.CLoadWindowPtrT", "q5.CLoadWindow()"},
    {"q5.CThreadWidgetPtrT", "q5.CThreadWidget('t')"},
    {"q5.CTextSlideWidgetPtrT", "q5.CTextSlideWidget()"},
    {"q5.COnKeyDownWindowPtrT", "q5.COnKeyDownWindow()"},
    {"q5.CBranchPtrT", "q5.CBranch('nowhere', 'none.xml', 'b')"},
    // The factory's pointer keeps the effect; the cast's value is the script's view of it.
    {"q5.CWeaponTransformEffectPtrT",
     "__cast(KEEP(q5.g_EffectsFactory.Instance().CreateAndLoadEffect('transform')).get(), q5.CWeaponTransformEffect)"},
    {"q5.CBallEffectPtrT",
     "__cast(KEEP(q5.g_EffectsFactory.Instance().CreateAndLoadEffect('speed')).get(), q5.CBallEffect)"},
    {"q5.CBoardEffectPtrT",
     "__cast(KEEP(q5.g_EffectsFactory.Instance().CreateAndLoadEffect('aim')).get(), q5.CBoardEffect)"},
};

}  // namespace

// swap with an object of the pointee's class: a temporary pointer to it is made for the call
// (it takes a reference), swapped, and released when the call ends, so the holder stack is back
// at its size and the former pointee has one reference less; the new one has one more (the
// pointer's), while the script's value keeps its own.
TEST_F(Q5WindowTable, SwapWithAnObjectLeavesTheHolderStackAndCostsTheFormerPointeeOneReference) {
  lua->Register(sbind::CreateNamespace("TW")
                    ->AddFunction(sbind::NewFunctionClass("Count", static_cast<int (*)(const wz::gui::CBaseWidget*)>(&CountOf)))
                    ->AddFunction(sbind::NewFunctionClass("Count", static_cast<int (*)(const wz::gui::CEffect*)>(&CountOf)))
                    ->AddFunction(sbind::NewFunctionClass("Count", static_cast<int (*)(const q5::CEffect*)>(&CountOf)))
                    ->AddFunction(sbind::NewFunctionClass("Address", &WidgetAddress))
                    ->AddFunction(sbind::NewFunctionClass("Address", &WindowEffectAddress))
                    ->AddFunction(sbind::NewFunctionClass("Address", &GameEffectAddress))
                    ->AddFunction(sbind::NewFunctionClass("Holders", &Holders)));
  ASSERT_TRUE(Run("KEPT = {} function KEEP(p) KEPT[#KEPT + 1] = p return p end"));
  std::vector<BindingGroup> groups;
  for (const PointerKind& kind : kPointerKinds) {
    const std::string make = kind.make;
    groups.push_back(
        {kind.pointer,
         {{"local a, b = " + make + ", " + make + " local p = " + kind.pointer +
               "(a) local h, ra, rb = TW.Holders(), TW.Count(a), TW.Count(b) p.swap(b) "
               "return h .. ' ' .. TW.Holders() .. ' ' .. ra .. '>' .. TW.Count(a) .. ' ' .. rb .. '>' .. "
               "TW.Count(b) .. ' ' .. tostring(TW.Address(p.get()) == TW.Address(b))",
           "0 0 2>1 1>2 true"}}});
  }
  ExpectRows(groups);
  Run("KEPT = nil collectgarbage() collectgarbage()");
}


namespace {

// Overload sets whose choice shows what a pointer value costs where its pointee is expected.
template <class X>
sbind::Text TakesPointer(X*) {
  return {"X*"};
}
template <class X>
sbind::Text TakesReference(X&) {
  return {"X&"};
}
template <class X>
sbind::Text TakesOwnPointer(const boost::intrusive_ptr<X>&) {
  return {"own"};
}
template <class Base>
sbind::Text TakesBasePointer(const boost::intrusive_ptr<Base>&) {
  return {"base"};
}
template <class Base>
sbind::Text TakesBaseObject(Base*) {
  return {"base*"};
}

// Under TW.<prefix>...: X* or X& against the pointer class of X (cost 1 for a pointer value),
// against the pointer class of a base (cost 3: made from the value for the call), and X* against
// a base taken by pointer (cost 2 as well: a tie).
template <class X, class Base>
sbind::Namespace* CostProbes(const char* name) {
  auto* ns = sbind::CreateNamespace(name);
  ns->AddFunction(sbind::NewFunctionClass("PointerOrOwn", &TakesPointer<X>))
      ->AddFunction(sbind::NewFunctionClass("PointerOrOwn", &TakesOwnPointer<X>))
      ->AddFunction(sbind::NewFunctionClass("PointerOrBase", &TakesPointer<X>))
      ->AddFunction(sbind::NewFunctionClass("PointerOrBase", &TakesBasePointer<Base>))
      ->AddFunction(sbind::NewFunctionClass("ReferenceOrOwn", &TakesReference<X>))
      ->AddFunction(sbind::NewFunctionClass("ReferenceOrOwn", &TakesOwnPointer<X>))
      ->AddFunction(sbind::NewFunctionClass("ReferenceOrBase", &TakesReference<X>))
      ->AddFunction(sbind::NewFunctionClass("ReferenceOrBase", &TakesBasePointer<Base>))
      ->AddFunction(sbind::NewFunctionClass("PointerOrBaseObject", &TakesPointer<X>))
      ->AddFunction(sbind::NewFunctionClass("PointerOrBaseObject", &TakesBaseObject<Base>));
  return ns;
}

// The engine's own cost of each value of the script (the globals named) for the parameter forms
// X* and X&: "-" for no match.
template <class X>
sbind::Text CostsOf(const char* names) {
  wz::lua::CLua* host = wz::lua::CLua::GetLua(L"main");
  lua_State* L = host->GetLuaState();
  std::string out;
  for (const char* form : {"X*", "X&"}) {
    out += out.empty() ? "" : " | ";
    out += form;
    std::string list = names;
    for (std::size_t from = 0; from < list.size();) {
      const std::size_t space = std::min(list.find(' ', from), list.size());
      lua_getglobal(L, list.substr(from, space - from).c_str());
      const int at = lua_gettop(L);
      const int cost = form[1] == '*' ? sbind::impl::Param<X*>::Match(*host, L, at, true)
                                      : sbind::impl::Param<X&>::Match(*host, L, at, true);
      lua_pop(L, 1);
      out += ' ';
      out += cost >= sbind::impl::kNoMatch ? std::string("-") : std::to_string(cost);
      from = space + 1;
    }
  }
  return {out};
}

}  // namespace

// A pointer value where its pointee is expected, by X* or X&, costs 2, as an object of a derived
// class does: it loses to the pointer class itself (1), wins over a pointer class made from it for
// the call (3) and ties with a base taken by pointer (2).
TEST_F(Q5WindowTable, APointerValueWhereItsPointeeIsExpectedCostsTwo) {
  lua->Register(sbind::CreateNamespace("TW")
                    ->Merge(CostProbes<q5::CBackgroundWidget, wz::gui::CWidget>("Widget"))
                    ->Merge(CostProbes<q5::CLoadWindow, wz::gui::CWindow>("Window"))
                    ->Merge(CostProbes<q5::CRemoveWidgetEffect, wz::gui::CEffect>("WindowEffect"))
                    ->Merge(CostProbes<q5::CWeaponTransformEffect, q5::CBoardEffect>("GameEffect"))
                    ->AddFunction(sbind::NewFunctionClass("WidgetCosts", &CostsOf<q5::CBackgroundWidget>))
                    ->AddFunction(sbind::NewFunctionClass("WindowCosts", &CostsOf<q5::CLoadWindow>))
                    ->AddFunction(sbind::NewFunctionClass("WindowEffectCosts", &CostsOf<q5::CRemoveWidgetEffect>))
                    ->AddFunction(sbind::NewFunctionClass("GameEffectCosts", &CostsOf<q5::CWeaponTransformEffect>)));
  const struct {
    const char* probes;
    const char* pointer;
    const char* make;
    const char* costs;
  } kinds[] = {
      {"TW.Widget", "q5.CBackgroundWidgetPtrT", "q5.CBackgroundWidget()", "X* 1 2 2 2 - - | X& 1 2 2 - - -"},
      {"TW.Window", "q5.CLoadWindowPtrT", "q5.CLoadWindow()", "X* 1 2 2 2 - - | X& 1 2 2 - - -"},
      // The effect is made from a number for the call (its one-number constructor).
      {"TW.WindowEffect", "q5.CRemoveWidgetEffectPtrT", "q5.CRemoveWidgetEffect(10)",
       "X* 1 2 2 2 - 3 | X& 1 2 2 - - 3"},
      {"TW.GameEffect", "q5.CWeaponTransformEffectPtrT",
       "__cast(KEEP(q5.g_EffectsFactory.Instance().CreateAndLoadEffect('transform')).get(), q5.CWeaponTransformEffect)",
       "X* 1 2 2 2 - - | X& 1 2 2 - - -"},
  };
  ASSERT_TRUE(Run("KEPT = {} function KEEP(p) KEPT[#KEPT + 1] = p return p end"));
  std::vector<BindingGroup> groups;
  for (const auto& kind : kinds) {
    const std::string probes = kind.probes;
    const std::string values = std::string("OBJ = ") + kind.make + " PTR = " + kind.pointer + "(OBJ) EMPTY = " +
                               kind.pointer + "(nil) CONST = __const(" + kind.pointer + "(OBJ)) NUM = 1.5 ";
    groups.push_back(
        {probes,
         {
             {values + "return " + probes + ".PointerOrOwn(PTR) .. ' ' .. " + probes + ".PointerOrOwn(OBJ)", "own X*"},
             {values + "return " + probes + ".PointerOrBase(PTR) .. ' ' .. " + probes + ".PointerOrBase(EMPTY)",
              "X* X*"},
             {values + "return " + probes + ".ReferenceOrOwn(PTR)", "own"},
             {values + "return " + probes + ".ReferenceOrBase(PTR) .. ' ' .. " + probes + ".ReferenceOrBase(OBJ)",
              "X& X&"},
             {values + "return " + probes + ".PointerOrBaseObject(PTR)", "nil", "ambiguity"},
             // The empty pointer passes null to X*; X& has no object to refer to.
             {values + "return " + probes + ".ReferenceOrBase(EMPTY)", "nil", "null object"},
             // The engine's costs of the object, the pointer value, the empty one, nil, a const
             // pointer value and a number.
             {values + "return " + probes + "Costs('OBJ PTR EMPTY nil CONST NUM')", kind.costs},
         }});
  }
  ExpectRows(groups);
  Run("KEPT = nil OBJ = nil PTR = nil EMPTY = nil CONST = nil collectgarbage() collectgarbage()");
}

}  // namespace wz::test

namespace wz::test {

// The application on a clock the test moves by hand.
class Q5ClockedWindowTable : public Q5WindowTable {
 protected:
  void SetUp() override {
    current = this;
    clock = [this] { return now; };
    Q5WindowTable::SetUp();
    if (HasFatalFailure()) return;
    lua->Register(sbind::CreateNamespace("TW")
                      ->AddFunction(sbind::NewFunctionClass("Frame", &Frame))
                      ->AddFunction(sbind::NewFunctionClass("HostDialog", &HostDialog)));
  }
  void TearDown() override {
    Q5WindowTable::TearDown();
    current = nullptr;
  }
  // One frame of the application `ms` after the last.
  static void Frame(float ms) {
    current->now += ms;
    current->app->Update();
  }
  // Gives the dialog the main host as its Lua host, as its layout element would.
  static void HostDialog(q5::CResolutionApplyDialog* dialog) {
    wz::core::CSettings tree;
    tree.LoadXmlString("<?xml version=\"1.0\"?>\n<window id=\"resolution\" lua=\"main\"/>");
    dialog->Load(tree.GetChild(L"window"), wz::core::CSettingsGroup::GetEmptyGroup());
  }

  double now = 1000.0;
  static Q5ClockedWindowTable* current;
};
Q5ClockedWindowTable* Q5ClockedWindowTable::current = nullptr;

// A dialog in the application's window tree, its frames run by the application: the named
// function gets the dialog each time the count of its timer passes the period (which restarts
// the count); with no name nothing is called.
TEST_F(Q5ClockedWindowTable, TheResolutionDialogCallsItsFunctionEachTimeItsCountPassesThePeriod) {
  ASSERT_TRUE(Run("MAIN = wz.gui.CWindow() wz.core.g_Application.SetMainWindow(MAIN) TW.Frame(20) "
                  "function on_tick(d) TICKS[#TICKS + 1] = __get_typeex(d) .. ' ' .. tostring(TW.Same(d, D)) end"));
  const struct {
    const char* name;
    int period;
    int frameMs;
    int frames;
    const char* calls;  // the frames (from 1) at which the function ran
  } cases[] = {
      {"on_tick", 100, 20, 30, "6 12 18 24 30"},
      {"on_tick", 100, 30, 30, "4 8 12 16 20 24 28"},
      {"on_tick", 50, 20, 12, "3 6 9 12"},
      // Exactly the period is not past it.
      {"on_tick", 100, 50, 6, "3 6"},
      {"", 100, 20, 30, ""},
  };
  std::vector<BindingRow> rows;
  for (const auto& c : cases) {
    const std::string frames = std::to_string(c.frames);
    rows.push_back({std::string("TICKS = {} D = q5.CResolutionApplyDialog('") + c.name + "', " +
                        std::to_string(c.period) + ") TW.HostDialog(D) MAIN.AddChildWindow(D) local at = {} "
                        "for f = 1, " + frames + " do TW.Frame(" + std::to_string(c.frameMs) +
                        ") if #TICKS > #at then at[#at + 1] = f end end MAIN.RemoveChildWindow() "
                        "local all = true for _, t in ipairs(TICKS) do all = all and t == TICKS[1] end "
                        "return table.concat(at, ' ') .. ' | ' .. #TICKS .. ' ' .. tostring(TICKS[1]) .. ' ' .. "
                        "tostring(all)",
                    std::string(c.calls) + " | " +
                        std::to_string(*c.calls ? std::count(c.calls, c.calls + std::strlen(c.calls), ' ') + 1 : 0) + " " +
                        (*c.name ? "q5.CResolutionApplyDialog true" : "nil") + " true"});
  }
  ExpectRows({{"q5.CResolutionApplyDialog", rows}});
  Run("D = nil MAIN = nil wz.core.g_Application.SetMainWindow(nil) collectgarbage() collectgarbage()");
}

}  // namespace wz::test

namespace wz::test {

// Every method of the game's windows (their wz.gui bases' included) with hostile values in every
// position: wrong types, nil, a const window, a window of another class, a closed window, a game
// window whose game was closed, a pointer holding null. The application has a main window, and
// the windows swept are outside its tree, so a DoModal among them is refused at once.
class Q5WindowSweep : public Q5WindowTable {
 protected:
  struct Swept {
    const char* path;
    const char* make;
  };
  void SetUp() override {
    Q5WindowTable::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Run("MAIN = wz.gui.CWindow() wz.core.g_Application.SetMainWindow(MAIN) "
                    "CLOSED = q5.CLoadWindow() MAIN.AddChildWindow(CLOSED) MAIN.RemoveChildWindow() "
                    "TW.AddCampaign() ENDED = q5.CGameWindow() ENDED.InitGame(TW.Guid(), 0, 0, 0, 3) "
                    "MAIN.AddChildWindow(ENDED) MAIN.RemoveChildWindow() OTHER = q5.CMainMenu() "
                    "SWEPT = q5.CBackgroundWidget() local p = wz.gui.CWidget('p', 0, 0) p.AddWidget(SWEPT) "
                    "p.RemoveWidget(SWEPT)"));
    // The main window takes its place in the application's next frame.
    app->Update();
    ASSERT_EQ(Eval("return TW.Same(wz.core.g_Application.GetMainWindow(), MAIN)"), "true");
    TakeReports();
  }
  void TearDown() override {
    if (lua) {
      // The closed windows still answer.
      EXPECT_EQ(Eval("return '[' .. CLOSED.GetId().c_str() .. '] ' .. ENDED.GetLevelIndex()"), "[] 0");
      Run("MAIN = nil CLOSED = nil ENDED = nil OTHER = nil SWEPT = nil wz.core.g_Application.SetMainWindow(nil) "
          "collectgarbage() collectgarbage()");
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
    Q5WindowTable::TearDown();
  }
  void Sweep(const std::vector<Swept>& classes) {
    for (const Swept& c : classes) {
      SCOPED_TRACE(std::string(c.path) + " " + c.make);
      EXPECT_GT(SweepHostileArguments(c.path, c.make, kHostile), 0);
      ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
      // No sweep left a window in the application's tree.
      EXPECT_EQ(Eval("return tostring(MAIN.GetChildWindow().get())"), "nil");
    }
  }
  const std::vector<std::string> kHostile = {"'text'", "nil", "{}", "__const(OTHER)", "OTHER", "CLOSED", "ENDED",
                                             "q5.CLoadWindowPtrT(nil)", "SWEPT"};
};

TEST_F(Q5WindowSweep, HostileArgumentsNeverBreakTheGameWindow) {
  Sweep({{"q5.CGameWindow", "q5.CGameWindow()"}, {"q5.CGameWindow", "ENDED"}});
}

TEST_F(Q5WindowSweep, HostileArgumentsNeverBreakTheBrickTemplateEditor) {
  Sweep({{"q5.be.CMainWindow", "q5.be.CMainWindow()"}, {"q5.be.CImageListWidget", "q5.be.CImageListWidget()"}});
}

TEST_F(Q5WindowSweep, HostileArgumentsNeverBreakTheOtherWindows) {
  Sweep({
      {"q5.CMainMenu", "q5.CMainMenu()"},
      {"q5.CResolutionApplyDialog", "q5.CResolutionApplyDialog('on_tick', 100)"},
      {"q5.CLoadWindow", "q5.CLoadWindow()"},
      {"q5.CLoadWindow", "CLOSED"},
      {"q5.COnKeyDownWindow", "q5.COnKeyDownWindow()"},
      {"q5.CLoadWindowPtrT", "q5.CLoadWindowPtrT(nil)"},
      {"q5.CLoadWindowPtrT", "q5.CLoadWindowPtrT(q5.CLoadWindow())"},
      {"q5.COnKeyDownWindowPtrT", "q5.COnKeyDownWindowPtrT(nil)"},
  });
  for (const std::string& value : kHostile) {
    for (const char* constructor : {"q5.CGameWindow", "q5.CMainMenu", "q5.CLoadWindow", "q5.COnKeyDownWindow",
                                    "q5.CLoadWindowPtrT", "q5.COnKeyDownWindowPtrT", "q5.ConvertToGameWindow"}) {
      lua->Run(std::string("local o = ") + constructor + "(" + value + ")");
      TakeReports();
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
    for (const char* dialog : {"q5.CResolutionApplyDialog(%, 100)", "q5.CResolutionApplyDialog('f', %)"}) {
      std::string code = dialog;
      code.replace(code.find('%'), 1, value);
      lua->Run("local o = " + code);
      TakeReports();
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
  }
}

}  // namespace wz::test

namespace wz::test {

// A window given as its own child window, or one that would close a loop in a chain of child
// windows, is refused (a loop would update and draw for ever and keep its windows alive after
// the application); a modal call over the window itself returns at once.
TEST_F(Q5WindowTable, AWindowIsNeverItsOwnChildWindow) {
  static q5::CQ5App* application = nullptr;
  application = app.get();
  lua->Register(sbind::CreateNamespace("TW")->AddFunction(
      sbind::NewFunctionClass("Frame", +[] { application->Update(); })));
  ASSERT_TRUE(Run("MAIN = q5.CMainMenu() wz.core.g_Application.SetMainWindow(MAIN)"));
  app->Update();
  ExpectRows({{"q5.CLoadWindow",
               {
                   {"local w = q5.CLoadWindow() w.AddChildWindow(w) return tostring(w.GetChildWindow().get())", "nil"},
                   {"local a, b, c = q5.CLoadWindow(), q5.COnKeyDownWindow(), q5.CGameWindow() a.AddChildWindow(b) "
                    "b.AddChildWindow(c) c.AddChildWindow(a) return tostring(c.GetChildWindow().get()) .. ' ' .. "
                    "tostring(TW.Same(a.GetChildWindow().get(), b))",
                    "nil true"},
                   // Still a child window of another window.
                   {"local a, b = q5.CLoadWindow(), q5.COnKeyDownWindow() a.AddChildWindow(b) b.AddChildWindow(q5.CMainMenu()) "
                    "return tostring(TW.Same(a.GetChildWindow().get(), b)) .. ' ' .. tostring(b.GetChildWindow().get() ~= nil)",
                    "true true"},
               }},
              {"q5.CMainMenu",
               {
                   // The main window over itself, then a frame of the application.
                   {"local r = MAIN.DoModal(MAIN) TW.Frame() return r .. ' ' .. tostring(MAIN.GetChildWindow().get())",
                    "0 nil"},
               }}});
  Run("MAIN = nil wz.core.g_Application.SetMainWindow(nil) collectgarbage() collectgarbage()");
}

}  // namespace wz::test
