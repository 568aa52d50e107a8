/*
 * Builds the table's cells as rows of hidden child widgets, then places, hit-tests and paints them
 * itself. Load reads the sizes and the template, drops the old cells and grows new rows through
 * AddRow. Size changes and selections pass through UpdateScroll, which sets up the scroll bar and
 * ends in UpdateCellPositions, where the bar's value becomes cell offsets. Pointer handlers and
 * DoDraw read those offsets back, so they must be current before either runs. Hover, hint and
 * selection state is shared: OnMouseMove sets it, DoUpdate advances the hint from pending to
 * shown, and DoDraw paints the result.
 */
#include "game/ui/FixedTableWidget.h"

#include <algorithm>
#include <cmath>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Log.h"
#include "framework/core/Poly.h"
#include "framework/core/Rect.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WidgetReaders.h"

namespace q5 {

using wz::gui::CImageWidget;
using wz::gui::CImageWidgetPtrT;
using wz::gui::CWidget;
using wz::gui::CWidgetPtrT;
using wz::misc::Rect;
using wz::misc::Vector;

namespace {

// Gives null when no application services exist; DoUpdate checks for that, and the hint clock then
// stands still.
wz::core::CTimer* MakeHintTimer() {
  wz::core::IApplicationServices* services = wz::core::GetApplicationServices();
  return services ? services->GetTimeManager().AttachTimer(std::wstring(), nullptr) : nullptr;
}

// The image starts hidden so that the base class's child drawing passes it by; DoDraw draws it
// explicitly. The picture's existing flags are kept and the two new ones are added to them.
CImageWidgetPtrT MakeCellImage(const std::wstring& imageId) {
  CImageWidgetPtrT image(new CImageWidget(imageId, std::wstring(), 0, 0));
  image->AddFlags(CWidget::FlagHidden);
  wz::graphics::CImage& picture = image->GetImage();
  picture.SetFlags(picture.GetFlags() | wz::graphics::CImage::FlagBoxImage | wz::graphics::CImage::FlagIntDest);
  return image;
}

// A count from the element: negative or above the limit is logged and read as 0.
int ReadCount(const wz::core::CSettingsGroup& element, const wchar_t* name, int limit) {
  // Both ends are allowed: with a limit of 1000, 0 and 1000 pass, while -1 and 1001 are logged and
  // become 0.
  const int value = wz::gui::ReadIntAttribute(element, name);
  if (value >= 0 && value <= limit) return value;
  wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning,
                      L"Fixed table \"%s\": \"%s\" %i is outside 0..%i, refused", element.GetValue(L"id").c_str(),
                      name, value, limit);
  return 0;
}

// A cell length: bounded like every layout length, and never negative.
float ReadCellLength(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  const float value = wz::gui::ReadLengthAttribute(element, name);
  if (value >= 0.0f) return value;
  wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning, L"Fixed table \"%s\": \"%s\" is negative, read as 0",
                      element.GetValue(L"id").c_str(), name);
  return 0.0f;
}

}  // namespace

// Any of the three pointers may be null and is then skipped; the size is recorded in the cell
// either way.
void CFixedTableWidget::Cell::SetSize(const Vector<float>& cellSize) {
  size = cellSize;
  for (CWidget* widget : {content.get(), static_cast<CWidget*>(backImage.get()),
                          static_cast<CWidget*>(selectionImage.get())})
    if (widget) widget->SetSize(cellSize.X, cellSize.Y);
}

CFixedTableWidget::CFixedTableWidget()
    : CWidget(std::wstring(), 0, BroadcastOnMouseMove), m_HintTimer(MakeHintTimer()) {}

CFixedTableWidget::~CFixedTableWidget() = default;

// The column is checked against the declared count and against the row's own length, because Load
// stores a new count before Clear drops the old rows. The row test must come first, since the last
// test indexes m_Rows with it.
bool CFixedTableWidget::Inside(int row, int column) const {
  return row >= 0 && row < static_cast<int>(m_Rows.size()) && column >= 0 && column < m_SizeInCells.X &&
         column < static_cast<int>(m_Rows[static_cast<std::size_t>(row)].size());
}

