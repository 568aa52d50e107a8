#pragma once
// Time line strip of the background editor: a "mm:ss:hh" scale, the key points of one animated
// object with the segments between them, a current-time thumb, an optional scroll bar and a close
// button. The background canvas owns it, feeds it key times, flags animated segments and listens
// for "value_changed", "key_point_selected", "animation_selected", "key_point_changed" and
// "timeline_hide". Times are seconds; it has no notion of background objects.
//
// Geometry: with S the scale's offset (10, 0), g the label margin, o the time offset, s the
// seconds per step line and p the pixels per step line, a time t stands at
// X(t) = S.x + g + (t - o) * p / s in the time line's coordinates. The scale's drawer spaces its
// ticks by W / ((W / p + 1) * s) pixels per second instead.
//
// Key points and segments are records in lists whose elements never move; a segment refers to
// its two key points. Their image widgets are not children: the time line places and draws them
// itself, clipped to the scale, key points over segments. A key point drag holds the key point's
// serial number, not the record, so a drag outlives Clear without dangling and ends on the next
// move. Damaged numbers from data are kept finite: the length is within [0, kMaxLength], the
// scale within [0.1, 60], and NaN leaves a field as it was.
//
// Registered with the widget factory as "timeline_widget" (library linked whole). It always asks
// for mouse moves and releases as broadcasts so that drags go on outside it.
//
// Threads: main thread only.

#include <list>
#include <string>

#include "framework/graphics/Image.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/ScrollWidget.h"

namespace wz::graphics {
class CFont;
}

namespace q5::bge {

class CTimeLineWidget;
typedef boost::intrusive_ptr<CTimeLineWidget> CTimeLineWidgetPtrT;

class CTimeLineWidget : public wz::gui::CWidget {
 public:
  // The longest time line a layout or an owner may ask for, in seconds (1000 hours).
  static constexpr float kMaxLength = 3600000.0f;

  struct KeyPoint {
    wz::gui::CImageWidgetPtrT widget;
    float time = 0.0f;
    bool selected = false;
    unsigned serial = 0;  // what a drag holds on to
  };
  struct AnimationSegment {
    wz::gui::CImageWidgetPtrT widget;
    KeyPoint* start = nullptr;
    KeyPoint* end = nullptr;
    bool selected = false;
    bool animated = false;
  };

  // The time scale: a picture with the view's fields and a drawer child that draws the ticks and
  // the labels over it. Each setter keeps its field's range; a refused value changes nothing.
  class CScaleWidget : public wz::gui::CImageWidget {
   public:
    class CScaleDrawer : public wz::gui::CWidget {
     public:
      explicit CScaleDrawer(const CScaleWidget& scale);
      ~CScaleDrawer() override;
      void DoDraw(wz::graphics::CRenderer& renderer) override;

     private:
      const CScaleWidget& m_Scale;
    };
    typedef boost::intrusive_ptr<CScaleDrawer> CScaleDrawerPtrT;

    // With a font, the label margin becomes half the width of "00:00:00" in it.
    CScaleWidget(const wz::graphics::CImage& image, const wz::graphics::CFont* font, const std::wstring& id,
                 unsigned layer, unsigned broadcastMask);
    ~CScaleWidget() override;
    // Also resizes the drawer.
    void SetSize(float width, float height) override;

    // Clamped to [0.1, 60]; NaN is refused.
    void SetScale(float scale);
    // Refused outside [0, length].
    void SetTimeOffset(float offset);
    // Within [0, kMaxLength]; NaN counts as 0.
    void SetLength(float length);
    // Refused outside [0, length].
    void SetValue(float value);
    // Refused below 1 or above the width less the label margin.
    void SetStepLine(int stepLine);

    float GetScale() const { return m_Scale; }
    float GetTimeOffset() const { return m_TimeOffset; }
    float GetLength() const { return m_Length; }
    float GetValue() const { return m_Value; }
    int GetStepLine() const { return m_StepLine; }
    const wz::graphics::CFont* GetFont() const { return m_Font; }
    const CScaleDrawerPtrT& GetDrawer() const { return m_Drawer; }

    // Half the width of "00:00:00" in the font of the last scale built with one; 0 before.
    static float GetLabelMargin();

   private:
    float m_Scale = 1.0f;
    float m_TimeOffset = 0.0f;
    float m_Length = 60.0f;
    float m_Value = 0.0f;
    int m_StepLine = 5;
    const wz::graphics::CFont* m_Font;
    CScaleDrawerPtrT m_Drawer;
  };
  typedef boost::intrusive_ptr<CScaleWidget> CScaleWidgetPtrT;

