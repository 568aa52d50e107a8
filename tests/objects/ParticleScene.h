#pragma once
// Particles on the offscreen device: the game rig (settings root, hand-set clock) with particle
// definitions added to its settings, a 400 x 200 software renderer, and a resource manager over
// textures written into a temporary folder (the current folder while the scene lives).

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/RenderHost.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "tests/graphics/TestImages.h"
#include "tests/level/GameRig.h"

namespace q5::test {

class ParticleScene : public wz::graphics::IRenderHost {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 200;

  ParticleScene() : target(wz::video::CTarget::CreateOffscreen(kWidth, kHeight, 32)) {
    char* cwd = getcwd(nullptr, 0);
    m_OldFolder = cwd ? cwd : ".";
    free(cwd);
    ok = chdir(folder.Path().c_str()) == 0;
    renderer = std::make_unique<wz::graphics::CRenderer>(this);
    ok = ok && renderer->InitWindow(false, true, kWidth, kHeight);
    renderer->SetSourceResolution(kWidth, kHeight);
    manager = std::make_unique<wz::core::CResourceManager>(renderer.get(), nullptr);
  }
  ~ParticleScene() override {
    manager.reset();
    renderer.reset();
    if (chdir(m_OldFolder.c_str()) != 0) m_OldFolder.clear();
  }
  ParticleScene(const ParticleScene&) = delete;
  ParticleScene& operator=(const ParticleScene&) = delete;

  wz::video::CTarget* GetVideoTarget() override { return target.get(); }
  bool RestoreSurface(wz::graphics::CSurface& surface) override { return manager && manager->RestoreSurface(surface); }

  // A texture of that id: a w x h image of one colour.
  void AddTexture(const std::string& id, int w, int h, std::uint32_t argb) {
    wz::test::WritePng(folder / (id + ".png"), w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, argb));
    wz::core::CSettings resources;
    resources.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"" + id + "\" file=\"" + id +
                            ".png\"/></resources>");
    manager->LoadResources(resources);
  }
  // The "Particles" group of the settings root, from the inner text of its element.
  bool SetDefinitions(const std::string& particles) {
    return rig.GetSettings().LoadXmlString("<?xml version=\"1.0\"?>\n<Particles>" + particles + "</Particles>");
  }
  // One frame drawn by `draw`; the RGB of every pixel.
  std::vector<std::uint32_t> Frame(const std::function<void()>& draw) {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    renderer->BeginScene();
    draw();
    renderer->EndScene();
    renderer->GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    for (auto& p : pixels) p &= 0xFFFFFFu;
    return pixels;
  }
  static std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) {
    return pixels.at(static_cast<std::size_t>(y) * kWidth + x);
  }
  // The lit pixels' mean x and y, and their count.
  struct Spot {
    double x = 0.0, y = 0.0;
    int count = 0;
  };
  static Spot Lit(const std::vector<std::uint32_t>& pixels, int x0 = 0, int x1 = kWidth) {
    Spot s;
    for (int y = 0; y < kHeight; ++y)
      for (int x = x0; x < x1; ++x)
        if (At(pixels, x, y) != 0u) {
          s.x += x;
          s.y += y;
          ++s.count;
        }
    if (s.count) {
      s.x /= s.count;
      s.y /= s.count;
    }
    return s;
  }
  wz::core::CTimeManager& Time() { return rig.GetTimeManager(); }

  GameRig rig;
  wz::test::TempFolder folder;
  std::unique_ptr<wz::video::CTarget> target;
  std::unique_ptr<wz::graphics::CRenderer> renderer;
  std::unique_ptr<wz::core::CResourceManager> manager;
  bool ok = false;

 private:
  std::string m_OldFolder;
};

}  // namespace q5::test
