// The audio manager against the fake sound module: which channels it creates, what it sets on
// them and when, driven by a time manager on a hand-set clock.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/TimeManager.h"
#include "framework/sound/AudioManager.h"
#include "framework/sound/SoundLibrary.h"
#include "tests/core/TempFolder.h"
#include "tests/sound/FakeSoundModule.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::sound::CAudioManager;
using wz::test::FakeChannel;
using wz::test::FakeState;

// Writes a 16-byte header and no audio data: the four letters, then the rate in 4 bytes and the
// length in 8, both low byte first. A length of many megabytes therefore costs nothing on disk.
// The ASSERT leaves this helper alone, not the test that called it, so a failed open shows up
// there as a type that cannot be made.
void WriteFake(const std::string& path, std::uint32_t rate, std::uint64_t lengthBytes) {
  unsigned char bytes[16] = {'F', 'A', 'K', 'E'};
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(rate >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(lengthBytes >> (8 * i));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes, 1, sizeof bytes, f);
  std::fclose(f);
}

class AudioManagerTest : public ::testing::Test {
 protected:
  // The order matters: the fake's state is cleared before the manager is built, because building
  // it already calls into the module and the tests count those calls from zero. The timer must
  // exist before the manager that is handed it.
  void SetUp() override {
    // The test holds the module too, so its state outlives each manager.
    m_Module = dlopen(WZ_FAKE_SOUND_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_Module, nullptr);
    m_Fake = reinterpret_cast<wz::test::FakeStateFn>(dlsym(m_Module, wz::test::kFakeStateName))();
    *m_Fake = FakeState();
    // The clock reads m_Clock through the fixture on every call, so a test moves time by changing
    // that field and nothing depends on real time.
    m_Time = std::make_unique<wz::core::CTimeManager>([this] { return m_Clock; });
    m_Timer = m_Time->AttachTimer(L"AudioManager", nullptr);
    m_Audio = std::make_unique<CAudioManager>(m_Timer, WZ_FAKE_SOUND_MODULE);
    // The length is in bytes at 4 bytes per sample frame: 22050 * 4 is one second, so 176400 bytes
    // last 2 seconds, and GetLength must answer 2000.
    WriteFake(m_Folder / "two_seconds.fake", 22050, 22050 * 4 * 2);
  }
  // Takes things down in reverse: the manager goes before the time manager its timer was attached
  // to, and the module is closed last because m_Fake points into it.
  void TearDown() override {
    m_Audio.reset();
    m_Time.reset();
    if (m_Module) dlclose(m_Module);
  }

  std::wstring File(const std::string& name) { return m_Folder.Wide(name); }
  // Makes a type on the two-second file. A max of -1 sets no limit, 0 lets nothing start, and 1
  // gives the type a single stream that its sounds share; the other values give each play its own
  // channel.
  bool MakeType(const std::wstring& name, int max, const std::wstring& group = L"sfx") {
    return m_Audio->CreateSoundType(name, group, File("two_seconds.fake"), max);
  }
  // Moves the clock on and runs one frame: the time manager, then the audio manager.
  void Frame(double milliseconds) {
    // Time has to move before the manager updates; the other way round, fades and delays would be
    // worked out from the previous frame's time.
    m_Clock += milliseconds;
    m_Time->Update();
    m_Audio->Update();
  }
  // The channel the manager gave the sound (the last channel created, for memory types).
  FakeChannel& LastChannel() { return m_Fake->channels.rbegin()->second; }
  // Makes the channel report that it has played to its end.
  void EndChannel(FakeChannel& channel) { channel.active = 0; }

  wz::test::TempFolder m_Folder;
  void* m_Module = nullptr;
  // Lives inside the module, so it is valid only while m_Module is open.
  FakeState* m_Fake = nullptr;
  double m_Clock = 0.0;
  std::unique_ptr<wz::core::CTimeManager> m_Time;
  wz::core::CTimer* m_Timer = nullptr;
  std::unique_ptr<CAudioManager> m_Audio;
};

TEST_F(AudioManagerTest, StartsTheModuleAndStopsItOnDestruction) {
  EXPECT_TRUE(m_Audio->IsLibraryLoaded());
  EXPECT_EQ(m_Fake->initCalls, 1);
  EXPECT_EQ(m_Fake->initDevice, wz::audio::SoundDeviceDefault);
  EXPECT_EQ(m_Fake->initFrequency, 44100u);
  ASSERT_TRUE(MakeType(L"music", 1));
  ASSERT_TRUE(MakeType(L"click", 3));
  // One sound is still playing when the manager is destroyed, so the loop below covers a per-play
  // channel as well as those the types own.
  const unsigned a = m_Audio->Play(L"click");
  ASSERT_NE(a, 0u);
  m_Audio.reset();
  EXPECT_EQ(m_Fake->stopCalls, 1);
  EXPECT_EQ(m_Fake->freeCalls, 1);
  for (const auto& entry : m_Fake->channels) EXPECT_TRUE(entry.second.freed) << "channel " << entry.first;
}

