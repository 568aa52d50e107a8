#include "game/data/ControlStateBlend.h"

#include <cmath>

#include "game/data/ControlState.h"
#include "game/level/AnimatedObject.h"

namespace q5 {

namespace {

float Lerp(float u, float v, float k) { return u + k * (v - u); }

int LerpChannel(int u, int v, float k) {
  const float value = static_cast<float>(u) + k * static_cast<float>(v - u);
  // Truncated toward zero first; values far outside the int range stay at the edges.
  const float clamped = value < -1.0f ? -1.0f : (value > 256.0f ? 256.0f : value);
  const int channel = static_cast<int>(clamped);
  return channel < 0 ? 0 : (channel > 255 ? 255 : channel);
}

}  // namespace

bool BlendControlStates(const CAnimatedObject& object, const CAnimatedObjectState* first,
                        const CAnimatedObjectState* second, float k, BlendedState& out) {
  const auto* a = dynamic_cast<const le::CControlState*>(first);
  if (!a) return false;
  const auto* b = dynamic_cast<const le::CControlState*>(second);
  const CPath* path = object.IsSnap() ? object.GetPath() : nullptr;
  if (!b || k == 0.0f) {
    out.size = a->GetSize();
    out.position = path ? path->GetPoint(a->GetPathLocation()) : a->GetPosition();
    out.angle = a->GetAngle();
    out.colour = a->GetColor();
    return true;
  }
  out.size = wz::misc::Vector<float>(Lerp(a->GetSize().X, b->GetSize().X, k), Lerp(a->GetSize().Y, b->GetSize().Y, k));
  if (path)
    out.position = path->GetPoint(path->InterpolateLocation(a->GetPathLocation(), b->GetPathLocation(), k));
  else
    out.position = wz::misc::Vector<float>(Lerp(a->GetPosition().X, b->GetPosition().X, k),
                                           Lerp(a->GetPosition().Y, b->GetPosition().Y, k));
  out.angle = Lerp(a->GetAngle(), b->GetAngle(), k);
  const wz::graphics::Color& ca = a->GetColor();
  const wz::graphics::Color& cb = b->GetColor();
  out.colour = wz::graphics::Color(LerpChannel(ca.r, cb.r, k), LerpChannel(ca.g, cb.g, k), LerpChannel(ca.b, cb.b, k),
                                   LerpChannel(ca.a, cb.a, k));
  return true;
}

}  // namespace q5
