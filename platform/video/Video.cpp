// The display device over SDL's renderer (SDL_RenderGeometry): accelerated where the machine has
// it, software otherwise; a software renderer over a memory surface for offscreen targets.

#include "platform/video/Video.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "platform/video/SpanWorkers.h"
#include "platform/video/VideoSdl.h"
#include "platform/video/raster/DotProductRows.h"
#include "platform/video/raster/TriangleRows.h"
#include "platform/video/spans/Copy.h"
#include "platform/video/spans/ScaledSpans.h"

namespace wz::video {

// The kernels of spans/ and raster/ live in detail.
using namespace detail;

namespace {

struct ResultEntry {
  Result code;
  const wchar_t* name;
  const wchar_t* text;
};

const ResultEntry kResults[] = {
    {kOk, L"VIDEO_OK", L"no error"},
    {kErrGeneric, L"VIDEO_E_GENERIC", L"the video backend failed"},
    {kErrOutOfMemory, L"VIDEO_E_OUTOFMEMORY", L"out of memory"},
    {kErrInvalidParams, L"VIDEO_E_INVALIDPARAMS", L"invalid parameters"},
    {kErrUnsupported, L"VIDEO_E_UNSUPPORTED", L"not supported by the video backend"},
    {kErrNotFound, L"VIDEO_E_NOTFOUND", L"not found"},
    {kErrSurfaceLost, L"VIDEO_E_SURFACELOST", L"the surface's display was closed"},
    {kErrWrongMode, L"VIDEO_E_WRONGMODE", L"the video device was reset"},
    {kErrNoExclusiveMode, L"VIDEO_E_NOEXCLUSIVEMODE", L"the full-screen window is not in front"},
    {kErrNoDisplay, L"VIDEO_E_NODISPLAY", L"no video subsystem"},
    {kErrNotBound, L"VIDEO_E_NOTBOUND", L"the display has no presentation target"},
    {kErrNotLocked, L"VIDEO_E_NOTLOCKED", L"the surface is not locked"},
};

const ResultEntry* FindResult(Result r) {
  for (const auto& e : kResults)
    if (e.code == r) return &e;
  return nullptr;
}

// The backend's message of the latest failure on this thread, with its code.
thread_local Result t_LastFailure = kOk;
thread_local std::wstring t_LastDetail;

std::wstring Widen(const char* text) {
  std::wstring out;
  for (const char* p = text; p && *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

Result Fail(Result code, const char* detail) {
  t_LastFailure = code;
  t_LastDetail = Widen(detail);
  return code;
}

Result FailSdl(Result code) { return Fail(code, SDL_GetError()); }

// Storage bits of an SDL pixel format: bytes per pixel times 8, so an X8R8G8B8 mode counts 32
// bits and an X1R5G5B5 mode 16.
unsigned StorageBits(Uint32 format) { return SDL_BYTESPERPIXEL(format) * 8u; }

}  // namespace

std::wstring GetResultName(Result r) {
  if (const ResultEntry* e = FindResult(r)) return e->name;
  wchar_t buf[16];
  std::swprintf(buf, 16, L"%x", static_cast<unsigned>(r));
  return buf;
}

std::wstring GetResultText(Result r) {
  std::wstring text;
  if (const ResultEntry* e = FindResult(r)) {
    text = e->text;
  } else {
    wchar_t buf[40];
    std::swprintf(buf, 40, L"Unrecognized error: 0x%08x", static_cast<unsigned>(r));
    text = buf;
  }
  if (r != kOk && r == t_LastFailure && !t_LastDetail.empty()) text += L" (" + t_LastDetail + L")";
  return text;
}

// ---------------------------------------------------------------------------------------------
// Shared state of a display, its surfaces and devices.

struct DisplayShared {
  std::mutex lock;                      // guards the fields below
  SDL_Renderer* renderer = nullptr;     // the renderer on the bound target
  unsigned generation = 1;              // raised whenever the renderer goes
  bool closed = false;                  // the display was destroyed
  std::vector<SDL_Texture*> graveyard;  // textures released off the rendering thread
  std::atomic<bool> reset{false};       // the backend reset its device
  // SDL's software rasteriser turns a texture coordinate into texels as u x (width - 1); a copy of
  // the last column and row keeps u x width exact and clamps at 1.
  bool padTextures = false;
  // The bound target's pixels: a memory surface, or a window whose surface the software renderer
  // draws into.
  SDL_Surface* memory = nullptr;
  SDL_Window* window = nullptr;
  // The device drawing on the bound target, and the thread it draws on: surfaces tell it before
  // they change (see CDevice::OnSurfaceChange).
  CDevice* device = nullptr;
  std::atomic<std::thread::id> drawThread{};
  // Raised by every window event: what the window shows may have been lost or resized.
  std::atomic<std::uint64_t> targetEpoch{0};

  // Destroys the released textures; rendering thread only.
  void Bury() {
    std::vector<SDL_Texture*> dead;
    {
      std::lock_guard<std::mutex> g(lock);
      dead.swap(graveyard);
    }
    for (SDL_Texture* t : dead) SDL_DestroyTexture(t);
  }
};

// ---------------------------------------------------------------------------------------------
// Targets.

CTarget::Impl::~Impl() {
  if (surface) SDL_FreeSurface(surface);
}

CTarget::CTarget(std::unique_ptr<Impl> impl) : m_Impl(std::move(impl)) {}
CTarget::~CTarget() = default;

std::unique_ptr<CTarget> CTarget::CreateOffscreen(int width, int height, int bitsPerPixel) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  const Uint32 format = bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_ARGB8888;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, static_cast<int>(SDL_BITSPERPIXEL(format)), format);
  if (!surface) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->surface = surface;
  return std::make_unique<CTarget>(std::move(impl));
}

std::unique_ptr<CTarget> CreateWindowTarget(SDL_Window* window) {
  if (!window) return nullptr;
  auto impl = std::make_unique<CTarget::Impl>();
  impl->window = window;
  return std::make_unique<CTarget>(std::move(impl));
}

void CTarget::GetClientSize(int& width, int& height) const {
  width = height = 0;
  if (m_Impl->window) {
    SDL_GetWindowSizeInPixels(m_Impl->window, &width, &height);
  } else if (m_Impl->surface) {
    width = m_Impl->surface->w;
    height = m_Impl->surface->h;
  }
}

void CTarget::ClientToScreen(int& x, int& y) const {
  if (!m_Impl->window) return;
  int wx = 0;
  int wy = 0;
  SDL_GetWindowPosition(m_Impl->window, &wx, &wy);
  x += wx;
  y += wy;
}

bool CTarget::IsWindow() const { return m_Impl->window != nullptr; }

// ---------------------------------------------------------------------------------------------
// Texture surfaces.

struct CDeviceSurface::Backend {
  std::mutex lock;  // guards the levels' lock flags, the texture and the dirty flag
  SDL_Texture* texture = nullptr;
  unsigned generation = 0;
  bool dirty = true;  // the texture's texels are not the top level's
  bool uploaded = false;  // the texture holds a whole upload, if an earlier one
  std::thread::id writer;  // the thread holding the top level locked for writing
  std::condition_variable written;  // notified when the top level's write lock ends
  bool scanned = false;  // `translucent` is the top level's, unchanged since it was worked out
  bool hasBlend = false;
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;
  bool hasScale = false;
  SDL_ScaleMode scale = SDL_ScaleModeNearest;
  // Some texel of the uploaded top level has an alpha other than 0 and 255.
  bool translucent = false;
  // Batches of spans that will read or are reading the top level's texels (see FlushSpans).
  std::atomic<int> readers{0};
};

namespace {

std::atomic<std::uint64_t> g_SurfaceSerial{0};

// The device of the display, when the calling thread is the one it draws on.
CDevice* DrawingDevice(DisplayShared& shared) {
  if (shared.drawThread.load(std::memory_order_relaxed) != std::this_thread::get_id()) return nullptr;
  std::lock_guard<std::mutex> g(shared.lock);
  return shared.device;
}

}  // namespace

CDeviceSurface::CDeviceSurface(std::shared_ptr<DisplayShared> shared, int width, int height, int mipLevels)
    : m_Shared(std::move(shared)),
      m_Width(width),
      m_Height(height),
      m_Backend(std::make_unique<Backend>()),
      m_Serial(++g_SurfaceSerial) {
  m_Levels.resize(static_cast<std::size_t>(mipLevels) + 1);
  for (int i = 0; i <= mipLevels; ++i) {
    Level& l = m_Levels[static_cast<std::size_t>(i)];
    l.width = std::max(1, width >> i);
    l.height = std::max(1, height >> i);
    l.pixels.assign(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height), 0u);
  }
}

CDeviceSurface::~CDeviceSurface() {
  if (CDevice* device = DrawingDevice(*m_Shared)) device->OnSurfaceChange(this);
  if (!m_Backend->texture) return;
  std::lock_guard<std::mutex> g(m_Shared->lock);
  // A texture of a renderer that is gone went with it.
  if (!m_Shared->closed && m_Backend->generation == m_Shared->generation)
    m_Shared->graveyard.push_back(m_Backend->texture);
}

Result CDeviceSurface::Lock(int level, LockMode mode, LockedRect& out) {
  out = LockedRect();
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    if (m_Shared->closed) return Fail(kErrSurfaceLost, "");
  }
  if (level < 0) return Fail(kErrInvalidParams, "negative mip level");
  if (level >= static_cast<int>(m_Levels.size())) return kErrNotFound;
  if (level == 0 && mode == LockMode::WriteOnly) {
    if (CDevice* device = DrawingDevice(*m_Shared)) device->OnSurfaceChange(this);
  }
  std::unique_lock<std::mutex> g(m_Backend->lock);
  Level& l = m_Levels[static_cast<std::size_t>(level)];
  if (l.locked) return Fail(kErrGeneric, "surface level is already locked");
  if (level == 0 && mode == LockMode::WriteOnly) {
    ++m_Version;
    m_Backend->writer = std::this_thread::get_id();
  }
  l.locked = true;
  l.lockMode = mode;
  out.bits = l.pixels.data();
  out.pitch = l.width * 4;
  g.unlock();
  // Spans being drawn on other threads may still read the texels: the write waits for them. No
  // batch takes the surface while it is locked for writing.
  if (level == 0 && mode == LockMode::WriteOnly)
    while (m_Backend->readers.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  return kOk;
}

Result CDeviceSurface::Unlock(int level) {
  if (level < 0 || level >= static_cast<int>(m_Levels.size())) return Fail(kErrInvalidParams, "no such mip level");
  std::lock_guard<std::mutex> g(m_Backend->lock);
  Level& l = m_Levels[static_cast<std::size_t>(level)];
  if (!l.locked) return Fail(kErrNotLocked, "");
  l.locked = false;
  if (level == 0 && l.lockMode == LockMode::WriteOnly) {
    m_Backend->dirty = true;
    m_Backend->scanned = false;
    m_Backend->written.notify_all();
  }
  return kOk;
}

// ---------------------------------------------------------------------------------------------
// Back buffers.

struct CBackBuffer::Backend {
  std::shared_ptr<DisplayShared> shared;
  // Null where the device draws on the target itself: a memory target, or a window whose
  // renderer keeps the frame in the window between presents (SDL's software renderer).
  SDL_Texture* texture = nullptr;
  bool window = false;  // presenting shows the frame on a window
  unsigned generation = 0;
  ~Backend() {
    if (!texture) return;
    std::lock_guard<std::mutex> g(shared->lock);
    if (!shared->closed && generation == shared->generation) shared->graveyard.push_back(texture);
  }
};

CBackBuffer::CBackBuffer(int width, int height, int bits, std::unique_ptr<Backend> backend)
    : m_Width(width), m_Height(height), m_Bits(bits), m_Backend(std::move(backend)) {}
CBackBuffer::~CBackBuffer() = default;

// ---------------------------------------------------------------------------------------------
// Devices.

namespace {

SDL_Renderer* CurrentRenderer(DisplayShared& shared) {
  std::lock_guard<std::mutex> g(shared.lock);
  return shared.closed ? nullptr : shared.renderer;
}

// Makes the back buffer the renderer's target when it is not.
bool SelectBackBuffer(SDL_Renderer* renderer, CBackBuffer& bb) {
  SDL_Texture* tex = bb.GetBackend().texture;
  if (SDL_GetRenderTarget(renderer) == tex) return true;
  return SDL_SetRenderTarget(renderer, tex) == 0;
}

}  // namespace

Result CDevice::BeginScene() {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  m_Shared->Bury();
  const Result spans = FlushSpans();
  if (Failed(spans)) return spans;
  if (!SelectBackBuffer(r, *m_BackBuffer)) return FailSdl(kErrGeneric);
  return kOk;
}

Result CDevice::EndScene() { return Finish(); }

Result CDevice::Finish() {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  const Result waiting = Resolve(true);
  if (Failed(waiting)) return waiting;
  const Result spans = FlushSpans();
  if (Failed(spans)) return spans;
  if (SDL_RenderFlush(r) != 0) return FailSdl(kErrGeneric);
  return kOk;
}

