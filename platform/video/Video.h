#pragma once
// The display device: what the renderer draws with. A display (the adapter with its modes and the
// texture surfaces) is bound to a presentation target, a window or a memory surface; a device draws
// line lists and triangle lists of pre-transformed vertices into a back buffer, which Present shows.
//
// Conventions of the layer:
// - Every operation that can fail returns a Result: 0 for success, a negative code otherwise.
//   GetResultName gives the code's symbolic name, GetResultText its description (with the backend's
//   own message of the latest failure of that code on this thread, when there is one).
// - Vertices are in window pixels with pixel centres at whole coordinates (a vertex at (0, 0) sits on
//   the centre of the top-left pixel), colour 0xAARRGGBB, one texture coordinate pair in 0..1.
// - Textures are ARGB 8888. Texture colour is modulated by the vertex colour; addressing clamps;
//   filtering is bilinear where the backend supports it (the software backend samples the nearest
//   texel). Blending: normal src*a + dst*(1-a), additive src*a + dst.
// - Texture surfaces can be created, locked and released on any thread; drawing, presenting and
//   read-back belong to the thread that renders. A texture reaches the backend on its first draw.
//
// Nothing of the backend (SDL) appears in this header.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace wz::video {

using Result = std::int32_t;

enum : Result {
  kOk = 0,
  kErrGeneric = -1,          // the backend failed
  kErrOutOfMemory = -2,      // no memory for a surface or buffer
  kErrInvalidParams = -3,    // a size, level, rectangle or pointer out of range
  kErrUnsupported = -4,      // the backend cannot do this (a mode, a format, a primitive type)
  kErrNotFound = -5,         // no such mip level
  kErrSurfaceLost = -6,      // the surface belongs to a display that was closed
  kErrWrongMode = -7,        // the device was reset under the program: rebuild it
  kErrNoExclusiveMode = -8,  // a full-screen target is not in front: nothing can be shown now
  kErrNoDisplay = -9,        // no video subsystem
  kErrNotBound = -10,        // the display has no presentation target
  kErrNotLocked = -11,       // unlock of a level that is not locked
};

inline bool Failed(Result r) { return r < 0; }

// "VIDEO_E_..." for the codes above, "VIDEO_OK" for 0; any other value in lower-case hexadecimal
// without prefix.
std::wstring GetResultName(Result r);
// A short description; for a value outside the table "Unrecognized error: 0x%08x".
std::wstring GetResultText(Result r);

// Whether the software device's span drawing may take eight pixels at a time on processors that
// can (the default). Off, it takes four at a time; the pixels are the same either way. For tests
// and benchmarks that compare the two.
void AllowWideSpans(bool allow);

// How many threads the software device's spans of a large batch are drawn on, the drawing thread
// among them: 0 (the default) takes one for each processor the process may run on, at most eight,
// for a frame following one large enough to share; 1 draws every span on the drawing thread; more
// take up to that many (no more than 0 would) for every frame. The pixels are the same either
// way. The application sets it from its options once; tests and benchmarks compare them.
void SetSpanThreads(int threads);

struct DisplayMode {
  unsigned width = 0;
  unsigned height = 0;
  unsigned bitsPerPixel = 0;  // storage bits per pixel: 8, 16, 24 or 32
};

struct DeviceCaps {
  // Per-pixel dot product of a normal map with a light direction (a texture stage operation):
  // DrawDotProductTriangles.
  bool dotProduct3 = false;
  // Texture stages that combine one after the other, and textures one draw reads at once.
  int maxTextureBlendStages = 0;
  int maxSimultaneousTextures = 0;
  // Trilinear filtering between mip levels.
  bool linearMipLinear = false;
  int maxTextureWidth = 0;
  int maxTextureHeight = 0;
};

// One pre-transformed vertex: position in window pixels (z 0, rhw 1), diffuse 0xAARRGGBB, specular
// (ignored), texture coordinate.
struct ScreenVertex {
  float x;
  float y;
  float z;
  float rhw;
  std::uint32_t diffuse;
  std::uint32_t specular;
  float u;
  float v;
};
static_assert(sizeof(ScreenVertex) == 32, "screen vertices are 32 bytes");

// An upright, axis-aligned quad of one colour: its top-left corner (x0, y0) and bottom-right
// corner (x1, y1) in window pixels as ScreenVertex has them, with their texture coordinates.
// It draws as the two triangles QuadVertices gives.
struct ScreenQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
  std::uint32_t diffuse;
};

