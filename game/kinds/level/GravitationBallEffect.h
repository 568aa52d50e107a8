#pragma once
// Gravitation ball ("gravitation_ball_effect"), a timed level effect. Each ball in play gets a
// CRadialForceField that attracts nearby bricks (repels them if the data's forces are negative),
// applied once every "apply_force_period"; a particle cloud surrounds each ball.
// "bonus_type" "red" or "green" scales the time by the difficulty's "red_bonuses_koef" or
// "green_bonuses_koef" (the comparison is exact; anything else is neutral). The same name prolongs
// the running effect; "gravitation_ball_effect" and "anti_gravitation_ball_effect" end each other.
// A pulse that finds no ball left, in play or parked on the board, ends it early.
//
// Its countdown and the cloud run under "bonus_main_timer". Main thread only.

#include <string>

#include "game/effects/TimerEffect.h"
#include "game/kinds/level/RadialForceField.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/ui/IconObject.h"

namespace q5 {

class CLevel;

class CGravitationBallEffect : public CTimerEffect {
 public:
  enum BonusType { BonusRed = 0, BonusNeutral = 1, BonusGreen = 2 };
  static constexpr int kExclusionCount = 2;
  static const wchar_t* const kExclusionNames[kExclusionCount];

  explicit CGravitationBallEffect(const std::wstring& name);
  ~CGravitationBallEffect() override;

  // The cloud (pre-warmed), "bonus_type", the field's keys, the icon; then "time" and "name".
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a level and when it prolongs a running one; ends the other name of
  // the pair.
  bool OnAttach() override;
  // On pulse frames only: the end without balls, the icon's seconds, the force, the cloud.
  void Update() override;
  // The cloud at every ball in play; the field's radii with debug rendering.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // The icon leaves the panel.
  void OnDetach() override;

  int GetBonusType() const { return m_BonusType; }
  const CRadialForceField& GetField() const { return m_Field; }
  CCompositeParticleSystem& GetCloud() { return *m_Cloud; }
  bool HasCloud() const { return m_HasCloud; }
  const CIconObjectPtrT& GetIcon() const { return m_Icon; }

 private:
  CLevel* GetLevel() const;

  int m_BonusType = BonusNeutral;
  CRadialForceField m_Field;
  CCompositeParticleSystemPtrT m_Cloud;
  bool m_HasCloud = false;
  CIconObjectPtrT m_Icon;
};

}  // namespace q5
