// The edit windows of float, light and phasing effect data: made by the data from the "GUI"
// group, the values they show, what each accepted input stores (limits, the focus, Enter), OK and
// Cancel, widgets looked up among the window's own children, missing widgets and windows, and
// text that is no number or does not fit, fuzzed through every edit.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "game/effects/FloatChangeWindow.h"
#include "game/effects/FloatEffectData.h"
#include "game/effects/LightEffectChangeWindow.h"
#include "game/effects/LightEffectData.h"
#include "game/effects/PhasingChangeWindow.h"
#include "game/effects/PhasingEffectData.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

using wz::gui::CEditWidget;
using wz::gui::CWindowPtrT;

// The layouts carry ids and nothing else, so whatever an edit shows in a test was put there by the
// window from its data. The ids must match the lookups letter for letter, since a widget that is
// not found is only logged and its value then cannot be edited.
const char kFloatWindow[] =
    "<window id=\"float_change_window\">"
    "<button_widget id=\"float_ok_button\"/><button_widget id=\"float_cancel_button\"/>"
    "<edit_widget id=\"float_period_edit\"/><edit_widget id=\"float_amplitude_edit\"/>"
    "<checkbox_widget id=\"float_clockwise_checkbox\"/>"
    "</window>";
// Two buttons, six edits and four sliders, the same twelve ids that the test of the missing window
// expects in the log. The Enter test searches this text for id="big_radius" and id="red_edit", so
// the attribute must keep this exact spelling.
const char kLightWindow[] =
    "<window id=\"light_effect_change_window\">"
    "<button_widget id=\"ok\"/><button_widget id=\"cancel\"/>"
    "<edit_widget id=\"big_radius\"/><edit_widget id=\"small_radius\"/>"
    "<edit_widget id=\"alpha_edit\"/><edit_widget id=\"red_edit\"/><edit_widget id=\"green_edit\"/>"
    "<edit_widget id=\"blue_edit\"/>"
    "<slider_widget id=\"alpha_slider\"/><slider_widget id=\"red_slider\"/><slider_widget id=\"green_slider\"/>"
    "<slider_widget id=\"blue_slider\"/>"
    "</window>";
// With the two edits of the float window and the six of the light window, these four give the
// twelve edits that the fuzz test counts.
const char kPhasingWindow[] =
    "<window id=\"phasing_change_window\">"
    "<button_widget id=\"phasing_ok_button\"/><button_widget id=\"phasing_cancel_button\"/>"
    "<edit_widget id=\"phasing_time_offset_edit\"/><edit_widget id=\"phasing_period_edit\"/>"
    "<edit_widget id=\"phasing_alpha_edit\"/><edit_widget id=\"phasing_alpha_change_time_edit\"/>"
    "</window>";

