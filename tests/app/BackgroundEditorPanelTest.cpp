// The background editor's object and path panels in the real application, headless: what the
// panel shows with and without a selected object, the edit and check-box rules (typed texts
// applied on the lost focus), key points, tools, tiling, path commands and the animation
// clipboard, on the shipped "demo" background.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <utility>

#include "framework/gui/RadioButtonGroupWidget.h"
#include "framework/gui/Window.h"
#include "tests/app/BackgroundEditorRig.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace wz::test;
using Key = BgeKey;
using IV = wz::misc::Vector<int>;
using Vec = wz::misc::Vector<float>;
using q5::bge::CBackgroundObjectControl;
using wz::gui::CCheckboxWidget;
using wz::gui::CComboBoxWidget;
using wz::gui::CEditWidget;
using wz::gui::CLabelWidget;

constexpr unsigned kDisabled = wz::gui::CBaseWidget::FlagDisabled;

class BackgroundEditorPanel : public BackgroundEditorApp {
 protected:
  void Open() {
    Start();
    canvas = editor->GetCurrentBackground();
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->GetObjects().size(), 3u);
    orb1 = canvas->GetObjects()[0].get();
    orb2 = canvas->GetObjects()[1].get();
    bubbles = canvas->GetObjects()[2].get();
  }
  // The text typed into the edit, then its lost focus.
  void Type(Key key, const std::wstring& text) {
    auto* edit = Get<CEditWidget>(key);
    ASSERT_NE(edit, nullptr);
    edit->SetText(text);
    editor->OnChildAction(L"lost_focus", edit);
  }
  std::wstring Text(Key key) const {
    if (auto* edit = Get<CEditWidget>(key)) return edit->GetText();
    if (auto* label = Get<CLabelWidget>(key)) return label->GetText();
    return L"<none>";
  }
  bool Enabled(Key key) const { return !(editor->GetControl(key)->GetFlags() & kDisabled); }
  bool Checked(Key key) const { return Get<CCheckboxWidget>(key)->IsChecked(); }
  void Tick(Key key, bool checked) { Get<CCheckboxWidget>(key)->Check(checked, true); }
  // A new picture object at the window's point, selected, with its key state at 0.
  CBackgroundObjectControl* NewObject(int x, int y) {
    RightClick(x, y);
    return canvas->GetSelectedObject();
  }
  const q5::CBackgroundObjectState& Current(const CBackgroundObjectControl* object) const {
    return dynamic_cast<const q5::CBackgroundObjectState&>(*object->GetCurrentKeyState());
  }
  // The next question takes this choice of "radio_group_tile" (index), then its "Tile" button.
  void AnswerTile(int choice) {
    guiHost->onLoop = [this, choice] {
      ++asked;
      wz::gui::CBaseWindow* dialog = editor->GetChildWindow();
      ASSERT_NE(dialog, nullptr);
      auto* group = dynamic_cast<wz::gui::CRadioButtonGroupWidget*>(dialog->GetWidget(L"radio_group_tile", true));
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group->GetChecked(), 0);
      group->Check(choice);
      dialog->OnChildAction(L"pressed", dialog->GetWidget(L"answer_1", true));
    };
  }

  CBackgroundWidget* canvas = nullptr;
  CBackgroundObjectControl* orb1 = nullptr;
  CBackgroundObjectControl* orb2 = nullptr;
  CBackgroundObjectControl* bubbles = nullptr;
};

// Suites of their own, so that they run beside the others.
class BackgroundEditorTiling : public BackgroundEditorPanel {};
class BackgroundEditorPaths : public BackgroundEditorPanel {};

TEST_F(BackgroundEditorPanel, WithoutASelectedObjectEverythingIsEmptyAndDisabled) {
  Open();
  // Shown once with an object, then without one again.
  canvas->Select(orb1);
  EXPECT_EQ(Text(Key::EditName), L"orb 1");
  canvas->Select(nullptr);
  for (int key = Key::EditName; key <= Key::EditKeyPointNewPos; ++key) {
    EXPECT_EQ(Text(static_cast<Key>(key)), L"") << key;
    EXPECT_FALSE(Enabled(static_cast<Key>(key))) << key;
  }
  for (int key = Key::CheckFixEmiter; key <= Key::CheckboxInterpolateAnimation; ++key) {
    EXPECT_FALSE(Checked(static_cast<Key>(key))) << key;
    EXPECT_FALSE(Enabled(static_cast<Key>(key))) << key;
  }
  for (Key key : {Key::ComboboxAnimbehavior, Key::ComboboxPath}) {
    EXPECT_EQ(Get<CComboBoxWidget>(key)->GetSelectedLine(), -1) << key;
    EXPECT_FALSE(Enabled(key)) << key;
  }
  for (Key key : {Key::LabelKeyPointCurPos, Key::LabelLeftKeyPointPos, Key::LabelRightKeyPointPos})
    EXPECT_EQ(Text(key), L"-----") << key;
  EXPECT_FALSE(Enabled(Key::ButtonTileObject));
  EXPECT_FALSE(Enabled(Key::ButtonRemoveObject));
  // Edits reach no object now.
  Type(Key::EditPositionX, L"5");
  EXPECT_FALSE(editor->IsModified(canvas));
}

