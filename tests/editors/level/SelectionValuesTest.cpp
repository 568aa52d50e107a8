// The object dialogs' selection value helpers: the number texts (general form with 7 significant
// digits, strict whole-number reading), the common value of a selection with exact equality, the
// writes through edits and sliders with what the field shows after, the common path, the angle
// conversion with the dialogs' pi, the black-hole variants and where a new brick joins the tree.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "editors/level/objects/SelectionValues.h"
#include "editors/level/objects/SpecialObjectControl.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/CheckboxWidget.h"
#include "tests/editors/level/ObjectsDialogRig.h"

namespace {

using q5::le::CControl;
using q5::le::CControlPtrT;

const char kForm[] =
    "<?xml version=\"1.0\"?>\n<window id=\"form\"><edit_widget id=\"edit\"/><slider_widget id=\"slider\"/>"
    "<combobox_widget id=\"combo\" combobox_template=\"combo\"/></window>";

float X(const CControl& c) { return c.GetPosition().X; }
// The getters and setters here are passed to the helpers as functions, so one pair per field is
// enough to read, write and show it. An int getter makes the field one of whole numbers.
int Alpha(const CControl& c) { return c.GetColor().a; }
void SetX(CControl& c, float v) { c.SetPosition(v, c.GetPosition().Y); }
void SetAlpha(CControl& c, int v) {
  // MakeColor takes alpha first while the Color constructor takes it last, so the order here
  // matters. Red, green and blue come from the control itself, which keeps them different across a
  // selection.
  const wz::graphics::Color k = c.GetColor();
  c.SetColor(q5::le::MakeColor(v, k.r, k.g, k.b));
}

class SelectionValuesTest : public wz::test::ObjectsDialogRig {
 protected:
  void SetUp() override {
    ObjectsDialogRig::SetUp();
    // The form is built from XML like a real dialog, so the widgets are looked up by id and come
    // ready for use. A missing or wrongly typed one gives nullptr, and the assertion then stops
    // the test before its body runs.
    wz::core::CSettings element;
    ASSERT_TRUE(element.LoadXmlString(kForm));
    form.reset(new wz::gui::CWindow());
    form->Load(element.GetFirstChild(), wz::core::GetGuiTemplates());
    edit = dynamic_cast<wz::gui::CEditWidget*>(form->GetWidget(L"edit"));
    slider = dynamic_cast<wz::gui::CSliderWidget*>(form->GetWidget(L"slider"));
    combo = dynamic_cast<wz::gui::CComboBoxWidget*>(form->GetWidget(L"combo"));
    ASSERT_TRUE(edit && slider && combo);
  }
  void TearDown() override {
    // The selection holds plain pointers, so it is emptied before the controls it points to are
    // released. The form goes before the base tears down what it set up.
    selection.clear();
    controls.clear();
    form.reset();
    ObjectsDialogRig::TearDown();
  }
  // Controls at these x (y = 10 * index), all opaque white.
  void Controls(const std::vector<float>& xs) {
    controls.clear();
    selection.clear();
    for (std::size_t i = 0; i < xs.size(); ++i) {
      controls.emplace_back(new CControl(nullptr));
      controls.back()->SetPosition(xs[i], 10.0f * static_cast<float>(i));
      // The address is that of the control and not of the vector's element, so the selection stays
      // valid while controls grows.
      selection.push_back(controls.back().get());
    }
  }
  q5::CPathEditorPtrT Path(const wchar_t* name, Vec from, Vec to) { return StraightPath({from, to}, name); }

