// What the level editor writes, its readers take in: in the real application offscreen, on an
// editable copy of "Demo game" given a new empty level, the placing tool puts one of every cell of
// the brick-template, picture and special-object palettes (all settings) and a light into the
// level, and the effect dialog gives one brick of its own each decoration it offers. After "save"
// the level's entry reads back whole and is written again byte for byte; a new application shows
// the level with nothing to tell and every object; and the game builds and runs it with every
// object and decoration.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editors/level/dialogs/EffectEdit.h"
#include "editors/level/objects/BrickControl.h"
#include "editors/level/window/ViewWidget.h"
#include "framework/base/TextConv.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "game/data/Player.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "game/ui/FixedTableWidget.h"
#include "platform/window/Window.h"
#include "tests/data/CampaignSupport.h"
#include "tests/support/LevelEditorAppRig.h"

namespace {

using q5::le::CLevelEditorMainWindow;
using Ids = std::set<std::wstring>;
using Vec = wz::misc::Vector<float>;

class LevelEditorRoundTripApp : public ::testing::Test, public wz::test::LevelEditorAppRig {
 protected:
  void TearDown() override {
    onPass = nullptr;
    Stop();
    wz::window::TakeRecordedMessageBoxes();
  }

  // The next place of a grid over the editing view, as a point of the editor's window.
  wz::misc::Vector<int> NextPlace() {
    const Vec corner = editor->GetView()->GetOffset();
    const Vec size = editor->GetView()->GetSize();
    const int columns = std::max(1, static_cast<int>(size.X - 60.0f) / 70);
    const Vec level(40.0f + static_cast<float>(m_Placed % columns) * 70.0f,
                    40.0f + static_cast<float>(m_Placed / columns) * 45.0f);
    ++m_Placed;
    const Vec scroll = editor->GetViewOffset();
    return wz::misc::Vector<int>(static_cast<int>(corner.X + level.X + std::trunc(scroll.X)),
                                 static_cast<int>(corner.Y + level.Y + std::trunc(scroll.Y)));
  }
  // Places the palette's cell with the placing tool; its hint.
  std::wstring Place(q5::CFixedTableWidget& table, int row, int column) {
    table.SetSelectedCell(row, column, true);
    EXPECT_TRUE(editor->OnMouseDown(NextPlace(), wz::gui::CBaseWidget::LeftButton, 0, false));
    return table.GetHintOfCell(row, column);
  }
  // Places one of every cell of the palette (its hint each).
  Ids PlaceEveryCell(q5::CFixedTableWidget* table) {
    Ids placed;
    EXPECT_NE(table, nullptr);
    if (!table) return placed;
    for (int row = 0; table->GetCell(row, 0); ++row)
      for (int column = 0; column < table->GetSizeInCells().X; ++column) {
        const wz::gui::CWidget* cell = table->GetCell(row, column);
        if (cell && !cell->GetWidgets().empty()) placed.insert(Place(*table, row, column));
      }
    return placed;
  }
  // The effect dialog over the brick's effects, run as the editor runs it: `step` acts in it once.
  int RunEffectDialog(q5::le::CDialogEffectEditBase::EffectListT& effects,
                      const std::function<void(q5::le::CDialogEffectEdit&)>& step) {
    const q5::le::CDialogEffectEditPtrT dialog(new q5::le::CDialogEffectEdit({&effects}));
    bool done = false;
    onPass = [&] {
      if (done || editor->GetChildWindow() != dialog.get()) return;
      done = true;
      step(*dialog);
    };
    const int result = wz::gui::LoadCenteredWindow(dialog, L"dialog_effect_edit", editor);
    onPass = nullptr;
    EXPECT_TRUE(done);
    return result;
  }
  static void Press(q5::le::CDialogEffectEdit& dialog, const wchar_t* id) {
    wz::gui::CWidget* button = dialog.GetWidget(id, true);
    ASSERT_NE(button, nullptr) << wz::misc::WideToAnsi(id);
    dialog.OnChildAction(L"pressed", button);
  }

  int m_Placed = 0;
};

TEST_F(LevelEditorRoundTripApp, EveryShippedTemplateEffectAndObjectPlacedReadsBackWholeAndPlays) {
  int index = -1;
  const std::filesystem::path archive = PrepareDemoGame(true, [&index](q5::le::CCampaign& campaign) {
    q5::le::CLevelData& level = campaign.AddLevel();
    level.SetId(L"round trip");
    level.GetContent().layers.emplace_back();
    level.GetContent().layers.back().id = L"main";
    index = static_cast<int>(campaign.EnumLevels()) - 1;
  });
  ASSERT_FALSE(archive.empty());
  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  Start();
  OpenDemoGame(index);
  ASSERT_EQ(editor->GetLevel()->GetId(), L"round trip");

  // Every palette cell placed, and a light.
  editor->SelectTool(CLevelEditorMainWindow::ToolCreateObject);
  const Ids templates = PlaceEveryCell(editor->GetBrickTemplatesList());
  const Ids pictures = PlaceEveryCell(editor->GetImageTable());
  const Ids specials = PlaceEveryCell(editor->GetSpecialObjectTable());
  editor->OnChildAction(L"pressed", editor->GetCreateLightButton());
  ASSERT_TRUE(editor->OnMouseDown(NextPlace(), wz::gui::CBaseWidget::LeftButton, 0, false));
  // The palette offers every template of every setting.
  Ids registered;
  for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings())
    for (const auto& entry : setting.templates) registered.insert(entry.first);
  EXPECT_EQ(templates, registered);
  EXPECT_NE(templates.count(L"demo_gem"), 0u);
  EXPECT_FALSE(pictures.empty());
  EXPECT_FALSE(specials.empty());

