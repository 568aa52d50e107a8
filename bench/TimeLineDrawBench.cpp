// One frame of the key-frame time line (10 bars of 200 key points with the animations between,
// scrolled to the middle) drawn on the software device, beside the same visible ticks, labels,
// key points, animation spans (box pictures, repeated along the span: RenderTextureBox) and thumb
// drawn straight through CRenderer from lists worked out once, the way a hand-written program would
// keep them:
//   BM_TimeLineDraw/600, /60000    the widget tree's draw pass, 600 or 60,000 frames long (updated
//                                  once before timing)
//   BM_RendererDraw/600, /60000    the same picture from the lists
//   ...Cold                        each frame a first one: the renderer's composed boxes and
//                                  texts dropped before it
// The key points sit every 3 frames around the middle, so both lengths show the same picture and
// the two widget runs differ only in what lies out of view. Before timing, both forms must draw
// the same pixels (the widgets' first frame and their third), or the run stops.
//
// Run: scripts/build Release time_line_draw_bench && build/release/bench/time_line_draw_bench
//      (add --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "framework/anim/TimeLineWidget.h"
#include "framework/core/Settings.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/WidgetFactory.h"
#include "tests/graphics/TestImages.h"

namespace {

using V = wz::misc::Vector<float>;
using TL = wz::gui::CTimeLineWidget;

constexpr int kWidth = 420;
constexpr int kHeight = 220;
constexpr int kBars = 10;
constexpr int kKeyPoints = 200;
constexpr int kSpacing = 3;

const char kElement[] =
    "<w width=\"400\" height=\"200\" step_line=\"5\" font=\"bench_font\" keypoint_image=\"key\" "
    "anim_image_normal=\"span\" anim_image_assigned=\"span\" thumb_image=\"thumb\" length=\"%LENGTH%\">"
    "<button_widget id=\"button_close\" abs_pos=\"true\" width=\"16\" height=\"16\"/>"
    "<label_widget id=\"panel_labels\" abs_pos=\"true\" width=\"60\" height=\"10\"/>"
    "<label_widget id=\"panel_main\" abs_pos=\"true\" x=\"60\" width=\"10\" height=\"10\">"
    "<label_widget id=\"panel_scale\" abs_pos=\"true\" width=\"10\" height=\"20\"/>"
    "<label_widget id=\"panel_animations\" abs_pos=\"true\" width=\"10\" height=\"10\">"
    "<label_widget id=\"panel_animation_bar\" abs_pos=\"true\" width=\"1\" height=\"16\"/></label_widget>"
    "</label_widget><vertical_scroll width=\"12\" height=\"12\"/><horizontal_scroll width=\"12\" height=\"12\"/></w>";

class Root : public wz::gui::CWidget {
 public:
  Root() : CWidget(std::wstring(), 0, 0) {}
};

// The position of a widget's origin as the draw pass places it: every offset truncated.
V DrawnOrigin(const wz::gui::CBaseWidget* w) {
  V at;
  for (const wz::gui::CBaseWidget* p = w; p; p = static_cast<const wz::gui::CWidget*>(p)->GetParent())
    at += V(std::trunc(p->GetOffset().X), std::trunc(p->GetOffset().Y));
  return at;
}

wz::misc::Poly<4> AbsRect(const wz::gui::CBaseWidget* w) {
  const V o = DrawnOrigin(w);
  return wz::misc::Poly4FromRect(wz::misc::Rect<float>(o.X, o.Y, w->GetSize().X, w->GetSize().Y));
}

// A w x h picture in two colours, alternating by column or by row.
std::vector<std::uint32_t> Striped(int w, int h, std::uint32_t a, std::uint32_t b, bool columns) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y) * w + x] = ((columns ? x : y) % 2 == 0) ? a : b;
  return pixels;
}

struct Quad {
  const wz::graphics::CTexture* texture;
  wz::misc::Rect<float> at;
};

struct Scene {
  explicit Scene(int seconds) {
    if (!resources.ok) return;
    // Pictures of more than one colour, so that only the same drawing gives the same pixels: the
    // key point's rows and the span's columns alternate. Each state's frame of the span (2 x 8) is
    // a box picture repeated along the span, not stretched.
    resources.AddTexture("key", 24, 12, Striped(24, 12, 0xFFE03020u, 0xFFA02010u, false));
    resources.AddTexture("span", 8, 8, Striped(8, 8, 0xFF20C040u, 0xFF108020u, true));
    resources.AddTexture("thumb", 5, 20, 0xFF3050F0u);
    resources.AddTexture("bench_font_glyphs", 8, 8, 0xFFFFFFFFu);
    std::string font =
        "<?xml version=\"1.0\"?>\n<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"8\" Baseline=\"2\" "
        "SymbolGap=\"0\" LineGap=\"2\"/>";
    for (int c = '0'; c <= ':'; ++c) font += "<Char Code=\"" + std::to_string(c) + "\" Rect=\"0 0 6 7\" Width=\"6\"/>";
    std::ofstream(resources.folder / "bench_font.xml") << font << "</data>";
    wz::core::CSettings fonts;
    fonts.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><font id=\"bench_font\" file=\"bench_font.xml\" "
                        "image=\"bench_font_glyphs\"/></resources>");
    resources.manager->LoadResources(fonts);
    wz::gui::RegisterStandardWidgets();

