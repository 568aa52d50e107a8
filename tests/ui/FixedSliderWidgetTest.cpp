// The fixed slider: steps from the pointer, clicks and hover, the value's clamp and notice, a slider
// that is not editable, the hover preview drawn, a maximum below 1, the constructor's pictures, and
// damaged templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/ui/FixedSliderWidget.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

constexpr std::uint32_t kBackColour = 0xFF0000FFu;   // blue
constexpr std::uint32_t kFillColour = 0xFF00FF00u;   // green
constexpr std::uint32_t kBlinkColour = 0xFFFF0000u;  // red

class FixedSliderTest : public wz::test::GuiResourceTest {
 protected:
  void SetUp() override {
    GuiResourceTest::SetUp();
    resources->AddTexture("back", 100, 20, kBackColour);
    resources->AddTexture("fill", 100, 20, kFillColour);
    resources->AddTexture("blink", 100, 20, kBlinkColour);
  }
  void TearDown() override {
    // The owner goes before the base class tears down, so the widgets it still holds are released
    // while the fixture's resources exist.
    owner.reset();
    GuiResourceTest::TearDown();
  }

  // A slider loaded from the template "t" (`look` added) and an element with `attributes`.
  CFixedSliderWidgetPtrT Make(const std::string& attributes, const std::string& look = "min_value=\"0\" max_value=\"4\"") {
    wz::core::CSettings tree;
    // A `look` that mentions back_image replaces all three default pictures, so it has to name the
    // other two itself.
    const std::string pictures = look.find("back_image") == std::string::npos
                                     ? "back_image=\"back\" select_image=\"fill\" blink_image=\"blink\" "
                                     : "";
    const std::string xml = "<T><fixed_slider_template id=\"t\" " + pictures + look +
                            "/></T><E fixed_slider_template=\"t\" " + attributes + "/>";
    EXPECT_TRUE(wz::test::ParseXml(tree, xml)) << xml;
    const wz::graphics::CImage none;
    CFixedSliderWidgetPtrT slider(new CFixedSliderWidget(none, none, none, std::wstring(), 0, 0));
    // The slider joins the owner before Load, because Load already sends "value_changed" and the
    // recorder has to be in place to count it.
    owner->AddWidget(slider);
    slider->Load(tree.GetChild(L"E"), tree.GetChild(L"T"));
    return slider;
  }
  void DrawOwner() {
    Frame([&] { owner->Draw(*renderer); });
  }

  wz::test::TestServices services;
  boost::intrusive_ptr<wz::test::ActionRecorder> owner{new wz::test::ActionRecorder()};
};

TEST_F(FixedSliderTest, LoadsItsRangeAndPicturesAndReportsTheValue) {
  auto slider = Make("editable_flag=\"true\" value=\"3\"");
  EXPECT_EQ(slider->GetSize(), Vector<float>(100, 20));
  EXPECT_EQ(slider->GetMinValue(), 0);
  EXPECT_EQ(slider->GetMaxValue(), 4);
  EXPECT_EQ(slider->GetValue(), 3);
  EXPECT_TRUE(slider->IsEditable());
  EXPECT_EQ(owner->Count(L"value_changed"), 1);
  // The three picture widgets carry the hidden flag, so the usual drawing of children passes over
  // them and the slider draws them itself.
  for (const auto& picture : {slider->GetBackImage(), slider->GetFillImage(), slider->GetBlinkImage()})
    EXPECT_NE(picture->GetFlags() & wz::gui::CWidget::FlagHidden, 0u);
  // The width is kept, the height is always the picture's.
  slider->SetSize(200, 50);
  EXPECT_EQ(slider->GetSize(), Vector<float>(200, 20));
}

TEST_F(FixedSliderTest, ThePointerTakesTheStepItIsALittlePast) {
  auto slider = Make("editable_flag=\"true\"");
  // A width of 100 with maximum 4 gives 25 pixels per step. 26 and 52 lie 1 and 2 pixels past a
  // boundary and stay on steps 1 and 2; 28 lies 3 past and counts as step 2. Clicks are accepted
  // for x from 0 to 99 and y from 0 to 19, and a refused one keeps the 2 left by the click before
  // it.
  struct Case {
    int x, y;
    bool handled;
    int value;
  } clicks[] = {
      {26, 5, true, 1}, {28, 5, true, 2}, {0, 5, true, 0}, {99, 19, true, 4}, {52, 0, true, 2},
      {100, 5, false, 2}, {-1, 5, false, 2}, {50, 20, false, 2}, {50, -1, false, 2},
  };
  for (const Case& c : clicks) {
    EXPECT_EQ(slider->OnMouseDown(Vector<int>(c.x, c.y), wz::gui::CWidget::RightButton, 0, false), c.handled)
        << c.x << "," << c.y;
    EXPECT_EQ(slider->GetValue(), c.value) << c.x << "," << c.y;
  }
  // Moves have other bounds than clicks: 0 is outside on both axes, while 100 and 20 are still
  // inside. A refused move also sets the hover value back to -1, which later tests use to clear
  // the hover.
  struct Move {
    int x, y;
    bool handled;
    int hover;
  } moves[] = {
      {26, 5, true, 1},  {28, 5, true, 2},  {0, 5, false, -1}, {100, 20, true, 4},
      {50, 0, false, -1}, {101, 5, false, -1}, {3, 1, true, 1},
  };
  for (const Move& m : moves) {
    EXPECT_EQ(slider->OnMouseMove(Vector<int>(m.x, m.y), 0, false), m.handled) << m.x << "," << m.y;
    EXPECT_EQ(slider->GetHoverValue(), m.hover) << m.x << "," << m.y;
  }
}

