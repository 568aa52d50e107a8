// Long lists and tables drawn per frame: a list of 10,000 lines showing 20 and a table of 1,000
// rows (3 label cells each) showing 20, against a list of 20 lines and a table of 20 rows of the
// same look, on the 1024x768 software device with the demo data's font and pictures. Lines and
// rows outside the clip cost nothing, so the long pair should draw about as fast as the short one.
//
// At the top both pairs show the same lines and rows (their scroll bars are hidden, so that only
// the lines and cells differ): the two frames are read back and compared before timing. The long
// pair is also timed scrolled to its middle.
//
// Loading: a list of 10^3, 10^4 and 10^5 lines and a table of as many rows through Load, from
// elements parsed beforehand, against a vector filled with the same records (the same line labels
// placed where the list places them; the same cell widgets and backgrounds), checked to hold the
// same lines and cells before timing. Loading should grow with the lines, not faster. Editing: one
// AddLine and one RemoveLine on a list of 10^5 lines (of the line added, and of the first line),
// against push_back and pop_back (erase of the first) on a vector of labels.
//
//   list_table_bench [--benchmark_repetitions=5] [--benchmark_filter=Load]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/GuiBenchSupport.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/TableWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/WidgetReaders.h"
#include "tests/support/TestPaths.h"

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

// The parsed element of a list of `lines` lines ("list_widget") and of a table of as many rows
// ("table_widget"), under "a"; made once per size.
const wz::core::CSettingsGroup& Elements(int lines) {
  static std::map<int, std::unique_ptr<wz::core::CSettings>> trees;
  std::unique_ptr<wz::core::CSettings>& tree = trees[lines];
  if (!tree) {
    tree = std::make_unique<wz::core::CSettings>();
    if (!tree->LoadXmlString("<?xml version=\"1.0\"?>\n<a>" + ListXml(lines) + TableXml(lines) + "</a>"))
      std::printf("the elements of %d lines did not parse\n", lines);
  }
  return tree->GetChild(L"a");
}

const wz::core::CSettingsGroup& Templates() { return TheScene().settings.GetChild(L"GUITemplates"); }

wz::gui::CListWidgetPtrT LoadList(const wz::core::CSettingsGroup& element) {
  wz::gui::CListWidgetPtrT list(
      new wz::gui::CListWidget(wz::graphics::CImage(), wz::gui::CScrollWidgetPtrT(), nullptr, std::wstring(), 0, 0));
  list->Load(element, Templates());
  return list;
}

wz::gui::CTableWidgetPtrT LoadTable(const wz::core::CSettingsGroup& element) {
  wz::gui::CTableWidgetPtrT table(new wz::gui::CTableWidget(std::wstring(), 0, 0));
  table->Load(element, Templates());
  return table;
}

// Where the list places its lines: the label insets, the width and the height of a line.
struct LinePlace {
  wz::gui::FloatInsets insets;
  float width = 0.0f, height = 0.0f;
};

// The baseline of a list load: the line labels of the element, as the list makes them, placed
// one under the other.
std::vector<wz::gui::CLabelWidgetPtrT> BaselineLines(const wz::core::CSettingsGroup& element,
                                                     const wz::graphics::CFont* font, const LinePlace& place) {
  std::vector<wz::gui::CLabelWidgetPtrT> lines;
  for (const auto& child : element.GetChild(L"strings").GetChildren()) {
    if (child->GetId() != L"string") continue;
    wz::gui::CLabelWidgetPtrT label(new wz::gui::CLabelWidget(font, child->GetValue(L"text"), std::wstring(), 0, 0));
    label->SetJustifications(wz::gui::CLabelWidget::JustifyCenterH, wz::gui::CLabelWidget::JustifyCenterV);
    label->SetInsets(place.insets);
    label->SetSize(place.width, place.height);
    label->SetOffset(0.0f, static_cast<float>(lines.size()) * place.height);
    lines.push_back(label);
  }
  return lines;
}

struct CellRecord {
  wz::gui::CWidgetPtrT widget;
  wz::gui::CImageWidgetPtrT background;
  int flex = 0;
};

