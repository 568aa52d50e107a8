#pragma once
// A renderer on the offscreen device with a drawable test font ("A" to "C" as white 8 x 8 cells,
// advance 10; the space 6 wide, line height 8) and pictures made from pixel functions, for the
// toolkit tests that read pixels back.

#include <functional>
#include <memory>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"
#include "tests/graphics/RenderFixture.h"
#include "tests/graphics/TestFonts.h"

namespace wz::test {

inline const char* DrawFontXml() {
  return "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"8\" Baseline=\"2\" SymbolGap=\"0\" LineGap=\"2\"/>"
         "<Char Code=\"65\" Rect=\"0 0 8 7\" Width=\"10\"/>"
         "<Char Code=\"66\" Rect=\"8 0 16 7\" Width=\"10\"/>"
         "<Char Code=\"67\" Rect=\"16 0 24 7\" Width=\"10\"/>"
         "</data>";
}

class GuiDrawTest : public RendererTest {
 protected:
  GuiDrawTest(int width = 256, int height = 128) : RendererTest(width, height) {}
  void SetUp() override {
    RendererTest::SetUp();
    m_FontSurface = MakeSurface(24, 8, wz::graphics::CSurface::PF_A8R8G8B8, [](int, int) { return 0xFFFFFFFFu; });
    m_FontTexture = std::make_unique<wz::graphics::CTexture>(m_FontSurface.get());
    ASSERT_TRUE(LoadFont(font, DrawFontXml()));
    ASSERT_TRUE(font.BuildGlyphs(m_FontTexture.get()));
  }
  void TearDown() override {
    m_Pictures.clear();
    m_Surfaces.clear();
    m_FontTexture.reset();
    m_FontSurface.reset();
    RendererTest::TearDown();
  }
  // A still picture w x h filled by f(x, y) -> 0xAARRGGBB; it lives as long as the test.
  const wz::graphics::CAnimatedTexture* Picture(int w, int h, const std::function<std::uint32_t(int, int)>& f) {
    m_Surfaces.push_back(MakeSurface(w, h, wz::graphics::CSurface::PF_A8R8G8B8, f));
    auto picture = std::make_unique<wz::graphics::CAnimatedTexture>();
    picture->AddFrame(wz::graphics::CTexture(m_Surfaces.back().get()), 0.0f);
    picture->SetSize(w, h);
    m_Pictures.push_back(std::move(picture));
    return m_Pictures.back().get();
  }
  // Pixels that are not black in the row between x0 and x1 (exclusive) of the last frame.
  int LitInRow(int y, int x0, int x1) const {
    int lit = 0;
    for (int x = x0; x < x1; ++x) lit += At(x, y) != 0 ? 1 : 0;
    return lit;
  }

  wz::graphics::CFont font{L"draw"};

 private:
  std::unique_ptr<wz::graphics::CSurface> m_FontSurface;
  std::unique_ptr<wz::graphics::CTexture> m_FontTexture;
  std::vector<std::unique_ptr<wz::graphics::CSurface>> m_Surfaces;
  std::vector<std::unique_ptr<wz::graphics::CAnimatedTexture>> m_Pictures;
};

// Parses settings XML (without the declaration) into `tree`; false when it does not parse.
inline bool ParseXml(wz::core::CSettings& tree, const std::string& body) { return tree.LoadXmlString(XmlDecl(body)); }

}  // namespace wz::test
