#pragma once
// What the editors' windowed checks share: places and boxes on the window, a real copy of the game
// folder (the editors write into it), reading the files they write, and the driver of the program
// under test through the X test extension (clicks and keys, screenshots that wait for the window to
// settle or to show something).
//
// Every wait is on what the window shows; every click is sent once, and a step whose click does not
// show what it must fails.
#include <X11/keysym.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/app/DemoCheckSupport.h"
#include "tests/support/FileText.h"

namespace wz::test::x11 {

using wz::test::Count;
using wz::test::Slurp;

struct Point {
  int x, y;
};
struct Box {
  int x0, y0, x1, y1;
};

// A real copy of the game folder (the editors write into it; CopyGameFolder links instead),
// without the player's saves or the program's stream files.
inline bool CopyGameFolderFiles(const std::filesystem::path& data, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::remove_all(folder, error);
  if (!fs::create_directories(folder, error)) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(data, error)) {
    const fs::path name = entry.path().filename();
    if (name == "saves" || name.string().rfind("q5_std", 0) == 0) continue;
    fs::copy(entry.path(), folder / name, fs::copy_options::recursive, error);
    if (error) return false;
  }
  return true;
}

// The program under test and its window, driven through the X test extension. A check derives its
// own start (arguments, what the first screen must show) from it.
class EditorDriver {
 public:
  EditorDriver(Display* display, const std::string& shotPath) : m_Display(display), m_ShotPath(shotPath) {}
  // A program left running by a failed step is ended.
  virtual ~EditorDriver() {
    if (!m_Child.Ended()) m_Child.AwaitEnd(0.0);
  }

  virtual bool Take(Screenshot& shot) { return TakeScreenshot(m_Display, m_Window, shot); }
  Screenshot Shot() {
    Screenshot shot;
    Take(shot);
    return shot;
  }
  // A screenshot once the box shows the same on two in a row (fades over). On the program's clock
  // the two are of two frames in a row, and a second and a half of its time (past every fade of
  // the editors) is the most it waits: a box that keeps moving (a glow) is taken as it is then.
  Screenshot Settled(const Box& box, double seconds = 20.0) {
    Screenshot shot, previous;
    const auto same = [&] {
      previous = shot;
      if (!Take(shot)) return false;
      return !previous.rgb.empty() && CountChangedPixels(previous, shot, box.x0, box.y0, box.x1, box.y1) == 0;
    };
    if (wz::test::CheckClock* clock = ProgramClock(); clock && clock->IsOpen())
      clock->RunUntil(same, static_cast<long long>(1500.0 / clock->StepMs()));
    else
      WaitFor(seconds, same);
    return shot;
  }
  // Saves the screenshot beside the check's as "<name>_<n>_<suffix>.png", numbered over the run.
  void Save(const Screenshot& shot, const char* suffix) {
    static int shots = 0;
    const std::string name = "_" + std::to_string(++shots) + "_" + suffix;
    Check(SavePng(shot, Beside(m_ShotPath, name.c_str())), std::string("the screenshot \"") + suffix + "\" is saved");
  }
  // One click, then the wait until a screenshot shows what it must (on the program's clock, a look
  // after each frame of the span); false when it does not.
  bool ClickOnce(Point at, const std::function<bool(const Screenshot&)>& shows, double seconds = 90.0) {
    Click(at);
    Screenshot shot;
    return WaitFor(seconds, [&] { return Take(shot) && shows(shot); });
  }
  void Click(Point at) {
    FakeLeftClick(m_Display, m_Window, at.x, at.y);
    XSync(m_Display, False);
  }
  void Move(Point at) {
    FakePointerMove(m_Display, m_Window, at.x, at.y);
    XSync(m_Display, False);
  }
  // A key pressed and released, with a modifier (XK_Control_L, XK_Shift_L) held around it.
  void Key(KeySym key, KeySym modifier = 0) {
    XSetInputFocus(m_Display, m_Window, RevertToParent, CurrentTime);
    XSync(m_Display, False);
    const KeyCode code = XKeysymToKeycode(m_Display, key);
    const KeyCode mod = modifier ? XKeysymToKeycode(m_Display, modifier) : 0;
    if (mod) XTestFakeKeyEvent(m_Display, mod, True, 0);
    XTestFakeKeyEvent(m_Display, code, True, 0);
    XSync(m_Display, False);
    ProgramPause(60);
    XTestFakeKeyEvent(m_Display, code, False, 0);
    if (mod) XTestFakeKeyEvent(m_Display, mod, False, 0);
    XSync(m_Display, False);
    ProgramPause(60);
  }
  // Into the edit at that place: a click, Ctrl+A, the text. The editors apply it when the edit loses
  // the focus (the next click elsewhere).
  void Type(Point edit, const std::string& text) {
    Click(edit);
    ProgramPause(150);
    Key(XK_a, XK_Control_L);
    for (char c : text) Key(c == '-' ? XK_minus : XStringToKeysym(std::string(1, c).c_str()));
  }
  void Close() { SendClose(m_Display, m_Window); }
  void ExpectCleanExit() { CheckCleanExit(m_Child); }

 protected:
  Display* m_Display;
  std::string m_ShotPath;
  ChildProgram m_Child;
  Window m_Window = 0;
};

}  // namespace wz::test::x11
