// Textured triangles of one colour that are not upright quads (turned pictures, single triangles)
// are drawn on the software device row by row, straight into the target's pixels. Each case here is
// drawn twice over the same busy background, once that way and once through SDL's rasteriser, and
// the two frames must be the same bit for bit (the alpha of a target that keeps alpha too), on a
// memory target with alpha and on a window whose pixels have none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

using wz::test::Hash;

// The test pictures: 24 x 24 of each kind of alpha, one of odd size and one of a single texel.
enum Texels { kOpaque, kBinary, kTranslucent, kOdd, kSingle, kTextureCount };
const int kTextureWidth[kTextureCount] = {24, 24, 24, 7, 1};
const int kTextureHeight[kTextureCount] = {24, 24, 24, 5, 1};

std::uint32_t Texel(Texels kind, int x, int y) {
  const std::uint32_t h = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 11u);
  switch (kind) {
    case kOpaque:
      return 0xFF000000u | (h & 0xFFFFFFu);
    case kBinary:
      return (h & 0xFFFFFFu) | ((h >> 24) % 3 == 0 ? 0u : 0xFF000000u);
    case kTranslucent:
    case kOdd:
      // Every alpha, with 0 and 255 among them as on the edge of a picture.
      return h % 5 == 0 ? (h & 0xFFFFFFu) : (h % 5 == 1 ? 0xFF000000u | h : h);
    case kSingle:
    case kTextureCount:
      break;
  }
  return 0xB0C08040u;
}

struct Device {
  explicit Device(CTarget* target) {
    if (CDisplay::Create(display) != kOk || display->SetCooperativeLevel(target, false) != kOk) return;
    int w = 0, h = 0;
    target->GetClientSize(w, h);
    if (display->CreateBackBuffer(w, h, backBuffer) != kOk || display->CreateDevice(*backBuffer, device) != kOk)
      return;
    for (int kind = 0; kind < kTextureCount; ++kind)
      textures[kind] = Surface(kTextureWidth[kind], kTextureHeight[kind],
                               [kind](int x, int y) { return Texel(static_cast<Texels>(kind), x, y); });
    background = Surface(kWidth, kHeight, [](int x, int y) {
      return Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 5u);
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
      for (int x = 0; x < w; ++x) static_cast<std::uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] = texel(x, y);
    s->Unlock(0);
    return s;
  }

  // The background drawn by the rasteriser over a clear of alpha 0, then `triangles` with the fast
  // paths on or off; `rows` receives the number of triangles drawn row by row.
  std::vector<std::uint32_t> Frame(CDeviceSurface* texture, Blend blend, const std::vector<ScreenVertex>& triangles,
                                   bool on, std::uint64_t& rows) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0u);
    EXPECT_EQ(kOk, device->BeginScene());
    EXPECT_EQ(kOk, device->Clear(0x00000000u));
    device->SetQuadCopies(false);
    device->SetBlend(Blend::Normal);
    device->SetTexture(background.get());
    const std::vector<ScreenVertex> back = {
        {-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 0},      {kWidth - 0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
        {-0.5f, kHeight - 0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 1}, {-0.5f, kHeight - 0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 1},
        {kWidth - 0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 1, 0},  {kWidth - 0.5f, kHeight - 0.5f, 0, 1, 0xFFFFFFFFu, 0, 1, 1}};
    EXPECT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, back.data(), 6));
    device->SetQuadCopies(on);
    device->SetBlend(blend);
    device->SetTexture(texture);
    const std::uint64_t before = device->GetTriangleSpanCount();
    EXPECT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, triangles.data(), static_cast<int>(triangles.size())));
    rows = device->GetTriangleSpanCount() - before;
    EXPECT_EQ(kOk, device->EndScene());
    EXPECT_EQ(kOk, device->ReadBack(0, 0, kWidth, kHeight, pixels.data(), kWidth * 4));
    device->SetQuadCopies(true);
    return pixels;
  }

  std::unique_ptr<CDisplay> display;
  std::unique_ptr<CBackBuffer> backBuffer;
  std::unique_ptr<CDevice> device;
  std::unique_ptr<CDeviceSurface> textures[kTextureCount];
  std::unique_ptr<CDeviceSurface> background;
};

