#pragma once
// The least a renderer needs to draw headless: an offscreen software device of the given size,
// with no resources to release or restore (benchmarks and simple scenes).

#include <memory>

#include "framework/graphics/RenderHost.h"
#include "platform/video/Video.h"

namespace wz::test {

class OffscreenHost : public wz::graphics::IRenderHost {
 public:
  OffscreenHost(int width, int height) : target(wz::video::CTarget::CreateOffscreen(width, height, 32)) {}
  wz::video::CTarget* GetVideoTarget() override { return target.get(); }

  std::unique_ptr<wz::video::CTarget> target;
};

}  // namespace wz::test
