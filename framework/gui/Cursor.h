#pragma once
// The mouse cursor the program shows. It keeps the current shape (pointer, hand or text), the
// mouse position scaled to the source resolution, and a switch for drawn cursors: when the switch
// is off, the shape maps to one of the operating system's cursors; when on, that cursor is hidden
// and the frame's render pass paints the shape's own image under the mouse instead.
//
// On every mouse move the window holder sets the position (which resets the state to the
// pointer), hands the move to the widget tree, where widgets under the mouse choose the hand or
// the text cursor, and then applies the state.

#include <functional>
#include <map>

#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "platform/window/Window.h"

namespace wz::graphics {
class CRenderer;
}

namespace wz::gui {

class CCursor {
 public:
  enum State : int { StatePointer = 0, StateHand = 1, StateText = 2 };
  // The state right after construction: no system cursor and no image belong to it.
  static constexpr int kStateNone = 3;

  // How a system cursor is shown (the window layer's SetSystemCursor unless told otherwise).
  using ShowSystemCursorT = std::function<bool(wz::window::SystemCursor)>;

  // The program's one cursor, made at first use and never destroyed.
  static CCursor& Instance();

  explicit CCursor(ShowSystemCursorT show = wz::window::SetSystemCursor) : m_Show(std::move(show)) {}
  void SetShowSystemCursor(ShowSystemCursorT show) { m_Show = std::move(show); }
  CCursor(const CCursor&) = delete;
  CCursor& operator=(const CCursor&) = delete;

  // Only stores the state; it shows at the next Apply.
  void SetCursor(int state) { m_State = state; }
  int GetCursor() const { return m_State; }
  bool IsCustomCursorsEnabled() const { return m_CustomCursors; }
  // Switching on builds the images "gui_cursors_pointer", "gui_cursors_hand" and "gui_cursors_text"
  // of the resource manager, each centred on the mouse position.
  void EnableCustomCursors(bool on);
  // Sets the position and resets the state to the pointer.
  void SetPosition(int x, int y);
  const wz::misc::Vector<int>& GetPosition() const { return m_Position; }
  // Shows the state's cursor: its image (the system cursor hidden) with custom cursors on, its
  // system cursor otherwise.
  void Apply();
  // Draws the current image at the position when custom cursors are on.
  void Draw(wz::graphics::CRenderer* renderer) const;
  // The image Apply chose; null with custom cursors off or without an image for the state.
  const wz::graphics::CImage* GetCurrentImage() const { return m_CurrentImage; }

 private:
  int m_State = kStateNone;
  const wz::graphics::CImage* m_CurrentImage = nullptr;
  bool m_CustomCursors = false;
  std::map<int, wz::graphics::CImage> m_Images;
  wz::misc::Vector<int> m_Position;
  ShowSystemCursorT m_Show;
};

}  // namespace wz::gui
