#include <SDL.h>
#include <gtest/gtest.h>

#include "framework/app/WindowHolder.h"
#include "platform/window/Messages.h"
#include "tests/app/RecordingWindow.h"

namespace {

using wz::core::CWindowHolder;
using wz::test::InputCall;
using wz::test::RecordingWindow;
namespace win = wz::window;

class WindowHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetModState(KMOD_NONE);
    main = new RecordingWindow("main", journal);
    holder.SetMainWindow(main.get());
    holder.Update();
    journal.clear();
  }
  void TearDown() override { SDL_SetModState(KMOD_NONE); }

  void Send(unsigned message, std::uintptr_t w, int x, int y) {
    holder.TranslateInputMessage(nullptr, message, w, win::MakePointParam(x, y));
  }

  std::vector<std::string> journal;
  CWindowHolder holder;
  boost::intrusive_ptr<RecordingWindow> main;
};

TEST(WindowHolderSwitch, NewMainWindowTakesOverAtTheNextUpdate) {
  std::vector<std::string> journal;
  CWindowHolder holder;
  boost::intrusive_ptr<RecordingWindow> first = new RecordingWindow("first", journal);
  boost::intrusive_ptr<RecordingWindow> second = new RecordingWindow("second", journal);
  holder.SetMainWindow(first.get());
  EXPECT_EQ(holder.GetMainWindow(), nullptr);
  holder.Update();
  EXPECT_EQ(holder.GetMainWindow(), first.get());
  holder.SetMainWindow(second.get());
  EXPECT_EQ(holder.GetMainWindow(), first.get());
  holder.Update();
  EXPECT_EQ(holder.GetMainWindow(), second.get());
  // The old window is hidden before the new one is shown, and only the new one is updated.
  const std::vector<std::string> expectedAll = {"first.show", "first.update", "first.hide", "second.show",
                                                "second.update"};
  EXPECT_EQ(journal, expectedAll);
}

TEST(WindowHolderSwitch, DeadWindowsAreDroppedAndDisabledOnesLeftAlone) {
  std::vector<std::string> journal;
  CWindowHolder holder;
  boost::intrusive_ptr<RecordingWindow> window = new RecordingWindow("w", journal);
  holder.SetMainWindow(window.get());
  holder.Update();
  window->SetFlags(RecordingWindow::FlagDisabled);
  holder.Update();
  holder.Draw(nullptr);
  holder.TranslateInputMessage(nullptr, win::MsgKeyDown, 0x41, 0);
  EXPECT_TRUE(window->input.empty());
  window->SetFlags(0);
  holder.Draw(nullptr);  // no renderer: nothing to draw on
  window->SetFlags(RecordingWindow::FlagDead);
  holder.Update();
  EXPECT_EQ(holder.GetMainWindow(), nullptr);
  const std::vector<std::string> expected = {"w.show", "w.update"};
  EXPECT_EQ(journal, expected);
}

TEST(WindowHolderSwitch, TopWindowFollowsChildWindows) {
  std::vector<std::string> journal;
  CWindowHolder holder;
  EXPECT_EQ(holder.GetTopWindow(), nullptr);
  boost::intrusive_ptr<RecordingWindow> main = new RecordingWindow("main", journal);
  boost::intrusive_ptr<RecordingWindow> dialog = new RecordingWindow("dialog", journal);
  boost::intrusive_ptr<RecordingWindow> inner = new RecordingWindow("inner", journal);
  holder.SetMainWindow(main.get());
  holder.Update();
  EXPECT_EQ(holder.GetTopWindow(), main.get());
  main->AddChildWindow(dialog);
  dialog->AddChildWindow(inner);
  EXPECT_EQ(holder.GetTopWindow(), inner.get());
  holder.Release();
  EXPECT_EQ(holder.GetMainWindow(), nullptr);
}

TEST_F(WindowHolder, LetterboxedClicksReachTheVirtualScreen) {
  holder.SetViewport(80.0f, 0.0f, 1280.0f, 960.0f, 1.25f, 1.25f);
  Send(win::MsgLeftButtonDown, 0, 205, 50);
  ASSERT_EQ(main->input.size(), 2u);
  for (const InputCall& call : main->input) {
    EXPECT_EQ(call.kind, "down");
    EXPECT_EQ(call.x, 100);
    EXPECT_EQ(call.y, 40);
    EXPECT_EQ(call.value, RecordingWindow::LeftButton);
  }
  EXPECT_FALSE(main->input[0].broadcast);
  EXPECT_TRUE(main->input[1].broadcast);
}

TEST_F(WindowHolder, PointsAreTruncatedTowardZeroAndAdaptedToTheWindow) {
  holder.SetViewport(10.9f, 0.0f, 0.0f, 0.0f, 2.0f, 2.0f);
  main->SetOffset(5, 5);
  Send(win::MsgMouseMove, 0, 5, 17);
  ASSERT_EQ(main->input.size(), 2u);
  // (5 - 10) / 2 = -2.5 -> -2, then minus the window's offset.
  EXPECT_EQ(main->input[0].x, -7);
  EXPECT_EQ(main->input[0].y, 3);
}