// The baseline of a table load: the cell widgets loaded from their elements and their
// backgrounds, row by row.
std::vector<std::vector<CellRecord>> BaselineCells(const wz::core::CSettingsGroup& element,
                                                  const std::wstring& backImage) {
  std::vector<std::vector<CellRecord>> rows;
  for (const auto& row : element.GetChild(L"rows").GetChildren()) {
    if (row->GetId() != L"row") continue;
    std::vector<CellRecord>& cells = rows.emplace_back();
    for (const auto& child : row->GetChildren()) {
      if (child->GetId() != L"cell") continue;
      CellRecord cell;
      cell.widget = new wz::gui::CWidget(std::wstring(), 0, 0);
      cell.widget->Load(*child, Templates());
      cell.widget->AddFlags(wz::gui::CWidget::FlagHidden);
      const std::wstring& image = child->GetValue(L"back_image");
      cell.background = new wz::gui::CImageWidget(image.empty() ? backImage : image, std::wstring(), 0, 0);
      cell.background->AddFlags(wz::gui::CWidget::FlagHidden);
      cell.flex = wz::gui::ReadIntAttribute(*child, L"flex");
      cells.push_back(std::move(cell));
    }
  }
  return rows;
}

// The text of the label in a cell widget; empty when it holds none.
std::wstring CellText(const wz::gui::CWidget* cell) {
  if (!cell) return std::wstring();
  for (const wz::gui::CWidgetPtrT& child : cell->GetWidgets())
    if (const auto* label = dynamic_cast<const wz::gui::CLabelWidget*>(child.get())) return label->GetText();
  return std::wstring();
}

