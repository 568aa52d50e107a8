// One mouse move of the select-control tool's rubber band over a level of 500 bricks (one layer,
// each brick a node of the object tree), beside a plain loop doing the same selection work:
//   BM_UpdateRubberBand   the tool's OnMouseMove while a band is drawn: the band's corners and
//                         UpdateRubberBand (every control tested against the band, its selected
//                         flag set, the band set kept, the groups' members added, the frame hidden)
//   BM_BoxLoop            the same 500 boxes, precomputed, tested against the rectangle, each hit
//                         inserted into a std::set and each miss erased from it
// The band alternates between two rectangles that each take about half of the bricks, so every
// move changes about 250 entries of the set in both loops. Before timing, both must hold the same
// bricks after each of the two rectangles, or the run stops.
//
// Run: scripts/build Release rubber_band_bench && build/release/bench/rubber_band_bench
//      (add --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians)

#include <benchmark/benchmark.h>

#include <set>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/LevelEditorBenchSupport.h"
#include "editors/level/objects/BrickControl.h"
#include "editors/level/tools/Tools.h"

namespace {

using Vec = wz::misc::Vector<float>;
using IV = wz::misc::Vector<int>;

constexpr int kBricks = 500;
constexpr int kColumns = 20;
constexpr float kWidth = 50.0f;
constexpr float kHeight = 26.0f;
// The band starts at the origin; its far corner alternates between these two points: the left
// half of the columns and the rows below the middle.
const IV kCorners[2] = {IV(500, 700), IV(1100, 320)};

// A tree with the layers root and one layer of kBricks bricks, the layer list over it and the
// select-control tool on that list (no window: no owner to tell).
struct Level {
  Level() : layers(nullptr, &tree, &selections) {
    auto* layerNode = wz::bench::AddMainLayer(tree, layers, layer);
    for (int i = 0; i < kBricks; ++i) {
      q5::le::Brick record;
      record.Id = L"brick " + std::to_wstring(i);
      record.Pos = Vec(static_cast<float>(i % kColumns) * kWidth + kWidth / 2,
                       static_cast<float>(i / kColumns) * kHeight + kHeight / 2);
      record.SetSize(kWidth, kHeight);
      auto* node = tree->AddNode(wz::graphics::CImage(), record.Id, layerNode, q5::le::NodeBrick, nullptr);
      q5::le::CControlPtrT brick(new q5::le::CBrickControl(node, record, nullptr));
      node->SetUserData(brick.get());
      layer->InsertControl(brick, nullptr);
    }
    tool = new q5::le::CLevelEditorMainWindow::CToolSelectControl(nullptr, &layers, nullptr);
    tool->OnMouseDown(IV(0, 0), wz::gui::CBaseWidget::LeftButton, 0, false);
  }
  ~Level() { tree->SetEventHandler(nullptr); }

  wz::gui::CTreeWidgetPtrT tree;
  q5::le::SelectionsT selections;
  q5::le::CLayerList layers;
  q5::le::CLayerPtrT layer;
  boost::intrusive_ptr<q5::le::CLevelEditorMainWindow::CToolSelectControl> tool;
};

// The plain form: the same boxes, the same rectangles, a set of the hit bricks.
struct Boxes {
  explicit Boxes(const Level& level) {
    for (const q5::le::CControlPtrT& control : *level.layer) {
      const Vec topLeft = control->GetPosition() - control->GetHalfSize();
      boxes.emplace_back(topLeft.X, topLeft.Y, control->GetSize().X, control->GetSize().Y);
      controls.push_back(control.get());
    }
  }
  void Move(const IV& corner) {
    const wz::misc::Rect<float> rect(Vec(0.0f, 0.0f), Vec(corner));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (rect.IsIntersects(boxes[i]))
        hits.insert(controls[i]);
      else
        hits.erase(controls[i]);
    }
  }
  std::vector<wz::misc::Rect<float>> boxes;
  std::vector<const q5::le::CControl*> controls;
  std::set<const q5::le::CControl*> hits;
};

std::set<const q5::le::CControl*> BandSet(const Level& level) {
  std::set<const q5::le::CControl*> band;
  for (const q5::le::CControlPtrT& control : level.tool->GetBandSelection()) band.insert(control.get());
  return band;
}

bool SameSelections() {
  Level level;
  Boxes boxes(level);
  for (const IV& corner : kCorners) {
    level.tool->OnMouseMove(corner, 0, false);
    boxes.Move(corner);
    const std::size_t n = boxes.hits.size();
    if (BandSet(level) != boxes.hits || n < kBricks / 4 || n > kBricks * 3 / 4) return false;
  }
  return true;
}

void BM_UpdateRubberBand(benchmark::State& state) {
  Level level;
  int i = 0;
  for (auto _ : state) {
    level.tool->OnMouseMove(kCorners[i], 0, false);
    i ^= 1;
  }
  benchmark::DoNotOptimize(level.tool->GetBandSelection().size());
}
BENCHMARK(BM_UpdateRubberBand)->Unit(benchmark::kMicrosecond);

void BM_BoxLoop(benchmark::State& state) {
  Level level;
  Boxes boxes(level);
  int i = 0;
  for (auto _ : state) {
    boxes.Move(kCorners[i]);
    i ^= 1;
  }
  benchmark::DoNotOptimize(boxes.hits.size());
}
BENCHMARK(BM_BoxLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  wz::bench::ClockServices services;
  return wz::bench::RunCheckedScenes(SameSelections(), "rubber_band_bench", argc, argv);
}
