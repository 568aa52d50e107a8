#pragma once
// The scroll bar of lists, tables, trees and multi-line edits: a track picture between two arrow
// buttons, with a thumb button whose length is one page of a range that runs from 0 to the max
// value. Dragging the thumb, pressing the track (a page), releasing an arrow (a step) and the
// mouse wheel all move the value; the owner hears "value_changed" after each change. The bar
// asks for mouse moves and releases as broadcasts, so a drag goes on outside it. The buttons'
// own actions ("overed", "lost_over", "pressed") climb to the owner as well.
//
// Threads: main thread only.

#include <string>

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/ImageWidget.h"

namespace wz::gui {

class CScrollWidget;
typedef boost::intrusive_ptr<CScrollWidget> CScrollWidgetPtrT;

class CScrollWidget : public CWidget {
 public:
  CScrollWidget(const wz::graphics::CImage& track, const wz::graphics::CImage& thumb, const wz::graphics::CImage& up,
                const wz::graphics::CImage& down, bool vertical, const std::wstring& id, unsigned layer,
                unsigned broadcastMask);
  ~CScrollWidget() override;

  // Only the length along the bar's axis changes once the cross size is set (non-zero); the thumb
  // is refitted to the new track.
  void SetSize(float width, float height) override;
  // The arrows and the thumb at their preferred sizes beside the track picture.
  wz::misc::Vector<float> GetPreferredSize() const override;
  // Drags the thumb while it is pressed.
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // A press on the thumb starts a drag; one on the track moves a page towards the pointer.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // A release of an arrow steps once.
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // A positive delta scrolls towards 0.
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // The look from the "scroll_template" the element names, then the element's range keys and the
  // base keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // Sends "value_changed" to the owner.
  virtual void OnValueChanged();

  // Clamped into [0, max value - page size]; "value_changed" is sent even when it does not change.
  void SetValue(float value);
  float GetValue() const { return m_Value; }
  // At least 1; the value keeps its relative place and the page shrinks to the max. No notice.
  void SetMaxValue(float max);
  float GetMaxValue() const { return m_MaxValue; }
  // Within [1, max value]; the value is not re-clamped and no notice is sent.
  void SetPageSize(float page);
  float GetPageSize() const { return m_PageSize; }
  // The change of one arrow click.
  void SetStep(float step) { m_Step = step; }
  float GetStep() const { return m_Step; }
  // The change of one wheel unit.
  void SetWheelFactor(float factor) { m_WheelFactor = factor; }
  float GetWheelFactor() const { return m_WheelFactor; }
  bool IsVertical() const { return m_Vertical; }

  const CButtonWidgetPtrT& GetThumb() const { return m_Thumb; }
  const CButtonWidgetPtrT& GetUpArrow() const { return m_Up; }
  const CButtonWidgetPtrT& GetDownArrow() const { return m_Down; }
  const CImageWidgetPtrT& GetTrack() const { return m_Track; }

 private:
  // Places the parts for the bar's size W x H.
  void LayOut(float width, float height);
  // Sizes and places the thumb for the page, max value and value.
  void PlaceThumb();
  float Along(const wz::misc::Vector<float>& v) const { return m_Vertical ? v.Y : v.X; }
  float TrackLength() const { return m_Track ? Along(m_Track->GetSize()) : 0.0f; }
  float TrackStart() const { return m_Track ? Along(m_Track->GetOffset()) : 0.0f; }

  CButtonWidgetPtrT m_Thumb;
  CButtonWidgetPtrT m_Up;
  CButtonWidgetPtrT m_Down;
  CImageWidgetPtrT m_Track;
  float m_GrabOffset = 0.0f;
  float m_Value = 0.0f;
  float m_MaxValue = 1.0f;
  float m_PageSize = 1.0f;
  float m_Step = 1.0f;
  float m_WheelFactor = 1.0f;
  bool m_Vertical;
  std::wstring m_DragSound;
  std::wstring m_ArrowSound;
  std::wstring m_PageSound;
};

}  // namespace wz::gui