  // Each decoration the effect dialog offers on a brick of its own.
  q5::le::CDialogEffectEditBase::EffectListT none;
  unsigned offers = 0;
  RunEffectDialog(none, [&](q5::le::CDialogEffectEdit& dialog) {
    offers = dialog.GetFreeEffectList()->EnumLines();
    Press(dialog, L"cancel");
  });
  ASSERT_GT(offers, 0u);
  Ids decorations;
  for (unsigned line = 0; line < offers; ++line) {
    Place(*editor->GetBrickTemplatesList(), 0, 0);
    auto* brick = dynamic_cast<q5::le::CBrickControl*>(editor->GetLayers().GetLayers().front()->GetControls().front().get());
    ASSERT_NE(brick, nullptr);
    std::wstring id;
    EXPECT_EQ(RunEffectDialog(brick->GetData().effects,
                              [&](q5::le::CDialogEffectEdit& dialog) {
                                wz::gui::CListWidget& list = *dialog.GetFreeEffectList();
                                ASSERT_EQ(list.EnumLines(), offers);
                                list.SelectLine(static_cast<int>(line), true);
                                id = list.GetLine(line);
                                Press(dialog, L"add_effect_to_brick_button");
                                Press(dialog, L"ok");
                              }),
              1);
    ASSERT_FALSE(id.empty());
    decorations.insert(id);
    bool added = false;
    for (const q5::CBaseEffectDataPtrT& effect : brick->GetData().effects) added = added || effect->GetId() == id;
    EXPECT_TRUE(added) << wz::misc::WideToAnsi(id);
  }
  EXPECT_EQ(decorations.size(), offers);
  PressButton(L"save");
  EXPECT_EQ(editor->GetChildWindow(), nullptr) << "no message";

  // The level's entry reads back whole and is written again byte for byte.
  std::wstring entry;
  {
    q5::le::CCampaign saved;
    ASSERT_TRUE(saved.Load(archive.wstring(), false));
    ASSERT_NE(saved.GetLevel(index), nullptr);
    entry = saved.GetLevel(index)->GetFile();
  }
  const std::string bytes = q5::test::ReadArchive((work.Path() / archive).string())[entry];
  ASSERT_FALSE(bytes.empty());
  q5::le::CLevelContent content;
  ASSERT_EQ(q5::le::ReadLevelDocument(bytes.data(), bytes.size(), content, true), L"");
  EXPECT_EQ(content.SaveDocument(), bytes);
  std::size_t bricks = 0;
  Ids savedTemplates, savedPictures, savedSpecials, savedDecorations;
  for (const q5::le::Layer& layer : content.layers) {
    bricks += layer.bricks.size();
    for (const q5::le::Brick& brick : layer.bricks) {
      if (brick.Template) savedTemplates.insert(brick.Template->GetId());
      for (const q5::CBaseEffectDataPtrT& effect : brick.effects) savedDecorations.insert(effect->GetId());
    }
    for (const q5::le::Image& image : layer.images) savedPictures.insert(image.imageId);
    for (const q5::le::CSpecialObject& special : layer.specialObjects) savedSpecials.insert(special.templateId);
    EXPECT_EQ(layer.lights.size(), 1u);
  }
  EXPECT_EQ(savedTemplates, templates);
  EXPECT_EQ(savedPictures, pictures);
  EXPECT_EQ(savedSpecials, specials);
  for (const std::wstring& id : decorations) EXPECT_NE(savedDecorations.count(id), 0u) << wz::misc::WideToAnsi(id);

  // A new application shows the level, whole, with nothing to tell.
  const std::size_t controls = editor->GetLayers().GetLayers().front()->GetControls().size();
  Stop();
  wz::window::TakeRecordedMessageBoxes();
  Start();
  OpenDemoGame(index);
  for (const wz::window::RecordedMessageBox& box : wz::window::TakeRecordedMessageBoxes())
    ADD_FAILURE() << wz::misc::WideToUtf8(box.text);
  ASSERT_NE(editor->GetLevel(), nullptr);
  EXPECT_FALSE(editor->GetLevel()->IsDamaged());
  ASSERT_EQ(editor->GetLayers().GetLayers().size(), 1u);
  EXPECT_EQ(editor->GetLayers().GetLayers().front()->GetControls().size(), controls);

  // The game builds the saved level with every object and decoration, and runs it.
  q5::le::CLevelData record;
  ASSERT_TRUE(record.LoadContent(bytes.data(), bytes.size()));
  q5::CPlayer player;
  q5::CLevel game(player, false);
  game.SetRect(0.0f, 0.0f, 800.0f, 600.0f);
  q5::CLevelObjectMakers makers(game);
  game.Init(record, makers);
  ASSERT_EQ(game.GetBricks().size(), bricks);
  std::size_t decorated = 0;
  for (const q5::CBrickPtrT& brick : game.GetBricks()) decorated += brick->GetEffects().empty() ? 0 : 1;
  std::size_t recordDecorated = 0;
  for (const q5::le::Brick& brick : content.layers.front().bricks) recordDecorated += brick.effects.empty() ? 0 : 1;
  EXPECT_GE(decorated, recordDecorated);
  EXPECT_EQ(game.GetSpecialObjects().size(), content.layers.front().specialObjects.size());
  EXPECT_EQ(game.GetImages().size(), pictures.size());
  EXPECT_EQ(game.GetLights().size(), 1u);
  for (int frame = 0; frame < 10; ++frame) game.UpdateAll();
}

}  // namespace
