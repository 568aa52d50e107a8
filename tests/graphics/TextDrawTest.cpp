// Fonts resolved against their image and text drawn through the renderer on the offscreen device.
#include <gtest/gtest.h>

#include "framework/graphics/Font.h"
#include "framework/graphics/TextRender.h"
#include "tests/graphics/RenderFixture.h"
#include "tests/graphics/TestFonts.h"
#include "tests/support/LogCapture.h"

namespace {

using wz::graphics::CFont;
using wz::graphics::Color;
using wz::graphics::CRenderer;
using wz::graphics::CSurface;
using wz::graphics::CTexture;
using wz::graphics::CVertexBatch;
using wz::graphics::TextureTile;
using wz::misc::Rect;
using namespace wz::graphics;

// Glyph cells of 8 x 8 white pixels with a 10-pixel advance: "A" at 0, "B" at 8 and "C" at 16 of
// a 24 x 8 image; cell height 8, no padding, baseline 6, line gap 2, space 6.
const char* const kDrawFontXml =
    "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"8\" Baseline=\"2\" SymbolGap=\"0\" LineGap=\"2\"/>"
    "<Char Code=\"65\" Rect=\"0 0 8 7\" Width=\"10\"/>"
    "<Char Code=\"66\" Rect=\"8 0 16 7\" Width=\"10\"/>"
    "<Char Code=\"67\" Rect=\"16 0 24 7\" Width=\"10\"/>"
    "<Char Code=\"32\" Rect=\"0 0 8 7\" Width=\"99\"/>"
    "</data>";

constexpr std::uint32_t kRed = 0xFF0000u;
constexpr std::uint32_t kGreen = 0x00FF00u;
constexpr std::uint32_t kBlue = 0x0000FFu;
const Color kNone(0, 0, 0, 0);

class TextDraw : public wz::test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    m_Surface = MakeSurface(24, 8, CSurface::PF_A8R8G8B8, [](int, int) { return 0xFFFFFFFFu; });
    m_Texture = std::make_unique<CTexture>(m_Surface.get());
    ASSERT_TRUE(wz::test::LoadFont(m_Font, kDrawFontXml));
    ASSERT_TRUE(m_Font.BuildGlyphs(m_Texture.get()));
  }
  void TearDown() override {
    m_Texture.reset();
    m_Surface.reset();
    RendererTest::TearDown();
  }
  void Text(const wchar_t* text, const Rect<int>& rect, int flags, const Color& color, const Color& back = kNone,
            const Color& selectedText = Color(), const Color& selection = kNone, int start = -1, int end = -1) {
    EXPECT_TRUE(renderer->RenderText(&m_Font, text, rect, flags, 0, color, back, selectedText, selection, start, end));
  }

  CFont m_Font{L"draw"};
  std::unique_ptr<CSurface> m_Surface;
  std::unique_ptr<CTexture> m_Texture;
};

TEST_F(TextDraw, GlyphsResolveAgainstTheImage) {
  const Glyph* b = m_Font.GetGlyph(L'B');
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Surface, m_Surface.get());
  EXPECT_EQ(b->SurfaceRect, Rect<float>(8, 0, 8, 8));
  EXPECT_FLOAT_EQ(b->TexCoords[0], 8.0f / 24.0f);
  EXPECT_FLOAT_EQ(b->TexCoords[2], 16.0f / 24.0f);
  EXPECT_FLOAT_EQ(b->TexCoords[3], 1.0f);
  // The space always has the font's space width, whatever the file says; the newline has 0.
  EXPECT_EQ(m_Font.GetGlyph(L' ')->Width, 6);
  EXPECT_EQ(m_Font.GetGlyph(L' ')->Surface, m_Surface.get());
  EXPECT_EQ(m_Font.GetGlyph(L'\n')->Width, 0);
  EXPECT_EQ(m_Font.GetStringWidth(L"A B"), 26u);
}

