// The sound module's mixer: 32 channels playing at once, mixed into one second of 44.1 kHz
// stereo through the offline device. Half the channels are mono 22050 Hz (resampled to the
// output rate), half stereo 44100 Hz played at 1.1 times their rate; each has its own volume
// and pan. The CPU time per iteration is the CPU time per second of audio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "framework/sound/SoundLibrary.h"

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

void BM_Mix32ChannelsOneSecond(benchmark::State& state) {
  wz::sound::CSoundLibrary library(WZ_SOUND_MODULE);
  if (!library.IsLoaded() || !library.Init(SoundDeviceNone, 44100)) {
    state.SkipWithError("the sound module does not load");
    return;
  }
  const std::vector<unsigned char> mono = MakeWav(22050, 1);
  const std::vector<unsigned char> stereo = MakeWav(44100, 2);
  std::vector<std::uint32_t> channels;
  for (int i = 0; i < 32; ++i) {
    const bool isMono = i % 2 == 0;
    const std::vector<unsigned char>& wav = isMono ? mono : stereo;
    const std::uint32_t channel = library.StreamCreateMemory(wav.data(), wav.size());
    library.ChannelSetAttributes(channel, isMono ? 22050 : 48510, 20 + i * 2, i * 6 - 96);
    channels.push_back(channel);
  }
  std::vector<float> block(2 * 1024);
  for (auto _ : state) {
    for (std::uint32_t channel : channels) library.ChannelPlay(channel, true);
    for (std::uint32_t done = 0; done < 44100; done += 1024) {
      library.Render(block.data(), std::min<std::uint32_t>(1024, 44100 - done));
      benchmark::DoNotOptimize(block.data());
    }
    benchmark::ClobberMemory();
  }
  for (std::uint32_t channel : channels)
    if (library.ChannelIsActive(channel) != ChannelPlaying) state.SkipWithError("a channel ended early");
  // Seconds of audio mixed per second of CPU time.
  state.counters["realtime_factor"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  library.Free();
}
BENCHMARK(BM_Mix32ChannelsOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