// SetGui has to run before CreateEditWindow in each test, because a window takes its widgets from
// the settings while it is being made.
class EffectDataWindowTest : public ::testing::Test {
 protected:
  // Runs before each test, and so repeatedly in one process; the element names in the layouts,
  // such as edit_widget, need their widget classes registered first.
  void SetUp() override { wz::gui::RegisterStandardWidgets(); }
  // The "GUI" group, the windows nested in a group as the property files may hold them.
  void SetGui(const std::string& windows) {
    wz::core::CSettings& settings = rig.GetSettings();
    // Removes the groups until none of that name is found, as a second group would otherwise
    // survive. This lets a test call SetGui twice and have the second layout replace the first
    // instead of standing beside it.
    for (const wchar_t* group : {L"GUI", L"GUITemplates"})
      while (wz::core::CSettingsGroup* old = settings.GetChildRef(group)) settings.RemoveChild(old);
    // The windows sit one level below the group, so the lookup has to search deeper than the
    // group's direct children. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(rig.LoadSettings("<GUI><dialogs>" + windows + "</dialogs></GUI>"));
    ASSERT_TRUE(rig.LoadSettings("<GUITemplates/>"));
  }
  // Gives null both when the id is missing and when the widget is of another type. GetWidget
  // without its second argument does not look inside nested widgets.
  static CEditWidget* Edit(const CWindowPtrT& window, const wchar_t* id) {
    return dynamic_cast<CEditWidget*>(window->GetWidget(id));
  }
  // Types the text into the edit and moves the focus away from it.
  static void Type(const CWindowPtrT& window, const wchar_t* id, const std::wstring& text) {
    // The order matters: the edit needs the focus first, because losing it is what makes the
    // window accept the text. SetText alone stores nothing in the data.
    CEditWidget* edit = Edit(window, id);
    ASSERT_NE(edit, nullptr) << id;
    window->SetChildFocused(edit);
    edit->SetText(text);
    window->SetChildFocused(nullptr);
  }
  // A missing edit gives a text that no expectation uses, so the comparison fails readably instead
  // of dereferencing null.
  static std::wstring Shown(const CWindowPtrT& window, const wchar_t* id) {
    CEditWidget* edit = Edit(window, id);
    return edit ? edit->GetText() : L"<none>";
  }

  EffectRig rig;
};

// Each call makes a new object with the same values, so a second call serves as the expected state
// after Cancel. The same holds for the two helpers below.
boost::intrusive_ptr<CFloatEffectData> FloatData() {
  boost::intrusive_ptr<CFloatEffectData> data(new CFloatEffectData(L"f", L"float_effect"));
  data->SetPeriod(500);
  data->SetAmplitude(4.0f);
  return data;
}
boost::intrusive_ptr<CLightEffectData> LightData() {
  boost::intrusive_ptr<CLightEffectData> data(new CLightEffectData(L"l", L"light_effect"));
  // The channels go in as red, green, blue, alpha, so alpha starts at 40 and blue at 30.
  data->SetColor(wz::graphics::Color(10, 20, 30, 40));
  data->SetBigRadius(40.0f);
  data->SetSmallRadius(20.0f);
  return data;
}
boost::intrusive_ptr<CPhasingEffectData> PhasingData() {
  boost::intrusive_ptr<CPhasingEffectData> data(new CPhasingEffectData(L"p", L"phasing_effect"));
  data->SetPeriod(1000.0f);
  data->SetAlphaChangeTime(200.0f);
  data->SetTimeOffset(5.0f);
  data->SetAlpha(60);
  return data;
}

TEST_F(EffectDataWindowTest, TheDataMakeTheirWindowsLoadedAndShowingTheirValues) {
  SetGui(std::string(kFloatWindow) + kLightWindow + kPhasingWindow);
  auto f = FloatData();
  // Set before the window is made, since the check box is filled from the data at that moment.
  f->SetClockwise(true);
  CWindowPtrT fw = f->CreateEditWindow();
  ASSERT_TRUE(dynamic_cast<CFloatChangeWindow*>(fw.get()));
  EXPECT_EQ(fw->GetId(), L"float_change_window");
  EXPECT_EQ(Shown(fw, L"float_period_edit"), L"500");
  EXPECT_EQ(Shown(fw, L"float_amplitude_edit"), L"4");
  EXPECT_TRUE(dynamic_cast<wz::gui::CCheckboxWidget*>(fw->GetWidget(L"float_clockwise_checkbox"))->IsChecked());

  CWindowPtrT lw = LightData()->CreateEditWindow();
  ASSERT_TRUE(dynamic_cast<CLightEffectChangeWindow*>(lw.get()));
  // Radii are shown with two decimals, unlike the amplitude above, where 4.0 is shown as "4".
  EXPECT_EQ(Shown(lw, L"big_radius"), L"40.00");
  EXPECT_EQ(Shown(lw, L"small_radius"), L"20.00");
  EXPECT_EQ(Shown(lw, L"alpha_edit"), L"40");
  EXPECT_EQ(Shown(lw, L"blue_edit"), L"30");
  // Sliders run from 0 to 1, so a channel is divided by 255: red 10 gives about 0.039.
  EXPECT_FLOAT_EQ(dynamic_cast<wz::gui::CSliderWidget*>(lw->GetWidget(L"red_slider"))->GetValue(), 10.0f / 255.0f);

  auto p = PhasingData();
  // The fraction shows that the edit rounds and does not cut: 1000.6 appears as 1001.
  p->SetPeriod(1000.6f);
  CWindowPtrT pw = p->CreateEditWindow();
  ASSERT_TRUE(dynamic_cast<CPhasingChangeWindow*>(pw.get()));
  EXPECT_EQ(Shown(pw, L"phasing_period_edit"), L"1001");
  EXPECT_EQ(Shown(pw, L"phasing_alpha_edit"), L"60");
  EXPECT_EQ(Shown(pw, L"phasing_time_offset_edit"), L"5");
  EXPECT_EQ(Shown(pw, L"phasing_alpha_change_time_edit"), L"200");
  // Not shown: the caller runs it.
  EXPECT_EQ(fw->GetParentWindow(), nullptr);
}