    std::string element = kElement;
    element.replace(element.find("%LENGTH%"), 8, std::to_string(seconds));
    wz::core::CSettings tree;
    tree.LoadXmlString("<?xml version=\"1.0\"?>\n" + element);
    timeLine = new TL(L"", 0, 10, 5.0f);
    root->AddWidget(timeLine);
    timeLine->Load(tree.GetChild(L"w"), wz::core::CSettingsGroup::GetEmptyGroup());
    const int middle = timeLine->GetTotalFrames() / 2;
    for (int b = 0; b < kBars; ++b) {
      TL::CAnimationBarWidget* bar = timeLine->AddAnimationBar(std::wstring(), b);
      if (!bar) return;
      for (int k = 0; k < kKeyPoints; ++k) bar->InsertKeyPoint(middle + (k - kKeyPoints / 2) * kSpacing, false, 0);
    }
    timeLine->GetHorizontalScroll()->SetValue(static_cast<float>(middle) - 30.0f);
    timeLine->SetCurrentFrame(middle, false);
    for (int i = 0; i < 3; ++i) root->Update();
    BuildLists();
  }

  bool Ready() const { return timeLine && timeLine->EnumAnimationBars() == kBars; }

  // What the widget tree shows, as plain lists.
  void BuildLists() {
    const wz::gui::CWidget* animations = timeLine->GetWidget(L"panel_animations", true);
    const wz::gui::CWidget* main = timeLine->GetWidget(L"panel_main", true);
    barsClip = AbsRect(animations);
    scaleClip = AbsRect(main);
    const V panel = DrawnOrigin(animations);
    for (const TL::BarT& pair : timeLine->GetAnimationBars()) {
      const TL::CAnimationBarWidget* bar = pair.first.get();
      const V origin = DrawnOrigin(bar);
      auto visible = [&](const wz::gui::CWidget* w) {
        const float x = origin.X + w->GetOffset().X;
        return x + w->GetSize().X >= panel.X && x <= panel.X + animations->GetSize().X;
      };
      for (const auto& a : bar->GetAnimations())
        if (visible(a.get()))
          spans.push_back({a->GetStateImage(0)->GetImage().GetTexture()->GetTexture(0.0f),
                           wz::misc::Rect<float>(origin.X + std::trunc(a->GetOffset().X), origin.Y, a->GetSize().X,
                                                 a->GetSize().Y)});
      for (const auto& p : bar->GetKeyPoints())
        if (visible(p.get()))
          keys.push_back({p->GetStateImage(0)->GetImage().GetTexture()->GetTexture(0.0f),
                          wz::misc::Rect<float>(origin.X + std::trunc(p->GetOffset().X), origin.Y, p->GetSize().X,
                                                p->GetSize().Y)});
    }
    const TL::CScaleDrawerWidget* drawer = timeLine->GetScaleBar()->GetDrawer();
    drawerAt = DrawnOrigin(drawer);
    drawerHeight = drawer->GetSize().Y;
    first = drawer->GetFirstFrame();
    last = std::min(drawer->GetLastFrame(), timeLine->GetTotalFrames());
    labelStep = drawer->GetLabelStep();
    font = timeLine->GetFont();
    const wz::gui::CThumbWidget* thumb = timeLine->GetScaleBar()->GetThumb();
    const V t = DrawnOrigin(thumb);
    thumbQuad = {thumb->GetImage().GetTexture()->GetTexture(0.0f),
                 wz::misc::Rect<float>(t.X, t.Y, thumb->GetSize().X, thumb->GetSize().Y)};
  }

  void WidgetFrame() {
    wz::graphics::CRenderer& r = *resources.renderer;
    r.BeginScene();
    root->Draw(r);
    r.EndScene();
  }

  void RendererFrame() {
    wz::graphics::CRenderer& r = *resources.renderer;
    const wz::graphics::Color white(255, 255, 255, 255), none(0, 0, 0, 0);
    r.BeginScene();
    r.PushState();
    r.SetClipPoly(scaleClip);
    const int fps = timeLine->GetFramesPerSecond();
    const int textWidth = static_cast<int>(font->GetStringWidth(L"00:00"));
    for (int f = first - textWidth / 5; f < last; ++f) {
      const float x = drawerAt.X + static_cast<float>(f) * 5.0f;
      if (f % labelStep == 0) {
        if (f >= first) r.RenderLine(V(x, drawerAt.Y), V(x, drawerAt.Y + drawerHeight / 2.0f), white);
        const std::wstring text = TL::FormatScaleLabel(static_cast<float>(f) / static_cast<float>(fps));
        r.RenderString(font, text, x - static_cast<float>(font->GetStringWidth(text)) / 2.0f,
                       drawerAt.Y + drawerHeight / 2.0f, -1, -1, 0.0f, white, none);
      } else if (f >= first) {
        r.RenderLine(V(x, drawerAt.Y), V(x, drawerAt.Y + drawerHeight / 3.0f), white);
      }
    }
    r.RenderTexture(thumbQuad.texture, thumbQuad.at, wz::misc::Rect<int>(0, 0, 5, 20), white);
    r.SetClipPoly(barsClip);
    for (const Quad& q : spans) r.RenderTextureBox(q.texture, q.at, wz::misc::Rect<int>(0, 0, 2, 8), white);
    for (const Quad& q : keys) r.RenderTexture(q.texture, q.at, wz::misc::Rect<int>(0, 0, 6, 12), white);
    r.PopState();
    r.EndScene();
  }

  std::vector<std::uint32_t> Grab() {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    resources.renderer->GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    return pixels;
  }

  wz::bench::ClockServices services;
  wz::test::ResourceScene resources{kWidth, kHeight};
  boost::intrusive_ptr<Root> root = new Root;
  boost::intrusive_ptr<TL> timeLine;
  wz::misc::Poly<4> barsClip, scaleClip;
  std::vector<Quad> spans, keys;
  Quad thumbQuad{};
  V drawerAt;
  float drawerHeight = 0.0f;
  int first = 0, last = 0, labelStep = 1;
  const wz::graphics::CFont* font = nullptr;
};

