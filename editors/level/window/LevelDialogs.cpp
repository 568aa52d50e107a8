// The level editor's level and campaign properties and the copy of a level into a campaign.
#include "editors/level/dialogs/CopyLevelWindow.h"
#include "editors/level/dialogs/CampaignEdit.h"
#include "editors/level/dialogs/LevelEdit.h"
#include "editors/level/window/MainWindow.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"

namespace q5::le {

bool CLevelEditorMainWindow::OnLevelCommand(const std::wstring& id) {
  if (id == L"edit_level") {
    EditLevel();
  } else if (id == L"campaign_parametrs") {
    EditCampaign();
  } else if (id == L"copy_level") {
    CopyLevel();
  } else {
    return false;
  }
  return true;
}

void CLevelEditorMainWindow::EditLevel() {
  if (!m_campaign || !m_level || RefuseUnchangeable(OwningCampaign())) return;
  const CDialogLevelEditPtrT dialog(new CDialogLevelEdit(*m_level, [this] { LoadLevelBackground(); }));
  if (wz::gui::LoadCenteredWindow(dialog, L"dialog_level_edit", this) == 0) return;
  // The list shows level ids, and the dialog may have changed the id.
  const int index = m_campaign->IndexOfLevel(m_level.get());
  if (m_levelList && index >= 0) m_levelList->SetLine(static_cast<unsigned>(index), m_level->GetId());
}

void CLevelEditorMainWindow::EditCampaign() {
  if (!m_campaign || RefuseUnchangeable(m_campaign.get())) return;
  wz::gui::LoadCenteredWindow(CDialogCampaignEditPtrT(new CDialogCampaignEdit(*m_campaign)), L"dialog_campaign_edit",
                              this);
}

void CLevelEditorMainWindow::CopyLevel() {
  if (!m_campaign || !m_level) return;
  // A new campaign makes its own level current: the copy is still of the level shown now.
  CLevelData* source = m_level.get();
  bool editable = false;
  CCampaigns& campaigns = CCampaigns::Instance();
  for (unsigned i = 0; i < campaigns.EnumCampaigns(); ++i) {
    const CCampaign* campaign = campaigns.GetCampaign(i);
    if (campaign && campaign->IsEditable()) editable = true;
  }
  if (!editable) NewCampaign();
  const CCopyLevelWindowPtrT window(new CCopyLevelWindow(*this, source));
  if (wz::gui::LoadCenteredWindow(window, L"dialog_level_copy", this) == 0 || !m_levelList) return;
  m_levelList->SelectLine(static_cast<int>(m_levelList->EnumLines()) - 1, true);
}

}  // namespace q5::le
