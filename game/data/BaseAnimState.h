#pragma once
// A key state with a free position and an angle (radians) besides the base's time, flag and path
// location: what an object shows when it does not follow a path. Shared like every key state.
//
// Main thread only.

#include "framework/core/Vector.h"
#include "game/level/AnimatedObjectState.h"

namespace q5::le {

class CBaseAnimState : public q5::CAnimatedObjectState {
 public:
  CBaseAnimState() = default;
  CBaseAnimState(const CBaseAnimState&) = default;
  CBaseAnimState& operator=(const CBaseAnimState&) = default;

  // The base's attributes, then "ps" (position) and "a" (angle), or the older "x", "y" and
  // "angle" when "x" is present; absent ones read as 0.
  void Load(const wz::core::CSettingsGroup* element) override;
  void Save(wz::misc::CXmlElement& element) const override;
  // Position and angle too when the other state has them.
  void CopyFrom(const q5::CAnimatedObjectState& other) override;

  const wz::misc::Vector<float>& GetPosition() const { return m_Position; }
  void SetPosition(const wz::misc::Vector<float>& position) {
    m_Position = position;
    Changed();
  }
  float GetAngle() const { return m_Angle; }
  void SetAngle(float angle) {
    m_Angle = angle;
    Changed();
  }

 private:
  wz::misc::Vector<float> m_Position;
  float m_Angle = 0.0f;
};

}  // namespace q5::le
