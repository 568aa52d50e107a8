// The background editor ("q5 bge") used through the X test extension on a copy of the game
// folder, with the shipped background "demo" shown. First run: a picture placed with a right
// click and selected, its name, width, place, angle, layer and colour typed, a flip ticked, a path
// picked (snap on, "orbit" from the path list), a key point inserted and moved to 2 s; a second
// picture sized 128 x 128 and tiled from the top left (the tile question's answer 1); the path
// copied with Ctrl+C and pasted with Ctrl+V (the copy then picked on the canvas shows its own
// name); "Save all" and Exit. A screenshot is saved and checked after each change; the file must
// hold them all; the run ends with exit code 0. (That the saved file gives the panel back is the
// headless suite's BackgroundEditorPanel.AnObjectSavedAndOpenedAgainShowsTheSamePanel: this check
// is the one path through the real window.)
//
//   q5_bge_check <q5 program> <game folder> <screenshot file (.png)>
//
// Every step waits for what it must show (the editor's window, a page, a check mark, a list, the
// tile question, the tiles) instead of sleeping a fixed time; each click is sent once, and a click
// that shows nothing fails the step.
#include <X11/keysym.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/EditorCheckSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

// The window of scripts/demo-data/bge_window.py at 1270 x 868: the canvas (the game's level field,
// 800 x 600) at (40, 120), the tool panel at the right with its four pages.
constexpr int kCanvasX = 40;
constexpr int kCanvasY = 120;
constexpr int kCanvasW = 800;
constexpr int kCanvasH = 600;
// A point of the canvas, in the window.
constexpr Point OnCanvas(int x, int y) { return Point{kCanvasX + x, kCanvasY + y}; }
constexpr Point kTabObject{1022, 23};
constexpr Point kTabAnimation{1106, 23};
constexpr Point kTabBackgrounds{1190, 23};
// The object page: edits (the rows 36 pixels apart from the name), check boxes, the Tile button.
constexpr Point kEditName{1064, 68};
constexpr Point kEditWidth{1064, 140};
constexpr Point kEditHeight{1064, 176};
constexpr Point kEditX{1064, 212};
constexpr Point kEditY{1064, 248};
constexpr Point kEditAngle{1064, 284};
constexpr Point kEditLayer{1064, 320};
constexpr Point kEditRed{1064, 356};
constexpr Point kEditGreen{1064, 392};
constexpr Point kEditBeginTime{1064, 500};
constexpr Point kVerticalFlip{909, 600};
constexpr Point kTile{1130, 653};
// The animation page: the key-point time edit, the snap box, the path list and its first line.
constexpr Point kInsertKey{973, 90};
constexpr Point kKeyPointTime{1064, 147};
constexpr Point kSnap{909, 287};
constexpr Point kPathList{1130, 459};
constexpr Point kPathListFirstLine{1100, 484};
constexpr Point kPathListBelow{1130, 560};
constexpr Box kPathName{1034, 304, 1136, 330};
// The object list under the pages: its fourth line (the first picture, after the three shipped
// objects; later objects come after it).
constexpr Point kFourthObject{950, 812};
// The backgrounds page's "Save all", the tools and Exit under the pages.
constexpr Point kSaveAll{1130, 384};
constexpr Point kToolSelect{898, 702};
constexpr Point kToolEditPath{1028, 702};
constexpr Point kExit{1071, 855};
// The tile question over the canvas's middle: its first choice and its "Tile" button.
constexpr Point kTileFirstChoice{247 - 512 + kCanvasX + kCanvasW / 2, 357 - 384 + kCanvasY + kCanvasH / 2};
constexpr Point kTileAnswer{452 - 512 + kCanvasX + kCanvasW / 2, 434 - 384 + kCanvasY + kCanvasH / 2};
// On the canvas: where the first picture is placed, where it stands once on the path "orbit"
// (whose first point is (630, 300); clear of the point's marker), where the second is placed, the
// path's top point, and the time line's scale (shown at the canvas's top left) near 3 s.
constexpr Point kPlaceFirst = OnCanvas(300, 300);
constexpr Point kFirstOnPath = OnCanvas(650, 310);
constexpr Point kPlaceSecond = OnCanvas(200, 440);
constexpr Point kPathTop = OnCanvas(700, 170);
constexpr Point kTimeLineNear3s = OnCanvas(67, 4);

// The panel, its key-point labels and the canvas.
constexpr Box kKeyPointLabels{896, 110, 1125, 165};
constexpr Box kPanel{880, 0, 1270, 868};
constexpr Box kCanvas{kCanvasX, kCanvasY, kCanvasX + kCanvasW, kCanvasY + kCanvasH};
// Three quarters of the canvas: the tiles cover it.
constexpr int kCoveredCanvas = kCanvasW * kCanvasH * 3 / 4;

