// A message box with a long text stands whole on a real X display: a program shows, as the level
// editor tells of a level it does not take in, a text of one line far wider than the screen and
// of more lines than the screen is high; this check finds the box on the display and measures it
// against the screen, then ends the program. Run on a display: run-windowed.sh gives it a private
// Xvfb server (1280 x 1024). Each wait on the other process has one generous bound and fails
// saying what it waited for.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/window/Window.h"
// After the window layer: Xlib's macros (None, ...) would rename its names.
#include <X11/Xlib.h>

#include "tests/support/XWindowCheck.h"

namespace {

constexpr auto kWaitBound = std::chrono::seconds(90);
const char kTitle[] = "Level editor";

std::wstring LongText() {
  std::wstring text = L"Campaign \"Demo game\" (\"properties/campaigns/000002.zcp\"):\n\n";
  for (int i = 0; i < 80; ++i)
    text += L"The level \"" + std::to_wstring(i) + L"\" (entry \"" + std::to_wstring(i) +
            L"\") holds the attribute \"pre_draw\" of \"level > layer id=\"main\" > brick id=\"brick 1\" > "
            L"predefined_effect id=\"brick_gem_predraw_effect\"\", which the editor does not take in. It is shown "
            L"empty, and it is kept unchanged in the archive: what is added to it is not saved.\n\n";
  return text + L"The rest of the campaign is saved as usual.";
}

[[noreturn]] void ShowBox() {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  wz::window::SetMessageBoxRecording(false);
  if (!wz::window::StartVideo()) {
    std::fprintf(stderr, "the video system did not start: %s\n", wz::window::GetLastError().c_str());
    _exit(3);
  }
  // As the level editor shows it: over no window.
  const bool shown = wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Warning, L"Level editor", LongText());
  std::fprintf(stderr, "box returned %d: %s\n", shown, wz::window::GetLastError().c_str());
  _exit(4);  // closed: nobody here closes it
}

// The window's place on the root window and its size, once it is mapped.
bool Placed(Display* display, Window window, int& x, int& y, int& width, int& height) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  Window child = 0;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

}  // namespace

int main() {
  const pid_t shower = fork();
  if (shower < 0) return 1;
  if (shower == 0) ShowBox();

  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int status = 0;
  const auto end = [&](int code) {
    kill(shower, SIGKILL);
    waitpid(shower, &status, 0);
    return code;
  };
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::printf("no X display\n");
    return end(1);
  }
  // Windows that go while they are looked at are not an error here.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const int screenWidth = DisplayWidth(display, DefaultScreen(display));
  const int screenHeight = DisplayHeight(display, DefaultScreen(display));

  std::printf("waiting for the box on the display\n");
  int x = 0, y = 0, width = 0, height = 0;
  const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
  for (;;) {
    const Window box = wz::test::x11::FindWindow(display, DefaultRootWindow(display), kTitle);
    if (box != 0 && Placed(display, box, x, y, width, height)) break;
    if (waitpid(shower, &status, WNOHANG) == shower) {
      std::printf("the program ended (status %d) without showing a box\n", status);
      XCloseDisplay(display);
      return 1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::printf("the box did not show on the display within 90 s\n");
      XCloseDisplay(display);
      return end(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(display);
  std::printf("the box: %d x %d at (%d, %d) on a screen of %d x %d\n", width, height, x, y, screenWidth, screenHeight);
  using wz::test::x11::Check;
  Check(width <= screenWidth, "the box is no wider than the screen");
  Check(height <= screenHeight, "the box is no higher than the screen");
  Check(x >= 0 && y >= 0 && x + width <= screenWidth && y + height <= screenHeight, "the box stands whole on the screen");
  end(0);
  return wz::test::x11::Failures() == 0 ? 0 : 1;
}
