// The level editor in the real application offscreen, on a copy of the game folder: the shipped
// script "scripts/level_editor.lua" makes q5.le.CLevelEditorMainWindow() the main window; the
// test picks "Demo game" and its first level, moves a brick node onto the level's second layer
// through the object tree and presses "save". The archive read back holds the brick there, and a
// second application shows it there. With the shipped flags (not editable) "save" opens
// "dialog_cannot_save_campaign", which its "ok" closes, and the archive stays as it was. Damaged
// files the editor writes are told in message boxes (recorded): the templates' file, kept aside by
// the first save, and a level entry of the campaign, carried over unchanged.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editors/level/objects/LayerList.h"
#include "editors/level/window/MainWindow.h"
#include "framework/base/TextConv.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/data/CampaignSupport.h"
#include "tests/support/LevelEditorAppRig.h"
#include "tests/support/LogCapture.h"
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

// A settings file that lost its last end tag: the editor says so when it opens, the first save
// keeps the file byte for byte under a numbered name and says where, then writes every template
// read; later saves keep no second copy and say nothing.
TEST_F(LevelEditorApp, ADamagedTemplatesFileIsToldAndKeptAsideByTheFirstSaveOnly) {
  ASSERT_FALSE(PrepareDemoGame(true).empty());
  const std::filesystem::path settings = work.Path() / "properties" / "settings.xml";
  const std::string whole = wz::test::FileBytes(settings);
  const std::string damaged = whole.substr(0, whole.rfind("</Q5Settings>"));
  ASSERT_LT(damaged.size(), whole.size());
  std::ofstream(settings, std::ios::binary | std::ios::trunc) << damaged;
  const std::filesystem::path kept = work.Path() / "properties" / "settings.xml.damaged-1";
  const std::wstring said = L"\"properties/settings.xml\" does not read whole. It ends before its elements close, as if cut short. ";
  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  Start();
  std::vector<wz::window::RecordedMessageBox> boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, wz::window::MessageBoxKind::Warning);
  EXPECT_EQ(boxes[0].title, L"Level editor");
  EXPECT_EQ(boxes[0].text, said + L"What could be read of it is shown. Before the first save writes over it, it is "
                                  L"kept aside under a numbered name.");
  EXPECT_EQ(wz::test::FileBytes(settings), damaged) << "reading leaves it";
  EXPECT_FALSE(std::filesystem::exists(kept));

  OpenDemoGame();
  PressSave();
  boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, said + L"It is kept as \"" +
                               wz::misc::Utf8ToWide(std::filesystem::absolute(kept).lexically_normal().string()) +
                               L"\" before being saved over with what could be read of it.");
  EXPECT_EQ(wz::test::FileBytes(kept), damaged);
  const std::string saved = wz::test::FileBytes(settings);
  const auto count = [](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("<brick_template "); at != std::string::npos;
         at = text.find("<brick_template ", at + 1))
      ++n;
    return n;
  };
  EXPECT_GT(count(damaged), 0u);
  EXPECT_EQ(count(saved), count(damaged));
  EXPECT_NE(saved.find("</Q5Settings>"), std::string::npos);

  // Saved again, and at the close: one copy, nothing more to tell.
  PressSave();
  Stop();
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
  EXPECT_FALSE(std::filesystem::exists(work.Path() / "properties" / "settings.xml.damaged-2"));
  EXPECT_EQ(wz::test::FileBytes(kept), damaged);
}

// A shared campaign archive whose entry states more than its cap is not listed, and the editor
// names it in a box when it opens, as it does any archive it cannot read.
TEST_F(LevelEditorApp, ACampaignWithAnEntryPastItsCapIsToldInABox) {
  ASSERT_FALSE(PrepareDemoGame(false).empty());
  const std::string level = q5::test::LevelDocument("b1");
  const std::string header =
      "<?xml version=\"1.0\"?>\n<campaign id=\"big\" guid=\"big\"><level id=\"b1\" file=\"1\"/></campaign>";
  q5::test::WriteBytes(
      (work.Path() / "properties" / "campaigns" / "big.zcp").string(),
      q5::test::ArchiveBytes({{L"1", level + std::string(q5::le::CCampaign::kMaxLevelSize + 1 - level.size(), ' ')},
                              {L"header", header}}));
  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  Start();
  const std::vector<wz::window::RecordedMessageBox> boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, wz::window::MessageBoxKind::Warning);
  EXPECT_EQ(boxes[0].title, L"Level editor");
  EXPECT_NE(boxes[0].text.find(L"big.zcp\" does not read whole. It has an entry \"1\" of 16777217 bytes, more than "
                               L"the 16777216 allowed. It is left as it is, and nothing is written over it."),
            std::wstring::npos)
      << wz::misc::WideToUtf8(boxes[0].text);
  Stop();
}

