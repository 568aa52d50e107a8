/*
 * Shows a table of brick templates and writes each pick straight into the campaign, so the
 * campaign holds the working state and the id saved at construction is the way back. Load binds
 * the filters and the table, then RefreshTable fills the table and selects the cell of the current
 * template. Events arrive through OnChildAction, where a changed filter rebuilds the table and a
 * picked cell goes to OnCellSelected. OnOk and OnCancel decide whether the pick stays.
 */
#include "editors/level/dialogs/CampaignEdit.h"

#include "editors/level/window/PaletteTables.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/Window.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"

namespace q5::le {

namespace {

// A plain message window that fills in the campaign's name once its layout is loaded, so that
// the window is laid out around the name.
class CCannotChangeCampaignWindow : public wz::gui::CWindow {
 public:
  explicit CCannotChangeCampaignWindow(const std::wstring& name) : m_Name(name) {}
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override {
    wz::gui::CWindow::Load(element, templates);
    auto* label = wz::gui::FindWidget<wz::gui::CLabelWidget>(this, L"campaign_name", true);
    if (!label) return;
    // "$" starts a string-table reference; doubled it stands for itself.
    std::wstring text = L"\"";
    for (const wchar_t c : m_Name) text += c == L'$' ? std::wstring(L"$$") : std::wstring(1, c);
    label->SetText(text + L"\"");
  }

 private:
  std::wstring m_Name;
};

}  // namespace

int ShowCannotChangeCampaign(const CCampaign& campaign, wz::gui::CBaseWindow* parent) {
  return wz::gui::LoadCenteredWindow(wz::gui::CBaseWindowPtrT(new CCannotChangeCampaignWindow(campaign.GetId())),
                                     kCannotChangeCampaignWindowId, parent);
}

const wchar_t* const CDialogCampaignEdit::kFilterIds[4] = {L"filter_setting", L"filter_shape", L"filter_hp",
                                                           L"filter_flag"};

// The saved id is a copy of its own, taken before any pick can change the campaign.
CDialogCampaignEdit::CDialogCampaignEdit(CCampaign& campaign)
    : m_Campaign(campaign), m_SavedTemplate(campaign.GetBonusBrickTemplate()) {}

CDialogCampaignEdit::~CDialogCampaignEdit() = default;

void CDialogCampaignEdit::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CDialog::Load(element, templates);
  wz::gui::FindWidgets(m_Filters, 4, this, kFilterIds);
  wz::gui::FindWidget(m_Table, this, L"brick_templates_list", true);
  if (m_Filters[0]) {
    for (const CBrickTemplateSetting& setting : GetBrickTemplateRegistry().GetSettings())
      m_Filters[0]->AddLine(setting.name);
  }
  RefreshTable();
}

void CDialogCampaignEdit::RefreshTable() {
  if (!m_Table) return;
  // The fill below dereferences all four filters, so one missing widget leaves the table
  // untouched.
  for (const wz::gui::CComboBoxWidgetPtrT& filter : m_Filters) {
    if (!filter) return;
  }
  FillBrickTemplateTable(*m_Table, *m_Filters[0], *m_Filters[1], *m_Filters[2], *m_Filters[3]);
  const std::wstring& chosen = m_Campaign.GetBonusBrickTemplate();
  const wz::misc::Vector<int> size = m_Table->GetSizeInCells();
  // Both stay -1 when the filters hide the campaign's template; the selection is then cleared and
  // the campaign keeps its template.
  int foundRow = -1, foundColumn = -1;
  // The inner break leaves just the row, so the test of foundRow is what ends the outer loop after
  // a match.
  for (int row = 0; row < size.Y && foundRow < 0; ++row) {
    for (int column = 0; column < size.X; ++column) {
      // An empty cell ends the row.
      const wz::gui::CWidget* cell = m_Table->GetCell(row, column);
      if (!cell || !(m_Table->GetFlagsOfCell(row, column) & q5::CFixedTableWidget::FlagCellEnabled)) break;
      const q5::CBrickTemplatePtrT shown = TemplateOfCell(cell);
      if (shown && shown->GetId() == chosen) {
        foundRow = row;
        foundColumn = column;
        break;
      }
    }
  }
  // The flag has to surround the call: a selection that reports itself while the call runs comes
  // back through OnChildAction, which drops it while the flag is set.
  m_Refreshing = true;
  m_Table->SetSelectedCell(foundRow, foundColumn, true);
  m_Refreshing = false;
}

void CDialogCampaignEdit::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  CDialog::OnChildAction(action, sender);
  if (!sender) return;
  if (action == L"line_selected") {
    for (const wz::gui::CComboBoxWidgetPtrT& filter : m_Filters) {
      if (filter && sender == filter.get()) {
        RefreshTable();
        return;
      }
    }
  } else if (action == L"cell_selected" && m_Table && sender == m_Table.get() && !m_Refreshing) {
    OnCellSelected();
  }
}

void CDialogCampaignEdit::OnCellSelected() {
  const wz::misc::Vector<int> cell = m_Table->GetSelectedCell();
  // Negative coordinates mean that no cell is selected, so there is nothing to apply.
  if (cell.X < 0 || cell.Y < 0) return;
  // X is the column and Y the row, while GetCell takes the row first.
  const q5::CBrickTemplatePtrT chosen = TemplateOfCell(m_Table->GetCell(cell.Y, cell.X));
  if (!chosen) return;
  m_Campaign.SetBonusBrickTemplate(chosen->GetId());
  if (auto* label = wz::gui::FindWidget<wz::gui::CLabelWidget>(this, L"brick_template_id", true))
    label->SetText(m_Campaign.GetBonusBrickTemplate());
}

void CDialogCampaignEdit::OnOk() {
  // Picks are already in the campaign by now, so refusing them takes the full OnCancel, which
  // writes the saved id back, and not just a closed window.
  if (!m_Campaign.IsEditable()) {
    ShowCannotChangeCampaign(m_Campaign, this);
    OnCancel();
    return;
  }
  m_Campaign.SetModified();
  CDialog::OnOk();
}

void CDialogCampaignEdit::OnCancel() {
  CDialog::OnCancel();
  // Written back unconditionally; without a pick this sets the id the campaign had at the opening
  // once more.
  m_Campaign.SetBonusBrickTemplate(m_SavedTemplate);
}

}  // namespace q5::le
