/*
 * Gives each test a renderer that draws into an offscreen target, and counts the surface callbacks
 * it makes. The renderer takes the host in its constructor, and the host needs its own renderer
 * pointer set before a restore can run. A test lists the surfaces to be rebuilt in the host, draws
 * through Frame, which reads the window back into pixels, and checks single pixels with At.
 */
#pragma once
// A renderer on an offscreen software device, with a stand-in for the resource manager that
// keeps a list of surfaces and reloads them from their pixel buffers.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/graphics/RenderHost.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"
#include "platform/video/Video.h"

namespace wz::test {

class TestHost : public wz::graphics::IRenderHost {
 public:
  TestHost(int width, int height, int bits = 32) : target(wz::video::CTarget::CreateOffscreen(width, height, bits)) {}
  wz::video::CTarget* GetVideoTarget() override { return target.get(); }
  void InvalidateSurfaces() override {
    ++invalidated;
    for (auto* s : surfaces) s->ReleaseDeviceSurface();
  }
  void RestoreLostSurfaces() override {
    ++restored;
    for (auto* s : surfaces)
      if (renderer->CreateSurface(*s, false)) s->Upload();
  }
  bool RestoreSurface(wz::graphics::CSurface& s) override {
    ++restoredOne;
    if (!renderer->CreateSurface(s, false)) return false;
    s.Upload();
    return true;
  }
  bool IsShutDown() const override { return shutDown; }

  std::unique_ptr<wz::video::CTarget> target;
  wz::graphics::CRenderer* renderer = nullptr;
  // Not owned. Both bulk callbacks follow these pointers, so a listed surface must stay alive
  // through any rebuild of the device.
  std::vector<wz::graphics::CSurface*> surfaces;
  int invalidated = 0;
  int restored = 0;
  int restoredOne = 0;
  std::atomic<bool> shutDown{false};
};

class RendererTest : public ::testing::Test {
 protected:
  RendererTest(int width = 128, int height = 96) : host(width, height) {}
  void SetUp() override {
    renderer = std::make_unique<wz::graphics::CRenderer>(&host);
    host.renderer = renderer.get();
    ASSERT_TRUE(renderer->InitWindow(false, true, host_width(), host_height()));
    // The source has the target's own size, so one drawing unit is one pixel and there are no bars
    // until a test sets another source.
    renderer->SetSourceResolution(host_width(), host_height());
    // Forgets the callbacks of this first build, so a test counts only those its own calls cause.
    host.invalidated = host.restored = 0;
  }
  void TearDown() override {
    // Surfaces held as locals of the test body are gone by now, so their pointers are dropped
    // before the renderer is destroyed.
    host.surfaces.clear();
    renderer.reset();
  }
  int host_width() const {
    int w = 0, h = 0;
    host.target->GetClientSize(w, h);
    return w;
  }
  int host_height() const {
    int w = 0, h = 0;
    host.target->GetClientSize(w, h);
    return h;
  }
  // One frame: clear, draw, present; then the whole window read back.
  void Frame(const std::function<void()>& draw) {
    // A failed ASSERT here leaves only Frame; the calling test runs on with whatever pixels held
    // before.
    ASSERT_TRUE(renderer->BeginScene());
    draw();
    ASSERT_TRUE(renderer->EndScene());
    ASSERT_TRUE(renderer->GrabBackBuffer(pixels, width, height, wz::misc::Rect<int>()));
  }
  // The RGB of a pixel of the last frame.
  std::uint32_t At(int x, int y) const {
    // Uses the width of the last grab and checks no bounds: in a frame 160 wide, (154, 114) is
    // index 114 * 160 + 154 = 18394.
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] &
           0xFFFFFFu;
  }
  // A surface filled by f(x, y) -> 0xAARRGGBB, created on the device and uploaded.
  std::unique_ptr<wz::graphics::CSurface> MakeSurface(int w, int h, int format,
                                                      const std::function<std::uint32_t(int, int)>& f,
                                                      int flags = 0) {
    // The new surface is not added to host.surfaces; a test that rebuilds the device must list it
    // to have it restored.
    auto s = std::make_unique<wz::graphics::CSurface>(w, h, format, flags);
    EXPECT_TRUE(renderer->CreateSurface(*s, false));
    s->CreateBuffer();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s->GetBuffer()[static_cast<std::size_t>(y) * w + x] = f(x, y);
    s->Upload();
    return s;
  }

  // Declared before the renderer so that it is destroyed after it, as the renderer keeps its
  // address.
  TestHost host;
  std::unique_ptr<wz::graphics::CRenderer> renderer;
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
};

}  // namespace wz::test