// Checks once per size that the list and the table loaded hold what the baselines hold.
bool SameLoads(int lines) {
  static std::map<int, bool> checked;
  const auto found = checked.find(lines);
  if (found != checked.end()) return found->second;
  Scene& s = TheScene();
  bool same = s.ready;
  if (same) {
    const wz::core::CSettingsGroup& element = Elements(lines);
    const wz::gui::CListWidgetPtrT list = LoadList(element.GetChild(L"list_widget"));
    const auto& labels = list->GetLines();
    LinePlace place;
    if (!labels.empty()) place = LinePlace{labels[0]->GetInsets(), labels[0]->GetSize().X, labels[0]->GetSize().Y};
    const auto baseline = BaselineLines(element.GetChild(L"list_widget"), list->GetFont(), place);
    same = labels.size() == static_cast<std::size_t>(lines) && baseline.size() == labels.size();
    for (std::size_t i = 0; same && i < labels.size(); ++i)
      same = labels[i]->GetText() == baseline[i]->GetText() && labels[i]->GetOffset() == baseline[i]->GetOffset() &&
             labels[i]->GetSize() == baseline[i]->GetSize() && labels[i]->GetInsets() == baseline[i]->GetInsets() &&
             labels[i]->GetJustification() == baseline[i]->GetJustification();

    const wz::gui::CTableWidgetPtrT table = LoadTable(element.GetChild(L"table_widget"));
    const auto rows = BaselineCells(element.GetChild(L"table_widget"), table->GetDefaultBackImage());
    same = same && table->GetCellsCount().Y == lines && rows.size() == static_cast<std::size_t>(lines);
    for (int i = 0; same && i < lines; ++i) {
      const std::vector<CellRecord>& cells = rows[static_cast<std::size_t>(i)];
      same = static_cast<int>(cells.size()) == table->GetCellsCount().X;
      for (int j = 0; same && j < table->GetCellsCount().X; ++j)
        same = CellText(table->GetCell(i, j)) == CellText(cells[static_cast<std::size_t>(j)].widget.get()) &&
               !CellText(table->GetCell(i, j)).empty();
    }
    std::printf("%d lines and rows: the loads %s the baselines\n", lines, same ? "match" : "DIFFER FROM");
  }
  checked[lines] = same;
  return same;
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

// The object is dropped outside the timing.
template <class Make>
void TimeLoads(benchmark::State& state, Make make) {
  const int lines = static_cast<int>(state.range(0));
  if (!SameLoads(lines)) return state.SkipWithError("the loads differ from the baselines");
  const wz::core::CSettingsGroup& element = Elements(lines);
  for (auto _ : state) {
    auto made = make(element);
    benchmark::DoNotOptimize(made);
    state.PauseTiming();
    made = decltype(made)();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * lines);
}

void BM_LoadList(benchmark::State& state) {
  TimeLoads(state, [](const wz::core::CSettingsGroup& element) { return LoadList(element.GetChild(L"list_widget")); });
}
BENCHMARK(BM_LoadList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadLinesIntoAVector(benchmark::State& state) {
  const wz::gui::CListWidgetPtrT list = SameLoads(1000) ? LoadList(Elements(1000).GetChild(L"list_widget")) : nullptr;
  if (!list) return state.SkipWithError("the loads differ from the baselines");
  const auto& first = list->GetLines()[0];
  const LinePlace place{first->GetInsets(), first->GetSize().X, first->GetSize().Y};
  TimeLoads(state, [&](const wz::core::CSettingsGroup& element) {
    return BaselineLines(element.GetChild(L"list_widget"), list->GetFont(), place);
  });
}
BENCHMARK(BM_LoadLinesIntoAVector)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadTable(benchmark::State& state) {
  TimeLoads(state,
            [](const wz::core::CSettingsGroup& element) { return LoadTable(element.GetChild(L"table_widget")); });
}
BENCHMARK(BM_LoadTable)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadCellsIntoAVector(benchmark::State& state) {
  const std::wstring back = SameLoads(1000) ? LoadTable(Elements(1000).GetChild(L"table_widget"))->GetDefaultBackImage()
                                            : std::wstring();
  TimeLoads(state, [&](const wz::core::CSettingsGroup& element) {
    return BaselineCells(element.GetChild(L"table_widget"), back);
  });
}
BENCHMARK(BM_LoadCellsIntoAVector)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr int kEditedLines = 100000;

// A list of 10^5 lines, and the same labels in a vector.
struct Edited {
  wz::gui::CListWidgetPtrT list;
  std::vector<wz::gui::CLabelWidgetPtrT> labels;
};

Edited& TheEdited() {
  static Edited edited = [] {
    Edited e;
    if (!SameLoads(kEditedLines)) return e;
    e.list = LoadList(Elements(kEditedLines).GetChild(L"list_widget"));
    e.labels = e.list->GetLines();
    return e;
  }();
  return edited;
}

wz::gui::CLabelWidgetPtrT NewLabel(const wz::graphics::CFont* font) {
  wz::gui::CLabelWidgetPtrT label(new wz::gui::CLabelWidget(font, L"Line 0", std::wstring(), 0, 0));
  label->SetJustifications(wz::gui::CLabelWidget::JustifyCenterH, wz::gui::CLabelWidget::JustifyCenterV);
  return label;
}

// `front`: the first line is removed, else the line just added.
void EditList(benchmark::State& state, bool front) {
  Edited& e = TheEdited();
  if (!e.list) return state.SkipWithError("the loads differ from the baselines");
  for (auto _ : state) {
    e.list->AddLine(L"Line 0");
    e.list->RemoveLine(front ? 0u : e.list->EnumLines() - 1);
  }
  if (e.list->EnumLines() != kEditedLines) state.SkipWithError("the list changed its length");
}

void EditVector(benchmark::State& state, bool front) {
  Edited& e = TheEdited();
  if (!e.list) return state.SkipWithError("the loads differ from the baselines");
  for (auto _ : state) {
    e.labels.push_back(NewLabel(e.list->GetFont()));
    if (front)
      e.labels.erase(e.labels.begin());
    else
      e.labels.pop_back();
    benchmark::DoNotOptimize(e.labels.data());
  }
  if (e.labels.size() != kEditedLines) state.SkipWithError("the vector changed its length");
}

void BM_AddAndRemoveTheLastLineOf100000(benchmark::State& state) { EditList(state, false); }
BENCHMARK(BM_AddAndRemoveTheLastLineOf100000)->Unit(benchmark::kMicrosecond);
void BM_PushAndPopALabelOf100000(benchmark::State& state) { EditVector(state, false); }
BENCHMARK(BM_PushAndPopALabelOf100000)->Unit(benchmark::kMicrosecond);
void BM_AddALineAndRemoveTheFirstOf100000(benchmark::State& state) { EditList(state, true); }
BENCHMARK(BM_AddALineAndRemoveTheFirstOf100000)->Unit(benchmark::kMicrosecond);
void BM_PushALabelAndEraseTheFirstOf100000(benchmark::State& state) { EditVector(state, true); }
BENCHMARK(BM_PushALabelAndEraseTheFirstOf100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