TEST_F(BackgroundEditorPanel, ASelectedObjectShowsItsValuesAndWhatApplies) {
  Open();
  canvas->Select(orb1);
  EXPECT_EQ(Text(Key::EditName), L"orb 1");
  EXPECT_EQ(Text(Key::EditWidth), L"24");
  EXPECT_EQ(Text(Key::EditHeight), L"24");
  // On the path: the centre at the path's first point (630, 300).
  EXPECT_EQ(Text(Key::EditPositionX), L"618");
  EXPECT_EQ(Text(Key::EditPositionY), L"288");
  EXPECT_EQ(Text(Key::EditLayer), L"1");
  EXPECT_EQ(Text(Key::EditColorR), L"255");
  EXPECT_EQ(Text(Key::EditColorA), L"255");
  EXPECT_EQ(Text(Key::EditBeginTime), L"0");
  EXPECT_TRUE(Checked(Key::CheckboxSnap));
  EXPECT_EQ(Get<CComboBoxWidget>(Key::ComboboxPath)->GetSelectedLine(), 0);
  EXPECT_TRUE(Enabled(Key::ComboboxPath));
  EXPECT_EQ(Get<CComboBoxWidget>(Key::ComboboxAnimbehavior)->GetSelectedLine(), 2);  // pingpong
  // A picture: no emitter, can tile and resize.
  EXPECT_FALSE(Enabled(Key::CheckFixEmiter));
  EXPECT_TRUE(Enabled(Key::ButtonTileObject));
  EXPECT_TRUE(Enabled(Key::EditWidth));
  EXPECT_TRUE(Enabled(Key::EditKeyPointNewPos));
  EXPECT_EQ(Text(Key::LabelKeyPointCurPos), L"0.000");
  EXPECT_EQ(Text(Key::LabelRightKeyPointPos), L"2.000");

  canvas->Select(bubbles);
  EXPECT_EQ(Text(Key::EditName), L"bubbles");
  EXPECT_EQ(Text(Key::EditBeginTime), L"2");
  // A particle system: an emitter, no tiling, no size edits.
  EXPECT_TRUE(Enabled(Key::CheckFixEmiter));
  EXPECT_FALSE(Enabled(Key::ButtonTileObject));
  EXPECT_EQ(Text(Key::EditWidth), L"");
  EXPECT_FALSE(Enabled(Key::EditWidth));
  EXPECT_FALSE(Enabled(Key::EditHeight));
  EXPECT_FALSE(Checked(Key::CheckboxSnap));
  EXPECT_EQ(Get<CComboBoxWidget>(Key::ComboboxPath)->GetSelectedLine(), -1);
  EXPECT_FALSE(Enabled(Key::ComboboxPath));
  EXPECT_EQ(Get<CComboBoxWidget>(Key::ComboboxAnimbehavior)->GetSelectedLine(), 0);
  EXPECT_FALSE(editor->IsModified(canvas));
}

TEST_F(BackgroundEditorPanel, PositionEditsReadLeadingIntegersAndSnappedObjectsStayOnTheirPath) {
  Open();
  CBackgroundObjectControl* object = NewObject(300, 300);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(editor->SaveBackgroundList());
  const float x = object->GetOffset().X, y = object->GetOffset().Y;
  for (const wchar_t* unreadable : {L"abc", L"", L"-0", L"+", L"99999999999"}) {
    Type(Key::EditPositionX, unreadable);
    EXPECT_EQ(Text(Key::EditPositionX), std::to_wstring(static_cast<int>(x))) << unreadable;
    EXPECT_EQ(object->GetOffset().X, x) << unreadable;
  }
  EXPECT_FALSE(editor->IsModified(canvas));
  Type(Key::EditPositionX, L"0");
  EXPECT_EQ(object->GetOffset(), Vec(0.0f, y));
  EXPECT_EQ(Current(object).position, Vec(0.0f, y));
  EXPECT_TRUE(editor->IsModified(canvas));
  Type(Key::EditPositionX, L"-20");
  Type(Key::EditPositionY, L"  45px");
  EXPECT_EQ(object->GetOffset(), Vec(-20.0f, 45.0f));
  EXPECT_EQ(Current(object).position, Vec(-20.0f, 45.0f));

  // A snapped object projects the place onto its path: the centre lands on the path's nearest point.
  canvas->Select(orb1);
  Type(Key::EditPositionX, L"760");
  const Vec centre = orb1->GetOffset() + orb1->GetSize() / 2.0f;
  const q5::CPath& path = *orb1->GetPath();
  const Vec onPath = path.GetPoint(path.FindNearestPoint(centre));
  EXPECT_NEAR(centre.X, onPath.X, 0.01f);
  EXPECT_NEAR(centre.Y, onPath.Y, 0.01f);
  EXPECT_GT(centre.X, 700.0f);
  EXPECT_NE(orb1->GetOffset().Y, 288.0f);
  EXPECT_EQ(Current(orb1).position, orb1->GetOffset());
}

