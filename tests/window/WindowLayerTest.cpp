/*
 * Exercises the wz::window layer against a real SDL video system and checks the messages,
 * geometry, cursor clip, clipboard text and message boxes it gives back. The WindowLayer fixture
 * starts video, opens one 640 x 480 window and empties the queue, so what a test reads afterwards
 * was caused by that test. Event tests build raw SDL events with the fixture's helpers, push them
 * into SDL's queue and take the translated messages out through PeekMessage. Modifier state,
 * signals, the video start count and the message box switches are shared by the whole process, so
 * tests set them up or restore them explicitly. The remaining suites run without the fixture, and
 * WindowLayerDown needs video to be stopped when it begins.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

#include "platform/window/Messages.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/Window.h"

namespace {

using namespace wz::window;

// Holds the video system and one open window for the length of a test. The event builders address
// their events to that window through FirstId, so they need SetUp to have succeeded.
class WindowLayer : public ::testing::Test {
 protected:
  // The asserts here are fatal: when video or the window fails to come up, googletest skips the
  // test body but still runs TearDown.
  void SetUp() override {
    // Must come before StartVideo, because SDL reads the variable when its video part starts. The
    // last argument 0 keeps a driver already named in the environment, so the tests can be run on
    // another one.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_TRUE(StartVideo()) << GetLastError();
    window = CreateMainWindow(L"Test", false, false, 640, 480);
    ASSERT_NE(window, nullptr) << GetLastError();
    // Creating a window can queue messages of its own. They are thrown away here, since many tests
    // assert an exact message count.
    Drain();
    // SDL's modifier state is global and some tests leave it set, so it is cleared before the body
    // runs.
    SDL_SetModState(KMOD_NONE);
  }
  // Gives back the one start taken in SetUp. Starts are counted, so a test that stops video itself
  // must start it again before it returns, or this call has nothing to match.
  void TearDown() override { StopVideo(); }

  // Takes messages until PeekMessage reports none, which empties the queue. Both translated SDL
  // events and messages from PostMessage come out this way, in the order they are delivered.
  std::vector<Message> Drain() {
    std::vector<Message> messages;
    Message message;
    while (PeekMessage(message)) messages.push_back(message);
    return messages;
  }

  // Pushes one SDL event and returns what the layer makes of it.
  std::vector<Message> Translate(SDL_Event event) {
    // SDL copies the event into its queue, so the address of a parameter is enough. Pushing does
    // not update SDL's keyboard or mouse state; a test that depends on that state sets it
    // separately.
    SDL_PushEvent(&event);
    return Drain();
  }

  // Finds the lowest id that names a live window by trying 1 to 63. SDL gives ids in rising order,
  // so with a second window open this is still the fixture's, which was made first. Without a
  // window it returns 0, which SDL never uses as a window id.
  static Uint32 FirstId() {
    for (Uint32 id = 1; id < 64; ++id) {
      if (SDL_GetWindowFromID(id)) return id;
    }
    return 0;
  }

  // What data1 and data2 mean depends on the kind: for SDL_WINDOWEVENT_MOVED they are the new x
  // and y, and kinds without values leave them 0.
  SDL_Event WindowEvent(Uint8 kind, int data1 = 0, int data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = FirstId();
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
  }
  // clicks is SDL's running count of presses in quick succession, 1 for a single press and 2 for
  // the second. The layer's double-click messages are checked against it, so it is given by hand
  // instead of by timing.
  SDL_Event Button(bool down, Uint8 button, Uint8 clicks, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = FirstId();
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
  }
  // mod travels inside the event and leaves SDL's global state untouched, which lets a test make
  // the two disagree. repeat marks a press that comes from holding the key down.
  SDL_Event Key(bool down, SDL_Keycode key, SDL_Scancode scan, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = FirstId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scan;
    event.key.keysym.mod = mod;
    return event;
  }

  // Null until SetUp has created the window. Translated messages are expected to carry this same
  // handle.
  WindowHandle window = nullptr;
};

TEST_F(WindowLayer, WindowedWindowIsCentredOnTheWorkArea) {
  EXPECT_EQ(GetWindowTitle(window), L"Test");
  Size size = GetClientSize(window);
  EXPECT_EQ(size.width, 640);
  EXPECT_EQ(size.height, 480);
  EXPECT_FALSE(IsFullScreen(window));
  EXPECT_FALSE(IsResizable(window));
  Rectangle work = GetWorkArea();
  // Stops here on an empty work area, where the centre computed below would mean nothing.
  ASSERT_GT(work.width, 0);
  Point origin = GetClientOrigin(window);
  // Half the client size is taken from the middle of the work area: 640 / 2 = 320 and 480 / 2 =
  // 240. The sum counts from 0, 0, so it presumes a work area that starts there.
  EXPECT_EQ(origin.x, work.width / 2 - 320);
  EXPECT_EQ(origin.y, work.height / 2 - 240);
  // ClientToScreen adds the client origin and ScreenToClient takes it off again, so the round trip
  // must give 10, 20 back wherever the window stands.
  Point screen = ClientToScreen(window, Point{10, 20});
  EXPECT_EQ(screen.x, origin.x + 10);
  Point back = ScreenToClient(window, screen);
  EXPECT_EQ(back.x, 10);
  EXPECT_EQ(back.y, 20);
}

TEST_F(WindowLayer, TitleKeepsEveryCharacter) {
  // The last character lies above U+FFFF and takes four bytes in the UTF-8 that SDL stores titles
  // in, so a conversion limited to 16 bits would not bring it back.
  const std::wstring title = L"Spiel \u00e4\u00f6\u00fc \u20ac \U0001F600";
  SetWindowTitle(window, title);
  EXPECT_EQ(GetWindowTitle(window), title);
}

TEST_F(WindowLayer, RestyleChangesSizeAndStyleButKeepsThePosition) {
  // The starting origin is the reference for both halves of the test. Centring again at 800 x 600
  // would move it 80 to the left and 60 up, so equal origins show that the top left corner is what
  // stays.
  Point before = GetClientOrigin(window);
  ASSERT_TRUE(RestyleWindow(window, false, false, 800, 600));
  EXPECT_FALSE(IsResizable(window));
  EXPECT_EQ(GetClientSize(window).width, 800);
  EXPECT_EQ(GetClientSize(window).height, 600);
  Point after = GetClientOrigin(window);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);

  Size desktop = GetDesktopSize();
  ASSERT_TRUE(RestyleWindow(window, true, false, desktop.width, desktop.height)) << GetLastError();
  EXPECT_TRUE(IsFullScreen(window));
  // Coming back from full screen must restore the windowed position as well as the style, although
  // the full-screen window stood elsewhere in between.
  ASSERT_TRUE(RestyleWindow(window, false, false, 640, 480));
  EXPECT_FALSE(IsFullScreen(window));
  EXPECT_EQ(GetClientOrigin(window).x, before.x);
  EXPECT_EQ(GetClientOrigin(window).y, before.y);
}

TEST_F(WindowLayer, FullScreenWindowStartsAtTheOrigin) {
  Size desktop = GetDesktopSize();
  // This is a second window beside the fixture's own, so the layer has to hold two at once. It is
  // destroyed at the end by its own handle, leaving the fixture's window open.
  WindowHandle full = CreateMainWindow(L"Full", true, false, desktop.width, desktop.height);
  ASSERT_NE(full, nullptr) << GetLastError();
  EXPECT_TRUE(IsFullScreen(full));
  EXPECT_EQ(GetClientOrigin(full).x, 0);
  EXPECT_EQ(GetClientOrigin(full).y, 0);
  DestroyWindow(full);
}

TEST_F(WindowLayer, RefusesEmptySizesAndUnknownWindows) {
  // One zero side is enough to refuse a window, whatever the other side is. RestyleWindow below
  // refuses a negative side in the same way, and a null handle with valid sizes.
  EXPECT_EQ(CreateMainWindow(L"", false, false, 0, 480), nullptr);
  EXPECT_FALSE(RestyleWindow(nullptr, false, false, 10, 10));
  EXPECT_FALSE(RestyleWindow(window, false, false, -1, 10));
  EXPECT_FALSE(ClearWindow(nullptr));
  EXPECT_TRUE(ClearWindow(window)) << GetLastError();
}

TEST_F(WindowLayer, DisplaySizesAndModes) {
  Size desktop = GetDesktopSize();
  EXPECT_GT(desktop.width, 0);
  EXPECT_GT(desktop.height, 0);
  // The list may be empty, in which case both loops pass without checking anything; only what is
  // listed has to be well formed.
  std::vector<DisplayMode> modes = GetFullScreenModes();
  for (const DisplayMode& mode : modes) {
    EXPECT_GT(mode.width, 0);
    EXPECT_GT(mode.height, 0);
  }
  // Compares each pair of modes once. Two entries may share a size when bits32 differs, but no
  // entry may repeat all three values.
  for (std::size_t i = 0; i < modes.size(); ++i) {
    for (std::size_t j = i + 1; j < modes.size(); ++j) {
      EXPECT_FALSE(modes[i].width == modes[j].width && modes[i].height == modes[j].height &&
                   modes[i].bits32 == modes[j].bits32);
    }
  }
}

// The part of a rectangle the pointer can reach: on one 1280 x 1024 screen, and on displays side
// by side, of different heights, and left of the first.
TEST(ReachablePart, IsTheRectangleCutToTheDisplays) {
  const std::vector<Rectangle> screen = {{0, 0, 1280, 1024}};
  const std::vector<Rectangle> sideBySide = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
  const std::vector<Rectangle> leftOfFirst = {{0, 0, 1280, 1024}, {-1024, 0, 1024, 768}};
  // With x = 100 and this width the right edge does not fit in an int, so the cut has to be worked
  // out without overflowing. The expected width is 1280 - 100 = 1180.
  const int big = std::numeric_limits<int>::max();
  // The part is the box around the pieces on the displays. For {1000, 900, 800, 300} the first
  // display gives x 1000 to 1280, y 900 to 1024, and the second x 1280 to 1800, y 900 to 1080;
  // together {1000, 900, 800, 180}, including a corner below the first display. Right and bottom
  // edges are exclusive, so a rectangle starting at x = 1280 on a 1280 wide screen only touches it
  // and is not reachable.
  const struct {
    const char* what;
    // A reference, so the cases share the lists above. The {} of the last case makes a temporary
    // vector, which aggregate initialisation keeps alive as long as the table.
    const std::vector<Rectangle>& displays;
    Rectangle rect;
    bool reachable;
    Rectangle part;
  } cases[] = {
      {"inside", screen, {240, 248, 800, 600}, true, {240, 248, 800, 600}},
      {"touching every edge", screen, {0, 0, 1280, 1024}, true, {0, 0, 1280, 1024}},
      {"partly off the left edge", screen, {-88, 20, 800, 600}, true, {0, 20, 712, 600}},
      {"partly off the top edge", screen, {240, -100, 800, 600}, true, {240, 0, 800, 500}},
      {"partly off the right edge", screen, {1000, 248, 800, 600}, true, {1000, 248, 280, 600}},
      {"partly off the bottom edge", screen, {240, 900, 800, 600}, true, {240, 900, 800, 124}},
      {"off the left and top edges", screen, {-88, -80, 800, 600}, true, {0, 0, 712, 520}},
      {"fully off to the left", screen, {-900, 100, 800, 600}, false, {}},
      {"fully off to the right, touching", screen, {1280, 100, 800, 600}, false, {}},
      {"fully off below", screen, {100, 1100, 800, 600}, false, {}},
      {"larger than the screen", screen, {-100, -50, 2000, 2000}, true, {0, 0, 1280, 1024}},
      {"empty", screen, {100, 100, 0, 50}, false, {}},
      {"negative size", screen, {100, 100, -50, 50}, false, {}},
      {"across two displays of different heights", sideBySide, {1000, 900, 800, 300}, true, {1000, 900, 800, 180}},
      {"below the first display, on the second", sideBySide, {0, 1024, 1600, 100}, true, {1280, 1024, 320, 56}},
      {"below both displays", sideBySide, {0, 1100, 3000, 50}, false, {}},
      {"on the display left of the first", leftOfFirst, {-200, -100, 800, 600}, true, {-200, 0, 800, 500}},
      {"in the gap below the left display", leftOfFirst, {-900, 800, 600, 100}, false, {}},
      {"a right edge past the range of int", screen, {100, 0, big, 10}, true, {100, 0, 1180, 10}},
      {"no displays", {}, {0, 0, 10, 10}, false, {}},
  };
  for (const auto& c : cases) {
    // Filled with -1, a value no expected part contains, so a result that was not written cannot
    // pass as correct.
    Rectangle part{-1, -1, -1, -1};
    EXPECT_EQ(ReachablePart(c.rect, c.displays, part), c.reachable) << c.what;
    // For an unreachable rectangle only the return value counts; what is left in part is not part
    // of the check.
    if (!c.reachable) continue;
    EXPECT_EQ(part.x, c.part.x) << c.what;
    EXPECT_EQ(part.y, c.part.y) << c.what;
    EXPECT_EQ(part.width, c.part.width) << c.what;
    EXPECT_EQ(part.height, c.part.height) << c.what;
  }
}

// The clip handed on is the part of the asked one on the display at the window's place: cut when
// the window stands partly off the display, none when the asked clip is wholly off it, and cut
// again when a display event comes.
TEST_F(WindowLayer, TheClipHandedOnIsThePartOnTheDisplays) {
  const std::vector<Rectangle> displays = GetDisplayBounds();
  // The positions below put the window off the display by a known distance. A second display could
  // catch the clip there, so the test holds for exactly one.
  ASSERT_EQ(displays.size(), 1u);
  const Rectangle display = displays[0];
  SDL_Window* sdl = SDL_GetWindowFromID(FirstId());
  ASSERT_NE(sdl, nullptr);
  // In client coordinates, covering x 112 to 412 and y 120 to 320. This one request is made at
  // several window positions below.
  const Rectangle asked{112, 120, 300, 200};
  ASSERT_TRUE(ClipCursor(window, &asked));
  Rectangle now;
  ASSERT_TRUE(GetCursorClip(window, now));
  EXPECT_EQ(now.x, 112);
  EXPECT_EQ(now.width, 300);

  // 200 pixels past the left edge and 100 past the top: 88 columns and no rows of the clip are off.
  SDL_SetWindowPosition(sdl, display.x - 200, display.y - 100);
  Drain();
  ASSERT_TRUE(ClipCursor(window, &asked));
  ASSERT_TRUE(GetCursorClip(window, now));
  // The display's left edge now lies at client x = 200, so the clip keeps 200 to 412, which is 212
  // columns. Its top edge lies at client y = 100, above the clip's 120, so y and height stay as
  // asked.
  EXPECT_EQ(now.x, 200);
  EXPECT_EQ(now.y, 120);
  EXPECT_EQ(now.width, 212);
  EXPECT_EQ(now.height, 200);

  SDL_SetWindowPosition(sdl, display.x - 500, display.y);
  Drain();
  // The display now begins at client x = 500, beyond the clip's right edge at 412. The request is
  // still accepted and returns true; it is just that no clip is in force.
  ASSERT_TRUE(ClipCursor(window, &asked));
  EXPECT_FALSE(GetCursorClip(window, now)) << "the asked clip is wholly off the display";

  // Back on the display, a display event hands the clip on again.
  SDL_SetWindowPosition(sdl, display.x + 10, display.y + 10);
  Drain();
  // Moving the window and draining its messages does not bring the clip back. This pins down that
  // it is the display event below that does.
  EXPECT_FALSE(GetCursorClip(window, now));
  SDL_Event event{};
  event.type = SDL_DISPLAYEVENT;
  event.display.event = SDL_DISPLAYEVENT_CONNECTED;
  Translate(event);
  // ClipCursor was not called again, so the layer must have kept the rectangle as asked. The full
  // width of 300 shows that it is cut anew from that request and not from an earlier, narrower
  // result.
  ASSERT_TRUE(GetCursorClip(window, now));
  EXPECT_EQ(now.x, 112);
  EXPECT_EQ(now.width, 300);
}

TEST_F(WindowLayer, CursorClipAndShapes) {
  Rectangle clip{10, 20, 300, 200};
  ASSERT_TRUE(ClipCursor(window, &clip));
  Rectangle now;
  ASSERT_TRUE(GetCursorClip(window, now));
  EXPECT_EQ(now.x, 10);
  EXPECT_EQ(now.y, 20);
  EXPECT_EQ(now.width, 300);
  EXPECT_EQ(now.height, 200);
  // A null rectangle releases the clip, after which GetCursorClip reports false.
  ASSERT_TRUE(ClipCursor(window, nullptr));
  EXPECT_FALSE(GetCursorClip(window, now));

  EXPECT_TRUE(SetSystemCursor(SystemCursor::None));
  EXPECT_EQ(GetSystemCursor(), SystemCursor::None);
  // SDL_QUERY only asks for the state without changing it, so this confirms that
  // SystemCursor::None really hid SDL's cursor.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(WindowLayer, ModifiersComeFromTheKeyboardState) {
  SDL_SetModState(KMOD_LSHIFT);
  EXPECT_EQ(GetKeyboardModifiers(), ModifierShift);
  // Left and right keys count as the same modifier. The cast is needed because combining two
  // SDL_Keymod values gives an int.
  SDL_SetModState(static_cast<SDL_Keymod>(KMOD_RCTRL | KMOD_LALT));
  EXPECT_EQ(GetKeyboardModifiers(), ModifierControl | ModifierAlt);
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(GetKeyboardModifiers(), 0);
}

// Typed faster than a frame, a whole chord waits in SDL's queue while SDL's keyboard state already
// shows its end. Each message keeps the modifiers of the moment it was posted.
TEST_F(WindowLayer, ModifiersTravelWithTheirEvents) {
  // SDL's text and mouse button events have no field for modifiers, so the shift expected on
  // MsgChar and on the click has to come from the key events queued around them.
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = FirstId();
  SDL_strlcpy(text.text.text, "A", sizeof(text.text.text));
  const SDL_Event events[] = {
      Key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT),
      Key(true, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT),
      text,
      Button(true, SDL_BUTTON_LEFT, 1, 5, 6),
      Key(false, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT),
      Key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE),
  };
  // The shift press already counts itself as held, while its release does not, so the last message
  // expects 0.
  const struct {
    unsigned id;
    int modifiers;
  } expected[] = {
      {MsgKeyDown, ModifierShift}, {MsgKeyDown, ModifierShift},       {MsgChar, ModifierShift},
      {MsgLeftButtonDown, ModifierShift}, {MsgKeyUp, ModifierShift}, {MsgKeyUp, 0},
  };
  // The loop copies each event because SDL_PushEvent takes a pointer to a non-const event and the
  // array is const.
  for (SDL_Event event : events) SDL_PushEvent(&event);
  SDL_SetModState(KMOD_LCTRL);  // the keyboard's state now, unlike any of the events
  std::vector<Message> taken;
  std::vector<int> read;
  Message message;
  while (PeekMessage(message)) {
    taken.push_back(message);
    // GetMessageModifiers speaks of the message taken last, so it has to be read before the next
    // PeekMessage. Reading it after the loop would give the last message's value for all of them.
    read.push_back(GetMessageModifiers());
  }
  // Fatal, because the loop below indexes expected by the number of messages taken.
  ASSERT_EQ(taken.size(), std::size(expected));
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].id, expected[i].id) << i;
    EXPECT_EQ(taken[i].modifiers, expected[i].modifiers) << i;
    EXPECT_EQ(read[i], expected[i].modifiers) << i;
  }
  // Index 3 is the left click. Its w combines the pressed button with the shift of its own moment,
  // not the control key set in SDL's state.
  EXPECT_EQ(taken[3].w, MouseKeyLeft | MouseKeyShift) << "the click's own key state";

  // Messages the program posts carry the keyboard's state when they were posted.
  PostMessage(Message{window, MsgKeyDown, VkA, 0});
  // Clearing the state between posting and taking tells a saved modifier from one read at
  // delivery: the message must still show the control key that was set before the loop.
  SDL_SetModState(KMOD_NONE);
  ASSERT_TRUE(PeekMessage(message));
  EXPECT_EQ(message.modifiers, ModifierControl);
  EXPECT_EQ(GetMessageModifiers(), ModifierControl);
}

TEST_F(WindowLayer, WindowEventsBecomeMessages) {
  const struct {
    Uint8 event;
    unsigned id;
    std::uintptr_t w;
  } cases[] = {
      {SDL_WINDOWEVENT_CLOSE, MsgClose, 0},
      {SDL_WINDOWEVENT_MINIMIZED, MsgSize, SizeMinimized},
      {SDL_WINDOWEVENT_RESTORED, MsgSize, SizeRestored},
      {SDL_WINDOWEVENT_FOCUS_GAINED, MsgActivateApp, 1},
      {SDL_WINDOWEVENT_FOCUS_LOST, MsgActivateApp, 0},
  };
  // The assert on the count also shows that one window event gives exactly one message. The event
  // code is printed as an int because a Uint8 would appear as a character.
  for (const auto& c : cases) {
    std::vector<Message> messages = Translate(WindowEvent(c.event));
    ASSERT_EQ(messages.size(), 1u) << int(c.event);
    EXPECT_EQ(messages[0].window, window);
    EXPECT_EQ(messages[0].id, c.id) << int(c.event);
    EXPECT_EQ(messages[0].w, c.w) << int(c.event);
  }
  // The negative x checks that the sign survives being packed into l and read back, as happens for
  // a window partly off the left edge.
  std::vector<Message> moved = Translate(WindowEvent(SDL_WINDOWEVENT_MOVED, -5, 70));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].id, MsgMove);
  EXPECT_EQ(PointParamX(moved[0].l), -5);
  EXPECT_EQ(PointParamY(moved[0].l), 70);
}

TEST_F(WindowLayer, MouseMovesCarryPointAndKeyState) {
  SDL_SetModState(KMOD_LCTRL);
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = FirstId();
  // The button comes from the event's own state, but a motion event says nothing of modifiers, so
  // control has to come from the keyboard state set above.
  event.motion.state = SDL_BUTTON_LMASK;
  event.motion.x = 123;
  event.motion.y = -4;
  std::vector<Message> messages = Translate(event);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, MsgMouseMove);
  EXPECT_EQ(messages[0].w, MouseKeyLeft | MouseKeyControl);
  EXPECT_EQ(PointParamX(messages[0].l), 123);
  EXPECT_EQ(PointParamY(messages[0].l), -4);
}

TEST_F(WindowLayer, SecondClicksAreDoubleClicks) {
  // Even click counts become double clicks and odd ones plain presses: a fast run of four gives
  // down, double, down, double. A third press therefore starts a new pair.
  const struct {
    Uint8 button;
    Uint8 clicks;
    unsigned id;
  } presses[] = {
      {SDL_BUTTON_LEFT, 1, MsgLeftButtonDown},   {SDL_BUTTON_LEFT, 2, MsgLeftButtonDoubleClick},
      {SDL_BUTTON_LEFT, 3, MsgLeftButtonDown},   {SDL_BUTTON_LEFT, 4, MsgLeftButtonDoubleClick},
      {SDL_BUTTON_RIGHT, 1, MsgRightButtonDown}, {SDL_BUTTON_RIGHT, 2, MsgRightButtonDoubleClick},
      {SDL_BUTTON_MIDDLE, 2, MsgMiddleButtonDoubleClick},
  };
  for (const auto& p : presses) {
    std::vector<Message> messages = Translate(Button(true, p.button, p.clicks, 7, 8));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, p.id) << int(p.button) << "x" << int(p.clicks);
    EXPECT_EQ(PointParamX(messages[0].l), 7);
  }
  // A release is a plain button-up message even with a click count of 2.
  std::vector<Message> up = Translate(Button(false, SDL_BUTTON_RIGHT, 2, 7, 8));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].id, MsgRightButtonUp);
  // The extra side button has no message of its own, so its press is dropped instead of being
  // reported as another button.
  EXPECT_TRUE(Translate(Button(true, SDL_BUTTON_X1, 1, 7, 8)).empty());
}

TEST_F(WindowLayer, WheelGivesDistanceAndScreenPoint) {
  // One notch is 120, so half a notch gives 0.5 * 120 = 60. A flipped direction means SDL reports
  // the opposite sign, so 1.0 becomes -120.
  const struct {
    float distance;
    Uint32 direction;
    int expected;
  } cases[] = {
      {1.0f, SDL_MOUSEWHEEL_NORMAL, 120},
      {-1.0f, SDL_MOUSEWHEEL_NORMAL, -120},
      {0.5f, SDL_MOUSEWHEEL_NORMAL, 60},
      {1.0f, SDL_MOUSEWHEEL_FLIPPED, -120},
  };
  for (const auto& c : cases) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = FirstId();
    // The cast cuts 0.5 down to 0, so in that case the integer field says nothing moved and the
    // expected 60 can only come from preciseY.
    event.wheel.y = static_cast<Sint32>(c.distance);
    event.wheel.preciseY = c.distance;
    event.wheel.direction = c.direction;
    std::vector<Message> messages = Translate(event);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, MsgMouseWheel);
    EXPECT_EQ(WheelParamDelta(messages[0].w), c.expected) << c.distance;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    // Wheel messages carry the pointer in screen coordinates, unlike moves and clicks, which keep
    // client coordinates. The expected point is therefore SDL's client position put through
    // ClientToScreen.
    Point screen = ClientToScreen(window, Point{x, y});
    EXPECT_EQ(PointParamX(messages[0].l), screen.x);
    EXPECT_EQ(PointParamY(messages[0].l), screen.y);
  }
}

TEST_F(WindowLayer, KeysGiveVirtualKeysAndKeyData) {
  std::vector<Message> down = Translate(Key(true, SDLK_DELETE, SDL_SCANCODE_DELETE));
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].id, MsgKeyDown);
  EXPECT_EQ(down[0].w, 0x2Eu);
  // The low 16 bits hold the repeat count, 1 for a single press. The flags above them are then
  // tested bit by bit, so bits not named here are free to vary.
  EXPECT_EQ(down[0].l & 0xFFFF, 1);
  EXPECT_NE(down[0].l & KeyDataExtended, 0);
  EXPECT_EQ(down[0].l & KeyDataPrevious, 0);

  // The same press with SDL's repeat mark must set KeyDataPrevious, which tells a held key from a
  // fresh press.
  std::vector<Message> repeat = Translate(Key(true, SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, true));
  ASSERT_EQ(repeat.size(), 1u);
  EXPECT_NE(repeat[0].l & KeyDataPrevious, 0);

  std::vector<Message> up = Translate(Key(false, SDLK_DELETE, SDL_SCANCODE_DELETE));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].id, MsgKeyUp);
  EXPECT_NE(up[0].l & KeyDataTransition, 0);

  std::vector<Message> altF4 = Translate(Key(true, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT));
  // One message only: the layer reports the system key and does not add a MsgClose by itself.
  ASSERT_EQ(altF4.size(), 1u);
  EXPECT_EQ(altF4[0].id, MsgSysKeyDown);
  EXPECT_NE(altF4[0].l & KeyDataAlt, 0);
  // F10 is a system key without alt, so the choice of message cannot rest on the modifier alone.
  std::vector<Message> f10 = Translate(Key(true, SDLK_F10, SDL_SCANCODE_F10));
  ASSERT_EQ(f10.size(), 1u);
  EXPECT_EQ(f10[0].id, MsgSysKeyDown);
}

// The characters the system's text input never reports arrive after their key, as the home
// platform delivers them.
TEST_F(WindowLayer, ControlCharactersFollowTheirKeys) {
  // Control with a letter gives the letter's place in the alphabet: v is the 22nd letter, so 22,
  // and shift makes no difference, so z gives 26. Adding alt to control, or using a digit, gives
  // none. Plain c gives none here because its character would come from a text event, and this
  // test pushes none.
  const struct {
    const char* name;
    SDL_Keycode key;
    SDL_Scancode scan;
    Uint16 mod;
    int character;  // 0: none
  } cases[] = {
      {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x08},
      {"tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, 0x09},
      {"shift tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x09},
      {"enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, 0x0D},
      {"keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x0D},
      {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x1B},
      {"ctrl a", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, 1},
      {"ctrl c", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, 3},
      {"ctrl v", SDLK_v, SDL_SCANCODE_V, KMOD_RCTRL, 22},
      {"ctrl shift z", SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT, 26},
      {"ctrl alt c", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LALT, 0},
      {"plain c", SDLK_c, SDL_SCANCODE_C, KMOD_NONE, 0},
      {"ctrl 1", SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL, 0},
      {"delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, 0},
  };
  for (const auto& c : cases) {
    std::vector<Message> messages = Translate(Key(true, c.key, c.scan, c.mod));
    ASSERT_GE(messages.size(), 1u) << c.name;
    // The key message has to come first and the character second, since a reader handles the key
    // before what it types.
    EXPECT_NE(messages[0].id, MsgChar) << c.name;
    if (c.character == 0) {
      EXPECT_EQ(messages.size(), 1u) << c.name;
    } else {
      ASSERT_EQ(messages.size(), 2u) << c.name;
      EXPECT_EQ(messages[1].id, MsgChar) << c.name;
      EXPECT_EQ(messages[1].w, static_cast<std::uintptr_t>(c.character)) << c.name;
    }
  }
}

// With alt the key is a system key: the system's text input reports its character, which is
// not typed. A character alt chooses from the layout (AltGr, reported as the right alt) is.
TEST_F(WindowLayer, AltLettersTypeNothing) {
  // The right alt cases show how the two uses of alt are told apart. Text that is merely the key's
  // own character, as "x" or the shifted "X" on the x key, is dropped, while text that differs
  // from it, as "@" on the q key, was chosen by the layout and is kept.
  const struct {
    const char* name;
    SDL_Keycode key;
    SDL_Scancode scan;
    Uint16 mod;
    const char* text;
    int character;  // 0: none
  } cases[] = {
      {"alt x", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, "x", 0},
      {"alt shift x", SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_LSHIFT, "X", 0},
      {"right alt x", SDLK_x, SDL_SCANCODE_X, KMOD_RALT, "x", 0},
      {"alt 1", SDLK_1, SDL_SCANCODE_1, KMOD_LALT, "1", 0},
      {"altgr q", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, "@", '@'},
      {"altgr e", SDLK_e, SDL_SCANCODE_E, KMOD_RALT, "\xe2\x82\xac", 0x20AC},
      {"shift x", SDLK_x, SDL_SCANCODE_X, KMOD_LSHIFT, "X", 'X'},
      {"plain x", SDLK_x, SDL_SCANCODE_X, KMOD_NONE, "x", 'x'},
  };
  for (const auto& c : cases) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = FirstId();
    SDL_strlcpy(text.text.text, c.text, sizeof(text.text.text));
    // The text stands between the press and the release, where SDL delivers it, so the layer knows
    // which key and modifiers it belongs to.
    SDL_Event events[] = {Key(true, c.key, c.scan, c.mod), text, Key(false, c.key, c.scan, c.mod)};
    for (SDL_Event& event : events) SDL_PushEvent(&event);
    std::vector<Message> messages = Drain();
    std::vector<std::uintptr_t> characters;
    for (const Message& m : messages)
      if (m.id == MsgChar) characters.push_back(m.w);
    const bool alt = (c.mod & KMOD_ALT) != 0;
    ASSERT_FALSE(messages.empty()) << c.name;
    // The key itself stays a system key under alt even when its character is kept, as with altgr
    // q.
    EXPECT_EQ(messages.front().id, alt ? MsgSysKeyDown : MsgKeyDown) << c.name;
    EXPECT_EQ(characters, c.character ? std::vector<std::uintptr_t>{static_cast<std::uintptr_t>(c.character)}
                                      : std::vector<std::uintptr_t>{})
        << c.name;
  }
}

TEST_F(WindowLayer, TextInputGivesOneCharacterPerCodePoint) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = FirstId();
  // Ten bytes of UTF-8 in sequences of one, two, three and four bytes. They give four messages,
  // and the last holds 0x1F600 whole in w, not split into a surrogate pair.
  SDL_strlcpy(event.text.text, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", sizeof(event.text.text));
  std::vector<Message> messages = Translate(event);
  const std::uintptr_t expected[] = {'a', 0xE9, 0x20AC, 0x1F600};
  ASSERT_EQ(messages.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(messages[i].id, MsgChar);
    EXPECT_EQ(messages[i].w, expected[i]);
  }
}

// Text from the system is outside input: bytes that are no valid UTF-8 still give one character
// each (their own value), and nothing reads past the text.
TEST_F(WindowLayer, TextInputSurvivesRandomBytes) {
  // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = FirstId();
    // At most one less than the buffer's size, which leaves room for the terminator written below.
    // A length of 0 is possible and must give no messages.
    std::size_t length = random() % sizeof(event.text.text);
    // The values run from 1 to 255. A zero byte would end the text early and make length wrong.
    for (std::size_t i = 0; i < length; ++i) event.text.text[i] = static_cast<char>(1 + random() % 255);
    event.text.text[length] = 0;
    std::vector<Message> messages = Translate(event);
    // A bound and not an exact count, because random bytes can happen to form a valid sequence,
    // which gives one character for several bytes.
    ASSERT_LE(messages.size(), length);
    for (const Message& message : messages) {
      EXPECT_EQ(message.id, MsgChar);
      EXPECT_LE(message.w, 0x10FFFFu);
    }
  }
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = FirstId();
  SDL_strlcpy(event.text.text, "\xe2\x82", sizeof(event.text.text));  // cut short
  std::vector<Message> messages = Translate(event);
  // These are the first two bytes of a three-byte sequence. The decoder must notice the terminator
  // in place of the third and fall back to the two byte values.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].w, 0xE2u);
  EXPECT_EQ(messages[1].w, 0x82u);
}

TEST_F(WindowLayer, SignalsEndTheSessionOrClose) {
  // raise returns only after the handler has run, so Drain can follow at once. The default action
  // of these signals would end the test process, so the layer's handling must be in place once the
  // fixture is up.
  std::raise(SIGTERM);
  std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, MsgEndSession);
  EXPECT_EQ(messages[0].window, window);
  std::raise(SIGHUP);
  messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, MsgEndSession);
  std::raise(SIGINT);
  messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  // SIGINT asks the window to close, while SIGTERM and SIGHUP end the session.
  EXPECT_EQ(messages[0].id, MsgClose);
}

// Once an end signal came (taken by the pump or not), nobody may be there to close a box: none is
// shown, what it says goes to the sink; a new run of the video system shows boxes again.
std::vector<std::wstring> g_Unshown;
// The sink is a plain function, so it collects into a global that the test clears before each
// case. It leaves out the kind and joins the rest, as in "After: not shown".
void NoteUnshown(MessageBoxKind, const std::wstring& title, const std::wstring& text) {
  g_Unshown.push_back(title + L": " + text);
}

TEST_F(WindowLayer, AfterAnEndSignalNoBoxIsShown) {
  // Recording keeps real boxes off the screen, and it also notes the suppressed ones, so both
  // outcomes can be compared below.
  SetMessageBoxRecording(true);
  SetUnshownMessageBoxSink(&NoteUnshown);
  const struct {
    const char* name;
    int signal;
    bool drained;  // the pump took the signal before the box
  } cases[] = {
      {"SIGTERM taken", SIGTERM, true}, {"SIGHUP taken", SIGHUP, true},
      {"SIGINT taken", SIGINT, true},   {"SIGTERM still pending", SIGTERM, false},
  };
  for (const auto& c : cases) {
    g_Unshown.clear();
    TakeRecordedMessageBoxes();
    EXPECT_TRUE(ShowMessageBox(nullptr, MessageBoxKind::Warning, L"Before", L"shown")) << c.name;
    std::raise(c.signal);
    if (c.drained) Drain();
    // Holds in the undrained case too, so the flag does not wait for the pump to turn the signal
    // into a message. SIGINT counts as an end signal here although its message is MsgClose.
    EXPECT_TRUE(HasEndSignalCome()) << c.name;
    EXPECT_FALSE(ShowMessageBox(nullptr, MessageBoxKind::Warning, L"After", L"not shown")) << c.name;
    const std::vector<RecordedMessageBox> boxes = TakeRecordedMessageBoxes();
    // The suppressed box is recorded as well, with shown set to false. ShowMessageBox returns
    // false for it and the sink receives its text.
    ASSERT_EQ(boxes.size(), 2u) << c.name;
    EXPECT_TRUE(boxes[0].shown) << c.name;
    EXPECT_FALSE(boxes[1].shown) << c.name;
    EXPECT_EQ(boxes[1].text, L"not shown") << c.name;
    EXPECT_EQ(g_Unshown, std::vector<std::wstring>{L"After: not shown"}) << c.name;
    // The next run of the video system begins without it.
    Drain();
    // Stops the start made in SetUp, which brings the count to zero and really ends the run; the
    // next line takes a new one for TearDown to stop. The fixture's window goes with the old run,
    // so window must not be used after this.
    StopVideo();
    ASSERT_TRUE(StartVideo()) << GetLastError();
    EXPECT_FALSE(HasEndSignalCome()) << c.name;
  }
  // The sink is shared by the process, so it is taken out before the test ends.
  SetUnshownMessageBoxSink(nullptr);
}

TEST_F(WindowLayer, PostedMessagesComeFirst) {
  PostMessage(Message{window, MsgClose, 0, 0});
  std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, MsgClose);
}

TEST_F(WindowLayer, ClipboardRoundTrip) {
  const std::wstring text = L"copy \u00e9 \U0001F600";
  ASSERT_TRUE(SetClipboardText(text)) << GetLastError();
  // Starts with other text, so the read must replace the content and not append to it.
  std::wstring read = L"stale";
  ASSERT_TRUE(GetClipboardText(read));
  EXPECT_EQ(read, text);
}

TEST(WindowLayerDown, EverythingFailsWithoutTheVideoSystem) {
  EXPECT_FALSE(IsVideoStarted());
  EXPECT_EQ(CreateMainWindow(L"x", false, false, 100, 100), nullptr);
  EXPECT_EQ(GetDesktopSize().width, 0);
  EXPECT_TRUE(GetFullScreenModes().empty());
  // Unlike in the round trip above, the read fails here, and it must still clear the old text so
  // that a caller ignoring the result does not use it.
  std::wstring text = L"stale";
  EXPECT_FALSE(GetClipboardText(text));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(SetClipboardText(L"x"));
  Message message;
  EXPECT_FALSE(PeekMessage(message));
}

TEST(WindowLayerDown, StartAndStopAreCounted) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ASSERT_TRUE(StartVideo());
  ASSERT_TRUE(StartVideo());
  // The first of two stops only lowers the count from 2 to 1, so video has to keep running until
  // the second.
  StopVideo();
  EXPECT_TRUE(IsVideoStarted());
  // The setenv above makes sure that getenv returns a value; building a std::string from null
  // would be undefined. Comparing with the variable keeps the test valid on another driver.
  EXPECT_EQ(GetVideoDriverName(), std::string(std::getenv("SDL_VIDEODRIVER")));
  StopVideo();
  EXPECT_FALSE(IsVideoStarted());
}

TEST(MessageBoxes, RecordingKeepsThemInsteadOfShowing) {
  SetMessageBoxRecording(true);
  EXPECT_TRUE(IsMessageBoxRecording());
  // While recording, ShowMessageBox reports true as if the box had been shown, so callers take
  // their usual path.
  EXPECT_TRUE(ShowMessageBox(nullptr, MessageBoxKind::Error, L"Lua Error!", L"main.lua:3: boom"));
  EXPECT_TRUE(ShowMessageBox(nullptr, MessageBoxKind::Information, L"Info", L"\u00e9"));
  // Taking the boxes also empties the record, which the last check relies on.
  std::vector<RecordedMessageBox> boxes = TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].kind, MessageBoxKind::Error);
  EXPECT_EQ(boxes[0].title, L"Lua Error!");
  EXPECT_EQ(boxes[0].text, L"main.lua:3: boom");
  EXPECT_EQ(boxes[1].text, L"\u00e9");
  EXPECT_TRUE(TakeRecordedMessageBoxes().empty());
}

// The text a box shows stays within its columns and lines: long lines break after their last
// blank within the width (a word longer than the width is cut), and the lines past the last give
// way to a line counting them.
TEST(MessageBoxes, LongTextsAreLaidOutWithinTheColumnsAndLines) {
  // The count line uses up one of the allowed lines. "aaaa bbbb cccc dddd" at 4 columns makes four
  // lines; with 3 allowed, two stay and the third says 2 more. That line is not broken to the
  // columns. Limits of 0 act as 1, so "ab" becomes "a" and "b" and the only line counts both. A
  // blank where a line breaks is dropped.
  const struct {
    const char* name;
    std::wstring text;
    std::size_t columns, lines;
    std::wstring shown;
    bool leftOut;
  } cases[] = {
      {"a short text stays", L"one\n\ntwo", 10, 5, L"one\n\ntwo", false},
      {"a line of the width stays", L"0123456789", 10, 5, L"0123456789", false},
      {"breaks after the last blank within the width", L"the level holds a brick", 10, 5,
       L"the level\nholds a\nbrick", false},
      {"a blank just past the width", L"0123456789 ab", 10, 5, L"0123456789\nab", false},
      {"a word longer than the width is cut", L"\"level > brick > predefined_effect\"", 10, 9,
       L"\"level >\nbrick >\npredefined\n_effect\"", false},
      {"a word alone longer than the width", L"abcdefghijklmnopqrstuvwxy", 10, 5, L"abcdefghij\nklmnopqrst\nuvwxy", false},
      {"carriage returns go with their line feeds", L"one\r\ntwo\r\n", 10, 5, L"one\ntwo\n", false},
      {"lines past the last are counted", L"1\n2\n3\n4\n5\n6", 40, 4, L"1\n2\n3\n(3 more lines on standard error)", true},
      {"broken lines count too", L"aaaa bbbb cccc dddd", 4, 3, L"aaaa\nbbbb\n(2 more lines on standard error)", true},
      {"no room counts as one", L"ab", 0, 0, L"(2 more lines on standard error)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected answer, so the function must write it both when lines
    // are left out and when none are.
    bool leftOut = !c.leftOut;
    EXPECT_EQ(FitMessageBoxText(c.text, c.columns, c.lines, &leftOut), c.shown);
    EXPECT_EQ(leftOut, c.leftOut);
  }
  // A long text of many paragraphs: every line within the box.
  std::wstring text;
  // The run of 150 letters is wider than the 100 columns, so it has to be cut as well as the text
  // around it wrapped.
  for (int i = 0; i < 200; ++i) text += L"The level \"" + std::to_wstring(i) + L"\" holds a brick of a template " + std::wstring(150, L'x') + L".\n\n";
  const std::wstring shown = FitMessageBoxText(text, 100, 50);
  std::size_t lines = 0;
  // Walks the result line by line. On the last line find gives npos, which min turns into the
  // text's size, so start moves past the end and the loop stops. An empty line after a final line
  // feed would be counted too.
  for (std::size_t start = 0; start <= shown.size(); ++lines) {
    const std::size_t end = std::min(shown.find(L'\n', start), shown.size());
    EXPECT_LE(end - start, 100u);
    start = end + 1;
  }
  // Exactly 50, so the room is used fully and the count line is included in the limit.
  EXPECT_EQ(lines, 50u);
}

TEST(MessageBoxes, TheEnvironmentSwitchesRecordingOn) {
  // Each test runs in its own process, so no earlier test has set the switch here.
  setenv("WZ_RECORD_MESSAGE_BOXES", "1", 1);
  EXPECT_TRUE(IsMessageBoxRecording());
  // The changed variable takes effect at once, so the answer from the first query is not kept.
  setenv("WZ_RECORD_MESSAGE_BOXES", "0", 1);
  EXPECT_FALSE(IsMessageBoxRecording());
  // An explicit call wins over the environment, which still says "0" at this point.
  SetMessageBoxRecording(true);
  EXPECT_TRUE(IsMessageBoxRecording());
}

}  // namespace
