#pragma once
// Annulus centred on a ball that pushes bricks radially: a positive force attracts them to the
// ball, a negative one repels them. The force runs linearly from the inner force at the
// inner radius to the outer force at the outer radius (both radii measured from the ball's rim)
// and grows with the ball's mass relative to the "medium" size. It is applied in whole periods:
// each frame's time is fed in, and when at least one period has passed the bricks get the force
// of all of them at once (one pass per frame however short the period).
//
// A value type; main thread only.

#include <cstdint>
#include <vector>

#include "framework/core/SettingsGroup.h"
#include "game/play/Level.h"

namespace wz::core {
class CTimer;
}
namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CBall;
class CLevelObject;

class CRadialForceField {
 public:
  static constexpr float kMinPeriod = 0.1f;

  // "max_effect_radius", "min_effect_radius", "apply_force_period", "max_radius_force",
  // "min_radius_force", "max_mass_apply_koef"; an absent key keeps its field, and so (with one
  // warning) does one that is not a finite number. The period is at least kMinPeriod afterwards.
  bool Load(const wz::core::CSettingsGroup& group);
  // Adds the timer's absolute frame delta and counts the whole periods in what has accumulated;
  // true when at least one has passed.
  bool Tick(const wz::core::CTimer& timer);
  bool Tick(float frameDelta);
  // The force of the pending periods on every brick in the ring around the ball, from the
  // positions the level read once for the frame (CLevel::GetBrickPositions).
  void ApplyToBricks(const CBall& ball, const std::vector<CLevel::BrickPosition>& bricks) const;
  // The two radii in white around the owner (without the ball's radius).
  void DebugDraw(wz::graphics::CRenderer* renderer, const CLevelObject& owner) const;

  // The ball's mass relative to the "medium" size: 1 - mass factor for "tiny", 1 + it for "giant".
  float MassScale(const CBall& ball) const;
  // The force magnitude at a distance from the ball's centre (r: the ball's radius).
  float ForceAt(float distance, float r) const;

  float GetOuterRadius() const { return m_OuterRadius; }
  float GetInnerRadius() const { return m_InnerRadius; }
  float GetInnerForce() const { return m_InnerForce; }
  float GetOuterForce() const { return m_OuterForce; }
  float GetPeriod() const { return m_Period; }
  float GetAccumulatedTime() const { return m_AccumulatedTime; }
  std::int32_t GetPendingPeriods() const { return m_PendingPeriods; }
  float GetMassFactor() const { return m_MassFactor; }

 private:
  float m_OuterRadius = 0.0f;
  float m_InnerRadius = 0.0f;
  float m_InnerForce = 0.0f;
  float m_OuterForce = 0.0f;
  float m_Period = 1.0f;
  float m_AccumulatedTime = 0.0f;
  std::int32_t m_PendingPeriods = 0;
  float m_MassFactor = 0.0f;
};

}  // namespace q5
