#pragma once
// The icon grid of the screens and editors: equal cells, each hosting one child widget (an icon,
// a label, a preview). Load fixes the column count and rows grow at run time (AddRow, SetCell);
// only a window of rows is visible, scrolled pixel by pixel through the template's scroll bar if
// it names one. Every cell has its own enabled, visible and hint flags. Depending on the select
// mode a click, the hover or nothing picks the cell. The table paints a back image per cell, a
// selection image for the chosen one and, once the pointer rests, a hint box; its sounds are
// looked up by name. The cell widgets are hidden children that the table draws itself.
//
// Calls take a cell as (row, column); vectors handed back are (column, row).
// Actions sent to the owner: "cell_selected", "mouse_click", "double_click".
//
// Threads: main thread only.

#include <string>
#include <vector>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/ScrollWidget.h"
#include "framework/gui/Widget.h"

namespace wz::graphics {
class CFont;
}

namespace q5 {

class CFixedTableWidget;
typedef boost::intrusive_ptr<CFixedTableWidget> CFixedTableWidgetPtrT;

class CFixedTableWidget : public wz::gui::CWidget {
 public:
  enum CellFlags : int { FlagCellEnabled = 1, FlagCellVisible = 2, FlagCellShowHint = 4 };
  enum SelectMode : int { ModeNoSelect = 1, ModeClickSelect = 2, ModeOverSelect = 3 };
  enum HintState : int { HintPending = 1, HintShown = 2, HintIdle = 4 };

  // Loading refuses more columns or cells than these (a damaged layout must not allocate millions
  // of widgets); AddRow refuses a row that would pass the cell limit.
  static constexpr int kMaxColumns = 1000;
  static constexpr int kMaxCells = 4096;

  struct Cell {
    // An empty hidden holder; the cell's widget is its child.
    wz::gui::CWidgetPtrT content;
    wz::gui::CImageWidgetPtrT backImage;
    wz::gui::CImageWidgetPtrT selectionImage;
    std::wstring backImageId;
    std::wstring selectionImageId;
    wz::misc::Vector<float> size;
    int flags = FlagCellVisible;
    std::wstring hint;

    // Resizes the three widgets.
    void SetSize(const wz::misc::Vector<float>& cellSize);
  };

  CFixedTableWidget();
  ~CFixedTableWidget() override;

  // The base forwarding; the scroll bar's "value_changed" also moves the cells.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // The children first, then the scroll bar while it is shown and enabled.
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // The element's sizes and the look of its "fixed_table_template".
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // Children (the scroll bar), then the visible rows inside the view, then the shown hint.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // Advances the hint delay.
  void DoUpdate() override;

  // (columns, rows).
  wz::misc::Vector<int> GetSizeInCells() const { return m_SizeInCells; }
  // (column, row), (-1, -1) when none.
  wz::misc::Vector<int> GetSelectedCell() const { return m_SelectedCell; }
  wz::misc::Vector<float> GetCellSize() const { return m_CellSize; }
  // Appends a row of empty cells; false (logged) when it would pass kMaxCells.
  bool AddRow();
  void SetFlagToCell(int row, int column, int flag, bool on);
  void SetFlagsToCell(int row, int column, int flags);
  int GetFlagsOfCell(int row, int column) const;
  void SetHintToCell(int row, int column, const std::wstring& text);
  const std::wstring& GetHintOfCell(int row, int column) const;
  void SetVisibleSizeInCells(int rows, int columns);
  wz::misc::Vector<int> GetVisibleSizeInCells() const { return wz::misc::Vector<int>(m_VisibleColumns, m_VisibleRows); }
  void SetSelectMode(int mode) { m_SelectMode = mode; }
  int GetSelectMode() const { return m_SelectMode; }
  // Stores (column, row) when it differs or `force`: outside the table both become -1; the owner
  // is told "cell_selected". UpdateScroll in every case.
  void SetSelectedCell(int row, int column, bool force);
  // The cell's content holder; null outside the table.
  wz::gui::CWidget* GetCell(int row, int column);
  const wz::gui::CWidget* GetCell(int row, int column) const;
  // Puts the widget into the cell (inside the table), or into the first empty cell of the last
  // row, a new row when it is full. A widget enables the cell, null disables it. Returns (column,
  // row) of the cell used; (-1, -1) when no row could be added.
  wz::misc::Vector<int> SetCell(const wz::gui::CWidgetPtrT& widget, int row, int column);
  // Removes every cell; selection, hovered cell and scroll bar stay.
  void Clear();

  // Shows the scroll bar when rows pass the view, and sets its range and steps.
  void UpdateScroll();
  // Places every cell by its row, column and the scroll value.
  void UpdateCellPositions();

  const wz::gui::CScrollWidgetPtrT& GetScroll() const { return m_Scroll; }
  const wz::gui::CImageWidgetPtrT& GetHintBox() const { return m_HintBox; }
  int GetHintState() const { return m_HintState; }
  const std::wstring& GetHintText() const { return m_HintText; }
  wz::misc::Vector<float> GetHintPosition() const { return m_HintPosition; }
  wz::misc::Vector<int> GetHoveredCell() const { return m_HoveredCell; }
  float GetHintDelay() const { return m_HintDelay; }
  bool IsShowHints() const { return m_ShowHints; }
  void SetShowHints(bool show) { m_ShowHints = show; }
  const Cell* GetCellRecord(int row, int column) const;

 private:
  bool Inside(int row, int column) const;
  Cell* CellAt(int row, int column);
  bool InTableRect(const wz::misc::Vector<int>& pos) const;
  // The first enabled cell (rows outer) whose holder holds the point, (-1, -1) for none.
  wz::misc::Vector<int> EnabledCellAt(const wz::misc::Vector<int>& pos) const;
  // Selects the enabled cell under the point as a click does; false when there is none.
  bool SelectByPointer(const wz::misc::Vector<int>& pos);
  void ResetHint();
  void SendAction(const wchar_t* action);

  std::vector<std::vector<Cell>> m_Rows;
  wz::gui::CScrollWidgetPtrT m_Scroll;
  int m_VisibleColumns = 0;
  int m_VisibleRows = 0;
  wz::misc::Vector<float> m_CellSize;
  wz::gui::CImageWidgetPtrT m_HintBox;
  wz::misc::Vector<int> m_SelectedCell{-1, -1};
  wz::misc::Vector<int> m_SizeInCells;
  std::wstring m_CellBackImageId;
  std::wstring m_SelectedBackImageId;
  std::wstring m_HintImageId;
  int m_SelectMode = ModeClickSelect;
  const wz::graphics::CFont* m_HintFont = nullptr;
  std::wstring m_HintText;
  wz::misc::Vector<float> m_HintPosition;
  wz::misc::Vector<int> m_HoveredCell;
  wz::core::CTimerWrapper m_HintTimer;
  float m_HintDelay = 400.0f;
  float m_HintElapsed = 0.0f;
  int m_HintState = HintIdle;
  float m_HintInsetLeft = 0.0f, m_HintInsetTop = 0.0f, m_HintInsetRight = 0.0f, m_HintInsetBottom = 0.0f;
  wz::misc::Vector<float> m_HintFromCursor;
  bool m_ShowHints = false;
  std::wstring m_SoundOnOver;
  std::wstring m_SoundOnSelect;
  bool m_DrawSelectionBeforeCell = true;
};

}  // namespace q5
