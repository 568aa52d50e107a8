#pragma once
// The push button: four state pictures (normal, over, pressed, disabled) cut side by side from
// one picture, a cross-fade between the two shown ones on the button's own timer, an optional
// caption label whose colour follows the state, sounds by name, and the hand cursor while the
// mouse is over it. The owner receives "overed", "lost_over" and "pressed".
//
// Two states are shown at a time, the fade target (front) over the fade source (back): the
// timer's scale +1 fades the front in over the fade time, -1 fades it out. At rest the pair is
// (normal, over), while pressed (over, pressed). Mouse moves and releases are subscribed to as
// broadcasts: that is how the button learns the pointer left, or was released elsewhere.
//
// Threads: main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"

namespace wz::gui {

class CButtonWidget;
typedef boost::intrusive_ptr<CButtonWidget> CButtonWidgetPtrT;

class CButtonWidget : public CWidget {
 public:
  enum States : int { StateNormal = 0, StateOver = 1, StatePressed = 2, StateDisabled = 3 };

  // Cuts the picture into the state images, adds the label (may be null) and shows the normal
  // state; the size is the label's, widened to one frame of the picture.
  CButtonWidget(const wz::graphics::CImage& image, const CLabelWidgetPtrT& label, const std::wstring& id,
                unsigned layer, unsigned broadcastMask);
  ~CButtonWidget() override;

  // The label's preferred size, at least one frame of the picture.
  wz::misc::Vector<float> GetPreferredSize() const override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // A press with the left button.
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // The look from the "button_template" the element names, then "disabled" and the base keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The cross-fade.
  void DoUpdate() override;
  // The base drawing; the state images without children or effects of their own are drawn
  // straight, as their Draw would draw them (one faded out to alpha 0 not at all).
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // Press feedback: sound, then "pressed" to the owner.
  virtual void OnButtonPressed();

  // The label's text (string-table references resolve); no resize.
  void SetText(const std::wstring& text);
  // Shows at the next state change or fade step.
  void SetLabelColor(int state, const wz::graphics::Color& color);
  const wz::graphics::Color& GetLabelColor(int state) const { return m_LabelColors[Index(state)]; }
  States GetButtonState() const { return m_State; }
  int GetButtonStateInt() const { return static_cast<int>(m_State); }
  void DisableButton(bool disable);
  // Four state images cut from the picture, added hidden; false for a picture without texture.
  bool SetButtonImage(const wz::graphics::CImage& image);
  // Shows the pair (front over back) at full alpha, hides the others; the fade runs backwards.
  void SetState(int front, int back);

  // Milliseconds of the cross-fade; 0 switches at once.
  void SetImageFadeTime(float milliseconds) { m_FadeTime = milliseconds; }
  float GetImageFadeTime() const { return m_FadeTime; }
  const CImageWidgetPtrT& GetStateImage(int state) const { return m_Images[Index(state)]; }
  const CLabelWidgetPtrT& GetLabel() const { return m_Label; }
  int GetFront() const { return m_Front; }
  int GetBack() const { return m_Back; }
  wz::core::CTimer* GetFadeTimer() { return m_FadeTimer.Get(); }

 private:
  static int Index(int state) { return state < 0 || state > 3 ? 0 : state; }
  void SetFadeScale(float k);
  float GetFadeScale() const;
  void SendAction(const wchar_t* action);

  States m_State = StateNormal;
  CImageWidgetPtrT m_Images[4];
  CLabelWidgetPtrT m_Label;
  wz::graphics::Color m_LabelColors[4];
  float m_FadeTime = 0.0f;
  wz::core::CTimerWrapper m_FadeTimer;
  float m_FadeScale = 1.0f;  // the scale while no time manager gives a timer
  int m_Front = 0;
  int m_Back = 1;
  std::wstring m_PressSound;
  std::wstring m_OverSound;
  std::wstring m_DisabledPressSound;
};

}  // namespace wz::gui