  wz::gui::CWindowPtrT form;
  // These three belong to the form and are plain pointers into it: they are good from SetUp until
  // the form is released.
  wz::gui::CEditWidget* edit = nullptr;
  wz::gui::CSliderWidget* slider = nullptr;
  wz::gui::CComboBoxWidget* combo = nullptr;
  std::vector<CControlPtrT> controls;
  std::vector<CControl*> selection;
};

// Seven digits are the limit in both directions: 1234.5678 is rounded to 1234.568, 1234567 still
// fits as it is, and 12345678 has one digit too many and changes to the exponent form.
TEST(NumberText, FloatsInGeneralFormWithSevenSignificantDigitsAndIntsInDecimal) {
  struct Case {
    float value;
    const wchar_t* text;
  } const cases[] = {
      {1.0f / 3.0f, L"0.3333333"}, {1234.5678f, L"1234.568"}, {0.1f, L"0.1"},    {12.5f, L"12.5"},
      {100.0f, L"100"},            {-2.25f, L"-2.25"},        {1e20f, L"1e+20"}, {1.5e-7f, L"1.5e-07"},
      {1234567.0f, L"1234567"},    {12345678.0f, L"1.234568e+07"},
  };
  for (const Case& c : cases) EXPECT_EQ(q5::le::NumberToText(c.value), c.text) << c.value;
  EXPECT_EQ(q5::le::NumberToText(-5), L"-5");
  EXPECT_EQ(q5::le::NumberToText(255), L"255");
}

TEST(NumberText, OnlyAWholeNumberReads) {
  struct Case {
    const wchar_t* text;
    bool reads;
    float value;
  } const floats[] = {
      {L"12.5", true, 12.5f}, {L"1e2", true, 100.0f}, {L"-3", true, -3.0f},  {L"+4", true, 4.0f},
      {L".5", true, 0.5f},    {L"2E-1", true, 0.2f},  {L"12,5", false, 0},   {L" 12", false, 0},
      {L"12 ", false, 0},     {L"", false, 0},        {L"abc", false, 0},    {L"12a", false, 0},
      {L"inf", false, 0},     {L"nan", false, 0},     {L"1e99", false, 0},   {L"--1", false, 0},
      {L"+-1", false, 0},     {L"0x10", false, 0},    {L"+", false, 0},      {L"1e", false, 0},
      {L"\u0661", false, 0},  {L"1.2.3", false, 0},
  };
  for (const auto& c : floats) {
    // The start value is one that no case reads, so a refused text can be seen to leave the target
    // untouched. A caller may therefore keep its old value when the reading fails.
    float value = -99.0f;
    EXPECT_EQ(q5::le::TextToNumber(c.text, value), c.reads) << wz::misc::WideToAnsi(c.text);
    EXPECT_EQ(value, c.reads ? c.value : -99.0f) << wz::misc::WideToAnsi(c.text);
  }
  struct IntCase {
    const wchar_t* text;
    bool reads;
    // Whole numbers are read more strictly than floats: a fraction or exponent is refused even
    // where the value would be whole, as with 1e2, and so is a number too large for an int.
    int value;
  } const ints[] = {
      {L"300", true, 300}, {L"-5", true, -5},     {L"+7", true, 7},        {L"12.5", false, 0},
      {L"1e2", false, 0},  {L" 1", false, 0},     {L"", false, 0},         {L"99999999999", false, 0},
      {L"1 ", false, 0},   {L"12,0", false, 0},
  };
  for (const auto& c : ints) {
    int value = -99;
    EXPECT_EQ(q5::le::TextToNumber(c.text, value), c.reads) << wz::misc::WideToAnsi(c.text);
    EXPECT_EQ(value, c.reads ? c.value : -99) << wz::misc::WideToAnsi(c.text);
  }
}

// Random texts over digits, signs, points, exponents, blanks, commas and letters, read by the
// strict reader and by a plain second reading (a whole-text pattern, then strtof or strtol).
TEST(NumberText, RandomTextsReadAsAPlainWholeNumberReadingReadsThem) {
  // The whole text has to match, which keeps out what strtof alone would accept: leading spaces,
  // "inf", hexadecimal numbers and trailing letters. "5." and ".5" pass, a lone point does not.
  const std::regex floatPattern("[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?");
  const std::regex intPattern("[+-]?[0-9]+");
  const char alphabet[] = "0123456789+-.eE ,xn";
  // The fixed seed produces the same texts on each run, so a failure comes back.
  std::mt19937 random(121);
  int readFloats = 0, readInts = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 7);
    for (int i = 0; i < length; ++i) {
      // Digits most of the time, so that numbers come up often.
      const bool digit = random() % 3 != 0;
      // The terminating zero is left out of the choice. Digits also stand in the alphabet, so
      // about five characters in six are digits.
      text.push_back(digit ? static_cast<char>('0' + random() % 10) : alphabet[random() % (sizeof alphabet - 1)]);
    }
    const std::wstring wide(text.begin(), text.end());

