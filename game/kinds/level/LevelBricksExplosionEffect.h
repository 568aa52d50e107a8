#pragma once
// The level bricks explosion: on its first update it wipes out each brick in the level with
// "max_hp_limit" or more maximum hit points (0 when absent: every brick), sparing immortal bricks
// and bricks whose movement is restrained (physical state 3), then finishes. Only the level
// itself takes it.
//
// Main thread only.

#include <string>

#include "game/effects/Effect.h"

namespace q5 {

class CLevelBricksExplosionEffect : public CEffect {
 public:
  explicit CLevelBricksExplosionEffect(const std::wstring& name);

  // "max_hp_limit" when present, then the name.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // True only for the level itself (the plain effect owner's kind).
  bool OnAttach() override;
  // The destruction, once; then finished.
  void Update() override;

  int GetMaxHpLimit() const { return m_MaxHpLimit; }

 private:
  int m_MaxHpLimit = 0;
};

}  // namespace q5
