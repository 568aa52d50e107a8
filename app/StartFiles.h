#pragma once
// The game-folder files the program cannot show its first screen without, checked by the entry
// point in the game folder before it makes the application: the property files the program marks
// as required (the windows, their templates, the pictures and fonts loaded first), for the game
// the files and layouts it is played through, every font of
// the "Fonts" group with its description file and its glyph picture (decoded), and the mode's
// main script (compiled, not run). Checking first means that a missing or damaged file is named
// before anything else happens: no window, no player file read or written. A main script whose
// run stops at start-up is the application's to report (CQ5App::RunMainScript).
//
// Main thread, before the application exists.

#include <string>
#include <vector>

namespace q5 {

struct StartFileProblem {
  // As the game folder names it ("properties/gui.xml").
  std::wstring path;
  // What is wrong, a sentence end: "is missing", "cannot be read: ...".
  std::wstring reason;
};

// The layouts of the "GUI" group the game is played through: the game window and the menus its
// main script opens, as element name and id (the game window is found by its element alone).
struct GameLayout {
  const wchar_t* element;
  const wchar_t* id;
};
extern const GameLayout kGameLayouts[11];

// The property files the game cannot be played without beside those the program needs for its
// first screen: the board's and the ball's templates and their pictures.
extern const wchar_t* const kPlayFiles[3];

// The problems in the current folder, in the order the program would meet them; empty when it
// can start. `backgroundEditor` selects the background editor's main script; the game (not the
// editor) also needs the play files and every layout of kGameLayouts in "properties/gui.xml".
std::vector<StartFileProblem> FindStartFileProblems(bool backgroundEditor);

// The text of the message box: what cannot start, each problem with the file's full path in
// `gameFolder`, and what to do.
std::wstring DescribeStartFileProblems(const std::vector<StartFileProblem>& problems, const std::wstring& gameFolder);

}  // namespace q5
