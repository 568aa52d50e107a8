#pragma once
// Lightning, the chain lightning gun and the flame thrower on the weapons' 1024 x 768 level: a
// 4-frame bolt strip 100 wide ("game_bonuses_lighting"), the three bolt particle descriptions,
// a gun and a flame-thrower picture, the sounds "zap" and "fire" and a probe sound whose handles
// count the plays in between.

#include <string>

#include "framework/sound/AudioManager.h"
#include "tests/kinds/WeaponScene.h"

namespace q5::test {

class BoltKindsScene : public WeaponKindsScene {
 protected:
  void SetUp() override {
    WeaponKindsScene::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadPictures({
        {"game_bonuses_lighting", 100, 12, 0xFFC0E0FFu, 4},
        {"b_chain_gun", 16, 10, 0xFF8080FFu, 1},
        {"b_flamer", 20, 12, 0xFFFF8000u, 1},
    }));
    ASSERT_TRUE(rig.MakeSound(L"zap"));
    ASSERT_TRUE(rig.MakeSound(L"fire", -1));
    ASSERT_TRUE(rig.MakeSound(L"probe"));
    LoadEffects("<effect id=\"lighting_start_effect\"><particle id=\"flame_p\"/></effect>"
                "<effect id=\"lighting_end_effect\"><particle id=\"flame_p\"/></effect>"
                "<effect id=\"lighting_path_effect\"><particle id=\"flame_p\"/></effect>");
  }
  // One frame of the whole level: the clock moves on, then the level and its effects update.
  void LevelFrame(double ms) {
    rig.Advance(ms);
    level->UpdateAll();
  }
  // A play of "probe": the handles of the plays in between lie between two probes.
  unsigned ProbeHandle() { return rig.audio->Play(L"probe"); }
  bool Listed(const CBrickPtrT& brick) const {
    for (const CBrickPtrT& b : level->GetBricks())
      if (b == brick) return true;
    return false;
  }
};

}  // namespace q5::test
