// Saving a player file that holds the player's comments, against the same save of the file
// without them, and the start's check of a file with many comments in one element.
//
// Save: the profiles file of 400 profiles (about 1 MB), read once; each iteration makes the text
// a save writes: the profiles' own text (CProfileManager::WriteText), then the one way every
// writer of a user file goes (UserXmlToWrite: the comments put back by one pass over the text, the
// text read back whole by the program's reading). The file write itself, the same for both, is
// left out. "WithComments" reads a file with a comment before every profile and campaign and
// two inside every difficulty level (an element the writer writes empty); "WithoutComments" the
// same file without them. The baseline, "TinyXml", is the way a competent engineer keeps comments
// with the same kind of library: the commented file held as a TinyXML document, printed, and the
// printed text parsed back as the check; checked before timing to hold the same elements,
// attributes and comments, in the same order, as the program's text.
//
// Start: CProfileManager::Load of a profiles file whose one profile holds 10,000 / 40,000 /
// 160,000 / 640,000 comments in one element (the reading, the owner's take, and the check that
// every comment goes back). Linear in the file's size once the file is past the processor's caches.
//
// Each form in its own process for figures: --benchmark_filter='^Save/WithComments$' and so on;
// CPU counts the whole process (MeasureProcessCPUTime); instructions with
// valgrind --tool=callgrind --toggle-collect='*SaveText*' --benchmark_min_time=0 (or '*TinyXmlSave*').
#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
#include "framework/core/UserXml.h"
#include "game/data/Profile.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own, the working folder while the program runs.
const fs::path& Folder() {
  static const fs::path folder = [] {
    const fs::path made = fs::temp_directory_path() / ("user_xml_bench_" + std::to_string(getpid()));
    fs::create_directories(made / "saves");
    std::atexit([] {
      std::error_code error;
      fs::remove_all(fs::temp_directory_path() / ("user_xml_bench_" + std::to_string(getpid())), error);
    });
    return made;
  }();
  return folder;
}

void WriteAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The profiles file the game writes of 400 profiles, each with 4 campaigns of 3 difficulty levels.
std::string PlainProfiles() {
  q5::CProfileManager manager;
  manager.SetFolder(Folder().wstring());
  for (int p = 0; p < 400; ++p) {
    q5::CProfile* profile = manager.CreateProfile(L"player " + std::to_wstring(p), false);
    for (int c = 0; c < 4; ++c) {
      q5::CampaignInfo* campaign =
          profile->AddCampaign(q5::CampaignInfo(L"campaign " + std::to_wstring(c), 0.5f, L"guid-" + std::to_wstring(c)));
      for (const wchar_t* difficulty : {L"Easy", L"Normal", L"Hard"}) {
        q5::DifficultyLevelInfo level(difficulty);
        level.PointNumber = 1000 * c + p;
        campaign->AddDifficultyLevel(level);
      }
    }
    profile->AddAction(L"first_gem");
  }
  return manager.WriteText();
}

// The same with a comment before every profile and campaign and two inside every difficulty level.
std::string Commented(const std::string& plain) {
  std::string out;
  out.reserve(plain.size() * 2);
  int n = 0;
  for (std::size_t at = 0; at < plain.size();) {
    const std::size_t lt = plain.find('<', at);
    if (lt == std::string::npos) {
      out.append(plain, at, std::string::npos);
      break;
    }
    out.append(plain, at, lt - at);
    if (plain.compare(lt, 8, "<profile") == 0 || plain.compare(lt, 10, "<campaign ") == 0)
      out += "<!-- note " + std::to_string(n++) + " -->\r\n";
    if (plain.compare(lt, 17, "<difficulty_level") == 0) {
      const std::size_t close = plain.find("/>", lt);
      out.append(plain, lt, close - lt);
      out += "><!-- kept " + std::to_string(n) + " --><!-- and " + std::to_string(n + 1) + " --></difficulty_level>";
      n += 2;
      at = close + 2;
      continue;
    }
    at = lt + 1;
    out += '<';
  }
  return out;
}

// A manager that read the file, and the texts the reading kept of it.
struct Read {
  q5::CProfileManager manager;
  wz::core::XmlUserTexts texts;
};

