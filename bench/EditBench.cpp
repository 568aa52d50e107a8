// One character typed into a multi-line edit holding 10,000 characters (200 lines of 49 letters):
// the history entry, the caret placement with its scrolling and the vertical bar's range, as the
// demo's "demo_edit" template builds it; against one size measurement of the same text through
// CTextRender, which every typed character needs at least once for the bar. The edit's bar range
// is checked against the measurement before timing. Typing goes at the end of the text (the
// common case) and in its middle; every 200 characters the text is reset (untimed).
//
//   edit_bench [--benchmark_repetitions=N --benchmark_enable_random_interleaving=true]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/GuiBenchSupport.h"
#include "framework/graphics/TextRender.h"
#include "framework/gui/EditWidget.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kLines = 200;
constexpr int kLineLength = 49;
constexpr int kResetEvery = 200;

struct Scene : wz::bench::DemoDataDevice {
  wz::core::CSettings element;
  boost::intrusive_ptr<wz::bench::RootWidget> root = new wz::bench::RootWidget;
  wz::gui::CEditWidgetPtrT edit;
  std::wstring text;

  Scene() : DemoDataDevice(640, 480) {
    for (int line = 0; line < kLines; ++line) {
      for (int i = 0; i < kLineLength; ++i) text += static_cast<wchar_t>(L'a' + (line + i) % 26);
      text += L'\n';
    }
    if (!LoadDemoData(WZ_DATA_DIR,
                      {L"properties/resources.xml", L"properties/fonts.xml", L"properties/guitemplates.xml"}))
      return;
    element.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<edit_widget edit_template=\"demo_edit\" width=\"320\" height=\"80\""
        " multiline=\"true\" vert_scroll=\"true\"/>");
    edit = new wz::gui::CEditWidget(wz::graphics::CImage(), wz::graphics::CImage(), std::wstring(), nullptr,
                                    wz::gui::FloatInsets(), std::wstring(), 0, 0);
    root->SetSize(640, 480);
    root->AddWidget(edit);
    edit->Load(element.GetChild(L"edit_widget"), settings.GetChild(L"GUITemplates"));
    Reset(static_cast<int>(text.size()));
  }
  void Reset(int caret) {
    edit->SetText(text);
    edit->SetCaretPos(caret);
  }
  // The text's extent as the edit measures it for its bars.
  wz::misc::Vector<int> Measure(const std::wstring& t) {
    wz::misc::Vector<int> size;
    layout.GetTextSize(edit->GetFont(), t.c_str(), edit->GetTextRect(), edit->GetTextFlags(), 0, size);
    return size;
  }
  wz::graphics::CTextRender layout;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

bool Ready() {
  static const bool ready = [] {
    Scene& s = TheScene();
    if (!s.edit || !s.edit->GetFont() || !s.edit->GetVertScroll()) {
      std::printf("the demo edit did not load from %s\n", WZ_DATA_DIR);
      return false;
    }
    s.edit->OnChar(L'x', 0, 0, false);
    const wz::misc::Vector<int> measured = s.Measure(s.edit->GetText());
    const float max = s.edit->GetVertScroll()->GetMaxValue();
    std::printf("%zu characters, %d lines; the bar's range %.0f, the measured height %d: %s\n",
                s.edit->GetText().size(), kLines, max, measured.Y,
                max == static_cast<float>(measured.Y) ? "equal" : "DIFFER");
    s.Reset(static_cast<int>(s.text.size()));
    return max == static_cast<float>(measured.Y) && measured.Y > 0;
  }();
  return ready;
}

void TypeAt(benchmark::State& state, int caret) {
  if (!Ready()) return state.SkipWithError("the edit and the measurement disagree");
  Scene& s = TheScene();
  s.Reset(caret);
  int typed = 0;
  for (auto _ : state) {
    if (++typed == kResetEvery) {
      state.PauseTiming();
      s.Reset(caret);
      typed = 0;
      state.ResumeTiming();
    }
    s.edit->OnChar(L'q', 0, 0, false);
  }
}

void BM_TypeOneCharacterAtTheEnd(benchmark::State& state) { TypeAt(state, static_cast<int>(TheScene().text.size())); }
BENCHMARK(BM_TypeOneCharacterAtTheEnd)->Unit(benchmark::kMicrosecond);

void BM_TypeOneCharacterInTheMiddle(benchmark::State& state) {
  TypeAt(state, static_cast<int>(TheScene().text.size()) / 2);
}
BENCHMARK(BM_TypeOneCharacterInTheMiddle)->Unit(benchmark::kMicrosecond);

void BM_MeasureTheTextOnce(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("the edit and the measurement disagree");
  Scene& s = TheScene();
  for (auto _ : state) benchmark::DoNotOptimize(s.Measure(s.text));
}
BENCHMARK(BM_MeasureTheTextOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
