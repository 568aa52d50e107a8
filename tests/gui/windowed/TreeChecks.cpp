#include "tests/gui/windowed/TreeChecks.h"

#include "tests/support/XWindowCheck.h"

namespace wz::test {

namespace {

using namespace wz::test::x11;

// Light text pixels (the demo font's white, the tree's text colour, the tip's pale yellow) in
// the box.
int TextIn(const Screenshot& shot, const Box& box) {
  int n = 0;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) {
      const Rgb p = shot.At(x, y);
      n += (p.r > 200 && p.g > 200 && p.b > 150) ? 1 : 0;
    }
  return n;
}

}  // namespace

void CheckTreePage(Display* display, Window window, const x11::Boxes& boxes, const std::string& screenshotStem) {
  for (const char* id : {"tree_tab", "tree", "tree_expander", "tree_row5", "tip_label", "progress"}) {
    if (!boxes.count(id)) {
      Check(false, std::string("the program reports the tree page's \"") + id + "\"");
      return;
    }
  }
  const Box tab = boxes.at("tree_tab"), tree = boxes.at("tree"), expander = boxes.at("tree_expander");
  const Box row5 = boxes.at("tree_row5"), tip = boxes.at("tip_label"), progress = boxes.at("progress");

  // The page: the tree's rows and the progress bar's fill (green at its left end).
  ClickAt(display, window, tab.x + tab.w / 2, tab.y + tab.h / 2);
  const auto fill = [&](const Screenshot& s) {
    const Rgb p = s.At(progress.x + 10, progress.y + progress.h / 2);
    return p.g > 150 && p.r < 120;
  };
  Screenshot page;
  WaitFor(10.0, [&] { return TakeScreenshot(display, window, page) && fill(page); });
  Check(fill(page), "a click on the \"Tree\" tab shows the page with the progress bar's fill");
  Check(TextIn(page, Box{tree.x, tree.y, tree.w / 2, 24}) > 20, "the tree's first row is drawn");
  const Rgb empty = page.At(progress.x + progress.w - 6, progress.y + progress.h / 2);
  Check(!(empty.g > 150 && empty.r < 120), "the fill ends before the bar's right end");

  // The second row's group is closed: its expander shows the plus, the sixth row is empty.
  const int ex = expander.x + expander.w / 2 - 1, ey = expander.y + 3;  // the plus's upright
  const auto plus = [&](const Screenshot& s) {
    const Rgb p = s.At(ex, ey);
    return p.r > 200 && p.g > 200 && p.b > 200;
  };
  Check(plus(page), "a closed group shows the plus");
  Check(TextIn(page, row5) == 0, "the sixth row is empty while the group is closed");
  ClickAt(display, window, expander.x + expander.w / 2, expander.y + expander.h / 2);
  Screenshot open;
  WaitFor(10.0, [&] { return TakeScreenshot(display, window, open) && TextIn(open, row5) > 20; });
  Check(SavePng(open, screenshotStem + "_tree.png"), "the tree screenshot is saved");
  Check(TextIn(open, row5) > 20, "a click on the expander shows the group's child rows");
  Check(!plus(open), "the open group shows the minus");

  // The tool tip: nothing below the label until the pointer has stayed on it; after 700 ms the
  // tip is drawn 30 pixels below the pointer.
  const int px = tip.x + tip.w / 2, py = tip.y + tip.h / 2;
  const Box below{px - 100, py + 30, 200, 24};
  Screenshot before;
  Check(TakeScreenshot(display, window, before) && TextIn(before, below) == 0, "no tip is shown at first");
  PointerTo(display, window, px, py);
  Pause(700);
  Screenshot shown;
  WaitFor(5.0, [&] { return TakeScreenshot(display, window, shown) && TextIn(shown, below) > 20; });
  Check(SavePng(shown, screenshotStem + "_tip.png"), "the tip screenshot is saved");
  Check(TextIn(shown, below) > 20, "hovering the label for 700 ms shows its tip below the pointer");
  // Leaving hides it again.
  PointerTo(display, window, tree.x + 4, tree.y + tree.h + 40);
  Screenshot gone;
  WaitFor(5.0, [&] { return TakeScreenshot(display, window, gone) && TextIn(gone, below) == 0; });
  Check(TextIn(gone, below) == 0, "moving the pointer away hides the tip");
}

}  // namespace wz::test
