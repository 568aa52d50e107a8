#include "editors/level/window/BrickTemplateEditorOpener.h"

#include <utility>

#include "framework/core/Log.h"

namespace q5::le {

namespace {

// Made on first use: the opener is set from another library's static initialiser.
BrickTemplateEditorOpener& Opener() {
  static BrickTemplateEditorOpener opener;
  return opener;
}

}  // namespace

void SetBrickTemplateEditorOpener(BrickTemplateEditorOpener opener) { Opener() = std::move(opener); }

bool OpenBrickTemplateEditor(CLevelEditorMainWindow& editor) {
  const BrickTemplateEditorOpener opener = Opener();
  if (!opener) {
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning, L"The brick-template editor is not available");
    return false;
  }
  opener(editor);
  return true;
}

}  // namespace q5::le
