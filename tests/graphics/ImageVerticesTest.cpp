// CImage::BuildVertices: the vertices it hands back, given to the vertex batch, must put on the
// screen exactly what CImage::Draw puts there, under the same renderer state, without drawing
// anything themselves. Drawn on the offscreen device and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Image.h"
#include "tests/graphics/RenderFixture.h"

namespace {

using wz::graphics::CAnimatedTexture;
using wz::graphics::CImage;
using wz::graphics::Color;
using wz::graphics::CRenderer;
using wz::graphics::CSurface;
using wz::graphics::CTexture;
using wz::graphics::CVertexBatch;
using wz::graphics::TextureTile;
using wz::misc::Matrix;
using wz::misc::MatrixIdentity;
using wz::misc::MatrixRotation;
using wz::misc::MatrixScale;
using wz::misc::MatrixTranslation;
using wz::misc::Poly4FromRect;
using wz::misc::Rect;
using RunsT = std::vector<CVertexBatch::Run>;

// Gives the image a timer, so an animated image can be moved to its later frames.
class TimerApplication : public wz::core::CApplication {};

enum class Source { OneTile, TwoTiles, Animated, NoTiles, NoTexture };

struct ImageCase {
  const char* name;
  Source texture = Source::OneTile;
  // The image's own settings; rectangles not set stay as Init left them.
  bool setRect = false;
  Rect<float> rect;
  bool setSource = false;
  Rect<int> source;
  float scale = 1.0f;
  Matrix<float> matrix = MatrixIdentity();
  Color color;
  int flags = 0;
  float time = 0.0f;  // animation time
  // The renderer's state around the drawing.
  Matrix<float> outer = MatrixIdentity();
  Color outerColor;
  bool additive = false;
  bool clip = false;
  Rect<float> clipRect;
  bool clipDisabled = false;
  // Whether anything shows (so that the comparison of two frames is not one of two empty ones).
  bool shows = true;
};

class ImageVertices : public wz::test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // Patterns that differ along x and y and between the surfaces, with varying alpha, so that a
    // shifted, flipped or wrongly textured piece changes pixels.
    left = MakeSurface(16, 12, CSurface::PF_A8R8G8B8, [](int x, int y) {
      return static_cast<std::uint32_t>(0x80 + x * 8) << 24 | static_cast<std::uint32_t>(x * 15) << 16 |
             static_cast<std::uint32_t>(y * 20) << 8 | 0x40u;
    });
    right = MakeSurface(16, 12, CSurface::PF_A8R8G8B8, [](int x, int y) {
      return 0xFF000000u | static_cast<std::uint32_t>(0xF0 - y * 10) << 16 | 0x20u << 8 |
             static_cast<std::uint32_t>(x * 15);
    });
    one.AddFrame(CTexture(left.get()), 0.0f);
    one.SetOrder({0});
    one.SetSize(16, 12);
    // The right surface's 10x12 left part beside the whole left surface: a 26x12 texture.
    two.AddFrame(CTexture(std::vector<TextureTile>{TextureTile(left.get(), 0, 0, 16, 12, 0, 0),
                                                   TextureTile(right.get(), 0, 0, 10, 12, 16, 0)}),
                 0.0f);
    two.SetOrder({0});
    two.SetSize(26, 12);
    animated.AddFrame(CTexture(left.get()), 100.0f);
    animated.AddFrame(CTexture(right.get()), 100.0f);
    animated.SetOrder({0, 1});
    animated.SetSize(16, 12);
    animated.RecomputeTotalTime();
    noTiles.AddFrame(CTexture(), 0.0f);
    noTiles.SetOrder({0});
  }

  const CAnimatedTexture* TextureOf(Source s) const {
    switch (s) {
      case Source::OneTile: return &one;
      case Source::TwoTiles: return &two;
      case Source::Animated: return &animated;
      case Source::NoTiles: return &noTiles;
      case Source::NoTexture: break;
    }
    return nullptr;
  }

  void Configure(CImage& image, const ImageCase& c) const {
    image.SetTexture(TextureOf(c.texture), true);
    if (c.setRect) image.SetRect(c.rect);
    if (c.setSource) image.SetSourceRect(c.source);
    image.SetScale(c.scale);
    image.SetTransformationMatrix(c.matrix);
    image.SetColor(c.color);
    image.SetFlags(c.flags);
    image.SetTime(c.time);
  }

  // A grey ground (so that additive and normal blending differ), then the case's renderer state.
  void Enter(const ImageCase& c) {
    renderer->RenderFilledPoly4(Poly4FromRect(Rect<float>(0, 0, 128, 96)), Color(40, 50, 60));
    renderer->PushState();
    renderer->ApplyMatrix(c.outer);
    renderer->SetColor(c.outerColor);
    renderer->SetBlendMode(c.additive ? CRenderer::BlendAdditive : CRenderer::BlendNormal);
    if (c.clip) renderer->SetClipPoly(Poly4FromRect(c.clipRect));
    renderer->SetClipDisabled(c.clipDisabled);
  }
  void Leave() {
    renderer->PopState();
    renderer->SetClipDisabled(false);
  }

  void Replay(const RunsT& runs) {
    CVertexBatch& batch = renderer->GetBatch();
    for (const CVertexBatch::Run& run : runs) {
      batch.SetTexture(run.texture);
      batch.SetAdditive(run.additive);
      batch.AddVertices(run.type, run.vertices.data(), static_cast<int>(run.vertices.size()));
    }
  }

  // How many pixels differ between two frames, and where the first one is.
  static int Differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int w,
                         std::string& first) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if ((a[i] & 0xFFFFFFu) == (b[i] & 0xFFFFFFu)) continue;
      if (n++ == 0)
        first = "(" + std::to_string(i % static_cast<std::size_t>(w)) + ", " +
                std::to_string(i / static_cast<std::size_t>(w)) + ")";
    }
    return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  }

  std::unique_ptr<CSurface> left;
  std::unique_ptr<CSurface> right;
  CAnimatedTexture one;
  CAnimatedTexture two;
  CAnimatedTexture animated;
  CAnimatedTexture noTiles;
};

