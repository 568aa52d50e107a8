#include "platform/window/Messages.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <csignal>
#include <deque>

#include "framework/base/TextConv.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/WindowInternal.h"

namespace wz::window {

namespace {

std::deque<Message> g_Queue;

// Lock-free atomics: written by the handlers, read also by the message box's watcher thread.
std::atomic<int> g_EndSessionSignal{0};
std::atomic<int> g_CloseSignal{0};
// Set by either handler and not taken by the pump: the program ends, and no box waits for anyone.
std::atomic<int> g_EndSignalCame{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction g_PreviousTerm;
struct sigaction g_PreviousHup;
struct sigaction g_PreviousInt;
bool g_HandlersInstalled = false;

void OnSessionSignal(int) {
  g_EndSignalCame = 1;
  g_EndSessionSignal = 1;
}
void OnInterruptSignal(int) {
  g_EndSignalCame = 1;
  g_CloseSignal = 1;
}

// The modifiers of the message PeekMessage returned last; -1 before the first.
int g_TakenModifiers = -1;

// The modifier state of the last key event translated, which SDL records in the event itself.
SDL_Keymod g_StreamMod = KMOD_NONE;
bool g_HaveStreamMod = false;

int ModifierMask(unsigned mod) {
  int mask = 0;
  if (mod & KMOD_SHIFT) mask |= ModifierShift;
  if (mod & KMOD_CTRL) mask |= ModifierControl;
  if (mod & KMOD_ALT) mask |= ModifierAlt;
  return mask;
}

// The modifier state at the event being translated. SDL's keyboard state already includes every
// key event SDL has read; while some of them still wait in its queue, the state at this event is
// that of the last key event before it, which is the last one translated.
unsigned EventModState() {
  if (g_HaveStreamMod && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP) > 0) return g_StreamMod;
  return SDL_GetModState();
}

void Post(WindowHandle window, unsigned id, std::uintptr_t w, std::intptr_t l, unsigned mod) {
  g_Queue.push_back(Message{window, id, w, l, ModifierMask(mod)});
}

void Post(WindowHandle window, unsigned id, std::uintptr_t w, std::intptr_t l) {
  Post(window, id, w, l, EventModState());
}

std::uintptr_t MouseKeys(Uint32 buttons) {
  std::uintptr_t keys = 0;
  if (buttons & SDL_BUTTON_LMASK) keys |= MouseKeyLeft;
  if (buttons & SDL_BUTTON_RMASK) keys |= MouseKeyRight;
  if (buttons & SDL_BUTTON_MMASK) keys |= MouseKeyMiddle;
  unsigned mod = EventModState();
  if (mod & KMOD_SHIFT) keys |= MouseKeyShift;
  if (mod & KMOD_CTRL) keys |= MouseKeyControl;
  return keys;
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
  WindowHandle window = FindWindowById(event.windowID);
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Post(window, MsgClose, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED:
      Post(window, MsgMove, 0, MakePointParam(event.data1, event.data2));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      Post(window, MsgSize, SizeMinimized, 0);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      Size size = GetClientSize(window);
      Post(window, MsgSize, SizeRestored, MakePointParam(size.width, size.height));
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // The clip holds the pointer only while its window has the focus.
      detail::ClipAgain();
      Post(window, MsgActivateApp, event.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0, 0);
      break;
    default:
      break;
  }
}

ClickClock g_ClickClock = nullptr;

// The press's place in its series of clicks: SDL's count, or on the click clock one of its own.
int CountClicks(const SDL_MouseButtonEvent& event) {
  if (!g_ClickClock) return event.clicks;
  static Uint8 button = 0;
  static int firstX = 0, firstY = 0, clicks = 0;
  static double last = 0.0;
  const double now = g_ClickClock();
  if (clicks == 0 || event.button != button || now - last > 500.0 || std::abs(event.x - firstX) > 32 ||
      std::abs(event.y - firstY) > 32) {
    button = event.button;
    firstX = event.x;
    firstY = event.y;
    clicks = 0;
  }
  last = now;
  return ++clicks;
}

void TranslateButton(const SDL_MouseButtonEvent& event) {
  unsigned down;
  unsigned up;
  unsigned doubleClick;
  Uint32 mask;
  switch (event.button) {
    case SDL_BUTTON_LEFT:
      down = MsgLeftButtonDown, up = MsgLeftButtonUp, doubleClick = MsgLeftButtonDoubleClick;
      mask = SDL_BUTTON_LMASK;
      break;
    case SDL_BUTTON_RIGHT:
      down = MsgRightButtonDown, up = MsgRightButtonUp, doubleClick = MsgRightButtonDoubleClick;
      mask = SDL_BUTTON_RMASK;
      break;
    case SDL_BUTTON_MIDDLE:
      down = MsgMiddleButtonDown, up = MsgMiddleButtonUp, doubleClick = MsgMiddleButtonDoubleClick;
      mask = SDL_BUTTON_MMASK;
      break;
    default:
      return;  // further buttons are not reported
  }
  // The key state of the message shows the buttons as they are after the event.
  Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  buttons = event.state == SDL_PRESSED ? (buttons | mask) : (buttons & ~mask);
  WindowHandle window = FindWindowById(event.windowID);
  std::intptr_t point = MakePointParam(event.x, event.y);
  if (event.state == SDL_PRESSED) {
    // Every second click of a series is a double click, as the home platform reports it.
    const int clicks = CountClicks(event);
    bool isDouble = clicks >= 2 && clicks % 2 == 0;
    Post(window, isDouble ? doubleClick : down, MouseKeys(buttons), point);
  } else {
    Post(window, up, MouseKeys(buttons), point);
  }
}

void TranslateWheel(const SDL_MouseWheelEvent& event) {
  if (event.which == SDL_TOUCH_MOUSEID) return;
  float distance = event.preciseY;
  if (event.direction == SDL_MOUSEWHEEL_FLIPPED) distance = -distance;
  int delta = static_cast<int>(distance * WheelDelta);
  if (delta == 0) return;
  delta = delta > 32767 ? 32767 : delta < -32768 ? -32768 : delta;
  WindowHandle window = FindWindowById(event.windowID);
  int x = 0;
  int y = 0;
  Uint32 buttons = SDL_GetMouseState(&x, &y);
  Point screen = ClientToScreen(window, Point{x, y});
  std::uintptr_t w = (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16) | MouseKeys(buttons);
  Post(window, MsgMouseWheel, w, MakePointParam(screen.x, screen.y));
}

// The control character a key gives on the home platform where text input gives none; 0 for none.
wchar_t ControlCharacter(const SDL_Keysym& key) {
  bool control = (key.mod & KMOD_CTRL) != 0;
  bool alt = (key.mod & KMOD_ALT) != 0;
  if (alt) return 0;
  switch (key.scancode) {
    case SDL_SCANCODE_BACKSPACE:
      return control ? 0 : 0x08;
    case SDL_SCANCODE_TAB:
      return control ? 0 : 0x09;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER:
      return control ? 0 : 0x0D;
    case SDL_SCANCODE_ESCAPE:
      return control ? 0 : 0x1B;
    default:
      break;
  }
  if (control) {
    int key_code = VirtualKeyFromSystemKey(key.sym, key.scancode, (key.mod & KMOD_NUM) != 0);
    if (key_code >= VkA && key_code <= VkA + 25) return static_cast<wchar_t>(key_code - VkA + 1);
  }
  return 0;
}

std::intptr_t g_LastKeyData = 1;
// The key code of the last key pressed, and whether alt was held with it.
SDL_Keycode g_LastKeyCode = SDLK_UNKNOWN;
bool g_LastKeyAlt = false;

// A key pressed with alt is a system key and types nothing. The system's text input still
// reports the key's own character for it; a character alt chose instead (the third level of
// layouts whose right alt key is AltGr, which SDL reports as alt) is typed.
bool IsSystemKeyCharacter(char32_t c) {
  if (!g_LastKeyAlt) return false;
  char32_t lower = c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
  return lower == static_cast<char32_t>(g_LastKeyCode);
}

void TranslateKey(const SDL_KeyboardEvent& event) {
  WindowHandle window = FindWindowById(event.windowID);
  const SDL_Keysym& key = event.keysym;
  g_StreamMod = static_cast<SDL_Keymod>(key.mod);
  g_HaveStreamMod = true;
  if (event.state == SDL_PRESSED) {
    g_LastKeyCode = key.sym;
    g_LastKeyAlt = (key.mod & KMOD_ALT) != 0;
  }
  int virtualKey = VirtualKeyFromSystemKey(key.sym, key.scancode, (key.mod & KMOD_NUM) != 0);
  if (virtualKey == VkNone) return;
  bool alt = (key.mod & KMOD_ALT) != 0;
  bool system = alt || virtualKey == VkF1 + 9;
  std::intptr_t data = 1 | (static_cast<std::intptr_t>(key.scancode & 0xFF) << 16);
  if (IsExtendedKey(key.scancode)) data |= KeyDataExtended;
  if (alt) data |= KeyDataAlt;
  auto w = static_cast<std::uintptr_t>(virtualKey);
  if (event.state == SDL_PRESSED) {
    if (event.repeat) data |= KeyDataPrevious;
    Post(window, system ? MsgSysKeyDown : MsgKeyDown, w, data, key.mod);
    g_LastKeyData = data;
    wchar_t character = ControlCharacter(key);
    if (character != 0) Post(window, MsgChar, static_cast<std::uintptr_t>(character), data, key.mod);
  } else {
    data |= KeyDataPrevious | KeyDataTransition;
    Post(window, system ? MsgSysKeyUp : MsgKeyUp, w, data, key.mod);
  }
}

void TranslateText(const SDL_TextInputEvent& event) {
  WindowHandle window = FindWindowById(event.windowID);
  const char* text = event.text;
  std::size_t left = SDL_strlen(text);
  while (left > 0) {
    // A byte that is no valid UTF-8 still gives one character: the code point of its value.
    char32_t c = static_cast<unsigned char>(*text);
    std::size_t n = wz::misc::DecodeUtf8(text, left, c);
    if (n == 0) n = 1;
    text += n;
    left -= n;
    if (IsSystemKeyCharacter(c)) continue;
    Post(window, MsgChar, static_cast<std::uintptr_t>(c), g_LastKeyData);
  }
}

void Translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event.window);
      break;
    case SDL_MOUSEMOTION: {
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      WindowHandle window = FindWindowById(event.motion.windowID);
      Post(window, MsgMouseMove, MouseKeys(event.motion.state), MakePointParam(event.motion.x, event.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.which != SDL_TOUCH_MOUSEID) TranslateButton(event.button);
      break;
    case SDL_MOUSEWHEEL:
      TranslateWheel(event.wheel);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(event.key);
      break;
    case SDL_TEXTINPUT:
      TranslateText(event.text);
      break;
    case SDL_DISPLAYEVENT:
      // A display came, went or turned: the part of each cursor clip that the pointer can reach
      // changed with it.
      detail::ClipAgain();
      break;
    case SDL_QUIT:
      // Follows the close of the last window, which was already reported as MsgClose.
      break;
    default:
      break;
  }
}

}  // namespace

