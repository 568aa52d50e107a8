/*
 * Holds a grid of cell widgets with background pictures, sizes it from the cells' content, scrolls
 * it and draws it with lines cut from one strip image. Load reads the look and the rows, and
 * FitCells then calls SetSize, which measures the cells, shares out the column widths, sets up the
 * scroll bar and places the cells. A moved bar comes back through OnChildAction and only places
 * them anew. The cells are children flagged hidden, and DoDraw draws them itself, using the row
 * and column edges noted at the last placement to skip what lies outside the clip. Rows added
 * later have no size or place until FitCells or SetSize runs.
 */
#include "framework/gui/TableWidget.h"

#include <algorithm>

#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::graphics::CImage;
using wz::misc::Vector;

namespace {

const unsigned HiddenAndDisabled = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
const unsigned RightEdgeAnchors = CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
const float ArrowStep = 35.0f;
const float WheelPageShare = 0.2f;
// Rounding of offsets and destinations moves a drawn piece by less than a pixel: a cell or piece
// is skipped only when it lies more than this far outside the clip.
const float ClipSlack = 1.0f;

using Box = CBaseWidget::CLayoutBox;

// Along and Across pick the coordinate on the box's own axis and the one at right angles to it, so
// that FittedSize needs one set of sums for both directions.
float Along(const Box& box, const Vector<float>& v) { return box.IsHorizontal() ? v.X : v.Y; }
float Across(const Box& box, const Vector<float>& v) { return box.IsHorizontal() ? v.Y : v.X; }

// The size the layout's fit pass gives `box`, worked out without resizing anything: an item
// without items of its own keeps its size raised to its widget's preferred size (a leaf grows but
// never shrinks), a box with items takes what its items need. `root` is the cell itself, whose
// current size is the table's doing and so does not count.
Vector<float> FittedSize(const Box& box, bool root) {
  float fixed = 0.0f, totalFlex = 0.0f, cross = 0.0f;
  bool any = false;
  std::vector<std::pair<Vector<float>, unsigned>> items;
  for (const auto& item : box.GetItems()) {
    // Absolute items do not count towards the size, and a box holding nothing else is measured
    // like an empty one.
    if (item->IsAbsolute()) continue;
    any = true;
    const Vector<float> size = FittedSize(*item, false);
    items.emplace_back(size, item->GetFlex());
    if (item->GetFlex() == 0) fixed += Along(box, size);
    totalFlex += static_cast<float>(item->GetFlex());
    cross = std::max(cross, Across(box, size));
  }
  const CBaseWidget* widget = box.GetWidget();
  const Vector<float> preferred = widget ? widget->GetPreferredSize() : Vector<float>();
  Vector<float> size;
  if (!any) {
    // If the root's current size counted, the last SetSize would feed into the next measurement,
    // and a column could grow but not shrink again.
    size = root ? Vector<float>() : box.GetSize();
    size = Vector<float>(std::max(size.X, preferred.X), std::max(size.Y, preferred.Y));
  } else {
    // The main length must let each flexible item reach its size out of its share. Items of 30
    // with flex 1 and 80 with flex 2 ask for 30 * 3 / 1 = 90 and 80 * 3 / 2 = 120, so 120 is taken
    // and the fixed items come on top.
    float flexMain = 0.0f;
    for (const auto& item : items)
      if (item.second != 0)
        flexMain = std::max(flexMain, Along(box, item.first) * totalFlex / static_cast<float>(item.second));
    const float main = flexMain + fixed;
    const FloatInsets insets = box.GetInsets();
    size.X = insets.Left + insets.Right + (box.IsHorizontal() ? main : cross);
    size.Y = insets.Top + insets.Bottom + (box.IsHorizontal() ? cross : main);
    size = Vector<float>(std::max(size.X, preferred.X), std::max(size.Y, preferred.Y));
  }
  // The minimum is applied last, so it holds for empty boxes and for boxes with items alike.
  const Vector<float>& minimum = box.GetMinSize();
  return Vector<float>(std::max(size.X, minimum.X), std::max(size.Y, minimum.Y));
}

// Prefix sums: element i is the sum of the first i values.
std::vector<float> Starts(const std::vector<float>& values) {
  // The values 10, 20, 5 give 0, 10, 30, 35. The last element is the total, and an empty input
  // still gives one zero, so back() can be read in either case.
  std::vector<float> starts(values.size() + 1, 0.0f);
  for (std::size_t i = 0; i < values.size(); ++i) starts[i + 1] = starts[i] + values[i];
  return starts;
}

// The start of index i, for indices past the end the total.
float StartOf(const std::vector<float>& starts, int i) {
  // Negative indices are read as 0. The list must have at least one element, which Starts
  // provides.
  return starts[std::min(static_cast<std::size_t>(std::max(i, 0)), starts.size() - 1)];
}

// The first i in [lo, hi) for which `pred` holds, `pred` being false and then true; hi when none.
template <class Pred>
int FirstWhere(int lo, int hi, Pred pred) {
  // The predicate is not called with hi itself, so a caller may read element mid + 1 of a list
  // that has hi + 1 elements. An empty range returns lo without a call.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (pred(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

}  // namespace

// While one of these lives, m_Children is turned round so that the frontmost child comes last, the
// order AdoptChild relies on. Inserting near the front then moves few elements of the vector.
// Scopes may nest: m_Adoptions counts them, and only the outermost one reverses the list.
class CTableWidget::CAdoption {
 public:
  explicit CAdoption(CTableWidget& table) : m_Table(table) {
    if (m_Table.m_Adoptions++ != 0) return;
    m_Table.KeepChildrenForWalks();
    std::reverse(m_Table.m_Children.begin(), m_Table.m_Children.end());
  }
  ~CAdoption() {
    // The last scope to end restores the usual order, also when loading a row throws.
    if (--m_Table.m_Adoptions == 0) std::reverse(m_Table.m_Children.begin(), m_Table.m_Children.end());
  }
  // A copy would lower the count a second time and turn the list at the wrong moment.
  CAdoption(const CAdoption&) = delete;
  CAdoption& operator=(const CAdoption&) = delete;

