// The editor's dialog base and its small dialogs, run modally over a parent window: OK and Cancel
// by buttons and keys (and keys passed on or taken by the focused edit), the focus cleared before
// the loop ends, the id rule and its messages, and what each dialog shows, refuses and writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/level/dialogs/NewCampaign.h"
#include "editors/level/dialogs/PathEdit.h"
#include "editors/level/dialogs/SelectionEdit.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/CheckboxWidget.h"
#include "tests/editors/level/DialogRig.h"
#include "tests/support/LogCapture.h"

namespace {

using q5::le::CDialog;
using wz::gui::CEditWidget;

// The help button has no part in closing the dialog, which makes it the control case: pressing it
// must leave the loop running.
const char kTestDialog[] =
    "<window id=\"test_dialog\"><edit_widget id=\"name\"/><button_widget id=\"ok\"/>"
    "<button_widget id=\"cancel\"/><button_widget id=\"help\"/></window>";
// Bare windows that carry nothing but an id. The tests compare the ids of the message windows that
// opened, so the content does not matter here.
const char kMessages[] =
    "<window id=\"dialog_incorrect_characters\"/><window id=\"dialog_object_id_empty\"/>"
    "<window id=\"dialog_path_name_empty\"/><window id=\"dialog_path_name_already_used\"/>";
const char kPathDialog[] =
    "<window id=\"dialog_path_edit\"><edit_widget id=\"edit_path_name\"/><checkbox_widget id=\"check_lock_path\"/>"
    "<checkbox_widget id=\"check_even_distribution\"/><checkbox_widget id=\"check_batch_moving\"/>"
    "<button_widget id=\"ok\"/><button_widget id=\"cancel\"/></window>";
// Without the even-distribution box, and the name edit nested where a direct lookup misses it.
const char kPathDialogPartial[] =
    "<window id=\"dialog_path_edit_partial\"><checkbox_widget id=\"check_lock_path\"/>"
    "<checkbox_widget id=\"check_batch_moving\"/><label_widget><edit_widget id=\"edit_path_name\"/></label_widget>"
    "</window>";
// The last layout gives the id edit_id to a button. A lookup by id alone would succeed there, so
// this layout checks that the dialogs also insist on the widget being an edit.
const char kIdDialogs[] =
    "<window id=\"dialog_selection_edit\"><edit_widget id=\"edit_id\"/></window>"
    "<window id=\"dialog_new_campaign\"><edit_widget id=\"edit_id\"/></window>"
    "<window id=\"dialog_without_edit\"><button_widget id=\"edit_id\"/></window>";

// Records OK and Cancel and the focus changes it hears, with the modal result at that moment.
class JournalDialog : public CDialog {
 public:
  // The entry is written before the base class handles the action, so it holds the modal result as
  // it stood when the edit lost its focus. A result of 0 in the entry of a dialog that later
  // returns 1 proves that the focus was cleared before the loop was ended.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    if (action == L"lost_focus") journal.push_back(L"lost_focus at result " + std::to_wstring(GetModalResult()));
    CDialog::OnChildAction(action, sender);
  }
  // Recorded before the base call, because the base call is what clears the focus and closes. The
  // journal therefore reads "ok" first and the lost focus second.
  void OnOk() override {
    journal.push_back(L"ok");
    CDialog::OnOk();
  }
  void OnCancel() override {
    journal.push_back(L"cancel");
    CDialog::OnCancel();
  }
  // Gives null when the layout has no edit called "name", or when that widget is of another type.
  CEditWidget* Edit() { return dynamic_cast<CEditWidget*>(GetWidget(L"name")); }
  std::vector<std::wstring> journal;
};
typedef boost::intrusive_ptr<JournalDialog> JournalDialogPtr;

class DialogTest : public wz::test::DialogRig {};