TEST_F(BackgroundEditorPanel, SizeEditsRefuseBelowOneAndKeepTheRatioWhenAsked) {
  Open();
  CBackgroundObjectControl* object = NewObject(300, 300);
  object->SetSize(100.0f, 50.0f);
  Type(Key::EditWidth, L"0");
  EXPECT_EQ(Text(Key::EditWidth), L"100");
  EXPECT_EQ(object->GetSize(), Vec(100.0f, 50.0f));
  Type(Key::EditWidth, L"1.9");
  EXPECT_EQ(object->GetSize(), Vec(1.0f, 50.0f));
  EXPECT_EQ(Current(object).size, Vec(1.0f, 50.0f));
  for (const wchar_t* refused : {L"0", L"-3", L"x"}) {
    Type(Key::EditHeight, refused);
    EXPECT_EQ(Text(Key::EditHeight), L"50") << refused;
  }
  EXPECT_EQ(object->GetSize(), Vec(1.0f, 50.0f));

  object->SetSize(100.0f, 50.0f);
  Tick(Key::CheckboxMaintainRatio, true);
  Type(Key::EditWidth, L"200");
  EXPECT_EQ(object->GetSize(), Vec(200.0f, 100.0f));
  // The panel is shown again: the height edit follows.
  EXPECT_EQ(Text(Key::EditHeight), L"100");
  Type(Key::EditHeight, L"50");
  EXPECT_EQ(object->GetSize(), Vec(100.0f, 50.0f));
  EXPECT_EQ(Current(object).size, Vec(100.0f, 50.0f));
  EXPECT_TRUE(editor->IsModified(canvas));
}

TEST_F(BackgroundEditorPanel, BeginTimeReadsWholeSecondsAndShowsTheOldTimeWhenRefused) {
  Open();
  canvas->Select(bubbles);
  Type(Key::EditBeginTime, L"5");
  EXPECT_EQ(bubbles->GetBeginTime(), 5.0f);
  Type(Key::EditBeginTime, L"2.5");
  EXPECT_EQ(bubbles->GetBeginTime(), 2.0f);
  Type(Key::EditBeginTime, L"0.5");
  EXPECT_EQ(bubbles->GetBeginTime(), 2.0f);
  EXPECT_EQ(Text(Key::EditBeginTime), L"2.000");
  EXPECT_TRUE(editor->IsModified(canvas));
}

// Each colour channel takes 0 to 255, both ends included; a value past either end is refused and
// the field shows the channel's value again.
TEST_F(BackgroundEditorPanel, ColourChannelsTakeZeroTo255Inclusive) {
  Open();
  canvas->Select(orb2);
  const Key channels[] = {Key::EditColorR, Key::EditColorG, Key::EditColorB, Key::EditColorA};
  const struct {
    const wchar_t* typed;
    int value;             // what the channel holds after, from 100
    const wchar_t* shown;  // what its field shows after
  } cases[] = {{L"255", 255, L"255"}, {L"0", 0, L"0"},     {L"256", 100, L"100"},
               {L"-1", 100, L"100"},  {L"254", 254, L"254"}, {L"1", 1, L"1"}};
  for (int i = 0; i < 4; ++i) {
    for (const auto& c : cases) {
      orb2->SetColor(wz::graphics::Color(100, 100, 100, 100));
      for (const Key channel : channels) Get<CEditWidget>(channel)->SetText(L"100");
      Type(channels[i], c.typed);
      const wz::graphics::Color now = orb2->GetColor();
      const int held[4] = {now.r, now.g, now.b, now.a};
      const std::string what = "channel " + std::to_string(i) + ", " + std::to_string(&c - cases) + ". case";
      for (int k = 0; k < 4; ++k) EXPECT_EQ(held[k], k == i ? c.value : 100) << what;
      EXPECT_TRUE(Text(channels[i]) == c.shown) << what;
    }
  }
}

// A channel out of 0..255 is reset to its value and the others are taken; every look edit goes into
// the current key state and marks the background.
TEST_F(BackgroundEditorPanel, ColourAngleLayerAndFlipsGoIntoTheCurrentKeyState) {
  Open();
  canvas->Select(orb2);
  Get<CEditWidget>(Key::EditColorG)->SetText(L"10");
  Get<CEditWidget>(Key::EditColorB)->SetText(L"20");
  Get<CEditWidget>(Key::EditColorA)->SetText(L"abc");
  Type(Key::EditColorR, L"300");
  EXPECT_EQ(Text(Key::EditColorR), L"255");
  EXPECT_EQ(Text(Key::EditColorA), L"255");
  EXPECT_EQ(orb2->GetColor().GetPacked(), wz::graphics::Color(255, 10, 20, 255).GetPacked());
  EXPECT_EQ(Current(orb2).colour.GetPacked(), wz::graphics::Color(255, 10, 20, 255).GetPacked());
  EXPECT_TRUE(editor->IsModified(canvas));
  Type(Key::EditColorA, L"128");
  EXPECT_EQ(Current(orb2).colour.GetPacked(), wz::graphics::Color(255, 10, 20, 128).GetPacked());

  Type(Key::EditAngle, L"45");
  EXPECT_EQ(orb2->GetAngle(), 45.0f);
  EXPECT_EQ(Current(orb2).angle, 45.0f);
  Type(Key::EditAngle, L"turn");
  EXPECT_EQ(Text(Key::EditAngle), L"45");

  Tick(Key::CheckboxVerticalFlip, true);
  EXPECT_TRUE(orb2->IsVerticalFlip());
  EXPECT_TRUE(Current(orb2).verticalFlip);
  Tick(Key::CheckboxAdditive, true);
  EXPECT_TRUE(orb2->GetAdditive());
  Tick(Key::CheckboxNoDrag, true);
  EXPECT_TRUE(orb2->IsNoDrag());

  Type(Key::EditName, L"");
  EXPECT_EQ(Text(Key::EditName), L"orb 2");
  Type(Key::EditName, L"moon");
  Type(Key::EditDescription, L"the second orb");
  EXPECT_EQ(orb2->GetName(), L"moon");
  EXPECT_EQ(orb2->GetDescription(), L"the second orb");

  // The layer: stored at once, the list refilled (in the new order) at the next update.
  Type(Key::EditLayer, L"5");
  EXPECT_EQ(orb2->GetLayer(), 5u);
  EXPECT_EQ(Current(orb2).layer, 5);
  EXPECT_EQ(Lines(Key::ListObjects), (std::vector<std::wstring>{L"orb 1", L"orb 2", L"bubbles"}));
  Frame();
  EXPECT_EQ(Lines(Key::ListObjects), (std::vector<std::wstring>{L"orb 1", L"bubbles", L"moon"}));

  // The behaviour from its combo box.
  Get<CComboBoxWidget>(Key::ComboboxAnimbehavior)->SelectLine(1, true);
  EXPECT_EQ(orb2->GetAnimationBehavior(), 1);

  // What was typed reaches the file.
  ASSERT_TRUE(editor->SaveBackgroundList());
  const std::string file = Slurp(File());
  EXPECT_NE(file.find("name=\"moon\""), std::string::npos);
  EXPECT_NE(file.find("angle=\"45\""), std::string::npos);
  EXPECT_NE(file.find("alpha=\"128\""), std::string::npos);
}