 private:
  CTableWidget& m_Table;
};

CTableWidget::CTableWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask) {
  // DoDraw tests this flag: with it set, cells and line pieces outside the table's bounds are
  // skipped.
  AddFlags(FlagClipDraw);
}

CTableWidget::~CTableWidget() = default;

// ---- cells --------------------------------------------------------------------------------------

CWidget* CTableWidget::GetCell(int row, int column) const {
  if (row < 0 || column < 0 || row >= m_CellsCount.Y || column >= m_CellsCount.X) return nullptr;
  const std::vector<Cell>& cells = m_Rows[static_cast<std::size_t>(row)];
  // Rows may be shorter than the column count. With rows of 3 and 2 cells, column 2 of the second
  // row lies inside the table but has no cell, and the answer is null.
  if (static_cast<std::size_t>(column) >= cells.size()) return nullptr;
  return cells[static_cast<std::size_t>(column)].widget.get();
}

CImageWidget* CTableWidget::GetCellBackground(int row, int column) const {
  if (row < 0 || column < 0 || row >= m_CellsCount.Y || column >= m_CellsCount.X) return nullptr;
  const std::vector<Cell>& cells = m_Rows[static_cast<std::size_t>(row)];
  if (static_cast<std::size_t>(column) >= cells.size()) return nullptr;
  return cells[static_cast<std::size_t>(column)].background.get();
}

// The steps of AddWidget, on the reversed children: LayerTop takes the layer of the frontmost
// child not always on top (1 when none), and the widget goes in front of the first child, from the
// front, whose layer is not above its own. A new widget cannot be a child already.
void CTableWidget::AdoptChild(const CWidgetPtrT& widget) {
  std::vector<CWidgetPtrT>& reversed = m_Children;
  if (widget->GetLayer() == LayerTop) {
    unsigned layer = 1;
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
      if ((*it)->GetLayer() != LayerAlwaysOnTop) {
        layer = (*it)->GetLayer();
        break;
      }
    }
    widget->SetLayer(layer);
  }
  auto at = std::find_if(reversed.rbegin(), reversed.rend(),
                         [&](const CWidgetPtrT& child) { return child->GetLayer() <= widget->GetLayer(); });
  // base() of the reverse iterator is the place just behind the child found, which means in front
  // of it on screen. With layers 1, 3, 5 in the reversed list, a new widget of layer 3 makes it 1,
  // 3, new, 5. If no child qualifies, the widget goes to the very back.
  reversed.insert(at.base(), widget);
  widget->SetParent(this);
}

void CTableWidget::LoadRow(const wz::core::CSettingsGroup& row, const wz::core::CSettingsGroup& templates) {
  // Inside Load this is a nested scope and costs nothing more; for a row loaded on its own it does
  // the reversing itself.
  const CAdoption adoption(*this);
  std::vector<Cell> cells;
  // Counts the children from the first cell on, whatever their kind, and sets the column count. A
  // cell, another element and a cell make 3 columns but only 2 entries in the row, stored without
  // a gap.
  int walked = 0;
  bool started = false;
  for (const auto& child : row.GetChildren()) {
    const bool isCell = child->GetId() == L"cell";
    started = started || isCell;
    if (!started) continue;
    ++walked;
    if (!isCell) continue;
    Cell cell;
    cell.widget = new CWidget(std::wstring(), 0, 0);
    cell.widget->Load(*child, templates);
    // DoDraw draws the cells through DrawCell, after the base class has had its turn.
    cell.widget->AddFlags(FlagHidden);
    cell.backImage = child->GetValue(L"back_image");
    // The default is stored in the cell itself, so that SetCellSelected can put back the right
    // picture when the row is deselected.
    if (cell.backImage.empty()) cell.backImage = m_DefaultBackImage;
    cell.background = new CImageWidget(cell.backImage, std::wstring(), 0, 0);
    cell.background->AddFlags(FlagHidden);
    CImage& image = cell.background->GetImage();
    image.SetFlags(image.GetFlags() | CImage::FlagBoxImage | CImage::FlagIntDest);
    cell.flex = ReadIntAttribute(*child, L"flex");
    // The background goes in first: at equal layers the later child lands in front, which puts the
    // content before its background.
    AdoptChild(cell.background);
    AdoptChild(cell.widget);
    cells.push_back(std::move(cell));
  }
  m_Rows.push_back(std::move(cells));
  m_CellsCount.X = std::max(m_CellsCount.X, walked);
  m_CellsCount.Y += 1;
}

