// One frame of 200 labels and 50 buttons (normal frame cut from the demo button picture, caption
// label) drawn through the widgets, against the same texts and frames drawn straight through the
// renderer's text drawing and CImage, at the same places in the same colours, on the 1024x768
// software device. The demo font and button picture come from the data folder. Both frames are
// read back and compared before timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/GuiBenchSupport.h"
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

// The device, the demo resources and both forms of the same screen.
struct Scene : wz::bench::DemoDataDevice {
  const wz::graphics::CFont* font = nullptr;
  boost::intrusive_ptr<wz::bench::RootWidget> root = new wz::bench::RootWidget;

  struct Text {
    std::wstring text;
    Rect<int> rect;
    int flags;
  };
  std::vector<Text> texts;
  std::vector<CImage> frames;

  Scene() : DemoDataDevice(kWidth, kHeight) {
    if (!LoadDemoData(WZ_DATA_DIR, {L"properties/resources.xml", L"properties/fonts.xml"})) return;
    font = resources->GetFont(L"demo_font");
    const CImage picture(L"gui_demo_button");
    root->SetSize(kWidth, kHeight);
    const int justification = wz::graphics::TextFlagCenter | wz::graphics::TextFlagMiddle;
    for (int i = 0; i < kLabels; ++i) {
      const int x = (i % 5) * 200 + 4, y = (i / 5) * 14;
      const std::wstring text = L"Label number " + std::to_wstring(i);
      boost::intrusive_ptr<wz::gui::CLabelWidget> label(new wz::gui::CLabelWidget(font, text, std::wstring(), 0, 0));
      label->SetOffset(static_cast<float>(x), static_cast<float>(y));
      label->SetSize(196, 20);
      root->AddWidget(label);
      texts.push_back(Text{text, Rect<int>(x, y, 196, 20), 0});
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
      CImage frame(picture);
      const int frameWidth = picture.GetTextureSize().X / 4;
      frame.SetSourceRect(Rect<int>(0, 0, frameWidth, picture.GetTextureSize().Y));
      frame.SetFlags(CImage::FlagBoxImage | CImage::FlagIntDest);
      frame.SetRect(Rect<float>(static_cast<float>(x), static_cast<float>(y), 98, 32));
      frames.push_back(frame);
      texts.push_back(Text{text, Rect<int>(x, y, 98, 32), justification});
    }
  }

  void DrawWidgets() { DrawFrame(*root); }
  void DrawStraight() {
    const Color white(255, 255, 255, 255), none(0, 0, 0, 0);
    renderer.BeginScene();
    for (const CImage& frame : frames) frame.Draw(&renderer);
    for (const Text& t : texts)
      renderer.RenderText(font, t.text.c_str(), t.rect, t.flags, static_cast<int>(t.text.size()), white, none, none,
                          none, -1, -1);
    renderer.EndScene();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Checks once that both forms draw the same pixels; a mismatch stops the benchmark.
bool SameFrames() {
  static const bool same = [] {
    Scene& s = TheScene();
    if (!s.font) {
      std::printf("the demo font did not load from %s\n", WZ_DATA_DIR);
      return false;
    }
    s.DrawWidgets();
    const auto a = s.Grab();
    s.DrawStraight();
    const auto b = s.Grab();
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

void BM_SameTextsAndFramesStraight(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two forms draw different frames");
  for (auto _ : state) TheScene().DrawStraight();
}
BENCHMARK(BM_SameTextsAndFramesStraight)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
