// The main window's flows of bricks, images and special objects on the game folder's layouts and
// brick templates: each opens its own dialog over the window, and OK hands the selection to the
// window's finishing step. The brick dialog's template table is filtered as the window's palette
// is, a template chosen there gives the bricks its maximum hit points, score and effects,
// "change_effect" edits the bricks' effects, and Cancel gives everything back; a special object
// of a kind without parameters leaves the dialog and the saved level without parameter attributes,
// and a portal is offered the shipped exits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/dialogs/BrickEdit.h"
#include "editors/level/dialogs/EffectEdit.h"
#include "editors/level/dialogs/ScriptWindow.h"
#include "framework/core/Settings.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/ListWidget.h"
#include "game/ui/FixedTableWidget.h"
#include "tests/editors/level/MainWindowRig.h"

namespace {

using Vec = wz::misc::Vector<float>;
using Ids = std::vector<std::wstring>;

// The tests share one pattern: show a level, place controls, install a step with Drive, then call
// one of the window's Edit methods, which runs the dialogs through that step before it returns.
// Find, Listed, SelectedHint and Choose read or work the dialog's widgets from inside the step,
// and EffectIds reads the bricks themselves, so a test can compare what a dialog shows with what
// the bricks hold at that moment.
class KindFlows : public wz::test::MainWindowRig {
 protected:
  // An editable campaign of one level with one layer, shown.
  void ShowLevel() {
    campaign = AddCampaign(L"mine", 1);
    MakeWindow();
    PickCampaign(0);
    PickLevel(0);
    // ASSERT_NE returns from ShowLevel alone, not from the test that called it; the test body goes
    // on with its next statement.
    ASSERT_NE(window->GetLevel(), nullptr);
  }
  // Gives null when no control was created or the control is of another class, so callers assert
  // the pointers before using them.
  q5::le::CBrickControl* NewBrick(const wchar_t* id, const wchar_t* templateId, Vec at) {
    q5::le::Brick record;
    record.Id = id;
    record.SetTemplate(q5::GetBrickTemplateRegistry().FindBrickTemplate(templateId));
    // ASSERT macros need a function returning void, so a template id the registry lacks is
    // reported here without stopping.
    EXPECT_NE(record.Template, nullptr) << wz::misc::WideToAnsi(templateId);
    return dynamic_cast<q5::le::CBrickControl*>(window->CreateControlAt(record, at));
  }
  // Each modal loop hands its innermost window to `step`, which answers true when it closed it; a
  // window the step leaves alone is closed as its "ok" closes it, so no loop runs on unanswered.
  void Drive(std::function<bool(wz::gui::CWindow&)> step) {
    // The handler keeps its own copy of the step, but the steps mostly capture locals of the test
    // by reference. A modal loop may therefore run only while those locals live; the next Drive
    // replaces the handler as a whole.
    host.onLoop = [this, step] {
      wz::gui::CBaseWindow* innermost = wz::test::Innermost(window.get());
      // The id is recorded before the step runs, so a dialog opened from within another one comes
      // after it in messages.
      messages.push_back(innermost->GetId());
      auto* shown = dynamic_cast<wz::gui::CWindow*>(innermost);
      if (!shown || !step(*shown)) innermost->EndModal(1);
    };
  }
  template <class TWidget>
  static TWidget& Find(wz::gui::CWindow& dialog, const wchar_t* id) {
    // The cast gives null both for a missing id and for a widget of another class, so the two end
    // in the same exception.
    auto* found = dynamic_cast<TWidget*>(dialog.GetWidget(id, true));
    if (!found) throw std::runtime_error("no widget " + wz::misc::WideToAnsi(id));
    return *found;
  }
  // The template ids the table lists, row by row.
  static Ids Listed(const q5::CFixedTableWidget& table) {
    Ids ids;
    // X counts columns and Y counts rows, while the cell getters take the row first.
    const wz::misc::Vector<int> size = table.GetSizeInCells();
    for (int row = 0; row < size.Y; ++row)
      for (int column = 0; column < size.X; ++column)
        if (table.GetFlagsOfCell(row, column) & q5::CFixedTableWidget::FlagCellEnabled)
          ids.push_back(table.GetHintOfCell(row, column));
    return ids;
  }
  static std::wstring SelectedHint(const q5::CFixedTableWidget& table) {
    // The cell comes as X = column and Y = row and is swapped for the getter. A negative part
    // means no selection and gives an empty string, which the filter test compares against.
    const wz::misc::Vector<int> cell = table.GetSelectedCell();
    return cell.X < 0 || cell.Y < 0 ? std::wstring() : table.GetHintOfCell(cell.Y, cell.X);
  }
  // Selects the cell of that template as a click does.
  static void Choose(q5::CFixedTableWidget& table, const std::wstring& templateId) {
    // The first cell with this hint wins, and its enabled flag is not looked at, unlike in Listed.
    const wz::misc::Vector<int> size = table.GetSizeInCells();
    for (int row = 0; row < size.Y; ++row)
      for (int column = 0; column < size.X; ++column)
        if (table.GetHintOfCell(row, column) == templateId) {
          // Steps read the dialog and the bricks right after Choose, so the dialog's reaction has
          // to take place within this call.
          table.SetSelectedCell(row, column, true);
          return;
        }
    // Reached only when no cell matched. The failure is not fatal: the selection stays as it was
    // and the step goes on to close its dialog.
    ADD_FAILURE() << "no cell " << wz::misc::WideToAnsi(templateId);
  }
  static Ids EffectIds(const q5::le::CBrickControl& brick) {
    Ids ids;
    // A null effect becomes "-", so it shows up as a difference in the comparison instead of being
    // dropped or dereferenced.
    for (const q5::CBaseEffectDataPtrT& effect : brick.GetData().effects) ids.push_back(effect ? effect->GetId() : L"-");
    return ids;
  }

