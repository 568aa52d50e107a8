// The real sound module: decoding the fixtures, mixing into memory on the offline device and
// checking the samples; corrupted files; the output device on SDL's dummy driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/TimeManager.h"
#include "framework/sound/AudioManager.h"
#include "framework/sound/SoundLibrary.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace wz::audio;
using wz::sound::CSoundLibrary;

std::string Fixture(const std::string& name) { return std::string(WZ_TEST_FIXTURES) + "/" + name; }

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 16-bit samples of the mono WAV fixture, as the mixer sees them.
std::vector<float> WavSamples(const std::vector<unsigned char>& wav) {
  std::vector<float> samples;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
    samples.push_back(static_cast<std::int16_t>(wav[i] | wav[i + 1] << 8) / 32768.0f);
  return samples;
}

// A 16-bit stereo WAV of 3000 frames at 32000 Hz, its channels different ramps.
std::vector<unsigned char> StereoWav() {
  constexpr std::uint32_t frames = 3000;
  std::vector<unsigned char> wav;
  auto put = [&wav](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  auto tag = [&wav](const char* text) { wav.insert(wav.end(), text, text + 4); };
  tag("RIFF");
  put(36 + frames * 4, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(32000, 4);
  put(32000 * 4, 4);
  put(4, 2);
  put(16, 2);
  tag("data");
  put(frames * 4, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(i * 5)), 2);
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(-static_cast<int>(i) * 3)), 2);
  }
  return wav;
}

class SoundModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Library.IsLoaded());
    ASSERT_EQ(m_Library.Init(SoundDeviceNone, 44100), 1);
  }
  void TearDown() override { EXPECT_EQ(m_Library.Free(), 1); }

  // Renders until the channel stops (at most `limit` frames); the stereo frames rendered
  // while it played.
  std::vector<float> RenderUntilStopped(std::uint32_t channel, std::size_t limit = 1 << 20) {
    std::vector<float> out;
    std::vector<float> block(2 * 256);
    while (out.size() / 2 < limit && m_Library.ChannelIsActive(channel) == ChannelPlaying) {
      EXPECT_EQ(m_Library.Render(block.data(), 256), 256u);
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
  // The index of the last frame with sound in either channel, plus one.
  static std::size_t AudibleFrames(const std::vector<float>& out) {
    for (std::size_t i = out.size() / 2; i > 0; --i)
      if (out[2 * i - 2] != 0.0f || out[2 * i - 1] != 0.0f) return i;
    return 0;
  }

  CSoundLibrary m_Library{WZ_SOUND_MODULE};
};

TEST_F(SoundModuleTest, WavAtHalfVolumePannedLeftMixesIntoTheLeftChannelAtHalfAmplitude) {
  const std::vector<unsigned char> wav = ReadBytes(Fixture("tone440.wav"));
  const std::vector<float> source = WavSamples(wav);
  ASSERT_EQ(source.size(), 4410u);
  const std::uint32_t channel = m_Library.StreamCreateMemory(wav.data(), wav.size());
  ASSERT_NE(channel, 0u);
  ASSERT_EQ(m_Library.ChannelSetAttributes(channel, 44100, 50, -100), 1);
  ASSERT_EQ(m_Library.ChannelPlay(channel, true), 1);
  std::vector<float> out(2 * 4410);
  ASSERT_EQ(m_Library.Render(out.data(), 4410), 4410u);
  float peak = 0.0f;
  for (std::size_t i = 0; i < 4410; ++i) {
    ASSERT_NEAR(out[2 * i], 0.5f * source[i], 1e-6f) << "frame " << i;
    ASSERT_EQ(out[2 * i + 1], 0.0f) << "frame " << i;
    peak = std::max(peak, std::fabs(out[2 * i]));
  }
  EXPECT_NEAR(peak, 0.25f, 0.005f);
  // Pan right at full volume: the right channel at full amplitude.
  ASSERT_EQ(m_Library.ChannelSetAttributes(channel, 44100, 100, 100), 1);
  ASSERT_EQ(m_Library.ChannelPlay(channel, true), 1);
  ASSERT_EQ(m_Library.Render(out.data(), 100), 100u);
  for (std::size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(out[2 * i], 0.0f);
    EXPECT_NEAR(out[2 * i + 1], source[i], 1e-6f);
  }
}

TEST_F(SoundModuleTest, FixturesDecodeToTheirLength) {
  struct Case {
    const char* file;
    std::uint32_t rate;
    std::uint64_t frames;
    std::uint64_t tolerance;  // frames
  };
  const Case cases[] = {
      {"tone440.wav", 44100, 4410, 0},
      {"tone440.ogg", 22050, 5512, 0},
      {"tone440.mp3", 44100, 11025, 0},  // the encoder's delay and padding are taken off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (bool fromMemory : {false, true}) {
      const std::vector<unsigned char> bytes = ReadBytes(Fixture(c.file));
      const std::uint32_t channel = fromMemory ? m_Library.StreamCreateMemory(bytes.data(), bytes.size())
                                               : m_Library.StreamCreateFile(Fixture(c.file));
      ASSERT_NE(channel, 0u) << "from memory " << fromMemory;
      SoundChannelInfo info{};
      ASSERT_EQ(m_Library.ChannelGetInfo(channel, info), 1);
      EXPECT_EQ(info.frequency, c.rate);
      EXPECT_EQ(info.channels, 1u);
      const std::uint64_t length = m_Library.ChannelGetLength(channel);
      EXPECT_NEAR(static_cast<double>(length / 4), static_cast<double>(c.frames), static_cast<double>(c.tolerance));
      EXPECT_NEAR(m_Library.ChannelBytes2Seconds(channel, length), static_cast<double>(c.frames) / c.rate,
                  static_cast<double>(c.tolerance) / c.rate + 1e-9);
      // Played at its own rate, the stream lasts its length at the output rate, and its tone
      // keeps its half amplitude.
      ASSERT_EQ(m_Library.ChannelPlay(channel, true), 1);
      const std::vector<float> out = RenderUntilStopped(channel);
      const double expected = static_cast<double>(c.frames) * 44100 / c.rate;
      EXPECT_NEAR(static_cast<double>(AudibleFrames(out)), expected, 2.0 * c.tolerance + 64);
      const float peak = std::fabs(*std::max_element(out.begin(), out.end(),
                                                     [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
      EXPECT_NEAR(peak, 0.5f, 0.06f);
      EXPECT_EQ(m_Library.ChannelGetPosition(channel), length);
      EXPECT_EQ(m_Library.StreamFree(channel), 1);
    }
  }
}

TEST_F(SoundModuleTest, PlaybackRateTwoHalvesTheDuration) {
  struct Case {
    const char* file;
    std::int32_t frequency;  // asked for
    std::uint32_t rate;      // in use
    double frames;           // source frames
  };
  const Case cases[] = {
      {"tone440.wav", 44100, 44100, 4410}, {"tone440.wav", 88200, 88200, 4410}, {"tone440.wav", 22050, 22050, 4410},
      // 0 plays at the stream's own rate.
      {"tone440.wav", 0, 44100, 4410},     {"tone440.ogg", 0, 22050, 5512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.frequency) + " Hz");
    const std::uint32_t channel = m_Library.StreamCreateFile(Fixture(c.file));
    ASSERT_NE(channel, 0u);
    ASSERT_EQ(m_Library.ChannelSetAttributes(channel, c.frequency, 100, 0), 1);
    std::uint32_t read = 0;
    ASSERT_EQ(m_Library.ChannelGetAttributes(channel, &read, nullptr, nullptr), 1);
    EXPECT_EQ(read, c.rate);
    ASSERT_EQ(m_Library.ChannelPlay(channel, true), 1);
    const std::vector<float> out = RenderUntilStopped(channel);
    EXPECT_NEAR(static_cast<double>(AudibleFrames(out)), c.frames * 44100 / c.rate, 2.0);
    EXPECT_EQ(m_Library.ChannelIsActive(channel), ChannelStopped);
    m_Library.StreamFree(channel);
  }
}

TEST_F(SoundModuleTest, PauseResumeRestartAndStop) {
  const std::uint32_t channel = m_Library.StreamCreateFile(Fixture("tone440.wav"));
  ASSERT_NE(channel, 0u);
  EXPECT_EQ(m_Library.ChannelIsActive(channel), ChannelStopped);
  EXPECT_EQ(m_Library.ChannelPause(channel), 0) << "not playing";
  ASSERT_EQ(m_Library.ChannelPlay(channel, true), 1);
  std::vector<float> out(2 * 1000);
  m_Library.Render(out.data(), 1000);
  EXPECT_EQ(m_Library.ChannelGetPosition(channel), 1000u * 4);
  EXPECT_NEAR(m_Library.ChannelBytes2Seconds(channel, m_Library.ChannelGetPosition(channel)), 1000.0 / 44100, 1e-9);

  ASSERT_EQ(m_Library.ChannelPause(channel), 1);
  EXPECT_EQ(m_Library.ChannelIsActive(channel), ChannelPaused);
  m_Library.Render(out.data(), 1000);
  EXPECT_EQ(AudibleFrames(out), 0u);
  EXPECT_EQ(m_Library.ChannelGetPosition(channel), 1000u * 4);

  ASSERT_EQ(m_Library.ChannelPlay(channel, false), 1);  // on from where it was
  m_Library.Render(out.data(), 500);
  EXPECT_EQ(m_Library.ChannelGetPosition(channel), 1500u * 4);

  ASSERT_EQ(m_Library.ChannelStop(channel), 1);
  EXPECT_EQ(m_Library.ChannelIsActive(channel), ChannelStopped);
  ASSERT_EQ(m_Library.ChannelPlay(channel, true), 1);
  EXPECT_EQ(m_Library.ChannelGetPosition(channel), 0u);

  // Played to its end, it cannot play on without a restart.
  RenderUntilStopped(channel);
  EXPECT_EQ(m_Library.ChannelPlay(channel, false), 0);
  EXPECT_EQ(m_Library.ErrorGetCode(), SoundErrorEnded);
  EXPECT_EQ(m_Library.ChannelPlay(channel, true), 1);
}

TEST_F(SoundModuleTest, ChannelsAddUpAndClip) {
  const std::vector<unsigned char> wav = ReadBytes(Fixture("tone440.wav"));
  const std::vector<float> source = WavSamples(wav);
  std::vector<std::uint32_t> channels;
  for (int i = 0; i < 3; ++i) {
    channels.push_back(m_Library.StreamCreateMemory(wav.data(), wav.size()));
    ASSERT_NE(channels.back(), 0u);
    ASSERT_EQ(m_Library.ChannelPlay(channels.back(), true), 1);
  }
  std::vector<float> out(2 * 200);
  m_Library.Render(out.data(), 200);
  for (std::size_t i = 0; i < 200; ++i) EXPECT_NEAR(out[2 * i], std::clamp(3 * source[i], -1.0f, 1.0f), 1e-5f);
}

// Channels on one decoded sample play exactly what a stream of the same file plays, each from
// its own position; the sample needs neither the file's bytes after it is made nor its handle
// while channels on it remain.
TEST_F(SoundModuleTest, SampleChannelsPlayWhatTheStreamPlays) {
  for (const char* name : {"tone440.wav", "tone440.ogg", "tone440.mp3", "stereo"}) {
    SCOPED_TRACE(name);
    std::vector<unsigned char> bytes = std::string(name) == "stereo" ? StereoWav() : ReadBytes(Fixture(name));
    const std::uint32_t stream = m_Library.StreamCreateMemory(bytes.data(), bytes.size());
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(m_Library.ChannelPlay(stream, true), 1);
    const std::vector<float> expected = RenderUntilStopped(stream);
    SoundChannelInfo streamInfo{};
    ASSERT_EQ(m_Library.ChannelGetInfo(stream, streamInfo), 1);
    const std::uint64_t length = m_Library.ChannelGetLength(stream);
    m_Library.StreamFree(stream);

    const std::uint32_t sample = m_Library.SampleCreate(bytes.data(), bytes.size());
    ASSERT_NE(sample, 0u);
    std::fill(bytes.begin(), bytes.end(), 0);
    bytes = std::vector<unsigned char>();
    const std::uint32_t first = m_Library.SampleGetChannel(sample);
    const std::uint32_t second = m_Library.SampleGetChannel(sample);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_NE(first, second);
    SoundChannelInfo info{};
    ASSERT_EQ(m_Library.ChannelGetInfo(first, info), 1);
    EXPECT_EQ(info.frequency, streamInfo.frequency);
    EXPECT_EQ(info.channels, streamInfo.channels);
    EXPECT_EQ(m_Library.ChannelGetLength(first), length);
    EXPECT_EQ(m_Library.ChannelIsActive(first), ChannelStopped);

    // The first alone, then the second joins 256 frames later: their sum.
    EXPECT_EQ(m_Library.SampleFree(sample), 1);
    ASSERT_EQ(m_Library.ChannelPlay(first, true), 1);
    std::vector<float> out(2 * 256);
    m_Library.Render(out.data(), 256);
    ASSERT_EQ(m_Library.ChannelPlay(second, true), 1);
    const std::vector<float> rest = RenderUntilStopped(first);
    out.insert(out.end(), rest.begin(), rest.end());
    ASSERT_GE(out.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const float both = expected[i] + (i >= 2 * 256 ? expected[i - 2 * 256] : 0.0f);
      ASSERT_NEAR(out[i], std::clamp(both, -1.0f, 1.0f), 1e-6f) << "sample " << i;
    }
    RenderUntilStopped(second);
    EXPECT_EQ(m_Library.ChannelGetPosition(second), length);
    EXPECT_EQ(m_Library.ChannelPlay(second, true), 1) << "played again from its start";
    EXPECT_EQ(m_Library.ChannelGetPosition(second), 0u);
    EXPECT_EQ(m_Library.StreamFree(first), 1);
    EXPECT_EQ(m_Library.StreamFree(second), 1);
  }
}

TEST_F(SoundModuleTest, SampleHandlesAreNotChannels) {
  const std::vector<unsigned char> bytes = ReadBytes(Fixture("tone440.ogg"));
  const std::uint32_t sample = m_Library.SampleCreate(bytes.data(), bytes.size());
  ASSERT_NE(sample, 0u);
  const std::uint32_t channel = m_Library.SampleGetChannel(sample);
  ASSERT_NE(channel, 0u);
  const std::vector<std::pair<const char*, int>> refused = {
      {"play a sample", m_Library.ChannelPlay(sample, true)},
      {"free a sample as a stream", m_Library.StreamFree(sample)},
      {"a channel of a channel", static_cast<int>(m_Library.SampleGetChannel(channel))},
      {"free a channel as a sample", m_Library.SampleFree(channel)},
      {"an empty sample", static_cast<int>(m_Library.SampleCreate(bytes.data(), 0))},
      {"no data", static_cast<int>(m_Library.SampleCreate(nullptr, 10))},
  };
  for (const auto& call : refused) EXPECT_EQ(call.second, 0) << call.first;
  EXPECT_EQ(m_Library.SampleCreate(bytes.data(), 40), 0u) << "cut short";
  EXPECT_EQ(m_Library.ErrorGetCode(), SoundErrorFormat);
  EXPECT_EQ(m_Library.SampleFree(sample), 1);
  EXPECT_EQ(m_Library.SampleFree(sample), 0);
  EXPECT_EQ(m_Library.ErrorGetCode(), SoundErrorHandle);
  EXPECT_EQ(m_Library.SampleGetChannel(sample), 0u);
}

TEST_F(SoundModuleTest, RefusesWhatItCannotDo) {
  const std::vector<std::pair<const char*, std::uint32_t>> calls = {
      {"unknown handle", m_Library.ChannelIsActive(12345)},
      {"play", static_cast<std::uint32_t>(m_Library.ChannelPlay(12345, true))},
      {"set", static_cast<std::uint32_t>(m_Library.ChannelSetAttributes(12345, 1, 1, 1))},
      {"free", static_cast<std::uint32_t>(m_Library.StreamFree(12345))},
  };
  for (const auto& call : calls) EXPECT_EQ(call.second, 0u) << call.first;
  EXPECT_EQ(m_Library.ErrorGetCode(), SoundErrorHandle);
  EXPECT_EQ(m_Library.StreamCreateFile(Fixture("missing.wav")), 0u);
  EXPECT_EQ(m_Library.ErrorGetCode(), SoundErrorFile);
  EXPECT_EQ(m_Library.StreamCreateFile(Fixture("MakeFixtures.cpp")), 0u);
  EXPECT_EQ(m_Library.ErrorGetCode(), SoundErrorFormat);
  EXPECT_EQ(m_Library.Init(SoundDeviceNone, 44100), 0) << "already initialised";
  EXPECT_EQ(m_Library.ErrorGetCode(), SoundErrorInit);
}

// Sound files are outside data: damaged copies of every fixture either fail to open or play to
// their end; neither crashes nor reads out of bounds (the Debug build runs with AddressSanitizer).
TEST_F(SoundModuleTest, CorruptedFilesAreRefusedOrPlayedSafely) {
  std::mt19937 random(20261212);
  for (const char* name : {"tone440.wav", "tone440.ogg", "tone440.mp3"}) {
    SCOPED_TRACE(name);
    const std::vector<unsigned char> original = ReadBytes(Fixture(name));
    ASSERT_FALSE(original.empty());
    int refused = 0;
    int refusedSamples = 0;
    for (int round = 0; round < 120; ++round) {
      std::vector<unsigned char> bytes = original;
      const int kind = round % 4;
      if (kind == 0) {
        bytes.resize(random() % bytes.size());  // truncated
      } else if (kind == 1) {
        for (int i = 0; i < 1 + round / 8; ++i) bytes[random() % bytes.size()] ^= 1 << (random() % 8);
      } else if (kind == 2) {
        // Damage after the first bytes, so the format is still recognised.
        for (std::size_t i = 12 + random() % (bytes.size() - 12); i < bytes.size(); i += 1 + random() % 64)
          bytes[i] = static_cast<unsigned char>(random());
      } else {
        for (std::size_t i = 4; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(random());
      }
      if (bytes.empty()) bytes.push_back(0);
      const std::uint32_t channel = m_Library.StreamCreateMemory(bytes.data(), bytes.size());
      // Decoded whole into a sample, from a copy that is gone before the sample plays.
      std::uint32_t sample = 0;
      {
        const std::vector<unsigned char> copy = bytes;
        sample = m_Library.SampleCreate(copy.data(), copy.size());
      }
      const std::uint32_t sampleChannel = sample ? m_Library.SampleGetChannel(sample) : 0;
      EXPECT_EQ(sample != 0, sampleChannel != 0);
      m_Library.SampleFree(sample);
      refusedSamples += sample == 0;
      if (channel == 0) ++refused;
      for (std::uint32_t c : {channel, sampleChannel}) {
        if (c == 0) continue;
        m_Library.ChannelSetAttributes(c, 96000, 100, 0);
        ASSERT_EQ(m_Library.ChannelPlay(c, true), 1);
        const std::vector<float> out = RenderUntilStopped(c, 1 << 18);
        for (float s : out) ASSERT_TRUE(std::isfinite(s));
        m_Library.StreamFree(c);
      }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(refusedSamples, 0);
  }
}

TEST(SoundModuleDevice, PlaysOnSdlsDummyDriver) {
  CSoundLibrary library(WZ_SOUND_MODULE);
  ASSERT_EQ(library.Init(SoundDeviceDefault, 44100), 1);
  const std::uint32_t channel = library.StreamCreateFile(Fixture("tone440.ogg"));
  ASSERT_NE(channel, 0u);
  EXPECT_EQ(library.ChannelPlay(channel, true), 1);
  std::vector<float> out(64);
  EXPECT_EQ(library.Render(out.data(), 32), 0u) << "the device owns the mix";
  EXPECT_EQ(library.ErrorGetCode(), SoundErrorNotAvail);
  EXPECT_EQ(library.Stop(), 1);
  EXPECT_EQ(library.Free(), 1);
  EXPECT_EQ(library.ChannelIsActive(channel), ChannelStopped);
  EXPECT_EQ(library.Free(), 0);
}

// The audio manager over the real module: sound types from the fixtures.
TEST(AudioManagerOnModule, CreatesTypesFromRealFiles) {
  wz::core::CTimeManager time([] { return 0.0; });
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  wz::sound::CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr), WZ_SOUND_MODULE);
  ASSERT_TRUE(audio.IsLibraryLoaded());
  struct Case {
    const wchar_t* name;
    const char* file;
    int max;
    float lengthMs;
  };
  for (const Case& c : {Case{L"wav", "tone440.wav", 4, 100.0f}, Case{L"ogg", "tone440.ogg", 1, 5512 / 22.05f},
                        Case{L"mp3", "tone440.mp3", 2, 250.0f}}) {
    const std::wstring file = wz::misc::AnsiToWide(Fixture(c.file));
    ASSERT_TRUE(audio.CreateSoundType(c.name, L"sfx", file, c.max)) << c.file;
    const unsigned h = audio.Play(c.name);
    ASSERT_NE(h, 0u);
    EXPECT_NEAR(audio.GetLength(h), c.lengthMs, 0.5f) << c.file;
  }
  const std::wstring bad = wz::misc::AnsiToWide(Fixture("MakeFixtures.cpp"));
  EXPECT_FALSE(audio.CreateSoundType(L"bad", L"sfx", bad, 2));
  EXPECT_TRUE(log.Contains(L"core", 30, L"Cannot create sound from file \"" + bad + L"\""));
}


// Renders the module's offline mix in blocks, updating the manager after each, until the sound
// is gone (at most `limit` frames); the stereo frames rendered.
std::vector<float> RenderWhilePlaying(wz::sound::CAudioManager& audio, CSoundLibrary& library, unsigned handle,
                                      std::size_t limit = 1 << 18) {
  std::vector<float> out;
  std::vector<float> block(2 * 256);
  while (out.size() / 2 < limit && audio.IsPlaying(handle)) {
    EXPECT_EQ(library.Render(block.data(), 256), 256u);
    out.insert(out.end(), block.begin(), block.end());
    audio.Update();
  }
  return out;
}

std::size_t LastAudibleFrame(const std::vector<float>& out) {
  for (std::size_t i = out.size() / 2; i > 0; --i)
    if (out[2 * i - 2] != 0.0f || out[2 * i - 1] != 0.0f) return i;
  return 0;
}

// A sound type without a speed of its own (speed 0) plays at the stream's own rate to its end,
// so a type that allows one sound at a time starts its next play. Streamed from the file (one
// at a time) and from a shared decoded sample (several at a time) alike.
TEST(AudioManagerOnModule, SpeedZeroPlaysAtTheStreamsOwnRateToItsEnd) {
  struct Case {
    const char* file;
    int max;
    double outputFrames;  // one play at the stream's own rate, at 44100 Hz
  };
  for (const Case& c : {Case{"tone440.ogg", 1, 5512.0 * 2}, Case{"tone440.wav", 1, 4410.0},
                        Case{"tone440.ogg", 2, 5512.0 * 2}}) {
    SCOPED_TRACE(std::string(c.file) + ", max " + std::to_string(c.max));
    wz::core::CTimeManager time([] { return 0.0; });
    wz::sound::CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr), WZ_SOUND_MODULE, SoundDeviceNone);
    CSoundLibrary mix(WZ_SOUND_MODULE);  // the same module: its offline mix
    ASSERT_TRUE(audio.CreateSoundType(L"hit", L"sfx", wz::misc::AnsiToWide(Fixture(c.file)), c.max));
    ASSERT_TRUE(audio.SetSpeed(L"hit", 0.0f));
    for (int play = 0; play < 2; ++play) {
      SCOPED_TRACE("play " + std::to_string(play + 1));
      const unsigned h = audio.Play(L"hit");
      ASSERT_NE(h, 0u);
      const std::vector<float> out = RenderWhilePlaying(audio, mix, h);
      EXPECT_FALSE(audio.IsPlaying(h));
      EXPECT_NEAR(static_cast<double>(LastAudibleFrame(out)), c.outputFrames, 2.0);
    }
  }
}