// What the panel shows of an object comes back the same from the saved file, in a second run of
// the program: a new picture given its values, a flip, the path "orbit" snapped to and a second key
// point at 2 s, "Save all", then the program started again and the picture selected from the list.
TEST_F(BackgroundEditorPanel, AnObjectSavedAndOpenedAgainShowsTheSamePanel) {
  Open();
  CBackgroundObjectControl* star = NewObject(300, 300);
  ASSERT_NE(star, nullptr);
  Type(Key::EditName, L"star");
  Type(Key::EditWidth, L"64");
  Type(Key::EditAngle, L"30");
  Type(Key::EditLayer, L"5");
  Type(Key::EditColorR, L"40");
  Type(Key::EditColorG, L"200");
  Tick(Key::CheckboxVerticalFlip, true);
  Tick(Key::CheckboxSnap, true);
  Get<CComboBoxWidget>(Key::ComboboxPath)->SelectLine(0, true);
  ASSERT_NE(star->GetPathObject(), nullptr);
  canvas->GetTimeLine()->SetValue(1.0f);
  Press(Key::ButtonInsertKeypoint);
  Type(Key::EditKeyPointNewPos, L"2");
  ASSERT_EQ(star->GetKeyStates().size(), 2u);
  Frame();
  // Every control of the panel: its text, tick and whether it takes input.
  const auto panel = [&] {
    std::vector<std::wstring> seen;
    for (int key = Key::EditName; key <= Key::ComboboxAnimbehavior; ++key) {
      wz::gui::CWidget* control = editor->GetControl(static_cast<Key>(key));
      if (!control) continue;
      std::wstring shown = std::to_wstring(key) + (Enabled(static_cast<Key>(key)) ? L" on " : L" off ");
      if (auto* edit = dynamic_cast<CEditWidget*>(control)) shown += edit->GetText();
      if (auto* label = dynamic_cast<CLabelWidget*>(control)) shown += label->GetText();
      if (auto* box = dynamic_cast<CCheckboxWidget*>(control)) shown += box->IsChecked() ? L"ticked" : L"clear";
      if (auto* combo = dynamic_cast<CComboBoxWidget*>(control)) shown += std::to_wstring(combo->GetSelectedLine());
      seen.push_back(shown);
    }
    return seen;
  };
  canvas->Select(star);
  canvas->GetTimeLine()->SelectKeyPointAt(2.0f);
  const std::vector<std::wstring> before = panel();
  Press(Key::ButtonSaveAll);
  EXPECT_FALSE(editor->IsModified(canvas));
  Stop();

  Start();
  canvas = editor->GetCurrentBackground();
  ASSERT_NE(canvas, nullptr);
  const std::vector<std::wstring> names = Lines(Key::ListObjects);
  const auto line = std::find(names.begin(), names.end(), L"star");
  ASSERT_NE(line, names.end());
  Get<wz::gui::CListWidget>(Key::ListObjects)->SelectLine(static_cast<int>(line - names.begin()), true);
  star = canvas->GetSelectedObject();
  ASSERT_NE(star, nullptr);
  EXPECT_EQ(star->GetName(), L"star");
  EXPECT_EQ(star->GetKeyStates().size(), 2u);
  canvas->GetTimeLine()->SelectKeyPointAt(2.0f);
  Frame();
  EXPECT_EQ(panel(), before);
}

