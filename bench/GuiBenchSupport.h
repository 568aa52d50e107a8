#pragma once
// What the widget benchmarks share: a software device drawn on and read back, the demo data's
// property files, resources and fonts loaded from the data folder, an empty root widget to hang
// widgets on, and a main() on SDL's dummy video driver.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "platform/video/Video.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/Widget.h"
#include "tests/graphics/OffscreenHost.h"

namespace wz::bench {

// A plain widget with no id, the parent of what a benchmark draws.
class RootWidget : public wz::gui::CWidget {
 public:
  RootWidget() : CWidget(std::wstring(), 0, 0) {}
};

// An offscreen software device of the given size, its renderer's source resolution the same.
struct OffscreenDevice {
  wz::test::OffscreenHost host;
  wz::graphics::CRenderer renderer{&host};

  OffscreenDevice(int width, int height) : host(width, height) {
    renderer.InitWindow(false, true, width, height);
    renderer.SetSourceResolution(width, height);
    // The benchmarks time drawing: a frame the same as the last is drawn again.
    if (wz::video::CDevice* device = renderer.GetBatch().GetDevice()) device->SetFrameReuse(false);
  }
  // One frame of the widget tree: updated, then drawn.
  void DrawFrame(wz::gui::CWidget& root) {
    renderer.BeginScene();
    root.Update();
    root.Draw(renderer);
    renderer.EndScene();
  }
  // The back buffer's pixels.
  std::vector<std::uint32_t> Grab() {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    renderer.GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    return pixels;
  }
};

// The device with the demo data loaded by LoadDemoData.
struct DemoDataDevice : OffscreenDevice {
  wz::core::CSettings settings;
  std::unique_ptr<wz::core::CResourceManager> resources;

  using OffscreenDevice::OffscreenDevice;
  // Makes the data folder the current one, loads the property files (paths in it) into
  // `settings`, then the resources of the "load" group and the fonts. False when the folder or a
  // file cannot be read.
  bool LoadDemoData(const char* folder, std::initializer_list<const wchar_t*> files) {
    if (chdir(folder) != 0) return false;
    resources = std::make_unique<wz::core::CResourceManager>(&renderer);
    for (const wchar_t* file : files)
      if (!settings.LoadXml(file)) return false;
    if (const auto* load = settings.GetChild(L"Resources").GetChildByAttributeRef(L"group", L"id", L"load", true))
      resources->LoadResources(*load);
    resources->LoadResources(settings.GetChild(L"Fonts"));
    return true;
  }
};

// Pixels not black.
inline std::size_t LitPixels(const std::vector<std::uint32_t>& pixels) {
  std::size_t lit = 0;
  for (std::uint32_t p : pixels) lit += (p & 0xFFFFFFu) != 0 ? 1 : 0;
  return lit;
}

// The benchmarks' main(): SDL's dummy video driver unless one is set.
inline int RunBenchmarks(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace wz::bench
