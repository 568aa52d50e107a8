// The objects-change dialogs run modally over a parent window on real controls of the editor's
// layers: what each field shows for one or several controls, the id checks and their messages,
// the writes of position, size, angle, colour, snap and path with what the fields show after, the
// frame refits, and Cancel putting every control back exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editors/level/objects/SelectionValues.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "tests/editors/level/ObjectsDialogRig.h"
#include "tests/support/LogCapture.h"

namespace {

using q5::le::CControl;
using wz::gui::CCheckboxWidget;
using wz::gui::CComboBoxWidget;
using wz::gui::CSliderWidget;
using Vec = wz::misc::Vector<float>;
using wz::test::PressButton;

class ObjectsChangeDialogTest : public wz::test::ObjectsDialogRig {
 protected:
  CNode* LayerNode() const { return layer->GetTreeNode(); }
  q5::CPathEditorPtrT Horizontal() { return StraightPath({Vec(0, 0), Vec(100, 0)}, L"horizontal"); }
  // From (0, 50) to (100, 100) the path rises by half of x, so a point lies on it when y = 50 + x
  // / 2. The tests check placement with that equation.
  q5::CPathEditorPtrT Diagonal() { return StraightPath({Vec(0, 50), Vec(100, 100)}, L"diagonal"); }
};

TEST_F(ObjectsChangeDialogTest, TheIdIsCheckedBeforeItIsSetAndSeveralControlsShowMultipleObjects) {
  ImagePtr a = NewImage(LayerNode(), L"a", Vec(10, 10));
  ImagePtr b = NewImage(LayerNode(), L"b", Vec(20, 10));
  // The clashing control sits in the other layer, so the "taken" case below fails if ids are
  // compared within one layer alone.
  NewImage(other->GetTreeNode(), L"taken", Vec(0, 0));

  std::wstring shown;
  bool disabled = false;
  // The lambda runs inside the dialog's modal loop and must end it. Texts are copied into locals
  // there and checked after Show has returned.
  Show(MakeDialog({a.get(), b.get()}), [&] {
    wz::gui::CWindow& dialog = Top();
    shown = Text(dialog, L"edit_id");
    disabled = (Widget(dialog, L"edit_id")->GetFlags() & wz::gui::CBaseWidget::FlagDisabled) != 0;
    dialog.EndModal(0);
  });
  EXPECT_EQ(shown, L"multiple objects");
  EXPECT_TRUE(disabled);

  struct Case {
    const wchar_t* typed;
    const wchar_t* message;  // null: none
    // The id expected afterwards in the field, the control and its record alike; for a refused
    // text it is the old one.
    const wchar_t* id;
  } const cases[] = {
      {L"", L"dialog_object_id_empty", L"a"},
      {L"a-b", L"dialog_incorrect_characters", L"a"},
      {L"a.b", L"dialog_incorrect_characters", L"a"},
      {L"\u00e9t\u00e9", L"dialog_incorrect_characters", L"a"},
      {L"taken", L"dialog_object_id_already_used", L"a"},
      {L"b", L"dialog_object_id_already_used", L"a"},
      {L"a", nullptr, L"a"},
      {L"New one (2)_x", nullptr, L"New one (2)_x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wz::misc::WideToAnsi(c.typed));
    // The last case really renames the control, so each round starts again from "a" and from an
    // empty message list.
    a->SetId(L"a");
    messages.clear();
    std::wstring after;
    Show(MakeDialog({a.get()}), [&] {
      wz::gui::CWindow& dialog = Top();
      Enter(dialog, L"edit_id", c.typed);
      // Read before "ok" is pressed: a refused text must already have given way to the old id when
      // the message closes.
      after = Text(dialog, L"edit_id");
      PressButton(dialog, L"ok");
    });
    // The whole list is compared, so a refusal must show exactly one message and an accepted id
    // none. Typing "a" again is accepted, because a control's own id does not count as used.
    EXPECT_EQ(messages, c.message ? std::vector<std::wstring>{c.message} : std::vector<std::wstring>{});
    EXPECT_EQ(after, c.id);
    EXPECT_EQ(a->GetId(), c.id);
    EXPECT_EQ(a->GetData().Id, c.id) << "the record follows";
  }
}

TEST_F(ObjectsChangeDialogTest, PositionsAreWrittenToEveryControlEachKeepingItsOtherCoordinate) {
  ImagePtr c0 = NewImage(LayerNode(), L"c0", Vec(1, 10));
  ImagePtr c1 = NewImage(LayerNode(), L"c1", Vec(2, 20));
  ImagePtr c2 = NewImage(LayerNode(), L"c2", Vec(3, 30));
  std::vector<std::wstring> shown;
  std::vector<int> refits;
  const int result = Show(MakeDialog({c0.get(), c1.get(), c2.get()}), [&] {
    wz::gui::CWindow& dialog = Top();
    // The three x values are 1, 2 and 3. With no common value the field stays blank.
    shown.push_back(Text(dialog, L"edit_x"));
    Enter(dialog, L"edit_x", L"120");
    shown.push_back(Text(dialog, L"edit_x"));
    // Writing x must leave the y values 10, 20 and 30 alone, so this field is still blank.
    shown.push_back(Text(dialog, L"edit_y"));
    refits.push_back(frame.refits);
    // Not numbers as a whole: nothing changes and the common value comes back.
    for (const wchar_t* refused : {L"12,5", L" 12", L"12 ", L""}) {
      Enter(dialog, L"edit_x", refused);
      shown.push_back(Text(dialog, L"edit_x"));
    }
    Enter(dialog, L"edit_y", L"7.5");
    shown.push_back(Text(dialog, L"edit_y"));
    // Sampled after the refused texts and the y write, so the count must have grown since the
    // first sample.
    refits.push_back(frame.refits);
    PressButton(dialog, L"ok");
  });
  EXPECT_EQ(result, 1);
  // In order: x blank, x written, y blank, then 120 four times for the four refused texts, and y
  // written.
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"", L"120", L"", L"120", L"120", L"120", L"120", L"7.5"}));
  EXPECT_GE(refits[0], 1) << "the frame is refitted after the move";
  EXPECT_GT(refits[1], refits[0]);
  for (const ImagePtr& c : {c0, c1, c2}) {
    EXPECT_EQ(c->GetPosition(), Vec(120, 7.5f));
    EXPECT_EQ(c->GetData().Pos, Vec(120, 7.5f));
  }
}

