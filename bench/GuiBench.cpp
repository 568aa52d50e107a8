// The widget tree's own cost per frame: a 1,000-widget tree loaded from a layout ten box levels
// deep (each level a panel widget holding small filled rectangles and the next level) is updated
// and drawn on the 1024x768 software device, against a plain SDL2 program filling the same
// rectangles, in the same colours and at the same screen positions (one SDL_RenderFillRect each on a
// software renderer over a 1024x768 surface). Both frames are read back and compared before timing.
// UpdateLayout of the 500- and the 1,000-widget tree is timed alone: no outside library lays out
// widgets. Noisy: repeat with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/GuiBenchSupport.h"
#include "bench/SdlBaseline.h"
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

// The baseline: SDL's software renderer on a surface of the device's size, one fill per rectangle.
struct SdlFrame {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  std::vector<std::pair<SDL_Rect, SDL_Color>> rects;

  explicit SdlFrame(Tree& tree) {
    std::vector<std::pair<wz::misc::Poly<4>, wz::graphics::Color>> leaves;
    tree.Collect(*tree.root, leaves);
    for (const auto& [poly, c] : leaves) {
      const wz::misc::Rect<float> box = poly.GetBoundingRect();
      rects.push_back({SDL_Rect{static_cast<int>(box.X), static_cast<int>(box.Y), static_cast<int>(box.Width),
                                static_cast<int>(box.Height)},
                       SDL_Color{static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b),
                                 static_cast<Uint8>(c.a)}});
    }
  }
  ~SdlFrame() {
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
  }
  void Draw() {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (const auto& [rect, c] : rects) {
      SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
      SDL_RenderFillRect(r, &rect);
    }
    SDL_RenderFlush(r);
  }
  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }
};

// Checks once that both forms draw the same pixels; a mismatch stops the benchmark.
bool SameFrames() {
  static const bool same = [] {
    Device d;
    Tree tree(100);
    SdlFrame sdl(tree);
    DrawTree(d, tree);
    const auto a = d.Grab();
    sdl.Draw();
    const auto b = sdl.Pixels();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differ += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
    const bool same = a.size() == b.size() && differ == 0 && wz::bench::LitPixels(a) > 0;
    std::printf("tree: %d widgets, %zu rectangles, %zu pixels lit; frames %s (%zu pixels differ)\n",
                tree.Count(*tree.root), sdl.rects.size(), wz::bench::LitPixels(a), same ? "identical" : "DIFFER",
                differ);
    return same;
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

void BM_SameRectanglesSdl(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two forms draw different frames");
  Tree tree(100);
  SdlFrame sdl(tree);
  for (auto _ : state) sdl.Draw();
}
BENCHMARK(BM_SameRectanglesSdl)->Unit(benchmark::kMicrosecond);

void BM_UpdateLayout(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)) / kLevels);
  state.counters["widgets"] = tree.Count(*tree.root);
  for (auto _ : state) tree.root->UpdateLayout();
}
BENCHMARK(BM_UpdateLayout)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
