// Surfaces: pixel formats and their quantisation, mip levels, buffers, copies, on-demand restore
// and creation while the device is rebuilt.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/graphics/RenderFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Bounded.h"

namespace {

using wz::graphics::CRenderer;
using wz::graphics::CSurface;
using wz::test::RendererTest;

// Writes one pixel through a device surface of the format and reads it back.
std::uint32_t RoundTrip(CRenderer& renderer, int format, std::uint32_t argb) {
  // The pixel goes from the buffer to the device with Upload and back with LoadBuffer, so the
  // result shows what survives storage in the format. A 1x1 surface makes index 0 the only pixel.
  CSurface s(1, 1, format);
  EXPECT_TRUE(renderer.CreateSurface(s, false));
  s.CreateBuffer();
  s.GetBuffer()[0] = argb;
  s.Upload();
  // Overwrites the buffer after the upload, so that a LoadBuffer that did nothing would return
  // this marker and not the value just written.
  s.GetBuffer()[0] = 0x12345678u;
  s.LoadBuffer();
  return s.GetBuffer()[0];
}

TEST_F(RendererTest, PixelFormatsQuantiseWritesAndReadBacks) {
  struct Case {
    int format;
    std::uint32_t written;
    std::uint32_t read;
  };
  // Reading back keeps the high bits of each channel and leaves the dropped low bits zero. In
  // R5G6B5, 0x123456 loses 3, 2 and 3 bits: 0x12 becomes 0x10, 0x34 stays and 0x56 becomes 0x50.
  // In 0x070307 the bits set are just those dropped, so it becomes black.
  const Case cases[] = {
      {CSurface::PF_R5G6B5, 0xFFFFFFFFu, 0xFFF8FCF8u},
      {CSurface::PF_R5G6B5, 0x00123456u, 0xFF103450u},  // no alpha: opaque
      {CSurface::PF_R5G6B5, 0xFF070307u, 0xFF000000u},
      {CSurface::PF_A1R5G5B5, 0xFFFFFFFFu, 0xFFF8F8F8u},
      {CSurface::PF_A1R5G5B5, 0x01FFFFFFu, 0xFFF8F8F8u},  // alpha 1 is opaque
      {CSurface::PF_A1R5G5B5, 0x00FFFFFFu, 0x00F8F8F8u},  // alpha 0 is transparent
      {CSurface::PF_A4R4G4B4, 0xFFFFFFFFu, 0xF0F0F0F0u},
      {CSurface::PF_A4R4G4B4, 0x8F1F2F3Fu, 0x80102030u},
      {CSurface::PF_A8R8G8B8, 0x80123456u, 0x80123456u},
      {CSurface::PF_X8R8G8B8, 0x00123456u, 0xFF123456u},  // the device keeps it opaque
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.read, RoundTrip(*renderer, c.format, c.written))
        << "format " << c.format << " written " << std::hex << c.written;
  // Quantize works without a device and has to agree with the real round trip on the same table; a
  // change to one conversion needs the other changed too.
  for (const Case& c : cases) EXPECT_EQ(c.read, CSurface::Quantize(c.format, c.written));
}

TEST_F(RendererTest, SixteenBitWhiteShowsWhite) {
  auto s = MakeSurface(4, 4, CSurface::PF_R5G6B5, [](int, int) { return 0xFFFFFFFFu; });
  auto t = MakeSurface(4, 4, CSurface::PF_A4R4G4B4, [](int, int) { return 0xFF808080u; });
  wz::graphics::CTexture ts(s.get());
  wz::graphics::CTexture tt(t.get());
  Frame([&] {
    renderer->RenderTexture(&ts, 0.0f, 0.0f, wz::graphics::Color());
    renderer->RenderTexture(&tt, 10.0f, 0.0f, wz::graphics::Color());
  });
  // Read back, this white is 0xF8FCF8, but drawing widens the channels to the full range, so the
  // screen shows pure white.
  EXPECT_EQ(0xFFFFFFu, At(1, 1));
  EXPECT_EQ(0x888888u, At(11, 1));  // 0x8 widened to 0x88
}

// The levels depend on size, flag and renderer switch together: 32x32 gets 4, while 16x16, the
// non-square 256x128 and 48x48, which is no power of two, get none.
TEST_F(RendererTest, MipLevelsOnlyForLargeSquarePowersOfTwo) {
  struct Case {
    int w, h, flags;
    bool disabled;
    int levels;
  };
  const Case cases[] = {
      {256, 256, CSurface::FlagMipMaps, false, 4}, {256, 128, CSurface::FlagMipMaps, false, 0},
      {16, 16, CSurface::FlagMipMaps, false, 0},   {48, 48, CSurface::FlagMipMaps, false, 0},
      {32, 32, CSurface::FlagMipMaps, false, 4},   {256, 256, 0, false, 0},
      {256, 256, CSurface::FlagMipMaps, true, 0},
  };
  for (const Case& c : cases) {
    // Set before CreateSurface, because the levels are made with the device surface.
    renderer->SetMipMapsDisabled(c.disabled);
    CSurface s(c.w, c.h, CSurface::PF_A8R8G8B8, c.flags);
    ASSERT_TRUE(renderer->CreateSurface(s, false));
    EXPECT_EQ(c.levels, s.GetMipLevelCount()) << c.w << "x" << c.h;
    // The surface's own count must match the device's, or callers would lock levels that do not
    // exist.
    EXPECT_EQ(c.levels, s.GetDeviceSurface()->GetMipLevelCount());
  }
  renderer->SetMipMapsDisabled(false);
}

// Reads pixel (x, y) of a mip level of the surface's device surface.
std::uint32_t LevelPixel(CSurface& s, int level, int x, int y) {
  wz::video::LockedRect locked;
  EXPECT_EQ(wz::video::kOk, s.GetDeviceSurface()->Lock(level, wz::video::LockMode::ReadOnly, locked));
  // The pitch is in bytes and may exceed the width times 4, so the row offset is added to a byte
  // pointer before the cast to pixels.
  const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const unsigned char*>(locked.bits) +
                                                           static_cast<std::size_t>(y) * locked.pitch);
  // Copied out before Unlock, since the locked pointer may not be used afterwards.
  const std::uint32_t p = row[x];
  s.GetDeviceSurface()->Unlock(level);
  return p;
}

