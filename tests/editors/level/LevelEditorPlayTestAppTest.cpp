// The level editor as a player reaches it, in the real application offscreen on a copy of the game
// folder: the main menu's "Level editor" opens it, a layer is added to the editable "Demo game",
// F6 runs the level in the game window (over the hidden editor) and the game's Escape brings the
// editor back; the editor's Escape brings the main menu back, and the archive holds the layer. A
// SIGTERM while the game window runs ends both modal loops through the one shutdown path, and the
// editor, closed with the program, still writes the archive.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/level/window/MainWindow.h"
#include "framework/base/TextConv.h"
#include "game/data/Campaign.h"
#include "game/screens/GameWindow.h"
#include "tests/support/LevelEditorAppRig.h"

namespace {

constexpr int kEscape = 27;
constexpr int kF6 = 117;

// Each pass of the loop's pace, the test may act: inside the game window's modal loop too.
class PlayTestTick : public q5::ITick {
 public:
  void Start() override {}
  void Wait() override {
    if (onWait) onWait();
  }
  void RequestStop() override {}
  void Join() override {}
  std::function<void()> onWait;
};

class LevelEditorPlayTestApp : public ::testing::Test, public wz::test::LevelEditorAppRig {
 protected:
  void TearDown() override {
    if (tick) tick->onWait = nullptr;
    Stop();
  }

  // The program as the entry point runs it, with the main script (the main menu).
  void StartGame() {
    q5::le::CCampaigns::Instance().Clear();
    auto owned = std::make_unique<PlayTestTick>();
    tick = owned.get();
    app = wz::test::MakeGameApp(host, std::move(owned));
    ASSERT_TRUE(app->Init());
    app->Load();
    ASSERT_EQ(app->GetLoadState(), wz::core::CApplication::LoadLoaded);
    app->RunMainScript();
    Frame();
    ASSERT_EQ(TopId(), L"menu_main");
  }
  std::wstring TopId() {
    wz::gui::CBaseWindow* top = app->GetTopWindow();
    return top ? top->GetId() : L"<none>";
  }
  // The main menu's button, pressed as a click presses it.
  void PressMenu(const std::string& id) {
    ASSERT_TRUE(app->GetMainLua()->Run("__cast(wz.core.g_Application.GetTopWindow().get().GetWidget('" + id +
                                       "', true).get(), wz.gui.CButtonWidget).OnButtonPressed()"));
    Frame();
  }
  // The level of "Demo game" read back from its archive: its layer ids.
  std::wstring StoredLayers(const std::filesystem::path& archive, int level) {
    q5::le::CCampaign saved;
    if (!saved.Load(archive.wstring(), true) || !saved.GetLevel(level)) return L"<unreadable>";
    std::wstring ids;
    for (const q5::le::Layer& layer : saved.GetLevel(level)->GetContent().layers)
      ids += (ids.empty() ? L"" : L",") + layer.id;
    return ids;
  }
  // In the game's loop: the game window seen (campaign, level, lives), then `end` done to it.
  void InTheGame(std::function<void(q5::CGameWindow&)> end) {
    tick->onWait = [this, end] {
      if (!app->IsInNestedLoop()) return;
      auto* game = dynamic_cast<q5::CGameWindow*>(app->GetTopWindow());
      if (!game || seenGame) return;
      seenGame = true;
      seen = wz::misc::WideToAnsi(game->GetCampaignId()) + " level " + std::to_string(game->GetLevelIndex()) +
             " lives " + std::to_string(game->GetPlayer().GetLives()) +
             (editor->GetFlags() & wz::gui::CBaseWidget::FlagHidden ? " editor hidden" : " editor shown");
      end(*game);
    };
  }

