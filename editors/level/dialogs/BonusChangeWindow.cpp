/*
 * Edits a table of bonus chances, one row for each bonus, and writes the result to m_Chances only
 * when OK is pressed. The chances in force live in m_Possible; the rows say which bonuses are
 * shown, and the free list holds the others. A typed chance goes from the edit field into
 * m_Possible, is cut by whatever takes the total over 100, and comes back to the widgets through
 * Refresh. Load has to run first, as it finds the widgets, the columns and the row template. Two
 * flags keep the window from reacting to its own refreshes and to follow-up events of one click.
 */
#include "editors/level/dialogs/BonusChangeWindow.h"

#include <charconv>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Format.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/StringTable.h"
#include "framework/gui/FormHelpers.h"

namespace q5::be {

namespace {

const unsigned kHiddenAndDisabled = wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled;
// These are ids of widgets inside the row template's cells. Load records the column of each, and
// the row accessors look it up by these names.
const wchar_t kComboColumn[] = L"combobox_widget";
const wchar_t kEditColumn[] = L"edit_widget";
const wchar_t kButtonColumn[] = L"button_widget";
// GetRowLineIds returns a reference, so its empty answer has to outlive the call.
const std::vector<std::wstring> kNoLines;

// The whole text as one finite decimal number; false for an empty text, trailing characters or a
// value beyond the float range.
bool ParseWholeFloat(const std::wstring& text, float& out) {
  // from_chars reads plain char and ignores the locale. A character outside ASCII is refused
  // because the narrowing cast would turn it into a different one.
  std::string narrow;
  for (const wchar_t c : text) {
    if (c <= 0 || c > 127) return false;
    narrow.push_back(static_cast<char>(c));
  }
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  // from_chars takes no plus sign; one is allowed before digits.
  if (first != last && *first == '+') {
    ++first;
    // With the plus skipped, from_chars would accept the minus, and "+-5" would be read as -5.
    if (first != last && *first == '-') return false;
  }
  double value = 0.0;
  const auto result = std::from_chars(first, last, value);
  // Stopping early is a failure too: "12abc" and "12,5" both leave characters unread.
  if (result.ec != std::errc() || result.ptr != last) return false;
  // from_chars also accepts "inf" and "nan". The bound lies below the largest float, about 3.4e38,
  // so the cast cannot overflow.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e38) return false;
  out = static_cast<float>(value);
  return true;
}

// The display name of a bonus kind: its definition's "bonus_name" in the application's "Bonuses",
// string references resolved; empty without a definition.
std::wstring BonusName(const std::wstring& id) {
  const wz::core::CSettingsGroup* bonuses = wz::core::GetAppSettings().GetChildRef(L"Bonuses");
  const wz::core::CSettingsGroup* definition = bonuses ? bonuses->GetChildByAttributeRef(L"bonus", L"id", id) : nullptr;
  if (!definition) return std::wstring();
  return wz::misc::CStringTable::Instance().FormatByStringsID(definition->GetValue(L"bonus_name"));
}

// The log is left null here. Load fills it in on a copy when it reads the chances.
const wz::core::BadNumberReport kBadChance{nullptr, L"Bonus \"%s\": attribute \"%s\" is not a number (\"%s\"), read as 0"};

}  // namespace

CBonusChangeWindow::CBonusChangeWindow(ChanceTableT& chances, const wz::core::CSettingsGroup& possibleBonuses)
    : m_Chances(chances), m_PossibleBonuses(possibleBonuses) {}

CBonusChangeWindow::~CBonusChangeWindow() = default;

// ---- loading ------------------------------------------------------------------------------------

void CBonusChangeWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  // The base class creates the child widgets, so it has to run before they are looked up.
  wz::gui::CWindow::Load(element, templates);
  UpdateLayout();
  // Refresh sets the window back to this size, so it is taken once the layout is done.
  m_WindowSize = GetSize();