TEST_F(EffectDataWindowTest, FloatWindowKeepsThePeriodAndAmplitudeInRange) {
  SetGui(kFloatWindow);
  // Each case edits one value and also checks that the other keeps its start value, 500 or 4. The
  // period is a whole number of at least 1, so "2.5" is cut to 2 and "-30" becomes 1. The
  // amplitude has a lower limit of 0 and keeps its fraction in the data: "6.4" is stored as 6.4
  // though the edit then shows "6".
  struct Case {
    const wchar_t* edit;
    const wchar_t* text;
    int period;
    float amplitude;
    const wchar_t* shown;
  } cases[] = {
      {L"float_period_edit", L"0", 1, 4.0f, L"1"},
      {L"float_period_edit", L"2.5", 2, 4.0f, L"2"},
      {L"float_period_edit", L"-30", 1, 4.0f, L"1"},
      {L"float_period_edit", L"750", 750, 4.0f, L"750"},
      {L"float_amplitude_edit", L"-5", 500, 0.0f, L"0"},
      {L"float_amplitude_edit", L"6.4", 500, 6.4f, L"6"},
  };
  for (const Case& c : cases) {
    // Fresh data and a fresh window for each case, so no result depends on the case before.
    auto data = FloatData();
    CWindowPtrT window = data->CreateEditWindow();
    Type(window, c.edit, c.text);
    EXPECT_EQ(data->GetPeriod(), c.period) << c.text;
    EXPECT_FLOAT_EQ(data->GetAmplitude(), c.amplitude) << c.text;
    // The edit is refilled after the text is accepted, so it shows the limited value and not what
    // was typed.
    EXPECT_EQ(Shown(window, c.edit), c.shown) << c.text;
  }
  auto data = FloatData();
  CWindowPtrT window = data->CreateEditWindow();
  auto* box = dynamic_cast<wz::gui::CCheckboxWidget*>(window->GetWidget(L"float_clockwise_checkbox"));
  // The check box stores its state at once, with no change of focus and no OK.
  box->Check(true, true);
  EXPECT_TRUE(data->GetClockwise());
  box->Check(false, true);
  EXPECT_FALSE(data->GetClockwise());
}