// A picture's part (texel rectangle l, t, w, h of a texture of tw x th) as the renderer's quad,
// kx x ky pixels a texel, turned by `degrees` about its centre (cx, cy), in the renderer's layout
// (top-left, top-right, bottom-left), (bottom-left, top-right, bottom-right).
std::vector<ScreenVertex> TurnedQuad(float cx, float cy, float degrees, float kx, float ky, int l, int t, int w, int h,
                                     int tw, int th, std::uint32_t colour) {
  const float a = degrees * 3.14159265f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  const float hw = kx * static_cast<float>(w) / 2.0f, hh = ky * static_cast<float>(h) / 2.0f;
  auto corner = [&](float x, float y, int u, int v) {
    return ScreenVertex{cx + x * c - y * s, cy + x * s + y * c, 0, 1, colour, 0,
                        static_cast<float>(u) / static_cast<float>(tw), static_cast<float>(v) / static_cast<float>(th)};
  };
  const ScreenVertex tl = corner(-hw, -hh, l, t), tr = corner(hw, -hh, l + w, t);
  const ScreenVertex bl = corner(-hw, hh, l, t + h), br = corner(hw, hh, l + w, t + h);
  return {tl, tr, bl, bl, tr, br};
}

// Pixels that differ between two frames, with the first one named.
int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, std::string& first) {
  return wz::test::DifferingPixels(a, b, kWidth, "rows", "rasteriser", first);
}

struct TurnedCase {
  const char* name;
  Texels texels;
  Blend blend;
  std::uint32_t colour;
  float cx, cy;     // the centre in vertex coordinates
  float degrees;
  int l, t, w, h;   // the part of the texture, in texels
  float kx, ky;     // pixels per texel
};

const TurnedCase kTurned[] = {
    {"white, a tenth of a degree", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 40.3f, 30.6f, 0.1f, 0, 0, 24, 24, 1, 1},
    {"white, 30 degrees", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 40.3f, 30.6f, 30, 0, 0, 24, 24, 1, 1},
    {"colour and alpha, 45 degrees", kTranslucent, Blend::Normal, 0x6040A0F0u, 48.5f, 36.5f, 45, 0, 0, 24, 24, 1, 1},
    {"opaque texels, white, 17 degrees", kOpaque, Blend::Normal, 0xFFFFFFFFu, 30.2f, 25.9f, 17, 0, 0, 24, 24, 1, 1},
    {"opaque texels, colour, -70 degrees", kOpaque, Blend::Normal, 0xFF80C040u, 30.2f, 25.9f, -70, 0, 0, 24, 24, 1,
     1},
    {"binary alpha, 100 degrees", kBinary, Blend::Normal, 0xFFFFFFFFu, 50.7f, 33.1f, 100, 0, 0, 24, 24, 1, 1},
    {"a quarter turn on whole pixels", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 47.5f, 35.5f, 90, 0, 0, 24, 24, 1,
     1},
    {"upside down", kTranslucent, Blend::Normal, 0xC0FFFFFFu, 47.5f, 35.5f, 180, 0, 0, 24, 24, 1, 1},
    {"three quarters, fractional", kTranslucent, Blend::Additive, 0xFFFFFFFFu, 47.2f, 35.7f, 270, 0, 0, 24, 24, 1, 1},
    {"additive white, 60 degrees", kTranslucent, Blend::Additive, 0xFFFFFFFFu, 44.1f, 31.8f, 60, 0, 0, 24, 24, 1, 1},
    {"additive colour and alpha, 120 degrees", kTranslucent, Blend::Additive, 0x90F08020u, 44.1f, 31.8f, 120, 0, 0,
     24, 24, 1, 1},
    {"additive over binary alpha, 5 degrees", kBinary, Blend::Additive, 0xC0FFFFFFu, 20.6f, 20.4f, 5, 0, 0, 24, 24,
     1, 1},
    {"alpha 0", kTranslucent, Blend::Normal, 0x00FF8040u, 40.3f, 30.6f, 33, 0, 0, 24, 24, 1, 1},
    {"alpha 1", kTranslucent, Blend::Normal, 0x01FFFFFFu, 40.3f, 30.6f, 33, 0, 0, 24, 24, 1, 1},
    {"alpha 254", kBinary, Blend::Normal, 0xFEFFFFFFu, 40.3f, 30.6f, 33, 0, 0, 24, 24, 1, 1},
    {"a shadow: black at alpha 120", kTranslucent, Blend::Normal, 0x78000000u, 41.9f, 33.45f, 12, 0, 0, 24, 24, 1, 1},
    {"part inside", kTranslucent, Blend::Normal, 0xD0FF8080u, 35.5f, 29.25f, 25, 5, 7, 11, 9, 1, 1},
    {"part at the far edges", kTranslucent, Blend::Additive, 0xFFFFFFFFu, 60.6f, 23.3f, -40, 12, 10, 12, 14, 1, 1},
    {"grown 2.5 times", kTranslucent, Blend::Normal, 0xA0FFC080u, 47.2f, 35.7f, 20, 0, 0, 24, 24, 2.5f, 2.5f},
    {"shrunk to 0.4", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 47.2f, 35.7f, 20, 0, 0, 24, 24, 0.4f, 0.4f},
    {"grown across, shrunk down", kOpaque, Blend::Additive, 0xA0F08020u, 47.2f, 35.7f, 75, 0, 0, 24, 24, 3, 0.6f},
    {"odd picture, 7 x 5 texels", kOdd, Blend::Normal, 0xF0FFFFFFu, 30.6f, 40.2f, 38, 0, 0, 7, 5, 1, 1},
    {"odd picture grown to 13 pixels across", kOdd, Blend::Additive, 0xFFFFFFFFu, 30.6f, 40.2f, 141, 0, 0, 7, 5,
     13.0f / 7.0f, 3},
    {"one texel, one pixel", kSingle, Blend::Normal, 0xFFFFFFFFu, 20.5f, 20.5f, 45, 0, 0, 1, 1, 1, 1},
    {"one texel over nine pixels", kSingle, Blend::Additive, 0xFF80FF80u, 20.3f, 20.8f, 30, 0, 0, 1, 1, 3, 3},
    {"one texel of a picture", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 60.2f, 12.7f, 10, 4, 4, 1, 1, 5, 5},
    {"past the left and top edges", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 3.5f, 2.5f, 35, 0, 0, 24, 24, 1, 1},
    {"past the right and bottom edges", kTranslucent, Blend::Additive, 0xFF40FF40u, 92.2f, 69.7f, -25, 0, 0, 24, 24,
     1, 1},
    {"over all four edges", kTranslucent, Blend::Normal, 0xE0FFFFFFu, 48.0f, 36.0f, 15, 0, 0, 24, 24, 5, 4},
    {"wholly outside", kTranslucent, Blend::Normal, 0xFFFFFFFFu, 140.5f, 10.5f, 30, 0, 0, 24, 24, 1, 1},
};

