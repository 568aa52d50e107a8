// Numbers read from edits into a dialog's values (leading digits, text that is no number, the
// scale, the 0.001 tolerance of floats, numbers that do not fit and are refused), the typed
// widget lookups with their log line, and numbered ids.

#include "framework/gui/FormHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/EditWidget.h"
#include "tests/support/LogCapture.h"

namespace wz::gui {
namespace {

// Checks how dialog helpers turn edit text into numbers, find widgets by type and id, and build
// numbered ids. The number tests run tables of cases through a Read function, which tells Changed,
// Unchanged and Refused apart, and through its Update twin, which returns true just for Changed.
// The lookup tests build small widget trees under a log capture, because a failed lookup shows
// both as a null result and as a log line. Edit supplies the edits for them, with empty pictures
// and the given text and id.
CEditWidgetPtrT Edit(const std::wstring& text, const std::wstring& id = std::wstring()) {
  CEditWidgetPtrT edit(new CEditWidget(wz::graphics::CImage(), wz::graphics::CImage(), std::wstring(), nullptr,
                                       FloatInsets(), id, 0, 0));
  edit->SetText(text);
  return edit;
}

// Text without leading digits reads as 0, so abc changes a target of 5 but leaves a target of 0
// unchanged. The scale multiplies the number read, and the range check covers the product:
// 1000000000 fits an int, but times 3 it does not, so it is refused and the target keeps 9.
TEST(FormHelpers, IntegersAreReadFromTheLeadingDigits) {
  struct Case {
    const wchar_t* text;
    int target;
    int scale;
    EditNumber result;
    int stored;
  } cases[] = {
      {L"12", 5, 1, EditNumber::Changed, 12},
      {L"  -7 apples", 5, 1, EditNumber::Changed, -7},
      {L"2.5", 5, 1, EditNumber::Changed, 2},
      {L"abc", 5, 1, EditNumber::Changed, 0},
      {L"", 5, 1, EditNumber::Changed, 0},
      {L"nan", 5, 1, EditNumber::Changed, 0},
      {L"12", 12, 1, EditNumber::Unchanged, 12},
      {L"abc", 0, 1, EditNumber::Unchanged, 0},
      {L"5", 0, 3, EditNumber::Changed, 15},
      {L"2147483647", 0, 1, EditNumber::Changed, 2147483647},
      {L"-2147483648", 0, 1, EditNumber::Changed, -2147483647 - 1},
      {L"2147483648", 9, 1, EditNumber::Refused, 9},
      {L"99999999999999999999999", 9, 1, EditNumber::Refused, 9},
      {L"1000000000", 9, 3, EditNumber::Refused, 9},
  };
  for (const Case& c : cases) {
    int target = c.target;
    CEditWidgetPtrT edit = Edit(c.text);
    EXPECT_EQ(ReadIntFromEdit(target, edit.get(), c.scale), c.result) << c.text;
    EXPECT_EQ(target, c.stored) << c.text;
    // The Read call may have stored the new value; without this reset the Update call would find
    // its target already equal and return false.
    target = c.target;
    EXPECT_EQ(UpdateIntFromEdit(target, edit.get(), c.scale), c.result == EditNumber::Changed) << c.text;
    EXPECT_EQ(target, c.stored) << c.text;
  }
  // A null edit is accepted: the target stays as it is.
  int target = 4;
  EXPECT_FALSE(UpdateIntFromEdit(target, nullptr));
  EXPECT_EQ(target, 4);
}

// A difference of 0.0005 is within the tolerance and keeps the old value, while 0.002 is stored.
// The integer reader takes nan as 0, but this one refuses it, as it does infinities. Overflow is
// refused even when only the scale causes it, as with 3e38 times 10, whereas 1e-50 is too small
// for a float and is stored as 0.
TEST(FormHelpers, FloatsChangeByAtLeastATolerance) {
  struct Case {
    const wchar_t* text;
    float target;
    float scale;
    EditNumber result;
    float stored;
  } cases[] = {
      {L"2.5", 0.0f, 1.0f, EditNumber::Changed, 2.5f},
      {L"-1e3x", 0.0f, 1.0f, EditNumber::Changed, -1000.0f},
      {L"abc", 3.0f, 1.0f, EditNumber::Changed, 0.0f},
      {L"1.0005", 1.0f, 1.0f, EditNumber::Unchanged, 1.0f},
      {L"1.002", 1.0f, 1.0f, EditNumber::Changed, 1.002f},
      {L"4", 0.0f, 0.5f, EditNumber::Changed, 2.0f},
      {L"nan", 3.0f, 1.0f, EditNumber::Refused, 3.0f},
      {L"-inf", 3.0f, 1.0f, EditNumber::Refused, 3.0f},
      {L"infinity", 3.0f, 1.0f, EditNumber::Refused, 3.0f},
      {L"1e39", 3.0f, 1.0f, EditNumber::Refused, 3.0f},
      {L"3e38", 3.0f, 10.0f, EditNumber::Refused, 3.0f},
      {L"1e-50", 3.0f, 1.0f, EditNumber::Changed, 0.0f},
      // A target that is not a number takes any number.
      {L"7", std::nanf(""), 1.0f, EditNumber::Changed, 7.0f},
  };
  for (const Case& c : cases) {
    float target = c.target;
    CEditWidgetPtrT edit = Edit(c.text);
    EXPECT_EQ(ReadFloatFromEdit(target, edit.get(), c.scale), c.result) << c.text;
    EXPECT_FLOAT_EQ(target, c.stored) << c.text;
    target = c.target;
    EXPECT_EQ(UpdateFloatFromEdit(target, edit.get(), c.scale), c.result == EditNumber::Changed) << c.text;
  }
  float target = 4.0f;
  EXPECT_FALSE(UpdateFloatFromEdit(target, nullptr));
  EXPECT_EQ(target, 4.0f);
}

TEST(FormHelpers, FindWidgetWantsTheTypeAndLogsWhatItDoesNotFind) {
  wz::test::LogCapture log;
  CButtonWidgetPtrT parent(new CButtonWidget(wz::graphics::CImage(), CLabelWidgetPtrT(), L"parent", 0, 0));
  CEditWidgetPtrT child = Edit(L"", L"child");
  CEditWidgetPtrT grandchild = Edit(L"", L"grandchild");
  parent->AddWidget(child);
  child->AddWidget(grandchild);

  EXPECT_EQ(FindWidget<CEditWidget>(parent.get(), L"child", false), child.get());
  EXPECT_EQ(FindWidget<CEditWidget>(parent.get(), L"grandchild", true), grandchild.get());
  // This check has to come before the failing lookups below, which log that very text.
  EXPECT_FALSE(log.ContainsText(L"Cannot found widget"));

  EXPECT_EQ(FindWidget<CEditWidget>(parent.get(), L"grandchild", false), nullptr);
  // The id exists, but on an edit, so asking for a button ends like an absent id: null and the
  // same log line.
  EXPECT_EQ(FindWidget<CButtonWidget>(parent.get(), L"child", false), nullptr);
  EXPECT_EQ(FindWidget<CEditWidget>(nullptr, L"none", false), nullptr);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot found widget with id=\"grandchild\""));
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot found widget with id=\"child\""));
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot found widget with id=\"none\""));
}

