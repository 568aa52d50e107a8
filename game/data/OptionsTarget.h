#pragma once
// What the game options change outside themselves: the sound groups' volumes, the cursor kind,
// the display mode and the graphics switches of the particle systems and the renderer. The
// application implements it and hands itself to the options; tests hand a recording one.
//
// Main thread only.

#include <string>

namespace q5 {

// A display mode as the display has it.
struct DisplayModeState {
  bool fullScreen = false;
  bool bits32 = false;
  int width = 0;
  int height = 0;
};

class IOptionsTarget {
 public:
  virtual ~IOptionsTarget() = default;

  // The volume factor of every sound of the group.
  virtual void SetSoundGroupVolume(const std::wstring& group, float volume) = 0;
  // Custom cursor images on, or the system cursors.
  virtual void SetCustomCursorsOn(bool on) = 0;
  // Switches the display mode; the application's result (false when the mode cannot be set).
  virtual bool ChangeDisplayMode(bool fullScreen, bool bits32, int width, int height) = 0;
  // The mode the display really has; false when there is no display to ask.
  virtual bool GetDisplayMode(DisplayModeState& mode) const = 0;
  // The emission factor of every particle system, already clamped to 0..1.
  virtual void SetParticleEmissionFactor(float factor) = 0;
  // Textures built without mip-maps; a change rebuilds every surface.
  virtual void SetMipMapsOff(bool off) = 0;
};

}  // namespace q5