TEST_F(ObjectsChangeDialogTest, ControlsSnappedToDifferentPathsStayOnThem) {
  q5::CPathEditorPtrT horizontal = Horizontal();
  q5::CPathEditorPtrT diagonal = Diagonal();
  ImagePtr on1 = NewImage(LayerNode(), L"on1", Vec(10, 0));
  ImagePtr on2 = NewImage(LayerNode(), L"on2", Vec(0, 50));
  on1->SetSnap(true);
  on1->SetPath(horizontal);
  on2->SetSnap(true);
  on2->SetPath(diagonal);
  std::wstring shown;
  Show(MakeDialog({on1.get(), on2.get()}), [&] {
    wz::gui::CWindow& dialog = Top();
    // The first control simply slides to (30, 0). The second cannot stand at x 30 with y 50: the
    // point of its path nearest to (30, 50) is (24, 62), so its x ends up different from the typed
    // one.
    Enter(dialog, L"edit_x", L"30");
    shown = Text(dialog, L"edit_x");
    PressButton(dialog, L"ok");
  });
  EXPECT_NEAR(on1->GetPosition().X, 30.0f, 1e-3f);
  EXPECT_EQ(on1->GetPosition().Y, 0.0f);
  EXPECT_NE(on2->GetPosition().X, 30.0f) << "the nearest point of its own path";
  EXPECT_NEAR(on2->GetPosition().Y, 50.0f + on2->GetPosition().X / 2.0f, 1e-3f);
  // After the write the two x values differ, so the field goes blank and does not keep the typed
  // 30.
  EXPECT_EQ(shown, L"");
}