// Six vertices per quad, two triangles: TL TR BL, then BL TR BR.
inline void QuadVertices(const ScreenQuad& q, ScreenVertex* out) {
  const auto put = [&q](ScreenVertex& v, float x, float y, float u, float tv) {
    v.x = x;
    v.y = y;
    v.z = 0.0f;
    v.rhw = 1.0f;
    v.diffuse = q.diffuse;
    v.specular = 0u;
    v.u = u;
    v.v = tv;
  };
  put(out[0], q.x0, q.y0, q.u0, q.v0);
  put(out[1], q.x1, q.y0, q.u1, q.v0);
  put(out[2], q.x0, q.y1, q.u0, q.v1);
  put(out[3], q.x0, q.y1, q.u0, q.v1);
  put(out[4], q.x1, q.y0, q.u1, q.v0);
  put(out[5], q.x1, q.y1, q.u1, q.v1);
}

// A pre-transformed vertex with two texture coordinate pairs, for DrawDotProductTriangles: as
// ScreenVertex, the specular colour used, (u0, v0) on stage 0's texture, (u1, v1) on stage 1's.
struct DualScreenVertex {
  float x;
  float y;
  float z;
  float rhw;
  std::uint32_t diffuse;
  std::uint32_t specular;
  float u0;
  float v0;
  float u1;
  float v1;
};
static_assert(sizeof(DualScreenVertex) == 40, "two-texture screen vertices are 40 bytes");

enum class Primitive { LineList, TriangleList };
enum class Blend { Normal, Additive };
enum class LockMode { ReadOnly, WriteOnly };

struct LockedRect {
  void* bits = nullptr;
  int pitch = 0;  // bytes per row
};

class CDisplay;

// Where frames are shown: a window (made by the window layer) or a memory surface.
class CTarget {
 public:
  // A memory surface of the given size; 32 bits per pixel (ARGB 8888) or 16 (R5G6B5).
  static std::unique_ptr<CTarget> CreateOffscreen(int width, int height, int bitsPerPixel = 32);
  // The client area of a window of the window layer; null for no window. The window must outlive
  // the target.
  static std::unique_ptr<CTarget> CreateForWindow(wz::window::WindowHandle window);
  ~CTarget();
  CTarget(const CTarget&) = delete;
  CTarget& operator=(const CTarget&) = delete;

  // The client area in pixels (a window's drawable size, a memory surface's size).
  void GetClientSize(int& width, int& height) const;
  // The client point in desktop coordinates (a memory surface sits at the origin).
  void ClientToScreen(int& x, int& y) const;
  bool IsWindow() const;

  struct Impl;
  explicit CTarget(std::unique_ptr<Impl> impl);
  Impl& GetImpl() const { return *m_Impl; }

 private:
  std::unique_ptr<Impl> m_Impl;
};

struct DisplayShared;

// A texture surface in ARGB 8888 with optional mip levels. The pixels are kept in memory and sent
// to the backend when the surface is next drawn after a write.
class CDeviceSurface {
 public:
  ~CDeviceSurface();
  CDeviceSurface(const CDeviceSurface&) = delete;
  CDeviceSurface& operator=(const CDeviceSurface&) = delete;

  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  // Levels below the top one (0 when the surface has none).
  int GetMipLevelCount() const { return static_cast<int>(m_Levels.size()) - 1; }

  // Level 0 is the top level; 1 .. GetMipLevelCount() the smaller ones. kErrNotFound past the last
  // level, kErrSurfaceLost once the display is closed. A level stays locked until Unlock.
  Result Lock(int level, LockMode mode, LockedRect& out);
  Result Unlock(int level);

  struct Backend;
  Backend& GetBackend() { return *m_Backend; }

  // Different for every surface made in the process, never reused.
  std::uint64_t GetSerial() const { return m_Serial; }
  // Raised whenever the top level is locked for writing.
  std::uint64_t GetVersion() const { return m_Version.load(std::memory_order_relaxed); }
  // Every texel of the top level has alpha 255 (false while it is locked for writing).
  bool IsOpaque() const;

 private:
  friend class CDisplay;
  friend class CDevice;
  CDeviceSurface(std::shared_ptr<DisplayShared> shared, int width, int height, int mipLevels);
  // IsOpaque with the backend's lock held; worked out once per write version.
  bool OpaqueLocked() const;