TEST_F(TextDraw, GlyphsFindTheirTileAndAGlyphAcrossTilesFails) {
  auto left = MakeSurface(16, 8, CSurface::PF_A8R8G8B8, [](int, int) { return 0xFFFFFFFFu; });
  auto right = MakeSurface(32, 8, CSurface::PF_A8R8G8B8, [](int, int) { return 0xFFFFFFFFu; });
  // Two tiles side by side: x 0..11 from the left surface, x 12..23 from the right one at x 20.
  const CTexture split(std::vector<TextureTile>{TextureTile(left.get(), 0, 0, 12, 8, 0, 0),
                                                TextureTile(right.get(), 20, 0, 12, 8, 12, 0)});
  CFont font(L"split");
  ASSERT_TRUE(wz::test::LoadFont(font,
                                 "<data><Font Space=\"4\"/><Char Code=\"65\" Rect=\"0 0 8 7\" Width=\"9\"/>"
                                 "<Char Code=\"67\" Rect=\"16 0 24 7\" Width=\"9\"/></data>"));
  ASSERT_TRUE(font.BuildGlyphs(&split));
  EXPECT_EQ(font.GetGlyph(L'C')->Surface, right.get());
  EXPECT_EQ(font.GetGlyph(L'C')->SurfaceRect, Rect<float>(24, 0, 8, 8));
  EXPECT_FLOAT_EQ(font.GetGlyph(L'C')->TexCoords[0], 24.0f / 32.0f);
  EXPECT_EQ(font.GetGlyph(L' ')->Surface, left.get());

  wz::test::LogCapture log;
  CFont across(L"across");
  ASSERT_TRUE(wz::test::LoadFont(across,
                                 "<data><Char Code=\"65\" Rect=\"0 0 8 7\" Width=\"9\"/>"
                                 "<Char Code=\"66\" Rect=\"8 0 16 7\" Width=\"9\"/>"
                                 "<Char Code=\"67\" Rect=\"16 0 24 7\" Width=\"9\"/></data>"));
  EXPECT_FALSE(across.BuildGlyphs(&split));
  EXPECT_TRUE(log.Contains(L"graphics", 30, L"Character 'B' do not found in font 'across'"));
  // The glyphs before the failure keep their surface; the later ones have none and draw nothing.
  EXPECT_EQ(across.GetGlyph(L'A')->Surface, left.get());
  EXPECT_EQ(across.GetGlyph(L'C')->Surface, nullptr);

  EXPECT_FALSE(across.BuildGlyphs(nullptr));
  EXPECT_TRUE(log.Contains(L"graphics", 30, L"Font 'across' has no texture"));
  const CTexture empty;
  EXPECT_FALSE(across.BuildGlyphs(&empty));
}

TEST_F(TextDraw, TextIsDrawnInOneRunTintedByTextCurrentAndFontColour) {
  Frame([&] { Text(L"AB\nC", Rect<int>(10, 20, 100, 50), 0, Color(255, 0, 0)); });
  EXPECT_EQ(At(13, 23), kRed);   // A
  EXPECT_EQ(At(18, 23), 0u);     // between the glyph images
  EXPECT_EQ(At(23, 23), kRed);   // B
  EXPECT_EQ(At(13, 33), kRed);   // C on the second line, 10 lower
  EXPECT_EQ(At(13, 29), 0u);     // the line gap
  EXPECT_EQ(CVertexBatch::GetDrawCalls(), 1u);

  m_Font.SetColor(Color(255, 255, 0));
  Frame([&] {
    renderer->PushState();
    renderer->SetColor(Color(0, 255, 255));
    Text(L"A", Rect<int>(10, 20, 100, 50), 0, Color(255, 255, 255));
    renderer->PopState();
  });
  EXPECT_EQ(At(13, 23), kGreen);
}

TEST_F(TextDraw, SelectionLineBackgroundAndUnderline) {
  Frame([&] {
    Text(L"ABC", Rect<int>(10, 20, 100, 50), 0, Color(255, 0, 0), kNone, Color(0, 255, 0), Color(0, 0, 255), 1, 2);
  });
  EXPECT_EQ(At(13, 23), kRed);    // A: not selected
  EXPECT_EQ(At(18, 23), 0u);      // between A and B: no highlight
  EXPECT_EQ(At(23, 23), kGreen);  // B in the selected colour over the highlight
  EXPECT_EQ(At(28, 23), kBlue);   // the highlight between B and C
  EXPECT_EQ(At(33, 23), kGreen);  // C
  EXPECT_EQ(At(38, 23), kBlue);   // the highlight runs to the end of C's advance
  EXPECT_EQ(At(41, 23), 0u);

  Frame([&] { Text(L"AB", Rect<int>(10, 20, 100, 50), TextFlagUnderline, Color(255, 0, 0), Color(0, 0, 255)); });
  EXPECT_EQ(At(18, 22), kBlue);  // the line background under the whole line
  EXPECT_EQ(At(31, 22), 0u);     // only as wide as the line
  // The underline at the baseline (8 - 2 = 6) + 4 below the top.
  EXPECT_EQ(At(18, 30), kRed);
  EXPECT_EQ(At(18, 31), 0u);
}