TEST_F(RendererTest, MipLevelsAverageFourPixelsPerChannel) {
  // A 2x2 checker of 0x10203040 and 0x30405060 (alpha too): every level averages to their mean.
  auto s = MakeSurface(64, 64, CSurface::PF_A8R8G8B8,
                       [](int x, int y) { return ((x + y) & 1) ? 0x10203040u : 0x30405060u; },
                       CSurface::FlagMipMaps);
  ASSERT_EQ(4, s->GetMipLevelCount());
  // Each 2x2 block holds two pixels of each colour, so alpha gives (0x10 + 0x30) / 2 = 0x20, and
  // likewise 0x30, 0x40 and 0x50. Level 1 is then uniform and the further levels keep the value.
  for (int level = 1; level <= 4; ++level) EXPECT_EQ(0x20304050u, LevelPixel(*s, level, 0, 0)) << level;
  // Rounding down: 0, 1, 1, 1 average to 0.
  auto r = MakeSurface(32, 32, CSurface::PF_A8R8G8B8,
                       [](int x, int y) { return (x % 2 == 0 && y % 2 == 0) ? 0u : 0x01010101u; },
                       CSurface::FlagMipMaps);
  // The channel sum is 3, and 3 / 4 truncates to 0; rounding to nearest would give 1.
  EXPECT_EQ(0u, LevelPixel(*r, 1, 3, 3));
}

TEST_F(RendererTest, MipLevelsOfSurfacesAboveTheOldScratchSize) {
  // 2048 pixels wide: the first level's rows are 1024 pixels long.
  auto s = MakeSurface(2048, 2048, CSurface::PF_A8R8G8B8,
                       [](int x, int y) { return x >= 1024 && y >= 1024 ? 0xFFFFFFFFu : 0xFF000000u; },
                       CSurface::FlagMipMaps);
  ASSERT_EQ(4, s->GetMipLevelCount());
  // Level 1 pixel 511 covers source pixels 1022 and 1023, the last ones before the white quadrant
  // starts at 1024.
  EXPECT_EQ(0xFF000000u, LevelPixel(*s, 1, 511, 511));
  EXPECT_EQ(0xFFFFFFFFu, LevelPixel(*s, 1, 1000, 1000));
  // Level 4 is 128 pixels wide, so pixel 127 covers source pixels 2032 to 2047.
  EXPECT_EQ(0xFFFFFFFFu, LevelPixel(*s, 4, 127, 127));
  EXPECT_EQ(0xFF000000u, LevelPixel(*s, 4, 0, 127));
}

TEST(SurfaceBuffer, HugeOrNegativeSizesAreRefused) {
  wz::test::LogCapture log;
  // At 4 bytes a pixel this is 2^32 bytes, which wraps to 0 in a 32-bit size.
  CSurface huge(32768, 32768, CSurface::PF_A8R8G8B8);  // 2^30 pixels
  huge.CreateBuffer();
  EXPECT_EQ(nullptr, huge.GetBuffer());
  CSurface negative(-4, 4, CSurface::PF_A8R8G8B8);
  negative.CreateBuffer();
  EXPECT_EQ(nullptr, negative.GetBuffer());
  CSurface fine(3, 2, CSurface::PF_A8R8G8B8);
  fine.CreateBuffer();
  ASSERT_NE(nullptr, fine.GetBuffer());
  // Index 5 is the last of the 3 x 2 pixels, so a new buffer is zeroed to its end.
  EXPECT_EQ(0u, fine.GetBuffer()[5]);
  EXPECT_TRUE(log.ContainsText(L"32768 x 32768 pixels refused"));
}

