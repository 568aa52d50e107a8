// The renderer's device, display modes, letterboxing, frame and screen grab.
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
using wz::misc::Rect;
using wz::test::RendererTest;
using wz::test::TestHost;

TEST(RendererLetterbox, ScaleAndOffsetFollowTheWindowAspect) {
  struct Case {
    int windowW, windowH, sourceW, sourceH;
    float scaleX, scaleY, offsetX, offsetY;
  };
  // In the first row the height limits the scale to 768 / 768 = 1, and 1280 - 1024 = 256 spare
  // columns make two bars of 128. In the second the height comes to 767, so (1024 - 767) / 2 =
  // 128.5. In the third the aspects are 1.3342 and 1.3333, close enough that each axis simply gets
  // its own scale.
  const Case cases[] = {
      {1280, 768, 1024, 768, 1.0f, 1.0f, 128.0f, 0.0f},              // wider: bars left and right
      {1024, 1024, 1024, 768, 1.0f, 767.0f / 768.0f, 0.0f, 128.5f},  // taller: truncated height
      {2048, 1535, 1024, 768, 2.0f, 1535.0f / 768.0f, 0.0f, 0.0f},   // aspect within 0.001: no bars
      {1024, 768, 1024, 768, 1.0f, 1.0f, 0.0f, 0.0f},                // source equals window
      {800, 600, 0, 0, 1.0f, 1.0f, 0.0f, 0.0f},                      // no source
      {640, 480, 1024, 768, 0.625f, 0.625f, 0.0f, 0.0f},             // same aspect, smaller
  };
  for (const Case& c : cases) {
    TestHost host(c.windowW, c.windowH);
    CRenderer renderer(&host);
    host.renderer = &renderer;
    ASSERT_TRUE(renderer.InitWindow(false, true, c.windowW, c.windowH));
    renderer.SetSourceResolution(c.sourceW, c.sourceH);
    SCOPED_TRACE(testing::Message() << c.windowW << "x" << c.windowH);
    EXPECT_FLOAT_EQ(c.scaleX, renderer.GetScale().X);
    EXPECT_FLOAT_EQ(c.scaleY, renderer.GetScale().Y);
    EXPECT_FLOAT_EQ(c.offsetX, renderer.GetOffset().X);
    EXPECT_FLOAT_EQ(c.offsetY, renderer.GetOffset().Y);
    // The active rectangle is the window less both bars: 1280 - 2 * 128 = 1024 wide in the first
    // case, 1024 - 2 * 128.5 = 767 high in the second.
    const Rect<float> active = renderer.GetActiveRect();
    EXPECT_FLOAT_EQ(c.offsetX, active.X);
    EXPECT_FLOAT_EQ(static_cast<float>(c.windowW) - 2 * c.offsetX, active.Width);
    EXPECT_FLOAT_EQ(static_cast<float>(c.windowH) - 2 * c.offsetY, active.Height);
  }
}

TEST(RendererModes, FilterKeepsWideModesAndTheThreeNamedSizes) {
  struct Case {
    unsigned w, h, bits;
    bool accepted;
  };
  // Size and depth are judged together: 1024x768 passes at 32 bits but not at 24 or 8. A wide
  // shape alone is not enough, as 1280x720 passes and 1024x600 does not.
  const Case cases[] = {
      {1024, 768, 32, true},  {800, 600, 16, true},   {640, 480, 32, true},  {1280, 1024, 32, true},
      {1920, 1080, 16, true}, {1024, 1280, 32, false}, {800, 480, 32, false}, {720, 576, 32, false},
      {1024, 768, 24, false}, {1024, 768, 8, false},  {1280, 720, 32, true},  {1024, 600, 32, false},
  };
  for (const Case& c : cases) {
    CRenderer::Resolution r;
    EXPECT_EQ(c.accepted, CRenderer::AcceptMode({c.w, c.h, c.bits}, r)) << c.w << "x" << c.h << "x" << c.bits;
    // The resolution is read only for an accepted mode; nothing is expected of it after a refusal.
    if (c.accepted) {
      EXPECT_EQ(c.w, r.Width);
      EXPECT_EQ(c.h, r.Height);
      EXPECT_EQ(c.bits == 32, r.Bpp32);
    }
  }
}

TEST_F(RendererTest, InitWindowWithTheSameValuesReleasesNothing) {
  auto s = MakeSurface(4, 4, CSurface::PF_A8R8G8B8, [](int, int) { return 0xFFFFFFFFu; });
  // Listed so that an invalidation would really release its device surface; otherwise the pointer
  // comparison below would prove nothing about the host's surfaces.
  host.surfaces.push_back(s.get());
  auto* device = renderer->GetBatch().GetDevice();
  auto* deviceSurface = s->GetDeviceSurface();
  EXPECT_TRUE(renderer->InitWindow(false, true, 128, 96));
  EXPECT_EQ(device, renderer->GetBatch().GetDevice());
  EXPECT_EQ(deviceSurface, s->GetDeviceSurface());
  EXPECT_EQ(0, host.invalidated);
}

