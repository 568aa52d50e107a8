#pragma once
// The level editor in the real game application offscreen, as its tests share it: a copy of the
// game folder (GameAppFolder) whose windows open without their scaling effect, so input queued
// before a window opens finds its widgets where they stay; the campaign registry empty before and
// after; the "Demo game" archive prepared before the program starts; the program started as the
// entry point runs it with the shipped script "scripts/level_editor.lua", which makes the editor
// its main window; and "Demo game" with one of its levels opened as picking its lines does.
// Header-only, for gtest tests that link the game's application. A fixture derives from it beside
// ::testing::Test. One application at a time.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "editors/level/LevelEditorMainWindow.h"
#include "framework/gui/ButtonWidget.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "script/Lua.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/TestPaths.h"

namespace wz::test {

inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LevelEditorAppRig {
 public:
  static constexpr wchar_t kDemoGame[] = L"Demo game";

  LevelEditorAppRig() {
    work.CopyGameData(WZ_GAME_DATA);
    work.WriteSettings();
    const std::filesystem::path templates = work.Path() / "properties" / "guitemplates.xml";
    std::string text = FileBytes(templates);
    const std::string effect = " show_effect=\"show_window_effect\"";
    for (std::size_t at = text.find(effect); at != std::string::npos; at = text.find(effect))
      text.erase(at, effect.size());
    std::ofstream(templates, std::ios::binary) << text;
    q5::le::CCampaigns::Instance().Clear();
  }
  virtual ~LevelEditorAppRig() {
    Stop();
    q5::le::CCampaigns::Instance().Clear();
  }
  LevelEditorAppRig(const LevelEditorAppRig&) = delete;
  LevelEditorAppRig& operator=(const LevelEditorAppRig&) = delete;

  // The copied "Demo game" archive, made editable with `editable` and given `change`, saved back;
  // its path relative to the game folder (empty, and a test failure, without the archive). Called
  // before Start: the program reads the archives when it loads.
  std::filesystem::path PrepareDemoGame(bool editable = true,
                                        const std::function<void(q5::le::CCampaign&)>& change = {}) {
    for (const auto& entry : std::filesystem::directory_iterator(work.Path() / "properties" / "campaigns")) {
      if (entry.path().extension() != ".zcp") continue;
      const std::filesystem::path relative = std::filesystem::relative(entry.path(), work.Path());
      q5::le::CCampaign campaign;
      if (!campaign.Load(relative.wstring(), true) || campaign.GetId() != kDemoGame) continue;
      if (editable) campaign.AddFlags(q5::le::CCampaign::FlagEditable);
      if (change) change(campaign);
      EXPECT_TRUE(campaign.Save(true));
      return relative;
    }
    ADD_FAILURE() << "no \"Demo game\" archive";
    return {};
  }

  // The program as the entry point runs it, then the editor's script.
  void Start() {
    q5::le::CCampaigns::Instance().Clear();
    app = MakeGameApp(host);
    ASSERT_TRUE(app->Init());
    app->Load();
    ASSERT_EQ(app->GetLoadState(), wz::core::CApplication::LoadLoaded);
    ASSERT_TRUE(app->GetMainLua()->Run("dofile('scripts/level_editor.lua')"));
    Frame();
    editor = dynamic_cast<q5::le::CLevelEditorMainWindow*>(app->GetMainWindow());
    ASSERT_NE(editor, nullptr);
  }
  // Closes the program: the editor goes with its window holder and stores what it shows.
  void Stop() {
    if (!app) return;
    editor = nullptr;
    app->SetMainWindow(nullptr);
    Frame();
    app->PerformShutdown();
    app.reset();
    q5::le::CCampaigns::Instance().Clear();
  }
  void Frame() {
    app->WaitForFrame();
    app->UpdateFrame();
    app->RenderFrame();
  }

  // The lines of "Demo game" and of its level `level` picked as clicks pick them.
  void OpenDemoGame(int level = 0) {
    ASSERT_NE(editor, nullptr);
    wz::gui::CComboBoxWidget* campaigns = editor->GetCampaignList();
    ASSERT_NE(campaigns, nullptr);
    const unsigned line = campaigns->FindLine(kDemoGame);
    ASSERT_LT(line, campaigns->EnumLines());
    campaigns->GetList()->SelectLine(static_cast<int>(line), true);
    ASSERT_NE(editor->GetCampaign(), nullptr);
    editor->GetLevelList()->SelectLine(level, true);
    ASSERT_NE(editor->GetLevel(), nullptr);
    Frame();
  }
  // The editor's button `id` pressed as a click presses it.
  void PressButton(const std::wstring& id) {
    ASSERT_NE(editor, nullptr);
    auto* button = dynamic_cast<wz::gui::CButtonWidget*>(editor->GetWidget(id, true));
    ASSERT_NE(button, nullptr) << std::string(id.begin(), id.end());
    button->OnButtonPressed();
    Frame();
  }
  // The campaign "Demo game" the registry holds (the one the program read), or null.
  static q5::le::CCampaign* DemoGame() {
    q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
    for (unsigned i = 0; i < campaigns.EnumCampaigns(); ++i)
      if (campaigns.GetCampaign(i)->GetId() == kDemoGame) return campaigns.GetCampaign(i);
    return nullptr;
  }

  GameAppFolder work;
  wz::core::CStandaloneApplication host{false, true};
  std::unique_ptr<q5::CQ5App> app;
  q5::le::CLevelEditorMainWindow* editor = nullptr;
};

}  // namespace wz::test
