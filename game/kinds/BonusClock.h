#pragma once
// The clock the bonus kinds run on: "bonus_main_timer" of the time manager, which the game window
// pauses with the level, and fresh children of it that each effect owns through a timer wrapper.
// Main thread only.

namespace wz::core {
class CTimer;
}

namespace q5 {

// "bonus_main_timer", null without a time manager or before the game window made it.
wz::core::CTimer* BonusTimer();
// A new unnamed child of "bonus_main_timer" at 0, paused until its effect starts it; null when
// there is no such timer.
wz::core::CTimer* NewPausedBonusChild();

}  // namespace q5