struct TriangleCase {
  const char* name;
  Texels texels;
  Blend blend;
  std::uint32_t colours[3];
  float x[3], y[3], u[3], v[3];
  std::uint64_t rows;  // drawn row by row (else by the rasteriser)
};

const TriangleCase kTriangles[] = {
    {"clockwise", kTranslucent, Blend::Normal, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {10.2f, 60.7f, 20.1f},
     {5.3f, 15.6f, 50.9f}, {0, 1, 0.2f}, {0, 0.3f, 1}, 1},
    {"anticlockwise", kTranslucent, Blend::Normal, {0x80FF8040u, 0x80FF8040u, 0x80FF8040u}, {10.2f, 20.1f, 60.7f},
     {5.3f, 50.9f, 15.6f}, {0, 0.2f, 1}, {0, 1, 0.3f}, 1},
    {"flat top and bottom edges", kOpaque, Blend::Additive, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
     {10.5f, 40.5f, 25.5f}, {10.5f, 10.5f, 40.5f}, {0, 1, 0.5f}, {0, 0, 1}, 1},
    {"upright sides on pixel edges", kTranslucent, Blend::Normal, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
     {9.5f, 9.5f, 40.5f}, {9.5f, 40.5f, 40.5f}, {0, 0, 1}, {0, 1, 1}, 1},
    {"a sliver", kBinary, Blend::Normal, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {3.1f, 90.8f, 4.2f},
     {30.2f, 33.7f, 31.1f}, {0, 1, 0}, {0, 0.5f, 1}, 1},
    {"no area", kTranslucent, Blend::Normal, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {10.5f, 20.5f, 30.5f},
     {10.5f, 20.5f, 30.5f}, {0, 0.5f, 1}, {0, 0.5f, 1}, 1},
    {"texture coordinates beyond 0 and 1 (clamped)", kTranslucent, Blend::Normal,
     {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {10.2f, 80.7f, 30.1f}, {5.3f, 15.6f, 65.9f}, {-0.5f, 1.5f, 0.2f},
     {-0.2f, 0.3f, 1.7f}, 1},
    {"all corners on one texel", kTranslucent, Blend::Additive, {0xC0FFFFFFu, 0xC0FFFFFFu, 0xC0FFFFFFu},
     {10.2f, 60.7f, 20.1f}, {5.3f, 15.6f, 50.9f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1},
    {"corners of different colours (the rasteriser's)", kTranslucent, Blend::Normal,
     {0xFFFFFFFFu, 0x80FF0000u, 0xFF00FF00u}, {10.2f, 60.7f, 20.1f}, {5.3f, 15.6f, 50.9f}, {0, 1, 0.2f},
     {0, 0.3f, 1}, 0},
};

void RunCases(CTarget* target, const char* what) {
  Device d(target);
  ASSERT_TRUE(d.device) << what;
  for (const TurnedCase& c : kTurned) {
    SCOPED_TRACE(std::string(what) + ": " + c.name);
    const auto quad = TurnedQuad(c.cx, c.cy, c.degrees, c.kx, c.ky, c.l, c.t, c.w, c.h, kTextureWidth[c.texels],
                                 kTextureHeight[c.texels], c.colour);
    std::uint64_t fast = 0, slow = 0;
    const auto rows = d.Frame(d.textures[c.texels].get(), c.blend, quad, true, fast);
    const auto rasterised = d.Frame(d.textures[c.texels].get(), c.blend, quad, false, slow);
    EXPECT_EQ(2u, fast);
    EXPECT_EQ(0u, slow);
    std::string first;
    EXPECT_EQ(0, Differing(rows, rasterised, first)) << first;
  }
  for (const TriangleCase& c : kTriangles) {
    SCOPED_TRACE(std::string(what) + ": " + c.name);
    std::vector<ScreenVertex> triangle;
    for (int k = 0; k < 3; ++k) triangle.push_back({c.x[k], c.y[k], 0, 1, c.colours[k], 0, c.u[k], c.v[k]});
    std::uint64_t fast = 0, slow = 0;
    const auto rows = d.Frame(d.textures[c.texels].get(), c.blend, triangle, true, fast);
    const auto rasterised = d.Frame(d.textures[c.texels].get(), c.blend, triangle, false, slow);
    EXPECT_EQ(c.rows, fast);
    std::string first;
    EXPECT_EQ(0, Differing(rows, rasterised, first)) << first;
  }
}

TEST(TriangleSpan, MemoryTargetWithAlpha) {
  auto target = CTarget::CreateOffscreen(kWidth, kHeight);
  ASSERT_TRUE(target);
  RunCases(target.get(), "memory");
}

TEST(TriangleSpan, WindowWithoutAlpha) {
  ASSERT_TRUE(wz::window::StartVideo());
  wz::window::WindowHandle window = wz::window::CreateMainWindow(L"triangles", false, false, kWidth, kHeight);
  ASSERT_NE(nullptr, window);
  {
    auto target = CTarget::CreateForWindow(window);
    ASSERT_TRUE(target);
    RunCases(target.get(), "window");
  }
  wz::window::DestroyWindow(window);
  wz::window::StopVideo();
}

// Seeded random triangles of any shape, size and winding, on and off the edges, with random texture
// coordinates, colours and blending, many to a batch: the batch drawn row by row is the rasteriser's
// frame.
TEST(TriangleSpan, RandomTrianglesAreTheRasterisersFrames) {
  auto target = CTarget::CreateOffscreen(kWidth, kHeight);
  ASSERT_TRUE(target);
  Device d(target.get());
  ASSERT_TRUE(d.device);
  std::mt19937 random(1105);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto fraction = [&random]() { return static_cast<float>(random() % 1000u) / 1000.0f; };
  std::uint64_t total = 0;
  for (int batch = 0; batch < 80; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    const Texels kind = static_cast<Texels>(pick(kTextureCount));
    const Blend blend = pick(2) ? Blend::Additive : Blend::Normal;
    std::vector<ScreenVertex> vertices;
    for (int k = 0; k < 10; ++k) {
      const std::uint32_t colour = pick(3) == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random());
      // Small triangles around a point most of the time, some across the whole target and beyond.
      const bool large = pick(4) == 0;
      const float cx = static_cast<float>(pick(kWidth + 20) - 10), cy = static_cast<float>(pick(kHeight + 20) - 10);
      for (int c = 0; c < 3; ++c) {
        const float x = large ? static_cast<float>(pick(kWidth + 60) - 30) + fraction()
                              : cx + static_cast<float>(pick(31) - 15) + fraction();
        const float y = large ? static_cast<float>(pick(kHeight + 60) - 30) + fraction()
                              : cy + static_cast<float>(pick(31) - 15) + fraction();
        vertices.push_back({x, y, 0, 1, colour, 0, fraction() * 1.2f - 0.1f, fraction() * 1.2f - 0.1f});
      }
    }
    std::uint64_t fast = 0, none = 0;
    const auto a = d.Frame(d.textures[kind].get(), blend, vertices, true, fast);
    const auto b = d.Frame(d.textures[kind].get(), blend, vertices, false, none);
    total += fast;
    std::string first;
    EXPECT_EQ(0, Differing(a, b, first)) << first;
  }
  // Every triangle was drawn row by row: the comparison was not between two rasterised frames.
  EXPECT_EQ(80u * 10u, total);
}

}  // namespace
