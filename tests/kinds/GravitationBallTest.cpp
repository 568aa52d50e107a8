// The gravitation ball: the difficulty factors of its time, prolonging, the exclusion of the
// gravitation and anti-gravitation balls, the pulses that move the bricks around the balls, the
// end without balls, and its cloud at every ball.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/kinds/level/GravitationBallEffect.h"
#include "game/objects/Board.h"
#include "game/ui/BonusIconsPanel.h"
#include "tests/kinds/LevelBallBonusScene.h"

namespace q5::test {
namespace {

// Builds gravitation balls from attribute text, attaches them to a fresh running level and reads
// back their time, icon, listing and the bricks they move. Time passes by hand: LevelFrame
// advances the clocks by 20 ms, updates the balls and then the level's effects, and Physics is a
// separate step that has to follow it before a brick's velocity shows the force. With the base
// attributes of Make a pulse falls on every fifth frame, and the tests count frames from the
// moment the effect is attached.
class GravitationBall : public LevelBallBonusScene {
 protected:
  // A field of radii 0 to 100 around the ball's rim, force 50, a pulse every 100 ms.
  static boost::intrusive_ptr<CGravitationBallEffect> Make(const char* name = "gravitation_ball_effect",
                                                           const std::string& extra = "") {
    // The name attribute and the effect type are separate: the type stays the same while the name
    // decides which effects prolong or exclude one another. The extra text is pasted straight
    // after the last attribute, so it has to begin with a space.
    return As<CGravitationBallEffect>(Loaded(
        L"gravitation_ball_effect", std::string("name=\"") + name +
                                        "\" time=\"1000\" ball_particle_system=\"ball_cloud\" min_effect_radius=\"0\""
                                        " max_effect_radius=\"100\" min_radius_force=\"50\" max_radius_force=\"50\""
                                        " apply_force_period=\"100\"" + extra));
  }
  // Compares the pointers, so another icon with the same picture does not count.
  static bool OnPanel(CLevel& level, const CIconObjectPtrT& icon) {
    for (const CIconObjectPtrT& shown : level.GetBonusIconsPanel()->GetIcons())
      if (shown == icon) return true;
    return false;
  }
};

TEST_F(GravitationBall, RedAndGreenBonusesTakeTheirDifficultyFactor) {
  struct Case {
    const char* type;
    float time;
    int kind;
  };
  // The base time is 1000. The scene's level of difficulty doubles red (1000 * 2 = 2000) and takes
  // green by 1.5 (1500). The match is case sensitive, so "Red" falls back to neutral just as the
  // empty text does, and the time stays 1000.
  const Case cases[] = {
      {"red", 2000.0f, CGravitationBallEffect::BonusRed},
      {"green", 1500.0f, CGravitationBallEffect::BonusGreen},
      {"Red", 1000.0f, CGravitationBallEffect::BonusNeutral},
      {"", 1000.0f, CGravitationBallEffect::BonusNeutral},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A new level per case is needed because the effects share one name: on the same level the
    // second would prolong the first and AddEffect would return false.
    CLevel& level = FreshLevel();
    const auto effect = Make("gravitation_ball_effect", std::string(" bonus_type=\"") + c.type + "\"");
    EXPECT_EQ(effect->GetBonusType(), c.kind);
    ASSERT_TRUE(level.AddEffect(effect));
    EXPECT_FLOAT_EQ(effect->GetRemainingTime(), c.time);
    EXPECT_TRUE(OnPanel(level, effect->GetIcon()));
  }
}

TEST_F(GravitationBall, TheSameNameProlongsAndTheOtherOfThePairEndsIt) {
  CLevel& level = FreshLevel();
  BallAt(level, 300.0f, 300.0f, 0.0f, -1.0f);
  const auto pull = Make();
  ASSERT_TRUE(level.AddEffect(pull));
  const auto more = Make();
  // A refused effect hands over its time: AddEffect returns false, the newcomer is finished at
  // once, and the first holds 1000 + 1000 = 2000. No frame has run yet, so nothing is subtracted.
  EXPECT_FALSE(level.AddEffect(more));
  EXPECT_TRUE(more->IsFinished());
  EXPECT_FLOAT_EQ(pull->GetRemainingTime(), 2000.0f);

  const auto push = Make("anti_gravitation_ball_effect");
  // A different name is accepted as an effect of its own, and the running one of the pair is
  // finished inside the same call.
  ASSERT_TRUE(level.AddEffect(push));
  EXPECT_TRUE(pull->IsFinished());
  EXPECT_FALSE(push->IsFinished());
  // LevelFrame drops finished effects from the level, so the list is checked after a frame.
  LevelFrame(level);
  EXPECT_FALSE(ListedOn(level, pull.get()));

  // The exclusion works in the other direction too. The first pull is already off the level, so
  // this one of the same name is attached instead of prolonging it.
  const auto back = Make();
  ASSERT_TRUE(level.AddEffect(back));
  EXPECT_TRUE(push->IsFinished());
  EXPECT_FALSE(back->IsFinished());
}

// Pulses every 100 ms, 20 ms frames: the bricks near a ball feel the force and the icon shows
// the seconds left on every fifth frame only.
TEST_F(GravitationBall, BricksAroundEveryBallMoveOnPulseFramesOnly) {
  CLevel& level = FreshLevel();
  const CBallPtrT left = BallAt(level, 200.0f, 300.0f, 0.0f, -1.0f);
  const CBallPtrT right = BallAt(level, 700.0f, 300.0f, 0.0f, -1.0f);
  // Both near bricks lie inside the radius of 100: this one is 60 to the right of the left ball,
  // the next 80 below the right ball. The far brick is about 390 from either ball (250 across, 300
  // down) and must stay still.
  const CBrickPtrT nearLeft = LevelBrick(level, Vector<float>(260.0f, 300.0f));
  const CBrickPtrT nearRight = LevelBrick(level, Vector<float>(700.0f, 380.0f));
  const CBrickPtrT far = LevelBrick(level, Vector<float>(450.0f, 600.0f));
  const auto effect = Make();
  ASSERT_TRUE(level.AddEffect(effect));
  for (int frame = 1; frame <= 10; ++frame) {
    SCOPED_TRACE(frame);
    // The balls are put back before each frame, so that the direction from brick to ball stays the
    // one the checks below assume.
    left->SetPos(200.0f, 300.0f);
    right->SetPos(700.0f, 300.0f);
    const float iconBefore = effect->GetIcon()->GetValue();
    LevelFrame(level);
    // The pulse is given in LevelFrame and becomes velocity in this step. With the order reversed,
    // a pulse would show one frame late.
    Physics();
    // Frames 5 and 10 are 100 and 200 ms after the start.
    const bool pulse = frame % 5 == 0;
    if (pulse) {
      // The icon counts in seconds: with 900 ms left it shows 0.9.
      EXPECT_NEAR(effect->GetIcon()->GetValue(), effect->GetRemainingTime() / 1000.0f, 1e-4f);
      EXPECT_LT(nearLeft->GetBody().GetVelocity().X, 0.0f);  // towards the left ball
      EXPECT_LT(nearRight->GetBody().GetVelocity().Y, 0.0f);  // up towards the right ball
      // The brick hangs straight below its ball, so a sideways speed would mean that the other
      // ball pulls it as well.
      EXPECT_NEAR(nearRight->GetBody().GetVelocity().X, 0.0f, 1e-3f);
    } else {
      EXPECT_EQ(effect->GetIcon()->GetValue(), iconBefore);
    }
    // Zero speed is expected only before the first pulse; afterwards the bricks may keep what the
    // pulse gave them.
    if (frame < 5) {
      EXPECT_FLOAT_EQ(Length(nearLeft->GetBody().GetVelocity()), 0.0f);
      EXPECT_FLOAT_EQ(Length(nearRight->GetBody().GetVelocity()), 0.0f);
    }
    EXPECT_FLOAT_EQ(Length(far->GetBody().GetVelocity()), 0.0f);
  }
}

TEST_F(GravitationBall, ItEndsOnAPulseWhenNoBallIsLeftOrWaiting) {
  CLevel& level = FreshLevel();
  CBoardPtrT board(new CBoard(nullptr));
  level.SetBoard(board);
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 0.0f, -1.0f);
  const auto effect = Make();
  ASSERT_TRUE(level.AddEffect(effect));
  // Ends exactly on a pulse, with the ball still in play, so the next pulses come 5, 10 and 15
  // frames later. The whole test takes 21 frames, 420 ms of the 1000, so the effect cannot end by
  // running out of time.
  for (int frame = 0; frame < 5; ++frame) LevelFrame(level);
  ball->SetDead(true);
  level.SweepDeadObjects();
  ASSERT_TRUE(level.GetBalls().empty());
  // A ball waiting on the board keeps it.
  const CEffectPtrT holder(new CEffect(L"start_level_board_effect"));
  ASSERT_TRUE(board->AddEffect(holder));
  // Ten frames hold two pulses, and neither may end the effect while the holder is on the board.
  for (int frame = 0; frame < 10; ++frame) LevelFrame(level);
  EXPECT_FALSE(effect->IsFinished());
  board->RemoveEffect(holder.get());
  // Losing the last ball is noticed on a pulse, not at once: four frames are 80 ms, and the fifth
  // completes the period.
  for (int frame = 0; frame < 4; ++frame) LevelFrame(level);
  EXPECT_FALSE(effect->IsFinished());  // no pulse yet
  LevelFrame(level);
  EXPECT_TRUE(effect->IsFinished());
  // The effect finished during the previous frame's update; this one detaches it, which also sets
  // its icon hiding.
  LevelFrame(level);
  EXPECT_FALSE(ListedOn(level, effect.get()));
  EXPECT_NE(effect->GetIcon()->GetFlags() & CIconObject::FlagHiding, 0);
}

TEST_F(GravitationBall, TheCloudIsDrawnAtEveryBallAndNothingWithoutIt) {
  for (const bool cloud : {true, false}) {
    SCOPED_TRACE(cloud);
    CLevel& level = FreshLevel();
    BallAt(level, 80.0f, 100.0f, 0.0f, -1.0f);
    BallAt(level, 300.0f, 100.0f, 0.0f, -1.0f);
    // The second definition differs in leaving out ball_particle_system, which is what HasCloud
    // reports.
    const auto effect = cloud ? Make()
                              : As<CGravitationBallEffect>(Loaded(L"gravitation_ball_effect",
                                                                  "name=\"gravitation_ball_effect\" time=\"1000\""
                                                                  " min_effect_radius=\"0\" max_effect_radius=\"100\""));
    ASSERT_TRUE(level.AddEffect(effect));
    EXPECT_EQ(effect->HasCloud(), cloud);
    const auto pixels = scene.Frame([&] { effect->PostDraw1(scene.renderer.get()); });
    // The frame is split between the balls at x 80 and 300, with a gap from 190 to 210, so that
    // each cloud is measured alone. One shared measurement could not tell two clouds from one in
    // between.
    const ParticleScene::Spot a = ParticleScene::Lit(pixels, 0, 190);
    const ParticleScene::Spot b = ParticleScene::Lit(pixels, 210, ParticleScene::kWidth);
    if (!cloud) {
      EXPECT_EQ(a.count + b.count, 0);
      continue;
    }
    ASSERT_GT(a.count, 0);
    ASSERT_GT(b.count, 0);
    EXPECT_NEAR(a.x, 80.0, 6.0);
    EXPECT_NEAR(b.x, 300.0, 6.0);
    EXPECT_NEAR(a.y, 100.0, 6.0);
  }
}

TEST_F(GravitationBall, DamagedDescriptionsMoveNothingOutOfShape) {
  // Covers values that are not numbers, a negative and a zero period, forces near the limit of
  // float, equal radii that leave a range of zero width, a negative time with a factor, and no
  // attributes at all.
  const char* const attributes[] = {
      "time=\"nan\" max_effect_radius=\"nan\" min_radius_force=\"nan\" apply_force_period=\"-5\"",
      "time=\"1000\" max_effect_radius=\"1e30\" min_effect_radius=\"0\" max_radius_force=\"1e38\""
      " min_radius_force=\"-1e38\" apply_force_period=\"0\" max_mass_apply_koef=\"inf\"",
      "time=\"1000\" max_effect_radius=\"100\" min_effect_radius=\"100\" max_radius_force=\"5\"",
      "time=\"-10\" bonus_type=\"red\"",
      "",
  };
  for (const char* text : attributes) {
    SCOPED_TRACE(text);
    CLevel& level = FreshLevel();
    const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 0.3f, -1.0f);
    const CBrickPtrT brick = LevelBrick(level, Vector<float>(330.0f, 300.0f));
    const CEffectPtrT effect = Loaded(L"gravitation_ball_effect", text);
    ASSERT_NE(effect, nullptr);
    // The result is ignored on purpose: a damaged effect may be refused or finish early. What
    // counts is that the frames and the drawing afterwards leave finite numbers.
    level.AddEffect(effect);
    for (int frame = 0; frame < 6; ++frame) {
      LevelFrame(level);
      Physics();
    }
    scene.Frame([&] { effect->PostDraw1(scene.renderer.get()); });
    EXPECT_TRUE(Finite(ball->GetDirection()));
    EXPECT_TRUE(Finite(brick->GetPos()));
    EXPECT_TRUE(Finite(brick->GetBody().GetVelocity()));
  }
}

}  // namespace
}  // namespace q5::test
