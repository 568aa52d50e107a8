#pragma once
// The plasma ball ("plasma_ball_effect"), a ball state that seeds a plasma tree in each brick the
// ball hits. On the update after a hit, a plasma bullet leaves the hit brick's centre for the
// nearest other brick; from there the tree grows by itself (PlasmaBullet.h) and carries on even
// once the effect is over. The duration is multiplied by "green_bonuses_koef".
//
// The struck brick is held by a counted reference and only compared with the level's bricks, so a
// brick that left the level (or a new brick made where it was) is never taken for it.
// Main thread only.

#include <string>

#include "framework/core/Vector.h"
#include "game/kinds/ball/BallStateEffect.h"
#include "game/objects/Brick.h"

namespace q5 {

class CPlasmaBallEffect : public CBallStateEffect {
 public:
  explicit CPlasmaBallEffect(const std::wstring& name);

  // "bullets_speed", "child_bullets_count", "bullet_size", "plasma_tree_deep", "tree_life_time",
  // "brick_explosion_effect", "sound" (each only when present), then the state effect's Load and
  // the difficulty's duration factor.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // A strike on a brick of the level is kept for the next update (a later one replaces it).
  void OnBallCollision(CBrick* brick, const wz::misc::Vector<float>& point) override;
  // The countdown, then the pending strike: a tree toward the nearest other brick.
  void Update() override;
  // The tree settings; no sound and no pending strike.
  CBallEffectPtrT Clone() const override;

  bool IsStrikePending() const { return m_StrikePending; }
  float GetBulletSpeed() const { return m_BulletSpeed; }
  int GetChildCount() const { return m_ChildCount; }
  const wz::misc::Vector<float>& GetBulletSize() const { return m_BulletSize; }
  int GetTreeDepth() const { return m_TreeDepth; }
  float GetTreeLifeTime() const { return m_TreeLifeTime; }
  const std::wstring& GetExplosionEffectId() const { return m_ExplosionEffectId; }
  const std::wstring& GetSound() const { return m_Sound; }

 private:
  bool m_StrikePending = false;
  CBrickPtrT m_StruckBrick;
  float m_BulletSpeed = 100.0f;
  int m_ChildCount = 2;
  wz::misc::Vector<float> m_BulletSize{5.0f, 5.0f};
  int m_TreeDepth = 3;
  float m_TreeLifeTime = 1000.0f;
  std::wstring m_ExplosionEffectId;
  std::wstring m_Sound;
};

}  // namespace q5
