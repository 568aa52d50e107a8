// Drawing through the renderer: colours and blending, the vertex batch, clipping, state stacks,
// textures and nine-part boxes. Drawn on the offscreen device and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "tests/graphics/RenderFixture.h"
#include "tests/support/LogCapture.h"

namespace {

using wz::graphics::Color;
using wz::graphics::CRenderer;
using wz::graphics::CSurface;
using wz::graphics::CTexture;
using wz::graphics::CVertexBatch;
using wz::misc::Poly4FromRect;
using wz::misc::Rect;
using wz::misc::Vector;
using wz::test::RendererTest;

int Channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

TEST_F(RendererTest, ColoursAreModulatedAndBlended) {
  Frame([&] {
    // 128 at alpha 128/255 over black.
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(0, 0, 10, 10)), Color(128, 128, 128, 128));
    // Alpha 0 draws nothing.
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(10, 0, 10, 10)), Color(255, 255, 255, 0));
    // The current colour multiplies: white x (255, 128, 0).
    renderer->PushState();
    renderer->SetColor(Color(255, 128, 0));
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(20, 0, 10, 10)), Color());
    renderer->PopState();
    // Additive: two passes of 0x40 add up.
    renderer->PushState();
    renderer->SetBlendMode(CRenderer::BlendAdditive);
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(30, 0, 10, 10)), Color(0x40, 0x40, 0x40));
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(30, 0, 10, 10)), Color(0x40, 0x20, 0x10));
    renderer->PopState();
    // Normal blending again after the pop.
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(30, 5, 10, 5)), Color(0, 0, 255, 255));
  });
  EXPECT_NEAR(64, Channel(At(5, 5), 16), 1);
  EXPECT_NEAR(64, Channel(At(5, 5), 0), 1);
  EXPECT_EQ(0u, At(15, 5));
  EXPECT_EQ(0xFF8000u, At(25, 5));
  EXPECT_EQ(0x806050u, At(35, 2));
  EXPECT_EQ(0x0000FFu, At(35, 7));
}

TEST_F(RendererTest, SeventyThousandVerticesMakeOneFullDrawAndKeepTheRest) {
  ASSERT_TRUE(renderer->BeginScene());
  std::vector<wz::video::ScreenVertex> v(70000, wz::video::ScreenVertex{1, 1, 0, 1, 0xFFFFFFFFu, 0, 0, 0});
  CVertexBatch& batch = renderer->GetBatch();
  const auto before = batch.GetDevice()->GetBackendDrawCount();
  batch.AddVertices(CVertexBatch::Type::TriangleList, v.data(), 70000);
  EXPECT_EQ(1u, CVertexBatch::GetDrawCalls());
  EXPECT_EQ(21845u, CVertexBatch::GetTrianglesDrawn());
  EXPECT_EQ(4465, batch.GetCount());
  EXPECT_EQ(before + 1, batch.GetDevice()->GetBackendDrawCount());
  ASSERT_TRUE(renderer->EndScene());
  EXPECT_EQ(2u, CVertexBatch::GetDrawCalls());
  EXPECT_EQ(21845u + 1488u, CVertexBatch::GetTrianglesDrawn());
  EXPECT_EQ(0, batch.GetCount());
}

TEST_F(RendererTest, DrawCallsAreMadeOnlyWhenTheTextureOrBlendChanges) {
  auto s = MakeSurface(4, 4, CSurface::PF_A8R8G8B8, [](int, int) { return 0xFFFFFFFFu; });
  CTexture t(s.get());
  Frame([&] {
    for (int i = 0; i < 10; ++i) renderer->RenderTexture(&t, static_cast<float>(i * 5), 0.0f, Color());
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(0, 10, 4, 4)), Color());
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(5, 10, 4, 4)), Color());
    renderer->SetBlendMode(CRenderer::BlendAdditive);
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(10, 10, 4, 4)), Color());
  });
  EXPECT_EQ(3u, CVertexBatch::GetDrawCalls());
  EXPECT_EQ(26u, CVertexBatch::GetTrianglesDrawn());
}

// A 32x8 texture of four vertical stripes, 8 texels each.
std::uint32_t Stripes(int x, int) {
  static const std::uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  return colours[x / 8];
}

