// The widgets that show a background and a particle effect on a screen, and the level's own
// background drawn by the background type: names that load, reload or drop a scene, the play and
// stop cycle, the pre-warmed particle cloud, emission pauses, moves and paused timers, all drawn
// on the offscreen device.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/gui/WidgetFactory.h"
#include "game/data/LevelData.h"
#include "game/play/BackgroundWidget.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "game/play/ParticleWidget.h"
#include "tests/play/DrawScene.h"
#include "tests/play/ScriptFolder.h"

namespace q5::test {
namespace {

// Three files of the settings root: particle definitions, effects and backgrounds.
const char* const kScreenData[] = {
    "<Particles>"
    "<particle id=\"dot\" tex_id=\"dot\" emission=\"100\" life_time_min=\"1000\" life_time_max=\"1000\""
    " max_life_particles=\"500\" size=\"1 1 1 0 0\" flags=\"2048\""
    " start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"/>"
    "</Particles>",
    "<Effects><effect id=\"cloud\"><particle id=\"dot\"/></effect></Effects>",
    "<Backgrounds>"
    "<background name=\"red\" setting=\"forest\"><objects><image res_id=\"red\"><animation behavior=\"one\">"
    "<state time=\"0\" begin_anim=\"1\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" red=\"255\" green=\"255\""
    " blue=\"255\" alpha=\"255\"/>"
    "<state time=\"1\" x=\"110\" y=\"10\" width=\"20\" height=\"20\" red=\"255\" green=\"255\" blue=\"255\""
    " alpha=\"255\"/></animation></image>"
    "<particle_system res_id=\"dot\" begin_time=\"1\"><animation><state time=\"0\" x=\"150\" y=\"100\""
    " width=\"20\" height=\"20\" red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\"/></animation>"
    "</particle_system></objects></background>"
    "<background name=\"green\"><objects><image res_id=\"green\"><animation><state time=\"0\" x=\"10\" y=\"10\""
    " width=\"20\" height=\"20\" red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\"/></animation></image>"
    "</objects></background>"
    "</Backgrounds>"};

class ScreenScene : public DrawScene {
 protected:
  void SetUp() override {
    DrawScene::SetUp();
    resources->AddTexture("red", 4, 4, 0xFFFF0000u);
    resources->AddTexture("green", 4, 4, 0xFF00FF00u);
    resources->AddTexture("dot", 4, 4, 0xFFFFFFFFu);
    for (const char* file : kScreenData)
      ASSERT_TRUE(rig.GetSettings().LoadXmlString(std::string("<?xml version=\"1.0\"?>\n") + file));
  }
  // The element of one widget description.
  std::unique_ptr<wz::core::CSettings> Element(const std::string& xml) {
    auto settings = std::make_unique<wz::core::CSettings>();
    EXPECT_TRUE(settings->LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    return settings;
  }
  void Load(wz::gui::CWidget& widget, const std::string& xml) {
    std::unique_ptr<wz::core::CSettings> element = Element(xml);
    widget.Load(element->GetFirstChild(), wz::core::CSettingsGroup::GetEmptyGroup());
  }
  void AddBackgrounds(const std::string& xml) {
    ASSERT_TRUE(rig.GetSettings().LoadXmlString("<?xml version=\"1.0\"?>\n<More>" + xml + "</More>"));
  }
  std::size_t Timers() { return rig.GetTimeManager().GetTimerCount(); }
};

// ---- background widget --------------------------------------------------------------------------

TEST_F(ScreenScene, TheFactoryMakesBothWidgets) {
  std::unique_ptr<wz::gui::CWidget> background(wz::gui::GetWidgetFactory().CreateObject(L"background_not_edit_widget"));
  EXPECT_NE(dynamic_cast<CBackgroundWidget*>(background.get()), nullptr);
  std::unique_ptr<wz::gui::CWidget> particles(wz::gui::GetWidgetFactory().CreateObject(L"particle_widget"));
  EXPECT_NE(dynamic_cast<CParticleWidget*>(particles.get()), nullptr);
}

TEST_F(ScreenScene, NamesLoadKeepOrDropTheSceneAndADroppedSceneGoesAtOnce) {
  const std::size_t bare = Timers();
  wz::gui::CWidgetPtrT holder(new CBackgroundWidget());
  auto& widget = static_cast<CBackgroundWidget&>(*holder);
  EXPECT_EQ(widget.GetBackground(), nullptr);

  widget.SetBackgroundId(L"red");
  CBackground* scene = widget.GetBackground();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetSetting(), L"forest");
  ASSERT_EQ(scene->GetObjects().size(), 2u);
  const std::size_t withScene = Timers();
  EXPECT_GT(withScene, bare);
  // Not played: the first key state until Play.
  widget.Play();
  rig.Advance(500);
  widget.Update();
  EXPECT_FLOAT_EQ(scene->GetObjects()[0]->GetOffset().X, 60.0f);

