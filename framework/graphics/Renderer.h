#pragma once
// The renderer: owner of the main window's display device. Callers draw in a fixed virtual
// source resolution, which it scales and letterboxes to fit the window. Every render pass sits
// between BeginScene and EndScene; a device lost on the way is detected and recreated. It also
// reports the available display modes. All device calls go through one recursive lock, shared
// with the loading thread.
//
// Drawing turns shapes into screen vertices: the colour is modulated by the current colour, the
// vertices are mapped through the current transform, the scale and the offset into window pixels,
// clipped against the current clip polygon and appended to the vertex batch.

#include <array>
#include <cstdint>
#include <list>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/Poly.h"
#include "framework/core/Rect.h"
#include "framework/core/Vector.h"
#include "framework/graphics/BoxCache.h"
#include "framework/graphics/GlyphRunCache.h"
#include "framework/graphics/RenderStates.h"
#include "framework/graphics/VertexBatch.h"
#include "platform/video/Video.h"

namespace wz::graphics {

class CFont;
class CSurface;
struct GlyphRunPlan;
struct GlyphVertex;
class CTextMemo;
class CTextRender;
class CTexture;
class IRenderHost;

class CRenderer {
 public:
  // A display mode. It has no ordering and no equality: the list binder's remove and merge treat
  // no two modes as equal or ordered.
  struct Resolution {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    bool Bpp32 = false;
  };
  using ResolutionsT = std::list<Resolution>;
  enum BlendMode : int { BlendNormal = CRenderStates::BlendNormal, BlendAdditive = CRenderStates::BlendAdditive };

  // Opens the display and lists its modes; nothing else is built until InitWindow.
  explicit CRenderer(IRenderHost* owner);
  ~CRenderer();
  CRenderer(const CRenderer&) = delete;
  CRenderer& operator=(const CRenderer&) = delete;

  // Binds the presentation settings and (re)builds the device. The same values again change
  // nothing; a change between two windowed sizes keeps the display and the surfaces.
  bool InitWindow(bool fullscreen, bool bpp32, int width, int height);
  bool InitDDraw(bool keepDirectDraw);
  void ReleaseDDraw(bool keepDirectDraw);
  // Reads the main window's client size.
  void UpdateWindowInfo();

  void SetSourceResolution(int width, int height);
  wz::misc::Vector<int> GetSourceResolution() const { return wz::misc::Vector<int>(m_SourceWidth, m_SourceHeight); }
  const wz::misc::Vector<float>& GetScale() const { return m_Scale; }
  const wz::misc::Vector<float>& GetOffset() const { return m_Offset; }
  // Window-space rectangle into which the virtual screen is mapped.
  wz::misc::Rect<float> GetActiveRect() const;
  unsigned GetWidth() const { return static_cast<unsigned>(m_WindowWidth); }
  unsigned GetHeight() const { return static_cast<unsigned>(m_WindowHeight); }
  bool IsFullscreen() const { return m_Fullscreen; }
  bool Is32BPP() const { return m_Bpp32; }
  // Replaces `out` with the display modes (nothing to do when it is the renderer's own list).
  void GetAvailableResolutions(ResolutionsT& out) const {
    if (&out != &m_Resolutions) out = m_Resolutions;
  }
  // The display-mode filter: true (and the record) for a mode the application may pick.
  static bool AcceptMode(const wz::video::DisplayMode& mode, Resolution& out);

  bool BeginScene();
  bool EndScene();
  bool IsDeviceLost() const { return m_DeviceLost; }

  // Copies a region of the virtual screen (the whole window for an empty region) from the back
  // buffer as 0xAARRGGBB rows, top row first.
  bool GrabBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height, const wz::misc::Rect<int>& region);
  // Sends what is batched to the device, so that the back buffer read mid-frame holds it.
  void FlushBatch();

  void SetClipDisabled(bool disabled) { m_ClipDisabled = disabled; }
  bool IsClipDisabled() const { return m_ClipDisabled; }
  void EnterDeviceLock() { m_DeviceLock.lock(); }
  void LeaveDeviceLock() { m_DeviceLock.unlock(); }
  // For tests: how often a surface's creation found the device lock held by another thread and
  // waited for it, so that a test knows a creation is waiting without looking after a while.
  int GetDeviceLockWaits() const { return m_DeviceLockWaits.load(); }

  // False for a result that is not a failure; otherwise logs "<step> failed, result: <text>" on the
  // "graphics" channel at the level and returns true.
  static bool LogDxFailure(wz::video::Result result, const wchar_t* step, int level);
  static std::wstring GetDirectXErrorName(wz::video::Result result);

  // Every surface is created again with or without mip levels when the setting changes.
  void SetMipMapsDisabled(bool disabled);
  static bool AreMipMapsDisabled();

