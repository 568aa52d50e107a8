#pragma once
// The clock of the game's widget and window effects: the application time manager's time in
// milliseconds, so they run on while the game's timers are paused. 0 without an application.
//
// Threads: main thread only.

namespace q5 {

float GetAppTime();

}  // namespace q5