Result CDevice::Clear(std::uint32_t argb) {
  if (m_Reuse) {
    FrameCall call;
    call.clear = true;
    call.argb = argb;
    if (RecordCall(call, nullptr)) return kOk;
  }
  return ClearNow(argb);
}

Result CDevice::ClearNow(std::uint32_t argb) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  const Result spans = FlushSpans();
  if (Failed(spans)) return spans;
  if (!SelectBackBuffer(r, *m_BackBuffer)) return FailSdl(kErrGeneric);
  SDL_SetRenderDrawColor(r, static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                         static_cast<Uint8>(argb), static_cast<Uint8>(argb >> 24));
  if (SDL_RenderClear(r) != 0) return FailSdl(kErrGeneric);
  return kOk;
}

namespace {

// Whether some texel has an alpha other than 0 and 255.
bool AnyTranslucent(const std::vector<std::uint32_t>& pixels) {
  return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    return a != 0 && a != 255;
  });
}

}  // namespace

bool CDevice::BindTexture(CDeviceSurface* surface, void*& result) {
  result = nullptr;
  CDeviceSurface::Backend& be = surface->GetBackend();
  SDL_Renderer* renderer = nullptr;
  unsigned generation = 0;
  bool padTextures = false;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    if (m_Shared->closed || !m_Shared->renderer) return false;
    renderer = m_Shared->renderer;
    generation = m_Shared->generation;
    padTextures = m_Shared->padTextures;
  }
  std::unique_lock<std::mutex> g(be.lock);
  if (be.texture && be.generation != generation) be.texture = nullptr;  // went with its renderer
  const int pad = padTextures ? 1 : 0;
  if (!be.texture) {
    be.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                   surface->GetWidth() + pad, surface->GetHeight() + pad);
    if (!be.texture) return false;
    be.generation = generation;
    be.dirty = true;
    be.uploaded = false;
    be.hasBlend = false;
    be.hasScale = false;
  }
  const auto& top = surface->m_Levels[0];
  // A texture never uploaded has no earlier picture to show while another thread writes the
  // texels: the write is waited for.
  if (!be.uploaded && be.writer != std::this_thread::get_id())
    be.written.wait(g, [&] { return !(top.locked && top.lockMode == LockMode::WriteOnly); });
  if (be.dirty && !(top.locked && top.lockMode == LockMode::WriteOnly)) {
    if (!be.scanned) {
      be.translucent = AnyTranslucent(top.pixels);
      be.scanned = true;
    }
    if (pad) {
      const int w = top.width;
      const int h = top.height;
      m_Padded.resize(static_cast<std::size_t>(w + 1) * static_cast<std::size_t>(h + 1));
      for (int y = 0; y <= h; ++y) {
        const std::uint32_t* src = top.pixels.data() + static_cast<std::size_t>(y < h ? y : h - 1) * w;
        std::uint32_t* dst = m_Padded.data() + static_cast<std::size_t>(y) * (w + 1);
        std::memcpy(dst, src, static_cast<std::size_t>(w) * 4);
        dst[w] = src[w - 1];
      }
      const bool updated = SDL_UpdateTexture(be.texture, nullptr, m_Padded.data(), (w + 1) * 4) == 0;
      // The padded copy is let go once uploaded: kept, it would hold the largest texture's size
      // for the program's life.
      std::vector<std::uint32_t>().swap(m_Padded);
      if (!updated) return false;
    } else if (SDL_UpdateTexture(be.texture, nullptr, top.pixels.data(), top.width * 4) != 0) {
      return false;
    }
    be.dirty = false;
    be.uploaded = true;
  }
  const SDL_BlendMode blend = m_Blend == Blend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
  if (!be.hasBlend || be.blend != blend) {
    SDL_SetTextureBlendMode(be.texture, blend);
    be.blend = blend;
    be.hasBlend = true;
  }
  const SDL_ScaleMode scale = m_Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
  if (!be.hasScale || be.scale != scale) {
    SDL_SetTextureScaleMode(be.texture, scale);
    be.scale = scale;
    be.hasScale = true;
  }
  result = be.texture;
  return true;
}

namespace {

// 0xAARRGGBB as SDL_Color bytes r, g, b, a.
std::uint32_t ToSdlColor(std::uint32_t argb) {
  SDL_Color c;
  c.r = static_cast<Uint8>(argb >> 16);
  c.g = static_cast<Uint8>(argb >> 8);
  c.b = static_cast<Uint8>(argb);
  c.a = static_cast<Uint8>(argb >> 24);
  std::uint32_t out;
  std::memcpy(&out, &c, sizeof out);
  return out;
}

// Whether v, within (-2^24, 2^24), is a whole number.
inline bool WholeBelow24(float v) { return v == static_cast<float>(static_cast<std::int32_t>(v)); }

// How many corners of triangle a lie on corners of triangle b.
int SharedCorners(const ScreenVertex* a, const ScreenVertex* b) {
  int shared = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a[i].x == b[j].x && a[i].y == b[j].y) {
        ++shared;
        break;
      }
  return shared;
}

// True when the six vertices at `v` are one upright, axis-aligned quad of one colour in the
// renderer's layout: (top-left, top-right, bottom-left), (bottom-left, top-right, bottom-right),
// with its texture coordinates aligned the same way.
bool IsUprightQuad(const ScreenVertex* v) {
  const std::uint32_t c = v[0].diffuse;
  for (int k = 1; k < 6; ++k)
    if (v[k].diffuse != c) return false;
  auto same = [](const ScreenVertex& a, const ScreenVertex& b) {
    return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v;
  };
  if (!same(v[3], v[2]) || !same(v[4], v[1])) return false;
  const ScreenVertex& tl = v[0];
  const ScreenVertex& tr = v[1];
  const ScreenVertex& bl = v[2];
  const ScreenVertex& br = v[5];
  if (tl.y != tr.y || tl.x != bl.x || br.x != tr.x || br.y != bl.y) return false;
  if (tl.u != bl.u || tr.u != br.u || tl.v != tr.v || bl.v != br.v) return false;
  return true;
}

// The six vertices at `v`, an upright quad (IsUprightQuad), as its corners.
ScreenQuad UprightQuad(const ScreenVertex* v) {
  return ScreenQuad{v[0].x, v[0].y, v[5].x, v[5].y, v[0].u, v[0].v, v[5].u, v[5].v, v[0].diffuse};
}

// The source and destination rectangles of the copy that draws an upright quad exactly as the
// rasteriser draws its triangles, or false when it must go as triangles. `texWidth` and
// `texHeight` are the texture's size without the padding; `whiteDiffers` is set where a white
// quad's copy would be blended by a blitter of its own.
// Inlined: a particle system's quads each ask it, and the copy is seldom the answer.
__attribute__((always_inline)) inline bool AsCopy(const ScreenQuad& q, int texWidth, int texHeight, bool whiteDiffers,
                                                  SDL_Rect& src, SDL_FRect& dst) {
  if (q.diffuse == 0xFFFFFFFFu && whiteDiffers) return false;
  // Whole pixels, upright (not mirrored), inside the range SDL's rectangles hold.
  const float x0 = q.x0 + kCentreShift;
  const float y0 = q.y0 + kCentreShift;
  const float x1 = q.x1 + kCentreShift;
  const float y1 = q.y1 + kCentreShift;
  constexpr float kLimit = 1 << 24;
  if (!(x0 > -kLimit && y0 > -kLimit && x1 < kLimit && y1 < kLimit && x0 < x1 && y0 < y1)) return false;
  if (!WholeBelow24(x0) || !WholeBelow24(y0) || !WholeBelow24(x1) || !WholeBelow24(y1)) return false;
  // A texel range of the quad's own size: SDL's copies sample exactly, its rasteriser too.
  if (!(q.u0 >= 0.0f && q.v0 >= 0.0f && q.u1 <= 1.0f && q.v1 <= 1.0f)) return false;
  const float w = static_cast<float>(texWidth);
  const float h = static_cast<float>(texHeight);
  const float l = std::round(q.u0 * w);
  const float t = std::round(q.v0 * h);
  const float r = std::round(q.u1 * w);
  const float b = std::round(q.v1 * h);
  constexpr float kTexelTolerance = 1.0f / 256.0f;
  if (std::fabs(q.u0 * w - l) > kTexelTolerance || std::fabs(q.v0 * h - t) > kTexelTolerance ||
      std::fabs(q.u1 * w - r) > kTexelTolerance || std::fabs(q.v1 * h - b) > kTexelTolerance)
    return false;
  if (r - l != x1 - x0 || b - t != y1 - y0) return false;
  src = SDL_Rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
  dst = SDL_FRect{x0, y0, x1 - x0, y1 - y0};
  return true;
}

void PlaceTexels(const ScreenVertex* tri, float size, float ScreenVertex::*coord, float out[3]) {
  const float coords[3] = {tri[0].*coord, tri[1].*coord, tri[2].*coord};
  PlaceTexelCoords(coords, size, out);
}

// The span of an upright quad at any scale, not mirrored, or false when it is anything else.
__attribute__((always_inline)) inline bool AsSpan(const ScreenQuad& q, int texWidth, int texHeight,
                                                  RasterTexelMemo (&memo)[2], QuadSpan& out) {
  // The rasteriser's corners: the shifted position truncated to whole pixels. Far off the target
  // its edge functions would overflow: those quads stay triangles.
  const float fx0 = q.x0 + kCentreShift;
  const float fy0 = q.y0 + kCentreShift;
  const float fx1 = q.x1 + kCentreShift;
  const float fy1 = q.y1 + kCentreShift;
  constexpr float kLimit = 4096.0f;
  if (!(fx0 > -kLimit && fy0 > -kLimit && fx1 < kLimit && fy1 < kLimit)) return false;
  if (!(fx0 <= fx1 && fy0 <= fy1)) return false;
  out.x0 = static_cast<int>(fx0);
  out.y0 = static_cast<int>(fy0);
  out.x1 = static_cast<int>(fx1);
  out.y1 = static_cast<int>(fy1);
  out.colour = q.diffuse;
  // No width or no height on whole pixels (a space's glyph): the rasteriser draws nothing.
  if (out.x0 == out.x1 || out.y0 == out.y1) {
    out.l = out.t = 0;
    out.r = out.b = 1;
    return true;
  }
  // Both triangles, (top-left, top-right, bottom-left) and (bottom-left, top-right,
  // bottom-right), have the left and right u and the top and bottom v among their corners: the
  // rasteriser takes the same texels for them in both, one affine map over the rectangle.
  memo[0].Get(q.u0, q.u1, texWidth, out.l, out.r);
  memo[1].Get(q.v0, q.v1, texHeight, out.t, out.b);
  if (!(0 <= out.l && out.l < out.r && out.r <= texWidth && 0 <= out.t && out.t < out.b && out.b <= texHeight))
    return false;
  // The texel walks work in 32 bits: a texel range times twice the pixels stays within them.
  const std::int64_t pixels = std::max(out.x1 - out.x0, out.y1 - out.y0);
  return 2 * pixels * std::max(out.r - out.l, out.b - out.t) <= INT32_MAX;
}

// Whether the six vertices at `v` are one upright quad of one diffuse and specular colour in the
// renderer's layout, both texture coordinate sets aligned with it (IsUprightQuad of each set).
bool IsUprightDotProductQuad(const DualScreenVertex* v) {
  ScreenVertex first[6], second[6];
  for (int k = 0; k < 6; ++k) {
    if (v[k].specular != v[0].specular) return false;
    first[k] = ScreenVertex{v[k].x, v[k].y, v[k].z, v[k].rhw, v[k].diffuse, 0u, v[k].u0, v[k].v0};
    second[k] = ScreenVertex{v[k].x, v[k].y, v[k].z, v[k].rhw, v[k].diffuse, 0u, v[k].u1, v[k].v1};
  }
  return IsUprightQuad(first) && IsUprightQuad(second);
}

// The quad at `v` (IsUprightDotProductQuad) as AsSpan takes each texture's coordinates; false when
// either is not a span.
bool AsDotProductQuad(const DualScreenVertex* v, int w0, int h0, int w1, int h1, DotProductQuad& out) {
  const ScreenQuad first{v[0].x, v[0].y, v[5].x, v[5].y, v[0].u0, v[0].v0, v[5].u0, v[5].v0, v[0].diffuse};
  const ScreenQuad second{v[0].x, v[0].y, v[5].x, v[5].y, v[0].u1, v[0].v1, v[5].u1, v[5].v1, v[0].diffuse};
  RasterTexelMemo memo[2], again[2];
  QuadSpan picture;
  if (!AsSpan(first, w0, h0, memo, out.q) || !AsSpan(second, w1, h1, again, picture)) return false;
  out.l1 = picture.l;
  out.t1 = picture.t;
  out.r1 = picture.r;
  out.b1 = picture.b;
  out.specular = v[0].specular;
  return true;
}

// The quad of the last six vertices AsDotProductQuad took whole. The lights on one picture hand
// the same corners again and again with their own colours only, so the quad is placed once.
struct DotProductQuadMemo {
  DualScreenVertex corners[6];
  int sizes[4];
  DotProductQuad quad;
  bool valid = false;
};

