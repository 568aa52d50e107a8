// Brick decorations on the real physics engine and the offscreen device: the three data effects
// and the owners they accept, the kinds the brick makes from its record, a colour-only renderer on
// a moving brick, phasing against a real ball, script phasing, and the gem a gem brick throws.

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "framework/core/Random.h"
#include "game/effects/FloatEffectData.h"
#include "game/effects/ImageEffectData.h"
#include "game/effects/PhasingEffectData.h"
#include "game/effects/PhasingEffectRenderer.h"
#include "game/objects/BrickDataEffect.h"
#include "tests/objects/DecorScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;
using BrickDecoration = DecorScene;

// The id "p" and the type stand in the data alone, so an effect that is constructed directly takes
// its kind from the class the test names. The period and the change time are in milliseconds, as
// the 20 ms frames of the tests below show.
CBaseEffectDataPtrT Phasing(int alpha, float period, float change) {
  boost::intrusive_ptr<CPhasingEffectData> data(new CPhasingEffectData(L"p", L"phasing_effect"));
  data->SetAlpha(alpha);
  data->SetPeriod(period);
  data->SetAlphaChangeTime(change);
  return data;
}

// The type string matters when a brick builds effects from its record: there this data becomes a
// CGemBrickEffect. Passed straight to a constructor it can equally feed a plain CBrickDataEffect.
CBaseEffectDataPtrT GemData(const wchar_t* texture) {
  boost::intrusive_ptr<CImageEffectData> data(new CImageEffectData(L"g", L"gem_brick_effect"));
  data->SetTexture(texture);
  return data;
}

TEST_F(BrickDecoration, TheThreeKindsAttachOnlyToBricks) {
  const CBallPtrT ball = MakeBall();
  const CBrickPtrT brick = Build({}, Vector<float>(100.0f, 50.0f));
  CEffectOwnerPtrT plain(new CEffectOwner());
  const struct {
    const char* what;
    CEffectOwner* owner;
    bool attached;
  } owners[] = {{"ball", ball.get(), false}, {"plain owner", plain.get(), false}, {"brick", brick.get(), true}};
  for (const auto& o : owners) {
    // Counted before the attempt, so that effects an owner already carries do not disturb the
    // check: a brick must gain exactly three, the others none.
    const std::size_t before = o.owner->GetEffects().size();
    // Made anew for each owner, so an effect that one owner has taken or refused is not offered to
    // the next.
    const CEffectPtrT made[] = {new CBrickDataEffect(GemData(L"gem_green"), L""),
                                new CBrickPhasingEffect(Phasing(60, 1000.0f, 200.0f), L""),
                                new CGemBrickEffect(GemData(L"gem_green"), L"")};
    for (const CEffectPtrT& effect : made)
      EXPECT_EQ(o.owner->AddEffect(effect), o.attached) << o.what << ": " << typeid(*effect).name();
    EXPECT_EQ(o.owner->GetEffects().size(), before + (o.attached ? 3u : 0u)) << o.what;
  }
}

TEST_F(BrickDecoration, TheRecordsDataBecomeEffectsOfTheirKindsInListOrder) {
  const CBaseEffectDataPtrT floating(new CFloatEffectData(L"f", L"float_effect"));
  // Five entries give four effects: the null is skipped without ending the build or leaving a gap.
  // The gem type appears twice because equal data are not merged, and the float data falls to the
  // general CBrickDataEffect.
  const CBrickPtrT brick = Build({GemData(L"gem_green"), Phasing(60, 1000.0f, 200.0f), floating,
                                  GemData(L"gem_green"), nullptr},
                                 Vector<float>(100.0f, 50.0f));
  const CEffectOwner::EffectList effects = brick->GetEffects();
  const std::type_info* expected[] = {&typeid(CGemBrickEffect), &typeid(CBrickPhasingEffect),
                                      &typeid(CBrickDataEffect), &typeid(CGemBrickEffect)};
  ASSERT_EQ(effects.size(), 4u) << "a null data makes nothing";
  int i = 0;
  for (const CEffectPtrT& effect : effects) {
    // typeid compares the exact dynamic type. A dynamic_cast would also accept a derived kind and
    // hide a wrong choice.
    EXPECT_EQ(typeid(*effect), *expected[i]) << "effect " << i;
    // Effects from the record carry no name, which keeps them apart from the script's phasing,
    // found by its name.
    EXPECT_TRUE(effect->GetName().empty()) << "effect " << i;
    ++i;
  }
  // The image data of the first is what its renderer shows.
  const auto* first = static_cast<CBrickDataEffect*>(effects.front().get());
  EXPECT_EQ(first->GetRenderer()->GetData()->GetType(), L"gem_brick_effect");
}

