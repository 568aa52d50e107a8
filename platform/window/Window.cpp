#include "platform/window/Window.h"

#include <SDL.h>
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "framework/base/TextConv.h"
#include "platform/window/WindowInternal.h"

namespace wz::window {

namespace {

int g_VideoUsers = 0;
std::string g_LastError;
std::vector<std::unique_ptr<NativeWindow>> g_Windows;  // in creation order
std::map<SystemCursor, SDL_Cursor*> g_Cursors;
SystemCursor g_Cursor = SystemCursor::Arrow;
int g_Recording = -1;  // -1: not set, take the environment
std::vector<RecordedMessageBox> g_Recorded;
std::atomic<UnshownMessageBoxSink> g_UnshownSink{nullptr};

bool Fail() {
  g_LastError = SDL_GetError();
  return false;
}

// The processes whose parent is this process (read from /proc).
std::set<pid_t> ChildProcesses() {
  std::set<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    if (rest >> state >> parent && parent == self) children.insert(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

// SDL shows a message box from a child process it waits for, and goes on waiting when a signal
// interrupts the wait. While the box is open a watcher ends the children that appeared with it
// once SIGTERM, SIGHUP or SIGINT has come, so the box closes and the program shuts down as it
// does otherwise (the signal stays pending for the message pump).
class SignalClosesBox {
 public:
  SignalClosesBox() : m_Before(ChildProcesses()), m_Watcher([this] { Watch(); }) {}
  ~SignalClosesBox() {
    m_Done = true;
    m_Watcher.join();
  }

 private:
  void Watch() {
    while (!m_Done) {
      if (detail::HasPendingEndSignal()) {
        // The box's process has the program's signal handlers: only SIGKILL ends it.
        for (pid_t child : ChildProcesses())
          if (!m_Before.count(child)) kill(child, SIGKILL);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  const std::set<pid_t> m_Before;
  std::atomic<bool> m_Done{false};
  std::thread m_Watcher;
};

// The video system is up and its display still there. Once the connection to the display broke,
// SDL's calls that wait for the server's answer (a window shown, hidden or destroyed) would wait
// for ever: the layer makes no more of them.
bool DisplayUsable() { return g_VideoUsers > 0 && !detail::IsDisplayLost(); }

bool Valid(WindowHandle window) { return window && window->sdl && DisplayUsable(); }

// On X11, SDL shows a box from a child process that it forks. Left behind by a killed program,
// that child would keep the box, and through the inherited connection the program's window, on
// the screen with nobody behind them. A fork made while this thread shows a box ends with the
// process that showed it.
thread_local pid_t t_BoxShower = 0;

void EndWithBoxShower() {
  if (t_BoxShower == 0) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The shower may have died before the signal was asked for.
  if (getppid() != t_BoxShower) _exit(1);
}

class BoxShowerScope {
 public:
  BoxShowerScope() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, EndWithBoxShower); });
    t_BoxShower = getpid();
  }
  ~BoxShowerScope() { t_BoxShower = 0; }
  BoxShowerScope(const BoxShowerScope&) = delete;
  BoxShowerScope& operator=(const BoxShowerScope&) = delete;
};

// The rectangle moved by (dx, dy), its corner kept within the range of int.
Rectangle Moved(const Rectangle& rect, int dx, int dy) {
  auto move = [](int value, int by) {
    const long long moved = static_cast<long long>(value) + by;
    return static_cast<int>(
        std::clamp<long long>(moved, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  return Rectangle{move(rect.x, dx), move(rect.y, dy), rect.width, rect.height};
}

// Hands the part of the window's asked clip that lies on the displays to the window system, or
// no clip. On an X display the layer's own barriers hold the pointer, while the window has the
// focus (SDL's clip does the same).
bool ApplyClip(WindowHandle window) {
  const Point origin = GetClientOrigin(window);
  Rectangle part;
  const bool cut =
      window->clipAsked && ReachablePart(Moved(window->clip, origin.x, origin.y), GetDisplayBounds(), part);
  bool done = true;
  if (detail::OwnsPointerBarriers(window->sdl)) {
    window->clipInForce = cut && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
    detail::SetPointerBarriers(*window, window->clipInForce ? &part : nullptr);
  } else if (cut) {
    const Rectangle client = Moved(part, -origin.x, -origin.y);
    const SDL_Rect rect{client.x, client.y, client.width, client.height};
    done = SDL_SetWindowMouseRect(window->sdl, &rect) == 0 || Fail();
    window->clipInForce = done;
  } else {
    done = SDL_SetWindowMouseRect(window->sdl, nullptr) == 0 || Fail();
    window->clipInForce = false;
  }
  window->clipPart = Moved(part, -origin.x, -origin.y);
  return done;
}

// SDL's drivers whose windows are not shown anywhere.
bool ShowsNothing(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                    std::strcmp(driver, "evdev") == 0);
}

// That no display opened, with the one the environment named.
std::string NoDisplayReason() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (x && *x) return std::string("no display could be opened (DISPLAY=\"") + x + "\")";
  if (wayland && *wayland) return std::string("no display could be opened (WAYLAND_DISPLAY=\"") + wayland + "\")";
  return "no display could be opened (DISPLAY is not set)";
}

void ApplyWindowedStyle(SDL_Window* window, bool resizable, int width, int height) {
  SDL_SetWindowBordered(window, SDL_TRUE);
  SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowSize(window, width, height);
}

}  // namespace

WindowHandle FindWindowById(std::uint32_t id) {
  for (const auto& window : g_Windows) {
    if (window->id == id) return window.get();
  }
  return nullptr;
}

WindowHandle GetFirstWindow() { return g_Windows.empty() ? nullptr : g_Windows.front().get(); }

void detail::ClipAgain() {
  if (!DisplayUsable()) return;
  for (const auto& window : g_Windows)
    if (window->clipAsked) ApplyClip(window.get());
}


bool StartVideo() {
  if (g_VideoUsers > 0) {
    ++g_VideoUsers;
    return true;
  }
  // The layer reports SIGTERM, SIGHUP and SIGINT itself, as end of session and close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // ClearWindow's pixel buffer stays a plain buffer: an accelerated one would tie a renderer to
  // the window that a display device could not replace.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail();
  // When no display opens, SDL falls back on a driver that shows nothing: the program would run on
  // no screen, unseen and without end. Such a driver runs only when SDL_VIDEODRIVER names it.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if ((!asked || !*asked) && ShowsNothing(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    g_LastError = NoDisplayReason();
    return false;
  }
  detail::InstallErrorHandlers();
  detail::InstallSignalHandlers();
  ++g_VideoUsers;
  return true;
}

void StopVideo() {
  if (g_VideoUsers == 0 || --g_VideoUsers > 0) return;
  // Without its display the video system is left as it is: closing it waits for the server.
  const bool lost = detail::IsDisplayLost();
  if (!lost) {
    for (auto& window : g_Windows) {
      detail::SetPointerBarriers(*window, nullptr);
      SDL_DestroyWindow(window->sdl);
    }
  }
  g_Windows.clear();
  detail::SettleLossErrors(true);
  if (!lost)
    for (auto& cursor : g_Cursors) SDL_FreeCursor(cursor.second);
  g_Cursors.clear();
  g_Cursor = SystemCursor::Arrow;
  detail::ClearMessageQueue();
  detail::RestoreSignalHandlers();
  if (lost) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // With nothing else of SDL in use, let it release what it holds process-wide (its system
  // message bus connection among others).
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

bool IsVideoStarted() { return g_VideoUsers > 0; }

std::string GetLastError() { return g_LastError; }

std::vector<std::string> TakeRefusedRequests() { return detail::TakeRefusals(); }

void SyncWithDisplay() { detail::SyncDisplay(); }

std::string GetVideoDriverName() {
  if (g_VideoUsers == 0) return std::string();
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "";
}

Size GetDesktopSize() {
  SDL_DisplayMode mode;
  if (g_VideoUsers == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0) return Size();
  return Size{mode.w, mode.h};
}

Rectangle GetWorkArea() {
  SDL_Rect area;
  if (g_VideoUsers == 0 || SDL_GetDisplayUsableBounds(0, &area) != 0) return Rectangle();
  return Rectangle{area.x, area.y, area.w, area.h};
}

std::vector<Rectangle> GetDisplayBounds() {
  std::vector<Rectangle> displays;
  if (g_VideoUsers == 0) return displays;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) == 0) displays.push_back(Rectangle{bounds.x, bounds.y, bounds.w, bounds.h});
  }
  return displays;
}

