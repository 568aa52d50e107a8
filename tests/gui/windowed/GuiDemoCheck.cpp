// The windowed check of the demo screen: runs the demo program on an X display (Xvfb in CI) in the
// game folder, reads the widget rectangles it prints, takes screenshots of its window from the X
// server and moves and clicks the pointer through the X test extension:
//   - the button frames, the picture and the title text are where the layout put them;
//   - the pointer over the "ok" button shows its over frame;
//   - a click on the check box shows its mark, a click on a radio button shows its mark, a click
//     on the second tab shows the panel with the slider, dragging the slider's thumb moves it, and
//     a click on the scroll bar's track below its thumb moves the thumb down a page;
//   - the "Lists" page (ListChecks.h): the list and the table scroll by the wheel, the combo box's
//     drop-down opens over the table and a chosen line becomes its caption;
//   - the tree page (TreeChecks): the last tab, a tree expander, a tool tip;
//   - the "Text" tab's edits take typing, the clipboard and scroll (EditChecks.cpp);
//   - dragging the window's background moves the window and everything on it;
//   - the program ends with exit code 0 after the window is closed.
//
//   gui_demo_check <demo program> <game folder> <screenshot file (.png)>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gui/windowed/DemoCheckSupport.h"
#include "tests/gui/windowed/EditChecks.h"
#include "tests/gui/windowed/ListChecks.h"
#include "tests/gui/windowed/TreeChecks.h"
#include "tests/app/DemoCheckSupport.h"
#include "tests/support/XWindowCheck.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <demo program> <game folder> <screenshot.png>\n", argv[0]);
    return 2;
  }
  // The program is started from the game folder: a relative path is made absolute first.
  const std::string program = AbsoluteProgram(argv[1]);
  const std::string folder = argv[2];
  const std::string screenshotPath = argv[3];

  Display* display = OpenCheckDisplay();
  if (!display) return 2;
  if (!HasTestExtension(display)) return 2;

  ChildProgram child;
  if (!child.Start(program, {const_cast<char*>(program.c_str())}, folder, true)) return 2;

  Boxes boxes;
  Check(ReadLayout(child.output, boxes), "the program lays the window \"gui_demo\" out");
  Window window = 0;
  WaitFor(60.0, [&] {
    window = FindWindow(display, DefaultRootWindow(display), kTitle);
    return window != 0 || child.Ended();
  });
  Check(window != 0, "the program shows a window titled \"q5\"");

  if (window && boxes.count("window") && boxes.count("ok") && boxes.count("picture") && boxes.count("title")) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XRaiseWindow(display, window);
    XSync(display, False);
    // The window opens with its show effect (800 ms in the demo data): the checks start on the
    // window at its full size.
    Pause(1500);
    const Box ok = boxes["ok"], picture = boxes["picture"], title = boxes["title"], frame = boxes["window"];
    auto face = [&](const Screenshot& s, int dx, int dy) { return s.At(ok.x + 6 + dx, ok.y + ok.h / 2 + dy); };
    auto isNormal = [](const Rgb& p) { return p.b > 150 && p.r < 120 && p.g < 150; };

    // The first frame with the window drawn.
    Screenshot shot;
    WaitFor(20.0, [&] { return TakeScreenshot(display, window, shot) && isNormal(face(shot, 0, 0)); });
    Check(SavePng(shot, screenshotPath), "the screenshot is saved as " + screenshotPath);
    Check(isNormal(face(shot, 0, 0)), "the \"ok\" button shows its normal frame");
    const Box cancel = boxes["cancel"];
    Check(isNormal(shot.At(cancel.x + 6, cancel.y + cancel.h / 2)), "the \"cancel\" button shows its normal frame");
    Check(shot.WhiteIn(ok.x + 8, ok.y + 4, ok.w - 16, ok.h - 8) > 20, "the \"ok\" caption is drawn");
    const Rgb ball = shot.At(picture.x + 40, picture.y + 40);
    Check(ball.r > 200 && ball.b < 150, "the picture shows the orange ball");
    Check(shot.WhiteIn(title.x, title.y, title.w, title.h) > 100, "the title text is drawn");
    const Rgb outside = shot.At(frame.x - 3, frame.y + 20);
    Check(outside.r == 0 && outside.g == 0 && outside.b == 0, "outside the window the screen is black");

    // The pointer over the button: the over frame, once its fade has run.
    PointerTo(display, window, ok.x + ok.w / 2, ok.y + ok.h / 2);
    Screenshot over;
    WaitFor(10.0, [&] {
      return TakeScreenshot(display, window, over) && face(over, 0, 0).g > face(shot, 0, 0).g + 25;
    });
    Check(face(over, 0, 0).g > face(shot, 0, 0).g + 25, "the pointer over \"ok\" shows its over frame");

    // The controls of the tab widget: the check box's mark, the second tab's panel, the slider.
    auto click = [&](int x, int y) { ClickAt(display, window, x, y); };
    auto isMark = [](const Rgb& p) { return p.g > 200 && p.r < 150 && p.b < 150; };
    auto isThumb = [](const Rgb& p) { return p.r > 200 && p.g > 150 && p.b < 120; };
    if (boxes.count("check_box") && boxes.count("tab2") && boxes.count("slider_thumb") && boxes.count("radio3") &&
        boxes.count("scroll_thumb")) {
      const Box box = boxes["check_box"], tab = boxes["tab2"], thumb = boxes["slider_thumb"];
      const int bx = box.x + box.w / 2, by = box.y + box.h / 2;
      Screenshot before;
      Check(TakeScreenshot(display, window, before) && !isMark(before.At(bx, by)), "the check box starts without a mark");
      click(bx, by);
      Screenshot checked;
      WaitFor(10.0, [&] { return TakeScreenshot(display, window, checked) && isMark(checked.At(bx, by)); });
      Check(isMark(checked.At(bx, by)), "a click on the check box shows its mark");

      const Box radio = boxes["radio3"];
      const int rx = radio.x + radio.w / 2, ry = radio.y + radio.h / 2;
      Check(!isMark(checked.At(rx, ry)), "no radio button is chosen at first");
      click(rx, ry);
      Screenshot chosen;
      WaitFor(10.0, [&] { return TakeScreenshot(display, window, chosen) && isMark(chosen.At(rx, ry)); });
      Check(isMark(chosen.At(rx, ry)), "a click on a radio button shows its mark");

      const int tx = thumb.x + thumb.w / 2, ty = thumb.y + thumb.h / 2;
      Check(!isThumb(checked.At(tx, ty)), "the slider's panel is hidden at first");
      click(tab.x + tab.w / 2, tab.y + tab.h / 2);
      Screenshot panel;
      WaitFor(10.0, [&] { return TakeScreenshot(display, window, panel) && isThumb(panel.At(tx, ty)); });
      Check(isThumb(panel.At(tx, ty)), "a click on the second tab shows its panel with the slider");
      Check(!isMark(panel.At(bx, by)), "the first tab's panel is hidden then");

      PointerTo(display, window, tx, ty);
      Pause(150);
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      XSync(display, False);
      Pause(100);
      for (int step = 1; step <= 6; ++step) {
        PointerTo(display, window, tx + 10 * step, ty + 3 * step);
        Pause(60);
      }
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
      XSync(display, False);
      Screenshot slid;
      WaitFor(10.0, [&] {
        return TakeScreenshot(display, window, slid) && isThumb(slid.At(tx + 60, ty)) && !isThumb(slid.At(tx, ty));
      });
      Check(isThumb(slid.At(tx + 60, ty)) && !isThumb(slid.At(tx, ty)), "dragging the slider's thumb moves it 60 right");

      // The scroll bar's thumb is one page long: a click on the track just below it moves it down
      // by its own length.
      const Box bar = boxes["scroll_thumb"];
      auto isBarThumb = [](const Rgb& p) { return p.b > 170 && p.r > 130 && p.g > 140; };
      const int sx = bar.x + bar.w / 2, sy = bar.y + bar.h / 2;
      Check(isBarThumb(slid.At(sx, sy)) && !isBarThumb(slid.At(sx, sy + bar.h)), "the scroll bar's thumb is drawn");
      click(sx, bar.y + bar.h + 4);
      Screenshot paged;
      WaitFor(10.0, [&] {
        return TakeScreenshot(display, window, paged) && isBarThumb(paged.At(sx, sy + bar.h)) &&
               !isBarThumb(paged.At(sx, sy));
      });
      Check(isBarThumb(paged.At(sx, sy + bar.h)) && !isBarThumb(paged.At(sx, sy)),
            "a click on the scroll bar's track below the thumb moves it down a page");
    } else {
      Check(false, "the program reports the check box, a radio button, the second tab and both thumbs");
    }

    // The "Lists" page: the list, the combo box over the table, the table's rows.
    CheckListsPage(display, window, boxes, screenshotPath);
    // The tree page, before the window moves.
    wz::test::CheckTreePage(display, window, boxes, screenshotPath.substr(0, screenshotPath.rfind('.')));
    // The "Text" tab's edits.
    CheckEdits(display, window, boxes, screenshotPath + ".text.png");

    // Dragging the background by (-100, 50).
    const int fromX = frame.x + 4, fromY = frame.y + 4;
    PointerTo(display, window, fromX, fromY);
    Pause(200);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    Pause(200);
    for (int step = 1; step <= 5; ++step) {
      PointerTo(display, window, fromX - 20 * step, fromY + 10 * step);
      Pause(60);
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    Screenshot moved;
    WaitFor(10.0, [&] { return TakeScreenshot(display, window, moved) && isNormal(face(moved, -100, 50)); });
    Check(isNormal(face(moved, -100, 50)), "after the drag the \"ok\" button is 100 left and 50 down");
    const Rgb oldPlace = moved.At(frame.x + frame.w - 3, frame.y + 4);
    Check(oldPlace.r == 0 && oldPlace.g == 0 && oldPlace.b == 0, "the window's old top right corner is black");
    const Rgb ballMoved = moved.At(picture.x + 40 - 100, picture.y + 40 + 50);
    Check(ballMoved.r > 200 && ballMoved.b < 150, "the picture moved with the window");
    Check(!child.Ended(), "the program runs its loop until the window is closed");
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
