// Long lists and tables drawn per frame: a list of 10,000 lines showing 20 and a table of 1,000
// rows (3 label cells each) showing 20, against a list of 20 lines and a table of 20 rows of the
// same look, on the 1024x768 software device with the demo data's font and pictures. Lines and
// rows outside the clip cost nothing, so the long pair should draw about as fast as the short one.
//
// At the top both pairs show the same lines and rows (their scroll bars are hidden, so that only
// the lines and cells differ): the two frames are read back and compared before timing. The long
// pair is also timed scrolled to its middle.
//
//   list_table_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/GuiBenchSupport.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/TableWidget.h"
#include "framework/gui/WidgetFactory.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kLongLines = 10000;
constexpr int kLongRows = 1000;
constexpr int kShown = 20;

// The element of a list of `lines` lines showing 20.
std::string ListXml(int lines) {
  std::string xml = "<list_widget list_template=\"demo_list\" list_height=\"20\" width=\"200\"><strings>";
  for (int i = 0; i < lines; ++i) xml += "<string text=\"Line " + std::to_string(i + 1) + "\"/>";
  return xml + "</strings></list_widget>";
}

// The element of a table of `rows` rows showing 20 (a number, a name and a score each). The texts
// repeat every 20 rows, so that the columns of both tables are equally wide.
std::string TableXml(int rows) {
  std::string xml = "<table_widget table_template=\"demo_table\" table_height=\"20\"><rows>";
  for (int i = 0; i < rows; ++i) {
    const int k = i % kShown;
    xml += "<row>";
    for (const std::string& text : {std::to_string(k + 1), "Name " + std::string(1, static_cast<char>('A' + k)),
                                    std::to_string(7 * k)})
      xml += "<cell><insets left=\"6\" right=\"6\" top=\"2\" bottom=\"2\"/>"
             "<label_widget label_template=\"demo_label\" text=\"" + text + "\"/></cell>";
    xml += "</row>";
  }
  return xml + "</rows></table_widget>";
}

struct Pair {
  wz::gui::CListWidgetPtrT list;
  wz::gui::CTableWidgetPtrT table;
};

struct Scene : wz::bench::DemoDataDevice {
  Pair longPair, shortPair;
  bool ready = false;

  Scene() : DemoDataDevice(kWidth, kHeight) {
    wz::gui::RegisterStandardWidgets();
    if (!LoadDemoData(WZ_DATA_DIR,
                      {L"properties/resources.xml", L"properties/fonts.xml", L"properties/guitemplates.xml"}))
      return;
    longPair = Make(kLongLines, kLongRows);
    shortPair = Make(kShown, kShown);
    ready = longPair.list && shortPair.list && longPair.list->GetFont() &&
            longPair.table->GetCellsCount().Y == kLongRows && shortPair.table->GetCellsCount().Y == kShown;
  }

  Pair Make(int lines, int rows) {
    wz::core::CSettings tree;
    if (!tree.LoadXmlString("<?xml version=\"1.0\"?>\n<a>" + ListXml(lines) + TableXml(rows) + "</a>")) return Pair();
    const wz::core::CSettingsGroup& templates = settings.GetChild(L"GUITemplates");
    Pair pair;
    pair.list = new wz::gui::CListWidget(wz::graphics::CImage(), wz::gui::CScrollWidgetPtrT(), nullptr, std::wstring(),
                                         0, 0);
    pair.list->Load(tree.GetChild(L"a").GetChild(L"list_widget"), templates);
    pair.list->SetOffset(20, 20);
    pair.table = new wz::gui::CTableWidget(std::wstring(), 0, 0);
    pair.table->Load(tree.GetChild(L"a").GetChild(L"table_widget"), templates);
    pair.table->SetOffset(300, 20);
    // Only the lines and cells differ between the pairs: the bars stay out of the picture.
    for (const wz::gui::CScrollWidgetPtrT& bar : {pair.list->GetScroll(), pair.table->GetScroll()})
      if (bar) bar->AddFlags(wz::gui::CWidget::FlagHidden);
    return pair;
  }

  void Draw(Pair& pair) {
    renderer.BeginScene();
    pair.list->Draw(renderer);
    pair.table->Draw(renderer);
    renderer.EndScene();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Checks once that both pairs draw the same pixels at the top; a mismatch stops the benchmark.
bool SameFrames() {
  static const bool same = [] {
    Scene& s = TheScene();
    if (!s.ready) {
      std::printf("the demo data did not load from %s\n", WZ_DATA_DIR);
      return false;
    }
    s.Draw(s.longPair);
    const auto a = s.Grab();
    s.Draw(s.shortPair);
    const auto b = s.Grab();
    const std::size_t lit = wz::bench::LitPixels(a);
    std::printf("list %u lines, table %d rows, against %d and %d; %zu pixels drawn; frames %s\n",
                s.longPair.list->EnumLines(), s.longPair.table->GetCellsCount().Y, kShown, kShown, lit,
                a == b ? "identical" : "DIFFER");
    return a == b && lit > 0;
  }();
  return same;
}

void BM_LongListAndTable(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two pairs draw different frames");
  Scene& s = TheScene();
  s.longPair.list->GetScroll()->SetValue(0);
  s.longPair.table->GetScroll()->SetValue(0);
  for (auto _ : state) s.Draw(s.longPair);
}
BENCHMARK(BM_LongListAndTable)->Unit(benchmark::kMicrosecond);

void BM_LongListAndTableScrolledToTheMiddle(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two pairs draw different frames");
  Scene& s = TheScene();
  s.longPair.list->GetScroll()->SetValue(kLongLines / 2);
  s.longPair.table->GetScroll()->SetValue(s.longPair.table->GetScroll()->GetMaxValue() / 2);
  for (auto _ : state) s.Draw(s.longPair);
  s.longPair.list->GetScroll()->SetValue(0);
  s.longPair.table->GetScroll()->SetValue(0);
}
BENCHMARK(BM_LongListAndTableScrolledToTheMiddle)->Unit(benchmark::kMicrosecond);

void BM_ShortListAndTable(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two pairs draw different frames");
  Scene& s = TheScene();
  for (auto _ : state) s.Draw(s.shortPair);
}
BENCHMARK(BM_ShortListAndTable)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