TEST_F(EffectDataWindowTest, LightWindowClampsChannelsAndKeepsTheRadiiOrdered) {
  SetGui(kLightWindow);
  {
    auto data = LightData();
    CWindowPtrT window = data->CreateEditWindow();
    // 300 is limited to 255, and both the edit and the slider follow the stored value: 255 / 255
    // puts the slider at 1.
    Type(window, L"red_edit", L"300");
    EXPECT_EQ(data->GetColor().r, 255);
    EXPECT_EQ(Shown(window, L"red_edit"), L"255");
    EXPECT_FLOAT_EQ(dynamic_cast<wz::gui::CSliderWidget*>(window->GetWidget(L"red_slider"))->GetValue(), 1.0f);
    Type(window, L"alpha_edit", L"-4");
    EXPECT_EQ(data->GetColor().a, 0);
    // The other direction, from slider to data to edit. 0.5 * 255 is 127.5, and the fraction is
    // dropped, giving 127.
    dynamic_cast<wz::gui::CSliderWidget*>(window->GetWidget(L"red_slider"))->SetValue(0.5f, true);
    EXPECT_EQ(data->GetColor().r, 127);
    EXPECT_EQ(Shown(window, L"red_edit"), L"127");
    dynamic_cast<wz::gui::CSliderWidget*>(window->GetWidget(L"blue_slider"))->SetValue(1.0f, true);
    EXPECT_EQ(data->GetColor().b, 255);
  }
  // The radii must satisfy 0 <= small <= big. The edited radius gives way and the other stays:
  // with 20 and 40, typing 10 as the big one stores 20, and typing 50 as the small one stores 40.
  struct Case {
    const char* name;
    float small, big;
    const wchar_t* edit;
    const wchar_t* text;
    float wantSmall, wantBig;
  } cases[] = {
      {"big below small", 20, 40, L"big_radius", L"10", 20, 20},
      {"small above big", 20, 40, L"small_radius", L"50", 40, 40},
      {"small below 0", 20, 40, L"small_radius", L"-3", 0, 40},
      {"small within", 20, 40, L"small_radius", L"12.5", 12.5f, 40},
      {"big above", 20, 40, L"big_radius", L"90", 20, 90},
  };
  for (const Case& c : cases) {
    auto data = LightData();
    data->SetSmallRadius(c.small);
    data->SetBigRadius(c.big);
    CWindowPtrT window = data->CreateEditWindow();
    Type(window, c.edit, c.text);
    EXPECT_FLOAT_EQ(data->GetSmallRadius(), c.wantSmall) << c.name;
    EXPECT_FLOAT_EQ(data->GetBigRadius(), c.wantBig) << c.name;
  }
}

