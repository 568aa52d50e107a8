#pragma once
// The special objects on a running level with the real physics engine: the ball kinds' scene with
// special-object templates (a transformer giving "speed_up_impl", one naming an effect that is not
// a ball effect, a generator with a spread of 0), their particle systems and a level whose special
// objects come from level records through the level's own makers.

#include <string>

#include "game/kinds/special/BallGenerator.h"
#include "game/kinds/special/BallTransformer.h"
#include "game/play/LevelObjectMakers.h"
#include "tests/kinds/BallKindsScene.h"

namespace q5::test {

class SpecialKinds71 : public BallKinds {
 protected:
  void SetUp() override {
    BallKinds::SetUp();
    if (HasFatalFailure()) return;
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    AddXml(*root.GetChildRef(L"Particles"),
           "<particle id=\"sp71_glow\" tex_id=\"dot\" emission=\"100\" life_time_min=\"300\" life_time_max=\"300\""
           " max_life_particles=\"100\" flags=\"2048\" size=\"4 4 4 0 0\"/>");
    AddXml(*root.GetChildRef(L"Effects"),
           "<effect id=\"sp71_ready\"><particle id=\"sp71_glow\"/></effect>"
           "<effect id=\"sp71_sleep\"><particle id=\"sp71_glow\"/></effect>"
           "<effect id=\"sp71_burst\"><particle id=\"sp71_glow\"/></effect>"
           "<effect id=\"speed_up_impl\" type=\"ball_change_speed_effect\" time=\"3000\" delta_speed=\"50\"/>"
           "<effect id=\"speed_up\" type=\"ball_change_speed_effect\" time=\"500\" delta_speed=\"50\"/>"
           "<effect id=\"sparks_impl\" type=\"particle_effect\"/>");
    if (!root.GetChildRef(L"SpecialObjects")) AddXml(root, "<SpecialObjects/>");
    AddXml(*root.GetChildRef(L"SpecialObjects"),
           "<special_object id=\"sp71_transformer\" type=\"ball_transformer_special_object\""
           " ball_effect_id=\"speed_up\" diameter=\"40\" active_mode_system_id=\"sp71_ready\""
           " sleep_mode_system_id=\"sp71_sleep\" regeneration_system=\"sp71_burst\" sound=\"brick_1\""
           " restore_sound_name=\"brick_2\"/>"
           "<special_object id=\"sp71_bad_effect\" type=\"ball_transformer_special_object\""
           " ball_effect_id=\"sparks\" diameter=\"40\"/>"
           "<special_object id=\"sp71_missing_effect\" type=\"ball_transformer_special_object\""
           " ball_effect_id=\"nothing_here\" diameter=\"40\"/>"
           "<special_object id=\"sp71_generator\" type=\"ball_generator_special_object\" diameter=\"40\""
           " new_ball_direction_spread=\"0\" ready_state_image_id=\"fire_tex\" create_state_iamge_id=\"fire_tex\""
           " ready_state_system=\"sp71_ready\" create_state_system=\"sp71_burst\""
           " sleep_state_system=\"sp71_sleep\" regeneration_system=\"sp71_burst\" sound=\"brick_3\"/>");
  }

  // The running level with the special objects of the records (XML of "special_object" elements).
  CLevel& LevelWith(const std::string& objects) {
    std::filesystem::create_directories("scripts");
    std::ofstream("scripts/helpers.lua") << "-- no helpers\n";
    m_Player.SetCampaign(&m_Campaign);
    m_Level = std::make_unique<CLevel>(m_Player, false);
    m_Level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    const std::string xml = "<?xml version=\"1.0\"?>\n<level><layer>" + objects + "</layer></level>";
    le::CLevelData record;
    EXPECT_TRUE(record.LoadContent(xml.data(), xml.size()));
    CLevelObjectMakers makers(*m_Level);
    m_Level->Init(record, makers);
    return *m_Level;
  }
  template <class Kind>
  Kind* Special(CLevel& level, std::size_t index = 0) {
    for (const CSpecialObjectPtrT& object : level.GetSpecialObjects())
      if (auto* kind = dynamic_cast<Kind*>(object.get()))
        if (index-- == 0) return kind;
    return nullptr;
  }
  CBallPtrT BallAt(CLevel& level, float x, float y, float dx = 0.0f, float dy = -1.0f) {
    CBallPtrT ball = BallIn(level);
    ball->SetPos(x, y);
    ball->SetDirection(dx, dy);
    return ball;
  }
  // One frame of the clocks and the level's update, no physics step.
  void LevelFrame(CLevel& level, double ms = 20.0) {
    scene.rig.Advance(ms);
    level.Update();
  }
  static int Count(const std::vector<std::string>& names, const std::string& name) {
    int n = 0;
    for (const std::string& each : names) n += each == name ? 1 : 0;
    return n;
  }
};

}  // namespace q5::test