Scene& TheScene(int frames) {
  static std::map<int, std::unique_ptr<Scene>> scenes;
  std::unique_ptr<Scene>& scene = scenes[frames];
  if (!scene) scene = std::make_unique<Scene>(frames / 10);
  return *scene;
}

std::string Mismatch(int frames) {
  Scene& scene = TheScene(frames);
  if (!scene.Ready() || !scene.font) return "the scene could not be built";
  // The first frame, then the third (boxes and texts composed by then), against the lists'.
  scene.resources.renderer->DropComposedPictures();
  scene.WidgetFrame();
  const auto cold = scene.Grab();
  scene.WidgetFrame();
  scene.WidgetFrame();
  const auto warm = scene.Grab();
  for (int i = 0; i < 3; ++i) scene.RendererFrame();
  const auto lists = scene.Grab();
  const std::string first = wz::bench::FrameMismatch(cold, lists);
  return first.empty() ? wz::bench::FrameMismatch(warm, lists) : "first frame: " + first;
}

void BM_TimeLineDraw(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  Scene& scene = TheScene(frames);
  if (!wz::bench::RunsOrSkips(state, Mismatch(frames))) return;
  for (auto _ : state) scene.WidgetFrame();
}
BENCHMARK(BM_TimeLineDraw)->Arg(600)->Arg(60000)->Unit(benchmark::kMicrosecond);

void BM_RendererDraw(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  Scene& scene = TheScene(frames);
  if (!wz::bench::RunsOrSkips(state, Mismatch(frames))) return;
  for (auto _ : state) scene.RendererFrame();
}
BENCHMARK(BM_RendererDraw)->Arg(600)->Arg(60000)->Unit(benchmark::kMicrosecond);

// The first frame of each: the renderer's composed boxes and texts dropped before it.
void BM_TimeLineDrawCold(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  Scene& scene = TheScene(frames);
  if (!wz::bench::RunsOrSkips(state, Mismatch(frames))) return;
  for (auto _ : state) {
    scene.resources.renderer->DropComposedPictures();
    scene.WidgetFrame();
  }
}
BENCHMARK(BM_TimeLineDrawCold)->Arg(600)->Arg(60000)->Unit(benchmark::kMicrosecond);

void BM_RendererDrawCold(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  Scene& scene = TheScene(frames);
  if (!wz::bench::RunsOrSkips(state, Mismatch(frames))) return;
  for (auto _ : state) {
    scene.resources.renderer->DropComposedPictures();
    scene.RendererFrame();
  }
}
BENCHMARK(BM_RendererDrawCold)->Arg(600)->Arg(60000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return wz::bench::RunCheckedScenes(Mismatch(600).empty() && Mismatch(60000).empty(), "time_line_draw_bench", argc,
                                     argv);
}