TEST_F(AudioManagerTest, CreatesTypesFromFileOrMemory) {
  ASSERT_TRUE(MakeType(L"music", 1));
  // A copy, since the next MakeType changes which channel counts as the last.
  const FakeChannel music = LastChannel();
  EXPECT_FALSE(music.fromMemory);
  EXPECT_EQ(music.file, m_Folder / "two_seconds.fake");
  ASSERT_TRUE(MakeType(L"click", 4));
  EXPECT_TRUE(LastChannel().fromMemory);
  EXPECT_FALSE(MakeType(L"click", 4)) << "a second type of the same name";

  // A type played by one sound at a time lends its own stream; others open one per play.
  const std::size_t before = m_Fake->channels.size();
  const unsigned m = m_Audio->Play(L"music");
  EXPECT_EQ(m_Fake->channels.size(), before);
  m_Audio->Play(L"click");
  m_Audio->Play(L"click");
  EXPECT_EQ(m_Fake->channels.size(), before + 2);
  EXPECT_FLOAT_EQ(m_Audio->GetLength(m), 2000.0f);
  // The first channel made is the music type's stream. At 88200 bytes a second, 44100 bytes are
  // 0.5 s, hence the 500 below.
  m_Fake->channels.begin()->second.positionBytes = 22050 * 2;  // half a second
  EXPECT_FLOAT_EQ(m_Audio->GetPosition(m), 500.0f);
}

// A short sound is decoded once, when its type is made; every play gets a channel on that one
// sample, also when it repeats, and the sample goes with the type.
TEST_F(AudioManagerTest, PlaysOfAShortSoundShareOneDecodedSample) {
  ASSERT_TRUE(MakeType(L"hit", -1));
  ASSERT_EQ(m_Fake->decodes, 1);
  ASSERT_EQ(m_Fake->samples.size(), 1u);
  const std::uint32_t sample = m_Fake->samples.begin()->first;
  for (const auto& entry : m_Fake->channels)
    EXPECT_TRUE(entry.second.sample == sample || entry.second.freed) << "the probing stream is freed";

  std::vector<unsigned> handles;
  // The numbers after the name start with balance and volume and end with repeat count and speed.
  // A value of exactly -2 keeps the type's own setting, so here only the repeat count of 2 differs
  // from the type.
  for (int i = 0; i < 5; ++i) handles.push_back(m_Audio->Play(L"hit", -2, -2, -2, 2, -2));
  EXPECT_EQ(m_Fake->decodes, 1);
  EXPECT_EQ(m_Fake->samples[sample].channelsMade, 1 + 5) << "the type's own channel and one per play";
  // Channels with no starts are the type's own and the probing stream; ending those would say
  // nothing about the plays.
  for (auto& entry : m_Fake->channels)
    if (entry.second.starts > 0) {
      EXPECT_EQ(entry.second.sample, sample);
      EndChannel(entry.second);
    }
  Frame(20);  // each plays its second time on its own channel
  EXPECT_EQ(m_Fake->samples[sample].channelsMade, 1 + 5);
  EXPECT_FLOAT_EQ(m_Audio->GetLength(handles[0]), 2000.0f);
  // Stopping every sound and letting the update drop them leaves the type as the sample's one
  // holder, which is what the next check needs.
  m_Audio->StopAll(0);
  Frame(20);
  EXPECT_FALSE(m_Fake->samples[sample].freed) << "the type keeps it";
  EXPECT_NE(m_Audio->Play(L"hit"), 0u);
  EXPECT_EQ(m_Fake->decodes, 1);
  m_Audio.reset();
  EXPECT_TRUE(m_Fake->samples[sample].freed);
}

