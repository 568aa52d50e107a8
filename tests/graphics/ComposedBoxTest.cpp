// Nine-part boxes drawn again are composed once and drawn as one copy: the frame is pixel for
// pixel the one the piece-by-piece drawing gave the first time, over a background, with colour,
// translucent texels, additive blending, a part of a surface, whole-pixel moves and boxes past
// the target's edges, under a clip that cuts the box or lies on its edges; a move by part of a
// pixel keeps the pieces; a surface written since is never shown stale.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/core/Matrix.h"
#include "framework/core/Poly.h"
#include "tests/graphics/RenderFixture.h"

namespace {

using wz::graphics::Color;
using wz::graphics::CRenderer;
using wz::graphics::CSurface;
using wz::graphics::CTexture;
using wz::graphics::CVertexBatch;
using wz::misc::Rect;

struct BoxCase {
  const char* name;
  int surfaceWidth, surfaceHeight;
  Rect<int> source;  // empty: the whole texture
  bool translucent;
  Rect<float> destination;
  Color color;
  bool additive;
  float moveX, moveY;  // a translation applied before drawing
  bool clip;           // a clip polygon that cuts the box
  bool composed;       // drawn as one copy once seen again
};

std::uint32_t Texel(int x, int y, bool translucent) {
  const std::uint32_t a = translucent ? static_cast<std::uint32_t>((x * 37 + y * 11) % 256) : 0xFFu;
  return a << 24 | static_cast<std::uint32_t>(x * 23 % 256) << 16 | static_cast<std::uint32_t>(y * 29 % 256) << 8 |
         static_cast<std::uint32_t>((x + y) * 13 % 256);
}

class ComposedBox : public wz::test::RendererTest {
 protected:
  std::unique_ptr<CSurface> background;

  void SetUp() override {
    wz::test::RendererTest::SetUp();
    background = MakeSurface(128, 96, CSurface::PF_A8R8G8B8, [](int x, int y) {
      return 0xFF000000u | static_cast<std::uint32_t>(x * 2) << 16 | static_cast<std::uint32_t>(y * 2) << 8 | 0x30u;
    });
  }

  void DrawBox(const BoxCase& c, const CTexture& t) {
    CTexture back(background.get());
    renderer->RenderTexture(&back, 0.0f, 0.0f, Color());
    renderer->PushState();
    if (c.clip) renderer->SetClipPoly(wz::misc::Poly4FromRect(Rect<float>(20, 15, 60, 40)));
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(c.moveX, c.moveY));
    renderer->SetBlendMode(c.additive ? CRenderer::BlendAdditive : CRenderer::BlendNormal);
    renderer->RenderTextureBox(&t, c.destination, c.source, c.color);
    renderer->PopState();
  }
};

TEST_F(ComposedBox, DrawnAgainGivesThePiecesPixels) {
  const BoxCase cases[] = {
      {"opaque, white", 30, 30, Rect<int>(), false, Rect<float>(10, 10, 100, 50), Color(), false, 0, 0, false, true},
      {"translucent, coloured, cut pieces", 30, 30, Rect<int>(), true, Rect<float>(3, 7, 85, 65),
       Color(200, 100, 50, 180), false, 0, 0, false, true},
      {"additive over the whole target", 24, 24, Rect<int>(), true, Rect<float>(0, 0, 128, 96),
       Color(255, 255, 255, 200), true, 0, 0, false, true},
      {"part of a surface, past the edges", 40, 40, Rect<int>(4, 5, 12, 12), true, Rect<float>(-5, -3, 140, 41),
       Color(), false, 0, 0, false, true},
      {"moved by whole pixels", 30, 30, Rect<int>(), true, Rect<float>(10, 10, 65, 45), Color(90, 255, 255, 255),
       false, 7, -4, false, true},
      {"moved by half a pixel", 30, 30, Rect<int>(), true, Rect<float>(10, 10, 61, 44), Color(), false, 0.5f, 0,
       false, false},
      {"a clip that cuts it", 30, 30, Rect<int>(), true, Rect<float>(10, 10, 100, 60), Color(), false, 0, 0, true,
       true},
      {"a clip on its edges", 30, 30, Rect<int>(), true, Rect<float>(20, 15, 60, 40), Color(), false, 0, 0, true,
       true},
      {"a table cell's back", 8, 8, Rect<int>(), false, Rect<float>(30, 20, 40, 40), Color(), false, 0, 0, false,
       true},
      {"a run ending in less than a pixel", 7, 5, Rect<int>(), true, Rect<float>(4, 6, 50, 23), Color(), false, 0, 0,
       false, true},
      // (123 - 6) / 5 in floats leaves a remainder of 2.0000005; the rest is worked out exactly.
      {"a remainder not whole in floats", 11, 7, Rect<int>(), true, Rect<float>(1, 2, 123, 77),
       Color(10, 200, 30, 250), false, 0, 0, false, true},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.reset();
    SetUp();
    const bool translucent = c.translucent;
    auto s = MakeSurface(c.surfaceWidth, c.surfaceHeight, CSurface::PF_A8R8G8B8,
                         [translucent](int x, int y) { return Texel(x, y, translucent); });
    CTexture t(s.get());
    Frame([&] { DrawBox(c, t); });  // seen once: piece by piece
    const std::vector<std::uint32_t> pieces = pixels;
    const std::uint64_t pieceTriangles = CVertexBatch::GetTrianglesDrawn();
    Frame([&] { DrawBox(c, t); });  // seen again: composed
    EXPECT_EQ(pieces, pixels);
    Frame([&] { DrawBox(c, t); });
    EXPECT_EQ(pieces, pixels);
    // The background's two triangles and the box's two, or their fan where a clip cuts them.
    if (c.composed && c.clip)
      EXPECT_GE(2u + 2u * 7u, CVertexBatch::GetTrianglesDrawn());
    else if (c.composed)
      EXPECT_EQ(4u, CVertexBatch::GetTrianglesDrawn());
    else
      EXPECT_EQ(pieceTriangles, CVertexBatch::GetTrianglesDrawn());
  }
}

TEST_F(ComposedBox, ASurfaceWrittenSinceShowsItsNewTexels) {
  const BoxCase c{"", 30, 30, Rect<int>(), true, Rect<float>(5, 5, 90, 70), Color(), false, 0, 0, false, true};
  auto s = MakeSurface(30, 30, CSurface::PF_A8R8G8B8, [](int x, int y) { return Texel(x, y, true); });
  CTexture t(s.get());
  for (int i = 0; i < 3; ++i) Frame([&] { DrawBox(c, t); });
  // The same texels in a second surface, drawn once (piece by piece), give the expected frame.
  const auto written = [](int x, int y) { return Texel(y, x, false); };
  auto fresh = MakeSurface(30, 30, CSurface::PF_A8R8G8B8, written);
  CTexture freshTexture(fresh.get());
  Frame([&] { DrawBox(c, freshTexture); });
  const std::vector<std::uint32_t> expected = pixels;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) s->GetBuffer()[static_cast<std::size_t>(y) * 30 + x] = written(x, y);
  s->Upload();
  for (int i = 0; i < 3; ++i) {
    Frame([&] { DrawBox(c, t); });
    EXPECT_EQ(expected, pixels) << "frame " << i;
  }
}

}  // namespace
