#pragma once
// The horizontal slider: a thumb on a track picture, moving between the widget's left and right
// insets, its place a value in [0, 1]. A press on the track moves the thumb there, a
// press on the thumb holds it and the pointer then drags it; changes by the mouse are sent to the
// owner as "value_changed". The slider asks for mouse moves and releases as broadcasts, so a drag
// goes on outside it. Its height is always the pictures' height.
//
// Threads: main thread only.

#include <string>

#include "framework/gui/ImageWidget.h"

namespace wz::gui {

class CSliderWidget;
typedef boost::intrusive_ptr<CSliderWidget> CSliderWidgetPtrT;

class CSliderWidget : public CWidget {
 public:
  CSliderWidget(const wz::graphics::CImage& track, const wz::graphics::CImage& thumb, const std::wstring& id,
                unsigned layer, unsigned broadcastMask);
  ~CSliderWidget() override;

  // The given width and the preferred height; then the thumb is placed.
  void SetSize(float width, float height) override;
  // The track picture's width, the taller picture's height.
  wz::misc::Vector<float> GetPreferredSize() const override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // The look from the "slider_template" the element names, then "value" and the base keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // Sends "value_changed" to the owner.
  virtual void OnValueChanged();

  // Clamped into [0, 1]; with notify, "value_changed" is sent even when the value does not change.
  void SetValue(float value, bool notify);
  float GetValue() const { return m_Value; }
  // The value that puts the thumb's centre under x (0 when the thumb cannot travel), with notice.
  void SetValueFromX(float x);
  // How far the thumb's left edge can travel.
  float GetTravel() const;
  bool IsDragging() const { return m_Dragging; }

  const CImageWidgetPtrT& GetThumb() const { return m_Thumb; }
  const CImageWidgetPtrT& GetTrack() const { return m_Track; }

 private:
  void PlaceThumb();
  // Flags, anchors and vertical places of a new track and thumb.
  void SetUpPictures();

  float m_Value = 0.0f;
  CImageWidgetPtrT m_Thumb;
  CImageWidgetPtrT m_Track;
  bool m_Dragging = false;
  std::wstring m_Sound;
};

}  // namespace wz::gui