// Whether two vertices are the same but for their colours, bit for bit.
inline bool SamePlaceBits(const DualScreenVertex& a, const DualScreenVertex& b) {
  return std::memcmp(&a.x, &b.x, 4 * sizeof(float)) == 0 && std::memcmp(&a.u0, &b.u0, 4 * sizeof(float)) == 0;
}

// AsDotProductQuad of an upright quad (IsUprightDotProductQuad); false for anything else.
bool LastDotProductQuad(const DualScreenVertex* v, int w0, int h0, int w1, int h1, DotProductQuad& out) {
  thread_local DotProductQuadMemo memo;
  const int sizes[4] = {w0, h0, w1, h1};
  bool same = memo.valid && std::memcmp(sizes, memo.sizes, sizeof sizes) == 0;
  for (int k = 0; k < 6 && same; ++k)
    same = SamePlaceBits(v[k], memo.corners[k]) && v[k].diffuse == v[0].diffuse && v[k].specular == v[0].specular;
  if (same) {
    out = memo.quad;
    out.q.colour = v[0].diffuse;
    out.specular = v[0].specular;
    return true;
  }
  memo.valid = false;
  if (!IsUprightDotProductQuad(v) || !AsDotProductQuad(v, w0, h0, w1, h1, out)) return false;
  std::memcpy(memo.corners, v, sizeof memo.corners);
  std::memcpy(memo.sizes, sizes, sizeof sizes);
  memo.quad = out;
  memo.valid = true;
  return true;
}

// The corners of the triangle at `v` and their colour; false for corners of different colours or
// too far out for the rasteriser's arithmetic.
bool TriangleCornersOf(const ScreenVertex* v, TriangleSpan& out) {
  const std::uint32_t c = v[0].diffuse;
  if (v[1].diffuse != c || v[2].diffuse != c) return false;
  const float x[3] = {v[0].x, v[1].x, v[2].x};
  const float y[3] = {v[0].y, v[1].y, v[2].y};
  if (!TriangleCorners(x, y, out)) return false;
  out.colour = c;
  return true;
}

// An untextured triangle of one colour as the rasteriser fills it: the same corners and edges as
// a textured one, no texels.
bool AsFillTriangle(const ScreenVertex* v, TriangleSpan& out) {
  if (!TriangleCornersOf(v, out)) return false;
  out.sx[0] = out.sx[1] = out.sx[2] = out.sy[0] = out.sy[1] = out.sy[2] = 0;
  return true;
}

// The triangle at `v` as the rasteriser takes it, or false when it is one drawn otherwise (corners
// of different colours, or so large that the rasteriser's arithmetic would overflow).
bool AsTriangleSpan(const ScreenVertex* v, int texWidth, int texHeight, TriangleSpan& out) {
  if (!TriangleCornersOf(v, out)) return false;
  const float u[3] = {v[0].u, v[1].u, v[2].u};
  const float tv[3] = {v[0].v, v[1].v, v[2].v};
  return TriangleTexels(u, tv, texWidth, texHeight, out.area, out.sx, out.sy);
}

// The same for a triangle of DrawDotProductTriangles on a normal map of w0 x h0 and a picture of
// w1 x h1 texels (its corners' colours are the same, as the device checked).
bool AsDotProductSpan(const DualScreenVertex* v, int w0, int h0, int w1, int h1, DotProductSpan& out) {
  const float x[3] = {v[0].x, v[1].x, v[2].x};
  const float y[3] = {v[0].y, v[1].y, v[2].y};
  if (!TriangleCorners(x, y, out.t)) return false;
  out.t.colour = v[0].diffuse;
  out.specular = v[0].specular;
  const float u0[3] = {v[0].u0, v[1].u0, v[2].u0};
  const float v0[3] = {v[0].v0, v[1].v0, v[2].v0};
  const float u1[3] = {v[0].u1, v[1].u1, v[2].u1};
  const float v1[3] = {v[0].v1, v[1].v1, v[2].v1};
  return TriangleTexels(u0, v0, w0, h0, out.t.area, out.t.sx, out.t.sy) &&
         TriangleTexels(u1, v1, w1, h1, out.t.area, out.sx1, out.sy1);
}

// The DotProductSpans of a triangle, each handed to `take`: the triangle itself, or, where its
// corners lie too far off the target or it is too large for that arithmetic, the four triangles
// between its corners and the middles of its sides, taken the same way. Parts wholly outside the
// clip rectangle [clip0, clip2) x [clip1, clip3) are left out, as is what is still too large after
// kMaxDepth halvings.
template <class Take>
void DotProductSpans(const DualScreenVertex* v, int w0, int h0, int w1, int h1, const int (&clip)[4], int depth,
                     Take&& take) {
  constexpr int kMaxDepth = 16;
  const float minX = std::min(v[0].x, std::min(v[1].x, v[2].x)), maxX = std::max(v[0].x, std::max(v[1].x, v[2].x));
  const float minY = std::min(v[0].y, std::min(v[1].y, v[2].y)), maxY = std::max(v[0].y, std::max(v[1].y, v[2].y));
  if (!(maxX + kCentreShift >= static_cast<float>(clip[0]) && minX + kCentreShift < static_cast<float>(clip[2]) + 1 &&
        maxY + kCentreShift >= static_cast<float>(clip[1]) && minY + kCentreShift < static_cast<float>(clip[3]) + 1))
    return;
  DotProductSpan span;
  if (AsDotProductSpan(v, w0, h0, w1, h1, span)) {
    take(span);
    return;
  }
  if (depth >= kMaxDepth) return;
  const auto middle = [](const DualScreenVertex& a, const DualScreenVertex& b) {
    DualScreenVertex m = a;
    m.x = (a.x + b.x) / 2.0f;
    m.y = (a.y + b.y) / 2.0f;
    m.u0 = (a.u0 + b.u0) / 2.0f;
    m.v0 = (a.v0 + b.v0) / 2.0f;
    m.u1 = (a.u1 + b.u1) / 2.0f;
    m.v1 = (a.v1 + b.v1) / 2.0f;
    return m;
  };
  const DualScreenVertex ab = middle(v[0], v[1]), bc = middle(v[1], v[2]), ca = middle(v[2], v[0]);
  const DualScreenVertex parts[4][3] = {{v[0], ab, ca}, {ab, v[1], bc}, {ca, bc, v[2]}, {ab, bc, ca}};
  for (const auto& part : parts) DotProductSpans(part, w0, h0, w1, h1, clip, depth + 1, take);
}

// The surface a test has spans drawn into instead of the target's (detail::SetSpanSurface).
std::atomic<SDL_Surface*> g_SpanSurface{nullptr};

bool SpanTargetOf(SDL_Renderer* renderer, DisplayShared& shared, int width, int height, SpanTarget& out) {
  SDL_Surface* memory = nullptr;
  SDL_Window* window = nullptr;
  {
    std::lock_guard<std::mutex> g(shared.lock);
    memory = shared.memory;
    window = shared.window;
  }
  // A target texture of the renderer is none of these.
  if (SDL_GetRenderTarget(renderer)) return false;
  SDL_Surface* surface = memory ? memory : (window ? SDL_GetWindowSurface(window) : nullptr);
  if (SDL_Surface* instead = g_SpanSurface.load(std::memory_order_relaxed)) surface = instead;
  if (!surface || SDL_MUSTLOCK(surface) || surface->w != width || surface->h != height || surface->pitch % 4 != 0)
    return false;
  const Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return false;
  out.surface = surface;
  out.alpha = format == SDL_PIXELFORMAT_ARGB8888;
  return true;
}

}  // namespace

// ---- spans drawn in batches --------------------------------------------------------------------

namespace {

std::atomic<int> g_SpanThreads{0};

// Asks for the cache line at `address` to be written soon: taken from another processor's cache
// at once, not when the store comes. PREFETCHW is a no-operation where it is not supported; a
// prefetch never faults, whatever the address.
inline void PrefetchForWrite(std::uintptr_t address) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetchw (%0)" : : "r"(address));
#else
  __builtin_prefetch(reinterpret_cast<const void*>(address), 1);
#endif
}

// The threads a batch is drawn on: as SetSpanThreads asks, or one a processor.
int SpanThreads() {
  const int setting = g_SpanThreads.load(std::memory_order_relaxed);
  return setting > 0 ? setting : detail::SpanThreadsAvailable();
}
// A batch covering this many pixels or more is drawn on several threads; a smaller one is not
// worth waking them.
constexpr std::int64_t kParallelPixels = std::int64_t{1} << 16;
// The rows of one band: the threads take bands in turn, so that a busy part of the target does
// not fall to one of them alone.
constexpr int kBandRows = 32;
// A batch is drawn once it holds this many spans, which bounds its memory.
constexpr std::size_t kMaxBatchSpans = std::size_t{1} << 16;
// A batch covering this many pixels starts being drawn on the other threads at once, while the
// drawing thread goes on with the next batch.
constexpr std::int64_t kLaunchPixels = std::int64_t{1} << 20;
// While the batch before is still being drawn, the next one grows on instead of waiting for it,
// up to this many pixels.
constexpr std::int64_t kMaxLaunchPixels = std::int64_t{1} << 22;
// A frame whose spans cover fewer pixels than this is drawn on the drawing thread alone. Sharing
// costs more processor time than it takes off the drawing thread: 1,000 balls' frame (10.5 million
// pixels in 48,000 spans) took 1.4 times the processor time for 8 % less wall time, the lit level
// frame (1.4 million) 1.3 to 1.6 times for 10 to 20 % less. So only a frame whose spans alone
// would take about the game's 20 ms tick on one thread (some 16 million pixels) is shared, where
// the wall time is what holds the frame rate. Frames follow each other alike, so the frame before
// decides.
constexpr std::int64_t kShareFramePixels = std::int64_t{1} << 24;

}  // namespace

// The spans drawn since the target was last touched otherwise, in order, with what they read.
// Every span of a batch draws into one target inside one clip rectangle; they are drawn band by
// band, each band's spans in their order, so a band's pixels come out as when drawn one by one.
struct CDevice::SpanBatch {
  struct Texture {
    CDeviceSurface* surface;
    const std::uint32_t* texels;
    const std::uint32_t* end;
    int width;
    int height;
    std::uint64_t serial;
    std::uint64_t version;  // its write version when the batch took it (no write comes while it reads)
  };
  struct Job {
    QuadSpan quad;           // the span of an upright quad, unless `triangle` is set
    std::int32_t triangle;   // index in `triangles` (or `dotProducts`) of a triangle, or -1
    int top;                 // the rows it may touch: [top, bottom), inside the clip rectangle
    int bottom;
    std::uint16_t texture;   // index in `textures` (a dot product's normal map), or kFill for an
                             // untextured triangle
    bool additive;
    std::uint8_t dot;        // 0, kDotTriangle or kDotQuad: `triangle` indexes `dotProducts` or `dotQuads`
  };
  // The texture index of a fill; `textures` never holds this many.
  static constexpr std::uint16_t kFill = 0xFFFF;
  static constexpr std::uint8_t kDotTriangle = 1;
  static constexpr std::uint8_t kDotQuad = 2;

