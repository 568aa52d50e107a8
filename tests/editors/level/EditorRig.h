#pragma once
// The rig of the level-editor tests: a renderer on the offscreen device (pixels read back), the
// handle pictures by id ("pt" 6 x 6 transform points, "rot" 10 x 10 rotation handles, "piv" 6 x 6
// pivot), and a free-transform frame inside an owner that records its actions.

#include <memory>

#include "editors/level/edit/FreeTransformWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace wz::test {

class EditorRig : public GuiDrawTest {
 protected:
  explicit EditorRig(int width = 256, int height = 128) : GuiDrawTest(width, height) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    resources = std::make_unique<GuiResources>(renderer.get());
    ASSERT_TRUE(resources->ok);
    resources->AddTexture("pt", 6, 6, 0xFFFF0000u);
    resources->AddTexture("rot", 10, 10, 0xFF00FF00u);
    resources->AddTexture("piv", 6, 6, 0xFF0000FFu);
    owner.reset(new ActionRecorder());
  }
  void TearDown() override {
    owner.reset();
    resources.reset();
    GuiDrawTest::TearDown();
  }

  // A frame of that size at topLeft turned by angle, a child of the owner.
  q5::CFreeTransformWidgetPtrT MakeFrame(wz::misc::Vector<float> topLeft, wz::misc::Vector<float> size,
                                         float angle = 0.0f) {
    q5::CFreeTransformWidgetPtrT frame(new q5::CFreeTransformWidget(L"pt", L"rot", L"piv"));
    owner->AddWidget(frame);
    frame->SetFrame(topLeft, size, angle);
    frame->SetKeepRatio(false);
    return frame;
  }
  // Transform point k's centre in owner coordinates.
  static wz::misc::Vector<float> PointAt(const q5::CFreeTransformWidget& frame, int k) {
    return frame.GetOffset() + q5::CFreeTransformWidget::HandleCenter(frame.GetTransformPoint(k));
  }
  // Press, moves and release of the left button (owner coordinates).
  static void Drag(q5::CFreeTransformWidget& frame, wz::misc::Vector<int> from, wz::misc::Vector<int> to,
                   int keys = 0) {
    frame.OnMouseDown(from, wz::gui::CBaseWidget::LeftButton, keys, false);
    frame.OnMouseMove(from + (to - from) / 2, keys, false);
    frame.OnMouseMove(to, keys, false);
    frame.OnMouseUp(to, wz::gui::CBaseWidget::LeftButton, keys, false);
  }

  std::unique_ptr<GuiResources> resources;
  boost::intrusive_ptr<ActionRecorder> owner;
};

}  // namespace wz::test