bool ReachablePart(const Rectangle& rect, const std::vector<Rectangle>& displays, Rectangle& part) {
  // In 64 bits: a corner plus a size may pass the range of int.
  const long long left = rect.x, top = rect.y;
  const long long right = left + rect.width, bottom = top + rect.height;
  bool any = false;
  long long partLeft = 0, partTop = 0, partRight = 0, partBottom = 0;
  for (const Rectangle& display : displays) {
    const long long l = std::max<long long>(left, display.x);
    const long long t = std::max<long long>(top, display.y);
    const long long r = std::min<long long>(right, static_cast<long long>(display.x) + display.width);
    const long long b = std::min<long long>(bottom, static_cast<long long>(display.y) + display.height);
    if (l >= r || t >= b) continue;
    partLeft = any ? std::min(partLeft, l) : l;
    partTop = any ? std::min(partTop, t) : t;
    partRight = any ? std::max(partRight, r) : r;
    partBottom = any ? std::max(partBottom, b) : b;
    any = true;
  }
  if (!any) return false;
  // Within the rectangle: each value fits an int.
  part = Rectangle{static_cast<int>(partLeft), static_cast<int>(partTop), static_cast<int>(partRight - partLeft),
                   static_cast<int>(partBottom - partTop)};
  return true;
}

