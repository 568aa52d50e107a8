// Quads handed to the batch as quads (a particle system's) against the same quads as the six
// vertices of their two triangles: the same pixels and the same copies and spans, whatever each
// quad is (scaled, texel for texel, mirrored, not a number, far off, partly outside), in their
// order, with the frame recorded for reuse or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/graphics/VertexBatch.h"
#include "tests/graphics/RenderFixture.h"

namespace {

using wz::graphics::CSurface;
using wz::graphics::CVertexBatch;
using wz::video::ScreenQuad;
using wz::video::ScreenVertex;

constexpr int kSide = 16;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Texels of every alpha, each different.
std::uint32_t Texel(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^ 77u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// A quad over [x, x + w) x [y, y + h) (vertex positions, pixel centres on whole numbers) showing
// the texture's texels [l, r) x [t, b).
ScreenQuad Quad(float x, float y, float w, float h, std::uint32_t colour, int l = 0, int t = 0, int r = kSide,
                int b = kSide) {
  const float s = static_cast<float>(kSide);
  return ScreenQuad{x - 0.5f,
                    y - 0.5f,
                    x + w - 0.5f,
                    y + h - 0.5f,
                    static_cast<float>(l) / s,
                    static_cast<float>(t) / s,
                    static_cast<float>(r) / s,
                    static_cast<float>(b) / s,
                    colour};
}

struct ListCase {
  const char* name;
  bool additive;
  std::vector<ScreenQuad> quads;
  bool spans;   // some go out as spans
  bool copies;  // some go out as copies
};

std::vector<ListCase> Cases() {
  std::vector<ListCase> cases;
  cases.push_back({"scaled, overlapping",
                   false,
                   {Quad(10.3f, 12.6f, 23.5f, 17.25f, 0xC0FF8040u), Quad(20.7f, 18.2f, 7.4f, 9.9f, 0xFFFFFFFFu),
                    Quad(25.0f, 20.0f, 40.0f, 31.0f, 0x804080FFu), Quad(30.5f, 5.5f, 3.0f, 3.0f, 0xFF20FF20u)},
                   true,
                   false});
  cases.push_back({"texel for texel",
                   false,
                   {Quad(40.0f, 40.0f, 16.0f, 16.0f, 0xA0FF8080u),
                    Quad(50.0f, 44.0f, 5.0f, 9.0f, 0xFF80FF80u, 3, 2, 8, 11)},
                   false,
                   true});
  // Its copy would be blended by a blitter of its own: a span instead.
  cases.push_back({"white over translucent texels, texel for texel",
                   false,
                   {Quad(60.0f, 30.0f, 16.0f, 16.0f, 0xFFFFFFFFu)},
                   true,
                   false});
  cases.push_back({"mirrored",
                   false,
                   {Quad(90.0f, 20.0f, -20.0f, 30.0f, 0xFFFF8040u), Quad(95.0f, 60.0f, 25.0f, -18.5f, 0xC08040FFu)},
                   false,
                   false});
  cases.push_back({"not numbers and far away",
                   false,
                   {Quad(kNaN, 20.0f, 10.0f, 10.0f, 0xFFFFFFFFu), Quad(30.0f, 40.0f, kNaN, 10.0f, 0xFF8080FFu),
                    Quad(6000.0f, 20.0f, 10.0f, 10.0f, 0xFFFFFFFFu),
                    Quad(-9000.0f, -9000.0f, 9100.0f, 9100.0f, 0xFF40C0C0u),
                    Quad(12.0f, 14.0f, 9.5f, 9.5f, 0xFFC0C040u)},
                   true,
                   false});
  cases.push_back({"partly outside the target",
                   false,
                   {Quad(-7.3f, -5.1f, 20.0f, 18.0f, 0xFFFFFFFFu), Quad(150.2f, 110.7f, 30.0f, 25.0f, 0xE0C080FFu),
                    Quad(-4.0f, 100.0f, 16.0f, 16.0f, 0xFF8080C0u)},
                   true,
                   true});
  // Every kind over the same pixels: only their order gives the frame.
  std::vector<ScreenQuad> mixed;
  for (int i = 0; i < 3; ++i) {
    const float d = static_cast<float>(i);
    mixed.push_back(Quad(70.4f + d, 70.3f, 19.5f, 21.0f, 0xC0FF6020u));
    mixed.push_back(Quad(72.0f, 72.0f + d, 16.0f, 16.0f, 0xB020A0FFu));
    mixed.push_back(Quad(95.0f - d, 73.0f, -18.0f, 15.0f, 0xA0FFFF20u));
    mixed.push_back(Quad(74.6f, 68.9f - d, 12.2f, 14.7f, 0xFFFFFFFFu));
  }
  cases.push_back({"every kind, in order", false, mixed, true, true});
  cases.push_back({"every kind, in order, added", true, mixed, true, true});
  // More than the batch holds at once.
  std::vector<ScreenQuad> many;
  for (int i = 0; i < CVertexBatch::kQuadCapacity + 1500; ++i) {
    const float x = static_cast<float>(i % 149) + 0.37f * static_cast<float>(i % 3);
    const float y = static_cast<float>((i / 149) % 113) + 0.21f * static_cast<float>(i % 5);
    many.push_back(Quad(x, y, 3.0f + static_cast<float>(i % 7) * 0.7f, 2.0f + static_cast<float>(i % 5),
                        0x30000000u | (Texel(i, 1) & 0xFFFFFFu)));
  }
  cases.push_back({"more than the batch holds", false, many, true, false});
  return cases;
}

class QuadListTest : public wz::test::RendererTest {
 protected:
  QuadListTest() : RendererTest(160, 120) {}

  wz::video::CDevice& Device() { return *renderer->GetBatch().GetDevice(); }

  struct Drawn {
    std::vector<std::uint32_t> pixels;
    std::uint64_t spans = 0;
    std::uint64_t copies = 0;
  };
  // An opaque background.
  void Background() {
    CVertexBatch& batch = renderer->GetBatch();
    ScreenVertex background[6];
    wz::video::QuadVertices(ScreenQuad{-0.5f, -0.5f, 159.5f, 119.5f, 0, 0, 0, 0, 0xFF203040u}, background);
    batch.SetTexture(nullptr);
    batch.SetAdditive(false);
    batch.AddVertices(CVertexBatch::Type::TriangleList, background, 6);
  }
  // A frame of the background and the case's quads, handed over as quads or as vertices. A frame
  // recorded for reuse follows one of the background alone, so that it is drawn.
  Drawn Draw(const ListCase& c, wz::video::CDeviceSurface* texture, bool asQuads, bool reuse) {
    Device().SetFrameReuse(reuse);
    if (reuse) Frame([&] { Background(); });
    const std::uint64_t spans = Device().GetQuadSpanCount();
    const std::uint64_t copies = Device().GetQuadCopyCount();
    Frame([&] {
      Background();
      CVertexBatch& batch = renderer->GetBatch();
      batch.SetTexture(texture);
      batch.SetAdditive(c.additive);
      if (asQuads) {
        batch.AddQuads(c.quads.data(), static_cast<int>(c.quads.size()));
      } else {
        std::vector<ScreenVertex> vertices(6 * c.quads.size());
        for (std::size_t i = 0; i < c.quads.size(); ++i) wz::video::QuadVertices(c.quads[i], vertices.data() + 6 * i);
        batch.AddVertices(CVertexBatch::Type::TriangleList, vertices.data(), static_cast<int>(vertices.size()));
      }
    });
    return Drawn{pixels, Device().GetQuadSpanCount() - spans, Device().GetQuadCopyCount() - copies};
  }
};

TEST_F(QuadListTest, QuadsAreThePixelsOfTheirTriangles) {
  auto surface = MakeSurface(kSide, kSide, CSurface::PF_A8R8G8B8, Texel);
  wz::video::CDeviceSurface* texture = surface->GetDeviceSurface();
  ASSERT_NE(texture, nullptr);
  for (const ListCase& c : Cases()) {
    for (const bool reuse : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reuse ? ", frame recorded" : ""));
      const Drawn triangles = Draw(c, texture, false, reuse);
      const Drawn quads = Draw(c, texture, true, reuse);
      ASSERT_EQ(triangles.pixels.size(), quads.pixels.size());
      std::size_t differ = 0, lit = 0;
      for (std::size_t i = 0; i < quads.pixels.size(); ++i) {
        differ += quads.pixels[i] != triangles.pixels[i];
        lit += (quads.pixels[i] & 0xFFFFFFu) != 0x203040u;
      }
      EXPECT_EQ(differ, 0u);
      // Past the vertex buffer's end a quad's two triangles go in two calls, one in each, as
      // turned triangles.
      if (6 * c.quads.size() <= static_cast<std::size_t>(CVertexBatch::kCapacity))
        EXPECT_EQ(quads.spans, triangles.spans);
      else
        EXPECT_EQ(quads.spans, triangles.spans + 1);
      EXPECT_EQ(quads.copies, triangles.copies);
      EXPECT_EQ(quads.spans > 0, c.spans);
      // The background is filled as rows, not copied.
      EXPECT_EQ(quads.copies > 0, c.copies);
      EXPECT_GT(lit, 0u);
    }
  }
}

}  // namespace
