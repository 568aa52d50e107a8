// The level editor's main window between the level record and its controls: a level shown from
// its record (the stored order of each layer, groups and their members, paths, saved selections)
// and stored back (the "layer" numbers, paths, selections), a campaign switch and a save that
// cannot be written; and the editing view's drawing and scrolling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/objects/ImageControl.h"
#include "editors/level/objects/LightControl.h"
#include "editors/level/window/ObjectsWidget.h"
#include "editors/level/window/ViewWidget.h"
#include "framework/base/TextConv.h"
#include "framework/gui/ScrollWidget.h"
#include "framework/gui/ToolTipHelperWidget.h"
#include "game/data/BrickTemplateRegistry.h"
#include "tests/editors/level/MainWindowRig.h"
#include "tests/support/LogCapture.h"

namespace {

using q5::le::Brick;
using q5::le::CSpecialObject;
using q5::le::Image;
using q5::le::Layer;
using q5::le::Light;
using q5::le::ObjectGroup;
using Vec = wz::misc::Vector<float>;

template <class T>
T Placed(const wchar_t* id, int layer, Vec pos = Vec(100, 100), Vec size = Vec(50, 26)) {
  T record;
  record.Id = id;
  record.layer = layer;
  record.Pos = pos;
  record.Size = size;
  return record;
}
Brick MakeBrick(const wchar_t* id, int layer, int physicalState = 4) {
  Brick brick = Placed<Brick>(id, layer);
  brick.PhysicalState = physicalState;
  return brick;
}
Image MakeImage(const wchar_t* id, int layer, Vec pos = Vec(100, 100)) {
  Image image = Placed<Image>(id, layer, pos);
  image.imageId = L"brick_demo_rect_blue_nm_1";
  return image;
}
Light MakeLight(const wchar_t* id, int layer, Vec pos = Vec(120, 110)) { return Placed<Light>(id, layer, pos); }
ObjectGroup MakeGroup(const wchar_t* id, int layer) { return Placed<ObjectGroup>(id, layer); }
CSpecialObject MakeSpecial(const wchar_t* id, int layer) {
  CSpecialObject special = Placed<CSpecialObject>(id, layer);
  special.SetTemplate(L"demo_transformer");
  return special;
}
Layer MakeLayer(const wchar_t* id) {
  Layer layer;
  layer.id = id;
  return layer;
}

class MainWindowStore : public wz::test::MainWindowRig {
 protected:
  // An editable campaign of two levels; the first holds `layers` and is shown.
  q5::le::CLevelData& Show(const std::vector<Layer>& layers) {
    campaign = AddCampaign(L"mine", 2);
    q5::le::CLevelData& level = *campaign->GetLevel(0);
    level.GetContent().layers = layers;
    MakeWindow();
    PickCampaign(0);
    PickLevel(0);
    EXPECT_EQ(window->GetLevel(), &level);
    return level;
  }
  std::wstring LayerRows() { return Rows(Root(q5::le::NodeLayersRoot)); }
  // Away to the second level and back: the first is stored, then shown from its record.
  void StoreAndShowAgain() {
    PickLevel(1);
    PickLevel(0);
  }