TEST_F(ObjectsChangeDialogTest, SizesAndAnglesGoThroughEachKindsSetters) {
  ImagePtr a = NewImage(LayerNode(), L"a", Vec(0, 0), Vec(20, 10));
  ImagePtr b = NewImage(LayerNode(), L"b", Vec(0, 0), Vec(40, 10));
  // Both controls get the same angle, so the angle field has a common value to show while the
  // differing widths, 20 and 40, leave theirs blank.
  a->SetAngle(static_cast<float>(M_PI));
  b->SetAngle(static_cast<float>(M_PI));
  std::vector<std::wstring> shown;
  Show(MakeDialog({a.get(), b.get()}), [&] {
    wz::gui::CWindow& dialog = Top();
    shown.push_back(Text(dialog, L"edit_width"));
    shown.push_back(Text(dialog, L"edit_height"));
    shown.push_back(Text(dialog, L"edit_angle"));
    // Behind the dialog's back the heights part: the width's write shows them again.
    b->SetSize(40, 20);
    // The exponent form counts as a number, so 1e2 is 100. The write keeps each control's own
    // height, now 10 and 20, and the height field must turn blank although nobody typed in it.
    Enter(dialog, L"edit_width", L"1e2");
    shown.push_back(Text(dialog, L"edit_width"));
    shown.push_back(Text(dialog, L"edit_height"));
    Enter(dialog, L"edit_angle", L"90");
    shown.push_back(Text(dialog, L"edit_angle"));
    PressButton(dialog, L"ok");
  });
  // The angle texts fit a conversion that takes pi as 3.1415: a true pi gives 3.14159 * 180 /
  // 3.1415 = 180.0053, and 90 degrees become 90 * 3.1415 / 180 = 1.57075 radians.
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"", L"10", L"180.0053", L"100", L"", L"90"}));
  EXPECT_EQ(a->GetSize(), Vec(100, 10));
  EXPECT_EQ(b->GetSize(), Vec(100, 20));
  EXPECT_EQ(q5::le::NumberToText(a->GetAngle()), L"1.57075");
  EXPECT_EQ(a->GetData().Angle, q5::le::ConvertAngle(90.0f, false));

  // A group keeps its own size rule.
  GroupPtr group = NewGroup(LayerNode(), L"g", Vec(50, 50));
  // Taken before the dialog opens, because the typed width of 100 must have no effect on the
  // group.
  const Vec groupSize = group->GetSize();
  std::wstring groupWidth;
  q5::le::CObjectsDialogPtrT groupDialog(
      new q5::le::CObjectsChangeDialog<q5::le::CGroupControl>(&frame, {group.get()}, layers.get(), control));
  Show(
      groupDialog,
      [&] {
        Enter(Top(), L"edit_width", L"100");
        groupWidth = Text(Top(), L"edit_width");
        PressButton(Top(), L"ok");
      },
      L"dialog_group_edit");
  EXPECT_EQ(group->GetSize(), groupSize);
  // The field must fall back to the width the group really has, not keep the refused 100.
  EXPECT_EQ(groupWidth, q5::le::NumberToText(groupSize.X));
}

