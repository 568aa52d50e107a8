// The renderer's text operations: the text render's canvas over the renderer's drawing
// operations, state stacks and vertex batch.

#include "framework/graphics/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/graphics/Surface.h"
#include "framework/graphics/TextMemo.h"
#include "framework/graphics/TextRender.h"

namespace wz::graphics {

namespace {

using wz::video::ScreenVertex;

// Text reaches the vertex batch by two routes: as one copy of a composed glyph run, or glyph by
// glyph through DrawQuads when the run cannot be composed. RenderText first looks for a kept
// layout under a key and replays its runs; on a miss it lays the text out through this canvas,
// which records each run while drawing it. PlanGlyphRun checks a run's quads without regard to the
// transform, and DrawGlyphRun checks the transform and clip at each draw, so one plan serves at
// many positions. The canvas's flags decide whether the recorded layout may be kept.
class CRendererCanvas : public ITextCanvas {
 public:
  explicit CRendererCanvas(CRenderer& renderer) : m_Renderer(renderer) {}

  Color GetCurrentColor() const override { return m_Renderer.GetColor(); }
  bool IsAdditive() const override { return m_Renderer.GetStates().GetBlendMode() == CRenderer::BlendAdditive; }
  void FillPoly4(const wz::misc::Poly<4>& poly, const Color& color) override {
    m_Drew = true;
    m_Renderer.RenderFilledPoly4(poly, color);
  }
  void DrawLine(const wz::misc::Vector<float>& from, const wz::misc::Vector<float>& to, const Color& color) override {
    m_Drew = true;
    m_Renderer.RenderLine(from, to, color);
  }
  bool HasDeviceSurface(CSurface* surface) override {
    const bool has = surface->GetDeviceSurface() != nullptr;
    // Remembered because the recording then lacks these glyphs, and RenderText must not keep it as
    // the whole text.
    if (!has) m_Missing = true;
    return has;
  }

  void DrawGlyphQuads(CSurface* surface, const GlyphVertex* vertices, int count, bool additive) override {
    wz::video::CDeviceSurface* device = surface->GetDeviceSurface();
    if (!device) {
      m_Missing = true;
      return;
    }
    if (m_Runs) {
      CTextMemo::Run run;
      run.surface = surface;
      // The serial ties the recorded texture coordinates to this device surface; RenderText
      // compares it before replaying.
      run.deviceSerial = device->GetSerial();
      run.vertices.assign(vertices, vertices + count);
      // The plan is stored with the run so that a replay need not work it out again. When planning
      // fails the plan may be half filled, so it is read only if planned is true.
      run.planned = m_Renderer.PlanGlyphRun(*device, vertices, count, run.plan);
      m_Runs->push_back(std::move(run));
      const CTextMemo::Run& kept = m_Runs->back();
      if (kept.planned && m_Renderer.DrawGlyphRun(*device, kept.plan, additive)) return;
    } else if (m_Renderer.RenderGlyphRun(*device, vertices, count, additive)) {
      return;
    }
    DrawQuads(*device, vertices, count, additive);
  }

  // Each quad mapped, clipped and batched on its own.
  void DrawQuads(wz::video::CDeviceSurface& device, const GlyphVertex* vertices, int count, bool additive) {
    CVertexBatch& batch = m_Renderer.GetBatch();
    batch.SetAdditive(additive);
    // Glyphs are always clipped, whatever the renderer's clipping switch says.
    const wz::misc::Matrix<float> toWindow = m_Renderer.GetWindowTransform(m_Renderer.GetStates().GetMatrix());
    // A trailing group of fewer than six vertices is dropped: a count of 14 draws two quads.
    for (int q = 0; q + 6 <= count; q += 6) {
      ScreenVertex quad[6];
      for (int i = 0; i < 6; ++i) {
        const GlyphVertex& g = vertices[q + i];
        quad[i] = ScreenVertex{g.X, g.Y, 0.0f, 1.0f, g.Color, 0u, g.U, g.V};
      }
      m_Renderer.TransformAndClip(quad, 6, m_Clipped, toWindow, true);
      if (m_Clipped.empty()) continue;
      batch.SetTexture(&device);
      batch.AddVertices(CVertexBatch::Type::TriangleList, m_Clipped.data(), static_cast<int>(m_Clipped.size()));
    }
  }

  // While set, the glyph quads drawn are also kept there, with their plans.
  void Record(std::vector<CTextMemo::Run>* runs) { m_Runs = runs; }
  // Something other than glyph quads was drawn, or a glyph surface had no device surface.
  bool DrewMore() const { return m_Drew || m_Missing; }

