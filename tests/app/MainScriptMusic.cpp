// The game's main script at start-up, in the real application offscreen on a copy of the shipped
// "scripts/main.lua": it starts the menu's music through the table q5, and the sound module (the
// fake one, beside this program under the real module's name) plays the group's track.

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "game/data/MusicPlayer.h"
#include "tests/sound/FakeSoundModule.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/TestPaths.h"

namespace {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A second of sound in the fake module's format: "FAKE", the rate and the length, little-endian.
std::string FakeTrack() {
  std::string bytes = "FAKE";
  const std::uint32_t rate = 44100;
  const std::uint64_t length = rate * 4;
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

// The streams of files whose path ends with the text that play.
int PlayingStreams(const std::string& ending) {
  int count = 0;
  if (wz::test::FakeState* state = FakeModule()) {
    for (const auto& [handle, channel] : state->channels) {
      const std::string& file = channel.file;
      if (channel.active == 1 && !channel.freed && file.size() >= ending.size() &&
          file.compare(file.size() - ending.size(), ending.size(), ending) == 0)
        ++count;
    }
  }
  return count;
}

TEST(MainScriptMusic, StartUpPlaysTheMenuGroupThroughTheGameTable) {
  wz::test::GameAppFolder work;
  const std::filesystem::path data = WZ_GAME_DATA;
  std::filesystem::create_directories(work.Path() / "scripts");
  for (const char* script : {"main.lua", "menus.lua"})
    std::filesystem::copy_file(data / "scripts" / script, work.Path() / "scripts" / script);
  // The shipped group holds this track; the fake module plays the fake one in its place.
  ASSERT_TRUE(std::filesystem::exists(data / "music" / "menu" / "theme.ogg"));
  WriteBytes(work.Path() / "music" / "menu" / "theme.ogg", FakeTrack());
  work.WriteSettings();
  {
    wz::core::CStandaloneApplication host{false, true};
    auto app = wz::test::MakeGameApp(host);
    ASSERT_TRUE(app->Init());
    ASSERT_NE(FakeModule(), nullptr);
    EXPECT_EQ(PlayingStreams("music/menu/theme.ogg"), 0);
    app->RunMainScript();
    EXPECT_EQ(PlayingStreams("music/menu/theme.ogg"), 1);
    ASSERT_FALSE(q5::CMusicPlayer::Instance().GetHistory().empty());
    EXPECT_EQ(q5::CMusicPlayer::Instance().GetHistory().back(), L"music/menu/theme.ogg");
    // Run again (Ctrl+Alt+R), the script leaves the playing track alone.
    app->RunMainScript();
    EXPECT_EQ(PlayingStreams("music/menu/theme.ogg"), 1);
    app->PerformShutdown();
    EXPECT_EQ(PlayingStreams("music/menu/theme.ogg"), 0);
  }
}


// The game's own start-up finds every picture group the shipped data declare, wherever the demo
// keeps them: a group missing here is a level, ball or board drawn without its pictures.
TEST(GameStartUp, LoadsEveryShippedPictureGroup) {
  wz::test::GameAppFolder work;
  const std::filesystem::path data = WZ_GAME_DATA;
  std::filesystem::copy(data / "properties", work.Path() / "properties", std::filesystem::copy_options::recursive);
  work.WriteSettings();
  // Every group id of every shipped resource file.
  std::vector<std::string> groups;
  const std::regex groupId("<group id=\"([^\"]+)\"");
  for (const auto& entry : std::filesystem::directory_iterator(data / "properties")) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 13 || name.compare(name.size() - 13, 13, "resources.xml") != 0) continue;
    const std::string text = wz::test::ReadAll(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), groupId), end; it != end; ++it) groups.push_back((*it)[1]);
  }
  ASSERT_GT(groups.size(), 3u);
  {
    wz::core::CStandaloneApplication host{false, true};
    auto app = wz::test::MakeGameApp(host);
    ASSERT_TRUE(app->Init());
    for (const std::string& group : groups)
      EXPECT_NE(app->GetSettings().GetChildByAttributeRef(L"group", L"id", wz::misc::AnsiToWide(group), true), nullptr)
          << group;
    app->PerformShutdown();
  }
}

}  // namespace
