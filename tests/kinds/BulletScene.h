#pragma once
// The bullet kinds on a running 1024 x 768 level with the real physics scene: the explosion
// scene's timers, sounds and bricks, plus Constants > "bullets" naming particle descriptions
// ("trail" has a static system, so the hand-off's hiding shows), the cannon's hit sound "hit" and
// an explosion "blast", a plasma ball "plasma"; the difficulty "normal" with "green_bonuses_koef" 1.5.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/core/Settings.h"
#include "game/data/Difficulty.h"
#include "game/objects/Bullet.h"
#include "tests/kinds/ExplosionScene.h"

namespace q5::test {

class BulletKindsScene : public ExplosionScene {
 protected:
  void SetUp() override {
    ExplosionScene::SetUp();
    LoadEffects(
        "<effect id=\"trail\"><particle id=\"spark\"/><particle id=\"spark\" static_draw=\"true\"/></effect>"
        "<effect id=\"hit_sparks\"><particle id=\"spark\"/></effect>"
        "<effect id=\"blast\" explosion_radius=\"50\" affect_radius=\"150\" max_affect_impulse=\"100\""
        " min_affect_impulse=\"20\" sound=\"boom\"/>"
        "<effect id=\"brick_boom\" type=\"brick_explosion_effect\" explosion_radius=\"50\" affect_radius=\"150\""
        " max_affect_impulse=\"100\" min_affect_impulse=\"20\"/>"
        "<effect id=\"plasma_hit\"><particle id=\"spark\"/></effect>"
        "<effect id=\"plasma\" time=\"10000\" bullets_speed=\"250\" child_bullets_count=\"3\" bullet_size=\"6 7\""
        " plasma_tree_deep=\"4\" tree_life_time=\"800\" brick_explosion_effect=\"brick_boom\" sound=\"set\"/>");
    static const char kBullets[] =
        "<bullets>"
        "<laser_bullet image_id=\"laser\" trail_system=\"trail\"/>"
        "<rocket_bullet image_id=\"rocket\" flame_offset=\"0 10\" dinamic_particle_system=\"trail\"/>"
        "<cannon_bullet image_id=\"cannon\" dinamic_particle_system=\"trail\" hit_impulse=\"40\""
        " hit_particle_system=\"hit_sparks\"/>"
        "<plasma_bullet dinamic_particle_system=\"trail\" hit_system=\"plasma_hit\"/>"
        "</bullets>"
        "<difficulty_levels><green_bonuses_koef normal=\"1.5\"/></difficulty_levels>";
    wz::core::CSettingsGroup* constants = rig.GetSettings().GetChildRef(L"Constants");
    ASSERT_NE(constants, nullptr);
    ASSERT_TRUE(wz::core::ParseXmlBuffer(*constants, kBullets, std::strlen(kBullets),
                                         wz::core::XmlDeclaration::Optional));
    constants->GetChildRef(L"collisions")->GetChildRef(L"sounds")->AddAttribute(L"bullet_hit", L"set");
    CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyNormal);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
  }

  // Places, launches and adds the bullet as every maker does.
  template <class Kind>
  boost::intrusive_ptr<Kind> Launch(Kind* bullet, const Vector<float>& at, const Vector<float>& velocity) {
    boost::intrusive_ptr<Kind> held(bullet);
    held->SetPos(at.X, at.Y);
    held->SetVelocity(velocity.X, velocity.Y);
    level->AddTriggerObject(held);
    return held;
  }
  // The level's particle systems at that layer.
  int SystemsAt(int layer) const {
    int count = 0;
    for (const auto& system : level->GetParticleSystems()) count += system->GetLayer() == layer ? 1 : 0;
    return count;
  }
};

}  // namespace q5::test
