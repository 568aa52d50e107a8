// The windowed run of the game with the frame-rate overlay and the developer keys: the real
// program on a copy of the game folder whose "game.xml" turns "show_fps", "cheats" and "log" on.
// Once the load window has run main.lua (its line in "q5_stdout.txt") and gone, the window must
// show the scripted main menu with the overlay's three white numbers at its left edge; F11,
// pressed through the X test extension, must write "screenshot1.jpg", which decodes to the X
// server's picture of the window within JPEG tolerance; the window manager's close must end the
// program with exit code 0, the game's shutdown line following main.lua's in "q5_stdout.txt".
//
//   q5_game_run_check <q5 program> <game folder> <screenshot file (.png)>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/base/TextConv.h"
#include "framework/graphics/ImageCodecs.h"
#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

bool SwitchOn(std::string& xml, const char* name) {
  const std::string off = std::string(name) + "=\"false\"";
  const std::size_t at = xml.find(off);
  if (at == std::string::npos) return xml.find(std::string(name) + "=\"true\"") != std::string::npos;
  xml.replace(at, off.size(), std::string(name) + "=\"true\"");
  return true;
}

const unsigned char* Pixel(const Screenshot& shot, int x, int y) {
  return &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
}

// The scripted main menu drawn over the screen (a good share of it not black) with white pixels in
// each of the overlay's three lines (20-pixel font, 2-pixel gap) in its corner at the left edge.
bool ShowsMenuAndOverlay(const Screenshot& shot) {
  if (shot.rgb.empty()) return false;
  const int w = shot.width;
  const int h = shot.height;
  int lines[3] = {0, 0, 0};
  long long drawn = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = Pixel(shot, x, y);
      const bool corner = x < 128 && y < 66;
      if (!corner) {
        if (p[0] > 16 || p[1] > 16 || p[2] > 16) ++drawn;
        continue;
      }
      if (p[0] == 255 && p[1] == 255 && p[2] == 255 && y / 22 < 3) ++lines[y / 22];
    }
  return lines[0] > 0 && lines[1] > 0 && lines[2] > 0 && drawn * 20 > static_cast<long long>(w) * h;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <q5 program> <game folder> <screenshot.png>\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::filesystem::path folder = std::filesystem::path(argv[3]).replace_extension("").string() + "_game";
  const bool copied = CopyGameFolder(argv[2], folder, [](std::string& xml) {
    return SwitchOn(xml, "show_fps") && SwitchOn(xml, "cheats") && SwitchOn(xml, "log");
  });
  Check(copied, "a copy of the game folder with show_fps, cheats and log on");
  if (!copied) return Finish();
  Display* display = OpenCheckDisplay();
  if (!display) return 2;

  ChildProgram child;
  if (!child.Start(program, {argv[1]}, folder.string())) return 2;
  const Window window = WaitForWindow(display, kTitle, child, 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    // The load window runs the main script once the branding sequence and the load (at least the
    // constants' loading time) are over, and goes.
    WaitFor(60.0, [&] { return ReadText(folder / "q5_stdout.txt").find("main.lua: started") != std::string::npos; });
    Screenshot shot;
    WaitFor(20.0, [&] { return TakeScreenshot(display, window, shot) && ShowsMenuAndOverlay(shot); });
    Check(shot.width == 1024 && shot.height == 768, "the window is 1024x768");
    Check(ShowsMenuAndOverlay(shot),
          "after the load the window shows the main menu and the overlay's three numbers");
    SavePng(shot, argv[3]);

    // F11 through the X test extension, with the window focused.
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    const KeyCode f11 = XKeysymToKeycode(display, XK_F11);
    XTestFakeKeyEvent(display, f11, True, 0);
    XTestFakeKeyEvent(display, f11, False, 0);
    XSync(display, False);
    const std::filesystem::path jpeg = folder / "screenshot1.jpg";
    WaitFor(10.0, [&] { return std::filesystem::exists(jpeg) && std::filesystem::file_size(jpeg) > 0; });
    Check(std::filesystem::exists(jpeg), "F11 writes screenshot1.jpg");
    Screenshot now;
    TakeScreenshot(display, window, now);
    wz::graphics::ImageData image;
    const bool decoded = wz::graphics::LoadImageFile(wz::misc::AnsiToWide(jpeg.string()), false, image);
    Check(decoded && image.width == now.width && image.height == now.height,
          "screenshot1.jpg decodes to the window's size");
    if (decoded && image.width == now.width && image.height == now.height) {
      // Quality 100: every channel within a few steps of the server's picture (the overlay's
      // numbers change between the two pictures, so its corner is left out).
      long long total = 0;
      int worst = 0;
      for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x) {
          if (x < 128 && y < 66) continue;
          const unsigned char* p = Pixel(now, x, y);
          const std::uint32_t q = image.pixels[static_cast<std::size_t>(y) * image.width + x];
          const int d[3] = {std::abs(p[0] - static_cast<int>((q >> 16) & 0xff)),
                            std::abs(p[1] - static_cast<int>((q >> 8) & 0xff)),
                            std::abs(p[2] - static_cast<int>(q & 0xff))};
          for (int c : d) {
            total += c;
            if (c > worst) worst = c;
          }
        }
      const double mean = static_cast<double>(total) / (3.0 * now.width * now.height);
      Check(mean < 2.0 && worst < 96, "screenshot1.jpg matches the server's picture (mean difference " +
                                          std::to_string(mean) + ", worst " + std::to_string(worst) + ")");
    }
    SendClose(display, window);
  }
  CheckCleanExit(child);
  XCloseDisplay(display);
  const std::string out = ReadText(folder / "q5_stdout.txt");
  const std::size_t started = out.find("main.lua: started");
  const std::size_t shutdown = out.find("q5: game shutdown complete");
  Check(started != std::string::npos, "main.lua's line is in q5_stdout.txt");
  Check(shutdown != std::string::npos && (started == std::string::npos || shutdown > started),
        "the game's shutdown line follows it");
  return Finish();
}
