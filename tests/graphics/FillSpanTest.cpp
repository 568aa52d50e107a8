// Untextured triangles of one colour (the shades behind dialogs and bubbles, selection boxes, filled
// shapes) are filled on the software device row by row, straight into the target's pixels. Each
// case is drawn twice over the same busy background, once that way and once through SDL's
// rasteriser, and the two frames must be the same bit for bit, on a memory target with alpha and
// on a window whose pixels have none.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/video/Video.h"
#include "platform/window/Window.h"
#include "tests/graphics/FrameDifference.h"

namespace {

using namespace wz::video;

constexpr int kWidth = 96;
constexpr int kHeight = 72;

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 73856093u ^ y * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

struct Device {
  explicit Device(CTarget* target) {
    if (CDisplay::Create(display) != kOk || display->SetCooperativeLevel(target, false) != kOk) return;
    int w = 0, h = 0;
    target->GetClientSize(w, h);
    if (display->CreateBackBuffer(w, h, backBuffer) != kOk || display->CreateDevice(*backBuffer, device) != kOk)
      return;
    LockedRect rect;
    if (display->CreateSurface(kWidth, kHeight, 0, background) != kOk ||
        background->Lock(0, LockMode::WriteOnly, rect) != kOk)
      return;
    // Every value in every channel, alpha among them, with 0 and 255 in places.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        std::uint32_t h = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 5u);
        if (h % 7 == 0) h |= 0xFF000000u;
        if (h % 11 == 0) h &= 0x00FFFFFFu;
        static_cast<std::uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] = h;
      }
    background->Unlock(0);
  }
  ~Device() {
    background.reset();
    device.reset();
    backBuffer.reset();
    display.reset();
  }

  // The background copied over a clear of alpha 0, then `triangles` untextured with the fast
  // paths on or off; `rows` receives the number of triangles filled row by row.
  std::vector<std::uint32_t> Frame(Blend blend, const std::vector<ScreenVertex>& triangles, bool on,
                                   std::uint64_t& rows) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0u);
    EXPECT_EQ(kOk, device->BeginScene());
    EXPECT_EQ(kOk, device->Clear(0x00000000u));
    device->SetQuadCopies(false);
    device->SetBlend(Blend::Normal);
    device->SetTexture(background.get());
    const std::vector<ScreenVertex> back = {
        {-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 0},          {kWidth - 0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
        {-0.5f, kHeight - 0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 1}, {-0.5f, kHeight - 0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 1},
        {kWidth - 0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 1, 0},  {kWidth - 0.5f, kHeight - 0.5f, 0, 1, 0xFFFFFFFFu, 0, 1, 1}};
    // The background goes out without blending: the target takes its alpha as it is.
    device->SetBlend(Blend::Normal);
    EXPECT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, back.data(), 6));
    device->SetQuadCopies(on);
    device->SetBlend(blend);
    device->SetTexture(nullptr);
    const std::uint64_t before = device->GetFillSpanCount();
    EXPECT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, triangles.data(), static_cast<int>(triangles.size())));
    rows = device->GetFillSpanCount() - before;
    EXPECT_EQ(kOk, device->EndScene());
    EXPECT_EQ(kOk, device->ReadBack(0, 0, kWidth, kHeight, pixels.data(), kWidth * 4));
    device->SetQuadCopies(true);
    return pixels;
  }

  std::unique_ptr<CDisplay> display;
  std::unique_ptr<CBackBuffer> backBuffer;
  std::unique_ptr<CDevice> device;
  std::unique_ptr<CDeviceSurface> background;
};

// A rectangle in the renderer's vertex order: TL TR BL, BL TR BR.
std::vector<ScreenVertex> Rectangle(float l, float t, float r, float b, std::uint32_t colour) {
  const ScreenVertex tl{l, t, 0, 1, colour, 0, 0, 0}, tr{r, t, 0, 1, colour, 0, 0, 0};
  const ScreenVertex bl{l, b, 0, 1, colour, 0, 0, 0}, br{r, b, 0, 1, colour, 0, 0, 0};
  return {tl, tr, bl, bl, tr, br};
}

