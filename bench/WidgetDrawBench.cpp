// One frame of 200 labels and 50 buttons (normal frame cut from the demo button picture, caption
// label) drawn through the widgets on the 1024x768 software device, against a plain SDL2 program
// drawing the same frames and texts at the same places on a software renderer over a 1024x768
// surface: the button picture read by libpng and its normal frame boxed once into a 98x32 picture,
// each text composed once from the font's glyphs into a text image, each drawn with one copy (the
// way SDL programs draw still pictures and texts). The
// demo font and button picture come from the data folder. Both frames are read back and compared
// before timing (the widgets' third frame, drawn from texts composed once). The cold run draws the
// widgets' first frame each time: the renderer's composed boxes and texts dropped before it. Noisy: repeat with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/GuiBenchSupport.h"
#include "bench/SdlBaseline.h"
#include "bench/SdlPictures.h"
#include "framework/graphics/TextRender.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/LabelWidget.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::graphics::CImage;
using wz::graphics::Color;
using wz::misc::Rect;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kLabels = 200;
constexpr int kButtons = 50;

// The device, the demo resources and the widgets.
struct Scene : wz::bench::DemoDataDevice {
  const wz::graphics::CFont* font = nullptr;
  boost::intrusive_ptr<wz::bench::RootWidget> root = new wz::bench::RootWidget;

  Scene() : DemoDataDevice(kWidth, kHeight) {
    if (!LoadDemoData(WZ_DATA_DIR, {L"properties/resources.xml", L"properties/fonts.xml"})) return;
    font = resources->GetFont(L"demo_font");
    const CImage picture(L"gui_demo_button");
    root->SetSize(kWidth, kHeight);
    for (int i = 0; i < kLabels; ++i) {
      const int x = (i % 5) * 200 + 4, y = (i / 5) * 14;
      const std::wstring text = L"Label number " + std::to_wstring(i);
      boost::intrusive_ptr<wz::gui::CLabelWidget> label(new wz::gui::CLabelWidget(font, text, std::wstring(), 0, 0));
      label->SetOffset(static_cast<float>(x), static_cast<float>(y));
      label->SetSize(196, 20);
      root->AddWidget(label);
    }
    for (int i = 0; i < kButtons; ++i) {
      const int x = (i % 10) * 102 + 4, y = 590 + (i / 10) * 34;
      const std::wstring text = L"Button " + std::to_wstring(i);
      boost::intrusive_ptr<wz::gui::CLabelWidget> caption(new wz::gui::CLabelWidget(font, text, std::wstring(), 0, 0));
      caption->SetJustifications(wz::gui::CLabelWidget::JustifyCenterH, wz::gui::CLabelWidget::JustifyCenterV);
      caption->SetSize(98, 32);
      caption->SetAnchors(15);
      boost::intrusive_ptr<wz::gui::CButtonWidget> button(
          new wz::gui::CButtonWidget(picture, caption, std::wstring(), 0, 0));
      button->SetOffset(static_cast<float>(x), static_cast<float>(y));
      button->SetSize(98, 32);
      root->AddWidget(button);
    }
  }

  void DrawWidgets() { DrawFrame(*root); }
};

// The baseline: the same frames and texts drawn straight with SDL.
struct SdlFrame {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* button = nullptr;  // the button's normal frame boxed to its size
  SDL_Texture* glyphs = nullptr;
  std::vector<SDL_Rect> frames;
  std::vector<wz::bench::TextImage> texts;
  bool ready = false;

  explicit SdlFrame(const std::string& folder) {
    int w = 0, h = 0;
    wz::bench::BitmapFont font;
    if (!r || !font.Read(folder + "/fonts/demo_font.xml")) return;
    button = wz::bench::LoadPngTexture(r, folder + "/images/gui/demo_button.png", &w, &h);
    glyphs = wz::bench::LoadPngTexture(r, folder + "/images/gui/demo_font.png");
    if (!button || !glyphs) return;
    SDL_Texture* picture = button;
    button = wz::bench::MakeBoxImage(r, picture, {0, 0, w / 4, h}, 98, 32);
    SDL_DestroyTexture(picture);
    if (!button) return;
    for (int i = 0; i < kLabels; ++i)
      texts.push_back(wz::bench::MakeTextImage(r, font, glyphs, "Label number " + std::to_string(i),
                                               {(i % 5) * 200 + 4, (i / 5) * 14, 196, 20}, false));
    for (int i = 0; i < kButtons; ++i) {
      frames.push_back({(i % 10) * 102 + 4, 590 + (i / 10) * 34, 98, 32});
      texts.push_back(wz::bench::MakeTextImage(r, font, glyphs, "Button " + std::to_string(i), frames.back(), true));
    }
    ready = true;
  }
  ~SdlFrame() {
    for (const auto& t : texts) SDL_DestroyTexture(t.texture);
    for (SDL_Texture* t : {button, glyphs})
      if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
  }
  // Every frame, then every text.
  void Draw() {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (const SDL_Rect& f : frames) SDL_RenderCopy(r, button, nullptr, &f);
    for (const auto& t : texts) SDL_RenderCopy(r, t.texture, nullptr, &t.at);
    SDL_RenderFlush(r);
  }
  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

SdlFrame& TheSdlFrame() {
  static SdlFrame frame(WZ_DATA_DIR);
  return frame;
}

// Checks once that both forms draw the same pixels; a mismatch stops the benchmark.
bool SameFrames() {
  static const bool same = [] {
    Scene& s = TheScene();
    if (!s.font) {
      std::printf("the demo font did not load from %s\n", WZ_DATA_DIR);
      return false;
    }
    SdlFrame& sdl = TheSdlFrame();
    if (!sdl.ready) {
      std::printf("the baseline's pictures did not load from %s\n", WZ_DATA_DIR);
      return false;
    }
    // The third frame: texts seen twice before are drawn from their composed runs.
    for (int i = 0; i < 3; ++i) s.DrawWidgets();
    auto a = s.Grab();
    sdl.Draw();
    auto b = sdl.Pixels();
    for (auto* pixels : {&a, &b})
      for (std::uint32_t& p : *pixels) p &= 0xFFFFFFu;
    const std::size_t lit = wz::bench::LitPixels(a);
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i] && differ++ == 0) first = i;
    std::printf("%d labels, %d buttons; %zu pixels drawn; frames %s", kLabels, kButtons, lit,
                a == b ? "identical\n" : "DIFFER");
    if (a != b)
      std::printf(" in %zu pixels, first at (%zu, %zu): %08x against %08x\n", differ, first % kWidth, first / kWidth,
                  a[first], b[first]);
    return a == b && lit > 0;
  }();
  return same;
}

void BM_LabelsAndButtonsThroughWidgets(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two forms draw different frames");
  for (auto _ : state) TheScene().DrawWidgets();
}
BENCHMARK(BM_LabelsAndButtonsThroughWidgets)->Unit(benchmark::kMicrosecond);

// The first frame: no text or box composed yet.
void BM_LabelsAndButtonsThroughWidgetsCold(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two forms draw different frames");
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.renderer.DropComposedPictures();
    scene.DrawWidgets();
  }
}
BENCHMARK(BM_LabelsAndButtonsThroughWidgetsCold)->Unit(benchmark::kMicrosecond);

void BM_SameTextsAndFramesSdl(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two forms draw different frames");
  for (auto _ : state) TheSdlFrame().Draw();
}
BENCHMARK(BM_SameTextsAndFramesSdl)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