  // Surfaces (re)creates the surface's device surface from its size, format and flags; with `wait`
  // it waits while the device is being rebuilt (never after the application has shut down).
  bool CreateSurface(CSurface& surface, bool wait);
  // The destination takes the source's size, format and mip flag, gets a device surface and a copy
  // of the source's pixels (read back from the device when the source has none). The destination's
  // device surface is not written. False when its device surface cannot be created.
  bool CreateSurfaceCopy(CSurface& source, CSurface& destination);

  // Drawing.
  void RenderLine(const wz::misc::Vector<float>& from, const wz::misc::Vector<float>& to, const Color& color);
  void RenderFilledPoly4(const wz::misc::Poly<4>& poly, const Color& color);
  void RenderTexture(const CTexture* texture, float x, float y, const Color& color);
  void RenderTexture(const CTexture* texture, const wz::misc::Rect<float>& destination,
                     const wz::misc::Rect<int>& source, const Color& color);
  void RenderTexturePoly(const CTexture* texture, const wz::misc::Vector<float>& p0, const wz::misc::Vector<float>& p1,
                         const wz::misc::Vector<float>& p2, const wz::misc::Vector<float>& p3, const Color& color);
  // Triangles in window pixels (as CImage::BuildVertices gives them) with two textures, through the
  // device's dot-product stages (CDevice::DrawDotProductTriangles) in the current blend mode: the
  // normal map at each vertex's first texture coordinates, the picture at its second. Taken as they
  // are: neither transformed nor clipped. Nothing on a device without the dot product.
  void RenderDotProductTriangles(wz::video::CDeviceSurface* normalMap, wz::video::CDeviceSurface* picture,
                                 const std::vector<wz::video::DualScreenVertex>& vertices);
  // Nine-slice box: corners drawn as is, edges and centre tiled (the last tile clipped), skipping
  // pieces that cannot be seen. A box whose
  // pieces all land 1:1 on whole pixels, under a transform that only moves by whole pixels, is
  // composed once into a texture of its own (see CBoxCache) and drawn as one copy: the same
  // pixels, since the pieces do not overlap and each would have been copied texel for texel.
  void RenderTextureBox(const CTexture* texture, const wz::misc::Rect<float>& destination,
                        const wz::misc::Rect<int>& source, const Color& color);
  // Text (RendererText.cpp). RenderString lays the text out from the point: alignment 0 centres
  // on it, 1 ends at it, anything else starts at it; the float is not used.
  void RenderString(const CFont* font, const std::wstring& text, float x, float y, int horizontal, int vertical,
                    float unused, const Color& textColor, const Color& lineBackColor);
  // The text render's RenderText drawing through this renderer.
  bool RenderText(const CFont* font, const wchar_t* text, const wz::misc::Rect<int>& rect, int flags, int length,
                  const Color& textColor, const Color& lineBackColor, const Color& selectedTextColor,
                  const Color& selectionColor, int selectionStart, int selectionEnd);
  // Drops the composed boxes and texts and the texts' kept layouts; they are made again as they
  // are drawn. Between frames.
  void DropComposedPictures();
  // The renderer's one text render, also used for measuring and hit tests.
  CTextRender& GetTextRender();
  // The glyph quads of one text from one glyph surface (six vertices each, in the text render's
  // layout) drawn as one copy of their run composed once (see CGlyphRunCache), where that gives
  // the pixels the quads give: each quad a 1:1 copy at whole pixels under a transform that moves
  // by whole pixels, all of one colour, the run not cut by the clip. False, with nothing drawn,
  // otherwise and while the run is not composed yet: the caller draws the quads.
  bool RenderGlyphRun(wz::video::CDeviceSurface& surface, const GlyphVertex* vertices, int count, bool additive);
  // The first half of RenderGlyphRun: whether the quads make a composed run on the surface, and
  // that run's plan; then the second half draws it, false (nothing drawn) while it cannot.
  bool PlanGlyphRun(wz::video::CDeviceSurface& surface, const GlyphVertex* vertices, int count,
                    GlyphRunPlan& plan) const;
  bool DrawGlyphRun(wz::video::CDeviceSurface& surface, const GlyphRunPlan& plan, bool additive);

  // State stacks.
  void SetBlendMode(int mode) { m_States.SetBlendMode(mode); }
  void ApplyMatrix(const wz::misc::Matrix<float>& m) { m_States.ApplyMatrix(m); }
  void Translate(float x, float y) { m_States.Translate(x, y); }
  const wz::misc::Matrix<float>& GetMatrix() const { return m_States.GetMatrix(); }
  void SetColor(const Color& c) { m_States.SetColor(c); }
  const Color& GetColor() const { return m_States.GetColor(); }
  void SetClipPoly(const wz::misc::Poly<4>& poly) { m_States.SetClipPoly(poly); }
  void PushState() { m_States.PushState(); }
  void PopState() { m_States.PopState(); }
  CRenderStates& GetStates() { return m_States; }
  CVertexBatch& GetBatch() { return m_Batch; }