// The demo look's colours (scripts/demo-data/gui): a page, an edit, a button, a check mark.
constexpr Rgb kPage{30, 45, 100};
constexpr Rgb kEdit{10, 14, 34};

bool Near(const Rgb& a, const Rgb& b) { return ColourDistance(a, b) < 24; }
bool Blue(const Rgb& p) { return p.b > 150 && p.b > p.r + 80; }
bool IsBlack(const Rgb& p) { return p.r < 8 && p.g < 8 && p.b < 8; }

// The window drawn (the X server's white root is gone from the canvas): the tool panel's page and
// the canvas's white frame.
bool ShowsEditor(const Screenshot& s) {
  return !s.rgb.empty() && Near(s.At(1100, 500), kPage) && s.At(300, 600).r != 255 &&
         s.At(400, kCanvasY + kCanvasH).r == 255 && s.At(kCanvasX, 400).r == 255;
}
bool ShowsObjectPage(const Screenshot& s) { return Near(s.At(kEditName.x, 60), kEdit) && Near(s.At(kEditBeginTime.x, kEditBeginTime.y), kEdit); }
bool ShowsAnimationPage(const Screenshot& s) { return Blue(s.At(kInsertKey.x, kInsertKey.y)) && Near(s.At(kKeyPointTime.x, kKeyPointTime.y), kEdit); }
bool ShowsBackgroundsPage(const Screenshot& s) { return Blue(s.At(1195, 390)) && Blue(s.At(1235, 280)); }
// A check mark (green; a little darker while a question fades in).
bool Ticked(const Screenshot& s, Point box) {
  const Rgb p = s.At(box.x, box.y);
  return p.g > 150 && p.g > p.r + 60 && p.g > p.b + 60;
}
// Text in an edit: bright pixels on its dark ground.
bool HasText(const Screenshot& s, const Box& edit) {
  return CountPixels(s, edit.x0, edit.y0, edit.x1, edit.y1, [](const Rgb& p) { return p.r + p.g + p.b > 450; }) > 10;
}
// The tiles: pictures of the second object all over the canvas (the picture is blue).
int BluePixels(const Screenshot& s, const Box& b) { return CountPixels(s, b.x0, b.y0, b.x1, b.y1, Blue); }
int Differences(const Screenshot& a, const Screenshot& b, const Box& box) {
  if (a.rgb.empty() || b.rgb.empty()) return -1;
  return CountChangedPixels(a, b, box.x0, box.y0, box.x1, box.y1);
}

// The element of the object with that name, from its start tag to its end tag; empty if none.
std::string ObjectElement(const std::string& file, const std::string& name) {
  const std::size_t at = file.find("name=\"" + name + "\"");
  if (at == std::string::npos) return std::string();
  const std::size_t start = file.rfind('<', at);
  const std::size_t end = file.find("</image>", at);
  return end == std::string::npos ? std::string() : file.substr(start, end - start);
}

class Editor : public EditorDriver {
 public:
  using EditorDriver::EditorDriver;

  bool Start(const std::string& program, const std::string& folder) {
    if (!m_Child.StartWithOptions(program, {"bge"}, folder)) return false;
    m_Window = WaitForWindow(m_Display, kTitle, m_Child, 120.0);
    if (!m_Window) return false;
    Screenshot shot;
    WaitFor(120.0, [&] { return (Take(shot) && ShowsEditor(shot)) || m_Child.Ended(); });
    if (!ShowsEditor(shot)) return false;
    // The pointer in the window first: the program sees it enter before the first press.
    FakePointerMove(m_Display, m_Window, 600, 700);
    Settled(kPanel);
    return true;
  }

  void RightClick(Point at) {
    FakePointerMove(m_Display, m_Window, at.x, at.y);
    ProgramPause(100);
    XTestFakeButtonEvent(m_Display, 3, True, CurrentTime);
    XSync(m_Display, False);
    ProgramPause(60);
    XTestFakeButtonEvent(m_Display, 3, False, CurrentTime);
    XSync(m_Display, False);
  }
  void DoubleClick(Point at) {
    FakePointerMove(m_Display, m_Window, at.x, at.y);
    ProgramPause(100);
    for (int i = 0; i < 2; ++i) {
      FakeLeftButton(m_Display, true);
      ProgramPause(30);
      FakeLeftButton(m_Display, false);
      ProgramPause(30);
    }
  }
  // A check box (or tool button) not ticked before, ticked by one click.
  bool Tick(Point box) {
    return ClickOnce(box, [&](const Screenshot& s) { return Ticked(s, box); });
  }

