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

// The rig (settings root, timers) comes first and goes last, around the renderer and resources.
struct SceneRig {
  GameRig rig;
};

class ParticleScene : public SceneRig, public wz::test::ResourceScene {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 200;

  ParticleScene() : ResourceScene(kWidth, kHeight) {}

  // The "Particles" group of the settings root, from the inner text of its element.
  bool SetDefinitions(const std::string& particles) {
    return rig.GetSettings().LoadXmlString("<?xml version=\"1.0\"?>\n<Particles>" + particles + "</Particles>");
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
};

}  // namespace q5::test