  wz::gui::FindWidget(m_Ok, this, L"ok_button", true);
  wz::gui::FindWidget(m_Cancel, this, L"cancel_button", true);
  wz::gui::FindWidget(m_Add, this, L"add_button", true);
  wz::gui::FindWidget(m_Table, this, L"bonus_table_widget", true);
  wz::gui::FindWidget(m_ChanceLabel, this, L"chance_label", true);
  if (m_Table) {
    m_TableSize = m_Table->GetSize();
    // Rows that came with the layout are dropped. Refresh makes the real ones from the row
    // template.
    m_Table->ClearTable();
    // The rows' drop-down lists are drawn past the table's edge.
    m_Table->RemFlags(FlagClipDraw);
  }
  // Refresh loads rows from these settings later, so they and the element that holds the row
  // template have to outlive the window's use of them.
  m_Templates = &templates;

  m_RowTemplate = nullptr;
  m_Columns.clear();
  if (const wz::core::CSettingsGroup* table =
          element.GetChildByAttributeRef(L"table_widget", L"id", L"bonus_table_widget", true))
    m_RowTemplate = table->GetChildRef(L"row", true);
  // Children before the first "cell" are skipped, and after it each child counts as a column, even
  // an empty one. Cells holding a combobox_widget, nothing and an edit_widget give columns 0 and
  // 2. If an id occurs twice, the first column stays.
  if (m_RowTemplate) {
    int column = 0;
    bool started = false;
    for (const wz::core::SettingsGroupPtrT& cell : m_RowTemplate->GetChildren()) {
      started = started || cell->GetId() == L"cell";
      if (!started) continue;
      if (!cell->GetChildren().empty()) m_Columns.emplace(cell->GetChildren().front()->GetId(), column);
      ++column;
    }
  }

  m_Possible.clear();
  if (const wz::core::CSettingsGroup* bonuses = m_PossibleBonuses.GetChildRef(L"Bonuses")) {
    bool started = false;
    for (const wz::core::SettingsGroupPtrT& bonus : bonuses->GetChildren()) {
      started = started || bonus->GetId() == L"Bonus";
      if (!started) continue;
      BonusEntry entry;
      entry.id = bonus->GetValue(L"id");
      // An entry without an id, or a second one of an id, could never be told apart in the rows.
      if (entry.id.empty() || FindPossible(entry.id)) continue;
      wz::core::BadNumberReport report = kBadChance;
      report.log = wz::core::GetScriptLog();
      entry.chance = wz::core::ReadFiniteFloat(*bonus, L"chance", report);
      entry.name = BonusName(entry.id);
      m_Possible.push_back(entry);
    }
  }

  // The stored chances replace the defaults read above. A bonus that is not among the possible
  // ones gets no row, so it is gone from the table after OK.
  m_Rows.clear();
  for (const auto& [id, chance] : m_Chances) {
    BonusEntry* entry = FindPossible(id);
    if (!entry) continue;
    entry->chance = chance;
    // The row has to be in place before Clamp, because the total counts rows. Its own copy of the
    // chance may go stale: Total, Refresh and OnOk look the chance up in m_Possible by id.
    m_Rows.push_back(*entry);
    Clamp(id);
  }
  RebuildFreeList();
  Refresh();
}

// ---- the lists ----------------------------------------------------------------------------------

BonusEntry* CBonusChangeWindow::FindPossible(const std::wstring& id) {
  // The result points into m_Possible, so writing through it changes the chance in force. Growing
  // the vector would make it dangle.
  for (BonusEntry& entry : m_Possible)
    if (entry.id == id) return &entry;
  return nullptr;
}

float CBonusChangeWindow::ChanceOf(const std::wstring& id) const {
  for (const BonusEntry& entry : m_Possible)
    if (entry.id == id) return entry.chance;
  return 0.0f;
}

// Free bonuses keep a chance too, but it does not count here.
float CBonusChangeWindow::Total() const {
  float total = 0.0f;
  for (const BonusEntry& row : m_Rows) total += ChanceOf(row.id);
  return total;
}

