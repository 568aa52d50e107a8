// The windowed run of a whole game in its game window: game_window_demo_program (the game's
// application, then the two-level check campaign in a game window) on a copy of the game folder
// whose "game.xml" turns "cheats" and the end-of-level effect on. Keys and the pointer go through
// the X test extension; the program reports its state on request ("report" on its standard input).
//   - after the fade the information panels have slid in: the lives column and the top line of the
//     HUD are drawn at their places around the level, and the play time runs;
//   - a click launches the ball held on the board;
//   - F5 ends the level: its end-of-level scene plays (the program says so: the demo's scene is the
//     level's own background, drawn over it at the same places), a click skips it, and the second
//     level starts with a new fade;
//   - in the second level (the bonus demo level) the first falling capsule of each of its four
//     bonuses opens that bonus's hint, which Enter closes;
//   - F7 flies a gem into the lives; once its sound has ended the hint window opens beside
//     "lives_label" and pauses the game; Enter closes it and the game goes on;
//   - with the last life given and the pointer resting in the level's lower-left corner, the ball
//     is lost and the loss script writes its line.
//
//   q5_game_window_check <game_window_demo_program> <game folder> <screenshot file (.png)>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

struct GameState {
  bool valid = false;
  int level = -1, fade = -1, begin = -1, lives = 0, paused = 0, bubble = 0, stage = -1;
  int ballX = -1, ballY = -1, boardX = -1, boardY = -1, scene = 0;
};

void Press(Display* display, Window window, KeySym key);

// The bonus demo level's script throws its four bonuses in turn.
constexpr int kDemoBonuses = 4;

// The program's lines, and its state asked for on its standard input.
class GameLink {
 public:
  explicit GameLink(ChildProgram& child) : m_Child(child), m_Reader(child.output) {}
  void Pump(int waitMs = 0) {
    for (const std::string& line : m_Reader.Read(waitMs)) lines.push_back(line);
  }
  bool Saw(const std::string& text) {
    Pump();
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void Send(const std::string& command) {
    const std::string line = command + "\n";
    if (write(m_Child.input, line.data(), line.size()) < 0) return;
  }
  GameState Ask() {
    const std::size_t seen = lines.size();
    Send("report");
    GameState state;
    WaitFor(5.0, [&] {
      Pump(50);
      for (std::size_t i = seen; i < lines.size(); ++i)
        if (std::sscanf(lines[i].c_str(),
                        "state level=%d fade=%d begin=%d lives=%d paused=%d bubble=%d stage=%d ball=%d,%d board=%d,%d scene=%d",
                        &state.level, &state.fade, &state.begin, &state.lives, &state.paused, &state.bubble,
                        &state.stage, &state.ballX, &state.ballY, &state.boardX, &state.boardY, &state.scene) == 12)
          return state.valid = true;
      return false;
    });
    return state;
  }
  // Asks until the condition holds, at most `seconds`; the last state.
  template <class C>
  GameState AwaitState(double seconds, C condition) {
    GameState state;
    WaitFor(seconds, [&] {
      state = Ask();
      // A bonus hint pauses the game until Enter closes it.
      if (hintKeys.first && state.valid && state.bubble == 1) {
        Press(hintKeys.first, hintKeys.second, XK_Return);
        ++hintsClosed;
        return false;
      }
      return state.valid && condition(state);
    });
    return state;
  }

  std::vector<std::string> lines;
  // While set, AwaitState closes the hints that open (counted in hintsClosed).
  std::pair<Display*, Window> hintKeys{nullptr, 0};
  int hintsClosed = 0;

 private:
  ChildProgram& m_Child;
  LineReader m_Reader;
};

void Press(Display* display, Window window, KeySym key) {
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  const KeyCode code = XKeysymToKeycode(display, key);
  XTestFakeKeyEvent(display, code, True, 0);
  XSync(display, False);
  ProgramPause(60);
  XTestFakeKeyEvent(display, code, False, 0);
  XSync(display, False);
}

// Pixels of the rectangle that are not black.
int LitIn(const Screenshot& shot, int x0, int y0, int w, int h) {
  return CountPixels(shot, x0, y0, x0 + w, y0 + h, [](const Rgb& p) { return p.r + p.g + p.b > 60; });
}

// Pixels of the rectangle whose colour differs by more than 40 in a channel.
int DifferingIn(const Screenshot& a, const Screenshot& b, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const Rgb p = a.At(x, y);
      const Rgb q = b.At(x, y);
      n += (std::abs(p.r - q.r) > 40 || std::abs(p.g - q.g) > 40 || std::abs(p.b - q.b) > 40) ? 1 : 0;
    }
  return n;
}

