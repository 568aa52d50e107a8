/*
 * Feeds the widget tree from two directions: a frame pass switches, updates and draws the main
 * window, while window messages become input calls on that same window. A mouse message has its
 * client point turned into virtual-screen units through the stored viewport and is then offered in
 * two rounds; a key message goes straight to the window in one call. Button messages also keep a
 * shared count that decides when the host window holds the mouse capture. A new main window takes
 * effect only in Update, so input arriving before then still reaches the old one.
 */
#include "framework/app/WindowHolder.h"

#include "framework/gui/Cursor.h"
#include "platform/window/Messages.h"

namespace wz::core {

namespace {

using wz::misc::Vector;
namespace win = wz::window;

}  // namespace

wz::window::WindowHandle CWindowHolder::HostWindow() const {
  return m_Host ? m_Host->GetWindowHandle() : nullptr;
}

// Follows the child links until a window has none, so the chain must end and never lead back to an
// earlier window.
wz::gui::CBaseWindow* CWindowHolder::GetTopWindow() const {
  wz::gui::CBaseWindow* window = m_MainWindow.get();
  if (!window) return nullptr;
  while (wz::gui::CBaseWindow* child = window->GetChildWindow()) window = child;
  return window;
}

// Both scales must be non-zero, because ToVirtualScreen divides by them.
void CWindowHolder::SetViewport(float x, float y, float width, float height, float scaleX, float scaleY) {
  m_ViewportX = x;
  m_ViewportY = y;
  m_ViewportWidth = width;
  m_ViewportHeight = height;
  m_ScaleX = scaleX;
  m_ScaleY = scaleY;
}

void CWindowHolder::Update() {
  // An empty pending pointer means no switch is waiting, and the current window stays.
  if (m_PendingMainWindow) {
    if (m_MainWindow) m_MainWindow->Hide();
    m_MainWindow = m_PendingMainWindow;
    // Cleared before Show runs, so a window that Show itself sets as the next one is kept for the
    // following Update.
    m_PendingMainWindow.reset();
    if (m_MainWindow) m_MainWindow->Show();
  }
  if (!m_MainWindow) return;
  // Read after the switch, so a window that died in its own Show is dropped here without an
  // update. One that dies during its Update stays until the next pass; Draw and CanOffer pass over
  // it meanwhile.
  unsigned flags = m_MainWindow->GetFlags();
  if (flags & wz::gui::CBaseWindow::FlagDead) {
    m_MainWindow.reset();
  } else if (!(flags & wz::gui::CBaseWindow::FlagDisabled)) {
    m_MainWindow->Update();
  }
}

void CWindowHolder::Draw(wz::graphics::CRenderer* renderer) {
  if (!m_MainWindow || !renderer) return;
  if (m_MainWindow->GetFlags() & (wz::gui::CBaseWindow::FlagDisabled | wz::gui::CBaseWindow::FlagDead)) return;
  m_MainWindow->Draw(*renderer);
}

// Unlike a switch in Update, this drops the references without calling Hide, and it leaves the
// capture count as it is.
void CWindowHolder::Release() {
  m_MainWindow.reset();
  m_PendingMainWindow.reset();
}

void CWindowHolder::ReleaseCapture() {
  m_CaptureCount = 0;
  win::SetMouseCapture(HostWindow(), false);
}

// Keeps the capture from the first button pressed to the last one released. Left down gives 1 and
// captures, right down gives 2 and changes nothing, left up gives 1 and asks for the capture
// again, right up gives 0 and releases it.
void CWindowHolder::ChangeCapture(int step) {
  m_CaptureCount += step;
  if (m_CaptureCount == 1) {
    win::SetMouseCapture(HostWindow(), true);
  } else if (m_CaptureCount == 0) {
    ReleaseCapture();
  }
}

int CWindowHolder::GetKeyModifiers() {
  int held = win::GetMessageModifiers();
  // Rebuilt bit by bit, since widgets expect the KeyFlags values: shift with alt gives 1 | 4 = 5.
  int mask = 0;
  if (held & win::ModifierShift) mask |= ShiftPressed;
  if (held & win::ModifierControl) mask |= ControlPressed;
  if (held & win::ModifierAlt) mask |= AltPressed;
  return mask;
}

int CWindowHolder::GetMouseModifiers(std::uintptr_t mouseKeys) {
  int mask = 0;
  if (mouseKeys & win::MouseKeyShift) mask |= ShiftPressed;
  if (mouseKeys & win::MouseKeyControl) mask |= ControlPressed;
  if (win::GetMessageModifiers() & win::ModifierAlt) mask |= AltPressed;
  return mask;
}

// The viewport origin is cut to whole pixels first, and the quotient is truncated toward zero.
// With origin 100 and scale 2, x = 305 gives 205 / 2 = 102, and x = 99 gives -0.5, which becomes
// 0, so a point just outside the edge can read as 0.
Vector<int> CWindowHolder::ToVirtualScreen(int x, int y) const {
  float px = static_cast<float>(x - static_cast<int>(m_ViewportX));
  float py = static_cast<float>(y - static_cast<int>(m_ViewportY));
  return Vector<int>(static_cast<int>(px / m_ScaleX), static_cast<int>(py / m_ScaleY));
}

void CWindowHolder::GetClientRect(const wz::window::Rectangle& virtualRect, wz::window::Rectangle& clientRect) const {
  const int left = static_cast<int>(static_cast<float>(virtualRect.x) * m_ScaleX + m_ViewportX);
  const int top = static_cast<int>(static_cast<float>(virtualRect.y) * m_ScaleY + m_ViewportY);
  const int right = static_cast<int>(static_cast<float>(virtualRect.x + virtualRect.width) * m_ScaleX + m_ViewportX);
  const int bottom = static_cast<int>(static_cast<float>(virtualRect.y + virtualRect.height) * m_ScaleY + m_ViewportY);
  // The size is the difference of the truncated edges, not a scaled width, so neighbouring
  // rectangles meet without a gap. At scale 1.5 and origin 0, x = 1 with width 1 covers 1 to 3,
  // and x = 2 with width 1 covers 3 to 4.
  clientRect = wz::window::Rectangle{left, top, right - left, bottom - top};
}

bool CWindowHolder::CanOffer() const {
  return m_MainWindow &&
         !(m_MainWindow->GetFlags() & (wz::gui::CBaseWindow::FlagDisabled | wz::gui::CBaseWindow::FlagDead));
}

// Offers a mouse event twice: delivered by hit testing, then as a broadcast. The window is checked
// again before the broadcast, since the first offer may have disabled or killed it.
template <typename Call>
void CWindowHolder::OfferMouse(int x, int y, Call call) {
  Vector<int> point = ToVirtualScreen(x, y);
  for (bool broadcast : {false, true}) {
    if (!CanOffer()) return;
    wz::gui::CBaseWindowPtrT window = m_MainWindow;  // kept alive while it handles the event
    call(*window, window->AdaptPos(point), broadcast);
  }
}

void CWindowHolder::TranslateInputMessage(wz::window::WindowHandle, unsigned message, std::uintptr_t w,
                                          std::intptr_t l) {
  const int x = win::PointParamX(l);
  const int y = win::PointParamY(l);
  switch (message) {
    case win::MsgMouseMove: {
      // The cursor starts every move as the pointer; widgets under the mouse choose another
      // shape while they handle the move, and the choice shows once they all have.
      wz::gui::CCursor& cursor = wz::gui::CCursor::Instance();
      const Vector<int> point = ToVirtualScreen(x, y);
      cursor.SetPosition(point.X, point.Y);
      int keys = GetMouseModifiers(w);
      OfferMouse(x, y, [keys](wz::gui::CBaseWindow& target, const Vector<int>& pos, bool broadcast) {
        target.OnMouseMove(pos, keys, broadcast);
      });
      cursor.Apply();
      break;
    }
    case win::MsgLeftButtonDown:
    case win::MsgRightButtonDown:
    case win::MsgMiddleButtonDown: {
      // Counted before the offer and even when no window can take it, so that presses and releases
      // stay paired.
      ChangeCapture(1);
      int button = message == win::MsgLeftButtonDown    ? wz::gui::CBaseWindow::LeftButton
                   : message == win::MsgRightButtonDown ? wz::gui::CBaseWindow::RightButton
                                                        : wz::gui::CBaseWindow::MiddleButton;
      int keys = GetMouseModifiers(w);
      OfferMouse(x, y, [button, keys](wz::gui::CBaseWindow& target, const Vector<int>& pos, bool broadcast) {
        target.OnMouseDown(pos, button, keys, broadcast);
      });
      break;
    }
    case win::MsgLeftButtonUp:
    case win::MsgRightButtonUp:
    case win::MsgMiddleButtonUp: {
      // Lowered before the offer, so a handler that reads the count no longer finds this button in
      // it.
      ChangeCapture(-1);
      int button = message == win::MsgLeftButtonUp    ? wz::gui::CBaseWindow::LeftButton
                   : message == win::MsgRightButtonUp ? wz::gui::CBaseWindow::RightButton
                                                      : wz::gui::CBaseWindow::MiddleButton;
      int keys = GetMouseModifiers(w);
      OfferMouse(x, y, [button, keys](wz::gui::CBaseWindow& target, const Vector<int>& pos, bool broadcast) {
        target.OnMouseUp(pos, button, keys, broadcast);
      });
      break;
    }
    case win::MsgLeftButtonDoubleClick: {
      ChangeCapture(1);
      int keys = GetMouseModifiers(w);
      OfferMouse(x, y, [keys](wz::gui::CBaseWindow& target, const Vector<int>& pos, bool broadcast) {
        target.OnDoubleClick(pos, keys, broadcast);
      });
      break;
    }
    case win::MsgMouseWheel: {
      // The wheel message carries a screen point, while OfferMouse expects a client one.
      win::Point client = win::ScreenToClient(HostWindow(), win::Point{x, y});
      // Whole steps only: a turn smaller than WheelDelta gives 0, and the call is still made.
      int delta = win::WheelParamDelta(w) / win::WheelDelta;
      int keys = GetMouseModifiers(win::WheelParamKeys(w));
      OfferMouse(client.x, client.y,
                 [delta, keys](wz::gui::CBaseWindow& target, const Vector<int>& pos, bool broadcast) {
        target.OnMouseWheel(pos, delta, keys, broadcast);
      });
      break;
    }
    case win::MsgKeyDown:
    case win::MsgSysKeyDown:
      // Keys have no position, so they skip OfferMouse and its second round.
      if (CanOffer()) {
        wz::gui::CBaseWindowPtrT window = m_MainWindow;
        window->OnKeyDown(static_cast<int>(w), GetKeyModifiers(), static_cast<int>(l), false);
      }
      break;
    case win::MsgKeyUp:
    case win::MsgSysKeyUp:
      if (CanOffer()) {
        wz::gui::CBaseWindowPtrT window = m_MainWindow;
        window->OnKeyUp(static_cast<int>(w), GetKeyModifiers(), static_cast<int>(l), false);
      }
      break;
    case win::MsgChar:
      if (CanOffer()) {
        wz::gui::CBaseWindowPtrT window = m_MainWindow;
        window->OnChar(static_cast<wchar_t>(w), GetKeyModifiers(), static_cast<int>(l), false);
      }
      break;
    case win::MsgRightButtonDoubleClick:
    case win::MsgMiddleButtonDoubleClick:
      // No input, but the press counts: its release follows and would leave the count unbalanced.
      ChangeCapture(1);
      break;
    default:
      break;
  }
}

}  // namespace wz::core