// Long sounds are not decoded whole: a type played one at a time streams from its file, others
// open a stream on the file's bytes per play.
TEST_F(AudioManagerTest, LongSoundsStayStreamed) {
  struct Case {
    int max;
    std::uint32_t seconds;
    bool decoded;
  };
  // With more than one play allowed, 30 s is decoded and 60 s is not. At 176400 bytes a second
  // that puts the limit between 5292000 and 10584000 bytes; these cases do not tell whether it is
  // measured in bytes or in time. With a max of 1 even 2 s stays a stream.
  const Case cases[] = {{1, 600, false}, {-1, 600, false}, {3, 60, false}, {3, 30, true}, {1, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("max " + std::to_string(c.max) + ", " + std::to_string(c.seconds) + " s");
    const std::string file = "long" + std::to_string(c.seconds) + ".fake";
    WriteFake(m_Folder / file, 44100, std::uint64_t(44100) * 4 * c.seconds);
    // The name carries both numbers because the types of earlier cases still exist and a repeated
    // name is refused.
    const std::wstring name = std::to_wstring(c.max) + L"/" + std::to_wstring(c.seconds);
    const int decodes = m_Fake->decodes;
    ASSERT_TRUE(m_Audio->CreateSoundType(name, L"music", File(file), c.max));
    EXPECT_EQ(m_Fake->decodes, decodes + (c.decoded ? 1 : 0));
    const unsigned h = m_Audio->Play(name);
    ASSERT_NE(h, 0u);
    // With a max of 1 this is the stream made with the type, otherwise the channel made by the
    // play just above.
    const FakeChannel& channel = LastChannel();
    EXPECT_EQ(channel.sample != 0, c.decoded);
    EXPECT_EQ(channel.fromMemory, c.max != 1);
    EXPECT_FLOAT_EQ(m_Audio->GetLength(h), 1000.0f * c.seconds);
    m_Audio->Stop(h, 0);
  }
}

TEST_F(AudioManagerTest, MaximumConcurrentPlays) {
  struct Case {
    int max;
    int starts;  // how many of five plays at once start
  };
  // The order of the cases matters to the search further down: type2 has to start its sounds
  // before the unlimited type does.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{-1, 5}}) {
    const std::wstring name = L"type" + std::to_wstring(c.max);
    ASSERT_TRUE(MakeType(name, c.max));
    int started = 0;
    // All five plays fall within one frame with no update between them, so the limit must be
    // counted at the moment of each play.
    for (int i = 0; i < 5; ++i) started += m_Audio->Play(name) != 0;
    EXPECT_EQ(started, c.starts) << "max " << c.max;
  }
  // After one of the two sounds of "type2" ends, a new one may start.
  ASSERT_EQ(m_Audio->Play(L"type2"), 0u);
  // Handles rise, so the first match is a sound of type2: type0 started nothing, type1 streams
  // from its file and fails the fromMemory test, and the five sounds of the unlimited type come
  // later. The break keeps the other sound of type2 playing.
  for (auto& entry : m_Fake->channels)
    if (entry.second.starts > 0 && entry.second.fromMemory && entry.second.active == 1) {
      EndChannel(entry.second);
      break;
    }
  Frame(20);
  EXPECT_NE(m_Audio->Play(L"type2"), 0u);
}

TEST_F(AudioManagerTest, ConcurrentPlayDelay) {
  ASSERT_TRUE(MakeType(L"click", -1));
  ASSERT_TRUE(m_Audio->SetConcurrentPlayDelay(L"click", 100));
  EXPECT_NE(m_Audio->Play(L"click"), 0u) << "the first play has no earlier start to wait for";
  Frame(50);
  EXPECT_EQ(m_Audio->Play(L"click"), 0u);
  // Exactly 100 ms after the first start the play is allowed, so the limit itself counts as
  // waited. It also shows that the refused try at 50 ms did not begin the wait anew.
  Frame(50);
  const unsigned h = m_Audio->Play(L"click");
  EXPECT_NE(h, 0u);
  EXPECT_FALSE(m_Audio->SetConcurrentPlayDelay(L"unknown", 100));
  // Pausing and resuming within the delay is not a new start.
  m_Audio->PauseAll(true);
  m_Audio->PauseAll(false);
  EXPECT_EQ(LastChannel().active, 1u);
  // The handle must survive an update too: a resume that is refused stops its sound, and the
  // handle would then be dropped here.
  Frame(20);
  EXPECT_TRUE(m_Audio->IsPlaying(h));
}

// In the fake, active is 0 for stopped, 1 for playing and 3 for paused. The sound takes over one
// pause from each of the two paused timers, so it starts once, is paused straight away and needs
// two resumes.
TEST_F(AudioManagerTest, SoundStartedUnderPausedTimersWaitsForEveryResume) {
  ASSERT_TRUE(MakeType(L"click", -1));
  m_Time->Pause(true);     // the root
  m_Timer->Pause(true);    // the manager's own timer
  wz::test::LogCapture log;
  // Without a working capture, the check that a text is absent would pass for the wrong reason.
  ASSERT_TRUE(log.IsActive());
  const unsigned h = m_Audio->Play(L"click");
  ASSERT_NE(h, 0u);
  FakeChannel& channel = LastChannel();
  EXPECT_EQ(channel.starts, 1);
  EXPECT_EQ(channel.active, 3u);
  // Each PauseAll(false) takes one pause off the sound, and only the one that reaches zero may
  // resume the channel.
  m_Audio->PauseAll(false);
  EXPECT_EQ(channel.active, 3u) << "one pause left";
  EXPECT_EQ(channel.resumes, 0);
  m_Audio->PauseAll(false);
  EXPECT_EQ(channel.active, 1u);
  EXPECT_EQ(channel.resumes, 1);
  EXPECT_FALSE(log.ContainsText(L"Try stop more sound"));
}

TEST_F(AudioManagerTest, NestedPausesKeepThePlayingCountRight) {
  ASSERT_TRUE(MakeType(L"click", 2));
  const unsigned a = m_Audio->Play(L"click");
  ASSERT_NE(a, 0u);
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  EXPECT_TRUE(m_Audio->PauseSound(a, true));
  EXPECT_TRUE(m_Audio->PauseSound(a, true));
  EXPECT_TRUE(m_Audio->PauseSound(a, false));
  EXPECT_TRUE(m_Audio->PauseSound(a, false));
  // Two pauses and two resumes must leave the count at one. Were it one too high, this play would
  // be refused; one too low, and the next would start.
  EXPECT_NE(m_Audio->Play(L"click"), 0u);
  EXPECT_EQ(m_Audio->Play(L"click"), 0u) << "two are playing";
  EXPECT_FALSE(log.ContainsText(L"Try stop more sound"));
  EXPECT_FALSE(m_Audio->PauseSound(999, true));
}