// Without an output device the manager mixes on its caller's clock (a windowed check's): a sound
// plays while less than its length has been mixed since the clock's first reading, its place
// follows that clock, and it ends once its length has been mixed, whatever the wall clock did.
TEST(AudioManagerOnModule, MixToPlaysSoundsOnTheCallersClock) {
  struct Case {
    double startMs;  // the clock's first reading
    double stepMs;   // the clock's step between two updates
  };
  for (const Case& c : {Case{0.0, 20.0}, Case{5000.0, 20.0}, Case{123.0, 7.5}}) {
    SCOPED_TRACE("from " + std::to_string(c.startMs) + " ms by " + std::to_string(c.stepMs) + " ms");
    wz::core::CTimeManager time([] { return 0.0; });
    wz::sound::CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr), WZ_SOUND_MODULE, SoundDeviceNone);
    ASSERT_TRUE(audio.CreateSoundType(L"hit", L"sfx", wz::misc::AnsiToWide(Fixture("tone440.wav")), 1));
    ASSERT_TRUE(audio.SetSpeed(L"hit", 0.0f));  // the stream's own rate: 100 ms
    audio.MixTo(c.startMs);
    const unsigned h = audio.Play(L"hit");
    ASSERT_NE(h, 0u);
    double mixed = 0.0;
    for (; mixed + c.stepMs < 100.0; mixed += c.stepMs) {
      audio.MixTo(c.startMs + mixed + c.stepMs);
      audio.Update();
      ASSERT_TRUE(audio.IsPlaying(h)) << "after " << mixed + c.stepMs << " ms mixed";
      EXPECT_NEAR(audio.GetPosition(h), mixed + c.stepMs, 0.1) << "after " << mixed + c.stepMs << " ms mixed";
    }
    // The update after the mix that reaches the end sees the channel stopped; the next one lets
    // the sound go.
    for (int step = 0; step < 3 && audio.IsPlaying(h); ++step) {
      mixed += c.stepMs;
      audio.MixTo(c.startMs + mixed);
      audio.Update();
    }
    EXPECT_FALSE(audio.IsPlaying(h)) << "after " << mixed << " ms mixed";
  }
}

}  // namespace