std::vector<ScreenVertex> Triangle(const float (&x)[3], const float (&y)[3], std::uint32_t colour) {
  std::vector<ScreenVertex> v;
  for (int k = 0; k < 3; ++k) v.push_back({x[k], y[k], 0, 1, colour, 0, 0, 0});
  return v;
}

struct FillCase {
  const char* name;
  Blend blend;
  std::vector<ScreenVertex> vertices;
  std::uint64_t rows;  // triangles filled row by row (else by the rasteriser)
};

std::vector<FillCase> Cases() {
  const float cx[3] = {10.2f, 60.7f, 20.1f}, cy[3] = {5.3f, 15.6f, 50.9f};
  const float ax[3] = {10.2f, 20.1f, 60.7f}, ay[3] = {5.3f, 50.9f, 15.6f};
  std::vector<FillCase> cases = {
      {"a shade over the whole target", Blend::Normal, Rectangle(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0x80000000u),
       2},
      {"a shade of colour, alpha 200", Blend::Normal, Rectangle(4.5f, 6.5f, 80.5f, 60.5f, 0xC8305070u), 2},
      {"opaque box on whole pixels", Blend::Normal, Rectangle(9.5f, 9.5f, 40.5f, 30.5f, 0xFF2040E0u), 2},
      {"opaque box between pixels", Blend::Normal, Rectangle(9.2f, 9.7f, 40.9f, 30.1f, 0xFF2040E0u), 2},
      {"alpha 0", Blend::Normal, Rectangle(4.5f, 6.5f, 80.5f, 60.5f, 0x00FF8040u), 2},
      {"alpha 1", Blend::Normal, Rectangle(4.5f, 6.5f, 80.5f, 60.5f, 0x01FFFFFFu), 2},
      {"alpha 127", Blend::Normal, Rectangle(4.5f, 6.5f, 80.5f, 60.5f, 0x7FFFFFFFu), 2},
      {"alpha 128", Blend::Normal, Rectangle(4.5f, 6.5f, 80.5f, 60.5f, 0x80FF00FFu), 2},
      {"alpha 254", Blend::Normal, Rectangle(4.5f, 6.5f, 80.5f, 60.5f, 0xFE123456u), 2},
      {"additive white", Blend::Additive, Rectangle(4.5f, 6.5f, 80.5f, 60.5f, 0xFFFFFFFFu), 2},
      {"additive colour at alpha 100", Blend::Additive, Rectangle(4.5f, 6.5f, 80.5f, 60.5f, 0x64C08040u), 2},
      {"additive at alpha 0", Blend::Additive, Rectangle(4.5f, 6.5f, 80.5f, 60.5f, 0x00FFFFFFu), 2},
      {"clockwise triangle", Blend::Normal, Triangle(cx, cy, 0x80FF8040u), 1},
      {"anticlockwise triangle", Blend::Normal, Triangle(ax, ay, 0x80FF8040u), 1},
      {"additive triangle", Blend::Additive, Triangle(cx, cy, 0xA0408020u), 1},
      {"a sliver", Blend::Normal, Triangle({3.1f, 90.8f, 4.2f}, {30.2f, 33.7f, 31.1f}, 0x90FFFFFFu), 1},
      {"no area", Blend::Normal, Triangle({10.5f, 20.5f, 30.5f}, {10.5f, 20.5f, 30.5f}, 0x90FFFFFFu), 1},
      {"past the left and top edges", Blend::Normal, Rectangle(-20.3f, -10.6f, 30.5f, 20.5f, 0x60FF0000u), 2},
      {"past the right and bottom edges", Blend::Additive, Rectangle(50.5f, 40.5f, 130.2f, 100.7f, 0x6000FF00u), 2},
      {"wholly outside", Blend::Normal, Rectangle(140.5f, 10.5f, 160.5f, 30.5f, 0x80FFFFFFu), 2},
      {"corners of different colours (the rasteriser's)", Blend::Normal,
       {{10.2f, 5.3f, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
        {60.7f, 15.6f, 0, 1, 0x80FF0000u, 0, 0, 0},
        {20.1f, 50.9f, 0, 1, 0xFF00FF00u, 0, 0, 0}},
       0},
  };
  // Two shades one over the other, and a triangle list of several boxes, in one call.
  std::vector<ScreenVertex> two = Rectangle(4.5f, 6.5f, 60.5f, 40.5f, 0x80000000u);
  const std::vector<ScreenVertex> over = Rectangle(20.5f, 20.5f, 90.5f, 70.5f, 0x40FFFFFFu);
  two.insert(two.end(), over.begin(), over.end());
  cases.push_back({"two shades in one call", Blend::Normal, two, 4});
  return cases;
}

void RunCases(CTarget* target, const char* what) {
  Device d(target);
  ASSERT_TRUE(d.device && d.background) << what;
  for (const FillCase& c : Cases()) {
    SCOPED_TRACE(std::string(what) + ": " + c.name);
    std::uint64_t fast = 0, slow = 0;
    const auto rows = d.Frame(c.blend, c.vertices, true, fast);
    const auto rasterised = d.Frame(c.blend, c.vertices, false, slow);
    EXPECT_EQ(c.rows, fast);
    EXPECT_EQ(0u, slow);
    std::string first;
    EXPECT_EQ(0, wz::test::DifferingPixels(rows, rasterised, kWidth, "rows", "rasteriser", first)) << first;
  }
}

TEST(FillSpan, MemoryTargetWithAlpha) {
  auto target = CTarget::CreateOffscreen(kWidth, kHeight);
  ASSERT_TRUE(target);
  RunCases(target.get(), "memory");
}

TEST(FillSpan, WindowWithoutAlpha) {
  ASSERT_TRUE(wz::window::StartVideo());
  wz::window::WindowHandle window = wz::window::CreateMainWindow(L"fills", false, false, kWidth, kHeight);
  ASSERT_NE(nullptr, window);
  {
    auto target = CTarget::CreateForWindow(window);
    ASSERT_TRUE(target);
    RunCases(target.get(), "window");
  }
  wz::window::DestroyWindow(window);
  wz::window::StopVideo();
}

// Seeded random fills of any shape, size, winding, colour and blending, many to a call and mixed
// with textured draws: the rows are the rasteriser's frame.
TEST(FillSpan, RandomFillsAreTheRasterisersFrames) {
  auto target = CTarget::CreateOffscreen(kWidth, kHeight);
  ASSERT_TRUE(target);
  Device d(target.get());
  ASSERT_TRUE(d.device && d.background);
  std::mt19937 random(154);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto fraction = [&random]() { return static_cast<float>(random() % 1000u) / 1000.0f; };
  std::uint64_t total = 0;
  for (int batch = 0; batch < 80; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    const Blend blend = pick(2) ? Blend::Additive : Blend::Normal;
    std::vector<ScreenVertex> vertices;
    for (int k = 0; k < 10; ++k) {
      const std::uint32_t alpha = pick(4) == 0 ? (pick(2) ? 0xFF000000u : 0u) : static_cast<std::uint32_t>(random());
      const std::uint32_t colour = (alpha & 0xFF000000u) | (static_cast<std::uint32_t>(random()) & 0xFFFFFFu);
      const bool large = pick(4) == 0;
      const float cx = static_cast<float>(pick(kWidth + 20) - 10), cy = static_cast<float>(pick(kHeight + 20) - 10);
      for (int c = 0; c < 3; ++c) {
        const float x = large ? static_cast<float>(pick(kWidth + 60) - 30) + fraction()
                              : cx + static_cast<float>(pick(31) - 15) + fraction();
        const float y = large ? static_cast<float>(pick(kHeight + 60) - 30) + fraction()
                              : cy + static_cast<float>(pick(31) - 15) + fraction();
        vertices.push_back({x, y, 0, 1, colour, 0, 0, 0});
      }
    }
    std::uint64_t fast = 0, none = 0;
    const auto a = d.Frame(blend, vertices, true, fast);
    const auto b = d.Frame(blend, vertices, false, none);
    total += fast;
    std::string first;
    EXPECT_EQ(0, wz::test::DifferingPixels(a, b, kWidth, "rows", "rasteriser", first)) << first;
  }
  // Every triangle was filled row by row: the comparison was not between two rasterised frames.
  EXPECT_EQ(80u * 10u, total);
}

}  // namespace