TEST_F(AudioManagerTest, StopFadesOutThenTheHandleGoes) {
  ASSERT_TRUE(MakeType(L"click", -1));
  const unsigned h = m_Audio->Play(L"click");
  FakeChannel& channel = LastChannel();
  ASSERT_TRUE(m_Audio->Stop(h, 500));
  // Half of the 500 ms fade has passed, so the volume of 100 is down to 50, both as the manager
  // reports it and on the channel.
  Frame(250);
  EXPECT_NEAR(m_Audio->GetVolume(h), 50.0f, 0.01f);
  EXPECT_EQ(channel.volume, 50);
  Frame(240);
  EXPECT_TRUE(m_Audio->IsPlaying(h));
  EXPECT_EQ(channel.active, 1u);
  Frame(10);  // the fade ends: the sound stops
  EXPECT_EQ(channel.active, 0u);
  EXPECT_TRUE(channel.freed);
  // IsPlaying tells whether the handle is still in the manager's map, not whether the channel
  // sounds. A stopped sound stays there until the following update.
  EXPECT_TRUE(m_Audio->IsPlaying(h));
  Frame(20);  // and goes at the next update
  EXPECT_FALSE(m_Audio->IsPlaying(h));
  EXPECT_FALSE(m_Audio->Stop(h, 0));
}

TEST_F(AudioManagerTest, StopWithoutFadeEndsAtOnce) {
  ASSERT_TRUE(MakeType(L"click", 1));
  const unsigned h = m_Audio->Play(L"click");
  FakeChannel& channel = LastChannel();
  ASSERT_TRUE(m_Audio->Stop(h, 0));
  EXPECT_EQ(channel.active, 0u);
  EXPECT_FALSE(channel.freed) << "the type's own stream stays";
  // The shared stream is free for the next sound at once; erasing the old one leaves it alone.
  const unsigned next = m_Audio->Play(L"click");
  ASSERT_NE(next, 0u);
  Frame(20);
  EXPECT_FALSE(m_Audio->IsPlaying(h));
  EXPECT_TRUE(m_Audio->IsPlaying(next));
  EXPECT_EQ(channel.active, 1u);
}

// A newer sound of a type played one at a time takes the type's one stream; from then on the
// older sound's handle reaches nothing: neither an older sound that has just ended (still in the
// map until the next update) nor one that was paused.
TEST_F(AudioManagerTest, AnOlderSoundLosesTheSharedStreamToTheNewerOne) {
  struct Case {
    const char* older;
    bool paused;  // else it has played to its end
  };
  for (const Case c : {Case{"ended", false}, Case{"paused", true}}) {
    SCOPED_TRACE(c.older);
    const std::wstring name = c.paused ? L"paused" : L"ended";
    ASSERT_TRUE(MakeType(name, 1, L"music"));
    FakeChannel& stream = LastChannel();
    // Balance 0.5 and volume 80 differ from the newer sound's values, so a setting that leaks from
    // the older handle to the stream would be seen.
    const unsigned older = m_Audio->Play(name, 0.5f, 80, -2, -2, -2);
    ASSERT_NE(older, 0u);
    if (c.paused) {
      // The pause gives back the type's one place, which is why the newer sound may start.
      ASSERT_TRUE(m_Audio->PauseSound(older, true));
    } else {
      EndChannel(stream);
      Frame(20);  // the end is seen; the sound goes at the next update
      ASSERT_TRUE(m_Audio->IsPlaying(older));
    }
    const unsigned newer = m_Audio->Play(name, -0.5f, 60, -2, -2, -2);
    ASSERT_NE(newer, 0u);
    ASSERT_EQ(stream.active, 1u);
    // Taken after the newer sound has started, because the older one's own pause may already be in
    // these counts.
    const int pauses = stream.pauses, stops = stream.stops;

    // The setters still answer true, since the older sound is in the map until the next update;
    // only the stream must stay as it is.
    EXPECT_TRUE(m_Audio->SetVolume(older, 10));
    EXPECT_TRUE(m_Audio->SetPriority(older, 3));
    m_Audio->PauseSound(older, true);
    m_Audio->PauseSound(older, false);
    EXPECT_EQ(m_Audio->GetPosition(older), 0.0f);
    // This stop must not give back the place the newer sound holds. The refused play at the end of
    // the loop would notice if it did.
    EXPECT_TRUE(m_Audio->Stop(older, 0));
    EXPECT_EQ(stream.volume, 60);
    EXPECT_EQ(stream.pan, -50);
    EXPECT_EQ(stream.active, 1u);
    EXPECT_EQ(stream.pauses, pauses);
    EXPECT_EQ(stream.stops, stops);
    EXPECT_EQ(stream.resumes, 0);

    Frame(20);
    EXPECT_FALSE(m_Audio->IsPlaying(older));
    EXPECT_TRUE(m_Audio->IsPlaying(newer));
    EXPECT_EQ(stream.active, 1u);
    EXPECT_EQ(m_Audio->Play(name), 0u) << "the newer sound holds the one place";
    m_Audio->Stop(newer, 0);
  }
}