  struct Level {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    LockMode lockMode = LockMode::ReadOnly;
    bool locked = false;
  };
  std::shared_ptr<DisplayShared> m_Shared;
  int m_Width;
  int m_Height;
  std::vector<Level> m_Levels;
  std::unique_ptr<Backend> m_Backend;
  std::uint64_t m_Serial;
  std::atomic<std::uint64_t> m_Version{0};
  mutable bool m_OpaqueKnown = false;
  mutable bool m_Opaque = false;
  mutable std::uint64_t m_OpaqueVersion = 0;
};

// The render target of a device: the memory surface itself, or a texture of the window's size that
// Present copies to the window.
class CBackBuffer {
 public:
  ~CBackBuffer();
  CBackBuffer(const CBackBuffer&) = delete;
  CBackBuffer& operator=(const CBackBuffer&) = delete;
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  int GetBitsPerPixel() const { return m_Bits; }

  struct Backend;
  Backend& GetBackend() { return *m_Backend; }

 private:
  friend class CDisplay;
  CBackBuffer(int width, int height, int bits, std::unique_ptr<Backend> backend);
  int m_Width;
  int m_Height;
  int m_Bits;
  std::unique_ptr<Backend> m_Backend;
};

class CDevice {
 public:
  ~CDevice();
  CDevice(const CDevice&) = delete;
  CDevice& operator=(const CDevice&) = delete;

  const DeviceCaps& GetCaps() const { return m_Caps; }

  Result BeginScene();
  Result EndScene();
  // Fills the whole back buffer.
  Result Clear(std::uint32_t argb);
  // The texture of the following triangle draws; null draws untextured. It is texture stage 0.
  void SetTexture(CDeviceSurface* surface) { m_Texture = surface; }
  // The texture of stage `stage` (0 or 1; another stage is ignored): stage 1's is read only by
  // DrawDotProductTriangles.
  void SetStageTexture(int stage, CDeviceSurface* surface) {
    if (stage == 0) m_Texture = surface;
    if (stage == 1) m_Texture1 = surface;
  }
  void SetBlend(Blend blend) { m_Blend = blend; }
  void SetLinearFilter(bool linear) { m_Linear = linear; }
  // Lines take the colour of their first vertex and no texture. Counts that are not a multiple of
  // the primitive's vertex count drop the incomplete primitive.
  Result DrawPrimitive(Primitive type, const ScreenVertex* vertices, int count);
  // The same pixels as a triangle list of each quad's QuadVertices, without the vertices: most
  // go straight to the spans (a particle system's quads).
  Result DrawQuads(const ScreenQuad* quads, int count);
  // A triangle list through the two texture stages of normal-mapped lighting. Stage 0 reads its
  // texture (a normal map) at (u0, v0) and takes the dot product of that texel with the specular
  // colour, both read as vectors: 4 ((r1 - 1/2)(r2 - 1/2) + (g1 - 1/2)(g2 - 1/2) + (b1 - 1/2)(b2 - 1/2))
  // of channels in 0..1, clamped to 0..1 and given to red, green and blue alike. Stage 1 multiplies
  // that by the diffuse colour, channel by channel, and takes as alpha the alpha of its own texture
  // (the picture) at (u1, v1) times the diffuse alpha. The result is blended as SetBlend says. A
  // triangle covers the pixels, and each coordinate pair picks the texels, that DrawPrimitive's
  // textured triangles would; the corners of a triangle share their colours (kErrInvalidParams
  // otherwise); both textures are needed (kErrInvalidParams).
  Result DrawDotProductTriangles(const DualScreenVertex* vertices, int count);
  // Waits until everything drawn so far is in the back buffer.
  Result Finish();
  // Shows the back buffer; never waits for the vertical blank.
  Result Present();
  // Copies the rectangle (x, y, width, height) of the back buffer as 0xAARRGGBB rows of `pitch`
  // bytes into `pixels`.
  Result ReadBack(int x, int y, int width, int height, std::uint32_t* pixels, int pitch);

