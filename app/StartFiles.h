#pragma once
// Start-up check of the game-folder files the program cannot run without: required property
// files, every font with its description and glyph picture, the windows of the chosen mode, the
// game's board and ball templates and constants, and the mode's main script (compiled only). The
// entry point runs it before creating the application, so a missing or damaged file is named
// before any window opens or any player file is touched. Errors from actually running the main
// script are reported later by CQ5App::RunMainScript.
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

// What a window of the "GUI" group is shown for. The background editor's window is needed in the
// program's "bge" mode, the others in the game's (whose menus open the level editor, which opens
// the brick-template editor).
enum class LayoutFor { Game, LevelEditor, BrickTemplateEditor, BackgroundEditor };

// A window the program cannot do without: an element of the "GUI" group found by its name alone
// (`id` empty, as the game window is) or a "window" element of that id.
struct RequiredLayout {
  const wchar_t* element;
  const wchar_t* id;
  LayoutFor shows;
};
extern const RequiredLayout kRequiredLayouts[14];

// The templates of the "Templates" group the game makes its board and balls from, as element name
// and id (the campaigns' default ones).
struct RequiredTemplate {
  const wchar_t* element;
  const wchar_t* id;
  const wchar_t* makes;  // what is made from it, for the box ("the board")
};
extern const RequiredTemplate kRequiredTemplates[2];

// The property files the game cannot be played without beside those the program needs for its
// first screen: the constants, the board's and the ball's templates and their pictures.
extern const wchar_t* const kPlayFiles[4];

// The problems in the current folder, in the order the program would meet them; empty when it
// can start. `backgroundEditor` selects the background editor's mode: its main script and window;
// the game needs its own windows, the play files, the required templates and the "Constants" group.
std::vector<StartFileProblem> FindStartFileProblems(bool backgroundEditor);

// The text of the message box: what cannot start, each problem with the file's full path in
// `gameFolder`, and what to do.
std::wstring DescribeStartFileProblems(const std::vector<StartFileProblem>& problems, const std::wstring& gameFolder);

}  // namespace q5
