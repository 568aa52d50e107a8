// Upright textured quads that are not copies are drawn on the software device as spans, straight
// into the target's pixels. Each quad here is drawn twice over the same busy background, once as a
// span and once as triangles through SDL's rasteriser, and the two frames must be the same bit for
// bit (the alpha of a target that keeps alpha too), on a memory target with alpha and on a window
// whose pixels have none; with the spans drawn eight pixels at a time (where the processor can)
// and four at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/video/Video.h"
#include "tests/graphics/FrameDifference.h"
#include "platform/window/Window.h"

namespace {

using namespace wz::video;

constexpr int kWidth = 96;
constexpr int kHeight = 72;
constexpr int kSide = 24;  // the test textures are kSide x kSide

using wz::test::Hash;

enum Texels { kOpaque, kBinary, kTranslucent };

std::uint32_t Texel(Texels kind, int x, int y) {
  const std::uint32_t h = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 7u);
  switch (kind) {
    case kOpaque:
      return 0xFF000000u | (h & 0xFFFFFFu);
    case kBinary:
      return (h & 0xFFFFFFu) | ((h >> 24) % 3 == 0 ? 0u : 0xFF000000u);
    case kTranslucent:
      // Every alpha, with 0 and 255 among them as on the edge of a picture.
      return h % 5 == 0 ? (h & 0xFFFFFFu) : (h % 5 == 1 ? 0xFF000000u | h : h);
  }
  return 0;
}

// A display, back buffer and device on one target, with a surface of every kind of texel and a
// background of every colour and alpha.
struct Device {
  explicit Device(CTarget* target) {
    if (CDisplay::Create(display) != kOk || display->SetCooperativeLevel(target, false) != kOk) return;
    int w = 0, h = 0;
    target->GetClientSize(w, h);
    if (display->CreateBackBuffer(w, h, backBuffer) != kOk || display->CreateDevice(*backBuffer, device) != kOk)
      return;
    for (int kind = kOpaque; kind <= kTranslucent; ++kind)
      textures[kind] = Surface(kSide, kSide, [kind](int x, int y) { return Texel(static_cast<Texels>(kind), x, y); });
    background = Surface(kWidth, kHeight, [](int x, int y) {
      return Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 3u);
    });
  }
  ~Device() {
    for (auto& t : textures) t.reset();
    background.reset();
    device.reset();
    backBuffer.reset();
    display.reset();
  }

  template <class F>
  std::unique_ptr<CDeviceSurface> Surface(int w, int h, F texel) {
    std::unique_ptr<CDeviceSurface> s;
    LockedRect rect;
    if (display->CreateSurface(w, h, 0, s) != kOk || s->Lock(0, LockMode::WriteOnly, rect) != kOk) return nullptr;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        static_cast<std::uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] = texel(x, y);
    s->Unlock(0);
    return s;
  }

  // The frame: the background drawn by the rasteriser over a clear of alpha 0, then `quad` with
  // spans on or off; `spans` receives the number of quads drawn as spans.
  std::vector<std::uint32_t> Frame(CDeviceSurface* texture, Blend blend, const std::vector<ScreenVertex>& quad,
                                   bool on, std::uint64_t& spans) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0u);
    EXPECT_EQ(kOk, device->BeginScene());
    EXPECT_EQ(kOk, device->Clear(0x00000000u));
    device->SetQuadCopies(false);
    device->SetBlend(Blend::Normal);
    device->SetTexture(background.get());
    const auto back = Quad(-0.5f, -0.5f, kWidth, kHeight, 0xFFFFFFFFu, 0, 0, 1, 1);
    EXPECT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, back.data(), 6));
    device->SetQuadCopies(on);
    device->SetBlend(blend);
    device->SetTexture(texture);
    const std::uint64_t before = device->GetQuadSpanCount();
    EXPECT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, quad.data(), static_cast<int>(quad.size())));
    spans = device->GetQuadSpanCount() - before;
    EXPECT_EQ(kOk, device->EndScene());
    EXPECT_EQ(kOk, device->ReadBack(0, 0, kWidth, kHeight, pixels.data(), kWidth * 4));
    device->SetQuadCopies(true);
    return pixels;
  }

  // Same vertex order the renderer uses: TL TR BL, BL TR BR.
  static std::vector<ScreenVertex> Quad(float x, float y, float w, float h, std::uint32_t c, float l, float t, float r,
                                        float b) {
    return {{x, y, 0, 1, c, 0, l, t},         {x + w, y, 0, 1, c, 0, r, t}, {x, y + h, 0, 1, c, 0, l, b},
            {x, y + h, 0, 1, c, 0, l, b},     {x + w, y, 0, 1, c, 0, r, t}, {x + w, y + h, 0, 1, c, 0, r, b}};
  }

  std::unique_ptr<CDisplay> display;
  std::unique_ptr<CBackBuffer> backBuffer;
  std::unique_ptr<CDevice> device;
  std::unique_ptr<CDeviceSurface> textures[3];
  std::unique_ptr<CDeviceSurface> background;
};

