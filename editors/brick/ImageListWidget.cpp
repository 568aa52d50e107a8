/*
 * Shows a scrolling grid of images and lets the user pick one. The entries form one flat vector;
 * drawing and hit testing both map a cell to an entry through GetEntryAt and to a place through
 * CellPosition, so a click finds the image that is drawn there. Load sets the grid and builds the
 * blocks and the scroll bar, while adding or clearing images adjusts the bar's range. A selection
 * scrolls itself into view first and then tells the parent, which can read the new state from
 * inside that call.
 */
#include "editors/brick/ImageListWidget.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/WidgetReaders.h"

namespace q5::be {

namespace {

wz::gui::CWidget* CreateImageListWidget() { return new CImageListWidget(); }

// Runs during static initialisation, so no start-up code has to name this widget.
const bool g_Registered = wz::gui::GetWidgetFactory().Register(L"image_list_widget", &CreateImageListWidget);

// Blocks are stretched over the whole cell, unlike the entries' images, which keep their
// proportions.
wz::gui::CImageWidgetPtrT MakeBlock(const std::wstring& imageId, float width, float height) {
  wz::gui::CImageWidgetPtrT block(new wz::gui::CImageWidget(imageId, std::wstring(), 0, 0));
  block->SetFitMode(wz::gui::CImageWidget::FitStretch);
  block->SetSize(width, height);
  return block;
}

// Beyond this many columns or rows a layout would only make every frame draw for ever.
constexpr int kMostCells = 256;

// A count from the layout within 1 … kMostCells: the grid divides by it and draws every cell.
int CellCount(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  const int value = wz::gui::ReadIntAttribute(element, name);
  // For example 0 or a negative count becomes 1, and 1000 becomes 256.
  const int kept = std::clamp(value, 1, kMostCells);
  if (kept != value)
    wz::core::LogPrintW(wz::core::GetLog(), 30, L"image_list_widget \"%s\": %s=%i taken as %i",
                        element.GetValue(L"id").c_str(), name, value, kept);
  return kept;
}

// A cell length from the layout, bounded as layout lengths are; 0 when it is negative.
float CellLength(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  const float value = wz::gui::ReadLengthAttribute(element, name);
  // The comparison is also false for NaN, which therefore becomes 0 as well.
  return value > 0.0f ? value : 0.0f;
}

}  // namespace

// Mentioning the flag counts as a use of it, so the constant is not reported as unused.
CImageListWidget::CImageListWidget() : wz::gui::CWidget(std::wstring(), 0, 0) { (void)g_Registered; }

CImageListWidget::~CImageListWidget() = default;

void CImageListWidget::OnChildAction(const std::wstring&, wz::gui::CWidget*) {}

bool CImageListWidget::OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) {
  return wz::gui::CWidget::OnMouseMove(pos, keyFlags, broadcast);
}

bool CImageListWidget::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (button == LeftButton) {
    bool hit = false;
    for (int row = 0; row < m_Rows && !hit; ++row) {
      for (int column = 0; column < m_Columns && !hit; ++column) {
        const int index = GetEntryAt(row, column);
        if (index < 0) continue;
        wz::gui::CImageWidget& image = *m_Entries[static_cast<std::size_t>(index)].image;
        const wz::misc::Vector<float> at = CellPosition(row, column);
        // Images have no lasting place of their own, so the cell's place and size are set before
        // the test: since the last draw the view may have scrolled, or this image may not have
        // been drawn yet.
        image.SetOffset(at.X, at.Y);
        if (m_NormalBlock) image.SetSize(m_NormalBlock->GetSize().X, m_NormalBlock->GetSize().Y);
        if (!image.GetPoly().IsContains(static_cast<float>(pos.X), static_cast<float>(pos.Y))) continue;
        hit = true;
        // Not forced, so a click on the image already selected tells the owner nothing.
        SelectImage(index, false);
      }
    }
  }
  wz::gui::CWidget::OnMouseDown(pos, button, keyFlags, broadcast);
  return true;
}

bool CImageListWidget::OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  return wz::gui::CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

