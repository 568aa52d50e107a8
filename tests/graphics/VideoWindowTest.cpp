// The display device on a window of the window layer (SDL's headless driver in the tests).
#include <gtest/gtest.h>

#include "platform/video/Video.h"
#include "platform/window/Window.h"

namespace {

using namespace wz::video;

// Takes the display device through a whole frame on an 80 x 60 window: clear, draw, end the scene,
// read back, present and read back again. The window layer clears the window first, so the device
// has to take over a window that was already drawn to.
TEST(VideoWindow, DrawsIntoAWindowThatWasClearedBefore) {
  ASSERT_TRUE(wz::window::StartVideo());
  wz::window::WindowHandle window = wz::window::CreateMainWindow(L"video", false, false, 80, 60);
  ASSERT_NE(nullptr, window);
  ASSERT_TRUE(wz::window::ClearWindow(window));
  {
    auto target = CTarget::CreateForWindow(window);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->IsWindow());
    int w = 0, h = 0;
    target->GetClientSize(w, h);
    EXPECT_EQ(80, w);
    EXPECT_EQ(60, h);
    std::unique_ptr<CDisplay> display;
    ASSERT_EQ(kOk, CDisplay::Create(display));
    ASSERT_EQ(kOk, display->SetCooperativeLevel(target.get(), false));
    EXPECT_EQ(kOk, display->TestCooperativeLevel());
    std::unique_ptr<CBackBuffer> bb;
    ASSERT_EQ(kOk, display->CreateBackBuffer(w, h, bb));
    std::unique_ptr<CDevice> device;
    ASSERT_EQ(kOk, display->CreateDevice(*bb, device));
    ASSERT_EQ(kOk, device->BeginScene());
    ASSERT_EQ(kOk, device->Clear(0xFF102030u));
    // The long edge runs where x + y = 39.5, so (2, 2) lies inside the triangle and (70, 50) keeps
    // the clear colour.
    const ScreenVertex tri[3] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
                                 {40, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
                                 {-0.5f, 40, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
    ASSERT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, tri, 3));
    ASSERT_EQ(kOk, device->EndScene());
    std::uint32_t px[2] = {0, 0};
    ASSERT_EQ(kOk, device->ReadBack(2, 2, 1, 1, &px[0], 4));
    ASSERT_EQ(kOk, device->ReadBack(70, 50, 1, 1, &px[1], 4));
    EXPECT_EQ(0xFFFFFFu, px[0] & 0xFFFFFF);
    EXPECT_EQ(0x102030u, px[1] & 0xFFFFFF);
    EXPECT_EQ(kOk, device->Present());
    // The back buffer keeps the frame after it was shown.
    ASSERT_EQ(kOk, device->ReadBack(2, 2, 1, 1, &px[0], 4));
    EXPECT_EQ(0xFFFFFFu, px[0] & 0xFFFFFF);
    // Device, back buffer and display go first, then the end of the block destroys the target, all
    // before DestroyWindow takes away the window the target was made for.
    device.reset();
    bb.reset();
    display.reset();
  }
  wz::window::DestroyWindow(window);
  wz::window::StopVideo();
}

}  // namespace