CFixedTableWidget::Cell* CFixedTableWidget::CellAt(int row, int column) {
  return Inside(row, column) ? &m_Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] : nullptr;
}

const CFixedTableWidget::Cell* CFixedTableWidget::GetCellRecord(int row, int column) const {
  return Inside(row, column) ? &m_Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] : nullptr;
}

// The point is compared with a rectangle starting at (0, 0), so it has to be in the table's own
// coordinates. m_Size includes the scroll bar's width when Load added one.
bool CFixedTableWidget::InTableRect(const Vector<int>& pos) const {
  return PointInQuad(wz::misc::Poly4FromRect(Rect<float>(0.0f, 0.0f, m_Size.X, m_Size.Y)), pos.X, pos.Y);
}

// Without a parent the action is dropped.
void CFixedTableWidget::SendAction(const wchar_t* action) {
  if (wz::gui::CBaseWidget* owner = GetParent()) owner->OnChildAction(action, this);
}

void CFixedTableWidget::ResetHint() {
  m_HintState = HintIdle;
  m_HintElapsed = 0.0f;
}

// Copies the column count, cell size and image ids in force now, so Load must set them before it
// adds rows.
bool CFixedTableWidget::AddRow() {
  const int columns = m_SizeInCells.X;
  // The product is taken in 64 bits. With 10 columns and 409 rows, one more gives 410 * 10 = 4100,
  // above 4096, and is refused; nothing has been changed at that point.
  if (static_cast<long long>(m_SizeInCells.Y + 1) * columns > kMaxCells) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning,
                        L"Fixed table \"%s\": a row more would pass %i cells, refused", m_Id.c_str(), kMaxCells);
    return false;
  }
  std::vector<Cell> row;
  row.reserve(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    Cell cell;
    // The holder exists even for an empty cell, so the positioning, hit-testing and drawing code
    // can use content without a null check.
    cell.content = new CWidget(std::wstring(), 0, 0);
    cell.content->AddFlags(FlagHidden);
    cell.backImageId = m_CellBackImageId;
    cell.selectionImageId = m_SelectedBackImageId;
    cell.selectionImage = MakeCellImage(cell.selectionImageId);
    cell.backImage = MakeCellImage(cell.backImageId);
    AddWidget(cell.backImage);
    AddWidget(cell.content);
    row.push_back(std::move(cell));
  }
  for (Cell& cell : row) cell.SetSize(m_CellSize);
  m_Rows.push_back(std::move(row));
  // The row count must follow m_Rows before UpdateScroll, which decides from it whether the bar is
  // needed.
  ++m_SizeInCells.Y;
  UpdateScroll();
  return true;
}

// Meant for a single bit. The XOR clears it only because the bit was just found set: flags 3 with
// flag 2 leave 1. Cells outside the table are ignored.
void CFixedTableWidget::SetFlagToCell(int row, int column, int flag, bool on) {
  Cell* cell = CellAt(row, column);
  if (!cell) return;
  if (on) {
    if ((cell->flags & flag) == 0) cell->flags |= flag;
  } else if ((cell->flags & flag) != 0) {
    cell->flags ^= flag;
  }
}

// Replaces the whole set, so bits left out, FlagCellVisible among them, are cleared.
void CFixedTableWidget::SetFlagsToCell(int row, int column, int flags) {
  if (Cell* cell = CellAt(row, column)) cell->flags = flags;
}

int CFixedTableWidget::GetFlagsOfCell(int row, int column) const {
  const Cell* cell = GetCellRecord(row, column);
  return cell ? cell->flags : 0;
}

void CFixedTableWidget::SetHintToCell(int row, int column, const std::wstring& text) {
  if (Cell* cell = CellAt(row, column)) cell->hint = text;
}

const std::wstring& CFixedTableWidget::GetHintOfCell(int row, int column) const {
  // The result is a reference, so the empty answer needs a string that outlives the call.
  static const std::wstring kNone;
  const Cell* cell = GetCellRecord(row, column);
  return cell ? cell->hint : kNone;
}

