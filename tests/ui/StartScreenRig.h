#pragma once
// The start-up screens' tests: a renderer whose virtual screen is 1024 x 768, published through a
// toolkit host; textures by id (in a temporary folder that is the working folder while the test
// runs); the application clock of UiRig; a Lua host for the windows' hooks; a second temporary
// folder for branch files; a game application whose load state the test sets; and a recorder in
// place of the desktop's web opener.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/GuiHost.h"
#include "game/ui/GameApplication.h"
#include "game/ui/WebLink.h"
#include "tests/core/TempFolder.h"
#include "tests/gui/GuiLuaSupport.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/ui/UiRig.h"

namespace q5::test {

class ScreenGuiHost : public wz::gui::IGuiHost {
 public:
  void RunNestedLoop() override {}
  void LeaveLoop() override {}
  wz::gui::CBaseWindow* GetMainWindow() const override { return nullptr; }
  wz::graphics::CRenderer* GetRenderer() const override { return renderer; }
  wz::graphics::CRenderer* renderer = nullptr;
};

// The application as the load window sees it: the test sets the load state and counts the calls.
class FakeGameApplication : public q5::IGameApplication {
 public:
  FakeGameApplication() { q5::SetGameApplication(this); }
  ~FakeGameApplication() { q5::SetGameApplication(nullptr); }
  FakeGameApplication(const FakeGameApplication&) = delete;
  FakeGameApplication& operator=(const FakeGameApplication&) = delete;

  void RunMainScript() override { ++mainScriptRuns; }
  bool IsPlayTest() const override { return false; }
  std::wstring GetGameFolder() const override { return folder; }
  int GetMode() const override { return ModeGame; }
  int GetLoadState() const override { return loadState; }
  void StartLoadThread() override {
    ++loadThreadStarts;
    loadState = 1;
  }

  std::wstring folder;
  int loadState = 0;
  int loadThreadStarts = 0;
  int mainScriptRuns = 0;
};

class StartScreenTest : public wz::test::LuaHookTest {
 protected:
  StartScreenTest() : LuaHookTest(256, 128) {}
  void SetUp() override {
    LuaHookTest::SetUp();
    renderer->SetSourceResolution(1024, 768);
    guiHost.renderer = renderer.get();
    wz::gui::SetGuiHost(&guiHost);
    resources = std::make_unique<wz::test::GuiResources>(renderer.get());
    ASSERT_TRUE(resources->ok);
    q5::SetWebOpener([this](const std::string& address) {
      opened.push_back(address);
      return true;
    });
  }
  void TearDown() override {
    q5::SetWebOpener(nullptr);
    resources.reset();
    wz::gui::SetGuiHost(nullptr);
    LuaHookTest::TearDown();
  }
  // Writes a file below the branch folder.
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(branchFolder / name).parent_path());
    std::ofstream(branchFolder / name, std::ios::binary) << text;
  }
  std::wstring BranchFolder() const { return branchFolder.Path().wstring(); }

  UiRig rig;
  ScreenGuiHost guiHost;
  std::unique_ptr<wz::test::GuiResources> resources;
  wz::test::TempFolder branchFolder;
  std::vector<std::string> opened;
};

}  // namespace q5::test