TEST_F(ImageVertices, DrawTheSameAsTheImageUnderEveryCase) {
  TimerApplication app;
  const float kTurn = 0.6f;
  std::vector<ImageCase> cases;
  auto add = [&](const char* name) -> ImageCase& {
    cases.emplace_back();
    cases.back().name = name;
    return cases.back();
  };
  add("natural size at the origin");
  {
    ImageCase& c = add("natural size at a fractional point");
    c.setRect = true;
    c.rect = Rect<float>(10.5f, 7.25f, 0, 0);
  }
  {
    ImageCase& c = add("stretched into a rectangle");
    c.setRect = true;
    c.rect = Rect<float>(5, 5, 40, 20);
  }
  {
    ImageCase& c = add("scaled");
    c.setRect = true;
    c.rect = Rect<float>(3, 4, 16, 12);
    c.scale = 2.5f;
  }
  {
    ImageCase& c = add("part of the texture");
    c.setRect = true;
    c.rect = Rect<float>(10, 10, 30, 25);
    c.setSource = true;
    c.source = Rect<int>(4, 2, 6, 5);
  }
  {
    ImageCase& c = add("source of -1 size is the whole texture");
    c.setRect = true;
    c.rect = Rect<float>(20, 8, 32, 24);
    c.setSource = true;
    c.source = Rect<int>(0, 0, -1, -1);
  }
  {
    ImageCase& c = add("source reaching past the texture");
    c.setRect = true;
    c.rect = Rect<float>(20, 8, 40, 40);
    c.setSource = true;
    c.source = Rect<int>(8, 6, 20, 20);
  }
  {
    ImageCase& c = add("whole-number destination");
    c.setRect = true;
    c.rect = Rect<float>(3.7f, 4.6f, 20.9f, 10.2f);
    c.scale = 1.3f;
    c.flags = CImage::FlagIntDest;
  }
  {
    ImageCase& c = add("turned about its centre");
    c.setRect = true;
    c.rect = Rect<float>(30, 30, 32, 24);
    c.matrix = MatrixRotation(kTurn, 46, 42);
  }
  {
    ImageCase& c = add("mirrored left to right");
    c.setRect = true;
    c.rect = Rect<float>(0, 10, 32, 24);
    c.matrix = MatrixScale(-1, 1).Multiply(MatrixTranslation(90, 0));
  }
  {
    ImageCase& c = add("mirrored by a negative size");
    c.setRect = true;
    c.rect = Rect<float>(60, 50, -30, -20);
  }
  {
    ImageCase& c = add("tinted and translucent");
    c.setRect = true;
    c.rect = Rect<float>(8, 8, 48, 36);
    c.color = Color(255, 128, 64, 200);
  }
  {
    ImageCase& c = add("transparent colour draws nothing");
    c.color = Color(255, 255, 255, 0);
    c.shows = false;
  }
  {
    ImageCase& c = add("scale 0 draws nothing");
    c.scale = 0.0f;
    c.shows = false;
  }
  {
    ImageCase& c = add("two tiles at natural size");
    c.texture = Source::TwoTiles;
    c.setRect = true;
    c.rect = Rect<float>(40, 40, 0, 0);
  }
  {
    ImageCase& c = add("two tiles, source across the seam");
    c.texture = Source::TwoTiles;
    c.setRect = true;
    c.rect = Rect<float>(5, 30, 70, 40);
    c.setSource = true;
    c.source = Rect<int>(10, 1, 12, 9);
  }
  {
    ImageCase& c = add("two tiles, source in the right tile only");
    c.texture = Source::TwoTiles;
    c.setRect = true;
    c.rect = Rect<float>(5, 30, 40, 40);
    c.setSource = true;
    c.source = Rect<int>(18, 2, 6, 8);
  }
  {
    ImageCase& c = add("animated, first frame");
    c.texture = Source::Animated;
    c.setRect = true;
    c.rect = Rect<float>(10, 10, 32, 24);
  }
  {
    ImageCase& c = add("animated, second frame");
    c.texture = Source::Animated;
    c.setRect = true;
    c.rect = Rect<float>(10, 10, 32, 24);
    c.time = 150.0f;
  }
  {
    ImageCase& c = add("texture without tiles draws nothing");
    c.texture = Source::NoTiles;
    c.shows = false;
  }
  {
    ImageCase& c = add("no texture draws nothing");
    c.texture = Source::NoTexture;
    c.shows = false;
  }
  {
    ImageCase& c = add("under the renderer's transform");
    c.setRect = true;
    c.rect = Rect<float>(5, 5, 20, 15);
    c.outer = MatrixRotation(-kTurn, 10, 10).Multiply(MatrixScale(1.5f, 1.25f)).Multiply(MatrixTranslation(20, 15));
  }
  {
    ImageCase& c = add("under the renderer's colour");
    c.setRect = true;
    c.rect = Rect<float>(5, 5, 40, 30);
    c.color = Color(200, 255, 100);
    c.outerColor = Color(128, 64, 255, 180);
  }
  {
    ImageCase& c = add("additive blending");
    c.setRect = true;
    c.rect = Rect<float>(5, 5, 40, 30);
    c.additive = true;
  }
  {
    ImageCase& c = add("cut by the clip polygon");
    c.setRect = true;
    c.rect = Rect<float>(10, 10, 60, 45);
    c.matrix = MatrixRotation(kTurn, 40, 32);
    c.clip = true;
    c.clipRect = Rect<float>(25, 20, 30, 25);
  }
  {
    ImageCase& c = add("outside the clip polygon draws nothing");
    c.setRect = true;
    c.rect = Rect<float>(10, 10, 30, 20);
    c.clip = true;
    c.clipRect = Rect<float>(80, 60, 20, 20);
    c.shows = false;
  }
  {
    ImageCase& c = add("clipping switched off");
    c.setRect = true;
    c.rect = Rect<float>(10, 10, 60, 45);
    c.clip = true;
    c.clipRect = Rect<float>(25, 20, 30, 25);
    c.clipDisabled = true;
  }

  std::vector<std::uint32_t> ground;
  Frame([&] {
    Enter(ImageCase{});
    Leave();
  });
  ground = pixels;

  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    CImage image;
    Configure(image, c);

    Frame([&] {
      Enter(c);
      image.Draw(renderer.get());
      Leave();
    });
    const std::vector<std::uint32_t> drawn = pixels;
    std::string where;
    if (c.shows) {
      EXPECT_GT(Differences(ground, drawn, width, where), 0) << "the case draws nothing";
    } else {
      EXPECT_EQ(Differences(ground, drawn, width, where), 0) << "the case draws at " << where;
    }

    RunsT runs;
    Frame([&] {
      Enter(c);
      CVertexBatch& batch = renderer->GetBatch();
      const int pending = batch.GetCount();
      const std::uint64_t calls = CVertexBatch::GetDrawCalls();
      const Matrix<float> transform = renderer->GetMatrix();
      EXPECT_TRUE(image.BuildVertices(renderer.get(), runs));
      // Built, not drawn: nothing entered the batch, and the renderer's state is as it was.
      EXPECT_EQ(batch.GetCount(), pending);
      EXPECT_EQ(CVertexBatch::GetDrawCalls(), calls);
      EXPECT_EQ(batch.GetCapture(), nullptr);
      EXPECT_EQ(renderer->GetMatrix(), transform);
      Leave();
      Replay(runs);
    });
    if (c.shows) {
      EXPECT_FALSE(runs.empty());
    }
    for (const CVertexBatch::Run& run : runs) {
      EXPECT_EQ(run.type, CVertexBatch::Type::TriangleList);
      EXPECT_EQ(run.vertices.size() % 3, 0u);
      EXPECT_NE(run.texture, nullptr);
    }
    EXPECT_EQ(Differences(drawn, pixels, width, where), 0) << "first difference at " << where;
  }
}

