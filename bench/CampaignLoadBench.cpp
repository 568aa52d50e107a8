// Loading the campaign registry over 50 campaign archives of 40 levels each (CCampaigns::Load:
// the folder's file list, each archive's directory and "header" entry, the header parsed into
// the campaign and its 40 level records, read lazily), against a plain program on zlib and
// TinyXML: the files listed by glob, each archive's directory read with stdio, its "header" entry
// inflated with zlib's uncompress and parsed by TinyXML into plain campaign and level records
// (the same attributes, numbers and dates as numbers).
//
// Before timing, both must hold the same campaigns and levels: the same ids, flags, ratings,
// guids, dates and minimum versions, and the same level ids, names, backgrounds and entry names,
// in the same order.
//
// Warm only: the same files every iteration (the page cache holds them), as a game start reads
// them once. Goal: the registry at most 1.5x the plain program. Repeat with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true on a busy machine.
#include <benchmark/benchmark.h>
#include <glob.h>
#include <tinyxml.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"

namespace {

constexpr int kCampaigns = 50;
constexpr int kLevels = 40;
const wchar_t* const kMask = L"properties/campaigns/*.zcp";

// A game folder of its own with the campaigns, written through the campaign's own save.
struct Folder {
  Folder() {
    path = std::filesystem::temp_directory_path() / ("wz_campaign_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(path / "properties" / "campaigns");
    old = std::filesystem::current_path();
    std::filesystem::current_path(path);
    q5::le::CCampaigns campaigns;
    for (int c = 0; c < kCampaigns; ++c) {
      q5::le::CCampaign campaign;
      campaign.SetId(L"campaign " + std::to_wstring(c));
      campaign.SetFilePath(campaigns.MakeFilePath());
      for (int l = 0; l < kLevels; ++l) {
        q5::le::CLevelData& level = campaign.AddLevel();
        level.SetId(L"level " + std::to_wstring(l));
        level.SetName(L"Level number " + std::to_wstring(l) + L" of campaign " + std::to_wstring(c));
        level.SetBackground(L"background_" + std::to_wstring(l % 7));
        level.GetContent().script = "Wait(0)";
      }
      ok = campaign.Save(true) && ok;
    }
  }
  ~Folder() {
    std::filesystem::current_path(old);
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::filesystem::path path, old;
  bool ok = true;
};

// The baseline's records.
struct PlainLevel {
  std::string id, name, background, file;
};

struct PlainCampaign {
  std::string id, guid, bonusBrickTemplate;
  float averageRating = 0;
  int flags = 0, levelNumber = 0, levelEntryCounter = 0;
  int lastUpdate[6] = {}, minVersion[2] = {};
  std::vector<PlainLevel> levels;
};

std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Up to `n` integers separated by spaces.
void Ints(const char* text, int* out, int n) {
  const char* p = text ? text : "";
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    out[i] = static_cast<int>(std::strtol(p, &end, 10));
    p = end;
  }
}

const char* Text(const TiXmlElement& e, const char* name) {
  const char* v = e.Attribute(name);
  return v ? v : "";
}

// The inflated "header" entry of one archive: the directory's UTF-16LE names compared with
// "header", its bytes read and inflated. Empty when the file is not an archive or has no header.
std::string ReadHeaderEntry(const char* path) {
  std::string text;
  FILE* f = std::fopen(path, "rb");
  if (!f) return text;
  unsigned char head[12];
  std::vector<unsigned char> directory;
  if (std::fread(head, 1, 12, f) == 12 && U32(head) == 0x0789940Du) {
    directory.resize(U32(head + 4));
    if (std::fread(directory.data(), 1, directory.size(), f) == directory.size()) {
      static const char kName[] = "header";
      const std::uint32_t count = U32(head + 8);
      std::size_t pos = 0;
      for (std::uint32_t i = 0; i < count && pos < directory.size(); ++i) {
        bool match = true;
        std::size_t k = 0;
        for (; pos + 1 < directory.size(); pos += 2, ++k) {
          const unsigned unit = directory[pos] | directory[pos + 1] << 8;
          if (unit == 0) break;
          match = match && k < sizeof(kName) - 1 && unit == static_cast<unsigned char>(kName[k]);
        }
        pos += 2;
        match = match && k == sizeof(kName) - 1;
        if (pos + 12 > directory.size()) break;
        const std::uint32_t offset = U32(&directory[pos]), size = U32(&directory[pos + 4]),
                            packed = U32(&directory[pos + 8]);
        pos += 12;
        if (!match) continue;
        std::vector<unsigned char> stream(packed);
        text.resize(size);
        uLongf out = size;
        if (std::fseek(f, static_cast<long>(12 + directory.size() + offset), SEEK_SET) != 0 ||
            std::fread(stream.data(), 1, packed, f) != packed ||
            uncompress(reinterpret_cast<Bytef*>(text.data()), &out, stream.data(), packed) != Z_OK)
          out = 0;
        text.resize(out);
        break;
      }
    }
  }
  std::fclose(f);
  return text;
}

// The baseline: the campaigns' files listed by glob, each header parsed by TinyXML into records.
void ReadPlain(std::vector<PlainCampaign>& campaigns) {
  campaigns.clear();
  glob_t found;
  if (glob("properties/campaigns/*.zcp", 0, nullptr, &found) != 0) return;
  for (std::size_t i = 0; i < found.gl_pathc; ++i) {
    const std::string text = ReadHeaderEntry(found.gl_pathv[i]);
    if (text.empty()) continue;
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const TiXmlElement* root = doc.RootElement();
    if (!root) continue;
    PlainCampaign& c = campaigns.emplace_back();
    c.id = Text(*root, "id");
    c.averageRating = std::strtof(Text(*root, "average_rating"), nullptr);
    c.flags = std::atoi(Text(*root, "flags"));
    c.levelNumber = std::atoi(Text(*root, "ulevelid"));
    c.guid = Text(*root, "guid");
    c.bonusBrickTemplate = Text(*root, "bonus_brick_template");
    c.levelEntryCounter = std::atoi(Text(*root, "freelevelfile"));
    Ints(root->Attribute("last_update"), c.lastUpdate, 6);
    Ints(root->Attribute("min_version"), c.minVersion, 2);
    for (const TiXmlElement* e = root->FirstChildElement("level"); e; e = e->NextSiblingElement("level"))
      c.levels.push_back(PlainLevel{Text(*e, "id"), Text(*e, "name"), Text(*e, "background"), Text(*e, "file")});
  }
  globfree(&found);
}

// Both sides as text, one line per campaign and per level.
std::vector<std::string> RegistryLines(q5::le::CCampaigns& campaigns) {
  std::vector<std::string> lines;
  char buffer[512];
  for (unsigned c = 0; c < campaigns.EnumCampaigns(); ++c) {
    const q5::le::CCampaign* campaign = campaigns.GetCampaign(c);
    const wz::core::SystemTime& t = campaign->GetLastUpdate();
    std::snprintf(buffer, sizeof(buffer), "%s %g %d %s %s %d %d %d %d %d %d %d %d",
                  wz::misc::WideToUtf8(campaign->GetId()).c_str(), campaign->GetAverageRating(), campaign->GetFlags(),
                  wz::misc::WideToUtf8(campaign->GetGUIDStr()).c_str(),
                  wz::misc::WideToUtf8(campaign->GetBonusBrickTemplate()).c_str(), t.year, t.month, t.day, t.hour,
                  t.minute, t.second, campaign->GetMinVersion().X, campaign->GetMinVersion().Y);
    lines.push_back(buffer);
    for (unsigned l = 0; l < campaign->EnumLevels(); ++l) {
      const q5::le::CLevelData* level = campaign->GetLevel(static_cast<int>(l));
      lines.push_back(wz::misc::WideToUtf8(level->GetId() + L"|" + level->GetName() + L"|" + level->GetBackground() +
                                           L"|" + level->GetFile()));
    }
  }
  return lines;
}

std::vector<std::string> PlainLines(const std::vector<PlainCampaign>& campaigns) {
  std::vector<std::string> lines;
  char buffer[512];
  for (const PlainCampaign& c : campaigns) {
    std::snprintf(buffer, sizeof(buffer), "%s %g %d %s %s %d %d %d %d %d %d %d %d", c.id.c_str(), c.averageRating,
                  c.flags, c.guid.c_str(), c.bonusBrickTemplate.c_str(), c.lastUpdate[0], c.lastUpdate[1],
                  c.lastUpdate[2], c.lastUpdate[3], c.lastUpdate[4], c.lastUpdate[5], c.minVersion[0], c.minVersion[1]);
    lines.push_back(buffer);
    for (const PlainLevel& l : c.levels) lines.push_back(l.id + "|" + l.name + "|" + l.background + "|" + l.file);
  }
  return lines;
}

bool SameCampaigns() {
  q5::le::CCampaigns campaigns;
  campaigns.Load();
  std::vector<PlainCampaign> plain;
  ReadPlain(plain);
  const std::vector<std::string> a = RegistryLines(campaigns), b = PlainLines(plain);
  if (a.size() != static_cast<std::size_t>(kCampaigns * (kLevels + 1)) || a != b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i]) {
        std::fprintf(stderr, "registry: %s\nplain:    %s\n", a[i].c_str(), b[i].c_str());
        break;
      }
    return false;
  }
  return true;
}

void BM_RegistryLoad(benchmark::State& state) {
  for (auto _ : state) {
    q5::le::CCampaigns campaigns;
    campaigns.Load();
    benchmark::DoNotOptimize(campaigns.EnumCampaigns());
  }
  state.SetItemsProcessed(state.iterations() * kCampaigns);
}

void BM_ZlibTinyXml(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<PlainCampaign> campaigns;
    ReadPlain(campaigns);
    benchmark::DoNotOptimize(campaigns.size());
  }
  state.SetItemsProcessed(state.iterations() * kCampaigns);
}

BENCHMARK(BM_RegistryLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibTinyXml)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Folder folder;
  if (!folder.ok || !SameCampaigns()) {
    std::fprintf(stderr, "the registry and the zlib and TinyXML reading do not see the same campaigns\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
