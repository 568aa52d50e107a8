// The windowed check of the game's window effects: runs "gui_demo_program effects" on an X display
// (Xvfb in CI) in the game folder and watches its window through screenshots from the X server:
//   - while the demo window opens it is smaller about the same centre and the green screen behind
//     it darker than the bare screen; after the show it is full size over the lasting shadow;
//   - the message on its panel label fades in and out across three screenshots;
//   - while it closes the shrinking proxy stands about the same centre; later neither the window
//     nor its shadow is left;
//   - the program ends with exit code 0 after the window is closed.
//
//   gui_effects_check <demo program> <game folder> <screenshot file prefix>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gui/windowed/DemoCheckSupport.h"
#include "tests/app/DemoCheckSupport.h"
#include "tests/support/XWindowCheck.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
constexpr int kBareGreen = 200;  // the backdrop's green without a shadow

// The program's output, read line by line as it comes.
class Lines {
 public:
  explicit Lines(int fd) : m_Fd(fd) {}
  // Reads what the program has written so far; whether the line is among it.
  bool Said(const std::string& line) {
    pollfd p{m_Fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      char buffer[256];
      const ssize_t n = read(m_Fd, buffer, sizeof buffer);
      if (n <= 0) break;
      m_Text.append(buffer, static_cast<std::size_t>(n));
    }
    return Has(line);
  }
  bool Has(const std::string& line) const { return ("\n" + m_Text).find("\n" + line + "\n") != std::string::npos; }
  const std::string& Text() const { return m_Text; }

 private:
  int m_Fd;
  std::string m_Text;
};

// A part of the window's client area from the X server (cheaper than the whole window's, taken in
// every frame of a fade). At() takes window coordinates; outside the part it is black.
struct Part {
  int x = 0, y = 0;
  Screenshot shot;
  Rgb At(int wx, int wy) const { return shot.At(wx - x, wy - y); }
};
bool Capture(Display* display, Window window, int x, int y, int w, int h, Part& region) {
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return false;
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  const int rs = shift(image->red_mask), gs = shift(image->green_mask), bs = shift(image->blue_mask);
  region.x = x;
  region.y = y;
  region.shot.width = w;
  region.shot.height = h;
  region.shot.rgb.resize(static_cast<std::size_t>(w) * h * 3);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const unsigned long pixel = image->bits_per_pixel == 32
                                      ? reinterpret_cast<const std::uint32_t*>(image->data + row * image->bytes_per_line)[col]
                                      : XGetPixel(image, col, row);
      unsigned char* out = &region.shot.rgb[(static_cast<std::size_t>(row) * w + col) * 3];
      out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> rs);
      out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> gs);
      out[2] = static_cast<unsigned char>((pixel & image->blue_mask) >> bs);
    }
  XDestroyImage(image);
  return true;
}

bool IsBackdrop(const Rgb& p) { return p.r < 12 && p.b < 12 && p.g > 20; }

// The extent of the demo window along the row: the first and the last pixel that is not backdrop.
struct Extent {
  int left = -1, right = -1;
  int Width() const { return left < 0 ? 0 : right - left + 1; }
  int Centre2() const { return left + right; }  // twice the centre
};
template <class Shot>
Extent RowExtent(const Shot& shot, int y, int x0, int x1) {
  Extent e;
  for (int x = x0; x < x1; ++x)
    if (!IsBackdrop(shot.At(x, y))) {
      if (e.left < 0) e.left = x;
      e.right = x;
    }
  return e;
}

