// The display device on a memory target: draw, read back, compare pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/Video.h"

namespace {

using namespace wz::video;

// Draws through the display device into a 64 x 32 memory target and compares the pixels that
// ReadBack returns. SetUp builds target, display, back buffer and device in that order, since each
// step needs the one before it, then opens a scene and clears to opaque black, so a pixel that no
// draw touched reads 0. The two plain tests at the end use no device: they check result names and
// texts, and a display that was never given a target.
class VideoLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    target = CTarget::CreateOffscreen(64, 32);
    ASSERT_TRUE(target);
    ASSERT_EQ(kOk, CDisplay::Create(display));
    ASSERT_EQ(kOk, display->SetCooperativeLevel(target.get(), false));
    ASSERT_EQ(kOk, display->CreateBackBuffer(64, 32, backBuffer));
    ASSERT_EQ(kOk, display->CreateDevice(*backBuffer, device));
    ASSERT_EQ(kOk, device->BeginScene());
    ASSERT_EQ(kOk, device->Clear(0xFF000000u));
  }
  void TearDown() override {
    // Released in reverse order of creation; the target, which the display got as a raw pointer,
    // is still alive as a member at this point. A test may have reset these pointers itself, and a
    // second reset() does nothing.
    device.reset();
    backBuffer.reset();
    display.reset();
  }
  std::uint32_t Pixel(int x, int y) {
    std::uint32_t p = 0;
    // ASSERT macros need a function returning void, so a failed read is only recorded here and the
    // test goes on with whatever is in p, 0 at the start.
    EXPECT_EQ(kOk, device->ReadBack(x, y, 1, 1, &p, 4));
    // The alpha byte is masked off, so expected values are written as 0xRRGGBB.
    return p & 0xFFFFFFu;
  }
  // A rectangle of two triangles with pixel centres on whole coordinates.
  static std::vector<ScreenVertex> Quad(float x0, float y0, float x1, float y1, std::uint32_t c, float l = 0,
                                        float t = 0, float r = 1, float b = 1) {
    // The triangles are top left, top right, bottom left and bottom left, top right, bottom right:
    // they share one diagonal and turn the same way.
    return {{x0, y0, 0, 1, c, 0, l, t}, {x1, y0, 0, 1, c, 0, r, t}, {x0, y1, 0, 1, c, 0, l, b},
            {x0, y1, 0, 1, c, 0, l, b}, {x1, y0, 0, 1, c, 0, r, t}, {x1, y1, 0, 1, c, 0, r, b}};
  }
  std::unique_ptr<CTarget> target;
  std::unique_ptr<CDisplay> display;
  std::unique_ptr<CBackBuffer> backBuffer;
  std::unique_ptr<CDevice> device;
};

TEST_F(VideoLayer, TriangleCoverageFollowsPixelCentres) {
  // Pixels 2..5 have their centres at 2..5; the edges at -0.5 cover exactly them.
  auto q = Quad(1.5f, 1.5f, 5.5f, 3.5f, 0xFFFFFFFFu);
  ASSERT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, q.data(), 6));
  // The scan is wider than the quad, so one row or column too many also fails: x = 1 and x = 6
  // must stay black.
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 6; ++y) {
      const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 3;
      EXPECT_EQ(inside ? 0xFFFFFFu : 0u, Pixel(x, y)) << x << "," << y;
    }
}

TEST_F(VideoLayer, BlendModes) {
  // Worked values: 0x80 at alpha 0x80 over black gives 128 * 128 / 255, about 0x40. Additive 0x20
  // at alpha 0x80 adds 0x10, so 0x204060 becomes 0x305070. In the last row 0xF0 + 0x20 passes 255
  // and must stop at 0xFF.
  struct Case {
    Blend blend;
    std::uint32_t background;
    std::uint32_t colour;
    std::uint32_t expected;
  };
  // Normal: src*a + dst*(1-a); additive: src*a + dst.
  const Case cases[] = {
      {Blend::Normal, 0xFF000000u, 0x80808080u, 0x404040u},
      {Blend::Normal, 0xFF000000u, 0x00FFFFFFu, 0x000000u},
      {Blend::Normal, 0xFF204060u, 0xFFFF0000u, 0xFF0000u},
      {Blend::Additive, 0xFF204060u, 0xFF101010u, 0x305070u},
      {Blend::Additive, 0xFF204060u, 0x80202020u, 0x305070u},
      {Blend::Additive, 0xFFF0F0F0u, 0xFF202020u, 0xFFFFFFu},
  };
  for (const Case& c : cases) {
    // The cases draw to the same pixels, so each needs its own background first.
    ASSERT_EQ(kOk, device->Clear(c.background));
    device->SetBlend(c.blend);
    auto q = Quad(-0.5f, -0.5f, 3.5f, 3.5f, c.colour);
    ASSERT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, q.data(), 6));
    const std::uint32_t p = Pixel(1, 1);
    // Red, green and blue are compared one by one with a tolerance of 1, because the alpha product
    // may round either way; a difference in the whole word would mix the channels.
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(static_cast<int>((c.expected >> shift) & 0xFF), static_cast<int>((p >> shift) & 0xFF), 1)
          << std::hex << c.colour << " over " << c.background << " gives " << p;
  }
}