TEST_F(RendererTest, ClippingKeepsTheQuadsOwnTextureMapping) {
  auto s = MakeSurface(32, 8, CSurface::PF_A8R8G8B8, Stripes);
  CTexture t(s.get());
  Frame([&] {
    renderer->SetClipPoly(Poly4FromRect(Rect<float>(40, 0, 32, 96)));
    // Stripes 16 pixels wide at 16, 32, 48, 64; the clip keeps 40..71.
    renderer->RenderTexture(&t, Rect<float>(16, 10, 64, 16), Rect<int>(), Color());
  });
  EXPECT_EQ(0u, At(39, 15));
  EXPECT_EQ(0x00FF00u, At(42, 15));
  EXPECT_EQ(0x00FF00u, At(45, 15));
  EXPECT_EQ(0x0000FFu, At(51, 15));
  EXPECT_EQ(0x0000FFu, At(60, 15));
  EXPECT_EQ(0xFFFF00u, At(67, 15));
  EXPECT_EQ(0xFFFF00u, At(71, 15));
  EXPECT_EQ(0u, At(72, 15));
}

TEST_F(RendererTest, AClippedQuadBecomesAFanWithClampedCoordinates) {
  ASSERT_TRUE(renderer->BeginScene());
  renderer->SetClipPoly(Poly4FromRect(Rect<float>(10, 10, 20, 20)));
  // A quad from (0, 0) to (20, 20): its lower right quarter is inside.
  const wz::video::ScreenVertex quad[6] = {
      {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0},   {20, 0, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
      {0, 20, 0, 1, 0xFFFFFFFFu, 0, 0, 1},  {0, 20, 0, 1, 0xFFFFFFFFu, 0, 0, 1},
      {20, 0, 0, 1, 0xFFFFFFFFu, 0, 1, 0},  {20, 20, 0, 1, 0xFFFFFFFFu, 0, 1, 1}};
  std::vector<wz::video::ScreenVertex> out;
  renderer->TransformAndClip(quad, 6, out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(0u, out.size() % 3);
  EXPECT_LE(out.size(), 2u * 3u * (8u - 2u));
  for (const auto& v : out) {
    // Window pixels are half a pixel up and left of the drawing coordinates.
    EXPECT_GE(v.x, 9.5f - 1e-4f);
    EXPECT_LE(v.x, 19.5f + 1e-4f);
    // The mapping is the quad's own: u = x / 20.
    EXPECT_NEAR((v.x + 0.5f) / 20.0f, v.u, 1e-4f);
    EXPECT_NEAR((v.y + 0.5f) / 20.0f, v.v, 1e-4f);
    EXPECT_GE(v.u, 0.0f);
    EXPECT_LE(v.u, 1.0f);
  }
  ASSERT_TRUE(renderer->EndScene());
}

TEST_F(RendererTest, AnEmptyClipDrawsNothingAndPopRestoresTheClip) {
  Frame([&] {
    renderer->PushState();
    renderer->SetClipPoly(Poly4FromRect(Rect<float>(0, 0, 10, 10)));
    renderer->SetClipPoly(Poly4FromRect(Rect<float>(50, 50, 10, 10)));  // disjoint: nothing left
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(0, 0, 128, 96)), Color(255, 0, 0));
    renderer->RenderLine(Vector<float>(0, 40), Vector<float>(100, 40), Color(255, 0, 0));
    renderer->PopState();
    EXPECT_FALSE(renderer->GetStates().HasClip());
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(100, 80, 4, 4)), Color(0, 255, 0));
  });
  EXPECT_EQ(0u, At(5, 5));
  EXPECT_EQ(0u, At(55, 55));
  EXPECT_EQ(0u, At(50, 40));
  EXPECT_EQ(0x00FF00u, At(101, 81));
}

TEST_F(RendererTest, PushClipPopRestoresThePreviousClip) {
  renderer->GetStates().Reset();
  renderer->SetClipPoly(Poly4FromRect(Rect<float>(0, 0, 50, 50)));
  const wz::graphics::ClipPolygon outer = renderer->GetStates().GetClip();
  renderer->PushState();
  renderer->SetClipPoly(Poly4FromRect(Rect<float>(25, 25, 50, 50)));
  const wz::graphics::ClipPolygon inner = renderer->GetStates().GetClip();
  ASSERT_EQ(4u, inner.size());
  for (const auto& p : inner) {  // the intersection 25..50, in window pixels
    EXPECT_GE(p.X, 25.0f);
    EXPECT_LE(p.Y, 50.0f);
  }
  renderer->PopState();
  ASSERT_EQ(outer.size(), renderer->GetStates().GetClip().size());
  for (std::size_t i = 0; i < outer.size(); ++i) EXPECT_EQ(outer[i], renderer->GetStates().GetClip()[i]);
}

