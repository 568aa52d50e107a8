/*
 * Keeps a table of pictures in step with the selected images, in both directions. Load finds the
 * filters and the table, FillPathList adds the setting lines and fills the table, and a line
 * chosen in either filter fills it again. On refresh, the cell whose hint equals the image id
 * shared by the whole selection is selected. A chosen cell works the other way: its hint becomes
 * the id of the selected images, so the hint is the key that ties the two together.
 */
#include "editors/level/dialogs/ImageEdit.h"

#include "editors/level/window/PaletteTables.h"
#include "framework/gui/FormHelpers.h"
#include "game/data/BrickTemplateRegistry.h"

namespace q5::le {

namespace {

const wchar_t* const kImageFilterIds[] = {L"filter_setting", L"filter_shape"};

}  // namespace

CDialogImageEdit::CDialogImageEdit(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                                   const q5::CPathEditorControlPtrT& pathEditor)
    : CObjectsChangeDialog<CImageControl>(owner, controls, layers, pathEditor) {}

CDialogImageEdit::~CDialogImageEdit() = default;

void CDialogImageEdit::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CObjectsChangeDialog<CImageControl>::Load(element, templates);
  wz::gui::FindWidgets(m_Filters, FilterCount, this, kImageFilterIds);
  wz::gui::FindWidget(m_Table, this, L"image_list", false);
}

void CDialogImageEdit::FillPathList() {
  CObjectsChangeDialog<CImageControl>::FillPathList();
  // While this guard lives, OnChildAction stops at IsRewriting(), so a notice raised by the added
  // lines does not fill the table early; the one fill comes at the end.
  CRewrite rewrite(*this);
  if (m_Filters.size() == FilterCount && m_Filters[FilterSetting])
    for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings())
      m_Filters[FilterSetting]->AddLine(setting.name);
  FillTable();
}

void CDialogImageEdit::FillTable() {
  if (m_Table && m_Filters.size() == FilterCount && m_Filters[FilterSetting] && m_Filters[FilterShape])
    FillImageTable(*m_Table, *m_Filters[FilterSetting], *m_Filters[FilterShape]);
}

void CDialogImageEdit::RefreshFromSelection() {
  CObjectsChangeDialog<CImageControl>::RefreshFromSelection();
  if (!m_Table || m_Controls.empty()) return;
  const std::wstring& id = m_Controls.front()->GetImageId();
  if (id.empty()) return;
  // With mixed pictures no cell stands for the selection, so the table's selection is left as it
  // is.
  for (const CImageControl* image : m_Controls)
    if (image->GetImageId() != id) return;
  const wz::misc::Vector<int> size = m_Table->GetSizeInCells();
  for (int row = 0; row < size.Y; ++row) {
    for (int column = 0; column < size.X; ++column) {
      // An empty cell ends the filled part of the table.
      if (!(m_Table->GetFlagsOfCell(row, column) & q5::CFixedTableWidget::FlagCellEnabled)) return;
      if (m_Table->GetHintOfCell(row, column) == id) {
        // Any "cell_selected" this reports finds every image showing that picture already.
        m_Table->SetSelectedCell(row, column, false);
        return;
      }
    }
  }
}

void CDialogImageEdit::ApplyPicture() {
  const wz::misc::Vector<int> cell = m_Table->GetSelectedCell();
  // The selected cell has its column in X and its row in Y, while the cell calls take the row
  // first.
  if (cell.X < 0 || cell.Y < 0 || !(m_Table->GetFlagsOfCell(cell.Y, cell.X) & q5::CFixedTableWidget::FlagCellEnabled))
    return;
  const std::wstring id = m_Table->GetHintOfCell(cell.Y, cell.X);
  bool changed = false;
  for (CImageControl* image : m_Controls) {
    // Images that already show the picture are skipped, so choosing the current cell again leaves
    // `changed` false and ends here without a refresh.
    if (image->GetImageId() == id) continue;
    image->SetImage(id);
    changed = true;
  }
  if (!changed) return;
  RefreshFromSelection();
  RefreshSelectionFrame();
}

void CDialogImageEdit::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  CObjectsChangeDialog<CImageControl>::OnChildAction(action, sender);
  if (IsRewriting() || !sender) return;
  if (action == L"line_selected" && m_Filters.size() == FilterCount &&
      (sender == m_Filters[FilterSetting].get() || sender == m_Filters[FilterShape].get())) {
    FillTable();
  } else if (action == L"cell_selected" && m_Table && sender == m_Table.get()) {
    ApplyPicture();
  }
}

}  // namespace q5::le