  CBackBuffer& GetBackBuffer() { return *m_BackBuffer; }
  // Primitive lists drawn since the device was made.
  std::uint64_t GetBackendDrawCount() const { return m_DrawCount; }
  // Upright, axis-aligned textured quads (the two triangles top-left, top-right, bottom-left and
  // bottom-left, top-right, bottom-right in one colour, on whole pixels, one texel per pixel) are
  // drawn as copies where those give the same pixels as triangles, and opaque lines in normal
  // blending are drawn without blending. On the software
  // renderer, the other upright textured quads (any colour and blending, any position, any
  // scale, not mirrored) are drawn straight into a 32-bit target with the rasteriser's own
  // arithmetic and texel choice: spans; so are the other textured triangles of one colour
  // (turned quads), row by row, DrawDotProductTriangles' triangles, and untextured triangles of
  // one colour (fills, shades) with the blitter's blend. Off draws every triangle as geometry and
  // every line blended, and composes DrawDotProductTriangles' triangles in memory (as it does
  // where there are no spans: an accelerated renderer, a 16-bit target) and copies them blended.
  // On by default.
  void SetQuadCopies(bool on) { m_CopyQuads = on; }
  // Quads drawn as copies since the device was made.
  std::uint64_t GetQuadCopyCount() const { return m_CopyCount; }
  // Quads drawn as spans since the device was made.
  std::uint64_t GetQuadSpanCount() const { return m_SpanCount; }
  // Triangles drawn as rows of spans since the device was made.
  std::uint64_t GetTriangleSpanCount() const { return m_TriangleSpanCount; }
  // Untextured triangles of one colour filled as rows since the device was made.
  std::uint64_t GetFillSpanCount() const { return m_FillSpanCount; }
  // DrawDotProductTriangles' triangles drawn as rows of spans since the device was made (the
  // others are composed in memory and copied).
  std::uint64_t GetDotProductSpanCount() const { return m_DotProductSpanCount; }
  // Of those, the quads drawn in one pass with the additive quad before them on the same pixels and
  // texels (another light on the same picture): its pixels read and written once for all of them.
  std::uint64_t GetJoinedDotProductQuadCount() const { return m_JoinedDotProductQuadCount; }
  // A still frame is drawn once. After a frame that was kept (one that began with a clear or an
  // opaque quad over the whole back buffer), the draws of a frame wait until it is shown (or read
  // back, or a texture they read is written or destroyed); then what a later draw covers whole (a clear, an
  // opaque quad over the whole back buffer) is left out, and when what remains is the same as the
  // last frame's (the same vertices, states and textures, none written since) and the back buffer
  // still holds that frame, nothing is drawn, and a window drawn by the software renderer, which
  // still shows that frame, is not sent it again. Frames of more than
  // kMaxReusedVertices vertices are drawn as they come, and so is the frame after each of them.
  // On by default.
  static constexpr std::size_t kMaxReusedVertices = std::size_t{1} << 16;
  void SetFrameReuse(bool on);
  // Frames presented without drawing since the device was made.
  std::uint64_t GetReusedFrameCount() const { return m_ReusedFrames; }
  // Called by a surface of this device's display before it is written or destroyed on the
  // drawing thread: draws held back that read it go out first.
  void OnSurfaceChange(const CDeviceSurface* surface);