  q5::le::CCampaign* campaign = nullptr;
};

TEST_F(MainWindowStore, StoringNumbersTheLayerItsObjectsAndGroupsInTreeOrder) {
  Layer layer = MakeLayer(L"L");
  layer.bricks.push_back(MakeBrick(L"b", 1));
  ObjectGroup group = MakeGroup(L"g", 2);
  group.images.push_back(MakeImage(L"i1", 3));
  group.images.push_back(MakeImage(L"i2", 4));
  layer.groups.push_back(group);
  layer.lights.push_back(MakeLight(L"l", 5));
  q5::le::CLevelData& level = Show({layer, MakeLayer(L"empty")});
  EXPECT_EQ(LayerRows(), L"L [b g [i1 i2] l] empty");
  // Scrambled numbers in the record: storing numbers them again from the tree.
  level.GetContent().layers[0].bricks[0].layer = 40;
  ASSERT_TRUE(window->SaveCampaign(true));
  EXPECT_TRUE(campaign->IsModified());
  const std::vector<Layer>& stored = level.GetContent().layers;
  ASSERT_EQ(stored.size(), 2u);
  const Layer& first = stored[0];
  EXPECT_EQ(first.id, L"L");
  EXPECT_EQ(first.layer, 0);
  ASSERT_EQ(first.bricks.size(), 1u);
  EXPECT_EQ(first.bricks[0].layer, 1);
  ASSERT_EQ(first.groups.size(), 1u);
  EXPECT_EQ(first.groups[0].Id, L"g");
  EXPECT_EQ(first.groups[0].layer, 2);
  ASSERT_EQ(first.groups[0].images.size(), 2u);
  EXPECT_EQ(first.groups[0].images[0].Id, L"i1");
  EXPECT_EQ(first.groups[0].images[0].layer, 3);
  EXPECT_EQ(first.groups[0].images[1].layer, 4);
  ASSERT_EQ(first.lights.size(), 1u);
  EXPECT_EQ(first.lights[0].layer, 5);
  EXPECT_TRUE(first.images.empty());
  // The layer without objects: an empty record, shown again as an empty layer node.
  EXPECT_EQ(stored[1].id, L"empty");
  EXPECT_TRUE(stored[1].bricks.empty() && stored[1].groups.empty() && stored[1].lights.empty());
  StoreAndShowAgain();
  EXPECT_EQ(LayerRows(), L"L [b g [i1 i2] l] empty");
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowStore, ShowingRecreatesTheStoredInterleavingAndKeepsItThroughAStore) {
  struct Case {
    const char* name;
    Layer layer;
    const wchar_t* rows;
  };
  std::vector<Case> cases;
  {
    Layer l = MakeLayer(L"L");
    l.bricks = {MakeBrick(L"b1", 1), MakeBrick(L"b4", 4)};
    l.images = {MakeImage(L"i2", 2)};
    ObjectGroup g = MakeGroup(L"g3", 3);
    g.images = {MakeImage(L"gi", 0)};
    l.groups = {g};
    cases.push_back({"bricks 1 and 4, image 2, group 3", l, L"L [b1 i2 g3 [gi] b4]"});
  }
  {
    Layer l = MakeLayer(L"L");
    l.specialObjects = {MakeSpecial(L"s", 7)};
    l.images = {MakeImage(L"i", 7)};
    l.lights = {MakeLight(L"l", 7)};
    l.bricks = {MakeBrick(L"b", 7)};
    l.groups = {MakeGroup(L"g", 7)};
    cases.push_back({"ties: groups, bricks, lights, images, special objects", l, L"L [g b l i s]"});
  }
  {
    Layer l = MakeLayer(L"L");
    l.bricks = {MakeBrick(L"late", 2), MakeBrick(L"negative", -1)};
    l.images = {MakeImage(L"i", 1)};
    cases.push_back({"a negative number sorts last, as unsigned", l, L"L [i late negative]"});
  }
  {
    Layer l = MakeLayer(L"L");
    ObjectGroup g = MakeGroup(L"g", 1);
    g.bricks = {MakeBrick(L"static1", 2), MakeBrick(L"dynamic", 3, 0), MakeBrick(L"static2", 4)};
    l.groups = {g};
    l.lights = {MakeLight(L"after", 5)};
    cases.push_back({"a dynamic brick leaves its group for the layer", l, L"L [g [static1 static2] dynamic after]"});
  }
  {
    Layer l = MakeLayer(L"L");
    l.groups = {MakeGroup(L"g", 1)};
    l.bricks = {MakeBrick(L"b", 2)};
    cases.push_back({"an empty group stays childless", l, L"L [g b]"});
  }
  for (const Case& c : cases) {
    Show({c.layer});
    EXPECT_EQ(LayerRows(), c.rows) << c.name;
    StoreAndShowAgain();
    EXPECT_EQ(LayerRows(), c.rows) << c.name << ", stored and shown again";
    // The layer holds every control once, groups followed by their members.
    const q5::le::CLayer& shown = *window->GetLayers().GetLayers().front();
    std::vector<std::wstring> ids;
    for (const q5::le::CControlPtrT& control : shown) ids.push_back(control->GetId());
    std::vector<std::wstring> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << c.name;
    window.reset();
    q5::le::CCampaigns::Instance().Clear();
  }
}

TEST_F(MainWindowStore, PathsAndSavedSelectionsComeBackAndWhatIsGoneIsDropped) {
  Layer layer = MakeLayer(L"L");
  Image follower = MakeImage(L"follower", 1);
  follower.animation.pathId = L"track";
  Image other = MakeImage(L"other", 2);
  other.animation.pathId = L"kept";
  layer.images = {follower, other};
  campaign = AddCampaign(L"mine", 2);
  q5::le::CLevelContent& content = campaign->GetLevel(0)->GetContent();
  content.layers = {layer};
  for (const wchar_t* name : {L"track", L"kept"}) {
    content.paths.emplace_back();
    q5::CPath& path = content.paths.back();
    path.SetName(name);
    path.AddPoint(q5::CPath::Vec(10, 10));
    path.AddPoint(q5::CPath::Vec(200, 40));
  }
  q5::le::Selection selection;
  selection.id = L"pick";
  selection.objectIds = {L"follower", L"ghost", L"other"};
  content.selections = {selection};
  MakeWindow();
  PickCampaign(0);
  PickLevel(0);
  EXPECT_EQ(Rows(Root(q5::le::NodePathsRoot)), L"track kept");
  EXPECT_EQ(Rows(Root(q5::le::NodeSelectionsRoot)), L"pick");
  ASSERT_EQ(window->GetSelections().size(), 1u);
  EXPECT_EQ(window->GetSelections()[0]->GetControls().size(), 2u) << "the unknown id is dropped";
  auto* shownFollower = window->GetLayers().FindControlById(L"follower");
  ASSERT_NE(shownFollower, nullptr);
  ASSERT_NE(shownFollower->GetPath(), nullptr);
  // The path "track" is deleted while the image still follows it.
  q5::CPathEditorControl& paths = *window->GetPathEditorControl();
  paths.SelectPath(paths.FindPath(L"track"));
  q5::CPathEditor* track = paths.GetSelectedPath().get();
  paths.DeleteSelectedPath();
  window->GetObjectTree()->RemoveNode(window->GetObjectTree()->FindNodeByUserData(track));
  ASSERT_TRUE(window->SaveCampaign(true));
  ASSERT_EQ(content.paths.size(), 1u);
  EXPECT_EQ(content.paths.front().GetName(), L"kept");
  EXPECT_EQ(content.paths.front().GetPoints().size(), 2u);
  ASSERT_EQ(content.layers[0].images.size(), 2u);
  EXPECT_EQ(content.layers[0].images[0].animation.pathId, L"") << "a lost path is stored as no path";
  EXPECT_EQ(content.layers[0].images[1].animation.pathId, L"kept");
  ASSERT_EQ(content.selections.size(), 1u);
  EXPECT_EQ(content.selections[0].id, L"pick");
  EXPECT_EQ(content.selections[0].objectIds, (std::vector<std::wstring>{L"follower", L"other"}));
}

TEST_F(MainWindowStore, ACampaignSwitchStoresTheShownLevelIntoTheCampaignThatOwnsIt) {
  Layer layer = MakeLayer(L"L");
  layer.images = {MakeImage(L"i", 1)};
  q5::le::CLevelData& level = Show({layer});
  q5::le::CCampaign* shipped = AddCampaign(L"shipped", 1, false);
  window->GetCampaignList()->AddLine(L"shipped");
  // An edit of the shown level, then the pick of the campaign that is not editable.
  window->GetLayers().FindControlById(L"i")->SetPosition(300, 200);
  PickCampaign(1);
  EXPECT_EQ(window->GetCampaign(), shipped);
  EXPECT_EQ(window->GetLevel(), nullptr);
  EXPECT_TRUE(messages.empty()) << "the level went into its own campaign, which is editable";
  EXPECT_TRUE(campaign->IsModified());
  EXPECT_FALSE(shipped->IsModified());
  ASSERT_EQ(level.GetContent().layers.size(), 1u);
  ASSERT_EQ(level.GetContent().layers[0].images.size(), 1u);
  EXPECT_EQ(level.GetContent().layers[0].images[0].Pos, Vec(300, 200));
  // A line that names no campaign stores the shown level as well.
  PickCampaign(0);
  PickLevel(0);
  window->GetLayers().FindControlById(L"i")->SetPosition(10, 20);
  window->SelectCampaign(5);
  EXPECT_EQ(window->GetCampaign(), nullptr);
  EXPECT_EQ(level.GetContent().layers[0].images[0].Pos, Vec(10, 20));
}

TEST_F(MainWindowStore, ASaveThatCannotBeWrittenKeepsTheArchiveAndTheModifiedMark) {
  Layer layer = MakeLayer(L"L");
  layer.images = {MakeImage(L"i", 1)};
  Show({layer});
  // The campaign is on disk under a name so long that no temporary file can be made beside it
  // (the name and the writer's temporary mark pass the file system's limit): the write fails
  // whoever runs the test.
  ASSERT_TRUE(campaign->Save(true));
  const std::filesystem::path written = campaign->GetFilePath();
  const std::filesystem::path file = written.parent_path() / (std::string(240, 'c') + ".zcp");
  std::filesystem::rename(written, file);
  campaign->SetFilePath(file.wstring());
  auto bytes = [&file] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  ASSERT_FALSE(before.empty());
  wz::test::LogCapture log;
  window->GetLayers().FindControlById(L"i")->SetPosition(300, 200);
  window->OnChildAction(L"pressed", window->GetWidget(L"save", true));
  EXPECT_EQ(bytes(), before);
  EXPECT_TRUE(campaign->IsModified());
  EXPECT_FALSE(log.Records().empty());
  // The level record holds the edit: a later save that can be written takes it.
  EXPECT_EQ(campaign->GetLevel(0)->GetContent().layers[0].images[0].Pos, Vec(300, 200));
}

TEST_F(MainWindowStore, ADamagedArchiveIsNotListed) {
  AddCampaign(L"good", 1);
  q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
  ASSERT_TRUE(campaigns.GetCampaign(0)->Save(true));
  const std::filesystem::path folder = std::filesystem::path(campaigns.GetCampaign(0)->GetFilePath()).parent_path();
  std::ofstream(folder / "999999.zcp", std::ios::binary) << "PK\x03\x04 not an archive at all";
  campaigns.Clear();
  campaigns.Load();
  MakeWindow();
  ASSERT_EQ(window->GetCampaignList()->EnumLines(), campaigns.EnumCampaigns());
  std::vector<std::wstring> listed;
  for (unsigned i = 0; i < window->GetCampaignList()->EnumLines(); ++i)
    listed.push_back(window->GetCampaignList()->GetLine(i));
  EXPECT_NE(std::find(listed.begin(), listed.end(), L"good"), listed.end());
  for (unsigned i = 0; i < campaigns.EnumCampaigns(); ++i)
    EXPECT_EQ(campaigns.GetCampaign(i)->GetFilePath().find(L"999999"), std::wstring::npos) << "damaged archive listed";
}

// ---- the editing view ----

class MainWindowView : public MainWindowStore {
 protected:
  // Pixels of the blue palette picture (40, 90, 220) in the frame's view area, and their box.
  int BluePixels(int* left = nullptr) const {
    int count = 0;
    int first = 100000;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x)
        if (At(x, y) == 0x285ADCu) {
          ++count;
          first = std::min(first, x);
        }
    if (left) *left = first;
    return count;
  }
  // Every non-black pixel.
  int LitPixels() const {
    int count = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) count += At(x, y) != 0 ? 1 : 0;
    return count;
  }
  Window::CViewWidget& View() { return *window->GetView(); }
};

