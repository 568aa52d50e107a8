// The level's first stage starts the music group of its background's setting; a level without a
// background leaves the music as it is.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/data/Campaign.h"
#include "game/data/MusicPlayer.h"
#include "game/play/Level.h"
#include "tests/core/TempFolder.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

// Checks which track CMusicPlayer holds after a level's first frames, using fake sound files in a
// temporary folder that becomes the working directory. The fixture writes the tracks and the music
// settings first, then each test plays the menu track, so that both a change and the lack of one
// can be seen. The player is a singleton shared between tests, so TearDown has to stop it. The
// sound handle serves as the identity of a playback: the same handle means that the track was not
// restarted.
void AddMusicXml(wz::core::CSettingsGroup& target, const std::string& xml) {
  const std::string text = "<?xml version=\"1.0\"?>" + xml;
  ASSERT_TRUE(wz::core::ParseXmlBuffer(target, text.data(), text.size()));
}

// A two-second fake track (the fake sound module's file form).
void WriteFakeTrack(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  const std::uint32_t rate = 22050;
  const std::uint64_t length = 22050ull * 4 * 2;
  unsigned char bytes[16] = {'F', 'A', 'K', 'E'};
  // Both numbers are stored lowest byte first whatever the host's byte order: 22050 is 0x5622 and
  // becomes 22 56 00 00. The length follows in the same way in eight bytes, which fills the
  // 16-byte header exactly.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(rate >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(length >> (8 * i));
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes, 1, sizeof bytes, f);
  std::fclose(f);
}

class LevelMusicStart : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    // Tracks are asked for by relative paths such as music\menu.ogg, so the process has to stand
    // in the folder that holds them.
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    WriteFakeTrack(work.Path() / "music" / "forest" / "leaves.ogg");
    WriteFakeTrack(work.Path() / "music" / "menu.ogg");
    AddMusicXml(*wz::core::GetAppSettings().GetChildRef(L"Constants"),
                "<music group_name=\"music\"><start end_volume=\"60\"/>"
                "<setting id=\"forest\"><folder folder_name=\"forest\"/></setting></music>");
    animationTimer = rig.GetTimeManager().AttachTimer(L"level_object_animation_timer", nullptr);
    campaign.AddLevel();
    player.SetCampaign(&campaign);
  }
  void TearDown() override {
    music.StopWithoutSlide();
    animationTimer->Destroy();
    // The working directory belongs to the whole process; without this step later tests would run
    // inside this test's folder.
    ASSERT_EQ(chdir(m_OldFolder.c_str()), 0);
    ObjectScene::TearDown();
  }
  void Frame(CLevel& level) {
    rig.Advance(20.0);
    level.UpdateAll();
  }

  wz::test::TempFolder work;
  // Declared before the player, which is given its address, so the campaign is destroyed after the
  // player.
  le::CCampaign campaign;
  CPlayer player;
  wz::core::CTimer* animationTimer = nullptr;
  CMusicPlayer& music = CMusicPlayer::Instance();

 private:
  std::string m_OldFolder;
};

TEST_F(LevelMusicStart, TheFirstStagePlaysTheBackgroundsGroup) {
  CLevel level(player, false);
  wz::core::CSettings background;
  ASSERT_TRUE(background.LoadXmlString("<?xml version=\"1.0\"?>\n<background name=\"b\" setting=\"forest\"/>"));
  // The background is loaded straight from XML, and its setting attribute names the music setting
  // with the id "forest". That folder holds a single track, so the expected file is certain even
  // if the group picks at random.
  level.GetBackground().Load(background.GetFirstChildRef());
  music.PlayWithoutSlide(L"music\\menu.ogg");
  Frame(level);
  EXPECT_EQ(level.GetCurrentStage(), LevelStagePreCreation);
  EXPECT_EQ(music.GetCurrentGroup(), L"forest");
  EXPECT_EQ(music.GetHistory().back(), L"music\\forest\\leaves.ogg");
  ASSERT_NE(music.GetHandle(), 0u);
  EXPECT_TRUE(rig.audio->IsPlaying(music.GetHandle()));
  // Only the first stage starts it.
  const unsigned handle = music.GetHandle();
  // A second start would give the track a new handle.
  Frame(level);
  EXPECT_EQ(music.GetHandle(), handle);
}

TEST_F(LevelMusicStart, ALevelWithoutABackgroundKeepsTheMusicPlaying) {
  CLevel level(player, false);
  music.PlayWithoutSlide(L"music\\menu.ogg");
  const unsigned handle = music.GetHandle();
  ASSERT_NE(handle, 0u);
  // This frame runs the same first stage as in the other test; only the missing background
  // differs.
  Frame(level);
  EXPECT_EQ(level.GetCurrentStage(), LevelStagePreCreation);
  EXPECT_EQ(music.GetHandle(), handle);
  EXPECT_EQ(music.GetHistory().back(), L"music\\menu.ogg");
  EXPECT_TRUE(rig.audio->IsPlaying(handle));
}

}  // namespace
}  // namespace q5::test
