/*
 * Blends two key states and, for an object snapped to a path, replaces the blended position with a
 * point on that path.
 */
#include "game/data/ControlStateBlend.h"

#include <cmath>

#include "game/data/ControlState.h"
#include "game/level/AnimatedObject.h"

namespace q5 {

bool BlendControlStates(const CAnimatedObject& object, const CAnimatedObjectState* first,
                        const CAnimatedObjectState* second, float k, BlendedState& out) {
  const le::CControlState* a = first ? first->AsControlState() : nullptr;
  if (!a) return false;
  const le::CControlState* b = second ? second->AsControlState() : nullptr;
  const CPath* path = object.IsSnap() ? object.GetPath() : nullptr;
  const auto values = [](const le::CControlState& s) {
    return BlendedState{s.GetSize(), s.GetPosition(), s.GetAngle(), s.GetColor()};
  };
  // Here the path point comes from the first state's location alone.
  if (!b || k == 0.0f) {
    out = values(*a);
    if (path) out.position = path->GetPoint(a->GetPathLocation());
    return true;
  }
  BlendControlValues(values(*a), values(*b), k, out);
  // The path location is interpolated and then turned into a point; blending the two points
  // instead would cut across bends.
  if (path) out.position = path->GetPoint(path->InterpolateLocation(a->GetPathLocation(), b->GetPathLocation(), k));
  return true;
}


}  // namespace q5
