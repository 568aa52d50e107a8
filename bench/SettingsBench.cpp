// Loading a 1 MB property file: the settings loader against TinyXML parsing the same bytes into
// its document. Both build their in-memory tree and destroy it again in every iteration.
//
// Cold: every iteration loads a file never seen before. Its element names, attribute names,
// named-object keys and values are new, so the loader's interning and value pools take new
// texts as they would for a file loaded the first time. Making the next file is not timed.
// Warm: the same file again and again.
//
// Before timing, both sides load a file and must give the same tree: the same groups in the same
// order with the same names, attributes and values ("named_object" elements give keys, not
// groups; comments are not part of either tree).
//
// Each form is measured in its own process, so that neither warms the allocator or caches for the
// other: --benchmark_filter='^Cold/SettingsLoader$' and so on, one run each; instructions with
// valgrind --tool=callgrind --toggle-collect='*LoadWithSettings*' --benchmark_min_time=0 (or
// '*LoadWithTinyXml*'), which counts the loads alone.
#include "framework/core/Settings.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A property file shaped like the game's: templates with attributes, nested groups, named
// objects, comments and entities, about 1 MB in all. Every name, key and most values carry
// `tag`, so files of different tags share (almost) no text.
std::string MakeFile(unsigned tag) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Q5Settings version=\"3\">\n";
  s.reserve((1u << 20) + 4096);
  char line[1024];
  for (unsigned i = 0; s.size() < (1u << 20); ++i) {
    const unsigned k = i + tag * 7919u;
    std::snprintf(line, sizeof(line),
                  "  <!-- brick template %u -->\n"
                  "  <named_object name=\"brick_%u_%u\">\n"
                  "    <BrickTemplate%u id=\"%u\" hp%u=\"%u\" mass%u=\"%.3f\" score%u=\"%u\" size%u=\"64 %u\" "
                  "image%u=\"bricks\\brick_%u_%u\" light%u=\"#255 %u %u %u\" state%u=\"static%u\" "
                  "caption%u=\"Brick &amp; co %u.%u\">\n"
                  "      <effect%u type%u=\"explosion%u\" radius%u=\"%.2f\" chance%u=\"0.%u\"/>\n"
                  "      <bonus%u kind%u=\"%s%u\" weight%u=\"%u\"/>\n"
                  "    </BrickTemplate%u>\n"
                  "  </named_object>\n",
                  i, tag, i, tag, tag * 1000000u + i, tag, 1 + k % 5, tag, 1.5 + k % 7 + tag * 0.001, tag,
                  10 * (k % 9), tag, 32 + tag % 64, tag, tag, i, tag, k % 256, (k * 7) % 256, (k * 13) % 256, tag,
                  tag, tag, tag, i, tag, tag, tag, tag, 20.0 + k % 11 + tag * 0.01, tag, 25 + tag % 50, tag, tag,
                  (k % 3 == 0) ? "extra_life" : (k % 3 == 1 ? "fire_ball" : "magnet"), tag, tag, k % 17, tag);
    s += line;
  }
  s += "</Q5Settings>\n";
  return s;
}

// Order-sensitive summary of a tree: counts and a hash over every group's name, key and
// attributes in pre-order.
struct TreeSum {
  std::uint64_t groups = 0;
  std::uint64_t attributes = 0;
  std::uint64_t keys = 0;
  std::uint64_t hash = 1469598103934665603ull;

  void Add(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    hash = (hash ^ 0xFF) * 1099511628211ull;  // separator
  }
  void Add(const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : text) narrow.push_back(static_cast<char>(c));  // the file is ASCII
    Add(narrow.data(), narrow.size());
  }
  bool operator==(const TreeSum& o) const {
    return groups == o.groups && attributes == o.attributes && keys == o.keys && hash == o.hash;
  }
};

void SumGroup(const wz::core::CSettingsGroup& group, TreeSum& sum) {
  for (const auto& child : group.GetChildren()) {
    ++sum.groups;
    sum.Add(child->GetId());
    for (const auto& named : group.GetNamedChildren()) {
      if (named.child == child) {
        ++sum.keys;
        sum.Add(named.key.Get());
        break;
      }
    }
    for (const auto& attribute : child->GetAttributes()) {
      ++sum.attributes;
      sum.Add(attribute.name.Get());
      sum.Add(attribute.value.Get());
    }
    SumGroup(*child, sum);
  }
}

void SumElement(const TiXmlNode& node, TreeSum& sum, const char* key) {
  for (const TiXmlElement* e = node.FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (std::strcmp(e->Value(), "named_object") == 0) {
      const char* name = e->Attribute("name");
      SumElement(*e, sum, name ? name : "");
      continue;
    }
    ++sum.groups;
    sum.Add(e->Value(), std::strlen(e->Value()));
    if (key && *key) {
      ++sum.keys;
      sum.Add(key, std::strlen(key));
    }
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
      ++sum.attributes;
      sum.Add(a->Name(), std::strlen(a->Name()));
      sum.Add(a->Value(), std::strlen(a->Value()));
    }
    SumElement(*e, sum, nullptr);
  }
}

// Both sides load the file; false (with the reason in the benchmark's error) unless their trees
// agree.
bool SameTree(benchmark::State& state, const std::string& xml) {
  TreeSum ours;
  {
    wz::core::CSettings settings;
    if (!settings.ParseXmlBuffer(xml.data(), xml.size())) {
      state.SkipWithError("the settings loader refused the file");
      return false;
    }
    SumGroup(settings, ours);
  }
  TreeSum theirs;
  {
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
      state.SkipWithError("TinyXML refused the file");
      return false;
    }
    SumElement(doc, theirs, nullptr);
  }
  if (!(ours == theirs) || ours.attributes == 0) {
    state.SkipWithError("the two trees differ");
    return false;
  }
  return true;
}

// Tags not used before in this process.
unsigned NextTag() {
  static unsigned tag = 1;
  return tag++;
}

// Not inlined, so that an instruction count can take each form's loads alone
// (valgrind --tool=callgrind --toggle-collect='*LoadWithSettings*').
[[gnu::noinline]] void LoadWithSettings(const std::string& xml) {
  wz::core::CSettings settings;
  bool ok = settings.ParseXmlBuffer(xml.data(), xml.size());
  benchmark::DoNotOptimize(ok);
}

[[gnu::noinline]] void LoadWithTinyXml(const std::string& xml) {
  TiXmlDocument doc;
  doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  benchmark::DoNotOptimize(doc.Error());
}

template <void (*Load)(const std::string&)>
void Cold(benchmark::State& state) {
  if (!SameTree(state, MakeFile(NextTag()))) return;
  std::string xml = MakeFile(NextTag());
  std::int64_t bytes = 0;
  for (auto _ : state) {
    Load(xml);
    bytes += static_cast<std::int64_t>(xml.size());
    state.PauseTiming();
    xml = MakeFile(NextTag());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
}

template <void (*Load)(const std::string&)>
void Warm(benchmark::State& state) {
  const std::string xml = MakeFile(0);
  if (!SameTree(state, xml)) return;
  Load(xml);
  for (auto _ : state) Load(xml);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(xml.size()));
}

BENCHMARK_TEMPLATE(Cold, LoadWithSettings)->Name("Cold/SettingsLoader")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Cold, LoadWithTinyXml)->Name("Cold/TinyXml")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Warm, LoadWithSettings)->Name("Warm/SettingsLoader")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Warm, LoadWithTinyXml)->Name("Warm/TinyXml")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
