#pragma once
// A grid of widgets. Each cell is a plain widget loaded from a "cell" element (its content comes
// from its layout box) over a background picture, and each "row" element loads one row. A column
// is as wide as its cells prefer, plus a share of the spare width by its integer "flex" weight;
// a row is as tall as its tallest cell. Borders between cells are pieces of one strip picture.
// The first row can stay put as a title while the rest scroll beneath it (the scroll bar counts
// pixels). Clicking selects a whole row ("row_selected"); double clicks are reported as
// "table_double_click".
//
// The cell widgets and their backgrounds are hidden children: the table draws them itself, so
// that the title row can stay above the others and rows outside the clip cost nothing. A row
// shorter than the longest reads as filled up with filler cells (no widget, no background).
// The cells join the children where one AddWidget per cell would put them, with the children
// kept back to front meanwhile, so a load takes time in proportion to its cells; a LoadRow on its
// own turns the children round and back, one pass over them.
//
// Threads: main thread only.

#include <array>
#include <string>
#include <vector>

#include "framework/graphics/Image.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/ScrollWidget.h"

namespace wz::gui {

class CTableWidget;
typedef boost::intrusive_ptr<CTableWidget> CTableWidgetPtrT;

class CTableWidget : public CWidget {
 public:
  enum LinePiece : int {
    PieceTopLeft = 0,
    PieceTopRight = 1,
    PieceBottomLeft = 2,
    PieceBottomRight = 3,
    PieceLeftT = 4,
    PieceTopT = 5,
    PieceRightT = 6,
    PieceBottomT = 7,
    PieceCross = 8,
    PieceTopEdge = 9,
    PieceBottomEdge = 10,
    PieceLeftEdge = 11,
    PieceRightEdge = 12,
    PieceInnerHorizontal = 13,
    PieceInnerVertical = 14,
    PieceCount = 15
  };

  // Draws clipped to its rectangle.
  CTableWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask);
  ~CTableWidget() override;

  // The flex layout of the columns for the new width, then the scroll bar and the cells' places.
  void SetSize(float width, float height) override;
  // The narrowest width at which every flexible column still gets its preferred width, and the
  // height of the rows shown at once.
  wz::misc::Vector<float> GetPreferredSize() const override;
  // Forwards to the owner; a change of the bar's value scrolls the rows.
  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  // With selection on, a press on a cell selects its row; then the children get the press.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // A double click on a cell outside the title row sends "table_double_click".
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // Passed to the scroll bar when no child took it.
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // The look from the "table_template" the element names, the rows from its "rows" child.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The children, the title row, the other rows under the title, the grid and the frame.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // Sends "row_selected" to the owner.
  virtual void OnRowSelected();

  // Null outside the grid and for a filler cell.
  CWidget* GetCell(int row, int column) const;
  // Appends one row of cells; the layout is not updated (FitCells does it).
  void LoadRow(const wz::core::CSettingsGroup& row, const wz::core::CSettingsGroup& templates);
  void FitCells();
  // (columns, rows).
  wz::misc::Vector<int> GetCellsCount() const { return m_CellsCount; }
  // Drops every row; the column widths and row heights stay until the next SetSize.
  void ClearTable();
  // Ignored outside the grid, for the selected row and for the title row.
  void SelectRow(int row);
  int GetSelectedRow() const { return m_SelectedRow; }

  // The background behind a cell; null outside the grid and for a filler cell.
  CImageWidget* GetCellBackground(int row, int column) const;
  const std::vector<float>& GetColumnWidths() const { return m_ColumnWidths; }
  const std::vector<float>& GetRowHeights() const { return m_RowHeights; }
  const CScrollWidgetPtrT& GetScroll() const { return m_Scroll; }
  const wz::graphics::CImage& GetLineImage(int piece) const { return m_LineImages[static_cast<std::size_t>(piece)]; }
  int GetTableHeight() const { return m_TableHeight; }
  bool HasTitle() const { return m_HasTitle; }
  bool IsSelectionEnabled() const { return m_EnableSelection; }
  const std::wstring& GetSelectionBack() const { return m_SelectionBack; }
  const std::wstring& GetDefaultBackImage() const { return m_DefaultBackImage; }

 private:
  struct Cell {
    CWidgetPtrT widget;
    CImageWidgetPtrT background;
    int flex = 0;
    std::wstring backImage;
    wz::misc::Vector<float> size;
  };
  struct Layout {
    std::vector<float> widths, heights, flex;
    float flexSum = 0.0f, fixed = 0.0f;
  };

  // Preferred column widths, row heights and column flexes of the cells.
  Layout MeasureCells() const;
  // Sizes the columns for the available width and gives every cell its size.
  void ApplyColumnWidths(float available);
  void UpdateTableScrollBar();
  void UpdateCellPositions();
  void SetCellSelected(Cell& cell, bool selected, const std::wstring& image);
  // While one lives, the children are kept back to front, so that a new cell, which joins them
  // in front of the others of its layer, is inserted near the end of the vector.
  class CAdoption;
  // AddWidget for a widget that is no child yet, under an adoption.
  void AdoptChild(const CWidgetPtrT& widget);
  bool IsBarEnabled() const { return m_Scroll && !(m_Scroll->GetFlags() & FlagDisabled); }
  // Only some of the rows are shown at once.
  bool IsPaged() const { return m_TableHeight > 0 && m_TableHeight < m_CellsCount.Y; }
  // The sum of the first m_TableHeight row heights when paged, else of all.
  float ShownHeight() const;
  // The row of every cell whose rectangle holds pos and that can be seen there, one entry a cell.
  std::vector<int> RowsAt(const wz::misc::Vector<int>& pos) const;
  void DrawCell(const Cell& cell, wz::graphics::CRenderer& renderer) const;
  void DrawPiece(int piece, float x, float y, float width, float height, wz::graphics::CRenderer& renderer) const;

  std::vector<std::vector<Cell>> m_Rows;
  int m_Adoptions = 0;
  std::wstring m_DefaultBackImage;
  wz::misc::Vector<int> m_CellsCount;
  std::vector<float> m_ColumnWidths;
  std::vector<float> m_RowHeights;
  int m_TableHeight = 0;
  CScrollWidgetPtrT m_Scroll;
  bool m_HasTitle = false;
  bool m_EnableSelection = false;
  std::wstring m_SelectionBack;
  int m_SelectedRow = -1;
  std::array<wz::graphics::CImage, PieceCount> m_LineImages;

  // Where the cells were last placed: row tops and column lefts (each one longer than the rows
  // or columns placed) and the scroll value used. Drawing skips by them.
  std::vector<float> m_PlacedRowTops;
  std::vector<float> m_PlacedColumnLefts;
  float m_PlacedScroll = 0.0f;
  // The clip of the current draw pass, in the table's coordinates, while cells and pieces are
  // tested against it; off when nothing is skipped.
  struct Clip {
    bool on = false;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  } m_Clip;
};

}  // namespace wz::gui
