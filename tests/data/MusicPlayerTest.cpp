// The music player on the audio manager over the fake sound module, with a hand-set clock:
// the tracks of a group, the pick and its history, starting with a slide, sliding out near the
// end and starting the next track, playing one file without slide, the level-end duck and groups
// without tracks.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Random.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/sound/AudioManager.h"
#include "game/data/MusicPlayer.h"
#include "tests/core/TempFolder.h"
#include "tests/sound/FakeSoundModule.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

constexpr std::uint32_t kRate = 1000;  // 4,000 bytes a second: 4 bytes a millisecond

// The working folder holds "music" with the tracks; the constants hold the "music" element; the
// audio manager runs on the fake module, published through a resource manager.
class MusicRig : public wz::core::IApplicationServices {
 public:
  MusicRig() : m_Time([this] { return m_Clock; }) {
    EXPECT_TRUE(m_Settings.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Constants><music group_name=\"music\" level_end_volume=\"30\">"
        "<start start_volume=\"10\" end_volume=\"80\" time=\"1000\"/>"
        "<stop start_volume=\"70\" end_volume=\"0\" time=\"2000\"/>"
        "<setting id=\"one\"><folder folder_name=\"one\"/></setting>"
        "<setting id=\"pair\"><folder folder_name=\"pair\"/></setting>"
        "<setting id=\"mixed\"><file folder_name=\"pair\" file_name=\"b*\"/><folder folder_name=\"mixed\"/>"
        "<file folder_name=\"mixed\" file_name=\"*.wav\"/><file folder_name=\"one\" file_name=\"x*\"/></setting>"
        "<setting id=\"empty\"><folder folder_name=\"missing\"/></setting>"
        "</music></Constants>"));
    wz::core::SetApplicationServices(this);
    char buffer[4096];
    EXPECT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    EXPECT_EQ(chdir(m_Folder.Path().c_str()), 0);
    Track("music/one/solo.ogg", 10000);
    Track("music/pair/a.ogg", 10000);
    Track("music/pair/b.ogg", 10000);
    Track("music/mixed/z.ogg", 10000);
    Track("music/mixed/m.mp3", 10000);
    Track("music/mixed/c.ogg", 10000);
    std::filesystem::create_directories("music/mixed/folder.ogg");
    Track("music/mixed/w.wav", 10000);
    Track("music/menu.ogg", 10000);
    Track("music/other.ogg", 10000);
    m_Module = dlopen(WZ_FAKE_SOUND_MODULE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_Module, nullptr);
    if (m_Module) {
      fake = reinterpret_cast<wz::test::FakeStateFn>(dlsym(m_Module, wz::test::kFakeStateName))();
      *fake = wz::test::FakeState();
    }
    audio = std::make_unique<wz::sound::CAudioManager>(m_Time.AttachTimer(L"AudioManager", nullptr),
                                                       WZ_FAKE_SOUND_MODULE);
    resources = std::make_unique<wz::core::CResourceManager>(nullptr, audio.get());
  }
  ~MusicRig() {
    resources.reset();
    audio.reset();
    wz::core::SetApplicationServices(nullptr);
    if (m_Module) dlclose(m_Module);
    EXPECT_EQ(chdir(m_OldFolder.c_str()), 0);
  }
  MusicRig(const MusicRig&) = delete;
  MusicRig& operator=(const MusicRig&) = delete;

  wz::core::CSettings& GetSettings() override { return m_Settings; }
  wz::core::CTimeManager& GetTimeManager() override { return m_Time; }

  // One frame: the clock moves on, the timers and the audio manager update, then the player.
  void Frame(CMusicPlayer& player, double ms = 20.0) {
    m_Clock += ms;
    m_Time.Update();
    audio->Update();
    player.Update();
  }
  void Advance(double ms) {
    m_Clock += ms;
    m_Time.Update();
    audio->Update();
  }
  // The fake channel streaming the track (not freed), or null.
  wz::test::FakeChannel* Channel(const std::string& file) {
    for (auto& [handle, channel] : fake->channels)
      if (!channel.freed && channel.file == file) return &channel;
    return nullptr;
  }
  // Puts the track's play position `ms` before its end.
  void NearEnd(const std::string& file, double ms) {
    wz::test::FakeChannel* channel = Channel(file);
    ASSERT_NE(channel, nullptr) << file;
    channel->positionBytes = channel->lengthBytes - static_cast<std::uint64_t>(ms * 4.0);
  }
  // The track ends by itself.
  void End(const std::string& file) {
    wz::test::FakeChannel* channel = Channel(file);
    ASSERT_NE(channel, nullptr) << file;
    channel->active = 0;
  }

  wz::test::FakeState* fake = nullptr;
  std::unique_ptr<wz::sound::CAudioManager> audio;
  std::unique_ptr<wz::core::CResourceManager> resources;

 private:
  static void Track(const std::string& path, int ms) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::uint64_t length = static_cast<std::uint64_t>(ms) * 4;
    unsigned char bytes[16] = {'F', 'A', 'K', 'E'};
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(kRate >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(length >> (8 * i));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
  }

  wz::test::TempFolder m_Folder;
  std::string m_OldFolder;
  double m_Clock = 0.0;
  wz::core::CSettings m_Settings;
  wz::core::CTimeManager m_Time;
  void* m_Module = nullptr;
};