// Pixels that differ between two frames, with the first one named.
int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, std::string& first) {
  return wz::test::DifferingPixels(a, b, kWidth, "span", "rasteriser", first);
}

struct SpanCase {
  const char* name;
  Texels texels;
  Blend blend;
  std::uint32_t colour;
  float x, y;      // the quad's top-left corner in vertex coordinates (pixel edges at -0.5)
  int l, t, w, h;  // the part of the texture, in texels
  float kx, ky;    // pixels per texel
  bool spanned;    // expected to be drawn as a span (else a copy or triangles)
};

const SpanCase kCases[] = {
    {"white over translucent texels", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 9.5f, 7.5f, 0, 0, kSide, kSide, 1, 1,
     true},
    {"white over binary alpha, whole pixels (a copy)", kBinary, Blend::Normal, 0xFFFFFFFFu, 9.5f, 7.5f, 0, 0, kSide,
     kSide, 1, 1, false},
    // Opaque texels drawn white on whole pixels are copied row by row (no span, no blending).
    {"white over opaque texels, whole pixels (a copy)", kOpaque, Blend::Normal, 0xFFFFFFFFu, 9.5f, 7.5f, 0, 0, kSide,
     kSide, 1, 1, false},
    {"part of opaque texels, whole pixels (a copy)", kOpaque, Blend::Normal, 0xFFFFFFFFu, 33.5f, 21.5f, 3, 5, 17, 11,
     1, 1, false},
    {"opaque texels past the left and top edges (a copy)", kOpaque, Blend::Normal, 0xFFFFFFFFu, -7.5f, -11.5f, 0, 0,
     kSide, kSide, 1, 1, false},
    {"opaque texels past the right and bottom edges (a copy)", kOpaque, Blend::Normal, 0xFFFFFFFFu, 90.5f, 70.5f, 1, 2,
     23, 21, 1, 1, false},
    {"white over opaque texels, fractional", kOpaque, Blend::Normal, 0xFFFFFFFFu, 9.3f, 7.8f, 0, 0, kSide, kSide, 1, 1,
     true},
    {"colour and alpha, fractional", kTranslucent, Blend::Normal, 0x6040A0F0u, 20.25f, 11.6f, 0, 0, kSide, kSide, 1,
     1, true},
    {"colour, opaque, fractional", kOpaque, Blend::Normal, 0xFF80C040u, 3.7f, 30.1f, 0, 0, kSide, kSide, 1, 1, true},
    {"alpha 1", kTranslucent, Blend::Normal, 0x01FFFFFFu, 30.4f, 20.4f, 0, 0, kSide, kSide, 1, 1, true},
    {"alpha 254", kBinary, Blend::Normal, 0xFEFFFFFFu, 30.4f, 20.4f, 0, 0, kSide, kSide, 1, 1, true},
    {"alpha 0", kTranslucent, Blend::Normal, 0x00FF8040u, 30.4f, 20.4f, 0, 0, kSide, kSide, 1, 1, true},
    {"a shadow: black at alpha 120", kTranslucent, Blend::Normal, 0x78000000u, 41.9f, 33.45f, 0, 0, kSide, kSide, 1,
     1, true},
    {"additive white, whole pixels (a copy)", kTranslucent, Blend::Additive, 0xFFFFFFFFu, 12.5f, 12.5f, 0, 0, kSide,
     kSide, 1, 1, false},
    {"additive white, fractional", kTranslucent, Blend::Additive, 0xFFFFFFFFu, 12.9f, 12.1f, 0, 0, kSide, kSide, 1, 1,
     true},
    {"additive colour and alpha, fractional", kTranslucent, Blend::Additive, 0x90F08020u, 50.7f, 40.2f, 0, 0, kSide,
     kSide, 1, 1, true},
    {"additive over binary alpha", kBinary, Blend::Additive, 0xC0FFFFFFu, 5.1f, 5.9f, 0, 0, kSide, kSide, 1, 1, true},
    {"part inside", kTranslucent, Blend::Normal, 0xD0FF8080u, 15.5f, 9.25f, 5, 7, 11, 9, 1, 1, true},
    {"part at the far edges", kTranslucent, Blend::Additive, 0xFFFFFFFFu, 60.6f, 3.3f, 12, 10, 12, 14, 1, 1, true},
    {"no width (a space's glyph)", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 30.5f, 3.5f, 4, 4, 0, 12, 1, 1, true},
    {"no height on whole pixels", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 30.5f, 2.6f, 4, 4, 12, 1, 1, 0.5f, true},
    {"one texel", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 60.6f, 3.3f, 4, 4, 1, 1, 1, 1, true},
    {"twice the size", kTranslucent, Blend::Normal, 0xA0FFC080u, 10.2f, 6.7f, 0, 0, kSide, kSide, 2, 2, true},
    {"three times across, once down", kBinary, Blend::Additive, 0xFFFFFFFFu, 1.5f, 40.5f, 2, 3, 20, 11, 3, 1, true},
    {"one and a half times", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 10.5f, 6.5f, 0, 0, kSide, kSide, 1.5f, 1.5f,
     true},
    {"past the left and top edges, whole pixels", kTranslucent, Blend::Normal, 0xFFFFFFFFu, -10.5f, -7.5f, 0, 0,
     kSide, kSide, 1, 1, true},
    {"past the left edge, fractional (truncated towards zero: 23 pixels for 24 texels)", kTranslucent, Blend::Normal,
     0xC0FFFFFFu, -10.3f, 7.5f, 0, 0, kSide, kSide, 1, 1, true},
    {"past the right and bottom edges", kTranslucent, Blend::Additive, 0xFF40FF40u, 80.2f, 60.7f, 0, 0, kSide, kSide,
     1, 1, true},
    {"wholly outside", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 120.5f, 10.5f, 0, 0, kSide, kSide, 1, 1, true},
    // Scales that are no whole number: each pixel takes the texel under its centre as the
    // rasteriser's truncated interpolation gives it.
    {"shrunk to 0.83, white", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 10.5f, 6.5f, 0, 0, kSide, kSide, 0.83f, 0.83f,
     true},
    {"shrunk to 0.7, colour and alpha, fractional", kTranslucent, Blend::Normal, 0x9040C0F0u, 20.35f, 11.8f, 0, 0,
     kSide, kSide, 0.7f, 0.7f, true},
    {"shrunk to 0.55, opaque, colour", kOpaque, Blend::Normal, 0xFFC08040u, 3.1f, 30.9f, 0, 0, kSide, kSide, 0.55f,
     0.55f, true},
    {"shrunk to a quarter, binary alpha", kBinary, Blend::Normal, 0xFFFFFFFFu, 40.6f, 20.2f, 0, 0, kSide, kSide, 0.25f,
     0.25f, true},
    {"one pixel for 24 texels", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 44.5f, 20.5f, 0, 0, kSide, kSide,
     1.0f / kSide, 1.0f / kSide, true},
    {"grown to 1.37, additive white", kTranslucent, Blend::Additive, 0xFFFFFFFFu, 12.9f, 12.1f, 0, 0, kSide, kSide,
     1.37f, 1.37f, true},
    {"grown to 2.6 across, shrunk to 0.9 down, additive colour", kTranslucent, Blend::Additive, 0xA0F08020u, 2.2f,
     40.7f, 0, 0, kSide, kSide, 2.6f, 0.9f, true},
    {"a shadow at 0.86: black at alpha 120", kTranslucent, Blend::Normal, 0x78000000u, 41.9f, 33.45f, 0, 0, kSide,
     kSide, 0.86f, 0.86f, true},
    {"part inside, shrunk to 0.65", kTranslucent, Blend::Normal, 0xD0FF8080u, 15.5f, 9.25f, 5, 7, 17, 13, 0.65f, 0.65f,
     true},
    {"part at the far edges, grown to 1.8", kBinary, Blend::Additive, 0xC0FFFFFFu, 60.6f, 3.3f, 12, 10, 12, 14, 1.8f,
     1.8f, true},
    {"shrunk, past the left and top edges", kTranslucent, Blend::Normal, 0xE0FFFFFFu, -7.3f, -5.6f, 0, 0, kSide, kSide,
     0.78f, 0.78f, true},
    {"grown, past the right and bottom edges", kTranslucent, Blend::Additive, 0xFF40FF40u, 77.2f, 58.7f, 0, 0, kSide,
     kSide, 1.45f, 1.45f, true},
    {"shrunk, past the right edge, colour", kOpaque, Blend::Normal, 0x80FF00FFu, 85.4f, 30.3f, 0, 0, kSide, kSide,
     0.61f, 0.61f, true},
    {"shrunk, past the bottom edge, additive", kTranslucent, Blend::Additive, 0xFFFFFFFFu, 30.8f, 62.6f, 0, 0, kSide,
     kSide, 0.93f, 0.93f, true},
    // Eight texel columns or fewer, at any size (a particle's picture), up to the texture's last
    // texel: the wide rows pick these texels from one register.
    {"the last eight texels grown to 3.7, colour", kTranslucent, Blend::Normal, 0xC080FF40u, 20.3f, 10.6f, 16, 16, 8,
     8, 3.7f, 3.7f, true},
    {"the last eight texels shrunk to 0.6, additive", kTranslucent, Blend::Additive, 0xE0FFFFFFu, 50.7f, 40.2f, 16,
     16, 8, 8, 0.6f, 0.6f, true},
    {"the last texel alone, grown to 11", kBinary, Blend::Normal, 0xFFFFFFFFu, 5.4f, 44.8f, 23, 23, 1, 1, 11.0f, 11.0f,
     true},
    {"three texels near the last, grown to 2.3 across", kTranslucent, Blend::Additive, 0xFF40FF40u, 30.6f, 3.3f, 20,
     22, 3, 2, 2.3f, 1.0f, true},
};

