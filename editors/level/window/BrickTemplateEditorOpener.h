#pragma once
// How the level editor's button "brick_template_editor" reaches the brick-template editor, which
// sits above the level editor: the editor library sets the opener from a static initialiser, and
// the level editor runs it. The opener shows the template editor modally over the level editor,
// with the level editor's layers.
//
// Main thread only.

#include <functional>

namespace q5::le {

class CLevelEditorMainWindow;

using BrickTemplateEditorOpener = std::function<void(CLevelEditorMainWindow& editor)>;

// Replaces the opener (an empty one removes it).
void SetBrickTemplateEditorOpener(BrickTemplateEditorOpener opener);
// Runs the opener over the editor; false (logged) when none is set.
bool OpenBrickTemplateEditor(CLevelEditorMainWindow& editor);

}  // namespace q5::le