// Key-point times: refused within 0.1 s of a neighbour, at 0, or for the key state at 0; only the
// labels are shown again then.
TEST_F(BackgroundEditorPanel, KeyPointTimesKeepClearOfTheirNeighbours) {
  Open();
  canvas->Select(orb1);
  canvas->GetTimeLine()->SelectKeyPointAt(2.0f);
  EXPECT_EQ(Text(Key::LabelKeyPointCurPos), L"2.000");
  EXPECT_EQ(Text(Key::LabelLeftKeyPointPos), L"0.000");
  EXPECT_EQ(Text(Key::LabelRightKeyPointPos), L"4.000");
  const auto times = [&] {
    std::vector<float> t;
    for (const auto& state : orb1->GetKeyStates()) t.push_back(state->GetTime());
    return t;
  };
  for (const wchar_t* refused : {L"3.95", L"0.05", L"0.0005", L"-1", L"x", L"9"}) {
    Type(Key::EditKeyPointNewPos, refused);
    EXPECT_EQ(times(), (std::vector<float>{0.0f, 2.0f, 4.0f})) << refused;
    EXPECT_EQ(Text(Key::LabelKeyPointCurPos), L"2.000") << refused;
    EXPECT_EQ(Text(Key::EditKeyPointNewPos), L"") << refused;
  }
  Type(Key::EditKeyPointNewPos, L"3.5");
  EXPECT_EQ(times(), (std::vector<float>{0.0f, 3.5f, 4.0f}));
  EXPECT_EQ(Text(Key::LabelKeyPointCurPos), L"3.500");
  EXPECT_FLOAT_EQ(orb1->GetCurrentKeyState()->GetTime(), 3.5f);

  // The key state at 0 stays there.
  canvas->GetTimeLine()->SelectKeyPointAt(0.0f);
  Type(Key::EditKeyPointNewPos, L"1");
  EXPECT_EQ(times(), (std::vector<float>{0.0f, 3.5f, 4.0f}));
  EXPECT_EQ(Text(Key::LabelLeftKeyPointPos), L"-----");

  // Insert (key and button) at the time line's time, interpolated as the box says; then removal.
  canvas->Select(bubbles);
  canvas->GetTimeLine()->SetValue(1.0f);
  Tick(Key::CheckboxInterpolateAnimation, true);
  Press(Key::ButtonInsertKeypoint);
  ASSERT_EQ(bubbles->GetKeyStates().size(), 2u);
  EXPECT_TRUE(bubbles->GetKeyStates()[0]->IsBeginAnimation());
  canvas->GetTimeLine()->SetValue(3.0f);
  EXPECT_TRUE(editor->OnKeyDown(CBackgroundEditorMainWindow::kKeyInsert, 0, 0, false));
  ASSERT_EQ(bubbles->GetKeyStates().size(), 3u);
  canvas->GetTimeLine()->SelectKeyPointAt(3.0f);
  EXPECT_EQ(Text(Key::LabelLeftKeyPointPos), L"1.000");
  Press(Key::ButtonRemoveKeypoint);
  EXPECT_EQ(bubbles->GetKeyStates().size(), 2u);
  EXPECT_TRUE(editor->IsModified(canvas));
}

TEST_F(BackgroundEditorPanel, ToolsDecideWhatThePathEditorAndItsButtonsAllow) {
  Open();
  auto* tools = Get<wz::gui::CRadioButtonGroupWidget>(Key::RadioGroupTools);
  const q5::CPathEditorControlPtrT& paths = canvas->GetPathEditor();
  const std::pair<int, bool> table[] = {{0, false}, {1, true}, {2, true}, {3, false}};
  for (const auto& [tool, buttons] : table) {
    tools->Check(tool);
    EXPECT_EQ(canvas->GetTool(), tool);
    EXPECT_EQ(paths->IsEditable(), tool == 2) << tool;
    EXPECT_EQ(Enabled(Key::ButtonInsertPathPoint), buttons) << tool;
    EXPECT_EQ(Enabled(Key::ButtonDeletePathPoint), buttons) << tool;
  }
  // Play all goes back to the select tool, which the radio group and the buttons show.
  tools->Check(2);
  Press(Key::ButtonPlayAll);
  EXPECT_EQ(canvas->GetTool(), 0);
  EXPECT_EQ(tools->GetChecked(), 0);
  EXPECT_FALSE(paths->IsEditable());
  EXPECT_FALSE(Enabled(Key::ButtonInsertPathPoint));
  Press(Key::ButtonStop);
}

TEST_F(BackgroundEditorPaths, SnappingPathsAndTheirPanel) {
  Open();
  const q5::CPathEditorControlPtrT& paths = canvas->GetPathEditor();
  // No selected path: the path controls are empty, unchecked and disabled.
  paths->ClearSelection();
  editor->UpdatePathPanel();
  EXPECT_EQ(Text(Key::EditPathName), L"");
  for (Key key : {Key::EditPathName, Key::CheckboxLockPath, Key::CheckboxLinePath}) EXPECT_FALSE(Enabled(key)) << key;
  EXPECT_FALSE(Checked(Key::CheckboxLockPath));
  EXPECT_FALSE(Checked(Key::CheckboxLinePath));
  // A selected point reports itself.
  paths->SelectPath(paths->GetPaths()[0]);
  paths->SelectItem(&paths->GetPaths()[0]->GetPath().GetPoints()[1]);
  EXPECT_EQ(Text(Key::EditPathName), L"orbit");
  EXPECT_TRUE(Checked(Key::CheckboxLinePath));
  EXPECT_TRUE(Enabled(Key::CheckboxLockPath));
  Tick(Key::CheckboxLockPath, true);
  EXPECT_TRUE(paths->GetPaths()[0]->GetPath().IsLock());
  EXPECT_TRUE(editor->IsModified(canvas));
  Type(Key::EditPathName, L"");
  EXPECT_EQ(Text(Key::EditPathName), L"orbit");
  Type(Key::EditPathName, L"ring");
  EXPECT_EQ(Lines(Key::ComboboxPath), std::vector<std::wstring>{L"ring"});

  // A new object snapped and given the path from the list starts at the path's first point.
  CBackgroundObjectControl* object = NewObject(200, 600);
  EXPECT_FALSE(Enabled(Key::ComboboxPath));
  Tick(Key::CheckboxSnap, true);
  EXPECT_TRUE(object->IsSnap());
  EXPECT_TRUE(Enabled(Key::ComboboxPath));
  Get<CComboBoxWidget>(Key::ComboboxPath)->SelectLine(0, true);
  EXPECT_EQ(object->GetPathObject(), paths->GetPaths()[0]);
  EXPECT_EQ(object->GetOffset() + object->GetSize() / 2.0f, Vec(630.0f, 300.0f));

  // Unsnapping an object on a path asks: no keeps it, yes unlinks it.
  answers = {0};
  Tick(Key::CheckboxSnap, false);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Checked(Key::CheckboxSnap));
  EXPECT_TRUE(object->IsSnap());
  EXPECT_NE(object->GetPathObject(), nullptr);
  canvas->Select(orb1);
  answers = {1};
  Tick(Key::CheckboxSnap, false);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(orb1->IsSnap());
  EXPECT_EQ(orb1->GetPathObject(), nullptr);
  EXPECT_EQ(orb1->GetKeyStates().size(), 1u);
  EXPECT_FALSE(Enabled(Key::ComboboxPath));
}

