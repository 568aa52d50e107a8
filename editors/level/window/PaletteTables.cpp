/*
 * Turns combo box selections into tests on brick templates or image ids, and adds a table cell for
 * each entry that passes. Both fills clear the table, read the selections, walk their source in
 * order and hand each new widget to AddCell. Filters go by line position, so reordering a filter's
 * lines in a layout changes what they select. TemplateOfCell goes the other way, from a cell's
 * widget back to its template.
 */
#include "editors/level/window/PaletteTables.h"

#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/ImageWidget.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/objects/Brick.h"
#include "game/objects/BrickTemplateRenderer.h"
#include "game/play/BrickTemplateRendererWidget.h"

namespace q5::le {

namespace {

constexpr int kCellFlags = q5::CFixedTableWidget::FlagCellEnabled | q5::CFixedTableWidget::FlagCellVisible |
                           q5::CFixedTableWidget::FlagCellShowHint;

// The text of the selected line; empty when the selection names no line.
std::wstring SelectedLineText(const wz::gui::CComboBoxWidget& combo) {
  const int line = combo.GetSelectedLine();
  // A negative index must not reach the cast, which would turn -1 into a huge line number.
  return line < 0 ? std::wstring() : combo.GetLine(static_cast<unsigned>(line));
}

// Passing -1, -1 leaves the choice of cell to the table. A negative coordinate in the result means
// there is no cell to address, so hint and flags are skipped. Both setters take Y before X.
void AddCell(q5::CFixedTableWidget& table, const wz::gui::CWidgetPtrT& widget, const std::wstring& hint) {
  const wz::misc::Vector<int> cell = table.SetCell(widget, -1, -1);
  if (cell.X < 0 || cell.Y < 0) return;
  table.SetHintToCell(cell.Y, cell.X, hint);
  table.SetFlagsToCell(cell.Y, cell.X, kCellFlags);
}

unsigned FlagMask(int line) {
  switch (line) {
    case 1: return CBrick::FlagNotNeedToWin;
    case 2: return CBrick::FlagHaveHardSide;
    case 3: return CBrick::FlagImmortal;
    case 4: return CBrick::FlagIgnoreBalls;
    case 5: return CBrick::FlagIgnoreOtherBricks;
    default: return 0;
  }
}

bool PassesHitPoints(const CBrickTemplate& brick, int selected, int lines) {
  if (selected == lines - 1) return (brick.GetFlags() & CBrick::FlagImmortal) != 0;
  if (selected == lines - 2) return brick.GetMaxHp() >= 3;
  if (selected > 0) return brick.GetMaxHp() == selected;
  return true;
}

bool ListsImage(const std::wstring& id, const std::wstring& pattern) {
  // An element without an id names no picture.
  if (id.empty()) return false;
  if (!pattern.empty() && id.find(pattern) == std::wstring::npos) return false;
  const std::size_t last = id.rfind(L'_');
  if (last == std::wstring::npos) return true;
  // Only three characters are compared, so "a_nm" and "a_nm2" are both rejected, while "a_n" goes
  // on to the next test.
  if (id.compare(last, 3, L"_nm") == 0) return false;
  return last + 1 != id.size();
}

void KeepSelectionInRange(wz::gui::CComboBoxWidget& combo) {
  const int line = combo.GetSelectedLine();
  if (line < 0 || line >= static_cast<int>(combo.EnumLines())) combo.SelectLine(0, false);
}

}  // namespace

void FillBrickTemplateTable(q5::CFixedTableWidget& table, const wz::gui::CComboBoxWidget& settingFilter,
                            const wz::gui::CComboBoxWidget& shapeFilter, const wz::gui::CComboBoxWidget& hpFilter,
                            const wz::gui::CComboBoxWidget& flagFilter) {
  table.Clear();
  const std::wstring setting = settingFilter.GetSelectedLine() == 0 ? std::wstring() : SelectedLineText(settingFilter);
  const int shapeLine = shapeFilter.GetSelectedLine();
  const int hpLine = hpFilter.GetSelectedLine();
  const int hpLines = static_cast<int>(hpFilter.EnumLines());
  const unsigned mask = FlagMask(flagFilter.GetSelectedLine());
  const wz::misc::Vector<float> cellSize = table.GetCellSize();

  for (const CBrickTemplateSetting& record : GetBrickTemplateRegistry().GetSettings()) {
    if (!setting.empty() && record.name != setting) continue;
    for (const auto& [id, brick] : record.templates) {
      if (!brick) continue;
      if (shapeLine != 0 && static_cast<int>(brick->GetShape()) != shapeLine - 1) continue;
      if (!PassesHitPoints(*brick, hpLine, hpLines)) continue;
      if ((brick->GetFlags() & mask) != mask) continue;
      wz::gui::CWidgetPtrT preview(
          new CBrickTemplateRendererWidget(CreateBrickTemplateRenderer(brick, false), cellSize));
      AddCell(table, preview, brick->GetId());
    }
  }
}

void FillImageTable(q5::CFixedTableWidget& table, wz::gui::CComboBoxWidget& settingFilter,
                    wz::gui::CComboBoxWidget& shapeFilter) {
  table.Clear();
  // Must run before the selections are read: a setting index of -1 would equal no line in the loop
  // below and leave the table empty.
  KeepSelectionInRange(settingFilter);
  KeepSelectionInRange(shapeFilter);
  std::wstring pattern;
  switch (shapeFilter.GetSelectedLine()) {
    case 1: pattern = L"_rect_"; break;
    case 2: pattern = L"_tri_"; break;
    case 3: pattern = L"_circ_"; break;
    default: break;
  }
  const int selected = settingFilter.GetSelectedLine();
  const wz::core::CSettingsGroup* bricks =
      wz::core::GetAppSettings().GetChildByAttributeRef(L"group", L"id", L"bricks", true);
  for (int line = 1; line < static_cast<int>(settingFilter.EnumLines()); ++line) {
    if (!bricks || (selected != line && selected != 0)) continue;
    const std::wstring text = settingFilter.GetLine(static_cast<unsigned>(line));
    const wz::core::CSettingsGroup* group = bricks->GetChildByAttributeRef(L"group", L"id", text, true);
    if (!group && text == L"hi-tech") group = bricks->GetChildByAttributeRef(L"group", L"id", L"hitech", true);
    if (!group) continue;
    for (const auto& child : group->GetChildren()) {
      const std::wstring& id = child->GetValue(L"id");
      if (!ListsImage(id, pattern)) continue;
      AddCell(table, wz::gui::CWidgetPtrT(new wz::gui::CImageWidget(id, std::wstring(), 0, 0)), id);
    }
  }
}

q5::CBrickTemplatePtrT TemplateOfCell(const wz::gui::CWidget* cell) {
  const auto* widget = dynamic_cast<const q5::CBrickTemplateRendererWidget*>(cell);
  // A null cell makes the first cast give null too, so it has to be tested before its children are
  // read. Only the first child is tried, one level down.
  if (!widget && cell && !cell->GetWidgets().empty())
    widget = dynamic_cast<const q5::CBrickTemplateRendererWidget*>(cell->GetWidgets().front().get());
  if (!widget || !widget->GetRenderer()) return nullptr;
  return widget->GetRenderer()->GetTemplate();
}

}  // namespace q5::le
