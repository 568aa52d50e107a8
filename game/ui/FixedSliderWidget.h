#pragma once
// Stepped horizontal slider (small integer range) shown as a left-to-right fill bar. The
// pointer's place along the whole width maps to a step; a click sets it, and while the pointer
// hovers the slider previews the change: the steps a click would remove as a faded fill, the steps
// it would add in the blink picture. It sends "value_changed" to its owner. Its three pictures
// (back, fill, blink) are hidden children that the slider draws itself.
//
// Threads: main thread only.

#include <string>

#include "framework/graphics/Image.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/Widget.h"

namespace q5 {

class CFixedSliderWidget;
typedef boost::intrusive_ptr<CFixedSliderWidget> CFixedSliderWidgetPtrT;

class CFixedSliderWidget : public wz::gui::CWidget {
 public:
  // Asks for mouse moves and releases as broadcasts, whatever the mask.
  CFixedSliderWidget(const wz::graphics::CImage& back, const wz::graphics::CImage& fill,
                     const wz::graphics::CImage& blink, const std::wstring& id, unsigned layer, unsigned broadcastMask);
  ~CFixedSliderWidget() override;

  // Keeps the width; the height is always the preferred one.
  void SetSize(float width, float height) override;
  // The back picture's texture size.
  wz::misc::Vector<float> GetPreferredSize() const override;
  // While editable: the hover step inside (0, width] x (0, height], else no hover.
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // While editable: any button inside [0, width) x [0, height) sets the step under the pointer.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // The range and pictures of its "fixed_slider_template", then the element's keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // Sends "value_changed" to the owner.
  virtual void OnValueChanged();

  // Clamped into [minimum, maximum]; with `notify` the owner hears of it even when unchanged.
  void SetValue(int value, bool notify);
  int GetValue() const { return m_Value; }
  int GetMinValue() const { return m_MinValue; }
  int GetMaxValue() const { return m_MaxValue; }
  int GetHoverValue() const { return m_HoverValue; }
  bool IsEditable() const { return m_Editable; }
  // The step under a point x pixels from the left edge.
  int StepAt(float x) const;

  const wz::gui::CImageWidgetPtrT& GetBackImage() const { return m_Back; }
  const wz::gui::CImageWidgetPtrT& GetFillImage() const { return m_Fill; }
  const wz::gui::CImageWidgetPtrT& GetBlinkImage() const { return m_Blink; }

 private:
  // Anchored to every side and hidden: the slider draws it.
  void AdoptPicture(const wz::gui::CImageWidgetPtrT& picture);
  // The x of a step's edge for the width `width`.
  float EdgeOf(long long step, float width) const;

  int m_Value = 2;
  int m_MaxValue = 1;
  int m_MinValue = 0;
  int m_HoverValue = -1;
  bool m_Editable = false;
  wz::gui::CImageWidgetPtrT m_Back;
  wz::gui::CImageWidgetPtrT m_Fill;
  wz::gui::CImageWidgetPtrT m_Blink;
};

}  // namespace q5
