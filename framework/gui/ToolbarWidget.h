#pragma once
// A panel over a stretched background picture that the user drags around its owner: a press that
// no child takes grabs it, and the grabbed point follows the pointer until the release. Moves and
// releases are seen as broadcasts, so the drag follows the pointer and ends anywhere.
//
// Threads: main thread only.

#include "framework/gui/ImageWidget.h"

namespace wz::gui {

class CToolbarWidget;
typedef boost::intrusive_ptr<CToolbarWidget> CToolbarWidgetPtrT;

class CToolbarWidget : public CWidget {
 public:
  CToolbarWidget();
  ~CToolbarWidget() override;

  // While dragging, the toolbar moves so that the grabbed point is under the pointer.
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // A press no child takes starts a drag (any button) when the toolbar is draggable.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // Moves once more and ends the drag.
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // "draggable" and the background from "back_image"; the toolbar takes the picture's size, then
  // the base keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  void SetDraggable(bool draggable) { m_Draggable = draggable; }
  bool IsDraggable() const { return m_Draggable; }
  bool IsDragging() const { return m_Dragging; }
  const CImageWidgetPtrT& GetBackground() const { return m_Background; }

 private:
  void Follow(const wz::misc::Vector<int>& pos);

  bool m_Draggable = true;
  bool m_Dragging = false;
  wz::misc::Vector<float> m_GrabPoint;
  CImageWidgetPtrT m_Background;
};

}  // namespace wz::gui