TEST_F(AudioManagerTest, RepeatCounts) {
  struct Case {
    int repeat;
    int plays;
  };
  // The count is the number of plays, not of extra repeats, and 0 plays once just as 1 does.
  for (const Case c : {Case{3, 3}, Case{1, 1}, Case{0, 1}}) {
    const std::wstring name = L"r" + std::to_wstring(c.repeat);
    ASSERT_TRUE(MakeType(name, -1));
    const unsigned h = m_Audio->Play(name, -2, -2, -2, c.repeat, -2);
    FakeChannel& channel = LastChannel();
    // Five ends are more than the longest case needs: a repeat of 3 finishes at the third, its
    // handle goes one update later, and the last round proves that nothing starts again.
    for (int i = 0; i < 5; ++i) {
      EndChannel(channel);
      Frame(20);
    }
    EXPECT_EQ(channel.starts, c.plays) << "repeat " << c.repeat;
    EXPECT_FALSE(m_Audio->IsPlaying(h));
  }
  ASSERT_TRUE(MakeType(L"loop", -1));
  const unsigned h = m_Audio->Play(L"loop", -2, -2, -2, -1, -2);
  FakeChannel& channel = LastChannel();
  for (int i = 0; i < 10; ++i) {
    EndChannel(channel);
    Frame(20);
  }
  // The first start plus one restart for each of the ten ends.
  EXPECT_EQ(channel.starts, 11);
  EXPECT_TRUE(m_Audio->IsPlaying(h));
  EXPECT_EQ(m_Audio->GetRepeatCount(h), -1);
  m_Audio->Stop(h, 0);
  Frame(20);
  EXPECT_FALSE(m_Audio->IsPlaying(h));
}

TEST_F(AudioManagerTest, AttributesOnTheChannel) {
  struct Case {
    float global, group, volume, balance, speed;
    int expectVolume, expectPan, expectFrequency;
  };
  // The channel's volume is global share * group share * own volume, its pan is balance * 100, and
  // its frequency is speed * 22050. In the clamped case 150 becomes 100 and is halved by the
  // group, -3 becomes -1, and 20 becomes 10, giving 220500.
  const Case cases[] = {
      {100, 100, -2, -2, -2, 100, 0, 22050},     // the type's own values
      {50, 80, 50, -0.5f, 1.5f, 20, -50, 33075},  // 0.5 * 0.8 * 50
      {100, 100, 70, 1.0f, 2.0f, 70, 100, 44100},
      {100, 50, 150, -3.0f, 20.0f, 50, -100, 220500},  // clamped to 100, -1 and 10
      {0, 100, 100, 0.25f, 0.0f, 0, 25, 0},
  };
  ASSERT_TRUE(MakeType(L"click", -1, L"fx"));
  for (const Case& c : cases) {
    // Both volumes are set before the play, so the start itself has to apply them to the new
    // channel.
    m_Audio->SetGlobalVolume(c.global);
    m_Audio->SetGroupVolume(L"fx", c.group);
    const unsigned h = m_Audio->Play(L"click", c.balance, c.volume, -2, -2, c.speed);
    ASSERT_NE(h, 0u);
    const FakeChannel& channel = LastChannel();
    EXPECT_EQ(channel.volume, c.expectVolume) << "volume " << c.volume;
    EXPECT_EQ(channel.pan, c.expectPan) << "balance " << c.balance;
    EXPECT_EQ(channel.frequency, c.expectFrequency) << "speed " << c.speed;
  }
  // Changing a group or the global volume re-applies every playing sound.
  m_Audio->SetGlobalVolume(100);
  m_Audio->SetGroupVolume(L"fx", 100);
  const unsigned h = m_Audio->Play(L"click", -2, 60, -2, -2, -2);
  FakeChannel& channel = LastChannel();
  // 60 * 0.5 gives 30. GetVolume further down still answers 60, because it reports the sound's own
  // volume before the group and global shares.
  m_Audio->SetGroupVolume(L"fx", 50);
  EXPECT_EQ(channel.volume, 30);
  m_Audio->SetGlobalVolume(200);  // clamped to 100
  EXPECT_FLOAT_EQ(m_Audio->GetGlobalVolume(), 100.0f);
  m_Audio->SetGroupVolume(L"other", 10);
  EXPECT_EQ(channel.volume, 30);
  EXPECT_FLOAT_EQ(m_Audio->GetVolume(h), 60.0f);
  EXPECT_FLOAT_EQ(m_Audio->GetGroupVolume(L"unknown"), 100.0f);
}