TEST_F(VideoLayer, RectanglesInOneCallAllBlend) {
  // Two rectangles split along the other diagonal, drawn additively in one call.
  auto rect = [](std::uint32_t c) {
    return std::vector<ScreenVertex>{{-0.5f, -0.5f, 0, 1, c, 0, 0, 0}, {7.5f, -0.5f, 0, 1, c, 0, 0, 0},
                                     {7.5f, 1.5f, 0, 1, c, 0, 0, 0},   {-0.5f, -0.5f, 0, 1, c, 0, 0, 0},
                                     {7.5f, 1.5f, 0, 1, c, 0, 0, 0},   {-0.5f, 1.5f, 0, 1, c, 0, 0, 0}};
  };
  auto v = rect(0xFF404040u);
  const auto second = rect(0xFF402010u);
  v.insert(v.end(), second.begin(), second.end());
  device->SetBlend(Blend::Additive);
  ASSERT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, v.data(), 12));
  // 0x40 + 0x40, 0x40 + 0x20 and 0x40 + 0x10 give 0x806050, so a rectangle that replaced the other
  // instead of adding to it would show. Row 1 crosses the diagonal between x = 5 and x = 6 and so
  // tests both triangles of each rectangle.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(0x806050u, Pixel(x, 1)) << x;
  EXPECT_EQ(0u, Pixel(8, 1));
}

TEST_F(VideoLayer, TextureIsModulatedByVertexColourAndClamped) {
  std::unique_ptr<CDeviceSurface> surface;
  ASSERT_EQ(kOk, display->CreateSurface(2, 1, 0, surface));
  LockedRect locked;
  ASSERT_EQ(kOk, surface->Lock(0, LockMode::WriteOnly, locked));
  auto* px = static_cast<std::uint32_t*>(locked.bits);
  px[0] = 0xFFFF0000u;  // red
  px[1] = 0xFF00FF00u;  // green
  ASSERT_EQ(kOk, surface->Unlock(0));
  device->SetTexture(surface.get());
  // Without filtering a pixel takes one texel: x = 1 samples at 1.5 / 8, in the red half, and x =
  // 6 at 6.5 / 8, in the green half.
  device->SetLinearFilter(false);
  // Left half red, right half green, each modulated by half-grey white.
  auto q = Quad(-0.5f, -0.5f, 7.5f, 1.5f, 0xFF808080u);
  ASSERT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, q.data(), 6));
  EXPECT_NEAR(0x80, static_cast<int>(Pixel(1, 0) >> 16), 1);
  EXPECT_EQ(0u, Pixel(1, 0) & 0xFFFF);
  EXPECT_NEAR(0x80, static_cast<int>((Pixel(6, 1) >> 8) & 0xFF), 1);
  EXPECT_EQ(0u, Pixel(6, 1) & 0xFF00FF);

  // A rewrite reaches the device at the next draw.
  ASSERT_EQ(kOk, surface->Lock(0, LockMode::WriteOnly, locked));
  static_cast<std::uint32_t*>(locked.bits)[0] = 0xFF0000FFu;
  ASSERT_EQ(kOk, surface->Unlock(0));
  ASSERT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, q.data(), 6));
  // Blue was 0 here after the first draw, so about 0x80 proves that the new texel was used.
  EXPECT_NEAR(0x80, static_cast<int>(Pixel(1, 0) & 0xFF), 1);
  // The surface is a local of the test body and dies before TearDown resets the device, so it is
  // unset while it still exists.
  device->SetTexture(nullptr);
}