// Takes the whole excess from this one bonus and leaves the other rows alone. With rows of 70 and
// 50 the total is 120, so clamping the second makes it 30. The chance stops at 0, so the total can
// stay above 100 if the others exceed it by themselves.
void CBonusChangeWindow::Clamp(const std::wstring& id) {
  BonusEntry* entry = FindPossible(id);
  if (!entry) return;
  const float total = Total();
  if (total <= 100.0f) return;
  const float excess = total - 100.0f;
  entry->chance = entry->chance < excess ? 0.0f : entry->chance - excess;
}

// Has to follow a change to m_Rows, as Refresh offers only what is in this list. The order is that
// of m_Possible.
void CBonusChangeWindow::RebuildFreeList() {
  m_Free.clear();
  for (const BonusEntry& entry : m_Possible) {
    bool inRows = false;
    for (const BonusEntry& row : m_Rows) inRows = inRows || row.id == entry.id;
    if (!inRows) m_Free.push_back(entry);
  }
}

// ---- the rows' widgets --------------------------------------------------------------------------

wz::gui::CWidget* CBonusChangeWindow::RowWidget(int row, const wchar_t* kind) const {
  // The column comes from the layout, so cells can be reordered there. A kind the layout lacks
  // gives null, which the typed accessors pass on.
  const auto column = m_Columns.find(kind);
  if (!m_Table || column == m_Columns.end()) return nullptr;
  const wz::gui::CWidget* cell = m_Table->GetCell(row, column->second);
  return cell ? cell->GetWidget(std::wstring()) : nullptr;
}

wz::gui::CComboBoxWidget* CBonusChangeWindow::GetRowCombo(int row) const {
  return dynamic_cast<wz::gui::CComboBoxWidget*>(RowWidget(row, kComboColumn));
}

wz::gui::CEditWidget* CBonusChangeWindow::GetRowEdit(int row) const {
  return dynamic_cast<wz::gui::CEditWidget*>(RowWidget(row, kEditColumn));
}

wz::gui::CButtonWidget* CBonusChangeWindow::GetRowDeleteButton(int row) const {
  return dynamic_cast<wz::gui::CButtonWidget*>(RowWidget(row, kButtonColumn));
}

// Holds the bonus id behind each line of the row's combo box, since the lines carry only display
// names, which may be empty or equal.
const std::vector<std::wstring>& CBonusChangeWindow::GetRowLineIds(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= m_RowLineIds.size()) return kNoLines;
  return m_RowLineIds[static_cast<std::size_t>(row)];
}

std::wstring CBonusChangeWindow::SelectedId(int row) const {
  const wz::gui::CComboBoxWidget* combo = GetRowCombo(row);
  const std::vector<std::wstring>& ids = GetRowLineIds(row);
  const int line = combo ? combo->GetSelectedLine() : -1;
  if (line < 0 || static_cast<std::size_t>(line) >= ids.size()) return std::wstring();
  return ids[static_cast<std::size_t>(line)];
}

// ---- refresh ------------------------------------------------------------------------------------

