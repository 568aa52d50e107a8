// Nine-part boxes far larger than the target: only the pieces that can show are drawn, so the
// cost follows the visible part; what shows is what the piece-by-piece drawing of the whole box
// gives, under translation, scale, rotation and clipping; sizes and transforms that cannot be
// drawn (NaN, infinite, singular) draw nothing and return at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "framework/core/Matrix.h"
#include "framework/core/Poly.h"
#include "tests/graphics/RenderFixture.h"

namespace {

using wz::graphics::Color;
using wz::graphics::CSurface;
using wz::graphics::CTexture;
using wz::graphics::CVertexBatch;
using wz::misc::Matrix;
using wz::misc::Rect;

// Each texel of the 30 x 30 source its own colour: x * 8 in red, y * 8 in green, 0x40 in blue.
std::uint32_t Texel(int x, int y) {
  return 0xFF000000u | static_cast<std::uint32_t>(x * 8) << 16 | static_cast<std::uint32_t>(y * 8) << 8 | 0x40u;
}

// The whole box drawn piece by piece, every piece through the rectangle RenderTexture: the
// corners at their size, the middles repeated, a cut piece before the right and bottom edges.
void DrawEveryPiece(wz::graphics::CRenderer& r, const CTexture& t, const Rect<float>& d) {
  const int cw = 10, ch = 10, mw = 10, mh = 10;
  const float spanX = (d.Width - 20.0f) / 10.0f, spanY = (d.Height - 20.0f) / 10.0f;
  const int n = static_cast<int>(spanX), m = static_cast<int>(spanY);
  const float rw = (spanX - static_cast<float>(n)) * 10.0f, rh = (spanY - static_cast<float>(m)) * 10.0f;
  auto row = [&](int srcY, int srcH, float y, float h) {
    float x = d.X;
    r.RenderTexture(&t, Rect<float>(x, y, 10, h), Rect<int>(0, srcY, cw, srcH), Color());
    x += 10.0f;
    for (int i = 0; i < n; ++i, x += 10.0f)
      r.RenderTexture(&t, Rect<float>(x, y, 10, h), Rect<int>(cw, srcY, mw, srcH), Color());
    if (rw >= 1.0f) {
      r.RenderTexture(&t, Rect<float>(x, y, rw, h), Rect<int>(cw, srcY, static_cast<int>(rw), srcH), Color());
      x += rw;
    }
    r.RenderTexture(&t, Rect<float>(x, y, 10, h), Rect<int>(cw + mw, srcY, cw, srcH), Color());
  };
  float y = d.Y;
  row(0, ch, y, 10.0f);
  y += 10.0f;
  for (int j = 0; j < m; ++j, y += 10.0f) row(ch, mh, y, 10.0f);
  if (rh >= 1.0f) {
    row(ch, static_cast<int>(rh), y, rh);
    y += rh;
  }
  row(ch + mh, ch, y, 10.0f);
}

class TextureBox : public wz::test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    surface = MakeSurface(30, 30, CSurface::PF_A8R8G8B8, Texel);
    texture = std::make_unique<CTexture>(surface.get());
  }
  void TearDown() override {
    texture.reset();
    surface.reset();
    RendererTest::TearDown();
  }
  // One frame of `draw` under the transform and, when `clip` has a size, that clip rectangle.
  void Under(const Matrix<float>& transform, const Rect<float>& clip, const std::function<void()>& draw) {
    Frame([&] {
      renderer->ApplyMatrix(transform);
      if (clip.Width > 0) renderer->SetClipPoly(wz::misc::Poly4FromRect(clip));
      draw();
    });
  }

  std::unique_ptr<CSurface> surface;
  std::unique_ptr<CTexture> texture;
};

Matrix<float> Identity() { return wz::misc::MatrixIdentity(); }

