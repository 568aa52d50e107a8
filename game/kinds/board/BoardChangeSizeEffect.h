#pragma once
// The bonus that makes the board longer or shorter: attached to the board with the plain
// AddEffect, it moves the board one step along its five sizes ("grow": up, else down) with the
// board's animated transition, and is finished at once. A step past the largest or the smallest
// size is refused, and the size stays. It is a timed effect on "bonus_main_timer" only for its
// loading rule ("time" must be above 0); its countdown drives nothing. No icon, no board hooks.
//
// Held by intrusive pointers; made by the effects factory ("board_change_size_effect"). Main
// thread only.

#include <string>

#include "game/effects/TimerEffect.h"

namespace q5 {

class CBoard;

class CBoardChangeSizeEffect : public CTimerEffect {
 public:
  explicit CBoardChangeSizeEffect(const std::wstring& name = std::wstring());

  // "grow" and "time" when present; false without a "time" above 0 (the name is then not read).
  bool Load(const wz::core::CSettingsGroup& group) override;
  // The countdown is never consulted.
  void Update() override {}
  // One size step on the board that owns it, then finished; refused on no board, or at the end
  // of the sizes in the effect's direction.
  bool OnAttach() override;

  bool IsGrow() const { return m_Grow; }
  float GetTime() const { return m_Time; }

 private:
  float m_Time = 0.0f;
  bool m_Grow = true;
};

}  // namespace q5