bool CImageListWidget::OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  if (wz::gui::CWidget::OnMouseWheel(pos, delta, keyFlags, broadcast)) return true;
  return m_Scroll ? m_Scroll->OnMouseWheel(pos, delta, keyFlags, broadcast) : false;
}

void CImageListWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWidget::Load(element, templates);
  // The counts and cell lengths come first, because the blocks, the bar and the widget's own size
  // are computed from them.
  m_Columns = CellCount(element, L"size_in_imagebox_x");
  m_Rows = CellCount(element, L"size_in_imagebox_y");
  m_CellWidth = CellLength(element, L"imagebox_size_x");
  m_CellHeight = CellLength(element, L"imagebox_size_y");
  m_SelectedBlock = MakeBlock(element.GetValue(L"selected_image_block"), m_CellWidth, m_CellHeight);
  m_NormalBlock = MakeBlock(element.GetValue(L"image_block"), m_CellWidth, m_CellHeight);
  m_EmptyBlock = MakeBlock(element.GetValue(L"no_image_block"), m_CellWidth, m_CellHeight);

  // Without this, a second Load would leave the earlier bar as a child next to the new one.
  if (m_Scroll) {
    RemoveWidget(m_Scroll.get());
    m_Scroll.reset();
  }
  const float gridWidth = static_cast<float>(m_Columns) * m_CellWidth;
  const float gridHeight = static_cast<float>(m_Rows) * m_CellHeight;
  if (!element.GetValue(L"scroll_template").empty()) {
    const wz::graphics::CImage none;
    m_Scroll = new wz::gui::CScrollWidget(none, none, none, none, true, std::wstring(), 0, 0);
    m_Scroll->Load(element, templates);
    m_Scroll->SetLayer(GetLayer());
    // The bar is loaded from the list's own element and so may pick up its flags; it starts
    // visible here, and UpdateScrollBar hides it again when all rows fit.
    m_Scroll->RemFlags(FlagHidden | FlagDisabled);
    m_Scroll->SetWheelFactor(1.0f);
    m_Scroll->SetValue(0.0f);
    m_Scroll->SetAnchors(AnchorTop | AnchorBottom);
    m_Scroll->SetSize(m_Scroll->GetSize().X, gridHeight);
    m_Scroll->SetPageSize(static_cast<float>(m_Rows));
    m_Scroll->SetOffset(gridWidth, 0.0f);
    // The bar stands to the right of the grid and widens the widget: 4 columns of 50 with a bar 16
    // wide give 216.
    SetSize(m_Scroll->GetSize().X + gridWidth, gridHeight);
    AddWidget(m_Scroll);
    UpdateScrollBar();
  } else {
    SetSize(gridWidth, gridHeight);
  }
}

void CImageListWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  for (int row = 0; row < m_Rows; ++row) {
    for (int column = 0; column < m_Columns; ++column) {
      const wz::misc::Vector<float> at = CellPosition(row, column);
      const int index = GetEntryAt(row, column);
      wz::gui::CImageWidget* block =
          index < 0 ? m_EmptyBlock.get() : (index == m_Selected ? m_SelectedBlock.get() : m_NormalBlock.get());
      if (block) {
        // One block widget serves all cells of its kind, so it has to be moved right before each
        // draw.
        block->SetOffset(at.X, at.Y);
        block->Draw(renderer);
      }
      if (index < 0) continue;
      wz::gui::CImageWidget& image = *m_Entries[static_cast<std::size_t>(index)].image;
      image.SetOffset(at.X, at.Y);
      if (m_NormalBlock) image.SetSize(m_NormalBlock->GetSize().X, m_NormalBlock->GetSize().Y);
      image.Draw(renderer);
    }
  }
  wz::gui::CWidget::DoDraw(renderer);
}

void CImageListWidget::AddImage(const wz::graphics::CImage& image, const std::wstring* item) {
  Entry entry;
  entry.image = new wz::gui::CImageWidget(image, std::wstring(), GetLayer(), 0);
  entry.image->SetFitMode(wz::gui::CImageWidget::FitShrinkKeepRatio);
  entry.image->RemFlags(FlagHidden | FlagDisabled);
  entry.item = item;
  m_Entries.push_back(entry);
  // The new entry may start another row, which can make the bar appear.
  UpdateScrollBar();
}

