#pragma once
// A panel of the level editor's window ("le_panel_widget": the lists and tool buttons) with a
// background picture stretched over it as a box, which the user drags around with any mouse
// button. Its size is the size of the picture named by "back_image" (an empty picture without
// one); "dragable"="false" (spelled so in the layouts) pins it, and a press that no child takes
// is then still swallowed. A press that a child takes (a button) starts no drag. Moves and
// releases reach the panel even away from it (broadcast), so a fast drag never loses it; the
// grabbed spot stays under the pointer.
//
// Main thread only.

#include "framework/core/Vector.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/Widget.h"

namespace q5::le {

class CPanelWidget;
typedef boost::intrusive_ptr<CPanelWidget> CPanelWidgetPtrT;

class CPanelWidget : public wz::gui::CWidget {
 public:
  // Empty id, layer 0, mouse moves and releases broadcast to it.
  CPanelWidget();
  ~CPanelWidget() override;

  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // A new background from "back_image" (the old one removed), the panel sized to it, "dragable"
  // when present, then the widget's own attributes and children.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  bool IsDragable() const { return m_Dragable; }
  bool IsDragging() const { return m_Dragging; }
  const wz::gui::CImageWidgetPtrT& GetBackImage() const { return m_BackImage; }

 private:
  // Moves the panel so that the grabbed spot comes under pos (panel coordinates).
  void FollowPointer(const wz::misc::Vector<int>& pos);

  bool m_Dragable = true;
  bool m_Dragging = false;
  wz::misc::Vector<float> m_GrabPoint;
  wz::gui::CImageWidgetPtrT m_BackImage;
};

}  // namespace q5::le