  static constexpr std::size_t kJobsAhead = 8;
  std::vector<Job> jobs;
  std::vector<TriangleSpan> triangles;
  std::vector<DotProductSpan> dotProducts;
  std::vector<DotProductQuad> dotQuads;
  std::vector<DotProductLight> dotLights;  // of the quads drawn with several lights
  std::vector<Texture> textures;  // each surface once
  std::unordered_map<const CDeviceSurface*, std::uint16_t> textureIndex;
  std::uint16_t lastTexture = 0;  // the one TextureOf gave last
  SDL_Surface* surface = nullptr;
  unsigned generation = 0;  // the renderer's, when the batch began
  bool alpha = false;
  int clip[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
  std::int64_t area = 0;       // pixels covered, about
  // Per band, the indices of the jobs that touch it (while a batch is drawn on several threads).
  std::vector<std::vector<std::uint32_t>> bands;

  bool Empty() const { return jobs.empty(); }
  bool Full() const { return jobs.size() >= kMaxBatchSpans; }
  bool Reads(const CDeviceSurface* s) const { return textureIndex.count(s) != 0; }
  // Whether a span into this target and clip rectangle can join the batch.
  bool Takes(SDL_Surface* s, unsigned gen, const int (&rect)[4]) const {
    return jobs.empty() ||
           (s == surface && gen == generation && std::memcmp(rect, clip, sizeof clip) == 0 &&
            !Full() && textures.size() < 0xFFFF);
  }
  void Begin(const SpanTarget& target, unsigned gen, const int (&rect)[4]) {
    if (!jobs.empty()) return;
    surface = target.surface;
    alpha = target.alpha;
    generation = gen;
    std::memcpy(clip, rect, sizeof clip);
  }
  std::uint16_t TextureOf(CDeviceSurface* s, const std::vector<std::uint32_t>& store, int width, int height) {
    if (!textures.empty() && textures[lastTexture].surface == s) return lastTexture;
    const auto found = textureIndex.try_emplace(s, static_cast<std::uint16_t>(textures.size()));
    if (found.second)
      textures.push_back(
          Texture{s, store.data(), store.data() + store.size(), width, height, s->GetSerial(), s->GetVersion()});
    lastTexture = found.first->second;
    return lastTexture;
  }
  // A new job at the end, filled in place: a Job built aside and copied is stored in pieces and
  // read back whole, which stalls the store forwarding on every span.
  Job& NewJob(std::int32_t triangle, int top, int bottom, std::uint16_t texture, bool additive) {
    // The jobs' memory was last read by the threads that drew the batch before: the lines a few
    // jobs on are asked for now, for writing, so that taking them back overlaps the work.
    PrefetchForWrite(reinterpret_cast<std::uintptr_t>(jobs.data()) + (jobs.size() + kJobsAhead) * sizeof(Job));
    Job& job = jobs.emplace_back();
    job.triangle = triangle;
    job.top = top;
    job.bottom = bottom;
    job.texture = texture;
    job.additive = additive;
    job.dot = 0;
    return job;
  }
  void AddQuad(const QuadSpan& q, std::uint16_t texture, bool additive) {
    const int x0 = std::max(q.x0, clip[0]), y0 = std::max(q.y0, clip[1]);
    const int x1 = std::min(q.x1, clip[2]), y1 = std::min(q.y1, clip[3]);
    if (x0 >= x1 || y0 >= y1) return;  // nothing of it shows
    NewJob(-1, y0, y1, texture, additive).quad = q;
    area += static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
  }
  // A triangle of `texture`, or a fill of its colour (texture kFill).
  void AddTriangle(const TriangleSpan& t, std::uint16_t texture, bool additive) {
    // The rows and columns DrawTriangleRows takes.
    std::int64_t x0, y0, x1, y1;
    if (t.area == 0 || !ClippedBounds(t, clip[0], clip[1], clip[2], clip[3], x0, y0, x1, y1)) return;
    NewJob(static_cast<std::int32_t>(triangles.size()), static_cast<int>(y0), static_cast<int>(y1), texture, additive);
    triangles.push_back(t);
    area += (x1 - x0) * (y1 - y0) / 2;
  }
  // A dot-product triangle: `texture` is its normal map's, its picture's is in the span.
  void AddDotProduct(const DotProductSpan& d, std::uint16_t texture, bool additive) {
    std::int64_t x0, y0, x1, y1;
    if (d.t.area == 0 || !ClippedBounds(d.t, clip[0], clip[1], clip[2], clip[3], x0, y0, x1, y1)) return;
    NewJob(static_cast<std::int32_t>(dotProducts.size()), static_cast<int>(y0), static_cast<int>(y1), texture,
           additive)
        .dot = kDotTriangle;
    dotProducts.push_back(d);
    area += (x1 - x0) * (y1 - y0) / 2;
  }
  // A dot-product quad: `texture` is its normal map's, its picture's is in the quad. An additive
  // one on the pixels and texels of the job before (another light on the same picture) joins it,
  // and it returns true.
  bool AddDotProductQuad(const DotProductQuad& d, std::uint16_t texture, bool additive) {
    const int x0 = std::max(d.q.x0, clip[0]), y0 = std::max(d.q.y0, clip[1]);
    const int x1 = std::min(d.q.x1, clip[2]), y1 = std::min(d.q.y1, clip[3]);
    if (x0 >= x1 || y0 >= y1) return false;
    // A light joined to the quad before covers no more pixels.
    if (additive && !jobs.empty() && jobs.back().dot == kDotQuad && jobs.back().additive &&
        jobs.back().texture == texture && dotQuads.back().lights < kMaxJoinedLights && SamePlace(dotQuads.back(), d)) {
      DotProductQuad& joined = dotQuads.back();
      if (joined.lights == 1) {
        joined.firstLight = static_cast<std::uint32_t>(dotLights.size());
        dotLights.push_back(DotProductLight{joined.q.colour, joined.specular});
      }
      dotLights.push_back(DotProductLight{d.q.colour, d.specular});
      ++joined.lights;
      return true;
    }
    NewJob(static_cast<std::int32_t>(dotQuads.size()), y0, y1, texture, additive).dot = kDotQuad;
    dotQuads.push_back(d);
    dotQuads.back().lights = 1;
    area += static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
    return false;
  }
  // Whether two dot-product quads take the same pixels and texels (of one normal map).
  static bool SamePlace(const DotProductQuad& a, const DotProductQuad& b) {
    return a.q.x0 == b.q.x0 && a.q.y0 == b.q.y0 && a.q.x1 == b.q.x1 && a.q.y1 == b.q.y1 && a.q.l == b.q.l &&
           a.q.t == b.q.t && a.q.r == b.q.r && a.q.b == b.q.b && a.l1 == b.l1 && a.t1 == b.t1 && a.r1 == b.r1 &&
           a.b1 == b.b1 && a.texture1 == b.texture1;
  }
  // Draws a job's rows [y0, y1) (inside the job's own).
  void Draw(const Job& job, int y0, int y1) const {
    thread_local std::vector<std::uint32_t> scratch;
    auto* const pixels = static_cast<std::uint32_t*>(surface->pixels);
    const int pitch = surface->pitch / 4;
    if (job.texture == kFill) {
      DrawFillTriangle(triangles[static_cast<std::size_t>(job.triangle)], job.additive, pixels, pitch, clip[0], y0,
                       clip[2], y1);
      return;
    }
    const Texture& t = textures[job.texture];
    if (job.dot == kDotQuad) {
      const DotProductQuad& d = dotQuads[static_cast<std::size_t>(job.triangle)];
      const Texture& picture = textures[d.texture1];
      const DotProductLight* lights = d.lights > 1 ? dotLights.data() + d.firstLight : nullptr;
      DrawDotProductQuad(d, lights, t.texels, t.width, t.end, picture.texels, picture.width, picture.end, job.additive,
                         pixels, pitch, pixels + static_cast<std::ptrdiff_t>(pitch) * y1, alpha, clip[0], y0, clip[2],
                         y1, scratch);
    } else if (job.dot == kDotTriangle) {
      const DotProductSpan& d = dotProducts[static_cast<std::size_t>(job.triangle)];
      const Texture& picture = textures[d.texture1];
      DrawDotProductSpan(d, t.texels, t.width, t.height, picture.texels, picture.width, picture.height, job.additive,
                         pixels, pitch, pixels + static_cast<std::ptrdiff_t>(pitch) * y1, alpha, clip[0], y0, clip[2],
                         y1, scratch);
    } else if (job.triangle >= 0) {
      // A row's last pixels may be read and written back whole a few past its end, into the next
      // row: never into a row past y1, which another thread may be drawing.
      DrawTriangleSpan(triangles[static_cast<std::size_t>(job.triangle)], t.texels, t.width, t.height, job.additive,
                       pixels, pitch, pixels + static_cast<std::ptrdiff_t>(pitch) * y1, alpha, clip[0], y0, clip[2],
                       y1, scratch);
    } else {
      DrawSpan(job.quad, t.texels, t.width, t.end, t.serial, t.version, job.additive, pixels, pitch,
               pixels + static_cast<std::ptrdiff_t>(pitch) * y1, alpha, clip[0], y0, clip[2], y1, scratch);
    }
  }
  // Every job on this thread, then the texels let go.
  void DrawHere() {
    for (const Job& job : jobs) Draw(job, job.top, job.bottom);
    Release(this);
  }
  // Sorts the jobs into the bands they touch.
  int Bin() {
    const int count = (clip[3] - clip[1] + kBandRows - 1) / kBandRows;
    if (bands.size() < static_cast<std::size_t>(count)) bands.resize(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) bands[static_cast<std::size_t>(b)].clear();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const int first = (jobs[i].top - clip[1]) / kBandRows;
      const int last = (jobs[i].bottom - 1 - clip[1]) / kBandRows;
      for (int b = first; b <= last; ++b) bands[static_cast<std::size_t>(b)].push_back(static_cast<std::uint32_t>(i));
    }
    return count;
  }
  static void DrawBand(void* context, int band) {
    const SpanBatch& batch = *static_cast<const SpanBatch*>(context);
    const int y0 = batch.clip[1] + band * kBandRows;
    const int y1 = std::min(y0 + kBandRows, batch.clip[3]);
    for (const std::uint32_t i : batch.bands[static_cast<std::size_t>(band)]) {
      const Job& job = batch.jobs[i];
      batch.Draw(job, std::max(y0, job.top), std::min(y1, job.bottom));
    }
  }
  // Marks the texels read until Release; false (nothing marked) while another thread writes one
  // of them.
  bool Acquire() {
    for (std::size_t i = 0; i < textures.size(); ++i) {
      CDeviceSurface::Backend& be = textures[i].surface->GetBackend();
      std::lock_guard<std::mutex> g(be.lock);
      if (WrittenLocked(*textures[i].surface)) {
        for (std::size_t k = 0; k < i; ++k)
          textures[k].surface->GetBackend().readers.fetch_sub(1, std::memory_order_release);
        return false;
      }
      be.readers.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
  }
  static void Release(void* context) {
    for (const Texture& t : static_cast<SpanBatch*>(context)->textures)
      t.surface->GetBackend().readers.fetch_sub(1, std::memory_order_release);
  }
  static bool WrittenLocked(const CDeviceSurface& surface);
  void Clear() {
    jobs.clear();
    triangles.clear();
    dotProducts.clear();
    dotQuads.clear();
    dotLights.clear();
    textures.clear();
    textureIndex.clear();
    area = 0;
  }
};

bool CDevice::SpanBatch::WrittenLocked(const CDeviceSurface& surface) {
  const CDeviceSurface::Level& top = surface.m_Levels[0];
  return top.locked && top.lockMode == LockMode::WriteOnly;
}

bool CDevice::PrepareSpans(SpanBatch& batch, Result& result) {
  result = kOk;
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  unsigned generation = 0;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    generation = m_Shared->generation;
  }
  // A target that went since (with its renderer, or a window surface made anew) takes its spans
  // with it.
  SpanTarget target;
  if (!r || generation != batch.generation ||
      !SpanTargetOf(r, *m_Shared, m_BackBuffer->GetWidth(), m_BackBuffer->GetHeight(), target) ||
      target.surface != batch.surface) {
    batch.Clear();
    return false;
  }
  // What the renderer has queued was drawn before the spans.
  if (SDL_RenderFlush(r) != 0) {
    batch.Clear();
    result = FailSdl(kErrGeneric);
    return false;
  }
  // Once a write another thread is making is done.
  while (!batch.Acquire()) std::this_thread::yield();
  return true;
}

void CDevice::WaitSpans() {
  if (!m_SpansInFlight) return;
  detail::FinishBands();
  m_SpansInFlight = false;
  m_Drawing->Clear();
}

Result CDevice::LaunchSpans() {
  WaitSpans();
  Result result = kOk;
  if (!PrepareSpans(*m_Spans, result)) return result;
  std::swap(m_Spans, m_Drawing);
  m_FramePixels += m_Drawing->area;
  const int threads = FrameThreads();
  if (threads > 1) {
    const int bands = m_Drawing->Bin();
    if (detail::StartBands(bands, threads, false, &SpanBatch::DrawBand, &SpanBatch::Release, m_Drawing.get())) {
      m_SpansInFlight = true;
      m_DrawingEpoch = m_Shared->targetEpoch.load();
      return kOk;
    }
  }
  m_Drawing->DrawHere();
  m_Drawing->Clear();
  return kOk;
}

bool CDevice::ChainSpans(SpanBatch& batch) {
  // Over the same rows of the same target, the target unchanged since the batch in flight began,
  // while that one is still being drawn (most often it has been by now: nothing is worked out).
  if (!m_SpansInFlight || detail::BandsFinished() || batch.surface != m_Drawing->surface ||
      batch.generation != m_Drawing->generation || std::memcmp(batch.clip, m_Drawing->clip, sizeof batch.clip) != 0 ||
      m_Shared->targetEpoch.load() != m_DrawingEpoch)
    return false;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    if (m_Shared->closed || !m_Shared->renderer || m_Shared->generation != batch.generation) return false;
  }
  // Nothing the renderer queued since the batch in flight began draws: whatever draws through the
  // renderer first ends the spans in flight (FlushSpans). So the renderer is not flushed here,
  // which would touch the target while the other threads draw into it.
  if (!batch.Acquire()) return false;
  if (!detail::ChainBands(batch.Bin(), &SpanBatch::DrawBand, &SpanBatch::Release, &batch)) {
    SpanBatch::Release(&batch);
    return false;
  }
  return true;
}

int CDevice::FrameThreads() const {
  // A count asked for (tests and benchmarks comparing them) holds for every frame.
  return m_ShareFrame || g_SpanThreads.load(std::memory_order_relaxed) > 0 ? SpanThreads() : 1;
}