 private:
  CRenderer& m_Renderer;
  std::vector<ScreenVertex> m_Clipped;
  std::vector<CTextMemo::Run>* m_Runs = nullptr;
  bool m_Drew = false;
  bool m_Missing = false;
};

// The range test comes first: it keeps the integer cast in bounds and also turns away NaN, for
// which the comparison is false. -3.0 passes, 2.5 does not.
bool Whole(float v) {
  return std::fabs(v) < static_cast<float>(1 << 22) && v == static_cast<float>(static_cast<std::int32_t>(v));
}

}  // namespace

bool CRenderer::RenderGlyphRun(wz::video::CDeviceSurface& surface, const GlyphVertex* vertices, int count,
                               bool additive) {
  // The plan lives in a shared scratch object and holds only until the next call.
  return PlanGlyphRun(surface, vertices, count, *m_RunPlan) && DrawGlyphRun(surface, *m_RunPlan, additive);
}

bool CRenderer::PlanGlyphRun(wz::video::CDeviceSurface& surface, const GlyphVertex* vertices, int count,
                             GlyphRunPlan& plan) const {
  // One glyph gains nothing.
  if (count < 12 || count % 6 != 0) return false;
  const float sw = static_cast<float>(surface.GetWidth());
  const float sh = static_cast<float>(surface.GetHeight());
  // The texel a coordinate names, as the device reads it for a copy: whole within 1/256 of a texel.
  const auto texel = [](float coordinate, float size, float& out) {
    // Written as a negated range test so that NaN is refused too.
    if (!(coordinate >= 0.0f && coordinate <= 1.0f)) return false;
    const float at = coordinate * size;
    out = static_cast<float>(static_cast<std::int32_t>(at + 0.5f));  // the nearest texel: `at` is small and not negative
    // The tolerance absorbs the rounding of a texel position divided by the size and multiplied
    // back. With a size of 256, 0.125 gives texel 32 exactly, while 0.127 gives 32.512 and is
    // refused.
    return std::fabs(at - out) <= 1.0f / 256.0f;
  };
  const std::uint32_t colour = vertices[0].Color;
  plan.pieces.clear();
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  for (int q = 0; q < count; q += 6) {
    const GlyphVertex* v = vertices + q;
    for (int k = 0; k < 6; ++k)
      if (v[k].Color != colour) return false;
    const GlyphVertex &tl = v[0], &tr = v[1], &bl = v[2], &br = v[5];
    const auto same = [](const GlyphVertex& a, const GlyphVertex& b) {
      return a.X == b.X && a.Y == b.Y && a.U == b.U && a.V == b.V;
    };
    // The six vertices must be two triangles sharing the diagonal, in the order top-left,
    // top-right, bottom-left, bottom-left, top-right, bottom-right, and form an upright rectangle
    // on the screen and in the texture.
    if (!same(v[3], bl) || !same(v[4], tr) || tl.Y != tr.Y || tl.X != bl.X || br.X != tr.X || br.Y != bl.Y ||
        tl.U != bl.U || tr.U != br.U || tl.V != tr.V || bl.V != br.V)
      return false;
    if (!Whole(tl.X) || !Whole(tl.Y) || !Whole(br.X) || !Whole(br.Y) || br.X < tl.X || br.Y < tl.Y) return false;
    // An empty quad adds neither a piece nor anything to the bounds, so it cannot widen the
    // composed picture.
    if (br.X == tl.X || br.Y == tl.Y) continue;  // no pixel: drawn, it shows nothing
    float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
    if (!texel(tl.U, sw, l) || !texel(tl.V, sh, t) || !texel(br.U, sw, r) || !texel(br.V, sh, b)) return false;
    // Texels 32 to 40 must cover exactly 8 units across; a stretched or mirrored glyph is left to
    // the quads.
    if (r - l != br.X - tl.X || b - t != br.Y - tl.Y) return false;
    if (plan.pieces.empty()) {
      x0 = tl.X, y0 = tl.Y, x1 = br.X, y1 = br.Y;
    } else {
      x0 = std::min(x0, tl.X), y0 = std::min(y0, tl.Y), x1 = std::max(x1, br.X), y1 = std::max(y1, br.Y);
    }
    plan.pieces.push_back(CGlyphRunCache::Piece{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l),
                                                static_cast<int>(b - t), static_cast<int>(tl.X),
                                                static_cast<int>(tl.Y)});
  }
  // Skipped empty quads can leave fewer than two pieces. The extents are tested again because two
  // whole coordinates of opposite sign can lie further apart than Whole allows.
  if (plan.pieces.size() < 2 || !Whole(x1 - x0) || !Whole(y1 - y0)) return false;
  // Pieces become relative to the run's corner: with x0 at 100, glyphs at 100 and 108 move to 0
  // and 8. The same run drawn elsewhere then has the same pieces and hash.
  for (CGlyphRunCache::Piece& p : plan.pieces) {
    p.x -= static_cast<int>(x0);
    p.y -= static_cast<int>(y0);
  }
  plan.x = x0;
  plan.y = y0;
  plan.width = static_cast<int>(x1 - x0);
  plan.height = static_cast<int>(y1 - y0);
  // Kept out of the hash and applied through the vertices, so one composed picture serves every
  // colour.
  plan.colour = colour;
  plan.hash = CGlyphRunCache::Hash(surface.GetSerial(), plan.pieces, plan.width, plan.height);
  return true;
}