  PlayTestTick* tick = nullptr;
  bool seenGame = false;
  std::string seen;
};

TEST_F(LevelEditorPlayTestApp, TheMainMenuOpensTheEditorWhosePlayTestAndEscapeComeBack) {
  const std::filesystem::path archive = PrepareDemoGame(true);
  ASSERT_FALSE(archive.empty());
  const std::wstring before = StoredLayers(archive, 1);
  StartGame();
  PressMenu("level_editor");
  editor = dynamic_cast<q5::le::CLevelEditorMainWindow*>(app->GetMainWindow());
  ASSERT_NE(editor, nullptr) << "the editor is the screen";
  OpenDemoGame(1);
  PressButton(L"add_layer");
  const std::wstring added = editor->GetLayers().GetLayers().front()->GetId();

  InTheGame([](q5::CGameWindow& game) { game.OnKeyDown(kEscape, 0, 0, false); });
  EXPECT_TRUE(editor->OnKeyDown(kF6, 0, 0, false));
  EXPECT_TRUE(seenGame);
  EXPECT_EQ(seen, "Demo game level 1 lives 3 editor hidden");
  EXPECT_EQ(app->GetTopWindow(), editor) << "the game's Escape brings the editor back";
  EXPECT_EQ(editor->GetFlags() & wz::gui::CBaseWidget::FlagHidden, 0u);
  EXPECT_FALSE(app->IsShutdownRequested());
  Frame();

  // The editor's Escape: the main menu again, and the editor, leaving, wrote the archive.
  EXPECT_FALSE(editor->OnKeyDown(kEscape, 0, 0, false));
  editor = nullptr;
  Frame();
  EXPECT_EQ(TopId(), L"menu_main");
  EXPECT_EQ(StoredLayers(archive, 1), added + L"," + before);
}

TEST_F(LevelEditorPlayTestApp, ASigtermDuringThePlayTestEndsBothLoopsAndTheEditorStillSaves) {
  const std::filesystem::path archive = PrepareDemoGame(true);
  ASSERT_FALSE(archive.empty());
  const std::wstring before = StoredLayers(archive, 0);
  StartGame();
  PressMenu("level_editor");
  editor = dynamic_cast<q5::le::CLevelEditorMainWindow*>(app->GetMainWindow());
  ASSERT_NE(editor, nullptr);
  OpenDemoGame(0);
  PressButton(L"add_layer");
  const std::wstring added = editor->GetLayers().GetLayers().front()->GetId();

  int passes = 0;
  InTheGame([](q5::CGameWindow&) { std::raise(SIGTERM); });
  // A guard: a loop that does not end is left, and the test fails.
  const auto inGame = tick->onWait;
  tick->onWait = [&] {
    if (app->IsInNestedLoop() && ++passes > 500) {
      ADD_FAILURE() << "the game's loop did not end";
      app->LeaveLoop();
      return;
    }
    inGame();
  };
  EXPECT_TRUE(editor->OnKeyDown(kF6, 0, 0, false));
  EXPECT_TRUE(seenGame);
  EXPECT_EQ(seen, "Demo game level 0 lives 3 editor hidden");
  EXPECT_FALSE(app->IsInNestedLoop());
  EXPECT_TRUE(app->IsShutdownRequested());
  EXPECT_FALSE(app->IsShutDown()) << "the shutdown waits for the outer loop";
  EXPECT_EQ(app->GetMainWindow(), editor);
  EXPECT_EQ(editor->GetFlags() & wz::gui::CBaseWidget::FlagHidden, 0u);
  // The outer loop's next pass ends the program: the editor goes and writes the archive.
  tick->onWait = nullptr;
  editor = nullptr;
  Frame();
  EXPECT_TRUE(app->IsShutDown());
  EXPECT_EQ(StoredLayers(archive, 0), added + L"," + before);
}

// The way a long session went: a play test of the shipped campaign (not editable: its refusal is
// answered), the game's Escape, the editor's Escape to the main menu, the editor again, a copy of
// a shipped level into a new campaign, 35 lights placed in it, then SIGTERM. The editor closing
// with the program stores the copy with its lights into the new campaign's archive, and nothing
// reads a freed record on the way (the sanitizers watch).
TEST_F(LevelEditorPlayTestApp, AfterAPlayTestTheMenuAndACopyOfAShippedLevelASigtermKeepsTheLights) {
  StartGame();
  std::vector<std::wstring> answered;
  tick->onWait = [&] {
    if (!app->IsInNestedLoop()) return;
    wz::gui::CBaseWindow* top = app->GetTopWindow();
    if (auto* game = dynamic_cast<q5::CGameWindow*>(top)) {
      game->OnKeyDown(kEscape, 0, 0, false);
      return;
    }
    auto* window = dynamic_cast<wz::gui::CWindow*>(top);
    if (!window || window == editor) return;
    answered.push_back(window->GetId());
    if (wz::gui::CWidget* ok = window->GetWidget(L"ok", true)) window->OnChildAction(L"pressed", ok);
  };
  PressMenu("level_editor");
  editor = dynamic_cast<q5::le::CLevelEditorMainWindow*>(app->GetMainWindow());
  ASSERT_NE(editor, nullptr);
  OpenDemoGame(0);
  EXPECT_TRUE(editor->OnKeyDown(kF6, 0, 0, false));
  // The shipped level was only looked at: nothing to store, nothing to tell.
  EXPECT_TRUE(answered.empty());
  EXPECT_FALSE(editor->OnKeyDown(kEscape, 0, 0, false));
  editor = nullptr;
  Frame();
  ASSERT_EQ(TopId(), L"menu_main");

  PressMenu("level_editor");
  editor = dynamic_cast<q5::le::CLevelEditorMainWindow*>(app->GetMainWindow());
  ASSERT_NE(editor, nullptr);
  OpenDemoGame(0);
  answered.clear();
  PressButton(L"copy_level");
  EXPECT_EQ(answered, (std::vector<std::wstring>{L"dialog_new_campaign", L"dialog_level_copy"}));
  q5::le::CCampaign* made = editor->GetCampaign();
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made->GetId(), kDemoGame);
  ASSERT_EQ(editor->GetLevel(), made->GetLevel(1));
  const std::wstring path = made->GetFilePath();
  for (int i = 0; i < 35; ++i)
    ASSERT_NE(editor->CreateLight(wz::misc::Vector<float>(100.0f + 15.0f * i, 200.0f)), nullptr) << i;
  Frame();

  std::raise(SIGTERM);
  editor = nullptr;
  app->Run();
  EXPECT_TRUE(app->IsShutDown());
  tick->onWait = nullptr;
  tick = nullptr;
  app.reset();
  q5::le::CCampaigns::Instance().Clear();

  q5::le::CCampaign saved;
  ASSERT_TRUE(saved.Load(path, true));
  ASSERT_EQ(saved.EnumLevels(), 2u);
  std::size_t lights = 0;
  for (const q5::le::Layer& layer : saved.GetLevel(1)->GetContent().layers) lights += layer.lights.size();
  EXPECT_EQ(lights, 35u);
}

}  // namespace
