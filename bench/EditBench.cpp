// One character typed into a multi-line edit holding 10,000 characters (200 lines of 49 letters):
// the history entry, the caret placement with its scrolling and the vertical bar's range, as the
// demo's "demo_edit" template builds it (no word wrap: lines end at line feeds), against a plain
// program typing into the same text: a std::wstring with a line-start index and each line's width
// from the same font's glyph advances (read from the font file), the character inserted and
// recorded for undo, the starts behind it moved, only the line it went into measured again, the
// caret's place, the bar's range and the scroll kept in view computed from the index. Typing goes
// at the end of the text (the common case) and in its middle; every 200 characters both texts are
// reset (untimed), the plain program taking the edit's view (scroll and offset) as it starts.
//
// Before timing, 300 characters are typed into both at each place, and after every one they must
// hold the same text, the same line starts (each checked against the edit's own layout: the first
// character of each line on that line's row), the same bar range and value, the same widest line
// as the edit's measured extent, the same horizontal offset and the same caret place. Goal: at
// most 1.5x.
//
//   edit_bench [--benchmark_repetitions=N --benchmark_enable_random_interleaving=true]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/GuiBenchSupport.h"
#include "bench/SdlPictures.h"
#include "framework/graphics/TextRender.h"
#include "framework/gui/EditWidget.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kLines = 200;
constexpr int kLineLength = 49;
constexpr int kResetEvery = 200;

// The plain program's edit: the text, where each line starts, each line's width in pixels, and
// the view (vertical scroll, horizontal offset, caret place) in the edit's own terms.
struct PlainEdit {
  wz::bench::BitmapFont font;
  int left = 0, top = 0, width = 0, height = 0;  // the text area inside the insets
  std::wstring text;
  std::vector<int> starts, widths;
  std::vector<std::pair<int, wchar_t>> undo;  // typed characters: where, which
  int caret = 0;
  float scroll = 0, range = 1, page = 1, offset = 0;
  int caretX = 0, caretY = 0;

  int Advance(wchar_t c) const { return c < 256 ? font.advance[c] : 0; }
  int GlyphWidth(wchar_t c) const { return c < 256 && c != L'\n' ? font.advance[c] : 0; }
  int LineStep() const { return font.lineStep; }
  int LineOf(int index) const {
    return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
  }
  int Measure(int line) const {
    int w = 0;
    const std::size_t end = line + 1 < static_cast<int>(starts.size()) ? starts[line + 1] - 1 : text.size();
    for (std::size_t i = starts[line]; i < end; ++i) w += Advance(text[i]);
    return w;
  }
  // The x of character `index` on its line.
  int X(int index) const {
    int x = 0;
    for (int i = starts[LineOf(index)]; i < index; ++i) x += Advance(text[i]);
    return x;
  }

