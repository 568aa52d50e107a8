// The brick light window, modal on the test host with the game folder's layout, over an editor's
// light, light list, mode, preview and bulb: a new light when leaving mode 0, its removal at mode
// 0 with the light widgets hidden, the radii kept in order, the colour fields and sliders, Enter
// and the small radius, OK, and Cancel or Escape restoring light, mode and preview; a layout
// without its widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/brick/LightWindow.h"
#include "framework/core/AppHelpers.h"
#include "tests/editors/level/EditorWindowRig.h"

namespace q5::be {
namespace {

using FV = wz::misc::Vector<float>;

// Holds the state an editor would own and hands it to the window under test. A test prepares that
// state, builds the window with Make() and drives it from the step given to Open(), then reads the
// same members to see what the window did to them.
class LightWindowTest : public wz::test::EditorWindowRig {
 protected:
  void SetUp() override {
    EditorWindowRig::SetUp();
    preview = new q5::CBrickTemplateRendererWidget();
    preview->SetSize(200.0f, 120.0f);
    // The offset is not zero, so a bulb placed in preview coordinates instead of window
    // coordinates would fail the placement check.
    preview->SetOffset(10.0f, 20.0f);
    bulb = new wz::gui::CImageWidget(L"gui_controls_bulb01", std::wstring(), 0, 0);
  }
  // The list is emptied and handed to the preview before the light is released, so that neither
  // still has an entry for a light that is gone.
  void TearDown() override {
    lights.clear();
    if (preview) preview->SetLights(lights);
    light.reset();
    EditorWindowRig::TearDown();
  }
  // The editor with a light of that colour at (40, 30), radii 10 and 50, in that mode.
  void GiveLight(const wz::graphics::Color& color, int lightMode) {
    // Light, list, preview and mode are set together because they describe one state: a lit mode,
    // one light, and a list holding just that light.
    light = new q5::CPointLight();
    light->SetColor(color);
    light->SetPosPair(FV(40.0f, 30.0f));
    light->SetRadii(10.0f, 50.0f);
    lights.assign(1, light.get());
    preview->SetLights(lights);
    mode = lightMode;
  }
  // The window works on these members themselves, not on copies. Choosing a mode can replace or
  // clear the light pointer, so tests read the member again after each step instead of keeping a
  // pointer to it.
  CLightWindowPtrT Make() { return CLightWindowPtrT(new CLightWindow(light, lights, mode, preview, bulb)); }
  // The step runs while the window is modal, and the result is what the window closed with: 1
  // after OK, 0 after Cancel or Escape.
  int Open(const CLightWindowPtrT& window, std::function<void()> step) {
    return Run(window, CLightWindow::kWindowId, std::move(step));
  }
  template <class T>
  static T& Widget(const CLightWindowPtrT& window, const wchar_t* id) {
    // A widget of another class under the right id counts as missing too, and the failure message
    // names the id.
    T* widget = dynamic_cast<T*>(window->GetWidget(id, true));
    EXPECT_NE(widget, nullptr) << wz::misc::WideToAnsi(id);
    return *widget;
  }
  // Leaves the text pending in the edit; the light changes when a test then calls Leave() or sends
  // Enter.
  static void Type(const CLightWindowPtrT& window, const wchar_t* id, const std::wstring& text) {
    wz::test::TypeInto(*window, Widget<wz::gui::CEditWidget>(window, id), text);
  }
  // Taking the focus from the edit is what makes the window apply the typed text and rewrite the
  // field.
  static void Leave(const CLightWindowPtrT& window) { window->SetChildFocused(nullptr); }
  // The line number is the light mode. The window reacts within the call, so light, mode and
  // preview can be checked right after it.
  static void Choose(const CLightWindowPtrT& window, int line) {
    Widget<wz::gui::CComboBoxWidget>(window, L"light_type_combobox").SelectLine(line, true);
  }
  static std::wstring Text(const CLightWindowPtrT& window, const wchar_t* id) {
    return Widget<wz::gui::CEditWidget>(window, id).GetText();
  }
  // The flags of every "light_" child but the type choice, and how many there are.
  static std::vector<unsigned> LightWidgetFlags(const CLightWindowPtrT& window) {
    std::vector<unsigned> flags;
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test. The mask keeps two bits: 3 means hidden and disabled, 0 means shown and usable.
    for (const wz::gui::CWidgetPtrT& child : window->GetWidgets())
      if (child->GetId().rfind(L"light_", 0) == 0 && child->GetId() != L"light_type_combobox")
        flags.push_back(child->GetFlags() & 3u);
    return flags;
  }
  // Comparing with the editor's list is not enough, as both could keep a stale entry. The list
  // must also hold exactly the current light, or nothing when there is none.
  bool PreviewShowsTheLights() const {
    return preview->GetLights() == lights && (light ? lights == q5::EffectLightListT{light.get()} : lights.empty());
  }