TEST_F(FixedSliderTest, SetValueClampsAndNotifiesOnlyWhenAsked) {
  auto slider = Make("", "min_value=\"1\" max_value=\"5\"");
  const long loaded = owner->Count(L"value_changed");
  EXPECT_EQ(slider->GetValue(), 1);  // "value" absent: 0, clamped to the minimum
  slider->SetValue(7, false);
  EXPECT_EQ(slider->GetValue(), 5);
  EXPECT_EQ(owner->Count(L"value_changed"), loaded);
  // The second call does not change the value and still has to notify: the flag alone decides.
  slider->SetValue(3, true);
  slider->SetValue(3, true);
  EXPECT_EQ(owner->Count(L"value_changed"), loaded + 2);
  slider->SetValue(-4, false);
  EXPECT_EQ(slider->GetValue(), 1);
}

TEST_F(FixedSliderTest, WithoutTheEditableFlagTheMouseIsIgnored) {
  // "yes" leaves the slider non-editable just as a missing flag does. At x = 80 the step would be
  // 4 (80 / 25 = 3.2), so a value still at 2 shows that the click had no effect.
  for (const char* element : {"value=\"2\"", "value=\"2\" editable_flag=\"yes\""}) {
    auto slider = Make(element);
    const long before = owner->Count(L"value_changed");
    EXPECT_FALSE(slider->OnMouseMove(Vector<int>(80, 5), 0, false)) << element;
    EXPECT_EQ(slider->GetHoverValue(), -1) << element;
    EXPECT_FALSE(slider->OnMouseDown(Vector<int>(80, 5), 0, 0, false)) << element;
    EXPECT_EQ(slider->GetValue(), 2) << element;
    EXPECT_EQ(owner->Count(L"value_changed"), before) << element;
  }
}

TEST_F(FixedSliderTest, HoverPreviewsTheStepsAClickWouldRemoveOrAdd) {
  auto slider = Make("editable_flag=\"true\" value=\"2\"");
  const auto rgb = [](std::uint32_t c) { return c & 0xFFFFFFu; };
  // The faded parts are drawn at alpha 150 with (254, 254, 254) over the back.
  const auto faded = [](std::uint32_t over, std::uint32_t under) {
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
      // Fill over back as an example: green is 255 * 254 / 255 = 254, then 254 * 150 / 255 = 149;
      // blue is 255 * 105 / 255 = 105. The expected pixel is 0x009569.
      const int o = static_cast<int>((over >> shift) & 0xFF) * 254 / 255;
      const int u = static_cast<int>((under >> shift) & 0xFF);
      out |= static_cast<std::uint32_t>((o * 150 + u * (255 - 150)) / 255) << shift;
    }
    return out;
  };
  // The tolerance of 3 per channel leaves room for the renderer's own rounding; alpha is not
  // compared.
  const auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) return false;
    return true;
  };
  // With value 2 the first two steps are filled. x = 25 means step 1, so a click would remove step
  // 2, shown as faded fill; x = 99 means step 4, so steps 3 and 4 appear in the faded blink
  // colour. x = 50 is the value itself and previews nothing.
  struct Case {
    const char* name;
    int hoverX;  // -1: no hover
    std::uint32_t at[4];  // the pixels at x = 12, 37, 62, 87 (one per step)
  } cases[] = {
      {"no hover", -1, {rgb(kFillColour), rgb(kFillColour), rgb(kBackColour), rgb(kBackColour)}},
      {"left of the value", 25,
       {rgb(kFillColour), faded(kFillColour, kBackColour), rgb(kBackColour), rgb(kBackColour)}},
      {"right of the value", 99,
       {rgb(kFillColour), rgb(kFillColour), faded(kBlinkColour, kBackColour), faded(kBlinkColour, kBackColour)}},
      {"on the value", 50, {rgb(kFillColour), rgb(kFillColour), rgb(kBackColour), rgb(kBackColour)}},
  };
  for (const Case& c : cases) {
    // The cases share one slider, so "no hover" needs a move to (0, 0), which is refused and
    // clears any earlier hover.
    slider->OnMouseMove(c.hoverX < 0 ? Vector<int>(0, 0) : Vector<int>(c.hoverX, 5), 0, false);
    DrawOwner();
    for (int i = 0; i < 4; ++i) {
      const int x = 12 + 25 * i;
      EXPECT_TRUE(near(At(x, 10), c.at[i])) << c.name << " x=" << x << " got " << std::hex << At(x, 10)
                                            << " want " << c.at[i];
    }
  }
}

