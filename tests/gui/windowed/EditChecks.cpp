// The demo screen's "Text" tab on a real X display, driven through the X test extension:
//   - a click on the tab shows the edits; a click into the single-line edit focuses it;
//   - "Hello, world" typed as key events shows as white text; Shift+Home, Control+C, End and
//     Control+V go through the real clipboard and the text then shows twice, as wide again;
//   - lines typed into the multi-line edit past its height move its bar's thumb down, and the last
//     line typed is drawn inside the edit.
#include "tests/gui/windowed/EditChecks.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>

#include "tests/gui/windowed/DemoCheckSupport.h"
#include "tests/support/XWindowCheck.h"

namespace wz::test::x11 {

namespace {

// A click held 80 ms, then 150 ms for the program to take it before keys follow.
void ClickThenPause(Display* display, Window window, int x, int y) {
  ClickAt(display, window, x, y, 80);
  Pause(150);
}

void KeyEvent(Display* display, KeySym sym, bool down) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (code == 0) return;
  XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
  XSync(display, False);
}

// One key, with the modifiers held around it.
void Chord(Display* display, KeySym sym, bool shift = false, bool control = false) {
  if (control) KeyEvent(display, XK_Control_L, true);
  if (shift) KeyEvent(display, XK_Shift_L, true);
  Pause(20);
  KeyEvent(display, sym, true);
  Pause(20);
  KeyEvent(display, sym, false);
  Pause(20);
  if (shift) KeyEvent(display, XK_Shift_L, false);
  if (control) KeyEvent(display, XK_Control_L, false);
  Pause(40);
}

// Printable ASCII as key events: capitals with Shift; the Latin-1 keysyms are the characters.
void TypeText(Display* display, const std::string& text) {
  for (char c : text) {
    const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
    Chord(display, static_cast<KeySym>(upper ? std::tolower(static_cast<unsigned char>(c)) : c), upper);
  }
}

bool IsWhite(const Rgb& p) { return p.r > 220 && p.g > 220 && p.b > 220; }
bool IsThumb(const Rgb& p) { return p.b > 170 && p.r > 130 && p.g > 140; }

// The rightmost column of the rectangle holding a white pixel; -1 when none.
int RightmostWhite(const Screenshot& s, int x, int y, int w, int h) {
  for (int cx = x + w - 1; cx >= x; --cx)
    for (int cy = y; cy < y + h; ++cy)
      if (IsWhite(s.At(cx, cy))) return cx;
  return -1;
}

// The topmost row of the column with a thumb-coloured pixel; -1 when none.
int TopmostThumb(const Screenshot& s, int x, int y, int h) {
  for (int cy = y; cy < y + h; ++cy)
    if (IsThumb(s.At(x, cy))) return cy;
  return -1;
}

}  // namespace

void CheckEdits(Display* display, Window window, const Boxes& boxes, const std::string& screenshotPath) {
  auto box = [&](const std::string& id, int& x, int& y, int& w, int& h) {
    const auto found = boxes.find(id);
    if (found == boxes.end()) return false;
    x = found->second.x, y = found->second.y, w = found->second.w, h = found->second.h;
    return true;
  };
  int tx = 0, ty = 0, tw = 0, th = 0, lx = 0, ly = 0, lw = 0, lh = 0, mx = 0, my = 0, mw = 0, mh = 0;
  int bx = 0, by = 0, bw = 0, bh = 0;
  if (!box("text_tab", tx, ty, tw, th) || !box("edit_line", lx, ly, lw, lh) || !box("edit_lines", mx, my, mw, mh) ||
      !box("edit_lines_bar", bx, by, bw, bh)) {
    Check(false, "the program reports the \"Text\" tab, both edits and the multi-line edit's bar");
    return;
  }
  // The edit's dark body shows once its panel does.
  auto isBody = [](const Rgb& p) { return p.r < 40 && p.g < 40 && p.b < 60 && p.b > 20; };
  ClickThenPause(display, window, tx + tw / 2, ty + th / 2);
  Screenshot shown;
  WaitFor(10.0, [&] { return TakeScreenshot(display, window, shown) && isBody(shown.At(lx + lw - 8, ly + lh / 2)); });
  Check(isBody(shown.At(lx + lw - 8, ly + lh / 2)), "a click on the \"Text\" tab shows the edits");
  Check(RightmostWhite(shown, lx, ly, lw, lh) < 0, "the single-line edit starts empty");

  ClickThenPause(display, window, lx + 20, ly + lh / 2);
  TypeText(display, "Hello, world");
  Screenshot typed;
  int typedRight = -1;
  // Until the whole text is drawn: the same right end on the screenshots of ten frames in a row
  // (the program's frames on its clock).
  int steady = 0;
  WaitFor(15.0, [&] {
    if (!TakeScreenshot(display, window, typed)) return false;
    const int before = typedRight;
    typedRight = RightmostWhite(typed, lx, ly, lw, lh);
    steady = typedRight == before ? steady + 1 : 0;
    return typedRight > lx + 60 && steady >= 10;
  });
  Check(typedRight > lx + 60, "\"Hello, world\" typed as key events is drawn in the edit");
  const int textWidth = typedRight - lx;

  Chord(display, XK_Home, true);
  Chord(display, XK_c, false, true);
  Chord(display, XK_End);
  Chord(display, XK_v, false, true);
  Screenshot pasted;
  int pastedRight = -1;
  WaitFor(10.0, [&] {
    if (!TakeScreenshot(display, window, pasted)) return false;
    pastedRight = RightmostWhite(pasted, lx, ly, lw, lh);
    return pastedRight - lx > textWidth + textWidth * 8 / 10;
  });
  Check(pastedRight - lx > textWidth + textWidth * 8 / 10 && pastedRight - lx < 2 * textWidth + 12,
        "after Shift+Home, Control+C, End and Control+V the text shows twice (" + std::to_string(textWidth) + " -> " +
            std::to_string(pastedRight - lx) + " px)");

  // Between the arrow buttons (16 high), whose light rims would pass for the thumb.
  const int column = bx + bw / 2, trackTop = by + 17, trackLength = bh - 34;
  const int thumbBefore = TopmostThumb(pasted, column, trackTop, trackLength);
  Check(thumbBefore >= 0, "the multi-line edit's bar shows its thumb");
  ClickThenPause(display, window, mx + 20, my + 14);
  for (int i = 1; i <= 6; ++i) {
    if (i > 1) Chord(display, XK_Return);
    TypeText(display, "Line " + std::to_string(i));
  }
  Screenshot scrolled;
  int thumbAfter = -1;
  WaitFor(10.0, [&] {
    if (!TakeScreenshot(display, window, scrolled)) return false;
    thumbAfter = TopmostThumb(scrolled, column, trackTop, trackLength);
    return thumbAfter > thumbBefore + 10;
  });
  Check(thumbAfter > thumbBefore + 10, "typing past the multi-line edit's height moves its thumb down (" +
                                           std::to_string(thumbBefore) + " -> " + std::to_string(thumbAfter) + ")");
  Check(RightmostWhite(scrolled, mx, my + mh / 2, mw - bw, mh / 2 - 4) > mx + 30,
        "the last lines typed are drawn in the lower half of the edit");
  Check(SavePng(scrolled, screenshotPath), "the \"Text\" tab's screenshot is saved as " + screenshotPath);
}

}  // namespace wz::test::x11
