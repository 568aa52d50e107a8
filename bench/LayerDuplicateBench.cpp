// Duplicating one brick 500 times in a level of 500 bricks (one layer, each brick a node of the
// object tree), beside the same copy ids made from a hash set of the used ids:
//   BM_LayerListDuplicate   the layer list's Duplicate: the copy id, the clone with its tree node,
//                           the move of the node to the first place and the layer's answer to it
//   BM_HashSetCopyIds       the copy ids alone: the lookup loop over an unordered_set kept up to
//                           date, one candidate text reused and its digits written in place
// Before timing, both must give the same 500 ids in the same order, or the run stops. Each
// iteration starts from the same level (built with the timer paused).
//
// Run: scripts/build Release layer_duplicate_bench && build/release/bench/layer_duplicate_bench
//      (add --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians)

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/LevelEditorBenchSupport.h"
#include "editors/level/objects/BrickControl.h"
#include "editors/level/objects/LayerList.h"

namespace {

constexpr int kBricks = 500;
constexpr int kCopies = 500;
const wchar_t kCopied[] = L"brick 250";

std::wstring BrickId(int i) { return L"brick " + std::to_wstring(i); }

// A tree with the layers root and one layer of kBricks bricks, and the layer list over it.
struct Level {
  Level() : layers(nullptr, &tree, &selections) {
    auto* layerNode = wz::bench::AddMainLayer(tree, layers, layer, wz::gui::CTreeWidget::CNode::FlagExpanded);
    for (int i = 1; i <= kBricks; ++i) {
      q5::le::Brick record;
      record.Id = BrickId(i);
      record.Pos = wz::misc::Vector<float>(static_cast<float>(i % 20) * 50.0f, static_cast<float>(i / 20) * 26.0f);
      record.SetSize(50.0f, 26.0f);
      auto* node = tree->AddNode(wz::graphics::CImage(), record.Id, layerNode, q5::le::NodeBrick, nullptr);
      q5::le::CControlPtrT brick(new q5::le::CBrickControl(node, record, nullptr));
      node->SetUserData(brick.get());
      layer->InsertControl(brick, nullptr);
    }
    copied = layers.FindControlById(kCopied);
  }
  ~Level() { tree->SetEventHandler(nullptr); }

  wz::gui::CTreeWidgetPtrT tree;
  q5::le::SelectionsT selections;
  q5::le::CLayerList layers;
  q5::le::CLayerPtrT layer;
  q5::le::CControl* copied = nullptr;
};

std::vector<std::wstring> DuplicateIds(Level& level) {
  std::vector<std::wstring> ids;
  for (int i = 0; i < kCopies; ++i) {
    q5::le::CControlPtrT copy = level.layers.Duplicate(*level.copied);
    ids.push_back(copy ? copy->GetId() : std::wstring());
  }
  return ids;
}

// The copy ids of `id` made kCopies times, each one then taken, with the lookup loop on the set.
std::vector<std::wstring> HashSetIds(std::unordered_set<std::wstring>& used, const std::wstring& id) {
  std::vector<std::wstring> ids;
  ids.reserve(kCopies);
  std::wstring candidate;
  for (int i = 0; i < kCopies; ++i) {
    // The id holds no " copy(" number: the base is the whole id, counting from 0.
    const std::size_t prefix = id.size() + 6;
    candidate.assign(id).append(L" copy(");
    long long n = 0;
    do {
      // The digits written in place: no text made per candidate.
      wchar_t digits[24];
      wchar_t* end = digits + 24;
      wchar_t* at = end;
      for (long long v = ++n; v > 0; v /= 10) *--at = static_cast<wchar_t>(L'0' + v % 10);
      candidate.resize(prefix);
      candidate.append(at, end).push_back(L')');
    } while (used.count(candidate) != 0);
    used.insert(candidate);
    ids.push_back(candidate);
  }
  return ids;
}

std::unordered_set<std::wstring> UsedIds() {
  std::unordered_set<std::wstring> used;
  for (int i = 1; i <= kBricks; ++i) used.insert(BrickId(i));
  return used;
}

bool SameIds() {
  Level level;
  std::unordered_set<std::wstring> used = UsedIds();
  const std::vector<std::wstring> project = DuplicateIds(level);
  const std::vector<std::wstring> baseline = HashSetIds(used, kCopied);
  return project == baseline && project.back() == std::wstring(kCopied) + L" copy(500)" &&
         level.layer->GetControls().size() == static_cast<std::size_t>(kBricks + kCopies);
}

void BM_LayerListDuplicate(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto level = std::make_unique<Level>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(DuplicateIds(*level));
    state.PauseTiming();
    level.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LayerListDuplicate)->Unit(benchmark::kMillisecond);

void BM_HashSetCopyIds(benchmark::State& state) {
  const std::unordered_set<std::wstring> start = UsedIds();
  for (auto _ : state) {
    state.PauseTiming();
    auto used = std::make_unique<std::unordered_set<std::wstring>>(start);
    state.ResumeTiming();
    benchmark::DoNotOptimize(HashSetIds(*used, kCopied));
    state.PauseTiming();
    used.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HashSetCopyIds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  wz::bench::ClockServices services;
  return wz::bench::RunCheckedScenes(SameIds(), "layer_duplicate_bench", argc, argv);
}