void CBonusChangeWindow::Refresh() {
  // Without a row template no row can be made, so nothing is drawn.
  if (!m_RowTemplate) return;
  // Filling the widgets can raise actions that look like user input. The former value is put back
  // at the end instead of true, so a refresh made while actions are off leaves them off.
  const bool actionsEnabled = m_ActionsEnabled;
  m_ActionsEnabled = false;

  if (m_Add) {
    if (m_Free.empty())
      m_Add->AddFlags(kHiddenAndDisabled);
    else
      m_Add->RemFlags(kHiddenAndDisabled);
  }

  const int rows = static_cast<int>(m_Rows.size());
  // Rows are rebuilt only when their number differs. Otherwise the same widgets are filled again,
  // so a refresh from a row's own event does not replace the widget that sent it.
  if (m_Table && m_Table->GetCellsCount().Y != rows) {
    m_Table->ClearTable();
    for (int t = 0; t < rows; ++t) m_Table->LoadRow(*m_RowTemplate, *m_Templates);
  }

  m_RowLineIds.assign(m_Rows.size(), std::vector<std::wstring>());
  const auto comboColumn = m_Columns.find(kComboColumn);
  for (int t = 0; t < rows; ++t) {
    wz::gui::CComboBoxWidget* combo = GetRowCombo(t);
    wz::gui::CEditWidget* edit = GetRowEdit(t);
    if (!combo || !edit) continue;
    combo->ClearLines();
    // Row 0 gets the highest layer, so an open list covers the rows below it.
    const unsigned layer = static_cast<unsigned>(rows - t + 1);
    combo->SetLayer(layer);
    // A combo box was found for this row, so the column iterator is valid.
    if (wz::gui::CWidget* cell = m_Table->GetCell(t, comboColumn->second)) cell->SetLayer(layer);
    std::vector<std::wstring>& lineIds = m_RowLineIds[static_cast<std::size_t>(t)];
    const std::wstring& rowId = m_Rows[static_cast<std::size_t>(t)].id;
    // Each row offers its own bonus and the free ones, so a bonus that another row holds cannot be
    // picked twice. The id list grows in step with the lines, and SelectedId depends on that.
    for (const BonusEntry& entry : m_Possible) {
      bool free = false;
      for (const BonusEntry& f : m_Free) free = free || f.id == entry.id;
      if (free) {
        combo->AddLine(entry.name);
        lineIds.push_back(entry.id);
      } else if (entry.id == rowId) {
        edit->SetText(wz::misc::FormatW(L"%.2f", static_cast<double>(entry.chance)));
        combo->AddLine(entry.name);
        lineIds.push_back(entry.id);
        // The row's bonus was added just now, so it is the last line so far.
        combo->SelectLine(static_cast<int>(combo->EnumLines()) - 1, false);
      }
    }
  }

  if (m_ChanceLabel) {
    const float total = Total();
    m_ChanceLabel->SetText(wz::misc::FormatW(L"%.2f", static_cast<double>(total)));
    // A sum of floats rarely hits 100 exactly, hence the tolerance. An empty table counts as
    // complete and shows green.
    const bool whole = std::fabs(total - 100.0f) < 0.001f || m_Rows.empty();
    m_ChanceLabel->SetColor(whole ? wz::graphics::Color(0, 255, 0, 255) : wz::graphics::Color(255, 0, 0, 255));
  }

  // Fixed window size whatever the row count.
  if (m_Table) m_Table->SetSize(m_TableSize.X, m_TableSize.Y);
  SetSize(m_WindowSize.X, m_WindowSize.Y);

  m_ActionsEnabled = actionsEnabled;
  if (m_Table) {
    const wz::misc::Vector<int> cells = m_Table->GetCellsCount();
    for (int row = 0; row < cells.Y; ++row)
      for (int column = 0; column < cells.X; ++column)
        if (wz::gui::CWidget* cell = m_Table->GetCell(row, column)) cell->UpdateLayout();
  }
  UpdateLayout();
}

// ---- editing ------------------------------------------------------------------------------------

void CBonusChangeWindow::CommitRow(int row, bool refresh) {
  // Stores the typed chance under the bonus selected in the row's combo box, then clamps it.
  // Without refresh, the edit field keeps the typed text even if the stored value was cut.
  const wz::gui::CEditWidget* edit = GetRowEdit(row);
  if (GetRowCombo(row) && edit) {
    if (BonusEntry* entry = FindPossible(SelectedId(row))) {
      // The field shows two decimals, while changes from 0.001 up are taken over. A stored 33.3333
      // is shown as 33.33, differs by about 0.0033 and becomes 33.33 on commit.
      float typed = 0.0f;
      // A text that is not a number keeps the chance it had.
      if (ParseWholeFloat(edit->GetText(), typed) && std::fabs(typed * 1.0f - entry->chance) >= 0.001f)
        entry->chance = typed * 1.0f;
      Clamp(entry->id);
    }
  }
  if (refresh) Refresh();
}

// Used where an action can come before the edit field has lost the focus, so a value still being
// typed is not lost.
void CBonusChangeWindow::CommitFocusedRow(bool refresh) {
  for (int row = 0; row < static_cast<int>(m_Rows.size()); ++row) {
    const wz::gui::CEditWidget* edit = GetRowEdit(row);
    if (edit && edit->IsFocused()) {
      CommitRow(row, refresh);
      return;
    }
  }
}