void CTableWidget::FitCells() {
  // At this width each flexible column gets at least the room its content asks for. SetSize then
  // measures again and places the cells.
  const Vector<float> preferred = GetPreferredSize();
  SetSize(preferred.X, preferred.Y);
}

void CTableWidget::ClearTable() {
  // Focus is given up while the cells are still children, before any of them is removed.
  if (m_CellsCount.X != 0 && m_CellsCount.Y != 0) SetChildFocused(nullptr);
  // The backgrounds go as well: a table refilled again and again would otherwise collect them.
  for (const std::vector<Cell>& cells : m_Rows) {
    for (const Cell& cell : cells) {
      RemoveWidget(cell.widget.get());
      RemoveWidget(cell.background.get());
    }
  }
  m_Rows.clear();
  m_CellsCount = Vector<int>();
  // Reset without telling the owner. After a refill the same row number can then be selected anew,
  // which SelectRow would otherwise ignore as unchanged.
  m_SelectedRow = -1;
  // With the placement lists empty, DoDraw counts no row or column as placed and draws whatever is
  // added until the next layout.
  m_PlacedRowTops.clear();
  m_PlacedColumnLefts.clear();
}

void CTableWidget::SetCellSelected(Cell& cell, bool selected, const std::wstring& image) {
  if (!cell.background) return;
  cell.background->SetImage(selected ? image : cell.backImage);
  // The new picture gets the same two flags that LoadRow gave the first one, so that it is fitted
  // to the cell in the same way.
  CImage& picture = cell.background->GetImage();
  picture.SetFlags(picture.GetFlags() | CImage::FlagBoxImage | CImage::FlagIntDest);
}

void CTableWidget::SelectRow(int row) {
  // A row already selected is dropped too, so a repeated press sends no second "row_selected". A
  // title row cannot be selected.
  if (row < 0 || row >= m_CellsCount.Y || row == m_SelectedRow || (row == 0 && m_HasTitle)) return;
  if (m_SelectedRow >= 0 && static_cast<std::size_t>(m_SelectedRow) < m_Rows.size())
    for (Cell& cell : m_Rows[static_cast<std::size_t>(m_SelectedRow)]) SetCellSelected(cell, false, std::wstring());
  m_SelectedRow = row;
  for (Cell& cell : m_Rows[static_cast<std::size_t>(row)]) SetCellSelected(cell, true, m_SelectionBack);
  // Comes last because the owner may refill the table in its handler; both rows have their
  // pictures and m_SelectedRow is set by then.
  OnRowSelected();
}

void CTableWidget::OnRowSelected() {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"row_selected", this);
}

// ---- layout -------------------------------------------------------------------------------------

CTableWidget::Layout CTableWidget::MeasureCells() const {
  // Nothing is stored in the table or resized here, so GetPreferredSize can measure at any time. A
  // row is as high as its highest cell, and a column takes the largest width and the largest flex
  // found in its cells.
  Layout layout;
  layout.heights.assign(m_Rows.size(), 0.0f);
  layout.widths.assign(static_cast<std::size_t>(m_CellsCount.X), 0.0f);
  layout.flex.assign(static_cast<std::size_t>(m_CellsCount.X), 0.0f);
  for (std::size_t i = 0; i < m_Rows.size(); ++i) {
    for (std::size_t j = 0; j < m_Rows[i].size(); ++j) {
      const Cell& cell = m_Rows[i][j];
      if (!cell.widget) continue;
      const Vector<float> p = cell.widget->GetLayoutBox() ? FittedSize(*cell.widget->GetLayoutBox(), true)
                                                          : Vector<float>();
      layout.heights[i] = std::max(layout.heights[i], p.Y);
      layout.widths[j] = std::max(layout.widths[j], p.X);
      layout.flex[j] = std::max(layout.flex[j], static_cast<float>(cell.flex));
    }
  }
  for (std::size_t j = 0; j < layout.widths.size(); ++j) {
    layout.flexSum += layout.flex[j];
    // Only columns without flex go into the fixed width; the others share what remains of the
    // table.
    if (layout.flex[j] == 0.0f) layout.fixed += layout.widths[j];
  }
  return layout;
}

