#pragma once
// The game-folder files the program cannot show its first screen without, checked by the entry
// point in the game folder before it makes the application: the property files the program marks
// as required (the windows, their templates, the pictures and fonts loaded first), every font of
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

// The problems in the current folder, in the order the program would meet them; empty when it
// can start. `backgroundEditor` selects the background editor's main script.
std::vector<StartFileProblem> FindStartFileProblems(bool backgroundEditor);

// The text of the message box: what cannot start, each problem with the file's full path in
// `gameFolder`, and what to do.
std::wstring DescribeStartFileProblems(const std::vector<StartFileProblem>& problems, const std::wstring& gameFolder);

}  // namespace q5
