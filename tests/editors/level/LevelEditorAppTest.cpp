// The level editor in the real application offscreen, on a copy of the game folder: the shipped
// script "scripts/level_editor.lua" makes q5.le.CLevelEditorMainWindow() the main window; the
// test picks "Demo game" and its first level, moves a brick node onto the level's second layer
// through the object tree and presses "save". The archive read back holds the brick there, and a
// second application shows it there. With the shipped flags (not editable) "save" opens
// "dialog_cannot_save_campaign", which its "ok" closes, and the archive stays as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "editors/level/LayerList.h"
#include "editors/level/LevelEditorMainWindow.h"
#include "framework/base/TextConv.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "script/Lua.h"
#include "tests/support/LevelEditorAppRig.h"
#include "tests/support/LuaValue.h"

namespace {

using q5::le::CLevelEditorMainWindow;
using CNode = wz::gui::CTreeWidget::CNode;

class LevelEditorApp : public ::testing::Test, public wz::test::LevelEditorAppRig {
 protected:
  // The copied "Demo game" archive, its first level given a second, empty layer "second" and,
  // with `editable`, the campaign made editable.
  std::filesystem::path PrepareDemoGame(bool editable) {
    return LevelEditorAppRig::PrepareDemoGame(editable, [](q5::le::CCampaign& campaign) {
      q5::le::Layer second;
      second.id = L"second";
      campaign.GetLevel(0)->GetContent().layers.push_back(second);
    });
  }

  CNode* LayerNode(const std::wstring& id) const {
    for (const q5::le::CLayerPtrT& layer : editor->GetLayers())
      if (layer->GetId() == id) return layer->GetTreeNode();
    return nullptr;
  }
  // The first brick node of the layer "main" moved to the front of the layer "second", as a drop
  // there does; its id.
  std::wstring MoveFirstBrickToSecondLayer() {
    CNode* main = LayerNode(L"main");
    CNode* second = LayerNode(L"second");
    EXPECT_TRUE(main && second);
    if (!main || !second) return {};
    CNode* brick = main->GetFirstChild();
    while (brick && brick->GetUserType() != q5::le::NodeBrick) brick = brick->GetNextSibling();
    EXPECT_NE(brick, nullptr);
    if (!brick) return {};
    const std::wstring id = brick->GetText();
    EXPECT_TRUE(editor->GetObjectTree()->MoveNode(brick, second, nullptr));
    Frame();
    return id;
  }
  void PressSave() { PressButton(L"save"); }
};

TEST_F(LevelEditorApp, ABrickMovedToTheSecondLayerIsSavedAndOpensThereAgain) {
  const std::filesystem::path archive = PrepareDemoGame(true);
  ASSERT_FALSE(archive.empty());
  Start();
  OpenDemoGame();
  ASSERT_EQ(editor->GetLayers().GetLayers().size(), 2u);
  const std::wstring brick = MoveFirstBrickToSecondLayer();
  ASSERT_FALSE(brick.empty());
  ASSERT_NE(editor->GetLayers().GetLayers()[1]->FindControlById(brick), nullptr) << "the layers follow the tree";
  PressSave();
  EXPECT_EQ(editor->GetChildWindow(), nullptr) << "no message";

  // The archive read back: the brick in the second layer, gone from the first.
  q5::le::CCampaign saved;
  ASSERT_TRUE(saved.Load(archive.wstring(), true));
  const std::vector<q5::le::Layer>& layers = saved.GetLevel(0)->GetContent().layers;
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[1].id, L"second");
  ASSERT_EQ(layers[1].bricks.size(), 1u);
  EXPECT_EQ(layers[1].bricks[0].Id, brick);
  for (const q5::le::Brick& b : layers[0].bricks) EXPECT_NE(b.Id, brick);

  // A second application opens it there.
  Stop();
  Start();
  OpenDemoGame();
  CNode* second = LayerNode(L"second");
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->GetFirstChild(), nullptr);
  EXPECT_EQ(second->GetFirstChild()->GetText(), brick);
  EXPECT_EQ(second->GetFirstChild()->GetUserType(), q5::le::NodeBrick);
}

TEST_F(LevelEditorApp, TheShippedCampaignIsNotSavedAndTheMessageSaysSo) {
  const std::filesystem::path archive = PrepareDemoGame(false);
  ASSERT_FALSE(archive.empty());
  const std::string before = wz::test::FileBytes(work.Path() / archive);
  Start();
  OpenDemoGame();
  ASSERT_FALSE(MoveFirstBrickToSecondLayer().empty());
  // The windows the message script is given, noted before it acts.
  ASSERT_TRUE(app->GetMainLua()->Run(
      "shown = '' local close = le_message_action "
      "function le_message_action(window, action, sender) shown = shown .. window.GetId().c_str() .. ';' "
      "close(window, action, sender) end"));
  QueueClick(L"dialog_cannot_save_campaign", L"ok");
  PressSave();
  // The message ran modally and its "ok" ended it.
  EXPECT_NE(wz::test::LuaValue(*app->GetMainLua(), "shown").find("dialog_cannot_save_campaign;"), std::string::npos);
  EXPECT_EQ(editor->GetChildWindow(), nullptr);
  Stop();
  EXPECT_EQ(wz::test::FileBytes(work.Path() / archive), before);
}

}  // namespace