void CFixedTableWidget::SetVisibleSizeInCells(int rows, int columns) {
  m_VisibleRows = rows;
  m_VisibleColumns = columns;
  // The size has to be set before UpdateScroll, which derives the bar's offset and height from
  // m_Size.
  SetSize(static_cast<float>(columns) * m_CellSize.X, static_cast<float>(rows) * m_CellSize.Y);
  UpdateScroll();
}

void CFixedTableWidget::SetSelectedCell(int row, int column, bool force) {
  // The comparison uses the given indices, before an outside position becomes (-1, -1).
  if (force || column != m_SelectedCell.X || row != m_SelectedCell.Y) {
    // An outside position clears the selection, and the owner is still told. With force, the
    // action goes out even when the cell stays the same.
    if (!Inside(row, column)) row = column = -1;
    m_SelectedCell = Vector<int>(column, row);
    SendAction(L"cell_selected");
  }
  // Runs even when the selection is unchanged, so a call also brings the bar and the cell offsets
  // up to date.
  UpdateScroll();
}

CWidget* CFixedTableWidget::GetCell(int row, int column) {
  Cell* cell = CellAt(row, column);
  return cell ? cell->content.get() : nullptr;
}

const CWidget* CFixedTableWidget::GetCell(int row, int column) const {
  const Cell* cell = GetCellRecord(row, column);
  return cell ? cell->content.get() : nullptr;
}

// Only the last row is searched for a free place; gaps in earlier rows stay empty. A widget given
// for an occupied cell inside the table joins the holder's children without removing those already
// there.
Vector<int> CFixedTableWidget::SetCell(const CWidgetPtrT& widget, int row, int column) {
  if (!Inside(row, column)) {
    row = -1;
    column = -1;
    if (m_Rows.empty()) {
      // With no columns a new row would hold no cell, so none is added and the call ends in (-1,
      // -1).
      if (m_SizeInCells.X > 0 && AddRow()) row = column = 0;
    } else {
      const std::vector<Cell>& last = m_Rows.back();
      for (std::size_t c = 0; c < last.size(); ++c) {
        // A place is free when its holder has no children; the enabled flag plays no part. In a
        // row of four with children in columns 0 and 1, column 2 is taken.
        if (last[c].content->GetWidgets().empty()) {
          column = static_cast<int>(c);
          break;
        }
      }
      if (column >= 0) {
        row = static_cast<int>(m_Rows.size()) - 1;
      } else if (AddRow()) {
        row = static_cast<int>(m_Rows.size()) - 1;
        column = 0;
      }
    }
    // Still outside here means that no row could be added.
    if (!Inside(row, column)) return Vector<int>(-1, -1);
  }
  Cell& cell = *CellAt(row, column);
  if (widget) cell.content->AddWidget(widget);
  SetFlagToCell(row, column, FlagCellEnabled, static_cast<bool>(widget));
  return Vector<int>(column, row);
}

// The children are detached while the cells still hold their pointers, so this loop must precede
// m_Rows.clear(). The column count stays, which lets AddRow and SetCell fill the table again.
void CFixedTableWidget::Clear() {
  for (const std::vector<Cell>& row : m_Rows) {
    for (const Cell& cell : row) {
      RemoveWidget(cell.content.get());
      RemoveWidget(cell.backImage.get());
      RemoveWidget(cell.selectionImage.get());
    }
  }
  m_Rows.clear();
  m_SizeInCells.Y = 0;
}

