// The windowed check of the brick-template preview: runs the preview program on an X display
// (Xvfb in CI) in the game folder, reads what it prints, takes screenshots of its window from the
// X server and clicks and types through the X test extension:
//   - choosing "demo_phasing" in the list shows the template in the preview at its own size
//     (50 x 26, centred; it floats by 2 pixels) and fading in and out;
//   - "Light" opens the light window modally; 300 typed into "red_edit" and Enter shows 255 there
//     (the same pixels as "alpha_edit", which shows 255);
//   - Cancel ends the modal run with 0 and the light data are as before;
//   - the program ends with exit code 0 after the window is closed.
//
//   brick_preview_check <preview program> <game folder> <screenshot file (.png)>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"
#include "tests/gui/windowed/DemoCheckSupport.h"
#include "tests/support/XWindowCheck.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

// What the program prints, read as it comes.
class Output {
 public:
  explicit Output(int fd) : m_Fd(fd) {}
  // Waits (WaitFor: on the program's clock) for a line starting with the prefix, after the lines
  // already taken; returns it (empty when none came). Rectangle lines on the way are kept.
  std::string WaitLine(const std::string& prefix, double seconds) {
    std::string found;
    WaitFor(seconds, [&] {
      pollfd p{m_Fd, POLLIN, 0};
      while (poll(&p, 1, 0) > 0) {
        char buffer[512];
        const ssize_t n = read(m_Fd, buffer, sizeof buffer);
        if (n <= 0) return true;
        m_Text.append(buffer, static_cast<std::size_t>(n));
      }
      std::size_t eol;
      while ((eol = m_Text.find('\n', m_Next)) != std::string::npos) {
        const std::string line = m_Text.substr(m_Next, eol - m_Next);
        m_Next = eol + 1;
        Keep(line);
        if (line.compare(0, prefix.size(), prefix) == 0) {
          found = line;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  Boxes boxes;

 private:
  void Keep(const std::string& line) {
    std::istringstream in(line);
    std::string id;
    Box b;
    if (in >> id >> b.x >> b.y >> b.w >> b.h) boxes[id] = b;
  }
  int m_Fd;
  std::string m_Text;
  std::size_t m_Next = 0;
};

void KeyEvent(Display* display, KeySym sym, bool down) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (code == 0) return;
  XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
  XSync(display, False);
}

void Key(Display* display, KeySym sym, bool control = false) {
  if (control) KeyEvent(display, XK_Control_L, true);
  Pause(20);
  KeyEvent(display, sym, true);
  Pause(20);
  KeyEvent(display, sym, false);
  Pause(20);
  if (control) KeyEvent(display, XK_Control_L, false);
  Pause(40);
}

bool Differs(const Rgb& a, const Rgb& b, int by) {
  return std::abs(a.r - b.r) > by || std::abs(a.g - b.g) > by || std::abs(a.b - b.b) > by;
}

// The bounding box of the pixels of the rectangle that differ from the colour.
Box DifferentFrom(const Screenshot& s, const Box& area, const Rgb& background) {
  int x0 = area.x + area.w, y0 = area.y + area.h, x1 = -1, y1 = -1;
  for (int y = area.y; y < area.y + area.h; ++y)
    for (int x = area.x; x < area.x + area.w; ++x)
      if (Differs(s.At(x, y), background, 12)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  return x1 < 0 ? Box() : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The share of equal pixels of two equally sized rectangles, of one screenshot or of two.
double SameShare(const Screenshot& s, const Box& a, const Screenshot& t, const Box& b) {
  const int w = std::min(a.w, b.w), h = std::min(a.h, b.h);
  if (w <= 0 || h <= 0) return 0.0;
  int same = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!Differs(s.At(a.x + x, a.y + y), t.At(b.x + x, b.y + y), 0)) ++same;
  return static_cast<double>(same) / (w * h);
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "preview program", program, folder, screenshotPath)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;

  // The program's standard output carries its widget boxes and what it did.
  ChildProgram child;
  if (!child.StartWithOptions(program, {}, folder, true)) return 2;

  Output out(child.output);
  Check(!out.WaitLine("ready", 60.0).empty(), "the program lays the window \"brick_preview_window\" out");
  const Window window = WaitForWindow(display, kTitle, child, 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");
  Boxes& boxes = out.boxes;

  if (window && boxes.count("line_demo_phasing") && boxes.count("preview") && boxes.count("edit_light")) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XRaiseWindow(display, window);
    XSync(display, False);
    const Box line = boxes["line_demo_phasing"], preview = boxes["preview"];
    // The window opens with its show effect (it grows and fades in, on the program's clock, which
    // runs slower on a loaded machine): the preview is read once the window stands where it was
    // laid out, its border at the printed box's sides and two screenshots 150 ms apart alike.
    if (boxes.count("window")) {
      const Box frame = boxes["window"];
      Screenshot earlier, now;
      const bool stands = WaitFor(20.0, [&] {
        if (!TakeScreenshot(display, window, now)) return false;
        const Rgb left = now.At(frame.x, frame.y + frame.h / 2);
        const Rgb right = now.At(frame.x + frame.w - 1, frame.y + frame.h / 2);
        const bool edges = left.r + left.g + left.b > 60 && right.r + right.g + right.b > 60;
        const bool alike = earlier.width == now.width && earlier.height == now.height &&
                           SameShare(now, frame, earlier, frame) == 1.0;
        earlier = now;
        if (!(edges && alike)) Pause(150);
        return edges && alike;
      });
      Check(stands, "the window stands at its laid-out place after its show effect");
    }
    Pause(200);

    // The phasing template, chosen in the list.
    ClickAt(display, window, line.x + line.w / 2, line.y + line.h / 2);
    Check(out.WaitLine("selected", 10.0) == "selected demo_phasing", "a click on its line selects \"demo_phasing\"");

    // The picture at its size in the preview's middle, its middle's colour changing as it fades
    // (a half-cycle is a second of the program's clock: a look every two frames until both ends
    // were seen).
    Screenshot shot, brightest;
    Rgb background{0, 0, 0};
    int lowest = 1000, highest = -1;
    Box picture;
    ProgramSpan span(10.0);
    while (!(highest - lowest > 60 && picture.w > 0) && span.More()) {
      if (!TakeScreenshot(display, window, shot)) continue;
      background = shot.At(preview.x + 2, preview.y + 2);
      const Rgb middle = shot.At(preview.x + preview.w / 2, preview.y + preview.h / 2);
      const int green = middle.g;
      if (green > highest) {
        highest = green;
        brightest = shot;
        picture = DifferentFrom(shot, preview, background);
      }
      lowest = std::min(lowest, green);
      Pause(40);
    }
    Check(SavePng(brightest, screenshotPath), "the screenshot is saved as " + screenshotPath);
    Check(picture.w >= 48 && picture.w <= 56 && picture.h >= 24 && picture.h <= 32,
          "the template is drawn at its size, 50 x 26 (" + std::to_string(picture.w) + " x " +
              std::to_string(picture.h) + ")");
    const int cx = picture.x + picture.w / 2 - (preview.x + preview.w / 2);
    const int cy = picture.y + picture.h / 2 - (preview.y + preview.h / 2);
    Check(std::abs(cx) <= 4 && std::abs(cy) <= 4, "the template is centred in the preview (off by " +
                                                        std::to_string(cx) + ", " + std::to_string(cy) + ")");
    Check(highest - lowest > 40, "the template fades (green " + std::to_string(lowest) + " to " +
                                     std::to_string(highest) + ")");

    // The light window: 300 typed into "red_edit", then Enter.
    const Box light = boxes["edit_light"];
    ClickAt(display, window, light.x + light.w / 2, light.y + light.h / 2);
    const std::string before = out.WaitLine("before", 10.0);
    Check(out.WaitLine("modal", 10.0) == "modal light_effect_change_window", "\"Light\" opens the light window");
    Check(before == "before light 255 200 220 255 80 10", "the light data before: " + before);
    if (boxes.count("red_edit") && boxes.count("alpha_edit") && boxes.count("cancel")) {
      const Box red = boxes["red_edit"], alpha = boxes["alpha_edit"], cancel = boxes["cancel"];
      // The window opens with the demo template's show effect (800 ms), during which it takes no
      // input: click once it stands.
      Pause(1500);
      ClickAt(display, window, red.x + red.w / 2, red.y + red.h / 2);
      Pause(150);
      Key(display, XK_a, true);
      for (KeySym k : {XK_3, XK_0, XK_0}) Key(display, k);
      Screenshot typed;
      WaitFor(2.0, [&] {
        return TakeScreenshot(display, window, typed) && SameShare(typed, red, typed, alpha) < 0.99;
      });
      Key(display, XK_Return);
      Screenshot accepted;
      WaitFor(5.0, [&] {
        return TakeScreenshot(display, window, accepted) && SameShare(accepted, red, accepted, alpha) > 0.999;
      });
      SavePng(accepted, screenshotPath + ".light.png");
      Check(SameShare(typed, red, typed, alpha) < 0.99,
            "while typed, \"red_edit\" shows another text than \"alpha_edit\"");
      Check(SameShare(accepted, red, accepted, alpha) > 0.999,
            "after Enter \"red_edit\" shows 255, as \"alpha_edit\" does");

      ClickAt(display, window, cancel.x + cancel.w / 2, cancel.y + cancel.h / 2);
      const std::string after = out.WaitLine("after", 10.0);
      Check(after == "after 0 light 255 200 220 255 80 10", "Cancel ends with 0 and the data as before: " + after);
    } else {
      Check(false, "the light window prints its widgets");
    }
    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  }

  const bool exited = child.AwaitEnd(60.0);
  const int status = child.ExitStatus();
  Check(exited, "the program ends after the close");
  Check(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "the program's exit code is 0 (status " + std::to_string(status) + ")");
  close(child.output);
  close(child.input);
  XCloseDisplay(display);
  std::printf("%s\n", Failures() == 0 ? "all checks passed" : "some checks failed");
  return Failures() == 0 ? 0 : 1;
}
