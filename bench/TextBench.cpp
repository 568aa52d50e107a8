// Wrapped text through CTextRender and CRenderer vs. a greedy wrap drawn with SDL copies on the same device.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "framework/core/Settings.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/RenderHost.h"
#include "framework/graphics/Renderer.h"
#include "platform/video/Video.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/TextRender.h"
#include "framework/graphics/Texture.h"
#include "bench/SdlBaseline.h"
#include "tests/graphics/OffscreenHost.h"

namespace {

using namespace wz::graphics;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFontWidth = 128;
constexpr int kFontHeight = 72;

// The font image: white, every third texel half transparent.
std::uint32_t FontTexel(int i) { return (i % 3) ? 0xFFFFFFFFu : 0x80FFFFFFu; }

// The printable ASCII characters in cells of 8 x 12 pixels, 16 to a row, on a 128 x 72 image;
// advances of 6 to 9 pixels, one kerning pair.
struct Scene {
  Scene() {
    renderer = std::make_unique<CRenderer>(&host);
    if (!renderer->InitWindow(false, true, 800, 600)) return;
    renderer->SetSourceResolution(800, 600);
    // Timed drawing: a frame the same as the last is drawn again.
    renderer->GetBatch().GetDevice()->SetFrameReuse(false);
    surface = std::make_unique<CSurface>(128, 72, CSurface::PF_A8R8G8B8);
    if (!renderer->CreateSurface(*surface, false)) return;
    surface->CreateBuffer();
    for (int i = 0; i < 128 * 72; ++i) surface->GetBuffer()[i] = FontTexel(i);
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

  wz::test::OffscreenHost host{800, 600};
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


// ---- the baseline ---------------------------------------------------------------------------------

// One glyph to draw: its top-left corner in the frame and its rectangle in the font image.
struct Placed {
  float x, y;
  SDL_Rect source;
};

// The font's metrics read once into flat tables, and a greedy word wrap over them: characters are
// added to the line until its advance reaches the box's width, then the line is cut after its last
// white space or punctuation (a space at the cut is dropped), or after the overflowing character
// when the line has none. Lines are centred in the box, the block of lines in the middle.
class GreedyWrap {
 public:
  explicit GreedyWrap(const CFont& font) : m_Font(font) {
    for (int c = 0; c < 256; ++c) {
      const Glyph* g = font.GetGlyph(static_cast<wchar_t>(c));
      m_Has[c] = g != nullptr;
      m_Kerned[c] = g && !g->Kerning.empty();
      m_Advance[c] = g ? g->Width + font.GetSymbolGap() : 0;
      m_Source[c] = g ? SDL_Rect{static_cast<int>(g->SurfaceRect.X), static_cast<int>(g->SurfaceRect.Y),
                                 static_cast<int>(g->SurfaceRect.Width), static_cast<int>(g->SurfaceRect.Height)}
                      : SDL_Rect{0, 0, 0, 0};
      m_Break[c] = std::iswspace(static_cast<wint_t>(c)) || std::iswpunct(static_cast<wint_t>(c));
    }
    m_LineStep = font.GetPixHeight() + font.GetLineSpacing();
    m_PadLeft = font.GetPadding(CFont::PaddingLeft);
  }

  // The glyphs of `text` in `box`, in text order; glyphs without pixels are left out.
  void Layout(const std::wstring& text, const wz::misc::Rect<int>& box, std::vector<Placed>& out) {
    m_Lines.clear();
    const int length = static_cast<int>(text.size());
    bool endsWithNewline = false;
    for (int start = 0; start < length;) {
      Line line{start, length, 0, length};
      int width = 0;
      int breakAt = -1, widthAtBreak = 0;
      wchar_t previous = 0;
      for (int p = start; p < length; ++p) {
        const wchar_t c = text[p];
        if (c == L'\n') {
          line = Line{start, p + 1, width, p + 1};
          endsWithNewline = p + 1 == length;
          break;
        }
        const int before = width;
        if (HasGlyph(c)) {
          width += Kerning(previous, c) + Advance(c);
          previous = c;
        }
        const bool space = std::iswspace(c) != 0;
        if (p > start && IsBreak(c)) {
          breakAt = p;
          widthAtBreak = space ? before : width;
        }
        if (width >= box.Width) {
          if (breakAt < 0) {
            breakAt = p;
            widthAtBreak = space ? before : width;
          }
          line = Line{start, std::iswspace(text[breakAt]) ? breakAt : breakAt + 1, widthAtBreak, breakAt + 1};
          break;
        }
        line.width = width;
      }
      m_Lines.push_back(line);
      start = line.next;
    }
    const int lines = static_cast<int>(m_Lines.size()) + (endsWithNewline ? 1 : 0);
    int y = (box.Height - m_LineStep * lines) / 2;
    if (y < 0) y = 0;
    out.clear();
    for (const Line& line : m_Lines) {
      int x = (box.Width - line.width) / 2;
      if (x < 0) x = 0;
      wchar_t previous = 0;
      for (int p = line.begin; p < line.end; ++p) {
        const wchar_t c = text[p];
        if (c == L'\n' || !HasGlyph(c)) continue;
        x += Kerning(previous, c);
        const SDL_Rect source = Source(c);
        if (source.w > 0 && source.h > 0)
          out.push_back({static_cast<float>(box.X + x - m_PadLeft), static_cast<float>(box.Y + y), source});
        x += Advance(c);
        previous = c;
      }
      y += m_LineStep;
    }
  }

 private:
  struct Line {
    int begin, end, width, next;
  };

  static bool Small(wchar_t c) { return static_cast<std::uint32_t>(c) < 256u; }
  bool HasGlyph(wchar_t c) const { return Small(c) ? m_Has[c] : m_Font.GetGlyph(c) != nullptr; }
  bool IsBreak(wchar_t c) const { return Small(c) ? m_Break[c] : (std::iswspace(c) || std::iswpunct(c)); }
  int Advance(wchar_t c) const { return Small(c) ? m_Advance[c] : m_Font.GetGlyph(c)->Width + m_Font.GetSymbolGap(); }
  int Kerning(wchar_t previous, wchar_t c) const {
    if (Small(c) && !m_Kerned[c]) return 0;
    return m_Font.GetGlyph(c)->GetKerning(previous);
  }
  SDL_Rect Source(wchar_t c) const {
    if (Small(c)) return m_Source[c];
    const wz::misc::Rect<float>& r = m_Font.GetGlyph(c)->SurfaceRect;
    return SDL_Rect{static_cast<int>(r.X), static_cast<int>(r.Y), static_cast<int>(r.Width),
                    static_cast<int>(r.Height)};
  }

  const CFont& m_Font;
  bool m_Has[256];
  bool m_Kerned[256];
  bool m_Break[256];
  int m_Advance[256];
  SDL_Rect m_Source[256];
  int m_LineStep = 0;
  int m_PadLeft = 0;
  std::vector<Line> m_Lines;
};

// The same text drawn straight with SDL's software renderer into a surface of the frame's size: the
// font image uploaded once as a blended texture, the glyphs placed by the greedy wrap, one copy per
// glyph. (One geometry call for all glyphs is several times slower on this renderer, and with plain
// texture coordinates SDL's rasteriser samples the glyphs differently.)
struct SdlText {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* texture = nullptr;
  GreedyWrap wrap;
  std::vector<Placed> glyphs;

  explicit SdlText(const CFont& font) : wrap(font) {
    if (!r) return;
    texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kFontWidth, kFontHeight);
    if (!texture) return;
    std::vector<std::uint32_t> texels(kFontWidth * kFontHeight);
    for (int i = 0; i < kFontWidth * kFontHeight; ++i) texels[i] = FontTexel(i);
    SDL_UpdateTexture(texture, nullptr, texels.data(), kFontWidth * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  ~SdlText() {
    if (texture) SDL_DestroyTexture(texture);
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
  }
  void Clear() {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
  }
  void FrameByCopies(const std::wstring& text) {
    Clear();
    wrap.Layout(text, kBox, glyphs);
    for (const Placed& g : glyphs) {
      const SDL_FRect dst{g.x, g.y, static_cast<float>(g.source.w), static_cast<float>(g.source.h)};
      SDL_RenderCopyF(r, texture, &g.source, &dst);
    }
    SDL_RenderFlush(r);
  }
  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }
};

void ProjectFrame(Scene& s) {
  const Color none(0, 0, 0, 0);
  s.renderer->BeginScene();
  s.renderer->RenderText(&s.font, s.text.c_str(), kBox, kFlags, 0, Color(255, 255, 255), none, Color(), none, -1, -1);
  s.renderer->EndScene();
}

// The renderer draws these glyphs as triangles (white over translucent texels), the baseline as
// copies, and SDL's copy blitter blends a translucent texel with a rounding of its own: a colour
// channel may differ by up to 2 levels. The back buffer's alpha is not part of the picture (the
// blitter leaves 252 where the rasteriser leaves 255) and is not compared. Anything beyond that is
// a different frame, and nothing is timed.
constexpr int kTolerance = 2;

std::string Compare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return "frames of different sizes";
  std::size_t beyond = 0, lit = 0;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    lit += (a[i] & 0xFFFFFFu) != 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
      if (d > worst) worst = d;
      if (d > kTolerance) {
        ++beyond;
        break;
      }
    }
  }
  if (lit == 0) return "the renderer drew nothing";
  if (beyond != 0)
    return std::to_string(beyond) + " pixels differ by more than " +
           std::to_string(kTolerance) + " (worst " + std::to_string(worst) + ")";
  return std::string();
}