  void Reset(const std::wstring& t, int at, float viewScroll, float viewOffset) {
    text = t;
    starts.assign(1, 0);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == L'\n') starts.push_back(static_cast<int>(i) + 1);
    widths.clear();
    for (std::size_t l = 0; l < starts.size(); ++l) widths.push_back(Measure(static_cast<int>(l)));
    undo.clear();
    caret = at;
    scroll = viewScroll;
    offset = viewOffset;
    range = static_cast<float>(Height());
    page = std::min(static_cast<float>(height), range);
  }
  // The laid-out height: the lines that hold characters (a last line feed opens none).
  int Height() const {
    int lines = static_cast<int>(starts.size());
    if (starts.back() >= static_cast<int>(text.size())) --lines;
    return lines > 0 ? (lines - 1) * LineStep() + font.lineHeight : 0;
  }
  float ClampScroll(float v) const { return !(v > 0.0f) ? 0.0f : std::min(v, range - page); }

  void Type(wchar_t c) {
    text.insert(static_cast<std::size_t>(caret), 1, c);
    undo.emplace_back(caret, c);
    const int line = LineOf(caret);
    for (std::size_t l = line + 1; l < starts.size(); ++l) ++starts[l];
    if (c == L'\n') {
      starts.insert(starts.begin() + line + 1, caret + 1);
      widths.insert(widths.begin() + line + 1, Measure(line + 1));
      widths[line] = Measure(line);
    } else {
      widths[line] += Advance(c);
    }
    ++caret;
    range = static_cast<float>(std::max(1, Height()));
    page = std::min(static_cast<float>(height), range);
    scroll = ClampScroll(scroll);
    // The character at the caret (the last one at the end) kept in view.
    const int shown = caret == static_cast<int>(text.size()) ? caret - 1 : caret;
    const int shownLine = LineOf(shown);
    const int boxX = left - static_cast<int>(offset) + X(shown), boxRight = boxX + GlyphWidth(text[shown]);
    if (boxX < left)
      offset = 0.0f;
    else if (width < boxRight - left)
      offset = static_cast<float>(boxRight - (left - static_cast<int>(offset)) - width);
    const int boxY = top - static_cast<int>(scroll) + shownLine * LineStep(), boxBottom = boxY + font.lineHeight;
    if (boxY < top)
      scroll = 0.0f;
    else if (height < boxBottom - top)
      scroll = ClampScroll(static_cast<float>(boxBottom - (top - static_cast<int>(scroll)) - height));
    // The caret after the typed character, at the middle of its row.
    const int typed = caret - 1, typedLine = LineOf(typed);
    caretX = left - static_cast<int>(offset) + X(typed) + GlyphWidth(text[typed]);
    caretY = top - static_cast<int>(scroll) + typedLine * LineStep() + font.lineHeight / 2;
    if (c == L'\n') {
      caretX = left - static_cast<int>(offset);
      caretY = top - static_cast<int>(scroll) + LineOf(caret) * LineStep() + font.lineHeight / 2;
    }
  }
};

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
    plainReady = plain.font.Read(std::string(WZ_DATA_DIR) + "/fonts/demo_font.xml");
    // The text area inside the insets, unscrolled: the plain program's own layout constants.
    const wz::misc::Rect<int> area = edit->GetTextRect();
    plain.left = area.X + static_cast<int>(edit->GetHorizontalOffset());
    plain.top = area.Y + static_cast<int>(edit->GetVertScroll() ? edit->GetVertScroll()->GetValue() : 0.0f);
    plain.width = area.Width;
    plain.height = area.Height;
    Reset(static_cast<int>(text.size()));
  }
  void Reset(int caret) {
    edit->SetText(text);
    edit->SetCaretPos(caret);
    plain.Reset(text, caret, edit->GetVertScroll() ? edit->GetVertScroll()->GetValue() : 0.0f,
                edit->GetHorizontalOffset());
  }
  // The text's extent as the edit measures it for its bars.
  wz::misc::Vector<int> Measure(const std::wstring& t) {
    wz::misc::Vector<int> size;
    layout.GetTextSize(edit->GetFont(), t.c_str(), edit->GetTextRect(), edit->GetTextFlags(), 0, size);
    return size;
  }
  wz::graphics::CTextRender layout;
  PlainEdit plain;
  bool plainReady = false;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Why the edit and the plain program differ after the same typing, or empty.
std::string Difference(Scene& s) {
  const PlainEdit& p = s.plain;
  if (s.edit->GetText() != p.text) return "the texts differ";
  const wz::misc::Vector<int> measured = s.Measure(s.edit->GetText());
  const float max = s.edit->GetVertScroll()->GetMaxValue();
  if (max != p.range || static_cast<float>(measured.Y) != p.range)
    return "the bar ranges differ: " + std::to_string(max) + " against " + std::to_string(p.range);
  // The widest line: the extent the edit measures (for a horizontal bar, when it has one).
  const int widest = *std::max_element(p.widths.begin(), p.widths.end());
  if (widest != measured.X) return "the widest lines differ: " + std::to_string(measured.X) + " against " + std::to_string(widest);
  if (s.edit->GetVertScroll()->GetValue() != p.scroll)
    return "the scrolls differ: " + std::to_string(s.edit->GetVertScroll()->GetValue()) + " against " +
           std::to_string(p.scroll);
  if (s.edit->GetHorizontalOffset() != p.offset)
    return "the horizontal offsets differ: " + std::to_string(s.edit->GetHorizontalOffset()) + " against " +
           std::to_string(p.offset);
  const wz::gui::CImageWidgetPtrT& caret = s.edit->GetCaretImage();
  const wz::misc::Vector<float> at = caret->GetOffset() + caret->GetSize() / 2.0f;
  if (at.X != static_cast<float>(p.caretX) || at.Y != static_cast<float>(p.caretY))
    return "the carets differ: " + std::to_string(at.X) + "," + std::to_string(at.Y) + " against " +
           std::to_string(p.caretX) + "," + std::to_string(p.caretY);
  return std::string();
}