Result CDevice::FlushSpans() {
  SpanBatch& batch = *m_Spans;
  // The rest of a frame goes on from the batch in flight band by band, on the threads drawing it.
  if (!batch.Empty() && FrameThreads() > 1 && ChainSpans(batch)) {
    m_FramePixels += batch.area;
    WaitSpans();
    batch.Clear();
    return kOk;
  }
  WaitSpans();
  if (batch.Empty()) return kOk;
  Result result = kOk;
  if (!PrepareSpans(batch, result)) return result;
  m_FramePixels += batch.area;
  const int threads = FrameThreads();
  if (threads > 1 && batch.area >= kParallelPixels) {
    detail::RunBands(batch.Bin(), threads, &SpanBatch::DrawBand, &SpanBatch::Release, &batch);
  } else {
    batch.DrawHere();
  }
  batch.Clear();
  return kOk;
}

CDevice::CDevice(std::shared_ptr<DisplayShared> shared, CBackBuffer* backBuffer)
    : m_Shared(std::move(shared)),
      m_BackBuffer(backBuffer),
      m_Spans(std::make_unique<SpanBatch>()),
      m_Drawing(std::make_unique<SpanBatch>()) {
  SDL_RendererInfo info;
  if (m_Shared->renderer && SDL_GetRendererInfo(m_Shared->renderer, &info) == 0) {
    m_Caps.maxTextureWidth = info.max_texture_width;
    m_Caps.maxTextureHeight = info.max_texture_height;
  }
  // The two stages of DrawDotProductTriangles, on every backend (spans or composed copies).
  m_Caps.dotProduct3 = true;
  m_Caps.maxTextureBlendStages = 2;
  m_Caps.maxSimultaneousTextures = 2;
}

CDevice::~CDevice() {
  // The other threads may still draw a batch of spans: they end it first. Spans still waiting
  // were never shown.
  WaitSpans();
  std::lock_guard<std::mutex> g(m_Shared->lock);
  if (m_Shared->device == this) m_Shared->device = nullptr;
  // A texture of a renderer that is gone went with it.
  if (m_Composed && !m_Shared->closed && m_ComposedGeneration == m_Shared->generation)
    m_Shared->graveyard.push_back(static_cast<SDL_Texture*>(m_Composed));
}

// ---- frames drawn once -----------------------------------------------------------------------

void CDevice::SetFrameReuse(bool on) {
  Resolve(false);
  // Switched on inside a frame, it takes effect from the next one.
  const bool fresh = m_Calls.empty() && (m_Recording || !m_Reuse);
  m_Reuse = on;
  m_Recording = on && fresh;
  m_LastValid = false;
  m_Calls.clear();
  m_Vertices.clear();
  m_DualVertices.clear();
  m_Quads.clear();
  m_Pending = 0;
  m_LastCalls.clear();
  m_LastVertices.clear();
  m_LastDualVertices.clear();
  m_LastQuads.clear();
}

std::uint64_t CDevice::TargetStamp() const {
  std::uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    generation = m_Shared->generation;
  }
  const std::uint64_t epoch = m_Shared->targetEpoch.load();
  const std::uint64_t reset = m_Shared->reset ? 1u : 0u;
  return (generation << 40) ^ (epoch << 1) ^ reset;
}

bool CDeviceSurface::IsOpaque() const {
  std::lock_guard<std::mutex> g(m_Backend->lock);
  return OpaqueLocked();
}

bool CDeviceSurface::OpaqueLocked() const {
  const Level& top = m_Levels[0];
  if (top.locked && top.lockMode == LockMode::WriteOnly) return false;
  const std::uint64_t version = m_Version.load(std::memory_order_relaxed);
  if (m_OpaqueKnown && m_OpaqueVersion == version) return m_Opaque;
  m_Opaque = std::all_of(top.pixels.begin(), top.pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xFFu; });
  m_OpaqueVersion = version;
  m_OpaqueKnown = true;
  return m_Opaque;
}

bool CDevice::CoversTarget(const FrameCall& call, const void* vertices) const {
  if (call.clear) return true;
  if (call.dotProduct) return false;
  ScreenVertex six[6];
  const ScreenVertex* v = static_cast<const ScreenVertex*>(vertices);
  if (call.quads) {
    if (call.count != 1) return false;
    QuadVertices(*static_cast<const ScreenQuad*>(vertices), six);
    v = six;
  } else if (call.count != 6) {
    return false;
  }
  if (call.type != Primitive::TriangleList || call.blend != Blend::Normal) return false;
  if ((v[0].diffuse >> 24) != 0xFFu || !IsUprightQuad(v)) return false;
  if (call.texture && !call.texture->IsOpaque()) return false;
  // Every pixel centre of the back buffer inside the quad: the quad overwrites them all.
  const float x0 = std::min(v[0].x, v[1].x), x1 = std::max(v[0].x, v[1].x);
  const float y0 = std::min(v[0].y, v[2].y), y1 = std::max(v[0].y, v[2].y);
  return x0 <= -0.5f && y0 <= -0.5f && x1 >= static_cast<float>(m_BackBuffer->GetWidth()) - 0.5f &&
         y1 >= static_cast<float>(m_BackBuffer->GetHeight()) - 0.5f;
}

bool CDevice::SameCall(const FrameCall& a, const void* va, const FrameCall& b, const void* vb) const {
  if (a.clear != b.clear || a.count != b.count || a.dotProduct != b.dotProduct || a.quads != b.quads) return false;
  if (a.clear) return a.argb == b.argb;
  const std::size_t size =
      a.dotProduct ? sizeof(DualScreenVertex) : a.quads ? sizeof(ScreenQuad) : sizeof(ScreenVertex);
  return a.type == b.type && a.serial == b.serial && a.version == b.version && a.serial1 == b.serial1 &&
         a.version1 == b.version1 && a.blend == b.blend && a.linear == b.linear && a.copyQuads == b.copyQuads &&
         (a.count == 0 || std::memcmp(va, vb, static_cast<std::size_t>(a.count) * size) == 0);
}

namespace {

// The last call of a frame that covers the whole back buffer; calls.size() when none does.
template <class Call>
std::size_t LastCover(const std::vector<Call>& calls, std::size_t from) {
  for (std::size_t i = calls.size(); i > from; --i)
    if (calls[i - 1].cover) return i - 1;
  return calls.size();
}

}  // namespace

bool CDevice::SameAsLastFrame() const {
  if (!m_LastValid || m_Pending != 0 || TargetStamp() != m_LastStamp) return false;
  const std::size_t a = LastCover(m_Calls, 0);
  const std::size_t b = LastCover(m_LastCalls, 0);
  if (a == m_Calls.size() || b == m_LastCalls.size() || m_Calls.size() - a != m_LastCalls.size() - b) return false;
  const auto vertices = [](const FrameCall& call, const std::vector<ScreenVertex>& single,
                           const std::vector<DualScreenVertex>& dual,
                           const std::vector<ScreenQuad>& quads) -> const void* {
    if (call.dotProduct) return dual.data() + call.first;
    if (call.quads) return quads.data() + call.first;
    return single.data() + call.first;
  };
  for (std::size_t i = a, j = b; i < m_Calls.size(); ++i, ++j) {
    if (!SameCall(m_Calls[i], vertices(m_Calls[i], m_Vertices, m_DualVertices, m_Quads), m_LastCalls[j],
                  vertices(m_LastCalls[j], m_LastVertices, m_LastDualVertices, m_LastQuads)))
      return false;
  }
  return true;
}

bool CDevice::RecordCall(FrameCall call, const void* vertices) {
  m_Shared->drawThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  if (!m_Recording) return false;
  // A quad counts as its six vertices against the limit.
  const std::size_t added = static_cast<std::size_t>(std::max(call.count, 0)) * (call.quads ? 6 : 1);
  if (call.count < 0 || (call.count > 0 && !vertices) ||
      m_Vertices.size() + m_DualVertices.size() + 6 * m_Quads.size() + added > kMaxReusedVertices) {
    // Not a frame to keep: what waits goes out, and the rest of the frame is drawn as it comes.
    Resolve(false);
    m_Recording = false;
    return false;
  }
  if (call.dotProduct) {
    const auto* dual = static_cast<const DualScreenVertex*>(vertices);
    call.first = m_DualVertices.size();
    if (call.count > 0) m_DualVertices.insert(m_DualVertices.end(), dual, dual + call.count);
    call.cover = false;
  } else if (call.quads) {
    const auto* quads = static_cast<const ScreenQuad*>(vertices);
    call.first = m_Quads.size();
    if (call.count > 0) m_Quads.insert(m_Quads.end(), quads, quads + call.count);
    call.cover = CoversTarget(call, m_Quads.data() + call.first);
  } else {
    const auto* single = static_cast<const ScreenVertex*>(vertices);
    call.first = m_Vertices.size();
    if (call.count > 0) m_Vertices.insert(m_Vertices.end(), single, single + call.count);
    call.cover = CoversTarget(call, m_Vertices.data() + call.first);
  }
  m_Calls.push_back(call);
  // Waiting pays only where the back buffer may hold the frame already: after a frame that was
  // kept. The first frame after any other is drawn as it comes (and kept for the next).
  if (!m_LastValid && m_Pending + 1 == m_Calls.size()) {
    m_Pending = m_Calls.size();
    return false;
  }
  return true;
}

Result CDevice::Resolve(bool mayReuse) {
  if (m_Pending >= m_Calls.size()) return kOk;
  if (mayReuse && SameAsLastFrame()) {
    // The back buffer holds this frame already.
    m_Pending = m_Calls.size();
    m_FrameReused = true;
    return kOk;
  }
  // What a later call covers whole never shows.
  const std::size_t cover = LastCover(m_Calls, m_Pending);
  std::size_t i = cover < m_Calls.size() ? cover : m_Pending;
  m_Pending = m_Calls.size();
  m_FrameReused = false;
  CDeviceSurface* texture = m_Texture;
  CDeviceSurface* texture1 = m_Texture1;
  const Blend blend = m_Blend;
  const bool linear = m_Linear;
  const bool copyQuads = m_CopyQuads;
  Result result = kOk;
  for (; i < m_Calls.size() && !Failed(result); ++i) {
    const FrameCall& call = m_Calls[i];
    if (call.clear) {
      result = ClearNow(call.argb);
      continue;
    }
    m_Texture = call.texture;
    m_Texture1 = call.texture1;
    m_Blend = call.blend;
    m_Linear = call.linear;
    m_CopyQuads = call.copyQuads;
    result = call.dotProduct ? DrawDotProductNow(m_DualVertices.data() + call.first, call.count)
             : call.quads    ? DrawQuadsNow(m_Quads.data() + call.first, call.count)
                             : DrawNow(call.type, m_Vertices.data() + call.first, call.count);
  }
  m_Texture = texture;
  m_Texture1 = texture1;
  m_Blend = blend;
  m_Linear = linear;
  m_CopyQuads = copyQuads;
  return result;
}

void CDevice::OnSurfaceChange(const CDeviceSurface* surface) {
  // The waiting calls that read it are drawn first, and the spans they make among them.
  for (std::size_t i = m_Pending; i < m_Calls.size(); ++i) {
    if (m_Calls[i].texture == surface || m_Calls[i].texture1 == surface) {
      Resolve(true);
      break;
    }
  }
  if (m_Spans->Reads(surface) || (m_SpansInFlight && m_Drawing->Reads(surface))) FlushSpans();
}

void CDevice::EndFrameRecord() {
  if (m_FrameReused) ++m_ReusedFrames;
  const bool keep = m_Reuse && m_Recording && LastCover(m_Calls, 0) < m_Calls.size();
  if (m_FrameReused) {
    // The last frame stays what the back buffer holds.
  } else if (keep) {
    m_LastCalls.swap(m_Calls);
    m_LastVertices.swap(m_Vertices);
    m_LastDualVertices.swap(m_DualVertices);
    m_LastQuads.swap(m_Quads);
    m_LastValid = true;
    m_LastStamp = TargetStamp();
  } else {
    m_LastValid = false;
    m_LastCalls.clear();
    m_LastVertices.clear();
    m_LastDualVertices.clear();
    m_LastQuads.clear();
  }
  m_Calls.clear();
  m_Vertices.clear();
  m_DualVertices.clear();
  m_Quads.clear();
  m_Pending = 0;
  // After a frame too big to keep, the next is not recorded either: a busy scene's frames follow
  // each other, and each would copy the limit's worth of vertices only to give up.
  m_Recording = m_Reuse && m_FrameVertices <= kMaxReusedVertices;
  m_FrameVertices = 0;
  m_FrameReused = false;
}

Result CDevice::DrawPrimitive(Primitive type, const ScreenVertex* vertices, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (count < 0 || (count > 0 && !vertices)) return Fail(kErrInvalidParams, "vertex array");
  // Surfaces written or destroyed on this thread tell the device first (OnSurfaceChange).
  m_Shared->drawThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  if (m_Reuse) {
    m_FrameVertices += static_cast<std::size_t>(count);
    FrameCall call;
    call.type = type;
    call.texture = m_Texture;
    call.serial = m_Texture ? m_Texture->GetSerial() : 0;
    call.version = m_Texture ? m_Texture->GetVersion() : 0;
    call.blend = m_Blend;
    call.linear = m_Linear;
    call.copyQuads = m_CopyQuads;
    call.count = count;
    if (RecordCall(call, vertices)) return kOk;
  }
  return DrawNow(type, vertices, count);
}

