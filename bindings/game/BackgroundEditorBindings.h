#pragma once
// RegisterBackgroundEditorScriptInterface: the background editor's table "q5.bge" (its main window
// CBackgroundEditorMainWindow, a wz.gui CWindow made without arguments, with LoadBackgrounds) on
// the application's host "main", into the game's table "q5". The application runs it from its
// Init in the background editor's mode only; it also makes the window's Exit end the program
// through the running application.

namespace sbind {
class CHost;
}

namespace q5::bindings {

void RegisterBackgroundEditorScriptInterface(sbind::CHost& host);

}  // namespace q5::bindings