void RunCases(CTarget* target, const char* what) {
  Device d(target);
  ASSERT_TRUE(d.device) << what;
  for (const SpanCase& c : kCases) {
    SCOPED_TRACE(std::string(what) + ": " + c.name);
    const float s = static_cast<float>(kSide);
    const auto quad = Device::Quad(c.x, c.y, c.kx * static_cast<float>(c.w), c.ky * static_cast<float>(c.h), c.colour,
                                   static_cast<float>(c.l) / s, static_cast<float>(c.t) / s,
                                   static_cast<float>(c.l + c.w) / s, static_cast<float>(c.t + c.h) / s);
    std::uint64_t asSpans = 0, asTriangles = 0;
    const auto spans = d.Frame(d.textures[c.texels].get(), c.blend, quad, true, asSpans);
    const auto triangles = d.Frame(d.textures[c.texels].get(), c.blend, quad, false, asTriangles);
    EXPECT_EQ(c.spanned ? 1u : 0u, asSpans);
    EXPECT_EQ(0u, asTriangles);
    std::string first;
    EXPECT_EQ(0, Differing(spans, triangles, first)) << first;
  }
}

// Runs `body` with span drawing eight pixels at a time (on processors that have the
// instructions) and four at a time: both must give the rasteriser's pixels.
void ForBothWidths(const std::function<void()>& body) {
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "eight pixels at a time" : "four pixels at a time");
    AllowWideSpans(wide);
    body();
  }
  AllowWideSpans(true);
}

