// The renderer's text operations: the text render's canvas over the renderer's drawing
// operations, state stacks and vertex batch.

#include "framework/graphics/Renderer.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/TextRender.h"

namespace wz::graphics {

namespace {

using wz::video::ScreenVertex;

class CRendererCanvas : public ITextCanvas {
 public:
  explicit CRendererCanvas(CRenderer& renderer) : m_Renderer(renderer) {}

  Color GetCurrentColor() const override { return m_Renderer.GetColor(); }
  bool IsAdditive() const override { return m_Renderer.GetStates().GetBlendMode() == CRenderer::BlendAdditive; }
  void FillPoly4(const wz::misc::Poly<4>& poly, const Color& color) override {
    m_Renderer.RenderFilledPoly4(poly, color);
  }
  void DrawLine(const wz::misc::Vector<float>& from, const wz::misc::Vector<float>& to, const Color& color) override {
    m_Renderer.RenderLine(from, to, color);
  }
  bool HasDeviceSurface(CSurface* surface) override { return surface->GetDeviceSurface() != nullptr; }

  void DrawGlyphQuads(CSurface* surface, const GlyphVertex* vertices, int count, bool additive) override {
    wz::video::CDeviceSurface* device = surface->GetDeviceSurface();
    if (!device) return;
    CVertexBatch& batch = m_Renderer.GetBatch();
    batch.SetAdditive(additive);
    // Glyphs are always clipped, whatever the renderer's clipping switch says.
    const wz::misc::Matrix<float> toWindow = m_Renderer.GetWindowTransform(m_Renderer.GetStates().GetMatrix());
    for (int q = 0; q + 6 <= count; q += 6) {
      ScreenVertex quad[6];
      for (int i = 0; i < 6; ++i) {
        const GlyphVertex& g = vertices[q + i];
        quad[i] = ScreenVertex{g.X, g.Y, 0.0f, 1.0f, g.Color, 0u, g.U, g.V};
      }
      m_Renderer.TransformAndClip(quad, 6, m_Clipped, toWindow, true);
      if (m_Clipped.empty()) continue;
      batch.SetTexture(device);
      batch.AddVertices(CVertexBatch::Type::TriangleList, m_Clipped.data(), static_cast<int>(m_Clipped.size()));
    }
  }

 private:
  CRenderer& m_Renderer;
  std::vector<ScreenVertex> m_Clipped;
};


}  // namespace

CTextRender& CRenderer::GetTextRender() {
  if (!m_TextRender) m_TextRender = std::make_shared<CTextRender>();
  return *m_TextRender;
}

bool CRenderer::RenderText(const CFont* font, const wchar_t* text, const wz::misc::Rect<int>& rect, int flags,
                           int length, const Color& textColor, const Color& lineBackColor,
                           const Color& selectedTextColor, const Color& selectionColor, int selectionStart,
                           int selectionEnd) {
  CRendererCanvas canvas(*this);
  return GetTextRender().RenderText(canvas, font, text, rect, flags, length, textColor, lineBackColor,
                                    selectedTextColor, selectionColor, selectionStart, selectionEnd);
}

void CRenderer::RenderString(const CFont* font, const std::wstring& text, float x, float y, int horizontal,
                             int vertical, float, const Color& textColor, const Color& lineBackColor) {
  if (!font || text.empty()) return;
  int flags = 0;
  if (horizontal == 0) {
    flags |= TextFlagCenter;
    x -= 500.0f;
  } else if (horizontal == 1) {
    flags |= TextFlagRight;
    x -= 1000.0f;
  }
  if (vertical == 0) {
    flags |= TextFlagMiddle;
    y -= 500.0f;
  } else if (vertical == 1) {
    flags |= TextFlagBottom;
    y -= 1000.0f;
  }
  const wz::misc::Rect<int> box(wz::misc::detail::TruncToInt(x), wz::misc::detail::TruncToInt(y), 1000, 1000);
  const Color none(0, 0, 0, 0);
  RenderText(font, text.c_str(), box, flags, 0, textColor, lineBackColor, none, none, -1, -1);
}

}  // namespace wz::graphics
