// The play test: the shown level, stored into its campaign, runs in the game window in editor
// mode over the hidden editor; the editor comes back with its music when the game window closes
// (Escape or F6 in the game, the level's end, or the program's shutdown, which ends every modal
// loop).
#include "editors/level/window/MainWindow.h"
#include "framework/core/Log.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/screens/GameWindow.h"
#include "game/ui/InfoPanel.h"

namespace q5::le {

namespace {

constexpr int kPlayTestLives = 3;

}  // namespace

void CLevelEditorMainWindow::StartPlayTest() {
  if (!m_campaign || !m_level) return;
  // A campaign that is not editable shows its refusal, and the game runs its stored level.
  SaveCampaign(true);
  const CCampaign* owner = OwningCampaign();
  const std::wstring guid = owner ? owner->GetGUIDStr() : std::wstring();
  CCampaign* campaign = CCampaigns::Instance().GetCampaignByGUID(guid);
  const int index = campaign ? campaign->IndexOfLevel(m_level.get()) : -1;
  if (index < 0) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"StartPlayTest: the level \"%s\" is not in the campaign \"%s\"; no play test",
                        m_level->GetId().c_str(), guid.c_str());
    return;
  }
  // The program's end may release the editor while the game runs: it lives until the test is over.
  const CLevelEditorMainWindowPtrT self(this);
  q5::CGameWindowPtrT game(new q5::CGameWindow(true));
  game->EnableRightClickPause(false);
  if (!game->InitGame(guid, index, 0, 0, kPlayTestLives)) return;
  AddFlags(FlagHidden);
  DoModal(game);
  // The information panel let go of too: the game window goes now, with its level.
  if (q5::CInfoPanel::GetWindow() == game.get()) q5::CInfoPanel::SetWindow(nullptr);
  game.reset();
  PlayLevelMusic();
  RemFlags(FlagHidden);
}

}  // namespace q5::le
