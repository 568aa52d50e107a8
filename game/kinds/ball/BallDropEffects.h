#pragma once
// Ball effects that leave a trail behind the ball: one item per interval, up to a set count (0 or
// less: no limit, as long as the ball lives):
// - CBonusDropBallEffect drops falling bonuses of one id at the ball;
// - CBonusBrickBallEffect drops bricks of the campaign's bonus brick template just behind the
//   ball, each carrying the level's "brick_bonus" chance table.
// Their countdown does not end them: it counts up from 0 as the interval clock. The same bonus
// taken again adds its count to the running stream. A cloned stream goes on silently.
//
// Main thread only.

#include <string>

#include "framework/core/Vector.h"
#include "game/objects/BallEffect.h"

namespace q5 {

class CBall;

// Both kinds: the interval clock, the counts and the debug cross.
class CDroppingBallEffect : public CBallEffect {
 public:
  explicit CDroppingBallEffect(const std::wstring& name);

  // Refused on anything but a ball, and when a running effect of this name and kind takes this
  // one's count. Otherwise the clock starts at the interval: the first drop comes at the first
  // update.
  bool OnAttach() override;
  // A drop each time the clock reaches the interval; finished at the drop that makes the count.
  void Update() override;
  // With "debug_render": a cyan X of 50-unit diagonals over the ball.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;

  int GetCount() const { return m_Count; }
  int GetDroppedCount() const { return m_Dropped; }
  float GetInterval() const { return m_Interval; }
  const std::wstring& GetSound() const { return m_Sound; }

 protected:
  // One drop at the ball's position.
  virtual void Drop(CBall& ball, const wz::misc::Vector<float>& position) = 0;
  void CopyDropFrom(const CDroppingBallEffect& other);

  std::wstring m_Sound;
  int m_Count = 0;
  int m_Dropped = 0;
  float m_Interval = 0.0f;
};

class CBonusDropBallEffect : public CDroppingBallEffect {
 public:
  explicit CBonusDropBallEffect(const std::wstring& name);
  // "bonus_id", "num_bonus_in_ball", "time_interval", "bonus_fall_velocity", "sound", "name". The
  // description's "time" is not read. True.
  bool Load(const wz::core::CSettingsGroup& group) override;
  CBallEffectPtrT Clone() const override;

  const std::wstring& GetBonusId() const { return m_BonusId; }
  float GetFallSpeed() const { return m_FallSpeed; }

 protected:
  void Drop(CBall& ball, const wz::misc::Vector<float>& position) override;

 private:
  std::wstring m_BonusId;
  float m_FallSpeed = 0.0f;
};

class CBonusBrickBallEffect : public CDroppingBallEffect {
 public:
  explicit CBonusBrickBallEffect(const std::wstring& name);
  // "sound", "num_bonus_in_ball", "time_interval", "name". True.
  bool Load(const wz::core::CSettingsGroup& group) override;
  CBallEffectPtrT Clone() const override;

  // Where a brick of the shape (1 box, 2 triangle, 3 circle) and size goes behind a ball of that
  // diameter moving along the unit direction, relative to the ball's centre.
  static wz::misc::Vector<float> DropOffset(int shape, const wz::misc::Vector<float>& size, float diameter,
                                            const wz::misc::Vector<float>& direction);

 protected:
  // A brick built from the template; it joins the level only when the build succeeds, so a
  // brick that failed never stays behind unplaced (and never counts towards winning).
  void Drop(CBall& ball, const wz::misc::Vector<float>& position) override;
};

}  // namespace q5
