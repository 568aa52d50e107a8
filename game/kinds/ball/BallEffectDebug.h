#pragma once
// The ball effects' debug drawing: shown only while the "debug_render" setting is on. The setting
// is read at each drawing, so a settings reload (or a test) turns it on and off at once.
//
// Main thread only.

#include <vector>

#include "framework/base/Color.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Renderer.h"

namespace q5 {

inline bool IsBallEffectDebugOn() {
  return wz::core::GetAppSettings().GetChild(L"settings").GetBoolValue(L"debug_render");
}

// A cross of two 50-unit-wide diagonals centred on the point.
inline void DrawDebugCross(wz::graphics::CRenderer& renderer, const wz::misc::Vector<float>& p,
                           const wz::graphics::Color& colour) {
  using V = wz::misc::Vector<float>;
  renderer.RenderLine(V(p.X - 25.0f, p.Y - 25.0f), V(p.X + 25.0f, p.Y + 25.0f), colour);
  renderer.RenderLine(V(p.X - 25.0f, p.Y + 25.0f), V(p.X + 25.0f, p.Y - 25.0f), colour);
}

// A line from each point to the next.
inline void DrawDebugPath(wz::graphics::CRenderer& renderer, const std::vector<wz::misc::Vector<float>>& points,
                          const wz::graphics::Color& colour) {
  for (std::size_t i = 1; i < points.size(); ++i) renderer.RenderLine(points[i - 1], points[i], colour);
}

}  // namespace q5
