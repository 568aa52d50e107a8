#pragma once
// Two harmful ball effects that steer the ball on their own:
// - CCrazyBallEffect swings the ball's heading steadily back and forth, each sweep lasting the
//   time the ball needs to travel a fixed distance, so the ball snakes across the level;
// - CAngryBallEffect turns the ball by a random angle at random intervals while it is near the
//   bottom of the level, where the board must catch it.
// Both last "time" x the difficulty's "red_bonuses_koef", lengthen a running effect of their name
// and kind instead of attaching, leave the heading as it is when they end, and record the ball's
// path for the debug drawing.
//
// Main thread only.

#include <string>
#include <vector>

#include "framework/core/Vector.h"
#include "game/objects/BallEffect.h"

namespace q5 {

class CCrazyBallEffect : public CBallEffect {
 public:
  explicit CCrazyBallEffect(const std::wstring& name);

  // "time" (scaled by the difficulty) and "name".
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a ball and when it lengthens a running one; otherwise the ball is
  // turned to the edge of the first sweep (a ball at rest is not turned).
  bool OnAttach() override;
  void Update() override;
  // With "debug_render": the recorded path in white.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  CBallEffectPtrT Clone() const override;

  float GetSwingLengthFactor() const { return m_SwingLengthFactor; }
  float GetSwingAngle() const { return m_SwingAngle; }
  float GetSwingPhase() const { return m_SwingPhase; }
  const std::vector<wz::misc::Vector<float>>& GetPath() const { return m_Path; }

 private:
  float m_SwingLengthFactor = 20.0f;
  float m_SwingAngle = 1.57075f;
  float m_SwingPhase = 0.0f;
  std::vector<wz::misc::Vector<float>> m_Path;
};

class CAngryBallEffect : public CBallEffect {
 public:
  explicit CAngryBallEffect(const std::wstring& name);

  // "min_change_direction_time", "max_change_direction_time", "change_direction_spread",
  // "effect_active_height" (0 when absent), then "time" (scaled by the difficulty) and "name".
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a ball and when it lengthens a running one.
  bool OnAttach() override;
  void Update() override;
  // With "debug_render": the recorded path and the line of the active height, in white.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  CBallEffectPtrT Clone() const override;

  float GetMinChangeTime() const { return m_MinChangeTime; }
  float GetMaxChangeTime() const { return m_MaxChangeTime; }
  float GetSpread() const { return m_Spread; }
  float GetActiveHeight() const { return m_ActiveHeight; }
  float GetCountdown() const { return m_Countdown; }
  const std::vector<wz::misc::Vector<float>>& GetPath() const { return m_Path; }

 private:
  float m_MinChangeTime = 200.0f;
  float m_MaxChangeTime = 200.0f;
  float m_Spread = 2.5f;
  float m_ActiveHeight = 100.0f;
  float m_Countdown = 0.0f;
  std::vector<wz::misc::Vector<float>> m_Path;
};

}  // namespace q5