void CBonusChangeWindow::AddRow() {
  if (m_IgnoreNext) {
    m_IgnoreNext = false;
    return;
  }
  if (m_Free.empty()) return;
  CommitFocusedRow(true);
  // The refresh above may not change the lists, so the first free entry is still the one to add.
  if (m_Free.empty()) return;
  // A copy is needed, because the free entry is erased below.
  const BonusEntry added = m_Free.front();
  m_Rows.push_back(added);
  // The new row brings its stored chance and gives way itself: with 90 in the other rows, a chance
  // of 25 becomes 10.
  Clamp(added.id);
  m_Free.erase(m_Free.begin());
  Refresh();
}

void CBonusChangeWindow::DeleteRow(int row) {
  if (m_Rows.empty() || row < 0 || static_cast<std::size_t>(row) >= m_Rows.size()) return;
  // The typed chance is stored before the row goes. It stays in m_Possible and returns if the
  // bonus is added again.
  CommitRow(row, true);
  m_Rows.erase(m_Rows.begin() + row);
  RebuildFreeList();
  Refresh();
}

// Rebuilds the rows from the selections of all combo boxes. The new bonus brings its own stored
// chance, and the replaced one returns to the free list with its chance kept.
void CBonusChangeWindow::OnBonusSelected(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= m_Rows.size()) return;
  // Returning here keeps a repeated choice of the same bonus from refreshing the table.
  if (m_Rows[static_cast<std::size_t>(row)].id == SelectedId(row)) return;
  std::vector<BonusEntry> rows;
  for (int t = 0; t < static_cast<int>(m_Rows.size()); ++t)
    if (const BonusEntry* entry = FindPossible(SelectedId(t))) rows.push_back(*entry);
  m_Rows = rows;
  RebuildFreeList();
  Refresh();
}

void CBonusChangeWindow::OnOk() {
  if (m_IgnoreNext) {
    m_IgnoreNext = false;
    return;
  }
  // The value still being typed has to be stored before the chances are read.
  CommitFocusedRow(true);
  // The table is emptied first, so bonuses whose rows were deleted disappear from it.
  m_Chances.clear();
  for (const BonusEntry& row : m_Rows) m_Chances[row.id] = ChanceOf(row.id);
  EndModal(1);
}

// Leaves m_Chances untouched. The edits so far changed only the window's own lists.
void CBonusChangeWindow::OnCancel() {
  if (m_IgnoreNext) {
    m_IgnoreNext = false;
    return;
  }
  EndModal(0);
}

// ---- input --------------------------------------------------------------------------------------

void CBonusChangeWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  // With actions off, only this window's handling is skipped. The base class still gets the
  // action.
  if (m_ActionsEnabled && sender) {
    const int rows = static_cast<int>(m_Rows.size());
    if (action == L"pressed") {
      if (sender == m_Ok.get()) {
        OnOk();
      } else if (sender == m_Cancel.get()) {
        OnCancel();
      } else if (sender == m_Add.get()) {
        AddRow();
      } else {
        // Rows come and go, so the sender is found by comparing it with each row's current widget.
        for (int row = 0; row < rows; ++row) {
          if (GetRowDeleteButton(row) == sender) {
            m_IgnoreNext = false;
            DeleteRow(row);
            // The search has to stop here: the deletion changed the table, and rows is the old
            // count.
            break;
          }
        }
      }
    } else if (action == L"lost_focus") {
      for (int row = 0; row < rows; ++row) {
        if (GetRowEdit(row) == sender) {
          m_IgnoreNext = false;
          CommitRow(row, true);
          break;
        }
      }
    } else if (action == L"line_selected") {
      for (int row = 0; row < rows; ++row) {
        if (GetRowCombo(row) == sender) {
          if (m_IgnoreNext) {
            m_IgnoreNext = false;
          } else {
            // Set before the rows change, so that a press, a list opening or a further line
            // selection from the same click is swallowed once. OnMouseUp clears the flag when the
            // click ends.
            m_IgnoreNext = true;
            OnBonusSelected(row);
          }
          break;
        }
      }
    } else if (action == L"list_showed") {
      // The row is committed without a refresh, because a refresh would clear and refill the list
      // that is just opening.
      if (m_IgnoreNext)
        m_IgnoreNext = false;
      else
        CommitFocusedRow(false);
    }
  }
  wz::gui::CWindow::OnChildAction(action, sender);
}

