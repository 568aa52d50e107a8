// The windowed check of the fixed table and slider: runs the demo program on an X display (Xvfb in
// CI) in the game folder, reads the rectangles it prints, takes screenshots of its window from the
// X server and moves, clicks and turns the wheel through the X test extension:
//   - the pointer resting on a cell brings the hint box with its text, not before the delay;
//   - a click on the cell draws the selection picture there;
//   - a wheel turn over the table scrolls its rows by half a cell;
//   - hovering right of the slider's value shows the blink picture there, and a click fills it;
//   - the program ends with exit code 0 after the window is closed.
//
//   fixed_demo_check <demo program> <game folder> <screenshot file (.png)>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "tests/gui/windowed/DemoCheckSupport.h"
#include "tests/app/DemoCheckSupport.h"
#include "tests/support/XWindowCheck.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

bool Same(const Rgb& a, const Rgb& b, int tolerance = 6) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Pixels of the rectangle where `a` at (x, y) and `b` at (x + dx, y + dy) differ.
int Differing(const Screenshot& a, const Screenshot& b, int x0, int y0, int w, int h, int dx = 0, int dy = 0) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += Same(a.At(x, y), b.At(x + dx, y + dy)) ? 0 : 1;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <demo program> <game folder> <screenshot.png>\n", argv[0]);
    return 2;
  }
  const std::string program = AbsoluteProgram(argv[1]);
  const std::string folder = argv[2];
  const std::string screenshotPath = argv[3];
  const std::string stem = screenshotPath.substr(0, screenshotPath.rfind('.'));

  Display* display = OpenCheckDisplay();
  if (!display) return 2;
  if (!HasTestExtension(display)) return 2;

  ChildProgram child;
  if (!child.Start(program, {const_cast<char*>(program.c_str())}, folder, true)) return 2;

  Boxes boxes;
  Check(ReadLayout(child.output, boxes), "the program lays the demo window out");
  Window window = 0;
  WaitFor(60.0, [&] {
    window = FindWindow(display, DefaultRootWindow(display), kTitle);
    return window != 0 || child.Ended();
  });
  Check(window != 0, "the program shows a window titled \"q5\"");

  if (window && boxes.count("cell00") && boxes.count("cell01") && boxes.count("cell10") && boxes.count("view") && boxes.count("slider")) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XRaiseWindow(display, window);
    XSync(display, False);
    const Box cell00 = boxes["cell00"], cell01 = boxes["cell01"], cell10 = boxes["cell10"], view = boxes["view"], slider = boxes["slider"];
    auto save = [&](const Screenshot& s, const std::string& what) { SavePng(s, stem + "." + what + ".png"); };

    // The first frame with the table's cells drawn (their backs are not black).
    Screenshot first;
    auto drawn = [&](const Screenshot& s) {
      const Rgb p = s.At(cell00.x + 3, cell00.y + 3);
      return p.r + p.g + p.b > 0 && !(p.r > 230 && p.g > 230 && p.b > 230);
    };
    WaitFor(20.0, [&] { return TakeScreenshot(display, window, first) && drawn(first); });
    Check(SavePng(first, screenshotPath), "the screenshot is saved as " + screenshotPath);
    Check(drawn(first), "the table's cells are drawn");

    // The hint: the pointer comes to rest on cell (0, 1); the box with its text appears below
    // right of it once the delay has passed, and not at once.
    const int cx = cell01.x + cell01.w / 2, cy = cell01.y + cell01.h / 2;
    const int hx = cx + 16, hy = cy + 16, hw = 90, hh = 26;
    PointerTo(display, window, cx, cy);
    Pause(100);
    PointerTo(display, window, cx + 1, cy + 1);
    Pause(250);
    Screenshot early;
    TakeScreenshot(display, window, early);
    save(early, "hint_early");
    Check(Differing(first, early, hx, hy, hw, hh) == 0, "no hint box before the delay");
    Screenshot hinted;
    WaitFor(10.0, [&] {
      return TakeScreenshot(display, window, hinted) && hinted.WhiteIn(hx, hy, hw, hh) > first.WhiteIn(hx, hy, hw, hh) + 20;
    });
    save(hinted, "hint");
    Check(Differing(first, hinted, hx, hy, hw, hh) > hw * hh / 4, "the hint box shows after the delay");
    Check(hinted.WhiteIn(hx, hy, hw, hh) > first.WhiteIn(hx, hy, hw, hh) + 20, "the hint box holds its text");

    // A click on the cell draws the selection picture there (its top left, away from the icon
    // and the hint box); cell (0, 0) keeps its back.
    ClickAt(display, window, cx + 1, cy + 1);
    Screenshot clicked;
    WaitFor(10.0, [&] {
      return TakeScreenshot(display, window, clicked) &&
             Differing(first, clicked, cell01.x + 2, cell01.y + 2, 10, 10) > 60;
    });
    save(clicked, "selected");
    Check(Differing(first, clicked, cell01.x + 2, cell01.y + 2, 10, 10) > 60,
          "a click on the cell draws the selection picture there");
    Check(Differing(first, clicked, cell00.x + 2, cell00.y + 2, 10, 10) == 0, "the other cells keep their back");

    // One wheel notch over the second row's first cell scrolls the rows up by half a cell: the last two
    // columns now show what was 20 pixels lower.
    PointerTo(display, window, cell10.x + 5, cell10.y + 5);
    Pause(200);
    Screenshot unscrolled;
    TakeScreenshot(display, window, unscrolled);
    PressButton(display, 5, 80);
    const int sx = view.x + view.w - 80, sw = 80, sy = view.y, sh = view.h - 20;
    Screenshot scrolled;
    WaitFor(10.0, [&] {
      return TakeScreenshot(display, window, scrolled) && Differing(scrolled, unscrolled, sx, sy, sw, sh, 0, 20) < sw * sh / 50;
    });
    save(scrolled, "scrolled");
    Check(Differing(unscrolled, scrolled, sx, sy, sw, sh) > sw * sh / 20, "a wheel turn over the table scrolls it");
    Check(Differing(scrolled, unscrolled, sx, sy, sw, sh, 0, 20) < sw * sh / 50, "the rows move up by half a cell");

    // The slider (value 1 of 4): hovering at its right end shows the blink picture right of the
    // value; a click there fills it.
    PointerTo(display, window, slider.x + slider.w + 60, slider.y + slider.h / 2);
    Pause(200);
    Screenshot resting;
    TakeScreenshot(display, window, resting);
    PointerTo(display, window, slider.x + slider.w - 10, slider.y + slider.h / 2);
    const int quarter = slider.w / 4;
    Screenshot hover;
    WaitFor(10.0, [&] {
      return TakeScreenshot(display, window, hover) &&
             Differing(resting, hover, slider.x + quarter + 4, slider.y, slider.w - quarter - 8, slider.h) > 20;
    });
    save(hover, "slider_hover");
    Check(Differing(resting, hover, slider.x + quarter + 4, slider.y, slider.w - quarter - 8, slider.h) > 20,
          "hovering right of the slider's value shows the blink picture there");
    Check(Differing(resting, hover, slider.x + 2, slider.y, quarter - 4, slider.h) == 0,
          "the filled part stays as it was");
    PressButton(display, 1, 100);
    // Filled: right of the old value the fill picture replaces the back on most pixels, and the
    // left part stays.
    const int rx = slider.x + quarter + 4, rw = slider.w - quarter - 8, ry = slider.y + 2, rh = slider.h - 4;
    auto filled = [&](const Screenshot& s) {
      return Differing(resting, s, rx, ry, rw, rh) > rw * rh * 6 / 10 &&
             Differing(resting, s, slider.x + 2, ry, quarter - 4, rh) == 0;
    };
    Screenshot full;
    WaitFor(10.0, [&] { return TakeScreenshot(display, window, full) && filled(full); });
    save(full, "slider_full");
    Check(filled(full), "a click there fills the slider to its end");

    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  } else if (window) {
    Check(false, "the program reports the cells, the view and the slider");
    SendClose(display, window);
  }

  const bool exited = child.AwaitEnd(60.0);
  const int status = child.ExitStatus();
  Check(exited, "the program ends after the close");
  Check(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "the program's exit code is 0 (status " + std::to_string(status) + ")");
  close(child.output);
  XCloseDisplay(display);
  std::printf("%s\n", Failures() == 0 ? "all checks passed" : "some checks failed");
  return Failures() == 0 ? 0 : 1;
}
