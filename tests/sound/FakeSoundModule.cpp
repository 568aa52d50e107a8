// A fake sound module with the sound module's entry points (built with
// WZ_FAKE_WITHOUT_CHANNEL_PLAY it lacks "wzsnd_ChannelPlay").

#include <cstdio>
#include <cstring>

#include "platform/audio/SoundModuleApi.h"
#include "tests/sound/FakeSoundModule.h"

// Imitates a sound module without decoding or mixing: each exported call looks up or changes plain
// records in one shared state and returns a fixed kind of answer. Streams and samples are made
// from a 16-byte header alone and get handles from one counter; the channel calls then find their
// record by handle and count or store what was asked. No call moves a position forward or ends a
// channel by itself, so a played channel stays active until it is paused, stopped or freed, or
// until a test writes to the state.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace wz::audio;
using wz::test::FakeChannel;
using wz::test::FakeState;

namespace {

// Nothing here resets it: counters and records carry on across Init and Free until the module is
// unloaded or a test clears them.
FakeState g_State;

// Freed records stay in the map, so a test can still read their counters, but here they count as
// unknown. A sample's handle gives null too, since samples live in their own map.
FakeChannel* Find(std::uint32_t handle) {
  auto found = g_State.channels.find(handle);
  return found == g_State.channels.end() || found->second.freed ? nullptr : &found->second;
}

// Leaves the channel untouched on failure. The size is checked first because the header reads
// reach byte 15; the stated length is not compared with the size.
bool ParseFake(const unsigned char* bytes, std::uint64_t size, FakeChannel& channel) {
  if (size < 16 || std::memcmp(bytes, "FAKE", 4) != 0) return false;
  std::uint32_t rate = 0;
  std::uint64_t length = 0;
  // Highest byte first, so the little-endian bytes 44 AC 00 00 (hex) become 0x0000AC44, which is
  // 44100.
  for (int i = 3; i >= 0; --i) rate = rate << 8 | bytes[4 + i];
  for (int i = 7; i >= 0; --i) length = length << 8 | bytes[8 + i];
  // wzsnd_ChannelBytes2Seconds divides by the rate.
  if (rate == 0) return false;
  channel.rate = rate;
  channel.frequency = static_cast<std::int32_t>(rate);
  channel.lengthBytes = length;
  return true;
}

}  // namespace

FAKE_EXPORT FakeState* wzsndfake_State() { return &g_State; }

FAKE_EXPORT int wzsnd_Init(int device, std::uint32_t frequency) {
  ++g_State.initCalls;
  g_State.initDevice = device;
  g_State.initFrequency = frequency;
  return 1;
}
FAKE_EXPORT int wzsnd_Stop() { return ++g_State.stopCalls, 1; }
FAKE_EXPORT int wzsnd_Free() { return ++g_State.freeCalls, 1; }

FAKE_EXPORT std::uint32_t wzsnd_StreamCreateFile(int inMemory, const void* file, std::uint64_t, std::uint64_t length) {
  FakeChannel channel;
  channel.fromMemory = inMemory != 0;
  if (inMemory) {
    if (!ParseFake(static_cast<const unsigned char*>(file), length, channel)) return 0;
  } else {
    channel.file = static_cast<const char*>(file);
    unsigned char head[16] = {};
    std::FILE* f = std::fopen(channel.file.c_str(), "rb");
    if (!f) return 0;
    // A file shorter than the header gives a count below 16, which ParseFake refuses.
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (!ParseFake(head, got, channel)) return 0;
  }
  // Incremented before use, so the first handle is 1 and 0 can only mean failure. A refused file
  // uses up no handle.
  g_State.channels[++g_State.lastHandle] = channel;
  return g_State.lastHandle;
}

FAKE_EXPORT int wzsnd_StreamFree(std::uint32_t stream) {
  FakeChannel* channel = Find(stream);
  if (!channel) return 0;
  channel->freed = true;
  channel->active = 0;
  return 1;
}

FAKE_EXPORT std::uint32_t wzsnd_SampleCreate(const void* data, std::uint64_t length) {
  FakeChannel parsed;
  if (!data || !ParseFake(static_cast<const unsigned char*>(data), length, parsed)) return 0;
  ++g_State.decodes;
  wz::test::FakeSample& sample = g_State.samples[++g_State.lastHandle];
  sample.rate = parsed.rate;
  sample.lengthBytes = parsed.lengthBytes;
  return g_State.lastHandle;
}

