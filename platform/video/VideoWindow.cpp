// Targets over the window layer's windows.
#include "platform/video/Video.h"
#include "platform/video/VideoSdl.h"
#include "platform/window/WindowInternal.h"

namespace wz::video {

std::unique_ptr<CTarget> CTarget::CreateForWindow(wz::window::WindowHandle window) {
  if (!window) return nullptr;
  return CreateWindowTarget(window->sdl);
}

}  // namespace wz::video
