#pragma once
// The ball-split bonus.
//
// CLevelBallSplitEffect ("ball_split_effect"), a level effect: on attach it gives a
// CBallSplitEffect of "new_balls_num" new balls to every ball (in play, then held) when
// "apply_to_all_bals" is set, else to the first ball in play (or, with none in play, the first
// held one), and finishes at once.
//
// CBallSplitEffect, an effect on one ball named "ball_split_effect": splits that pile up on a ball
// merge into the pending one, never into one that has split already ((p + 1) x (c + 1) when
// multiplying, p + c otherwise, saturated at the int range); at the first update with the ball in
// play (not held out of play, not held still on the board) the ball is cloned into its new balls,
// turned by i x 360 / (n + 1) degrees from its direction, within the
// Constants > "ball" > "max_balls" "value" limit, with the "BallSplitEffect" visual at its place.
// "new_direction_step_angle" is carried but does not change the spread.
//
// The limit and the visual's description are process-wide caches: the limit is read while it is
// 0 (a game without it makes no new ball), the description is held by shared pointer, so a reload
// of the effect descriptions cannot leave it dangling. Main thread only.

#include <string>

#include "framework/core/SettingsGroup.h"
#include "game/effects/Effect.h"

namespace q5 {

class CBall;
class CLevel;

class CLevelBallSplitEffect : public CEffect {
 public:
  explicit CLevelBallSplitEffect(const std::wstring& name);

  // "new_balls_num", "new_direction_step_angle", "apply_to_all_bals", then "name".
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a level; hands out the ball effects and finishes.
  bool OnAttach() override;

  int GetNewBallsCount() const { return m_NewBalls; }
  float GetStepAngle() const { return m_StepAngle; }
  bool IsAppliedToAll() const { return m_ApplyToAll; }

 private:
  int m_NewBalls = 0;
  float m_StepAngle = 0.0f;
  bool m_ApplyToAll = false;
};

class CBallSplitEffect : public CEffect {
 public:
  static constexpr int kVisualLayer = 227;

  CBallSplitEffect(int count, float stepAngle, bool multiply, const std::wstring& name);

  // Refused on anything but a ball of a level; merged (and finished) into a pending split.
  bool OnAttach() override;
  // Splits at the first update with the ball in play, then finishes.
  void Update() override;

  int GetCount() const { return m_Count; }
  float GetStepAngle() const { return m_StepAngle; }
  bool IsMultiply() const { return m_Multiply; }

  // The cached limit (0 until read) and the cached visual description (null until found).
  static int GetCachedBallLimit();
  static const wz::core::CSettingsGroup* GetCachedVisual();
  // Drops both caches, so that they are read again (tests, a new game data set).
  static void ForgetCachedSettings();

 private:
  void Split();

  int m_Count = 0;
  float m_StepAngle = 0.0f;
  bool m_Multiply = false;
  CBall* m_Ball = nullptr;
  CLevel* m_Level = nullptr;
};

}  // namespace q5