TEST_F(ObjectsChangeDialogTest, ChannelsAreWholeNumbersAndSlidersJumpToTheWholeChannel) {
  ImagePtr a = NewImage(LayerNode(), L"a", Vec(0, 0));
  ImagePtr b = NewImage(LayerNode(), L"b", Vec(0, 0));
  // The reds differ by one, 10 against 11, which is enough to blank the field and put its slider
  // at 0. Green is shared and shows 20.
  a->SetColor(wz::graphics::Color(10, 20, 30, 255));
  b->SetColor(wz::graphics::Color(11, 20, 30, 255));
  std::vector<std::wstring> shown;
  std::vector<float> sliders;
  Show(MakeDialog({a.get(), b.get()}), [&] {
    wz::gui::CWindow& dialog = Top();
    CSliderWidget* red = Widget<CSliderWidget>(dialog, L"slider_red");
    CSliderWidget* alpha = Widget<CSliderWidget>(dialog, L"slider_alpha");
    // ASSERT_TRUE returns from the lambda alone, not from the test. It keeps a missing slider from
    // being dereferenced below.
    ASSERT_TRUE(red && alpha);
    shown.push_back(Text(dialog, L"edit_red"));
    shown.push_back(Text(dialog, L"edit_green"));
    sliders.push_back(red->GetValue());
    sliders.push_back(Widget<CSliderWidget>(dialog, L"slider_green")->GetValue());
    // A fraction is refused for a channel. The reds still differ, so the field returns to blank
    // and not to a number.
    Enter(dialog, L"edit_red", L"12.5");
    shown.push_back(Text(dialog, L"edit_red"));
    // A whole number above 255 is accepted as it stands: field and colour hold 300, while the
    // slider stops at its end, 1.0.
    Enter(dialog, L"edit_red", L"300");
    shown.push_back(Text(dialog, L"edit_red"));
    sliders.push_back(red->GetValue());
    // A move of the slider, as a drag reports it.
    alpha->SetValue(0.5f, true);
    // Half of 255 is 127.5, which is cut to channel 127. The slider then moves from 0.5 to 127 /
    // 255, about 0.498, so that it agrees with the field.
    sliders.push_back(alpha->GetValue());
    shown.push_back(Text(dialog, L"edit_alpha"));
    PressButton(dialog, L"ok");
  });
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"", L"20", L"", L"300", L"127"}));
  EXPECT_EQ(sliders, (std::vector<float>{0.0f, 20.0f * q5::le::kChannelFactor, 1.0f, 127.0f / 255.0f}));
  for (const ImagePtr& c : {a, b}) {
    EXPECT_EQ(c->GetColor().r, 300);
    EXPECT_EQ(c->GetColor().a, 127);
    EXPECT_EQ(c->GetColor().g, 20);
    EXPECT_EQ(c->GetData().Color.a, 127) << "the record follows";
  }
  EXPECT_EQ(frame.refits, 0) << "colours do not refit the frame";
}

TEST_F(ObjectsChangeDialogTest, SnapAndPathChangesPutTheControlsOnTheirPaths) {
  q5::CPathEditorPtrT horizontal = Horizontal();
  q5::CPathEditorPtrT diagonal = Diagonal();
  ImagePtr a = NewImage(LayerNode(), L"a", Vec(10, 40));
  ImagePtr b = NewImage(LayerNode(), L"b", Vec(60, 30));
  a->SetPath(horizontal);
  b->SetPath(horizontal);
  b->SetSnap(true);
  b->SetPosition(60, 30);
  // The start values are ones the checks do not expect, so a lambda that never reads the widgets
  // cannot pass. For the line, -1 already means that none is selected.
  int stateBefore = -1;
  int lineBefore = -2;
  Show(MakeDialog({a.get(), b.get()}), [&] {
    wz::gui::CWindow& dialog = Top();
    CCheckboxWidget* snap = Widget<CCheckboxWidget>(dialog, L"check_snap");
    ASSERT_NE(snap, nullptr);
    // One control is snapped and the other is not, so the box is in neither of its two plain
    // states.
    stateBefore = snap->GetCheckState();
    lineBefore = Widget<CComboBoxWidget>(dialog, L"combo_paths")->GetSelectedLine();
    // The second argument has the change reported to the dialog as a user's click would be; the
    // dialog's reaction is what is tested.
    snap->Check(true, true);
    PressButton(dialog, L"ok");
  });
  EXPECT_EQ(stateBefore, CCheckboxWidget::StateUnspecified);
  EXPECT_EQ(lineBefore, 0) << "both on the first path";
  EXPECT_TRUE(a->IsSnap());
  // Snapping moves the control to the nearest point of the horizontal path: from (10, 40) straight
  // down to (10, 0).
  EXPECT_EQ(a->GetPosition(), Vec(10, 0));
  EXPECT_NEAR(b->GetPosition().X, 60.0f, 1e-3f);
  EXPECT_EQ(b->GetPosition().Y, 0.0f);
  EXPECT_GE(frame.refits, 1);

  // Another line binds every control to that path and places it there; a line no path has any
  // more unbinds them.
  std::wstring shownX;
  Show(MakeDialog({a.get(), b.get()}), [&] {
    CComboBoxWidget* paths = Widget<CComboBoxWidget>(Top(), L"combo_paths");
    ASSERT_NE(paths, nullptr);
    paths->SelectLine(1, true);
    shownX = Text(Top(), L"edit_x");
    PressButton(Top(), L"ok");
  });
  for (const ImagePtr& c : {a, b}) {
    EXPECT_EQ(c->GetPath(), diagonal);
    EXPECT_NEAR(c->GetPosition().Y, 50.0f + c->GetPosition().X / 2.0f, 1e-3f);
  }
  Show(MakeDialog({a.get(), b.get()}), [&] {
    diagonal->SetName(L"renamed");
    Widget<CComboBoxWidget>(Top(), L"combo_paths")->SelectLine(1, true);
    PressButton(Top(), L"ok");
  });
  EXPECT_EQ(a->GetPath(), nullptr);
  EXPECT_EQ(b->GetPath(), nullptr);
}

