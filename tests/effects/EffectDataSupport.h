#pragma once
// Helpers of the effect-data tests: elements made from XML text, the kind of an effect data as
// a name, the text an effect data saves, and the definitions and possible-effects list the
// tests load into the settings root.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/core/Settings.h"
#include "framework/core/XmlWriter.h"
#include "game/effects/BaseEffectData.h"
#include "game/effects/DestructionEffectData.h"
#include "game/effects/FloatEffectData.h"
#include "game/effects/ImageEffectData.h"
#include "game/effects/LightEffectData.h"
#include "game/effects/ParticleEffectData.h"
#include "game/effects/PhasingEffectData.h"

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

}  // namespace q5::test
