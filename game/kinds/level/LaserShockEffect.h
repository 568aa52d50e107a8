#pragma once
// The laser shock: once, the moment it is added to the level, every ball in play fires a ring of
// laser bullets, "bullets_count" (8) of them evenly spaced from a random start angle, each at
// "bullets_speed" (100) and of the size "bullet_size". No more bullets are made while 240 laser
// bullets are alive in the game. The effect finishes as it is attached.
//
// Main thread only.

#include <string>

#include "framework/core/Vector.h"
#include "game/effects/Effect.h"

namespace q5 {

class CLaserShockEffect : public CEffect {
 public:
  // Laser bullets alive beyond which the shock makes no more.
  static constexpr int kMaxLaserBullets = 240;

  explicit CLaserShockEffect(const std::wstring& name);

  // "bullets_speed", "bullets_count" and "bullet_size" ("x y") when present, then the name.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Fires the rings when the owner is the level, then finishes; always accepted.
  bool OnAttach() override;

  float GetBulletSpeed() const { return m_BulletSpeed; }
  int GetBulletCount() const { return m_BulletCount; }
  const wz::misc::Vector<float>& GetBulletSize() const { return m_BulletSize; }

 private:
  float m_BulletSpeed = 100.0f;
  int m_BulletCount = 8;
  wz::misc::Vector<float> m_BulletSize;
};

}  // namespace q5
