// The game window of "q5": CGameWindow (a wz.gui CWindow), the checked conversion
// ConvertToGameWindow, and the running level's window for the level class on "main".
#include "bindings/game/GameDeclarations.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/Window.h"
#include "game/play/Level.h"
#include "game/screens/GameWindow.h"
#include "script/sbind/Declare.h"

#include <string>

namespace q5::bindings {

namespace {

// A game, never the level editor's play test: that one is made by the editor itself.
CGameWindow* MakeGameWindow() { return new CGameWindow(false); }

// The window's queries are non-const for scripts, as every method of the game window.
std::wstring CampaignId(CGameWindow* window) { return window->GetCampaignId(); }
std::wstring CampaignGuid(CGameWindow* window) { return window->GetCampaignGUID(); }
int LevelIndex(CGameWindow* window) { return window->GetLevelIndex(); }
// A campaign GUID or level index the registry does not know is logged by the window, which then
// changes nothing.
void InitGame(CGameWindow* window, const std::wstring& guid, int levelIndex, int score, int gems, int lives) {
  window->InitGame(guid, levelIndex, score, gems, lives);
}

// Another kind of window is no game window: nil rather than a wrong type.
CGameWindow* ConvertToGameWindow(wz::gui::CBaseWindow* window) { return dynamic_cast<CGameWindow*>(window); }

}  // namespace

CGameWindow* LevelGameWindow(CLevel* level) { return dynamic_cast<CGameWindow*>(level->GetGameWindow()); }

sbind::impl::GenericClass& DeclareGameWindow() {
  return sbind::Class<CGameWindow>("CGameWindow")
      .FactoryCtor<&MakeGameWindow>()
      .Derives<wz::gui::CWindow>()
      .Def("GetCampaignId", &CampaignId)
      .Def("GetCampaignGUID", &CampaignGuid)
      .Def("GetLevelIndex", &LevelIndex)
      .Def("PauseGame", &CGameWindow::PauseGame)
      .Def("AddLivesToPlayer", &CGameWindow::AddLivesToPlayer)
      .Def("SetShowDifDialog", &CGameWindow::SetShowDifDialog)
      .Def("InitGame", &InitGame)
      .Def("ShowOptionsOnNextUpdate", &CGameWindow::ShowOptionsOnNextUpdate);
}

// The result holds a counted reference of the window: it stays valid when the value it was made
// from is collected.
sbind::impl::GenericFunction* DeclareConvertToGameWindow() {
  return sbind::NewFunctionClass("ConvertToGameWindow", &ConvertToGameWindow, sbind::AdoptPolicy(-1));
}

}  // namespace q5::bindings
