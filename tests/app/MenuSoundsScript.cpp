// The sounds of the shipped menus in the real application offscreen, on a copy of the game
// folder, with the fake sound module beside the program: the menu's click and window-opening
// sounds are replaced by fake-format files of rates of their own, so that the samples the
// module decodes, and the channels started on them, tell which of the two played.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/base/TextConv.h"
#include "framework/gui/BaseWindow.h"
#include "script/Lua.h"
#include "tests/sound/FakeSoundModule.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr std::uint32_t kClickRate = 11025;
constexpr std::uint32_t kOpenRate = 16000;

// A tenth of a second in the fake module's format at that rate.
std::string FakeSound(std::uint32_t rate) {
  std::string bytes = "FAKE";
  const std::uint64_t length = rate * 4 / 10;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((rate >> (8 * i)) & 0xFF);
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((length >> (8 * i)) & 0xFF);
  return bytes;
}

// The state of the module the application loaded: the same file, so the same module.
wz::test::FakeState* FakeModule() {
  const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  void* module = dlopen((folder + "/libwzsound.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto state = module ? reinterpret_cast<wz::test::FakeStateFn>(dlsym(module, wz::test::kFakeStateName)) : nullptr;
  return state ? state() : nullptr;
}

// How often channels on the samples of that rate were started.
int Starts(std::uint32_t rate) {
  wz::test::FakeState* state = FakeModule();
  if (!state) return -1;
  int starts = 0;
  for (const auto& [handle, channel] : state->channels) {
    auto sample = state->samples.find(channel.sample);
    if (channel.sample != 0 && sample != state->samples.end() && sample->second.rate == rate) starts += channel.starts;
  }
  return starts;
}

class MenuSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    work.CopyGameData(WZ_GAME_DATA);
    work.WriteSettings();
    std::ofstream(work.Path() / "sounds/demo_menu_click.wav", std::ios::binary | std::ios::trunc)
        << FakeSound(kClickRate);
    std::ofstream(work.Path() / "sounds/demo_menu_open.wav", std::ios::binary | std::ios::trunc)
        << FakeSound(kOpenRate);
  }

  void TearDown() override {
    if (!app) return;
    app->SetMainWindow(nullptr);
    Frame();
    app->PerformShutdown();
    app.reset();
  }

  void Frame() {
    app->WaitForFrame();
    app->UpdateFrame();
    app->RenderFrame();
  }

  std::string TopId() {
    wz::gui::CBaseWindow* top = app->GetTopWindow();
    return top ? wz::misc::WideToAnsi(top->GetId()) : "<none>";
  }

  wz::test::GameAppFolder work;
  wz::core::CStandaloneApplication host{false, true};
  std::unique_ptr<q5::CQ5App> app;
};

TEST_F(MenuSounds, ScreensOpenWithTheirSoundAndButtonsClick) {
  ASSERT_NE(FakeModule(), nullptr);
  app = wz::test::MakeGameApp(host);
  ASSERT_TRUE(app->Init());
  app->Load();
  ASSERT_EQ(app->GetLoadState(), wz::core::CApplication::LoadLoaded);
  app->RunMainScript();
  Frame();
  ASSERT_EQ(TopId(), "menu_main");
  const int opened = Starts(kOpenRate);
  EXPECT_GE(opened, 1) << "the main menu opened without its sound";
  EXPECT_EQ(Starts(kClickRate), 0);

  ASSERT_TRUE(app->GetMainLua()->Run(
      "__cast(wz.core.g_Application.GetTopWindow().get().GetWidget('options', true).get(), "
      "wz.gui.CButtonWidget).OnButtonPressed()"));
  Frame();
  EXPECT_EQ(TopId(), "menu_options");
  EXPECT_EQ(Starts(kClickRate), 1) << "the button did not click";
  EXPECT_EQ(Starts(kOpenRate), opened + 1) << "the options screen opened without its sound";
}

}  // namespace