std::vector<DisplayMode> GetFullScreenModes() {
  std::vector<DisplayMode> modes;
  if (g_VideoUsers == 0) return modes;
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
    DisplayMode entry{mode.w, mode.h, SDL_BITSPERPIXEL(mode.format) >= 24};
    bool known = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
      return m.width == entry.width && m.height == entry.height && m.bits32 == entry.bits32;
    });
    if (!known) modes.push_back(entry);
  }
  return modes;
}

WindowHandle CreateMainWindow(const std::wstring& title, bool fullScreen, bool resizable, int clientWidth,
                              int clientHeight) {
  if (!DisplayUsable()) {
    g_LastError = g_VideoUsers == 0 ? "the video system is not started" : "the connection to the display is lost";
    return nullptr;
  }
  if (clientWidth <= 0 || clientHeight <= 0) {
    g_LastError = "the window size is empty";
    return nullptr;
  }
  Uint32 flags = SDL_WINDOW_HIDDEN;
  int x = 0;
  int y = 0;
  if (fullScreen) {
    flags |= SDL_WINDOW_FULLSCREEN;
  } else {
    if (resizable) flags |= SDL_WINDOW_RESIZABLE;
    Rectangle work = GetWorkArea();
    x = work.width / 2 - clientWidth / 2;
    y = work.height / 2 - clientHeight / 2;
  }
  // A plain window: the display device draws every pixel itself and hands the picture to the
  // window's own pixel buffer, so no graphics driver is loaded for it.
  SDL_Window* sdl = SDL_CreateWindow("", x, y, clientWidth, clientHeight, flags);
  if (!sdl) {
    Fail();
    return nullptr;
  }
  auto window = std::make_unique<NativeWindow>();
  window->sdl = sdl;
  window->id = SDL_GetWindowID(sdl);
  g_Windows.push_back(std::move(window));
  WindowHandle handle = g_Windows.back().get();
  SetWindowTitle(handle, title);
  SDL_ShowWindow(sdl);
  detail::WatchForLoss(sdl);
  return handle;
}

bool RestyleWindow(WindowHandle window, bool fullScreen, bool resizable, int clientWidth, int clientHeight) {
  if (!Valid(window) || clientWidth <= 0 || clientHeight <= 0) return false;
  if (fullScreen) {
    int display = SDL_GetWindowDisplayIndex(window->sdl);
    if (display < 0) return Fail();
    SDL_DisplayMode wanted{};
    wanted.w = clientWidth;
    wanted.h = clientHeight;
    SDL_DisplayMode closest;
    if (!SDL_GetClosestDisplayMode(display, &wanted, &closest)) return Fail();
    if (SDL_SetWindowDisplayMode(window->sdl, &closest) != 0) return Fail();
    SDL_SetWindowSize(window->sdl, clientWidth, clientHeight);
    if (SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) != 0) return Fail();
    return true;
  }
  if (SDL_SetWindowFullscreen(window->sdl, 0) != 0) return Fail();
  ApplyWindowedStyle(window->sdl, resizable, clientWidth, clientHeight);
  return true;
}

void DestroyWindow(WindowHandle window) {
  auto it = std::find_if(g_Windows.begin(), g_Windows.end(),
                         [window](const std::unique_ptr<NativeWindow>& w) { return w.get() == window; });
  if (it == g_Windows.end()) return;
  if (!detail::IsDisplayLost()) {
    detail::SetPointerBarriers(**it, nullptr);
    SDL_DestroyWindow((*it)->sdl);
  }
  g_Windows.erase(it);
  detail::SettleLossErrors(false);
}

bool ClearWindow(WindowHandle window) {
  if (!Valid(window)) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
  if (!surface) return Fail();
  if (SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 0, 0, 0, 255)) != 0) return Fail();
  if (SDL_UpdateWindowSurface(window->sdl) != 0) return Fail();
  return true;
}