TEST(QuadSpan, MemoryTargetWithAlpha) {
  auto target = CTarget::CreateOffscreen(kWidth, kHeight);
  ASSERT_TRUE(target);
  ForBothWidths([&] { RunCases(target.get(), "memory"); });
}

TEST(QuadSpan, WindowWithoutAlpha) {
  ASSERT_TRUE(wz::window::StartVideo());
  wz::window::WindowHandle window = wz::window::CreateMainWindow(L"spans", false, false, kWidth, kHeight);
  ASSERT_NE(nullptr, window);
  {
    auto target = CTarget::CreateForWindow(window);
    ASSERT_TRUE(target);
    ForBothWidths([&] { RunCases(target.get(), "window"); });
  }
  wz::window::DestroyWindow(window);
  wz::window::StopVideo();
}

// A 16-bit target has no spans: its quads stay copies and triangles.
TEST(QuadSpan, SixteenBitTargetKeepsTheRasteriser) {
  auto target = CTarget::CreateOffscreen(kWidth, kHeight, 16);
  ASSERT_TRUE(target);
  Device d(target.get());
  ASSERT_TRUE(d.device);
  const auto quad = Device::Quad(9.3f, 7.8f, kSide, kSide, 0x80FFFFFFu, 0, 0, 1, 1);
  std::uint64_t spans = 0;
  d.Frame(d.textures[kTranslucent].get(), Blend::Normal, quad, true, spans);
  EXPECT_EQ(0u, spans);
}

