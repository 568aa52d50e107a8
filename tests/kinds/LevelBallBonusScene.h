#pragma once
// The ball split, barrier, gravitation ball and balloons on a running level with the real physics
// engine: the rail/air scene (real level, bricks, clocks) plus the split visual
// "BallSplitEffect", the barrier's line and burst particles "barrier_line" and "barrier_burst",
// the balls' cloud "ball_cloud" (white "puff" particles), a "bounce" sound and a settable ball limit, and a green factor of 1.5 on "hard". Frames advance the
// clocks by hand; the balls' updates and the level's effects run without a physics step, so
// every ball stays where it is put.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/kinds/level/BallSplitEffect.h"
#include "tests/kinds/RailAirScene.h"

namespace q5::test {

class LevelBallBonusScene : public RailAirKinds {
 protected:
  void SetUp() override {
    RailAirKinds::SetUp();
    if (HasFatalFailure()) return;
    CBallSplitEffect::ForgetCachedSettings();
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Effects"),
           "<effect id=\"BallSplitEffect\"><particle id=\"streak\"/></effect>"
           "<effect id=\"barrier_line\"><particle id=\"streak\"/></effect>"
           "<effect id=\"barrier_burst\"><particle id=\"flame\"/></effect>"
           "<effect id=\"ball_cloud\"><particle id=\"puff\" static_draw=\"true\"/></effect>");
    const std::string white =
        " start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"";
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Particles"),
           "<particle id=\"puff\" tex_id=\"dot\" emission=\"100\" life_time_min=\"400\" life_time_max=\"400\""
           " max_life_particles=\"100\" flags=\"2048\" size=\"4 4 4 0 0\"" + white + "/>");
    MakeSound("bounce");
    // On "hard": green 1.5 (red stays 2).
    wz::core::CSettingsGroup* levels =
        wz::core::GetAppSettings().GetChildRef(L"Constants")->GetChildRef(L"difficulty_levels");
    while (wz::core::CSettingsGroup* old = levels->GetChildRef(L"green_bonuses_koef")) levels->RemoveChild(old);
    AddXml(*levels, "<green_bonuses_koef hard=\"1.5\" expert=\"1\"/>");
  }
  void TearDown() override {
    CBallSplitEffect::ForgetCachedSettings();
    RailAirKinds::TearDown();
  }

  // Constants > "ball" > "max_balls" "value" (replacing an earlier one; null: none); the split
  // reads it anew.
  static void SetBallLimit(const char* value) {
    wz::core::CSettingsGroup* ball = wz::core::GetAppSettings().GetChildRef(L"Constants")->GetChildRef(L"ball");
    while (wz::core::CSettingsGroup* old = ball->GetChildRef(L"max_balls")) ball->RemoveChild(old);
    if (value) AddXml(*ball, std::string("<max_balls value=\"") + value + "\"/>");
    CBallSplitEffect::ForgetCachedSettings();
  }
  // A new running level in place of the earlier one, which is reset first.
  CLevel& FreshLevel() {
    if (m_Level) m_Level->Reset();
    return RealLevel();
  }
  // A ball in play at the position with the direction (speed kept).
  CBallPtrT BallAt(CLevel& level, float x, float y, float dx, float dy, const wchar_t* id = L"bare_ball") {
    CBallPtrT ball = BallIn(level, id);
    ball->SetPos(x, y);
    ball->SetDirection(dx, dy);
    return ball;
  }
  // One frame of `ms`: the clocks, every ball's update, then the level's effects (finished ones
  // detached and dropped first, as the level does).
  void LevelFrame(CLevel& level, double ms = 20.0) {
    scene.rig.Advance(ms);
    for (const CLevel::BallList* balls : {&level.GetBalls(), &level.GetInvisibleBalls()}) {
      const CLevel::BallList snapshot = *balls;
      for (const CBallPtrT& ball : snapshot) ball->UpdateAll();
    }
    const auto effects = level.GetEffects();
    for (const CEffectPtrT& effect : effects) {
      if (effect->IsFinished()) {
        level.RemoveEffect(effect.get());
      } else {
        effect->Update();
      }
    }
  }
  static bool ListedOn(const CEffectOwner& owner, const CEffect* effect) {
    for (const CEffectPtrT& listed : owner.GetEffects())
      if (listed.get() == effect) return true;
    return false;
  }
  // The angle from a to b in degrees, 0 to 360.
  static double TurnDegrees(const Vector<float>& a, const Vector<float>& b) {
    double turn = std::atan2(static_cast<double>(a.X * b.Y - a.Y * b.X), static_cast<double>(a.X * b.X + a.Y * b.Y));
    if (turn < 0.0) turn += 2.0 * M_PI;
    return turn * 180.0 / M_PI;
  }
};

}  // namespace q5::test