TEST_F(EffectDataWindowTest, EnterAcceptsTheFocusedEditExceptTheRadii) {
  // Multi-line edits keep the focus on Enter, so only the window's own Enter step can accept.
  std::string light = kLightWindow;
  for (const char* id : {"big_radius", "red_edit"}) {
    // The closing quote is part of the search text, so only the whole id matches. If an id were
    // not found, replace would throw, so a renamed widget cannot pass unnoticed.
    const std::string from = std::string("id=\"") + id + "\"";
    light.replace(light.find(from), from.size(), from + " multiline=\"true\"");
  }
  SetGui(std::string(kFloatWindow) + light + kPhasingWindow);
  auto data = LightData();
  CWindowPtrT window = data->CreateEditWindow();
  CEditWidget* big = Edit(window, L"big_radius");
  window->SetChildFocused(big);
  big->SetText(L"75");
  // 13 is the Enter key.
  window->OnKeyDown(13, 0, 0, false);
  // Had the edit lost the focus here, that alone would have stored 75, and the next check would
  // say nothing about Enter.
  EXPECT_TRUE(big->IsFocused());
  EXPECT_FLOAT_EQ(data->GetBigRadius(), 40.0f);
  CEditWidget* red = Edit(window, L"red_edit");
  // Moving the focus to another edit accepts the radius just as clearing the focus does, so the 75
  // that Enter left alone is stored now.
  window->SetChildFocused(red);
  EXPECT_FLOAT_EQ(data->GetBigRadius(), 75.0f);
  red->SetText(L"99");
  window->OnKeyDown(13, 0, 0, false);
  EXPECT_TRUE(red->IsFocused());
  EXPECT_EQ(data->GetColor().r, 99);
  // Other keys accept nothing.
  red->SetText(L"98");
  // 65 is the A key. The edit still holds "98" while the data keep 99.
  window->OnKeyDown(65, 0, 0, false);
  EXPECT_EQ(data->GetColor().r, 99);

  // A single-line edit gives up the focus on Enter, and so is accepted whatever it holds.
  auto plain = LightData();
  // Puts the unchanged layout back, so the windows made from here on have single-line edits.
  SetGui(std::string(kFloatWindow) + kLightWindow + kPhasingWindow);
  CWindowPtrT plainWindow = plain->CreateEditWindow();
  CEditWidget* small = Edit(plainWindow, L"small_radius");
  plainWindow->SetChildFocused(small);
  small->SetText(L"30");
  // The radius is stored through the loss of focus, not through the window's Enter step, which
  // passes over the radii. 30 lies between 0 and the big radius of 40, so it is stored as typed.
  plainWindow->OnKeyDown(13, 0, 0, false);
  EXPECT_FALSE(small->IsFocused());
  EXPECT_FLOAT_EQ(plain->GetSmallRadius(), 30.0f);

  auto f = FloatData();
  CWindowPtrT fw = f->CreateEditWindow();
  CEditWidget* period = Edit(fw, L"float_period_edit");
  fw->SetChildFocused(period);
  period->SetText(L"321");
  // This edit is single-line, so either the loss of focus or the window's Enter step may store the
  // value; the test checks only that it arrives.
  fw->OnKeyDown(13, 0, 0, false);
  EXPECT_EQ(f->GetPeriod(), 321);

  auto p = PhasingData();
  CWindowPtrT pw = p->CreateEditWindow();
  CEditWidget* alpha = Edit(pw, L"phasing_alpha_edit");
  pw->SetChildFocused(alpha);
  alpha->SetText(L"77");
  pw->OnKeyDown(13, 0, 0, false);
  EXPECT_EQ(p->GetAlpha(), 77);
}

TEST_F(EffectDataWindowTest, PhasingWindowStoresValuesAsTyped) {
  SetGui(kPhasingWindow);
  auto data = PhasingData();
  CWindowPtrT window = data->CreateEditWindow();
  // No limits apply here, in contrast to the light window: an alpha above 255, a negative period
  // and a change time longer than the period are all stored unchanged.
  Type(window, L"phasing_alpha_edit", L"300");
  Type(window, L"phasing_period_edit", L"-50");
  Type(window, L"phasing_alpha_change_time_edit", L"5000");
  Type(window, L"phasing_time_offset_edit", L"12.25");
  EXPECT_EQ(data->GetAlpha(), 300);
  EXPECT_FLOAT_EQ(data->GetPeriod(), -50.0f);
  EXPECT_FLOAT_EQ(data->GetAlphaChangeTime(), 5000.0f);
  EXPECT_FLOAT_EQ(data->GetTimeOffset(), 12.25f);
  EXPECT_EQ(Shown(window, L"phasing_alpha_edit"), L"300");
}