  // Stays null unless the test calls ShowLevel; only the test that reads the saved level back
  // needs it.
  q5::le::CCampaign* campaign = nullptr;
};

TEST_F(KindFlows, BricksAndImagesOpenTheirOwnDialogs) {
  AddCampaign(L"mine", 1);
  MakeWindow();
  PickCampaign(0);
  PickLevel(0);
  ASSERT_NE(window->GetLevel(), nullptr);
  q5::le::Brick brick;
  brick.Id = L"b";
  q5::le::Image image;
  image.Id = L"i";
  image.imageId = L"brick_demo_rect_blue_nm_1";
  q5::le::CControl* brickControl = window->CreateControlAt(brick, Vec(100, 100));
  q5::le::CControl* imageControl = window->CreateControlAt(image, Vec(200, 100));
  ASSERT_TRUE(brickControl && imageControl);
  // Whatever the setup recorded would spoil the exact comparison at the end.
  messages.clear();
  window->EditBricks({brickControl});
  window->EditImages({imageControl});
  // Controls of another kind open nothing.
  window->EditBricks({imageControl});
  // The exact list checked next has two entries for four calls, which shows that the two calls
  // with the wrong kind opened no dialog.
  window->EditImages({brickControl});
  EXPECT_EQ(messages, (std::vector<std::wstring>{L"dialog_brick_edit", L"dialog_image_edit"}));
}

TEST_F(KindFlows, TheBrickDialogListsTheTemplatesThePaletteListsWithTheOneInUseSelected) {
  ShowLevel();
  // Both bricks use the same template, so there is one common cell for the dialog to select.
  q5::le::CBrickControl* a = NewBrick(L"a", L"demo_rect2", Vec(100, 100));
  q5::le::CBrickControl* b = NewBrick(L"b", L"demo_rect2", Vec(200, 100));
  ASSERT_TRUE(a && b);
  q5::CFixedTableWidget* palette = window->GetBrickTemplatesList();
  ASSERT_NE(palette, nullptr);
  // Taken before any filter is set; the size checks below then prove that the filters really
  // narrow the list and still leave more than one template.
  const Ids everything = Listed(*palette);
  // The palette shows rectangles of two hit points.
  dynamic_cast<wz::gui::CComboBoxWidget&>(*window->GetWidget(L"filter_shape", true)).SelectLine(1, true);
  dynamic_cast<wz::gui::CComboBoxWidget&>(*window->GetWidget(L"filter_hp", true)).SelectLine(2, true);
  const Ids filtered = Listed(*palette);
  ASSERT_GT(filtered.size(), 1u);
  ASSERT_LT(filtered.size(), everything.size());

  struct Seen {
    std::vector<int> lines;
    Ids listed;
    std::wstring selected;
  };
  // Opens the dialog once, notes its filter lines, listed templates and selection, and cancels, so
  // the second opening starts from unchanged bricks.
  const auto open = [&] {
    Seen seen;
    Drive([&](wz::gui::CWindow& dialog) {
      // Answering false leaves any other window to Drive, which ends it.
      if (!dynamic_cast<q5::le::CDialogBrickEdit*>(&dialog)) return false;
      for (const wchar_t* id : {L"filter_setting", L"filter_shape", L"filter_hp", L"filter_flag"})
        seen.lines.push_back(Find<wz::gui::CComboBoxWidget>(dialog, id).GetSelectedLine());
      auto& table = Find<q5::CFixedTableWidget>(dialog, L"brick_templates_list");
      seen.listed = Listed(table);
      seen.selected = SelectedHint(table);
      wz::test::PressButton(dialog, L"cancel");
      return true;
    });
    window->EditBricks({a, b});
    return seen;
  };
  Seen seen = open();
  EXPECT_EQ(seen.lines, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(seen.listed, filtered);
  EXPECT_EQ(seen.selected, L"demo_rect2") << "the template in use, among the filtered ones";

  // A template the filters leave out selects no cell.
  dynamic_cast<wz::gui::CComboBoxWidget&>(*window->GetWidget(L"filter_hp", true)).SelectLine(1, true);
  seen = open();
  EXPECT_EQ(seen.lines, (std::vector<int>{0, 1, 1, 0}));
  EXPECT_EQ(seen.listed, Listed(*palette));
  EXPECT_EQ(seen.selected, L"");
}

TEST_F(KindFlows, AnotherTemplateGivesTheBricksItsHitPointsScoreAndEffectsAndCancelGivesThemBack) {
  ShowLevel();
  const q5::CBrickTemplatePtrT phasing = q5::GetBrickTemplateRegistry().FindBrickTemplate(L"demo_phasing");
  const q5::CBrickTemplatePtrT three = q5::GetBrickTemplateRegistry().FindBrickTemplate(L"demo_rect3");
  ASSERT_TRUE(phasing && three);
  const Ids phasingEffects = {L"demo_phase", L"demo_light", L"demo_float"};
  // These values make the later expectations telling: 1 against 3 hit points, and three effects
  // against none, so each switch of template is visible.
  ASSERT_EQ(phasing->GetMaxHp(), 1);
  ASSERT_EQ(three->GetMaxHp(), 3);
  ASSERT_TRUE(three->GetEffects().empty());
  q5::le::CBrickControl* a = NewBrick(L"a", L"demo_rect3", Vec(100, 100));
  q5::le::CBrickControl* b = NewBrick(L"b", L"demo_rect3", Vec(200, 100));
  ASSERT_TRUE(a && b);
  a->SetHp(1);
  b->SetHp(2);
  b->SetScore(5);

  // demo_phasing, then demo_rect3 again, then demo_phasing, OK.
  std::vector<std::wstring> hp;
  std::vector<Ids> effects;
  Drive([&](wz::gui::CWindow& dialog) {
    if (!dynamic_cast<q5::le::CDialogBrickEdit*>(&dialog)) return false;
    auto& table = Find<q5::CFixedTableWidget>(dialog, L"brick_templates_list");
    // Going there, back and there again shows that effects are replaced, not piled up: three,
    // none, then three again, with hit points 1, 3, 1.
    for (const wchar_t* id : {L"demo_phasing", L"demo_rect3", L"demo_phasing"}) {
      Choose(table, id);
      // The hit points are read from the dialog's edit but the effects from brick b itself, so the
      // brick must already change while the dialog is open, before OK.
      hp.push_back(Find<wz::gui::CEditWidget>(dialog, L"edit_hp").GetText());
      effects.push_back(EffectIds(*b));
    }
    wz::test::PressButton(dialog, L"ok");
    return true;
  });
  window->EditBricks({a, b});
  EXPECT_EQ(hp, (std::vector<std::wstring>{L"1", L"3", L"1"}));
  EXPECT_EQ(effects, (std::vector<Ids>{phasingEffects, {}, phasingEffects}));
  // The bricks started with different hit points, 1 and 2, and b with its own score of 5;
  // afterwards both carry the template's 1 and 10.
  for (q5::le::CBrickControl* brick : {a, b}) {
    EXPECT_EQ(brick->GetTemplate(), phasing);
    EXPECT_EQ(brick->GetData().Hp, 1);
    EXPECT_EQ(brick->GetData().Score, 10);
    EXPECT_EQ(EffectIds(*brick), phasingEffects);
    // Copies of their own, not the template's effects.
    for (std::size_t i = 0; i < brick->GetData().effects.size(); ++i)
      EXPECT_NE(brick->GetData().effects[i], phasing->GetEffects()[i]);
  }
  // The two bricks must not share an effect object either, or a change made through one would show
  // in the other.
  EXPECT_NE(a->GetData().effects.front(), b->GetData().effects.front());

  // demo_rect3 chosen, then Cancel: template, hit points, score and effects come back.
  a->SetScore(7);
  // Brick a now has score 7, which differs from the template's 10, so Cancel has to bring back the
  // brick's own value and cannot pass by reapplying demo_phasing.
  Drive([&](wz::gui::CWindow& dialog) {
    if (!dynamic_cast<q5::le::CDialogBrickEdit*>(&dialog)) return false;
    Choose(Find<q5::CFixedTableWidget>(dialog, L"brick_templates_list"), L"demo_rect3");
    // Checked while the dialog is open: the choice has already reached the brick, so Cancel has
    // something to undo.
    EXPECT_EQ(a->GetData().Hp, 3);
    EXPECT_TRUE(a->GetData().effects.empty());
    wz::test::PressButton(dialog, L"cancel");
    return true;
  });
  window->EditBricks({a, b});
  EXPECT_EQ(a->GetTemplate(), phasing);
  EXPECT_EQ(a->GetData().Score, 7);
  EXPECT_EQ(b->GetData().Score, 10);
  EXPECT_EQ(EffectIds(*a), phasingEffects);
  EXPECT_EQ(EffectIds(*b), phasingEffects);
}

TEST_F(KindFlows, ChangeEffectEditsTheBricksEffectsAndTheBrickDialogsCancelGivesThemBack) {
  ASSERT_TRUE(services.settings.LoadXml(L"properties/brick_possible_effects.xml"));
  ShowLevel();
  q5::le::CBrickControl* a = NewBrick(L"a", L"demo_phasing", Vec(100, 100));
  q5::le::CBrickControl* b = NewBrick(L"b", L"demo_phasing", Vec(200, 100));
  ASSERT_TRUE(a && b);
  const Ids all = {L"demo_phase", L"demo_light", L"demo_float"};
  ASSERT_EQ(EffectIds(*a), all);

  // In the effect dialog: demo_light removed, OK; then the brick dialog's own button.
  const auto run = [&](const wchar_t* brickDialogButton, Ids* listed, Ids* during) {
    // One step serves both dialogs. Pressing "change_effect" in the brick dialog starts a nested
    // modal loop, which calls this same step with the effect dialog.
    Drive([=](wz::gui::CWindow& dialog) {
      if (dynamic_cast<q5::le::CDialogEffectEdit*>(&dialog)) {
        auto& list = Find<wz::gui::CListWidget>(dialog, L"brick_effect_list");
        // The lines are appended, and before the removal, so they show the effects the dialog
        // started with.
        for (unsigned i = 0; i < list.EnumLines(); ++i) listed->push_back(list.GetLine(i));
        for (unsigned i = 0; i < list.EnumLines(); ++i)
          if (list.GetLine(i) == L"demo_light") list.SelectLine(static_cast<int>(i), true);
        wz::test::PressButton(dialog, L"remove_effect_from_brick_button");
        wz::test::PressButton(dialog, L"ok");
        return true;
      } else if (dynamic_cast<q5::le::CDialogBrickEdit*>(&dialog)) {
        // Returns once the nested effect dialog is closed. The effects read next are thus those
        // after its OK but before the brick dialog's own button.
        wz::test::PressButton(dialog, L"change_effect");
        *during = EffectIds(*b);
        wz::test::PressButton(dialog, brickDialogButton);
        return true;
      }
      return false;
    });
    window->EditBricks({a, b});
  };
  Ids listed, during;
  // The effect dialog's OK takes demo_light off at once, leaving two effects during the dialog;
  // the outer Cancel still restores all three.
  run(L"cancel", &listed, &during);
  EXPECT_EQ(listed, all) << "the effects both bricks carry";
  EXPECT_EQ(during, (Ids{L"demo_phase", L"demo_float"}));
  EXPECT_EQ(EffectIds(*a), all);
  EXPECT_EQ(EffectIds(*b), all);
  // Searched for rather than compared as a whole, because messages also holds the brick dialog's
  // id.
  EXPECT_NE(std::find(messages.begin(), messages.end(), L"dialog_effect_edit"), messages.end());

  // The step appends to this list, so without clearing it the second run would yield six ids. The
  // other list is overwritten on each run.
  listed.clear();
  run(L"ok", &listed, &during);
  EXPECT_EQ(listed, all);
  EXPECT_EQ(EffectIds(*a), (Ids{L"demo_phase", L"demo_float"}));
  EXPECT_EQ(EffectIds(*b), (Ids{L"demo_phase", L"demo_float"}));
}

TEST_F(KindFlows, TheScriptWindowsCancelWritesNothingAndItsOkOnlyTheTextsThatAreNoMarker) {
  ShowLevel();
  q5::le::CBrickControl* a = NewBrick(L"a", L"demo_rect1", Vec(100, 100));
  q5::le::CBrickControl* b = NewBrick(L"b", L"demo_rect1", Vec(200, 100));
  ASSERT_TRUE(a && b);
  // The three scripts cover three cases: script 0 is equal in both bricks, script 1 differs, and
  // script 2 is empty in both.
  for (q5::le::CBrickControl* brick : {a, b}) brick->SetScript(0, "hit()\r\n");
  a->SetScript(1, "ball_a()");
  b->SetScript(1, "ball_b()");
  std::vector<std::wstring> shown;
  const auto run = [&](const wchar_t* scriptButton) {
    // The brick dialog is closed with OK in both runs, so only the button pressed in the script
    // window decides whether the texts are written.
    Drive([&, scriptButton](wz::gui::CWindow& dialog) {
      if (dynamic_cast<q5::le::CScriptWindow*>(&dialog)) {
        for (int i = 0; i < 3; ++i)
          shown.push_back(Find<wz::gui::CEditWidget>(dialog, q5::le::CScriptWindow::EditId(i).c_str()).GetText());
        wz::test::TypeInto(dialog, Find<wz::gui::CEditWidget>(dialog, L"edit_script_2"), L"gone()");
        wz::test::PressButton(dialog, scriptButton);
        return true;
      } else if (dynamic_cast<q5::le::CDialogBrickEdit*>(&dialog)) {
        wz::test::PressButton(dialog, L"scripts");
        wz::test::PressButton(dialog, L"ok");
        return true;
      }
      return false;
    });
    window->EditBricks({a, b});
  };
  run(L"cancel");
  // Differing scripts are shown as a marker in place of either text. The second run appends three
  // more entries, so this comparison has to come before it.
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"hit()\r\n", L"<different scripts>", L""}));
  for (q5::le::CBrickControl* brick : {a, b}) EXPECT_EQ(brick->GetScript(2), "");
  EXPECT_NE(std::find(messages.begin(), messages.end(), std::wstring(q5::le::kBrickScriptWindowId)), messages.end());
  run(L"ok");
  // After OK, script 2 reaches both bricks, while script 1, whose edit still showed the marker,
  // keeps "ball_a()" in one and "ball_b()" in the other.
  for (q5::le::CBrickControl* brick : {a, b}) {
    EXPECT_EQ(brick->GetScript(0), "hit()\r\n");
    EXPECT_EQ(brick->GetScript(2), "gone()");
  }
  EXPECT_EQ(a->GetScript(1), "ball_a()");
  EXPECT_EQ(b->GetScript(1), "ball_b()");
}