void CFixedTableWidget::UpdateScroll() {
  if (m_SizeInCells.X < 1 || m_SizeInCells.Y < 1) return;
  if (m_Scroll) {
    // A visible row count of 0 or less also hides the bar. With 10 rows of height 32 and 3
    // visible, the range becomes 320, the page 96, the step 32 and the wheel factor 16.
    if (m_VisibleRows > 0 && m_VisibleRows < m_SizeInCells.Y) {
      m_Scroll->RemFlags(FlagHidden | FlagDisabled);
      m_Scroll->SetMaxValue(static_cast<float>(m_SizeInCells.Y) * m_CellSize.Y);
      m_Scroll->SetPageSize(static_cast<float>(m_VisibleRows) * m_CellSize.Y);
      m_Scroll->SetWheelFactor(m_CellSize.Y / 2.0f);
      m_Scroll->SetStep(m_CellSize.Y);
      // The bar sits against the right edge, so its offset depends on m_Size being final.
      m_Scroll->SetOffset(m_Size.X - m_Scroll->GetSize().X, 0.0f);
      m_Scroll->SetSize(m_Scroll->GetSize().X, m_Size.Y - m_Scroll->GetOffset().Y);
    } else {
      m_Scroll->AddFlags(FlagHidden | FlagDisabled);
      // UpdateCellPositions subtracts this value, so it must return to 0 or the rows would stay
      // shifted with no bar to move them back.
      m_Scroll->SetValue(0.0f);
    }
  }
  UpdateCellPositions();
}

void CFixedTableWidget::UpdateCellPositions() {
  // Scrolling moves the cells up: with a value of 40 and height 32, row 0 lies at -40 and row 2 at
  // 24. Without a bar the rows start at 0.
  const float y0 = m_Scroll ? -m_Scroll->GetValue() : 0.0f;
  for (std::size_t r = 0; r < m_Rows.size(); ++r) {
    const float y = y0 + static_cast<float>(r) * m_CellSize.Y;
    for (std::size_t c = 0; c < m_Rows[r].size(); ++c) {
      const float x = static_cast<float>(c) * m_CellSize.X;
      const Cell& cell = m_Rows[r][c];
      cell.content->SetOffset(x, y);
      cell.backImage->SetOffset(x, y);
      cell.selectionImage->SetOffset(x, y);
    }
  }
}

Vector<int> CFixedTableWidget::EnabledCellAt(const Vector<int>& pos) const {
  for (std::size_t r = 0; r < m_Rows.size(); ++r)
    for (std::size_t c = 0; c < m_Rows[r].size(); ++c) {
      const Cell& cell = m_Rows[r][c];
      if ((cell.flags & FlagCellEnabled) != 0 && PointInQuad(cell.content->GetPoly(), pos.X, pos.Y))
        return Vector<int>(static_cast<int>(c), static_cast<int>(r));
    }
  return Vector<int>(-1, -1);
}

bool CFixedTableWidget::SelectByPointer(const Vector<int>& pos) {
  const Vector<int> hit = EnabledCellAt(pos);
  if (hit.X < 0) return false;
  // The sound is decided before SetSelectedCell overwrites the old selection; afterwards the two
  // would be equal. The selection is forced, so clicking the chosen cell again still notifies the
  // owner.
  if (hit != m_SelectedCell && InTableRect(pos)) wz::gui::PlayGuiSound(m_SoundOnSelect);
  SetSelectedCell(hit.Y, hit.X, true);
  return true;
}