// Boxes of up to thirty thousand pixels, in view, partly in view and with the view deep inside them:
// the frame is the one the piece-by-piece drawing gives, pixel for pixel, and the pieces drawn
// are those near the view, not those of the whole box.
TEST_F(TextureBox, ABigBoxShowsWhatEveryPieceWouldAndDrawsOnlyThoseInView) {
  struct Case {
    const char* name;
    Rect<float> box;
    Matrix<float> transform;
    Rect<float> clip;
    unsigned maxTriangles;
  };
  const Case cases[] = {
      {"in view", Rect<float>(5, 7, 105, 75), Identity(), Rect<float>(), 2 * 11 * 8},
      {"wide, from the left edge", Rect<float>(3, 4, 30000, 60), Identity(), Rect<float>(), 2 * 15 * 6},
      {"tall, from the top edge", Rect<float>(4, 3, 50, 30000), Identity(), Rect<float>(), 2 * 5 * 12},
      {"view deep inside", Rect<float>(-1497, -996, 3000, 2000), Identity(), Rect<float>(), 2 * 17 * 14},
      {"right and bottom edges in view", Rect<float>(-2883, -1927, 3000, 2003), Identity(), Rect<float>(),
       2 * 17 * 14},
      {"fractional place", Rect<float>(-1499.75f, -1000.5f, 3033.5f, 2047.25f), Identity(), Rect<float>(),
       2 * 18 * 15},
      {"clipped", Rect<float>(-1497, -996, 3000, 2000), Identity(), Rect<float>(30, 20, 40, 30), 2 * 8 * 7},
      {"scaled up", Rect<float>(-997, -496, 2000, 1000), wz::misc::MatrixScale(3.0f, 2.0f), Rect<float>(),
       2 * 9 * 9},
      {"translated", Rect<float>(0, 0, 3000, 2000), wz::misc::MatrixTranslation(-1503.0f, -1007.0f), Rect<float>(),
       2 * 17 * 14},
      {"rotated", Rect<float>(-997, -996, 2000, 2000),
       wz::misc::MatrixRotation(0.5f).Multiply(wz::misc::MatrixTranslation(64.0f, 48.0f)), Rect<float>(),
       2 * 22 * 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Under(c.transform, c.clip, [&] { renderer->RenderTextureBox(texture.get(), c.box, Rect<int>(), Color()); });
    const std::vector<std::uint32_t> shown = pixels;
    EXPECT_LE(CVertexBatch::GetTrianglesDrawn(), c.maxTriangles);
    EXPECT_GT(CVertexBatch::GetTrianglesDrawn(), 0u);
    Under(c.transform, c.clip, [&] { DrawEveryPiece(*renderer, *texture, c.box); });
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        if (shown[i] != pixels[i] && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown[i] << ", not " << pixels[i];
      }
    EXPECT_EQ(0, wrong);
  }
}

// Far beyond what can be drawn piece by piece: each texel still lands where the tiling puts it.
TEST_F(TextureBox, BoxesOfBillionsOfPixelsKeepTheirTilingInView) {
  struct Case {
    const char* name;
    Rect<float> box;
  };
  const Case cases[] = {
      {"2^31 wide", Rect<float>(0, 0, 2147483648.0f, 60)},
      {"2^31 both ways", Rect<float>(0, 0, 2147483648.0f, 2147483648.0f)},
      {"2^31 both ways, view inside", Rect<float>(-65536, -32768, 2147483648.0f, 2147483648.0f)},
      {"1e30 both ways, view inside", Rect<float>(-1048576, -524288, 1e30f, 1e30f)},
  };
  // The texel a pixel shows, on one axis of a box of that start and size: the corner's, then
  // the middle's repeated every 10 pixels, then the far corner's; -1 outside the box.
  auto source = [](double p, double start, double size) {
    const double along = p - start;
    if (along < 0 || along >= size) return -1;
    if (along < 10) return static_cast<int>(along);
    if (along >= size - 10) return 20 + static_cast<int>(along - (size - 10));
    return 10 + static_cast<int>(std::fmod(along - 10, 10.0));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame([&] { renderer->RenderTextureBox(texture.get(), c.box, Rect<int>(), Color()); });
    EXPECT_LE(CVertexBatch::GetTrianglesDrawn(), 2u * 17 * 14);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int tx = source(x, c.box.X, c.box.Width), ty = source(y, c.box.Y, c.box.Height);
        const std::uint32_t expected = tx < 0 || ty < 0 ? 0xFF000000u : Texel(tx, ty);
        if ((pixels[static_cast<std::size_t>(y) * width + x] | 0xFF000000u) != expected && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << At(x, y);
      }
    EXPECT_EQ(0, wrong);
  }
}

// Destinations and transforms that cannot be drawn return at once and draw nothing; a vanishing
// scale draws a bounded number of pieces.
TEST_F(TextureBox, UndrawableBoxesAndTransformsEndAtOnce) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Rect<float> box;
    Matrix<float> transform;
    bool drawsSomething;
  };
  const Case cases[] = {
      {"NaN width", Rect<float>(0, 0, nan, 50), Identity(), false},
      {"infinite height", Rect<float>(0, 0, 50, inf), Identity(), false},
      {"infinite place", Rect<float>(-inf, 0, 50, 50), Identity(), false},
      {"3e38 both ways", Rect<float>(-1e38f, -1e38f, 3e38f, 3e38f), Identity(), true},
      {"singular transform", Rect<float>(0, 0, 1e9f, 1e9f), wz::misc::MatrixScale(0.0f, 1.0f), false},
      {"vanishing scale", Rect<float>(0, 0, 1e9f, 1e9f), wz::misc::MatrixScale(1e-7f, 1e-7f), true},
      {"NaN transform", Rect<float>(0, 0, 1e9f, 1e9f), wz::misc::MatrixScale(nan, 1.0f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Under(c.transform, Rect<float>(), [&] { renderer->RenderTextureBox(texture.get(), c.box, Rect<int>(), Color()); });
    EXPECT_LE(CVertexBatch::GetTrianglesDrawn(), 2u * 24 * 24);
    if (!c.drawsSomething) {
      EXPECT_EQ(CVertexBatch::GetTrianglesDrawn(), 0u);
    }
  }
}

}  // namespace