// The vertices are built whatever was drawn before, and the drawing after them is not changed by
// the building: a textured piece before and after, the image replayed last, looks as if drawn in
// that order.
TEST_F(ImageVertices, LeaveTheDrawingAroundThemAlone) {
  CImage image(&two);
  image.SetRect(Rect<float>(40, 20, 52, 24));
  CTexture plain(right.get());
  Frame([&] {
    renderer->RenderTexture(&plain, 2.0f, 2.0f, Color());
    renderer->RenderTexture(&plain, 2.0f, 60.0f, Color(255, 255, 255, 128));
    image.Draw(renderer.get());
  });
  const std::vector<std::uint32_t> drawn = pixels;
  RunsT runs;
  Frame([&] {
    renderer->RenderTexture(&plain, 2.0f, 2.0f, Color());
    ASSERT_TRUE(image.BuildVertices(renderer.get(), runs));
    renderer->RenderTexture(&plain, 2.0f, 60.0f, Color(255, 255, 255, 128));
    Replay(runs);
  });
  std::string where;
  EXPECT_EQ(Differences(drawn, pixels, width, where), 0) << "first difference at " << where;
  // Nothing replayed: only the two pieces, so the building itself drew nothing.
  Frame([&] {
    renderer->RenderTexture(&plain, 2.0f, 2.0f, Color());
    RunsT unused;
    ASSERT_TRUE(image.BuildVertices(renderer.get(), unused));
    renderer->RenderTexture(&plain, 2.0f, 60.0f, Color(255, 255, 255, 128));
  });
  const std::vector<std::uint32_t> built = pixels;
  Frame([&] {
    renderer->RenderTexture(&plain, 2.0f, 2.0f, Color());
    renderer->RenderTexture(&plain, 2.0f, 60.0f, Color(255, 255, 255, 128));
  });
  EXPECT_EQ(Differences(built, pixels, width, where), 0) << "first difference at " << where;
}

