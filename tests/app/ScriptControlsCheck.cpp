// The standard controls made by a script in the real program's window: a copy of the game folder
// with "log" on whose main script builds a window with all thirteen controls of wz.gui (the ones with pictures
// use the demo screen's picture "gui_demo_picture") at 100-pixel steps and makes it the main window.
// The script prints the number of controls it placed; the X server's picture of the window must
// show each picture-drawing control's pixels (and the label's text) inside its own place and
// nothing outside the places; the window manager's close ends the program with exit code 0.
//
//   q5_script_controls_check <q5 program> <game folder> <screenshot file (.png)>
#include <X11/Xlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

// Appended to the copy's main script. Places are 60 x 60 at (20 + 100 i, 120 + 100 j), four a row
// (below the frame-rate overlay's corner).
const char kControlsScript[] = R"(
local I = function() return wz.graphics.CImage('gui_demo_picture') end
local F = wz.core.g_Application.GetResourceManager().GetFont('regular_font')
local win = wz.gui.CWindow()
win.SetSize(1024, 768)
local n = 0
local function place(w)
  local i, j = n % 4, math.floor(n / 4)
  w.SetOffset(20 + 100 * i, 120 + 100 * j) w.SetSize(60, 60) win.AddWidget(w) n = n + 1
end
place(wz.gui.CImageWidget(I(), 'image', 0, 0))
place(wz.gui.CButtonWidget(I(), nil, 'button', 0, 0))
place(wz.gui.CCheckboxWidget(I(), I(), F, '', 'check', 0, 0))
place(wz.gui.CEditWidget(I(), I(), '', F, wz.gui.FloatInsets(), 'edit', 0, 0))
place(wz.gui.CListWidget(I(), nil, F, 'list', 0, 0))
place(wz.gui.CScrollWidget(I(), I(), I(), I(), true, 'scroll', 0, 0))
place(wz.gui.CSliderWidget(I(), I(), 'slider', 0, 0))
local p = wz.gui.CProgressBarWidget('progress', 0, 0) p.SetImages(I(), I()) p.SetValue(1) place(p)
place(wz.gui.CLabelWidget(F, 'label', 'label', 0, 0))
place(wz.gui.CComboBoxWidget('combo', 0, 0))
place(wz.gui.CTableWidget('table', 0, 0))
place(wz.gui.CTabWidget('tab', 0, 0))
place(wz.gui.CRadioButtonGroupWidget('', '', F, 'radio', 0, 0))
CONTROLS_WINDOW = win
wz.core.g_Application.SetMainWindow(win)
print('controls: ' .. n)
io.stdout:flush()
)";

// The controls that draw their picture (the label its text), by their place's index; the combo box,
// table, tab panel and radio group draw nothing without templates.
const std::vector<std::pair<int, const char*>> kDrawn = {{0, "image"},  {1, "button"}, {2, "check box"},
                                                         {3, "edit"},   {4, "list"},   {5, "scroll bar"},
                                                         {6, "slider"}, {7, "progress bar"},
                                                         {8, "label's text"}};

bool Lit(const Screenshot& shot, int x, int y) {
  const unsigned char* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
  return p[0] > 16 || p[1] > 16 || p[2] > 16;
}

// Lit pixels inside place k (60 x 60 at 20 + 100 i, 120 + 100 j, scaled to the window).
int LitInPlace(const Screenshot& shot, int k) {
  const double sx = shot.width / 1024.0;
  const double sy = shot.height / 768.0;
  const int x0 = static_cast<int>((20 + 100 * (k % 4)) * sx);
  const int y0 = static_cast<int>((120 + 100 * (k / 4)) * sy);
  int lit = 0;
  for (int y = y0; y < y0 + static_cast<int>(60 * sy) && y < shot.height; ++y)
    for (int x = x0; x < x0 + static_cast<int>(60 * sx) && x < shot.width; ++x) lit += Lit(shot, x, y) ? 1 : 0;
  return lit;
}

// Lit pixels outside every place (a 4-pixel margin around each place is left out) and outside the
// frame-rate overlay's corner.
int LitOutside(const Screenshot& shot) {
  const double sx = shot.width / 1024.0;
  const double sy = shot.height / 768.0;
  int lit = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const double vx = x / sx;
      const double vy = y / sy;
      const int i = static_cast<int>(vx) / 100;
      const int j = static_cast<int>(vy - 100) / 100;
      const double px = vx - 100 * i;
      const double py = vy - 100 - 100 * j;
      const bool inPlace = vy >= 100 && i < 4 && j < 4 && px >= 16 && px < 84 && py >= 16 && py < 84;
      const bool overlay = x < 128 && y < 66;
      if (!inPlace && !overlay && Lit(shot, x, y)) ++lit;
    }
  return lit;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The copy's scripts folder is a real folder whose main script ends with the controls script.
bool WriteScripts(const std::filesystem::path& data, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::remove(folder / "scripts", error);
  if (!fs::create_directories(folder / "scripts", error)) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(data / "scripts", error)) {
    fs::copy(entry.path(), folder / "scripts" / entry.path().filename(), fs::copy_options::recursive, error);
    if (error) return false;
  }
  std::ofstream(folder / "scripts" / "main.lua", std::ios::app) << kControlsScript;
  return ReadText(folder / "scripts" / "main.lua").find("CONTROLS_WINDOW") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <q5 program> <game folder> <screenshot.png>\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::filesystem::path folder = std::filesystem::path(argv[3]).replace_extension("").string() + "_game";
  // With "log" on the program's output goes to "q5_stdout.txt".
  const bool copied = CopyGameFolder(argv[2], folder,
                                     [](std::string& xml) {
                                       const std::size_t at = xml.find("log=\"false\"");
                                       if (at != std::string::npos) xml.replace(at, 11, "log=\"true\"");
                                       return xml.find("log=\"true\"") != std::string::npos;
                                     }) &&
                      WriteScripts(argv[2], folder);
  Check(copied, "a copy of the game folder whose main script builds the controls window");
  if (!copied) return Finish();
  Display* display = OpenCheckDisplay();
  if (!display) return 2;

  ChildProgram child;
  if (!child.Start(program, {argv[1]}, folder.string())) return 2;
  const Window window = WaitForWindow(display, kTitle, child, 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    WaitFor(60.0, [&] { return ReadText(folder / "q5_stdout.txt").find("controls: 13") != std::string::npos; });
    Check(ReadText(folder / "q5_stdout.txt").find("controls: 13") != std::string::npos,
          "the script placed the thirteen controls");
    Screenshot shot;
    WaitFor(20.0, [&] {
      return TakeScreenshot(display, window, shot) && LitInPlace(shot, 7) > 20 && LitOutside(shot) == 0;
    });
    SavePng(shot, argv[3]);
    Check(!shot.rgb.empty(), "a screenshot saved as " + std::string(argv[3]));
    if (!shot.rgb.empty()) {
      for (const auto& drawn : kDrawn) {
        const int lit = LitInPlace(shot, drawn.first);
        Check(lit > 20, std::string("the ") + drawn.second + " shows in its place (" +
                            std::to_string(lit) + " pixels)");
      }
      const int outside = LitOutside(shot);
      Check(outside == 0, "nothing is drawn outside the places (" + std::to_string(outside) + " pixels)");
    }
    SendClose(display, window);
  }
  CheckCleanExit(child);
  XCloseDisplay(display);
  return Finish();
}