TEST_F(FixedSliderTest, AMaximumBelowOneIsReadAsOneWithALogLine) {
  for (const char* look : {"min_value=\"0\" max_value=\"0\"", "max_value=\"-3\"", "max_value=\"nan\""}) {
    wz::test::LogCapture log;
    auto slider = Make("editable_flag=\"true\" value=\"1\"", look);
    EXPECT_EQ(slider->GetMaxValue(), 1) << look;
    EXPECT_TRUE(log.ContainsText(L"is below 1, read as 1")) << look;
    // With maximum 1 a single step spans all 100 pixels: x = 30 hovers over step 1, and value 1
    // fills the whole width, so the pixel at 50 has the fill colour once the hover is gone.
    slider->OnMouseMove(Vector<int>(30, 5), 0, false);
    DrawOwner();
    slider->OnMouseMove(Vector<int>(0, 0), 0, false);
    DrawOwner();
    EXPECT_EQ(At(50, 10), kFillColour & 0xFFFFFFu) << look;
  }
}

TEST_F(FixedSliderTest, AScriptBuiltSliderShowsItsPicturesOnlyThroughItsOwnDrawing) {
  const auto solid = [&](std::uint32_t colour) {
    return wz::graphics::CImage(Picture(100, 20, [colour](int, int) { return colour; }));
  };
  CFixedSliderWidgetPtrT slider(
      new CFixedSliderWidget(solid(kBackColour), solid(kFillColour), solid(kBlinkColour), L"s", 0, 0));
  owner->AddWidget(slider);
  EXPECT_EQ(slider->GetSize(), Vector<float>(100, 20));
  EXPECT_EQ(slider->GetBroadcastMask() & 0x48u, 0x48u);
  slider->SetValue(0, false);
  DrawOwner();
  // Value 0 of maximum 1: the back only, no fill or blink over it.
  EXPECT_EQ(At(50, 10), kBackColour & 0xFFFFFFu);
  slider->SetValue(1, false);
  DrawOwner();
  EXPECT_EQ(At(50, 10), kFillColour & 0xFFFFFFu);
}

TEST_F(FixedSliderTest, DamagedTemplatesNeitherCrashNorHang) {
  // The first range is reversed. The second spans 4294967295, too wide for a 32-bit difference.
  // 1e40 fits no int, and the last look names no picture that the fixture added.
  const char* looks[] = {
      "min_value=\"5\" max_value=\"2\"",
      "min_value=\"-2147483648\" max_value=\"2147483647\"",
      "min_value=\"x\" max_value=\"1e40\"",
      "back_image=\"none\" select_image=\"\" blink_image=\"missing\" max_value=\"3\"",
  };
  const char* elements[] = {"editable_flag=\"true\" value=\"2147483647\"", "editable_flag=\"true\" value=\"nan\"",
                            "editable_flag=\"true\" width=\"-50\""};
  for (const char* look : looks) {
    for (const char* element : elements) {
      wz::test::LogCapture log;
      auto slider = Make(element, look);
      // With minimum 5 and maximum 2 the lower bound becomes 2 as well, so the value must be
      // exactly 2: the maximum wins over the minimum.
      EXPECT_GE(slider->GetValue(), std::min(slider->GetMinValue(), slider->GetMaxValue())) << look << element;
      EXPECT_LE(slider->GetValue(), slider->GetMaxValue()) << look << element;
      // The positions lie outside on both sides, on the edges and inside. Drawing comes between
      // the move and the click, so each hover state is drawn before the click can change the
      // value. The pixels are not checked; the calls only have to return.
      for (int x : {-5, 0, 1, 50, 99, 100, 1000}) {
        slider->OnMouseMove(Vector<int>(x, 5), 0, false);
        DrawOwner();
        slider->OnMouseDown(Vector<int>(x, 5), 0, 0, false);
      }
      owner->RemoveWidget(slider.get());
      owner->Update();
    }
  }
}

}  // namespace
}  // namespace q5::test