// Each row sends one key to a freshly opened dialog and checks who took it, whether the loop
// ended, and in which order the handlers ran.
TEST_F(DialogTest, EnterAndEscapeEndTheLoopUnlessPassedOnOrTakenByTheFocusedEdit) {
  SetGui(std::string(kTestDialog) + kMessages);
  struct Case {
    const char* name;
    int key;
    // A key sent as broadcast must be ignored by the dialog: it reports the key as not handled and
    // runs neither OnOk nor OnCancel.
    bool broadcast;
    bool editFocused;
    bool handled;
    // Needed beside the result, since 0 stands both for Cancel and for a dialog that never closed.
    // Escape gives left true with result 0, while another key gives left false with the same 0.
    bool left;
    int result;
    std::vector<std::wstring> journal;
  } const cases[] = {
      {"Enter is OK", 13, false, false, true, true, 1, {L"ok"}},
      {"Escape is Cancel", 27, false, false, true, true, 0, {L"cancel"}},
      {"Enter passed on", 13, true, false, false, false, 0, {}},
      {"Escape passed on", 27, true, false, false, false, 0, {}},
      {"another key", 'A', false, false, false, false, 0, {}},
      // A single-line edit takes Enter to commit itself; the dialog stays.
      {"Enter into the focused edit", 13, false, true, true, false, 0, {L"lost_focus at result 0"}},
      // Escape is not the edit's: the dialog cancels, the focus cleared first.
      {"Escape from the focused edit", 27, false, true, true, true, 0, {L"cancel", L"lost_focus at result 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog for each row, so that the journal and the focus start empty.
    JournalDialogPtr dialog(new JournalDialog());
    bool handled = false, left = false, canDrag = false;
    const int result = Run(dialog, L"test_dialog", [&] {
      canDrag = dialog->IsCanDrag();
      // Giving the edit the focus adds nothing to the journal, so the lost_focus entries expected
      // above come from the key alone.
      if (c.editFocused) dialog->SetChildFocused(dialog->Edit());
      handled = Key(*dialog, c.key, c.broadcast);
      // Has to be read inside the step, because by the time Run returns the loop is over whatever
      // the key did.
      left = host.IsLeft();
    });
    EXPECT_TRUE(canDrag);
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dialog->journal, c.journal);
    // However the run ended, the parent must not be left holding the closed dialog as its child
    // window.
    EXPECT_EQ(parent->GetChildWindow(), nullptr);
  }
}

// Sends actions straight to the dialog's handler, so both the action name and the sender's id are
// put to the test: "released" from ok and "pressed" from help must each do nothing.
TEST_F(DialogTest, OnlyThePressOfOkOrCancelEndsTheLoopAndOkCommitsTheFocusedEditFirst) {
  SetGui(kTestDialog);
  struct Case {
    const char* name;
    const wchar_t* action;
    const wchar_t* sender;  // null: no sender
    bool left;
    int result;
  } const cases[] = {
      {"OK", L"pressed", L"ok", true, 1},
      {"Cancel", L"pressed", L"cancel", true, 0},
      {"another button", L"pressed", L"help", false, 0},
      {"OK released", L"released", L"ok", false, 0},
      {"no sender", L"pressed", nullptr, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalDialogPtr dialog(new JournalDialog());
    bool left = false;
    const int result = Run(dialog, L"test_dialog", [&] {
      dialog->SetChildFocused(dialog->Edit());
      // Drops anything noted while the focus was being set up, so the size checks below count what
      // the action itself caused.
      dialog->journal.clear();
      dialog->OnChildAction(c.action, c.sender ? dialog->GetWidget(c.sender) : nullptr);
      left = host.IsLeft();
    });
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(result, c.result);
    if (c.left) {
      // The edit heard its focus go while the result was still unset.
      ASSERT_EQ(dialog->journal.size(), 2u);
      EXPECT_EQ(dialog->journal[1], L"lost_focus at result 0");
      EXPECT_EQ(dialog->GetFocusedWidget(), nullptr);
    } else {
      // An action that does not close must not disturb the edit either: no handler ran, and the
      // user can go on typing where they were.
      EXPECT_TRUE(dialog->journal.empty());
      EXPECT_EQ(dialog->GetFocusedWidget(), dialog->Edit());
    }
  }
}

// This check covers characters and not length, which is why the empty text passes here. Refusing
// an empty id is left to ValidateId.
TEST_F(DialogTest, IdsHoldOnlyAsciiLettersDigitsParenthesesUnderscoresAndSpaces) {
  struct Case {
    // A std::wstring and not a plain pointer, because one row holds a single zero character.
    // Passed as a literal it would end at once and turn into the empty text, which is valid.
    std::wstring text;
    // Characters allowed on top of the basic set. With "-" given, "my-path" passes, but "v1.2-x"
    // still fails because of its full stop.
    std::wstring extra;
    bool valid;
  } const cases[] = {
      {L"", L"", true},
      {L"Level_1 (copy)", L"", true},
      {L"azAZ09()_ ", L"", true},
      {L"my-path", L"", false},
      {L"v1.2", L"", false},
      {L"cost$", L"", false},
      {L"caf\u00e9", L"", false},
      {L"\u00c0", L"", false},
      {L"\uff11", L"", false},  // a digit outside ASCII
      {L"tab\there", L"", false},
      {L"a/b", L"", false},
      {std::wstring(1, L'\0'), L"", false},
      {L"my-path", L"-", true},
      {L"v1.2-x", L"-", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(q5::le::CheckIdCharacters(c.text, c.extra), c.valid) << wz::misc::WideToAnsi(c.text);
}

// The caller names both message windows, one for an empty id and one for a bad character, and a
// refusal opens exactly one of them.
TEST_F(DialogTest, ValidateIdOpensTheMessageOfTheFirstFault) {
  SetGui(kMessages);
  struct Case {
    const wchar_t* text;
    bool valid;
    std::vector<std::wstring> messages;
  } const cases[] = {
      {L"Stage (2)", true, {}},
      {L"", false, {L"dialog_object_id_empty"}},
      {L"a.b", false, {L"dialog_incorrect_characters"}},
  };
  for (const Case& c : cases) {
    // The list belongs to the fixture and grows over the whole test, so it is emptied before each
    // row.
    messages.clear();
    EXPECT_EQ(q5::le::ValidateId(parent.get(), c.text, L"dialog_object_id_empty", L"dialog_incorrect_characters",
                                 std::wstring()),
              c.valid)
        << c.text;
    EXPECT_EQ(messages, c.messages) << c.text;
    // The message has been closed again by the time ValidateId returns, so the parent is free for
    // the next window.
    EXPECT_EQ(parent->GetChildWindow(), nullptr);
  }
}

// Adds a path control holding two finished paths, "mine" and "other", against which the path
// dialog checks that a name is not yet used.
class PathDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    SetGui(std::string(kPathDialog) + kPathDialogPartial + kMessages);
    control.reset(new q5::CPathEditorControl(nullptr));
    // The rename acts on the selected path, so each path is named right after it is finished and
    // before the points of the next one are added.
    for (const wchar_t* name : {L"mine", L"other"}) {
      control->AddPointAt({0.0f, 0.0f});
      control->AddPointAt({50.0f, 50.0f});
      control->FinishPath(false);
      control->RenameSelectedPath(name);
    }
  }
  q5::CPathEditorControlPtrT control;
};

// Every row opens the dialog on the path "mine", types a name, flips two of the three boxes and
// presses Enter. Either all of it reaches the caller's variables or none of it does.
TEST_F(PathDialogTest, ShowsTheValuesAndWritesThemOnlyOnAValidOk) {
  ASSERT_EQ(control->GetPaths().size(), 2u);
  // The name in use is compared with exact letter case, so "Other" is accepted beside "other".
  // Keeping "mine" is also accepted, although the control already holds a path of that name.
  struct Case {
    const char* name;
    const wchar_t* typed;
    std::vector<std::wstring> messages;  // each keeps the dialog open
    bool written;
  } const cases[] = {
      {"a new name", L"Loop (1)", {}, true},
      {"its own name", L"mine", {}, true},
      {"another path's name in other letter case", L"Other", {}, true},
      {"another path's name", L"other", {L"dialog_path_name_already_used"}, false},
      {"a hyphen", L"my-path", {L"dialog_incorrect_characters"}, false},
      {"a full stop", L"path.2", {L"dialog_incorrect_characters"}, false},
      {"a dollar sign", L"$path", {L"dialog_incorrect_characters"}, false},
      {"a letter outside A-Z", L"\u00e9t\u00e9", {L"dialog_incorrect_characters"}, false},
      {"nothing", L"", {L"dialog_path_name_empty"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    // The dialog writes its results into these variables, so they are declared before it and
    // outlive it.
    std::wstring name = L"mine";
    bool locked = false, even = true, batch = false;
    q5::le::CDialogPathEditPtrT dialog(new q5::le::CDialogPathEdit(name, locked, even, batch, control));
    bool stayedOpen = false;
    std::wstring shown, kept;
    // Both start as the opposite of what the boxes should show, so the checks fail if the step
    // never gets to read them.
    bool shownLock = true, shownEven = false;
    const int result = Run(dialog, L"dialog_path_edit", [&] {
      auto* edit = dynamic_cast<CEditWidget*>(dialog->GetSlotWidget(q5::le::CDialogPathEdit::SlotName));
      auto* lock = dynamic_cast<wz::gui::CCheckboxWidget*>(dialog->GetSlotWidget(q5::le::CDialogPathEdit::SlotLock));
      auto* evenBox =
          dynamic_cast<wz::gui::CCheckboxWidget*>(dialog->GetSlotWidget(q5::le::CDialogPathEdit::SlotEvenDistribution));
      // A fatal assertion leaves just this lambda and not the test. The checks after Run still
      // execute and work with the starting values above.
      ASSERT_TRUE(edit && lock && evenBox);
      shown = edit->GetText();
      shownLock = lock->IsChecked();
      shownEven = evenBox->IsChecked();
      Type(*dialog, *edit, c.typed);
      Key(*dialog, 13);  // the edit commits itself
      lock->Check(true, true);
      evenBox->Check(false, true);
      // The edit gave up the focus on the first Enter, so this one reaches the dialog and means
      // OK. A single Enter would have left the dialog open.
      Key(*dialog, 13);
      // For a refused name the message has opened and closed within the key press, and the
      // dialog's own loop is still running.
      stayedOpen = !host.IsLeft();
      kept = edit->GetText();
      // A refused dialog is then cancelled, so the checks below also show that a failed OK
      // followed by Cancel leaves nothing half written.
      if (stayedOpen) Press(*dialog, L"cancel");
    });
    EXPECT_EQ(shown, L"mine");
    EXPECT_FALSE(shownLock);
    EXPECT_TRUE(shownEven);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(stayedOpen, !c.written);
    EXPECT_EQ(kept, c.typed) << "the typed text stays in place";
    EXPECT_EQ(result, c.written ? 1 : 0);
    EXPECT_EQ(name, c.written ? std::wstring(c.typed) : L"mine");
    // The box was ticked and the variable began as false, so it is true exactly when the values
    // were written. The next check is the mirror image: true at the start, unticked in the dialog.
    EXPECT_EQ(locked, c.written);
    EXPECT_EQ(even, !c.written);
    // Its box was never touched, so a successful OK writes back the value it was opened with.
    EXPECT_FALSE(batch);
  }
}

// Opens the partial layout, where two of the four slots stay empty. OK must write the boxes that
// exist and leave the variables of the others alone.
TEST_F(PathDialogTest, AMissingWidgetKeepsItsValueAndIsLookedUpSilentlyAmongDirectChildren) {
  wz::test::LogCapture log;
  std::wstring name = L"mine";
  bool locked = false, even = true, batch = true;
  q5::le::CDialogPathEditPtrT dialog(new q5::le::CDialogPathEdit(name, locked, even, batch, control));
  const int result = Run(dialog, L"dialog_path_edit_partial", [&] {
    // The layout does have an edit with this id, but inside a label. The slot stays null because
    // the lookup does not descend into children.
    EXPECT_EQ(dialog->GetSlotWidget(q5::le::CDialogPathEdit::SlotName), nullptr);
    EXPECT_EQ(dialog->GetSlotWidget(q5::le::CDialogPathEdit::SlotEvenDistribution), nullptr);
    auto* batchBox =
        dynamic_cast<wz::gui::CCheckboxWidget*>(dialog->GetSlotWidget(q5::le::CDialogPathEdit::SlotBatchMoving));
    ASSERT_NE(batchBox, nullptr);
    EXPECT_TRUE(batchBox->IsChecked());
    batchBox->Check(false, true);
    // One Enter is enough here, as there is no name edit to take the first one.
    Key(*dialog, 13);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(name, L"mine");
  EXPECT_TRUE(even) << "no box: kept";
  EXPECT_FALSE(batch);
  // The path dialog treats its widgets as optional and logs nothing. The id dialogs differ: they
  // do log a missing edit.
  EXPECT_FALSE(log.ContainsText(L"Cannot found widget"));
}

// The starting values are the reverse of those in the OK test, and the name and the lock box are
// both changed before cancelling, so a stray write would show.
TEST_F(PathDialogTest, CancelWritesNothing) {
  std::wstring name = L"mine";
  bool locked = true, even = false, batch = true;
  q5::le::CDialogPathEditPtrT dialog(new q5::le::CDialogPathEdit(name, locked, even, batch, control));
  const int result = Run(dialog, L"dialog_path_edit", [&] {
    auto* edit = dynamic_cast<CEditWidget*>(dialog->GetSlotWidget(q5::le::CDialogPathEdit::SlotName));
    ASSERT_NE(edit, nullptr);
    Type(*dialog, *edit, L"renamed");
    dynamic_cast<wz::gui::CCheckboxWidget*>(dialog->GetSlotWidget(q5::le::CDialogPathEdit::SlotLock))->Check(false, true);
    // Escape is not taken by an edit, so it cancels without an Enter to commit the text first.
    Key(*dialog, 27);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(name, L"mine");
  EXPECT_TRUE(locked);
  EXPECT_FALSE(even);
  EXPECT_TRUE(batch);
}

// A saved selection as the dialog sees it: a layer object that counts its renames.
class Selection : public q5::le::CLayerObject {
 public:
  // The id is set directly and not through SetId, so the counter still stands at 0 when the dialog
  // opens.
  Selection() : CLayerObject(nullptr) { m_Id = L"Bricks (top)"; }
  // Counts calls and not changes, so even writing the same id again would be noticed.
  void SetId(const std::wstring& text) override {
    CLayerObject::SetId(text);
    ++renames;
  }
  int renames = 0;
};

// Both id dialogs go through the same rows, since they share the rule and the messages. They
// differ in where the accepted id goes: one renames an object, the other fills a string.
TEST_F(DialogTest, TheIdDialogsStartFocusedAndRefuseBadIdsWithTheTextKept) {
  SetGui(std::string(kIdDialogs) + kMessages);
  struct Case {
    const char* name;
    const wchar_t* typed;
    std::vector<std::wstring> messages;
  } const cases[] = {
      {"a valid id", L"Row 2 (left)", {}},
      {"empty", L"", {L"dialog_object_id_empty"}},
      {"a hyphen", L"row-2", {L"dialog_incorrect_characters"}},
      {"a letter outside A-Z", L"\u00e9", {L"dialog_incorrect_characters"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool valid = c.messages.empty();
    // The selection dialog: the current id shown, the edit focused.
    messages.clear();
    // The dialog is given the address of this object, so it is declared first and destroyed after
    // the dialog.
    Selection selection;
    q5::le::CDialogSelectionEditPtrT selectionDialog(new q5::le::CDialogSelectionEdit(&selection));
    std::wstring shown, kept;
    bool focused = false, stayedOpen = false;
    int result = Run(selectionDialog, L"dialog_selection_edit", [&] {
      CEditWidget* edit = selectionDialog->GetEdit().get();
      ASSERT_NE(edit, nullptr);
      shown = edit->GetText();
      focused = selectionDialog->GetFocusedWidget() == edit;
      Type(*selectionDialog, *edit, c.typed);
      // A press without a sender must be ignored. If it closed the dialog, the bad ids below would
      // no longer be refused with the loop still running.
      selectionDialog->OnChildAction(L"pressed", nullptr);
      // Takes the focus from the edit, so that the Enter that follows goes to the dialog as OK and
      // is not used up by the edit.
      selectionDialog->SetChildFocused(nullptr);
      Key(*selectionDialog, 13);
      stayedOpen = !host.IsLeft();
      kept = edit->GetText();
      if (stayedOpen) Key(*selectionDialog, 27);
    });
    EXPECT_EQ(shown, L"Bricks (top)");
    EXPECT_TRUE(focused);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(stayedOpen, !valid);
    EXPECT_EQ(kept, c.typed);
    EXPECT_EQ(result, valid ? 1 : 0);
    EXPECT_EQ(selection.GetId(), valid ? std::wstring(c.typed) : L"Bricks (top)");
    // A valid OK renames exactly once. A refused id followed by Escape must not call SetId at all.
    EXPECT_EQ(selection.renames, valid ? 1 : 0);

    // The new-campaign dialog: the proposed id selected whole, so typing replaces it.
    messages.clear();
    std::wstring id = L"Campaign 3";
    q5::le::CDialogNewCampaignPtrT campaignDialog(new q5::le::CDialogNewCampaign(id));
    // Values no real selection has, so the checks cannot pass unless the step has read the edit.
    int selectionStart = -1, selectionEnd = -1;
    result = Run(campaignDialog, L"dialog_new_campaign", [&] {
      CEditWidget* edit = campaignDialog->GetEdit().get();
      ASSERT_NE(edit, nullptr);
      shown = edit->GetText();
      focused = campaignDialog->GetFocusedWidget() == edit;
      selectionStart = edit->GetSelectionStart();
      selectionEnd = edit->GetSelectionEnd();
      // Sent character by character through the dialog, without clearing the text first. The first
      // one replaces the selected "Campaign 3", so "Row 2 (left)" ends up alone and not appended.
      for (const wchar_t ch : std::wstring(c.typed)) campaignDialog->OnChar(ch, 0, 0, false);
      // With nothing to type, Backspace deletes the selected text and leaves the edit empty, which
      // is what the row for an empty id needs.
      if (c.typed[0] == L'\0') campaignDialog->OnKeyDown(kBackspace, 0, 0, false);
      campaignDialog->SetChildFocused(nullptr);
      Key(*campaignDialog, 13);
      stayedOpen = !host.IsLeft();
      kept = edit->GetText();
      if (stayedOpen) Key(*campaignDialog, 27);
    });
    EXPECT_EQ(shown, L"Campaign 3");
    EXPECT_TRUE(focused);
    EXPECT_EQ(selectionStart, 0);
    // "Campaign 3" has ten characters and the end lies one past the last, so 0 to 10 covers the
    // whole id.
    EXPECT_EQ(selectionEnd, 10);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(stayedOpen, !valid);
    EXPECT_EQ(kept, c.typed);
    EXPECT_EQ(result, valid ? 1 : 0);
    EXPECT_EQ(id, valid ? std::wstring(c.typed) : L"Campaign 3");
  }
}

// With no edit there is no text to check, so OK must skip both the validation and the write and
// still close with 1.
TEST_F(DialogTest, AnIdDialogWithoutItsEditLogsItAndOkOnlyCloses) {
  SetGui(std::string(kIdDialogs) + kMessages);
  wz::test::LogCapture log;
  Selection selection;
  q5::le::CDialogSelectionEditPtrT selectionDialog(new q5::le::CDialogSelectionEdit(&selection));
  EXPECT_EQ(Run(selectionDialog, L"dialog_without_edit", [&] { Key(*selectionDialog, 13); }), 1);
  // A button carries the id in this layout, and it must not be taken for the edit.
  EXPECT_EQ(selectionDialog->GetEdit(), nullptr);
  EXPECT_EQ(selection.renames, 0);
  std::wstring id = L"Campaign 3";
  q5::le::CDialogNewCampaignPtrT campaignDialog(new q5::le::CDialogNewCampaign(id));
  EXPECT_EQ(Run(campaignDialog, L"dialog_without_edit", [&] { Key(*campaignDialog, 13); }), 1);
  EXPECT_EQ(id, L"Campaign 3");
  // The absent text must not be treated as an empty id, which would open a message and keep the
  // dialog from closing.
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot found widget with id=\"edit_id\""));
}

// The other tests use small layouts of their own. This one loads the real ones, so that renaming
// or removing a widget in them is noticed.
TEST_F(DialogTest, TheShippedDialogsAndMessagesHaveTheirWidgets) {
  LoadShippedGui();
  std::wstring name = L"mine";
  bool locked = false, even = false, batch = false;
  q5::CPathEditorControlPtrT control(new q5::CPathEditorControl(nullptr));
  q5::le::CDialogPathEditPtrT path(new q5::le::CDialogPathEdit(name, locked, even, batch, control));
  EXPECT_EQ(Run(path, L"dialog_path_edit", [&] {
              // Counts on the slots being numbered from 0 to 3, for the name edit and the three
              // boxes.
              for (int slot = 0; slot < 4; ++slot) EXPECT_NE(path->GetSlotWidget(slot), nullptr) << slot;
              Press(*path, L"cancel");
            }),
            0);
  Selection selection;
  q5::le::CDialogSelectionEditPtrT selectionDialog(new q5::le::CDialogSelectionEdit(&selection));
  EXPECT_EQ(Run(selectionDialog, L"dialog_selection_edit", [&] {
              EXPECT_NE(selectionDialog->GetEdit(), nullptr);
              // The id shown, "Bricks (top)", is valid as it stands, so OK closes with 1 without
              // any typing.
              Press(*selectionDialog, L"ok");
            }),
            1);
  // Any id that passes the character rule will do, because OK has to accept it unchanged.
  std::wstring id = L"x";
  q5::le::CDialogNewCampaignPtrT campaign(new q5::le::CDialogNewCampaign(id));
  EXPECT_EQ(Run(campaign, L"dialog_new_campaign", [&] {
              EXPECT_NE(campaign->GetEdit(), nullptr);
              Press(*campaign, L"ok");
            }),
            1);
  for (const wchar_t* message : {L"dialog_incorrect_characters", L"dialog_object_id_empty", L"dialog_path_name_empty",
                                 L"dialog_path_name_already_used"}) {
    const wz::core::CSettingsGroup* element =
        wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", message, true);
    // Ends the test at the first message not found, as the next line reads through this pointer.
    ASSERT_NE(element, nullptr) << wz::misc::WideToAnsi(message);
    EXPECT_NE(element->GetChildByAttributeRef(L"button_widget", L"id", L"ok", true), nullptr);
  }
}

}  // namespace
