// The brick-template editor window's template list and life cycle, modal on the test host with
// the game folder's layout: new templates and the process-wide name counter, the four filters, an
// empty list, edits kept over reselection and shown in the list, saving in place and under a new
// id or setting (the same object moves; a used id and an unknown setting are refused), deleting
// (refused while a stored or the open level uses the template), and the level editor's brick
// controls refreshed by a save of its window but not of a script's.
#include <gtest/gtest.h>

#include <memory>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/objects/Layer.h"
#include "editors/level/objects/LayerList.h"
#include "game/data/Campaign.h"
#include "tests/editors/brick/MainWindowRig.h"
#include "tests/editors/level/LayerListRig.h"

namespace q5::be {
namespace {

using TemplatesTest = MainWindowRig;

TEST_F(TemplatesTest, NewTemplatesAreNumberedByTheSharedCounterAndFollowTheShapeFilter) {
  q5::CBrickTemplateSetting& demo = AddSetting(L"Demo");
  AddTemplate(demo, L"brick_template_0000");
  AddTemplate(demo, L"brick_template_0001");
  AddTemplate(demo, L"plain", 0, 2, CMainWindow::kFlagImmortal);
  Open([&](CMainWindow& w) {
    // Filters away from line 0: the new template brings them back and is selected.
    Combo(w, L"shape_combobox").SelectLine(2, true);
    Combo(w, L"flags_combobox").SelectLine(3, true);
    Combo(w, L"hit_points_combobox").SelectLine(2, true);
    EXPECT_TRUE(w.GetFilteredList().empty());
    EXPECT_TRUE(w.NewTemplate());
    EXPECT_EQ(CMainWindow::GetNameCounter(), 2);
    const q5::CBrickTemplatePtrT made = q5::GetBrickTemplateRegistry().FindBrickTemplate(L"brick_template_0002");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetSetting(), L"Demo");
    EXPECT_EQ(made->GetShape(), q5::CBrickTemplate::ShapeTriangle);
    EXPECT_EQ(made->GetShapeSize(), wz::misc::Vector<float>(50.0f, 26.0f));
    ASSERT_EQ(made->GetImages().size(), 1u);
    EXPECT_EQ(made->GetImages().begin()->first, 1);
    EXPECT_EQ(made->GetImages().begin()->second.GetImageId(), L"bricks_tri_blank");
    EXPECT_EQ(Combo(w, L"flags_combobox").GetSelectedLine(), 0);
    EXPECT_EQ(Combo(w, L"hit_points_combobox").GetSelectedLine(), 0);
    EXPECT_EQ(w.GetCurrentTemplate(), made);
    ASSERT_TRUE(w.GetCurrentCopy());
    EXPECT_EQ(Edit(w, L"brick_template_id_edit").GetText(), L"brick_template_0002");

    // The next one tries the same number first; then the shape filter's circles and rectangles.
    Combo(w, L"shape_combobox").SelectLine(3, true);
    EXPECT_TRUE(w.NewTemplate());
    EXPECT_EQ(CMainWindow::GetNameCounter(), 3);
    EXPECT_EQ(q5::GetBrickTemplateRegistry().FindBrickTemplate(L"brick_template_0003")->GetImages().at(1).GetImageId(),
              L"bricks_circ_blank");
    CMainWindow::SetNameCounter(10);
    Combo(w, L"shape_combobox").SelectLine(0, true);
    EXPECT_TRUE(w.NewTemplate());
    const q5::CBrickTemplatePtrT tenth = q5::GetBrickTemplateRegistry().FindBrickTemplate(L"brick_template_00010");
    ASSERT_TRUE(tenth);
    EXPECT_EQ(tenth->GetShape(), q5::CBrickTemplate::ShapeRectangle);
    EXPECT_EQ(tenth->GetImages().at(1).GetImageId(), L"bricks_rect_blank");
  });
  // Another window goes on from the same counter.
  Open([&](CMainWindow& w) {
    EXPECT_TRUE(w.NewTemplate());
    EXPECT_EQ(w.GetCurrentTemplate()->GetId(), L"brick_template_00011");
  });
}

TEST_F(TemplatesTest, ANewTemplateGoesIntoTheFirstSettingWhenTheChosenOneIsMissingAndNowhereWithoutSettings) {
  // Without a setting filter the name would be "planets", which this registry lacks.
  q5::CBrickTemplateSetting& first = AddSetting(L"first");
  AddSetting(L"second");
  Open([&](CMainWindow& w) {
    auto& filter = Combo(w, L"setting_combobox");
    filter.SelectLine(2, true);
    EXPECT_TRUE(w.NewTemplate());
    EXPECT_EQ(w.GetCurrentTemplate()->GetSetting(), L"second");
    // The filter's line 1 when line 0 is selected.
    filter.SelectLine(0, true);
    EXPECT_TRUE(w.NewTemplate());
    EXPECT_EQ(w.GetCurrentTemplate()->GetSetting(), L"first");
    // A line naming no setting of the registry.
    filter.AddLine(L"planets");
    filter.SelectLine(3, true);
    EXPECT_TRUE(w.NewTemplate());
    EXPECT_EQ(first.templates.size(), 2u);
    const q5::CBrickTemplatePtrT fallen = q5::GetBrickTemplateRegistry().FindBrickTemplate(L"brick_template_0002");
    ASSERT_TRUE(fallen);
    EXPECT_EQ(fallen->GetSetting(), L"first");
  });
  q5::GetBrickTemplateRegistry().GetSettings().clear();
  const int counter = CMainWindow::GetNameCounter();
  Open([&](CMainWindow& w) {
    EXPECT_FALSE(w.NewTemplate());
    EXPECT_FALSE(w.GetCurrentTemplate());
    EXPECT_EQ(CMainWindow::GetNameCounter(), counter);
  });
}

TEST_F(TemplatesTest, TheFourFiltersPassTheirTemplates) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  q5::CBrickTemplateSetting& b = AddSetting(L"b");
  AddTemplate(a, L"rect1", 0, 1, CMainWindow::kFlagNotNeedToWin);
  AddTemplate(a, L"tri2", 1, 2, CMainWindow::kFlagHaveHardSide);
  AddTemplate(a, L"circ3", 2, 3, CMainWindow::kFlagImmortal);
  AddTemplate(b, L"rect4", 0, 4, CMainWindow::kFlagNotPhysicalObject);
  AddTemplate(b, L"rect9", 0, 9, CMainWindow::kFlagIgnoreOtherBricks);
  AddTemplate(b, L"balls", 2, 1, 32);
  Open([&](CMainWindow& w) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(Listed(w), (V{L"circ3", L"rect1", L"tri2", L"balls", L"rect4", L"rect9"}));
    auto& setting = Combo(w, L"setting_combobox");
    setting.SelectLine(2, true);
    EXPECT_EQ(Listed(w), (V{L"balls", L"rect4", L"rect9"}));
    setting.SelectLine(0, true);

    auto& shape = Combo(w, L"shape_combobox");
    const struct {
      int line;
      V ids;
    } shapes[] = {{1, {L"rect1", L"rect4", L"rect9"}}, {2, {L"tri2"}}, {3, {L"circ3", L"balls"}}};
    for (const auto& row : shapes) {
      shape.SelectLine(row.line, true);
      EXPECT_EQ(Listed(w), row.ids) << row.line;
    }
    // Lines beyond the layout's fourth read as rectangles.
    shape.AddLine(L"extra");
    shape.SelectLine(4, true);
    EXPECT_EQ(Listed(w), (V{L"rect1", L"rect4", L"rect9"}));
    shape.SelectLine(0, true);

    auto& flags = Combo(w, L"flags_combobox");
    const V byFlag[] = {{L"rect1"}, {L"tri2"}, {L"circ3"}, {L"rect4"}, {L"rect9"}};
    for (int line = 1; line <= 5; ++line) {
      flags.SelectLine(line, true);
      EXPECT_EQ(Listed(w), byFlag[line - 1]) << line;
    }
    flags.SelectLine(0, true);

    auto& hp = Combo(w, L"hit_points_combobox");
    const int n = static_cast<int>(hp.EnumLines());
    ASSERT_GE(n, 4);
    hp.SelectLine(1, true);
    EXPECT_EQ(Listed(w), (V{L"rect1", L"balls"}));
    hp.SelectLine(n - 2, true);
    EXPECT_EQ(Listed(w), (V{L"rect4", L"rect9"}));
    hp.SelectLine(n - 1, true);
    EXPECT_EQ(Listed(w), (V{L"circ3"}));
    // A line more moves "4 and more" to line 5, where a template of exactly 4 hit points passes by
    // that rule alone, no longer by its hit points equalling the line.
    hp.AddLine(L"extra");
    ASSERT_NE(n - 1, 4);
    hp.SelectLine(n - 1, true);
    EXPECT_EQ(Listed(w), (V{L"rect4", L"rect9"}));
    hp.SelectLine(n, true);
    EXPECT_EQ(Listed(w), (V{L"circ3"}));
  });
}