TEST_F(MainWindowView, NoLevelDrawsNothingAndAScrollMovesTheDrawing) {
  Layer layer = MakeLayer(L"L");
  layer.images = {MakeImage(L"i", 1, Vec(200, 150))};
  campaign = AddCampaign(L"mine", 1);
  campaign->GetLevel(0)->GetContent().layers = {layer};
  MakeWindow();
  Window::CViewWidget::CObjectsWidget* objects = View().GetObjectsWidget();
  ASSERT_NE(objects, nullptr);
  Frame([&] { View().Draw(*renderer); });
  EXPECT_EQ(LitPixels(), 0) << "no level";
  PickCampaign(0);
  PickLevel(0);
  Frame([&] { View().Draw(*renderer); });
  int left = 0;
  EXPECT_GT(BluePixels(&left), 500);
  // The view lies at (4, 44) in the window; the image's top left corner at (175, 137) in it.
  auto* scroll = dynamic_cast<wz::gui::CScrollWidget*>(window->GetWidget(L"objects_scroll_h", false));
  ASSERT_NE(scroll, nullptr);
  scroll->SetValue(scroll->GetValue() + 30);
  window->OnChildAction(L"value_changed", scroll);
  EXPECT_EQ(window->GetViewOffset(), Vec(-30, 0));
  Frame([&] { View().Draw(*renderer); });
  int scrolled = 0;
  EXPECT_GT(BluePixels(&scrolled), 500);
  EXPECT_EQ(scrolled, left - 30);
}

