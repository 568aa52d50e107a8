// The brick image window, modal on the test host with the game folder's layout: the settings
// listed up to the first child of "bricks" that is no group, the pictures offered for the
// template's shape, the setting and picture chosen for the image, the hit points typed (leading
// number, bounds, a step another image holds), the colour sliders, OK and Cancel; the colour
// channel function; a layout without its widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/brick/ColorChannel.h"
#include "editors/brick/ImageChangeWindow.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "tests/editors/level/EditorWindowRig.h"

namespace q5::be {
namespace {

using Ids = std::vector<std::wstring>;

// Pictures need no texture to be listed; the walk over the settings stops at "stop_here".
const char kBricks[] =
    "<Resources><group id=\"bricks\">"
    "<group id=\"S1\"><image id=\"bricks_rect_blank\"/><image id=\"x_rect_\"/><image id=\"x_rect_a_nm\"/>"
    "<image id=\"x_rect_b\"/><image id=\"x_tri_a\"/><image id=\"x_circ_a\"/><image id=\"x_circ_b\"/>"
    "<image id=\"y_circ_a_nm\"/><image id=\"x_circ_nmx\"/></group>"
    "<group id=\"S2\"><image id=\"z_rect_c\"/><group id=\"sub\"><image id=\"deep_rect_d\"/></group></group>"
    "<group id=\"S3\"><image id=\"only_tri_x\"/></group>"
    "<image id=\"stop_here\"/>"
    "<group id=\"S4\"><image id=\"late_rect_e\"/></group>"
    "</group></Resources>";

// Helpers find their widgets by id on each call, so a test can keep reading the window while its
// steps change it. Reading lists, text and the chosen image works while the window is open; the
// image and hit points are also read after it has closed.
class ImageChangeWindowTest : public wz::test::EditorWindowRig {
 protected:
  // The rig's own "Resources" node goes before the test document is loaded, so the settings and
  // pictures offered come from kBricks alone and the expected lists can be exact.
  void SetUp() override {
    EditorWindowRig::SetUp();
    services.settings.RemoveChild(services.settings.GetChildRef(L"Resources"));
    LoadDocument(kBricks);
  }

