/*
 * Ties a renderer's timer to the application's time manager, and converts floats to integers by
 * checking the range before the cast, since casting NaN or an out-of-range float is undefined.
 */
#include "game/effects/EffectRendererHelpers.h"

#include <cmath>

#include "framework/core/ApplicationServices.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"

namespace q5 {

wz::core::CTimer* AttachOwnTimer(wz::core::CTimer* parent) {
  wz::core::IApplicationServices* app = wz::core::GetApplicationServices();
  return app ? app->GetTimeManager().AttachTimer(std::wstring(), parent) : nullptr;
}

void ReleaseOwnTimer(wz::core::CTimer* timer) {
  // The timer belongs to the application's time manager; once the application is gone, so is it.
  if (timer && wz::core::GetApplicationServices()) timer->Destroy();
}

long long TruncToInt64(float value) {
  // A power of two is exact as a float, so the limit compared and the integer returned are the
  // same number.
  constexpr float kLimit = 4611686018427387904.0f;  // 2^62
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return 4611686018427387904LL;
  if (value <= -kLimit) return -4611686018427387904LL;
  return static_cast<long long>(value);
}

int ClampToByte(float value) {
  // Written as a negation so that NaN, which fails every ordered comparison, gives 0 along with
  // zero and the negatives. 254.9 becomes 254.
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<int>(value);
}

}  // namespace q5