TEST_F(RendererTest, StateStacksRefuseOverflowAndUnderflow) {
  wz::test::LogCapture log;
  auto& states = renderer->GetStates();
  states.Reset();
  states.SetColor(Color(1, 2, 3));
  states.PopState();  // nothing pushed
  EXPECT_EQ(1, states.GetDepth());
  EXPECT_EQ(Color(1, 2, 3), states.GetColor());
  for (int i = 0; i < 1100; ++i) states.PushState();
  EXPECT_EQ(wz::graphics::CRenderStates::kDepth, states.GetDepth());
  states.SetColor(Color(9, 9, 9));
  for (int i = 0; i < 1100; ++i) states.PopState();
  EXPECT_EQ(1, states.GetDepth());
  EXPECT_EQ(Color(1, 2, 3), states.GetColor());
  EXPECT_TRUE(log.ContainsText(L"CRenderStates::PopState"));
  EXPECT_TRUE(log.ContainsText(L"CRenderStates::PushState"));
}

// The shortcuts for a translation and for the window mapping give what the full products give,
// under a letterbox scale and offset, for transforms of every kind (the last not affine).
TEST_F(RendererTest, TranslationAndWindowMappingMatchTheFullProducts) {
  renderer->SetSourceResolution(64, 40);  // scaled by 2, with bands above and below
  ASSERT_NE(renderer->GetOffset().Y, 0.0f);
  using wz::misc::Matrix;
  const Matrix<float> tops[] = {wz::misc::MatrixIdentity(), wz::misc::MatrixTranslation(-3.25f, 7.0f),
                                wz::misc::MatrixRotation(0.7f, 5.0f, -2.0f), wz::misc::MatrixScale(-1.5f, 0.25f),
                                Matrix<float>(1, 0.5f, 0.25f, 0, 1, -0.125f, 3, 4, 2)};
  for (std::size_t i = 0; i < std::size(tops); ++i) {
    auto& states = renderer->GetStates();
    states.Reset();
    states.ApplyMatrix(tops[i]);
    states.Translate(12.5f, -4.0f);
    EXPECT_EQ(states.GetMatrix(), wz::misc::MatrixTranslation(12.5f, -4.0f).Multiply(tops[i])) << i;
    const Vector<float> scale = renderer->GetScale();
    const Vector<float> offset = renderer->GetOffset();
    EXPECT_EQ(renderer->GetWindowTransform(tops[i]), tops[i]
                                                          .Multiply(wz::misc::MatrixScale(scale.X, scale.Y))
                                                          .Multiply(wz::misc::MatrixTranslation(offset.X, offset.Y)))
        << i;
  }
}

TEST_F(RendererTest, TransformsMapDrawingCoordinates) {
  Frame([&] {
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(10, 5));
    renderer->ApplyMatrix(wz::misc::MatrixScale(2, 2));  // applied first
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(0, 0, 4, 4)), Color(255, 255, 255));
  });
  EXPECT_EQ(0u, At(9, 6));
  EXPECT_EQ(0xFFFFFFu, At(10, 5));
  EXPECT_EQ(0xFFFFFFu, At(17, 12));
  EXPECT_EQ(0u, At(18, 12));
}