  // A template of that shape and max_hp with images at `steps` and that current step.
  static CEditorBrickTemplatePtrT Template(int shape, int maxHp, const std::vector<int>& steps, int current) {
    q5::CBrickTemplate source;
    source.SetShape(shape);
    source.SetMaxHp(maxHp);
    CEditorBrickTemplatePtrT t(new CEditorBrickTemplate(source));
    // Each image is the same picture: what matters to the window here is which steps are taken,
    // not what they show.
    for (int step : steps) t->AddStepImage(q5::CVisualImage(L"x_rect_b"), step);
    t->SetCurrentStep(current);
    return t;
  }
  // A widget that is missing and one of another type both give null from the cast, so the id goes
  // into the failure message to tell which lookup went wrong.
  template <class T>
  T& Widget(const CImageChangeWindowPtrT& window, const wchar_t* id) {
    T* widget = dynamic_cast<T*>(window->GetWidget(id, true));
    EXPECT_NE(widget, nullptr) << wz::misc::WideToAnsi(id);
    return *widget;
  }
  Ids Lines(const CImageChangeWindowPtrT& window) {
    Ids lines;
    auto& combo = Widget<wz::gui::CComboBoxWidget>(window, L"image_settings_list");
    for (unsigned i = 0; i < combo.EnumLines(); ++i) lines.push_back(combo.GetLine(i));
    return lines;
  }
  // The list keeps pointers to the ids as its items. They are copied out here, so a result stays
  // valid when another setting is selected and the list is filled anew.
  Ids Listed(const CImageChangeWindowPtrT& window) {
    Ids ids;
    auto& list = Widget<CImageListWidget>(window, L"image_list");
    for (int i = 0; i < list.GetImageCount(); ++i) ids.push_back(*list.GetItem(i));
    return ids;
  }
  std::wstring HpText(const CImageChangeWindowPtrT& window) {
    return Widget<wz::gui::CEditWidget>(window, L"hp_edit").GetText();
  }
  // Typing alone commits nothing. The number is taken over when Enter is pressed, the field loses
  // the focus or OK is pressed, so a test has to do one of these before it reads the hit points.
  void TypeHp(const CImageChangeWindowPtrT& window, const std::wstring& text) {
    wz::test::TypeInto(*window, Widget<wz::gui::CEditWidget>(window, L"hp_edit"), text);
  }
  // The step runs while the window is modal and has to end by pressing OK or Cancel. The answer is
  // 1 for OK with a picture chosen, and 0 for Cancel or for OK without one.
  int Open(const CImageChangeWindowPtrT& window, std::function<void()> step) {
    return Run(window, CImageChangeWindow::kWindowId, std::move(step));
  }
};

TEST_F(ImageChangeWindowTest, OffersTheSettingsAndThePicturesOfTheShape) {
  CImageChangeWindowPtrT window(new CImageChangeWindow(Template(q5::CBrickTemplate::ShapeRectangle, 3, {}, 3)));
  const int result = Open(window, [&] {
    // S4 stands behind "stop_here" and is not reached; the nested group "sub" is no setting of its
    // own either.
    EXPECT_EQ(Lines(window), (Ids{L"S1", L"S2", L"S3"}));
    EXPECT_EQ(Widget<wz::gui::CComboBoxWidget>(window, L"image_settings_list").GetSelectedLine(), 0);
    // Of the four rectangle ids in S1 two are dropped: "x_rect_" has nothing after the shape part,
    // and "x_rect_a_nm" carries "_nm". The triangle and circles belong to other shapes.
    EXPECT_EQ(Listed(window), (Ids{L"bricks_rect_blank", L"x_rect_b"}));
    // No image yet: the first picture is taken.
    EXPECT_EQ(window->GetImage().GetImageId(), L"bricks_rect_blank");
    Widget<CImageListWidget>(window, L"image_list").SelectImage(1, false);
    EXPECT_EQ(window->GetImage().GetImageId(), L"x_rect_b");
    // Another setting: a picture nested deeper is not offered.
    Widget<wz::gui::CComboBoxWidget>(window, L"image_settings_list").SelectLine(1, true);
    EXPECT_EQ(Listed(window), (Ids{L"z_rect_c"}));
    EXPECT_EQ(window->GetImage().GetImageId(), L"z_rect_c");
    wz::test::PressButton(*window, L"ok_button");
  });
  // The window object outlives its modal run, which is how a caller gets at the picture after the
  // answer 1.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(window->GetImage().GetImageId(), L"z_rect_c");

  CImageChangeWindowPtrT circles(new CImageChangeWindow(Template(q5::CBrickTemplate::ShapeCircle, 3, {}, 3)));
  Open(circles, [&] {
    // "x_circ_nmx" is missing here as well as "y_circ_a_nm": "_nm" rules a picture out even when
    // more text follows it.
    EXPECT_EQ(Listed(circles), (Ids{L"x_circ_a", L"x_circ_b"}));
    wz::test::PressButton(*circles, L"cancel_button");
  });
  CImageChangeWindowPtrT triangles(new CImageChangeWindow(Template(q5::CBrickTemplate::ShapeTriangle, 3, {}, 3)));
  Open(triangles, [&] {
    EXPECT_EQ(Listed(triangles), (Ids{L"x_tri_a"}));
    wz::test::PressButton(*triangles, L"cancel_button");
  });
}

TEST_F(ImageChangeWindowTest, OkWithoutAPictureAnswersNothing) {
  CImageChangeWindowPtrT window(new CImageChangeWindow(Template(q5::CBrickTemplate::ShapeRectangle, 3, {}, 3)));
  // The first picture of S1 is already taken when the window opens, so the empty state has to be
  // reached by changing the setting. OK then answers 0, just as Cancel does below, and a caller
  // can rely on 1 meaning that there is a picture.
  EXPECT_EQ(Open(window, [&] {
              // S3 holds no rectangle: the list empties and the image with it.
              Widget<wz::gui::CComboBoxWidget>(window, L"image_settings_list").SelectLine(2, true);
              EXPECT_TRUE(Listed(window).empty());
              EXPECT_EQ(window->GetImage().GetImageId(), L"");
              wz::test::PressButton(*window, L"ok_button");
            }),
            0);
  CImageChangeWindowPtrT cancelled(new CImageChangeWindow(Template(q5::CBrickTemplate::ShapeRectangle, 3, {}, 3)));
  EXPECT_EQ(Open(cancelled, [&] { wz::test::PressButton(*cancelled, L"cancel_button"); }), 0);
}

TEST_F(ImageChangeWindowTest, EditingOpensOnTheSettingThatHoldsTheImage) {
  // The image handed to the window, the line expected to be selected for it, and the picture the
  // window holds once it is open. The last two are separate because a setting can hold the image
  // without offering it.
  struct Case {
    const wchar_t* image;
    int line;
    const wchar_t* taken;
  };
  for (const Case& c : std::vector<Case>{
           {L"z_rect_c", 1, L"z_rect_c"},
           // Held deeper in S2, but not offered: the setting's first picture replaces it.
           {L"deep_rect_d", 1, L"z_rect_c"},
           {L"x_rect_b", 0, L"x_rect_b"},
           // In no listed setting: the first setting's first picture.
           {L"late_rect_e", 0, L"bricks_rect_blank"},
       }) {
    // Step 2 is held by the very image being edited, so the window has to open on 2 and keep it
    // through OK. A new image on the same template would avoid 2 and start at 1.
    CImageChangeWindowPtrT window(new CImageChangeWindow(Template(q5::CBrickTemplate::ShapeRectangle, 3, {2}, 2),
                                                         q5::CVisualImage(c.image), 2));
    Open(window, [&] {
      EXPECT_EQ(Widget<wz::gui::CComboBoxWidget>(window, L"image_settings_list").GetSelectedLine(), c.line)
          << wz::misc::WideToAnsi(c.image);
      EXPECT_EQ(window->GetImage().GetImageId(), c.taken) << wz::misc::WideToAnsi(c.image);
      EXPECT_EQ(HpText(window), L"2");
      wz::test::PressButton(*window, L"ok_button");
    });
    EXPECT_EQ(window->GetHp(), 2);
  }
}

TEST_F(ImageChangeWindowTest, HitPointsStartAtAFreeStepAndAvoidStepsOtherImagesHold) {
  // Steps already taken on a template of 4 hit points, and the value a new image starts with: the
  // lowest free step counted from 1. {2, 4} leaves 1 free, {1, 2} gives 3, and with all four taken
  // it falls back to 1.
  struct Start {
    std::vector<int> steps;
    int hp;
  };
  for (const Start& s : std::vector<Start>{{{}, 1}, {{2, 4}, 1}, {{1, 2}, 3}, {{1, 2, 3, 4}, 1}}) {
    // The window is not opened here: the starting hit points are settled by the constructor,
    // before any layout or edit field exists.
    CImageChangeWindow window(Template(0, 4, s.steps, 4));
    EXPECT_EQ(window.GetHp(), s.hp) << s.steps.size();
  }

  // Typed text is read as its leading number, brought into 1 to 4 and then checked against the
  // taken steps. With {1, 4} and current step 1, "9" becomes 4, which another image holds, so 2
  // remains. With {2, 4} and current step 4, the same "9" gives 4, since the current step does not
  // count as taken by another. When all four steps are held there is none to move to, and the
  // typed 3 stands.
  struct Case {
    std::vector<int> steps;
    int current;
    const wchar_t* typed;
    bool enter;  // committed by Enter, else by leaving the field
    const wchar_t* shown;
    int hp;
  };
  for (const Case& c : std::vector<Case>{
           {{2, 4}, 4, L"3abc", true, L"3", 3},
           {{2, 4}, 4, L"0", false, L"1", 1},
           {{2, 4}, 4, L"abc", true, L"1", 1},
           {{2, 4}, 4, L"9", false, L"4", 4},
           {{2, 4}, 4, L"  -7", true, L"1", 1},
           {{1, 4}, 1, L"0", true, L"1", 1},
           {{1, 4}, 1, L"9", false, L"2", 2},
           {{1, 4}, 1, L"abc", false, L"1", 1},
           {{1, 2, 3, 4}, 2, L"3", true, L"3", 3},
           // The value already held: nothing is rewritten.
           {{1, 4}, 1, L"2xyz", true, L"2xyz", 2},
       }) {
    // Built without an image, so each case begins at the lowest free step: 1 for {2, 4}, 2 for {1,
    // 4}. That is why "2xyz" in the last row equals the value already held and its text stays,
    // while "0" over a held 1 is rewritten to "1".
    CImageChangeWindowPtrT window(new CImageChangeWindow(Template(0, 4, c.steps, c.current)));
    const std::string name = wz::misc::WideToAnsi(c.typed);
    Open(window, [&] {
      TypeHp(window, c.typed);
      // Key 13 is Enter. The other branch takes the focus from the field, and both ways must leave
      // the same text and value behind.
      if (c.enter)
        window->OnKeyDown(13, 0, 0, false);
      else
        window->SetChildFocused(nullptr);
      EXPECT_EQ(HpText(window), c.shown) << name;
      EXPECT_EQ(window->GetHp(), c.hp) << name;
      wz::test::PressButton(*window, L"cancel_button");
    });
  }

  // OK commits the focused field first.
  CImageChangeWindowPtrT window(new CImageChangeWindow(Template(0, 4, {}, 4)));
  // The new image starts at 1, so the 3 read after closing can only come from the text still being
  // typed when OK was pressed.
  EXPECT_EQ(Open(window, [&] {
              TypeHp(window, L"3");
              wz::test::PressButton(*window, L"ok_button");
            }),
            1);
  EXPECT_EQ(window->GetHp(), 3);
}

TEST_F(ImageChangeWindowTest, SlidersSetTheColourAndThePreviewTurnsWithTheTemplate) {
  CEditorBrickTemplatePtrT t = Template(0, 3, {}, 3);
  // Set before the window is built, so that the angle is there when the window sets up its
  // preview.
  t->SetAngle(0.5f);
  CImageChangeWindowPtrT window(new CImageChangeWindow(t));
  Open(window, [&] {
    auto& preview = Widget<wz::gui::CImageWidget>(window, L"image_preview_image_box");
    EXPECT_EQ(preview.GetFitMode(), wz::gui::CImageWidget::FitShrinkKeepRatio);
    // The rotation turns about the middle of the preview widget; with the default origin the
    // picture would swing out of its box.
    EXPECT_EQ(preview.GetRotation(),
              wz::misc::MatrixRotation(0.5f, preview.GetSize().X / 2.0f, preview.GetSize().Y / 2.0f));
    // 0.5 * 255 is 127.5, cut to 127. The chosen image and the preview are checked separately, as
    // the preview shows an image of its own that must follow.
    Widget<wz::gui::CSliderWidget>(window, L"red_slider").SetValue(0.5f, true);
    EXPECT_EQ(window->GetImage().GetImage().GetColor().r, 127);
    EXPECT_EQ(preview.GetImage().GetColor().r, 127);
    // 0.2 * 255 gives 51. After either change the slider shows the stored channel, so red reads
    // 127 / 255, about 0.498, and no longer the 0.5 it was set to.
    Widget<wz::gui::CSliderWidget>(window, L"alpha_slider").SetValue(0.2f, true);
    EXPECT_EQ(window->GetImage().GetImage().GetColor().a, 51);
    // The sliders show the channels again.
    EXPECT_FLOAT_EQ(Widget<wz::gui::CSliderWidget>(window, L"red_slider").GetValue(), 127.0f / 255.0f);
    wz::test::PressButton(*window, L"ok_button");
  });
  EXPECT_EQ(window->GetImage().GetImage().GetColor().r, 127);
  // Green was not touched and keeps its full 255: a change on one slider leaves the other channels
  // alone.
  EXPECT_EQ(window->GetImage().GetImage().GetColor().g, 255);
}

TEST(ColorChannel, TheSliderValueTimesTheScaleTruncated) {
  wz::gui::CSliderWidgetPtrT slider(
      new wz::gui::CSliderWidget(wz::graphics::CImage(), wz::graphics::CImage(), L"s", 0, 0));
  // Any start other than 127 would do: the first call must find a difference to report true. The
  // second finds 127 already there and reports false, which tells a caller that nothing has to be
  // redrawn.
  int channel = 3;
  slider->SetValue(0.5f, false);
  EXPECT_TRUE(UpdateIntFromSlider(channel, slider, 255.0f));
  EXPECT_EQ(channel, 127);
  EXPECT_FALSE(UpdateIntFromSlider(channel, slider, 255.0f));
  EXPECT_FALSE(UpdateIntFromSlider(channel, wz::gui::CSliderWidgetPtrT(), 255.0f));
  EXPECT_EQ(channel, 127);
  // Every channel shown on a slider reads back as itself, so showing it changes nothing.
  for (int c = 0; c <= 255; ++c) {
    // c / 255 is rounded as a float, and a product just under c would be cut to c - 1. Each such
    // loss would look like a change made by the user, so all 256 values are tried.
    int value = c;
    slider->SetValue(static_cast<float>(c) / 255.0f, false);
    EXPECT_FALSE(UpdateIntFromSlider(value, slider, 255.0f)) << c;
  }
}

TEST_F(ImageChangeWindowTest, ALayoutWithoutItsWidgetsOrPicturesBreaksNothing) {
  services.settings.RemoveChild(services.settings.GetChildRef(L"Resources"));
  wz::core::CSettings layout;
  // Two ids are present but on widgets of the wrong type, and the rest are absent, so both a
  // failed lookup and a failed cast are met.
  ASSERT_TRUE(wz::test::ParseXml(layout, "<window id=\"w\"><label_widget id=\"hp_edit\"/>"
                                         "<combobox_widget id=\"image_list\"/></window>"));
  for (int edit = 0; edit < 2; ++edit) {
    CEditorBrickTemplatePtrT t = Template(0, 3, {1}, 1);
    CImageChangeWindowPtrT window(edit ? new CImageChangeWindow(t, q5::CVisualImage(L"x_rect_b"), 1)
                                       : new CImageChangeWindow(t));
    window->Load(*layout.GetChildRef(L"window"), wz::core::GetGuiTemplates());
    // Each child sends each action, including ones its type would not send, so the handlers run
    // with the widgets they would normally read missing.
    for (const wz::gui::CWidgetPtrT& child : window->GetWidgets()) {
      for (const wchar_t* action : {L"lost_focus", L"value_changed", L"pressed", L"line_selected", L"image_selected"})
        window->OnChildAction(action, child.get());
    }
    window->OnKeyDown(13, 0, 0, false);
    // With no edit field to read, the constructor's value stands: 1 for the edited image, and 2
    // for the new one, because step 1 is taken.
    EXPECT_EQ(window->GetHp(), edit ? 1 : 2);
  }
  // A template that is not there at all.
  CImageChangeWindowPtrT none(new CImageChangeWindow(CEditorBrickTemplatePtrT()));
  // The settings were removed above, so there is no picture to choose either, and OK answers 0.
  EXPECT_EQ(Open(none, [&] { wz::test::PressButton(*none, L"ok_button"); }), 0);
}

}  // namespace
}  // namespace q5::be