namespace detail {

bool TakeEndSessionSignal() {
  if (!g_EndSessionSignal) return false;
  g_EndSessionSignal = 0;
  return true;
}

bool HasPendingEndSignal() { return g_EndSessionSignal.load() != 0 || g_CloseSignal.load() != 0; }

bool TakeCloseSignal() {
  if (!g_CloseSignal) return false;
  g_CloseSignal = 0;
  return true;
}

bool HasEndSignalCome() { return g_EndSignalCame.load() != 0; }

void InstallSignalHandlers() {
  if (g_HandlersInstalled) return;
  g_EndSignalCame = 0;  // a new run of the video system
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnSessionSignal;
  sigaction(SIGTERM, &action, &g_PreviousTerm);
  sigaction(SIGHUP, &action, &g_PreviousHup);
  action.sa_handler = OnInterruptSignal;
  sigaction(SIGINT, &action, &g_PreviousInt);
  g_HandlersInstalled = true;
}

void RestoreSignalHandlers() {
  if (!g_HandlersInstalled) return;
  sigaction(SIGTERM, &g_PreviousTerm, nullptr);
  sigaction(SIGHUP, &g_PreviousHup, nullptr);
  sigaction(SIGINT, &g_PreviousInt, nullptr);
  g_HandlersInstalled = false;
}

void ClearMessageQueue() {
  g_Queue.clear();
  g_TakenModifiers = -1;
  g_HaveStreamMod = false;
  g_LastKeyAlt = false;
}

}  // namespace detail

bool PeekMessage(Message& message) {
  if (g_Queue.empty() && IsVideoStarted()) {
    if (detail::TakeEndSessionSignal()) Post(GetFirstWindow(), MsgEndSession, 1, 0);
    const bool interrupted = detail::TakeCloseSignal();
    const bool lost = detail::TakeWindowLoss();
    if (interrupted || lost) Post(GetFirstWindow(), MsgClose, 0, 0);
    SDL_Event event;
    while (g_Queue.empty() && SDL_PollEvent(&event)) Translate(event);
  }
  if (g_Queue.empty()) return false;
  message = g_Queue.front();
  g_Queue.pop_front();
  g_TakenModifiers = message.modifiers;
  return true;
}

void PostMessage(const Message& message) {
  g_Queue.push_back(message);
  if (message.modifiers < 0) g_Queue.back().modifiers = GetKeyboardModifiers();
}

int GetMessageModifiers() { return g_TakenModifiers >= 0 ? g_TakenModifiers : GetKeyboardModifiers(); }

void SetClickClock(ClickClock clock) { g_ClickClock = clock; }

}  // namespace wz::window