TEST_F(TextDraw, GlyphsAreClippedEvenWithClippingSwitchedOff) {
  Frame([&] {
    renderer->PushState();
    renderer->SetClipPoly(wz::misc::Poly4FromRect(Rect<float>(0, 0, 19, 96)));
    renderer->SetClipDisabled(true);
    Text(L"AB", Rect<int>(10, 20, 100, 50), 0, Color(255, 0, 0));
    renderer->SetClipDisabled(false);
    renderer->PopState();
  });
  EXPECT_EQ(At(13, 23), kRed);
  EXPECT_EQ(At(23, 23), 0u);
  EXPECT_FALSE(renderer->IsClipDisabled());
}

TEST_F(TextDraw, RenderStringAlignsOnThePoint) {
  struct Case {
    int horizontal;
    int vertical;
    int left;  // first column of "AB"
    int top;
  } const cases[] = {
      // Centred on (64, 40): 20 wide, one line of 8 + the line gap 2 high.
      {0, 0, 64 - 10, 40 - 5},
      // Ending at it (the last glyph image stops 2 short of its advance).
      {1, 1, 64 - 20, 40 - 10},
      {2, 2, 64, 40},
      {-1, 7, 64, 40},
  };
  for (const Case& c : cases) {
    Frame([&] {
      renderer->RenderString(&m_Font, L"AB", 64.0f, 40.0f, c.horizontal, c.vertical, 1.0f, Color(255, 0, 0), kNone);
    });
    EXPECT_EQ(At(c.left, c.top), kRed) << c.horizontal << " " << c.vertical;
    EXPECT_EQ(At(c.left - 1, c.top), 0u) << c.horizontal << " " << c.vertical;
    EXPECT_EQ(At(c.left, c.top - 1), 0u) << c.horizontal << " " << c.vertical;
  }
  // Nothing for an empty text or no font.
  Frame([&] {
    renderer->RenderString(&m_Font, L"", 64.0f, 40.0f, 2, 2, 1.0f, Color(), kNone);
    renderer->RenderString(nullptr, L"AB", 64.0f, 40.0f, 2, 2, 1.0f, Color(), kNone);
  });
  EXPECT_EQ(At(66, 42), 0u);
}

TEST_F(TextDraw, AdditiveBlendingAddsGlyphs) {
  Frame([&] {
    renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(Rect<float>(0, 0, 128, 96)), Color(0, 0, 0x80));
    renderer->PushState();
    renderer->SetBlendMode(CRenderer::BlendAdditive);
    Text(L"A", Rect<int>(10, 20, 100, 50), 0, Color(0x80, 0, 0));
    renderer->PopState();
  });
  EXPECT_EQ(At(13, 23), 0x800080u);
}