bool CRenderer::DrawGlyphRun(wz::video::CDeviceSurface& surface, const GlyphRunPlan& plan, bool additive) {
  // A capture wants the glyphs' own vertices.
  if (!m_Display || m_Batch.GetCapture()) return false;
  const wz::misc::Matrix<float> toWindow = GetWindowTransform(m_States.GetMatrix());
  // Scale must be 1 with no rotation or skew, and the movement whole pixels; the source-to-window
  // scale counts too, so a scaled window takes the quads.
  if (toWindow.m[0] != 1.0f || toWindow.m[1] != 0.0f || toWindow.m[3] != 0.0f || toWindow.m[4] != 1.0f ||
      !Whole(toWindow.m[6]) || !Whole(toWindow.m[7]))
    return false;
  bool compose = false;
  wz::video::CDeviceSurface* composed =
      m_GlyphRuns.Find(surface, plan.pieces, plan.width, plan.height, plan.hash, compose);
  // Find sets the flag when the run should be composed now; without a picture after this, the
  // caller draws the quads.
  if (compose) composed = m_GlyphRuns.Compose(*m_Display, surface);
  if (!composed) return false;

  // One upright quad over the run. Glyphs are always clipped; a clip that cuts the run sends it
  // back to the glyphs, each of which is then cut on its own.
  const float x0 = plan.x, y0 = plan.y;
  const float x1 = x0 + static_cast<float>(plan.width), y1 = y0 + static_cast<float>(plan.height);
  const std::uint32_t c = plan.colour;
  const ScreenVertex corners[4] = {ScreenVertex{x0, y0, 0.0f, 1.0f, c, 0u, 0.0f, 0.0f},
                                   ScreenVertex{x1, y0, 0.0f, 1.0f, c, 0u, 1.0f, 0.0f},
                                   ScreenVertex{x0, y1, 0.0f, 1.0f, c, 0u, 0.0f, 1.0f},
                                   ScreenVertex{x1, y1, 0.0f, 1.0f, c, 0u, 1.0f, 1.0f}};
  const ScreenVertex quad[6] = {corners[0], corners[1], corners[2], corners[2], corners[1], corners[3]};
  // Borrows the first tile array as scratch, creating it if none exists yet.
  std::vector<ScreenVertex>& out = m_TileVertices.empty() ? m_TileVertices.emplace_back() : m_TileVertices[0];
  TransformAndClip(quad, 6, out, toWindow, true);
  if (out.size() != 6) return false;
  // Six vertices alone do not prove the run is uncut, since clipping can also leave two triangles.
  // Each must sit exactly at its mapped place less half a pixel: 10 moved by 5 gives 14.5.
  for (int i = 0; i < 6; ++i) {
    const ScreenVertex& a = out[static_cast<std::size_t>(i)];
    const ScreenVertex& p = quad[i];
    if (a.x != p.x * toWindow.m[0] + p.y * toWindow.m[3] + toWindow.m[6] - 0.5f ||
        a.y != p.x * toWindow.m[1] + p.y * toWindow.m[4] + toWindow.m[7] - 0.5f)
      return false;
  }
  // The batch is touched only after the last check, so a false return leaves nothing drawn and the
  // caller can draw the glyphs without doubling them.
  m_Batch.SetAdditive(additive);
  m_Batch.SetTexture(composed);
  m_Batch.AddVertices(CVertexBatch::Type::TriangleList, out.data(), 6);
  return true;
}