TEST_F(AudioManagerTest, RepeatedPlaysKeepTheirSpeed) {
  ASSERT_TRUE(MakeType(L"click", -1));
  m_Audio->Play(L"click", -2, -2, -2, 3, 2.0f);
  FakeChannel& channel = LastChannel();
  // A repeat of 3 restarts twice. Each restart must set the speed again, 2 * 22050 = 44100, rather
  // than fall back to the file's rate.
  for (int i = 0; i < 2; ++i) {
    EndChannel(channel);
    Frame(20);
    EXPECT_EQ(channel.frequency, 44100) << "play " << i + 2;
  }
}

TEST_F(AudioManagerTest, TypeSettingsAreCopiedIntoNewSounds) {
  ASSERT_TRUE(MakeType(L"click", -1));
  EXPECT_TRUE(m_Audio->SetVolume(L"click", 40));
  EXPECT_TRUE(m_Audio->SetBalance(L"click", -0.5f));
  // Out-of-range settings are accepted and clamped: this priority reads back as 0, and the repeat
  // count of -7 below becomes -1, which is endless.
  EXPECT_TRUE(m_Audio->SetPriority(L"click", -5));
  EXPECT_TRUE(m_Audio->SetRepeatCount(L"click", -7));
  EXPECT_TRUE(m_Audio->SetSpeed(L"click", 0.5f));
  EXPECT_EQ(m_Audio->GetRepeatCount(L"click"), -1);
  const unsigned h = m_Audio->Play(L"click");
  EXPECT_FLOAT_EQ(m_Audio->GetVolume(h), 40.0f);
  EXPECT_FLOAT_EQ(m_Audio->GetBalance(h), -0.5f);
  EXPECT_EQ(m_Audio->GetPriority(h), 0);
  EXPECT_EQ(m_Audio->GetRepeatCount(h), -1);
  EXPECT_FLOAT_EQ(m_Audio->GetSpeed(h), 0.5f);
  EXPECT_EQ(LastChannel().frequency, 11025);
  // The priority is only stored and reported.
  EXPECT_TRUE(m_Audio->SetPriority(h, 7));
  EXPECT_EQ(m_Audio->GetPriority(h), 7);
  // A playing sound's balance is set at once.
  EXPECT_TRUE(m_Audio->SetBalance(h, 0.25f));
  EXPECT_FLOAT_EQ(m_Audio->GetBalance(h), 0.25f);
  EXPECT_EQ(LastChannel().pan, 25);
  // The braced list runs all eight calls before the loop looks at their answers. The u suffix
  // picks the overloads that take a handle; the names pick those that take a type.
  for (bool known : {m_Audio->SetBalance(12345u, 1), m_Audio->SetVolume(L"none", 1), m_Audio->SetBalance(L"none", 1), m_Audio->SetSpeed(L"none", 1),
                     m_Audio->SetPriority(L"none", 1), m_Audio->SetRepeatCount(L"none", 1),
                     m_Audio->SetVolume(12345u, 1), m_Audio->SetPriority(12345u, 1)})
    EXPECT_FALSE(known);
  EXPECT_EQ(m_Audio->GetVolume(12345u), 0.0f);
  EXPECT_EQ(m_Audio->GetSpeed(12345u), 0.0f);
  EXPECT_EQ(m_Audio->Play(L""), 0u);
}

TEST_F(AudioManagerTest, RampsSpreadTheirChangeOverTheirTime) {
  ASSERT_TRUE(MakeType(L"click", -1));
  const unsigned h = m_Audio->Play(L"click");
  FakeChannel& channel = LastChannel();
  // The delay ends at 100 ms with the volume untouched. At 200 ms a quarter of the 400 ms has run,
  // so a quarter of the 80 to lose is gone and 80 remains. The 1000 ms frame then runs far past
  // the end and must still land on 20.
  ASSERT_TRUE(m_Audio->SetVolume(h, 20, 400, 100));  // from 100 to 20, after 100 ms, over 400 ms
  Frame(100);
  EXPECT_FLOAT_EQ(m_Audio->GetVolume(h), 100.0f);
  Frame(100);
  EXPECT_NEAR(m_Audio->GetVolume(h), 80.0f, 0.01f);
  EXPECT_EQ(channel.volume, 80);
  Frame(1000);
  EXPECT_NEAR(m_Audio->GetVolume(h), 20.0f, 0.01f);

  // A delayed change without a duration applies whole once the delay has passed.
  ASSERT_TRUE(m_Audio->SetVolume(h, 70, 0, 100));
  Frame(50);
  EXPECT_NEAR(m_Audio->GetVolume(h), 20.0f, 0.01f);
  Frame(50);
  EXPECT_NEAR(m_Audio->GetVolume(h), 70.0f, 0.01f);
  // One more frame, to show that the whole change is applied once and not again on each update.
  Frame(50);
  EXPECT_NEAR(m_Audio->GetVolume(h), 70.0f, 0.01f);

  // A balance ramp set on the type runs in each new sound.
  ASSERT_TRUE(m_Audio->SetBalance(L"click", 1.0f, 200, 0));
  const unsigned b = m_Audio->Play(L"click");
  FakeChannel& panned = LastChannel();
  Frame(100);
  EXPECT_NEAR(m_Audio->GetBalance(b), 0.5f, 0.001f);
  EXPECT_EQ(panned.pan, 50);
  // 300 ms into a 200 ms ramp: the balance has to stop at its target.
  Frame(200);
  EXPECT_NEAR(m_Audio->GetBalance(b), 1.0f, 0.001f);
}

