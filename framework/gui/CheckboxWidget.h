#pragma once
// The check box: a box picture, a check mark centred on it and a text label next to it. Pressing
// any part of the widget flips the check immediately, plays its sounds and sends "check_changed" to
// the owner. A third "unspecified" state, drawn with grey images, stands for a mixed selection in
// the editors; pressing it makes the box checked. With a check time the mark fades
// in and out on the check box's own timer.
//
// Threads: main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"

namespace wz::gui {

class CCheckboxWidget;
typedef boost::intrusive_ptr<CCheckboxWidget> CCheckboxWidgetPtrT;

class CCheckboxWidget : public CWidget {
 public:
  enum TextLocation : int { TextLocationLeft = 0, TextLocationRight = 1 };
  enum CheckState : int { StateUnchecked = 0, StateChecked = 1, StateUnspecified = 2 };

  CCheckboxWidget(const wz::graphics::CImage& box, const wz::graphics::CImage& check, const wz::graphics::CFont* font,
                  const std::wstring& text, const std::wstring& id, unsigned layer, unsigned broadcastMask);
  ~CCheckboxWidget() override;

  // Box width plus label width, box height; (0, 0) without a box picture. The indent is not counted.
  wz::misc::Vector<float> GetPreferredSize() const override;
  // "overed" on entering, "lost_over" on leaving.
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // Any button toggles.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // The look from the "checkbox_template" the element names, then "text", "checked" and the base keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The mark's fade.
  void DoUpdate() override;
  // A disabled box gets no DoUpdate: its mark ends its fade at once.
  void OnDisabledChanged(bool disabled) override;
  // Sends "check_changed" to the owner.
  virtual void OnCheckChanged();

  // With notify, "check_changed" is sent even when the state does not change.
  void Check(bool checked, bool notify);
  // True only in the checked state.
  bool IsChecked() const { return m_State == StateChecked; }
  int GetCheckState() const { return m_State; }
  // Shows the gray pictures; sends nothing.
  void SetUnspecifiedState();

  void SetText(const std::wstring& text);
  // Only TextLocationLeft and TextLocationRight are taken.
  void SetTextLocation(int location);
  int GetTextLocation() const { return m_TextLocation; }
  void SetIndent(float indent);
  float GetIndent() const { return m_Indent; }
  // Milliseconds of the mark's fade; 0 switches at once. The first non-zero time, set here or
  // loaded, starts the fade timer, so that the mark of a box given its time after loading still
  // shows.
  void SetCheckTime(float milliseconds);
  float GetCheckTime() const { return m_CheckTime; }

  const CImageWidgetPtrT& GetBox() const { return m_Box; }
  const CImageWidgetPtrT& GetCheckMark() const { return m_Check; }
  const CImageWidgetPtrT& GetGrayBox() const { return m_GrayBox; }
  const CImageWidgetPtrT& GetGrayCheckMark() const { return m_GrayCheck; }
  const CLabelWidgetPtrT& GetLabel() const { return m_Label; }
  wz::core::CTimer* GetCheckTimer() { return m_CheckTimer.Get(); }

 private:
  void LayOut();
  void SetCheckScale(float k);
  // The mark at the end of its fade (shown or gone).
  void EndFade();
  void SendAction(const wchar_t* action);
  // Lifts the construction pause of the fade timer, once, when a check time is set.
  void ReleaseTimerOnce();

  int m_Hover = 0;
  int m_State = StateUnchecked;
  CImageWidgetPtrT m_Box;
  CImageWidgetPtrT m_Check;
  CImageWidgetPtrT m_GrayBox;
  CImageWidgetPtrT m_GrayCheck;
  CLabelWidgetPtrT m_Label;
  int m_TextLocation = TextLocationRight;
  float m_Indent = 0.0f;
  std::wstring m_CheckSound;
  std::wstring m_CheckedSound;
  std::wstring m_UncheckedSound;
  wz::core::CTimerWrapper m_CheckTimer;
  float m_CheckScale = -1.0f;  // the scale while no time manager gives a timer
  float m_CheckTime = 0.0f;
  bool m_TimerReleased = false;
};

}  // namespace wz::gui