using Tracks = std::vector<std::wstring>;

TEST(MusicPlayerTracks, AGroupListsItsFoldersAndFilesInOrder) {
  MusicRig rig;
  CMusicPlayer player;
  struct Case {
    const wchar_t* group;
    Tracks tracks;
  };
  const Case cases[] = {
      {L"one", {L"music\\one\\solo.ogg"}},
      {L"pair", {L"music\\pair\\a.ogg", L"music\\pair\\b.ogg"}},
      // Each folder's Ogg files by name, then its MP3 files; a file child takes its first match.
      {L"mixed",
       {L"music\\pair\\b.ogg", L"music\\mixed\\c.ogg", L"music\\mixed\\z.ogg", L"music\\mixed\\m.mp3",
        L"music\\mixed\\w.wav"}},
      {L"empty", {}},
      {L"nope", {}},
      {L"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(player.ListCandidates(c.group), c.tracks) << c.group;
}

TEST(MusicPlayerTracks, TheTrackPlayedTwiceInARowIsLeftOutOfTwoOrMore) {
  MusicRig rig;
  CMusicPlayer player;
  player.AddToHistory(L"music\\pair\\a.ogg");
  player.AddToHistory(L"music\\pair\\a.ogg");
  EXPECT_EQ(player.ListCandidates(L"pair"), Tracks{L"music\\pair\\b.ogg"});
  for (int i = 0; i < 20; ++i) EXPECT_EQ(player.PickTrack(L"pair"), L"music\\pair\\b.ogg");
  // One track alone stays.
  player.AddToHistory(L"music\\one\\solo.ogg");
  player.AddToHistory(L"music\\one\\solo.ogg");
  EXPECT_EQ(player.PickTrack(L"one"), L"music\\one\\solo.ogg");
  // Not twice in a row: nothing is left out.
  player.AddToHistory(L"music\\pair\\b.ogg");
  EXPECT_EQ(player.ListCandidates(L"pair").size(), 2u);
  EXPECT_EQ(player.PickTrack(L"empty"), L"");
}

TEST(MusicPlayerTracks, ThePickSpreadsOverTheCandidates) {
  MusicRig rig;
  CMusicPlayer player;
  wz::misc::SRand(56);
  std::map<std::wstring, int> picks;
  for (int i = 0; i < 600; ++i) ++picks[player.PickTrack(L"mixed")];
  ASSERT_EQ(picks.size(), 5u);
  for (const auto& [track, count] : picks) EXPECT_GT(count, 60) << track;
}

TEST(MusicPlayerTracks, TheHistoryKeepsTheLastThree) {
  MusicRig rig;
  CMusicPlayer player;
  const Tracks files = {L"music\\menu.ogg", L"music\\other.ogg", L"music\\one\\solo.ogg", L"music\\pair\\a.ogg",
                        L"music\\menu.ogg"};
  for (const std::wstring& file : files) {
    player.PlayWithoutSlide(file);
    EXPECT_LE(player.GetHistory().size(), 3u);
  }
  EXPECT_EQ(Tracks(player.GetHistory().begin(), player.GetHistory().end()),
            (Tracks{L"music\\one\\solo.ogg", L"music\\pair\\a.ogg", L"music\\menu.ogg"}));
}

TEST(MusicPlayerPlay, AOneFileGroupStartsWithASlideAndRepeats) {
  MusicRig rig;
  CMusicPlayer player;
  player.Play(L"one");
  const unsigned first = player.GetHandle();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(player.GetCurrentGroup(), L"one");
  EXPECT_EQ(rig.audio->GetRepeatCount(first), 1);
  EXPECT_NEAR(rig.audio->GetVolume(first), 10.0f, 0.01f);
  rig.Frame(player, 500);
  EXPECT_NEAR(rig.audio->GetVolume(first), 45.0f, 0.5f);
  rig.Frame(player, 600);
  EXPECT_NEAR(rig.audio->GetVolume(first), 80.0f, 0.01f);
  // Play again while it plays: the same track only slides again.
  player.Play(L"one");
  EXPECT_EQ(player.GetHandle(), first);
  EXPECT_EQ(rig.Channel("music/one/solo.ogg")->starts, 1);

  for (int round = 0; round < 3; ++round) {
    const unsigned before = player.GetHandle();
    rig.End("music/one/solo.ogg");
    // The audio manager finds the end in one frame and forgets the sound in the next.
    rig.Frame(player);
    EXPECT_EQ(player.GetHandle(), before);
    rig.Frame(player);
    EXPECT_FALSE(rig.audio->IsPlaying(before));
    ASSERT_NE(player.GetHandle(), 0u);
    EXPECT_NE(player.GetHandle(), before);
    EXPECT_TRUE(rig.audio->IsPlaying(player.GetHandle()));
  }
  EXPECT_EQ(Tracks(player.GetHistory().begin(), player.GetHistory().end()), Tracks(3, L"music\\one\\solo.ogg"));
}

TEST(MusicPlayerPlay, NearTheEndTheTrackSlidesOutAndTheLastPickFollows) {
  MusicRig rig;
  CMusicPlayer player;
  wz::misc::SRand(7);
  player.Play(L"pair");
  const unsigned first = player.GetHandle();
  ASSERT_NE(first, 0u);
  const std::wstring playing = player.GetHistory().back();
  const std::string file = playing == L"music\\pair\\a.ogg" ? "music/pair/a.ogg" : "music/pair/b.ogg";
  rig.Frame(player, 1000);
  // Far from the end nothing happens.
  rig.Frame(player);
  EXPECT_TRUE(player.GetPendingTrack().empty());
  EXPECT_NEAR(rig.audio->GetVolume(first), 80.0f, 0.01f);

  rig.NearEnd(file, 2000);
  int fades = 0;
  std::wstring lastPick;
  // The track reaches its end 2,000 ms later, whatever the fades did.
  for (int frame = 0; frame < 100 && rig.audio->IsPlaying(first); ++frame) {
    const float before = rig.audio->GetVolume(first);
    if (frame == 20) rig.End(file);
    rig.Frame(player, 100);
    if (!rig.audio->IsPlaying(first)) break;
    lastPick = player.GetPendingTrack();
    if (lastPick != playing) {
      // Another track was picked: the fade starts again from "start_volume" of "stop".
      ++fades;
      EXPECT_NEAR(rig.audio->GetVolume(first), 70.0f, 0.01f) << frame;
    } else if (fades > 0) {
      EXPECT_LE(rig.audio->GetVolume(first), before) << frame;
    }
  }
  EXPECT_GT(fades, 0);
  ASSERT_FALSE(rig.audio->IsPlaying(first));
  // The frame that found the old sound stopped started the track picked last.
  const unsigned next = player.GetHandle();
  ASSERT_NE(next, 0u);
  EXPECT_NE(next, first);
  EXPECT_EQ(player.GetHistory().back(), lastPick);
  EXPECT_NEAR(rig.audio->GetVolume(next), 10.0f, 0.01f);
}

TEST(MusicPlayerPlay, AFilePlaysAtOnceAndRepeatsWithoutSlide) {
  MusicRig rig;
  CMusicPlayer player;
  player.Play(L"one");
  const unsigned group = player.GetHandle();
  player.PlayWithoutSlide(L"music\\menu.ogg");
  const unsigned menu = player.GetHandle();
  ASSERT_NE(menu, 0u);
  rig.Advance(1);
  EXPECT_FALSE(rig.audio->IsPlaying(group));
  EXPECT_EQ(player.GetCurrentGroup(), L"");
  EXPECT_EQ(rig.audio->GetRepeatCount(menu), -1);
  EXPECT_NEAR(rig.audio->GetVolume(menu), 80.0f, 0.01f);
  // The same file again changes nothing.
  player.PlayWithoutSlide(L"music\\menu.ogg");
  EXPECT_EQ(player.GetHandle(), menu);
  EXPECT_EQ(rig.Channel("music/menu.ogg")->starts, 1);
  // Near its end and past it, frame after frame, it keeps playing at its volume.
  rig.NearEnd("music/menu.ogg", 100);
  for (int frame = 0; frame < 150; ++frame) rig.Frame(player, 20);
  EXPECT_TRUE(rig.audio->IsPlaying(menu));
  EXPECT_NEAR(rig.audio->GetVolume(menu), 80.0f, 0.01f);
  rig.End("music/menu.ogg");
  rig.Frame(player);
  EXPECT_TRUE(rig.audio->IsPlaying(menu));
  EXPECT_EQ(rig.Channel("music/menu.ogg")->starts, 2);
  // Another file changes at once.
  player.PlayWithoutSlide(L"music\\other.ogg");
  rig.Advance(1);
  EXPECT_FALSE(rig.audio->IsPlaying(menu));
  EXPECT_TRUE(rig.audio->IsPlaying(player.GetHandle()));
  EXPECT_EQ(rig.audio->GetRepeatCount(player.GetHandle()), -1);
  // Stopping keeps the history; nothing plays until asked.
  player.StopWithoutSlide();
  EXPECT_EQ(player.GetHandle(), 0u);
  EXPECT_EQ(player.GetHistory().back(), L"music\\other.ogg");
  player.StopWithoutSlide();
  EXPECT_EQ(player.GetHandle(), 0u);
}

TEST(MusicPlayerPlay, LevelEndDucksAndComesBackAtFullVolume) {
  MusicRig rig;
  CMusicPlayer player;
  EXPECT_FALSE(player.LevelEnd(500));
  player.Play(L"one");
  rig.Frame(player, 1100);
  const unsigned handle = player.GetHandle();
  EXPECT_TRUE(player.LevelEnd(500));
  EXPECT_NEAR(rig.audio->GetVolume(handle), 30.0f, 0.01f);
  rig.Frame(player, 400);
  EXPECT_NEAR(rig.audio->GetVolume(handle), 30.0f, 0.01f);
  rig.Frame(player, 200);
  EXPECT_NEAR(rig.audio->GetVolume(handle), 100.0f, 0.01f);
}

TEST(MusicPlayerPlay, AGroupWithoutTracksStopsAndTheCurrentGroupComesBack) {
  MusicRig rig;
  CMusicPlayer player;
  player.Play(L"one");
  const unsigned first = player.GetHandle();
  player.Play(L"empty");
  EXPECT_EQ(player.GetHandle(), 0u);
  rig.Advance(1);
  EXPECT_FALSE(rig.audio->IsPlaying(first));
  EXPECT_EQ(player.GetCurrentGroup(), L"one");
  rig.Frame(player);
  EXPECT_NE(player.GetHandle(), 0u);
  EXPECT_TRUE(rig.audio->IsPlaying(player.GetHandle()));
  EXPECT_EQ(player.GetHistory().back(), L"music\\one\\solo.ogg");
  // A track that cannot be loaded: nothing starts, the group and history stay.
  std::filesystem::remove("music/pair/a.ogg");
  std::filesystem::remove("music/pair/b.ogg");
  std::FILE* broken = std::fopen("music/pair/a.ogg", "wb");
  ASSERT_NE(broken, nullptr);
  std::fputs("not a sound", broken);
  std::fclose(broken);
  player.Play(L"pair");
  EXPECT_EQ(player.GetHandle(), 0u);
  EXPECT_EQ(player.GetCurrentGroup(), L"one");
  rig.Frame(player);
  EXPECT_TRUE(rig.audio->IsPlaying(player.GetHandle()));
}

TEST(MusicPlayerPlay, WithoutAnAudioManagerNothingPlays) {
  CMusicPlayer player;
  player.Play(L"one");
  player.Update();
  player.PlayWithoutSlide(L"music\\menu.ogg");
  EXPECT_FALSE(player.LevelEnd(10));
  player.FadeOut();
  player.StopWithoutSlide();
  EXPECT_EQ(player.GetHandle(), 0u);
  EXPECT_TRUE(player.GetHistory().empty());
}

}  // namespace
}  // namespace q5::test
