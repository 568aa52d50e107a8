#pragma once
// The rig of the time-line tests: a renderer on the offscreen device (pixels read back), the
// time line's pictures by id and a digit font, and a time line loaded from a template inside an
// owner that records its actions.
//
// Pictures: "tl_back" dark grey, "tl_scale" dark blue 100 x 20, "tl_thumb" red 4 x 20,
// "tl_close" four green frames of 10 x 10, "tl_key" four 6 x 8 frames (yellow, magenta, ...),
// "tl_anim" four 4 x 4 frames (grey, cyan, orange, blue). Font "tl_font": "0" to "9" and ":"
// each 8 pixels wide, so "00:00:00" is 64 wide and the label margin 32.

#include <memory>
#include <string>

#include "editors/background/TimeLineWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace wz::test {

inline std::uint32_t Frame4(int x, int frameWidth, const std::uint32_t (&colours)[4]) {
  return colours[std::min(3, x / frameWidth)];
}

class TimeLineRig : public GuiDrawTest {
 protected:
  explicit TimeLineRig(int width = 640, int height = 48) : GuiDrawTest(width, height) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    resources = std::make_unique<GuiResources>(renderer.get());
    ASSERT_TRUE(resources->ok);
    resources->AddTexture("tl_back", 8, 8, 0xFF202020u);
    resources->AddTexture("tl_scale", 100, 20, 0xFF000040u);
    resources->AddTexture("tl_thumb", 4, 20, 0xFFFF0000u);
    resources->AddTexture("tl_close", 40, 10, 0xFF00FF00u);
    static const std::uint32_t key[4] = {0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu, 0xFF0000FFu};
    resources->AddPicture("tl_key", 24, 8, [](int x, int) { return Frame4(x, 6, key); });
    static const std::uint32_t anim[4] = {0xFF808080u, 0xFF00FFFFu, 0xFFFF8000u, 0xFF0000FFu};
    resources->AddPicture("tl_anim", 16, 4, [](int x, int) { return Frame4(x, 4, anim); });
    resources->AddTexture("sb_part", 32, 8, 0xFF404040u);
    std::string chars;
    for (int code = 48; code <= 58; ++code)
      chars += "<Char Code=\"" + std::to_string(code) + "\" Rect=\"0 0 6 7\" Width=\"8\"/>";
    resources->AddFont("tl_font",
                       "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"8\" Baseline=\"2\" SymbolGap=\"0\" "
                       "LineGap=\"2\"/>" + chars + "</data>",
                       8, 8);
    owner.reset(new ActionRecorder());
  }
  void TearDown() override {
    timeLine.reset();
    owner.reset();
    resources.reset();
    GuiDrawTest::TearDown();
  }

  // Templates: "tl" with every part and a scroll bar, "plain" without the scroll bar.
  static std::string Templates() {
    const std::string parts =
        "close_image=\"tl_close\" back_image=\"tl_back\" scale_image=\"tl_scale\" font=\"tl_font\" "
        "thumb_image=\"tl_thumb\" keypoint_image=\"tl_key\" anim_image=\"tl_anim\"";
    return "<GUITemplates><timeline_template id=\"tl\" " + parts +
           " scroll_template=\"sb\"/><timeline_template id=\"plain\" " + parts +
           "/><scroll_template id=\"sb\" thumb_image=\"sb_part\" back_image=\"sb_part\" top_image=\"sb_part\" "
           "bottom_image=\"sb_part\"/></GUITemplates>";
  }

  // A time line loaded from the element's attributes (inside <timeline_widget .../>), a child of
  // the owner. With width 620 the scale is 600 wide.
  q5::bge::CTimeLineWidgetPtrT Load(const std::string& attributes, const std::string& templates = Templates()) {
    wz::core::CSettings element, look;
    EXPECT_TRUE(ParseXml(element, "<timeline_widget " + attributes + "/>"));
    EXPECT_TRUE(ParseXml(look, templates));
    const wz::core::CSettingsGroup* e = element.GetFirstChildRef();
    const wz::core::CSettingsGroup* t = look.GetFirstChildRef();
    timeLine = new q5::bge::CTimeLineWidget(wz::graphics::CImage(), wz::graphics::CImage(), wz::graphics::CImage(),
                                            wz::graphics::CImage(), std::wstring(), std::wstring(), nullptr,
                                            std::wstring(), 0, 0);
    owner->AddWidget(timeLine);
    if (e && t) timeLine->Load(*e, *t);
    owner->actions.clear();
    return timeLine;
  }
  // Width 620, length 120, scale 1 and step line 5 unless `more` gives them.
  q5::bge::CTimeLineWidgetPtrT LoadStandard(const std::string& more = std::string(), const char* tmpl = "tl") {
    std::string attributes = std::string("timeline_template=\"") + tmpl + "\" " + more;
    for (const char* key : {"width=\"620\"", "length=\"120\"", "scale=\"1\"", "step_line=\"5\""}) {
      const std::string name = std::string(key).substr(0, std::string(key).find('=') + 1);
      if (more.find(name) == std::string::npos) attributes += std::string(" ") + key;
    }
    return Load(attributes);
  }
  void Press(int x, int y) { timeLine->OnMouseDown(IV(x, y), wz::gui::CBaseWidget::LeftButton, 0, false); }
  void Move(int x, int y) { timeLine->OnMouseMove(IV(x, y), 0, true); }
  bool Release(int x, int y) { return timeLine->OnMouseUp(IV(x, y), wz::gui::CBaseWidget::LeftButton, 0, true); }
  void Draw() {
    Frame([&] { timeLine->Draw(*renderer); });
  }
  typedef wz::misc::Vector<int> IV;

  std::unique_ptr<GuiResources> resources;
  boost::intrusive_ptr<ActionRecorder> owner;
  q5::bge::CTimeLineWidgetPtrT timeLine;
};

}  // namespace wz::test
