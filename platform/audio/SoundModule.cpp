// The entry points of the sound module "libwzsound.so" (see SoundModuleApi.h). One lock
// serialises every entry point and the output device's mixing callback.

#include <SDL.h>

#include <memory>
#include <new>
#include <mutex>
#include <string>

#include "platform/audio/Decoder.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundModuleApi.h"

// C linkage keeps the plain name that the run-time lookup asks for, and default visibility exports
// it even when the build hides symbols by default.
#define WZSND_EXPORT extern "C" __attribute__((visibility("default")))

namespace wz::audio {
namespace {

// Decoded samples larger than this are refused: such sounds are played as streams.
constexpr std::uint64_t kMaxSampleBytes = std::uint64_t(256) << 20;

// The mixer's presence marks the module as initialised; the entry points test it under the lock.
// `error` is one code for the whole process, not one per thread, so a call from another thread can
// replace it before it is read.
struct ModuleState {
  std::mutex lock;
  std::unique_ptr<CMixer> mixer;  // present while initialised
  SDL_AudioDeviceID device = 0;   // 0 with SoundDeviceNone
  bool sdlAudio = false;          // SDL's audio subsystem was started by Init
  int error = SoundOk;
};

// Made when the module is loaded. It is freed when the module is unloaded or the program ends
// with the module freed; a program that exits without freeing the module still has the device
// thread mixing while static objects are torn down, and the state stays for it.
ModuleState* g_State = new ModuleState;

ModuleState& State() {
  if (!g_State) g_State = new ModuleState;  // a call made after the module let its state go
  return *g_State;
}

// Runs when the module is unloaded or the process exits. A mixer or an open device means that the
// callback may still use the state, so it is then left alone.
__attribute__((destructor)) void FreeStateWhenIdle() {
  if (g_State && !g_State->mixer && g_State->device == 0) {
    delete g_State;
    g_State = nullptr;
  }
}

// SDL calls this on its own audio thread. It waits for the lock, so a long hold elsewhere delays
// the sound; this is why opening and decoding files happen unlocked.
void MixCallback(void*, Uint8* stream, int length) {
  ModuleState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // A stereo float frame takes 8 bytes, so a buffer of 1024 frames arrives as a length of 8192.
  const auto frames = static_cast<std::uint32_t>(length / static_cast<int>(2 * sizeof(float)));
  if (state.mixer)
    state.mixer->Render(reinterpret_cast<float*>(stream), frames);
  else
    SDL_memset(stream, 0, static_cast<std::size_t>(length));
}

// Opens the default output, falling back to SDL's dummy driver (no sound hardware).
bool OpenDevice(ModuleState& state, std::uint32_t frequency) {
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = static_cast<int>(frequency);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = MixCallback;
  // A null driver name lets SDL pick one. If starting it or opening its device fails, the loop
  // goes on to the dummy driver, which plays nothing but still runs the callback.
  for (const char* driver : {static_cast<const char*>(nullptr), "dummy"}) {
    if (SDL_AudioInit(driver) != 0) continue;
    state.sdlAudio = true;
    SDL_AudioSpec have;
    // With no changes allowed, SDL converts to the hardware's format itself, so the callback keeps
    // getting stereo floats at the rate the mixer was made for.
    state.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (state.device != 0) return true;
    // The subsystem must be shut down before the next pass can start it with another driver.
    SDL_AudioQuit();
    state.sdlAudio = false;
  }
  return false;
}

// Call it without the lock: closing waits for the callback, which may itself be waiting for the
// lock. The device closes before its subsystem, and the cleared fields make a second call do
// nothing.
void CloseDevice(ModuleState& state) {
  if (state.device != 0) SDL_CloseAudioDevice(state.device);
  state.device = 0;
  if (state.sdlAudio) SDL_AudioQuit();
  state.sdlAudio = false;
}

// Runs `action` on the channel under the lock; `fallback` for an unknown handle.
template <typename Result, typename Action>
Result WithChannel(std::uint32_t handle, Result fallback, Action action) {
  ModuleState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  CChannel* channel = state.mixer ? state.mixer->Find(handle) : nullptr;
  if (!channel) {
    state.error = state.mixer ? SoundErrorHandle : SoundErrorInit;
    return fallback;
  }
  // Success is recorded before `action` runs, so that the action can replace it with its own
  // error. The action runs under the lock, which is not recursive, and must not call an entry
  // point.
  state.error = SoundOk;
  return action(*channel, state);
}

}  // namespace
}  // namespace wz::audio