void SetWindowTitle(WindowHandle window, const std::wstring& title) {
  if (Valid(window)) SDL_SetWindowTitle(window->sdl, wz::misc::WideToUtf8(title).c_str());
}

std::wstring GetWindowTitle(WindowHandle window) {
  if (!Valid(window)) return std::wstring();
  return wz::misc::Utf8ToWide(SDL_GetWindowTitle(window->sdl));
}

Size GetClientSize(WindowHandle window) {
  Size size;
  if (Valid(window)) SDL_GetWindowSize(window->sdl, &size.width, &size.height);
  return size;
}

Point GetClientOrigin(WindowHandle window) {
  Point origin;
  if (Valid(window)) SDL_GetWindowPosition(window->sdl, &origin.x, &origin.y);
  return origin;
}

bool IsFullScreen(WindowHandle window) {
  return Valid(window) && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool IsResizable(WindowHandle window) {
  return Valid(window) && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_RESIZABLE) != 0;
}

bool IsMinimized(WindowHandle window) {
  return Valid(window) && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

Point ClientToScreen(WindowHandle window, Point point) {
  Point origin = GetClientOrigin(window);
  return Point{point.x + origin.x, point.y + origin.y};
}

Point ScreenToClient(WindowHandle window, Point point) {
  Point origin = GetClientOrigin(window);
  return Point{point.x - origin.x, point.y - origin.y};
}

bool SetMouseCapture(WindowHandle window, bool capture) {
  if (!Valid(window)) return false;
  return SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE) == 0 || Fail();
}

bool ClipCursor(WindowHandle window, const Rectangle* clientRect) {
  if (!Valid(window)) return false;
  window->clipAsked = clientRect != nullptr;
  if (clientRect) window->clip = *clientRect;
  return ApplyClip(window);
}

bool GetCursorScreenPos(Point& point) {
  if (!DisplayUsable()) return false;
  SDL_GetGlobalMouseState(&point.x, &point.y);
  return true;
}

bool SetCursorScreenPos(Point point) {
  if (!DisplayUsable()) return false;
  return SDL_WarpMouseGlobal(point.x, point.y) == 0 || Fail();
}

bool GetCursorClip(WindowHandle window, Rectangle& clientRect) {
  if (!Valid(window) || !window->clipInForce) return false;
  clientRect = window->clipPart;
  return true;
}

bool SetSystemCursor(SystemCursor cursor) {
  if (!DisplayUsable()) return false;
  if (cursor == SystemCursor::None) {
    SDL_ShowCursor(SDL_DISABLE);
    g_Cursor = cursor;
    return true;
  }
  SDL_Cursor*& sdl = g_Cursors[cursor];
  if (!sdl) {
    SDL_SystemCursor shape = cursor == SystemCursor::Hand    ? SDL_SYSTEM_CURSOR_HAND
                             : cursor == SystemCursor::IBeam ? SDL_SYSTEM_CURSOR_IBEAM
                                                             : SDL_SYSTEM_CURSOR_ARROW;
    sdl = SDL_CreateSystemCursor(shape);
    if (!sdl) {
      g_Cursors.erase(cursor);
      return Fail();
    }
  }
  SDL_SetCursor(sdl);
  SDL_ShowCursor(SDL_ENABLE);
  g_Cursor = cursor;
  return true;
}

SystemCursor GetSystemCursor() { return g_Cursor; }

int GetKeyboardModifiers() {
  SDL_Keymod mod = SDL_GetModState();
  int mask = 0;
  if (mod & KMOD_SHIFT) mask |= ModifierShift;
  if (mod & KMOD_CTRL) mask |= ModifierControl;
  if (mod & KMOD_ALT) mask |= ModifierAlt;
  return mask;
}

bool GetClipboardText(std::wstring& text) {
  text.clear();
  if (!DisplayUsable() || !SDL_HasClipboardText()) return false;
  char* utf8 = SDL_GetClipboardText();
  if (!utf8) return Fail();
  text = wz::misc::Utf8ToWide(utf8);
  SDL_free(utf8);
  return true;
}

bool SetClipboardText(const std::wstring& text) {
  if (!DisplayUsable()) return false;
  return SDL_SetClipboardText(wz::misc::WideToUtf8(text).c_str()) == 0 || Fail();
}

void SetMessageBoxRecording(bool record) { g_Recording = record ? 1 : 0; }

bool IsMessageBoxRecording() {
  if (g_Recording < 0) {
    const char* value = std::getenv("WZ_RECORD_MESSAGE_BOXES");
    return value && std::strcmp(value, "1") == 0;
  }
  return g_Recording == 1;
}