// A control that notes the lights it is drawn with.
class LightSpy : public q5::le::CControl {
 public:
  LightSpy() : q5::le::CControl(nullptr) {}
  void Draw(wz::graphics::CRenderer&, const q5::le::LightControlsT& lights, const q5::CLight*) override {
    ++draws;
    seen.clear();
    for (const q5::le::CLightControlPtrT& light : lights) seen.push_back(light->GetId());
  }
  int draws = 0;
  std::vector<std::wstring> seen;
};

TEST_F(MainWindowView, EveryLightIsCollectedBeforeAnyLayerDraws) {
  Layer top = MakeLayer(L"top");
  top.images = {MakeImage(L"i", 1, Vec(200, 150))};
  top.lights = {MakeLight(L"first", 2, Vec(600, 600))};
  Layer bottom = MakeLayer(L"bottom");
  bottom.lights = {MakeLight(L"second", 1, Vec(200, 150))};
  Show({top, bottom});
  // The bottom layer is drawn first (layers draw from the last); its spy sees the top layer's
  // light as well.
  boost::intrusive_ptr<LightSpy> spy(new LightSpy());
  window->GetLayers().GetLayers().back()->InsertControl(spy, nullptr);
  Window::CViewWidget::CObjectsWidget& objects = *View().GetObjectsWidget();
  for (int frame = 0; frame < 2; ++frame) {
    Frame([&] { objects.Draw(*renderer); });
    EXPECT_EQ(spy->draws, frame + 1);
    EXPECT_EQ(spy->seen, (std::vector<std::wstring>{L"first", L"second"})) << frame;
  }
  // A light removed from the level is gone from the next frame's list.
  q5::le::CControl& first = *window->GetLayers().FindControlById(L"first");
  wz::gui::CTreeWidget::CNode* node = first.GetTreeNode();
  window->GetLayers().DeleteControl(first);
  window->GetObjectTree()->RemoveNode(node);
  Frame([&] { objects.Draw(*renderer); });
  EXPECT_EQ(spy->seen, (std::vector<std::wstring>{L"second"}));
}

}  // namespace