TEST_F(AudioManagerTest, TwoRampsAddTheirShares) {
  wz::core::CTimer* parent = m_Timer;
  // The sound is built directly and is not in the manager's map, so Update would not move its
  // ramps. The test therefore advances the clock and the ramps itself.
  CAudioManager::CBaseSound sound(parent);
  sound.m_Volume = 50;
  // The first argument is an amount to add, not a target. Over four steps of 50 ms the first ramp
  // gives 20 by 100 ms and then nothing more, the second gives -40 by 200 ms, so the sum is -20.
  sound.ChangeVolume(20, 100, 0);
  sound.ChangeVolume(-40, 200, 0);
  ASSERT_EQ(sound.m_VolumeRamps.size(), 2u);
  float total = 0;
  for (int step = 0; step < 4; ++step) {
    m_Clock += 50;
    m_Time->Update();
    float change = 0;
    // Advance returns the change since its last call, which is why the shares can simply be added
    // up.
    for (auto& ramp : sound.m_VolumeRamps) change += ramp.Advance();
    total += change;
  }
  EXPECT_NEAR(total, 20.0f - 40.0f, 0.001f);
  for (auto& ramp : sound.m_VolumeRamps) EXPECT_TRUE(ramp.IsFinished());
}

TEST_F(AudioManagerTest, GroupsPauseAndStopTogether) {
  ASSERT_TRUE(MakeType(L"tune", -1, L"music"));
  ASSERT_TRUE(MakeType(L"click", -1, L"sfx"));
  const unsigned m = m_Audio->Play(L"tune");
  FakeChannel& tune = LastChannel();
  const unsigned s = m_Audio->Play(L"click");
  FakeChannel& click = LastChannel();
  // The name after the type's overrides the type's group for this one sound, so it must follow
  // music although click belongs to sfx.
  const unsigned moved = m_Audio->Play(L"click", L"music", -2, -2, -2, -2, -2);
  FakeChannel& movedChannel = LastChannel();

  m_Audio->PauseGroup(L"music", true);
  m_Audio->PauseGroup(L"music", true);  // already paused: no second pause
  EXPECT_EQ(tune.active, 3u);
  EXPECT_EQ(movedChannel.active, 3u);
  EXPECT_EQ(click.active, 1u);
  // Group pauses do not nest as those of PauseSound do: one resume undoes both calls above.
  m_Audio->PauseGroup(L"music", false);
  EXPECT_EQ(tune.active, 1u);

  // For a group the time is a delay: at 50 ms the sound still plays at full volume, and at 100 ms
  // it stops.
  m_Audio->StopGroup(L"music", 100);
  Frame(50);
  EXPECT_EQ(tune.active, 1u);
  EXPECT_EQ(tune.volume, 100) << "a group stop fades nothing";
  Frame(50);
  EXPECT_EQ(tune.active, 0u);
  Frame(20);
  EXPECT_FALSE(m_Audio->IsPlaying(m));
  EXPECT_FALSE(m_Audio->IsPlaying(moved));
  EXPECT_TRUE(m_Audio->IsPlaying(s));
}

TEST_F(AudioManagerTest, RemovingATypeStopsItsSounds) {
  ASSERT_TRUE(MakeType(L"music", 1));
  const unsigned h = m_Audio->Play(L"music");
  FakeChannel& stream = LastChannel();
  EXPECT_TRUE(m_Audio->RemoveSoundType(L"music"));
  EXPECT_FALSE(m_Audio->RemoveSoundType(L"music"));
  EXPECT_EQ(stream.active, 0u);
  EXPECT_EQ(m_Audio->Play(L"music"), 0u);
  // The old sound is still in the map at this point, so a new type must be able to take the name
  // before the next update. The stream reference keeps pointing at the old type's channel.
  ASSERT_TRUE(MakeType(L"music", 1)) << "the name is free again";
  Frame(20);
  EXPECT_FALSE(m_Audio->IsPlaying(h));
  EXPECT_TRUE(stream.freed);
}

TEST_F(AudioManagerTest, ResumingATypeThatMayNotStartStopsTheSound) {
  ASSERT_TRUE(MakeType(L"click", 2));
  const unsigned a = m_Audio->Play(L"click");
  FakeChannel& first = LastChannel();
  ASSERT_NE(m_Audio->Play(L"click"), 0u);
  // Pausing lowers the count from two to one, which lets the third sound in. Resuming the first
  // would make three playing where two are allowed, so it is stopped instead and its channel sees
  // no resume.
  m_Audio->PauseSound(a, true);
  const unsigned c = m_Audio->Play(L"click");  // the paused one does not count
  ASSERT_NE(c, 0u);
  FakeChannel& third = LastChannel();
  m_Audio->PauseSound(a, false);
  EXPECT_EQ(first.active, 0u);
  EXPECT_EQ(first.resumes, 0);
  Frame(20);
  EXPECT_FALSE(m_Audio->IsPlaying(a));
  EXPECT_TRUE(m_Audio->IsPlaying(c));
  EXPECT_EQ(third.active, 1u);
}

