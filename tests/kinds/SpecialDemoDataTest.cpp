// The game folder's demo transformer and generator ("properties/special_objects.xml"): templates,
// pictures, glows and the speed effect as the data/ files give them.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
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
    // A fatal failure in the base setup only leaves that method, so it has to be asked for here
    // before going on.
    if (HasFatalFailure()) return;
    // The file names below and those inside the data are relative, so the working folder has to
    // change before anything is loaded.
    ASSERT_EQ(chdir(WZ_DATA_DIR), 0);
    // Only the shipped templates, effects and particles.
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    // Repeats until no group of that name is left, as the settings can hold several. A remaining
    // one could answer for an id that the shipped files lack.
    for (const wchar_t* group : {L"SpecialObjects", L"Effects", L"Particles"})
      while (wz::core::CSettingsGroup* test = root.GetChildRef(group)) root.RemoveChild(test);
    for (const wchar_t* file :
         {L"properties/effects.xml", L"properties/particle.xml", L"properties/special_objects.xml"})
      ASSERT_TRUE(scene.rig.GetSettings().LoadXml(file)) << file;
    wz::core::CSettings resources;
    ASSERT_TRUE(resources.LoadXml(L"properties/level_resources.xml"));
    // The pictures have to be known to the manager before a template that names them is made.
    scene.manager->LoadResources(resources);
  }
};

TEST_F(SpecialDemoData71, TheDemoTemplatesMakeTheirKindsWithPicturesAndGlows) {
  // This pointer keeps the object alive; the cast pointer below is only a view of it.
  const CSpecialObjectPtrT made = CSpecialObjectsFactory::Instance().CreateById(L"demo_transformer");
  auto* transformer = dynamic_cast<CBallTransformer*>(made.get());
  ASSERT_NE(transformer, nullptr);
  EXPECT_EQ(transformer->GetName(), L"Transformer");
  EXPECT_EQ(transformer->GetBallEffectId(), L"speed_up");
  EXPECT_GT(transformer->GetReadySystem().GetSystemCount(), 0);
  EXPECT_GT(transformer->GetSleepSystem().GetSystemCount(), 0);
  EXPECT_GT(transformer->GetRegenerationSystem().GetSystemCount(), 0);
  // The transformer names "speed_up", but the ball effect itself is the element "speed_up_impl",
  // so that one is loaded separately to prove its kind.
  const CEffectPtrT effect = CEffectsFactory::Instance().CreateAndLoadEffect(L"speed_up_impl");
  EXPECT_NE(dynamic_cast<CBallEffect*>(effect.get()), nullptr);

  const CSpecialObjectPtrT other = CSpecialObjectsFactory::Instance().CreateById(L"demo_generator");
  auto* generator = dynamic_cast<CBallGenerator*>(other.get());
  ASSERT_NE(generator, nullptr);
  for (int state = 0; state < 3; ++state) EXPECT_NE(generator->GetStateImage(state).GetTexture(), nullptr) << state;
  // The four systems are the ready, create, sleep and regeneration glows, in that order.
  for (int i = 0; i < 4; ++i) EXPECT_GT(generator->GetSystem(i).GetSystemCount(), 0) << i;
}