 private:
  friend class CDisplay;
  CDevice(std::shared_ptr<DisplayShared> shared, CBackBuffer* backBuffer);
  // One call of a frame as it was made: a clear or a primitive list with the states it drew with.
  struct FrameCall {
    bool clear = false;
    bool cover = false;  // overwrites every pixel of the back buffer
    std::uint32_t argb = 0;
    Primitive type = Primitive::TriangleList;
    CDeviceSurface* texture = nullptr;  // followed only while the call waits
    std::uint64_t serial = 0;
    std::uint64_t version = 0;
    Blend blend = Blend::Normal;
    bool linear = true;
    bool copyQuads = true;
    std::size_t first = 0;  // first vertex (or quad) in the frame's store of its kind
    int count = 0;          // vertices, or quads for a DrawQuads call
    // A DrawDotProductTriangles call: its vertices are in the store of two-texture vertices, and
    // it reads a second texture.
    bool dotProduct = false;
    // A DrawQuads call: kept as its quads, a sixth of the memory of their triangles.
    bool quads = false;
    CDeviceSurface* texture1 = nullptr;
    std::uint64_t serial1 = 0;
    std::uint64_t version1 = 0;
  };
  // Takes a call into this frame's record (`vertices` are ScreenVertex, DualScreenVertex for a
  // dot-product call, ScreenQuad for a quad call); true when it waits there, false when the caller
  // draws it now (the frame is not recorded).
  bool RecordCall(FrameCall call, const void* vertices);
  // A call of `count` vertices (or quads) drawn with the current texture and states.
  FrameCall StateCall(int count) const;
  // `vertices` as for RecordCall.
  bool CoversTarget(const FrameCall& call, const void* vertices) const;
  // `va` and `vb` are the calls' vertices, of their kind.
  bool SameCall(const FrameCall& a, const void* va, const FrameCall& b, const void* vb) const;
  // Whether the whole frame so far waits and, past the last call that covers the back buffer, is
  // the same as the last frame, which the back buffer still holds.
  bool SameAsLastFrame() const;
  // Draws the waiting calls, or none when `mayReuse` and the back buffer already holds the frame.
  Result Resolve(bool mayReuse);
  // What the back buffer can be relied on to still hold between frames.
  std::uint64_t TargetStamp() const;
  void EndFrameRecord();
  Result ClearNow(std::uint32_t argb);
  Result DrawNow(Primitive type, const ScreenVertex* vertices, int count);
  Result DrawQuadsNow(const ScreenQuad* quads, int count);
  // A dot-product call with its states set: spans where the target takes them, else composed.
  Result DrawDotProductNow(const DualScreenVertex* vertices, int count);
  // The triangles' pixels before blending worked out in memory over the part of the back buffer
  // they cover, then copied onto it through the backend in the current blending.
  Result ComposeDotProduct(void* renderer, const DualScreenVertex* vertices, int count);
  // A triangle call's states, worked out once a call; spans go to the batch through ToSpans.
  struct TriangleCall;
  // `renderer` is the one the caller found bound.
  Result BeginTriangles(void* renderer, TriangleCall& call);
  // Adds a span with add(batch, texture index) and starts drawing the batch once it is large.
  template <class Add>
  Result ToSpans(TriangleCall& call, Add&& add);
  // The triangles of a begun call: copies, fills and spans where those give the rasteriser's
  // pixels, the rest as geometry. `count` is a multiple of three.
  Result DrawTriangleList(TriangleCall& call, const ScreenVertex* vertices, int count);
  // An upright white quad of an opaque texture in normal blending, one texel a pixel (the texels
  // from (sx, sy), `width` x `height`, onto the pixels from (x, y)), copied straight into the
  // span target of a begun call; kCopyByRenderer (nothing done) while the texels are not the
  // backend's or are being written.
  static constexpr Result kCopyByRenderer = 1;
  Result CopyRowsNow(TriangleCall& call, int sx, int sy, int width, int height, int x, int y);
  // The quads' triangles (QuadVertices), in m_QuadVertices.
  const ScreenVertex* QuadsAsVertices(const ScreenQuad* quads, int count);
  // The surface's backend texture (created and refreshed as needed); false when it cannot be had.
  bool BindTexture(CDeviceSurface* surface, void*& out);
  // Sends triangles to the backend as geometry.
  bool DrawTriangles(void* renderer, void* texture, const ScreenVertex* vertices, int count, bool software);
  // Spans wait in a batch until something else draws, reads or shows the target, or a texture
  // they read changes; a large batch is drawn in bands of rows on several threads at once.
  // FlushSpans draws what waits and returns once it is in the target; LaunchSpans starts drawing
  // the batch on the other threads and returns at once (WaitSpans ends it).
  struct SpanBatch;
  Result FlushSpans();
  Result LaunchSpans();
  void WaitSpans();
  // Checks the batch's target and marks its texels read; false (the batch dropped) when the
  // target went or the renderer failed (`result`).
  bool PrepareSpans(SpanBatch& batch, Result& result);
  // Draws the batch after the one in flight on the same threads, band by band; false when it cannot.
  bool ChainSpans(SpanBatch& batch);

