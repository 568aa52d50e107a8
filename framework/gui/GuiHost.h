#pragma once
// What the widget toolkit needs from the running application beyond its settings and timers
// (those come through wz::core::IApplicationServices): the window host's nested message loop for
// modal windows, the main window at the root of the window tree, and the renderer and audio
// manager that windows and buttons use (the application's accessors of the same names). The application
// (framework/app) implements it and publishes itself here for its lifetime.
//
// Threads: main thread only.

#include <string>

namespace wz::graphics {
class CRenderer;
}
namespace wz::sound {
class CAudioManager;
}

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
  // The renderer (its source resolution bounds window dragging); null when there is none.
  virtual wz::graphics::CRenderer* GetRenderer() const { return nullptr; }
  // The audio manager that plays the toolkit's sounds; null when there is none.
  virtual wz::sound::CAudioManager* GetAudioManager() const { return nullptr; }

 protected:
  ~IGuiHost() = default;
};

// The running application's toolkit services; null while no application exists.
IGuiHost* GetGuiHost();
// Called by the application's constructor (itself) and destructor (null).
void SetGuiHost(IGuiHost* host);

}  // namespace wz::gui

namespace wz::gui {

// Plays a sound by name through the host's audio manager with every optional setting left to the
// sound type (-2); an empty name, or no host or audio manager, plays nothing.
void PlayGuiSound(const std::wstring& name);

}  // namespace wz::gui
