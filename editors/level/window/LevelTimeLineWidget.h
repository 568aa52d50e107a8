#pragma once
// The level editor's key-frame time line: the framework's time line (framework/anim) in its
// editor variant. Frame 0 sits at the fixed scale offset of 10 pixels whatever the element says;
// there is no draggable flag (a press on the background always drags the widget when it has an
// owner, and the press is always taken) and no "scale_offset" or "draggable" attribute.
//
// The owner hears "value_changed" (sender: the time line), "selected" (sender: the pressed key
// point or animation; a key-point press sets the current frame first), "key_point_changed"
// (sender: the key point; with Control once per follower moved, the dragged one first) and
// "timeline_close". A release sends nothing. Selecting anything deselects every key point and
// animation of every bar, but a bar keeps its selected key point (the one it drags) until that
// key point is removed or the bar is cleared.
//
// The main window builds it (empty id, no frames, 10 fps, 5 pixels per frame) and then
// loads it from its XML element; the widget factory does not know it. Main thread only.

#include <string>

#include "framework/anim/TimeLineWidget.h"

namespace q5::le {

using CThumbWidget = wz::gui::CThumbWidget;

class CTimeLineWidget : public wz::gui::CTimeLineWidget {
 public:
  CTimeLineWidget(const std::wstring& id, int totalFrames, int framesPerSecond, float stepLine)
      : wz::gui::CTimeLineWidget(id, totalFrames, framesPerSecond, stepLine, true) {}

 private:
  // Not part of the editor's time line.
  using wz::gui::CTimeLineWidget::GetSelectedAnimation;
  using wz::gui::CTimeLineWidget::GetSelectedKeyPoint;
  using wz::gui::CTimeLineWidget::IsDraggable;
  using wz::gui::CTimeLineWidget::SetDraggable;
  using wz::gui::CTimeLineWidget::TimeToFrame;
};

typedef boost::intrusive_ptr<CTimeLineWidget> CTimeLineWidgetPtrT;

}  // namespace q5::le