// Cheats and the end-of-level effect on; the frame-rate overlay off (it would cover the HUD's
// corner).
bool TurnOn(std::string& xml) {
  if (!ReplaceFirst(xml, "cheats=\"false\"", "cheats=\"true\"")) return false;
  ReplaceFirst(xml, "show_fps=\"true\"", "show_fps=\"false\"");
  // The shipped file may already switch it (on or off); an attribute given twice is malformed.
  if (xml.find("enable_finish_level_effect=") != std::string::npos)
    return ReplaceFirst(xml, "enable_finish_level_effect=\"false\"", "enable_finish_level_effect=\"true\"") ||
           xml.find("enable_finish_level_effect=\"true\"") != std::string::npos;
  const std::size_t settings = xml.find("<settings ");
  if (settings == std::string::npos) return false;
  xml.insert(settings + 10, "enable_finish_level_effect=\"true\" ");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, data, shotPath;
  if (!ReadCheckCommandLine(argc, argv, "game_window_demo_program", program, data, shotPath)) return 2;
  const std::filesystem::path folder = std::filesystem::path(shotPath).replace_extension("").string() + "_game";
  const bool copied = CopyGameFolder(data, folder, TurnOn);
  Check(copied, "a copy of the game folder with cheats and the end-of-level effect on");
  if (!copied) return Finish();
  Display* display = OpenInputDisplay();
  if (!display) return 2;

  ChildProgram child;
  if (!child.StartWithOptions(program, {}, folder.string(), true)) return 2;
  GameLink link(child);
  const Window window = WaitForWindow(display, kTitle, child, 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    WaitFor(90.0, [&] {
      link.Pump(100);
      return link.Saw("game_window_demo_program:");
    });
    Check(link.Saw("the game started"), "after the load the check campaign starts in a game window");

    // After the fade: the panels slid in, the HUD drawn around the level, the time running.
    GameState state = link.AwaitState(30.0, [](const GameState& s) { return s.level == 0 && s.fade == 3 && s.begin == 3; });
    Check(state.fade == 3 && state.begin == 3, "the first level fades in and its panels slide in");
    ProgramPause(500);
    Screenshot hud;
    TakeScreenshot(display, window, hud);
    SavePng(hud, shotPath);
    Check(LitIn(hud, 16, 28, 90, 96) > 150, "the lives and gems column is drawn at its place (left of the level)");
    Check(LitIn(hud, 112, 10, 700, 20) > 300, "the HUD's top line is drawn at its place (above the level)");
    Check(LitIn(hud, 112, 120, 800, 600) > 20000, "the level is drawn in its widget");
    ProgramPause(2200);
    Screenshot later;
    TakeScreenshot(display, window, later);
    Check(DifferingIn(hud, later, 704, 10, 112, 20) > 0, "the play time runs");

    // A click launches the ball held on the board.
    const GameState held = link.Ask();
    FakeLeftClick(display, window, 512, 420);
    ProgramPause(1000);
    const GameState flying = link.Ask();
    Check(held.ballY > 0 && flying.ballY > 0 && flying.ballY < held.ballY - 20,
          "a click launches the ball (y " + std::to_string(held.ballY) + " -> " + std::to_string(flying.ballY) + ")");

    // F5: the level ends; its scene plays; a click skips it; the second level fades in.
    Press(display, window, XK_F5);
    state = link.AwaitState(40.0, [](const GameState& s) { return s.stage >= 4; });
    // The demo's end-of-level scene is the level's own animated background ("final_effects"), drawn
    // over the level at the same places: the program's state, not the picture, tells it plays.
    Check(state.stage == 4 && state.scene == 1, "F5 ends the level and its end-of-level scene plays");
    ProgramPause(3000);
    Screenshot scene;
    TakeScreenshot(display, window, scene);
    SavePng(scene, Beside(shotPath, "_final"));
    FakeLeftClick(display, window, 512, 420);
    link.hintKeys = {display, window};
    state = link.AwaitState(30.0, [](const GameState& s) { return s.level == 1; });
    Check(state.level == 1 && (state.fade == 1 || state.fade == 2), "the second level starts with a new fade (fade " +
                                                                         std::to_string(state.fade) + ")");
    state = link.AwaitState(30.0, [](const GameState& s) { return s.fade == 3 && s.begin == 3; });
    Check(state.level == 1 && state.fade == 3, "the second level fades in");
    // Each of the level's bonuses shows its hint the first time its capsule falls; once all have,
    // no other hint comes before the gem's.
    state = link.AwaitState(60.0, [&](const GameState&) { return link.hintsClosed >= kDemoBonuses; });
    Check(link.hintsClosed == kDemoBonuses, "the capsule of each of the level's bonuses shows its hint once, and "
                                            "Enter closes it (" + std::to_string(link.hintsClosed) + " hints)");
    link.hintKeys = {nullptr, 0};
    Screenshot second;
    TakeScreenshot(display, window, second);
    SavePng(second, Beside(shotPath, "_second"));

    // F7: a gem flies into the lives; the hint opens beside "lives_label" and pauses the game.
    Press(display, window, XK_F7);
    state = link.AwaitState(20.0, [](const GameState& s) { return s.bubble == 1; });
    Check(state.bubble == 1 && state.paused == 1, "F7 brings the gem hint, and the game waits");
    ProgramPause(2000);  // its show effect
    Screenshot bubble;
    TakeScreenshot(display, window, bubble);
    SavePng(bubble, Beside(shotPath, "_bubble"));
    Check(DifferingIn(second, bubble, 0, 0, 512, 384) > 1500, "the hint window shows near the lives");
    Press(display, window, XK_Return);
    state = link.AwaitState(10.0, [](const GameState& s) { return s.bubble == 0; });
    Check(state.bubble == 0 && state.paused == 0, "Enter closes the hint and the game goes on");

    // The last life, the pointer resting in a corner after one click there (which serves a ball
    // that waits on the board): the ball is lost and the game with it.
    link.Send("lives 0");
    FakeLeftClick(display, window, 120, 712);
    const bool lost = WaitFor(120.0, [&] {
      link.Pump(0);
      return link.Saw("game_window.lose_game_script: the game is lost");
    });
    Check(lost, "with the pointer in a corner the last ball is lost and the loss script writes its line");
    state = link.Ask();
    Check(state.lives < 0 && state.paused == 1, "the lost game is paused with no lives left");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { link.Pump(); });
  XCloseDisplay(display);
  return Finish();
}
