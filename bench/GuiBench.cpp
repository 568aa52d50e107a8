// The widget tree's own cost per frame: a 1,000-widget tree loaded from a layout ten box levels
// deep (each level a panel widget holding small filled rectangles and the next level) is updated
// and drawn on the 1024x768 software device, against the same rectangles, in the same colours and
// at the same screen positions, drawn straight through CRenderer. Both frames are read back and
// compared before timing. A second pair times UpdateLayout of the 500- and the 1,000-widget tree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/GuiBenchSupport.h"
#include "framework/gui/WidgetFactory.h"

namespace {

using wz::misc::Vector;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kLevels = 10;
constexpr int kSide = 6;

// A leaf fills its rectangle; its colour (the widget colour) tints the fill.
class Leaf : public wz::gui::CWidget {
 public:
  Leaf() : CWidget(std::wstring(), 0, 0) {}
  void DoDraw(wz::graphics::CRenderer& renderer) override {
    renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0, 0, m_Size.X, m_Size.Y)),
                               wz::graphics::Color());
  }
};

class Panel : public wz::gui::CWidget {
 public:
  Panel() : CWidget(std::wstring(), 0, 0) {}
};

// Levels of panels alternating between rows and columns; each holds `perLevel` - 1 leaves and the
// next level, so the tree has kLevels x perLevel widgets below the root.
std::string MakeLayout(int perLevel) {
  std::string xml = "<?xml version=\"1.0\"?>\n<root>";
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int level = 0; level < kLevels; ++level) {
    xml += std::string("<bench_panel x=\"3\" y=\"3\" orient=\"") + (level % 2 ? "vertical" : "horizontal") + "\">";
    for (int i = 0; i < perLevel - 1; ++i) {
      char leaf[160];
      std::snprintf(leaf, sizeof leaf, "<bench_leaf width=\"%d\" height=\"%d\" color=\"#255 %u %u %u\"/>", kSide,
                    kSide, next() % 256, next() % 256, next() % 256);
      xml += leaf;
    }
  }
  for (int level = 0; level < kLevels; ++level) xml += "</bench_panel>";
  return xml + "</root>";
}

struct Tree {
  wz::core::CSettings settings;
  boost::intrusive_ptr<Panel> root = new Panel;

  explicit Tree(int perLevel) {
    static const bool registered = [] {
      wz::gui::GetWidgetFactory().Register(L"bench_panel", [] { return static_cast<wz::gui::CWidget*>(new Panel); });
      wz::gui::GetWidgetFactory().Register(L"bench_leaf", [] { return static_cast<wz::gui::CWidget*>(new Leaf); });
      return true;
    }();
    (void)registered;
    settings.LoadXmlString(MakeLayout(perLevel));
    root->Load(*settings.GetChildren().front(), wz::core::CSettingsGroup::GetEmptyGroup());
    root->UpdateLayout();
  }

  int Count(const wz::gui::CBaseWidget& w) const {
    int n = 0;
    for (const auto& child : w.GetWidgets()) n += 1 + Count(*child);
    return n;
  }

  // Every leaf's screen rectangle and colour.
  void Collect(const wz::gui::CBaseWidget& w, std::vector<std::pair<wz::misc::Poly<4>, wz::graphics::Color>>& out) {
    for (const auto& child : w.GetWidgets()) {
      if (dynamic_cast<const Leaf*>(child.get())) {
        const Vector<float> at(Vector<int>(child->GetAbsPos(true)));
        out.emplace_back(wz::misc::Poly4FromRect(wz::misc::Rect<float>(at.X, at.Y, child->GetSize().X,
                                                                        child->GetSize().Y)),
                         child->GetColor());
      }
      Collect(*child, out);
    }
  }
};

struct Device : wz::bench::OffscreenDevice {
  Device() : OffscreenDevice(kWidth, kHeight) {}
};

void DrawTree(Device& d, Tree& tree) { d.DrawFrame(*tree.root); }

void DrawStraight(Device& d, const std::vector<std::pair<wz::misc::Poly<4>, wz::graphics::Color>>& rects) {
  d.renderer.BeginScene();
  for (const auto& r : rects) d.renderer.RenderFilledPoly4(r.first, r.second);
  d.renderer.EndScene();
}

// Checks once that both forms draw the same pixels; a mismatch stops the benchmark.
bool SameFrames() {
  static const bool same = [] {
    Device d;
    Tree tree(100);
    std::vector<std::pair<wz::misc::Poly<4>, wz::graphics::Color>> rects;
    tree.Collect(*tree.root, rects);
    DrawTree(d, tree);
    const auto a = d.Grab();
    DrawStraight(d, rects);
    const auto b = d.Grab();
    std::printf("tree: %d widgets, %zu rectangles; frames %s\n", tree.Count(*tree.root), rects.size(),
                a == b ? "identical" : "DIFFER");
    return a == b && !a.empty();
  }();
  return same;
}

void BM_WidgetTreeFrame(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two forms draw different frames");
  Device d;
  Tree tree(100);
  for (auto _ : state) DrawTree(d, tree);
}
BENCHMARK(BM_WidgetTreeFrame)->Unit(benchmark::kMicrosecond);

void BM_SameRectanglesStraight(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two forms draw different frames");
  Device d;
  Tree tree(100);
  std::vector<std::pair<wz::misc::Poly<4>, wz::graphics::Color>> rects;
  tree.Collect(*tree.root, rects);
  for (auto _ : state) DrawStraight(d, rects);
}
BENCHMARK(BM_SameRectanglesStraight)->Unit(benchmark::kMicrosecond);

void BM_UpdateLayout(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)) / kLevels);
  state.counters["widgets"] = tree.Count(*tree.root);
  for (auto _ : state) tree.root->UpdateLayout();
}
BENCHMARK(BM_UpdateLayout)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
