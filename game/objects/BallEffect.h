#pragma once
// The base of the ball effects: a timed effect attached to one ball whose countdown runs on a
// timer of its own, an unnamed child of "bonus_main_timer", so pausing that group pauses every
// ball effect. A ball calls OnBallCollision for each brick it touches, before it plays the
// brick's sound and hits it, and Clone when it is cloned (a split ball keeps its effects).
//
// Main thread only. The time manager must outlive the effect.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/effects/TimerEffect.h"

namespace q5 {

class CBall;
class CBrick;
class CBallEffect;
using CBallEffectPtrT = boost::intrusive_ptr<CBallEffect>;

namespace detail {
// Made before the timed effect so that its countdown can hang under this timer, and destroyed
// after it.
struct BallEffectTimer {
  BallEffectTimer();
  wz::core::CTimerWrapper group;
};
}  // namespace detail

class CBallEffect : private detail::BallEffectTimer, public CTimerEffect {
 public:
  explicit CBallEffect(const std::wstring& name);
  ~CBallEffect() override;

  // The ball touched the brick at the point ((0, 0) for a touch of a ball passing through
  // bricks). Nothing here.
  virtual void OnBallCollision(CBrick* brick, const wz::misc::Vector<float>& point);
  // A new effect of the same kind with this one's settings, for a cloned ball.
  virtual CBallEffectPtrT Clone() const = 0;

  // The timed effect's copy of the other's countdown (remaining time, scale, pauses), finished
  // flag and name; the copied countdown then hangs under this effect's own timer, so it does not
  // depend on the other effect staying alive.
  void CopySettingsFrom(const CBallEffect& other);
  // This effect's timer under "bonus_main_timer" (null without a time manager).
  wz::core::CTimer* GetGroupTimer() { return group.Get(); }

  // The owner when it is a ball; null otherwise.
  CBall* GetBall() const;
  // The owner's first effect of this effect's name and of exactly this effect's kind that has not
  // finished; null for none, for an empty name or without an owner. An effect of another kind that
  // carries the same name is not taken for this one.
  CBallEffect* FindRunningSameKind() const;
  // Prolongation limited to the same kind: that effect gets this one's remaining time added and
  // this one finishes. False (nothing changes) when there is none.
  bool MergeIntoSameKind();
  // Remaining time x the difficulty constant of that name (0 when absent: the effect then ends at
  // its first update). Called by kinds after their whole Load.
  void ApplyDurationFactor(const std::wstring& constant);
};

}  // namespace q5
