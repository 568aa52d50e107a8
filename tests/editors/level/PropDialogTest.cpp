// The property dialogs' base run modally over a parent window: a value typed into an edit is
// applied (on "lost_focus") before Enter or OK close the dialog with 1; keys passed on and
// buttons other than "ok" and "cancel" leave it open; Escape and Cancel close it with 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/level/edit/PropDialog.h"
#include "tests/editors/level/DialogRig.h"

namespace {

using wz::gui::CEditWidget;

const char kPropDialog[] =
    "<window id=\"prop_dialog\"><edit_widget id=\"edit_value\"/><button_widget id=\"ok\"/>"
    "<button_widget id=\"cancel\"/><button_widget id=\"apply\"/></window>";

// Applies its edit's text on "lost_focus", as the object dialogs do, and notes the modal result at
// that moment; records OK and Cancel.
class ValueDialog : public q5::le::CPropDialog {
 public:
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    CPropDialog::OnChildAction(action, sender);
    if (action == L"lost_focus" && sender == Edit()) {
      value = Edit()->GetText();
      journal.push_back(L"applied " + value + L" at result " + std::to_wstring(GetModalResult()));
    }
  }
  void OnOk() override {
    journal.push_back(L"ok");
    CPropDialog::OnOk();
  }
  void OnCancel() override {
    journal.push_back(L"cancel");
    CPropDialog::OnCancel();
  }
  CEditWidget* Edit() { return dynamic_cast<CEditWidget*>(GetWidget(L"edit_value")); }
  std::wstring value;
  std::vector<std::wstring> journal;
};
typedef boost::intrusive_ptr<ValueDialog> ValueDialogPtr;

class PropDialogTest : public wz::test::DialogRig {
 protected:
  void SetUp() override {
    DialogRig::SetUp();
    SetGui(kPropDialog);
  }
};

TEST_F(PropDialogTest, EnterGoesToTheFocusedEditFirstAndThenAcceptsWithTheValueApplied) {
  ValueDialogPtr dialog(new ValueDialog());
  std::vector<bool> handled, left;
  bool canDrag = false;
  const int result = Run(dialog, L"prop_dialog", [&] {
    canDrag = dialog->IsCanDrag();
    ASSERT_NE(dialog->Edit(), nullptr);
    Type(*dialog, *dialog->Edit(), L"42");
    // The edit takes the first Enter and commits itself: the value is applied, the dialog stays.
    handled.push_back(Key(*dialog, 13));
    left.push_back(host.IsLeft());
    // Nothing holds the key now: the dialog accepts.
    handled.push_back(Key(*dialog, 13));
    left.push_back(host.IsLeft());
  });
  EXPECT_TRUE(canDrag);
  EXPECT_EQ(handled, (std::vector<bool>{true, true}));
  EXPECT_EQ(left, (std::vector<bool>{false, true}));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dialog->value, L"42");
  EXPECT_EQ(dialog->journal, (std::vector<std::wstring>{L"applied 42 at result 0", L"ok"}));
  EXPECT_EQ(parent->GetChildWindow(), nullptr);
}

TEST_F(PropDialogTest, OkAndCancelApplyAValueTypedButNotLeftBeforeTheLoopEnds) {
  struct Case {
    const char* name;
    const wchar_t* button;
    int key;  // 0: the button
    int result;
    const wchar_t* closing;
  } const cases[] = {
      {"OK", L"ok", 0, 1, L"ok"},
      {"Cancel", L"cancel", 0, 0, L"cancel"},
      {"Escape", nullptr, 27, 0, L"cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueDialogPtr dialog(new ValueDialog());
    bool left = false;
    const int result = Run(dialog, L"prop_dialog", [&] {
      Type(*dialog, *dialog->Edit(), L"7");
      if (c.button) {
        Press(*dialog, c.button);
      } else {
        EXPECT_TRUE(Key(*dialog, c.key));
      }
      left = host.IsLeft();
    });
    EXPECT_TRUE(left);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dialog->journal, (std::vector<std::wstring>{c.closing, L"applied 7 at result 0"}));
    EXPECT_EQ(dialog->GetFocusedWidget(), nullptr);
  }
}

TEST_F(PropDialogTest, KeysPassedOnOtherKeysAndOtherButtonsLeaveItOpen) {
  ValueDialogPtr dialog(new ValueDialog());
  std::vector<bool> handled;
  bool left = true;
  const int result = Run(dialog, L"prop_dialog", [&] {
    handled.push_back(Key(*dialog, 27, true));
    handled.push_back(Key(*dialog, 13, true));
    handled.push_back(Key(*dialog, 'A'));
    dialog->OnChildAction(L"pressed", dialog->GetWidget(L"apply"));
    dialog->OnChildAction(L"released", dialog->GetWidget(L"ok"));
    dialog->OnChildAction(L"pressed", nullptr);
    left = host.IsLeft();
  });
  EXPECT_EQ(handled, (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(left);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(dialog->journal.empty());
}

}  // namespace
