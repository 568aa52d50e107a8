#pragma once
// Time source for widget and window effects. It reads the application time manager (ms) rather
// than a game timer, so these effects keep animating during a pause. 0 without an application.
//
// Threads: main thread only.

namespace q5 {

float GetAppTime();

}  // namespace q5
