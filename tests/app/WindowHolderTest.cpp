/*
 * Drives a window holder with windows that write show, hide and update calls into a shared journal
 * and keep the input they receive. The switch tests build their own holder and compare the whole
 * journal. The input tests share a fixture whose main window is already installed. They pass
 * messages either straight to the holder or through the platform's message queue, which also
 * carries the modifiers held at posting time. The last test needs no window and checks only how
 * rectangles are mapped to client pixels.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/app/WindowHolder.h"
#include "platform/window/Messages.h"
#include "platform/window/VirtualKeys.h"
#include "tests/app/RecordingWindow.h"

namespace {

using wz::core::CWindowHolder;
using wz::test::InputCall;
using wz::test::RecordingWindow;
namespace win = wz::window;

class WindowHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL keeps the modifier state for the whole process, so it is cleared before and after each
    // test to stop one test's keys reaching the next.
    SDL_SetModState(KMOD_NONE);
    main = new RecordingWindow("main", journal);
    holder.SetMainWindow(main.get());
    // SetMainWindow only requests the switch. Without this update the holder would have no main
    // window to give input to.
    holder.Update();
    journal.clear();
  }
  void TearDown() override { SDL_SetModState(KMOD_NONE); }

  void Send(unsigned message, std::uintptr_t w, int x, int y) {
    holder.TranslateInputMessage(nullptr, message, w, win::MakePointParam(x, y));
  }

  // Posts a message with the modifiers held when it was posted, takes it as the host's loop
  // does and hands it to the holder.
  void Deliver(unsigned message, std::uintptr_t w, std::intptr_t l, int modifiers) {
    // The queue must be empty here, because the message taken below is assumed to be the one just
    // posted.
    win::PostMessage(win::Message{nullptr, message, w, l, modifiers});
    win::Message taken;
    // A failed ASSERT returns from this helper only; the calling test runs on and then fails on
    // the missing input.
    ASSERT_TRUE(win::PeekMessage(taken));
    holder.TranslateInputMessage(taken.window, taken.id, taken.w, taken.l);
  }

  // Declared before the holder and the window so that it is destroyed after both, as the window
  // writes into it.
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
  // While the window is disabled, the update, the draw and the key below must leave no trace in
  // the journal or the input list.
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
  // Only the first update left entries: the dead window was dropped without a "w.hide".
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
  // The top window is found down the whole chain, main to dialog to inner, not just one level
  // below the main window.
  EXPECT_EQ(holder.GetTopWindow(), inner.get());
  // Unlike a switch of main window, the release takes effect at once, with no update in between.
  holder.Release();
  EXPECT_EQ(holder.GetMainWindow(), nullptr);
}

TEST_F(WindowHolder, LetterboxedClicksReachTheVirtualScreen) {
  holder.SetViewport(80.0f, 0.0f, 1280.0f, 960.0f, 1.25f, 1.25f);
  // The viewport's offset is removed first, then the scale: (205 - 80) / 1.25 = 100 and 50 / 1.25
  // = 40.
  Send(win::MsgLeftButtonDown, 0, 205, 50);
  // One mouse message reaches the window twice with the same values, first as a direct call and
  // then as a broadcast.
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
  // 17 / 2 = 8.5 -> 8, then minus the window's offset of 5.
  EXPECT_EQ(main->input[0].y, 3);
}

TEST_F(WindowHolder, WheelNotches) {
  const struct {
    int distance;
    // A notch is 120 units and the division truncates toward zero, so half a notch either way
    // gives 0 and -250 gives -2.
    int delta;
  } cases[] = {{120, 1}, {-120, -1}, {240, 2}, {60, 0}, {-60, 0}, {-250, -2}};
  for (const auto& c : cases) {
    main->input.clear();
    // The distance travels in the upper 16 bits. Going through uint16_t keeps a negative one from
    // setting bits above them: -120 becomes 0xFF88, then 0xFF880000.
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
  // The count is not held at zero: a release without a press takes it to -1, and ReleaseCapture
  // resets it from there.
  EXPECT_EQ(holder.GetCaptureCount(), -1);
  holder.ReleaseCapture();
  EXPECT_EQ(holder.GetCaptureCount(), 0);
}

TEST_F(WindowHolder, RightDoubleClickGivesDownAndUpOnly) {
  Send(win::MsgRightButtonDown, win::MouseKeyRight, 3, 4);
  Send(win::MsgRightButtonUp, 0, 3, 4);
  Send(win::MsgRightButtonDoubleClick, win::MouseKeyRight, 3, 4);
  Send(win::MsgRightButtonUp, 0, 3, 4);
  // The six calls are two each for the first press, its release and the last release. The right
  // double click itself gives no call, yet it raises the capture count, so the final release
  // brings it back to 0.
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
  // Alt is not part of a mouse message's key state: it comes from the modifiers held when the
  // message was posted, whatever the keyboard holds now.
  SDL_SetModState(KMOD_LSHIFT);
  main->input.clear();
  Deliver(win::MsgLeftButtonUp, 0, 0, win::ModifierAlt);
  EXPECT_EQ(main->input[0].keyFlags, wz::core::AltPressed);
  SDL_SetModState(KMOD_NONE);
  Deliver(win::MsgKeyUp, 0x41, 0, win::ModifierShift | win::ModifierControl | win::ModifierAlt);
  EXPECT_EQ(CWindowHolder::GetKeyModifiers(), 7);
  // With no key bits in the message, shift and control are absent although both were held at
  // posting; only alt is taken from there.
  EXPECT_EQ(CWindowHolder::GetMouseModifiers(0), wz::core::AltPressed);
}

TEST_F(WindowHolder, KeysAndCharactersAreOfferedOnce) {
  Deliver(win::MsgKeyDown, 0x43, 0x2E0001, win::ModifierControl);
  Deliver(win::MsgChar, 3, 0x2E0001, win::ModifierControl);
  Deliver(win::MsgSysKeyUp, 0x12, 0, 0);
  // Three messages give three calls: keys and characters have no second, broadcast round as mouse
  // input has.
  ASSERT_EQ(main->input.size(), 3u);
  EXPECT_EQ(main->input[0].kind, "keydown");
  EXPECT_EQ(main->input[0].value, 0x43);
  EXPECT_EQ(main->input[0].keyFlags, wz::core::ControlPressed);
  EXPECT_EQ(main->input[1].kind, "char");
  EXPECT_EQ(main->input[1].value, 3);
  EXPECT_EQ(main->input[1].keyFlags, wz::core::ControlPressed);
  EXPECT_EQ(main->input[2].kind, "keyup");
  for (const InputCall& call : main->input) EXPECT_FALSE(call.broadcast);
}

// Chords typed faster than a frame: every event of a chord waits in the system's queue when the
// frame takes them, and the keyboard's state then shows the chord already released. The
// handlers still see the modifiers held at each event.
TEST_F(WindowHolder, ChordsTypedWithinOneFrameKeepTheirModifiers) {
  // The last argument, 0, keeps a video driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ASSERT_TRUE(win::StartVideo()) << win::GetLastError();
  // A failed ASSERT leaves the test early, so the video is stopped by a destructor.
  struct VideoStop {
    ~VideoStop() { win::StopVideo(); }
  } stop;
  const struct {
    const char* name;
    SDL_Keycode modifierKey;
    SDL_Scancode modifierScan;
    Uint16 mod;
    SDL_Keycode letter;
    SDL_Scancode letterScan;
    int keyFlags;
  } chords[] = {
      {"shift+a", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, SDLK_a, SDL_SCANCODE_A, wz::core::ShiftPressed},
      {"ctrl+a", SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDLK_a, SDL_SCANCODE_A, wz::core::ControlPressed},
      {"alt+x", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, SDLK_x, SDL_SCANCODE_X, wz::core::AltPressed},
  };
  auto key = [](bool down, SDL_Keycode code, SDL_Scancode scan, Uint16 mod) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = code;
    event.key.keysym.scancode = scan;
    event.key.keysym.mod = mod;
    return event;
  };
  for (const auto& c : chords) {
    main->input.clear();
    SDL_Event events[] = {key(true, c.modifierKey, c.modifierScan, c.mod), key(true, c.letter, c.letterScan, c.mod),
                          key(false, c.letter, c.letterScan, c.mod), key(false, c.modifierKey, c.modifierScan, 0)};
    for (SDL_Event& event : events) SDL_PushEvent(&event);
    // Clears the live state after the whole chord is queued, so a handler reading the keyboard
    // instead of the message would see no modifier.
    SDL_SetModState(KMOD_NONE);
    win::Message message;
    while (win::PeekMessage(message)) holder.TranslateInputMessage(message.window, message.id, message.w, message.l);
    std::vector<int> letterFlags;
    for (const InputCall& call : main->input) {
      // Keeps the letter's own events and skips the modifier's. For "alt+x" the expected key is
      // VkA + 23.
      if ((call.kind == "keydown" || call.kind == "keyup") && call.value == win::VkA + (c.letter - SDLK_a))
        letterFlags.push_back(call.keyFlags);
    }
    EXPECT_EQ(letterFlags, std::vector<int>({c.keyFlags, c.keyFlags})) << c.name;
    // Calling back() on an empty vector is undefined, so an empty list must end the test here.
    ASSERT_FALSE(main->input.empty()) << c.name;
    EXPECT_EQ(main->input.back().keyFlags, 0) << c.name << ": the modifier's release";
  }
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
  // The reverse of the mouse mapping, scale first and then offset: left is 100 * 1.25 + 80 = 205.
  // The size is the difference of the converted edges.
  holder.GetClientRect(wz::window::Rectangle{100, 0, 101, 10}, client);
  EXPECT_EQ(client.x, 205);
  EXPECT_EQ(client.y, 10);
  EXPECT_EQ(client.width, 331 - 205);  // right edge 201 * 1.25 + 80 = 331.25 -> 331
  EXPECT_EQ(client.height, 12);        // bottom 10 * 1.25 + 10 = 22.5 -> 22
}

}  // namespace
