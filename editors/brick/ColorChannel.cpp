/*
 * Converts a slider position to an integer channel and signals whether the stored value moved,
 * which lets a caller skip work when it did not.
 */
#include "editors/brick/ColorChannel.h"

#include <cmath>
#include <limits>

namespace q5::be {

bool UpdateIntFromSlider(int& target, const wz::gui::CSliderWidgetPtrT& slider, float scale) {
  if (!slider) return false;
  const double product = static_cast<double>(slider->GetValue()) * scale;
  // Casting an out-of-range double to int is undefined, so NaN, infinities and overflow are
  // refused before the cast.
  if (!std::isfinite(product) || product < std::numeric_limits<int>::min() ||
      product >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0)
    return false;
  const int value = static_cast<int>(product);
  if (value == target) return false;
  target = value;
  return true;
}

}  // namespace q5::be