// Rate and length are copied into the channel, so it keeps working after wzsnd_SampleFree, which
// marks only the sample.
FAKE_EXPORT std::uint32_t wzsnd_SampleGetChannel(std::uint32_t handle) {
  auto found = g_State.samples.find(handle);
  if (found == g_State.samples.end() || found->second.freed) return 0;
  ++found->second.channelsMade;
  FakeChannel channel;
  channel.fromMemory = true;
  channel.sample = handle;
  channel.rate = found->second.rate;
  channel.frequency = static_cast<std::int32_t>(channel.rate);
  channel.lengthBytes = found->second.lengthBytes;
  g_State.channels[++g_State.lastHandle] = channel;
  return g_State.lastHandle;
}

FAKE_EXPORT int wzsnd_SampleFree(std::uint32_t handle) {
  auto found = g_State.samples.find(handle);
  if (found == g_State.samples.end() || found->second.freed) return 0;
  found->second.freed = true;
  return 1;
}

// The same code whatever failed last, even after an unknown handle.
FAKE_EXPORT int wzsnd_ErrorGetCode() { return ++g_State.errorCalls, SoundErrorFormat; }

FAKE_EXPORT int wzsnd_ChannelGetInfo(std::uint32_t handle, SoundChannelInfo* info) {
  FakeChannel* channel = Find(handle);
  if (!channel || !info) return 0;
  info->frequency = channel->rate;
  info->channels = 1;
  return 1;
}

FAKE_EXPORT std::uint64_t wzsnd_ChannelGetLength(std::uint32_t handle) {
  FakeChannel* channel = Find(handle);
  return channel ? channel->lengthBytes : 0;
}

FAKE_EXPORT double wzsnd_ChannelBytes2Seconds(std::uint32_t handle, std::uint64_t position) {
  FakeChannel* channel = Find(handle);
  // Four bytes a frame at the file's own rate, not the frequency set later: at 22050, position
  // 44100 is 44100 / 88200 = 0.5 seconds.
  return channel ? static_cast<double>(position) / (channel->rate * 4.0) : 0.0;
}

FAKE_EXPORT std::uint64_t wzsnd_ChannelGetPosition(std::uint32_t handle) {
  FakeChannel* channel = Find(handle);
  return channel ? channel->positionBytes : 0;
}

FAKE_EXPORT int wzsnd_ChannelGetAttributes(std::uint32_t handle, std::uint32_t* frequency, std::uint32_t* volume,
                                           std::int32_t* pan) {
  FakeChannel* channel = Find(handle);
  if (!channel) return 0;
  if (frequency) *frequency = static_cast<std::uint32_t>(channel->frequency);
  if (volume) *volume = static_cast<std::uint32_t>(channel->volume);
  if (pan) *pan = channel->pan;
  return 1;
}

// Values are stored without range checks, so a frequency of 0 reads back as 0.
FAKE_EXPORT int wzsnd_ChannelSetAttributes(std::uint32_t handle, std::int32_t frequency, std::int32_t volume,
                                           std::int32_t pan) {
  FakeChannel* channel = Find(handle);
  if (!channel) return 0;
  channel->frequency = frequency;
  channel->volume = volume;
  channel->pan = pan;
  return 1;
}

#ifndef WZ_FAKE_WITHOUT_CHANNEL_PLAY
// Without restart the position is kept, and a stopped channel starts as readily as a paused one.
FAKE_EXPORT int wzsnd_ChannelPlay(std::uint32_t handle, int restart) {
  FakeChannel* channel = Find(handle);
  if (!channel) return 0;
  if (restart) {
    ++channel->starts;
    channel->positionBytes = 0;
  } else {
    ++channel->resumes;
  }
  channel->active = 1;
  return 1;
}
#endif

FAKE_EXPORT int wzsnd_ChannelPause(std::uint32_t handle) {
  FakeChannel* channel = Find(handle);
  // Only a playing channel can be paused, so a second pause returns 0 and is not counted.
  if (!channel || channel->active != 1) return 0;
  ++channel->pauses;
  channel->active = 3;
  return 1;
}

// Also succeeds, and counts, on a channel already stopped; the position stays where it was.
FAKE_EXPORT int wzsnd_ChannelStop(std::uint32_t handle) {
  FakeChannel* channel = Find(handle);
  if (!channel) return 0;
  ++channel->stops;
  channel->active = 0;
  return 1;
}

FAKE_EXPORT std::uint32_t wzsnd_ChannelIsActive(std::uint32_t handle) {
  FakeChannel* channel = Find(handle);
  return channel ? channel->active : 0;
}