using namespace wz::audio;

// The mixer is made before the device is opened, so the callback finds it from the first call, and
// a second Init meanwhile is refused. A failed open takes the mixer and the decoder set-up down
// again, so Init can be retried.
WZSND_EXPORT int wzsnd_Init(int device, std::uint32_t frequency) {
  ModuleState& state = State();
  // The device thread takes the lock in its callback, so it is opened outside of it.
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.mixer) {
      state.error = SoundErrorInit;
      return 0;
    }
    if ((device != SoundDeviceNone && device != SoundDeviceDefault) || frequency < 8000 || frequency > 192000) {
      state.error = SoundErrorParam;
      return 0;
    }
    if (!InitDecoders()) {
      state.error = SoundErrorInit;
      return 0;
    }
    state.mixer = std::make_unique<CMixer>(frequency);
    state.error = SoundOk;
  }
  // The device stays 0 here, which is what lets wzsnd_Render work.
  if (device == SoundDeviceNone) return 1;
  if (!OpenDevice(state, frequency)) {
    std::lock_guard<std::mutex> guard(state.lock);
    state.mixer.reset();
    ShutdownDecoders();
    state.error = SoundErrorDevice;
    return 0;
  }
  // SDL opens devices paused; the callback runs from here on.
  SDL_PauseAudioDevice(state.device, 0);
  return 1;
}

// Pauses the output as a whole: the channels keep their states and positions and stay valid.
// Without a device it only reports success.
WZSND_EXPORT int wzsnd_Stop() {
  ModuleState& state = State();
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.mixer) {
      state.error = SoundErrorInit;
      return 0;
    }
    state.error = SoundOk;
    device = state.device;
  }
  // SDL waits for a running callback, which takes the lock: called without it.
  if (device != 0) SDL_PauseAudioDevice(device, 1);
  return 1;
}

// Every stream, channel and sample goes with the mixer, so their handles become unknown.
WZSND_EXPORT int wzsnd_Free() {
  ModuleState& state = State();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.mixer) {
      state.error = SoundErrorInit;
      return 0;
    }
  }
  CloseDevice(state);  // joins the device thread (outside the lock) before the mixer goes
  std::lock_guard<std::mutex> guard(state.lock);
  state.mixer.reset();
  // Comes after the mixer is gone, because its stream channels own decoders that still need the
  // library.
  ShutdownDecoders();
  state.error = SoundOk;
  return 1;
}

// The lock is taken twice, around the checks and around the Add, with the slow work in between.
// The new channel starts out stopped.
WZSND_EXPORT std::uint32_t wzsnd_StreamCreateFile(int inMemory, const void* file, std::uint64_t offset,
                                                  std::uint64_t length) {
  ModuleState& state = State();
  std::unique_lock<std::mutex> guard(state.lock);
  if (!state.mixer) {
    state.error = SoundErrorInit;
    return 0;
  }
  // A length of 0 means "to the end" for a file, but for memory there is no end to find, so it is
  // refused.
  if (!file || (inMemory && length == 0)) {
    state.error = SoundErrorParam;
    return 0;
  }
  // Opening and decoding the start of the file runs without the lock, so the device keeps
  // mixing meanwhile.
  guard.unlock();
  std::unique_ptr<CByteSource> source = inMemory ? OpenMemorySource(file, offset, length)
                                                 : OpenFileSource(static_cast<const char*>(file), offset, length);
  if (!source) {
    std::lock_guard<std::mutex> relock(state.lock);
    state.error = inMemory ? SoundErrorParam : SoundErrorFile;
    return 0;
  }
  std::unique_ptr<CDecoder> decoder = OpenDecoder(std::move(source));
  guard.lock();
  if (!decoder) {
    state.error = SoundErrorFormat;
    return 0;
  }
  // Free may have run while the lock was released, so the earlier check no longer counts.
  if (!state.mixer) {
    state.error = SoundErrorInit;
    return 0;
  }
  state.error = SoundOk;
  return state.mixer->Add(std::make_unique<CChannel>(std::move(decoder)));
}

