// Starting sounds through the audio manager beside decoding the sound's file. The sound is a
// one-second Ogg Vorbis effect (44100 Hz mono, a struck tone with noise), as a brick hit plays.
//
//   BM_DecodeOggBaseline      the file decoded whole with libvorbisfile from memory into
//                             interleaved floats (the decoder's own float output, no copies
//                             beyond the one into the result): the cost a play must stay well
//                             under
//   BM_Play100                100 plays of the sound type (the play starts only; the sounds
//                             are stopped and erased outside the timing); "per_play" is one start
//   BM_PlayAndMixToEnd        one play mixed through the offline device to its end, everything
//                             a play costs (start, mix, end, erase)
//   BM_CreateSoundType        making the sound type from its file and removing it again: the
//                             once-per-type cost (the load)
//
// Before timing, one play rendered through the module is checked against the baseline's decoded
// samples, so both sides produce the same sound.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/TimeManager.h"
#include "framework/sound/AudioManager.h"
#include "framework/sound/SoundLibrary.h"
#include "tests/sound/fixtures/OggEncoder.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace wz::audio;

constexpr int kRate = 44100;
constexpr int kPlays = 100;

std::vector<float> Effect() {
  std::vector<float> samples(kRate);
  std::uint32_t seed = 7;
  for (int i = 0; i < kRate; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / kRate;
    const double noise = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
    samples[i] = static_cast<float>(std::exp(-4.0 * t) * (0.5 * std::sin(2.0 * M_PI * 660.0 * t) + 0.2 * noise));
  }
  return samples;
}


// The effect as a file in a temporary folder, made once per run.
struct EffectFile {
  std::string folder;
  std::string path;
  std::vector<unsigned char> bytes;
  EffectFile() {
    char pattern[] = "/tmp/wz_sound_play_bench_XXXXXX";
    folder = mkdtemp(pattern);
    path = folder + "/hit.ogg";
    bytes = EncodeOggMono(kRate, 0.4f, Effect());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ~EffectFile() {
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }
};

const EffectFile& File() {
  static const EffectFile file;
  return file;
}

// ---- The baseline: libvorbisfile over the bytes in memory.

struct MemoryReader {
  const unsigned char* data;
  std::size_t size;
  std::size_t position;
};

std::size_t ReadMemory(void* buffer, std::size_t size, std::size_t count, void* source) {
  auto* reader = static_cast<MemoryReader*>(source);
  const std::size_t bytes = std::min(size * count, reader->size - reader->position);
  std::memcpy(buffer, reader->data + reader->position, bytes);
  reader->position += bytes;
  return size == 0 ? 0 : bytes / size;
}
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* reader = static_cast<MemoryReader*>(source);
  const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? reader->position : reader->size;
  if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(reader->size)) return -1;
  reader->position = static_cast<std::size_t>(base + offset);
  return 0;
}
long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->position); }

// Decodes the whole file into `out` (interleaved); false when it does not decode.
bool DecodeOgg(const std::vector<unsigned char>& bytes, std::vector<float>& out) {
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  OggVorbis_File file;
  const ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
  if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) < 0) return false;
  const int channels = ov_info(&file, -1)->channels;
  out.resize(static_cast<std::size_t>(ov_pcm_total(&file, -1)) * channels);
  std::size_t done = 0;
  for (;;) {
    float** pcm = nullptr;
    int link = 0;
    const long got = ov_read_float(&file, &pcm, 4096, &link);
    if (got <= 0) break;
    const std::size_t frames = std::min<std::size_t>(static_cast<std::size_t>(got), out.size() / channels - done);
    for (std::size_t i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) out[(done + i) * channels + c] = pcm[c][i];
    done += frames;
  }
  ov_clear(&file);
  out.resize(done * channels);
  return true;
}

// ---- The project: the audio manager over the sound module's offline device.

