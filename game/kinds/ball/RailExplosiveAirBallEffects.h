#pragma once
// Three state balls that change how the ball meets bricks:
// - CRailBallEffect ("rail_ball_effect") rides through bricks and destroys each one it touches,
//   leaving the burst "RailBallBrickDestructionEffect" of "Effects" on the ball's rim facing it;
// - CExplosiveBallEffect ("explosive_ball_effect") gives each brick it touches the effect named by
//   "explosion_effect" as its destruction effect and kills it (the fire ball);
// - CAirBallEffect ("air_ball_effect") passes through bricks without touching them; a radial
//   force field travels with it and drags nearby bricks in (or shoves them off).
// Immortal bricks survive all three; the rail ball only triggers their hit feedback. The rail and
// explosive balls last "time" x the difficulty's "green_bonuses_koef", the air ball its "time".
//
// Main thread only. The collision hooks run inside the physics fetch: they only mark bricks dead,
// change their hit points and destruction effects and hand particles to the level.

#include <string>

#include "framework/core/SettingsGroup.h"
#include "game/kinds/ball/BallStateEffect.h"
#include "game/kinds/level/RadialForceField.h"

namespace q5 {

class CRailBallEffect : public CBallStateEffect {
 public:
  explicit CRailBallEffect(const std::wstring& name);

  bool Load(const wz::core::CSettingsGroup& group) override;
  void OnBallCollision(CBrick* brick, const wz::misc::Vector<float>& point) override;
  CBallEffectPtrT Clone() const override;

  // The burst description, looked up by every rail ball made while it is missing and kept once
  // found (held shared, so a settings reload never leaves it dangling). Null when none was found.
  static const wz::core::CSettingsGroup* GetBurstDescription();
};

class CExplosiveBallEffect : public CBallStateEffect {
 public:
  explicit CExplosiveBallEffect(const std::wstring& name);

  bool Load(const wz::core::CSettingsGroup& group) override;
  void OnBallCollision(CBrick* brick, const wz::misc::Vector<float>& point) override;
  CBallEffectPtrT Clone() const override;

  const std::wstring& GetExplosionEffectId() const { return m_ExplosionEffectId; }

 private:
  std::wstring m_ExplosionEffectId;
};

class CAirBallEffect : public CBallStateEffect {
 public:
  explicit CAirBallEffect(const std::wstring& name);

  // The field's keys, then the state effect's; the duration is not scaled.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // The countdown; while running, the field's whole periods act on the level's bricks.
  void Update() override;
  // With "debug_render": the field's radii.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  CBallEffectPtrT Clone() const override;

  const CRadialForceField& GetField() const { return m_Field; }

 private:
  CRadialForceField m_Field;
};

}  // namespace q5