// How yellow the label's text is: the largest min(r, g) - b in its box (the window's body is
// blue, the panel's text colour yellow).
template <class Shot>
int Yellow(const Shot& shot, const Box& box) {
  int best = -255;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) {
      const Rgb p = shot.At(x, y);
      best = std::max(best, std::min(p.r, p.g) - p.b);
    }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <demo program> <game folder> <screenshot prefix>\n", argv[0]);
    return 2;
  }
  const std::string program = AbsoluteProgram(argv[1]);
  const std::string folder = argv[2];
  const std::string prefix = argv[3];

  Display* display = OpenCheckDisplay();
  if (!display) return 2;

  // On the check clock: the effects are watched frame by frame of the program's own time (20 ms a
  // frame), whatever the machine's speed.
  char argument[] = "effects";
  wz::test::CheckClock clock;
  ChildProgram child;
  child.clock = &clock;
  if (!clock.Open() || !child.Start(program, {const_cast<char*>(program.c_str()), argument}, folder, true)) return 2;

  Lines lines(child.output);
  clock.WhileWaiting([&] { lines.Said(""); });
  // Runs frames until the program has said the line, at most `maxFrames`.
  auto runUntilSaid = [&](const std::string& line, long long maxFrames) {
    return clock.RunUntil([&] { return lines.Said(line); }, maxFrames);
  };
  Check(clock.AwaitHeld() && runUntilSaid("ready", 100), "the program lays the demo window out");
  Boxes boxes;
  {
    std::istringstream in(lines.Text());
    std::string id;
    Box box;
    while (in >> id && id != "ready" && in >> box.x >> box.y >> box.w >> box.h) boxes[id] = box;
  }
  Window window = 0;
  clock.RunUntil([&] { return (window = FindWindow(display, DefaultRootWindow(display), kTitle)) != 0; }, 100);
  Check(window != 0, "the program shows a window titled \"q5\"");

  if (window && boxes.count("window") && boxes.count("information_value")) {
    const Box frame = boxes["window"], label = boxes["information_value"];
    const int cy = frame.y + frame.h / 2;
    const int centre2 = 2 * frame.x + frame.w - 1;
    const int x0 = frame.x - 20, x1 = frame.x + frame.w + 20;
    // A band of the screen's width through the window's middle row: the window's extent on that
    // row and the screen behind it at its left edge.
    auto band = [&](Part& r) { return Capture(display, window, 0, cy - 40, 1024, 80, r); };
    auto green = [&](const auto& s) { return s.At(20, cy).g; };
    auto smaller = [&](const Extent& e) {
      return e.Width() > frame.w * 55 / 100 && e.Width() < frame.w * 92 / 100 && std::abs(e.Centre2() - centre2) <= 8;
    };
    auto full = [&](const Extent& e) { return std::abs(e.left - frame.x) <= 2 && std::abs(e.Width() - frame.w) <= 4; };

    // The show: a screenshot halfway finds the window smaller about its centre and the screen
    // darker; after it the window is whole over the lasting shadow.
    Check(runUntilSaid("show", 100), "the demo window is opened");
    Part strip, opening;
    bool sawOpening = false;
    std::string openingSeen;
    // A look at every frame of the show (800 ms).
    const bool opened = clock.RunUntil([&] {
      if (!band(strip)) return false;
      const Extent e = RowExtent(strip, cy, x0, x1);
      openingSeen += " " + std::to_string(e.left) + ".." + std::to_string(e.right) + "/" + std::to_string(green(strip));
      if (!sawOpening && smaller(e) && green(strip) < kBareGreen - 5 && green(strip) > 60) {
        sawOpening = true;
        opening = strip;
      }
      return full(e) && std::abs(green(strip) - kBareGreen * 95 / 255) <= 8;
    }, 250);
    if (!sawOpening) std::printf("the window's extent and the green behind per screenshot:%s\n", openingSeen.c_str());
    Check(sawOpening, "while it opens the window is smaller about its centre and the screen behind darker");
    if (sawOpening) SavePng(opening.shot, prefix + ".opening.png");
    Check(opened, "after the show the window is whole over the lasting shadow (green " +
                      std::to_string(green(strip)) + ")");
    Screenshot shot;
    Check(TakeScreenshot(display, window, shot), "a screenshot of the open window");
    SavePng(shot, prefix + ".open.png");
    const Rgb corner = shot.At(frame.x + frame.w + 5, frame.y + frame.h + 5);
    Check(IsBackdrop(corner) && corner.g < kBareGreen - 60, "the shadow covers the screen outside the window");

    // The message fades in, stays and fades out: screenshots of the label.
    const int before = Yellow(shot, label);
    Check(runUntilSaid("message", 250), "a message is shown on the panel's label");
    // A look at the label in every frame until the hide begins.
    std::vector<std::pair<int, Part>> shots;
    clock.RunUntil([&] {
      Part r;
      if (Capture(display, window, label.x, label.y, label.w, label.h, r)) shots.emplace_back(Yellow(r, label), r);
      return lines.Said("hide");
    }, 300);
    int peak = -1;
    for (std::size_t i = 0; i < shots.size(); ++i)
      if (peak < 0 || shots[i].first > shots[static_cast<std::size_t>(peak)].first) peak = static_cast<int>(i);
    const int top = peak >= 0 ? shots[static_cast<std::size_t>(peak)].first : before;
    Check(top > before + 80, "the message shows (yellow " + std::to_string(top) + " over " + std::to_string(before) + ")");
    const int low = before + (top - before) / 5, high = before + (top - before) * 4 / 5;
    int rising = -1, gone = -1;
    for (int i = 0; i < peak; ++i)
      if (shots[static_cast<std::size_t>(i)].first > low && shots[static_cast<std::size_t>(i)].first < high) rising = i;
    for (std::size_t i = static_cast<std::size_t>(std::max(peak, 0)); i < shots.size(); ++i)
      if (shots[i].first < low) {
        gone = static_cast<int>(i);
        break;
      }
    if (rising < 0 || gone < 0) {
      std::string seen;
      for (const auto& entry : shots) seen += " " + std::to_string(entry.first);
      std::printf("yellow of the label per screenshot:%s\n", seen.c_str());
    }
    Check(rising >= 0, "a screenshot catches the message fading in");
    Check(gone >= 0, "a later screenshot finds it faded out");
    if (rising >= 0) SavePng(shots[static_cast<std::size_t>(rising)].second.shot, prefix + ".message1.png");
    if (peak >= 0) SavePng(shots[static_cast<std::size_t>(peak)].second.shot, prefix + ".message2.png");
    if (gone >= 0) SavePng(shots[static_cast<std::size_t>(gone)].second.shot, prefix + ".message3.png");

    // The hide: the shrinking proxy, then nothing.
    Check(runUntilSaid("hide", 250), "the demo window is closed");
    Part closing;
    bool sawClosing = false;
    std::string closingSeen;
    const bool closed = clock.RunUntil([&] {
      if (!band(strip)) return false;
      const Extent e = RowExtent(strip, cy, x0, x1);
      closingSeen += " " + std::to_string(e.left) + ".." + std::to_string(e.right) + "/" + std::to_string(green(strip));
      if (!sawClosing && smaller(e)) {
        sawClosing = true;
        closing = strip;
      }
      return e.Width() == 0 && green(strip) >= kBareGreen - 3;
    }, 250);
    if (!sawClosing) std::printf("the window's extent and the green behind per screenshot:%s\n", closingSeen.c_str());
    Check(sawClosing, "while it closes the window shrinks about its centre");
    if (sawClosing) SavePng(closing.shot, prefix + ".closing.png");
    Check(closed, "then neither the window nor its shadow is left");
    Check(TakeScreenshot(display, window, shot) && RowExtent(shot, frame.y + 10, 0, 1024).Width() == 0 &&
              RowExtent(shot, frame.y + frame.h - 10, 0, 1024).Width() == 0 && shot.At(1000, 740).g >= kBareGreen - 3,
          "the whole screen is the bare backdrop again");
    SavePng(shot, prefix + ".closed.png");
    Check(runUntilSaid("done", 250), "the program went through its steps");
    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  } else {
    Check(false, "the program reports the demo window and its panel label");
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
