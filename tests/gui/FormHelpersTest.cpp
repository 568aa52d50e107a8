// Numbers read from edits into a dialog's values (leading digits, text that is no number, the
// scale, the 0.001 tolerance of floats, numbers that do not fit and are refused) and the typed
// widget lookup with its log line.

#include "framework/gui/FormHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/EditWidget.h"
#include "tests/support/LogCapture.h"

namespace wz::gui {
namespace {

CEditWidgetPtrT Edit(const std::wstring& text, const std::wstring& id = std::wstring()) {
  CEditWidgetPtrT edit(new CEditWidget(wz::graphics::CImage(), wz::graphics::CImage(), std::wstring(), nullptr,
                                       FloatInsets(), id, 0, 0));
  edit->SetText(text);
  return edit;
}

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
    target = c.target;
    EXPECT_EQ(UpdateIntFromEdit(target, edit.get(), c.scale), c.result == EditNumber::Changed) << c.text;
    EXPECT_EQ(target, c.stored) << c.text;
  }
  int target = 4;
  EXPECT_FALSE(UpdateIntFromEdit(target, nullptr));
  EXPECT_EQ(target, 4);
}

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
  EXPECT_FALSE(log.ContainsText(L"Cannot found widget"));

  EXPECT_EQ(FindWidget<CEditWidget>(parent.get(), L"grandchild", false), nullptr);
  EXPECT_EQ(FindWidget<CButtonWidget>(parent.get(), L"child", false), nullptr);
  EXPECT_EQ(FindWidget<CEditWidget>(nullptr, L"none", false), nullptr);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot found widget with id=\"grandchild\""));
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot found widget with id=\"child\""));
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot found widget with id=\"none\""));
}

}  // namespace
}  // namespace wz::gui
