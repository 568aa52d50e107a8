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
// The values of two key states (without a path) blended at k, as BlendControlStates blends them.
// Inline: the level editor's time line blends every control each time it moves.
inline void BlendControlValues(const BlendedState& a, const BlendedState& b, float k, BlendedState& out) {
  const auto lerp = [k](float u, float v) { return u + k * (v - u); };
  const auto channel = [k](int u, int v) {
    const float value = static_cast<float>(u) + k * static_cast<float>(v - u);
    // Truncated toward zero first; values far outside the int range stay at the edges.
    const int c = static_cast<int>(value < -1.0f ? -1.0f : (value > 256.0f ? 256.0f : value));
    return c < 0 ? 0 : (c > 255 ? 255 : c);
  };
  out.size = wz::misc::Vector<float>(lerp(a.size.X, b.size.X), lerp(a.size.Y, b.size.Y));
  out.position = wz::misc::Vector<float>(lerp(a.position.X, b.position.X), lerp(a.position.Y, b.position.Y));
  out.angle = lerp(a.angle, b.angle);
  out.colour = wz::graphics::Color(channel(a.colour.r, b.colour.r), channel(a.colour.g, b.colour.g),
                                   channel(a.colour.b, b.colour.b), channel(a.colour.a, b.colour.a));
}

}  // namespace q5
