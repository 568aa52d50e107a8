#pragma once
// The values an animated level object (brick, point light, level image, object group) shows
// between two of its key states: size, position, angle and colour, each blended linearly at k. The
// position comes from the object's path when it is snapped to one, else from the free positions.
// Angles are blended as plain numbers; colour channels are truncated toward zero and clamped to
// 0..255.
//
// Main thread only.

#include "framework/base/Color.h"
#include "framework/core/Vector.h"

namespace q5 {

class CAnimatedObject;
class CAnimatedObjectState;

struct BlendedState {
  wz::misc::Vector<float> size;
  wz::misc::Vector<float> position;
  float angle = 0.0f;
  wz::graphics::Color colour;
};

// False (nothing set) when `first` is not a level key state. Without `second`, or at k = 0, the
// first state's values exactly.
bool BlendControlStates(const CAnimatedObject& object, const CAnimatedObjectState* first,
                        const CAnimatedObjectState* second, float k, BlendedState& out);

}  // namespace q5
