#pragma once
// What the renderer needs from its owner, the application: the presentation target of the main
// window, the surfaces of the loaded resources (released and recreated around a device rebuild,
// restored one at a time on demand), and whether the application has shut down.

#include "platform/video/Video.h"

namespace wz::graphics {

class CSurface;

class IRenderHost {
 public:
  virtual ~IRenderHost() = default;

  // The main window's target; null while there is no window.
  virtual wz::video::CTarget* GetVideoTarget() = 0;
  // Releases the device surfaces of every loaded resource.
  virtual void InvalidateSurfaces() {}
  // Recreates and reloads every surface that was loaded from a file.
  virtual void RestoreLostSurfaces() {}
  // Recreates one released surface from its file; false when that is not possible.
  virtual bool RestoreSurface(CSurface& /*surface*/) { return false; }
  // True once the application has shut down: nothing waits for the device any more.
  virtual bool IsShutDown() const { return false; }
};

}  // namespace wz::graphics