std::vector<RecordedMessageBox> TakeRecordedMessageBoxes() {
  std::vector<RecordedMessageBox> taken;
  taken.swap(g_Recorded);
  return taken;
}

std::wstring FitMessageBoxText(const std::wstring& text, std::size_t columns, std::size_t lines, bool* leftOut) {
  if (leftOut) *leftOut = false;
  columns = std::max<std::size_t>(columns, 1);
  lines = std::max<std::size_t>(lines, 1);
  std::vector<std::wstring> laid;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(L'\n', start), text.size());
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    while (line.size() > columns) {
      // After the last blank that keeps the line within the width; a word too long is cut.
      const std::size_t blank = line.rfind(L' ', columns);
      const std::size_t cut = blank == std::wstring::npos || blank == 0 ? columns : blank;
      laid.push_back(line.substr(0, cut));
      line.erase(0, cut < line.size() && line[cut] == L' ' ? cut + 1 : cut);
    }
    laid.push_back(line);
    if (end >= text.size()) break;
    start = end + 1;
  }
  if (laid.size() > lines) {
    const std::size_t left = laid.size() - (lines - 1);
    laid.resize(lines - 1);
    laid.push_back(L"(" + std::to_wstring(left) + L" more lines on standard error)");
    if (leftOut) *leftOut = true;
  }
  std::wstring fitted;
  for (std::size_t i = 0; i < laid.size(); ++i) fitted += (i ? L"\n" : L"") + laid[i];
  return fitted;
}

void SetUnshownMessageBoxSink(UnshownMessageBoxSink sink) { g_UnshownSink = sink; }

bool HasEndSignalCome() { return detail::HasEndSignalCome(); }

bool ShowMessageBox(WindowHandle owner, MessageBoxKind kind, const std::wstring& title, const std::wstring& text) {
  // The program is ending on a signal: a box would hold its shutdown, and the files it has still
  // to write, for as long as nobody closes it.
  if (detail::HasEndSignalCome()) {
    std::fprintf(stderr, "message box not shown, the program is ending: %s: %s\n", wz::misc::WideToUtf8(title).c_str(),
                 wz::misc::WideToUtf8(text).c_str());
    std::fflush(stderr);
    if (const UnshownMessageBoxSink sink = g_UnshownSink.load()) sink(kind, title, text);
    if (IsMessageBoxRecording()) g_Recorded.push_back(RecordedMessageBox{kind, title, text, false});
    return false;
  }
  if (IsMessageBoxRecording()) {
    g_Recorded.push_back(RecordedMessageBox{kind, title, text});
    std::fprintf(stderr, "message box: %s: %s\n", wz::misc::WideToUtf8(title).c_str(), wz::misc::WideToUtf8(text).c_str());
    return true;
  }
  // The box is as wide as its longest line and as high as its lines: laid out for the work area
  // (the whole display when it has none), at the width and height a character and a line of the
  // box's font take at most, with room for the frame and the button.
  const Rectangle area = GetWorkArea();
  const int width = area.width > 0 ? area.width : 1024;
  const int height = area.height > 0 ? area.height : 768;
  constexpr int kCharacterWidth = 11, kLineHeight = 18, kFrameWidth = 80, kFrameHeight = 140;
  const std::size_t columns = static_cast<std::size_t>(std::clamp((width - kFrameWidth) / kCharacterWidth, 20, 100));
  const std::size_t lines = static_cast<std::size_t>(std::clamp((height - kFrameHeight) / kLineHeight, 5, 60));
  bool leftOut = false;
  const std::wstring fitted = FitMessageBoxText(text, columns, lines, &leftOut);
  if (leftOut)
    std::fprintf(stderr, "message box: %s: %s\n", wz::misc::WideToUtf8(title).c_str(), wz::misc::WideToUtf8(text).c_str());
  Uint32 flags = kind == MessageBoxKind::Error     ? SDL_MESSAGEBOX_ERROR
                 : kind == MessageBoxKind::Warning ? SDL_MESSAGEBOX_WARNING
                                                   : SDL_MESSAGEBOX_INFORMATION;
  SDL_Window* parent = Valid(owner) ? owner->sdl : nullptr;
  const BoxShowerScope shower;
  const SignalClosesBox watcher;
  return SDL_ShowSimpleMessageBox(flags, wz::misc::WideToUtf8(title).c_str(), wz::misc::WideToUtf8(fitted).c_str(), parent) == 0 ||
         Fail();
}

}  // namespace wz::window
