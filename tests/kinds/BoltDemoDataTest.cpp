// The game folder's demo lightning, chain lightning gun and flame thrower: the shipped property
// files name pictures, sounds and particle descriptions that they define, the bolt strip is 100
// pixels wide per frame, and the flame's damage system is one of its jet's systems.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "tests/kinds/WeaponScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

// Loads four shipped property files and checks that the ids in them lead somewhere. The roots are
// kept for the whole test and found by element id, so a check can follow an id from an effect to a
// picture, sound or particle description in another file. The last test also opens the strip's
// picture file and compares its real width with the frame count in the resources.
class BoltDemoData : public WeaponKindsScene {
 protected:
  void SetUp() override {
    WeaponKindsScene::SetUp();
    for (const char* file : {"effects.xml", "particle.xml", "board_resources.xml", "constants.xml"}) {
      m_Roots.push_back(ShippedRoot(file));
      // A fatal failure in SetUp keeps the test body from running, so the lookups below can
      // dereference every stored root without a null check.
      ASSERT_TRUE(m_Roots.back()) << file;
    }
  }
  const wz::core::CSettingsGroup& Root(const std::wstring& id) const {
    for (const auto& root : m_Roots)
      if (root->GetId() == id) return *root;
    // A root that is not found gives the empty group, so chained lookups need no null checks and
    // simply find nothing.
    return wz::core::CSettingsGroup::GetEmptyGroup();
  }
  const wz::core::CSettingsGroup& Effect(const std::wstring& id) const {
    return Root(L"Effects").GetChildByAttribute(L"effect", L"id", id);
  }
  bool Defined(const wchar_t* kind, const std::wstring& id) const {
    // An empty id, as from an attribute without a value, counts as undefined before any lookup is
    // made.
    return !id.empty() && Root(L"Resources").GetChildByAttributeRef(kind, L"id", id, true) != nullptr;
  }
  // Every particle of the effect element names a shipped particle description.
  bool ParticlesDefined(const wz::core::CSettingsGroup& effect) const {
    int count = 0;
    for (const auto& child : effect.GetChildren()) {
      if (!child || child->GetId() != L"particle") continue;
      ++count;
      if (!Root(L"Particles").GetChildByAttributeRef(L"particle", L"id", child->GetValue(L"id"))) return false;
    }
    // An effect without particles fails, so a misspelt effect id cannot pass just because there
    // was nothing to check.
    return count > 0;
  }

  std::vector<wz::core::SettingsGroupPtrT> m_Roots;
};

TEST_F(BoltDemoData, TheDemoKindsNameWhatTheDataDefine) {
  // Stops here if the effects root is missing, since Root would otherwise hand an empty group to
  // each lookup below.
  ASSERT_EQ(Root(L"Effects").GetId(), L"Effects");
  for (const wchar_t* id : {L"lighting_start_effect", L"lighting_end_effect", L"lighting_path_effect",
                            L"demo_flame_jet", L"demo_flame_nozzle"}) {
    SCOPED_TRACE(std::string(id, id + std::wcslen(id)));
    EXPECT_TRUE(ParticlesDefined(Effect(id)));
  }
  struct Case {
    const wchar_t* id;
    const wchar_t* type;
    const wchar_t* image;
    const wchar_t* sound;
  };
  // The last two columns are attribute names, not ids. For the flame thrower, the value of its
  // fire_sound attribute must be the id of a defined sound. A nullptr skips that check.
  const Case cases[] = {
      {L"demo_lighting_horizontal", L"lighting_effect", nullptr, nullptr},
      {L"demo_lighting_vertical", L"lighting_effect", nullptr, nullptr},
      {L"demo_lighting_both", L"lighting_effect", nullptr, nullptr},
      {L"demo_chain_lighting_gun", L"chain_lighting_gun_effect", L"effect_image_chain_lighting", L"sound"},
      {L"demo_flame_thrower", L"flame_thrower_effect", L"effect_image_flame_thrower", L"fire_sound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id, c.id + std::wcslen(c.id)));
    const wz::core::CSettingsGroup& element = Effect(c.id);
    EXPECT_EQ(element.GetValue(L"type"), c.type);
    if (c.image) { EXPECT_TRUE(Defined(L"image", element.GetValue(c.image))); }
    if (c.sound) { EXPECT_TRUE(Defined(L"sound", element.GetValue(c.sound))); }
  }
  EXPECT_EQ(Effect(L"demo_lighting_both").GetValue(L"direction_flags"), L"3");
  // The jet's damage system is one of its particles.
  const wz::core::CSettingsGroup& flame = Effect(L"demo_flame_thrower");
  // Two steps: flame_effect names another effect element, and damage_particle_id must be the id of
  // a particle within that element.
  EXPECT_NE(Effect(flame.GetValue(L"flame_effect")).GetChildByAttributeRef(L"particle", L"id",
                                                                            flame.GetValue(L"damage_particle_id")),
            nullptr);
  EXPECT_TRUE(Root(L"Constants").GetChild(L"lighting").IsValue(L"central_emiter_width"));
}

TEST_F(BoltDemoData, TheBoltStripIs100PixelsWidePerFrame) {
  const wz::core::CSettingsGroup* strip =
      Root(L"Resources").GetChildByAttributeRef(L"image", L"id", L"game_bonuses_lighting", true);
  ASSERT_NE(strip, nullptr);
  const int frames = std::stoi(std::string(strip->GetValue(L"cols").begin(), strip->GetValue(L"cols").end()));
  const std::wstring file = strip->GetValue(L"file");
  // The file attribute is taken relative to the data folder, and binary mode keeps the header
  // bytes untranslated.
  std::FILE* f = std::fopen((std::string(WZ_DATA_DIR) + "/" + std::string(file.begin(), file.end())).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char header[24] = {};
  ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
  std::fclose(f);
  // In a PNG header the width follows the 8-byte signature and the chunk's 8 bytes of length and
  // type, so it sits at bytes 16 to 19, high byte first. Bytes 0, 0, 1, 144 give 256 + 144 = 400,
  // the width for 4 frames.
  const unsigned width = (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19];
  EXPECT_EQ(width, 100u * static_cast<unsigned>(frames));
}

}  // namespace
}  // namespace q5::test