TEST_F(EffectDataWindowTest, OkAcceptsTheFocusedEditAndCancelRestoresEverything) {
  SetGui(std::string(kFloatWindow) + kLightWindow + kPhasingWindow);
  {
    auto data = LightData();
    CWindowPtrT held = data->CreateEditWindow();
    auto* window = dynamic_cast<CLightEffectChangeWindow*>(held.get());
    CEditWidget* green = Edit(held, L"green_edit");
    // The focus stays on the edit, so its text is still pending when OK is called, and OK has to
    // accept it first.
    window->SetChildFocused(green);
    green->SetText(L"66");
    window->OnOk();
    EXPECT_EQ(data->GetColor().g, 66);
    // The modal result tells the caller how the window ended: 1 after OK, 0 after Cancel.
    EXPECT_EQ(window->GetModalResult(), 1);
  }
  {
    auto data = LightData();
    CWindowPtrT held = data->CreateEditWindow();
    auto* window = dynamic_cast<CLightEffectChangeWindow*>(held.get());
    Type(held, L"red_edit", L"1");
    Type(held, L"big_radius", L"90");
    Type(held, L"small_radius", L"5");
    dynamic_cast<wz::gui::CSliderWidget*>(held->GetWidget(L"alpha_slider"))->SetValue(1.0f, true);
    // Proves that the edits really changed the data; without it, the check after Cancel would also
    // pass if nothing had been stored at all.
    ASSERT_FALSE(data->IsEqual(LightData()));
    // Accepted input goes straight into the data, so Cancel has to write back the values from when
    // the window was made.
    window->OnCancel();
    EXPECT_TRUE(data->IsEqual(LightData()));
    EXPECT_EQ(window->GetModalResult(), 0);
  }
  {
    auto data = FloatData();
    CWindowPtrT held = data->CreateEditWindow();
    Type(held, L"float_period_edit", L"9");
    Type(held, L"float_amplitude_edit", L"9");
    dynamic_cast<wz::gui::CCheckboxWidget*>(held->GetWidget(L"float_clockwise_checkbox"))->Check(true, true);
    dynamic_cast<CFloatChangeWindow*>(held.get())->OnCancel();
    EXPECT_TRUE(data->IsEqual(FloatData()));
  }
  {
    auto data = PhasingData();
    CWindowPtrT held = data->CreateEditWindow();
    // 3 differs from all four start values (5, 1000, 60 and 200), so a value that Cancel forgot
    // would show up in the comparison.
    for (const wchar_t* id : {L"phasing_time_offset_edit", L"phasing_period_edit", L"phasing_alpha_edit",
                              L"phasing_alpha_change_time_edit"})
      Type(held, id, L"3");
    dynamic_cast<CPhasingChangeWindow*>(held.get())->OnCancel();
    EXPECT_TRUE(data->IsEqual(PhasingData()));
  }
}

TEST_F(EffectDataWindowTest, WidgetsAreTheWindowsOwnChildrenAndMissingOnesAreLoggedOnce) {
  // Must exist before the window is made, because the missing widgets are logged during creation.
  wz::test::LogCapture log;
  // The period edit nested in another widget, the check box absent.
  SetGui(
      "<window id=\"float_change_window\">"
      "<button_widget id=\"float_ok_button\"/><button_widget id=\"float_cancel_button\"/>"
      "<image_widget id=\"frame\"><edit_widget id=\"float_period_edit\"/></image_widget>"
      "<edit_widget id=\"float_amplitude_edit\"/>"
      "</window>");
  auto data = FloatData();
  CWindowPtrT window = data->CreateEditWindow();
  ASSERT_TRUE(window);
  // Counts the lines instead of asking whether one exists, so that a lookup logged twice also
  // fails the test.
  int clockwiseLines = 0, periodLines = 0;
  for (const wz::test::CapturedRecord& r : log.Records()) {
    if (r.text == L"Cannot found widget with id=\"float_clockwise_checkbox\"" && r.channel == L"lua" && r.level == 30)
      ++clockwiseLines;
    if (r.text == L"Cannot found widget with id=\"float_period_edit\"") ++periodLines;
  }
  EXPECT_EQ(clockwiseLines, 1);
  EXPECT_EQ(periodLines, 1);
  // The nested edit is not the window's: not filled, not accepted.
  CEditWidget* nested = dynamic_cast<CEditWidget*>(window->GetWidget(L"float_period_edit", true));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->GetText(), L"");
  // The same steps as in Type, which cannot be used here because its lookup stops at the direct
  // children.
  window->SetChildFocused(nested);
  nested->SetText(L"5");
  window->SetChildFocused(nullptr);
  EXPECT_EQ(data->GetPeriod(), 500);
  // The rest works on.
  Type(window, L"float_amplitude_edit", L"7");
  EXPECT_FLOAT_EQ(data->GetAmplitude(), 7.0f);
  // Cancel has to work without the check box and the period edit, and still restore the amplitude
  // from 7 to 4.
  dynamic_cast<CFloatChangeWindow*>(window.get())->OnCancel();
  EXPECT_FLOAT_EQ(data->GetAmplitude(), 4.0f);
  // Counted again after typing and Cancel: the total is still two, so later use of the window logs
  // no further missing widgets.
  int after = 0;
  for (const wz::test::CapturedRecord& r : log.Records())
    if (r.text.find(L"Cannot found widget") != std::wstring::npos) ++after;
  EXPECT_EQ(after, 2);
}