    float value = 0.0f;
    const bool reads = q5::le::TextToNumber(wide, value);
    bool expected = std::regex_match(text, floatPattern);
    float expectedValue = 0.0f;
    if (expected) {
      // strtof sets errno on a range error but does not clear it on success, so a value left from
      // an earlier round would be taken for this one.
      errno = 0;
      expectedValue = std::strtof(text.c_str(), nullptr);
      // A subnormal result reads (strtof flags it); one that overflows or underflows to 0 does not.
      expected = std::isfinite(expectedValue) && (errno == 0 || expectedValue != 0.0f);
    }
    ASSERT_EQ(reads, expected) << text;
    if (reads) {
      EXPECT_EQ(value, expectedValue) << text;
      ++readFloats;
    }

    int whole = 0;
    const bool readsInt = q5::le::TextToNumber(wide, whole);
    bool expectedInt = std::regex_match(text, intPattern);
    long expectedWhole = 0;
    if (expectedInt) {
      errno = 0;
      expectedWhole = std::strtol(text.c_str(), nullptr, 10);
      // long is wider than int on some platforms, so a number that strtol accepts can still be too
      // large; the int limits are checked apart from errno.
      expectedInt = errno == 0 && expectedWhole >= INT_MIN && expectedWhole <= INT_MAX;
    }
    ASSERT_EQ(readsInt, expectedInt) << text;
    if (readsInt) {
      EXPECT_EQ(whole, expectedWhole) << text;
      ++readInts;
    }
  }
  // Guards the comparison itself: if nearly all texts were refused, both readings would agree
  // without showing anything about numbers.
  EXPECT_GT(readFloats, 1000);
  EXPECT_GT(readInts, 1000);
}

TEST(NumberText, AnglesConvertWithTheDialogsPi) {
  // The second argument picks the direction: false turns degrees into radians, true the reverse.
  // 1.57075 is 90 * 3.1415 / 180, so the pi in use is 3.1415; the more exact M_PI therefore comes
  // back as 180.0053 degrees and not 180.
  const float stored = q5::le::ConvertAngle(90.0f, false);
  EXPECT_EQ(q5::le::NumberToText(stored), L"1.57075");
  EXPECT_EQ(q5::le::NumberToText(q5::le::ConvertAngle(stored, true)), L"90");
  EXPECT_EQ(q5::le::NumberToText(q5::le::ConvertAngle(static_cast<float>(M_PI), true)), L"180.0053");
  // The channels are stored as given, with no clamping to 0..255. Alpha is the first argument.
  const wz::graphics::Color c = q5::le::MakeColor(300, -5, 2, 3);
  EXPECT_EQ(c.a, 300);
  EXPECT_EQ(c.r, -5);
  EXPECT_EQ(c.g, 2);
  EXPECT_EQ(c.b, 3);
}