TEST_F(AudioManagerTest, UnreadableFilesAreRefusedAndLogged) {
  std::FILE* f = std::fopen((m_Folder / "bad.fake").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The text lacks the four letters that WriteFake puts first, so the file exists and can be read
  // but is no sound.
  std::fputs("not a sound", f);
  std::fclose(f);
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  // A max of 1 opens the file as a stream and 3 goes through memory; both ways have to refuse and
  // log.
  for (int max : {1, 3}) {
    EXPECT_FALSE(m_Audio->CreateSoundType(L"bad", L"sfx", File("bad.fake"), max));
    EXPECT_FALSE(m_Audio->CreateSoundType(L"missing", L"sfx", File("missing.fake"), max));
  }
  EXPECT_EQ(m_Audio->Play(L"bad"), 0u);
  EXPECT_TRUE(log.Contains(L"core", 30, L"Cannot create sound from file \"" + File("bad.fake") + L"\""));
  EXPECT_TRUE(log.Contains(L"core", 30, L"Cannot create sound from file \"" + File("missing.fake") + L"\""));
  EXPECT_GE(m_Fake->errorCalls, 2);
}

TEST(AudioManagerWithoutModule, EverythingAnswersSilently) {
  wz::test::TempFolder folder;
  WriteFake(folder / "a.fake", 22050, 88200);
  wz::core::CTimeManager time([] { return 0.0; });
  wz::test::LogCapture log;
  CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr), "/nonexistent/libwzsound.so");
  EXPECT_FALSE(audio.IsLibraryLoaded());
  EXPECT_FALSE(audio.CreateSoundType(L"a", L"sfx", folder.Wide("a.fake"), 2));
  ASSERT_TRUE(log.IsActive());
  // The caller sees the same message as for an unreadable file, so a missing module needs no
  // handling of its own.
  EXPECT_TRUE(log.Contains(L"core", 30, L"Cannot create sound from file \"" + folder.Wide("a.fake") + L"\""));
  EXPECT_EQ(audio.Play(L"a"), 0u);
  EXPECT_FALSE(audio.Stop(1, 0));
  EXPECT_FALSE(audio.SetVolume(L"a", 10));
  EXPECT_EQ(audio.GetVolume(1), 0.0f);
  EXPECT_EQ(audio.GetPosition(1), 0.0f);
  // The manager keeps group volumes itself, so they can be set and read back without a module.
  audio.SetGroupVolume(L"sfx", 20);
  EXPECT_FLOAT_EQ(audio.GetGroupVolume(L"sfx"), 20.0f);
  audio.PauseAll(true);
  audio.StopAll(100);
  audio.Update();
}

// Uses a build of the fake whose play call does nothing, first through the library wrapper and
// then through the whole manager. Each block ends before dlclose, so both users are gone while the
// module and its state are still open.
TEST(AudioManagerMissingEntry, AMissingEntryOnlySilencesThatCall) {
  wz::test::TempFolder folder;
  WriteFake(folder / "a.fake", 22050, 88200);
  void* module = dlopen(WZ_FAKE_SOUND_MODULE_NOPLAY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  FakeState* fake = reinterpret_cast<wz::test::FakeStateFn>(dlsym(module, wz::test::kFakeStateName))();
  {
    wz::sound::CSoundLibrary library(WZ_FAKE_SOUND_MODULE_NOPLAY);
    ASSERT_TRUE(library.IsLoaded());
    const std::uint32_t stream = library.StreamCreateFile(folder / "a.fake");
    ASSERT_NE(stream, 0u);
    // The call without an entry answers 0, while setting attributes on the same stream still
    // answers 1 and reaches the channel.
    EXPECT_EQ(library.ChannelPlay(stream, true), 0);
    EXPECT_EQ(library.ChannelSetAttributes(stream, 1000, 50, 0), 1);
    EXPECT_EQ(fake->channels[stream].starts, 0);
    EXPECT_EQ(fake->channels[stream].volume, 50);
  }
  {
    // Declared before the manager, so it is destroyed after it and the timer outlives its user.
    wz::core::CTimeManager time([] { return 0.0; });
    CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr), WZ_FAKE_SOUND_MODULE_NOPLAY);
    ASSERT_TRUE(audio.CreateSoundType(L"a", L"sfx", folder.Wide("a.fake"), 2));
    // The manager still hands out a handle although the channel was never started, so a nonzero
    // handle does not prove that anything sounds.
    EXPECT_NE(audio.Play(L"a"), 0u);
    audio.Update();
  }
  dlclose(module);
}

}  // namespace