  bool Ended() { return m_Child.Ended(); }
};

}  // namespace

int main(int argc, char** argv) {
  std::string program, data, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "q5 program", program, data, screenshotPath)) return 2;
  const fs::path folder = GameFolderBeside(screenshotPath);
  if (!CopyGameFolderFiles(data, folder)) {
    std::fprintf(stderr, "cannot copy %s to %s\n", data.c_str(), folder.c_str());
    return 2;
  }
  Display* display = OpenInputDisplay();
  if (!display) return 2;
  const fs::path file = folder / "properties" / "backgrounds.xml";

  {
    Editor editor(display, screenshotPath);
    Check(editor.Start(program, folder.string()), "the editor shows the shipped background and its tool panel");
    Screenshot shot = editor.Shot();
    editor.Save(shot, "start");
    Check(SavePng(shot, screenshotPath), "the first screenshot is saved as " + screenshotPath);

    // A picture placed and selected: the object page shows it.
    editor.RightClick(kPlaceFirst);
    Check(editor.ClickOnce(kTabObject, ShowsObjectPage), "the object page shows");
    Check(WaitFor(20.0, [&] { return editor.Take(shot) && HasText(shot, Box{1012, 128, 1118, 152}); }),
          "the placed picture is selected: its width is shown");
    const Screenshot placed = editor.Settled(kPanel);
    editor.Save(placed, "placed");

    // Name, width, place, angle, layer and colour typed; each applied when the next edit is clicked.
    editor.Type(kEditName, "star");
    editor.Type(kEditWidth, "64");
    editor.Type(kEditX, "200");
    editor.Type(kEditY, "500");
    editor.Type(kEditAngle, "30");
    editor.Type(kEditLayer, "5");
    editor.Type(kEditRed, "40");
    editor.Type(kEditGreen, "200");
    // A click on the picture takes the focus from the last edit, which applies it.
    const Point typedMiddle = OnCanvas(200 + 32, 500 + 13);
    editor.Click(typedMiddle);
    Check(editor.Tick(kVerticalFlip), "the vertical flip is ticked");
    const Screenshot typed = editor.Settled(kPanel);
    editor.Save(typed, "typed");
    Check(Differences(placed, typed, Box{1010, 52, 1120, 400}) > 200, "the typed values show in the edits");
    // The picture now stands where it was typed (its middle at (232, 513) of the canvas), turned
    // and coloured.
    Check(!IsBlack(typed.At(typedMiddle.x, typedMiddle.y)) && IsBlack(typed.At(kPlaceFirst.x, kPlaceFirst.y)),
          "the picture stands at its typed place");

    // A path picked: snap on, then "orbit" from the path list; the picture moves onto its start.
    Check(editor.ClickOnce(kTabAnimation, ShowsAnimationPage), "the animation page shows");
    Check(editor.Tick(kSnap), "snap to path is ticked");
    Check(editor.ClickOnce(kPathList, [](const Screenshot& s) { return Near(s.At(kPathListBelow.x, kPathListBelow.y), Rgb{18, 26, 58}); }),
          "the path list opens");
    Check(editor.ClickOnce(kPathListFirstLine, [](const Screenshot& s) { return !IsBlack(s.At(kFirstOnPath.x, kFirstOnPath.y)); }),
          "\"orbit\" picked: the picture moves onto the path's start");
    shot = editor.Settled(kPanel);
    editor.Save(shot, "path_picked");
    Check(IsBlack(shot.At(typedMiddle.x, typedMiddle.y)), "the picture left its typed place");

    // A key point: the time line shown by a double click, its time set near 3 s, Insert, and the
    // new key point moved to 2 s in the time edit.
    editor.DoubleClick(kFirstOnPath);
    const Point timeLine = OnCanvas(300, 14);
    Check(WaitFor(20.0, [&] { return editor.Take(shot) && !IsBlack(shot.At(timeLine.x, timeLine.y)); }),
          "the time line shows");
    const Screenshot beforeInsert = editor.Settled(kKeyPointLabels);
    editor.Click(kTimeLineNear3s);
    editor.Key(XK_Insert);
    Check(WaitFor(20.0, [&] { return editor.Take(shot) && Differences(beforeInsert, shot, kKeyPointLabels) > 20; }),
          "Insert adds a key point: the key-point labels change");
    editor.Type(kKeyPointTime, "2");
    editor.Click(kFirstOnPath);
    shot = editor.Settled(kPanel);
    editor.Save(shot, "key_point");

    // A second picture, 128 x 128, tiled from the top left.
    editor.RightClick(kPlaceSecond);
    Check(editor.ClickOnce(kTabObject, ShowsObjectPage), "the object page shows again");
    Check(WaitFor(20.0, [&] { return editor.Take(shot) && !IsBlack(shot.At(kPlaceSecond.x, kPlaceSecond.y)); }),
          "the second picture is placed");
    editor.Type(kEditWidth, "128");
    editor.Type(kEditHeight, "128");
    editor.Click(kPlaceSecond);
    Check(WaitFor(20.0, [&] { return editor.Take(shot) && !IsBlack(shot.At(kPlaceSecond.x + 100, kPlaceSecond.y + 100)); }),
          "it is 128 x 128");
    Check(editor.ClickOnce(kTile, [](const Screenshot& s) { return Ticked(s, kTileFirstChoice); }),
          "the tile question shows with its first choice");
    editor.Save(editor.Settled(kCanvas), "tile_question");
    Check(editor.ClickOnce(kTileAnswer, [](const Screenshot& s) { return BluePixels(s, kCanvas) > kCoveredCanvas; }),
          "\"Tile\": the pictures cover the canvas");
    shot = editor.Settled(kPanel);
    editor.Save(shot, "tiled");

    // The path copied and pasted: the edit-path tool picks the path at its top point; Ctrl+C,
    // Ctrl+V; a second pick there takes the copy (the later path), whose name the page shows.
    Check(editor.ClickOnce(kTabAnimation, ShowsAnimationPage), "the animation page shows again");
    Check(editor.Tick(kToolEditPath), "the edit-path tool is chosen");
    Check(editor.ClickOnce(kPathTop, [](const Screenshot& s) { return HasText(s, kPathName); }),
          "the path's top point is picked: the path's name shows");
    const Screenshot picked = editor.Settled(kPanel);
    editor.Save(picked, "path_picked_for_copy");
    editor.Key(XK_c, XK_Control_L);
    editor.Key(XK_v, XK_Control_L);
    editor.Click(kPathTop);
    Check(WaitFor(20.0, [&] { return editor.Take(shot) && Differences(picked, shot, kPathName) > 20; }),
          "after Ctrl+C, Ctrl+V the pick shows the copy's name");
    editor.Save(editor.Settled(kPanel), "path_pasted");

    // The first picture selected again from the object list: the panels as the file must give them
    // back.
    Check(editor.Tick(kToolSelect), "the select tool is chosen");
    Check(editor.ClickOnce(kFourthObject, [](const Screenshot& s) { return Ticked(s, kSnap); }),
          "the first picture picked from the object list: snapped");
    Check(editor.ClickOnce(kTabObject, ShowsObjectPage), "the object page shows the first picture");
    Check(WaitFor(20.0, [&] { return editor.Take(shot) && Ticked(shot, kVerticalFlip); }), "with its flip");
    editor.Save(editor.Settled(kPanel), "first_picture");
    Check(editor.ClickOnce(kTabAnimation, ShowsAnimationPage), "and its animation page");
    const Screenshot animationPanel = editor.Settled(kPanel);
    editor.Save(animationPanel, "first_picture_animation");
    Check(Ticked(animationPanel, kSnap), "snapped to its path");

    // Save all, then Exit: nothing is left to ask about.
    Check(editor.ClickOnce(kTabBackgrounds, ShowsBackgroundsPage), "the backgrounds page shows");
    const std::string before = Slurp(file);
    editor.Click(kSaveAll);
    Check(WaitFor(20.0, [&] { return Slurp(file) != before; }), "\"Save all\" writes the file");
    editor.Click(kExit);
    editor.ExpectCleanExit();
  }

  // What the file holds.
  const std::string text = Slurp(file);
  const std::string star = ObjectElement(text, "star");
  Check(!star.empty(), "the file holds the picture named \"star\"");
  for (const char* part : {"path=\"1\"", "snap=\"1\"", "time=\"0\"", "time=\"2\"", "width=\"64\"", "angle=\"30\"",
                           "red=\"40\"", "green=\"200\"", "layer=\"5\"", "vertical_flip=\"1\""})
    Check(star.find(part) != std::string::npos, std::string("its element has ") + part);
  Check(Count(star, "<state ") == 2, "with two key states");
  // 7 x 5 cells of 128 over 800 x 600, the tiled picture in one of them.
  Check(Count(text, "<image ") == 2 + 1 + 1 + 34, "the file holds the 34 copies of the tiled picture");
  Check(Count(text, "<path ") == 2 && text.find("name=\"orbit\"") != std::string::npos &&
            text.find("name=\"Path ") != std::string::npos,
        "and the pasted copy of \"orbit\"");

  XCloseDisplay(display);
  return Finish();
}
