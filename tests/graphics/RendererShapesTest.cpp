// Shapes drawn through the renderer on the offscreen device and read back: Bezier curves, lines
// under a clip rectangle, and nine-part boxes whose middle run ends in a cut piece.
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

// Lines are not clipped: under a clip rectangle a line is drawn whole, inside the clip and out.
TEST_F(Shapes, ALineUnderAClipRectangleIsDrawnWhole) {
  Frame([&] {
    renderer->PushState();
    renderer->SetClipPoly(Poly4FromRect(Rect<float>(20, 20, 40, 40)));
    renderer->RenderLine(Vector<float>(0, 40), Vector<float>(100, 40), Color(0, 255, 0));
    // A filled shape under the same clip is cut at its edge.
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(0, 50, 100, 5)), Color(0, 0, 255));
    renderer->PopState();
  });
  // A line on a pixel edge may take the row on either side.
  for (const int x : {5, 25, 40, 55, 80, 95}) EXPECT_TRUE(At(x, 40) == 0x00FF00u || At(x, 39) == 0x00FF00u) << x;
  EXPECT_EQ(0x0000FFu, At(40, 52));
  EXPECT_EQ(0u, At(10, 52));
  EXPECT_EQ(0u, At(70, 52));
}

// A nine-part box 105 wide and 45 high of a 30x30 source of 10x10 parts: the middle column is
// repeated 8 times and a cut piece of 5 fills the rest before the right corner; the middle row 2
// times and a cut row of 5. Each source texel has its own colour, so every pixel of the box shows
// which texel it took (within one texel: the device may sample the neighbour at a pixel edge):
// pieces are cut from the left and top of the middle, never stretched, and no gap is left before
// the right and bottom corners.
TEST_F(Shapes, NineBoxEndsItsRunsWithACutPiece) {
  auto texel = [](int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x * 8) << 16 | static_cast<std::uint32_t>(y * 8) << 8 | 0x40u;
  };
  auto s = MakeSurface(30, 30, CSurface::PF_A8R8G8B8, texel);
  CTexture t(s.get());
  Frame([&] { renderer->RenderTextureBox(&t, Rect<float>(0, 0, 105, 45), Rect<int>(), Color()); });
  // The source texel column of box column x (the same rule for rows with the box height).
  auto source = [](int x, int size) {
    if (x < 10) return x;
    if (x >= size - 10) return x - (size - 10) + 20;
    return 10 + (x - 10) % 10;
  };
  auto shows = [&](int x, int y, int tx, int ty) {
    const std::uint32_t p = At(x, y);
    const int px = static_cast<int>((p >> 16) & 0xFF), py = static_cast<int>((p >> 8) & 0xFF);
    return (p & 0xFF) == 0x40u && px % 8 == 0 && py % 8 == 0 && std::abs(px / 8 - tx) <= 1 &&
           std::abs(py / 8 - ty) <= 1;
  };
  int wrong = 0;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 105; ++x)
      if (!shows(x, y, source(x, 105), source(y, 45)) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << At(x, y);
  EXPECT_EQ(0, wrong);
  // The cut piece at 90..94 shows the left of the middle column, the right corner lies at 95..104,
  // and nothing is drawn beyond the box.
  EXPECT_TRUE(shows(93, 5, 13, 5));
  EXPECT_TRUE(shows(102, 5, 27, 5));
  EXPECT_TRUE(shows(102, 40, 27, 25));
  EXPECT_EQ(0u, At(105, 5));
  EXPECT_EQ(0u, At(5, 45));
}

}  // namespace
