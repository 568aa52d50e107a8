// A fixed table of 20 x 50 image cells (40 x 40, the demo table's cell picture behind each, the
// demo tree icon in each) showing 8 rows, on the 1024x768 software device: one mouse move over it
// and its drawing, against the same pictures drawn straight through CImage at the same places (the
// back of every shown cell, the selection picture, the icons). Both frames are read back and
// compared before timing; the table should cost at most about 1.5 times the straight frame.
//
//   fixed_table_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/GuiBenchSupport.h"
#include "framework/gui/ImageWidget.h"
#include "game/ui/FixedTableWidget.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::graphics::CImage;
using wz::misc::Rect;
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
  std::vector<CImage> straight;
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

    const CImage back(L"gui_demo_table_cell"), selected(L"gui_demo_table_selected"), icon(L"gui_demo_tree_icon");
    for (int r = 0; r < kShownRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const float x = kLeft + static_cast<float>(c) * kCell, y = kTop + static_cast<float>(r) * kCell;
        for (const CImage* picture : {&back, &selected, &icon}) {
          if (picture == &selected && !(r == 2 && c == 3)) continue;
          CImage image(*picture);
          if (picture != &icon) {
            image.SetFlags(CImage::FlagBoxImage | CImage::FlagIntDest);
            image.SetRect(Rect<float>(x, y, kCell, kCell));
          } else {
            const Vector<int> size = image.GetTextureSize();
            image.SetRect(Rect<float>(x, y, static_cast<float>(size.X), static_cast<float>(size.Y)));
          }
          straight.push_back(image);
        }
      }
    ok = true;
  }

  void DrawTable() {
    renderer.BeginScene();
    table->OnMouseMove(Vector<int>(3 * 40 + 6, 2 * 40 + 6), 0, false);
    root->Draw(renderer);
    renderer.EndScene();
  }
  void DrawStraight() {
    renderer.BeginScene();
    for (const CImage& image : straight) image.Draw(&renderer);
    renderer.EndScene();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

bool SameFrames() {
  static const bool same = [] {
    Scene& s = TheScene();
    if (!s.ok) {
      std::fprintf(stderr, "fixed_table_bench: the demo data did not load\n");
      return false;
    }
    s.DrawTable();
    const auto a = s.Grab();
    s.DrawStraight();
    const auto b = s.Grab();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differ += a[i] != b[i] ? 1 : 0;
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

void BM_SamePicturesStraight(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two forms draw different frames");
  for (auto _ : state) TheScene().DrawStraight();
}
BENCHMARK(BM_SamePicturesStraight)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
