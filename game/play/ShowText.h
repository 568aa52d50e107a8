#pragma once
// A timed caption over one label: it waits, fades the label in (with the "text_appear" sound of
// the constants, once per showing), holds it, fades it out and hides it. Its clock is an unnamed
// child of the timer "game", so a paused game holds the caption where it is. Without a label it
// keeps its states and timing and shows nothing.
//
// Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/base/Color.h"
#include "framework/core/RefCountedObj.h"

namespace wz::core {
class CSettingsGroup;
class CTimer;
}  // namespace wz::core
namespace wz::gui {
class CLabelWidget;
}

namespace q5 {

class CShowText : public wz::misc::CRefCountedObj {
 public:
  enum State : int { StateHidden = 0, StateWaiting = 1, StateFadingIn = 2, StateShown = 3, StateFadingOut = 4 };

  // The label may be null; its colour at this moment is the one each new alpha goes onto.
  explicit CShowText(wz::gui::CLabelWidget* label);
  ~CShowText() override;
  CShowText(const CShowText&) = delete;
  CShowText& operator=(const CShowText&) = delete;

  // "before_show_text", "go_to_visible", "show_time", "go_to_hide" (ms) of the element, for the
  // states 1 to 4; absent keys keep their duration.
  void Load(const wz::core::CSettingsGroup& element);
  void SetText(const std::wstring& text);
  const std::wstring& GetText() const { return m_Text; }
  // From the wait (state 1), with the label shown at alpha 0.
  void Show();
  // Fully shown at once (state 3).
  void ShowNow();
  // Hidden (state 0).
  void Hide();
  // One frame: alpha of the state, then the step to the next state once the state's time is over.
  void Update();
  // The stored colour with this alpha on the label.
  void ApplyAlpha(float alpha);

  int GetState() const { return m_State; }
  float GetDuration(int state) const { return state >= 0 && state < 5 ? m_Durations[state] : 0.0f; }
  unsigned GetAppearSound() const { return m_AppearSound; }

 private:
  float ClockTime() const;
  void ResetClock();

  int m_State = StateHidden;
  float m_Durations[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::wstring m_Text;
  wz::gui::CLabelWidget* m_Label;
  wz::core::CTimer* m_Clock = nullptr;
  wz::graphics::Color m_Color;
  unsigned m_AppearSound = 0;
};

typedef boost::intrusive_ptr<CShowText> CShowTextPtrT;

}  // namespace q5
