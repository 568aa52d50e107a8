#pragma once
// The picture chooser of the brick image window: equal cells in fixed columns, a fixed number of
// rows in view and a scroll bar down the right side for the rest. A left click on an
// image selects it; every new selection reaches the owner as "image_selected". Layouts create it
// from the element "image_list_widget" ("size_in_imagebox_x" columns, "size_in_imagebox_y" rows,
// "imagebox_size_x" and "imagebox_size_y" the cell size, "selected_image_block", "image_block" and
// "no_image_block" the pictures under selected, other and empty cells, "scroll_template" the
// scroll bar, loaded from the same element). Columns and rows are kept within 1 … 256 and cell
// lengths at 0 or more (logged), so that the grid never divides by 0 nor draws without end.
//
// The entries' images and the block pictures are not children: the widget places and draws them.
// Its one child is the scroll bar, whose actions it swallows. Each entry keeps the caller's item
// reference, a string the caller owns for as long as the entry lives, only compared.
//
// Main thread only.

#include <string>
#include <vector>

#include "framework/graphics/Image.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/ScrollWidget.h"
#include "framework/gui/Widget.h"

namespace q5::be {

class CImageListWidget;
using CImageListWidgetPtrT = boost::intrusive_ptr<CImageListWidget>;

class CImageListWidget : public wz::gui::CWidget {
 public:
  // No entries, nothing selected, one column and row of empty cells, no scroll bar.
  CImageListWidget();
  ~CImageListWidget() override;

  // The scroll bar's actions stop here.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // The left button selects the first visible image under the pointer; every button then goes
  // to the children (the scroll bar). Always handled.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // The children first; else the scroll bar scrolls wherever the pointer is over the grid.
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The visible cells (blocks, then images over them), then the scroll bar.
  void DoDraw(wz::graphics::CRenderer& renderer) override;

  // Appends an entry showing the image (shrunk to the cell, keeping its proportions).
  void AddImage(const wz::graphics::CImage& image, const std::wstring* item);
  // Removes every entry; the selected index stays as it was.
  void ClearImages();
  // With another index or `force`: an index outside the entries becomes -1, the view scrolls to
  // it and the owner gets "image_selected" (also for -1).
  void SelectImage(int index, bool force);
  // Selects the last entry holding that item reference (forced when asked or when it is already
  // selected); false when no entry holds it.
  bool SelectItem(const std::wstring* item, bool force);

  int GetImageCount() const { return static_cast<int>(m_Entries.size()); }
  int GetSelectedImage() const { return m_Selected; }
  // Null for an index outside the entries.
  const std::wstring* GetItem(int index) const;
  // The scroll bar's value to the nearest row, a half rounding down; 0 without a scroll bar.
  int GetFirstVisibleRow() const;
  int GetColumns() const { return m_Columns; }
  int GetRows() const { return m_Rows; }
  const wz::gui::CScrollWidgetPtrT& GetScrollBar() const { return m_Scroll; }
  // The entry shown in a visible cell, -1 for an empty cell.
  int GetEntryAt(int row, int column) const;

 private:
  struct Entry {
    wz::gui::CImageWidgetPtrT image;
    const std::wstring* item = nullptr;
  };

  void UpdateScrollBar();
  void ScrollToSelection();
  wz::misc::Vector<float> CellPosition(int row, int column) const;

  std::vector<Entry> m_Entries;
  int m_Columns = 1;
  int m_Rows = 1;
  int m_Selected = -1;
  float m_CellWidth = 0.0f;
  float m_CellHeight = 0.0f;
  wz::gui::CImageWidgetPtrT m_SelectedBlock;
  wz::gui::CImageWidgetPtrT m_NormalBlock;
  wz::gui::CImageWidgetPtrT m_EmptyBlock;
  wz::gui::CScrollWidgetPtrT m_Scroll;
};

}  // namespace q5::be