// Sixty seeded batches of every kind of texel and blending, the quads of each made by
// `quads(random, vertices)`: each batch drawn with spans must be the rasteriser's frame. Returns how
// many quads went out as spans.
std::uint64_t CheckBatches(Device& d, std::mt19937& random,
                           const std::function<void(std::mt19937&, std::vector<ScreenVertex>&)>& quads) {
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::uint64_t total = 0;
  for (int batch = 0; batch < 60; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    const Texels kind = static_cast<Texels>(pick(3));
    const Blend blend = pick(2) ? Blend::Additive : Blend::Normal;
    std::vector<ScreenVertex> vertices;
    quads(random, vertices);
    std::uint64_t spans = 0, none = 0;
    const auto a = d.Frame(d.textures[kind].get(), blend, vertices, true, spans);
    const auto b = d.Frame(d.textures[kind].get(), blend, vertices, false, none);
    total += spans;
    std::string first;
    EXPECT_EQ(0, Differing(a, b, first)) << first;
  }
  return total;
}

// Seeded random quads of every kind in one batch, with rotated ones between them: the whole
// batch drawn with spans is the rasteriser's frame.
TEST(QuadSpan, RandomBatchesAreTheRasterisersFrames) {
  auto target = CTarget::CreateOffscreen(kWidth, kHeight);
  ASSERT_TRUE(target);
  Device d(target.get());
  ASSERT_TRUE(d.device);
  ForBothWidths([&] {
    std::mt19937 random(2024);
    const std::uint64_t total = CheckBatches(d, random, [](std::mt19937& random, std::vector<ScreenVertex>& vertices) {
      auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
      for (int q = 0; q < 12; ++q) {
        const int l = pick(kSide), t = pick(kSide);
        const int w = 1 + pick(kSide - l), h = 1 + pick(kSide - t);
        const int kx = pick(4) == 0 ? 2 : 1, ky = pick(4) == 0 ? 3 : 1;
        auto place = [&](int size) {
          return static_cast<float>(pick(size + 20) - 10) + (pick(2) ? static_cast<float>(pick(100)) / 100.0f : 0.5f);
        };
        const float x = place(kWidth);
        const float y = place(kHeight);
        const std::uint32_t colour = pick(3) == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random());
        const float s = static_cast<float>(kSide);
        auto quad = Device::Quad(x, y, static_cast<float>(w * kx), static_cast<float>(h * ky), colour,
                                 static_cast<float>(l) / s, static_cast<float>(t) / s, static_cast<float>(l + w) / s,
                                 static_cast<float>(t + h) / s);
        if (pick(6) == 0) {
          // Turned a little: triangles among the spans.
          for (auto& v : quad) v.x += (v.y - y) * 0.2f;
        }
        vertices.insert(vertices.end(), quad.begin(), quad.end());
      }
    });
    // Most quads were spans: the comparison was not between two rasterised frames.
    EXPECT_GT(total, 60u * 12u / 2u);
  });
}