void CImageListWidget::ClearImages() {
  // The kept selection may now lie past the end. GetItem returns null for it, and once the list is
  // refilled the entry at that index shows as selected without a new event.
  m_Entries.clear();
  UpdateScrollBar();
}

void CImageListWidget::SelectImage(int index, bool force) {
  // Compared before the range check, so an index outside the entries still reaches the owner when
  // nothing is selected.
  if (index == m_Selected && !force) return;
  if (index < 0 || index >= GetImageCount()) index = -1;
  m_Selected = index;
  ScrollToSelection();
  if (wz::gui::CBaseWidget* owner = GetParent()) owner->OnChildAction(L"image_selected", this);
}

bool CImageListWidget::SelectItem(const std::wstring* item, bool force) {
  // Walks from the back, so among duplicates the last one added wins. Addresses are compared, so
  // an equal text in another string does not match.
  for (int i = GetImageCount(); i-- > 0;) {
    if (m_Entries[static_cast<std::size_t>(i)].item != item) continue;
    // Forcing the index already selected gets past the early return in SelectImage, so the owner
    // hears of each successful call.
    SelectImage(i, force || i == m_Selected);
    return true;
  }
  return false;
}

const std::wstring* CImageListWidget::GetItem(int index) const {
  if (index < 0 || index >= GetImageCount()) return nullptr;
  return m_Entries[static_cast<std::size_t>(index)].item;
}

int CImageListWidget::GetFirstVisibleRow() const {
  if (!m_Scroll) return 0;
  // A value of 2.4 or 2.5 gives row 2, and 2.6 gives row 3.
  return static_cast<int>(std::ceil(m_Scroll->GetValue() - 0.5f));
}

int CImageListWidget::GetEntryAt(int row, int column) const {
  // With first visible row 2 and 4 columns, cell (1, 3) shows entry (2 + 1) * 4 + 3 = 15. Cells
  // past the last entry give -1.
  const long index = (static_cast<long>(GetFirstVisibleRow()) + row) * m_Columns + column;
  return index >= 0 && index < GetImageCount() ? static_cast<int>(index) : -1;
}

void CImageListWidget::UpdateScrollBar() {
  if (!m_Scroll) return;
  // Rounds up to whole rows: 9 images in 4 columns need (9 + 3) / 4 = 3. The bar's range and page
  // are both counted in rows.
  const int needed = (GetImageCount() + m_Columns - 1) / m_Columns;
  m_Scroll->SetMaxValue(static_cast<float>(needed));
  m_Scroll->SetPageSize(static_cast<float>(m_Rows));
  if (m_Scroll->GetMaxValue() <= m_Scroll->GetPageSize())
    m_Scroll->AddFlags(FlagHidden | FlagDisabled);
  else
    m_Scroll->RemFlags(FlagHidden | FlagDisabled);
  // With nothing selected this puts the view back at the top, so adding an image then undoes any
  // scrolling.
  ScrollToSelection();
}

void CImageListWidget::ScrollToSelection() {
  if (!m_Scroll) return;
  if (m_Selected < 0) {
    m_Scroll->SetValue(0.0f);
    return;
  }
  const int row = m_Selected / m_Columns;
  const int first = GetFirstVisibleRow();
  // A row already in view leaves the scroll position alone, so clicking a visible image does not
  // move the grid.
  if (row >= first && row <= first + m_Rows - 1) return;
  // The row becomes the lowest one in view, whether it lay above or below: with 3 rows in view,
  // row 7 gives first row 5, and row 1 gives 0.
  m_Scroll->SetValue(static_cast<float>(std::max(0, row + 1 - m_Rows)));
}

wz::misc::Vector<float> CImageListWidget::CellPosition(int row, int column) const {
  // The row counts from the top of the view, not of the list. With a left inset of 10 and cells 50
  // wide, column 2 starts at 110.
  return wz::misc::Vector<float>(GetInsets().Left + m_CellWidth * static_cast<float>(column),
                                 GetInsets().Top + m_CellHeight * static_cast<float>(row));
}

}  // namespace q5::be
