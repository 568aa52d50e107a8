#pragma once
// The rocket launcher, "rockets_effect": mounted at the board's centre, it launches one rocket per
// shot, vertically, speeding up as it climbs. While reloading, the next rocket fades in on the
// launcher. Each rocket carries its own explosion description and the sound channel of its
// launch. Main thread only.

#include <string>

#include "framework/core/SettingsGroup.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/kinds/weapons/WeaponEffect.h"

namespace q5 {

class CRocketsEffect : public CWeaponEffect {
 public:
  explicit CRocketsEffect(const std::wstring& name);
  ~CRocketsEffect() override;

  // Launcher image (animating with "bonus_main_timer") and offset, start speed (required: without
  // it the launcher refuses to mount), rocket size, acceleration, the explosion's element (held,
  // so it outlives a reload of the effects file), the waiting rocket's image (first frame only)
  // and offset; then the weapon keys.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Launcher and waiting rocket at the board's rest height, the rocket fading in with the reload;
  // drawn also once finished.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // One rocket at the board's position, almost straight up, with this shot's sound channel.
  void Fire() override;

  float GetStartSpeed() const { return m_StartSpeed; }
  float GetAcceleration() const { return m_Acceleration; }
  const wz::core::SettingsGroupPtrT& GetExplosion() const { return m_Explosion; }
  const wz::graphics::CImage& GetLauncherImage() const { return m_LauncherImage; }
  const wz::graphics::CImage& GetRocketImage() const { return m_RocketImage; }
  // Where the launcher's and the waiting rocket's top-left corners go for this board state, and
  // the waiting rocket's alpha (255 once reloaded).
  wz::misc::Vector<float> LauncherCorner() const;
  wz::misc::Vector<float> RocketCorner() const;
  int WaitingRocketAlpha() const;

 private:
  float m_StartSpeed = 0.0f;
  wz::misc::Vector<float> m_RocketSize;
  float m_Acceleration = 0.0f;
  std::wstring m_ExplosionId;
  wz::graphics::CImage m_LauncherImage;
  float m_LauncherWidth = 0.0f;
  wz::misc::Vector<float> m_LauncherOffset;
  wz::graphics::CImage m_RocketImage;
  wz::misc::Vector<float> m_RocketOffset;
  float m_RocketWidth = 0.0f;
  wz::core::SettingsGroupPtrT m_Explosion;
};

}  // namespace q5