TEST_F(RendererTest, WindowedSizeChangeKeepsTheSurfaces) {
  auto s = MakeSurface(8, 8, CSurface::PF_A8R8G8B8, [](int, int) { return 0xFF00FF00u; });
  host.surfaces.push_back(s.get());
  auto* deviceSurface = s->GetDeviceSurface();
  // Stands for a window that has been resized: the host hands out the new target from here on, and
  // InitWindow is then called with the matching size.
  host.target = wz::video::CTarget::CreateOffscreen(160, 120);
  ASSERT_TRUE(renderer->InitWindow(false, true, 160, 120));
  EXPECT_EQ(160u, renderer->GetWidth());
  EXPECT_EQ(0, host.invalidated);
  EXPECT_EQ(0, host.restored);
  EXPECT_EQ(deviceSurface, s->GetDeviceSurface());
  wz::graphics::CTexture texture(s.get());
  // The source is still 128x96 from SetUp. Left so, everything would be scaled by 160 / 128 = 1.25
  // and x = 150 would land at 187.5, outside the window.
  renderer->SetSourceResolution(160, 120);
  Frame([&] { renderer->RenderTexture(&texture, 150.0f, 110.0f, wz::graphics::Color()); });
  EXPECT_EQ(160, width);
  // The 8x8 picture covers x 150 to 157 and y 110 to 117, which lies wholly outside the old 128x96
  // area, so a green pixel here shows that the back buffer has grown.
  EXPECT_EQ(0x00FF00u, At(154, 114));
}

TEST_F(RendererTest, FullScreenSwitchRebuildsAndRestoresEverySurface) {
  // Two colours side by side, so that the reloaded texels are checked for position as well as for
  // being there.
  auto a = MakeSurface(8, 8, CSurface::PF_A8R8G8B8, [](int x, int) { return x < 4 ? 0xFFFF0000u : 0xFF0000FFu; });
  auto b = MakeSurface(8, 8, CSurface::PF_R5G6B5, [](int, int) { return 0xFFFFFFFFu; });
  host.surfaces = {a.get(), b.get()};
  ASSERT_TRUE(renderer->InitWindow(true, true, 128, 96));
  EXPECT_TRUE(renderer->IsFullscreen());
  EXPECT_EQ(1, host.invalidated);
  EXPECT_EQ(1, host.restored);
  ASSERT_TRUE(a->IsValid());
  ASSERT_TRUE(b->IsValid());
  // The test uploads nothing itself after the switch; what is drawn from here comes from the
  // host's restore, which uploads each listed surface again.
  wz::graphics::CTexture ta(a.get());
  wz::graphics::CTexture tb(b.get());
  Frame([&] {
    renderer->RenderTexture(&ta, 0.0f, 0.0f, wz::graphics::Color());
    renderer->RenderTexture(&tb, 20.0f, 0.0f, wz::graphics::Color());
  });
  EXPECT_EQ(0xFF0000u, At(1, 3));
  EXPECT_EQ(0x0000FFu, At(6, 3));
  EXPECT_EQ(0xFFFFFFu, At(24, 4));  // a 16-bit white shows white
  // And back into a window: another full rebuild.
  ASSERT_TRUE(renderer->InitWindow(false, true, 128, 96));
  // The counters run on from the first switch, so 2 means one more invalidation and one more
  // restore.
  EXPECT_EQ(2, host.invalidated);
  EXPECT_EQ(2, host.restored);
  // The texture made before the second rebuild is used again: it refers to the CSurface, which
  // stays the same object while its device surface is replaced.
  Frame([&] { renderer->RenderTexture(&ta, 0.0f, 0.0f, wz::graphics::Color()); });
  EXPECT_EQ(0x0000FFu, At(6, 3));
}

TEST_F(RendererTest, GrabBackBufferMapsTheRegionThroughTheLetterbox) {
  renderer->SetSourceResolution(64, 96);  // 128x96 window: bars of 32 on each side
  ASSERT_FLOAT_EQ(32.0f, renderer->GetOffset().X);
  ASSERT_TRUE(renderer->BeginScene());
  // Given in source coordinates, this fills the whole 64x96 virtual screen and leaves the bars in
  // the clear colour.
  renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(Rect<float>(0, 0, 64, 96)), wz::graphics::Color(255, 0, 0));
  ASSERT_TRUE(renderer->EndScene());
  ASSERT_TRUE(renderer->GrabBackBuffer(pixels, width, height, Rect<int>(60, 10, 10, 5)));
  // Cut to the virtual screen: source x 60..63 are window x 92..95.
  EXPECT_EQ(4, width);
  EXPECT_EQ(5, height);
  for (auto p : pixels) EXPECT_EQ(0xFF0000u, p & 0xFFFFFF);
  // An empty rectangle asks for the whole window, bars included. The picture is 64 wide from x =
  // 32, so 95 is its last column and 31 and 96 are the nearest bar columns.
  ASSERT_TRUE(renderer->GrabBackBuffer(pixels, width, height, Rect<int>()));
  EXPECT_EQ(128, width);
  EXPECT_EQ(0u, At(31, 50));
  EXPECT_EQ(0xFF0000u, At(32, 50));
  EXPECT_EQ(0xFF0000u, At(95, 50));
  EXPECT_EQ(0u, At(96, 50));
}