TEST_F(TemplatesTest, AnEmptyListSelectsNothingAndHidesEveryTemplateWidget) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  AddTemplate(a, L"one");
  Open([&](CMainWindow& w) {
    ASSERT_TRUE(w.GetCurrentTemplate());
    ASSERT_FALSE(w.GetTemplateWidgets().empty());
    for (const wchar_t* id : {L"brick_template_id_edit", L"brick_template_save_button", L"brick_template_preview_widget"})
      EXPECT_TRUE(Shown(w, id)) << wz::misc::WideToAnsi(id);
    Combo(w, L"shape_combobox").SelectLine(3, true);
    EXPECT_TRUE(w.GetFilteredList().empty());
    EXPECT_EQ(w.GetList()->GetSelectedCell(), wz::misc::Vector<int>(-1, -1));
    EXPECT_EQ(w.GetList()->GetCell(0, 0), nullptr);
    EXPECT_FALSE(w.GetCurrentTemplate());
    EXPECT_FALSE(w.GetCurrentCopy());
    EXPECT_FALSE(w.GetPreview()->GetRenderer());
    for (const wz::gui::CWidgetPtrT& widget : w.GetTemplateWidgets())
      EXPECT_EQ(widget->GetFlags() & CMainWindow::kHiddenAndDisabled, CMainWindow::kHiddenAndDisabled)
          << wz::misc::WideToAnsi(widget->GetId());
    // Nothing to save or delete.
    EXPECT_FALSE(w.SaveTemplate());
    EXPECT_FALSE(w.DeleteTemplate());
    // A cell beyond the list selects nothing either.
    Combo(w, L"shape_combobox").SelectLine(0, true);
    w.GetList()->SetSelectedCell(3, 5, true);
    EXPECT_FALSE(w.GetCurrentTemplate());
  });
}

