/*
 * Duplicates a level by operating the main window's own lists instead of adding a record to the
 * campaign directly. Load offers the editable campaigns, OnOk turns the chosen line back into a
 * registry index, and CopyInto selects that campaign, has a new level made there and fills it
 * through CopyLevelRecord. The order in CopyInto matters: the new level must exist and be released
 * by the view before it is overwritten, and the lists are reselected last to show the result.
 */
#include "editors/level/dialogs/CopyLevelWindow.h"

#include <vector>

#include "editors/level/window/MainWindow.h"
#include "framework/core/StringTable.h"
#include "framework/graphics/ImageCodecs.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"

namespace q5::le {

namespace {

// Load and OnOk share this test, which keeps the combo's line numbers and the later count in step;
// a null campaign counts as not editable.
bool IsEditable(const CCampaign* campaign) { return campaign && campaign->IsEditable(); }

}  // namespace

void CopyLevelRecord(const CLevelData& source, CLevelData& target) {
  // Copying a record onto itself would empty the very file name that the thumbnail lookup below
  // depends on.
  if (&source == &target) return;
  target.SetId(source.GetId());
  target.SetName(source.GetName());
  target.SetBackground(source.GetBackground());
  target.SetFile(std::wstring());
  // The content travels as its document: the copy holds what the source would store.
  const std::string document = source.GetContent().SaveDocument();
  target.LoadContent(document.data(), document.size());
  // Pixels held in memory take precedence over the stored picture.
  if (const std::uint32_t* pixels = source.GetThumbnailPixels()) {
    target.SetThumbnail(pixels, CLevelData::kThumbnailSide, CLevelData::kThumbnailSide);
    return;
  }
  std::vector<char> bytes;
  wz::graphics::ImageData image;
  // The tests run from left to right and each needs the one before: a campaign, a file name, a
  // readable entry, a decodable picture with a real size. The first that fails leads to the else
  // branch, which passes on no picture, so the target does not keep its former one.
  if (source.GetCampaign() && !source.GetFile().empty() &&
      source.GetCampaign()->ReadEntry(source.GetThumbnailEntryName(), bytes) &&
      wz::graphics::DecodeJpeg(bytes.data(), bytes.size(), image) && image.width > 0 && image.height > 0)
    target.SetThumbnail(image.pixels.data(), image.width, image.height);
  else
    target.SetThumbnail(nullptr, 0, 0);
}

// The source is fixed here because NewLevel later changes what the main window returns as its
// level.
CCopyLevelWindow::CCopyLevelWindow(CLevelEditorMainWindow& mainWindow, CLevelData* source)
    : m_Source(source ? source : mainWindow.GetLevel()), m_MainWindow(mainWindow) {}

CCopyLevelWindow::~CCopyLevelWindow() = default;

void CCopyLevelWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CDialog::Load(element, templates);
  wz::gui::FindWidget(m_CampaignsCombo, this, L"campaigns", true);
  wz::gui::FindWidget(m_NameEdit, this, L"level_id", true);
  CCampaigns& campaigns = CCampaigns::Instance();
  if (m_CampaignsCombo) {
    for (unsigned i = 0; i < campaigns.EnumCampaigns(); ++i) {
      const CCampaign* campaign = campaigns.GetCampaign(i);
      if (IsEditable(campaign)) m_CampaignsCombo->AddLine(campaign->GetId());
    }
    // The second editable campaign; the first when it is the only one.
    m_CampaignsCombo->SelectLine(m_CampaignsCombo->EnumLines() > 1 ? 1 : 0, true);
  }
  if (m_NameEdit && m_Source)
    m_NameEdit->SetText(wz::misc::CStringTable::Instance().FormatByStringsID(m_Source->GetName()));
}

void CCopyLevelWindow::OnOk() {
  // The copy's name follows the rule of level names ("$" starts a string reference).
  if (m_NameEdit && !CheckIdCharacters(m_NameEdit->GetText(), L"$")) {
    wz::gui::ModalWindow(L"dialog_incorrect_characters", this);
    return;
  }
  const int line = m_CampaignsCombo ? m_CampaignsCombo->GetSelectedLine() : -1;
  CCampaigns& campaigns = CCampaigns::Instance();
  int editable = 0;
  int target = -1;
  for (unsigned i = 0; i < campaigns.EnumCampaigns() && line >= 0; ++i) {
    if (!IsEditable(campaigns.GetCampaign(i))) continue;
    if (editable++ == line) {
      target = static_cast<int>(i);
      break;
    }
  }
  // Without a target or a source nothing is copied, yet the window still closes as confirmed.
  if (target >= 0 && m_Source) CopyInto(target);
  CDialog::OnOk();
}

void CCopyLevelWindow::CopyInto(int targetIndex) {
  CCampaign* campaign = CCampaigns::Instance().GetCampaign(static_cast<unsigned>(targetIndex));
  wz::gui::CWidget* panel = wz::gui::FindWidget<wz::gui::CWidget>(&m_MainWindow, L"panel", true);
  if (!panel) return;
  if (auto* campaignList = wz::gui::FindWidget<wz::gui::CComboBoxWidget>(panel, L"campaign_list", true)) {
    // The registry index serves as the line number, so the panel's list has to follow the
    // registry's order.
    campaignList->SelectLine(targetIndex, true);
    m_MainWindow.NewLevel();
    CLevelData* copy = m_MainWindow.GetLevel();
    const CLevelData* source = m_Source.get();
    // NewLevel need not have produced a level. Comparing with the source keeps the open level from
    // being overwritten, and comparing the campaign makes sure the new level landed in the target.
    if (copy && source && copy != source && copy->GetCampaign() == campaign) {
      // The view lets go of the added level first: storing it later would overwrite the copy.
      if (wz::gui::CListWidget* levels = m_MainWindow.GetLevelList()) levels->SelectLine(-1, true);
      // CopyLevelRecord overwrites the id with the source's, so the new level's own id is kept
      // aside and put back.
      const std::wstring id = copy->GetId();
      CopyLevelRecord(*source, *copy);
      copy->SetId(id);
      if (m_NameEdit) copy->SetName(m_NameEdit->GetText());
      copy->SetFile(std::wstring());
      campaign->SetModified();
    }
    // Deselecting first makes the second call a real change of line, so the panel picks up the
    // renamed level.
    campaignList->SelectLine(-1, true);
    campaignList->SelectLine(targetIndex, true);
  }
  if (auto* levelList = wz::gui::FindWidget<wz::gui::CListWidget>(panel, L"level_list", true)) {
    levelList->SelectLine(-1, true);
    // The added level is expected on the last line; an empty list gives 0 - 1 = -1, which selects
    // nothing.
    levelList->SelectLine(static_cast<int>(levelList->EnumLines()) - 1, true);
  }
}

}  // namespace q5::le