// A two-point path vanishes with either point, releasing the objects bound to it; with no object
// selected, Delete asks and then removes the selected path.
TEST_F(BackgroundEditorPaths, DeletingPointsAndPaths) {
  Open();
  const q5::CPathEditorControlPtrT& paths = canvas->GetPathEditor();
  q5::CPath two;
  two.SetName(L"short");
  two.AddPoint(Vec(100.0f, 100.0f));
  two.AddPoint(Vec(300.0f, 100.0f));
  const q5::CPathEditorPtrT path = paths->AddPath(two);
  editor->FillPathList();
  CBackgroundObjectControl* object = NewObject(500, 500);
  Tick(Key::CheckboxSnap, true);
  Get<CComboBoxWidget>(Key::ComboboxPath)->SelectLine(1, true);
  ASSERT_EQ(object->GetPathObject(), path);
  EXPECT_EQ(Lines(Key::ComboboxPath), (std::vector<std::wstring>{L"orbit", L"short"}));

  // Without a selected point nothing goes.
  paths->SelectPath(path);
  Press(Key::ButtonDeletePathPoint);
  EXPECT_EQ(paths->GetPaths().size(), 2u);
  EXPECT_EQ(object->GetPathObject(), path);
  // A point inserted after the first, then two deleted: the second deletion takes the path.
  paths->SelectItem(&path->GetPath().GetPoints()[0]);
  Press(Key::ButtonInsertPathPoint);
  ASSERT_EQ(path->GetPath().GetPoints().size(), 3u);
  EXPECT_EQ(path->GetPath().GetPoints()[1].GetPosition(), Vec(200.0f, 100.0f));
  Press(Key::ButtonDeletePathPoint);
  EXPECT_EQ(path->GetPath().GetPoints().size(), 2u);
  EXPECT_EQ(object->GetPathObject(), path);
  paths->SelectItem(&path->GetPath().GetPoints()[0]);
  Press(Key::ButtonDeletePathPoint);
  EXPECT_EQ(paths->GetPaths().size(), 1u);
  EXPECT_EQ(object->GetPathObject(), nullptr);
  EXPECT_FALSE(object->IsSnap());
  EXPECT_EQ(Lines(Key::ComboboxPath), std::vector<std::wstring>{L"orbit"});
  EXPECT_FALSE(Checked(Key::CheckboxSnap));

  // Delete with no selected object: the selected path after "yes".
  canvas->Select(nullptr);
  paths->SelectPath(paths->GetPaths()[0]);
  answers = {0};
  EXPECT_TRUE(editor->OnKeyDown(CBackgroundEditorMainWindow::kKeyDelete, 0, 0, false));
  EXPECT_EQ(paths->GetPaths().size(), 1u);
  answers = {1};
  EXPECT_TRUE(editor->OnKeyDown(CBackgroundEditorMainWindow::kKeyDelete, 0, 0, false));
  EXPECT_TRUE(paths->GetPaths().empty());
  EXPECT_EQ(orb1->GetPathObject(), nullptr);
  EXPECT_TRUE(Lines(Key::ComboboxPath).empty());
}

// Ctrl+C and Ctrl+V copy and paste a path by name, except while an edit holds the keyboard.
TEST_F(BackgroundEditorPaths, CopyAndPasteOfPathsAndAnimations) {
  Open();
  const q5::CPathEditorControlPtrT& paths = canvas->GetPathEditor();
  paths->SelectPath(paths->GetPaths()[0]);
  const int ctrl = CBackgroundEditorMainWindow::kModifierControl;
  auto* name = Get<CEditWidget>(Key::EditBackgroundName);
  editor->SetChildFocused(name);
  EXPECT_FALSE(editor->OnChar(3, ctrl, 0, false));
  EXPECT_EQ(editor->GetCopiedPathName(), L"");
  editor->SetChildFocused(nullptr);
  EXPECT_TRUE(editor->OnChar(3, ctrl, 0, false));
  EXPECT_EQ(editor->GetCopiedPathName(), L"orbit");
  editor->SetChildFocused(name);
  EXPECT_FALSE(editor->OnChar(22, ctrl, 0, false));
  EXPECT_EQ(paths->GetPaths().size(), 1u);
  editor->SetChildFocused(nullptr);
  EXPECT_TRUE(editor->OnChar(22, ctrl, 0, false));
  ASSERT_EQ(paths->GetPaths().size(), 2u);
  const q5::CPath& copy = paths->GetPaths()[1]->GetPath();
  EXPECT_EQ(copy.GetName(), L"Path " + std::to_wstring(copy.GetId()));
  EXPECT_EQ(Lines(Key::ComboboxPath), (std::vector<std::wstring>{L"orbit", copy.GetName()}));

  // An animation pasted onto a snapped object keeps that object's path; onto a free one it brings
  // the source's path and snap.
  canvas->Select(bubbles);
  Press(Key::ButtonCopyAnimation);
  ASSERT_NE(editor->GetAnimationClipboard(), nullptr);
  canvas->Select(orb2);
  Press(Key::ButtonPasteAnimation);
  EXPECT_TRUE(orb2->IsSnap());
  EXPECT_EQ(orb2->GetPathObject(), paths->GetPaths()[0]);
  EXPECT_EQ(orb2->GetKeyStates().size(), 1u);
  EXPECT_EQ(orb2->GetAnimationBehavior(), 0);
  canvas->Select(orb1);
  Press(Key::ButtonCopyAnimation);
  CBackgroundObjectControl* object = NewObject(100, 600);
  Press(Key::ButtonPasteAnimation);
  EXPECT_TRUE(object->IsSnap());
  EXPECT_EQ(object->GetPathObject(), paths->GetPaths()[0]);
  EXPECT_EQ(object->GetKeyStates().size(), 3u);
  EXPECT_TRUE(editor->IsModified(canvas));
}