TEST_F(RendererTest, NineBoxKeepsTheCornersAndRepeatsTheRest) {
  // Nine regions of 10x10, each its own colour.
  auto region = [](int x, int y) {
    const std::uint32_t c = static_cast<std::uint32_t>((x / 10) + 3 * (y / 10) + 1);
    return 0xFF000000u | c * 0x1C0000u | c * 0x1C00u;
  };
  auto s = MakeSurface(30, 30, CSurface::PF_A8R8G8B8, region);
  CTexture t(s.get());
  Frame([&] { renderer->RenderTextureBox(&t, Rect<float>(10, 10, 100, 50), Rect<int>(), Color()); });
  auto expect = [&](int rx, int ry) { return region(rx * 10, ry * 10) & 0xFFFFFF; };
  // Columns: corner 10..19, middle 20..99, corner 100..109. Rows: 10..19, 20..49, 50..59.
  const int xs[] = {12, 17, 22, 55, 97, 102, 107};
  const int colOf[] = {0, 0, 1, 1, 1, 2, 2};
  const int ys[] = {12, 17, 22, 35, 47, 52, 57};
  const int rowOf[] = {0, 0, 1, 1, 1, 2, 2};
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) EXPECT_EQ(expect(colOf[i], rowOf[j]), At(xs[i], ys[j])) << xs[i] << "," << ys[j];
  EXPECT_EQ(0u, At(9, 30));
  EXPECT_EQ(0u, At(110, 30));
  EXPECT_EQ(0u, At(50, 60));
  // Every piece of one surface went into one draw call.
  EXPECT_EQ(1u, CVertexBatch::GetDrawCalls());
  EXPECT_EQ(2u * (2 + 8) * (2 + 3), CVertexBatch::GetTrianglesDrawn());
}

TEST_F(RendererTest, TextureBoxOfTheSourceSizeDrawsOnce) {
  auto s = MakeSurface(30, 30, CSurface::PF_A8R8G8B8, [](int, int) { return 0xFFFFFFFFu; });
  CTexture t(s.get());
  Frame([&] { renderer->RenderTextureBox(&t, Rect<float>(0, 0, 30, 30), Rect<int>(), Color()); });
  EXPECT_EQ(2u, CVertexBatch::GetTrianglesDrawn());
  Frame([&] { renderer->RenderTextureBox(&t, Rect<float>(0, 0, 100, 20), Rect<int>(), Color()); });
  EXPECT_EQ(2u, CVertexBatch::GetTrianglesDrawn());
}

wz::misc::Poly<4> Diamond(const Vector<float>& centre, float rx, float ry) {
  wz::misc::Poly<4> p;
  p.Point(0) = centre + Vector<float>(0, -ry);
  p.Point(1) = centre + Vector<float>(rx, 0);
  p.Point(2) = centre + Vector<float>(0, ry);
  p.Point(3) = centre + Vector<float>(-rx, 0);
  return p;
}