TEST_F(SelectionValuesTest, TheCommonValueComparesExactlyAndAnEmptySelectionDiffers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 1 and 1.0000001 are neighbouring floats that both print as "1" with seven digits, so comparing
  // texts would call them equal. NaN is unequal even to itself and thus always differs, while +0
  // and -0 are equal and show the first control's text.
  struct Case {
    const char* name;
    std::vector<float> xs;
    const wchar_t* text;
  } const cases[] = {
      {"1 and 1.0000001", {1.0f, 1.0000001f}, L"differs"},
      {"1 and 1", {1.0f, 1.0f}, L"1"},
      {"+0 and -0", {0.0f, -0.0f}, L"0"},
      {"NaN twice", {nan, nan}, L"differs"},
      {"a NaN after equal values", {2.0f, 2.0f, nan}, L"differs"},
      {"one control", {7.25f}, L"7.25"},
      {"none", {}, L"differs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Controls(c.xs);
    EXPECT_EQ(q5::le::GetCommonValueText(selection, X, L"differs"), c.text);
  }
  Controls({1.0f, 2.0f});
  // Changes red alone, so alpha still has the common value 255 while red gives the differs text.
  selection[1]->SetColor(wz::graphics::Color(10, 255, 255, 255));
  EXPECT_EQ(q5::le::GetCommonValue(selection, Alpha, -1.0f), 255.0f);
  EXPECT_EQ(q5::le::GetCommonValueText(selection, [](const CControl& k) { return k.GetColor().r; }, L""), L"");
  selection[1]->SetSnap(true);
  // The differs value is -1 and not false, so a mixed selection can be told from one where no
  // control snaps. A check box with three states needs that difference.
  EXPECT_EQ(q5::le::GetCommonValue(selection, [](const CControl& k) { return k.IsSnap(); }, -1), -1);
  selection[0]->SetSnap(true);
  EXPECT_EQ(q5::le::GetCommonValue(selection, [](const CControl& k) { return k.IsSnap(); }, -1), 1);
  selection.clear();
  EXPECT_EQ(q5::le::GetCommonValue(selection, Alpha, 0.0f), 0.0f);
}

TEST_F(SelectionValuesTest, AnEditWritesOnlyAWholeNumberAndThenShowsTheCommonValue) {
  // The field ends up with the value read back from the controls and not with the typed text:
  // "1e2" becomes "100", and a refused text gives way to the old common value. For "12 " the
  // controls hold 4 and 5, so the field is emptied.
  struct Case {
    const char* name;
    std::vector<float> xs;
    const wchar_t* typed;
    std::vector<float> after;
    const wchar_t* shown;
  } const cases[] = {
      {"typed", {1, 2, 3}, L"50", {50, 50, 50}, L"50"},
      {"exponent", {1, 2}, L"1e2", {100, 100}, L"100"},
      {"comma", {4, 4}, L"12,5", {4, 4}, L"4"},
      {"space before", {4, 4}, L" 12", {4, 4}, L"4"},
      {"space after", {4, 5}, L"12 ", {4, 5}, L""},
      {"empty", {4, 4}, L"", {4, 4}, L"4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Controls(c.xs);
    edit->SetText(c.typed);
    q5::le::ApplyEditValue<float>(*edit, selection, SetX, X);
    for (std::size_t i = 0; i < selection.size(); ++i) {
      EXPECT_EQ(selection[i]->GetPosition().X, c.after[i]);
      EXPECT_EQ(selection[i]->GetPosition().Y, 10.0f * static_cast<float>(i)) << "each keeps its own y";
    }
    EXPECT_EQ(edit->GetText(), c.shown);
  }

  // An int field refuses a fraction and takes any whole number unchecked.
  Controls({0, 0});
  edit->SetText(L"12.5");
  // The number type is given explicitly and decides which texts are accepted: the same "12.5"
  // would be written to a float field. Here it is refused and the field returns to the alpha of
  // 255.
  q5::le::ApplyEditValue<int>(*edit, selection, SetAlpha, Alpha);
  EXPECT_EQ(edit->GetText(), L"255");
  edit->SetText(L"300");
  q5::le::ApplyEditValue<int>(*edit, selection, SetAlpha, Alpha);
  EXPECT_EQ(selection[1]->GetColor().a, 300);
  EXPECT_EQ(edit->GetText(), L"300");

  // A setter that throws at the second control ends the write there.
  Controls({1, 1, 1});
  edit->SetText(L"9");
  int calls = 0;
  // The exception stays inside the helper, and what was written before it is not taken back. The
  // controls now hold 9, 1 and 1, so the field, refreshed even after the failure, finds no common
  // value and is empty.
  q5::le::ApplyEditValue<float>(
      *edit, selection,
      [&calls](CControl& k, float v) {
        if (++calls == 2) throw std::runtime_error("refused");
        SetX(k, v);
      },
      X);
  EXPECT_EQ(selection[0]->GetPosition().X, 9.0f);
  EXPECT_EQ(selection[1]->GetPosition().X, 1.0f);
  EXPECT_EQ(selection[2]->GetPosition().X, 1.0f);
  EXPECT_EQ(edit->GetText(), L"");

  // Nothing selected: nothing written, the field emptied.
  selection.clear();
  edit->SetText(L"5");
  q5::le::ApplyEditValue<float>(*edit, selection, SetX, X);
  EXPECT_EQ(edit->GetText(), L"");
}

TEST_F(SelectionValuesTest, ASliderWritesTheTruncatedChannelAndJumpsToIt) {
  Controls({0, 0});
  // Gives the first control channels of its own, so that a write which copied a whole colour
  // across the selection would be noticed.
  selection[0]->SetColor(wz::graphics::Color(1, 2, 3, 10));
  slider->SetValue(0.5f, false);
  q5::le::ApplySliderValue(*slider, 255.0f, selection, SetAlpha, Alpha);
  for (CControl* c : selection) EXPECT_EQ(c->GetColor().a, 127);
  EXPECT_EQ(selection[0]->GetColor().r, 1) << "the other channels stay each control's own";
  EXPECT_EQ(selection[1]->GetColor().r, 255);
  // 0.5 * 255 is 127.5, cut to 127. The slider is then set from the stored value, 127 / 255 or
  // about 0.498, so its position agrees with what the controls hold.
  EXPECT_EQ(slider->GetValue(), 127.0f / 255.0f);
  EXPECT_EQ(q5::le::GetCommonValueText(selection, Alpha, L""), L"127");
  // The top of the range must reach the full 255 and leave the slider at exactly 1, with nothing
  // lost to the truncation.
  slider->SetValue(1.0f, false);
  q5::le::ApplySliderValue(*slider, 255.0f, selection, SetAlpha, Alpha);
  EXPECT_EQ(selection[0]->GetColor().a, 255);
  EXPECT_EQ(slider->GetValue(), 1.0f);
}

TEST_F(SelectionValuesTest, TheCommonPathIsOneObjectForAllOrTheFirstLineForASingleUnboundControl) {
  q5::CPathEditorPtrT a = Path(L"a", Vec(0, 0), Vec(100, 0));
  q5::CPathEditorPtrT b = Path(L"b", Vec(0, 50), Vec(100, 50));
  // Another object under the same name, not in the list.
  q5::CPathEditorPtrT stray = Path(L"a", Vec(0, 20), Vec(100, 20));
  // The list holds names alone, so a path is found there by its name; whether controls share a
  // path is decided by the object, as the stray path shows.
  for (const wchar_t* line : {L"a", L"b"}) combo->AddLine(line);
  struct Case {
    const char* name;
    std::vector<q5::CPathEditorPtrT> bound;
    int line;
  } const cases[] = {
      {"both on b", {b, b}, 1},
      {"one on a", {a}, 0},
      {"different paths", {a, b}, -1},
      {"one unbound", {a, nullptr}, -1},
      {"single unbound", {nullptr}, 0},
      {"two unbound", {nullptr, nullptr}, -1},
      {"another object of the same name", {a, stray}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Controls(std::vector<float>(c.bound.size(), 0.0f));
    for (std::size_t i = 0; i < c.bound.size(); ++i) selection[i]->SetPath(c.bound[i]);
    // Starts from a line other than the expected one, so the result has to be set by the call and
    // cannot be left over from the case before.
    combo->SelectLine(c.line == 0 ? 1 : 0, false);
    q5::le::SelectCommonPath(selection, *combo);
    EXPECT_EQ(combo->GetSelectedLine(), c.line);
  }
  // A path missing from the list: no line.
  q5::CPathEditorPtrT unlisted = Path(L"c", Vec(0, 0), Vec(1, 1));
  // The control is bound, but its path has no line. The choice is cleared, and the fallback to the
  // first line for a single unbound control does not apply.
  Controls({0});
  selection[0]->SetPath(unlisted);
  q5::le::SelectCommonPath(selection, *combo);
  EXPECT_EQ(combo->GetSelectedLine(), -1);
}

TEST_F(SelectionValuesTest, TheBlackHoleVariantsSkipOtherParameterSets) {
  // Returns a plain new control that the intrusive pointers in the array below take over at once.
  // Its record starts with a parameter set of its own, so changing one hole leaves the other
  // alone.
  auto makeHole = [](float mass, bool clockwise) {
    q5::le::CSpecialObject record;
    boost::intrusive_ptr<q5::le::CBlackHoleParam> param(new q5::le::CBlackHoleParam());
    param->mass = mass;
    param->clockwise = clockwise;
    record.parameters = param;
    return new q5::le::CSpecialObjectControl(nullptr, record, nullptr);
  };
  q5::le::CSpecialObject portal;
  portal.parameters = new q5::le::CPortalParam();
  boost::intrusive_ptr<q5::le::CSpecialObjectControl> holes[2] = {makeHole(2, true), makeHole(2, true)};
  boost::intrusive_ptr<q5::le::CSpecialObjectControl> other(new q5::le::CSpecialObjectControl(nullptr, portal, nullptr));
  // The portal stands between the two holes, so the reading has to pass over it and go on to the
  // third control; stopping there would miss a difference behind it.
  std::vector<q5::le::CSpecialObjectControl*> chosen = {holes[0].get(), other.get(), holes[1].get()};
  const auto mass = [](const q5::le::CBlackHoleParam& p) { return p.mass; };
  const auto clockwise = [](const q5::le::CBlackHoleParam& p) { return p.clockwise; };
  EXPECT_EQ(q5::le::GetCommonParamText(chosen, mass, L""), L"2");
  EXPECT_TRUE(q5::le::GetCommonParamValue(chosen, clockwise, false));
  edit->SetText(L"-3");
  q5::le::ApplyEditParamValue(
      *edit, chosen, [](q5::le::CBlackHoleParam& p, float v) { p.mass = v < 0.0f ? 0.0f : v; }, mass);
  EXPECT_EQ(edit->GetText(), L"0");
  edit->SetText(L"x");
  q5::le::ApplyEditParamValue(*edit, chosen, [](q5::le::CBlackHoleParam& p, float v) { p.mass = v; }, mass);
  EXPECT_EQ(edit->GetText(), L"0");
  // The cast to a reference throws if the parameters are of another kind, so a wrong setup fails
  // here and not in the check that follows.
  dynamic_cast<q5::le::CBlackHoleParam&>(*holes[1]->GetData().parameters).clockwise = false;
  EXPECT_FALSE(q5::le::GetCommonParamValue(chosen, clockwise, false));
  // A first control without black-hole parameters, or none at all, reads as the differs value.
  std::vector<q5::le::CSpecialObjectControl*> portalFirst = {other.get(), holes[0].get()};
  EXPECT_EQ(q5::le::GetCommonParamText(portalFirst, mass, L"-"), L"-");
  EXPECT_EQ(q5::le::GetCommonParamText(std::vector<q5::le::CSpecialObjectControl*>(), mass, L"-"), L"-");
}

TEST_F(SelectionValuesTest, OnlyAStaticBrickStaysAtItsNodeInTheTree) {
  // The layer node is separate from the tree's root, so a brick that stays at its node can be told
  // from one that is moved up.
  wz::gui::CTreeWidgetPtrT tree(new wz::gui::CTreeWidget());
  wz::gui::CTreeWidget::CNode* layer = tree->AddNode(wz::graphics::CImage(), L"layer", nullptr, 1, nullptr);
  ASSERT_NE(layer, nullptr);
  for (int state = 0; state <= 4; ++state) {
    q5::le::Brick record;
    record.PhysicalState = state;
    // Set anew in each round because JoinsParentGroup may replace the pointer. For state 4 it
    // answers false and leaves the layer; for 0 to 3 it answers true and puts the root there,
    // where the caller then adds the brick.
    wz::gui::CTreeWidget::CNode* node = layer;
    EXPECT_EQ(q5::le::JoinsParentGroup(record, node), state != 4) << state;
    EXPECT_EQ(node, state != 4 ? tree->GetRoot() : layer) << state;
  }
}

}  // namespace