TEST_F(ObjectsChangeDialogTest, ASingleUnboundControlIsBoundToTheFirstPathAndSeveralAreLeft) {
  q5::CPathEditorPtrT horizontal = Horizontal();
  Diagonal();
  ImagePtr a = NewImage(LayerNode(), L"a", Vec(10, 40));
  ImagePtr b = NewImage(LayerNode(), L"b", Vec(20, 40));
  struct Case {
    const char* name;
    std::vector<CControl*> chosen;
    int line;
  } const cases[] = {{"two", {a.get(), b.get()}, -1}, {"one", {a.get()}, 0}};
  // The order matters: the pair has to run first, because the single case binds "a" to a path and
  // the pair would then no longer be two unbound controls.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int line = -2;
    std::wstring caption;
    Show(MakeDialog(c.chosen), [&] {
      CComboBoxWidget* paths = Widget<CComboBoxWidget>(Top(), L"combo_paths");
      ASSERT_NE(paths, nullptr);
      line = paths->GetSelectedLine();
      // With no line selected there may be no caption, which counts as empty text here.
      caption = paths->GetCaption() ? paths->GetCaption()->GetText() : L"";
      EXPECT_EQ(paths->EnumLines(), 2u);
      // Ended directly, without "ok". The control is still bound afterwards, so the binding
      // happens while the dialog fills its fields and does not wait for confirmation.
      Top().EndModal(0);
    });
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(caption, c.line == 0 ? L"horizontal" : L"");
  }
  EXPECT_EQ(a->GetPath(), horizontal);
  EXPECT_EQ(b->GetPath(), nullptr);
}

// Everything an object dialog can change, with the key states and the path location.
struct ControlSnapshot {
  std::wstring id;
  // The control and its data record hold these values separately, so both are kept: restoring one
  // without the other would show up as a difference.
  Vec position, size, recordPosition, recordSize;
  float angle = 0, recordAngle = 0;
  wz::graphics::Color color, recordColor;
  bool snap = false;
  q5::CPathEditorPtrT path;
  q5::CPathLocation location;
  int keyStates = 0;
  template <class TControl>
  static ControlSnapshot Of(const TControl& c) {
    ControlSnapshot s;
    s.id = c.GetId();
    s.position = c.GetPosition();
    s.size = c.GetSize();
    s.angle = c.GetAngle();
    s.color = c.GetColor();
    s.snap = c.IsSnap();
    s.path = c.GetPath();
    s.location = c.GetPathLocation();
    s.keyStates = c.GetKeyStateCount();
    s.recordPosition = c.GetData().Pos;
    s.recordSize = c.GetData().Size;
    s.recordAngle = c.GetData().Angle;
    s.recordColor = c.GetData().Color;
    return s;
  }
  // Floats are compared exactly on purpose. Cancel has to bring back the saved values, and
  // recomputing them, for instance by undoing a rotation, could miss by a rounding error.
  bool operator==(const ControlSnapshot& o) const {
    return id == o.id && position == o.position && size == o.size && angle == o.angle && color.r == o.color.r &&
           color.g == o.color.g && color.b == o.color.b && color.a == o.color.a && snap == o.snap && path == o.path &&
           location == o.location && keyStates == o.keyStates && recordPosition == o.recordPosition &&
           recordSize == o.recordSize && recordAngle == o.recordAngle && recordColor.r == o.recordColor.r &&
           recordColor.a == o.recordColor.a;
  }
};

