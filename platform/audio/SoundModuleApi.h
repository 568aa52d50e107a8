#pragma once
// The sound module's interface: the names and signatures of the entry points that the shared
// module "libwzsound.so" exports with C linkage. The module is loaded at run time and every
// entry point is looked up by its name, so nothing here is linked against.
//
// Handles are 32-bit and never reused while the module is loaded (0 = none). Positions and
// lengths are 64-bit byte counts of the channel's decoded data: 32-bit float samples,
// interleaved over the channel's source channels. Integer results are 1 for success and 0
// for failure; after a failure the error code tells why.

#include <cstdint>

namespace wz::audio {

constexpr const char* kSoundModuleName = "libwzsound.so";

// Devices passed to Init.
enum SoundDevice : int {
  // No output device: the caller pulls the mix through Render (tests, offline rendering).
  SoundDeviceNone = 0,
  // The system's default output; SDL's dummy driver when no output can be opened.
  SoundDeviceDefault = 1,
};

// ChannelIsActive results.
enum ChannelActivity : std::uint32_t {
  ChannelStopped = 0,
  ChannelPlaying = 1,
  ChannelPaused = 3,
};

// ErrorGetCode results.
enum SoundError : int {
  SoundOk = 0,
  SoundErrorInit = 1,      // not initialised, or already initialised
  SoundErrorDevice = 2,    // the output device could not be opened
  SoundErrorFile = 3,      // the file could not be opened or read
  SoundErrorFormat = 4,    // not a supported or not a valid sound file
  SoundErrorHandle = 5,    // unknown handle
  SoundErrorParam = 6,     // invalid argument
  SoundErrorNotAvail = 7,  // not available in this state (Render with an output device)
  SoundErrorEnded = 8,     // the channel is at its end and cannot resume
  SoundErrorMemory = 9,    // the decoded sample would be too large
};

struct SoundChannelInfo {
  std::uint32_t frequency;  // sample rate of the decoded data
  std::uint32_t channels;   // 1 or 2
};

// Entry point signatures and names.
using InitFn = int (*)(int device, std::uint32_t frequency);
using StopFn = int (*)();
using FreeFn = int (*)();
// inMemory 0: `file` is a UTF-8 path read progressively from `offset` (length 0 = to the end).
// inMemory 1: `file` points at `length` bytes that stay valid until the stream is freed;
// `offset` skips leading bytes. Returns the stream handle (a channel), 0 on failure.
using StreamCreateFileFn = std::uint32_t (*)(int inMemory, const void* file, std::uint64_t offset,
                                             std::uint64_t length);
// Channels of a stream and of a sample (SampleGetChannel) are freed alike.
using StreamFreeFn = int (*)(std::uint32_t stream);
// Decodes a whole sound file held in memory (`length` bytes at `data`, read during the call
// only) into a sample: decoded data that any number of channels play without decoding again.
// Returns the sample handle (not a channel), 0 on failure.
using SampleCreateFn = std::uint32_t (*)(const void* data, std::uint64_t length);
// A new channel on the sample's data, stopped at its start; 0 for an unknown sample.
using SampleGetChannelFn = std::uint32_t (*)(std::uint32_t sample);
// Frees the sample handle; its data lives on while channels on it remain.
using SampleFreeFn = int (*)(std::uint32_t sample);
using ErrorGetCodeFn = int (*)();
using ChannelGetInfoFn = int (*)(std::uint32_t channel, SoundChannelInfo* info);
using ChannelGetLengthFn = std::uint64_t (*)(std::uint32_t channel);
using ChannelBytes2SecondsFn = double (*)(std::uint32_t channel, std::uint64_t position);
using ChannelGetPositionFn = std::uint64_t (*)(std::uint32_t channel);
// Any of the pointers may be null. Volume 0..100, pan -100 (left) .. 100 (right).
using ChannelGetAttributesFn = int (*)(std::uint32_t channel, std::uint32_t* frequency,
                                       std::uint32_t* volume, std::int32_t* pan);
// Frequency is the playback rate in Hz, 0 (or less) for the stream's own rate; volume and pan
// are clamped. ChannelGetAttributes then reports the rate in use.
using ChannelSetAttributesFn = int (*)(std::uint32_t channel, std::int32_t frequency, std::int32_t volume,
                                       std::int32_t pan);
// restart 1 plays from the start; 0 plays on from where the channel was.
using ChannelPlayFn = int (*)(std::uint32_t channel, int restart);
using ChannelPauseFn = int (*)(std::uint32_t channel);
using ChannelStopFn = int (*)(std::uint32_t channel);
using ChannelIsActiveFn = std::uint32_t (*)(std::uint32_t channel);
// Only with SoundDeviceNone: mixes the next `frames` stereo float frames into `out` (2 floats
// per frame) and returns the frame count; 0 otherwise.
using RenderFn = std::uint32_t (*)(float* out, std::uint32_t frames);

constexpr const char* kInitName = "wzsnd_Init";
constexpr const char* kStopName = "wzsnd_Stop";
constexpr const char* kFreeName = "wzsnd_Free";
constexpr const char* kStreamCreateFileName = "wzsnd_StreamCreateFile";
constexpr const char* kStreamFreeName = "wzsnd_StreamFree";
constexpr const char* kSampleCreateName = "wzsnd_SampleCreate";
constexpr const char* kSampleGetChannelName = "wzsnd_SampleGetChannel";
constexpr const char* kSampleFreeName = "wzsnd_SampleFree";
constexpr const char* kErrorGetCodeName = "wzsnd_ErrorGetCode";
constexpr const char* kChannelGetInfoName = "wzsnd_ChannelGetInfo";
constexpr const char* kChannelGetLengthName = "wzsnd_ChannelGetLength";
constexpr const char* kChannelBytes2SecondsName = "wzsnd_ChannelBytes2Seconds";
constexpr const char* kChannelGetPositionName = "wzsnd_ChannelGetPosition";
constexpr const char* kChannelGetAttributesName = "wzsnd_ChannelGetAttributes";
constexpr const char* kChannelSetAttributesName = "wzsnd_ChannelSetAttributes";
constexpr const char* kChannelPlayName = "wzsnd_ChannelPlay";
constexpr const char* kChannelPauseName = "wzsnd_ChannelPause";
constexpr const char* kChannelStopName = "wzsnd_ChannelStop";
constexpr const char* kChannelIsActiveName = "wzsnd_ChannelIsActive";
constexpr const char* kRenderName = "wzsnd_Render";

}  // namespace wz::audio
