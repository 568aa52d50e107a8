// The sound module's mixer: 32 channels playing at once, mixed into one second of 44.1 kHz
// stereo through the offline device. Half the channels are mono 22050 Hz (resampled to the
// output rate), half stereo 44100 Hz played at 1.1 times their rate; each has its own volume
// and pan. The CPU time per iteration is the CPU time per second of audio.
//
//   BM_Mix32ChannelsOneSecond   the module: streams on the WAV files in memory
//   BM_Mix32ChannelsBaseline    the same mix as one plain loop over the files decoded up front
//                               by SDL (the same library the module decodes WAV with): linear
//                               interpolation, gain and pan per frame, the sum clipped
//
// Before timing, both sides' second of output is checked to be the same.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/sound/SoundLibrary.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace wz::audio;

// A 16-bit PCM WAV of two seconds of a sine tone.
std::vector<unsigned char> MakeWav(std::uint32_t rate, std::uint16_t channels) {
  const std::uint32_t frames = rate * 2;
  const std::uint32_t dataBytes = frames * channels * 2;
  std::vector<unsigned char> wav;
  auto put = [&wav](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  auto tag = [&wav](const char* text) { wav.insert(wav.end(), text, text + 4); };
  tag("RIFF");
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * 2, 4);
  put(channels * 2, 2);
  put(16, 2);
  tag("data");
  put(dataBytes, 4);
  for (std::uint32_t i = 0; i < frames; ++i)
    for (std::uint16_t c = 0; c < channels; ++c)
      put(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(0.0627 * (i + 100 * c)))), 2);
  return wav;
}

constexpr int kChannels = 32;
constexpr std::uint32_t kOutRate = 44100;
constexpr std::uint32_t kBlock = 1024;

struct ChannelSetup {
  bool mono;
  std::int32_t frequency;
  std::int32_t volume;
  std::int32_t pan;
};

ChannelSetup Setup(int i) {
  const bool mono = i % 2 == 0;
  return {mono, mono ? 22050 : 48510, 20 + i * 2, i * 6 - 96};
}

const std::vector<unsigned char>& Wav(bool mono) {
  static const std::vector<unsigned char> monoWav = MakeWav(22050, 1);
  static const std::vector<unsigned char> stereoWav = MakeWav(44100, 2);
  return mono ? monoWav : stereoWav;
}

// ---- The module.

struct ModuleMix {
  wz::sound::CSoundLibrary library{WZ_SOUND_MODULE};
  std::vector<std::uint32_t> channels;
  std::vector<float> block = std::vector<float>(2 * kBlock);

  bool Open() {
    if (!library.IsLoaded() || !library.Init(SoundDeviceNone, kOutRate)) return false;
    for (int i = 0; i < kChannels; ++i) {
      const ChannelSetup setup = Setup(i);
      const std::vector<unsigned char>& wav = Wav(setup.mono);
      const std::uint32_t channel = library.StreamCreateMemory(wav.data(), wav.size());
      if (channel == 0) return false;
      library.ChannelSetAttributes(channel, setup.frequency, setup.volume, setup.pan);
      channels.push_back(channel);
    }
    return true;
  }
  ~ModuleMix() { library.Free(); }

  // One second from the channels' start; `keep` receives it when given.
  void MixOneSecond(std::vector<float>* keep) {
    for (std::uint32_t channel : channels) library.ChannelPlay(channel, true);
    for (std::uint32_t done = 0; done < kOutRate; done += kBlock) {
      const std::uint32_t frames = std::min(kBlock, kOutRate - done);
      library.Render(block.data(), frames);
      benchmark::DoNotOptimize(block.data());
      if (keep) keep->insert(keep->end(), block.begin(), block.begin() + 2 * frames);
    }
  }
};

// ---- The baseline.

struct DecodedWav {
  std::vector<float> samples;  // interleaved
  int channels = 0;
  int rate = 0;
};

DecodedWav DecodeWithSdl(const std::vector<unsigned char>& wav) {
  DecodedWav out;
  SDL_AudioSpec spec;
  Uint8* pcm = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &spec, &pcm, &bytes))
    return out;
  SDL_AudioCVT cvt;
  SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, spec.channels, spec.freq);
  std::vector<Uint8> work(static_cast<std::size_t>(bytes) * cvt.len_mult);
  std::memcpy(work.data(), pcm, bytes);
  SDL_FreeWAV(pcm);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(bytes);
  if (SDL_ConvertAudio(&cvt) != 0) return out;
  out.samples.resize(static_cast<std::size_t>(cvt.len_cvt) / sizeof(float));
  std::memcpy(out.samples.data(), work.data(), out.samples.size() * sizeof(float));
  out.channels = spec.channels;
  out.rate = spec.freq;
  return out;
}