// Sixty seeded batches of twelve random quads, each of a random part of the texture at a fifth of
// its size to three times it, on and off the edges, with `turned` each turned about its centre by a
// random angle (CheckBatches). Returns how many quads went out as spans.
std::uint64_t CheckRandomBatches(Device& d, unsigned seed, bool turned) {
  std::mt19937 random(seed);
  return CheckBatches(d, random, [turned](std::mt19937& random, std::vector<ScreenVertex>& vertices) {
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto fraction = [&random]() { return static_cast<float>(random() % 1000u) / 1000.0f; };
    for (int q = 0; q < 12; ++q) {
      const int l = pick(kSide), t = pick(kSide);
      const int w = 1 + pick(kSide - l), h = 1 + pick(kSide - t);
      const float pw = static_cast<float>(w) * (0.2f + 2.8f * fraction());
      const float ph = static_cast<float>(h) * (0.2f + 2.8f * fraction());
      const float x = static_cast<float>(pick(kWidth + 20) - 10) + fraction();
      const float y = static_cast<float>(pick(kHeight + 20) - 10) + fraction();
      const std::uint32_t colour = pick(3) == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random());
      const float s = static_cast<float>(kSide);
      auto quad = Device::Quad(x, y, pw, ph, colour, static_cast<float>(l) / s, static_cast<float>(t) / s,
                               static_cast<float>(l + w) / s, static_cast<float>(t + h) / s);
      if (turned) {
        const float angle = 6.2831853f * fraction();
        const float cx = x + pw / 2.0f, cy = y + ph / 2.0f, cs = std::cos(angle), sn = std::sin(angle);
        for (auto& v : quad) {
          const float dx = v.x - cx, dy = v.y - cy;
          v.x = cx + dx * cs - dy * sn;
          v.y = cy + dx * sn + dy * cs;
        }
      }
      vertices.insert(vertices.end(), quad.begin(), quad.end());
    }
  });
}

// Quads of any size in pixels.
TEST(QuadSpan, RandomScalesAreTheRasterisersFrames) {
  auto target = CTarget::CreateOffscreen(kWidth, kHeight);
  ASSERT_TRUE(target);
  Device d(target.get());
  ASSERT_TRUE(d.device);
  ForBothWidths([&] {
    // Nearly every quad was a span (a few land on whole pixels as copies).
    EXPECT_GT(CheckRandomBatches(d, 62, false), 60u * 12u * 9u / 10u);
  });
}

