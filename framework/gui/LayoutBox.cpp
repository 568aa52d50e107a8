/*
 * Sizes and positions a tree of boxes, each either wrapped around a widget or standing alone as a
 * row, column or spacer. Load builds the tree from settings; Fit works from the leaves up to find
 * the room the contents need, Arrange shares a box's room among its items, and Place turns the
 * sizes into offsets. Where a box has a widget, size and insets are read from that widget, not
 * from the box's own copies. Items marked absolute are left out of the sums, the sharing and the
 * placing.
 */
#include <algorithm>

#include "framework/core/SettingsGroup.h"
#include "framework/gui/BaseWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::misc::Vector;
using Box = CBaseWidget::CLayoutBox;

namespace {

bool IsBoxElement(const std::wstring& name) { return name == L"hbox" || name == L"vbox" || name == L"spacer"; }

}  // namespace

Vector<float> Box::GetSize() const { return m_Widget ? m_Widget->GetSize() : m_Size; }

FloatInsets Box::GetInsets() const { return m_Widget ? m_Widget->GetInsets() : m_Insets; }

void Box::SetInsets(const FloatInsets& insets) {
  m_Insets = insets;
  if (m_Widget) m_Widget->SetInsets(insets);
}

void Box::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates,
               CBaseWidget* owner) {
  SetMinSize(ReadLengthAttribute(element, L"width"), ReadLengthAttribute(element, L"height"));
  if (element.IsValue(L"abs_pos")) m_Absolute = wz::core::IsTrueString(element.GetValue(L"abs_pos"));
  const std::wstring& orient = element.GetValue(L"orient");
  if (orient == L"horizontal") m_Horizontal = true;
  else if (orient == L"vertical") m_Horizontal = false;
  if (element.IsValue(L"flex")) m_Flex = static_cast<unsigned>(ReadIntAttribute(element, L"flex"));
  const std::wstring& align = element.GetValue(L"align");
  if (align == L"stretch") m_Align = 0;
  else if (align == L"start") m_Align = 1;
  else if (align == L"center") m_Align = 2;
  else if (align == L"end") m_Align = 3;
  const std::wstring& pack = element.GetValue(L"pack");
  if (pack == L"start") m_Pack = 0;
  else if (pack == L"center") m_Pack = 1;
  else if (pack == L"end") m_Pack = 2;
  if (const wz::core::CSettingsGroup* insets = element.GetChildRef(L"insets")) {
    SetInsets(ReadInsets(*insets));
  }
  for (const auto& child : element.GetChildren()) {
    const std::wstring& name = child->GetId();
    if (name == L"insets") continue;
    if (IsBoxElement(name)) {
      // A nested box gets the same owner, so widgets inside plain boxes, however deep, become
      // children of that one widget. The direction comes from the name first, with a "spacer"
      // starting as a column; the element's own "orient" can still change it.
      auto box = std::make_shared<Box>(nullptr);
      box->m_Horizontal = name == L"hbox";
      box->Load(*child, templates, owner);
      m_Items.push_back(box);
      continue;
    }
    CWidgetPtrT widget;
    try {
      widget = GetWidgetFactory().CreateObject(name);
    } catch (const CWidgetFactory::Exception&) {
      continue;  // not a widget type: skipped
    }
    if (!widget) continue;
    widget->Load(*child, templates);
    // The tree holds the widget's own box, so resizing or placing that item acts on the widget
    // itself.
    if (widget->GetLayoutBox()) m_Items.push_back(widget->GetLayoutBox());
    if (owner) owner->AddWidget(widget);
  }
}

// A minimum only rises: 50 followed by 30 stays 50. The current size is raised with it where it is
// smaller.
void Box::SetMinSize(float w, float h) {
  m_MinSize.X = std::max(w, m_MinSize.X);
  m_MinSize.Y = std::max(h, m_MinSize.Y);
  const Vector<float> size = GetSize();
  const Vector<float> raised(std::max(size.X, m_MinSize.X), std::max(size.Y, m_MinSize.Y));
  if (raised.X != size.X || raised.Y != size.Y) SetSize(raised.X, raised.Y);
}

void Box::SetSize(float w, float h) {
  w = std::max(w, m_MinSize.X);
  h = std::max(h, m_MinSize.Y);
  m_Size = Vector<float>(w, h);
  if (!m_Widget) {
    Arrange();
    return;
  }
  m_Widget->SetSize(w, h);
  // Read back because the widget's SetSize may settle on another size.
  if (m_Widget) m_Size = m_Widget->GetSize();
}

