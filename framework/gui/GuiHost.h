#pragma once
// What the widget toolkit needs from the running application beyond its settings and timers
// (those come through wz::core::IApplicationServices): the window host's nested message loop for
// modal windows, and the main window at the root of the window tree. The application
// (framework/app) implements it and publishes itself here for its lifetime.
//
// Threads: main thread only.

namespace wz::gui {

class CBaseWindow;

class IGuiHost {
 public:
  // Runs the message loop inside the running one until LeaveLoop; updates and drawing go on.
  virtual void RunNestedLoop() = 0;
  // Makes the innermost running loop return after its current pass.
  virtual void LeaveLoop() = 0;
  // The window at the root of the window tree; null when there is none.
  virtual CBaseWindow* GetMainWindow() const = 0;

 protected:
  ~IGuiHost() = default;
};

// The running application's toolkit services; null while no application exists.
IGuiHost* GetGuiHost();
// Called by the application's constructor (itself) and destructor (null).
void SetGuiHost(IGuiHost* host);

}  // namespace wz::gui
