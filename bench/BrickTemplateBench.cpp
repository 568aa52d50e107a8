// Loading a settings file of 1,000 brick templates (two images and one phasing effect each)
// through the registry's LoadSettingsFile, against the bare settings-tree load of the same file.
// Both read the file from disk in every iteration; the registry also replaces the file's copy in
// the settings root, builds the templates (images, effect data through the factory) and drops
// the previous iteration's list, as the bare load drops its tree.
//
// Before timing, both must see the same templates: the same ids in the same order.
//
// Warm only: the same file every iteration, as the game loads it once per start. Repeat with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true on a busy machine.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "game/data/BrickTemplateRegistry.h"

namespace {

// The settings root and a time manager with the images' timer group.
class Services : public wz::core::IApplicationServices {
 public:
  Services() {
    wz::core::CTimer* main = m_Time.AttachTimer(L"main", nullptr);
    wz::core::CTimer* game = m_Time.AttachTimer(L"game", main);
    m_Time.AttachTimer(L"visual_effects_timer", game);
    wz::core::SetApplicationServices(this);
  }
  ~Services() { wz::core::SetApplicationServices(nullptr); }
  wz::core::CSettings& GetSettings() override { return m_Settings; }
  wz::core::CTimeManager& GetTimeManager() override { return m_Time; }

 private:
  wz::core::CSettings m_Settings;
  wz::core::CTimeManager m_Time;
};

const wchar_t* const kFile = L"properties/settings.xml";

std::string MakeFile() {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Q5Settings >\n<setting id=\"Bench\" >\n<BrickTemplates >\n";
  char line[1024];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(line, sizeof(line),
                  "<brick_template id=\"brick_%04d\" shape=\"%d\" size=\"50 26\" max_hp=\"2\" mass=\"1.500\" "
                  "angle=\"0\" score=\"%d\" flag=\"%d\" light_k=\"0.750\" physical_state=\"4\" move_restraint=\"0 0\" "
                  "hp_from_hard_side=\"20\" feed_back=\"\" destruction_effect=\"\" sound=\"hit_%d\" "
                  "invulnerable_sound=\"\" >\n"
                  "<image hp=\"1\" image_id=\"brick_%d_hit\" rect=\"0 0 50 26\" color=\"-1\" />\n"
                  "<image hp=\"2\" image_id=\"brick_%d\" rect=\"0 0 50 26\" color=\"-1\" />\n"
                  "<effect id=\"phase_%d\" type=\"phasing_effect\" phasing_period=\"%d\" phasing_alpha=\"40\" "
                  "phasing_alpha_change_time=\"200\" phasing_time_offset=\"0\" />\n"
                  "</brick_template>\n",
                  i, i % 3, 10 * (i % 7), i % 4, i % 5, i % 20, i % 20, i, 300 + i % 100);
    s += line;
  }
  s += "</BrickTemplates>\n</setting>\n</Q5Settings>\n";
  return s;
}

struct Folder {
  Folder() {
    path = std::filesystem::temp_directory_path() / ("wz_brick_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(path / "properties");
    std::ofstream(path / "properties/settings.xml", std::ios::binary) << MakeFile();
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

std::vector<std::wstring> RegistryIds() {
  std::vector<std::wstring> ids;
  for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings())
    for (const auto& entry : setting.templates) ids.push_back(entry.second->GetId());
  return ids;
}

std::vector<std::wstring> TreeIds(const wz::core::CSettings& tree) {
  std::vector<std::wstring> ids;
  const wz::core::CSettingsGroup& templates =
      tree.GetChild(L"Q5Settings").GetChild(L"setting").GetChild(L"BrickTemplates");
  for (const wz::core::SettingsGroupPtrT& child : templates.GetChildren()) ids.push_back(child->GetValue(L"id"));
  return ids;
}

bool SameTemplates() {
  q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
  registry.GetSettings().clear();
  registry.LoadSettingsFile(kFile, L"Q5Settings", false);
  wz::core::CSettings tree;
  if (!tree.LoadXml(kFile)) return false;
  const std::vector<std::wstring> a = RegistryIds(), b = TreeIds(tree);
  return a.size() == 1000 && a == b;
}

void BM_RegistryLoad(benchmark::State& state) {
  q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
  for (auto _ : state) {
    registry.GetSettings().clear();
    registry.LoadSettingsFile(kFile, L"Q5Settings", false);
    benchmark::DoNotOptimize(registry.GetSettings().front().templates.size());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_BareSettingsLoad(benchmark::State& state) {
  for (auto _ : state) {
    wz::core::CSettings tree;
    tree.LoadXml(kFile);
    benchmark::DoNotOptimize(tree.GetChildren().size());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_RegistryLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSettingsLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Services services;
  Folder folder;
  if (!SameTemplates()) {
    std::fprintf(stderr, "the registry and the settings tree do not see the same templates\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