// The line starts of the plain program against the edit's layout: each line's first character
// on that line's row (lines of text only: a last line feed opens none), and no line more.
std::string LineDifference(Scene& s) {
  const PlainEdit& p = s.plain;
  const wz::misc::Rect<int> area(0, 0, s.edit->GetTextRect().Width, s.edit->GetTextRect().Height);
  int lines = 0;
  for (std::size_t l = 0; l < p.starts.size(); ++l) {
    if (p.starts[l] >= static_cast<int>(p.text.size())) break;
    wz::misc::Rect<int> cell;
    if (!s.layout.GetCharRect(s.edit->GetFont(), p.text.c_str(), area, s.edit->GetTextFlags(), 0, p.starts[l], cell) ||
        cell.X != 0 || cell.Y != static_cast<int>(l) * p.LineStep())
      return "line " + std::to_string(l) + " does not start where the edit puts it";
    ++lines;
  }
  if (p.Height() != (lines - 1) * p.LineStep() + p.font.lineHeight) return "the line counts differ";
  return std::string();
}

bool Ready() {
  static const bool ready = [] {
    Scene& s = TheScene();
    if (!s.edit || !s.edit->GetFont() || !s.edit->GetVertScroll() || !s.plainReady) {
      std::printf("the demo edit or its font did not load from %s\n", WZ_DATA_DIR);
      return false;
    }
    for (int caret : {static_cast<int>(s.text.size()), static_cast<int>(s.text.size()) / 2}) {
      s.Reset(caret);
      for (int i = 0; i < 300; ++i) {
        const wchar_t c = i % 50 == 49 ? L'\n' : static_cast<wchar_t>(L'a' + i % 26);
        s.edit->OnChar(c, 0, 0, false);
        s.plain.Type(c);
        std::string why = Difference(s);
        if (why.empty() && i % 50 == 0) why = LineDifference(s);
        if (!why.empty()) {
          std::printf("typing at %d, character %d: %s\n", caret, i, why.c_str());
          return false;
        }
      }
      const std::string lines = LineDifference(s);
      if (!lines.empty()) {
        std::printf("typing at %d: %s\n", caret, lines.c_str());
        return false;
      }
    }
    std::printf("%zu characters, %d lines: the edit and the plain program agree over 300 typed characters\n",
                s.text.size(), kLines);
    s.Reset(static_cast<int>(s.text.size()));
    return true;
  }();
  return ready;
}

void TypeAt(benchmark::State& state, int caret) {
  if (!Ready()) return state.SkipWithError("the edit and the plain program disagree");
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

void PlainTypeAt(benchmark::State& state, int caret) {
  if (!Ready()) return state.SkipWithError("the edit and the plain program disagree");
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
    s.plain.Type(L'q');
  }
  benchmark::DoNotOptimize(s.plain.caretX);
}

void BM_PlainTypeAtTheEnd(benchmark::State& state) { PlainTypeAt(state, static_cast<int>(TheScene().text.size())); }
BENCHMARK(BM_PlainTypeAtTheEnd)->Unit(benchmark::kMicrosecond);

void BM_PlainTypeInTheMiddle(benchmark::State& state) {
  PlainTypeAt(state, static_cast<int>(TheScene().text.size()) / 2);
}
BENCHMARK(BM_PlainTypeInTheMiddle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