struct Player {
  wz::core::CTimeManager time{[] { return 0.0; }};
  std::unique_ptr<wz::sound::CAudioManager> audio;
  std::unique_ptr<wz::sound::CSoundLibrary> mix;  // the same module: its offline mix
  std::wstring file = wz::misc::AnsiToWide(File().path);

  Player() {
    audio = std::make_unique<wz::sound::CAudioManager>(time.AttachTimer(L"AudioManager", nullptr), WZ_SOUND_MODULE,
                                                       SoundDeviceNone);
    mix = std::make_unique<wz::sound::CSoundLibrary>(WZ_SOUND_MODULE);
  }
  bool Ready() { return audio->IsLibraryLoaded() && audio->CreateSoundType(L"hit", L"sfx", file, -1); }
  // Renders until the sound is gone; the left channel of what was rendered.
  std::vector<float> PlayToEnd(unsigned handle) {
    std::vector<float> left;
    left.reserve(4u * kRate);
    std::vector<float> block(2 * 1024);
    while (audio->IsPlaying(handle) && left.size() < 4u * kRate) {
      mix->Render(block.data(), 1024);
      for (std::size_t i = 0; i < 1024; ++i) left.push_back(block[2 * i]);
      audio->Update();
    }
    return left;
  }
};

// Both sides give the same samples: the baseline's decode and a play mixed by the module.
bool SameSound(benchmark::State& state) {
  std::vector<float> decoded;
  if (!DecodeOgg(File().bytes, decoded) || decoded.size() != static_cast<std::size_t>(kRate)) {
    state.SkipWithError("the baseline does not decode the effect");
    return false;
  }
  Player player;
  if (!player.Ready()) {
    state.SkipWithError("the sound type cannot be made");
    return false;
  }
  const std::vector<float> played = player.PlayToEnd(player.audio->Play(L"hit"));
  if (played.size() < decoded.size()) {
    state.SkipWithError("the play ended early");
    return false;
  }
  for (std::size_t i = 0; i < decoded.size(); ++i)
    if (std::fabs(played[i] - decoded[i]) > 1e-6f) {
      state.SkipWithError("the play differs from the decoded file");
      return false;
    }
  for (std::size_t i = decoded.size(); i < played.size(); ++i)
    if (played[i] != 0.0f) {
      state.SkipWithError("the play lasts longer than the file");
      return false;
    }
  return true;
}

void BM_DecodeOggBaseline(benchmark::State& state) {
  if (!SameSound(state)) return;
  const std::vector<unsigned char>& bytes = File().bytes;
  std::vector<float> out;
  for (auto _ : state) {
    DecodeOgg(bytes, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeOggBaseline)->Unit(benchmark::kMicrosecond);

void BM_Play100(benchmark::State& state) {
  Player player;
  if (!player.Ready()) {
    state.SkipWithError("the sound type cannot be made");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kPlays; ++i) benchmark::DoNotOptimize(player.audio->Play(L"hit"));
    state.PauseTiming();
    player.audio->StopAll(0.0f);
    player.audio->Update();
    state.ResumeTiming();
  }
  state.counters["per_play"] =
      benchmark::Counter(kPlays, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Play100)->Unit(benchmark::kMicrosecond);

void BM_PlayAndMixToEnd(benchmark::State& state) {
  Player player;
  if (!player.Ready()) {
    state.SkipWithError("the sound type cannot be made");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(player.PlayToEnd(player.audio->Play(L"hit")).size());
}
BENCHMARK(BM_PlayAndMixToEnd)->Unit(benchmark::kMicrosecond);

void BM_CreateSoundType(benchmark::State& state) {
  Player player;
  for (auto _ : state) {
    if (!player.audio->CreateSoundType(L"hit", L"sfx", player.file, -1)) {
      state.SkipWithError("the sound type cannot be made");
      return;
    }
    player.audio->RemoveSoundType(L"hit");
  }
}
BENCHMARK(BM_CreateSoundType)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