TEST_F(ObjectsChangeDialogTest, CancelPutsEveryControlBackExactlyATypedValueIncluded) {
  q5::CPathEditorPtrT horizontal = Horizontal();
  Diagonal();
  ImagePtr a = NewImage(LayerNode(), L"a", Vec(10, 40), Vec(20, 10));
  ImagePtr b = NewImage(LayerNode(), L"b", Vec(20, 30), Vec(30, 10));
  a->SetPath(horizontal);
  // A key state gives the snapshot a count other than that of an untouched control, so edits that
  // add or drop states are noticed.
  a->AddKeyState(0.0f);
  b->SetColor(wz::graphics::Color(1, 2, 3, 4));
  // Taken before the dialog is even built, since building or filling it may already change a
  // control.
  const ControlSnapshot beforeA = ControlSnapshot::Of(*a), beforeB = ControlSnapshot::Of(*b);
  ControlSnapshot changedA;
  const int result = Show(MakeDialog({a.get(), b.get()}), [&] {
    wz::gui::CWindow& dialog = Top();
    Enter(dialog, L"edit_x", L"77");
    Enter(dialog, L"edit_width", L"5");
    Enter(dialog, L"edit_angle", L"45");
    Enter(dialog, L"edit_red", L"200");
    Widget<CSliderWidget>(dialog, L"slider_alpha")->SetValue(0.25f, true);
    Widget<CCheckboxWidget>(dialog, L"check_snap")->Check(true, true);
    Widget<CComboBoxWidget>(dialog, L"combo_paths")->SelectLine(1, true);
    // Typed but not entered, so the -5 is still pending in the edit when "cancel" is pressed. It
    // must not reach the controls late and survive the restore.
    Type(dialog, L"edit_y", L"-5");
    changedA = ControlSnapshot::Of(*a);
    PressButton(dialog, L"cancel");
  });
  EXPECT_EQ(result, 0);
  // Guards the two checks below, which would also pass if none of the edits had taken effect.
  EXPECT_FALSE(changedA == beforeA);
  EXPECT_TRUE(ControlSnapshot::Of(*a) == beforeA);
  EXPECT_TRUE(ControlSnapshot::Of(*b) == beforeB);
  EXPECT_GE(frame.refits, 1);

  // A group's members come back with it.
  GroupPtr group = NewGroup(LayerNode(), L"g", Vec(50, 50));
  // Created under the group's own tree node, which makes it a member that moves and turns with the
  // group.
  ImagePtr member = NewImage(group->GetTreeNode(), L"m", Vec(60, 50));
  const Vec memberAt = member->GetPosition();
  const float memberAngle = member->GetAngle();
  Show(
      q5::le::CObjectsDialogPtrT(
          new q5::le::CObjectsChangeDialog<q5::le::CGroupControl>(&frame, {group.get()}, layers.get(), control)),
      [&] {
        Enter(Top(), L"edit_x", L"0");
        Enter(Top(), L"edit_angle", L"90");
        // Shows that the group's move really carried the member along, so its return afterwards
        // means something.
        EXPECT_NE(member->GetPosition(), memberAt);
        // Key 27 is Escape. It must restore the controls just as the "cancel" button does above.
        Top().OnKeyDown(27, 0, 0, false);
      },
      L"dialog_group_edit");
  EXPECT_EQ(group->GetPosition(), Vec(50, 50));
  EXPECT_EQ(member->GetPosition(), memberAt);
  EXPECT_EQ(member->GetAngle(), memberAngle);
}