// The regeneration glow is one burst when the object is ready again: nothing while it rests (its
// start is used up at loading), a burst after a restart, and nothing once the burst's particles died.
TEST_F(SpecialDemoData71, TheDemoRegenerationGlowIsOneBurstPerRestart) {
  const CSpecialObjectPtrT transformerMade = CSpecialObjectsFactory::Instance().CreateById(L"demo_transformer");
  const CSpecialObjectPtrT generatorMade = CSpecialObjectsFactory::Instance().CreateById(L"demo_generator");
  auto* transformer = dynamic_cast<CBallTransformer*>(transformerMade.get());
  auto* generator = dynamic_cast<CBallGenerator*>(generatorMade.get());
  ASSERT_NE(transformer, nullptr);
  ASSERT_NE(generator, nullptr);
  const struct {
    const char* name;
    // The cases hold references into the two objects, so both owners above must live until the
    // loop is done.
    CCompositeParticleSystem& system;
  } cases[] = {{"transformer", transformer->GetRegenerationSystem()}, {"generator", generator->GetSystem(3)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three seconds in steps of 20 ms give a glow that wrongly runs at rest ample time to show
    // particles.
    c.system.Advance(3000.0f, 20.0f);
    EXPECT_EQ(c.system.GetParticleCount(), 0) << "no glow while resting";
    c.system.RestartAll();
    c.system.Advance(100.0f, 20.0f);
    EXPECT_GT(c.system.GetParticleCount(), 10) << "a burst after the restart";
    // By now 1100 ms have passed since the restart. Particles still present would mean that the
    // glow keeps emitting or that they live too long.
    c.system.Advance(1000.0f, 20.0f);
    EXPECT_EQ(c.system.GetParticleCount(), 0) << "over once its particles died";
  }
}

// The glows start in the colours that tell the states apart: green while ready, grey while
// sleeping, orange while creating, white for the regeneration burst; all of them well visible.
TEST_F(SpecialDemoData71, TheDemoGlowsStartInTheirStatesColours) {
  const CSpecialObjectPtrT transformerMade = CSpecialObjectsFactory::Instance().CreateById(L"demo_transformer");
  const CSpecialObjectPtrT generatorMade = CSpecialObjectsFactory::Instance().CreateById(L"demo_generator");
  auto* transformer = dynamic_cast<CBallTransformer*>(transformerMade.get());
  auto* generator = dynamic_cast<CBallGenerator*>(generatorMade.get());
  ASSERT_NE(transformer, nullptr);
  ASSERT_NE(generator, nullptr);
  using ColorF = wz::graphics::CParticleSystem::ColorF;
  // The channels run to 255, so a lead of 100 over both others is a clear green and not a tint.
  const auto green = [](const ColorF& c) { return c.g > c.r + 100.0f && c.g > c.b + 100.0f; };
  const auto grey = [](const ColorF& c) {
    // Allows a slightly bluish grey: 120, 120, 140 passes, while 120, 120, 110 fails because blue
    // must not fall below red. The lower limit on red keeps out near black.
    return std::abs(c.r - c.g) < 15.0f && c.b >= c.r && c.b - c.r < 30.0f && c.r > 100.0f;
  };
  // Needs falling channels: 255, 160, 60 passes, but a yellow such as 255, 240, 60 fails, as red
  // leads green by only 15.
  const auto orange = [](const ColorF& c) { return c.r > c.g + 30.0f && c.g > c.b + 60.0f; };
  const auto white = [](const ColorF& c) { return c.r >= 200.0f && c.g >= 200.0f && c.b >= 200.0f; };
  const struct {
    const char* name;
    CCompositeParticleSystem& system;
    // Each lambda has a type of its own, so a common wrapper is needed to keep them in one table.
    std::function<bool(const ColorF&)> hue;
  } cases[] = {
      {"transformer ready", transformer->GetReadySystem(), green},
      {"transformer sleep", transformer->GetSleepSystem(), grey},
      {"transformer regeneration", transformer->GetRegenerationSystem(), white},
      {"generator ready", generator->GetSystem(0), green},
      {"generator create", generator->GetSystem(1), orange},
      {"generator sleep", generator->GetSystem(2), grey},
      {"generator regeneration", generator->GetSystem(3), white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to stop the test when it fails, because the first system is read right after.
    ASSERT_GT(c.system.GetSystemCount(), 0);
    const ColorF& start = c.system.GetSystem(0).GetParameters().StartColor;
    EXPECT_TRUE(c.hue(start)) << start.r << " " << start.g << " " << start.b;
    // Opacity is checked apart from the hue, since a glow of the right colour could still be too
    // faint to see.
    EXPECT_GT(start.a, 150.0f);
  }
}

}  // namespace
}  // namespace q5::test

namespace q5::test {

TEST_F(SpecialKinds71, TheDemoLevelPlacesTheDemoTransformerAndGenerator) {
  // The stub script is written to the test's own folder, before the move to the data folder.
  std::filesystem::create_directories("scripts");
  std::ofstream("scripts/helpers.lua") << "-- no helpers\n";
  // Remembered so that the test can come back; the shipped files are found only from the data
  // folder.
  const std::filesystem::path here = std::filesystem::current_path();
  ASSERT_EQ(chdir(WZ_DATA_DIR), 0);
  wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
  for (const wchar_t* group : {L"SpecialObjects", L"Effects", L"Particles"})
    while (wz::core::CSettingsGroup* test = root.GetChildRef(group)) root.RemoveChild(test);
  for (const wchar_t* file : {L"properties/effects.xml", L"properties/particle.xml", L"properties/special_objects.xml"})
    ASSERT_TRUE(scene.rig.GetSettings().LoadXml(file));
  std::ifstream in("levels/demo.xml", std::ios::binary);
  // The whole level file is read into memory here, so that parsing no longer depends on the
  // working folder.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Back before the level is built, so a relative path such as that of the stub script is looked
  // up in the test's folder.
  ASSERT_EQ(chdir(here.c_str()), 0);
  le::CLevelData record;
  ASSERT_TRUE(record.LoadContent(text.data(), text.size()));
  m_Player.SetCampaign(&m_Campaign);
  m_Level = std::make_unique<CLevel>(m_Player, false);
  m_Level->SetRect(0.0f, 0.0f, 800.0f, 600.0f);
  // The makers are bound to this level, so it has to exist first, and they must outlast the Init
  // call that uses them.
  CLevelObjectMakers makers(*m_Level);
  m_Level->Init(record, makers);
  CBallTransformer* transformer = Special<CBallTransformer>(*m_Level);
  CBallGenerator* generator = Special<CBallGenerator>(*m_Level);
  ASSERT_NE(transformer, nullptr);
  ASSERT_NE(generator, nullptr);
  // The path comes from the level record and not from the template, so this shows that the two
  // were joined while the level was built.
  EXPECT_NE(generator->GetPath(), nullptr) << "the generator rides path 1";
}

}  // namespace q5::test
