#pragma once
// The application timer "animation_timer" under which the animations of bricks and special
// objects run, so that pausing it stops them all; null when the running application has none.
//
// Main thread only.

namespace wz::core {
class CTimer;
}

namespace q5 {

wz::core::CTimer* GetObjectAnimationTimer();

}  // namespace q5
