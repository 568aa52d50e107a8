#pragma once
// The bonus table window ("brick_template_editor_bonus_change_window"): a modal window in which the
// user edits a table of bonus kinds and their drop chances (percent). The caller owns the chance
// table and the group of possible bonuses (its "Bonuses" child) for the window's whole life; the
// window works on lists of its own and rewrites the caller's table only on OK (modal result 1);
// Cancel (0) leaves it untouched. The level editor's brick and level dialogs open it, and the
// brick-template editor sits above this library, so it lives here.
//
// The possible list (one entry per offered bonus kind, in the order of the settings) is the only
// place a chance is kept: rows and free entries are looked up in it by id. Every change of a row
// (its bonus, its chance, add, delete) clamps the changed chance so that the total stays at 100 or
// less, then refreshes, which rebuilds every row's combo box lines and edit text from the lists.
// A chance text that is not wholly a number (or is empty) keeps the previous chance. Each combo box
// line keeps the id of the bonus it shows, so bonuses that share a display name stay apart.
//
// The table's row template is the first "row" below the first "table_widget" whose id is
// "bonus_table_widget"; its cells, counted from the first "cell" on, are the columns, and the name
// of a cell's first child element names the column's widget ("combobox_widget",
// "edit_widget", "button_widget"). The table's cells are drawn by the table itself, so the window
// offers every mouse event to the rows' combo boxes first (their drop-down lists reach past the
// table's edge).
//
// After a row's combo box reports "line_selected" the next OK, Cancel or Add press is dropped (the
// click that chose the line must not fall through onto a button); the next mouse-up clears that.
//
// Main thread only.

#include <map>
#include <string>
#include <vector>

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/TableWidget.h"
#include "framework/gui/Window.h"

namespace q5::be {

// One bonus kind: its id, its display name (string references resolved) and its chance (percent).
struct BonusEntry {
  std::wstring id;
  std::wstring name;
  float chance = 0.0f;
};

class CBonusChangeWindow;
typedef boost::intrusive_ptr<CBonusChangeWindow> CBonusChangeWindowPtrT;

class CBonusChangeWindow : public wz::gui::CWindow {
 public:
  typedef std::map<std::wstring, float> ChanceTableT;

  // Nothing is read until Load.
  CBonusChangeWindow(ChanceTableT& chances, const wz::core::CSettingsGroup& possibleBonuses);
  ~CBonusChangeWindow() override;

  // The window, its five widgets ("ok_button", "cancel_button", "add_button",
  // "bonus_table_widget", "chance_label"), the row template, the possible list from
  // "Bonuses" > "Bonus" ("id", "chance"; names from the application's "Bonuses" definitions), then
  // the caller's table row by row in key order (ids not offered are dropped), each clamped.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // Enter commits the focused chance and refreshes; then the window's own handling.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // Always re-enables actions and resets the ignore-next flag on the way out.
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;

  const std::vector<BonusEntry>& GetPossible() const { return m_Possible; }
  const std::vector<BonusEntry>& GetRows() const { return m_Rows; }
  const std::vector<BonusEntry>& GetFree() const { return m_Free; }
  const std::map<std::wstring, int>& GetColumns() const { return m_Columns; }
  bool HasRowTemplate() const { return m_RowTemplate != nullptr; }
  bool IsActionsEnabled() const { return m_ActionsEnabled; }
  bool IsIgnoreNext() const { return m_IgnoreNext; }

  const wz::gui::CButtonWidgetPtrT& GetOkButton() const { return m_Ok; }
  const wz::gui::CButtonWidgetPtrT& GetCancelButton() const { return m_Cancel; }
  const wz::gui::CButtonWidgetPtrT& GetAddButton() const { return m_Add; }
  const wz::gui::CTableWidgetPtrT& GetTable() const { return m_Table; }
  const wz::gui::CLabelWidgetPtrT& GetChanceLabel() const { return m_ChanceLabel; }
  // The widgets of a table row; null when the row or its column is missing.
  wz::gui::CComboBoxWidget* GetRowCombo(int row) const;
  wz::gui::CEditWidget* GetRowEdit(int row) const;
  wz::gui::CButtonWidget* GetRowDeleteButton(int row) const;
  // The bonus id each line of the row's combo box stands for, in line order.
  const std::vector<std::wstring>& GetRowLineIds(int row) const;

  static constexpr int kKeyEnter = 13;

 private:
  // The widget of that kind in row `row`: the cell's child with the empty id.
  wz::gui::CWidget* RowWidget(int row, const wchar_t* kind) const;
  BonusEntry* FindPossible(const std::wstring& id);
  float ChanceOf(const std::wstring& id) const;
  float Total() const;
  // Lowers the chance of `id` so that the rows' total does not pass 100.
  void Clamp(const std::wstring& id);
  void RebuildFreeList();
  void Refresh();
  // The id of the line selected in the row's combo box; empty when none.
  std::wstring SelectedId(int row) const;
  void CommitRow(int row, bool refresh);
  void CommitFocusedRow(bool refresh);
  void AddRow();
  void DeleteRow(int row);
  void OnBonusSelected(int row);
  void OnOk();
  void OnCancel();
  // Offers a mouse event to the rows' combo boxes, the position carried from this window's
  // coordinates into each combo box's; true when one handled it.
  template <class Call>
  bool OfferToCombos(const wz::misc::Vector<int>& pos, Call call);

  ChanceTableT& m_Chances;
  const wz::core::CSettingsGroup& m_PossibleBonuses;
  std::vector<BonusEntry> m_Possible;
  std::vector<BonusEntry> m_Rows;
  std::vector<BonusEntry> m_Free;
  std::vector<std::vector<std::wstring>> m_RowLineIds;
  std::map<std::wstring, int> m_Columns;
  const wz::core::CSettingsGroup* m_RowTemplate = nullptr;
  const wz::core::CSettingsGroup* m_Templates = nullptr;
  wz::gui::CButtonWidgetPtrT m_Ok;
  wz::gui::CButtonWidgetPtrT m_Cancel;
  wz::gui::CButtonWidgetPtrT m_Add;
  wz::gui::CTableWidgetPtrT m_Table;
  wz::gui::CLabelWidgetPtrT m_ChanceLabel;
  wz::misc::Vector<float> m_WindowSize;
  wz::misc::Vector<float> m_TableSize;
  bool m_ActionsEnabled = true;
  bool m_IgnoreNext = false;
};

}  // namespace q5::be
