#pragma once
// The state of the fake sound module (FakeSoundModule.cpp): a stand-in for libwzsound.so that
// records what the audio manager asks of it. Tests load the same module and read this state
// through the exported "wzsndfake_State".
//
// Fake sound files: "FAKE", uint32 sample rate, uint64 length in bytes (little-endian);
// a second of data is rate * 4 bytes. Anything else fails to open (error SoundErrorFormat).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wz::test {

struct FakeChannel {
  bool fromMemory = false;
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

struct FakeState {
  int initCalls = 0;
  int initDevice = -1;
  std::uint32_t initFrequency = 0;
  int stopCalls = 0;
  int freeCalls = 0;
  int errorCalls = 0;
  std::uint32_t lastHandle = 0;
  std::map<std::uint32_t, FakeChannel> channels;
};

using FakeStateFn = FakeState* (*)();
constexpr const char* kFakeStateName = "wzsndfake_State";

}  // namespace wz::test
