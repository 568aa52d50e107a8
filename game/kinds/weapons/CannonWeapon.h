#pragma once
// The weapon kind "cannon_effect": a barrel at each upper corner of the board. A shot launches
// one bullet from each barrel, nearly vertical, fires the muzzle-flash particles of both barrels
// again and kicks the barrels down and back up. While mounted it widens the gap the board keeps
// to the side walls. Main thread only.

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/kinds/weapons/WeaponEffect.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CCannonEffect : public CWeaponEffect {
 public:
  explicit CCannonEffect(const std::wstring& name);
  ~CCannonEffect() override;

  // The cannon image and its animation length (0 without the texture), offsets, margin, bullet
  // speed (required: without it the cannon refuses to mount), size and damage, recoil times, the
  // muzzle systems from their "Effects" element run 2000 ms ahead; then the weapon keys.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // The barrels at the recoil's frame, then the muzzle systems; nothing once finished.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // Recoil, the weapon step (which may fire), the muzzle systems at the barrels.
  void Update() override;
  // The weapon's mounting; on success the board takes the margin and is clamped again at once.
  bool OnAttach() override;
  // The board's margin goes back to 0.
  void OnDetach() override;
  void Fire() override;

  int GetRecoilState() const { return m_RecoilState; }
  float GetRecoil() const { return m_Recoil; }
  float GetAnimationLength() const { return m_AnimationLength; }
  float GetBulletSpeed() const { return m_BulletSpeed; }
  int GetHitDamage() const { return m_HitDamage; }
  float GetWallMargin() const { return m_WallMargin; }
  const wz::graphics::CImage& GetImage() const { return m_Image; }
  const CCompositeParticleSystem& GetLeftMuzzle() const { return m_LeftMuzzle; }
  const CCompositeParticleSystem& GetRightMuzzle() const { return m_RightMuzzle; }

 private:
  // The recoil over `elapsed` ms; a phase whose time is not above 0 completes at once.
  void StepRecoil(float elapsed);

  float m_BulletSpeed = 0.0f;
  wz::misc::Vector<float> m_BulletSize;
  int m_HitDamage = 1;
  wz::core::CTimerWrapper m_RecoilTimer;
  wz::graphics::CImage m_Image;
  float m_AnimationLength = 0.0f;
  wz::misc::Vector<float> m_ImageOffset;
  float m_WallMargin = 0.0f;
  int m_RecoilState = 0;
  float m_GoDownTime = 0.0f;
  float m_GoUpTime = 0.0f;
  float m_Recoil = 0.0f;
  wz::misc::Vector<float> m_StartOffset;
  CCompositeParticleSystem m_LeftMuzzle;
  CCompositeParticleSystem m_RightMuzzle;
  wz::misc::Vector<float> m_ParticleOffset;
};

}  // namespace q5