TEST_F(BrickDecoration, AColourOnlyRendererLeavesAPushedBrickMovingAsItsTwin) {
  // Both bricks start at x = 100 with the same size and speed, 100 apart in y so that they do not
  // touch. The phased one differs only in its effect, so a difference in motion can come only from
  // that.
  const CBrickPtrT phased = Build({Phasing(60, 100.0f, 100.0f)}, Vector<float>(100.0f, 50.0f),
                                  Vector<float>(50.0f, 26.0f), CPhysicsBody::PhysicalDynamic);
  const CBrickPtrT twin = Build({}, Vector<float>(100.0f, 150.0f), Vector<float>(50.0f, 26.0f),
                                CPhysicsBody::PhysicalDynamic);
  for (const CBrickPtrT& brick : {phased, twin}) brick->GetBody().SetVelocity(150.0f, 0.0f);
  bool faded = false;
  // 25 frames of 20 ms are 500 ms, in which an undamped brick would cover 75 at speed 150.
  for (int i = 0; i < 25; ++i) {
    Frame({}, {phased, twin});
    // Remembered over the frames, because a period of 100 ms is only five frames long and the
    // brick may be opaque again when the loop ends.
    faded = faded || phased->GetColor().a < 255;
  }
  EXPECT_TRUE(faded) << "the renderer changed the colour";
  // Makes sure that the twin really moved, by more than 50. Two resting bricks would pass the
  // comparisons below without proving anything.
  EXPECT_GT(twin->GetPos().X, 150.0f);
  EXPECT_FLOAT_EQ(phased->GetPos().X, twin->GetPos().X);
  EXPECT_FLOAT_EQ(phased->GetPos().Y + 100.0f, twin->GetPos().Y);
}

TEST_F(BrickDecoration, BallsPassAPhasingBrickInItsFadedHalfAndBounceInTheOther) {
  // Period 1000, change 200, alpha 60: 255 until 800, fading to 60 by 1000, phased until 2000.
  const struct {
    const char* what;
    // 5, 55 and 105 frames are 100, 1100 and 2100 ms. The ball then needs 320 ms more, so its
    // flight ends at 420, 1420 and 2420 ms, each within the same phase in which it started.
    int settleFrames;  // 20 ms frames before the ball starts
    bool phased;
    bool passes;
  } cases[] = {{"first half", 5, false, false}, {"phased half", 55, true, true}, {"third half", 105, false, false}};
  for (const auto& c : cases) {
    const CBrickPtrT brick = Build({}, Vector<float>(200.0f, 60.0f));
    brick->AddPhasing(60, 1000.0f, 200.0f, 0.0f);
    for (int i = 0; i < c.settleFrames; ++i) Frame({}, {brick});
    ASSERT_EQ(brick->HasFlag(CBrick::FlagIgnoreBalls), c.phased) << c.what;
    EXPECT_EQ(brick->GetColor().a, c.phased ? 60 : 255) << c.what;
    const CBallPtrT ball = MakeBall();  // at (200, 150), going up at 300
    // 16 frames at speed 300 cover 96, which takes a free ball from y = 150 to y = 54, just past
    // the brick's middle at 60.
    for (int i = 0; i < 16; ++i) Frame({ball}, {brick});
    // The y axis points down, so a negative speed means that the ball is still rising and has not
    // bounced.
    EXPECT_EQ(ball->GetVel().Y < 0.0f, c.passes) << c.what;
    EXPECT_EQ(ball->GetPos().Y < 60.0f, c.passes) << c.what << ": beyond the brick's middle";
  }
}