TEST_F(WindowHolder, WheelNotches) {
  const struct {
    int distance;
    int delta;
  } cases[] = {{120, 1}, {-120, -1}, {240, 2}, {60, 0}, {-60, 0}, {-250, -2}};
  for (const auto& c : cases) {
    main->input.clear();
    std::uintptr_t w = static_cast<std::uintptr_t>(static_cast<std::uint16_t>(c.distance)) << 16;
    Send(win::MsgMouseWheel, w, 30, 40);
    ASSERT_EQ(main->input.size(), 2u);
    EXPECT_EQ(main->input[0].kind, "wheel");
    EXPECT_EQ(main->input[0].value, c.delta) << c.distance;
    EXPECT_EQ(main->input[0].x, 30);
  }
}

TEST_F(WindowHolder, CaptureCountsPressesOfAllButtons) {
  Send(win::MsgLeftButtonDown, win::MouseKeyLeft, 1, 1);
  EXPECT_EQ(holder.GetCaptureCount(), 1);
  Send(win::MsgRightButtonDown, win::MouseKeyLeft | win::MouseKeyRight, 1, 1);
  EXPECT_EQ(holder.GetCaptureCount(), 2);
  Send(win::MsgLeftButtonUp, win::MouseKeyRight, 1, 1);
  EXPECT_EQ(holder.GetCaptureCount(), 1);
  Send(win::MsgRightButtonUp, 0, 1, 1);
  EXPECT_EQ(holder.GetCaptureCount(), 0);
  Send(win::MsgLeftButtonUp, 0, 1, 1);  // pressed outside the window
  EXPECT_EQ(holder.GetCaptureCount(), -1);
  holder.ReleaseCapture();
  EXPECT_EQ(holder.GetCaptureCount(), 0);
}

TEST_F(WindowHolder, RightDoubleClickGivesDownAndUpOnly) {
  Send(win::MsgRightButtonDown, win::MouseKeyRight, 3, 4);
  Send(win::MsgRightButtonUp, 0, 3, 4);
  Send(win::MsgRightButtonDoubleClick, win::MouseKeyRight, 3, 4);
  Send(win::MsgRightButtonUp, 0, 3, 4);
  const std::vector<std::string> expected = {"down", "down", "up", "up", "up", "up"};
  EXPECT_EQ(main->Kinds(), expected);
  EXPECT_EQ(holder.GetCaptureCount(), 0) << "the double click's release is balanced";

  main->input.clear();
  Send(win::MsgLeftButtonDoubleClick, win::MouseKeyLeft, 3, 4);
  Send(win::MsgLeftButtonUp, 0, 3, 4);
  const std::vector<std::string> left = {"double", "double", "up", "up"};
  EXPECT_EQ(main->Kinds(), left);
  EXPECT_EQ(holder.GetCaptureCount(), 0);
}

TEST_F(WindowHolder, ModifierMasks) {
  Send(win::MsgLeftButtonDown, win::MouseKeyShift | win::MouseKeyControl, 0, 0);
  EXPECT_EQ(main->input[0].keyFlags, wz::core::ShiftPressed | wz::core::ControlPressed);
  // Alt is not part of a mouse message's key state: it comes from the keyboard.
  SDL_SetModState(KMOD_LALT);
  main->input.clear();
  Send(win::MsgLeftButtonUp, 0, 0, 0);
  EXPECT_EQ(main->input[0].keyFlags, wz::core::AltPressed);
  SDL_SetModState(static_cast<SDL_Keymod>(KMOD_LSHIFT | KMOD_RCTRL | KMOD_RALT));
  EXPECT_EQ(CWindowHolder::GetKeyModifiers(), 7);
  EXPECT_EQ(CWindowHolder::GetMouseModifiers(0), wz::core::AltPressed);
}

TEST_F(WindowHolder, KeysAndCharactersAreOfferedOnce) {
  SDL_SetModState(KMOD_LCTRL);
  holder.TranslateInputMessage(nullptr, win::MsgKeyDown, 0x43, 0x2E0001);
  holder.TranslateInputMessage(nullptr, win::MsgChar, 3, 0x2E0001);
  holder.TranslateInputMessage(nullptr, win::MsgSysKeyUp, 0x12, 0);
  ASSERT_EQ(main->input.size(), 3u);
  EXPECT_EQ(main->input[0].kind, "keydown");
  EXPECT_EQ(main->input[0].value, 0x43);
  EXPECT_EQ(main->input[0].keyFlags, wz::core::ControlPressed);
  EXPECT_EQ(main->input[1].kind, "char");
  EXPECT_EQ(main->input[1].value, 3);
  EXPECT_EQ(main->input[2].kind, "keyup");
  for (const InputCall& call : main->input) EXPECT_FALSE(call.broadcast);
}

TEST_F(WindowHolder, OtherMessagesGiveNoInput) {
  Send(win::MsgMiddleButtonDoubleClick, 0, 1, 1);
  Send(win::MsgMove, 0, 1, 1);
  Send(win::MsgActivateApp, 1, 0, 0);
  EXPECT_TRUE(main->input.empty());
}

TEST(WindowHolderClip, VirtualRectanglesBecomeClientPixels) {
  CWindowHolder holder;
  holder.SetViewport(80.0f, 10.0f, 1280.0f, 960.0f, 1.25f, 1.25f);
  wz::window::Rectangle client;
  holder.GetClientRect(wz::window::Rectangle{100, 0, 101, 10}, client);
  EXPECT_EQ(client.x, 205);
  EXPECT_EQ(client.y, 10);
  EXPECT_EQ(client.width, 331 - 205);  // right edge 201 * 1.25 + 80 = 331.25 -> 331
  EXPECT_EQ(client.height, 12);        // bottom 10 * 1.25 + 10 = 22.5 -> 22
}

}  // namespace