// The baseline's frame compared with the renderer's, once, before anything is timed.
const std::string& Mismatch() {
  static const std::string why = [] {
    Scene& s = GetScene();
    if (!s.ready) return std::string("no offscreen device");
    SdlText sdl(s.font);
    if (!sdl.texture) return std::string("no SDL software renderer");
    ProjectFrame(s);
    std::vector<std::uint32_t> project;
    int w = 0, h = 0;
    s.renderer->GrabBackBuffer(project, w, h, wz::misc::Rect<int>());
    sdl.FrameByCopies(s.text);
    return Compare(project, sdl.Pixels());
  }();
  return why;
}

bool Checked(benchmark::State& state) { return wz::bench::RunsOrSkips(state, Mismatch()); }

// The layout alone: the walk of a hit test at the end of the text.
void BM_TextLayoutOnly(benchmark::State& state) {
  if (!Checked(state)) return;
  Scene& s = GetScene();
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

void BM_TextLayoutAndDraw(benchmark::State& state) {
  if (!Checked(state)) return;
  Scene& s = GetScene();
  for (auto _ : state) ProjectFrame(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.text.size()));
}
BENCHMARK(BM_TextLayoutAndDraw)->Unit(benchmark::kMicrosecond);

void BM_TextSdlWrapAndCopies(benchmark::State& state) {
  if (!Checked(state)) return;
  Scene& s = GetScene();
  SdlText sdl(s.font);
  for (auto _ : state) sdl.FrameByCopies(s.text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.text.size()));
}
BENCHMARK(BM_TextSdlWrapAndCopies)->Unit(benchmark::kMicrosecond);

// The greedy wrap alone, placing every glyph.
void BM_TextGreedyWrapOnly(benchmark::State& state) {
  if (!Checked(state)) return;
  Scene& s = GetScene();
  GreedyWrap wrap(s.font);
  std::vector<Placed> glyphs;
  for (auto _ : state) {
    wrap.Layout(s.text, kBox, glyphs);
    benchmark::DoNotOptimize(glyphs.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.text.size()));
}
BENCHMARK(BM_TextGreedyWrapOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  return wz::bench::RunBenchmarksStrictly(argc, argv);
}