TEST_F(BrickDecoration, ScriptPhasingIsOneEffectAndItsRemovalLeavesTheFlag) {
  const CBrickPtrT brick = Build({}, Vector<float>(100.0f, 50.0f));
  const std::size_t before = brick->GetEffects().size();
  brick->RemovePhasing();
  EXPECT_EQ(brick->GetEffects().size(), before) << "nothing to remove";
  brick->AddPhasing(60, 1000.0f, 200.0f, 0.0f);
  // The second call must win in every value, so each argument differs from the first call's and
  // can be told apart below.
  brick->AddPhasing(30, 500.0f, 0.0f, 7.0f);
  int named = 0;
  // Counted over the whole list, since FindEffect gives back one effect and would not show a
  // second with the same name.
  for (const CEffectPtrT& effect : brick->GetEffects()) named += effect->GetName() == L"brick_phasing_effect_from_script";
  EXPECT_EQ(named, 1);
  auto* phasing = dynamic_cast<CBrickPhasingEffect*>(brick->FindEffect(L"brick_phasing_effect_from_script"));
  ASSERT_NE(phasing, nullptr);
  const auto* data = dynamic_cast<const CPhasingEffectData*>(phasing->GetRenderer()->GetData().get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetAlpha(), 30);
  EXPECT_FLOAT_EQ(data->GetPeriod(), 500.0f);
  EXPECT_FLOAT_EQ(data->GetAlphaChangeTime(), 0.0f);
  EXPECT_FLOAT_EQ(data->GetTimeOffset(), 7.0f);
  EXPECT_TRUE(data->GetId().empty() && data->GetType().empty());
  // Stored as given: the change time is not held within the period.
  brick->AddPhasing(30, 500.0f, 900.0f, 0.0f);
  // Looked up again, because the call above may have put another effect in the place of the one
  // found earlier, and the old pointer must not be relied on.
  phasing = dynamic_cast<CBrickPhasingEffect*>(brick->FindEffect(L"brick_phasing_effect_from_script"));
  EXPECT_FLOAT_EQ(static_cast<const CPhasingEffectData*>(phasing->GetRenderer()->GetData().get())->GetAlphaChangeTime(),
                  900.0f);
  // With a change time of 0 there is no gradual fade, so the brick is phased as soon as the first
  // period of 500 ms is over.
  brick->AddPhasing(30, 500.0f, 0.0f, 0.0f);
  for (int i = 0; i < 30; ++i) Frame({}, {brick});  // 600 ms: phased since 500
  ASSERT_TRUE(brick->HasFlag(CBrick::FlagIgnoreBalls));
  brick->RemovePhasing();
  EXPECT_EQ(brick->FindEffect(L"brick_phasing_effect_from_script"), nullptr);
  // One more frame gives the brick a chance to clear the flag by itself; it stays, because the
  // effect that switched it is gone. A script that removes phasing from a faded brick leaves balls
  // passing through it.
  Frame({}, {brick});
  EXPECT_TRUE(brick->HasFlag(CBrick::FlagIgnoreBalls)) << "removed while faded";
  EXPECT_EQ(brick->GetEffects().size(), before);
}

// The generator replayed: speed, side, angle, in this order.
struct GemDraws {
  // The angle is in radians, to be compared with atan2 of the gem's velocity.
  float speed, angle;
};
// Must take its draws in the same number and order as the gem's throw. With draws from 0 to 1 the
// speed runs from 100 to 300. For direction 45 and spread 30 the angle lies between 30 and 60
// degrees, or between 120 and 150 when the second draw mirrors it.
GemDraws Replay(std::uint32_t seed, float direction, float spread) {
  wz::misc::SRand(seed);
  const float k = 0.017452778f;
  // Three separate statements fix the order of the draws; inside one expression the compiler could
  // choose another.
  const float r1 = static_cast<float>(wz::misc::Rand()) / 32767.0f;
  const float r2 = static_cast<float>(wz::misc::Rand()) / 32767.0f;
  const float r3 = static_cast<float>(wz::misc::Rand()) / 32767.0f;
  const float speed = r1 * 200.0f + 100.0f;
  const float base = r2 < 0.5f ? direction * k : 180.0f * k - direction * k;
  return {speed, base + spread * k / 2.0f - r3 * spread * k};
}