// Every change that reaches the file marks its background, so the exit asks before it is lost;
// each step starts from a saved background.
TEST_F(BackgroundEditorPaths, ChangesThatReachTheFileMarkTheBackground) {
  Open();
  const q5::CPathEditorControlPtrT& paths = canvas->GetPathEditor();
  const q5::CPathEditorPtrT orbit = paths->GetPaths()[0];
  CBackgroundObjectControl* object = NewObject(200, 600);
  Tick(Key::CheckboxSnap, true);
  ASSERT_TRUE(editor->SaveAllBackgrounds());
  struct Step {
    const char* what;
    std::function<void()> change;
  } const steps[] = {
      {"a path picked for the object", [&] { Get<CComboBoxWidget>(Key::ComboboxPath)->SelectLine(0, true); }},
      {"a point inserted",
       [&] {
         paths->SelectPath(orbit);
         paths->SelectItem(&orbit->GetPath().GetPoints()[0]);
         Press(Key::ButtonInsertPathPoint);
       }},
      {"a point deleted",
       [&] {
         paths->SelectItem(&orbit->GetPath().GetPoints()[1]);
         Press(Key::ButtonDeletePathPoint);
       }},
      {"a path pasted",
       [&] {
         paths->SelectPath(orbit);
         ASSERT_TRUE(editor->OnChar(3, CBackgroundEditorMainWindow::kModifierControl, 0, false));
         ASSERT_TRUE(editor->OnChar(22, CBackgroundEditorMainWindow::kModifierControl, 0, false));
       }},
      {"no-drag ticked",
       [&] {
         canvas->Select(object);
         Tick(Key::CheckboxNoDrag, !object->IsNoDrag());
       }},
      {"a key point moved",
       [&] {
         canvas->Select(orb1);
         canvas->GetTimeLine()->SelectKeyPointAt(2.0f);
         Type(Key::EditKeyPointNewPos, L"3");
       }},
  };
  for (const Step& step : steps) {
    ASSERT_FALSE(editor->IsModified(canvas)) << step.what;
    const std::string before = *editor->GetSnapshot(canvas);
    step.change();
    EXPECT_TRUE(editor->IsModified(canvas)) << step.what;
    ASSERT_TRUE(editor->SaveAllBackgrounds()) << step.what;
    EXPECT_NE(*editor->GetSnapshot(canvas), before) << step.what << " changed nothing the file holds";
  }
}

// A change no command marks, a path point moved straight in the path, still asks at the exit; an
// editor without changes exits without asking.
TEST_F(BackgroundEditorPaths, ExitAsksForChangesNoCommandMarked) {
  Open();
  answers = {0};
  Press(Key::ButtonExit);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(app->IsShutdownRequested());
  Stop();
  Open();
  canvas->GetPathEditor()->GetPaths()[0]->GetPath().GetPoints()[0].SetPosition(Vec(5.0f, 5.0f));
  EXPECT_FALSE(editor->IsModified(canvas));
  answers = {0};
  Press(Key::ButtonExit);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(app->IsShutdownRequested());
  EXPECT_TRUE(editor->IsModified(canvas));
}