TEST_F(EffectDataWindowTest, AMissingWindowElementGivesAnEmptyWindow) {
  wz::test::LogCapture log;
  // The groups exist but hold no window element, so there is no layout to load. The data must
  // still return a window object, not null.
  SetGui("");
  auto data = LightData();
  CWindowPtrT window = data->CreateEditWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->GetWidget(L"ok", true), nullptr);
  for (const wchar_t* id : {L"ok", L"cancel", L"big_radius", L"small_radius", L"alpha_edit", L"red_edit",
                            L"green_edit", L"blue_edit", L"alpha_slider", L"red_slider", L"green_slider",
                            L"blue_slider"})
    EXPECT_TRUE(log.Contains(L"lua", 30, std::wstring(L"Cannot found widget with id=\"") + id + L"\"")) << id;
  // Enter and OK both run with every widget missing; they must get through without one and leave
  // the data unchanged.
  window->OnKeyDown(13, 0, 0, false);
  dynamic_cast<CLightEffectChangeWindow*>(window.get())->OnOk();
  EXPECT_TRUE(data->IsEqual(LightData()));
  EXPECT_TRUE(FloatData()->CreateEditWindow());
  EXPECT_TRUE(PhasingData()->CreateEditWindow());
}

TEST_F(EffectDataWindowTest, TheGameFoldersLayoutsHoldEveryWidget) {
  wz::test::LogCapture log;
  wz::core::CSettings& settings = rig.GetSettings();
  // Loads the real property files instead of calling SetGui, so an id renamed in them is caught
  // here.
  for (const char* file : {"gui.xml", "guitemplates.xml"})
    ASSERT_TRUE(settings.LoadXml(wz::misc::AnsiToWide(std::string(WZ_DATA_DIR) + "/properties/" + file))) << file;
  const CWindowPtrT windows[] = {FloatData()->CreateEditWindow(), LightData()->CreateEditWindow(),
                                 PhasingData()->CreateEditWindow()};
  const wchar_t* const ids[] = {L"float_change_window", L"light_effect_change_window", L"phasing_change_window"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(windows[i]->GetId(), ids[i]);
    // The layouts written in this test file give no size, so this checks something only the real
    // ones supply.
    EXPECT_GT(windows[i]->GetSize().X, 0.0f) << ids[i];
  }
  // Comes after all three windows are made, so one check covers the lookups of each.
  EXPECT_FALSE(log.ContainsText(L"Cannot found widget"));
  EXPECT_EQ(Shown(windows[1], L"big_radius"), L"40.00");
}

// Every value the three kinds keep, all finite.
bool AllFinite(const CFloatEffectData& f, const CLightEffectData& l, const CPhasingEffectData& p) {
  // The float period is a whole number, so its lower limit is checked instead of finiteness. The
  // phasing alpha is not checked, as its window stores any number as typed, 300 included.
  return std::isfinite(f.GetAmplitude()) && f.GetPeriod() >= 1 && std::isfinite(l.GetBigRadius()) &&
         std::isfinite(l.GetSmallRadius()) && std::isfinite(p.GetPeriod()) && std::isfinite(p.GetTimeOffset()) &&
         std::isfinite(p.GetAlphaChangeTime()) && l.GetColor().r >= 0 && l.GetColor().r <= 255 &&
         l.GetColor().a >= 0 && l.GetColor().a <= 255 && l.GetColor().g >= 0 && l.GetColor().g <= 255 &&
         l.GetColor().b >= 0 && l.GetColor().b <= 255;
}

