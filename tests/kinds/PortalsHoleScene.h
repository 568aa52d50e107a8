#pragma once
// Portals, direction changers and black holes on a running level with the real physics engine:
// the special objects' scene with their templates. The template ids "entrance_portal_special_object"
// and "black_hole_special_object" are those whose level records carry portal and black-hole
// parameters. Sounds: brick_1 for the entrances, changers and a waking hole, brick_2 for the
// exits, brick_3 for the hole's active sound.

#include <string>

#include "game/kinds/ball/BallSizeSpeedEffects.h"
#include "game/kinds/special/BlackHole.h"
#include "game/kinds/special/DirectionChanger.h"
#include "game/kinds/special/Portal.h"
#include "tests/kinds/SpecialObjectsScene.h"

namespace q5::test {

class SpecialKinds72 : public SpecialKinds71 {
 protected:
  void SetUp() override {
    SpecialKinds71::SetUp();
    if (HasFatalFailure()) return;
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    AddXml(*root.GetChildRef(L"SpecialObjects"),
           "<special_object id=\"entrance_portal_special_object\" type=\"entrance_portal_special_object\""
           " diameter=\"30\" sound=\"brick_1\" particle_system=\"sp71_ready\"/>"
           "<special_object id=\"sp72_exit\" type=\"exit_portal_special_object\" sound=\"brick_2\""
           " particle_system=\"sp71_ready\" image_id=\"fire_tex\"/>"
           "<special_object id=\"sp72_entrance\" type=\"entrance_portal_special_object\" diameter=\"30\""
           " sound=\"brick_1\" image_id=\"fire_tex\"/>"
           "<special_object id=\"sp72_entrance_scaled\" type=\"entrance_portal_special_object\" diameter=\"30\""
           " open_diameter=\"1.5\" close_diameter=\"0.5\" open_delay=\"700\" close_delay=\"700\" reload_time=\"2000\"/>"
           "<special_object id=\"sp72_exit_scaled\" type=\"exit_portal_special_object\""
           " open_diameter=\"1.5\" close_diameter=\"0.5\" open_delay=\"700\" close_delay=\"700\"/>"
           "<special_object id=\"sp72_exit_wide\" type=\"exit_portal_special_object\""
           " exit_ball_direction_spread=\"1.5708\"/>"
           "<special_object id=\"sp72_changer\" type=\"direction_changer_special_object\""
           " speed_incres_koef=\"0.5\" effect_time=\"3000\" speed_inc_time=\"500\" speed_dec_time=\"500\""
           " min_emission=\"5\" max_emission=\"50\" go_to_min_emission_time=\"500\" sound=\"brick_1\""
           " base_particle_system=\"sp71_ready\" image_id=\"fire_tex\"/>"
           "<special_object id=\"sp72_changer_plain\" type=\"direction_changer_special_object\""
           " effect_time=\"3000\" min_emission=\"5\" max_emission=\"50\" sound=\"brick_1\"/>"
           "<special_object id=\"sp72_changer_wide\" type=\"direction_changer_special_object\""
           " ball_direction_spread=\"1.5708\" sound=\"brick_1\"/>"
           "<special_object id=\"black_hole_special_object\" type=\"black_hole_special_object\" diameter=\"40\""
           " sound=\"brick_1\" active_sound=\"brick_3\" image_radial_speed=\"0.001\" particle_system=\"sp71_ready\""
           " image_id=\"fire_tex\"/>"
           "<special_object id=\"sp72_hole_instant\" type=\"black_hole_special_object\" diameter=\"40\""
           " activate_time=\"0\" sound=\"brick_1\" active_sound=\"brick_3\"/>"
           "<special_object id=\"sp72_hole_flat\" type=\"black_hole_special_object\" far_distance=\"100\""
           " near_distance=\"100\"/>"
           "<special_object id=\"sp72_hole_fuzz\" type=\"black_hole_special_object\" near_distance=\"nan\""
           " far_distance=\"1e999\" effect_time=\"soon\"/>");
  }

  // The ball's effect of the changers' burst, null without one.
  static CIncressBallSpeedEffect* Burst(const CBall& ball) {
    return dynamic_cast<CIncressBallSpeedEffect*>(ball.FindEffect(L"ball_incres_speed_effect"));
  }
  static bool Holds(const CLevel::BallList& list, const CBall* ball) {
    for (const CBallPtrT& each : list)
      if (each.get() == ball) return true;
    return false;
  }
  // One frame with the physics step.
  void PhysicsFrame(CLevel& level) {
    scene.rig.Advance(20.0);
    CPhysicsManager::Instance().Simulate(20.0f);
    CPhysicsManager::Instance().FetchResults();
    level.Update();
  }
};

}  // namespace q5::test
