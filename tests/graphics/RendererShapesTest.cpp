// Shapes drawn through the renderer on the offscreen device and read back: Bezier curves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "framework/core/Geometry.h"
#include "tests/graphics/RenderFixture.h"

namespace {

using wz::graphics::Color;
using wz::graphics::CSurface;
using wz::graphics::CTexture;
using wz::misc::Poly4FromRect;
using wz::misc::Rect;
using wz::misc::Vector;
using wz::test::RendererTest;

class Shapes : public RendererTest {
 protected:
  // Whether a pixel within `reach` of (x, y) has the colour.
  bool Near(int x, int y, std::uint32_t rgb, int reach = 1) const {
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px >= 0 && py >= 0 && px < width && py < height && At(px, py) == rgb) return true;
      }
    return false;
  }
  // The vertices a drawing call leaves in the batch.
  int VerticesOf(const std::function<void()>& draw) {
    EXPECT_TRUE(renderer->BeginScene());
    draw();
    const int count = renderer->GetBatch().GetCount();
    EXPECT_TRUE(renderer->EndScene());
    return count;
  }
};

TEST_F(Shapes, BezierCurvesAreLinesThroughTheirSamples) {
  const Vector<float> start(10, 80), end(110, 80), startControl(10, 10), endControl(110, 10);
  Frame([&] { wz::graphics::DrawBezier(renderer.get(), start, end, startControl, endControl, 0xFFFF0000u); });
  // The curve passes its samples, the end points included: at t = 0.5 it is at (60, 27.5).
  for (const float t : {0.0f, 0.125f, 0.5f, 0.75f, 1.0f}) {
    const Vector<float> p = wz::misc::GetBezierPos(start, end, startControl, endControl, t);
    EXPECT_TRUE(Near(static_cast<int>(p.X), static_cast<int>(p.Y), 0xFF0000u)) << t;
  }
  EXPECT_TRUE(Near(60, 27, 0xFF0000u));
  // The control points pull the curve; it does not pass them, nor the straight line between the ends.
  EXPECT_FALSE(Near(10, 10, 0xFF0000u, 3));
  EXPECT_FALSE(Near(60, 80, 0xFF0000u, 3));
  // Alpha 0 draws nothing.
  Frame([&] { wz::graphics::DrawBezier(renderer.get(), start, end, startControl, endControl, 0x00FF0000u); });
  EXPECT_FALSE(Near(60, 27, 0xFF0000u));

  struct Case {
    Vector<float> start, end, startControl, endControl;
    int vertices;
  } const cases[] = {
      // 129 samples, the first of which is the start itself: 128 lines of two vertices.
      {start, end, startControl, endControl, 256},
      {Vector<float>(0, 0), Vector<float>(100, 50), Vector<float>(0, 0), Vector<float>(100, 50), 256},
      // Repeated points draw nothing: a curve of one point draws no line at all.
      {Vector<float>(5, 5), Vector<float>(5, 5), Vector<float>(5, 5), Vector<float>(5, 5), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.vertices, VerticesOf([&] {
                wz::graphics::DrawBezier(renderer.get(), c.start, c.end, c.startControl, c.endControl, 0xFFFFFFFFu);
              }));
  wz::graphics::DrawBezier(nullptr, start, end, startControl, endControl, 0xFFFFFFFFu);  // no renderer: nothing
}

}  // namespace
