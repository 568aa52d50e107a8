#pragma once
// Application-side view of the window host: the single main window, a loop that interleaves
// window-system events with application frames, and default event handling.

#include <cstdint>

#include "platform/window/Window.h"

namespace wz::core {

class CSystemIntegration {
 public:
  virtual ~CSystemIntegration() = default;

  // Starts the window layer; false when it cannot.
  virtual bool Init() = 0;
  // Runs the message loop until it is left or the quit is requested.
  virtual void Run() = 0;
  // Ends every running loop for good.
  virtual void RequestQuit() = 0;
  // Destroys the main window and stops the window layer.
  virtual void Shutdown() = 0;
  virtual wz::window::WindowHandle GetWindowHandle() const = 0;
  // Runs the message loop again from inside a running one (modal windows).
  virtual void RunNested() = 0;
  // The innermost running loop returns after its current pass.
  virtual void LeaveLoop() = 0;
  // Creates the main window, or restyles and resizes the existing one (client size in pixels).
  virtual bool CreateMainWindow(bool fullScreen, bool bits32, unsigned width, unsigned height) = 0;
  // What happens to a message nobody handled.
  virtual std::intptr_t DefaultMessageHandler(wz::window::WindowHandle window, unsigned message, std::uintptr_t w,
                                              std::intptr_t l) = 0;
  virtual void MessageLoop() = 0;
};

}  // namespace wz::core