TEST(RendererGrab, RefusesA16BitBackBufferAndALostDevice) {
  TestHost host(64, 48, 16);
  CRenderer renderer(&host);
  ASSERT_TRUE(renderer.InitWindow(false, false, 64, 48));
  // Starts with leftover pixels and sizes, so the checks below show that a refused grab empties
  // the buffer and zeroes both sizes.
  std::vector<std::uint32_t> pixels{1, 2};
  int w = 5, h = 5;
  EXPECT_FALSE(renderer.GrabBackBuffer(pixels, w, h, Rect<int>()));
  EXPECT_TRUE(pixels.empty());
  EXPECT_EQ(0, w);
  EXPECT_EQ(0, h);

  TestHost none(64, 48);
  none.target.reset();  // no window: the build stops and the device stays lost
  CRenderer lost(&none);
  EXPECT_FALSE(lost.InitWindow(false, true, 64, 48));
  EXPECT_TRUE(lost.IsDeviceLost());
  EXPECT_FALSE(lost.GrabBackBuffer(pixels, w, h, Rect<int>()));
  EXPECT_FALSE(lost.BeginScene());
}

TEST(RendererLog, FailuresAreLoggedWithTheirStepOnTheGraphicsChannel) {
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  // The return value tells whether the result was a failure. Success writes no record, which is
  // why three calls leave two records below.
  EXPECT_FALSE(CRenderer::LogDxFailure(wz::video::kOk, L"Create surface", 30));
  EXPECT_TRUE(CRenderer::LogDxFailure(wz::video::kErrOutOfMemory, L"Create surface", 30));
  EXPECT_TRUE(CRenderer::LogDxFailure(static_cast<wz::video::Result>(0x80001234u), L"Begin scene", 10));
  EXPECT_TRUE(log.Contains(L"graphics", 30, L"Create surface failed, result: out of memory"));
  EXPECT_TRUE(log.Contains(L"graphics", 10, L"Begin scene failed, result: Unrecognized error: 0x80001234"));
  EXPECT_EQ(2u, log.Records().size());
  // A code without a name comes back as bare hexadecimal digits; the logged message above puts its
  // own text and the 0x in front.
  EXPECT_EQ(L"80001234", CRenderer::GetDirectXErrorName(static_cast<wz::video::Result>(0x80001234u)));
  EXPECT_EQ(L"VIDEO_E_NOTFOUND", CRenderer::GetDirectXErrorName(wz::video::kErrNotFound));

  // A build without a window stops at the cooperative level and says so.
  TestHost none(64, 48);
  none.target.reset();
  CRenderer renderer(&none);
  // Drops the records of the direct calls above, so what follows is checked against InitWindow's
  // messages alone.
  log.Clear();
  EXPECT_FALSE(renderer.InitWindow(false, true, 64, 48));
  EXPECT_TRUE(log.Contains(L"graphics", 0, L"Initing DDraw..."));
  EXPECT_TRUE(log.ContainsText(L"SetCooperativeLevel failed, result: "));
  EXPECT_FALSE(log.ContainsText(L"Finished initing DDraw."));
}

TEST_F(RendererTest, TheSceneHoldsTheDeviceLockAgainstSurfaceCreation) {
  ASSERT_TRUE(renderer->BeginScene());
  std::atomic<bool> created{false};
  CSurface s(4, 4, CSurface::PF_A8R8G8B8);
  // The creation needs a thread of its own, since this one holds the device lock from BeginScene
  // and must stay free to release it with EndScene.
  wz::test::BoundedThread loader("the surface's creation after the scene", [&] {
    renderer->CreateSurface(s, true);
    created = true;
  });
  // The creation waits for the lock the scene holds (or, were the lock not held, is made at once).
  ASSERT_TRUE(wz::test::PollUntil([&] { return renderer->GetDeviceLockWaits() > 0 || created.load(); },
                                  "the surface's creation to wait for the device lock"));
  // The poll also ends if the surface was created, so this check tells the two outcomes apart: one
  // waiter and nothing created means the scene kept the loader out.
  EXPECT_FALSE(created.load());
  EXPECT_EQ(renderer->GetDeviceLockWaits(), 1);
  // Ending the scene releases the lock. The join has to come after it, because the loader cannot
  // finish while the scene is open, and before s is examined, because the loader writes to it.
  ASSERT_TRUE(renderer->EndScene());
  loader.Join();
  EXPECT_TRUE(created.load());
  EXPECT_TRUE(s.IsValid());
}

}  // namespace