void CTableWidget::ApplyColumnWidths(float available) {
  Layout layout = MeasureCells();
  // With 500 available, a fixed column of 100 and two columns of flex 1 and 3, the shares are 100
  // and 300. If less than the fixed width is available, the shares turn negative, a case DoDraw
  // provides for.
  for (std::size_t j = 0; j < layout.widths.size(); ++j)
    if (layout.flex[j] != 0.0f) layout.widths[j] = layout.flex[j] * (available - layout.fixed) / layout.flexSum;
  m_ColumnWidths = std::move(layout.widths);
  m_RowHeights = std::move(layout.heights);
  for (std::size_t i = 0; i < m_Rows.size(); ++i) {
    for (std::size_t j = 0; j < m_Rows[i].size(); ++j) {
      Cell& cell = m_Rows[i][j];
      // The index j stays in range because LoadRow counts each cell it stores into the column
      // count.
      cell.size = Vector<float>(m_ColumnWidths[j], m_RowHeights[i]);
      if (cell.widget) cell.widget->SetSize(cell.size.X, cell.size.Y);
      if (cell.background) cell.background->SetSize(cell.size.X, cell.size.Y);
    }
  }
}

void CTableWidget::SetSize(float width, float height) {
  CWidget::SetSize(width, height);
  // Read before UpdateTableScrollBar can switch the bar on or off; the comparison below depends on
  // the old state.
  const bool barEnabled = IsBarEnabled();
  ApplyColumnWidths(m_Size.X - (barEnabled ? m_Scroll->GetSize().X : 0.0f));
  UpdateTableScrollBar();
  // The bar comes or goes with the rows: the flexible columns then give it its strip, or take it.
  if (IsBarEnabled() != barEnabled) {
    ApplyColumnWidths(m_Size.X - (IsBarEnabled() ? m_Scroll->GetSize().X : 0.0f));
    // The cells were placed with the former column widths, so their offsets have to follow the new
    // ones.
    UpdateCellPositions();
  }
}

Vector<float> CTableWidget::GetPreferredSize() const {
  const Layout layout = MeasureCells();
  // The flexible part must satisfy its neediest column. Widths of 60 with flex 1 and 90 with flex
  // 3 ask for 240 and 120; at 240 the columns become 60 and 180, and both contents fit.
  float unit = 0.0f;
  for (std::size_t j = 0; j < layout.widths.size(); ++j)
    if (layout.flex[j] != 0.0f) unit = std::max(unit, layout.widths[j] * layout.flexSum / layout.flex[j]);
  // The bar's width is included as soon as a bar exists, even while it is switched off.
  const float width = unit + layout.fixed + (m_Scroll ? m_Scroll->GetSize().X : 0.0f);
  // m_TableHeight is a number of rows, not of pixels: a paged table is as high as its first
  // m_TableHeight rows.
  const std::size_t shown = IsPaged() ? static_cast<std::size_t>(m_TableHeight) : layout.heights.size();
  float height = 0.0f;
  for (std::size_t i = 0; i < shown && i < layout.heights.size(); ++i) height += layout.heights[i];
  return Vector<float>(width, height);
}

float CTableWidget::ShownHeight() const {
  // Works on the heights stored by ApplyColumnWidths, without measuring. For heights 20, 30, 40
  // and a page of 2 rows the result is 50, wherever the table is scrolled to.
  const std::size_t shown = IsPaged() ? static_cast<std::size_t>(m_TableHeight) : m_RowHeights.size();
  float height = 0.0f;
  for (std::size_t i = 0; i < shown && i < m_RowHeights.size(); ++i) height += m_RowHeights[i];
  return height;
}

void CTableWidget::UpdateTableScrollBar() {
  if (m_CellsCount.X < 1 || m_CellsCount.Y < 1) return;
  if (m_Scroll && IsPaged()) {
    // A title row does not scroll, so it is left out of both the range and the page. A title of 20
    // with ten rows of 30 and a table height of 5 rows shows 140, which gives a page of 120, a
    // range of 300 and a wheel factor of 24.
    const float title = m_HasTitle && !m_RowHeights.empty() ? m_RowHeights[0] : 0.0f;
    float total = 0.0f;
    for (float h : m_RowHeights) total += h;
    const float page = ShownHeight() - title;
    total -= title;
    m_Scroll->RemFlags(HiddenAndDisabled);
    m_Scroll->SetMaxValue(total);
    m_Scroll->SetPageSize(page);
    m_Scroll->SetWheelFactor(page * WheelPageShare);
    m_Scroll->SetOffset(m_Size.X - m_Scroll->GetSize().X, title);
    m_Scroll->SetSize(m_Scroll->GetSize().X, m_Size.Y - title);
  } else if (m_Scroll) {
    m_Scroll->SetMaxValue(0.0f);
    m_Scroll->SetPageSize(0.0f);
    m_Scroll->AddFlags(HiddenAndDisabled);
  }
  // Comes after the limits have been set, so the cells are placed by the scroll value that stands
  // then.
  UpdateCellPositions();
}

