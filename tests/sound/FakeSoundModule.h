#pragma once
// The state of the fake sound module (FakeSoundModule.cpp): a stand-in for libwzsound.so that
// records what the audio manager asks of it. Tests load the same module and read this state
// through the exported "wzsndfake_State".
//
// Fake sound files: "FAKE", uint32 sample rate, uint64 length in bytes (little-endian);
// a second of data is rate * 4 bytes. Anything else fails to open (error SoundErrorFormat).
// A sample "decodes" such a file at once, whatever length it states.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wz::test {

struct FakeChannel {
  bool fromMemory = false;   // also a channel on a sample
  std::uint32_t sample = 0;  // the sample a channel plays, 0 for a stream
  std::string file;  // the path of a file stream
  std::uint32_t rate = 0;
  std::uint64_t lengthBytes = 0;
  std::uint64_t positionBytes = 0;
  std::int32_t frequency = 0;
  std::int32_t volume = 100;
  std::int32_t pan = 0;
  std::uint32_t active = 0;  // 0 stopped, 1 playing, 3 paused
  int starts = 0;            // ChannelPlay with restart
  int resumes = 0;           // ChannelPlay without restart
  int pauses = 0;
  int stops = 0;
  bool freed = false;
};

// A decoded sample: the file's data as the fake reads it.
struct FakeSample {
  std::uint32_t rate = 0;
  std::uint64_t lengthBytes = 0;
  int channelsMade = 0;
  bool freed = false;
};

struct FakeState {
  int initCalls = 0;
  int initDevice = -1;
  std::uint32_t initFrequency = 0;
  int stopCalls = 0;
  int freeCalls = 0;
  int errorCalls = 0;
  std::uint32_t lastHandle = 0;
  std::map<std::uint32_t, FakeChannel> channels;
  std::map<std::uint32_t, FakeSample> samples;  // handles from the same count as channels
  int decodes = 0;                              // successful SampleCreate calls
};

using FakeStateFn = FakeState* (*)();
constexpr const char* kFakeStateName = "wzsndfake_State";

}  // namespace wz::test