TEST(FormHelpers, CountedLookupsGiveNullForAWidgetOfAnotherKind) {
  wz::test::LogCapture log;
  CButtonWidgetPtrT parent(new CButtonWidget(wz::graphics::CImage(), CLabelWidgetPtrT(), L"parent", 0, 0));
  CButtonWidgetPtrT button(new CButtonWidget(wz::graphics::CImage(), CLabelWidgetPtrT(), L"lock", 0, 0));
  CEditWidgetPtrT name = Edit(L"", L"name");
  CEditWidgetPtrT deep = Edit(L"", L"deep");
  parent->AddWidget(button);
  parent->AddWidget(name);
  name->AddWidget(deep);

  // A check box asked for by the id of a button.
  CCheckboxWidgetPtrT check(
      new CCheckboxWidget(wz::graphics::CImage(), wz::graphics::CImage(), nullptr, std::wstring(), L"stale", 0, 0));
  // The pointer starts out holding a widget, so null afterwards proves that a failed lookup
  // overwrites the old value.
  FindWidget(check, parent.get(), L"lock", true);
  EXPECT_EQ(check, nullptr);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot found widget with id=\"lock\""));
  CEditWidgetPtrT edit;
  FindWidget(edit, parent.get(), L"deep", true);
  EXPECT_EQ(edit, deep);

  // Direct children only, every slot filled or null, the vector sized to the count.
  static const wchar_t* const kIds[] = {L"name", L"lock", L"deep", L"absent"};
  // Nine filled slots for a count of four: the call has to shrink the vector and also overwrite
  // the old widget in the slots it keeps.
  std::vector<CEditWidgetPtrT> edits(9, deep);
  // The lookup of the lock id above has already logged its line, which would otherwise satisfy the
  // check below.
  log.Clear();
  FindWidgets(edits, 4, parent.get(), kIds);
  ASSERT_EQ(edits.size(), 4u);
  EXPECT_EQ(edits[0], name);
  EXPECT_EQ(edits[1], nullptr);
  EXPECT_EQ(edits[2], nullptr);
  EXPECT_EQ(edits[3], nullptr);
  for (const wchar_t* id : {L"lock", L"deep", L"absent"})
    EXPECT_TRUE(log.Contains(L"lua", 30, std::wstring(L"Cannot found widget with id=\"") + id + L"\"")) << id;
  EXPECT_FALSE(log.ContainsText(L"id=\"name\""));
  FindWidgets(edits, 0, parent.get(), kIds);
  EXPECT_TRUE(edits.empty());
}

// Numbers below 10 are padded to four digits and those from 10 on to five, so 9 gives 0009 but 10
// gives 00010. Longer numbers are not cut: 123456 keeps its six digits.
TEST(FormHelpers, NumberedIdsHaveAtLeastFourDigitsAndFiveFromTen) {
  struct Case {
    int number;
    const wchar_t* id;
  } const cases[] = {
      {0, L"brick_template_0000"},      {7, L"brick_template_0007"},        {9, L"brick_template_0009"},
      {10, L"brick_template_00010"},    {12, L"brick_template_00012"},      {99, L"brick_template_00099"},
      {100, L"brick_template_00100"},   {123, L"brick_template_00123"},     {999, L"brick_template_00999"},
      {1000, L"brick_template_01000"},  {1234, L"brick_template_01234"},    {9999, L"brick_template_09999"},
      {10000, L"brick_template_10000"}, {12345, L"brick_template_12345"},   {123456, L"brick_template_123456"},
      {2147483647, L"brick_template_2147483647"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeNumberedId(L"brick_template", c.number), c.id) << c.number;
  // An empty prefix still gets the underscore.
  EXPECT_EQ(MakeNumberedId(L"", 5), L"_0005");
}

}  // namespace
}  // namespace wz::gui