// The attributes of the saved level's special objects, by id.
std::map<std::wstring, std::vector<std::wstring>> SpecialObjectAttributes(const wz::core::CSettingsGroup& group) {
  std::map<std::wstring, std::vector<std::wstring>> found;
  for (const auto& child : group.GetChildren()) {
    if (child->GetId() == L"special_object") {
      // Indexing creates the entry even for an object without attributes, so a count of 1 means
      // the object was found.
      std::vector<std::wstring>& names = found[child->GetValue(L"id")];
      for (unsigned i = 0; i < static_cast<unsigned>(child->EnumAttributes()); ++i)
        names.push_back(child->GetAttribute(i));
    }
    // Descends into every child, so objects nested at any depth are gathered in one flat map; if
    // an id occurs twice, the one met later replaces the earlier.
    for (auto& [id, names] : SpecialObjectAttributes(*child)) found[id] = names;
  }
  return found;
}

TEST_F(KindFlows, SpecialObjectsOfTheShippedKindsAreSavedWithTheirOwnParameterAttributesOnly) {
  ShowLevel();
  const auto place = [this](const wchar_t* kind, const wchar_t* id, float x) {
    q5::le::CSpecialObject record;
    record.SetTemplate(kind);
    record.Id = id;
    return window->CreateControlAt(record, Vec(x, 300));
  };
  q5::le::CControl* plain = place(L"demo_transformer", L"plain", 300);
  q5::le::CControl* hole = place(L"black_hole_special_object", L"hole", 400);
  q5::le::CControl* entrance = place(L"entrance_portal_special_object", L"entrance", 500);
  // The shipped exit template has a name of its own and the exit type.
  q5::le::CControl* exit = place(L"demo_exit", L"way_out", 600);
  ASSERT_TRUE(plain && hole && entrance && exit);
  Ids exits;
  // Reads the offered exits before choosing the first, then confirms; that choice is what the
  // saved entrance must name.
  Drive([&](wz::gui::CWindow& dialog) {
    auto& box = Find<wz::gui::CComboBoxWidget>(dialog, L"combobox_portal_ids");
    for (unsigned i = 0; i < box.EnumLines(); ++i) exits.push_back(box.GetLine(i));
    box.SelectLine(0, true);
    wz::test::PressButton(dialog, L"ok");
    return true;
  });
  messages.clear();
  window->EditSpecialObjects({entrance});
  // An exact comparison: the entrance opens the portal dialog and no other window.
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_portal_edit"});
  EXPECT_EQ(exits, Ids{L"way_out"});

  Drive([&](wz::gui::CWindow& dialog) {
    // An object without parameters gets a dialog that lacks the mass edit altogether, not merely
    // an empty one.
    EXPECT_EQ(dialog.GetWidget(L"edit_mass", true), nullptr);
    wz::test::TypeInto(dialog, Find<wz::gui::CEditWidget>(dialog, L"edit_x"), L"250");
    dialog.SetChildFocused(nullptr);
    wz::test::PressButton(dialog, L"ok");
    return true;
  });
  messages.clear();
  window->EditSpecialObjects({plain});
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_special_object_edit"});
  EXPECT_EQ(plain->GetPosition().X, 250.0f);

  // Replaces the previous step, which would look for the position edit in whatever window appears.
  // A window opened by saving would now be recorded and closed, so empty messages show that saving
  // asks nothing.
  Drive([](wz::gui::CWindow&) { return false; });
  messages.clear();
  window->OnChildAction(L"pressed", window->GetWidget(L"save", true));
  EXPECT_TRUE(messages.empty());
  std::vector<char> bytes;
  // The level is read back from the campaign's entry and parsed afresh, so the checks see what was
  // written and not the controls in memory.
  ASSERT_TRUE(campaign->ReadEntry(campaign->GetLevel(0)->GetFile(), bytes));
  wz::core::CSettings saved;
  ASSERT_TRUE(saved.LoadXmlString(std::string(bytes.begin(), bytes.end())));
  const auto attributes = SpecialObjectAttributes(saved);
  ASSERT_EQ(attributes.count(L"plain"), 1u);
  ASSERT_EQ(attributes.count(L"hole"), 1u);
  // Uses at(), which throws for an unknown id, so the ids are asserted to be present before it is
  // called.
  const auto has = [&](const std::wstring& id, const wchar_t* name) {
    const std::vector<std::wstring>& names = attributes.at(id);
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  ASSERT_EQ(attributes.count(L"entrance"), 1u);
  for (const wchar_t* name : {L"mass", L"radius", L"clockwise"}) EXPECT_TRUE(has(L"hole", name));
  EXPECT_TRUE(has(L"entrance", L"exit_portal"));
  // The attribute holds the exit's own id, "way_out", not the name of its template, "demo_exit".
  EXPECT_EQ(saved.GetChildByAttribute(L"special_object", L"id", L"entrance", true).GetValue(L"exit_portal"),
            L"way_out");
  // Absence matters here, not value: an attribute written with a default would fail too. The size
  // check after it compares totals, with the black hole's three parameters as the whole
  // difference.
  for (const wchar_t* name : {L"mass", L"radius", L"clockwise", L"exit_portal"})
    EXPECT_FALSE(has(L"plain", name)) << wz::misc::WideToAnsi(name);
  // Nothing beyond what a black hole writes besides its parameters.
  EXPECT_EQ(attributes.at(L"plain").size() + 3, attributes.at(L"hole").size());
}

}  // namespace
