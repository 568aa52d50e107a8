// The windowed check of the credits: runs credits_program on an X display (Xvfb in CI) in the
// game folder and watches the column through screenshots from the X server:
//   - the red and the cyan line are drawn, and the picture between them is centred on the widget;
//   - one second of the program's time later (it runs on the check clock) the column stands higher
//     by the "speed" in pixels;
//   - once the red line's bottom has passed the widget's top it is gone, not drawn above it;
//   - the program ends with exit code 0 after the window is closed.
//
//   credits_check <credits program> <game folder> <screenshot file prefix>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/app/DemoCheckSupport.h"
#include "tests/support/XWindowCheck.h"

namespace {

using namespace wz::test::x11;

// A column of the window from the X server, in window coordinates (faster than the whole window).
bool Capture(Display* display, Window window, int x, int w, int h, Screenshot& shot) {
  XImage* image = XGetImage(display, window, x, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return false;
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  const int rs = shift(image->red_mask), gs = shift(image->green_mask), bs = shift(image->blue_mask);
  shot.width = w;
  shot.height = h;
  shot.rgb.resize(static_cast<std::size_t>(w) * h * 3);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const unsigned long pixel = image->bits_per_pixel == 32
                                      ? reinterpret_cast<const std::uint32_t*>(image->data + row * image->bytes_per_line)[col]
                                      : XGetPixel(image, col, row);
      unsigned char* out = &shot.rgb[(static_cast<std::size_t>(row) * w + col) * 3];
      out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> rs);
      out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> gs);
      out[2] = static_cast<unsigned char>((pixel & image->blue_mask) >> bs);
    }
  XDestroyImage(image);
  return true;
}

bool IsRed(const Rgb& p) { return p.r > 150 && p.g < 60 && p.b < 60; }
bool IsCyan(const Rgb& p) { return p.r < 60 && p.g > 150 && p.b > 150; }
bool IsBall(const Rgb& p) { return p.r > 200 && p.g > 90; }  // the orange picture (r >= 220, g >= 110)

// The first and last row holding a pixel of the kind, and the first and last column over those
// rows; top < 0 when none.
struct Found {
  int top = -1, bottom = -1, left = -1, right = -1;
};
template <class Pred>
Found Find(const Screenshot& shot, Pred is) {
  Found f;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (is(shot.At(x, y))) {
        if (f.top < 0) f.top = y;
        f.bottom = y;
        if (f.left < 0 || x < f.left) f.left = x;
        if (x > f.right) f.right = x;
      }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <credits program> <game folder> <screenshot prefix>\n", argv[0]);
    return 2;
  }
  const std::string program = AbsoluteProgram(argv[1]);
  const std::string folder = argv[2];
  const std::string prefix = argv[3];

  Display* display = OpenCheckDisplay();
  if (!display) return 2;

  ChildProgram child;
  if (!child.Start(program, {const_cast<char*>(program.c_str())}, folder, true)) return 2;

  std::string text;
  WaitFor(60.0, [&] {
    pollfd p{child.output, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      char buffer[256];
      const ssize_t n = read(child.output, buffer, sizeof buffer);
      if (n <= 0) return true;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.find("ready\n") != std::string::npos;
  });
  Check(text.find("ready\n") != std::string::npos, "the program lays the credits out");
  int cx = 0, cy = 0, cw = 0, ch = 0;
  double speed = 0.0;
  {
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
      if (word == "credits") in >> cx >> cy >> cw >> ch;
      if (word == "speed") in >> speed;
    }
  }
  Check(cw > 0 && speed > 0.0, "the program prints the widget and the speed");

  Window window = 0;
  WaitFor(60.0, [&] {
    window = FindWindow(display, DefaultRootWindow(display), "q5");
    return window != 0 || child.Ended();
  });
  Check(window != 0, "the program shows a window titled \"q5\"");

  if (window && cw > 0 && speed > 0.0) {
    // The first screenshot that shows the red line, the picture and the cyan line.
    wz::test::CheckClock& clock = *child.clock;
    Screenshot first, second, third;
    double firstMs = 0.0;
    Found red1, ball1, cyan1;
    const bool seen = WaitFor(30.0, [&] {
      firstMs = clock.Ms();
      if (!Capture(display, window, cx, cw, 768, first)) return false;
      red1 = Find(first, IsRed);
      ball1 = Find(first, IsBall);
      cyan1 = Find(first, IsCyan);
      return red1.top >= 0 && ball1.top >= 0 && cyan1.top >= 0;
    });
    SavePng(first, prefix + "_first.png");
    Check(seen, "the red line, the picture and the cyan line are drawn");
    if (seen) {
      Check(red1.bottom < ball1.top && ball1.bottom < cyan1.top, "red line, picture, cyan line from the top down");
      Check(ball1.top - red1.bottom >= 20, "20 pixels of space before the picture");
      // The picture's circle in a 64 x 64 box: its centre column is the widget's.
      Check(std::abs((ball1.left + ball1.right) - (cw - 1)) <= 2, "the picture is centred");
      Check(red1.top > cy, "the red line starts below the widget's top");

      // One second of the program's time between two screenshots of the frames it stands on.
      Screenshot fresh;
      Capture(display, window, cx, cw, 768, fresh);
      const double freshMs = clock.Ms();
      const Found ball1b = Find(fresh, IsBall);
      ProgramPause(1000.0);
      Capture(display, window, cx, cw, 768, second);
      SavePng(second, prefix + "_second.png");
      const Found ball2 = Find(second, IsBall);
      const double seconds = (clock.Ms() - freshMs) / 1000.0;
      const double expected = speed * seconds;
      const int rose = ball1b.top - ball2.top;
      std::printf("rose %d pixels in %.3f s (expected %.1f)\n", rose, seconds, expected);
      Check(ball2.top >= 0 && std::abs(rose - expected) <= 0.15 * expected + 4, "the column rose by the speed in a second");

      // The red line's bottom reaches the widget's top after (bottom - top) / speed seconds.
      const double leaves = (red1.bottom - cy) / speed;
      clock.RunTo(firstMs + (leaves + 0.5) * 1000.0);
      Capture(display, window, cx, cw, 768, third);
      SavePng(third, prefix + "_third.png");
      Check(Find(third, IsRed).top < 0, "the red line that left the top is gone");
      Check(Find(third, IsCyan).top >= 0, "the lines below it are still there");
    }
  }

  if (window) SendClose(display, window);
  if (!child.AwaitEnd(30.0)) {
    Check(false, "the program ends after its window is closed");
  } else {
    const int status = child.ExitStatus();
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the program ends with exit code 0");
  }
  XCloseDisplay(display);
  std::printf("%s\n", Failures() == 0 ? "credits check passed" : "credits check FAILED");
  return Failures() == 0 ? 0 : 1;
}
