// Loading the campaign registry over 50 campaign archives of 40 levels each (CCampaigns::Load:
// the folder's file list, each archive's directory and "header" entry, the header parsed into
// the campaign and its 40 level records, read lazily), against reading each archive's "header"
// entry and parsing it with the settings loader alone.
//
// Before timing, both must see the same campaigns and levels: the same ids in the same order.
//
// Warm only: the same files every iteration (the page cache holds them), as a game start reads
// them once. Repeat with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true on
// a busy machine.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/core/SimpleArchiveFSReader.h"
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

std::vector<std::wstring> RegistryIds(q5::le::CCampaigns& campaigns) {
  std::vector<std::wstring> ids;
  for (unsigned c = 0; c < campaigns.EnumCampaigns(); ++c) {
    q5::le::CCampaign* campaign = campaigns.GetCampaign(c);
    ids.push_back(campaign->GetId());
    for (unsigned l = 0; l < campaign->EnumLevels(); ++l) ids.push_back(campaign->GetLevel(static_cast<int>(l))->GetId());
  }
  return ids;
}

// The baseline: each archive's header entry parsed into a settings tree; the trees kept, as the
// registry keeps its campaigns.
void ReadHeaders(std::vector<wz::core::CSettings>& trees) {
  const std::vector<std::wstring> files = wz::core::FindFilesByMask(kMask);
  trees = std::vector<wz::core::CSettings>(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    wz::misc::CSimpleArchiveFSReader reader;
    if (!reader.Open(files[i])) continue;
    char* data = nullptr;
    unsigned int size = 0;
    if (reader.ReadFile(L"header", data, size)) wz::core::ParseXmlBuffer(trees[i], data, size);
    delete[] data;
  }
}

std::vector<std::wstring> TreeIds(const std::vector<wz::core::CSettings>& trees) {
  std::vector<std::wstring> ids;
  for (const wz::core::CSettings& tree : trees) {
    const wz::core::CSettingsGroup& root = tree.GetChild(L"campaign");
    ids.push_back(root.GetValue(L"id"));
    for (const wz::core::SettingsGroupPtrT& level : root.GetChildren()) ids.push_back(level->GetValue(L"id"));
  }
  return ids;
}

bool SameCampaigns() {
  q5::le::CCampaigns campaigns;
  campaigns.Load();
  std::vector<wz::core::CSettings> trees;
  ReadHeaders(trees);
  const std::vector<std::wstring> a = RegistryIds(campaigns), b = TreeIds(trees);
  return a.size() == static_cast<std::size_t>(kCampaigns * (kLevels + 1)) && a == b;
}

void BM_RegistryLoad(benchmark::State& state) {
  for (auto _ : state) {
    q5::le::CCampaigns campaigns;
    campaigns.Load();
    benchmark::DoNotOptimize(campaigns.EnumCampaigns());
  }
  state.SetItemsProcessed(state.iterations() * kCampaigns);
}

void BM_HeadersParsedAlone(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<wz::core::CSettings> trees;
    ReadHeaders(trees);
    benchmark::DoNotOptimize(trees.size());
  }
  state.SetItemsProcessed(state.iterations() * kCampaigns);
}

BENCHMARK(BM_RegistryLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadersParsedAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Folder folder;
  if (!folder.ok || !SameCampaigns()) {
    std::fprintf(stderr, "the registry and the bare header parse do not see the same campaigns\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
