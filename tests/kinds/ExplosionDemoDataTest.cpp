// The game folder's demo explosion, mine setter and nuke: they load from the shipped property
// files and name pictures and sounds that the shipped resources define.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/core/Settings.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/level/MineEffect.h"
#include "game/kinds/level/NukeEffect.h"
#include "tests/kinds/ExplosionScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

// Copies the game folder's effect, particle and resource files into the application settings over
// the explosion scene, then builds effects from them by id. One test loads the definitions and
// looks up the pictures, sounds and particle system they name. The other puts a blast in the level
// and counts its particles. The settings must be filled before a definition is looked up, so the
// loading sits in the fixture's setup.
class ExplosionDemoData : public ExplosionScene {
 protected:
  void SetUp() override {
    ExplosionScene::SetUp();
    const std::string folder = std::string(WZ_DATA_DIR) + "/properties/";
    for (const char* file : {"effects.xml", "particle.xml", "board_resources.xml"}) {
      wz::core::CSettings loaded;
      ASSERT_TRUE(loaded.LoadXml(wz::core::MakeAbsolutePath(std::wstring(folder.begin(), folder.end()) +
                                                            std::wstring(file, file + std::string(file).size()))))
          << file;
      // The loaded document ends with each pass of the loop, so its root element is copied into a
      // group of its own that the settings can hold on to.
      wz::core::SettingsGroupPtrT root(new wz::core::CSettingsGroup());
      loaded.GetFirstChild().CopyTo(*root);
      // The tests' own "Particles" comes first: drop it so that the shipped one is read.
      if (root->GetId() == L"Particles") rig.GetSettings().RemoveChild(rig.GetSettings().GetChildRef(L"Particles"));
      rig.GetSettings().AddChild(root);
    }
  }
  // Finds only the entry of that kind and id under "Resources"; the picture or sound file behind
  // it is not opened.
  static bool Defined(const wchar_t* kind, const std::wstring& id) {
    return wz::core::GetAppSettings().GetChild(L"Resources").GetChildByAttributeRef(kind, L"id", id, true) != nullptr;
  }
};

TEST_F(ExplosionDemoData, TheDemoKindsLoadAndNameWhatTheResourcesDefine) {
  const wz::core::CSettingsGroup& explosion = Element(L"demo_explosion");
  CExplosionEffectPtrT blast(new CExplosionEffect(L""));
  ASSERT_TRUE(blast->Load(explosion));
  // Strictly greater: equal radii fail too.
  EXPECT_GT(blast->GetAffectRadius(), blast->GetExplosionRadius());
  ASSERT_NE(blast->GetParticleDescription(), nullptr);
  EXPECT_TRUE(Defined(L"sound", explosion.GetValue(L"sound")));

  const CEffectPtrT mines = CEffectsFactory::Instance().CreateAndLoadEffect(L"demo_mines");
  // The cast gives null both for a missing effect and for one of another class, so this one check
  // covers both.
  ASSERT_NE(dynamic_cast<CMineSetterEffect*>(mines.get()), nullptr);
  const wz::core::CSettingsGroup& setter = Element(L"demo_mines");
  EXPECT_EQ(setter.GetValue(L"explosion_effect"), L"demo_explosion");
  for (const wchar_t* image : {L"mine_texture_id", L"mine_ball_image"}) EXPECT_TRUE(Defined(L"image", setter.GetValue(image)));
  for (const wchar_t* sound : {L"set_mine_sound", L"work_mine_sound"}) EXPECT_TRUE(Defined(L"sound", setter.GetValue(sound)));
  EXPECT_NE(FindSharedEffectDefinition(setter.GetValue(L"mine_particle_system")), nullptr);

  CNukeEffect nuke(L"");
  ASSERT_TRUE(nuke.Load(Element(L"demo_nuke")));
  EXPECT_EQ(nuke.GetName(), L"nuke_effect");
  EXPECT_GT(nuke.GetShakeTime(), 0.0f);
  EXPECT_EQ(Element(L"demo_nuke").GetValue(L"explosion_effect"), L"demo_explosion");
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

TEST_F(ExplosionDemoData, TheDemoExplosionsPictureBurnsInTheLevel) {
  CExplosionEffectPtrT blast(new CExplosionEffect(L""));
  ASSERT_TRUE(blast->Load(Element(L"demo_explosion")));
  blast->SetPos(Vector<float>(300, 200));
  ASSERT_TRUE(level->AddEffect(blast));
  // The particle system is there as soon as the effect is added, before the first update.
  ASSERT_EQ(level->GetParticleSystems().size(), 1u);
  // The highest count over at most 10 frames of 20 ms, 200 ms in all, so particles dying in later
  // frames do not lower the result.
  int most = 0;
  for (int frame = 0; frame < 10; ++frame) {
    rig.Advance(20.0);
    level->UpdateAll();
    // The update may have removed the system, and front() on an empty list is undefined.
    if (level->GetParticleSystems().empty()) break;
    most = std::max(most, level->GetParticleSystems().front()->GetParticleCount());
  }
  EXPECT_GT(most, 20);
}

}  // namespace
}  // namespace q5::test
