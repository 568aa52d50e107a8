#pragma once
// Helpers of the windowed checks, which run a program on an X display (Xvfb in CI): find its
// window by title, take a screenshot of it from the X server, save it as PNG, and close it the way a
// window manager does (the WM_DELETE_WINDOW protocol message). Each check prints "ok"/"FAILED"
// lines and counts the failures.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CheckClock.h"

namespace wz::test::x11 {

inline int& Failures() {
  static int failures = 0;
  return failures;
}

inline void Check(bool condition, const std::string& what) {
  std::printf("%s: %s\n", condition ? "ok" : "FAILED", what.c_str());
  if (!condition) ++Failures();
}

// The check clock of the program under check (ChildProgram sets it while its program runs), or
// null: then the waits below are on the wall clock.
inline wz::test::CheckClock*& ProgramClock() {
  static wz::test::CheckClock* clock = nullptr;
  return clock;
}

// How many of the program's frames a wait of `seconds` may run: three times as many as fit its
// time. Its frames run unpaced, and some waits are on work of its other threads (files, sockets),
// which the wall clock paces, not the frames.
inline long long FramesFor(double seconds, const wz::test::CheckClock& clock) {
  const double frames = 3.0 * seconds * 1000.0 / clock.StepMs();
  return frames < 1.0 ? 1 : static_cast<long long>(frames);
}

// Whether the condition holds within `seconds`: on the program's clock, looked at after every
// `lookEvery` of its frames (at most FramesFor(seconds) of them; once, when the program is gone);
// without one, every 20 ms of the wall clock. A look that costs much (a screenshot) looks every few
// frames: the same frames on every run, and far fewer looks.
inline bool WaitFor(double seconds, const std::function<bool()>& condition, long long lookEvery = 1) {
  if (wz::test::CheckClock* clock = ProgramClock())
    return clock->IsOpen() ? clock->RunUntil(condition, FramesFor(seconds, *clock), lookEvery) : condition();
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// Lets `ms` of the program's time pass: its frames on its clock (nothing once the program is gone);
// without one, a sleep.
inline void ProgramPause(double ms) {
  if (wz::test::CheckClock* clock = ProgramClock()) {
    if (clock->IsOpen()) clock->RunTo(clock->Ms() + ms);
    return;  // (the program is gone when its clock closed by itself)
  }
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// A span of the program's time for a loop that watches the program as it goes: each More() lets
// the program run one more frame (on its clock; without one, 10 ms of the wall clock pass) and says
// whether the span (FramesFor(seconds) frames, or `seconds` of the wall clock) goes on.
class ProgramSpan {
 public:
  explicit ProgramSpan(double seconds)
      : m_Clock(ProgramClock()),
        m_Frames(m_Clock && m_Clock->IsOpen() ? FramesFor(seconds, *m_Clock) : 0),
        m_End(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(seconds))) {}
  bool More() {
    if (m_Clock && m_Clock->IsOpen()) return m_Frames-- > 0 && m_Clock->Run(1);
    if (m_Clock) return false;  // the program on the clock is gone
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::chrono::steady_clock::now() < m_End;
  }

 private:
  wz::test::CheckClock* m_Clock;
  long long m_Frames;
  std::chrono::steady_clock::time_point m_End;
};

// The window's WM_NAME as its bytes, in any encoding the property has (SDL names its message boxes
// in UTF-8, which XFetchName does not return).
inline std::string WindowName(Display* display, Window window) {
  XTextProperty name{};
  std::string text;
  if (XGetWMName(display, window, &name) && name.value) {
    text.assign(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
  }
  return text;
}

// The viewable window with the title, anywhere below `parent` (a window manager may frame it).
inline Window FindWindow(Display* display, Window parent, const std::string& title) {
  Window root = 0;
  Window parentOut = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        WindowName(display, children[i]) == title) {
      found = children[i];
    } else {
      found = FindWindow(display, children[i], title);
    }
  }
  if (children) XFree(children);
  return found;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  // Black outside the picture.
  Rgb At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Rgb();
    const unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  }
  // Nearly white pixels in the rectangle.
  int WhiteIn(int x0, int y0, int w, int h) const {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const Rgb p = At(x, y);
        n += (p.r > 230 && p.g > 230 && p.b > 230) ? 1 : 0;
      }
    return n;
  }
};

// Writes an RGB picture as a PNG file (libpng's simplified writer). The same picture gives the
// same bytes.
inline bool WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * 3 * height) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// With WZ_CHECK_SHOTS naming a folder, each screenshot a check takes is written there too, as
// "<n>-<frame>.png": n counts the check's screenshots from 1, and frame is the frame at which the
// program under check stands on its clock ("wall" for a program without one). scripts/check-twice
// compares the folders of two runs: on the check clock they hold the same pictures byte for byte.
inline void RecordScreenshot(const Screenshot& shot) {
  static const char* const folder = std::getenv("WZ_CHECK_SHOTS");
  static int count = 0;
  if (!folder || !*folder || shot.rgb.empty()) return;
  const wz::test::CheckClock* clock = ProgramClock();
  const std::string frame = clock && clock->IsOpen() ? std::to_string(clock->Frame()) : "wall";
  char number[16];
  std::snprintf(number, sizeof number, "%05d", ++count);
  WritePng(std::string(folder) + "/" + number + "-" + frame + ".png", shot.width, shot.height, shot.rgb);
}

inline bool TakeScreenshot(Display* display, Window window, Screenshot& shot) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  const int red = shift(image->red_mask), green = shift(image->green_mask), blue = shift(image->blue_mask);
  // 32-bit pixels with a byte for each channel (the usual 24-bit depth) are copied byte by byte
  // from the image's rows; others are read through Xlib, a pixel at a time. The checks run
  // unoptimised: a screenshot taken through Xlib, or with a pixel's channels masked and shifted,
  // cost most of a windowed check's processor time.
  const auto byteOf = [&](unsigned long mask, int at) {
    if (mask != 0xfful << at || at % 8 != 0) return -1;
    return image->byte_order == LSBFirst ? at / 8 : 3 - at / 8;
  };
  const int r = byteOf(image->red_mask, red), g = byteOf(image->green_mask, green), b = byteOf(image->blue_mask, blue);
  const bool bytes = image->bits_per_pixel == 32 && image->data && r >= 0 && g >= 0 && b >= 0;
  unsigned char* out = shot.rgb.data();
  for (int y = 0; y < shot.height; ++y) {
    if (bytes) {
      const unsigned char* p =
          reinterpret_cast<const unsigned char*>(image->data) + static_cast<std::size_t>(y) * image->bytes_per_line;
      for (const unsigned char* end = p + static_cast<std::size_t>(shot.width) * 4; p != end; p += 4, out += 3) {
        out[0] = p[r];
        out[1] = p[g];
        out[2] = p[b];
      }
      continue;
    }
    for (int x = 0; x < shot.width; ++x, out += 3) {
      const unsigned long pixel = XGetPixel(image, x, y);
      out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> red);
      out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> green);
      out[2] = static_cast<unsigned char>((pixel & image->blue_mask) >> blue);
    }
  }
  XDestroyImage(image);
  RecordScreenshot(shot);
  return true;
}

inline bool SavePng(const Screenshot& shot, const std::string& path) {
  if (shot.rgb.empty()) return false;  // no screenshot was taken
  return WritePng(path, shot.width, shot.height, shot.rgb);
}

inline void SendClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

}  // namespace wz::test::x11
