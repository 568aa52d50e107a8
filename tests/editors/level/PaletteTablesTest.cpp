// The brick-template and image palettes: what each combination of filters lists, in which order,
// with which hints and cell flags; filter selections that name no line; the shipped "Demo" setting
// and the shipped palette pictures; and settings files that hold odd image ids.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editors/level/window/PaletteTables.h"
#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/ImageWidget.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/objects/Brick.h"
#include "game/play/BrickTemplateRendererWidget.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using Ids = std::vector<std::wstring>;
using wz::gui::CComboBoxWidget;
using wz::gui::CComboBoxWidgetPtrT;

// A combo box with those lines (on a font, as lines need one) and that line selected.
CComboBoxWidgetPtrT Combo(std::initializer_list<const wchar_t*> lines, int selected) {
  std::string strings;
  for (const wchar_t* line : lines) strings += "<string text=\"" + wz::misc::WideToAnsi(line) + "\"/>";
  wz::core::CSettings tree;
  // One tree carries both halves a load needs: "t" holds the templates and "a" the widget that
  // refers to them. The combo template names the list template, and that one names font "f", which
  // the fixture adds in SetUp, so combos can only be made inside these tests.
  EXPECT_TRUE(wz::test::ParseXml(tree, "<t><combobox_template id=\"c\" list_template=\"l\"/>"
                                       "<list_template id=\"l\" font=\"f\"/></t><a combobox_template=\"c\"><strings>" +
                                           strings + "</strings></a>"));
  CComboBoxWidgetPtrT combo(new CComboBoxWidget(std::wstring(), 0, 0));
  combo->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
  EXPECT_EQ(combo->EnumLines(), lines.size());
  // The selection may be -1 or lie past the last line; tests pass such values on purpose to see
  // what the fill functions make of them.
  combo->SelectLine(selected, false);
  return combo;
}

q5::CBrickTemplatePtrT Template(const wchar_t* id, int shape, int maxHp, unsigned flags) {
  q5::CBrickTemplatePtrT brick(new q5::CBrickTemplate());
  brick->SetId(id);
  brick->SetShape(shape);
  brick->SetMaxHp(maxHp);
  brick->SetFlags(flags);
  return brick;
}