// A text drawn again is one copy of its glyphs composed once, where that gives the glyphs' own
// pixels; elsewhere it stays glyph by glyph. Each case: the first frame (glyph by glyph) against
// the third, over a backdrop, from a glyph image of varied colour and alpha.
TEST_F(TextDraw, ATextDrawnAgainShowsItsGlyphsPixels) {
  // Texels of every alpha: blending a run in one copy must give what each glyph gave.
  const auto texel = [](int x, int y) {
    return static_cast<std::uint32_t>((x * 37 + y * 11) % 256) << 24 | static_cast<std::uint32_t>(x * 10) << 16 |
           static_cast<std::uint32_t>(y * 30) << 8 | 0x40u;
  };
  auto varied = MakeSurface(24, 8, CSurface::PF_A8R8G8B8, texel);
  CTexture variedTexture(varied.get());
  ASSERT_TRUE(m_Font.BuildGlyphs(&variedTexture));
  // Advances of 6 over glyph images of 8: neighbours overlap.
  CFont tight{L"tight"};
  std::string tightXml = kDrawFontXml;
  for (std::size_t at = tightXml.find("Width=\"10\""); at != std::string::npos; at = tightXml.find("Width=\"10\""))
    tightXml.replace(at, 10, "Width=\"6\"");
  ASSERT_TRUE(wz::test::LoadFont(tight, tightXml.c_str()));
  ASSERT_TRUE(tight.BuildGlyphs(&variedTexture));

  struct Case {
    const char* name;
    const CFont* font;
    std::function<void()> state;  // inside a pushed state, before the text
    int selectionEnd;
    bool composed;
  } const cases[] = {
      {"plain", &m_Font, [] {}, -1, true},
      {"inside a clip", &m_Font,
       [&] { renderer->SetClipPoly(wz::misc::Poly4FromRect(Rect<float>(5, 15, 100, 60))); }, -1, true},
      {"moved by whole pixels", &m_Font, [&] { renderer->ApplyMatrix(wz::misc::MatrixTranslation(3, -2)); }, -1,
       true},
      {"additive", &m_Font, [&] { renderer->SetBlendMode(CRenderer::BlendAdditive); }, -1, true},
      {"translucent", &m_Font, [&] { renderer->SetColor(Color(200, 255, 128, 90)); }, -1, true},
      {"cut by a clip", &m_Font,
       [&] { renderer->SetClipPoly(wz::misc::Poly4FromRect(Rect<float>(15, 15, 100, 60))); }, -1, false},
      {"moved by half a pixel", &m_Font, [&] { renderer->ApplyMatrix(wz::misc::MatrixTranslation(0.5f, 0)); }, -1,
       false},
      {"scaled", &m_Font, [&] { renderer->ApplyMatrix(wz::misc::MatrixScale(2, 1)); }, -1, false},
      {"two colours", &m_Font, [] {}, 1, false},
      {"overlapping glyphs", &tight, [] {}, -1, false},
  };
  for (const Case& c : cases) {
    renderer->DropComposedPictures();
    std::vector<std::uint32_t> first;
    std::uint64_t glyphTriangles = 0;
    for (int frame = 0; frame < 3; ++frame) {
      Frame([&] {
        renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(Rect<float>(0, 0, 128, 96)), Color(30, 90, 160));
        renderer->PushState();
        c.state();
        EXPECT_TRUE(renderer->RenderText(c.font, L"ABCCAB\nBCA", Rect<int>(10, 20, 100, 50), 0, 0,
                                         Color(255, 230, 200), kNone, Color(0, 255, 0), kNone, 0, c.selectionEnd));
        renderer->PopState();
      });
      if (frame == 0) {
        first = pixels;
        glyphTriangles = CVertexBatch::GetTrianglesDrawn();
      } else {
        EXPECT_EQ(first, pixels) << c.name << ", frame " << frame;
      }
    }
    // The backdrop's two triangles and the run's two, or the glyphs' as in the first frame.
    EXPECT_EQ(CVertexBatch::GetTrianglesDrawn(), c.composed ? 4u : glyphTriangles) << c.name;
    EXPECT_GT(glyphTriangles, 4u + 2u * 6u) << c.name;
  }
}

TEST_F(TextDraw, AComposedTextShowsItsGlyphImageWrittenSince) {
  for (int frame = 0; frame < 3; ++frame) Frame([&] { Text(L"ABC", Rect<int>(10, 20, 100, 50), 0, Color()); });
  EXPECT_EQ(At(13, 23), 0xFFFFFFu);
  for (std::size_t i = 0; i < 24 * 8; ++i) m_Surface->GetBuffer()[i] = 0xFF00FF00u;
  m_Surface->Upload();
  Frame([&] { Text(L"ABC", Rect<int>(10, 20, 100, 50), 0, Color()); });
  EXPECT_EQ(At(13, 23), kGreen);
  EXPECT_EQ(At(33, 23), kGreen);
}

TEST_F(TextDraw, ATextDrawnAgainFollowsItsFontsColourAndGlyphs) {
  for (int frame = 0; frame < 3; ++frame) Frame([&] { Text(L"ABC", Rect<int>(10, 20, 100, 50), 0, Color()); });
  EXPECT_EQ(At(13, 23), 0xFFFFFFu);
  m_Font.SetColor(Color(0, 255, 0));
  Frame([&] { Text(L"ABC", Rect<int>(10, 20, 100, 50), 0, Color()); });
  EXPECT_EQ(At(13, 23), kGreen);
  // The glyphs built again on another image.
  m_Font.SetColor(Color());
  auto blue = MakeSurface(24, 8, CSurface::PF_A8R8G8B8, [](int, int) { return 0xFF0000FFu; });
  CTexture blueTexture(blue.get());
  ASSERT_TRUE(m_Font.BuildGlyphs(&blueTexture));
  Frame([&] { Text(L"ABC", Rect<int>(10, 20, 100, 50), 0, Color()); });
  EXPECT_EQ(At(13, 23), kBlue);
  EXPECT_EQ(At(33, 23), kBlue);
}

}  // namespace