TEST_F(TemplatesTest, EditsSurviveReselectionAndShowInTheListCell) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  const q5::CBrickTemplatePtrT one = AddTemplate(a, L"one");
  const q5::CBrickTemplatePtrT two = AddTemplate(a, L"two");
  Open([&](CMainWindow& w) {
    EXPECT_EQ(w.GetCurrentTemplate(), one);
    Type(w, L"brick_template_mass_edit", L"7");
    const CEditorBrickTemplatePtrT copy = w.GetCurrentCopy();
    EXPECT_FLOAT_EQ(copy->GetMass(), 7.0f);
    EXPECT_FLOAT_EQ(one->GetMass(), 1.0f);
    w.GetList()->SetSelectedCell(0, 1, true);
    EXPECT_EQ(w.GetCurrentTemplate(), two);
    EXPECT_EQ(Edit(w, L"brick_template_mass_edit").GetText(), L"1");
    // The cell of "one" shows the copy.
    auto* cell = dynamic_cast<q5::CBrickTemplateRendererWidget*>(w.GetList()->GetCell(0, 0)->GetWidgets().front().get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetRenderer()->GetTemplate(), copy);
    // Selecting the same cell again changes nothing.
    w.GetList()->SetSelectedCell(0, 1, true);
    w.GetList()->SetSelectedCell(0, 0, true);
    EXPECT_EQ(w.GetCurrentCopy(), copy);
    EXPECT_EQ(Edit(w, L"brick_template_mass_edit").GetText(), L"7");
    EXPECT_EQ(w.GetPreview()->GetRenderer()->GetTemplate(), copy);
  });
}