  CTimeLineWidget(const wz::graphics::CImage& background, const wz::graphics::CImage& scale,
                  const wz::graphics::CImage& thumb, const wz::graphics::CImage& closeButton,
                  const std::wstring& keyPointImageId, const std::wstring& animationImageId,
                  const wz::gui::CScrollWidgetPtrT& scrollBar, const std::wstring& id, unsigned layer,
                  unsigned broadcastMask);
  ~CTimeLineWidget() override;

  // "value_changed" from the scroll bar moves the view; "pressed" from the close button hides
  // the time line and sends "timeline_hide". Nothing else is passed on.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // Zooms out on a negative delta, in on a positive one; always handled, never passed on.
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // Builds the parts from the "timeline_template" the element names, then the element's
  // "width", "length", "value", "scale", "time_offset" and "step_line", then the common keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // Places every segment between its key points.
  void DoUpdate() override;

  // Refuses (false, no change) if some key point already lies in [t - 0.001, t].
  bool AddKeyPoint(float t);
  bool AddKeyPointAtPos(float d);
  void Clear();
  void Reset();
  void SelectKeyPointAt(float t);
  void SelectAnimationAt(float t);
  void MarkAnimationAt(float t);
  int GetSelectedKeyPointIndex() const;
  float GetSelectedKeyPointTime() const;
  void SetSelectedKeyPointTime(float t);
  float GetSelectedAnimationTime() const;

  void SetValue(float t);
  void SetValueAtPos(float d);
  void SetScale(float s);
  void SetTimeOffset(float o);
  void SetLength(float l);
  void ZoomOut();
  void ZoomIn();
  float GetValue() const { return m_Scale->GetValue(); }
  float GetScale() const { return m_Scale->GetScale(); }
  float GetTimeOffset() const { return m_Scale->GetTimeOffset(); }
  float GetLength() const { return m_Scale->GetLength(); }
  int GetStepLine() const { return m_Scale->GetStepLine(); }

  void UpdateThumb();
  void UpdateKeyPoints();
  void UpdateScrollBar();

  // "mm:ss:hh"; the minutes are not wrapped (6000 s is "100:00:00").
  static std::wstring FormatTime(float t);

  // X(t) in the time line's coordinates.
  float TimeToX(float t) const;

  const std::list<KeyPoint>& GetKeyPoints() const { return m_KeyPoints; }
  const std::list<AnimationSegment>& GetSegments() const { return m_Segments; }
  const CScaleWidgetPtrT& GetScaleWidget() const { return m_Scale; }
  const wz::gui::CImageWidgetPtrT& GetThumb() const { return m_Thumb; }
  const wz::gui::CImageWidgetPtrT& GetBackground() const { return m_Background; }
  const wz::gui::CButtonWidgetPtrT& GetCloseButton() const { return m_CloseButton; }
  const wz::gui::CScrollWidgetPtrT& GetScrollBar() const { return m_ScrollBar; }
  bool IsThumbDragged() const { return m_ThumbDrag; }
  bool IsKeyPointDragged() const { return m_DraggedKeyPoint != 0; }
  bool IsStripDragged() const { return m_StripDrag; }

 protected:
  // Called after the view changed (scale, time offset, length, scroll bar).
  virtual void OnViewChanged() {}

 private:
  // Sizes the strip, the background and the scale (at least minWidth wide).
  void LayOut(float minWidth);
  // Places thumb, close button and scroll bar, adds the parts as children and places the rest.
  void Attach();
  void Send(const wchar_t* action);
  void UpdateSegment(AnimationSegment& segment);
  void ClearKeyPointSelection();
  void ClearSegmentSelection();
  static void ShowFrame(wz::gui::CImageWidget& widget, int frame);
  float PosToTime(float d) const;
  KeyPoint* FindKeyPoint(unsigned serial);
  void ScrollToOffset();

  wz::gui::CImageWidgetPtrT m_Background;
  CScaleWidgetPtrT m_Scale;
  wz::gui::CImageWidgetPtrT m_Thumb;
  wz::gui::CButtonWidgetPtrT m_CloseButton;
  std::wstring m_KeyPointImageId;
  std::wstring m_AnimationImageId;
  std::list<KeyPoint> m_KeyPoints;
  std::list<AnimationSegment> m_Segments;
  wz::gui::CScrollWidgetPtrT m_ScrollBar;
  bool m_ThumbDrag = false;
  unsigned m_DraggedKeyPoint = 0;  // serial of the dragged key point, 0 when none
  KeyPoint* m_SelectedKeyPoint = nullptr;
  AnimationSegment* m_SelectedSegment = nullptr;
  bool m_StripDrag = false;
  wz::misc::Vector<float> m_GrabPoint;
  unsigned m_NextSerial = 1;
};

}  // namespace q5::bge
