#pragma once
// Bricks with decorations on the ball scene: the timers "occurrence_timer" and
// "brick_feedback_timer", a red 50 x 26 brick picture, a green gem picture, the "gems" constants,
// a particle definition "sparkle" (world system, long-lived white dots) and the trail "GemTrail",
// and one plain brick template whose bricks are built from records carrying effect data.

#include <fstream>
#include <string>
#include <vector>

#include "framework/core/Timer.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelRecords.h"
#include "tests/objects/BallScene.h"

namespace q5::test {

class DecorScene : public BallScene {
 protected:
  void SetUp() override {
    BallScene::SetUp();
    occurrence = scene.Time().AttachTimer(L"occurrence_timer", scene.Time().GetTimer(L"game"));
    ASSERT_NE(occurrence, nullptr);
    ASSERT_NE(scene.Time().AttachTimer(L"brick_feedback_timer", scene.Time().GetTimer(L"game")), nullptr);
    scene.AddTexture("red", 50, 26, 0xFFFF0000u);
    scene.AddTexture("gem_green", 10, 10, 0xFF00FF00u);
    wz::core::CSettingsGroup* constants = wz::core::GetAppSettings().GetChildRef(L"Constants");
    AddXml(*constants,
           "<gems><sizes def_size=\"20\"/><speeds min_start_speed=\"100\" max_start_speed=\"300\"/>"
           "<direction direction=\"45\" spread=\"" + gemSpread + "\"/><accelerations grav_force=\"0\"/></gems>");
    const std::string white =
        " start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"";
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Particles"),
        "<particle id=\"dots\" tex_id=\"dot\" emission=\"100\" life_time_min=\"2000\" life_time_max=\"2000\""
        " max_life_particles=\"100\" flags=\"2048\" size=\"4 4 4 0 0\"" + white + "/>"
        "<particle id=\"short\" tex_id=\"dot\" emission=\"100\" life_time_min=\"50\" life_time_max=\"50\""
        " max_life_particles=\"10\" flags=\"2048\" size=\"4 4 4 0 0\"" + white + "/>");
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Effects"),
           "<effect id=\"sparkle\" type=\"particle_effect\"><particle id=\"dots\"/></effect>"
           "<composite_particle id=\"GemTrail\"><particle id=\"dots\"/></composite_particle>");
    std::ofstream("decor_bricks.xml")
        << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
           "<brick_template id=\"plain\" shape=\"0\" size=\"50 26\" max_hp=\"1\">"
           "<image hp=\"1\" image_id=\"red\" color=\"-1\"/></brick_template>"
           "</BrickTemplates></setting></Q5Settings>";
    CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"decor_bricks.xml", L"Q5Settings", false);
    ASSERT_NE(registry.FindBrickTemplate(L"plain"), nullptr);
    CBrick::ForgetCachedConstants();
  }
  void TearDown() override {
    level.gems.clear();
    level.systems.clear();
    GetBrickTemplateRegistry().GetSettings().clear();
    CBrick::ForgetCachedConstants();
    BallScene::TearDown();
  }

  // A brick of the plain template with the effect data, in the stand-in level (or none).
  CBrickPtrT Build(const std::vector<CBaseEffectDataPtrT>& effects, wz::misc::Vector<float> pos,
                   wz::misc::Vector<float> size = wz::misc::Vector<float>(50.0f, 26.0f),
                   int state = CPhysicsBody::PhysicalStatic, bool inLevel = true,
                   wz::graphics::Color colour = wz::graphics::Color(255, 255, 255, 255)) {
    le::Brick r;
    r.Template = GetBrickTemplateRegistry().FindBrickTemplate(L"plain");
    r.Pos = pos;
    r.Size = size;
    r.Hp = 1;
    r.PhysicalState = state;
    r.Color = colour;
    r.effects = effects;
    CBrickPtrT brick(new CBrick(inLevel ? level.Address() : nullptr));
    EXPECT_TRUE(brick->InitFromTemplate(r));
    return brick;
  }

  wz::core::CTimer* occurrence = nullptr;
  // Degrees of Constants > "gems" > "direction" "spread", set before SetUp.
  std::string gemSpread = "0";
};

}  // namespace q5::test
