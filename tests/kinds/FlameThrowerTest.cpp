// The flame thrower on a board at x 500: shots per unit of ammo, the first shot, the start-speed
// ramps, the burn distance and the flags that never burn, a jet without a damage system, and the
// end after the ammo is spent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/graphics/ParticleSystem.h"
#include "game/kinds/weapons/FlameThrower.h"
#include "tests/kinds/BoltScene.h"

namespace q5::test {
namespace {

// A test mounts a flame thrower on the board, holds or releases the trigger with Press and
// Release, and moves time on in frames of 20 ms with Tick. Shots are read from the jet's emission,
// burns from the bricks' hit points.
class FlameThrowerScene : public BoltKindsScene {
 protected:
  void SetUp() override {
    BoltKindsScene::SetUp();
    // The three weapons share one jet. "b_flame" has a single unit of ammo so that it runs dry
    // quickly, "b_flame_plenty" outlasts its tests, and "b_flame_blind" names no damage particle,
    // which leaves it without a damage system.
    LoadEffects(
        "<effect id=\"b_jet\"><particle id=\"flame_p\"/><particle id=\"centre_p\"/></effect>"
        "<effect id=\"b_flame\" type=\"flame_thrower_effect\" name=\"flame_thrower_effect\" ammo=\"1\""
        " reload_delay=\"1\" flame_effect=\"b_jet\" damage_particle_id=\"centre_p\" fire_sound=\"fire\""
        " flame_system_offset=\"0 -40\" effect_image_flame_thrower=\"b_flamer\"/>"
        "<effect id=\"b_flame_plenty\" type=\"flame_thrower_effect\" name=\"flame_thrower_effect\" ammo=\"50\""
        " reload_delay=\"1\" flame_effect=\"b_jet\" damage_particle_id=\"centre_p\" fire_sound=\"fire\""
        " flame_system_offset=\"0 -40\"/>"
        "<effect id=\"b_flame_blind\" type=\"flame_thrower_effect\" name=\"flame_thrower_effect\" ammo=\"50\""
        " reload_delay=\"1\" flame_effect=\"b_jet\" fire_sound=\"fire\" flame_system_offset=\"0 -40\"/>");
  }
  // The returned pointer shares ownership with the test, so the effect can still be examined once
  // it has finished.
  boost::intrusive_ptr<CFlameThrowerEffect> Mount(const std::wstring& id) {
    const auto flame = Make<CFlameThrowerEffect>(id);
    EXPECT_TRUE(flame && board->AddBoardEffect(flame));
    return flame;
  }
};

// A shot costs 0.03, so 33 shots use 0.99 of the unit and the remaining 0.01 still pays for a
// 34th. Ammo must then read exactly 0, not a negative rest.
TEST_F(FlameThrowerScene, OneUnitOfAmmoLasts34ShotsFromTheFirstFrame) {
  const auto flame = Mount(L"b_flame");
  EXPECT_FLOAT_EQ(flame->GetShotCost(), 0.03f);
  Press();
  Tick(20.0);
  EXPECT_FALSE(flame->GetJet().IsEmissionPaused()) << "fires in the first frame after attach";
  // The shot checked just above is already counted, as the loop only sees later frames.
  int shots = 1;
  // The limit of 100 frames ends the test if the ammo never runs out.
  for (int frame = 0; frame < 100 && flame->GetAmmo() > 0; ++frame) {
    Tick(20.0);
    if (!flame->GetJet().IsEmissionPaused()) ++shots;
  }
  EXPECT_EQ(shots, 34);
  EXPECT_EQ(flame->GetAmmo(), 0);
}

// Fifty frames are one second, in which the speed climbs from 60 to 210, or 3 per frame. Released,
// it falls 6 per frame: 24 frames leave 66, and the 25th reaches 60. The plentiful weapon is
// needed because 50 shots cost 1.5 units.
TEST_F(FlameThrowerScene, TheStartSpeedRampsUpWhileHeldAndDownTwiceAsFast) {
  const auto flame = Mount(L"b_flame_plenty");
  EXPECT_FLOAT_EQ(flame->GetStartSpeed(), 60.0f);
  Press();
  for (int frame = 0; frame < 50; ++frame) Tick(20.0);
  EXPECT_NEAR(flame->GetStartSpeed(), 210.0f, 0.01f);
  Release();
  for (int frame = 0; frame < 24; ++frame) Tick(20.0);
  EXPECT_GT(flame->GetStartSpeed(), 60.0f);
  Tick(20.0);
  EXPECT_NEAR(flame->GetStartSpeed(), 60.0f, 0.01f) << "back at the lowest within half a second";
  // Further frames must not take the speed below its lower limit.
  for (int frame = 0; frame < 10; ++frame) Tick(20.0);
  EXPECT_FLOAT_EQ(flame->GetStartSpeed(), 60.0f);
}

TEST_F(FlameThrowerScene, BricksWithin30OfADamageParticleBurn) {
  const auto flame = Mount(L"b_flame_plenty");
  Press();
  for (int frame = 0; frame < 5; ++frame) Tick(20.0);
  const wz::graphics::CParticleSystem* damage = flame->GetDamageSystem();
  ASSERT_NE(damage, nullptr);
  // This value bounds the walk over the particles below, so it must be above 0 before the first
  // one is read.
  ASSERT_GT(damage->IsStopped(), 0);
  // The particle farthest right: nothing lies beyond it.
  const wz::graphics::Particle* particles = damage->GetParticles();
  // Measuring from the rightmost particle makes the far case certain: at 30.01 to its right, every
  // other particle is at least as far away. The diagonal case (21, 21) is about 29.7 away, so it
  // burns, which a test on a sum of the two offsets would get wrong.
  Vector<float> right = particles[0].Position;
  for (int i = 1; i < damage->IsStopped(); ++i)
    if (particles[i].Position.X > right.X) right = particles[i].Position;
  struct Case {
    float dx, dy;
    bool burns;
  };
  const Case cases[] = {{29.9f, 0.0f, true}, {30.01f, 0.0f, false},  {21.0f, 21.0f, true},
                        {0.0f, 0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    EXPECT_EQ(flame->Burns(right + Vector<float>(c.dx, c.dy)), c.burns);
  }
}

// The first three bricks share one spot in the jet, so only their flags can explain a different
// result.
TEST_F(FlameThrowerScene, TheFlamesBurnOnlyBricksThatBallsMayHit) {
  const auto flame = Mount(L"b_flame_plenty");
  Press();
  for (int frame = 0; frame < 3; ++frame) Tick(20.0);
  // The offset repeats "flame_system_offset" from the definition, which puts the bricks where the
  // jet starts.
  const Vector<float> at = board->GetPos() + Vector<float>(0.0f, -40.0f);
  const CBrickPtrT plain = MakeBrick(at);
  const CBrickPtrT ghost = MakeBrick(at, CBrick::FlagIgnoreBalls);
  const CBrickPtrT immortal = MakeBrick(at, CBrick::FlagImmortal);
  const CBrickPtrT far = MakeBrick(Vector<float>(100.0f, 100.0f));
  for (int frame = 0; frame < 5; ++frame) Tick(20.0);
  EXPECT_EQ(plain->GetHp(), 0);
  EXPECT_EQ(ghost->GetHp(), 3);
  EXPECT_EQ(immortal->GetHp(), 3);
  EXPECT_EQ(far->GetHp(), 3);
  EXPECT_TRUE(flame->HoldsFireSound());
  Release();
  // The sound is held past the release while flames are still out, so 600 ms are allowed for the
  // last ones to die.
  for (int frame = 0; frame < 30; ++frame) Tick(20.0);
  EXPECT_FALSE(flame->HoldsFireSound()) << "stopped once no flame is out";
}

// The burn is compared with a plain check of each brick against each particle. This would expose a
// faster search that skips a particle or a brick.
TEST_F(FlameThrowerScene, OneBurnKillsExactlyTheBricksWithin30OfAnyDamageParticle) {
  const auto flame = Mount(L"b_flame_plenty");
  Press();
  for (int frame = 0; frame < 12; ++frame) Tick(20.0);
  const wz::graphics::CParticleSystem* damage = flame->GetDamageSystem();
  ASSERT_NE(damage, nullptr);
  const int live = damage->IsStopped();
  ASSERT_GT(live, 5);
  const wz::graphics::Particle* particles = damage->GetParticles();
  // The box starts from the first particle, which is why the live count is checked beforehand.
  float left = particles[0].Position.X, right = left, top = particles[0].Position.Y, bottom = top;
  for (int i = 1; i < live; ++i) {
    left = std::min(left, particles[i].Position.X);
    right = std::max(right, particles[i].Position.X);
    top = std::min(top, particles[i].Position.Y);
    bottom = std::max(bottom, particles[i].Position.Y);
  }
  // A grid over the particles' box and 60 beyond it; one brick in 5 immortal, one in 7 ignoring
  // balls. A brick burns when some particle lies within 30 of it, whichever particle it is.
  struct Placed {
    CBrickPtrT brick;
    bool burns;
  };
  std::vector<Placed> placed;
  constexpr int kSteps = 16;
  for (int row = 0; row < kSteps; ++row)
    for (int column = 0; column < kSteps; ++column) {
      // The 16 steps run from 60 before the box to 60 past it, so the outermost bricks are out of
      // reach of all particles and some must survive.
      const Vector<float> at(left - 60.0f + (right - left + 120.0f) * column / (kSteps - 1),
                             top - 60.0f + (bottom - top + 120.0f) * row / (kSteps - 1));
      const int index = row * kSteps + column;
      // An index divisible by both 5 and 7, such as 0 or 35, becomes immortal because that test
      // comes first; either flag protects the brick.
      const int flags = index % 5 == 0 ? CBrick::FlagImmortal : (index % 7 == 0 ? CBrick::FlagIgnoreBalls : 0);
      bool near = false;
      for (int i = 0; i < live && !near; ++i) {
        const Vector<float> d = particles[i].Position - at;
        // Squared lengths are compared, 900 being 30 * 30, and a brick at exactly 30 does not
        // burn.
        near = d.X * d.X + d.Y * d.Y < 900.0f;
      }
      placed.push_back({MakeBrick(at, flags), near && flags == 0});
    }
  // The burn is called directly instead of through a frame, because a frame would move the
  // particles away from the positions used for the expectation.
  flame->BurnBricks(*level);
  int burnt = 0, kept = 0;
  for (const Placed& p : placed) {
    SCOPED_TRACE(testing::Message() << p.brick->GetPos().X << ", " << p.brick->GetPos().Y);
    EXPECT_EQ(p.brick->GetHp() == 0, p.burns);
    EXPECT_EQ(p.brick->IsDead(), p.burns);
    (p.burns ? burnt : kept) += 1;
  }
  // Both groups must be well filled, or the comparison above could pass without testing anything.
  EXPECT_GT(burnt, 10);
  EXPECT_GT(kept, 10);
}

// With no damage particles the jet is only a picture. Unlike the weapon above, this one keeps its
// sound after the release and after 600 ms more, until the level ends.
TEST_F(FlameThrowerScene, WithoutADamageSystemNothingBurnsAndTheSoundRunsToTheLevelsEnd) {
  const auto flame = Mount(L"b_flame_blind");
  EXPECT_EQ(flame->GetDamageSystem(), nullptr);
  const CBrickPtrT plain = MakeBrick(board->GetPos() + Vector<float>(0.0f, -40.0f));
  Press();
  for (int frame = 0; frame < 10; ++frame) Tick(20.0);
  Release();
  for (int frame = 0; frame < 30; ++frame) Tick(20.0);
  EXPECT_EQ(plain->GetHp(), 3);
  // The handle is read before the level ends, since the effect gives up the sound there and the
  // test still has to ask the audio about it.
  const unsigned handle = flame->GetFireSoundHandle();
  ASSERT_NE(handle, 0u);
  EXPECT_TRUE(rig.audio->IsPlaying(handle));
  flame->OnLevelFinished();
  EXPECT_FALSE(flame->HoldsFireSound());
  // The audio is updated once before the sound is expected to be silent.
  rig.audio->Update();
  EXPECT_FALSE(rig.audio->IsPlaying(handle));
}

// The trigger stays held throughout, so it is the empty ammo that pauses the emission. Finishing
// at that moment would cut off the flames still in the air.
TEST_F(FlameThrowerScene, OutOfAmmoItStaysUntilTheLastFlameDies) {
  const auto flame = Mount(L"b_flame");
  Press();
  // The 34 shots of one unit fit into these 40 frames.
  for (int frame = 0; frame < 40 && flame->GetAmmo() > 0; ++frame) Tick(20.0);
  ASSERT_EQ(flame->GetAmmo(), 0);
  Tick(20.0);
  EXPECT_TRUE(flame->GetJet().IsEmissionPaused());
  EXPECT_GT(flame->GetJet().GetParticleCount(), 0);
  EXPECT_FALSE(flame->IsFinished()) << "flames still out";
  for (int frame = 0; frame < 40 && !flame->IsFinished(); ++frame) Tick(20.0);
  EXPECT_TRUE(flame->IsFinished());
  EXPECT_EQ(flame->GetJet().GetParticleCount(), 0);
}

// Each case spoils a few attributes, fires for 20 frames and then draws, so a bad number has time
// to spread from the speed and offset into the jet.
TEST_F(FlameThrowerScene, DamagedDefinitionsStayFinite) {
  const char* const cases[] = {
      "min_start_speed=\"nan\" max_start_speed=\"inf\" start_speed_incres_per_second=\"-1e30\"",
      "use_charge_by_one_shoot_value=\"nan\" flame_system_offset=\"nan nan\" flame_effect=\"none\"",
      "use_charge_by_one_shoot_value=\"0\" damage_particle_id=\"flame_p\" start_speed_incres_per_second=\"1e38\"",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    LoadEffects(std::string("<effect id=\"b_bad\" type=\"flame_thrower_effect\" name=\"flame_thrower_effect\""
                            " ammo=\"5\" reload_delay=\"1\" flame_effect=\"b_jet\" ") + c + "/>");
    const auto flame = Mount(L"b_bad");
    Press();
    for (int frame = 0; frame < 20; ++frame) Tick(20.0);
    Release();
    EXPECT_TRUE(std::isfinite(flame->GetStartSpeed()));
    flame->PostDraw1(renderer.get());
    // The effect is ended by hand and given a frame to leave the board before the next case mounts
    // its own.
    flame->SetFinished(true);
    Tick(20.0);
    wz::core::CSettingsGroup* effects = rig.GetSettings().GetChildRef(L"Effects");
    // The cases share one id, so the entry is removed; a later lookup could otherwise return the
    // earlier definition.
    effects->RemoveChild(effects->GetChildByAttributeRef(L"effect", L"id", L"b_bad"));
  }
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// Twenty thousand bricks, a hundred times a demo level, packed 4 apart around the jet while it
// fires for two seconds: the burns keep within the jet's reach, and bricks far off never burn.
TEST_F(FlameThrowerScene, TwentyThousandBricksUnderTheFlame) {
  // The plentiful weapon is needed here too: 100 shots cost 3 units.
  const auto flame = Mount(L"b_flame_plenty");
  std::vector<CBrickPtrT> bricks;
  bricks.reserve(20000);
  const Vector<float> jet = board->GetPos() + Vector<float>(0.0f, -40.0f);
  // The block spans 400 to the left and 396 to the right of the jet, and 380 above to 16 below it,
  // so the flames stay among bricks wherever they spread.
  for (int row = 0; row < 100; ++row)
    for (int column = 0; column < 200; ++column)
      bricks.push_back(MakeBrick(Vector<float>(jet.X - 400.0f + 4.0f * static_cast<float>(column),
                                               jet.Y - 380.0f + 4.0f * static_cast<float>(row))));
  const CBrickPtrT far = MakeBrick(Vector<float>(jet.X + 3000.0f, jet.Y - 3000.0f));
  Press();
  for (int frame = 0; frame < 100; ++frame) Tick(20.0);
  int burnt = 0;
  for (const CBrickPtrT& brick : bricks)
    if (brick->GetHp() == 0) ++burnt;
  // Only the bounds are checked, as the exact number depends on the paths of the particles.
  EXPECT_GT(burnt, 0);
  EXPECT_LT(burnt, 20000);
  EXPECT_EQ(far->GetHp(), 3);
  EXPECT_TRUE(Finite(flame->GetJet().GetPosition()));
}

}  // namespace
}  // namespace q5::test
