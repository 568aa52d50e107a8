#pragma once
// The window holder: the part of the application that owns the main window of the widget tree,
// switches it between frames, updates and draws it, and turns the window layer's mouse and
// keyboard messages into the widget tree's input calls (virtual-screen coordinates, modifier
// masks, mouse capture).

#include <boost/intrusive_ptr.hpp>

#include <cstdint>

#include "framework/app/SystemIntegration.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/Vector.h"
#include "platform/window/Window.h"

namespace wz::graphics {
class CRenderer;
}

namespace wz::core {

// The widget tree's window as the holder drives it: the handlers, flags and passes of the widget
// tree's window class, with the same names and arguments. Positions are in the receiver's own
// coordinates; handlers return true when they handled the event.
class CHeldWindow : public wz::misc::CRefCountedObj {
 public:
  enum : unsigned {
    FlagHidden = 1,
    FlagDisabled = 2,
    FlagDead = 8,
  };
  enum : int {
    LeftButton = 0,
    RightButton = 1,
    MiddleButton = 2,
  };

  virtual unsigned GetFlags() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The per-frame update and draw passes of the window's tree.
  virtual void Update() = 0;
  virtual void Draw(wz::graphics::CRenderer* renderer) = 0;
  // The modal window open over this one, or null.
  virtual CHeldWindow* GetChildWindow() const = 0;
  // A point of the owner's coordinates in this window's coordinates.
  virtual wz::misc::Vector<int> AdaptPos(const wz::misc::Vector<int>& pos) const = 0;

  virtual bool OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) = 0;
  virtual bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) = 0;
  virtual bool OnKeyUp(int key, int keyFlags, int keyData, bool broadcast) = 0;
  virtual bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) = 0;
  virtual bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) = 0;
  virtual bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) = 0;
  virtual bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) = 0;
  virtual bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) = 0;
};

typedef boost::intrusive_ptr<CHeldWindow> CHeldWindowPtrT;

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
  void SetMainWindow(CHeldWindow* window) { m_PendingMainWindow = window; }
  CHeldWindow* GetMainWindow() const { return m_MainWindow.get(); }
  // From the main window down its child windows to the innermost; null without a main window.
  CHeldWindow* GetTopWindow() const;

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

  CHeldWindowPtrT m_PendingMainWindow;
  CHeldWindowPtrT m_MainWindow;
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
