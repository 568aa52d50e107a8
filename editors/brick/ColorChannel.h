#pragma once
// The colour sliders of the brick-template editor's windows: a slider holds channel / 255, and
// its value becomes the channel again times the scale, truncated.
//
// Main thread only.

#include "framework/gui/SliderWidget.h"

namespace q5::be {

// The slider's value times the scale, truncated, into `target` when the slider exists and that
// differs from it (a value beyond the int range is refused); true when the target changed.
bool UpdateIntFromSlider(int& target, const wz::gui::CSliderWidgetPtrT& slider, float scale);

}  // namespace q5::be
