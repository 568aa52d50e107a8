// Curves drawn through the renderer's lines.

#include "framework/core/Geometry.h"
#include "framework/graphics/Renderer.h"

namespace wz::graphics {

// Draws a cubic Bezier curve and a rectangle's outline by splitting each into straight lines
// handed to the renderer's RenderLine.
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
    // The next line starts where this one ended, so the chain stays joined even when coinciding
    // points were skipped.
    previous = point;
  }
}

std::array<std::array<wz::misc::Vector<float>, 2>, 4> RectOutline(const wz::misc::Rect<float>& rect) {
  using V = wz::misc::Vector<float>;
  const V c[4] = {V(rect.X, rect.Y), V(rect.X + rect.Width, rect.Y), V(rect.X + rect.Width, rect.Y + rect.Height),
                  V(rect.X, rect.Y + rect.Height)};
  // For a rectangle at (0, 0) sized 10 by 5, the lines are (0,0)-(0,5), (10,0)-(0,0),
  // (10,5)-(10,0) and (0,5)-(10,5).
  return {{{c[0], c[3]}, {c[1], c[0]}, {c[2], c[1]}, {c[3], c[2]}}};
}

void RenderRect(CRenderer* renderer, const wz::misc::Rect<float>& rect, const Color& color) {
  if (!renderer) return;
  for (const auto& line : RectOutline(rect)) renderer->RenderLine(line[0], line[1], color);
}

}  // namespace wz::graphics
