// Laying out and drawing 4 KB of word-wrapped text in a bitmap font on the offscreen device.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "framework/core/Settings.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/RenderHost.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/TextRender.h"
#include "framework/graphics/Texture.h"

namespace {

using namespace wz::graphics;

class Host : public IRenderHost {
 public:
  Host() : target(wz::video::CTarget::CreateOffscreen(800, 600, 32)) {}
  wz::video::CTarget* GetVideoTarget() override { return target.get(); }
  std::unique_ptr<wz::video::CTarget> target;
};

// The printable ASCII characters in cells of 8 x 12 pixels, 16 to a row, on a 128 x 72 image;
// advances of 6 to 9 pixels, one kerning pair.
struct Scene {
  Scene() {
    renderer = std::make_unique<CRenderer>(&host);
    if (!renderer->InitWindow(false, true, 800, 600)) return;
    renderer->SetSourceResolution(800, 600);
    surface = std::make_unique<CSurface>(128, 72, CSurface::PF_A8R8G8B8);
    if (!renderer->CreateSurface(*surface, false)) return;
    surface->CreateBuffer();
    for (int i = 0; i < 128 * 72; ++i) surface->GetBuffer()[i] = (i % 3) ? 0xFFFFFFFFu : 0x80FFFFFFu;
    surface->Upload();
    texture = std::make_unique<CTexture>(surface.get());

    std::string xml =
        "<?xml version=\"1.0\"?>\n<data><Font KernPairs=\"AV\" KernData=\"-1\" Padding=\"1 1 0 1\" Space=\"4\""
        " PixHeight=\"12\" Baseline=\"3\" SymbolGap=\"1\" LineGap=\"2\"/>";
    for (int c = 33; c < 127; ++c) {
      const int cell = c - 32;
      const int x = (cell % 16) * 8, y = (cell / 16) * 12;
      xml += "<Char Code=\"" + std::to_string(c) + "\" Rect=\"" + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(x + 8) + " " + std::to_string(y + 11) + "\" Width=\"" + std::to_string(6 + c % 4) +
             "\"/>";
    }
    xml += "</data>";
    wz::core::CSettings tree;
    ready = tree.LoadXmlString(xml) && font.LoadProperties(tree) && font.BuildGlyphs(texture.get());

    // 4096 characters of words of 2 to 10 letters, with commas and full stops.
    unsigned seed = 12345;
    while (text.size() < 4096) {
      seed = seed * 1103515245u + 12345u;
      const int length = 2 + static_cast<int>((seed >> 16) % 9);
      for (int i = 0; i < length && text.size() < 4095; ++i) text += static_cast<wchar_t>(L'a' + (seed >> (i + 8)) % 26);
      text += ((seed >> 4) % 7 == 0) ? L", " : ((seed >> 4) % 11 == 0 ? L". " : L" ");
    }
    text.resize(4096);
  }

  Host host;
  std::unique_ptr<CRenderer> renderer;
  std::unique_ptr<CSurface> surface;
  std::unique_ptr<CTexture> texture;
  CFont font{L"bench"};
  std::wstring text;
  bool ready = false;
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

const wz::misc::Rect<int> kBox(10, 10, 780, 580);
constexpr int kFlags = TextFlagWordWrap | TextFlagCenter | TextFlagMiddle;

void BM_TextLayoutAndDraw(benchmark::State& state) {
  Scene& s = GetScene();
  if (!s.ready) {
    state.SkipWithError("no offscreen device");
    return;
  }
  const Color none(0, 0, 0, 0);
  for (auto _ : state) {
    s.renderer->BeginScene();
    s.renderer->RenderText(&s.font, s.text.c_str(), kBox, kFlags, 0, Color(255, 255, 255), none, Color(), none, -1, -1);
    s.renderer->EndScene();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.text.size()));
}
BENCHMARK(BM_TextLayoutAndDraw)->Unit(benchmark::kMicrosecond);

// The layout alone: the walk of a hit test at the end of the text.
void BM_TextLayoutOnly(benchmark::State& state) {
  Scene& s = GetScene();
  if (!s.ready) {
    state.SkipWithError("no offscreen device");
    return;
  }
  CTextRender& layout = s.renderer->GetTextRender();
  for (auto _ : state) {
    int index = 0;
    bool left = false, upper = false;
    layout.HitTest(&s.font, s.text.c_str(), kBox, kFlags, 0, wz::misc::Vector<int>(10000, 10000), true, index, left,
                   upper);
    benchmark::DoNotOptimize(index);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.text.size()));
}
BENCHMARK(BM_TextLayoutOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