  // `m` followed by the source-to-window mapping (scale, then offset).
  wz::misc::Matrix<float> GetWindowTransform(const wz::misc::Matrix<float>& m) const;
  // The colour modulated by the current colour, packed; 0 when it draws nothing (alpha 0).
  std::uint32_t ModulatedColor(const Color& color) const;
  // Maps `count` vertices in drawing coordinates into window pixels and clips the triangles
  // against the current clip polygon; `out` receives the result.
  void TransformAndClip(const wz::video::ScreenVertex* in, int count, std::vector<wz::video::ScreenVertex>& out);
  // The same with the window transform worked out by the caller (once for many calls);
  // `forceClip` clips even while clipping is switched off.
  void TransformAndClip(const wz::video::ScreenVertex* in, int count, std::vector<wz::video::ScreenVertex>& out,
                        const wz::misc::Matrix<float>& toWindow, bool forceClip);
  // The part of the drawing plane (under the current transform) that can reach the target's
  // pixels inside the clip polygon, as a bounding rectangle with a margin, and the number of
  // those pixels; false when nothing drawn can show.
  bool GetVisibleArea(wz::misc::Rect<float>& area, double& pixels) const;

 private:
  bool CheckDevice();
  void ComputeLetterbox();
  // The box drawn as one copy of its composed texture; false when it cannot be (the caller draws
  // the pieces).
  bool RenderComposedBox(const CTexture* texture, const wz::misc::Rect<float>& destination,
                         const wz::misc::Rect<int>& source, const Color& color, double across, double down,
                         float restX, float restY);
  void Submit(CVertexBatch::Type type, wz::video::CDeviceSurface* texture, const std::vector<wz::video::ScreenVertex>& v);
  bool IsShutDown() const;

  IRenderHost* m_Owner;
  bool m_Fullscreen = false;
  int m_WindowWidth = 0;
  int m_WindowHeight = 0;
  bool m_Bpp32 = false;
  ResolutionsT m_Resolutions;
  CRenderStates m_States;
  CVertexBatch m_Batch;
  bool m_DeviceLost = false;
  bool m_ClipDisabled = false;
  int m_SourceWidth = 0;
  int m_SourceHeight = 0;
  wz::misc::Vector<float> m_Scale{1.0f, 1.0f};
  wz::misc::Vector<float> m_Offset{0.0f, 0.0f};
  std::unique_ptr<wz::video::CDisplay> m_Display;
  std::unique_ptr<wz::video::CBackBuffer> m_BackBuffer;
  std::unique_ptr<wz::video::CDevice> m_Device;
  std::recursive_mutex m_DeviceLock;
  std::atomic<int> m_DeviceLockWaits{0};
  // Scratch vertex arrays of the drawing operations.
  std::vector<wz::video::ScreenVertex> m_Clipped;
  std::vector<std::vector<wz::video::ScreenVertex>> m_TileVertices;
  ClipPolygon m_Triangle;
  std::shared_ptr<CTextRender> m_TextRender;  // made at first use
  CBoxCache m_BoxCache;
  std::vector<CBoxCache::Piece> m_BoxPieces;
  CGlyphRunCache m_GlyphRuns;
  std::unique_ptr<GlyphRunPlan> m_RunPlan;  // RenderGlyphRun's scratch
  std::unique_ptr<CTextMemo> m_TextMemo;
};

// The outline of a rectangle as the four lines RenderRect draws, in order: from each corner
// (top-left, top-right, bottom-right, bottom-left) to the corner before it.
std::array<std::array<wz::misc::Vector<float>, 2>, 4> RectOutline(const wz::misc::Rect<float>& rect);
// Draws the outline; nothing is filled. A null renderer draws nothing.
void RenderRect(CRenderer* renderer, const wz::misc::Rect<float>& rect, const Color& color);

// A circle drawn as n lines (at least 3), the angle step being 2π / n, so the last line ends
// where the first began.
void RenderCircle(CRenderer* renderer, float centreX, float centreY, float radius, int n, const Color& color);

// The cubic Bezier curve from start to end (startControl belongs to the start, endControl to the
// end) drawn as lines between its points at t = i / 128, i = 0..128, in the packed 0xAARRGGBB
// colour; a point equal to the previous one draws nothing.
void DrawBezier(CRenderer* renderer, const wz::misc::Vector<float>& start, const wz::misc::Vector<float>& end,
                const wz::misc::Vector<float>& startControl, const wz::misc::Vector<float>& endControl,
                std::uint32_t color);

}  // namespace wz::graphics
