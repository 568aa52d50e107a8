// Curves drawn through the renderer's lines.

#include "framework/core/Geometry.h"
#include "framework/graphics/Renderer.h"

namespace wz::graphics {

void DrawBezier(CRenderer* renderer, const wz::misc::Vector<float>& start, const wz::misc::Vector<float>& end,
                const wz::misc::Vector<float>& startControl, const wz::misc::Vector<float>& endControl,
                std::uint32_t color) {
  if (!renderer) return;
  constexpr int kSegments = 128;
  const Color lineColor = Color::FromPacked(color);
  wz::misc::Vector<float> previous = start;
  for (int i = 0; i <= kSegments; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(kSegments);
    const wz::misc::Vector<float> point = wz::misc::GetBezierPos(start, end, startControl, endControl, t);
    if (point == previous) continue;
    renderer->RenderLine(previous, point, lineColor);
    previous = point;
  }
}

}  // namespace wz::graphics
