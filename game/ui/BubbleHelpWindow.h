#pragma once
// Hint bubble that points at a novelty in play (first bonus of a kind, first gem, first life
// bought with gems). Creating it pauses the game through the innermost modal window
// when that window can pause; loaded, it places itself diagonally beside the object on the side
// that faces the middle of the screen, with an arrow in its corner nearest the object, and cannot
// be dragged; its OK button ("ok_button" or "ok"), Enter or Escape close it (dead flag, arrow
// hidden) and resume the game, once however often it is closed.
//
// Its look: the window element it is loaded from (content, background, OK button) and the
// constants "bubble_help": "arrow_image", "arrow_bonus_size" (the gap between the arrow and the
// object), "window_arrow_size" (the gap between the window and the arrow).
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

  ~CBubbleHelpWindow() override;

  // The window's own keys and layout, then the arrow and the placement; not draggable.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // Moves the window; the arrow stays where it is on the screen.
  void SetOffset(float x, float y) override;
  // Closes on "pressed" of "ok_button" or "ok", "key_down_enter" and "key_down_escape"; nothing
  // else, and nothing reaches the window's script table.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;

  const wz::misc::Vector<float>& GetTarget() const { return m_Target; }
  const wz::misc::Vector<float>& GetTargetSize() const { return m_TargetSize; }
  // Null until loaded.
  wz::gui::CImageWidget* GetArrow() const { return m_Arrow.get(); }

 private:
  void Place(float arrowGap, float windowGap);

  wz::gui::CImageWidgetPtrT m_Arrow;
  // Not held: the bubble is that window's child, and a counted reference would keep both alive.
  wz::gui::CBaseWindow* m_PausedWindow = nullptr;
  // Whether this bubble still holds a pause of that window: a second close must not take away a
  // pause someone else (the game menu) holds.
  bool m_HoldsPause = false;
  wz::misc::Vector<float> m_Target;
  wz::misc::Vector<float> m_TargetSize;
};

// The first-sight hint of a falling bonus (the profile rule applies and records the id): a bubble
// for the object at the position (plus the level widget's offset in the innermost modal window),
// filled by the Lua function "help_window.fill_bonus_info_window" on the host "main" and added to
// that window. No modal window, or no window returned: nothing is shown, and the bubble that is
// not shown gives back the pause it took.
void ShowBonusBubbleHelp(const std::wstring& id, const wz::misc::Vector<float>& position,
                         const wz::misc::Vector<float>& size);
// The first-gem hint ("first_gem"): the window "q5_gem_info_window" of "GUI", its label
// "bonus_info_label" with the first "%i" replaced by `gemsForLife`.
void ShowGemBubbleHelp(const wz::misc::Vector<float>& position, const wz::misc::Vector<float>& size,
                       const std::wstring& gemsForLife);

}  // namespace q5