// Several images build into one set of runs: what was there stays, a piece with the texture and
// blend of the last run joins it, and the whole replays as the images drawn in order.
TEST_F(ImageVertices, AppendToTheCallersRuns) {
  CImage first(&one);
  first.SetRect(Rect<float>(0, 0, 40, 30));
  CImage second(&one);
  second.SetRect(Rect<float>(20, 15, 40, 30));
  second.SetColor(Color(255, 0, 0, 160));
  CImage third(&two);
  third.SetRect(Rect<float>(50, 40, 0, 0));
  Frame([&] {
    first.Draw(renderer.get());
    second.Draw(renderer.get());
    third.Draw(renderer.get());
  });
  const std::vector<std::uint32_t> drawn = pixels;

  RunsT runs;
  std::size_t afterFirst = 0;
  std::size_t afterSecond = 0;
  Frame([&] {
    ASSERT_TRUE(first.BuildVertices(renderer.get(), runs));
    ASSERT_EQ(runs.size(), 1u);
    afterFirst = runs[0].vertices.size();
    ASSERT_TRUE(second.BuildVertices(renderer.get(), runs));
    afterSecond = runs[0].vertices.size();
    ASSERT_TRUE(third.BuildVertices(renderer.get(), runs));
    Replay(runs);
  });
  // The second image has the first's texture and blend: one run holds both. The two-tile image's
  // left tile has that texture too and joins the run; its right tile starts another.
  EXPECT_EQ(afterSecond, 2 * afterFirst);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_GT(runs[0].vertices.size(), afterSecond);
  EXPECT_NE(runs[0].texture, runs[1].texture);
  std::string where;
  EXPECT_EQ(Differences(drawn, pixels, width, where), 0) << "first difference at " << where;
}

// A nine-part box is not built: the caller draws it with Draw.
TEST_F(ImageVertices, BoxImagesAreLeftToDraw) {
  CImage box(&one);
  box.SetRect(Rect<float>(0, 0, 60, 40));
  box.SetFlags(CImage::FlagBoxImage | CImage::FlagIntDest);
  RunsT runs(1);
  runs[0].vertices.resize(3);
  Frame([&] {
    const int pending = renderer->GetBatch().GetCount();
    EXPECT_FALSE(box.BuildVertices(renderer.get(), runs));
    EXPECT_EQ(renderer->GetBatch().GetCount(), pending);
  });
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].vertices.size(), 3u);
  for (std::uint32_t p : pixels) ASSERT_EQ(p & 0xFFFFFFu, 0u);
  // Without a renderer there is nothing to build from, but a still image is not refused.
  CImage still(&one);
  EXPECT_TRUE(still.BuildVertices(nullptr, runs));
  EXPECT_EQ(runs.size(), 1u);
}

}  // namespace