// Destroys the channel even while it plays; the lock keeps that from happening in the middle of a
// mix.
WZSND_EXPORT int wzsnd_StreamFree(std::uint32_t stream) {
  ModuleState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.mixer || !state.mixer->Remove(stream)) {
    state.error = state.mixer ? SoundErrorHandle : SoundErrorInit;
    return 0;
  }
  state.error = SoundOk;
  return 1;
}

// The decoder is gone before the call returns and the sample holds its own floats, so the caller
// may then release `data`.
WZSND_EXPORT std::uint32_t wzsnd_SampleCreate(const void* data, std::uint64_t length) {
  ModuleState& state = State();
  std::unique_lock<std::mutex> guard(state.lock);
  if (!state.mixer) {
    state.error = SoundErrorInit;
    return 0;
  }
  if (!data || length == 0) {
    state.error = SoundErrorParam;
    return 0;
  }
  // Decoding runs without the lock, so the device keeps mixing meanwhile.
  guard.unlock();
  int error = SoundOk;
  std::shared_ptr<const CSample> sample;
  if (std::unique_ptr<CDecoder> decoder = OpenDecoder(OpenMemorySource(data, 0, length))) {
    // The size limit does not guarantee that the memory is there, so a failed allocation is
    // reported with the same code as a sample that is too large.
    try {
      // 256 MiB holds 33554432 stereo frames, about 12 minutes at 44100 Hz.
      error = DecodeSample(*decoder, kMaxSampleBytes, sample);
    } catch (const std::bad_alloc&) {
      error = SoundErrorMemory;
    }
  } else {
    error = SoundErrorFormat;
  }
  guard.lock();
  // Replaces any decoding error. It also guards the AddSample below, which is reached only with a
  // mixer present.
  if (!state.mixer) error = SoundErrorInit;
  state.error = error;
  return error == SoundOk ? state.mixer->AddSample(std::move(sample)) : 0;
}

// Each call makes a separate channel with its own position, volume and pan, so one sample can
// sound several times at once. The channel must be freed through wzsnd_StreamFree.
WZSND_EXPORT std::uint32_t wzsnd_SampleGetChannel(std::uint32_t sample) {
  ModuleState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  std::shared_ptr<const CSample> data = state.mixer ? state.mixer->FindSample(sample) : nullptr;
  if (!data) {
    state.error = state.mixer ? SoundErrorHandle : SoundErrorInit;
    return 0;
  }
  state.error = SoundOk;
  return state.mixer->Add(std::make_unique<CChannel>(std::move(data)));
}

WZSND_EXPORT int wzsnd_SampleFree(std::uint32_t sample) {
  ModuleState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.mixer || !state.mixer->RemoveSample(sample)) {
    state.error = state.mixer ? SoundErrorHandle : SoundErrorInit;
    return 0;
  }
  state.error = SoundOk;
  return 1;
}

// Reading the code does not clear it. Successful calls set it to SoundOk, so ask right after the
// failure.
WZSND_EXPORT int wzsnd_ErrorGetCode() {
  ModuleState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.error;
}