void CTableWidget::UpdateCellPositions() {
  const float s = m_Scroll ? m_Scroll->GetValue() : 0.0f;
  // The sizes may be older than the rows; anything not measured yet counts as 0 instead of being
  // read past the end.
  const auto width = [this](std::size_t j) { return j < m_ColumnWidths.size() ? m_ColumnWidths[j] : 0.0f; };
  const auto height = [this](std::size_t i) { return i < m_RowHeights.size() ? m_RowHeights[i] : 0.0f; };
  // These lists record where the cells really were put, for the skipping in DoDraw. They hold
  // unscrolled edges, one more than there are rows or columns, and the scroll value is kept beside
  // them.
  m_PlacedRowTops.assign(1, 0.0f);
  m_PlacedColumnLefts.assign(1, 0.0f);
  for (std::size_t j = 0; j < static_cast<std::size_t>(m_CellsCount.X); ++j)
    m_PlacedColumnLefts.push_back(m_PlacedColumnLefts.back() + width(j));
  m_PlacedScroll = s;
  float y = -s;
  for (std::size_t i = 0; i < m_Rows.size(); ++i) {
    const bool title = i == 0 && m_HasTitle;
    float x = 0.0f;
    for (std::size_t j = 0; j < m_Rows[i].size(); ++j) {
      Cell& cell = m_Rows[i][j];
      // The title stays at 0, but its height still counts for the rows below. Heights 20, 30, 30
      // with a scroll value of 10 put the title at 0 and the next rows at 10 and 40.
      const float top = title ? 0.0f : y;
      if (cell.widget) cell.widget->SetOffset(x, top);
      if (cell.background) cell.background->SetOffset(x, top);
      x += width(j);
    }
    y += height(i);
    m_PlacedRowTops.push_back(m_PlacedRowTops.back() + height(i));
  }
}

// ---- input --------------------------------------------------------------------------------------

std::vector<int> CTableWidget::RowsAt(const Vector<int>& pos) const {
  const float px = static_cast<float>(pos.X), py = static_cast<float>(pos.Y);
  // Under a fixed title the other rows show only between its bottom and the shown height: a
  // press on the title never reaches a row scrolled under it.
  const bool titled = m_HasTitle && IsPaged() && !m_RowHeights.empty();
  const float top = titled ? m_RowHeights[0] : 0.0f;
  // The band includes its top edge and excludes its bottom edge, so a press exactly at the shown
  // height reaches no scrolled row.
  const float bottom = ShownHeight();
  std::vector<int> rows;
  for (std::size_t i = 0; i < m_Rows.size(); ++i) {
    if (titled && i != 0 && (py < top || py >= bottom)) continue;
    // A row is listed once for each of its cells that holds the point, so the list may contain
    // repeats, and it is empty when no cell is hit.
    for (const Cell& cell : m_Rows[i])
      if (cell.widget && cell.widget->GetPoly().IsContains(px, py)) rows.push_back(static_cast<int>(i));
  }
  return rows;
}

// The rows are found first: the owner may refill the table when it hears of a row.
bool CTableWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (m_EnableSelection)
    for (int row : RowsAt(pos)) SelectRow(row);
  return CWidget::OnMouseDown(pos, button, keyFlags, broadcast);
}

bool CTableWidget::OnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  for (int row : RowsAt(pos)) {
    if (row == 0 && m_HasTitle) continue;
    if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"table_double_click", this);
  }
  return CWidget::OnDoubleClick(pos, keyFlags, broadcast);
}

bool CTableWidget::OnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseWheel(pos, delta, keyFlags, broadcast)) return true;
  if (!m_Scroll) return false;
  // The bar gets the wheel even when the pointer is over the cells. From here on the event counts
  // as handled whether or not the bar moves.
  m_Scroll->OnMouseWheel(pos, delta, keyFlags, broadcast);
  return true;
}

void CTableWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  CWidget::OnChildAction(action, sender);
  // Scrolling changes offsets only, so nothing is measured again.
  if (m_Scroll && sender == m_Scroll.get() && action == L"value_changed") UpdateCellPositions();
}

// ---- loading ------------------------------------------------------------------------------------

void CTableWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  // A second Load replaces the rows instead of adding to them.
  ClearTable();
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"table_template", L"id", element.GetValue(L"table_template"));
  if (look.IsValue(L"default_back_image")) m_DefaultBackImage = look.GetValue(L"default_back_image");

  const CImage strip(look.GetValue(L"lines_image"));
  const Vector<int> texture = strip.GetTextureSize();
  // The pieces lie side by side with one pixel between them, hence the step of w + 1: at a width
  // of 8 they start at 0, 9, 18. Those gaps add PieceCount - 1 pixels to the strip, which the
  // integer division drops.
  const int w = texture.X / PieceCount, h = texture.Y;
  for (int k = 0; k < PieceCount; ++k) {
    CImage& piece = m_LineImages[static_cast<std::size_t>(k)];
    piece = strip;
    piece.SetFlags(CImage::FlagIntDest);
    piece.SetSourceRect(wz::misc::Rect<int>(k * (w + 1), 0, w, h));
  }

  // A key missing from the element leaves its field as it was, so values from an earlier Load stay
  // in force. The template's selection picture is used only while none is set.
  if (element.IsValue(L"table_height")) m_TableHeight = ReadIntAttribute(element, L"table_height");
  if (element.IsValue(L"has_title")) m_HasTitle = element.GetBoolValue(L"has_title");
  if (element.IsValue(L"enable_selection")) m_EnableSelection = element.GetBoolValue(L"enable_selection");
  if (element.IsValue(L"selection_back")) m_SelectionBack = element.GetValue(L"selection_back");
  if (m_SelectionBack.empty() && look.IsValue(L"default_selection_back"))
    m_SelectionBack = look.GetValue(L"default_selection_back");

  if (!look.GetValue(L"scroll_template").empty()) {
    // The old bar has to leave the children before m_Scroll is overwritten, since that pointer is
    // what finds it.
    if (m_Scroll) RemoveWidget(m_Scroll.get());
    SweepDeadChildren();
    const CImage none;
    m_Scroll = new CScrollWidget(none, none, none, none, true, std::wstring(), 0, 0);
    m_Scroll->Load(look, templates);
    // Stays off until UpdateTableScrollBar finds that the table is paged.
    m_Scroll->AddFlags(HiddenAndDisabled);
    m_Scroll->SetStep(ArrowStep);
  }

  {
    // One scope around all rows reverses the children once instead of once a row. It must end
    // before AddWidget is called for the bar, which needs the usual order.
    const CAdoption adoption(*this);
    for (const auto& row : element.GetChild(L"rows").GetChildren()) {
      if (row->GetId() != L"row") continue;
      LoadRow(*row, templates);
      // The table was cleared above, so the size is 1 only right after the first row, the one that
      // serves as the title.
      if (m_HasTitle && m_Rows.size() == 1) {
        for (const Cell& cell : m_Rows[0]) {
          cell.background->SetLayer(LayerAlwaysOnTop);
          cell.widget->SetLayer(LayerAlwaysOnTop);
        }
      }
    }
  }
  // Rows shorter than the longest read as filled up with filler cells (see GetCell).

  FitCells();
  if (m_Scroll) {
    m_Scroll->SetValue(0.0f);
    m_Scroll->SetAnchors(RightEdgeAnchors);
    m_Scroll->SetOffset(m_Size.X - m_Scroll->GetSize().X, 0.0f);
    m_Scroll->SetSize(0.0f, m_Size.Y);
    AddWidget(m_Scroll);
    // For a paged table this replaces the plain placement above: the bar moves below the title and
    // gets its range and page.
    UpdateTableScrollBar();
  }
  CWidget::Load(element, templates);
}

// ---- drawing ------------------------------------------------------------------------------------

void CTableWidget::DrawCell(const Cell& cell, wz::graphics::CRenderer& renderer) const {
  if (cell.background) cell.background->Draw(renderer);
  if (cell.widget) cell.widget->Draw(renderer);
}

void CTableWidget::DrawPiece(int piece, float x, float y, float width, float height,
                             wz::graphics::CRenderer& renderer) const {
  // A piece that is partly inside is drawn whole. With a right edge of 300, a piece starting at
  // 300.5 is still drawn and one at 301.5 is skipped.
  if (m_Clip.on && (x + width < m_Clip.left - ClipSlack || x > m_Clip.right + ClipSlack ||
                    y + height < m_Clip.top - ClipSlack || y > m_Clip.bottom + ClipSlack))
    return;
  m_LineImages[static_cast<std::size_t>(piece)].Draw(&renderer, wz::misc::Rect<float>(x, y, width, height));
}

void CTableWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  CWidget::DoDraw(renderer);
  // Each piece is a copy of the whole strip with its own source rectangle, so the division gives
  // the same piece width as in Load.
  const Vector<int> texture = m_LineImages[0].GetTextureSize();
  const float w = static_cast<float>(texture.X / PieceCount), h = static_cast<float>(texture.Y);
  const std::vector<float> columnStarts = Starts(m_ColumnWidths);
  const std::vector<float> rowStarts = Starts(m_RowHeights);
  // c is the width of all columns, H the height of all rows and V that of the shown rows alone.
  // Inner vertical lines run over H and move with the scroll, while the frame spans V and stays
  // put.
  const float c = columnStarts.back(), H = rowStarts.back(), V = ShownHeight();
  const float s = IsBarEnabled() ? m_Scroll->GetValue() : 0.0f;
  const bool titleMode = m_HasTitle && IsPaged();
  const int columnBoundaries = std::max(m_CellsCount.X - 1, 0), rowBoundaries = std::max(m_CellsCount.Y - 1, 0);
  const auto columnX = [&](int j) { return -w / 2.0f + StartOf(columnStarts, j); };
  const auto rowY = [&](int i) { return -s - h / 2.0f + StartOf(rowStarts, i); };

  // What lies wholly outside the table's own clip (and, under a title, outside the band of the
  // other rows) cannot show and is skipped.
  m_Clip = Clip();
  if (GetFlags() & FlagClipDraw) m_Clip = Clip{true, 0.0f, 0.0f, m_Size.X, m_Size.Y};

  std::size_t firstRow = 0;
  // The title and its lines are drawn before the clip is narrowed to the band below it. Rows drawn
  // afterwards cannot paint over it, and the row loop starts at 1.
  if (titleMode) {
    const float t = m_RowHeights.empty() ? 0.0f : m_RowHeights[0];
    if (!m_Rows.empty())
      for (const Cell& cell : m_Rows[0]) DrawCell(cell, renderer);
    firstRow = 1;
    DrawPiece(PieceTopEdge, 0.0f, 0.0f, c, h, renderer);
    DrawPiece(PieceLeftEdge, 0.0f, 0.0f, w, V, renderer);
    DrawPiece(PieceRightEdge, c - w, 0.0f, w, V, renderer);
    DrawPiece(PieceInnerHorizontal, 0.0f, t - h / 2.0f, c, h, renderer);
    for (int j = 1; j <= columnBoundaries; ++j) {
      DrawPiece(PieceInnerVertical, columnX(j), 0.0f, w, t, renderer);
      DrawPiece(PieceCross, columnX(j), t - h / 2.0f, w, h, renderer);
    }
    DrawPiece(PieceLeftT, 0.0f, t - h / 2.0f, w, h, renderer);
    DrawPiece(PieceRightT, c - w, t - h / 2.0f, w, h, renderer);
    // Paired with the PopState near the end, under the same condition; a return in between would
    // leave the band clip in force.
    renderer.PushState();
    wz::misc::Poly<4> band;
    band.Point(0) = Vector<float>(0.0f, t);
    band.Point(1) = Vector<float>(c, t);
    band.Point(2) = Vector<float>(c, V);
    band.Point(3) = Vector<float>(0.0f, V);
    renderer.SetClipPoly(band);
    // m_Clip has to shrink along with the renderer's clip, or rows hidden under the title would
    // still be drawn.
    m_Clip = m_Clip.on ? Clip{true, 0.0f, std::max(t, 0.0f), std::min(c, m_Clip.right), std::min(V, m_Clip.bottom)}
                       : Clip{true, 0.0f, t, c, V};
  }
  const float low = m_Clip.top - ClipSlack, high = m_Clip.bottom + ClipSlack;
  const float left = m_Clip.left - ClipSlack, right = m_Clip.right + ClipSlack;

  // The cells of the other rows, last row first. The rows after a title row lie in order where
  // the last layout placed them, so those reaching into the clip form one run, found by halving;
  // rows and columns added since are always drawn. Columns of negative width (flexible columns
  // squeezed below nothing) are out of order and never skipped.
  const std::size_t placedRows = m_PlacedRowTops.empty() ? 0 : m_PlacedRowTops.size() - 1;
  const std::size_t placedColumns = m_PlacedColumnLefts.empty() ? 0 : m_PlacedColumnLefts.size() - 1;
  const bool columnsInOrder = std::is_sorted(m_PlacedColumnLefts.begin(), m_PlacedColumnLefts.end()) &&
                              std::is_sorted(columnStarts.begin(), columnStarts.end());
  // Tests m_HasTitle rather than titleMode, because UpdateCellPositions pins the first row even in
  // a table that is not paged.
  const std::size_t scrolledFrom = m_HasTitle ? 1 : 0;
  std::size_t runBegin = 0, runEnd = m_Rows.size();
  int firstColumn = 0, endColumn = static_cast<int>(placedColumns);
  if (m_Clip.on) {
    const int from = static_cast<int>(std::min(scrolledFrom, placedRows)), to = static_cast<int>(placedRows);
    const auto top = [&](int i) { return m_PlacedRowTops[static_cast<std::size_t>(i)] - m_PlacedScroll; };
    // For rows with edges 0, 20, 50, 80, 110, a scroll value of 30 and a clip from 0 to 60, the
    // tops are -30, -10, 20, 50. Row 0 ends at -10 and is left out, row 3 starts at 50 and is
    // still in, so the run is rows 1 to 3.
    const int begin = FirstWhere(from, to, [&](int i) { return top(i + 1) >= low; });
    runBegin = static_cast<std::size_t>(begin);
    runEnd = static_cast<std::size_t>(FirstWhere(begin, to, [&](int i) { return top(i) > high; }));
    if (columnsInOrder && placedColumns > 0) {
      const auto at = [&](int j) { return m_PlacedColumnLefts[static_cast<std::size_t>(j)]; };
      firstColumn = FirstWhere(0, static_cast<int>(placedColumns), [&](int j) { return at(j + 1) >= left; });
      endColumn = FirstWhere(firstColumn, static_cast<int>(placedColumns), [&](int j) { return at(j) > right; });
    }
  }
  const auto rowShows = [&](std::size_t i) {
    if (!m_Clip.on || i >= placedRows) return true;
    // The pinned title is not part of the run and is tested at its own place, from 0 to its
    // height. It is placed, so the second edge exists.
    if (i < scrolledFrom) return m_PlacedRowTops[1] >= low && 0.0f <= high;
    return i >= runBegin && i < runEnd;
  };
  const auto columnShows = [&](std::size_t j) {
    if (!m_Clip.on || !columnsInOrder || j >= placedColumns) return true;
    return static_cast<int>(j) >= firstColumn && static_cast<int>(j) < endColumn;
  };
  // The test comes before the decrement, so the unsigned index does not wrap, and an empty table
  // runs no round.
  for (std::size_t i = m_Rows.size(); i-- > firstRow;) {
    if (!rowShows(i)) continue;
    const std::vector<Cell>& cells = m_Rows[i];
    for (std::size_t j = 0; j < cells.size(); ++j)
      if (columnShows(j)) DrawCell(cells[j], renderer);
  }

  // Inner lines, then the frame; boundaries wholly outside the clip are skipped alike.
  int firstRowBoundary = 1, endRowBoundary = rowBoundaries + 1;
  int firstColumnBoundary = 1, endColumnBoundary = columnBoundaries + 1;
  if (m_Clip.on) {
    firstRowBoundary = FirstWhere(1, endRowBoundary, [&](int i) { return rowY(i) + h >= low; });
    endRowBoundary = FirstWhere(firstRowBoundary, endRowBoundary, [&](int i) { return rowY(i) > high; });
    // With columns out of order halving would miss some, so all boundaries are kept and DrawPiece
    // tests each one.
    if (columnsInOrder) {
      firstColumnBoundary = FirstWhere(1, endColumnBoundary, [&](int j) { return columnX(j) + w >= left; });
      endColumnBoundary = FirstWhere(firstColumnBoundary, endColumnBoundary, [&](int j) { return columnX(j) > right; });
    }
  }
  for (int i = firstRowBoundary; i < endRowBoundary; ++i) DrawPiece(PieceInnerHorizontal, 0.0f, rowY(i), c, h, renderer);
  for (int j = firstColumnBoundary; j < endColumnBoundary; ++j)
    DrawPiece(PieceInnerVertical, columnX(j), -s, w, H, renderer);
  // The crosses come after both sets of lines to cover the places where they meet. The frame
  // follows the same order: edges, then T pieces where inner lines end, then the corners.
  for (int i = firstRowBoundary; i < endRowBoundary; ++i)
    for (int j = firstColumnBoundary; j < endColumnBoundary; ++j)
      DrawPiece(PieceCross, columnX(j), rowY(i), w, h, renderer);

  // Under a title the band clip cuts the frame to the part below it; the edges beside the title
  // were drawn earlier.
  DrawPiece(PieceTopEdge, 0.0f, 0.0f, c, h, renderer);
  DrawPiece(PieceBottomEdge, 0.0f, V - h, c, h, renderer);
  DrawPiece(PieceLeftEdge, 0.0f, 0.0f, w, V, renderer);
  DrawPiece(PieceRightEdge, c - w, 0.0f, w, V, renderer);
  for (int j = firstColumnBoundary; j < endColumnBoundary; ++j) {
    DrawPiece(PieceTopT, columnX(j), 0.0f, w, h, renderer);
    DrawPiece(PieceBottomT, columnX(j), V - h, w, h, renderer);
  }
  for (int i = firstRowBoundary; i < endRowBoundary; ++i) {
    DrawPiece(PieceLeftT, 0.0f, rowY(i), w, h, renderer);
    DrawPiece(PieceRightT, c - w, rowY(i), w, h, renderer);
  }
  DrawPiece(PieceTopLeft, 0.0f, 0.0f, w, h, renderer);
  DrawPiece(PieceTopRight, c - w, 0.0f, w, h, renderer);
  DrawPiece(PieceBottomRight, c - w, V - h, w, h, renderer);
  DrawPiece(PieceBottomLeft, 0.0f, V - h, w, h, renderer);

  if (titleMode) renderer.PopState();
  // The clip describes this one drawing pass only and is not kept for the next.
  m_Clip = Clip();
}

}  // namespace wz::gui