void ReadFile(Read& read, const std::string& bytes) {
  WriteAll(Folder() / "saves" / "saves.xml", bytes);
  read.manager.SetFolder(Folder().wstring());
  read.manager.Load();
  wz::core::CSettings document;
  wz::core::ParseUserXml(document, bytes.data(), bytes.size(), wz::core::XmlDeclaration::Required);
  read.texts = wz::core::XmlUserTexts::Of(document, *document.GetChildRef(L"Profiles"));
}

__attribute__((noinline)) std::string SaveText(const Read& read) {
  return wz::core::UserXmlToWrite((Folder() / "saves" / "saves.xml").wstring(), read.manager.WriteText(), read.texts,
                                  L"Profiles");
}

__attribute__((noinline)) std::string TinyXmlSave(const TiXmlDocument& document) {
  TiXmlPrinter printer;
  document.Accept(&printer);
  std::string text = printer.CStr();
  TiXmlDocument check;
  check.Parse(text.c_str());
  if (check.Error()) text.clear();
  return text;
}

// Elements with their attributes and the comments, in order.
void Canonical(const TiXmlNode* node, std::string& out) {
  for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
    if (const TiXmlComment* comment = child->ToComment()) {
      out += "<!--" + std::string(comment->Value()) + "-->";
    } else if (const TiXmlElement* element = child->ToElement()) {
      out += "<" + std::string(element->Value());
      for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        out += " " + std::string(a->Name()) + "=" + a->Value();
      out += ">";
      Canonical(element, out);
      out += "</>";
    }
  }
}

std::string CanonicalOf(const std::string& text) {
  TiXmlDocument document;
  document.Parse(text.c_str());
  std::string out;
  if (!document.Error()) Canonical(&document, out);
  return out;
}

void SaveWith(benchmark::State& state, bool comments) {
  const std::string plain = PlainProfiles();
  Read read;
  ReadFile(read, comments ? Commented(plain) : plain);
  const std::string saved = SaveText(read);
  const wz::core::XmlUserText prepared = wz::core::PrepareUserXml(read.manager.WriteText(), read.texts);
  if (saved.empty() || prepared.textsLeftOut || (comments && saved.find("<!-- kept ") == std::string::npos)) {
    state.SkipWithError("the save does not read whole with its comments");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(SaveText(read));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * saved.size()));
}

void SaveWithComments(benchmark::State& state) { SaveWith(state, true); }
void SaveWithoutComments(benchmark::State& state) { SaveWith(state, false); }

void SaveTinyXml(benchmark::State& state) {
  const std::string commented = Commented(PlainProfiles());
  Read read;
  ReadFile(read, commented);
  TiXmlDocument document;
  document.Parse(commented.c_str());
  const std::string saved = TinyXmlSave(document);
  if (saved.empty() || CanonicalOf(saved) != CanonicalOf(SaveText(read))) {
    state.SkipWithError("TinyXML's text holds other elements or comments than the program's");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(TinyXmlSave(document));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * saved.size()));
}

// The start of a file whose one profile holds `count` comments in its actions.
void StartWithComments(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::string comments;
  comments.reserve(count * 24);
  for (std::size_t i = 0; i < count; ++i) comments += "<!-- note " + std::to_string(i) + " -->\n";
  const std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Profiles current_profile_name=\"\" "
                           "current_profile_guid=\"\" >\n<profile name=\"Ann\" guid=\"g\" >\n<last_game_info "
                           "camapign_id=\"\" dif_level_id=\"\" camapign_GUID=\"\" />\n<campaigns>\n</campaigns>\n"
                           "<bubble_help show=\"true\" >\n<actions>\n" +
                           comments + "</actions>\n</bubble_help>\n</profile>\n</Profiles>\n";
  WriteAll(Folder() / "saves" / "saves.xml", file);
  for (auto _ : state) {
    q5::CProfileManager manager;
    manager.SetFolder(Folder().wstring());
    manager.Load();
    if (manager.EnumProfiles() != 1 || !wz::core::TakeDamagedFileReports().empty()) {
      state.SkipWithError("the file does not read whole");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

BENCHMARK(SaveWithComments)->Name("Save/WithComments")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SaveWithoutComments)->Name("Save/WithoutComments")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SaveTinyXml)->Name("Save/TinyXml")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StartWithComments)
    ->Name("Start/CommentsInOneElement")
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Arg(640000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
