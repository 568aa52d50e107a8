// A fixed table of 20 x 50 image cells (40 x 40, the demo table's cell picture behind each, the
// demo tree icon in each) showing 8 rows, on the 1024x768 software device: one mouse move over it
// and its drawing, against a plain SDL2 program drawing the same pictures at the same places on a
// software renderer over a 1024x768 surface (the pictures read by libpng; the cell back and the
// selection picture boxed once into 40x40 pictures of their own, then one copy per picture). Both frames are read back and
// compared before timing; the table should cost at most 1.5 times the SDL frame.
//
//   fixed_table_bench [--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true]
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/GuiBenchSupport.h"
#include "bench/SdlBaseline.h"
#include "bench/SdlPictures.h"
#include "framework/gui/ImageWidget.h"
#include "game/ui/FixedTableWidget.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::misc::Vector;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kColumns = 20;
constexpr int kRows = 50;
constexpr int kShownRows = 8;
constexpr float kCell = 40.0f;
constexpr float kLeft = 100.0f, kTop = 200.0f;

struct Scene : wz::bench::DemoDataDevice {
  boost::intrusive_ptr<wz::bench::RootWidget> root = new wz::bench::RootWidget;
  q5::CFixedTableWidgetPtrT table = new q5::CFixedTableWidget;
  bool ok = false;

  Scene() : DemoDataDevice(kWidth, kHeight) {
    if (!LoadDemoData(WZ_DATA_DIR, {L"properties/resources.xml"})) return;
    wz::core::CSettings tree;
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<bench><T><fixed_table_template id=\"t\" "
        "default_cell_back_image=\"gui_demo_table_cell\" default_selected_cell_back_image=\"gui_demo_table_selected\"/>"
        "</T><E fixed_table_template=\"t\" cell_size_x=\"40\" cell_size_y=\"40\" size_in_imagebox_x=\"20\" "
        "size_in_imagebox_y=\"50\" visible_height=\"8\" draw_selection_before_cell=\"true\"/></bench>";
    if (!tree.LoadXmlString(xml)) return;
    const wz::core::CSettingsGroup& doc = tree.GetChild(L"bench");
    root->SetSize(kWidth, kHeight);
    root->AddWidget(table);
    table->Load(doc.GetChild(L"E"), doc.GetChild(L"T"));
    table->SetOffset(kLeft, kTop);
    table->SetSelectMode(q5::CFixedTableWidget::ModeOverSelect);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        table->SetCell(new wz::gui::CImageWidget(L"gui_demo_tree_icon", std::wstring(), 0, 0), r, c);
    // The pointer rests on cell (3, 2): the move selects it every frame.
    table->OnMouseMove(Vector<int>(3 * 40 + 5, 2 * 40 + 5), 0, false);
    root->Update();

    ok = true;
  }

  void DrawTable() {
    renderer.BeginScene();
    table->OnMouseMove(Vector<int>(3 * 40 + 6, 2 * 40 + 6), 0, false);
    root->Draw(renderer);
    renderer.EndScene();
  }
};

// The baseline: the shown cells drawn straight with SDL.
struct SdlFrame {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* back = nullptr;      // the cell's back boxed to the cell
  SDL_Texture* selected = nullptr;  // the selection picture boxed to the cell
  SDL_Texture* icon = nullptr;
  SDL_Rect backPart{}, selectedPart{};
  int iconWidth = 0, iconHeight = 0;
  bool ready = false;

  explicit SdlFrame(const std::string& folder) {
    if (!r) return;
    back = wz::bench::LoadPngTexture(r, folder + "/images/gui/demo_table_cell.png", &backPart.w, &backPart.h);
    selected =
        wz::bench::LoadPngTexture(r, folder + "/images/gui/demo_table_selected.png", &selectedPart.w, &selectedPart.h);
    icon = wz::bench::LoadPngTexture(r, folder + "/images/gui/demo_tree_icon.png", &iconWidth, &iconHeight);
    SDL_Texture* backBox = back ? wz::bench::MakeBoxImage(r, back, backPart, static_cast<int>(kCell),
                                                        static_cast<int>(kCell)) : nullptr;
    SDL_Texture* selectedBox = selected ? wz::bench::MakeBoxImage(r, selected, selectedPart, static_cast<int>(kCell),
                                                                static_cast<int>(kCell)) : nullptr;
    for (SDL_Texture* t : {back, selected})
      if (t) SDL_DestroyTexture(t);
    back = backBox;
    selected = selectedBox;
    ready = back && selected && icon;
  }
  ~SdlFrame() {
    for (SDL_Texture* t : {back, selected, icon})
      if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
  }
  // Each shown cell: its back, the selection on the cell under the pointer, its icon.
  void Draw() {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    const int cell = static_cast<int>(kCell);
    for (int row = 0; row < kShownRows; ++row)
      for (int c = 0; c < kColumns; ++c) {
        const SDL_Rect at{static_cast<int>(kLeft) + c * cell, static_cast<int>(kTop) + row * cell, cell, cell};
        SDL_RenderCopy(r, back, nullptr, &at);
        if (row == 2 && c == 3) SDL_RenderCopy(r, selected, nullptr, &at);
        const SDL_Rect natural{at.x, at.y, iconWidth, iconHeight};
        SDL_RenderCopy(r, icon, nullptr, &natural);
      }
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

bool SameFrames() {
  static const bool same = [] {
    Scene& s = TheScene();
    SdlFrame& sdl = TheSdlFrame();
    if (!s.ok || !sdl.ready) {
      std::fprintf(stderr, "fixed_table_bench: the demo data did not load\n");
      return false;
    }
    s.DrawTable();
    const auto a = s.Grab();
    sdl.Draw();
    const auto b = sdl.Pixels();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differ += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
    if (a.size() != b.size() || differ != 0 || wz::bench::LitPixels(a) == 0) {
      std::fprintf(stderr, "fixed_table_bench: %zu pixels differ, %zu lit\n", differ, wz::bench::LitPixels(a));
      return false;
    }
    return true;
  }();
  return same;
}

void BM_FixedTableMoveAndDraw(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two forms draw different frames");
  for (auto _ : state) TheScene().DrawTable();
}
BENCHMARK(BM_FixedTableMoveAndDraw)->Unit(benchmark::kMicrosecond);

void BM_SamePicturesSdl(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two forms draw different frames");
  for (auto _ : state) TheSdlFrame().Draw();
}
BENCHMARK(BM_SamePicturesSdl)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