// What a call of triangles draws with, worked out once a call.
struct CDevice::TriangleCall {
  SDL_Renderer* r = nullptr;
  SDL_Texture* tex = nullptr;
  bool software = false;
  unsigned generation = 0;
  // Upright quads go out as copies where SDL's blitters give the rasteriser's pixels: on the
  // software renderer, except a white quad in normal blending over a texture with translucent
  // texels (the blitter of that one case rounds differently).
  bool copies = false;
  bool whiteDiffers = false;
  // An opaque texture in normal blending overwrites what it covers (the target's alpha becomes
  // 255 either way): copied without blending, the same pixels for less.
  bool plainCopies = false;
  // The other upright quads are drawn as spans straight into the target, from the surface's own
  // pixels, where those are what the backend's texture holds (see FlushSpans for their lock).
  bool spans = false;
  // Untextured triangles of one colour are filled straight into the same kind of target.
  bool fillSpans = false;
  SpanTarget target;
  int clip[4] = {0, 0, 0, 0};
  bool additive = false;
  int texWidth = 0;
  int texHeight = 0;
  // This call's texture in the span batch, once the batch has taken a span of this call (same
  // target and clip for the whole call); -1 again whenever the batch is drawn or handed on.
  int spanTexture = -1;
  // A DrawDotProductTriangles call: its second texture (stage 1) in the batch too.
  bool dotProduct = false;
  int spanTexture1 = -1;
};

namespace {

// The clip rectangle of spans into a target surface: its own clip inside its bounds.
void SpanClip(const SDL_Surface& surface, int (&clip)[4]) {
  const SDL_Rect& c = surface.clip_rect;
  clip[0] = std::max(0, c.x);
  clip[1] = std::max(0, c.y);
  clip[2] = std::min(surface.w, c.x + c.w);
  clip[3] = std::min(surface.h, c.y + c.h);
}

}  // namespace

Result CDevice::BeginTriangles(void* renderer, TriangleCall& call) {
  SDL_Renderer* const r = static_cast<SDL_Renderer*>(renderer);
  call.r = r;
  // The backend texture is made when the renderer first draws with it (DrawTriangleList): the
  // spans read the surface's own texels, and most textures are drawn by spans alone.
  if (m_Texture) {
    CDeviceSurface::Backend& be = m_Texture->GetBackend();
    std::lock_guard<std::mutex> g(be.lock);
    const CDeviceSurface::Level& top = m_Texture->m_Levels[0];
    if (!be.scanned && !(top.locked && top.lockMode == LockMode::WriteOnly)) {
      be.translucent = AnyTranslucent(top.pixels);
      be.scanned = true;
    }
  }
  call.tex = nullptr;
  if (!m_Texture) SDL_SetRenderDrawBlendMode(r, m_Blend == Blend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    call.software = m_Shared->padTextures;
    call.generation = m_Shared->generation;
  }
  call.copies = call.software && m_Texture && m_CopyQuads;
  // After a window event the window's surface may be made anew (the old one freed) when it is
  // next asked for: the spans being drawn into it end first.
  if (m_SpansInFlight && m_Shared->targetEpoch.load() != m_DrawingEpoch) WaitSpans();
  const bool spanTarget = (call.copies || (call.software && !m_Texture && m_CopyQuads)) &&
                          SpanTargetOf(r, *m_Shared, m_BackBuffer->GetWidth(), m_BackBuffer->GetHeight(), call.target);
  call.fillSpans = spanTarget && !m_Texture;
  if (call.copies) {
    CDeviceSurface::Backend& be = m_Texture->GetBackend();
    std::lock_guard<std::mutex> texels(be.lock);
    call.whiteDiffers = m_Blend == Blend::Normal && be.translucent;
    call.plainCopies = m_Blend == Blend::Normal && spanTarget && m_Texture->OpaqueLocked();
    const CDeviceSurface::Level& top = m_Texture->m_Levels[0];
    call.spans = spanTarget && be.scanned && !(top.locked && top.lockMode == LockMode::WriteOnly);
  }
  if (call.spans || call.fillSpans) SpanClip(*call.target.surface, call.clip);
  call.additive = m_Blend == Blend::Additive;
  call.texWidth = m_Texture ? m_Texture->GetWidth() : 0;
  call.texHeight = m_Texture ? m_Texture->GetHeight() : 0;
  return kOk;
}

template <class Add>
Result CDevice::ToSpans(TriangleCall& call, Add&& add) {
  if (call.spanTexture < 0 || m_Spans->Full()) {
    if (!m_Spans->Takes(call.target.surface, call.generation, call.clip)) {
      const Result waiting = FlushSpans();
      if (Failed(waiting)) return waiting;
    }
    m_Spans->Begin(call.target, call.generation, call.clip);
    call.spanTexture = call.fillSpans ? SpanBatch::kFill
                                      : m_Spans->TextureOf(m_Texture, m_Texture->m_Levels[0].pixels, call.texWidth,
                                                           call.texHeight);
    if (call.dotProduct)
      call.spanTexture1 = m_Spans->TextureOf(m_Texture1, m_Texture1->m_Levels[0].pixels, m_Texture1->GetWidth(),
                                             m_Texture1->GetHeight());
  }
  add(*m_Spans, static_cast<std::uint16_t>(call.spanTexture));
  if (m_Spans->area >= kLaunchPixels &&
      (!m_SpansInFlight || m_Spans->area >= kMaxLaunchPixels || detail::BandsFinished())) {
    const Result launched = LaunchSpans();
    if (Failed(launched)) return launched;
    call.spanTexture = -1;
  }
  return kOk;
}

Result CDevice::DrawNow(Primitive type, const ScreenVertex* vertices, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (type == Primitive::LineList) {
    count -= count % 2;
    if (count == 0) return kOk;
    const Result spans = FlushSpans();
    if (Failed(spans)) return spans;
    const SDL_BlendMode blend = m_Blend == Blend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    // An opaque line in normal blending takes its colour as it is: drawn without blending, the
    // same pixels for less.
    bool software = false;
    {
      std::lock_guard<std::mutex> g(m_Shared->lock);
      software = m_Shared->padTextures;
    }
    const bool plain = software && m_CopyQuads && m_Blend == Blend::Normal;
    SDL_BlendMode current = blend;
    SDL_SetRenderDrawBlendMode(r, blend);
    for (int i = 0; i < count; i += 2) {
      const ScreenVertex& a = vertices[i];
      const ScreenVertex& b = vertices[i + 1];
      const SDL_BlendMode wanted = plain && (a.diffuse >> 24) == 0xFF ? SDL_BLENDMODE_NONE : blend;
      if (wanted != current) {
        SDL_SetRenderDrawBlendMode(r, wanted);
        current = wanted;
      }
      SDL_SetRenderDrawColor(r, static_cast<Uint8>(a.diffuse >> 16), static_cast<Uint8>(a.diffuse >> 8),
                             static_cast<Uint8>(a.diffuse), static_cast<Uint8>(a.diffuse >> 24));
      if (SDL_RenderDrawLineF(r, a.x + kCentreShift, a.y + kCentreShift, b.x + kCentreShift,
                              b.y + kCentreShift) != 0)
        return FailSdl(kErrGeneric);
    }
    ++m_DrawCount;
    return kOk;
  }
  if (type != Primitive::TriangleList) return Fail(kErrUnsupported, "primitive type");
  count -= count % 3;
  if (count == 0) return kOk;
  TriangleCall call;
  const Result begun = BeginTriangles(r, call);
  if (Failed(begun)) return begun;
  const Result drawn = DrawTriangleList(call, vertices, count);
  if (!Failed(drawn)) ++m_DrawCount;
  return drawn;
}

Result CDevice::DrawTriangleList(TriangleCall& call, const ScreenVertex* vertices, int count) {
  SDL_Renderer* const r = call.r;
  SDL_Texture* tex = call.tex;
  // The backend texture, made when the renderer first draws with it.
  const auto bind = [&] {
    if (tex || !m_Texture) return true;
    void* bound = nullptr;
    if (!BindTexture(m_Texture, bound)) return false;
    tex = call.tex = static_cast<SDL_Texture*>(bound);
    return true;
  };
  bool modulated = false;
  bool unblended = false;
  int pending = 0;  // first triangle vertex not yet sent
  RasterTexelMemo texelMemo[2];
  for (int i = 0; i < count; i += 3) {
    SDL_Rect src;
    SDL_FRect dst;
    QuadSpan span;  // set where it is used
    TriangleSpan triangle;
    const bool quad = i + 6 <= count;
    const bool upright = quad && (call.copies || call.spans) && IsUprightQuad(vertices + i);
    const ScreenQuad corners = upright ? UprightQuad(vertices + i) : ScreenQuad{};
    const bool copy =
        upright && call.copies && AsCopy(corners, call.texWidth, call.texHeight, call.whiteDiffers, src, dst);
    const bool spanned =
        upright && !copy && call.spans && AsSpan(corners, call.texWidth, call.texHeight, texelMemo, span);
    const bool turned = !copy && !spanned &&
                        ((call.spans && AsTriangleSpan(vertices + i, call.texWidth, call.texHeight, triangle)) ||
                         (call.fillSpans && AsFillTriangle(vertices + i, triangle)));
    if (!copy && !spanned && !turned) continue;
    // Whatever goes to the renderer comes after the spans waiting before it.
    if (pending < i || (!turned && !spanned)) {
      const Result waiting = FlushSpans();
      if (Failed(waiting)) return waiting;
      call.spanTexture = -1;
    }
    if (pending < i) {
      if (unblended) {
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        unblended = false;
      }
      if (modulated) {
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, 255);
        modulated = false;
      }
      if (!bind()) return FailSdl(kErrSurfaceLost);
      if (!DrawTriangles(r, tex, vertices + pending, i - pending, call.software)) return FailSdl(kErrGeneric);
    }
    const std::uint32_t c = vertices[i].diffuse;
    if (turned || spanned) {
      const Result added = ToSpans(call, [&](SpanBatch& batch, std::uint16_t texture) {
        if (turned) {
          batch.AddTriangle(triangle, texture, call.additive);
          ++(call.fillSpans ? m_FillSpanCount : m_TriangleSpanCount);
        } else {
          batch.AddQuad(span, texture, call.additive);
          ++m_SpanCount;
        }
      });
      if (Failed(added)) return added;
      if (spanned) i += 3;
      pending = i + 3;
      continue;
    }
    const bool plain = call.plainCopies && (c >> 24) == 0xFFu;
    if (plain && c == 0xFFFFFFFFu && call.spans) {
      const Result copied =
          CopyRowsNow(call, src.x, src.y, src.w, src.h, static_cast<int>(dst.x), static_cast<int>(dst.y));
      if (Failed(copied)) return copied;
      if (copied == kOk) {
        ++m_CopyCount;
        i += 3;
        pending = i + 3;
        continue;
      }
    }
    if (!bind()) return FailSdl(kErrSurfaceLost);
    if (plain != unblended) {
      SDL_SetTextureBlendMode(tex, plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      unblended = plain;
    }
    SDL_SetTextureColorMod(tex, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c));
    SDL_SetTextureAlphaMod(tex, static_cast<Uint8>(c >> 24));
    modulated = true;
    if (SDL_RenderCopyF(r, tex, &src, &dst) != 0) return FailSdl(kErrGeneric);
    ++m_CopyCount;
    i += 3;
    pending = i + 3;
  }
  if (unblended) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  if (modulated) {
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
  }
  if (pending < count) {
    const Result waiting = FlushSpans();
    if (Failed(waiting)) return waiting;
    if (!bind()) return FailSdl(kErrSurfaceLost);
    if (!DrawTriangles(r, tex, vertices + pending, count - pending, call.software)) return FailSdl(kErrGeneric);
  }
  return kOk;
}

Result CDevice::CopyRowsNow(TriangleCall& call, int sx, int sy, int width, int height, int x0, int y0) {
  SDL_Rect at{std::max(x0, call.clip[0]), std::max(y0, call.clip[1]), 0, 0};
  at.w = std::min(x0 + width, call.clip[2]) - at.x;
  at.h = std::min(y0 + height, call.clip[3]) - at.y;
  if (at.w <= 0 || at.h <= 0) return kOk;
  // The texels are read while no other thread writes them, as a batch of spans reads them; one
  // being written goes to the renderer's copy instead.
  CDeviceSurface::Backend& be = m_Texture->GetBackend();
  {
    std::lock_guard<std::mutex> g(be.lock);
    if (!be.scanned || SpanBatch::WrittenLocked(*m_Texture)) return kCopyByRenderer;
    be.readers.fetch_add(1, std::memory_order_relaxed);
  }
  // What the renderer has queued lies below.
  if (SDL_RenderFlush(call.r) != 0) {
    be.readers.fetch_sub(1, std::memory_order_release);
    return FailSdl(kErrGeneric);
  }
  CopyTexelRows(m_Texture->m_Levels[0].pixels.data(), call.texWidth, sx + (at.x - x0), sy + (at.y - y0), call.target,
                at);
  be.readers.fetch_sub(1, std::memory_order_release);
  return kOk;
}