// Gives each test an empty template registry and a table of four 50 x 30 cells to a row. The table
// hangs under an owner that records the actions its children send, which lets derived tests check
// that a fill stays silent.
class PaletteTablesTest : public wz::test::GuiResourceTest {
 protected:
  void SetUp() override {
    GuiResourceTest::SetUp();
    resources->AddFont("f", wz::test::DrawFontXml(), 24, 8);
    // The registry is reached through a free function and outlives the fixture, so it is cleared
    // here and again in TearDown; otherwise templates of one test would show up in the lists of
    // the next.
    GetRegistry().clear();
    ASSERT_TRUE(services.settings.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<GUITemplates/>"));
    wz::core::CSettings layout;
    ASSERT_TRUE(layout.LoadXmlString("<?xml version=\"1.0\"?>\n<fixed_table_widget cell_size_x=\"50\" "
                                     "cell_size_y=\"30\" size_in_imagebox_x=\"4\" size_in_imagebox_y=\"1\" "
                                     "visible_height=\"3\"/>"));
    table.reset(new q5::CFixedTableWidget());
    table->Load(*layout.GetChildRef(L"fixed_table_widget"), wz::core::CSettingsGroup::GetEmptyGroup());
    owner->AddWidget(table);
  }
  void TearDown() override {
    GetRegistry().clear();
    table.reset();
    owner.reset();
    GuiResourceTest::TearDown();
  }
  static q5::CBrickTemplateRegistry::SettingsT& GetRegistry() { return q5::GetBrickTemplateRegistry().GetSettings(); }
  // Settings are appended, so the order of the calls is the registry's order. Templates are keyed
  // by id within a setting: a second one with the same id would replace the first.
  static void AddSetting(const wchar_t* name, const std::vector<q5::CBrickTemplatePtrT>& templates) {
    q5::CBrickTemplateSetting setting;
    setting.name = name;
    for (const q5::CBrickTemplatePtrT& brick : templates) setting.templates[brick->GetId()] = brick;
    GetRegistry().push_back(setting);
  }
  // The hints row by row; every cell holding a widget must be enabled, visible and hinted.
  Ids Listed() const {
    Ids ids;
    const wz::misc::Vector<int> size = table->GetSizeInCells();
    for (int row = 0; row < size.Y; ++row) {
      for (int column = 0; column < size.X; ++column) {
        const q5::CFixedTableWidget::Cell* cell = table->GetCellRecord(row, column);
        // The last row is seldom full. Five entries at four to a row leave three cells without a
        // widget, and these must not count as entries.
        if (!cell || !cell->content || cell->content->GetWidgets().empty()) continue;
        // 7 is all three flag bits together, so a cell lacking just one of them fails. The check
        // does not stop the walk, and the caller still gets the whole list to compare.
        EXPECT_EQ(table->GetFlagsOfCell(row, column), 7) << row << "," << column;
        ids.push_back(table->GetHintOfCell(row, column));
      }
    }
    return ids;
  }

  wz::test::TestServices services;
  boost::intrusive_ptr<wz::test::ActionRecorder> owner{new wz::test::ActionRecorder()};
  q5::CFixedTableWidgetPtrT table;
};

TEST_F(PaletteTablesTest, BrickTemplatesPassTheSettingShapeHitPointAndFlagFilters) {
  // The registry's order is not alphabetical; within a setting the ids ascend.
  AddSetting(L"Zeta", {Template(L"z_wall", 0, 5, q5::CBrick::FlagHaveHardSide),
                       Template(L"z_ghost", 2, 1, q5::CBrick::FlagIgnoreOtherBricks)});
  AddSetting(L"Alpha", {Template(L"a_tri", 1, 2, q5::CBrick::FlagIgnoreBalls), Template(L"a_rect3", 0, 3, 0),
                        Template(L"a_circle", 2, 1, 0),
                        Template(L"a_steel", 0, 1, q5::CBrick::FlagImmortal | q5::CBrick::FlagNotNeedToWin),
                        Template(L"a_phys", 0, 1, q5::CBrick::FlagNotPhysicalObject)});
  // "Missing" is a line of the combo whose text no registered setting bears; choosing it must give
  // an empty table, not fall back to everything.
  const std::initializer_list<const wchar_t*> settings = {L"All", L"Zeta", L"Alpha", L"Missing"};
  const std::initializer_list<const wchar_t*> shapes = {L"All", L"Rectangle", L"Triangle", L"Circle"};
  const std::initializer_list<const wchar_t*> hps = {L"All", L"1", L"2", L"3 and more", L"Immortal"};
  const std::initializer_list<const wchar_t*> flags = {L"All",          L"Not needed", L"Hard side",
                                                       L"Immortal",     L"Balls pass", L"Bricks pass"};
  // The filter columns hold combo lines, and -1 is not treated alike: without a setting line every
  // setting is listed, without a shape line nothing is. The "Immortal" hit-point line goes by the
  // flag, not the number: a_steel has 1 hit point and is found under both "1" and "Immortal".
  // a_phys carries a flag that no line of the flag filter asks for. In the last case a_phys passes
  // setting, shape and hit points like a_steel, and only the flag filter parts them.
  struct Case {
    const char* name;
    int setting, shape, hp, flag;
    Ids listed;
  } const cases[] = {
      {"every filter at line 0", 0, 0, 0, 0,
       {L"z_ghost", L"z_wall", L"a_circle", L"a_phys", L"a_rect3", L"a_steel", L"a_tri"}},
      {"one setting", 2, 0, 0, 0, {L"a_circle", L"a_phys", L"a_rect3", L"a_steel", L"a_tri"}},
      {"a setting nobody has", 3, 0, 0, 0, {}},
      {"a setting selection naming no line", -1, 0, 0, 0,
       {L"z_ghost", L"z_wall", L"a_circle", L"a_phys", L"a_rect3", L"a_steel", L"a_tri"}},
      {"rectangles", 0, 1, 0, 0, {L"z_wall", L"a_phys", L"a_rect3", L"a_steel"}},
      {"triangles", 0, 2, 0, 0, {L"a_tri"}},
      {"circles of one setting", 1, 3, 0, 0, {L"z_ghost"}},
      {"no shape line selected", 0, -1, 0, 0, {}},
      {"one hit point", 0, 0, 1, 0, {L"z_ghost", L"a_circle", L"a_phys", L"a_steel"}},
      {"two hit points", 0, 0, 2, 0, {L"a_tri"}},
      {"three and more", 0, 0, 3, 0, {L"z_wall", L"a_rect3"}},
      {"immortal", 0, 0, 4, 0, {L"a_steel"}},
      {"not needed to win", 0, 0, 0, 1, {L"a_steel"}},
      {"hard side", 0, 0, 0, 2, {L"z_wall"}},
      {"immortal flag", 0, 0, 0, 3, {L"a_steel"}},
      {"balls pass (32)", 0, 0, 0, 4, {L"a_tri"}},
      {"bricks pass (16)", 0, 0, 0, 5, {L"z_ghost"}},
      {"all filters together", 2, 1, 1, 1, {L"a_steel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComboBoxWidgetPtrT setting = Combo(settings, c.setting), shape = Combo(shapes, c.shape),
                        hp = Combo(hps, c.hp), flag = Combo(flags, c.flag);
    // The same table serves every case, so leftovers of the case before would also break the
    // comparison.
    q5::le::FillBrickTemplateTable(*table, *setting, *shape, *hp, *flag);
    EXPECT_EQ(Listed(), c.listed);
  }
}

TEST_F(PaletteTablesTest, BrickCellsPreviewTheirTemplateAtTheCellSizeAndARefillStartsAfresh) {
  AddSetting(L"Alpha", {Template(L"a", 0, 1, 0), Template(L"b", 1, 1, 0), Template(L"c", 2, 1, 0),
                        Template(L"d", 0, 1, 0), Template(L"e", 0, 1, 0)});
  CComboBoxWidgetPtrT all = Combo({L"All", L"x", L"y", L"z", L"w", L"v"}, 0);
  q5::le::FillBrickTemplateTable(*table, *all, *all, *all, *all);
  // The second fill is the point: if it appended to the first, the list below would hold ten ids
  // instead of five.
  q5::le::FillBrickTemplateTable(*table, *all, *all, *all, *all);
  EXPECT_EQ(Listed(), (Ids{L"a", L"b", L"c", L"d", L"e"}));
  EXPECT_EQ(table->GetSizeInCells(), wz::misc::Vector<int>(4, 2)) << "four to a row, then a new row";
  // Row 1, column 0 is the fifth cell, the one of template "e". Its preview must take the 50 x 30
  // cell size from the layout in SetUp.
  const auto* preview =
      dynamic_cast<const q5::CBrickTemplateRendererWidget*>(table->GetCell(1, 0)->GetWidgets().front().get());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetSize(), wz::misc::Vector<float>(50, 30));
  ASSERT_NE(preview->GetRenderer(), nullptr);
}

class ImagePaletteTest : public PaletteTablesTest {
 protected:
  // The odd ids each probe one rule. "d_rect_a_nm" is a normal map and "d_trailing_" has nothing
  // after its last underscore, so both are left out, as is the image without id. "d_nm_rect_e"
  // stays, since its "nm" is not after the last underscore, and "plainname" stays but matches no
  // particular shape. "loose_rect_a" lies beside the setting groups, not in one, and is never
  // listed.
  void SetUp() override {
    PaletteTablesTest::SetUp();
    // Groups of another name come first, so only "bricks" is the palette's.
    ASSERT_TRUE(services.settings.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Resources><group id=\"ui\"><group id=\"Demo\"><image id=\"ui_rect_x\"/></group>"
        "</group><group id=\"bricks\"><image id=\"loose_rect_a\"/>"
        "<group id=\"Demo\"><image id=\"d_rect_a\"/><image id=\"d_rect_a_nm\"/><image id=\"d_tri_b\"/>"
        "<image id=\"d_circ_c\"/><image id=\"d_trailing_\"/><image id=\"plainname\"/><image id=\"d_nm_rect_e\"/>"
        "<image/></group>"
        "<group id=\"hitech\"><image id=\"h_rect_s\"/><image id=\"h_tri_s_nm\"/><image id=\"h_circ_c\"/></group>"
        "</group></Resources>"));
  }
  // Keeps the combos in members, because the tests read their selected lines after the fill.
  Ids Fill(int setting, int shape) {
    this->setting = Combo({L"All", L"Demo", L"hi-tech", L"Nothing"}, setting);
    this->shape = Combo({L"All", L"Rectangle", L"Triangle", L"Circle"}, shape);
    owner->AddWidget(this->setting);
    owner->AddWidget(this->shape);
    // Cleared after the combos are built and added, so whatever is recorded from here on comes
    // from the fill itself.
    owner->actions.clear();
    q5::le::FillImageTable(*table, *this->setting, *this->shape);
    return Listed();
  }
  CComboBoxWidgetPtrT setting, shape;
};

TEST_F(ImagePaletteTest, ImagesOfTheChosenSettingsAndShapeWithoutNormalMaps) {
  // Images keep the order of the settings file; unlike brick templates they are not sorted by id.
  const Ids demo = {L"d_rect_a", L"d_tri_b", L"d_circ_c", L"plainname", L"d_nm_rect_e"};
  const Ids hitech = {L"h_rect_s", L"h_circ_c"};
  Ids all = demo;
  all.insert(all.end(), hitech.begin(), hitech.end());
  struct Case {
    const char* name;
    int setting, shape;
    Ids listed;
  } const cases[] = {
      {"every setting, every shape", 0, 0, all},
      {"one setting", 1, 0, demo},
      {"\"hi-tech\" shows the group \"hitech\"", 2, 0, hitech},
      {"a setting without a group", 3, 0, {}},
      {"rectangles", 0, 1, {L"d_rect_a", L"d_nm_rect_e", L"h_rect_s"}},
      {"triangles", 0, 2, {L"d_tri_b"}},
      {"circles of one setting", 2, 3, {L"h_circ_c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fill(c.setting, c.shape), c.listed);
    EXPECT_EQ(setting->GetSelectedLine(), c.setting);
    // A selection that names a line is left as it is, and no action reaches the owner.
    EXPECT_TRUE(owner->actions.empty());
  }
}

TEST_F(ImagePaletteTest, ASelectionNamingNoLineGoesBackToLineZeroUnannounced) {
  struct Case {
    const char* name;
    int setting, shape;
    std::size_t listed;
  } const cases[] = {
      {"no setting line selected", -1, 2, 1},
      {"no shape line selected", 1, -1, 5},
      {"neither", -1, -1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fill(c.setting, c.shape).size(), c.listed);
    EXPECT_EQ(setting->GetSelectedLine(), c.setting < 0 ? 0 : c.setting);
    EXPECT_EQ(shape->GetSelectedLine(), c.shape < 0 ? 0 : c.shape);
    EXPECT_EQ(owner->Count(L"line_selected"), 0);
    EXPECT_TRUE(owner->actions.empty());
  }
  // Combo boxes without lines stay empty and list nothing.
  CComboBoxWidgetPtrT none = Combo({}, -1);
  q5::le::FillImageTable(*table, *none, *none);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(none->GetSelectedLine(), -1);
}

// Resource groups from outside: random ids (underscores, "nm", shape words, letters outside ASCII,
// none at all), random nesting and random filter selections. The palette never fails and lists
// exactly what a plain reading of the rule lists.
TEST_F(PaletteTablesTest, RandomImageGroupsListWhatTheRuleSays) {
  // The fixed seed, with plain remainders instead of library distributions, gives the same rounds
  // on every run and platform, so a failure can be repeated.
  std::mt19937 random(118);
  const std::vector<std::wstring> pieces = {L"_", L"_", L"nm", L"rect", L"tri", L"circ", L"a", L"\u00e9", L"x1"};
  // Indexed by the line of the shape combo. The underscores on both sides belong to the match:
  // "a_rect_a" is a rectangle, "rect_a" is not.
  const std::wstring patterns[] = {L"", L"_rect_", L"_tri_", L"_circ_"};
  const std::vector<std::wstring> settings = {L"Demo", L"hi-tech", L"Other"};
  for (int round = 0; round < 300; ++round) {
    // The groups, each with up to 12 ids.
    std::string xml = "<?xml version=\"1.0\"?>\n<Resources><group id=\"bricks\">";
    for (std::size_t s = 0; s < settings.size(); ++s) {
      if (random() % 4 == 0) continue;  // a line without a group
      // About half of the "hi-tech" groups are written as "hitech", so both spellings of that
      // group get exercised.
      const std::wstring group = settings[s] == L"hi-tech" && random() % 2 ? L"hitech" : settings[s];
      xml += "<group id=\"" + wz::misc::WideToAnsi(group) + "\">";
      const int count = static_cast<int>(random() % 13);
      for (int i = 0; i < count; ++i) {
        std::wstring id;
        const int length = static_cast<int>(random() % 6);
        for (int k = 0; k < length; ++k) id += pieces[random() % pieces.size()];
        xml += id.empty() ? "<image/>" : "<image id=\"" + wz::misc::WideToAnsi(id) + "\"/>";
        if (random() % 5 == 0) xml += "<group><image id=\"nested_rect_\"/></group>";  // a child without id
      }
      xml += "</group>";
    }
    xml += "</group></Resources>";
    while (wz::core::CSettingsGroup* old = services.settings.GetChildRef(L"Resources")) services.settings.RemoveChild(old);
    // The former round's resources must be gone by now, or the search for "bricks" could find an
    // old group and compare against the wrong images.
    ASSERT_TRUE(services.settings.LoadXmlString(xml));
    // The plain reading walks the same tree, child by child.
    const wz::core::CSettingsGroup* bricks =
        services.settings.GetChildByAttributeRef(L"group", L"id", L"bricks", true);
    ASSERT_NE(bricks, nullptr);

    const int setting = static_cast<int>(random() % 6) - 1;  // -1 .. 4: some name no line
    const int shape = static_cast<int>(random() % 6) - 1;
    CComboBoxWidgetPtrT settingCombo = Combo({L"All", L"Demo", L"hi-tech", L"Other"}, setting);
    CComboBoxWidgetPtrT shapeCombo = Combo({L"All", L"Rectangle", L"Triangle", L"Circle"}, shape);
    q5::le::FillImageTable(*table, *settingCombo, *shapeCombo);

    const int chosenSetting = setting < 0 || setting > 3 ? 0 : setting;
    const int chosenShape = shape < 0 || shape > 3 ? 0 : shape;
    ASSERT_EQ(settingCombo->GetSelectedLine(), chosenSetting);
    ASSERT_EQ(shapeCombo->GetSelectedLine(), chosenShape);
    const std::wstring& pattern = patterns[chosenShape];
    Ids expected;
    for (int line = 1; line <= 3; ++line) {
      if (chosenSetting != 0 && chosenSetting != line) continue;
      const std::wstring& name = settings[static_cast<std::size_t>(line - 1)];
      const wz::core::CSettingsGroup* group = bricks->GetChildByAttributeRef(L"group", L"id", name, true);
      if (!group && name == L"hi-tech") group = bricks->GetChildByAttributeRef(L"group", L"id", L"hitech", true);
      if (!group) continue;
      for (const auto& child : group->GetChildren()) {
        const std::wstring id = child->GetValue(L"id");
        if (id.empty() || id.find(pattern) == std::wstring::npos) continue;
        const std::size_t last = id.rfind(L'_');
        // Only the three characters from the last underscore are compared, so "a_nm" is dropped
        // and so is "a_nmx1", while "nm_a" and a bare "nm" stay. An id ending in an underscore,
        // such as "a_", goes too.
        if (last != std::wstring::npos && (id.substr(last, 3) == L"_nm" || last == id.size() - 1)) continue;
        expected.push_back(id);
      }
    }
    ASSERT_EQ(Listed(), expected) << xml;
  }
}

}  // namespace