namespace {

// ---- the window's own answers to its widgets, and new controls ----

class MainWindowEvents : public MainWindowStore {};

TEST_F(MainWindowEvents, APaletteChoiceClearsTheOtherPalettesAndTheArmedLightAndNamesWhatWasChosen) {
  MakeWindow();
  Window& w = *window;
  auto* preview = dynamic_cast<wz::gui::CLabelWidget*>(w.GetWidget(L"brick_id_prevew", true));
  ASSERT_NE(preview, nullptr);
  q5::CFixedTableWidget* palettes[3] = {w.GetBrickTemplatesList(), w.GetImageTable(), w.GetSpecialObjectTable()};
  const struct {
    int palette;
    std::wstring named;
  } cases[] = {
      {0, q5::GetBrickTemplateRegistry().GetSettings().front().templates.begin()->first},
      {1, L"brick_demo_rect_blue_nm_1"},
      {2, L"demo_transformer"},
  };
  for (const auto& c : cases) {
    // Every palette has a chosen cell and the light is armed; then the palette's first cell.
    for (q5::CFixedTableWidget* table : palettes) table->SetSelectedCell(0, 0, false);
    w.GetCreateLightButton()->DisableButton(true);
    palettes[c.palette]->SetSelectedCell(0, 1, true);
    palettes[c.palette]->SetSelectedCell(0, 0, true);
    for (int i = 0; i < 3; ++i) {
      const wz::misc::Vector<int> expected = i == c.palette ? wz::misc::Vector<int>(0, 0) : wz::misc::Vector<int>(-1, -1);
      EXPECT_EQ(palettes[i]->GetSelectedCell(), expected) << c.palette << " " << i;
    }
    EXPECT_EQ(w.GetCreateLightButton()->GetButtonStateInt(), 0) << c.palette;
    EXPECT_EQ(preview->GetText(), c.named) << c.palette;
  }
}

std::uint32_t g_TipTicks = 0;
std::uint32_t TipTicks() { return g_TipTicks; }

// Every item of the three palettes, chosen, is named in the label beside "Light", drawn inside the
// label, which lies inside the panel and the window, and never below the window's smallest name
// scale. The shipped names (the pictures' run to 28 letters) are whole there, with no tip. A
// template named at length in the template editor (44 letters; written to the copy of the game
// folder and read back) is cut with "…" at that scale, and its whole name is the label's tip,
// shown where the pointer rests on the label.
TEST_F(MainWindowEvents, EveryPaletteItemsNameIsShownInsideThePanelALongOneCutWithItsTip) {
  const std::wstring longName = L"my_very_long_brick_template_name_for_level_7";
  ASSERT_EQ(longName.size(), 44u);
  q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
  {
    q5::CBrickTemplateSetting& setting = registry.GetSettings().front();
    q5::CBrickTemplatePtrT made = setting.templates.begin()->second->Clone();
    made->SetId(longName);
    setting.templates[longName] = made;
    ASSERT_TRUE(registry.SaveSettingsFiles());
    registry.GetSettings().clear();
    registry.LoadSettingsFile(q5::CBrickTemplateRegistry::kSettingsFile, q5::CBrickTemplateRegistry::kSettingsRoot,
                              false);
    ASSERT_NE(registry.FindBrickTemplate(longName), nullptr);
  }
  MakeWindow();
  Window& w = *window;
  host.main = window.get();
  wz::gui::CToolTipHelperWidget::SetTickSource(&TipTicks);
  g_TipTicks = 1000;
  auto* preview = dynamic_cast<wz::gui::CLabelWidget*>(w.GetWidget(L"brick_id_prevew", true));
  ASSERT_NE(preview, nullptr);
  ASSERT_NE(preview->GetFont(), nullptr);
  const wz::gui::CWidget* panel = w.GetWidget(L"panel", true);
  ASSERT_NE(panel, nullptr);
  EXPECT_LE(preview->GetOffset().X + preview->GetSize().X, panel->GetSize().X);
  EXPECT_LE(panel->GetOffset().X + panel->GetSize().X, w.GetSize().X);
  // The label's tip helper (null for none; a removed one is marked dead until the next update).
  auto tipOf = [preview]() -> wz::gui::CToolTipHelperWidget* {
    for (const wz::gui::CWidgetPtrT& child : preview->GetWidgets()) {
      auto* helper = dynamic_cast<wz::gui::CToolTipHelperWidget*>(child.get());
      if (helper && !(helper->GetFlags() & wz::gui::CBaseWidget::FlagDead)) return helper;
    }
    return nullptr;
  };
  const struct {
    const char* palette;
    q5::CFixedTableWidget* table;
  } palettes[] = {
      {"brick templates", w.GetBrickTemplatesList()},
      {"pictures", w.GetImageTable()},
      {"special objects", w.GetSpecialObjectTable()},
  };
  const std::wstring ellipsis = wz::gui::CLabelWidget::kEllipsis;
  std::size_t longest = 0;
  float smallestShipped = 1.0f;
  int cut = 0;
  for (const auto& p : palettes) {
    int named = 0;
    for (int row = 0; row < p.table->GetSizeInCells().Y; ++row)
      for (int column = 0; column < p.table->GetSizeInCells().X; ++column) {
        const wz::gui::CWidget* cell = p.table->GetCell(row, column);
        if (!cell || cell->GetWidgets().empty()) continue;
        const std::wstring name = p.table->GetHintOfCell(row, column);
        p.table->SetSelectedCell(row, column, true);
        const std::wstring& text = preview->GetText();
        const std::string shown = p.palette + std::string(": ") + wz::misc::WideToUtf8(name) + " as " +
                                  wz::misc::WideToUtf8(text);
        ++named;
        EXPECT_FALSE(text.empty()) << shown;
        EXPECT_LE(preview->GetPreferredSize().X * preview->GetFontScale(), preview->GetSize().X) << shown;
        EXPECT_GE(preview->GetFontScale(), Window::kSmallestNameScale) << shown;
        if (name != longName) {
          longest = std::max(longest, name.size());
          smallestShipped = std::min(smallestShipped, preview->GetFontScale());
          EXPECT_EQ(text, name) << shown << ": whole";
          EXPECT_EQ(tipOf(), nullptr) << shown << ": no tip";
          continue;
        }
        ++cut;
        ASSERT_GT(text.size(), ellipsis.size()) << shown;
        EXPECT_EQ(text.substr(text.size() - ellipsis.size()), ellipsis) << shown;
        const std::wstring start = text.substr(0, text.size() - ellipsis.size());
        EXPECT_EQ(longName.compare(0, start.size(), start), 0) << shown << ": the name's start";
        EXPECT_GE(start.size(), 20u) << shown << ": as much of it as fits";
        EXPECT_FLOAT_EQ(preview->GetFontScale(), Window::kSmallestNameScale) << shown;
        // The whole name where the pointer rests on the label: a tip once the pointer stayed.
        wz::gui::CToolTipHelperWidget* tip = tipOf();
        ASSERT_NE(tip, nullptr) << shown;
        EXPECT_EQ(tip->GetText(), L" " + longName + L" ");
        const wz::misc::Vector<int> over(preview->GetAbsPos(false) + preview->GetSize() / 2.0f);
        w.OnMouseMove(over, 0, false);
        w.OnMouseMove(over, 0, true);
        g_TipTicks += wz::gui::CToolTipHelperWidget::kDelay + 1;
        w.Update();
        ASSERT_NE(w.GetToolTipLabel(), nullptr) << "the window has a tip label";
        EXPECT_EQ(w.GetToolTipLabel()->GetFlags() & wz::gui::CBaseWidget::FlagHidden, 0u) << "the tip shows";
        EXPECT_NE(w.GetToolTipLabel()->GetText().find(longName), std::wstring::npos);
      }
    EXPECT_GT(named, 0) << p.palette;
  }
  EXPECT_EQ(cut, 1) << "the long template is listed once";
  EXPECT_GE(longest, 25u) << "the long picture names are among the shipped ones";
  EXPECT_LT(smallestShipped, 1.0f) << "a shipped name is drawn smaller, whole";
  // A short name after the long one: whole, and its tip is gone.
  w.GetBrickTemplatesList()->SetSelectedCell(0, 0, true);
  EXPECT_EQ(preview->GetText(), w.GetBrickTemplatesList()->GetHintOfCell(0, 0));
  EXPECT_EQ(tipOf(), nullptr);
  wz::gui::CToolTipHelperWidget::SetTickSource(nullptr);
  host.main = nullptr;
}

TEST_F(MainWindowEvents, ToolButtonsFiltersAndTheIconsBoxReachTheWindow) {
  MakeWindow();
  Window& w = *window;
  w.OnChildAction(L"pressed", w.GetToolButton(Window::ToolCreateObject));
  EXPECT_EQ(w.GetCurrentTool(), Window::ToolCreateObject);
  EXPECT_EQ(w.GetToolButton(Window::ToolCreateObject)->GetButtonStateInt(), 3);
  EXPECT_EQ(w.GetToolButton(Window::ToolSelectControl)->GetButtonStateInt(), 0);
  w.SelectTool(Window::ToolNone);
  EXPECT_EQ(w.GetCurrentTool(), Window::ToolCreateObject) << "no tool keeps the index";
  EXPECT_EQ(w.GetToolButton(Window::ToolCreateObject)->GetButtonStateInt(), 0);
  w.OnChildAction(L"pressed", w.GetToolButton(Window::ToolSelectControl));
  EXPECT_EQ(w.GetCurrentTool(), Window::ToolSelectControl);
  EXPECT_EQ(w.GetToolButton(Window::ToolSelectControl)->GetButtonStateInt(), 3);
  // The triangle line of the shape filter leaves only triangles in the brick palette.
  auto* shape = dynamic_cast<wz::gui::CComboBoxWidget*>(w.GetWidget(L"filter_shape", true));
  ASSERT_NE(shape, nullptr);
  shape->GetList()->SelectLine(2, true);
  const q5::CFixedTableWidget& bricks = *w.GetBrickTemplatesList();
  int listed = 0;
  for (int row = 0; row < bricks.GetSizeInCells().Y; ++row)
    for (int column = 0; column < bricks.GetSizeInCells().X; ++column) {
      const std::wstring& id = bricks.GetHintOfCell(row, column);
      if (id.empty()) continue;
      ++listed;
      EXPECT_EQ(q5::GetBrickTemplateRegistry().FindBrickTemplate(id)->GetShape(), q5::CBrickTemplate::ShapeTriangle) << id;
    }
  EXPECT_GT(listed, 0);
  auto* icons = dynamic_cast<wz::gui::CCheckboxWidget*>(w.GetWidget(L"brick_icons", true));
  ASSERT_NE(icons, nullptr);
  for (bool on : {true, false}) {
    icons->Check(on, true);
    EXPECT_EQ(q5::le::CBrickControl::IsShowIcons(), on);
  }
}

TEST_F(MainWindowEvents, ANewControlGoesToTheTopOfTheCurrentLayerAndTheBricksAreCounted) {
  Layer first = MakeLayer(L"first");
  first.bricks = {MakeBrick(L"b1", 1)};
  ObjectGroup group = MakeGroup(L"g", 2);
  group.bricks = {MakeBrick(L"gb", 3)};
  first.groups = {group};
  Show({first, MakeLayer(L"second")});
  Window& w = *window;
  w.Update();
  EXPECT_EQ(w.GetBrickAmountLabel()->GetText(), L"2");
  // No layer node selected: the first layer, even with a control of the second selected.
  q5::le::CControl* made = w.CreateControlAt(MakeImage(L"new1", 0), Vec(40, 50));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetPosition(), Vec(40, 50));
  EXPECT_EQ(LayerRows(), L"first [new1 b1 g [gb]] second");
  EXPECT_EQ(w.GetLayers().GetLayers()[0]->GetControls().front().get(), made);
  // The second layer's node selected: there.
  CNode* second = w.GetLayers().GetLayers()[1]->GetTreeNode();
  second->RaiseFlag(CNode::FlagSelected);
  EXPECT_EQ(Window::FindCurrentLayerNode(w.GetObjectTree(), w.GetLayers()), second);
  ASSERT_NE(w.CreateControlAt(MakeBrick(L"new2", 0), Vec(60, 70)), nullptr);
  ASSERT_NE(w.CreateControlAt(MakeLight(L"new3", 0), Vec(80, 90)), nullptr);
  EXPECT_EQ(LayerRows(), L"first [new1 b1 g [gb]] second [new3 new2]");
  w.Update();
  EXPECT_EQ(w.GetBrickAmountLabel()->GetText(), L"3");
  // Without a level nothing is made.
  PickLevel(-1);
  EXPECT_EQ(w.GetLevel(), nullptr);
  EXPECT_EQ(w.CreateControlAt(MakeImage(L"none", 0), Vec(1, 1)), nullptr);
}

}  // namespace