void Box::Fit() {
  // A copy of the list, so the loops and the boxes in it stay valid if a widget called here
  // changes m_Items.
  const std::vector<std::shared_ptr<Box>> items = m_Items;
  for (const auto& item : items) item->Fit();
  float fixed = 0.0f, totalFlex = 0.0f, cross = 0.0f, flexMain = 0.0f;
  bool any = false;
  for (const auto& item : items) {
    if (item->m_Absolute) continue;
    any = true;
    const Vector<float> size = item->GetSize();
    if (item->m_Flex == 0) fixed += Main(size);
    totalFlex += static_cast<float>(item->m_Flex);
    cross = std::max(cross, Cross(size));
  }
  const Vector<float> current = GetSize();
  // With nothing to lay out, a widget's box grows towards the preferred size and does not shrink,
  // while a plain box stays as it is.
  if (!any) {
    if (!m_Widget) return;
    const Vector<float> preferred = m_Widget->GetPreferredSize();
    const float w = std::max(current.X, preferred.X);
    const float h = std::max(current.Y, preferred.Y);
    if (w != current.X || h != current.Y) SetSize(w, h);
    return;
  }
  for (const auto& item : items) {
    if (item->m_Absolute || item->m_Flex == 0) continue;
    // Finds the length at which each flexible item's share covers its size. Sizes 50 and 60 with
    // flex 1 and 3 ask for 50 * 4 / 1 = 200 and 60 * 4 / 3 = 80; the larger wins, and the shares
    // become 50 and 150.
    flexMain = std::max(flexMain, Main(item->GetSize()) * totalFlex / static_cast<float>(item->m_Flex));
  }
  const float main = flexMain + fixed;
  const FloatInsets insets = GetInsets();
  float w = insets.Left + insets.Right + (m_Horizontal ? main : cross);
  float h = insets.Top + insets.Bottom + (m_Horizontal ? cross : main);
  if (m_Widget) {
    const Vector<float> preferred = m_Widget->GetPreferredSize();
    w = std::max(w, preferred.X);
    h = std::max(h, preferred.Y);
  }
  // The current size plays no part here, unlike in the branch without items, so a container can
  // also shrink, though not below its minimum.
  SetSize(w, h);
}

void Box::Arrange() {
  const std::vector<std::shared_ptr<Box>> items = m_Items;
  float fixed = 0.0f, totalFlex = 0.0f;
  for (const auto& item : items) {
    if (item->m_Absolute) continue;
    if (item->m_Flex == 0) fixed += Main(item->GetSize());
    totalFlex += static_cast<float>(item->m_Flex);
  }
  const Vector<float> size = GetSize();
  const FloatInsets insets = GetInsets();
  const Vector<float> free(size.X - insets.Left - insets.Right, size.Y - insets.Top - insets.Bottom);
  for (const auto& item : items) {
    if (item->m_Absolute) continue;
    const Vector<float> current = item->GetSize();
    float main = Main(current);
    float cross = Cross(current);
    if (item->m_Flex == 0) {
      // Fixed items keep their length; only stretch alignment changes them, and only across the
      // direction.
      if (m_Align != 0) continue;
      cross = Cross(free);
    } else {
      // With 300 free, 60 fixed and flex values 1 and 2, the items get 80 and 160. totalFlex
      // cannot be 0 here, since this item's own flex is part of it. SetSize still raises a share
      // that is below the item's minimum.
      main = (Main(free) - fixed) * (static_cast<float>(item->m_Flex) / totalFlex);
      if (m_Align == 0) cross = Cross(free);
    }
    if (m_Horizontal) item->SetSize(main, cross);
    else item->SetSize(cross, main);
  }
}

void Box::Place(float x, float y, bool root) {
  // A widget's contents are placed in its own coordinates, so after moving it the origin restarts
  // at 0. A plain box passes its position on to its items, and the root's widget is not moved.
  if (m_Widget && !root) {
    m_Widget->SetOffset(x, y);
    x = y = 0.0f;
  }
  const std::vector<std::shared_ptr<Box>> items = m_Items;
  Vector<float> sum;
  for (const auto& item : items) {
    if (item->m_Absolute) continue;
    sum = sum + item->GetSize();
  }
  const Vector<float> size = GetSize();
  const FloatInsets insets = GetInsets();
  const Vector<float> free(size.X - insets.Left - insets.Right, size.Y - insets.Top - insets.Bottom);
  Vector<float> cursor(x + insets.Left, y + insets.Top);
  const float packShift = m_Pack == 1 ? 0.5f : m_Pack == 2 ? 1.0f : 0.0f;
  // With 200 free and items summing to 120, centre packing starts 40 in and end packing 80.
  const float mainShift = (Main(free) - Main(sum)) * packShift;
  if (m_Horizontal) cursor.X += mainShift;
  else cursor.Y += mainShift;
  const float alignShift = m_Align == 2 ? 0.5f : m_Align == 3 ? 1.0f : 0.0f;
  for (const auto& item : items) {
    if (item->m_Absolute) continue;
    const Vector<float> itemSize = item->GetSize();
    Vector<float> at = cursor;
    const float crossShift = (Cross(free) - Cross(itemSize)) * alignShift;
    if (m_Horizontal) at.Y += crossShift;
    else at.X += crossShift;
    item->Place(at.X, at.Y, false);
    if (m_Horizontal) cursor.X += itemSize.X;
    else cursor.Y += itemSize.Y;
  }
}

// Searches the whole tree below this box. The pointer is compared but never followed, because the
// erase may already have released the box.
void Box::RemoveItem(const Box* box) {
  m_Items.erase(std::remove_if(m_Items.begin(), m_Items.end(),
                               [box](const std::shared_ptr<Box>& item) { return item.get() == box; }),
                m_Items.end());
  for (const auto& item : m_Items) item->RemoveItem(box);
}

}  // namespace wz::gui
