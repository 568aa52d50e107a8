// Upright textured quads on the software device go out as copies, untextured triangles of one
// colour are filled as rows; every other triangle as geometry. The same frame drawn both ways must come out
// pixel for pixel the same, and a part of a texture drawn one texel per pixel must show exactly
// that part's texels either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "framework/core/Matrix.h"
#include "tests/graphics/RenderFixture.h"

namespace {

using wz::graphics::Color;
using wz::graphics::CRenderer;
using wz::graphics::CSurface;
using wz::graphics::CTexture;
using wz::misc::Poly4FromRect;
using wz::misc::Rect;
using wz::misc::Vector;
using wz::test::RendererTest;

std::uint32_t Hash(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^ seed;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// Texels of every alpha, distinct colours.
std::uint32_t Translucent(int x, int y) { return Hash(x, y, 1u); }
// Alpha only 0 or 255.
std::uint32_t Binary(int x, int y) { return (Hash(x, y, 2u) & 0x00FFFFFFu) | ((x + y) % 5 == 0 ? 0u : 0xFF000000u); }
// Alpha 255 everywhere: drawn white in normal blending, its texels are copied as they are.
std::uint32_t Opaque(int x, int y) { return Hash(x, y, 3u) | 0xFF000000u; }

class QuadCopyTest : public RendererTest {
 protected:
  QuadCopyTest() : RendererTest(160, 120) {}

  wz::video::CDevice& Device() { return *renderer->GetBatch().GetDevice(); }

  // The frame drawn with copies on or off; `copies` receives the number of quads copied, `rows`
  // the number of triangles filled as rows.
  std::vector<std::uint32_t> Draw(bool useCopies, const std::function<void()>& draw, std::uint64_t& copies,
                                  std::uint64_t& rows) {
    Device().SetQuadCopies(useCopies);
    const std::uint64_t before = Device().GetQuadCopyCount();
    const std::uint64_t rowsBefore = Device().GetFillSpanCount();
    Frame(draw);
    copies = Device().GetQuadCopyCount() - before;
    rows = Device().GetFillSpanCount() - rowsBefore;
    return pixels;
  }
  std::vector<std::uint32_t> Draw(bool useCopies, const std::function<void()>& draw, std::uint64_t& copies) {
    std::uint64_t rows = 0;
    return Draw(useCopies, draw, copies, rows);
  }

  // A busy background of opaque stripes (two triangles filled as rows each), so that blending
  // shows.
  static constexpr std::uint64_t kBackgroundRows = 16;
  void Background() {
    for (int i = 0; i < 8; ++i)
      renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(static_cast<float>(i * 20), 0, 20, 120)),
                                  Color::FromPacked(0xFF000000u | Hash(i, 0, 9u)));
  }
};

enum Texels { kTranslucent, kBinary, kOpaque };

struct QuadCase {
  const char* name;
  Texels texels;  // texture with texels of every alpha, only 0 and 255, or only 255
  int blend;
  std::uint32_t colour;
  Rect<int> source;  // empty: the whole texture
  Rect<float> destination;
  bool copied;  // expected to go out as a copy
};