TEST_F(TemplatesTest, SavingPutsTheCopyIntoTheSameRegisteredObject) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  q5::CBrickTemplateSetting& b = AddSetting(L"b");
  const q5::CBrickTemplatePtrT one = AddTemplate(a, L"one");
  Open([&](CMainWindow& w) {
    // The value being typed is applied first.
    wz::test::TypeInto(w, Edit(w, L"brick_template_destroy_score_edit"), L"40");
    EXPECT_TRUE(w.SaveTemplate());
    EXPECT_EQ(one->GetScore(), 40);
    EXPECT_EQ(a.templates.at(L"one"), one);

    // A new id and setting: the same object moves under its new key.
    Type(w, L"brick_template_id_edit", L"renamed");
    Combo(w, L"brick_template_setting_combobox").SelectLine(1, true);
    EXPECT_EQ(w.GetCurrentCopy()->GetSetting(), L"b");
    EXPECT_TRUE(w.SaveTemplate());
    EXPECT_TRUE(a.templates.empty());
    ASSERT_EQ(b.templates.count(L"renamed"), 1u);
    EXPECT_EQ(b.templates.at(L"renamed"), one);
    EXPECT_EQ(one->GetId(), L"renamed");
    EXPECT_EQ(one->GetSetting(), L"b");
    // A second save finds it where it is.
    EXPECT_TRUE(w.SaveTemplate());
    EXPECT_EQ(b.templates.size(), 1u);

    // A copy without an image step is not saved.
    Press(w, L"brick_template_delete_image_button");  // hidden with one step: nothing happens anyway
    w.GetCurrentCopy()->RemoveCurrentImage();
    Type(w, L"brick_template_destroy_score_edit", L"41");
    EXPECT_FALSE(w.SaveTemplate());
    EXPECT_EQ(one->GetScore(), 40);
  });
}

TEST_F(TemplatesTest, ASaveToASettingTheRegistryLacksIsRefused) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  const q5::CBrickTemplatePtrT one = AddTemplate(a, L"one");
  Open([&](CMainWindow& w) {
    w.GetCurrentCopy()->SetSetting(L"gone");
    w.GetCurrentCopy()->SetScore(5);
    EXPECT_FALSE(w.SaveTemplate());
    EXPECT_EQ(a.templates.at(L"one"), one);
    EXPECT_EQ(one->GetSetting(), L"a");
    EXPECT_EQ(one->GetScore(), 0);
  });
}

// A stored campaign whose level has a brick of the template in a group or on its layer.
void StoreLevelUsing(const q5::CBrickTemplatePtrT& t, bool inGroup) {
  q5::le::CCampaign campaign;
  campaign.SetId(L"stored");
  q5::le::CLevelData& level = campaign.AddLevel();
  q5::le::Layer layer;
  q5::le::Brick brick;
  brick.Template = t;
  if (inGroup) {
    layer.groups.emplace_back();
    layer.groups.back().bricks.push_back(brick);
  } else {
    layer.bricks.push_back(brick);
  }
  level.GetContent().layers.push_back(layer);
  q5::le::CCampaigns::Instance().AddCampaign(campaign, false);
}