TEST_F(ObjectsChangeDialogTest, TheDialogIsCentredOverItsParentEvenWhenWider) {
  ImagePtr a = NewImage(LayerNode(), L"a", Vec(0, 0));
  DialogPtr dialog = MakeDialog({a.get()});
  // Loading alone lays the window out and places it, so no modal loop is needed here.
  q5::le::LoadObjectsDialog(dialog, L"dialog_wide", *parent);
  ASSERT_EQ(dialog->GetSize().X, 1000.0f);
  // Centring 1000 over a parent 800 wide gives (800 - 1000) / 2 = -100. The offset may go
  // negative; stopping it at 0 would push the dialog off centre.
  EXPECT_EQ(dialog->GetOffset().X, -100.0f);
  EXPECT_EQ(dialog->GetOffset().Y, 280.0f);
}

TEST_F(ObjectsChangeDialogTest, AWindowWithoutItsWidgetsLogsEachAndStillRunsAndCloses) {
  ImagePtr a = NewImage(LayerNode(), L"a", Vec(5, 6));
  Horizontal();
  // Capture starts before the dialog is made, so that messages logged during loading are caught as
  // well.
  wz::test::LogCapture log;
  DialogPtr dialog = MakeDialog({a.get()});
  // No such window: the empty element; Escape still closes the dialog.
  wz::gui::CWidgetPtrT stray(new wz::gui::CWidget(L"stray", 0, 0));
  // The actions come from a widget the dialog does not own, while its own widgets are absent. The
  // handlers must cope with both and leave the control where it is.
  const int result = Show(dialog, [&] {
    for (const wchar_t* action : {L"lost_focus", L"value_changed", L"check_changed", L"line_selected"})
      dialog->OnChildAction(action, stray.get());
    Top().OnKeyDown(27, 0, 0, false);
  }, L"dialog_missing");
  EXPECT_EQ(result, 0);
  for (const wchar_t* id : {L"edit_id", L"slider_blue", L"combo_paths", L"check_snap", L"edit_angle"})
    EXPECT_TRUE(log.ContainsText(L"Cannot found widget with id=\"" + std::wstring(id) + L"\"")) << wz::misc::WideToAnsi(id);
  EXPECT_EQ(a->GetPosition(), Vec(5, 6));
}

TEST_F(ObjectsChangeDialogTest, TheShippedObjectDialogsHaveEveryWidgetTheyBind) {
  // The game folder's layouts in place of the rig's.
  for (const wchar_t* group : {L"GUI", L"GUITemplates"}) services.settings.RemoveChild(services.settings.GetChildRef(group));
  // The rig's groups are gone by now, so a widget found below can come from the loaded layouts
  // alone. A file that fails to load stops the test at once.
  for (const char* file : {"properties/gui.xml", "properties/guitemplates.xml"})
    ASSERT_TRUE(services.settings.LoadXml(wz::misc::AnsiToWide(std::string(WZ_DATA_DIR) + "/" + file))) << file;
  ImagePtr a = NewImage(LayerNode(), L"a", Vec(0, 0));
  GroupPtr g = NewGroup(LayerNode(), L"g", Vec(0, 0));
  wz::test::LogCapture log;
  const q5::le::CObjectsDialogPtrT dialogs[] = {
      MakeDialog({a.get()}),
      new q5::le::CObjectsChangeDialog<q5::le::CGroupControl>(&frame, {g.get()}, layers.get(), control)};
  // Matched by index with the dialogs above: the object layout goes with the image, the group
  // layout with the group.
  const wchar_t* ids[] = {L"dialog_object_edit", L"dialog_group_edit"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Show(dialogs[i], [&] { PressButton(Top(), L"ok"); }, ids[i]), 1) << wz::misc::WideToAnsi(ids[i]);
  }
  // A missing widget does not stop a dialog from running, as the previous test shows, so the log
  // is where its absence would appear.
  EXPECT_FALSE(log.ContainsText(L"Cannot found widget"));
  // No id is refused in this test, so the message window never opens and its layout is looked up
  // directly, including the "ok" button.
  const wz::core::CSettingsGroup* message =
      wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", L"dialog_object_id_already_used", true);
  ASSERT_NE(message, nullptr);
  EXPECT_NE(message->GetChildByAttributeRef(L"button_widget", L"id", L"ok", true), nullptr);
}

}  // namespace
