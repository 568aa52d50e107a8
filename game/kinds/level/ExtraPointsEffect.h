#pragma once
// Extra points: the moment it is added to the level, "extra_points" (may be negative) go to the
// level's player's score, which refreshes the HUD; 0 leaves the score untouched. It finishes as
// it is attached.
//
// Main thread only.

#include <string>

#include "game/effects/Effect.h"

namespace q5 {

class CExtraPointsEffect : public CEffect {
 public:
  explicit CExtraPointsEffect(const std::wstring& name);

  // "extra_points" when present, then the name.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Adds the points when the owner is the level, then finishes; always accepted.
  bool OnAttach() override;

  int GetExtraPoints() const { return m_ExtraPoints; }

 private:
  int m_ExtraPoints = 0;
};

}  // namespace q5