bool CBonusChangeWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  // The key still goes on to the base class after the commit.
  if (key == kKeyEnter) CommitFocusedRow(true);
  return wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
}

// Offers a mouse event to the rows' combo boxes before the normal dispatch, since an open list
// reaches past the table's edge. The first one that handles it ends the search.
template <class Call>
bool CBonusChangeWindow::OfferToCombos(const wz::misc::Vector<int>& pos, Call call) {
  if (!m_Table) return false;
  const auto column = m_Columns.find(kComboColumn);
  if (column == m_Columns.end()) return false;
  // The table may sit below other widgets: carry the position down the chain of owners.
  std::vector<const wz::gui::CBaseWidget*> chain;
  for (const wz::gui::CBaseWidget* w = m_Table.get(); w && w != this;) {
    chain.push_back(w);
    const auto* child = dynamic_cast<const wz::gui::CWidget*>(w);
    w = child ? child->GetParent() : nullptr;
  }
  wz::misc::Vector<int> inTable = pos;
  // The chain was collected from the table upwards, so it is walked backwards. With the table
  // inside a panel, the position is adapted to the panel first and then to the table.
  for (auto w = chain.rbegin(); w != chain.rend(); ++w) inTable = (*w)->AdaptPos(inTable);
  for (int row = 0; row < static_cast<int>(m_Rows.size()); ++row) {
    wz::gui::CWidget* cell = m_Table->GetCell(row, column->second);
    wz::gui::CComboBoxWidget* combo = GetRowCombo(row);
    if (!cell || !combo) continue;
    // A handler may refresh the table: keep the combo box alive through its own call.
    const wz::gui::CComboBoxWidgetPtrT keep(combo);
    if (call(*keep, keep->AdaptPos(cell->AdaptPos(inTable)))) return true;
  }
  return false;
}

bool CBonusChangeWindow::OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) {
  const bool handled = OfferToCombos(pos, [&](wz::gui::CComboBoxWidget& combo, const wz::misc::Vector<int>& p) {
    return combo.OnMouseMove(p, keyFlags, broadcast);
  });
  // A broadcast goes on to the base class even when a combo box handled it.
  if (!handled || broadcast) return wz::gui::CWindow::OnMouseMove(pos, keyFlags, broadcast);
  return true;
}

bool CBonusChangeWindow::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  const bool handled = OfferToCombos(pos, [&](wz::gui::CComboBoxWidget& combo, const wz::misc::Vector<int>& p) {
    return combo.OnMouseDown(p, button, keyFlags, broadcast);
  });
  if (!handled || broadcast) return wz::gui::CWindow::OnMouseDown(pos, button, keyFlags, broadcast);
  return true;
}

bool CBonusChangeWindow::OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  const bool handled = OfferToCombos(pos, [&](wz::gui::CComboBoxWidget& combo, const wz::misc::Vector<int>& p) {
    return combo.OnMouseUp(p, button, keyFlags, broadcast);
  });
  const bool result = handled ? true : wz::gui::CWindow::OnMouseUp(pos, button, keyFlags, broadcast);
  // Reset only after the event was passed on, because the actions it raises still have to see
  // m_IgnoreNext. The end of a click thus leaves both flags ready for the next one.
  m_ActionsEnabled = true;
  m_IgnoreNext = false;
  return result;
}

bool CBonusChangeWindow::OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  const bool handled = OfferToCombos(pos, [&](wz::gui::CComboBoxWidget& combo, const wz::misc::Vector<int>& p) {
    return combo.OnMouseWheel(p, delta, keyFlags, broadcast);
  });
  if (!handled || broadcast) return wz::gui::CWindow::OnMouseWheel(pos, delta, keyFlags, broadcast);
  return true;
}

}  // namespace q5::be
