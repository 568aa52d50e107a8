// A template table of the editors: 100 brick-template preview widgets, 64 x 48 cells of a 10 x 10
// grid on a 640 x 480 frame, each showing its own template (four pictures, angles in steps of 15
// degrees, sizes from 40 x 20 to 58 x 29), updated and drawn through the widget tree, against the
// same pictures drawn with the same transforms straight through CImage. Both must leave the same
// pixels before anything is timed.
//
//   scripts/build Release brick_preview_bench
//   build/release/bench/brick_preview_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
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

// The same pictures, each drawn with its cell's translation and its template's transform.
struct StraightTable {
  explicit StraightTable(Host& host) : host(host) {
    for (int i = 0; i < kColumns * kRows; ++i) {
      q5::CBrickTemplatePtrT t = MakeTemplate(i);
      const wz::misc::Vector<float>& size = t->GetShapeSize();
      const wz::misc::Vector<float> at = CellOffset(i);
      // Scaled to the template's size, turned about its centre, the centre at the cell's centre.
      const wz::misc::Matrix<float> place =
          wz::misc::MatrixScale(size.X / 40.0f, size.Y / 20.0f)
              .Multiply(wz::misc::MatrixTranslation(-size.X / 2.0f, -size.Y / 2.0f))
              .Multiply(wz::misc::MatrixRotation(t->GetAngle()))
              .Multiply(wz::misc::MatrixTranslation(kCellW / 2.0f, kCellH / 2.0f));
      cells.push_back(Cell{wz::graphics::CImage(wz::misc::AnsiToWide(kPictures[i % 4])), place,
                           wz::misc::MatrixTranslation(at.X, at.Y)});
    }
  }
  void Frame() {
    wz::graphics::CRenderer* r = host.renderer.get();
    r->BeginScene();
    for (const Cell& c : cells) {
      r->PushState();
      r->ApplyMatrix(c.cell);
      r->ApplyMatrix(c.place);
      c.image.Draw(r);
      r->PopState();
    }
    r->EndScene();
  }
  struct Cell {
    wz::graphics::CImage image;
    wz::misc::Matrix<float> place;
    wz::misc::Matrix<float> cell;
  };
  Host& host;
  std::vector<Cell> cells;
};

bool SameFrames() {
  Host host;
  if (!host.ok) return false;
  ProjectTable project(host);
  StraightTable straight(host);
  project.Frame();
  const std::vector<std::uint32_t> mine = host.Pixels();
  straight.Frame();
  const std::vector<std::uint32_t> theirs = host.Pixels();
  std::size_t lit = 0;
  for (std::uint32_t p : mine)
    if ((p & 0xFFFFFFu) != 0) ++lit;
  // Each of the 100 pictures covers at least its 40 x 20 texels.
  return mine == theirs && lit >= 100u * 40u * 20u;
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

void BM_StraightImages(benchmark::State& state) {
  if (!Check(state)) return;
  Host host;
  StraightTable table(host);
  for (auto _ : state) table.Frame();
}
BENCHMARK(BM_StraightImages)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