TEST_F(EffectDataWindowTest, TextThatIsNoNumberOrDoesNotFitNeverStoresANonFiniteValue) {
  SetGui(std::string(kFloatWindow) + kLightWindow + kPhasingWindow);
  auto f = FloatData();
  auto l = LightData();
  auto p = PhasingData();
  const CWindowPtrT windows[] = {f->CreateEditWindow(), l->CreateEditWindow(), p->CreateEditWindow()};
  // Each edit is paired with a pointer to its window in the array above, because the focus and the
  // keys go through the window.
  std::vector<std::pair<const CWindowPtrT*, CEditWidget*>> edits;
  for (const CWindowPtrT& w : windows)
    for (const wz::gui::CWidgetPtrT& child : w->GetWidgets())
      if (auto* edit = dynamic_cast<CEditWidget*>(child.get())) edits.emplace_back(&w, edit);
  // Two, six and four edits. Without this count, a layout that failed to load would leave the
  // loops below with nothing to test.
  ASSERT_EQ(edits.size(), 12u);

  // Besides words and fragments, the list holds numbers that do not fit: 1e39 and 3.5e38 exceed
  // the largest float, about 3.4e38, 1e-60 is too small for one, and the twenty-digit numbers
  // overflow a 64-bit integer.
  const std::vector<std::wstring> fixed = {L"nan", L"-nan", L"NAN", L"inf", L"-inf", L"infinity", L"1e39",
                                           L"-1e39", L"3.5e38", L"99999999999999999999", L"-99999999999999999999",
                                           L"1e-60", L"abc", L"", L"-", L".", L"e5", L"0x10", L"\u00e9\u00e9"};
  // The fixed seed and the plain remainders below give the same texts on every platform, so a
  // failure can be repeated; the standard distributions would not promise that.
  std::mt19937 random(57);
  // The letters suffice to build "nan", "inf", "infinity", exponents and hex prefixes by chance.
  const std::wstring alphabet = L"0123456789.-+eEnaifty x";
  std::vector<std::wstring> texts = fixed;
  for (int i = 0; i < 400; ++i) {
    std::wstring text;
    // Lengths run from 0 to 23, so empty texts occur here too.
    const int length = static_cast<int>(random() % 24);
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  // The data are not reset between texts, so each input meets whatever values the earlier ones
  // left, such as radii that already limit each other.
  for (const std::wstring& text : texts) {
    for (const auto& [window, edit] : edits) {
      (*window)->SetChildFocused(edit);
      edit->SetText(text);
      // About half the inputs get Enter before the focus goes, so both ways of accepting are
      // tried, also one after the other on the same text.
      if (random() % 2) (*window)->OnKeyDown(13, 0, 0, false);
      (*window)->SetChildFocused(nullptr);
      // Stops at the first bad value, while the text and the edit that caused it are still known.
      ASSERT_TRUE(AllFinite(*f, *l, *p)) << "text \"" << std::string(text.begin(), text.end()) << "\" in "
                                         << std::string(edit->GetId().begin(), edit->GetId().end());
    }
  }
  // A refused number leaves the edit showing the value the data hold.
  Type(windows[0], L"float_amplitude_edit", L"12");
  // 12 was stored just before, so the edit must fall back to that value and not to the 4 the data
  // started with.
  Type(windows[0], L"float_amplitude_edit", L"nan");
  EXPECT_FLOAT_EQ(f->GetAmplitude(), 12.0f);
  EXPECT_EQ(Shown(windows[0], L"float_amplitude_edit"), L"12");
}

}  // namespace
}  // namespace q5::test