TEST_F(QuadCopyTest, UprightQuadsAreTheSamePixelsAsCopiesAndAsTriangles) {
  auto translucent = MakeSurface(32, 32, CSurface::PF_A8R8G8B8, Translucent);
  auto binary = MakeSurface(32, 32, CSurface::PF_A8R8G8B8, Binary);
  auto opaque = MakeSurface(32, 32, CSurface::PF_A8R8G8B8, Opaque);
  CTexture tTranslucent(translucent.get());
  CTexture tBinary(binary.get());
  CTexture tOpaque(opaque.get());
  const CTexture* textures[] = {&tTranslucent, &tBinary, &tOpaque};
  const int N = CRenderer::BlendNormal;
  const int A = CRenderer::BlendAdditive;
  const QuadCase cases[] = {
      {"opaque colour", kTranslucent, N, 0xFF80C040u, Rect<int>(), Rect<float>(10, 10, 32, 32), true},
      {"alpha", kTranslucent, N, 0x80FFFFFFu, Rect<int>(), Rect<float>(20, 15, 32, 32), true},
      {"colour and alpha", kTranslucent, N, 0x6040A0F0u, Rect<int>(), Rect<float>(30, 20, 32, 32), true},
      {"additive white", kTranslucent, A, 0xFFFFFFFFu, Rect<int>(), Rect<float>(40, 25, 32, 32), true},
      {"additive colour and alpha", kTranslucent, A, 0x90F08020u, Rect<int>(), Rect<float>(50, 30, 32, 32), true},
      {"white over binary alpha", kBinary, N, 0xFFFFFFFFu, Rect<int>(), Rect<float>(60, 35, 32, 32), true},
      {"white over translucent texels", kTranslucent, N, 0xFFFFFFFFu, Rect<int>(), Rect<float>(70, 40, 32, 32), false},
      {"part at the far edges", kTranslucent, N, 0xC0A0FF60u, Rect<int>(12, 20, 20, 12), Rect<float>(80, 50, 20, 12),
       true},
      {"part inside", kTranslucent, N, 0xD0FF8080u, Rect<int>(5, 7, 17, 11), Rect<float>(90, 60, 17, 11), true},
      {"part inside, additive", kTranslucent, A, 0xFF408080u, Rect<int>(3, 2, 9, 25), Rect<float>(100, 70, 9, 25),
       true},
      {"part inside, white binary", kBinary, N, 0xFFFFFFFFu, Rect<int>(1, 1, 30, 3), Rect<float>(110, 80, 30, 3), true},
      {"partly outside the window", kTranslucent, N, 0xFF8080FFu, Rect<int>(), Rect<float>(140, 100, 32, 32), true},
      {"scaled", kTranslucent, N, 0xFF80FF80u, Rect<int>(), Rect<float>(5, 70, 48, 40), false},
      {"white over opaque texels", kOpaque, N, 0xFFFFFFFFu, Rect<int>(), Rect<float>(15, 45, 32, 32), true},
      {"part of opaque texels", kOpaque, N, 0xFFFFFFFFu, Rect<int>(3, 5, 21, 17), Rect<float>(33, 61, 21, 17), true},
      {"opaque texels past the right and bottom", kOpaque, N, 0xFFFFFFFFu, Rect<int>(), Rect<float>(141, 101, 32, 32),
       true},
      {"opaque texels past the left and top", kOpaque, N, 0xFFFFFFFFu, Rect<int>(), Rect<float>(-11, -13, 32, 32),
       true},
      {"opaque texels, alpha", kOpaque, N, 0xC0FFFFFFu, Rect<int>(), Rect<float>(15, 45, 32, 32), true},
      {"opaque texels, additive", kOpaque, A, 0xFFFFFFFFu, Rect<int>(), Rect<float>(15, 45, 32, 32), true},
  };
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CTexture* t = textures[c.texels];
    auto draw = [&] {
      Background();
      renderer->SetBlendMode(c.blend);
      renderer->RenderTexture(t, c.destination, c.source, Color::FromPacked(c.colour));
    };
    std::uint64_t asTriangles = 0;
    std::uint64_t asCopies = 0, rows = 0;
    const auto triangles = Draw(false, draw, asTriangles);
    const auto copied = Draw(true, draw, asCopies, rows);
    EXPECT_EQ(0u, asTriangles);
    EXPECT_EQ(c.copied ? 1u : 0u, asCopies);
    EXPECT_EQ(kBackgroundRows, rows);
    ASSERT_EQ(triangles.size(), copied.size());
    int differ = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) differ += triangles[i] != copied[i];
    EXPECT_EQ(0, differ);
  }
}

struct FillCase {
  const char* name;
  int blend;
  Color colour;
  wz::misc::Poly<4> poly;
};

// Every one of these is two triangles filled as rows.
TEST_F(QuadCopyTest, OneColouredShapesAreTheSamePixelsAsRowsAndAsTriangles) {
  const int N = CRenderer::BlendNormal;
  const int A = CRenderer::BlendAdditive;
  const FillCase cases[] = {
      {"opaque", N, Color(200, 100, 50), Poly4FromRect(Rect<float>(10, 10, 40, 30))},
      {"other diagonal", N, Color(20, 100, 250),
       wz::misc::Poly4FromPoints(Vector<float>(60, 10), Vector<float>(60, 40), Vector<float>(20, 40),
                                 Vector<float>(20, 10))},
      {"partly outside the window", N, Color(90, 90, 250), Poly4FromRect(Rect<float>(130, 100, 60, 60))},
      {"translucent", N, Color(200, 100, 50, 128), Poly4FromRect(Rect<float>(10, 10, 40, 30))},
      {"additive", A, Color(200, 100, 50), Poly4FromRect(Rect<float>(10, 10, 40, 30))},
      {"half pixels", N, Color(200, 100, 50), Poly4FromRect(Rect<float>(10.5f, 10, 40, 30))},
      {"not a rectangle", N, Color(200, 100, 50),
       wz::misc::Poly4FromPoints(Vector<float>(10, 10), Vector<float>(50, 10), Vector<float>(60, 40),
                                 Vector<float>(10, 40))},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto draw = [&] {
      Background();
      renderer->SetBlendMode(c.blend);
      renderer->RenderFilledPoly4(c.poly, c.colour);
    };
    std::uint64_t asTriangles = 0, asCopies = 0, rows = 0;
    const auto triangles = Draw(false, draw, asTriangles);
    const auto filled = Draw(true, draw, asCopies, rows);
    EXPECT_EQ(0u, asTriangles);
    EXPECT_EQ(0u, asCopies);
    EXPECT_EQ(kBackgroundRows + 2u, rows);
    ASSERT_EQ(triangles.size(), filled.size());
    int differ = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) differ += triangles[i] != filled[i];
    EXPECT_EQ(0, differ);
  }
}

