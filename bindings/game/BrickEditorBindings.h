#pragma once
// RegisterBrickEditorScriptInterface: the brick-template editor's table "q5.be" on the
// application's host, into the game's table "q5": CMainWindow (a wz.gui CBaseWindow made without
// arguments; the script loads and shows it) and CImageListWidget (a wz.gui CWidget made without
// arguments). The application runs it from its Init, before "q5.le", except in the background
// editor's mode.

namespace sbind {
class CHost;
}

namespace q5::bindings {

void RegisterBrickEditorScriptInterface(sbind::CHost& host);

}  // namespace q5::bindings