Result CDevice::DrawDotProductTriangles(const DualScreenVertex* vertices, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (count < 0 || (count > 0 && !vertices)) return Fail(kErrInvalidParams, "vertex array");
  if (!m_Texture || !m_Texture1) return Fail(kErrInvalidParams, "a texture stage without its texture");
  for (CDeviceSurface* surface : {m_Texture, m_Texture1}) {
    std::lock_guard<std::mutex> g(surface->GetBackend().lock);
    // Its texels are read straight from the surface, which its writer holds.
    if (SpanBatch::WrittenLocked(*surface)) return Fail(kErrInvalidParams, "a texture locked for writing");
  }
  count -= count % 3;
  for (int i = 0; i < count; i += 3) {
    const DualScreenVertex* v = vertices + i;
    if (v[1].diffuse != v[0].diffuse || v[2].diffuse != v[0].diffuse || v[1].specular != v[0].specular ||
        v[2].specular != v[0].specular)
      return Fail(kErrInvalidParams, "corners of different colours");
  }
  m_Shared->drawThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  if (m_Reuse) {
    m_FrameVertices += static_cast<std::size_t>(count);
    FrameCall call;
    call.dotProduct = true;
    call.texture = m_Texture;
    call.serial = m_Texture->GetSerial();
    call.version = m_Texture->GetVersion();
    call.texture1 = m_Texture1;
    call.serial1 = m_Texture1->GetSerial();
    call.version1 = m_Texture1->GetVersion();
    call.blend = m_Blend;
    call.linear = m_Linear;
    call.copyQuads = m_CopyQuads;
    call.count = count;
    if (RecordCall(call, vertices)) return kOk;
  }
  return DrawDotProductNow(vertices, count);
}

Result CDevice::DrawDotProductNow(const DualScreenVertex* vertices, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (count == 0) return kOk;
  TriangleCall call;
  call.r = r;
  call.dotProduct = true;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    call.software = m_Shared->padTextures;
    call.generation = m_Shared->generation;
  }
  if (m_SpansInFlight && m_Shared->targetEpoch.load() != m_DrawingEpoch) WaitSpans();
  call.spans = call.software && m_CopyQuads &&
               SpanTargetOf(r, *m_Shared, m_BackBuffer->GetWidth(), m_BackBuffer->GetHeight(), call.target);
  if (!call.spans) {
    const Result composed = ComposeDotProduct(r, vertices, count);
    if (!Failed(composed)) ++m_DrawCount;
    return composed;
  }
  SpanClip(*call.target.surface, call.clip);
  call.additive = m_Blend == Blend::Additive;
  call.texWidth = m_Texture->GetWidth();
  call.texHeight = m_Texture->GetHeight();
  const int w1 = m_Texture1->GetWidth(), h1 = m_Texture1->GetHeight();
  Result result = kOk;
  for (int i = 0; i < count && !Failed(result); i += 3) {
    // Upright quads as quads: their texels by rows and columns, as a quad span takes them.
    DotProductQuad quad;
    if (i + 6 <= count && LastDotProductQuad(vertices + i, call.texWidth, call.texHeight, w1, h1, quad)) {
      result = ToSpans(call, [&](SpanBatch& batch, std::uint16_t texture) {
        quad.texture1 = static_cast<std::uint16_t>(call.spanTexture1);
        if (batch.AddDotProductQuad(quad, texture, call.additive)) ++m_JoinedDotProductQuadCount;
      });
      m_DotProductSpanCount += 2;
      i += 3;
      continue;
    }
    DotProductSpans(vertices + i, call.texWidth, call.texHeight, w1, h1, call.clip, 0, [&](DotProductSpan& span) {
      if (Failed(result)) return;
      result = ToSpans(call, [&](SpanBatch& batch, std::uint16_t texture) {
        span.texture1 = static_cast<std::uint16_t>(call.spanTexture1);
        batch.AddDotProduct(span, texture, call.additive);
      });
    });
    ++m_DotProductSpanCount;
  }
  if (Failed(result)) return result;
  ++m_DrawCount;
  return kOk;
}

Result CDevice::ComposeDotProduct(void* renderer, const DualScreenVertex* vertices, int count) {
  SDL_Renderer* const r = static_cast<SDL_Renderer*>(renderer);
  const Result waiting = FlushSpans();
  if (Failed(waiting)) return waiting;
  const int clip[4] = {0, 0, m_BackBuffer->GetWidth(), m_BackBuffer->GetHeight()};
  const int w0 = m_Texture->GetWidth(), h0 = m_Texture->GetHeight();
  const int w1 = m_Texture1->GetWidth(), h1 = m_Texture1->GetHeight();
  thread_local std::vector<DotProductSpan> spans;
  spans.clear();
  std::int64_t bx0 = clip[2], by0 = clip[3], bx1 = clip[0], by1 = clip[1];
  for (int i = 0; i < count; i += 3) {
    DotProductSpans(vertices + i, w0, h0, w1, h1, clip, 0, [&](const DotProductSpan& span) {
      std::int64_t x0, y0, x1, y1;
      if (span.t.area == 0 || !ClippedBounds(span.t, clip[0], clip[1], clip[2], clip[3], x0, y0, x1, y1)) return;
      spans.push_back(span);
      bx0 = std::min(bx0, x0);
      by0 = std::min(by0, y0);
      bx1 = std::max(bx1, x1);
      by1 = std::max(by1, y1);
    });
  }
  if (spans.empty()) return kOk;
  const int width = static_cast<int>(bx1 - bx0), height = static_cast<int>(by1 - by0);
  m_ComposedPixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
  const bool additive = m_Blend == Blend::Additive;

  // The texels are read while no other thread writes them, as a batch of spans reads them.
  CDeviceSurface* const read[2] = {m_Texture, m_Texture1};
  const auto acquire = [&read]() {
    for (int i = 0; i < 2; ++i) {
      CDeviceSurface::Backend& be = read[i]->GetBackend();
      std::lock_guard<std::mutex> g(be.lock);
      if (SpanBatch::WrittenLocked(*read[i])) {
        for (int k = 0; k < i; ++k) read[k]->GetBackend().readers.fetch_sub(1, std::memory_order_release);
        return false;
      }
      be.readers.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
  };
  while (!acquire()) std::this_thread::yield();
  const std::uint32_t* normals = m_Texture->m_Levels[0].pixels.data();
  const std::uint32_t* pictures = m_Texture1->m_Levels[0].pixels.data();
  // Each triangle over what the ones before left: added, or premultiplied over them.
  for (const DotProductSpan& d : spans) {
    const TexelSet sets[2] = {{d.t.sx, d.t.sy, w0, h0}, {d.sx1, d.sy1, w1, h1}};
    const DotProductFactors factors(d.t.colour, d.specular);
    TriangleRowsWith(d.t, sets, static_cast<int>(bx0), static_cast<int>(by0), static_cast<int>(bx1),
                     static_cast<int>(by1), [](const TriangleTexelWalk(&)[2]) {},
                     [&](std::int64_t y, std::int64_t x, int n, TriangleTexelWalk(&walks)[2]) {
                       std::uint32_t* out = m_ComposedPixels.data() + (y - by0) * width + (x - bx0);
                       for (int i = 0; i < n; ++i) {
                         const std::uint32_t normal = normals[walks[0].Next()];
                         const std::uint32_t picture = pictures[walks[1].Next()];
                         std::uint32_t unused = 0;
                         const std::uint32_t p = additive ? DotProductPixel<true>(normal, picture, factors, unused)
                                                          : DotProductPixel<false>(normal, picture, factors, unused);
                         const std::uint32_t inverse = 255u - (p >> 24);
                         std::uint32_t mixed = 0;
                         for (int shift = 0; shift < 32; shift += 8) {
                           const std::uint32_t c = (p >> shift) & 0xFF, below = (out[i] >> shift) & 0xFF;
                           mixed |= (additive ? std::min(255u, c + below) : c + Div255(inverse * below)) << shift;
                         }
                         out[i] = mixed;
                       }
                     });
  }
  for (CDeviceSurface* surface : read) surface->GetBackend().readers.fetch_sub(1, std::memory_order_release);
  // Blended by the backend: added at full alpha, or taken back from premultiplied to plain colour.
  for (std::uint32_t& pixel : m_ComposedPixels) {
    const std::uint32_t a = pixel >> 24;
    if (additive) {
      pixel |= 0xFF000000u;
    } else if (a != 0) {
      std::uint32_t plain = a << 24;
      for (int shift = 0; shift < 24; shift += 8)
        plain |= std::min(255u, (((pixel >> shift) & 0xFF) * 255u + a / 2) / a) << shift;
      pixel = plain;
    }
  }
  unsigned generation = 0;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    generation = m_Shared->generation;
  }
  if (m_Composed && (m_ComposedGeneration != generation || m_ComposedWidth < width || m_ComposedHeight < height)) {
    // One of a renderer that is gone went with it.
    if (m_ComposedGeneration == generation) SDL_DestroyTexture(static_cast<SDL_Texture*>(m_Composed));
    m_Composed = nullptr;
  }
  if (!m_Composed) {
    const int w = std::max(width, m_ComposedGeneration == generation ? m_ComposedWidth : 0);
    const int h = std::max(height, m_ComposedGeneration == generation ? m_ComposedHeight : 0);
    m_Composed = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!m_Composed) return FailSdl(kErrOutOfMemory);
    m_ComposedWidth = w;
    m_ComposedHeight = h;
    m_ComposedGeneration = generation;
    SDL_SetTextureScaleMode(static_cast<SDL_Texture*>(m_Composed), SDL_ScaleModeNearest);
  }
  SDL_Texture* const texture = static_cast<SDL_Texture*>(m_Composed);
  const SDL_Rect source{0, 0, width, height};
  const SDL_Rect destination{static_cast<int>(bx0), static_cast<int>(by0), width, height};
  if (SDL_UpdateTexture(texture, &source, m_ComposedPixels.data(), width * 4) != 0 ||
      SDL_SetTextureBlendMode(texture, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND) != 0 ||
      !SelectBackBuffer(r, *m_BackBuffer) || SDL_RenderCopy(r, texture, &source, &destination) != 0)
    return FailSdl(kErrGeneric);
  return kOk;
}

const ScreenVertex* CDevice::QuadsAsVertices(const ScreenQuad* quads, int count) {
  m_QuadVertices.resize(6 * static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) QuadVertices(quads[k], m_QuadVertices.data() + 6 * static_cast<std::size_t>(k));
  return m_QuadVertices.data();
}

Result CDevice::DrawQuads(const ScreenQuad* quads, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (count < 0 || (count > 0 && !quads)) return Fail(kErrInvalidParams, "quad array");
  m_Shared->drawThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  if (m_Reuse) {
    m_FrameVertices += 6 * static_cast<std::size_t>(count);
    FrameCall call;
    call.texture = m_Texture;
    call.serial = m_Texture ? m_Texture->GetSerial() : 0;
    call.version = m_Texture ? m_Texture->GetVersion() : 0;
    call.blend = m_Blend;
    call.linear = m_Linear;
    call.copyQuads = m_CopyQuads;
    call.count = count;
    call.quads = true;
    if (RecordCall(call, quads)) return kOk;
  }
  return DrawQuadsNow(quads, count);
}

Result CDevice::DrawQuadsNow(const ScreenQuad* quads, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (count == 0) return kOk;
  TriangleCall call;
  const Result begun = BeginTriangles(r, call);
  if (Failed(begun)) return begun;
  // The quads that are not spans (copies, mirrored ones, those without a span target) go as
  // their triangles, each run of them in one list of the same call.
  // A run goes as its triangles a piece at a time: the triangles of a screen of small tiles would
  // otherwise take several times the memory of the quads.
  constexpr int kQuadsAsTriangles = 1024;
  int run = 0;
  const auto drawRun = [&](int end) -> Result {
    for (int from = run; from < end; from += kQuadsAsTriangles) {
      const int n = std::min(kQuadsAsTriangles, end - from);
      const Result drawn = DrawTriangleList(call, QuadsAsVertices(quads + from, n), 6 * n);
      if (Failed(drawn)) return drawn;
    }
    return kOk;
  };
  RasterTexelMemo texelMemo[2];
  SDL_Rect src;
  SDL_FRect dst;
  for (int i = 0; i < count && call.spans; ++i) {
    const ScreenQuad& q = quads[i];
    QuadSpan span;
    if (AsCopy(q, call.texWidth, call.texHeight, call.whiteDiffers, src, dst) ||
        !AsSpan(q, call.texWidth, call.texHeight, texelMemo, span))
      continue;
    if (run < i) {
      const Result drawn = drawRun(i);
      if (Failed(drawn)) return drawn;
    }
    run = i + 1;
    const Result added = ToSpans(call, [&](SpanBatch& batch, std::uint16_t texture) {
      batch.AddQuad(span, texture, call.additive);
      ++m_SpanCount;
    });
    if (Failed(added)) return added;
  }
  if (run < count) {
    const Result drawn = drawRun(count);
    if (Failed(drawn)) return drawn;
  }
  ++m_DrawCount;
  return kOk;
}

