// Writes the demo music tracks (mono Ogg Vorbis, 22050 Hz): a short tune per track, each note
// a sine with its octave and a soft attack and decay, over a quiet bass. No random numbers: the
// tunes are fixed tables, so every run writes the same bytes.
//   music_demo_tracks <output folder>
// writes demo/calm.ogg, demo/bright.ogg and menu/theme.ogg below the folder.
// Built and run by scripts/demo-data/music.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sound/fixtures/OggEncoder.h"

namespace {

constexpr int kRate = 22050;

struct Tune {
  const char* path;
  double beat;               // seconds per note
  std::vector<int> melody;   // semitones from A4; -100 is a rest
  std::vector<int> bass;     // one per four notes, semitones from A2
};

double Frequency(double base, int semitones) { return base * std::pow(2.0, semitones / 12.0); }

std::vector<float> Render(const Tune& tune) {
  const int noteFrames = static_cast<int>(tune.beat * kRate);
  const std::size_t frames = tune.melody.size() * static_cast<std::size_t>(noteFrames);
  std::vector<float> out(frames, 0.0f);
  for (std::size_t n = 0; n < tune.melody.size(); ++n) {
    const int note = tune.melody[n];
    const int bass = tune.bass[(n / 4) % tune.bass.size()];
    const double fm = Frequency(440.0, note);
    const double fb = Frequency(110.0, bass);
    for (int i = 0; i < noteFrames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double attack = std::min(1.0, t / 0.02);
      const double decay = std::exp(-3.0 * t / tune.beat);
      double s = 0.0;
      if (note > -100)
        s += 0.35 * attack * decay * (std::sin(2.0 * M_PI * fm * t) + 0.3 * std::sin(4.0 * M_PI * fm * t));
      const double tb = static_cast<double>((n % 4) * noteFrames + i) / kRate;
      s += 0.15 * std::sin(2.0 * M_PI * fb * tb);
      out[n * noteFrames + i] = static_cast<float>(s);
    }
  }
  // Half a second of fade at both ends: the track joins silence without a click.
  const std::size_t fade = kRate / 2;
  for (std::size_t i = 0; i < fade && i < frames; ++i) {
    const float k = static_cast<float>(i) / fade;
    out[i] *= k;
    out[frames - 1 - i] *= k;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: music_demo_tracks <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::vector<Tune> tunes = {
      {"demo/calm.ogg", 0.3, {0, 3, 7, 10, 7, 3, 0, -100, -2, 2, 5, 9, 5, 2, -2, -100,
                              0, 3, 7, 12, 10, 7, 3, 0, -5, -2, 2, 5, 3, 2, 0, -100}, {0, -2, 3, -5}},
      {"demo/bright.ogg", 0.22, {0, 4, 7, 12, 7, 4, 0, 4, 5, 9, 12, 17, 12, 9, 5, 9,
                                 7, 11, 14, 19, 14, 11, 7, 11, 12, 7, 4, 0, 4, 7, 12, -100,
                                 0, 4, 7, 12, 5, 9, 12, 17, 7, 11, 14, 19, 12, 7, 0, -100}, {0, 5, 7, 0}},
      {"menu/theme.ogg", 0.35, {-5, 0, 4, 7, 4, 0, 2, -100, -3, 0, 5, 9, 5, 0, 2, -100,
                                -5, 0, 4, 9, 7, 4, 2, 0, -1, 2, 7, 5, 4, 2, 0, -100}, {0, 5, 3, 7}},
  };
  for (const Tune& tune : tunes) {
    const std::vector<unsigned char> bytes = EncodeOggMono(kRate, 0.0f, Render(tune));
    if (bytes.empty()) {
      std::fprintf(stderr, "music_demo_tracks: the encoder refused %s\n", tune.path);
      return 1;
    }
    const std::string path = folder + "/" + tune.path;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "music_demo_tracks: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