// A scaled picture drawn again at the same size and colour takes the rows kept from the last time
// it was drawn; one that differs in anything those rows depend on (its colour, its blending, its
// part of the texture, its drawn columns, the texture's texels) must be drawn from its own.
TEST(QuadSpan, KeptRowsServeOnlyTheSamePicture) {
  auto target = CTarget::CreateOffscreen(kWidth, kHeight);
  ASSERT_TRUE(target);
  Device d(target.get());
  ASSERT_TRUE(d.device);
  // A texture of its own, written again halfway.
  auto texture = d.Surface(kSide, kSide, [](int x, int y) { return Texel(kTranslucent, x, y); });
  ASSERT_TRUE(texture);
  const auto rewrite = [&] {
    LockedRect rect;
    ASSERT_EQ(kOk, texture->Lock(0, LockMode::WriteOnly, rect));
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        static_cast<std::uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] = Texel(kBinary, x + 3, y + 5);
    ASSERT_EQ(kOk, texture->Unlock(0));
  };
  struct Step {
    const char* name;
    bool rewrite;  // the texture's texels are written anew first
    Blend blend;
    std::uint32_t colour;
    float x, y;
    int l, t;       // the texture from (l, t) to its far corner
    float w, h;     // in pixels
  };
  const float s = static_cast<float>(kSide);
  const float side = 0.86f * s;  // 20.64: 20 pixels from a corner on half a pixel
  const Step steps[] = {
      {"a shadow at 0.86", false, Blend::Normal, 0x78000000u, 41.9f, 33.45f, 0, 0, side, side},
      {"the same again", false, Blend::Normal, 0x78000000u, 41.9f, 33.45f, 0, 0, side, side},
      {"the same, moved by whole pixels", false, Blend::Normal, 0x78000000u, 11.9f, 3.45f, 0, 0, side, side},
      {"another colour", false, Blend::Normal, 0x78102030u, 41.9f, 33.45f, 0, 0, side, side},
      {"added", false, Blend::Additive, 0x78102030u, 41.9f, 33.45f, 0, 0, side, side},
      {"normal again", false, Blend::Normal, 0x78102030u, 41.9f, 33.45f, 0, 0, side, side},
      {"another first column", false, Blend::Normal, 0x78102030u, 41.9f, 33.45f, 2, 0, side, side},
      {"another first row", false, Blend::Normal, 0x78102030u, 41.9f, 33.45f, 0, 2, side, side},
      {"taller", false, Blend::Normal, 0x78102030u, 41.9f, 33.45f, 0, 0, side, side + 3.0f},
      // Twenty pixels each, fourteen of them drawn: the last fourteen, then the first.
      {"six columns past the target's left edge", false, Blend::Normal, 0x78102030u, -6.5f, 33.45f, 0, 0, side, side},
      {"six columns past its right edge", false, Blend::Normal, 0x78102030u, kWidth - 14.5f, 33.45f, 0, 0, side,
       side},
      {"another scale", false, Blend::Normal, 0x78102030u, 41.9f, 33.45f, 0, 0, 0.8f * s, 0.8f * s},
      {"the texels written anew", true, Blend::Normal, 0x78102030u, 41.9f, 33.45f, 0, 0, 0.8f * s, 0.8f * s},
      {"grown, kept", false, Blend::Normal, 0xC0FFFFFFu, 20.3f, 10.6f, 0, 0, 1.6f * s, 1.6f * s},
      {"grown, taken again", false, Blend::Normal, 0xC0FFFFFFu, 20.3f, 10.6f, 0, 0, 1.6f * s, 1.6f * s},
  };
  ForBothWidths([&] {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      if (step.rewrite) rewrite();
      const auto quad = Device::Quad(step.x, step.y, step.w, step.h, step.colour, static_cast<float>(step.l) / s,
                                     static_cast<float>(step.t) / s, 1.0f, 1.0f);
      std::uint64_t asSpans = 0, asTriangles = 0;
      const auto spans = d.Frame(texture.get(), step.blend, quad, true, asSpans);
      const auto triangles = d.Frame(texture.get(), step.blend, quad, false, asTriangles);
      EXPECT_EQ(1u, asSpans);
      std::string first;
      EXPECT_EQ(0, Differing(spans, triangles, first)) << first;
    }
  });
  texture.reset();
}

// Quads turned by any angle, drawn as the rasteriser's triangles in the span batch: their texels
// change along a row both across and down the texture, over rows of every length.
TEST(QuadSpan, TurnedQuadsAreTheRasterisersFrames) {
  auto target = CTarget::CreateOffscreen(kWidth, kHeight);
  ASSERT_TRUE(target);
  Device d(target.get());
  ASSERT_TRUE(d.device);
  ForBothWidths([&] {
    const std::uint64_t before = d.device->GetTriangleSpanCount();
    CheckRandomBatches(d, 77, true);
    // Nearly all of the 1,440 triangles went through the span batch.
    EXPECT_GT(d.device->GetTriangleSpanCount() - before, 60u * 24u * 9u / 10u);
  });
}

}  // namespace
