#pragma once
// The aim, a board effect with a time limit: a crosshair image tracks the mouse and each ball in
// play bends its course towards that point a little every frame. The bend follows a circle of
// fixed radius ("path_radius"), so fast balls turn through more angle per frame than slow ones.
// The duration ("time", ms, counted on "bonus_main_timer") is multiplied by the difficulty's
// "green_bonuses_koef" once the board takes the effect; catching another aim of the same name
// extends the running one rather than adding a second.
//
// TurnBallTowards is the steering step itself, shared with the balls magnet.
//
// Held by intrusive pointers; made by the effects factory ("aim_ball_effect"). Main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/objects/BoardEffect.h"

namespace q5 {

class CBall;
class CBoard;
class CLevel;

// The radius a path radius of 0 or less (or not a number) is read as: with it the turning rate
// 3.14 / (6.28 x radius / speed) would not be finite.
constexpr float kDefaultPathRadius = 100.0f;

// One frame of steering: turns the ball's direction by ω x delta / 1000 (ω = 3.14 / (6.28 x
// radius / speed)) towards the target, on the side the cross product of its direction and the
// way to the target gives; a negative turn is one towards the target. A ball without speed or
// direction is left alone, and no direction that is not finite is ever set. True when the ball
// was given a direction.
bool TurnBallTowards(CBall& ball, const wz::misc::Vector<float>& target, float pathRadius, float delta);

// Each coordinate truncated towards 0, kept within the integers (not a number: 0), so a board
// placed anywhere by a script gives an aim point without overflow.
wz::misc::Vector<int> TruncatedPoint(const wz::misc::Vector<float>& point);

// The board an effect is attached to (null when its owner is no board) and that board's level.
CBoard* BoardOfEffect(const CEffect& effect);
CLevel* LevelOfEffect(const CEffect& effect);

class CAimBallEffect : public CBoardEffect {
 public:
  explicit CAimBallEffect(const std::wstring& name = std::wstring());
  ~CAimBallEffect() override;

  // "time", "path_radius", "aim_image", then the icon and the name.
  bool Load(const wz::core::CSettingsGroup& element) override;
  // The aim image centred on the aim point, added to what is below; debug crosses.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // Ends when the time is used up; otherwise the icon's seconds and the balls' turn.
  void Update() override;
  // Scales the time by the difficulty and starts it; merges into a running aim of the same name
  // (refused), or shows the icon and aims at (board x, 380).
  bool OnAttach() override;
  void OnMouseMove(const wz::misc::Vector<int>& position) override { m_AimPoint = position; }

  const wz::misc::Vector<int>& GetAimPoint() const { return m_AimPoint; }
  float GetPathRadius() const { return m_PathRadius; }
  // The time left in ms (0 without a timer).
  float GetRemainingTime() const;
  void AddTime(float milliseconds);
  const wz::graphics::CImage& GetAimImage() const { return m_AimImage; }

 private:
  wz::misc::Vector<int> m_AimPoint;
  wz::core::CTimerWrapper m_Countdown;
  float m_PathRadius = kDefaultPathRadius;
  wz::graphics::CImage m_AimImage;
  wz::misc::Vector<float> m_AimImageSize;
};

}  // namespace q5