bool CFixedTableWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (m_Rows.empty() || m_Rows.front().empty()) return false;
  int column = -1, row = -1;
  const Cell& first = m_Rows.front().front();
  // A zero or damaged cell size has no cell under any point.
  if (m_CellSize.X > 0.0f && m_CellSize.Y > 0.0f) {
    // The first cell's offset already contains the scroll shift. With height 32 and that cell at
    // -40, a pointer at y 30 gives 70 / 32 = 2.19, hence row 2.
    const float fc = (static_cast<float>(pos.X) - first.content->GetOffset().X) / m_CellSize.X;
    const float fr = (static_cast<float>(pos.Y) - first.content->GetOffset().Y) / m_CellSize.Y;
    // Converting a float beyond the range of int is undefined, so huge quotients are kept out; a
    // NaN fails the comparison too and leaves (-1, -1).
    if (std::fabs(fc) < 1e9f && std::fabs(fr) < 1e9f) {
      column = static_cast<int>(fc);
      row = static_cast<int>(fr);
    }
  }
  const Cell* over = GetCellRecord(row, column);
  // The cast truncates toward zero, so a point half a cell left of the table, at -0.5, yields
  // column 0. The test against the cell's real outline rejects it.
  if (over && !PointInQuad(over->content->GetPoly(), pos.X, pos.Y)) over = nullptr;
  const Vector<int> cellPos(column, row);
  const bool inTable = InTableRect(pos);

  // Compared with the previous hovered cell, so this must run before m_HoveredCell is updated
  // below. ModeOverSelect plays the selection sound instead.
  if (over && cellPos != m_HoveredCell && m_SelectMode != ModeOverSelect && inTable)
    wz::gui::PlayGuiSound(m_SoundOnOver);

  if (!over) {
    ResetHint();
    if (m_SelectMode == ModeOverSelect) SetSelectedCell(-1, -1, true);
    m_HoveredCell = Vector<int>(-1, -1);
  } else {
    if (m_SelectMode == ModeOverSelect) {
      if ((over->flags & FlagCellEnabled) != 0) {
        if (cellPos != m_SelectedCell && inTable) wz::gui::PlayGuiSound(m_SoundOnSelect);
        SetSelectedCell(row, column, true);
      } else {
        // Hovering a disabled cell clears the selection, just as leaving the cells does.
        SetSelectedCell(-1, -1, true);
      }
    }
    // A shown hint keeps its text and position while the pointer moves within the cell; a pending
    // one follows the pointer.
    if (m_ShowHints && m_HintState != HintShown && (over->flags & FlagCellShowHint) != 0 && !over->hint.empty() &&
        inTable) {
      m_HintState = HintPending;
      m_HintText = over->hint;
      m_HintPosition = Vector<float>(static_cast<float>(pos.X), static_cast<float>(pos.Y)) + m_HintFromCursor;
    }
    if (cellPos != m_HoveredCell) {
      // Comes after the pending state is set, so entering another cell ends idle with the clock at
      // 0, and a further move inside it makes the hint pending. Moves within one cell leave the
      // clock running.
      ResetHint();
      m_HoveredCell = cellPos;
    }
  }
  return CWidget::OnMouseMove(pos, keyFlags, broadcast);
}

bool CFixedTableWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (button == LeftButton) {
    // Selection comes before the action, so an owner handling "mouse_click" already sees the new
    // cell. The action is sent for a left press even when no enabled cell was hit.
    if (m_SelectMode == ModeClickSelect) SelectByPointer(pos);
    SendAction(L"mouse_click");
  }
  CWidget::OnMouseDown(pos, button, keyFlags, broadcast);
  return true;
}

// Selects without consulting the select mode, and reports "double_click" only if an enabled cell
// lies under the pointer.
bool CFixedTableWidget::OnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (SelectByPointer(pos)) SendAction(L"double_click");
  CWidget::OnDoubleClick(pos, keyFlags, broadcast);
  return true;
}

bool CFixedTableWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  UpdateCellPositions();
  return CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

bool CFixedTableWidget::OnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseWheel(pos, delta, keyFlags, broadcast)) return true;
  if (m_Scroll && (m_Scroll->GetFlags() & (FlagHidden | FlagDisabled)) == 0)
    return m_Scroll->OnMouseWheel(pos, delta, keyFlags, broadcast);
  return false;
}

void CFixedTableWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  CWidget::OnChildAction(action, sender);
  // Compares the sender as well, so a "value_changed" from a widget inside a cell does not move
  // the rows.
  if (m_Scroll && sender == m_Scroll.get() && action == L"value_changed") UpdateCellPositions();
}

void CFixedTableWidget::DoUpdate() {
  // Time accumulates in every state, and ResetHint sets it back to 0. The delay is therefore
  // measured from the last reset, not from the moment the hint became pending.
  if (wz::core::CTimer* timer = m_HintTimer.Get()) m_HintElapsed += timer->GetFrameDelta();
  if (m_HintState == HintPending && m_HintElapsed >= m_HintDelay) m_HintState = HintShown;
  CWidget::DoUpdate();
}

void CFixedTableWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  if (element.IsValue(L"draw_selection_before_cell"))
    m_DrawSelectionBeforeCell = element.GetValue(L"draw_selection_before_cell") == L"true";
  const wz::core::CSettingsGroup& look = templates.GetChildByAttribute(
      L"fixed_table_template", L"id", element.GetValue(L"fixed_table_template"));
  CWidget::Load(element, templates);

  if (look.IsValue(L"sound_on_over")) m_SoundOnOver = look.GetValue(L"sound_on_over");
  if (look.IsValue(L"sound_on_select")) m_SoundOnSelect = look.GetValue(L"sound_on_select");
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  // Without a font the hint still gets its box, sized by the insets alone, and no text.
  m_HintFont = (look.IsValue(L"hint_font") && resources) ? resources->GetFont(look.GetValue(L"hint_font")) : nullptr;
  m_HintFromCursor = Vector<float>(wz::gui::ReadLengthAttribute(look, L"hint_from_cursor_offset_x"),
                                   wz::gui::ReadLengthAttribute(look, L"hint_from_cursor_offset_y"));
  m_HintInsetLeft = wz::gui::ReadLengthAttribute(look, L"hint_text_offset_left");
  m_HintInsetTop = wz::gui::ReadLengthAttribute(look, L"hint_text_offset_top");
  m_HintInsetRight = wz::gui::ReadLengthAttribute(look, L"hint_text_offset_right");
  m_HintInsetBottom = wz::gui::ReadLengthAttribute(look, L"hint_text_offset_bottom");
  m_HintImageId = look.GetValue(L"hint_image_block");
  m_HintBox = new CImageWidget(m_HintImageId, std::wstring(), 0, 0);
  wz::graphics::CImage& hintPicture = m_HintBox->GetImage();
  hintPicture.SetFlags(hintPicture.GetFlags() | wz::graphics::CImage::FlagBoxImage |
                       wz::graphics::CImage::FlagIntDest);
  m_HintDelay = wz::gui::ReadFloatAttribute(look, L"show_hint_delay");
  m_CellBackImageId = look.GetValue(L"default_cell_back_image");
  m_SelectedBackImageId = look.GetValue(L"default_selected_cell_back_image");

  m_CellSize = Vector<float>(ReadCellLength(element, L"cell_size_x"), ReadCellLength(element, L"cell_size_y"));
  m_SizeInCells.X = ReadCount(element, L"size_in_imagebox_x", kMaxColumns);
  m_VisibleColumns = m_SizeInCells.X;
  // The row limit depends on the columns just read: 10 columns allow 4096 / 10 = 409 rows. No
  // columns means a limit of 0, which also avoids dividing by zero.
  const int rows = ReadCount(element, L"size_in_imagebox_y", m_SizeInCells.X > 0 ? kMaxCells / m_SizeInCells.X : 0);
  m_VisibleRows = ReadCount(element, L"visible_height", kMaxCells);
  m_ShowHints = element.GetValue(L"show_hints") == L"true";

  // Old cells must go before the loop, since AddRow appends and counts on from the current row
  // number.
  Clear();
  for (int r = 0; r < rows; ++r) AddRow();
  for (std::vector<Cell>& row : m_Rows)
    for (Cell& cell : row) cell.SetSize(m_CellSize);

  const float width = static_cast<float>(m_SizeInCells.X) * m_CellSize.X;
  const float height = static_cast<float>(m_VisibleRows) * m_CellSize.Y;
  if (m_Scroll) {
    // The previous bar is detached before its pointer is released, so loading twice does not leave
    // two bars among the children.
    RemoveWidget(m_Scroll.get());
    m_Scroll.reset();
  }
  if (!look.GetValue(L"scroll_template").empty()) {
    const wz::graphics::CImage none;
    m_Scroll = new wz::gui::CScrollWidget(none, none, none, none, true, std::wstring(), 0, 0);
    m_Scroll->Load(look, templates);
    m_Scroll->SetLayer(GetLayer());
    m_Scroll->RemFlags(FlagHidden | FlagDisabled);
    m_Scroll->SetWheelFactor(1.0f);
    m_Scroll->SetValue(0.0f);
    m_Scroll->SetAnchors(AnchorTop | AnchorBottom);
    m_Scroll->SetSize(m_Scroll->GetSize().X, height);
    m_Scroll->SetPageSize(static_cast<float>(m_VisibleRows));
    m_Scroll->SetOffset(width, 0.0f);
    // The table is widened by the bar, so UpdateScroll's right-aligned offset comes out at the
    // cells' right edge and covers no column.
    SetSize(width + m_Scroll->GetSize().X, height);
    AddWidget(m_Scroll);
    UpdateScroll();
  } else {
    SetSize(width, height);
  }
  UpdateCellPositions();
}

void CFixedTableWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  CWidget::DoDraw(renderer);

  const float viewWidth = static_cast<float>(m_SizeInCells.X) * m_CellSize.X;
  const float viewHeight = static_cast<float>(m_VisibleRows) * m_CellSize.Y;
  renderer.PushState();
  // The clip cuts partly scrolled rows at the view's edges. It is undone by PopState before the
  // hint is drawn, so the hint may reach beyond the table.
  renderer.SetClipPoly(wz::misc::Poly4FromRect(Rect<float>(0.0f, 0.0f, viewWidth, viewHeight)));
  for (std::size_t r = 0; r < m_Rows.size(); ++r) {
    const std::vector<Cell>& row = m_Rows[r];
    if (row.empty()) continue;
    const float top = row.front().content->GetOffset().Y;
    // Skips rows wholly outside the view. With height 32, view 96 and scroll value 40, row 0 ends
    // at -8 and row 5 starts at 120, so only rows 1 to 4 are drawn.
    if (top + row.front().content->GetSize().Y <= 0.0f || top >= viewHeight) continue;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const Cell& cell = row[c];
      if ((cell.flags & FlagCellVisible) == 0) continue;
      const bool selected = m_SelectedCell.X == static_cast<int>(c) && m_SelectedCell.Y == static_cast<int>(r);
      cell.backImage->Draw(renderer);
      // The order decides what covers what: drawn first, the selection lies behind the cell's
      // content; drawn last, it lies over it. The back image is beneath both.
      if (m_DrawSelectionBeforeCell) {
        if (selected) cell.selectionImage->Draw(renderer);
        cell.content->Draw(renderer);
      } else {
        cell.content->Draw(renderer);
        if (selected) cell.selectionImage->Draw(renderer);
      }
    }
  }
  renderer.PopState();

  if (m_HintState != HintShown || !m_HintBox) return;
  const float textWidth = m_HintFont ? static_cast<float>(m_HintFont->GetStringWidth(m_HintText)) : 0.0f;
  const float lineHeight = m_HintFont ? static_cast<float>(m_HintFont->GetPixHeight()) : 0.0f;
  const Vector<float> abs = GetAbsPos(true);
  const float boxWidth = textWidth + m_HintInsetLeft + m_HintInsetRight;
  const float boxHeight = lineHeight + m_HintInsetTop + m_HintInsetBottom;
  m_HintBox->SetOffset(m_HintPosition.X, m_HintPosition.Y);
  m_HintBox->SetSize(boxWidth, boxHeight);
  const Vector<int> screen = renderer.GetSourceResolution();
  Vector<float> shift;
  // Adding the table's absolute position makes the edge comparable with the screen size. If it
  // reaches 900 on a width of 800, the shift is -100 and the box ends exactly at the edge. Only
  // the right and bottom edges are handled.
  const float right = m_HintPosition.X + boxWidth + abs.X;
  if (right > static_cast<float>(screen.X)) shift.X = static_cast<float>(screen.X) - right;
  const float bottom = m_HintPosition.Y + boxHeight + abs.Y;
  if (bottom > static_cast<float>(screen.Y)) shift.Y = static_cast<float>(screen.Y) - bottom;
  const Vector<float> at = m_HintPosition + shift;
  m_HintBox->SetOffset(at.X, at.Y);
  m_HintBox->Draw(renderer);
  if (m_HintFont && !m_HintText.empty())
    renderer.RenderString(m_HintFont, m_HintText, at.X + m_HintInsetLeft, at.Y + m_HintInsetTop, -1, -1, 1.0f,
                          wz::graphics::Color(255, 255, 255, 255), wz::graphics::Color(0, 0, 0, 0));
}

}  // namespace q5
