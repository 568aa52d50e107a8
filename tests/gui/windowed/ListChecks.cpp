#include "tests/gui/windowed/ListChecks.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/XWindowCheck.h"

namespace wz::test::x11 {

namespace {

// The page's clicks and wheel notches hold the button 60 ms.
constexpr int kHoldMs = 60;

void Click(Display* display, Window window, int x, int y) { ClickAt(display, window, x, y, kHoldMs); }

// Wheel turns towards the user (X button 5), each a notch.
void WheelDown(Display* display, Window window, int x, int y, int notches) {
  PointerTo(display, window, x, y);
  Pause(150);
  for (int i = 0; i < notches; ++i) {
    PressButton(display, 5, kHoldMs);
    Pause(60);
  }
}

bool Near(const Rgb& p, int r, int g, int b) {
  return std::abs(p.r - r) <= 12 && std::abs(p.g - g) <= 12 && std::abs(p.b - b) <= 12;
}

// The demo's colours: the table's title cells, the list's body, the list's selection.
bool IsTitle(const Rgb& p) { return Near(p, 60, 90, 170); }
bool IsListBody(const Rgb& p) { return Near(p, 18, 26, 58); }
bool IsSelection(const Rgb& p) { return Near(p, 60, 100, 190); }
// Text: the lines' and the caption's colour is a light grey, not white.
bool IsText(const Rgb& p) { return p.r > 190 && p.g > 190 && p.b > 190; }

// True when the rectangles of the two shots hold the same pixels.
bool SameIn(const Screenshot& a, const Screenshot& b, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const Rgb p = a.At(x, y), q = b.At(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
    }
  return true;
}

int CountIn(const Screenshot& s, int x0, int y0, int w, int h, bool (*is)(const Rgb&)) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += is(s.At(x, y)) ? 1 : 0;
  return n;
}

}  // namespace

void CheckListsPage(Display* display, Window window, const Boxes& boxes, const std::string& screenshotPath) {
  for (const char* id : {"tab3", "list", "combo_caption", "combo_drop", "table", "table_title"}) {
    if (!boxes.count(id)) {
      Check(false, std::string("the program reports \"") + id + "\" of the \"Lists\" page");
      return;
    }
  }
  const Box tab = boxes.at("tab3"), list = boxes.at("list"), caption = boxes.at("combo_caption");
  const Box drop = boxes.at("combo_drop"), table = boxes.at("table"), title = boxes.at("table_title");
  const std::string base = screenshotPath.size() > 4 && screenshotPath.compare(screenshotPath.size() - 4, 4, ".png") == 0
                               ? screenshotPath.substr(0, screenshotPath.size() - 4)
                               : screenshotPath;
  auto save = [&](const Screenshot& shot, const char* step) {
    const std::string path = base + "-lists-" + step + ".png";
    Check(SavePng(shot, path), "the screenshot is saved as " + path);
  };
  const int titleY = title.y + title.h / 2;
  // Left of the first line's text, inside the list's insets.
  const int lineX = list.x + 10, line0Y = list.y + 8;

  // The third tab shows the page: the table's title and the list's selected first line.
  Click(display, window, tab.x + tab.w / 2, tab.y + tab.h / 2);
  Screenshot page;
  WaitFor(10.0, [&] { return TakeScreenshot(display, window, page) && IsTitle(page.At(title.x + 3, titleY)); });
  save(page, "page");
  Check(IsTitle(page.At(title.x + 3, titleY)), "a click on the \"Lists\" tab shows the table with its title");
  Check(CountIn(page, list.x, list.y, list.w, list.h, IsText) > 100, "the list's lines are drawn");
  Check(IsSelection(page.At(lineX, line0Y)), "the list's first line is selected");
  Check(CountIn(page, caption.x, caption.y, caption.w, caption.h, IsText) > 20, "the combo box's caption shows a line");

  // Three wheel notches over the list: the first line (the selected one) scrolls out of sight.
  WheelDown(display, window, list.x + list.w / 3, list.y + list.h / 2, 3);
  Screenshot wheeled;
  WaitFor(10.0, [&] {
    return TakeScreenshot(display, window, wheeled) && !IsSelection(wheeled.At(lineX, line0Y)) &&
           IsListBody(wheeled.At(lineX, line0Y));
  });
  save(wheeled, "wheel");
  Check(!IsSelection(wheeled.At(lineX, line0Y)) && IsListBody(wheeled.At(lineX, line0Y)),
        "wheel turns over the list scroll the selected first line away");
  Check(CountIn(wheeled, list.x, list.y, list.w, list.h, IsText) > 100, "other lines show in its place");
  Check(IsTitle(wheeled.At(title.x + 3, titleY)), "the table is left as it was");

  // A click on the caption opens the drop-down over the table below: the title's cells are hidden
  // under the list's background.
  const int captionText = CountIn(wheeled, caption.x, caption.y, caption.w, caption.h, IsText);
  Click(display, window, caption.x + 12, caption.y + caption.h / 2);
  const int titleRowW = std::min(drop.x + drop.w, table.x + table.w) - table.x;
  Screenshot open;
  WaitFor(10.0, [&] {
    return TakeScreenshot(display, window, open) && !IsTitle(open.At(title.x + 3, titleY)) &&
           CountIn(open, table.x, title.y, titleRowW, title.h, IsListBody) > titleRowW * title.h / 3;
  });
  save(open, "open");
  Check(!IsTitle(open.At(title.x + 3, titleY)) &&
            CountIn(open, table.x, title.y, titleRowW, title.h, IsListBody) > titleRowW * title.h / 3,
        "a click on the combo box's caption opens its drop-down over the table");
  Check(CountIn(open, drop.x, drop.y, drop.w, drop.h, IsText) > 100, "the drop-down shows its lines");

  // A click on the third line ("Blue") closes it and makes the line the caption.
  Click(display, window, drop.x + 30, drop.y + 4 + 2 * 20 + 10);
  Screenshot chosen;
  WaitFor(10.0, [&] {
    return TakeScreenshot(display, window, chosen) && IsTitle(chosen.At(title.x + 3, titleY)) &&
           CountIn(chosen, caption.x, caption.y, caption.w, caption.h, IsText) > captionText;
  });
  save(chosen, "chosen");
  Check(IsTitle(chosen.At(title.x + 3, titleY)), "choosing a line closes the drop-down: the table shows again");
  Check(CountIn(chosen, caption.x, caption.y, caption.w, caption.h, IsText) > captionText,
        "the chosen line (\"Blue\", longer than \"Red\") becomes the caption");

  // Three wheel notches over the table's rows: they scroll under the title, which stays.
  const int bodyY = title.y + title.h + 2, bodyH = table.y + table.h - bodyY - 2;
  const int cellsW = titleRowW - 4;
  WheelDown(display, window, table.x + 20, bodyY + bodyH / 2, 3);
  Screenshot scrolled;
  WaitFor(10.0, [&] {
    return TakeScreenshot(display, window, scrolled) && !SameIn(scrolled, chosen, table.x, bodyY, cellsW, bodyH);
  });
  save(scrolled, "table");
  Check(!SameIn(scrolled, chosen, table.x, bodyY, cellsW, bodyH), "wheel turns over the table scroll its rows");
  Check(SameIn(scrolled, chosen, table.x, table.y, cellsW, title.h - 2), "the title row stays as it was");
  Check(CountIn(scrolled, table.x, bodyY, cellsW, bodyH, IsTitle) == 0, "no title cell scrolls with the rows");
}

}  // namespace wz::test::x11
