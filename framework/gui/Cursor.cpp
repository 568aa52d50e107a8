/*
 * Turns the stored shape into a system cursor or a drawn image. SetPosition and SetCursor only
 * store values, Apply makes the choice, and Draw paints whatever image the last Apply chose. That
 * image is a pointer into the map of images, so rebuilding the map has to drop it first.
 */
#include "framework/gui/Cursor.h"

#include "framework/graphics/Renderer.h"

namespace wz::gui {

namespace {

// Indexed by CCursor::State, so the order must follow the enum.
const wchar_t* const kCursorTextures[] = {L"gui_cursors_pointer", L"gui_cursors_hand", L"gui_cursors_text"};

}  // namespace

CCursor& CCursor::Instance() {
  static CCursor* const cursor = new CCursor();
  return *cursor;
}

void CCursor::EnableCustomCursors(bool on) {
  m_CustomCursors = on;
  if (on) {
    // Stays null until the next Apply, so Draw paints nothing in between.
    m_CurrentImage = nullptr;
    m_Images.clear();
    for (int state = StatePointer; state <= StateText; ++state) {
      wz::graphics::CImage& image = m_Images[state];
      image.SetTexture(kCursorTextures[state], true);
      const wz::misc::Rect<int>& source = image.GetSourceRect();
      // A 32 by 32 picture is shifted by -16, -16, which puts its middle on the mouse.
      image.SetTransformationMatrix(wz::misc::MatrixTranslation(-static_cast<float>(source.Width) / 2.0f,
                                                                -static_cast<float>(source.Height) / 2.0f));
    }
  }
  SetCursor(m_State);
}

void CCursor::SetPosition(int x, int y) {
  m_Position = wz::misc::Vector<int>(x, y);
  m_State = StatePointer;
}

void CCursor::Apply() {
  if (m_CustomCursors) {
    m_Show(wz::window::SystemCursor::None);
    const auto it = m_Images.find(m_State);
    // For a state without a texture nothing is drawn, and the system cursor stays hidden.
    m_CurrentImage = (it != m_Images.end() && it->second.GetTexture()) ? &it->second : nullptr;
    return;
  }
  m_CurrentImage = nullptr;
  switch (m_State) {
    case StatePointer:
      m_Show(wz::window::SystemCursor::Arrow);
      break;
    case StateHand:
      m_Show(wz::window::SystemCursor::Hand);
      break;
    case StateText:
      m_Show(wz::window::SystemCursor::IBeam);
      break;
    default:
      break;  // no cursor belongs to any other state
  }
}

void CCursor::Draw(wz::graphics::CRenderer* renderer) const {
  if (!renderer || !m_CustomCursors || !m_CurrentImage) return;
  m_CurrentImage->Draw(renderer, wz::misc::Rect<float>(static_cast<float>(m_Position.X),
                                                       static_cast<float>(m_Position.Y), 0.0f, 0.0f));
}

}  // namespace wz::gui
