#pragma once
// The time line in tests: its pictures (key point 24 x 12 cut into four 6 x 12 frames, animation
// spans 8 x 8, bar, scale, thumb 5 x 20, background), a font whose digits and colon are 6 pixels
// wide ("00:00" is 30), and the element that declares its frame: 400 x 200, labels column 60 wide,
// scale 20 high, bars 12 high, close button 16 x 16, scroll bars 12 thick. With the element's
// defaults (step line 5, scale offset 20) frame f of a bar is at x = 60 + 20 + 5 f on the time
// line, the first bar's middle at y = 26. The panels are placed by hand (abs_pos), so resizing
// one never re-arranges the others.

#include <memory>
#include <string>

#include "framework/anim/TimeLineWidget.h"
#include "framework/core/Settings.h"
#include "framework/gui/WidgetFactory.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiResourceSupport.h"

namespace wz::test {

inline void AddTimeLinePictures(GuiResources& resources) {
  resources.AddTexture("tl_key", 24, 12, 0xFFFF0000u);
  resources.AddTexture("tl_anim", 8, 8, 0xFF00FF00u);
  resources.AddTexture("tl_anim_set", 8, 8, 0xFF00FFFFu);
  resources.AddTexture("tl_bar", 8, 12, 0xFF202020u);
  resources.AddTexture("tl_scale", 8, 20, 0xFF000040u);
  resources.AddTexture("tl_thumb", 5, 20, 0xFF0000FFu);
  resources.AddTexture("tl_back", 8, 8, 0xFF101010u);
  std::string font =
      "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"8\" Baseline=\"2\" SymbolGap=\"0\" LineGap=\"2\"/>";
  for (int c = '0'; c <= ':'; ++c)
    font += "<Char Code=\"" + std::to_string(c) + "\" Rect=\"0 0 6 7\" Width=\"6\"/>";
  font += "</data>";
  resources.AddFont("tl_font", font, 8, 8);
}

// The time line element with extra attributes and the same children; `panels` false drops every
// panel (for the missing-panel case).
inline std::string TimeLineXml(const std::string& attributes, bool panels = true) {
  std::string xml = "<t/><w width=\"400\" height=\"200\" font=\"tl_font\" keypoint_image=\"tl_key\" "
                    "anim_image_normal=\"tl_anim\" anim_image_assigned=\"tl_anim_set\" anim_bar_image=\"tl_bar\" "
                    "back_image=\"tl_back\" scale_bar_image=\"tl_scale\" thumb_image=\"tl_thumb\" " +
                    attributes + ">";
  xml += "<button_widget id=\"button_close\" abs_pos=\"true\" width=\"16\" height=\"16\"/>";
  if (panels) {
    xml += "<label_widget id=\"panel_labels\" abs_pos=\"true\" width=\"60\" height=\"10\"/>"
           "<label_widget id=\"panel_main\" abs_pos=\"true\" x=\"60\" width=\"10\" height=\"10\">"
           "<label_widget id=\"panel_scale\" abs_pos=\"true\" width=\"10\" height=\"20\"/>"
           "<label_widget id=\"panel_animations\" abs_pos=\"true\" width=\"10\" height=\"10\">"
           "<label_widget id=\"panel_animation_bar\" abs_pos=\"true\" width=\"1\" height=\"12\"/></label_widget>"
           "</label_widget>";
  }
  xml += "<vertical_scroll width=\"12\" height=\"12\"/><horizontal_scroll width=\"12\" height=\"12\"/></w>";
  return xml;
}

inline bool LoadTimeLine(wz::gui::CTimeLineWidget& widget, const std::string& attributes, bool panels = true) {
  wz::core::CSettings tree;
  if (!ParseXml(tree, TimeLineXml(attributes, panels))) return false;
  widget.Load(tree.GetChild(L"w"), tree.GetChild(L"t"));
  return true;
}

// An owner that keeps every action with its sender.
class TimeLineOwner : public wz::gui::CWidget {
 public:
  TimeLineOwner() : CWidget(L"owner", 0, 0) {}
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    actions.push_back(action);
    senders.push_back(sender);
  }
  void Reset() {
    actions.clear();
    senders.clear();
  }
  long Count(const wchar_t* action) const {
    long n = 0;
    for (const auto& a : actions) n += a == action ? 1 : 0;
    return n;
  }
  std::vector<std::wstring> actions;
  std::vector<wz::gui::CWidget*> senders;
};

// A drawing test with the time line's pictures and an owner to hold time lines.
class TimeLineDrawTest : public GuiDrawTest {
 protected:
  TimeLineDrawTest() : GuiDrawTest(420, 220) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    resources = std::make_unique<GuiResources>(renderer.get());
    ASSERT_TRUE(resources->ok);
    AddTimeLinePictures(*resources);
    wz::gui::RegisterStandardWidgets();
    owner.reset(new TimeLineOwner());
  }
  void TearDown() override {
    owner.reset();
    resources.reset();
    GuiDrawTest::TearDown();
  }
  std::unique_ptr<GuiResources> resources;
  boost::intrusive_ptr<TimeLineOwner> owner;
};

}  // namespace wz::test