// SIGTERM while the editor is open and its closing save has a box to show (the damaged settings
// file kept aside): nobody may be there to close the box, so it is not shown but written to the
// log, and the shutdown goes on and writes every file: the templates, the copy, the archive.
TEST_F(LevelEditorApp, ASigtermShutdownShowsNoBoxAndWritesEveryFile) {
  const std::filesystem::path archive = PrepareDemoGame(true);
  ASSERT_FALSE(archive.empty());
  const std::filesystem::path settings = work.Path() / "properties" / "settings.xml";
  const std::string whole = wz::test::FileBytes(settings);
  const std::string damaged = whole.substr(0, whole.rfind("</Q5Settings>"));
  std::ofstream(settings, std::ios::binary | std::ios::trunc) << damaged;
  const std::filesystem::path kept = work.Path() / "properties" / "settings.xml.damaged-1";
  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  Start();
  std::vector<wz::window::RecordedMessageBox> boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].shown) << "before the signal a box is shown";
  OpenDemoGame();
  const std::wstring brick = MoveFirstBrickToSecondLayer();
  ASSERT_FALSE(brick.empty());

  wz::test::LogCapture log;
  std::raise(SIGTERM);
  editor = nullptr;
  app->Run();
  EXPECT_TRUE(app->IsShutDown());
  app.reset();
  q5::le::CCampaigns::Instance().Clear();
  boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].shown);
  EXPECT_NE(boxes[0].text.find(L"It is kept as"), std::wstring::npos) << wz::misc::WideToUtf8(boxes[0].text);
  EXPECT_TRUE(log.Contains(L"core", wz::core::LogWarning,
                           L"Message box not shown, the program is ending: Level editor: " + boxes[0].text));
  EXPECT_EQ(wz::test::FileBytes(kept), damaged);
  EXPECT_NE(wz::test::FileBytes(settings).find("</Q5Settings>"), std::string::npos);
  q5::le::CCampaign saved;
  ASSERT_TRUE(saved.Load(archive.wstring(), true));
  const std::vector<q5::le::Layer>& layers = saved.GetLevel(0)->GetContent().layers;
  ASSERT_EQ(layers.size(), 2u);
  ASSERT_EQ(layers[1].bricks.size(), 1u);
  EXPECT_EQ(layers[1].bricks[0].Id, brick);
}

// A level entry of the campaign that does not read whole: the editor names the campaign and the
// level in a box when it shows the campaign, once; the other levels are saved as usual, and the
// entry is carried over byte for byte.
TEST_F(LevelEditorApp, ADamagedLevelOfTheCampaignIsToldAndCarriedOverUnchanged) {
  std::wstring levelId;
  std::wstring entry;
  const std::filesystem::path archive = LevelEditorAppRig::PrepareDemoGame(true, [&](q5::le::CCampaign& campaign) {
    ASSERT_GE(campaign.EnumLevels(), 2u);
    q5::le::Layer second;
    second.id = L"second";
    campaign.GetLevel(0)->GetContent().layers.push_back(second);
    levelId = campaign.GetLevel(1)->GetId();
    entry = campaign.GetLevel(1)->GetFile();
  });
  ASSERT_FALSE(archive.empty());
  ASSERT_FALSE(entry.empty());
  // The second level's entry cut in the middle, the archive otherwise as it was.
  const std::string path = (work.Path() / archive).string();
  std::map<std::wstring, std::string> entries = q5::test::ReadArchive(path);
  std::string& level = entries[entry];
  const std::string damaged = level.substr(0, level.find('>', level.size() / 2) + 1);
  q5::test::ArchiveEntries rewritten;
  for (const std::wstring& name : q5::test::DirectoryOrder(path))
    rewritten.emplace_back(name, name == entry ? damaged : entries[name]);
  q5::test::WriteBytes(path, q5::test::ArchiveBytes(rewritten));

  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  Start();
  OpenDemoGame();
  std::vector<wz::window::RecordedMessageBox> boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, wz::window::MessageBoxKind::Warning);
  EXPECT_EQ(boxes[0].title, L"Level editor");
  EXPECT_EQ(boxes[0].text, L"Campaign \"Demo game\" (\"" + archive.wstring() + L"\"):\n\nThe level \"" + levelId +
                               L"\" (entry \"" + entry + L"\") cannot be read. It is shown empty, and it is kept "
                               L"unchanged in the archive: what is added to it is not saved.\n\nThe rest of the "
                               L"campaign is saved as usual.");

  // The rest is saved: a brick moved on the first level.
  const std::wstring brick = MoveFirstBrickToSecondLayer();
  ASSERT_FALSE(brick.empty());
  PressSave();
  EXPECT_EQ(editor->GetChildWindow(), nullptr) << "no message";
  // Shown again, after the other campaign: told once.
  wz::gui::CComboBoxWidget* campaigns = editor->GetCampaignList();
  const unsigned demo = campaigns->FindLine(kDemoGame);
  ASSERT_EQ(campaigns->EnumLines(), 2u);
  campaigns->GetList()->SelectLine(demo == 0 ? 1 : 0, true);
  ASSERT_NE(editor->GetCampaign(), DemoGame());
  campaigns->GetList()->SelectLine(static_cast<int>(demo), true);
  ASSERT_EQ(editor->GetCampaign(), DemoGame());
  Frame();
  Stop();
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
  entries = q5::test::ReadArchive(path);
  EXPECT_EQ(entries[entry], damaged);
  q5::le::CCampaign saved;
  ASSERT_TRUE(saved.Load(archive.wstring(), true));
  ASSERT_EQ(saved.GetLevel(0)->GetContent().layers.size(), 2u);
  ASSERT_EQ(saved.GetLevel(0)->GetContent().layers[1].bricks.size(), 1u);
  EXPECT_EQ(saved.GetLevel(0)->GetContent().layers[1].bricks[0].Id, brick);
  EXPECT_TRUE(saved.GetLevel(1)->IsDamaged());
}

}  // namespace
