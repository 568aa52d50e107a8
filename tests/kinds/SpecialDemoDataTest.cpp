// The game folder's demo transformer and generator ("properties/special_objects.xml"): templates,
// pictures, glows and the speed effect as the data/ files give them.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/core/Settings.h"
#include "tests/kinds/SpecialObjectsScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

class SpecialDemoData71 : public SpecialKinds71 {
 protected:
  void SetUp() override {
    SpecialKinds71::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(chdir(WZ_DATA_DIR), 0);
    // Only the shipped templates, effects and particles.
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    for (const wchar_t* group : {L"SpecialObjects", L"Effects", L"Particles"})
      while (wz::core::CSettingsGroup* test = root.GetChildRef(group)) root.RemoveChild(test);
    for (const wchar_t* file :
         {L"properties/effects.xml", L"properties/particle.xml", L"properties/special_objects.xml"})
      ASSERT_TRUE(scene.rig.GetSettings().LoadXml(file)) << file;
    wz::core::CSettings resources;
    ASSERT_TRUE(resources.LoadXml(L"properties/level_resources.xml"));
    scene.manager->LoadResources(resources);
  }
};

TEST_F(SpecialDemoData71, TheDemoTemplatesMakeTheirKindsWithPicturesAndGlows) {
  const CSpecialObjectPtrT made = CSpecialObjectsFactory::Instance().CreateById(L"demo_transformer");
  auto* transformer = dynamic_cast<CBallTransformer*>(made.get());
  ASSERT_NE(transformer, nullptr);
  EXPECT_EQ(transformer->GetName(), L"Transformer");
  EXPECT_EQ(transformer->GetBallEffectId(), L"speed_up");
  EXPECT_GT(transformer->GetReadySystem().GetSystemCount(), 0);
  EXPECT_GT(transformer->GetSleepSystem().GetSystemCount(), 0);
  EXPECT_GT(transformer->GetRegenerationSystem().GetSystemCount(), 0);
  const CEffectPtrT effect = CEffectsFactory::Instance().CreateAndLoadEffect(L"speed_up_impl");
  EXPECT_NE(dynamic_cast<CBallEffect*>(effect.get()), nullptr);

  const CSpecialObjectPtrT other = CSpecialObjectsFactory::Instance().CreateById(L"demo_generator");
  auto* generator = dynamic_cast<CBallGenerator*>(other.get());
  ASSERT_NE(generator, nullptr);
  for (int state = 0; state < 3; ++state) EXPECT_NE(generator->GetStateImage(state).GetTexture(), nullptr) << state;
  for (int i = 0; i < 4; ++i) EXPECT_GT(generator->GetSystem(i).GetSystemCount(), 0) << i;
}

}  // namespace
}  // namespace q5::test

namespace q5::test {

TEST_F(SpecialKinds71, TheDemoLevelPlacesTheDemoTransformerAndGenerator) {
  std::filesystem::create_directories("scripts");
  std::ofstream("scripts/helpers.lua") << "-- no helpers\n";
  const std::filesystem::path here = std::filesystem::current_path();
  ASSERT_EQ(chdir(WZ_DATA_DIR), 0);
  wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
  for (const wchar_t* group : {L"SpecialObjects", L"Effects", L"Particles"})
    while (wz::core::CSettingsGroup* test = root.GetChildRef(group)) root.RemoveChild(test);
  for (const wchar_t* file : {L"properties/effects.xml", L"properties/particle.xml", L"properties/special_objects.xml"})
    ASSERT_TRUE(scene.rig.GetSettings().LoadXml(file));
  std::ifstream in("levels/demo.xml", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(chdir(here.c_str()), 0);
  le::CLevelData record;
  ASSERT_TRUE(record.LoadContent(text.data(), text.size()));
  m_Player.SetCampaign(&m_Campaign);
  m_Level = std::make_unique<CLevel>(m_Player, false);
  m_Level->SetRect(0.0f, 0.0f, 800.0f, 600.0f);
  CLevelObjectMakers makers(*m_Level);
  m_Level->Init(record, makers);
  CBallTransformer* transformer = Special<CBallTransformer>(*m_Level);
  CBallGenerator* generator = Special<CBallGenerator>(*m_Level);
  ASSERT_NE(transformer, nullptr);
  ASSERT_NE(generator, nullptr);
  EXPECT_NE(generator->GetPath(), nullptr) << "the generator rides path 1";
}

}  // namespace q5::test