class GemBrick : public DecorScene {
 protected:
  // Throws gems at the seeds and checks each against the generator replayed; returns how many
  // went to the right (45 degrees) and how many to the left (the mirrored direction).
  void ThrowAndCheck(float spread, int& right, int& left) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      // Each seed starts from an empty list, so the count of one below means this throw. After the
      // last seed its gem stays in the list for the caller.
      level.gems.clear();
      // Drawing scale (2, 1): a gem of def_size x 1.
      const CBrickPtrT brick =
          Build({GemData(L"gem_green")}, Vector<float>(120.0f, 60.0f), Vector<float>(100.0f, 26.0f));
      const GemDraws expected = Replay(seed, 45.0f, spread);
      // Seeded again because Replay has used up the draws. This comes after Build, so that nothing
      // drawn while the brick is made can shift the sequence.
      wz::misc::SRand(seed);
      brick->OnDestroyed();
      // A failed ASSERT leaves this function but not the calling test, which goes on with the
      // counts reached so far.
      ASSERT_EQ(level.gems.size(), 1u) << seed;
      const CGemPtrT& gem = level.gems[0];
      // The scale's 1 is what counts here; its 2 would give 40.
      EXPECT_FLOAT_EQ(gem->GetSize(), 20.0f) << seed;
      EXPECT_NEAR(gem->GetPos().X, 120.0f, 1e-3) << seed;
      EXPECT_NEAR(gem->GetPos().Y, 60.0f, 1e-3) << seed;
      EXPECT_GT(gem->GetTrail().GetSystemCount(), 0) << "restarted with its own trail";
      const Vector<float> v = gem->GetVelocity();
      EXPECT_NEAR(std::hypot(v.X, v.Y), expected.speed, 0.05) << seed;
      // The angles used here lie between 30 and 150 degrees, so atan2 does not wrap, and a quarter
      // turn (1.5708) separates the two sides clearly.
      const float a = std::atan2(v.Y, v.X);
      EXPECT_NEAR(a, expected.angle, 1e-3) << seed;
      (a < 1.5708f ? right : left)++;
      // The gem shows the brick data's texture: green where it is.
      const auto pixels = scene.Frame([&] { gem->Render(scene.renderer.get()); });
      EXPECT_EQ(ParticleScene::At(pixels, 120, 60) & 0x00FF00u, 0x00FF00u) << seed;
      EXPECT_EQ(ParticleScene::At(pixels, 120, 60) & 0xFF0000u, 0u) << seed;
    }
  }
};

TEST_F(GemBrick, ADestroyedGemBrickThrowsAGemOfItsTextureIntoTheLevel) {
  int right = 0, left = 0;
  ThrowAndCheck(0.0f, right, left);
  EXPECT_GT(right, 0);
  EXPECT_GT(left, 0);
  // Without spread exactly the two directions: 45 degrees or its mirror.
  for (const CGemPtrT& gem : level.gems) {
    const float a = std::atan2(gem->GetVelocity().Y, gem->GetVelocity().X);
    EXPECT_TRUE(std::fabs(a - 0.785351f) < 1e-3f || std::fabs(a - (180.0f * 0.017452778f - 0.785351f)) < 1e-3f) << a;
  }
  // A gem brick outside a level throws nothing anywhere.
  level.gems.clear();
  // The last argument keeps the brick out of the level. Its data is the same as before, so the
  // missing level is what stops the throw.
  const CBrickPtrT outside = Build({GemData(L"gem_green")}, Vector<float>(120.0f, 60.0f),
                                   Vector<float>(100.0f, 26.0f), CPhysicsBody::PhysicalStatic, false);
  outside->OnDestroyed();
  EXPECT_TRUE(level.gems.empty());
}

class SpreadGemBrick : public GemBrick {
 protected:
  void SetUp() override {
    // Set before the base SetUp, so that the value is in place when the scene is built.
    gemSpread = "30";
    GemBrick::SetUp();
  }
};

TEST_F(SpreadGemBrick, TheThirdDrawSpreadsTheAngle) {
  int right = 0, left = 0;
  ThrowAndCheck(30.0f, right, left);
  // Which side a gem takes is not the point here; the sum shows that the helper really checked
  // some throws.
  EXPECT_GT(right + left, 0);
}

}  // namespace
}  // namespace q5::test