// Overlapping translucent quads of one texture with lines (opaque and translucent), other
// textures, a rotated quad, rectangles and blend changes between them: copies, rows and triangles
// of one batch keep their order.
TEST_F(QuadCopyTest, BatchesKeepTheirOrderWithLinesAndTrianglesBetweenCopies) {
  auto a = MakeSurface(32, 32, CSurface::PF_A8R8G8B8, Translucent);
  auto b = MakeSurface(16, 16, CSurface::PF_A8R8G8B8, Binary);
  CTexture ta(a.get());
  CTexture tb(b.get());
  auto draw = [&] {
    Background();
    for (int i = 0; i < 6; ++i) {
      const float x = static_cast<float>(10 + i * 9);
      const float y = static_cast<float>(10 + i * 5);
      renderer->RenderTexture(&ta, x, y, Color::FromPacked(0xA0000000u | Hash(i, 1, 3u) >> 8));
      if (i == 2) {
        // A rotated quad in the same batch as the copies around it.
        renderer->PushState();
        renderer->ApplyMatrix(wz::misc::MatrixRotation(0.3f, x + 16.0f, y + 16.0f));
        renderer->RenderTexture(&ta, x + 4.0f, y + 4.0f, Color(200, 255, 100, 150));
        renderer->PopState();
      }
      if (i % 2 == 1)
        renderer->RenderLine(Vector<float>(0, y + 8.0f), Vector<float>(159, y + 20.0f), Color(255, 255, 0, 180));
      else
        renderer->RenderLine(Vector<float>(3, y + 30.0f), Vector<float>(150, y - 4.0f), Color(0, 255, 255));
      renderer->RenderTexture(&tb, Rect<float>(x + 20.0f, y, 12, 10), Rect<int>(2, 3, 12, 10),
                              Color(255, 255, 255, 200));
      // An opaque rectangle in normal blending and one in additive blending, both filled as rows.
      if (i == 1 || i == 4) {
        renderer->PushState();
        if (i == 1) renderer->SetBlendMode(CRenderer::BlendNormal);
        renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(x + 5.0f, y + 3.0f, 14, 9)), Color(40, 200, 90));
        renderer->PopState();
      }
      renderer->SetBlendMode(i % 3 == 0 ? CRenderer::BlendAdditive : CRenderer::BlendNormal);
    }
  };
  std::uint64_t asTriangles = 0;
  std::uint64_t asCopies = 0, rows = 0;
  const auto triangles = Draw(false, draw, asTriangles);
  const auto copied = Draw(true, draw, asCopies, rows);
  EXPECT_EQ(0u, asTriangles);
  EXPECT_EQ(12u, asCopies);
  // The background's and both rectangles' triangles are filled as rows.
  EXPECT_EQ(kBackgroundRows + 4u, rows);
  ASSERT_EQ(triangles.size(), copied.size());
  int differ = 0;
  for (std::size_t i = 0; i < triangles.size(); ++i) differ += triangles[i] != copied[i];
  EXPECT_EQ(0, differ);
}

// A part of a texture drawn one texel per pixel shows that part's texels, first to last, as a
// copy, as triangles, and clipped (always triangles).
TEST_F(QuadCopyTest, PartsOfATextureShowTheirOwnTexels) {
  auto opaque = MakeSurface(64, 48, CSurface::PF_A8R8G8B8,
                            [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x) << 8 | y; });
  CTexture t(opaque.get());
  const Rect<int> parts[] = {Rect<int>(5, 7, 20, 30), Rect<int>(0, 0, 32, 24), Rect<int>(31, 13, 33, 35),
                             Rect<int>(10, 1, 1, 40)};
  for (const Rect<int>& part : parts) {
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(std::to_string(part.X) + "," + std::to_string(part.Y) + " " + std::to_string(part.Width) + "x" +
                   std::to_string(part.Height) + (mode == 0 ? " copy" : mode == 1 ? " triangles" : " clipped"));
      Device().SetQuadCopies(mode == 0);
      const Rect<float> at(11, 13, static_cast<float>(part.Width), static_cast<float>(part.Height));
      Frame([&] {
        if (mode == 2) renderer->SetClipPoly(Poly4FromRect(Rect<float>(12, 15, 200, 200)));
        renderer->RenderTexture(&t, at, part, Color());
      });
      const int x0 = mode == 2 ? 1 : 0;
      const int y0 = mode == 2 ? 2 : 0;
      int wrong = 0;
      for (int y = y0; y < part.Height; ++y)
        for (int x = x0; x < part.Width; ++x)
          wrong += At(11 + x, 13 + y) != (static_cast<std::uint32_t>(part.X + x) << 8 | (part.Y + y));
      EXPECT_EQ(0, wrong);
      EXPECT_EQ(0u, At(11 + part.Width, 13 + part.Height / 2));
      EXPECT_EQ(0u, At(11 + part.Width / 2, 13 + part.Height));
    }
  }
}

}  // namespace
