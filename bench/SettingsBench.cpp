// Loading a 1 MB settings file: the settings loader against TinyXML parsing the same bytes.
// Both build their in-memory tree and destroy it again in every iteration.
#include "framework/core/Settings.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <string>

namespace {

// A property file shaped like the game's: templates with attributes, nested groups, named
// objects, comments and entities, about 1 MB in all.
const std::string& OneMegabyteFile() {
  static const std::string xml = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Q5Settings version=\"3\">\n";
    char line[512];
    for (int i = 0; s.size() < (1u << 20); ++i) {
      std::snprintf(line, sizeof(line),
                    "  <!-- brick template %d -->\n"
                    "  <named_object name=\"brick_%d\">\n"
                    "    <BrickTemplate id=\"%d\" hp=\"%d\" mass=\"%.3f\" score=\"%d\" size=\"64 32\" "
                    "image=\"bricks\\brick_%d\" light=\"#255 %d %d %d\" state=\"static\" caption=\"Brick &amp; co %d\">\n"
                    "      <effect type=\"explosion\" radius=\"%.2f\" chance=\"0.25\"/>\n"
                    "      <bonus kind=\"%s\" weight=\"%d\"/>\n"
                    "    </BrickTemplate>\n"
                    "  </named_object>\n",
                    i, i, i, 1 + i % 5, 1.5 + i % 7, 10 * (i % 9), i % 40, i % 256, (i * 7) % 256, (i * 13) % 256, i,
                    20.0 + i % 11, (i % 3 == 0) ? "extra_life" : (i % 3 == 1 ? "fire_ball" : "magnet"), i % 17);
      s += line;
    }
    s += "</Q5Settings>\n";
    return s;
  }();
  return xml;
}

void BM_SettingsLoader(benchmark::State& state) {
  const std::string& xml = OneMegabyteFile();
  for (auto _ : state) {
    wz::core::CSettings settings;
    bool ok = settings.ParseXmlBuffer(xml.data(), xml.size());
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_SettingsLoader)->Unit(benchmark::kMillisecond);

void BM_TinyXml(benchmark::State& state) {
  const std::string& xml = OneMegabyteFile();
  for (auto _ : state) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    benchmark::DoNotOptimize(doc.Error());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_TinyXml)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
