// The clip library over a folder of 100 and of 1,000 clip files (each a clip of two path objects
// with two key states, the grouping file placing every other clip in groups of ten): a load
// (CClipLibrary::LoadClips: every file read, checked and copied into the information, the grouping
// walked, the index made) followed by the look-up of every clip by its id, as loading every clip
// does; and a reload with every clip live (ReloadClips: the files read again, each live clip
// loaded again from its entry). Against a plain program on TinyXML: the files listed by glob, each
// read into a TiXmlDocument kept in memory, the "Clip" roots put in an unordered_map by "id" and
// every id looked up there (the grouping file read too).
//
// The first load: each iteration loads a folder of 5,000 or 10,000 clips the library has never
// seen (made and removed outside the timing), so every file is new to its watcher.
//
// Before timing, both sides must find every clip by its id with the same "w" (the sums agree).
// Goals: ten times the clips at most twelve times the time; a first load of 10,000 clips at most
// 2.2 times that of 5,000. Warm: the page cache holds the files.
// Repeat with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true on a busy
// machine.
#include <benchmark/benchmark.h>
#include <glob.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/anim/Clip.h"
#include "framework/anim/ClipLibrary.h"
#include "framework/core/SettingsGroup.h"

namespace {

using wz::misc::anim::CClip;
using wz::misc::anim::CClipLibrary;

std::string Id(int i) { return "clip" + std::to_string(i); }

// A folder of its own holding "clips/" with `count` clip files and the grouping file; the working
// folder while it lives.
struct Folder {
  explicit Folder(int count, int tag = 0) {
    path = std::filesystem::temp_directory_path() / ("wz_clip_library_bench_" + std::to_string(getpid()) + "_" +
                                                     std::to_string(count) + "_" + std::to_string(tag));
    std::filesystem::create_directories(path / "clips");
    std::string groups = "<?xml version=\"1.0\"?>\n<Groups>\n";
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "c%05d", i);
      std::ofstream(path / "clips" / (std::string(name) + ".xml"))
          << "<?xml version=\"1.0\"?>\n<Clip id=\"" << Id(i) << "\" x=\"0\" y=\"0\" w=\"" << (i % 97) + 1
          << "\" h=\"10\">\n"
          << "\t<path id=\"p\" snap=\"false\" p=\"0 0\" py=\"0 0 1 0 1 1 0 1\" a=\"0\" c=\"-1\" add_b=\"false\">\n"
          << "\t\t<kp t=\"0\" itpl=\"true\" p=\"0 0\"/>\n\t\t<kp t=\"1000\" itpl=\"true\" p=\"10 0\"/>\n"
          << "\t\t<path closed=\"1\"><p a=\"0.25 0.25\" p1=\"0.2 0.2\" p2=\"0.3 0.3\"/>"
          << "<p a=\"0.75 0.5\" p1=\"0.7 0.5\" p2=\"0.8 0.5\"/></path>\n\t</path>\n"
          << "\t<path id=\"q\" p=\"5 5\" py=\"0 0 1 0 1 1 0 1\" c=\"-1\"><kp t=\"0\"/><kp t=\"500\" a=\"1\"/>"
          << "<path closed=\"0\"/></path>\n</Clip>\n";
      if (i % 20 == 0) groups += "\t<group id=\"g" + std::to_string(i / 20) + "\">\n";
      if (i % 2 == 0) groups += std::string("\t\t<Clip guid=\"") + name + "\"/>\n";
      if (i % 20 == 19 || i + 1 == count) groups += "\t</group>\n";
    }
    std::ofstream(path / "clips" / "groups.xml") << groups << "</Groups>\n";
    old = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~Folder() {
    std::filesystem::current_path(old);
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::filesystem::path path, old;
};

// The library's load and every clip found by its id: the sum of their widths.
long LibraryLoad(int count) {
  CClipLibrary& library = CClipLibrary::Instance();
  library.LoadClips();
  long sum = 0;
  for (int i = 0; i < count; ++i) {
    const std::wstring& w = library.FindClipInfo(Id(i)).GetValue(L"w");
    sum += w.empty() ? 0 : std::stol(w);
  }
  return sum;
}

// The plain program: documents kept, roots by id, every id looked up.
long PlainLoad(int count) {
  glob_t found{};
  std::vector<std::unique_ptr<TiXmlDocument>> documents;
  std::unordered_map<std::string, const TiXmlElement*> byId;
  if (glob("clips/*.xml", 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      auto document = std::make_unique<TiXmlDocument>();
      if (!document->LoadFile(found.gl_pathv[i])) continue;
      const TiXmlElement* root = document->RootElement();
      if (!root || std::string(root->Value()) != "Clip") continue;
      if (const char* id = root->Attribute("id")) byId.emplace(id, root);
      documents.push_back(std::move(document));
    }
  }
  globfree(&found);
  long sum = 0;
  for (int i = 0; i < count; ++i) {
    const auto clip = byId.find(Id(i));
    if (clip == byId.end()) continue;
    int w = 0;
    clip->second->QueryIntAttribute("w", &w);
    sum += w;
  }
  return sum;
}

long Expected(int count) {
  long sum = 0;
  for (int i = 0; i < count; ++i) sum += (i % 97) + 1;
  return sum;
}

void BM_LibraryLoad(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Folder folder(count);
  if (LibraryLoad(count) != Expected(count) || PlainLoad(count) != Expected(count)) {
    state.SkipWithError("the library and the plain program do not find the same clips");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(LibraryLoad(count));
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_PlainLoad(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Folder folder(count);
  if (PlainLoad(count) != Expected(count)) {
    state.SkipWithError("the plain program does not find every clip");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(PlainLoad(count));
  state.SetItemsProcessed(state.iterations() * count);
}

// A folder never loaded before in every iteration.
void BM_LibraryFirstLoad(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  static int tag = 0;
  std::optional<Folder> folder;
  bool found = true;
  for (auto _ : state) {
    state.PauseTiming();
    folder.reset();
    folder.emplace(count, ++tag);
    state.ResumeTiming();
    found = LibraryLoad(count) == Expected(count) && found;
  }
  folder.reset();
  if (!found) state.SkipWithError("the library does not find every clip");
  state.SetItemsProcessed(state.iterations() * count);
}

// Every clip live, then the store and every clip reloaded, as a changed file makes it.
void BM_LibraryReloadLiveClips(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Folder folder(count);
  CClipLibrary::Instance().LoadClips();
  std::vector<std::unique_ptr<CClip>> clips;
  for (int i = 0; i < count; ++i) {
    clips.push_back(std::make_unique<CClip>());
    clips.back()->Load(Id(i));
  }
  if (CClipLibrary::Instance().GetClipId(clips.back().get()) != Id(count - 1)) {
    state.SkipWithError("a clip did not load");
    return;
  }
  for (auto _ : state) CClipLibrary::Instance().ReloadClips();
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(BM_LibraryLoad)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoad)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryFirstLoad)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryReloadLiveClips)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