TEST_F(VideoLayer, LinesTakeTheFirstVertexColour) {
  const ScreenVertex line[2] = {{2, 5, 0, 1, 0xFF00FF00u, 0, 0, 0}, {20, 5, 0, 1, 0xFFFF0000u, 0, 0, 0}};
  ASSERT_EQ(kOk, device->DrawPrimitive(Primitive::LineList, line, 2));
  // Interpolation would give a mix near 0x718E00 at x = 10, eight eighteenths of the way along;
  // pure green shows that the first vertex decides alone.
  EXPECT_EQ(0x00FF00u, Pixel(10, 5));
  EXPECT_EQ(0u, Pixel(10, 4));
  EXPECT_EQ(0u, Pixel(10, 6));
  EXPECT_EQ(0u, Pixel(1, 5));
}

TEST_F(VideoLayer, SurfaceLevelsLockAndDisappearWithTheDisplay) {
  std::unique_ptr<CDeviceSurface> surface;
  ASSERT_EQ(kOk, display->CreateSurface(64, 64, 4, surface));
  // The count leaves out the base level: with 4, levels 0 to 4 can be locked and level 5 is not
  // found.
  EXPECT_EQ(4, surface->GetMipLevelCount());
  LockedRect locked;
  ASSERT_EQ(kOk, surface->Lock(4, LockMode::WriteOnly, locked));
  // 64 >> 4 is 4 pixels, at 4 bytes each.
  EXPECT_EQ(16, locked.pitch);  // 4 x 4 pixels
  EXPECT_NE(kOk, surface->Lock(4, LockMode::WriteOnly, locked));  // already locked
  EXPECT_EQ(kOk, surface->Unlock(4));
  EXPECT_EQ(kErrNotLocked, surface->Unlock(4));
  EXPECT_EQ(kErrNotFound, surface->Lock(5, LockMode::ReadOnly, locked));
  EXPECT_EQ(kErrInvalidParams, display->CreateSurface(0, 4, 0, surface));

  ASSERT_EQ(kOk, display->CreateSurface(4, 4, 0, surface));
  // The surface object deliberately outlives the display that made it; its Lock must then report
  // the loss.
  device.reset();
  backBuffer.reset();
  display.reset();
  EXPECT_EQ(kErrSurfaceLost, surface->Lock(0, LockMode::ReadOnly, locked));
}

TEST_F(VideoLayer, ReadBackRefusesRectanglesOutsideTheBackBuffer) {
  std::vector<std::uint32_t> px(64 * 32);
  EXPECT_EQ(kOk, device->ReadBack(0, 0, 64, 32, px.data(), 64 * 4));
  // One column too far: 1 + 64 is 65 on a buffer 64 wide.
  EXPECT_EQ(kErrInvalidParams, device->ReadBack(1, 0, 64, 32, px.data(), 64 * 4));
  EXPECT_EQ(kErrInvalidParams, device->ReadBack(0, 0, 0, 32, px.data(), 64 * 4));
  EXPECT_EQ(kErrInvalidParams, device->ReadBack(0, -1, 4, 4, px.data(), 64 * 4));
  // The pitch of 8 bytes is shorter than a row of 4 pixels, which takes 16.
  EXPECT_EQ(kErrInvalidParams, device->ReadBack(0, 0, 4, 4, px.data(), 8));
}

TEST(VideoResults, NamesAndTexts) {
  EXPECT_EQ(L"VIDEO_E_NOTFOUND", GetResultName(kErrNotFound));
  EXPECT_EQ(L"VIDEO_OK", GetResultName(kOk));
  EXPECT_EQ(L"8000ffff", GetResultName(static_cast<Result>(0x8000FFFFu)));
  // Codes without a name come out as hexadecimal without padding or prefix: 123 is 7b. The text
  // form adds the 0x.
  EXPECT_EQ(L"7b", GetResultName(123));
  EXPECT_EQ(L"Unrecognized error: 0x8000ffff", GetResultText(static_cast<Result>(0x8000FFFFu)));
  EXPECT_EQ(L"out of memory", GetResultText(kErrOutOfMemory));
}

TEST(VideoDisplay, ModesAreListedWithStorageBits) {
  std::unique_ptr<CDisplay> display;
  ASSERT_EQ(kOk, CDisplay::Create(display));
  std::vector<DisplayMode> modes;
  ASSERT_EQ(kOk, display->EnumDisplayModes(modes));
  // An empty list passes too; the checks apply to whatever modes the machine reports.
  for (const DisplayMode& m : modes) {
    EXPECT_GT(m.width, 0u);
    EXPECT_EQ(0u, m.bitsPerPixel % 8);
  }
  // Without a target nothing can be shown.
  EXPECT_EQ(kErrNotBound, display->TestCooperativeLevel());
  std::unique_ptr<CBackBuffer> bb;
  EXPECT_EQ(kErrNotBound, display->CreateBackBuffer(10, 10, bb));
}

}  // namespace
