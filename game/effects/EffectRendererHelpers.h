#pragma once
// Small helpers the effect renderers share: their own unnamed timers in the application's timer
// tree, and number conversions that stay defined for any float (huge, negative or not a number),
// since data from level and template files reach the renderers' arithmetic.
//
// Main thread only.

namespace wz::core {
class CTimer;
}

namespace q5 {

// A new unnamed timer under the parent (the root timer when null); null without an application.
wz::core::CTimer* AttachOwnTimer(wz::core::CTimer* parent);
// Removes the timer from the application's tree (nothing once the application is gone).
void ReleaseOwnTimer(wz::core::CTimer* timer);
// The float truncated towards zero, saturated to +-2^62; 0 for a value that is not a number.
long long TruncToInt64(float value);
// The float truncated and kept within 0..255; 0 for a value that is not a number.
int ClampToByte(float value);

}  // namespace q5
