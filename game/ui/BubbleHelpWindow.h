#pragma once
// The hint window shown beside something new in play (the first bonus of a kind, the first gem):
// made, it pauses the game through the innermost modal window when that window can pause; loaded,
// it lays itself out and cannot be dragged; its OK button ("ok_button" or "ok"), Enter or Escape
// close it (dead flag) and resume the game. Its placement beside the object and its arrow belong
// to the game window's play loop.
//
// Main thread only.

#include <string>

#include "framework/core/Vector.h"
#include "framework/gui/Window.h"

namespace q5 {

// What a window that runs the game offers the bubble help (the game window implements it).
class IGamePause {
 public:
  virtual void PauseGame(bool pause) = 0;

 protected:
  ~IGamePause() = default;
};

class CBubbleHelpWindow : public wz::gui::CWindow {
 public:
  // The object's centre and size on the screen.
  CBubbleHelpWindow(float x, float y, float width, float height);

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;

  const wz::misc::Vector<float>& GetTarget() const { return m_Target; }
  const wz::misc::Vector<float>& GetTargetSize() const { return m_TargetSize; }

 private:
  // Not held: the bubble is that window's child, and a counted reference would keep both alive.
  wz::gui::CBaseWindow* m_PausedWindow = nullptr;
  wz::misc::Vector<float> m_Target;
  wz::misc::Vector<float> m_TargetSize;
};

// The first-sight hint of a falling bonus (the profile rule applies and records the id): a bubble
// for the object at the position (plus the level widget's offset in the innermost modal window),
// filled by the Lua function "help_window.fill_bonus_info_window" on the host "main" and added to
// that window. No modal window, or no window returned: nothing is shown.
void ShowBonusBubbleHelp(const std::wstring& id, const wz::misc::Vector<float>& position,
                         const wz::misc::Vector<float>& size);
// The first-gem hint ("first_gem"): the window "q5_gem_info_window" of "GUI", its label
// "bonus_info_label" with the first "%i" replaced by `gemsForLife`.
void ShowGemBubbleHelp(const wz::misc::Vector<float>& position, const wz::misc::Vector<float>& size,
                       const std::wstring& gemsForLife);

}  // namespace q5
