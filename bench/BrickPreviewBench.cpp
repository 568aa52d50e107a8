// A template table of the editors: 100 brick-template preview widgets, 64 x 48 cells of a 10 x 10
// grid on a 640 x 480 frame, each showing its own template (four pictures, angles in steps of 15
// degrees, sizes from 40 x 20 to 58 x 29), updated and drawn through the widget tree, against a
// plain SDL2 program drawing the same pictures on a software renderer over a 640x480 surface: each
// picture one SDL_RenderGeometry quad of its four corners, placed by the same scale, turn and
// translation, computed once. Both must leave the same pixels before anything is timed.
//
//   scripts/build Release brick_preview_bench
//   build/release/bench/brick_preview_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "bench/SceneBenchSupport.h"
#include "bench/SdlBaseline.h"
#include "game/data/BrickTemplate.h"
#include "game/objects/BrickTemplateRenderer.h"
#include "game/play/BrickTemplateRendererWidget.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kColumns = 10;
constexpr int kRows = 10;
constexpr float kCellW = 64.0f;
constexpr float kCellH = 48.0f;
const char* const kPictures[] = {"red", "green", "blue", "gold"};
const std::uint32_t kColours[] = {0xFFC03030u, 0xFF30C040u, 0xFF3050D0u, 0xFFE0B020u};

// The scene: a temporary folder with the pictures, the timers and the offscreen device.
class Host : public wz::bench::OffscreenScene {
 public:
  Host() {
    ok = EnterTempFolder();
    AttachTimers({{L"game", nullptr}, {L"visual_effects_timer", L"game"}});
    ok = OpenDevice(kWidth, kHeight) && ok;
    for (int i = 0; i < 4; ++i) AddTexture(kPictures[i], 40, 20, kColours[i]);
  }
  using OffscreenScene::renderer;
  using OffscreenScene::settings;

  bool ok = false;
};

// The template of cell i: its picture, size and angle.
q5::CBrickTemplatePtrT MakeTemplate(int i) {
  q5::CBrickTemplatePtrT t(new q5::CBrickTemplate());
  t->SetShapeSize(wz::misc::Vector<float>(40.0f + static_cast<float>(i % 10) * 2.0f,
                                          20.0f + static_cast<float>(i % 10)));
  t->SetAngle(static_cast<float>(i % 24) * 3.1415f / 12.0f);
  t->AddImage(1, q5::CVisualImage(wz::misc::AnsiToWide(kPictures[i % 4])));
  return t;
}

wz::misc::Vector<float> CellOffset(int i) {
  return wz::misc::Vector<float>(static_cast<float>(i % kColumns) * kCellW, static_cast<float>(i / kColumns) * kCellH);
}

// The project: a table widget holding one preview widget per cell.
struct ProjectTable {
  explicit ProjectTable(Host& host) : host(host), table(new wz::gui::CWidget(L"table", 0, 0)) {
    table->SetSize(kWidth, kHeight);
    for (int i = 0; i < kColumns * kRows; ++i) {
      q5::CBrickTemplateRendererWidgetPtrT cell(new q5::CBrickTemplateRendererWidget(
          q5::CreateBrickTemplateRenderer(MakeTemplate(i), true), wz::misc::Vector<float>(kCellW, kCellH)));
      const wz::misc::Vector<float> at = CellOffset(i);
      cell->SetOffset(at.X, at.Y);
      table->AddWidget(cell);
    }
  }
  void Frame() {
    table->Update();
    host.renderer->BeginScene();
    table->Draw(*host.renderer);
    host.renderer->EndScene();
  }
  Host& host;
  wz::gui::CWidgetPtrT table;
};

// The baseline: each picture a textured quad of SDL's, its corners placed as the template places
// them (scaled to the template's size, turned about its centre, the centre at the cell's centre).
struct SdlTable {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* pictures[4] = {};
  struct Quad {
    SDL_Texture* texture;
    SDL_Vertex corners[4];
  };
  std::vector<Quad> quads;
  bool ready = false;

  SdlTable() {
    if (!r) return;
    for (int k = 0; k < 4; ++k) {
      pictures[k] = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 40, 20);
      if (!pictures[k]) return;
      const std::vector<std::uint32_t> texels(40 * 20, kColours[k]);
      SDL_UpdateTexture(pictures[k], nullptr, texels.data(), 40 * 4);
      SDL_SetTextureBlendMode(pictures[k], SDL_BLENDMODE_BLEND);
    }
    for (int i = 0; i < kColumns * kRows; ++i) {
      q5::CBrickTemplatePtrT t = MakeTemplate(i);
      const wz::misc::Vector<float>& size = t->GetShapeSize();
      const wz::misc::Vector<float> at = CellOffset(i);
      const float c = std::cos(t->GetAngle()), s = std::sin(t->GetAngle());
      Quad q{pictures[i % 4], {}};
      const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      for (int k = 0; k < 4; ++k) {
        const float x = corners[k][0] * size.X - size.X / 2.0f, y = corners[k][1] * size.Y - size.Y / 2.0f;
        q.corners[k] = {{x * c - y * s + kCellW / 2.0f + at.X, x * s + y * c + kCellH / 2.0f + at.Y},
                        {255, 255, 255, 255},
                        {corners[k][0], corners[k][1]}};
      }
      quads.push_back(q);
    }
    ready = true;
  }
  ~SdlTable() {
    for (SDL_Texture* t : pictures)
      if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
  }
  void Frame() {
    static const int kIndices[6] = {0, 1, 2, 2, 1, 3};
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (const Quad& q : quads) SDL_RenderGeometry(r, q.texture, q.corners, 4, kIndices, 6);
    SDL_RenderFlush(r);
  }
  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }
};

bool SameFrames() {
  Host host;
  if (!host.ok) return false;
  ProjectTable project(host);
  SdlTable sdl;
  if (!sdl.ready) return false;
  project.Frame();
  const std::vector<std::uint32_t> mine = host.Pixels();
  sdl.Frame();
  const std::vector<std::uint32_t> theirs = sdl.Pixels();
  std::size_t lit = 0, differ = 0;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    lit += (mine[i] & 0xFFFFFFu) != 0;
    differ += i >= theirs.size() || (mine[i] & 0xFFFFFFu) != (theirs[i] & 0xFFFFFFu);
  }
  std::printf("%zu pixels lit, %zu differ\n", lit, differ);
  // Each of the 100 pictures covers at least its 40 x 20 texels.
  return mine.size() == theirs.size() && differ == 0 && lit >= 100u * 40u * 20u;
}

bool Check(benchmark::State& state) {
  static const bool same = SameFrames();
  if (!same) state.SkipWithError("the preview table and the straight frame differ");
  return same;
}

void BM_PreviewWidgetsUpdateAndDraw(benchmark::State& state) {
  if (!Check(state)) return;
  Host host;
  ProjectTable table(host);
  for (auto _ : state) table.Frame();
}
BENCHMARK(BM_PreviewWidgetsUpdateAndDraw)->Unit(benchmark::kMicrosecond);

void BM_SamePicturesSdl(benchmark::State& state) {
  if (!Check(state)) return;
  SdlTable table;
  for (auto _ : state) table.Frame();
}
BENCHMARK(BM_SamePicturesSdl)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
