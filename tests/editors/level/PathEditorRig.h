#pragma once
// The rig of the path-editor tests: the editor rig with the two path pictures (point marker
// "gui_controls_bezierbase" 8 x 8 red, handle "gui_controls_bezieredit" 6 x 6 green), a control
// whose owner records its actions, and a memory stream for the writers.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editors/level/edit/PathEditorControl.h"
#include "tests/editors/level/EditorRig.h"
#include "tests/support/CaptureWritten.h"

namespace wz::test {

constexpr std::uint32_t kPathMarker = 0xFF0000u;
constexpr std::uint32_t kPathHandle = 0x00FF00u;
constexpr std::uint32_t kPathLine = 0xFFFF00u;

class PathEditorRig : public EditorRig {
 protected:
  explicit PathEditorRig(int width = 256, int height = 256) : EditorRig(width, height) {}
  void SetUp() override {
    EditorRig::SetUp();
    resources->AddTexture("gui_controls_bezierbase", 8, 8, 0xFF000000u | kPathMarker);
    resources->AddTexture("gui_controls_bezieredit", 6, 6, 0xFF000000u | kPathHandle);
    control.reset(new q5::CPathEditorControl(owner.get()));
  }
  void TearDown() override {
    control.reset();
    EditorRig::TearDown();
  }


  q5::CPathEditorControlPtrT control;
};

}  // namespace wz::test