CTextRender& CRenderer::GetTextRender() {
  if (!m_TextRender) m_TextRender = std::make_shared<CTextRender>();
  return *m_TextRender;
}

bool CRenderer::RenderText(const CFont* font, const wchar_t* text, const wz::misc::Rect<int>& rect, int flags,
                           int length, const Color& textColor, const Color& lineBackColor,
                           const Color& selectedTextColor, const Color& selectionColor, int selectionStart,
                           int selectionEnd) {
  CRendererCanvas canvas(*this);
  // A text that draws glyphs only (no line backgrounds, selection highlight or underline) keeps
  // its layout for the next time it is drawn the same way.
  if (!font || !text || !m_Display || m_Batch.GetCapture() || lineBackColor.GetPacked() != 0 ||
      selectionColor.GetPacked() != 0 || (flags & TextFlagUnderline))
    return GetTextRender().RenderText(canvas, font, text, rect, flags, length, textColor, lineBackColor,
                                      selectedTextColor, selectionColor, selectionStart, selectionEnd);
  // The scratch key is reused between calls, so every field is set here. The transform and clip
  // are not part of it, because they are applied when the runs are drawn.
  CTextMemo::Key& key = m_TextMemo->Scratch();
  key.font = font;
  key.generation = font->GetGlyphGeneration();
  key.fontColour = font->GetColor();
  const std::size_t whole = std::wcslen(text);
  // Zero, a negative length or one past the end means the whole text, so "Hi" gives the same key
  // for lengths 0, 2 and 9, and "Hello" with 3 gives "Hel".
  key.text.assign(text, length > 0 && static_cast<std::size_t>(length) < whole ? static_cast<std::size_t>(length)
                                                                                 : whole);
  key.rect = rect;
  key.flags = flags;
  key.textColour = textColor;
  key.selectedColour = selectedTextColor;
  key.selectionStart = selectionStart;
  key.selectionEnd = selectionEnd;
  // The current colour and blend mode are what the canvas reports to the text render, so a layout
  // recorded under others must not match.
  key.current = GetColor();
  key.additive = m_States.GetBlendMode() == BlendAdditive;
  if (const std::vector<CTextMemo::Run>* runs = m_TextMemo->Find(key)) {
    // The glyph surfaces must still have the device surfaces the quads were laid out for.
    bool same = true;
    for (const CTextMemo::Run& run : *runs) {
      const wz::video::CDeviceSurface* device = run.surface->GetDeviceSurface();
      same = same && device && device->GetSerial() == run.deviceSerial;
    }
    // Drawing starts only once every run has matched; otherwise a text could be partly replayed
    // and then drawn again in full below.
    if (same) {
      for (const CTextMemo::Run& run : *runs) {
        wz::video::CDeviceSurface& device = *run.surface->GetDeviceSurface();
        // A planned run may still be refused here, for instance when the clip now cuts it; its
        // recorded quads then give the same text.
        if (run.planned && DrawGlyphRun(device, run.plan, key.additive)) continue;
        canvas.DrawQuads(device, run.vertices.data(), static_cast<int>(run.vertices.size()), key.additive);
      }
      return true;
    }
    m_TextMemo->DropFound();
  }
  std::vector<CTextMemo::Run> runs;
  canvas.Record(&runs);
  const bool drawn = GetTextRender().RenderText(canvas, font, text, rect, flags, length, textColor, lineBackColor,
                                                selectedTextColor, selectionColor, selectionStart, selectionEnd);
  // Only a complete recording is kept: a replay repeats glyph quads and nothing else.
  if (drawn && !canvas.DrewMore()) m_TextMemo->Keep(key, std::move(runs));
  return drawn;
}

void CRenderer::RenderString(const CFont* font, const std::wstring& text, float x, float y, int horizontal,
                             int vertical, float, const Color& textColor, const Color& lineBackColor) {
  if (!font || text.empty()) return;
  int flags = 0;
  if (horizontal == 0) {
    flags |= TextFlagCenter;
    // The box is 1000 wide, so half of it centres on the point: x = 640 gives a box from 140 to
    // 1140. Ending at the point takes the full width, from -360 to 640.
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
  // Zero selection colours leave the kept-layout route in RenderText open as long as the line
  // background is zero as well; length 0 passes the whole text.
  RenderText(font, text.c_str(), box, flags, 0, textColor, lineBackColor, none, none, -1, -1);
}

}  // namespace wz::graphics
