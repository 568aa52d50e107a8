#pragma once
// Helpers of the effect-data tests: elements made from XML text, the kind of an effect data as
// a name, the text an effect data saves, and the definitions and possible-effects list the
// tests load into the settings root.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/XmlWriter.h"
#include "framework/graphics/RenderHost.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "game/effects/BaseEffectData.h"
#include "game/effects/DestructionEffectData.h"
#include "game/effects/FloatEffectData.h"
#include "game/effects/ImageEffectData.h"
#include "game/effects/LightEffectData.h"
#include "game/effects/ParticleEffectData.h"
#include "game/effects/PhasingEffectData.h"
#include "tests/core/TempFolder.h"
#include "tests/graphics/TestImages.h"

namespace q5::test {

// One element parsed from XML text; it lives as long as this object.
class Element {
 public:
  explicit Element(const std::string& xml) {
    EXPECT_TRUE(m_Root.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml)) << xml;
  }
  const wz::core::CSettingsGroup& Get() const {
    return m_Root.GetChildren().empty() ? wz::core::CSettingsGroup::GetEmptyGroup() : *m_Root.GetChildren().front();
  }
  operator const wz::core::CSettingsGroup&() const { return Get(); }

 private:
  wz::core::CSettings m_Root;
};

inline std::string KindOf(const CBaseEffectData* data) {
  if (!data) return "null";
  if (dynamic_cast<const CImageEffectData*>(data)) return "image";
  if (dynamic_cast<const CParticleEffectData*>(data)) return "particle";
  if (dynamic_cast<const CPhasingEffectData*>(data)) return "phasing";
  if (dynamic_cast<const CLightEffectData*>(data)) return "light";
  if (dynamic_cast<const CFloatEffectData*>(data)) return "float";
  if (dynamic_cast<const CDestructionEffectData*>(data)) return "destruction";
  return "empty";
}

// What Save writes inside an element "owner", with the owner's own tag around it.
inline std::string Saved(const CBaseEffectData& data) {
  wz::misc::CXmlWriter writer(false);
  {
    wz::misc::CXmlElement owner(&writer, "owner");
    data.Save(&owner);
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_TRUE(writer.CopyToBuffer(buffer, size));
  std::string text(buffer ? buffer : "", size);
  std::free(buffer);
  return text;
}

// The one child element Save wrote, without the owner around it.
inline std::string SavedChild(const CBaseEffectData& data) {
  const std::string text = Saved(data);
  const std::size_t start = text.find("\n<");
  const std::size_t end = text.find("/>", start);
  return start == std::string::npos || end == std::string::npos ? std::string() : text.substr(start + 1, end + 2 - start - 1);
}

// Definitions in "Effects" and the possible-effects list, as the tests use them.
inline const char* EffectDefinitionsXml() {
  return "<Effects>"
         "<effect id=\"brick_gem_predraw_effect\" type=\"gem_brick_effect\" pre_draw=\"true\" texture=\"gem\"/>"
         "<effect id=\"gem_under\" type=\"gem_brick_effect\" texture=\"gem\"/>"
         "<effect id=\"sparks\" type=\"particle_effect\" pre_draw=\"true\" relative=\"true\"/>"
         "<effect id=\"phase_def\" type=\"phasing_effect\" phasing_period=\"300\"/>"
         "<effect id=\"boom\" type=\"explosion\" particle_effect=\"sparks\"/>"
         "<effect id=\"boom_plain\" type=\"explosion\"/>"
         "<effect id=\"boom_lost\" type=\"explosion\" particle_effect=\"no_such_definition\"/>"
         "</Effects>";
}

inline const char* PossibleEffectsXml() {
  return "<AllPossibleEffect><BrickPossibleEffects><kinds>"
         "<effect id=\"phasing_effect\" type=\"phasing_effect\" phasing_period=\"2000\" phasing_alpha=\"30\""
         " phasing_alpha_change_time=\"2500\"/>"
         "<effect id=\"light_effect\" type=\"light_effect\" big_radius=\"80\" small_radius=\"10\" color=\"#255 0 255 0\"/>"
         "<effect id=\"float_effect\" type=\"float_effect\" amplitude=\"4\" clockwise=\"true\"/>"
         "</kinds></BrickPossibleEffects></AllPossibleEffect>";
}

// A 200 x 150 offscreen renderer with a resource manager over one-colour textures written into a
// temporary folder (the current folder while the scene lives).
class EffectScene : public wz::test::ResourceScene {
 public:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;

  EffectScene() : ResourceScene(kWidth, kHeight) {}

  static std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) {
    return pixels.at(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x));
  }
  // The bounding box [x0, x1) x [y0, y1) of the pixels of that colour; all 0 when there is none.
  struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Box& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
  };
  static Box BoxOf(const std::vector<std::uint32_t>& pixels, std::uint32_t rgb) {
    Box b{kWidth, kHeight, 0, 0};
    bool any = false;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (At(pixels, x, y) == rgb) {
          any = true;
          b.x0 = std::min(b.x0, x);
          b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x + 1);
          b.y1 = std::max(b.y1, y + 1);
        }
    return any ? b : Box();
  }

};

inline void PrintTo(const EffectScene::Box& b, std::ostream* os) {
  *os << "[" << b.x0 << ", " << b.x1 << ") x [" << b.y0 << ", " << b.y1 << ")";
}

}  // namespace q5::test