WZSND_EXPORT int wzsnd_ChannelGetInfo(std::uint32_t channel, SoundChannelInfo* info) {
  return WithChannel(channel, 0, [info](CChannel& c, ModuleState& state) {
    if (!info) {
      state.error = SoundErrorParam;
      return 0;
    }
    // This is the source's own rate, which a changed playback frequency does not affect.
    info->frequency = c.GetRate();
    info->channels = c.GetChannelCount();
    return 1;
  });
}

WZSND_EXPORT std::uint64_t wzsnd_ChannelGetLength(std::uint32_t channel) {
  // The fallback's type sets the return type of WithChannel; a plain 0 would make it int and cut
  // off large lengths.
  return WithChannel(channel, std::uint64_t{0}, [](CChannel& c, ModuleState&) { return c.GetLengthBytes(); });
}

WZSND_EXPORT double wzsnd_ChannelBytes2Seconds(std::uint32_t channel, std::uint64_t position) {
  return WithChannel(channel, 0.0, [position](CChannel& c, ModuleState&) { return c.BytesToSeconds(position); });
}

WZSND_EXPORT std::uint64_t wzsnd_ChannelGetPosition(std::uint32_t channel) {
  return WithChannel(channel, std::uint64_t{0}, [](CChannel& c, ModuleState&) { return c.GetPositionBytes(); });
}

WZSND_EXPORT int wzsnd_ChannelGetAttributes(std::uint32_t channel, std::uint32_t* frequency, std::uint32_t* volume,
                                            std::int32_t* pan) {
  return WithChannel(channel, 0, [=](CChannel& c, ModuleState&) {
    if (frequency) *frequency = c.GetFrequency();
    if (volume) *volume = c.GetVolume();
    if (pan) *pan = c.GetPan();
    return 1;
  });
}

WZSND_EXPORT int wzsnd_ChannelSetAttributes(std::uint32_t channel, std::int32_t frequency, std::int32_t volume,
                                            std::int32_t pan) {
  return WithChannel(channel, 0, [=](CChannel& c, ModuleState&) {
    c.SetAttributes(frequency, volume, pan);
    return 1;
  });
}

// SoundErrorEnded covers both a channel at its end and a restart whose rewind failed.
WZSND_EXPORT int wzsnd_ChannelPlay(std::uint32_t channel, int restart) {
  return WithChannel(channel, 0, [restart](CChannel& c, ModuleState& state) {
    if (c.Play(restart != 0)) return 1;
    state.error = SoundErrorEnded;
    return 0;
  });
}

WZSND_EXPORT int wzsnd_ChannelPause(std::uint32_t channel) {
  return WithChannel(channel, 0, [](CChannel& c, ModuleState& state) {
    if (c.Pause()) return 1;
    state.error = SoundErrorNotAvail;
    return 0;
  });
}

WZSND_EXPORT int wzsnd_ChannelStop(std::uint32_t channel) {
  return WithChannel(channel, 0, [](CChannel& c, ModuleState&) {
    c.Stop();
    return 1;
  });
}

WZSND_EXPORT std::uint32_t wzsnd_ChannelIsActive(std::uint32_t channel) {
  // An unknown handle also gives ChannelStopped; only the error code tells it from a channel that
  // has stopped.
  return WithChannel(channel, std::uint32_t{ChannelStopped},
                     [](CChannel& c, ModuleState&) { return static_cast<std::uint32_t>(c.GetActivity()); });
}

// Refused while a device is open, because its callback advances the same channels and each side
// would take frames from the other. Asking for 0 frames returns 0 as well, but with SoundOk.
WZSND_EXPORT std::uint32_t wzsnd_Render(float* out, std::uint32_t frames) {
  ModuleState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.mixer || state.device != 0) {
    state.error = state.mixer ? SoundErrorNotAvail : SoundErrorInit;
    return 0;
  }
  if (!out) {
    state.error = SoundErrorParam;
    return 0;
  }
  state.mixer->Render(out, frames);
  state.error = SoundOk;
  return frames;
}