  // The same name again: the same scene, not restarted.
  widget.SetBackgroundId(L"red");
  EXPECT_EQ(widget.GetBackground(), scene);
  EXPECT_FLOAT_EQ(scene->GetObjects()[0]->GetOffset().X, 60.0f);

  // An unknown name: no scene (its timers are gone at once), the old name kept.
  widget.SetBackgroundId(L"nowhere");
  EXPECT_EQ(widget.GetBackground(), nullptr);
  EXPECT_EQ(widget.GetBackgroundId(), L"red");
  EXPECT_EQ(Timers(), bare);
  Frame([&] { widget.Draw(*renderer); });
  EXPECT_FALSE(AnyLit(20, 0, kWidth));
  // The kept name now changes nothing; another existing name loads.
  widget.SetBackgroundId(L"red");
  EXPECT_EQ(widget.GetBackground(), nullptr);
  widget.SetBackgroundId(L"green");
  ASSERT_NE(widget.GetBackground(), nullptr);
  EXPECT_EQ(widget.GetBackgroundId(), L"green");

  // The empty name names no background yet: like any unknown name.
  widget.SetBackgroundId(L"");
  EXPECT_EQ(widget.GetBackground(), nullptr);
  EXPECT_EQ(widget.GetBackgroundId(), L"green");
  widget.SetBackgroundId(L"red");
  ASSERT_NE(widget.GetBackground(), nullptr);
  // Once a background carries the empty name, the empty name clears.
  AddBackgrounds("<background name=\"\"/>");
  widget.SetBackgroundId(L"");
  EXPECT_EQ(widget.GetBackground(), nullptr);
  EXPECT_EQ(widget.GetBackgroundId(), L"");
  EXPECT_EQ(Timers(), bare);
}

TEST_F(ScreenScene, StopAndPlayCycleTheWidget) {
  wz::gui::CWidgetPtrT holder(new CBackgroundWidget());
  auto& widget = static_cast<CBackgroundWidget&>(*holder);
  // Stopped from the start.
  EXPECT_FALSE(widget.Stop());
  EXPECT_EQ(widget.GetFlags() & (wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled), 0u);

  // Play without a scene still shows and enables.
  widget.AddFlags(wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled);
  widget.Play();
  EXPECT_EQ(widget.GetFlags() & (wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled), 0u);
  EXPECT_TRUE(widget.Stop());
  EXPECT_FALSE(widget.Stop());

  wz::gui::CWidgetPtrT loaded(new CBackgroundWidget());
  auto& screen = static_cast<CBackgroundWidget&>(*loaded);
  Load(screen, "<w x=\"50\" y=\"40\" background_name=\"red\"/>");
  EXPECT_EQ(screen.GetBackgroundId(), L"red");
  EXPECT_TRUE(screen.Stop());
  EXPECT_EQ(screen.GetFlags() & (wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled),
            static_cast<unsigned>(wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled));
  EXPECT_FALSE(screen.Stop());
  screen.Play();
  // The scene relative to the widget: the picture at (10, 10) of the scene shows at (60, 50).
  Frame([&] { screen.Draw(*renderer); });
  EXPECT_EQ(At(65, 55), 0xFF0000u);
  EXPECT_EQ(At(15, 15), 0x000000u);
  // The particles at the scene's (160, 110).
  EXPECT_EQ(At(210, 150), 0xFFFFFFu);
}

// ---- particle widget ----------------------------------------------------------------------------

TEST_F(ScreenScene, AContinuousEffectShowsAFullCloudInItsFirstFrame) {
  wz::gui::CWidgetPtrT holder(new CParticleWidget());
  auto& widget = static_cast<CParticleWidget&>(*holder);
  Load(widget, "<w x=\"100\" y=\"80\" particle_system_id=\"cloud\"/>");
  ASSERT_EQ(widget.GetParticles().GetSystemCount(), 1);
  // Ten seconds run ahead in 10 ms steps: 100 a second living a second.
  EXPECT_FLOAT_EQ(widget.GetParticles().GetSystem(0).GetSystemAge(), 10000.0f);
  EXPECT_FLOAT_EQ(widget.GetParticles().GetSystem(0).GetTimer()->GetTime(), 10000.0f);
  EXPECT_GE(widget.GetParticleCount(), 95u);
  EXPECT_LE(widget.GetParticleCount(), 101u);
  rig.Advance(10);
  widget.Update();
  Frame([&] { widget.Draw(*renderer); });
  // The pre-warm ran at (0, 0); the update moved the emitter to the widget's place.
  EXPECT_EQ(At(100, 80), 0xFFFFFFu);
}

TEST_F(ScreenScene, PausedEmissionEmptiesTheWidgetAndAMoveFollowsAtTheNextUpdate) {
  wz::gui::CWidgetPtrT holder(new CParticleWidget());
  auto& widget = static_cast<CParticleWidget&>(*holder);
  Load(widget, "<w particle_system_id=\"cloud\"/>");
  widget.SetOffset(120.0f, 60.0f);
  EXPECT_FLOAT_EQ(widget.GetParticles().GetPosition().X, 0.0f);
  rig.Advance(10);
  widget.Update();
  EXPECT_FLOAT_EQ(widget.GetParticles().GetPosition().X, 120.0f);
  EXPECT_FLOAT_EQ(widget.GetParticles().GetPosition().Y, 60.0f);

  widget.SetEmissionPaused(true);
  for (int i = 0; i < 40; ++i) {
    rig.Advance(20);
    widget.Update();
  }
  EXPECT_GT(widget.GetParticleCount(), 0u);
  for (int i = 0; i < 15; ++i) {
    rig.Advance(20);
    widget.Update();
  }
  EXPECT_EQ(widget.GetParticleCount(), 0u);
  widget.SetEmissionPaused(false);
  rig.Advance(100);
  widget.Update();
  EXPECT_GT(widget.GetParticleCount(), 0u);
}

TEST_F(ScreenScene, AnUnknownEffectDrawsNothingAndAPausedParentFreezesTheParticles) {
  wz::gui::CWidgetPtrT unknown(new CParticleWidget());
  Load(*unknown, "<w x=\"100\" y=\"80\" particle_system_id=\"none\"/>");
  rig.Advance(20);
  unknown->Update();
  EXPECT_EQ(static_cast<CParticleWidget&>(*unknown).GetParticleCount(), 0u);
  Frame([&] { unknown->Draw(*renderer); });
  EXPECT_FALSE(AnyLit(80, 0, kWidth));

  wz::gui::CWidgetPtrT holder(new CParticleWidget());
  auto& widget = static_cast<CParticleWidget&>(*holder);
  Load(widget, "<w particle_system_id=\"cloud\"/>");
  wz::core::CTimer* parent = rig.GetTimeManager().AttachTimer(L"window_timer", nullptr);
  widget.SetParentTimer(parent);
  EXPECT_EQ(widget.GetTimer()->GetParent(), parent);
  widget.SetEmissionPaused(true);
  parent->Pause(true);
  const unsigned before = widget.GetParticleCount();
  const float age = widget.GetParticles().GetSystem(0).GetSystemAge();
  for (int i = 0; i < 100; ++i) {
    rig.Advance(20);
    widget.Update();
  }
  EXPECT_EQ(widget.GetParticleCount(), before);
  EXPECT_FLOAT_EQ(widget.GetParticles().GetSystem(0).GetSystemAge(), age);
  parent->Pause(false);
  for (int i = 0; i < 100; ++i) {
    rig.Advance(20);
    widget.Update();
  }
  EXPECT_EQ(widget.GetParticleCount(), 0u);
}

// ---- the level's background ---------------------------------------------------------------------

class LevelBackground : public ScreenScene {
 protected:
  void SetUp() override {
    ScreenScene::SetUp();
    rig.GetTimeManager().AttachTimer(L"background_timer", nullptr);
    std::filesystem::create_directory("scripts");
    std::ofstream("scripts/helpers.lua", std::ios::binary) << ProjectHelpers();
  }
  CPlayer player;
};

TEST_F(LevelBackground, TheBackgroundTypeChoosesEverythingTheStillPartOrNothing) {
  CLevel level(player, false);
  CLevelObjectMakers makers(level);
  le::CLevelData record;
  const std::string xml = "<?xml version=\"1.0\"?><level><layer/></level>";
  ASSERT_TRUE(record.LoadContent(xml.data(), xml.size()));
  record.SetBackground(L"red");
  level.Init(record, makers);
  EXPECT_EQ(level.GetBackground().GetSetting(), L"forest");
  ASSERT_EQ(level.GetBackground().GetObjects().size(), 2u);
  // The scene hangs below the timer "background_timer" when there is one.
  EXPECT_EQ(level.GetBackground().GetTimer()->GetParent(), rig.GetTimeManager().GetTimer(L"background_timer"));

  const struct {
    int type;
    bool picture;
    bool particles;
  } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    GetLevelDrawSwitches().backgroundType = c.type;
    Frame([&] {
      level.DrawBackground(renderer.get());
      level.Render(renderer.get());
    });
    EXPECT_EQ(At(20, 20), c.picture ? 0xFF0000u : 0u);
    EXPECT_EQ(At(160, 110), c.particles ? 0xFFFFFFu : 0u);
  }

  // Played from the start, and updated by the level only while animated.
  GetLevelDrawSwitches().backgroundType = 1;
  rig.Advance(500);
  level.Update();
  EXPECT_FLOAT_EQ(level.GetBackground().GetObjects()[0]->GetOffset().X, 10.0f);
  GetLevelDrawSwitches().backgroundType = 2;
  rig.Advance(100);
  level.Update();
  EXPECT_NEAR(level.GetBackground().GetObjects()[0]->GetOffset().X, 70.0f, 0.01f);

  // A name that names no background: an empty scene.
  record.SetBackground(L"nowhere");
  level.Init(record, makers);
  EXPECT_TRUE(level.GetBackground().GetObjects().empty());
  EXPECT_EQ(level.GetBackground().GetSetting(), L"");
}

}  // namespace
}  // namespace q5::test