  std::shared_ptr<DisplayShared> m_Shared;
  CBackBuffer* m_BackBuffer;
  DeviceCaps m_Caps;
  CDeviceSurface* m_Texture = nullptr;
  CDeviceSurface* m_Texture1 = nullptr;  // texture stage 1
  Blend m_Blend = Blend::Normal;
  bool m_Linear = true;
  bool m_CopyQuads = true;
  std::vector<ScreenVertex> m_QuadVertices;  // quads drawn as their triangles
  std::uint64_t m_CopyCount = 0;
  std::uint64_t m_SpanCount = 0;
  std::uint64_t m_TriangleSpanCount = 0;
  std::uint64_t m_FillSpanCount = 0;
  std::uint64_t m_DotProductSpanCount = 0;
  std::uint64_t m_JoinedDotProductQuadCount = 0;
  std::uint64_t m_DrawCount = 0;
  std::vector<float> m_Xy;
  std::vector<std::uint32_t> m_Colors;
  std::vector<float> m_Uv;
  std::vector<std::uint32_t> m_Padded;
  // ComposeDotProduct's pixels and the backend's streaming texture they are copied through (of the
  // renderer generation `m_ComposedGeneration`).
  std::vector<std::uint32_t> m_ComposedPixels;
  void* m_Composed = nullptr;
  int m_ComposedWidth = 0;
  int m_ComposedHeight = 0;
  unsigned m_ComposedGeneration = 0;
  std::unique_ptr<SpanBatch> m_Spans;    // the batch being made
  std::unique_ptr<SpanBatch> m_Drawing;  // the batch the other threads draw
  bool m_SpansInFlight = false;
  std::uint64_t m_DrawingEpoch = 0;  // the target's window events when it started
  // The span pixels drawn since the last present, and whether the frame before was large enough
  // to share with the helper threads (FrameThreads).
  std::int64_t m_FramePixels = 0;
  bool m_ShareFrame = true;
  int FrameThreads() const;

  bool m_Reuse = true;
  std::vector<FrameCall> m_Calls;  // this frame's calls, while they are recorded
  std::vector<ScreenVertex> m_Vertices;
  std::vector<DualScreenVertex> m_DualVertices;  // of the dot-product calls
  std::vector<ScreenQuad> m_Quads;               // of the quad calls
  std::size_t m_Pending = 0;             // the first call not drawn yet
  std::vector<FrameCall> m_LastCalls;  // the last frame's, when the back buffer holds it
  std::vector<ScreenVertex> m_LastVertices;
  std::vector<DualScreenVertex> m_LastDualVertices;
  std::vector<ScreenQuad> m_LastQuads;
  bool m_Recording = true;    // this frame's calls are being recorded
  std::size_t m_FrameVertices = 0;  // the vertices of this frame's calls, while frames may be reused
  bool m_FrameReused = false;  // this frame is the last one, which the back buffer holds
  bool m_LastValid = false;   // m_LastCalls is what the back buffer holds
  std::uint64_t m_LastStamp = 0;
  std::uint64_t m_ReusedFrames = 0;
};

// The adapter: display modes, the binding to a presentation target, full-screen modes, texture
// surfaces, back buffers and devices.
class CDisplay {
 public:
  // Opens the video subsystem (the default adapter).
  static Result Create(std::unique_ptr<CDisplay>& out);
  ~CDisplay();
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  // The adapter's modes in its own order.
  Result EnumDisplayModes(std::vector<DisplayMode>& out) const;
  // Binds the display to a target (null unbinds). Binding a window target that is in full screen
  // with fullscreen false returns it to a window. Texture surfaces survive a change of target.
  Result SetCooperativeLevel(CTarget* target, bool fullscreen);
  // Switches the bound window target to full screen in the given mode (a memory target only
  // takes note of it).
  Result SetDisplayMode(unsigned width, unsigned height, unsigned bitsPerPixel);
  // kOk while frames can be shown; kErrNoExclusiveMode while a full-screen window is minimised or
  // without focus; kErrWrongMode after the backend reset its device; kErrNotBound without target.
  Result TestCooperativeLevel() const;

  Result CreateSurface(int width, int height, int mipLevels, std::unique_ptr<CDeviceSurface>& out);
  // The back buffer for the bound target, of the target's size (a memory target is its own back
  // buffer and must have that size).
  Result CreateBackBuffer(int width, int height, std::unique_ptr<CBackBuffer>& out);
  Result CreateDevice(CBackBuffer& backBuffer, std::unique_ptr<CDevice>& out);

  CTarget* GetTarget() const { return m_Target; }

 private:
  CDisplay();
  std::shared_ptr<DisplayShared> m_Shared;
  CTarget* m_Target = nullptr;
  bool m_Fullscreen = false;
};

}  // namespace wz::video
