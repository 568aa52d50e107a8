#pragma once
// The window holder: the part of the application that owns the main window of the widget tree,
// switches it between frames, updates and draws it, and turns the window layer's mouse and
// keyboard messages into the widget tree's input calls (virtual-screen coordinates, modifier
// masks, mouse capture).

#include <boost/intrusive_ptr.hpp>

#include <cstdint>

#include "framework/app/SystemIntegration.h"
#include "framework/core/Vector.h"
#include "framework/gui/BaseWindow.h"
#include "platform/window/Window.h"

namespace wz::graphics {
class CRenderer;
}

namespace wz::core {

// Modifier masks of the input calls.
enum KeyFlags : int {
  ShiftPressed = 1,
  ControlPressed = 2,
  AltPressed = 4,
};

class CWindowHolder {
 public:
  // The host whose window the holder captures the mouse for, and that converts wheel points.
  void SetHost(CSystemIntegration* host) { m_Host = host; }

  // Stores the window (or none) as the pending main window; it becomes the main window at the
  // next Update.
  void SetMainWindow(wz::gui::CBaseWindow* window) { m_PendingMainWindow = window; }
  wz::gui::CBaseWindow* GetMainWindow() const { return m_MainWindow.get(); }
  // From the main window down its child windows to the innermost; null without a main window.
  wz::gui::CBaseWindow* GetTopWindow() const;

  // Where the virtual screen lies in the client area (pixels) and the pixels per unit.
  void SetViewport(float x, float y, float width, float height, float scaleX, float scaleY);

  // Once per frame: switches to the pending main window (the old one hidden before the new one is
  // shown), drops a dead main window, updates a live one unless it is disabled.
  void Update();
  void Draw(wz::graphics::CRenderer* renderer);
  // Drops the main and the pending main window.
  void Release();
  // Sets the capture count to 0 and releases the mouse capture.
  void ReleaseCapture();

  // Turns one window-layer message into input calls on the main window.
  void TranslateInputMessage(wz::window::WindowHandle window, unsigned message, std::uintptr_t w,
                             std::intptr_t l);

  // The modifiers held when the message being handled was posted, and those of a mouse message's
  // key state (shift and control from its key state, alt from the message's modifiers).
  static int GetKeyModifiers();
  static int GetMouseModifiers(std::uintptr_t mouseKeys);

  // The client pixels of a virtual-screen rectangle: both corners scaled and moved by the
  // viewport, truncated toward zero.
  void GetClientRect(const wz::window::Rectangle& virtualRect, wz::window::Rectangle& clientRect) const;
  // The virtual-screen point of a client point.
  wz::misc::Vector<int> ToVirtualScreen(int x, int y) const;
  int GetCaptureCount() const { return m_CaptureCount; }

 private:
  void ChangeCapture(int step);
  bool CanOffer() const;
  template <typename Call>
  void OfferMouse(int x, int y, Call call);

  wz::gui::CBaseWindowPtrT m_PendingMainWindow;
  wz::gui::CBaseWindowPtrT m_MainWindow;
  float m_ViewportX = 0.0f;
  float m_ViewportY = 0.0f;
  float m_ViewportWidth = 0.0f;
  float m_ViewportHeight = 0.0f;
  float m_ScaleX = 1.0f;
  float m_ScaleY = 1.0f;
  int m_CaptureCount = 0;
  wz::window::WindowHandle HostWindow() const;

  CSystemIntegration* m_Host = nullptr;
};

}  // namespace wz::core