bool CDevice::DrawTriangles(void* renderer, void* texture, const ScreenVertex* vertices, int count, bool software) {
  auto* r = static_cast<SDL_Renderer*>(renderer);
  auto* tex = static_cast<SDL_Texture*>(texture);
  m_Xy.clear();
  m_Colors.clear();
  m_Uv.clear();
  // Texture coordinates as PlaceTexels puts them for the rasteriser.
  const bool texels = tex && software && m_Texture;
  const float texWidth = texels ? static_cast<float>(m_Texture->GetWidth()) : 0.0f;
  const float texHeight = texels ? static_cast<float>(m_Texture->GetHeight()) : 0.0f;
  float su[3] = {0, 0, 0};
  float sv[3] = {0, 0, 0};
  auto push = [&](const ScreenVertex& v, int k) {
    m_Xy.push_back(v.x + kCentreShift);
    m_Xy.push_back(v.y + kCentreShift);
    m_Colors.push_back(ToSdlColor(v.diffuse));
    if (texels) {
      m_Uv.push_back(su[k]);
      m_Uv.push_back(sv[k]);
    } else if (tex) {
      m_Uv.push_back(Clamp01(v.u));
      m_Uv.push_back(Clamp01(v.v));
    }
  };
  for (int i = 0; i < count; i += 3) {
    if (texels) {
      PlaceTexels(vertices + i, texWidth, &ScreenVertex::u, su);
      PlaceTexels(vertices + i, texHeight, &ScreenVertex::v, sv);
    }
    for (int k = 0; k < 3; ++k) push(vertices[i + k], k);
    // SDL's software renderer takes two consecutive triangles that make an axis-aligned rectangle
    // for a rectangle fill or copy, which loses the colour and blending of all but the last such
    // rectangle of a call and samples textures differently: an empty triangle keeps them apart.
    if (software && i + 3 < count && SharedCorners(vertices + i, vertices + i + 3) >= 2) {
      if (texels) {
        PlaceTexels(vertices + i, texWidth, &ScreenVertex::u, su);
        PlaceTexels(vertices + i, texHeight, &ScreenVertex::v, sv);
        su[1] = su[2] = su[0];
        sv[1] = sv[2] = sv[0];
      }
      for (int k = 0; k < 3; ++k) push(vertices[i], k);
    }
  }
  const int sent = static_cast<int>(m_Colors.size());
  return SDL_RenderGeometryRaw(r, tex, m_Xy.data(), 8, reinterpret_cast<const SDL_Color*>(m_Colors.data()), 4,
                               tex ? m_Uv.data() : nullptr, 8, sent, nullptr, 0, 0) == 0;
}

Result CDevice::Present() {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) {
    SetFrameReuse(m_Reuse);
    return Fail(kErrNotBound, "");
  }
  const bool drawn = !Failed(Resolve(true)) && !Failed(FlushSpans());
  // The next frame's spans come after a frame's time at the earliest.
  detail::RestBands();
  m_ShareFrame = m_FramePixels >= kShareFramePixels;
  m_FramePixels = 0;
  if (!drawn) {
    SetFrameReuse(m_Reuse);
    return FailSdl(kErrGeneric);
  }
  const bool unchanged = m_FrameReused;
  EndFrameRecord();
  SDL_Texture* bb = m_BackBuffer->GetBackend().texture;
  if (!bb) {
    if (!m_BackBuffer->GetBackend().window) return SDL_RenderFlush(r) == 0 ? kOk : FailSdl(kErrGeneric);
    // The window shows the frame the back buffer holds; a window event in between (exposed,
    // resized, restored) would have made this frame drawn anew.
    if (!unchanged) SDL_RenderPresent(r);
    return kOk;
  }
  if (SDL_SetRenderTarget(r, nullptr) != 0) return FailSdl(kErrGeneric);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_Rect dst{0, 0, m_BackBuffer->GetWidth(), m_BackBuffer->GetHeight()};
  const int copied = SDL_RenderCopy(r, bb, nullptr, &dst);
  SDL_RenderPresent(r);
  SDL_SetRenderTarget(r, bb);
  return copied == 0 ? kOk : FailSdl(kErrGeneric);
}

Result CDevice::ReadBack(int x, int y, int width, int height, std::uint32_t* pixels, int pitch) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  Result waiting = Resolve(true);
  if (!Failed(waiting)) waiting = FlushSpans();
  if (Failed(waiting)) return waiting;
  if (!pixels || width <= 0 || height <= 0 || x < 0 || y < 0 || x > m_BackBuffer->GetWidth() - width ||
      y > m_BackBuffer->GetHeight() - height || pitch < width * 4)
    return Fail(kErrInvalidParams, "read-back rectangle");
  if (!SelectBackBuffer(r, *m_BackBuffer)) return FailSdl(kErrGeneric);
  SDL_Rect rect{x, y, width, height};
  if (SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) != 0) return FailSdl(kErrGeneric);
  return kOk;
}

// ---------------------------------------------------------------------------------------------
// Displays.

namespace {

int SDLCALL WatchResets(void* userdata, SDL_Event* event) {
  auto* shared = static_cast<DisplayShared*>(userdata);
  if (event->type == SDL_RENDER_DEVICE_RESET || event->type == SDL_RENDER_TARGETS_RESET) shared->reset = true;
  if (event->type == SDL_WINDOWEVENT) ++shared->targetEpoch;
  return 0;
}

}  // namespace

CDisplay::CDisplay() : m_Shared(std::make_shared<DisplayShared>()) {}

Result CDisplay::Create(std::unique_ptr<CDisplay>& out) {
  out.reset();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return FailSdl(kErrNoDisplay);
  out.reset(new CDisplay());
  SDL_AddEventWatch(WatchResets, out->m_Shared.get());
  return kOk;
}

CDisplay::~CDisplay() {
  SDL_DelEventWatch(WatchResets, m_Shared.get());
  SetCooperativeLevel(nullptr, false);
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    m_Shared->closed = true;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Result CDisplay::EnumDisplayModes(std::vector<DisplayMode>& out) const {
  out.clear();
  const int count = SDL_GetNumDisplayModes(0);
  if (count < 0) return FailSdl(kErrGeneric);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
    out.push_back(DisplayMode{static_cast<unsigned>(mode.w), static_cast<unsigned>(mode.h), StorageBits(mode.format)});
  }
  return kOk;
}

Result CDisplay::SetCooperativeLevel(CTarget* target, bool fullscreen) {
  if (target != m_Target) {
    // Spans still being drawn into the old target end before it goes.
    CDevice* device = nullptr;
    {
      std::lock_guard<std::mutex> g(m_Shared->lock);
      device = m_Shared->device;
    }
    if (device) device->WaitSpans();
    SDL_Renderer* old = nullptr;
    {
      std::lock_guard<std::mutex> g(m_Shared->lock);
      old = m_Shared->renderer;
      m_Shared->renderer = nullptr;
      m_Shared->memory = nullptr;
      m_Shared->window = nullptr;
      ++m_Shared->generation;
      m_Shared->graveyard.clear();  // destroyed with their renderer
    }
    if (old) {
      // Back on the window first: SDL's software renderer leaks a reading of a target texture
      // that is still the target when the renderer goes.
      SDL_SetRenderTarget(old, nullptr);
      SDL_DestroyRenderer(old);
    }
    m_Target = nullptr;
    m_Fullscreen = false;
    if (!target) return kOk;
    CTarget::Impl& impl = target->GetImpl();
    SDL_Renderer* renderer = nullptr;
    if (impl.window) {
      // SDL's software renderer over the window's own pixel buffer: the device draws every pixel
      // itself, and an accelerated renderer would only load a graphics driver to show them.
      renderer = SDL_CreateRenderer(impl.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    } else {
      renderer = SDL_CreateSoftwareRenderer(impl.surface);
    }
    if (!renderer) return FailSdl(kErrGeneric);
    SDL_RendererInfo info;
    const bool software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    {
      std::lock_guard<std::mutex> g(m_Shared->lock);
      m_Shared->renderer = renderer;
      m_Shared->padTextures = software;
      m_Shared->memory = software ? impl.surface : nullptr;
      m_Shared->window = software ? impl.window : nullptr;
    }
    m_Target = target;
  }
  if (!m_Target) return kOk;
  SDL_Window* window = m_Target->GetImpl().window;
  if (!fullscreen && window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) {
    if (SDL_SetWindowFullscreen(window, 0) != 0) return FailSdl(kErrGeneric);
  }
  m_Fullscreen = fullscreen;
  return kOk;
}

Result CDisplay::SetDisplayMode(unsigned width, unsigned height, unsigned bitsPerPixel) {
  if (!m_Target) return Fail(kErrNotBound, "");
  if (width == 0 || height == 0 || (bitsPerPixel != 16 && bitsPerPixel != 32))
    return Fail(kErrInvalidParams, "display mode");
  SDL_Window* window = m_Target->GetImpl().window;
  if (!window) return kOk;
  // The window layer puts its windows in full screen with the closest mode itself.
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) return kOk;
  SDL_DisplayMode mode{};
  mode.format = bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  mode.w = static_cast<int>(width);
  mode.h = static_cast<int>(height);
  SDL_DisplayMode closest;
  if (!SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(window), &mode, &closest))
    return FailSdl(kErrUnsupported);
  if (SDL_SetWindowDisplayMode(window, &closest) != 0) return FailSdl(kErrUnsupported);
  if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) return FailSdl(kErrUnsupported);
  return kOk;
}

Result CDisplay::TestCooperativeLevel() const {
  if (!m_Target) return kErrNotBound;
  if (m_Shared->reset) return kErrWrongMode;
  SDL_Window* window = m_Target->GetImpl().window;
  if (m_Fullscreen && window && (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)))
    return kErrNoExclusiveMode;
  return kOk;
}

Result CDisplay::CreateSurface(int width, int height, int mipLevels, std::unique_ptr<CDeviceSurface>& out) {
  out.reset();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || mipLevels < 0 || mipLevels > 14)
    return Fail(kErrInvalidParams, "surface size");
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    if (m_Shared->closed) return Fail(kErrSurfaceLost, "");
  }
  try {
    out.reset(new CDeviceSurface(m_Shared, width, height, mipLevels));
  } catch (const std::bad_alloc&) {
    return Fail(kErrOutOfMemory, "");
  }
  return kOk;
}

Result CDisplay::CreateBackBuffer(int width, int height, std::unique_ptr<CBackBuffer>& out) {
  out.reset();
  if (!m_Target) return Fail(kErrNotBound, "");
  SDL_Renderer* renderer = CurrentRenderer(*m_Shared);
  if (!renderer) return Fail(kErrNotBound, "");
  auto backend = std::make_unique<CBackBuffer::Backend>();
  backend->shared = m_Shared;
  CTarget::Impl& impl = m_Target->GetImpl();
  if (impl.surface) {
    if (width != impl.surface->w || height != impl.surface->h)
      return Fail(kErrInvalidParams, "back buffer size differs from the memory target");
    out.reset(new CBackBuffer(width, height, static_cast<int>(StorageBits(impl.surface->format->format)),
                              std::move(backend)));
    return kOk;
  }
  if (width <= 0 || height <= 0) return Fail(kErrInvalidParams, "back buffer size");
  backend->window = true;
  bool software = false;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    software = m_Shared->padTextures;
  }
  // SDL's software renderer draws into the window's own pixel buffer, which keeps the frame after
  // it was shown (for read-back): no texture and no copy at each present.
  if (software) {
    out.reset(new CBackBuffer(width, height, 32, std::move(backend)));
    return kOk;
  }
  backend->texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!backend->texture) return FailSdl(kErrGeneric);
  SDL_SetTextureBlendMode(backend->texture, SDL_BLENDMODE_NONE);
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    backend->generation = m_Shared->generation;
  }
  out.reset(new CBackBuffer(width, height, 32, std::move(backend)));
  return kOk;
}

Result CDisplay::CreateDevice(CBackBuffer& backBuffer, std::unique_ptr<CDevice>& out) {
  out.reset();
  if (!CurrentRenderer(*m_Shared)) return Fail(kErrNotBound, "");
  out.reset(new CDevice(m_Shared, &backBuffer));
  std::lock_guard<std::mutex> g(m_Shared->lock);
  m_Shared->device = out.get();
  return kOk;
}

void SetSpanThreads(int threads) { g_SpanThreads.store(std::max(0, threads), std::memory_order_relaxed); }

void detail::SetSpanSurface(SDL_Surface* surface) { g_SpanSurface.store(surface, std::memory_order_relaxed); }

void AllowWideSpans(bool allow) {
#if defined(WZ_WIDE_SPANS)
  g_WideSpansAllowed.store(allow, std::memory_order_relaxed);
#else
  (void)allow;
#endif
}

}  // namespace wz::video
