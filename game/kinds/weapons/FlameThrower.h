#pragma once
// Flame thrower ("flame_thrower_effect"), mounted mid-board; holding fire emits a stream of flame
// particles. Each shot costs a fraction of one ammo unit. The jet's launch speed ramps up while
// firing and ramps down at double rate after release. Bricks within 30 units of any live
// damage-system particle are burnt on a 50 ms cycle. A held fire sound
// follows the flames. The flame thrower fires from the first frame after attach (no creation
// wait) and stays after its ammo is spent until the last flame has died.
//
// The jet and its clock run on children of "bonus_main_timer". Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/kinds/weapons/WeaponEffect.h"
#include "game/level/SoundChannel.h"
#include "game/objects/CompositeParticleSystem.h"

namespace wz::graphics {
class CParticleSystem;
}

namespace q5 {

class CFlameThrowerEffect : public CWeaponEffect {
 public:
  explicit CFlameThrowerEffect(const std::wstring& name);
  ~CFlameThrowerEffect() override;

  // The picture, offsets, sounds, the jet and the nozzle particles, the damage system, speeds
  // and the shot cost; then the weapon keys.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // The picture (fading in), the jet and the nozzle particles; drawn also once finished.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // The jet follows the board, burns bricks every 50 ms, fires or cools down.
  void Update() override;
  // The jet starts silent at the lowest speed.
  bool OnAttach() override;
  // The held fire sound stops.
  void OnLevelFinished() override;
  // The jet emits faster; the fire sound starts when none is held.
  void Fire() override;

  // Whether a brick at q lies within 30 of a live particle of the damage system (the prefilter
  // on the system's box first).
  bool Burns(const wz::misc::Vector<float>& q) const;
  // One burn: the level's bricks that balls may hit (neither ignoring balls nor immortal) and
  // that lie within 30 of a live particle of the damage system get 0 hit points.
  void BurnBricks(CLevel& level);

  float GetStartSpeed() const { return m_StartSpeed; }
  float GetMinStartSpeed() const { return m_MinStartSpeed; }
  float GetMaxStartSpeed() const { return m_MaxStartSpeed; }
  const CCompositeParticleSystem& GetJet() const { return m_Jet; }
  // The jet's system that burns, null when the definition names none of its systems.
  const wz::graphics::CParticleSystem* GetDamageSystem() const;
  bool HoldsFireSound() const { return m_FireChannel && m_FireChannel->GetHandle() != 0; }
  unsigned GetFireSoundHandle() const { return m_FireChannel ? m_FireChannel->GetHandle() : 0u; }

  static constexpr float kBurnRadius = 30.0f;

 private:
  void ApplySpeed();

  wz::core::CTimerWrapper m_FlameTimer;
  CCompositeParticleSystem m_Jet;
  std::wstring m_FlameEffectId;
  float m_DamageInterval = 50.0f;
  // An index into the jet rather than a pointer: it stays valid whatever the jet holds.
  int m_DamageIndex = -1;
  std::wstring m_DamageParticleId;
  float m_MinStartSpeed = 60.0f;
  float m_MaxStartSpeed = 300.0f;
  float m_SpeedIncrease = 150.0f;
  float m_StartSpeed = 0.0f;
  wz::graphics::CImage m_Image;
  float m_ImageWidth = 0.0f;
  wz::misc::Vector<float> m_ImageOffset;
  wz::misc::Vector<float> m_FlameOffset;
  std::wstring m_PreGunId;
  CCompositeParticleSystem m_PreGun;
  std::unique_ptr<CSoundChannel> m_FireChannel;
  std::wstring m_FireSound;
  // Scratch of a burn: the live damage particles' coordinates packed in two rows, filled once a
  // brick passes the box test.
  std::vector<float> m_BurnX;
  std::vector<float> m_BurnY;
};

}  // namespace q5