TEST_F(RendererTest, CopyingASurfaceWithoutBufferReadsTheDevice) {
  auto source = MakeSurface(4, 4, CSurface::PF_A4R4G4B4, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0x80808080u; });
  // From here the pixels exist only on the device, already reduced to 4 bits a channel.
  source->DropBuffer();
  CSurface copy;
  ASSERT_TRUE(renderer->CreateSurfaceCopy(*source, copy));
  // Making the copy must not bring back the source's buffer as a side effect.
  EXPECT_EQ(nullptr, source->GetBuffer());
  ASSERT_NE(nullptr, copy.GetBuffer());
  EXPECT_TRUE(copy.IsValid());
  EXPECT_EQ(CSurface::PF_A4R4G4B4, copy.GetFormat());
  // 0xFFFF0000 was written; the cleared low nibbles show that the pixels came from the device.
  // 0x80808080 has none to lose and comes back unchanged.
  EXPECT_EQ(0xF0F00000u, copy.GetBuffer()[0]);
  EXPECT_EQ(0x80808080u, copy.GetBuffer()[3]);

  CSurface empty(0, 0, CSurface::PF_A8R8G8B8);
  CSurface target;
  EXPECT_FALSE(renderer->CreateSurfaceCopy(empty, target));
}

TEST_F(RendererTest, AnInvalidatedSurfaceIsRestoredWhenDrawn) {
  auto s = MakeSurface(4, 4, CSurface::PF_A8R8G8B8, [](int, int) { return 0xFF00FF00u; });
  s->Invalidate();
  EXPECT_FALSE(s->IsValid());
  EXPECT_EQ(CSurface::FlagRestorable | CSurface::FlagInvalidated, s->GetFlags());
  wz::graphics::CTexture t(s.get());
  Frame([&] { renderer->RenderTexture(&t, 0.0f, 0.0f, wz::graphics::Color()); });
  // Drawing asks the host for the pixels, exactly once, and a successful restore clears the
  // invalidated flag while the surface stays restorable.
  EXPECT_EQ(1, host.restoredOne);
  EXPECT_EQ(CSurface::FlagRestorable, s->GetFlags());
  EXPECT_EQ(0x00FF00u, At(2, 2));
}

TEST_F(RendererTest, SurfaceCreationWaitsForTheRebuiltDevice) {
  wz::test::LogCapture log;
  renderer->ReleaseDDraw(false);
  // Atomic because this thread polls it while the loader runs. The plain `created` is read only
  // after Join.
  std::atomic<bool> done{false};
  bool created = false;
  CSurface s(8, 8, CSurface::PF_A8R8G8B8);
  wz::test::BoundedThread loader("the surface's creation after the rebuild", [&] {
    created = renderer->CreateSurface(s, true);
    done = true;
  });
  // The creation says it waits for the device (or, were it not to wait, ends).
  ASSERT_TRUE(wz::test::PollUntil([&] { return done.load() || log.ContainsText(L"Waiting for restore device."); },
                                  "the surface's creation to wait for the rebuilt device"));
  // The poll also ends when the creation returns early, so this check tells waiting from
  // finishing.
  EXPECT_FALSE(done.load());
  // Rebuilding the device here lets the waiting loader go on; joining before this call would block
  // on a creation that cannot finish.
  ASSERT_TRUE(renderer->InitDDraw(false));
  loader.Join();
  EXPECT_TRUE(created);
  EXPECT_TRUE(s.IsValid());
  EXPECT_TRUE(log.Contains(L"graphics", 0, L"Waiting for restore device."));
}

TEST_F(RendererTest, SurfaceCreationStopsWaitingOnceShutDown) {
  renderer->ReleaseDDraw(false);
  CSurface s(8, 8, CSurface::PF_A8R8G8B8);
  EXPECT_FALSE(renderer->CreateSurface(s, false));  // nothing to wait for without `wait`
  std::atomic<bool> done{false};
  wz::test::BoundedThread loader("the surface's creation after the shutdown", [&] {
    renderer->CreateSurface(s, true);
    done = true;
  });
  // The loader may or may not have begun to wait by now; the creation has to give up either way.
  host.shutDown = true;
  loader.Join();  // returns instead of waiting forever
  EXPECT_TRUE(done.load());
  // Giving up must leave the surface without a device surface, not half created.
  EXPECT_FALSE(s.IsValid());
}

}  // namespace