// A box whose pieces are whole copies is drawn as one composed quad; cut by a clip, that quad
// must show exactly the pixels the clipped pieces show, on a clip edge as well as inside it.
TEST_F(RendererTest, AClippedComposedBoxShowsWhatItsClippedPiecesShow) {
  // Every texel its own colour, so a shift by one texel anywhere shows.
  auto s = MakeSurface(30, 30, CSurface::PF_A8R8G8B8, [](int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x * 8) << 16 | static_cast<std::uint32_t>(y * 8) << 8 | 0x40u;
  });
  CTexture t(s.get());
  // The pieces of a 30x30 source (corners and middles of 10) over a box at (7, 9), 95 x 53: seven
  // whole middles and a 5-pixel rest across, four and a 3-pixel rest down.
  const auto pieces = [&] {
    const float x0 = 7, y0 = 9;
    const std::vector<std::pair<float, int>> cols = {{0, 0},   {10, 10}, {20, 10}, {30, 10}, {40, 10},
                                                     {50, 10}, {60, 10}, {70, 10}, {80, 10}, {85, 20}};
    const std::vector<float> colWidth = {10, 10, 10, 10, 10, 10, 10, 10, 5, 10};
    const std::vector<std::pair<float, int>> rows = {{0, 0}, {10, 10}, {20, 10}, {30, 10}, {40, 10}, {43, 20}};
    const std::vector<float> rowHeight = {10, 10, 10, 10, 3, 10};
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < cols.size(); ++c)
        renderer->RenderTexture(
            &t, Rect<float>(x0 + cols[c].first, y0 + rows[r].first, colWidth[c], rowHeight[r]),
            Rect<int>(cols[c].second, rows[r].second, static_cast<int>(colWidth[c]), static_cast<int>(rowHeight[r])),
            Color());
  };
  const std::vector<wz::misc::Poly<4>> clips = {
      Poly4FromRect(Rect<float>(7, 9, 95, 53)),                  // exactly the box: every edge on a clip edge
      Poly4FromRect(Rect<float>(0, 0, 50, 30)),                  // the top-left corner
      Poly4FromRect(Rect<float>(37, 23, 40, 20)),                // inside only
      Poly4FromRect(Rect<float>(20.5f, 15.25f, 50.5f, 30.75f)),  // fractional edges
      Diamond(Vector<float>(55, 35), 55, 35),                    // slanted edges: last, as the comparison knows
  };
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const auto draw = [&](bool whole) {
      Frame([&] {
        renderer->PushState();
        renderer->SetClipPoly(clips[i]);
        if (whole)
          renderer->RenderTextureBox(&t, Rect<float>(7, 9, 95, 53), Rect<int>(), Color());
        else
          pieces();
        renderer->PopState();
      });
      return pixels;
    };
    // Pixels that differ; along a slanted clip edge the cut triangles of two tilings meet the edge
    // at points a rounding apart, so pixels within a pixel and a half of it may go either way.
    const auto differing = [&](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
      int n = a.size() == b.size() ? 0 : -1;
      for (std::size_t k = 0; n >= 0 && k < a.size(); ++k) {
        if ((a[k] & 0xFFFFFFu) == (b[k] & 0xFFFFFFu)) continue;
        const float dx = std::fabs(static_cast<float>(k % 128) - 55.0f),
                    dy = std::fabs(static_cast<float>(k / 128) - 35.0f);
        const float fromEdge =
            std::fabs(dx / 55.0f + dy / 35.0f - 1.0f) / std::sqrt(1.0f / (55.0f * 55.0f) + 1.0f / (35.0f * 35.0f));
        if (i + 1 == clips.size() && fromEdge <= 1.5f) continue;
        ++n;
      }
      return n;
    };
    const std::vector<std::uint32_t> expected = draw(false);
    // Seen first, the box is drawn piece by piece; seen again, as its composed copy.
    EXPECT_EQ(0, differing(expected, draw(true))) << "clip " << i << ", pieces";
    EXPECT_EQ(0, differing(expected, draw(true))) << "clip " << i << ", composed";
    // The composed copy stays one quad, cut to a fan of at most seven triangles per half.
    EXPECT_GE(2u * 7u, CVertexBatch::GetTrianglesDrawn()) << "clip " << i;
  }
}

TEST_F(RendererTest, TexturePolyFansAroundTheCentre) {
  auto s = MakeSurface(8, 8, CSurface::PF_A8R8G8B8, [](int, int) { return 0xFFFFFFFFu; });
  CTexture t(s.get());
  Frame([&] {
    renderer->RenderTexturePoly(&t, Vector<float>(10, 10), Vector<float>(40, 10), Vector<float>(40, 30),
                                Vector<float>(10, 30), Color(0, 255, 255));
  });
  EXPECT_EQ(4u, CVertexBatch::GetTrianglesDrawn());
  EXPECT_EQ(0x00FFFFu, At(25, 20));
  EXPECT_EQ(0x00FFFFu, At(11, 11));
  EXPECT_EQ(0u, At(41, 20));
}

TEST_F(RendererTest, CirclesAndLines) {
  ASSERT_TRUE(renderer->BeginScene());
  wz::graphics::RenderCircle(renderer.get(), 50, 50, 20, 1, Color());  // n below 3 draws a triangle
  EXPECT_EQ(6, renderer->GetBatch().GetCount());
  ASSERT_TRUE(renderer->EndScene());
  Frame([&] {
    wz::graphics::RenderCircle(renderer.get(), 50, 50, 20, 64, Color(255, 0, 0));
    renderer->RenderLine(Vector<float>(0, 90), Vector<float>(127, 90), Color(0, 255, 0));
  });
  // The outline passes x = 70 and x = 30 on the centre row (a line on a pixel edge may take
  // either neighbour).
  EXPECT_TRUE(At(70, 50) == 0xFF0000u || At(69, 50) == 0xFF0000u);
  EXPECT_TRUE(At(30, 50) == 0xFF0000u || At(29, 50) == 0xFF0000u);
  EXPECT_EQ(0u, At(50, 50));
  EXPECT_EQ(0x00FF00u, At(64, 90));
}

}  // namespace