struct BaselineMix {
  struct Voice {
    const DecodedWav* wav;
    double step;
    float left, right;
    double position;
  };
  DecodedWav mono = DecodeWithSdl(Wav(true));
  DecodedWav stereo = DecodeWithSdl(Wav(false));
  std::vector<Voice> voices;
  std::vector<float> block = std::vector<float>(2 * kBlock);

  bool Open() {
    if (mono.samples.empty() || stereo.samples.empty()) return false;
    for (int i = 0; i < kChannels; ++i) {
      const ChannelSetup setup = Setup(i);
      const float gain = static_cast<float>(setup.volume) / 100.0f;
      const float pan = static_cast<float>(setup.pan) / 100.0f;
      voices.push_back({setup.mono ? &mono : &stereo, static_cast<double>(setup.frequency) / kOutRate,
                        gain * (pan > 0 ? 1.0f - pan : 1.0f), gain * (pan < 0 ? 1.0f + pan : 1.0f), 0.0});
    }
    return true;
  }

  void MixOneSecond(std::vector<float>* keep) {
    for (Voice& voice : voices) voice.position = 0.0;
    for (std::uint32_t done = 0; done < kOutRate; done += kBlock) {
      const std::uint32_t frames = std::min(kBlock, kOutRate - done);
      std::fill(block.begin(), block.end(), 0.0f);
      for (Voice& voice : voices) {
        const int channels = voice.wav->channels;
        const float* data = voice.wav->samples.data();
        const std::size_t last = voice.wav->samples.size() / channels - 1;
        for (std::uint32_t i = 0; i < frames; ++i) {
          const std::size_t index = static_cast<std::size_t>(voice.position);
          const float* a = data + index * channels;
          const float* b = index < last ? a + channels : a;
          const float t = static_cast<float>(voice.position - static_cast<double>(index));
          const float l = a[0] + (b[0] - a[0]) * t;
          const float r = channels == 1 ? l : a[1] + (b[1] - a[1]) * t;
          block[2 * i] += l * voice.left;
          block[2 * i + 1] += r * voice.right;
          voice.position += voice.step;
        }
      }
      for (float& s : block) s = std::clamp(s, -1.0f, 1.0f);
      benchmark::DoNotOptimize(block.data());
      if (keep) keep->insert(keep->end(), block.begin(), block.begin() + 2 * frames);
    }
  }
};

// Both sides give the same second of audio.
bool SameMix(benchmark::State& state) {
  ModuleMix module;
  BaselineMix baseline;
  if (!module.Open() || !baseline.Open()) {
    state.SkipWithError("the mix cannot be set up");
    return false;
  }
  std::vector<float> a, b;
  module.MixOneSecond(&a);
  baseline.MixOneSecond(&b);
  if (a.size() != b.size()) {
    state.SkipWithError("the mixes differ in length");
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i] - b[i]) > 1e-5f) {
      state.SkipWithError("the mixes differ");
      return false;
    }
  return true;
}

void BM_Mix32ChannelsOneSecond(benchmark::State& state) {
  if (!SameMix(state)) return;
  ModuleMix mix;
  if (!mix.Open()) {
    state.SkipWithError("the sound module does not load");
    return;
  }
  for (auto _ : state) {
    mix.MixOneSecond(nullptr);
    benchmark::ClobberMemory();
  }
  for (std::uint32_t channel : mix.channels)
    if (mix.library.ChannelIsActive(channel) != ChannelPlaying) state.SkipWithError("a channel ended early");
  // Seconds of audio mixed per second of CPU time.
  state.counters["realtime_factor"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Mix32ChannelsOneSecond)->Unit(benchmark::kMillisecond);

void BM_Mix32ChannelsBaseline(benchmark::State& state) {
  BaselineMix mix;
  if (!mix.Open()) {
    state.SkipWithError("SDL does not decode the files");
    return;
  }
  for (auto _ : state) {
    mix.MixOneSecond(nullptr);
    benchmark::ClobberMemory();
  }
  state.counters["realtime_factor"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Mix32ChannelsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