// A 100 x 100 picture tiled over the canvas (the 800 x 600 level field) from the anchor of the answer.
TEST_F(BackgroundEditorTiling, CopiesAtEveryMultipleOfTheSizeFromTheAnchor) {
  Open();
  // The second object of a picture: its name ("...0001") is new to the canvas's counters.
  NewObject(100, 100);
  canvas->Select(canvas->GetObjects()[0].get());
  canvas->Select(canvas->GetObjects()[3].get());
  answers = {1};
  Press(Key::ButtonRemoveObject);
  ASSERT_EQ(canvas->GetObjects().size(), 3u);
  CBackgroundObjectControl* object = NewObject(500, 400);
  ASSERT_NE(object->GetName().find(L"0001"), std::wstring::npos);
  Type(Key::EditWidth, L"100");
  Type(Key::EditHeight, L"100");
  const std::wstring name = object->GetName();
  // From the top left, and from the centre of the 800 x 600 canvas, where the first column and row
  // start outside it.
  struct Case {
    int choice;
    Vec first;
    Vec anchor;
  };
  ASSERT_EQ(canvas->GetSize(), Vec(800.0f, 600.0f));
  for (const Case& c : {Case{0, Vec(0.0f, 0.0f), Vec(0.0f, 0.0f)}, Case{4, Vec(-50.0f, -50.0f), Vec(350.0f, 250.0f)}}) {
    SCOPED_TRACE(c.choice);
    // Only the tiled object stays between the cases.
    while (canvas->GetObjects().size() > 4) {
      canvas->Select(canvas->GetObjects().back().get());
      canvas->RemoveSelectedObject();
    }
    canvas->Select(object);
    AnswerTile(c.choice);
    const int before = asked;
    Press(Key::ButtonTileObject);
    EXPECT_EQ(asked, before + 1);
    EXPECT_EQ(object->GetOffset(), c.anchor);
    EXPECT_EQ(Current(object).position, c.anchor);
    std::set<std::pair<int, int>> cells;
    std::set<std::wstring> names = {name};
    for (std::size_t i = 4; i < canvas->GetObjects().size(); ++i) {
      const CBackgroundObjectControl* copy = canvas->GetObjects()[i].get();
      cells.insert({static_cast<int>(copy->GetOffset().X), static_cast<int>(copy->GetOffset().Y)});
      names.insert(copy->GetName());
      EXPECT_EQ(copy->GetSize(), Vec(100.0f, 100.0f));
      EXPECT_EQ(copy->GetResourceId(), object->GetResourceId());
      ASSERT_EQ(copy->GetKeyStates().size(), 1u);
      EXPECT_EQ(copy->GetKeyStates()[0]->GetTime(), 0.0f);
      EXPECT_EQ(copy->GetCurrentKeyState(), copy->GetKeyStates()[0].get());
    }
    std::set<std::pair<int, int>> expected;
    for (int x = static_cast<int>(c.first.X); x < 800; x += 100)
      for (int y = static_cast<int>(c.first.Y); y < 600; y += 100)
        if (!(x == static_cast<int>(c.anchor.X) && y == static_cast<int>(c.anchor.Y))) expected.insert({x, y});
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(expected.size(), c.choice == 0 ? 47u : 62u);
    EXPECT_EQ(canvas->GetObjects().size(), 4u + expected.size());
    EXPECT_EQ(names.size(), 1u + expected.size());
    EXPECT_EQ(Lines(Key::ListObjects).size(), 4u + expected.size());
    EXPECT_EQ(canvas->GetSelectedObject(), object);
  }
  EXPECT_TRUE(editor->IsModified(canvas));
}

// What tiling refuses: a width or a height below 1 (0 and not a number among them; no question),
// more than 10,000 copies, answers other than 1 to 6, and "no".
TEST_F(BackgroundEditorTiling, RefusesTinySizesTooManyCopiesAndUnknownAnswers) {
  Open();
  CBackgroundObjectControl* object = NewObject(500, 400);
  ASSERT_TRUE(editor->SaveBackgroundList());
  const Vec place = object->GetOffset();
  LogCapture log;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vec tiny[] = {{0.5f, 100.0f}, {100.0f, 0.5f}, {100.0f, 0.0f}, {100.0f, nan}, {nan, 100.0f}};
  const std::size_t objects = canvas->GetObjects().size();
  for (const Vec& size : tiny) {
    log.Clear();
    object->SetSize(size.X, size.Y);
    Press(Key::ButtonTileObject);
    EXPECT_EQ(asked, 0) << size.X << " x " << size.Y;
    EXPECT_TRUE(log.ContainsText(L"is not tiled")) << size.X << " x " << size.Y;
    EXPECT_EQ(canvas->GetObjects().size(), objects) << size.X << " x " << size.Y;
  }
  object->SetSize(1.0f, 1.0f);
  log.Clear();
  AnswerTile(0);
  Press(Key::ButtonTileObject);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(log.ContainsText(L"more than 10000"));
  // Answers the dialog's buttons cannot give: 7 and -1.
  for (int answer : {7, -1, 0}) {
    guiHost->onLoop = [this, answer] {
      ++asked;
      dynamic_cast<wz::gui::CWindow*>(editor->GetChildWindow())->EndModal(answer);
    };
    Press(Key::ButtonTileObject);
  }
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(canvas->GetObjects().size(), 4u);
  EXPECT_EQ(object->GetOffset(), place);
  EXPECT_FALSE(editor->IsModified(canvas));
  // Particle systems do not tile.
  canvas->Select(bubbles);
  Press(Key::ButtonTileObject);
  EXPECT_EQ(asked, 4);
}

// Removing the selected object asks; the panel then shows no object.
TEST_F(BackgroundEditorPanel, RemovingTheSelectedObjectEmptiesThePanel) {
  Open();
  canvas->Select(orb2);
  answers = {0};
  Press(Key::ButtonRemoveObject);
  EXPECT_EQ(canvas->GetObjects().size(), 3u);
  answers = {1};
  Press(Key::ButtonRemoveObject);
  EXPECT_EQ(canvas->GetObjects().size(), 2u);
  EXPECT_EQ(Text(Key::EditName), L"");
  EXPECT_FALSE(Enabled(Key::EditName));
  Type(Key::EditName, L"ghost");
  EXPECT_EQ(Lines(Key::ListObjects), (std::vector<std::wstring>{L"orb 1", L"bubbles"}));
}

}  // namespace