  q5::CPointLightPtrT light;
  q5::EffectLightListT lights;
  // 0 stands for no light; 1 and 2 each need one.
  int mode = 0;
  q5::CBrickTemplateRendererWidgetPtrT preview;
  wz::gui::CImageWidgetPtrT bulb;
};

TEST_F(LightWindowTest, LeavingModeZeroMakesAWhiteLightAndModeZeroRemovesIt) {
  CLightWindowPtrT window = Make();
  const int result = Open(window, [&] {
    // Mode 0: every light widget hidden and disabled, the type choice not.
    const std::vector<unsigned> hidden = LightWidgetFlags(window);
    ASSERT_EQ(hidden.size(), 16u);
    EXPECT_EQ(hidden, std::vector<unsigned>(16, 3u));
    EXPECT_EQ(Widget<wz::gui::CComboBoxWidget>(window, L"light_type_combobox").GetFlags() & 3u, 0u);
    // Hidden fields take no typing: they hold what the layout or the last light gave them.
    Widget<wz::gui::CEditWidget>(window, L"light_small_radius_edit").SetText(L"15");
    Widget<wz::gui::CEditWidget>(window, L"light_big_radius_edit").SetText(L"60.5");
    // Going from mode 0 to 1 makes the light and takes its radii from the two fields, so 15 and
    // 60.5 must turn up in it.
    Choose(window, 1);
    ASSERT_TRUE(light);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(light->GetColor().GetPacked(), 0xFFFFFFFFu);
    // In this 200 by 120 preview the new light sits at a quarter of the width and of the height.
    EXPECT_EQ(light->GetPos(), FV(50.0f, 30.0f));
    EXPECT_FLOAT_EQ(light->GetInnerRadius(), 15.0f);
    EXPECT_FLOAT_EQ(light->GetOuterRadius(), 60.5f);
    EXPECT_TRUE(PreviewShowsTheLights());
    // The light's position counts from the preview's corner and the bulb's offset is its own top
    // left corner. The bulb's centre therefore lands on (60, 50), and half its size is taken off.
    EXPECT_EQ(bulb->GetOffset(), FV(10.0f + 50.0f, 20.0f + 30.0f) - bulb->GetSize() / 2.0f);
    EXPECT_EQ(LightWidgetFlags(window), std::vector<unsigned>(16, 0u));
    EXPECT_EQ(Text(window, L"light_color_red_edit"), L"255");
    EXPECT_EQ(Text(window, L"light_big_radius_edit"), L"60.50");

    // Returning to mode 0 must drop the light from the pointer, the list and the preview alike;
    // the next choice then has to make a fresh one.
    Choose(window, 0);
    EXPECT_FALSE(light);
    EXPECT_TRUE(lights.empty());
    EXPECT_TRUE(preview->GetLights().empty());
    EXPECT_EQ(LightWidgetFlags(window), std::vector<unsigned>(16, 3u));
    Choose(window, 2);
    ASSERT_TRUE(light);
    EXPECT_TRUE(PreviewShowsTheLights());
    wz::test::PressButton(*window, L"ok_button");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(mode, 2);
  EXPECT_TRUE(light);
}

TEST_F(LightWindowTest, RadiiStayInOrderAndEnterLeavesTheSmallRadius) {
  GiveLight(wz::graphics::Color(10, 20, 30, 255), 1);
  CLightWindowPtrT window = Make();
  Open(window, [&] {
    EXPECT_EQ(Text(window, L"light_small_radius_edit"), L"10.00");
    EXPECT_EQ(Text(window, L"light_big_radius_edit"), L"50.00");
    // 70 exceeds the outer radius of 50, so the inner radius stops at 50 and the field is
    // rewritten to show it.
    Type(window, L"light_small_radius_edit", L"70");
    Leave(window);
    EXPECT_FLOAT_EQ(light->GetInnerRadius(), 50.0f);
    EXPECT_EQ(Text(window, L"light_small_radius_edit"), L"50.00");
    // The inner radius is now 50, so an outer radius of 5 is raised to 50. The 90 typed next lies
    // above it and is taken as it is.
    Type(window, L"light_big_radius_edit", L"5");
    window->OnKeyDown(13, 0, 0, false);
    EXPECT_FLOAT_EQ(light->GetOuterRadius(), 50.0f);
    Type(window, L"light_big_radius_edit", L"90");
    window->OnKeyDown(13, 0, 0, false);
    EXPECT_FLOAT_EQ(light->GetOuterRadius(), 90.0f);
    // Enter does not apply this field: the light keeps 50 and the text stays "30" instead of
    // becoming "30.00". Losing the focus applies it.
    Type(window, L"light_small_radius_edit", L"30");
    window->OnKeyDown(13, 0, 0, false);
    EXPECT_FLOAT_EQ(light->GetInnerRadius(), 50.0f);
    EXPECT_EQ(Text(window, L"light_small_radius_edit"), L"30");
    Leave(window);
    EXPECT_FLOAT_EQ(light->GetInnerRadius(), 30.0f);
    Type(window, L"light_small_radius_edit", L"-4");
    Leave(window);
    EXPECT_FLOAT_EQ(light->GetInnerRadius(), 0.0f);
    wz::test::PressButton(*window, L"ok_button");
  });
  EXPECT_FLOAT_EQ(light->GetOuterRadius(), 90.0f);
}

TEST_F(LightWindowTest, ColourFieldsAndSlidersKeepChannelsInRange) {
  GiveLight(wz::graphics::Color(10, 20, 30, 255), 2);
  CLightWindowPtrT window = Make();
  Open(window, [&] {
    struct Case {
      const wchar_t* edit;
      const wchar_t* typed;
      // Chooses between the two ways of applying a field, Enter or leaving it, so that the rows
      // cover both.
      bool enter;
      // A pointer to the colour member lets one loop check whichever channel the row names.
      int wz::graphics::Color::*channel;
      int value;
    };
    // The rows run on one light, so each starts from what the earlier ones left: red goes to 255
    // and then to 0. A leading space and trailing letters are skipped around 77, and text without
    // a number counts as 0.
    for (const Case& c : std::vector<Case>{
             {L"light_color_red_edit", L"300", true, &wz::graphics::Color::r, 255},
             {L"light_color_red_edit", L"-5", false, &wz::graphics::Color::r, 0},
             {L"light_color_green_edit", L"abc", true, &wz::graphics::Color::g, 0},
             {L"light_color_blue_edit", L" 77x", false, &wz::graphics::Color::b, 77},
             {L"light_color_alpha_edit", L"128", true, &wz::graphics::Color::a, 128},
         }) {
      const std::string name = wz::misc::WideToAnsi(c.edit) + " " + wz::misc::WideToAnsi(c.typed);
      Type(window, c.edit, c.typed);
      if (c.enter)
        window->OnKeyDown(13, 0, 0, false);
      else
        Leave(window);
      EXPECT_EQ(light->GetColor().*c.channel, c.value) << name;
      EXPECT_EQ(Text(window, c.edit), std::to_wstring(c.value)) << name;
    }
    // The slider follows its field as a share of 255, here 77 / 255 or about 0.302.
    EXPECT_FLOAT_EQ(Widget<wz::gui::CSliderWidget>(window, L"light_color_blue_slider").GetValue(), 77.0f / 255.0f);
    Widget<wz::gui::CSliderWidget>(window, L"light_color_red_slider").SetValue(0.5f, true);
    // 0.5 * 255 is 127.5 and the fraction is dropped.
    EXPECT_EQ(light->GetColor().r, 127);
    EXPECT_EQ(Text(window, L"light_color_red_edit"), L"127");
    wz::test::PressButton(*window, L"ok_button");
  });
}

TEST_F(LightWindowTest, CancelAndEscapeRestoreLightModeAndPreview) {
  // Colours changed, then Cancel.
  GiveLight(wz::graphics::Color(10, 20, 30, 200), 1);
  CLightWindowPtrT window = Make();
  EXPECT_EQ(Open(window, [&] {
              Type(window, L"light_color_red_edit", L"250");
              Leave(window);
              Widget<wz::gui::CSliderWidget>(window, L"light_color_green_slider").SetValue(1.0f, true);
              Type(window, L"light_big_radius_edit", L"99");
              Leave(window);
              // The edits reach the editor's own light while the window is still open, so Cancel
              // has to undo them and cannot simply discard a copy. Alpha keeps its 200 because
              // nothing touched it.
              EXPECT_EQ(light->GetColor().GetPacked(), wz::graphics::Color(250, 255, 30, 200).GetPacked());
              wz::test::PressButton(*window, L"cancel_button");
            }),
            0);
  ASSERT_TRUE(light);
  EXPECT_EQ(light->GetColor().GetPacked(), wz::graphics::Color(10, 20, 30, 200).GetPacked());
  EXPECT_EQ(light->GetPos(), FV(40.0f, 30.0f));
  EXPECT_FLOAT_EQ(light->GetOuterRadius(), 50.0f);
  EXPECT_EQ(mode, 1);
  EXPECT_TRUE(PreviewShowsTheLights());

  // Switched to mode 0, then Escape: the light and its mode come back.
  window = Make();
  EXPECT_EQ(Open(window, [&] {
              Choose(window, 0);
              // The editor's pointer is empty at this point, so Escape can bring the light back
              // just from what the window kept.
              EXPECT_FALSE(light);
              EXPECT_TRUE(window->OnKeyDown(27, 0, 0, false));
            }),
            0);
  ASSERT_TRUE(light);
  EXPECT_EQ(light->GetColor().GetPacked(), wz::graphics::Color(10, 20, 30, 200).GetPacked());
  EXPECT_EQ(mode, 1);
  EXPECT_TRUE(PreviewShowsTheLights());
  EXPECT_EQ(Widget<wz::gui::CComboBoxWidget>(window, L"light_type_combobox").GetSelectedLine(), 1);

  // Opened without a light: a light made in the window goes again.
  lights.clear();
  preview->SetLights(lights);
  // The list and the preview were emptied first, as in TearDown(), and the window then opens in
  // the state of an editor without a light.
  light.reset();
  mode = 0;
  window = Make();
  EXPECT_EQ(Open(window, [&] {
              Choose(window, 2);
              EXPECT_TRUE(light);
              wz::test::PressButton(*window, L"cancel_button");
            }),
            0);
  EXPECT_FALSE(light);
  EXPECT_EQ(mode, 0);
  EXPECT_TRUE(PreviewShowsTheLights());
}

TEST_F(LightWindowTest, ALayoutWithoutItsWidgetsBreaksNothing) {
  GiveLight(wz::graphics::Color(10, 20, 30, 255), 1);
  wz::core::CSettings layout;
  // Two of the ids exist but belong to the wrong kind of widget, a label for an edit and an edit
  // for the combo box, so looking up the id alone would not be enough. The other widgets are
  // absent.
  ASSERT_TRUE(wz::test::ParseXml(layout, "<window id=\"w\"><label_widget id=\"light_small_radius_edit\"/>"
                                         "<edit_widget id=\"light_type_combobox\"/><button_widget id=\"x\"/></window>"));
  CLightWindowPtrT window(new CLightWindow(light, lights, mode, nullptr, nullptr));
  window->Load(*layout.GetChildRef(L"window"), wz::core::GetGuiTemplates());
  // Each child sends each action, including ones its kind would not send, to reach the handlers
  // with widgets they cannot use.
  for (const wz::gui::CWidgetPtrT& child : window->GetWidgets())
    for (const wchar_t* action : {L"lost_focus", L"value_changed", L"line_selected"})
      window->OnChildAction(action, child.get());
  window->OnKeyDown(13, 0, 0, false);
  EXPECT_EQ(mode, 1);
  // Cancel is called without a modal run, and the light must still come out with its first colour.
  window->Cancel();
  ASSERT_TRUE(light);
  EXPECT_EQ(light->GetColor().r, 10);
}

}  // namespace
}  // namespace q5::be
