/*
 * Keeps a set of check boxes down to one choice. A press or a Check call first clears the boxes,
 * then checks one and tells the parent through OnChangeChecked. Load builds the boxes from
 * settings and LayoutButtons places them. The choice is not stored separately: GetChecked finds it
 * by asking the boxes in order.
 */
#include "framework/gui/RadioButtonGroupWidget.h"

#include <algorithm>

#include "framework/core/SettingsGroup.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::misc::Vector;

namespace {

// Columns stand this far from the widest box of the previous column.
constexpr float kColumnGap = 10.0f;
// Milliseconds of each box's mark fade.
constexpr float kCheckTime = 5.0f;

}  // namespace

CRadioButtonGroupWidget::CRadioButtonGroupWidget(const std::wstring&, const std::wstring&, const wz::graphics::CFont*,
                                                 const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask) {}

CRadioButtonGroupWidget::~CRadioButtonGroupWidget() = default;

Vector<float> CRadioButtonGroupWidget::GetPreferredSize() const {
  // Starting from zero gives an empty group the size 0 by 0.
  Vector<float> size(0.0f, 0.0f);
  for (const CCheckboxWidgetPtrT& box : m_Buttons) {
    size.X = std::max(size.X, box->GetOffset().X + box->GetSize().X);
    size.Y = std::max(size.Y, box->GetOffset().Y + box->GetSize().Y);
  }
  return size;
}

void CRadioButtonGroupWidget::OnChildAction(const std::wstring&, CWidget*) {}

bool CRadioButtonGroupWidget::OnMouseDown(const Vector<int>& pos, int, int, bool) {
  for (std::size_t i = 0; i < m_Buttons.size(); ++i) {
    const CCheckboxWidgetPtrT& box = m_Buttons[i];
    if (!box->GetPoly().IsContains(static_cast<float>(pos.X), static_cast<float>(pos.Y))) continue;
    // A press on the box already checked changes nothing, sends no notification and is returned as
    // unhandled.
    if (box->IsChecked()) continue;
    UncheckAll();
    box->Check(true, true);
    OnChangeChecked();
    return true;
  }
  return false;
}

int CRadioButtonGroupWidget::GetChecked() const {
  for (std::size_t i = 0; i < m_Buttons.size(); ++i)
    if (m_Buttons[i]->IsChecked()) return static_cast<int>(i);
  return -1;
}

void CRadioButtonGroupWidget::Check(int index) {
  UncheckAll();
  // An index outside the list, such as -1, leaves the whole group unchecked, and the owner is not
  // told.
  if (index < 0 || static_cast<std::size_t>(index) >= m_Buttons.size()) return;
  m_Buttons[static_cast<std::size_t>(index)]->Check(true, true);
  OnChangeChecked();
}

void CRadioButtonGroupWidget::OnChangeChecked() {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"change_checked", this);
}

void CRadioButtonGroupWidget::UncheckAll() {
  for (const CCheckboxWidgetPtrT& box : m_Buttons) box->Check(false, true);
}

void CRadioButtonGroupWidget::LayoutButtons() {
  const std::size_t count = m_Buttons.size();
  // Rounded up so that the boxes fit in the columns: 7 boxes in 3 columns give 2 + 1 = 3 per
  // column, filled 3, 3, 1. Four boxes in 3 columns give 2 per column and use just two columns.
  const std::size_t perColumn = count / m_ColumnsCount + (count % m_ColumnsCount ? 1 : 0);
  float x = 0.0f, y = 0.0f, columnWidth = 0.0f, right = 0.0f, bottom = 0.0f;
  std::size_t inColumn = 0;
  for (const CCheckboxWidgetPtrT& box : m_Buttons) {
    if (inColumn == perColumn) {
      // If the widest box of the column just filled is 80, the next column starts 90 further
      // right.
      x += columnWidth + kColumnGap;
      y = 0.0f;
      columnWidth = 0.0f;
      inColumn = 0;
    }
    box->SetOffset(x, y);
    const Vector<float> size = box->GetSize();
    columnWidth = std::max(columnWidth, size.X);
    right = std::max(right, x + size.X);
    bottom = std::max(bottom, y + size.Y);
    y += size.Y;
    ++inColumn;
  }
  SetSize(right, bottom);
}

void CRadioButtonGroupWidget::Load(const wz::core::CSettingsGroup& element,
                                   const wz::core::CSettingsGroup& templates) {
  const int columns = ReadIntAttribute(element, L"columns_count");
  // A count of 0 becomes 1 because LayoutButtons divides by it.
  m_ColumnsCount = columns == 0 ? 1u : static_cast<unsigned>(columns);
  // The old boxes are detached before the list is cleared, so a second Load replaces them instead
  // of adding to them.
  for (const CCheckboxWidgetPtrT& box : m_Buttons) RemoveWidget(box.get());
  m_Buttons.clear();
  if (const wz::core::CSettingsGroup* buttons = element.GetChildRef(L"buttons")) {
    for (const auto& child : buttons->GetChildren()) {
      CCheckboxWidgetPtrT box(new CCheckboxWidget(wz::graphics::CImage(), wz::graphics::CImage(), nullptr,
                                                  std::wstring(), std::wstring(), 0, 0));
      m_Buttons.push_back(box);
      // The look is read from the group's own element; the child supplies just the caption.
      box->Load(element, templates);
      box->SetText(child->GetValue(L"caption"));
      box->SetCheckTime(kCheckTime);
      AddWidget(box);
    }
  }
  UncheckAll();
  // Placed after the loop because the layout needs the final number of boxes and their sizes.
  LayoutButtons();
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