// A save that cannot happen says so; leaving the window then asks before the copy is dropped
// ("Stay" keeps the window and the edit, "Leave" ends it), while leaving after a save that did
// happen, or without a failed one, asks nothing.
TEST_F(TemplatesTest, ASaveThatDoesNotHappenSaysSoAndLeavingAsksBeforeDropping) {
  using Ids = std::vector<std::wstring>;
  struct Case {
    const char* name;
    // Done to the current copy ("one" of setting "a"; setting "b" has a "one" of its own) before
    // its save.
    std::function<void(CMainWindow&)> change;
    Ids saveSays;
    // A second save after setting the copy right again (it then asks nothing on leaving).
    std::function<void(CMainWindow&)> mend;
    // A stored level uses "one".
    bool used;
  };
  const Case cases[] = {
      {"no picture step", [](CMainWindow& w) { w.GetCurrentCopy()->RemoveCurrentImage(); },
       Ids{CMainWindow::kNotSavedWindowId},
       [](CMainWindow& w) { w.GetCurrentCopy()->AddImage(1, q5::CVisualImage(L"bricks_rect_blank")); }, false},
      {"a setting the registry lacks", [](CMainWindow& w) { w.GetCurrentCopy()->SetSetting(L"gone"); },
       Ids{CMainWindow::kNotSavedWindowId}, [](CMainWindow& w) { w.GetCurrentCopy()->SetSetting(L"a"); }, false},
      {"a setting whose template has the id", [](CMainWindow& w) { w.GetCurrentCopy()->SetSetting(L"b"); },
       Ids{CMainWindow::kNotSavedWindowId}, [](CMainWindow& w) { w.GetCurrentCopy()->SetSetting(L"a"); }, false},
      {"a new id for a template in use", [](CMainWindow& w) { Type(w, L"brick_template_id_edit", L"renamed"); },
       Ids{CMainWindow::kInUseWindowId}, [](CMainWindow& w) { w.GetCurrentCopy()->SetId(L"one"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    q5::le::CCampaigns::Instance().Clear();
    q5::CBrickTemplateSetting& a = AddSetting(L"a");
    const q5::CBrickTemplatePtrT one = AddTemplate(a, L"one");
    AddTemplate(AddSetting(L"b"), L"one");
    if (c.used) StoreLevelUsing(one, false);
    for (bool mended : {false, true}) {
      int stay = 0;
      opened.clear();
      inner = [&](wz::gui::CBaseWindow& over) {
        const bool staying = over.GetId() == CMainWindow::kLeaveUnsavedWindowId && stay > 0;
        if (staying) --stay;
        over.EndModal(staying ? 0 : 1);
      };
      const int result = Open([&](CMainWindow& w) {
        ASSERT_EQ(w.GetCurrentTemplate(), one);
        Type(w, L"brick_template_destroy_score_edit", L"9");
        c.change(w);
        EXPECT_FALSE(w.SaveTemplate());
        EXPECT_EQ(opened, c.saveSays);
        EXPECT_EQ(one->GetScore(), 0) << "nothing saved";
        if (mended) {
          c.mend(w);
          EXPECT_TRUE(w.SaveTemplate());
          EXPECT_EQ(one->GetScore(), 9);
          w.OnKeyDown(CMainWindow::kKeyEscape, 0, 0, false);
          return;
        }
        // Leaving: asked, and the user stays; then asked again, and leaves.
        stay = 1;
        w.OnKeyDown(CMainWindow::kKeyEscape, 0, 0, false);
        Ids asked = c.saveSays;
        asked.push_back(CMainWindow::kLeaveUnsavedWindowId);
        EXPECT_EQ(opened, asked);
        EXPECT_EQ(w.GetCurrentCopy()->GetScore(), 9) << "the edit is still there";
        w.OnKeyDown(CMainWindow::kKeyEscape, 0, 0, false);
        asked.push_back(CMainWindow::kLeaveUnsavedWindowId);
        EXPECT_EQ(opened, asked);
      });
      EXPECT_EQ(result, 0);
      if (mended) {
        EXPECT_EQ(opened, c.saveSays) << "leaving after the save asked nothing";
      }
      window.reset();
      inner = nullptr;
      one->SetScore(0);
    }
  }
}


TEST_F(TemplatesTest, AUsedTemplateIsNeitherDeletedNorRenamed) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  const q5::CBrickTemplatePtrT used = AddTemplate(a, L"used");
  const q5::CBrickTemplatePtrT free = AddTemplate(a, L"zfree");
  for (bool inGroup : {false, true}) {
    q5::le::CCampaigns::Instance().Clear();
    StoreLevelUsing(used, inGroup);
    opened.clear();
    Open([&](CMainWindow& w) {
      ASSERT_EQ(w.GetCurrentTemplate(), used);
      EXPECT_FALSE(w.DeleteTemplate());
      EXPECT_EQ(opened, std::vector<std::wstring>{CMainWindow::kDeleteWindowId});
      EXPECT_EQ(a.templates.count(L"used"), 1u);
      EXPECT_EQ(w.GetCurrentTemplate(), used);

      Type(w, L"brick_template_id_edit", L"used2");
      Type(w, L"brick_template_destroy_score_edit", L"9");
      EXPECT_FALSE(w.SaveTemplate());
      EXPECT_EQ(opened.back(), CMainWindow::kInUseWindowId);
      EXPECT_EQ(used->GetId(), L"used");
      EXPECT_EQ(used->GetScore(), 0);
      EXPECT_EQ(a.templates.at(L"used"), used);

      // The unused one goes; the first cell is selected.
      w.GetList()->SetSelectedCell(0, 1, true);
      ASSERT_EQ(w.GetCurrentTemplate(), free);
      EXPECT_TRUE(w.DeleteTemplate());
      EXPECT_EQ(a.templates.count(L"zfree"), 0u);
      EXPECT_EQ(w.GetList()->GetSelectedCell(), wz::misc::Vector<int>(0, 0));
      EXPECT_EQ(w.GetCurrentTemplate(), used);
      EXPECT_EQ(w.GetEditorCopies().count(free.get()), 0u);
    });
    a.templates.insert({L"zfree", free});
  }
}

// A layer list of one layer holding one brick control of the template, as the level editor's.
struct OpenLevel {
  explicit OpenLevel(const q5::CBrickTemplatePtrT& t) : layers(&window, &tree, &selections) {
    layer = new q5::le::CLayer(nullptr, nullptr);
    layers.AddLayer(layer, nullptr);
    q5::le::Brick record;
    record.Template = t;
    record.Hp = 3;
    brick = new q5::le::CBrickControl(nullptr, record, nullptr);
    layer->InsertControlFirst(brick);
  }
  wz::test::RecordingLayerWindow window;
  wz::gui::CTreeWidgetPtrT tree;
  q5::le::SelectionsT selections;
  q5::le::CLayerList layers;
  q5::le::CLayerPtrT layer;
  boost::intrusive_ptr<q5::le::CBrickControl> brick;
};

TEST_F(TemplatesTest, TheOpenLevelsBricksCountAsUsersAndASaveRefreshesThem) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  const q5::CBrickTemplatePtrT used = AddTemplate(a, L"used");
  OpenLevel level(used);
  ASSERT_EQ(level.brick->GetImage(), &used->GetImages().at(1).GetImage());
  Open(
      [&](CMainWindow& w) {
        EXPECT_FALSE(w.DeleteTemplate());
        EXPECT_EQ(opened, std::vector<std::wstring>{CMainWindow::kDeleteWindowId});
        // A step at 3 saved: the brick of 3 hit points shows it.
        w.GetCurrentCopy()->AddStepImage(q5::CVisualImage(L"bricks_circ_blank"), 3);
        EXPECT_TRUE(w.SaveTemplate());
        ASSERT_EQ(used->GetImages().size(), 2u);
        EXPECT_EQ(level.brick->GetImage(), &used->GetImages().at(3).GetImage());
      },
      &level.layers);
  // A script's window refreshes no control.
  Open([&](CMainWindow& w) {
    EXPECT_TRUE(w.DeleteTemplate());  // no stored level, and the script's window knows no open one
    a.templates.insert({L"used", used});
  });
  Open([&](CMainWindow& w) {
    w.GetCurrentCopy()->RemoveCurrentImage();  // step 3 goes: the brick would show step 1 again
    EXPECT_TRUE(w.SaveTemplate());
    EXPECT_EQ(used->GetImages().size(), 1u);
  });
  EXPECT_EQ(level.brick->GetImage(), nullptr) << "the script's window left the brick on its old step";
}

}  // namespace
}  // namespace q5::be
