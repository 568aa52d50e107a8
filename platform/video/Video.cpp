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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// Span rows eight pixels at a time, on processors with AVX2 (chosen when the program starts).
#define WZ_WIDE_SPANS 1
#define WZ_AVX2 __attribute__((target("avx2")))
#endif

#include "platform/video/SpanWorkers.h"
#include "platform/video/VideoSdl.h"

namespace wz::video {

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

// Pixel centres: the layer's vertices put them on whole coordinates, SDL at half coordinates.
constexpr float kCentreShift = 0.5f;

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

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// std::floor for the texel arithmetic, without a library call for the numbers it meets: a float
// from 0 up to 2^31 truncates to the same whole number; anything else (a NaN too) goes to floor.
inline float FloorTexel(float x) {
  return x >= 0.0f && x < 2147483520.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : std::floor(x);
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

// SDL's software rasteriser takes a vertex's texel as (int)(u x padded width), then moves the
// triangle's last texel column and row in by one; those corners go one texel further out so that
// every corner lands on texel u x width. `out` receives the coordinates sent for the three corners.
void PlaceTexelCoords(const float (&coord)[3], float size, float out[3]) {
  float texel[3];
  for (int k = 0; k < 3; ++k) texel[k] = FloorTexel(Clamp01(coord[k]) * size + 1.0f / 256.0f);
  const float last = std::max(texel[0], std::max(texel[1], texel[2]));
  const bool wide = texel[0] != last || texel[1] != last || texel[2] != last;
  for (int k = 0; k < 3; ++k) {
    const float target = texel[k] + (wide && texel[k] == last ? 1.0f : 0.0f);
    out[k] = std::min(1.0f, (target + 0.5f) / (size + 1.0f));
  }
}
void PlaceTexels(const ScreenVertex* tri, float size, float ScreenVertex::*coord, float out[3]) {
  const float coords[3] = {tri[0].*coord, tri[1].*coord, tri[2].*coord};
  PlaceTexelCoords(coords, size, out);
}

// The texel numbers the rasteriser takes along one axis for the corners of a triangle whose
// coordinates on that axis are `first` and `second` (both among its three corners, no other): as
// PlaceTexels sends them, times the padded size, truncated, with the larger moved in by one when
// they differ.
inline void RasterTexels(float first, float second, int size, int& outFirst, int& outSecond) {
  const float fsize = static_cast<float>(size);
  const float a = FloorTexel(Clamp01(first) * fsize + 1.0f / 256.0f);
  const float b = FloorTexel(Clamp01(second) * fsize + 1.0f / 256.0f);
  const float last = std::max(a, b);
  const bool wide = a != b;
  auto sent = [&](float texel) {
    const float target = texel + (wide && texel == last ? 1.0f : 0.0f);
    return static_cast<int>(std::min(1.0f, (target + 0.5f) / (fsize + 1.0f)) * static_cast<float>(size + 1));
  };
  outFirst = sent(a);
  outSecond = sent(b);
  if (outFirst > outSecond)
    --outFirst;
  else if (outSecond > outFirst)
    --outSecond;
}

// RasterTexels of the last corner pair asked, kept: the quads of one draw (a particle system's)
// mostly share their texture coordinates.
struct RasterTexelMemo {
  float first = 0.0f, second = 0.0f;
  int size = -1;
  int outFirst = 0, outSecond = 0;
  void Get(float a, float b, int texels, int& outA, int& outB) {
    if (!(a == first && b == second && texels == size)) {
      RasterTexels(a, b, texels, outFirst, outSecond);
      first = a;
      second = b;
      size = texels;
    }
    outA = outFirst;
    outB = outSecond;
  }
};

// An upright quad as the rasteriser draws it: destination pixels [x0, x1) x [y0, y1) and, for
// each, the texel the rasteriser samples at its centre, in the texel ranges [l, r) and [t, b).
struct QuadSpan {
  int x0, y0, x1, y1;
  int l, t, r, b;
  std::uint32_t colour;
};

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

// The texel the rasteriser samples for pixel `i` of `pixels` across a corner-to-corner texel range
// [first, last): its edge functions, in half pixels, put the pixel's centre at (2i + 1) / (2 pixels)
// of the way, and the interpolated texel is truncated. Both triangles of the quad give the same
// exact fraction, hence the same texel: first + (last - first) (2i + 1) / (2 pixels), truncated.
// The walk gives it for pixels i, i + 1, ... in turn without a division each (last >= first).
class SpanTexelWalk {
 public:
  // 2 (last - first) pixels fits in 32 bits (AsSpan sees to it).
  SpanTexelWalk(int first, int last, int i, int pixels)
      : m_Denominator(2 * pixels), m_StepTexels(2 * (last - first) / m_Denominator),
        m_StepRest(2 * (last - first) % m_Denominator) {
    const int n = (last - first) * (2 * i + 1);
    m_Texel = first + n / m_Denominator;
    m_Rest = n % m_Denominator;
  }
  int Texel() const { return m_Texel; }
  void Next() {
    m_Texel += m_StepTexels;
    m_Rest += m_StepRest;
    if (m_Rest >= m_Denominator) {
      m_Rest -= m_Denominator;
      ++m_Texel;
    }
  }

 private:
  int m_Denominator;
  int m_StepTexels;
  int m_StepRest;
  int m_Texel = 0;
  int m_Rest = 0;
};

// The rasteriser's arithmetic for one pixel: texel channels times the colour's (alpha too), the
// colour channels times that alpha, then normal: result + (255 - alpha) x destination, alpha
// alike; additive: result + destination, clamped, alpha kept. Every product is divided by 255 and
// truncated. Multiplying by 255 changes nothing, so the steps the rasteriser leaves out for a white
// colour or an opaque texel need no test here. A target without alpha keeps 0 in the top byte.
//
// The first two steps depend on the texel and the colour alone: a span works them out once per
// texel row it takes (a quad grown n times down reuses each row n times) and blends the
// premultiplied row, whose alpha byte holds the modulated alpha for normal blending and 0 for
// additive (which keeps the destination's); normal blending takes 255 minus that alpha from a row
// beside it.
inline std::uint32_t Div255(std::uint32_t x) { return (x + 1u + (x >> 8)) >> 8; }  // exact for x < 65535

// kTinted is false for a white colour, which leaves the texel as it is.
template <bool kAdditive, bool kTinted>
inline std::uint32_t PremultiplyPixel(std::uint32_t s, std::uint32_t colour) {
  const std::uint32_t sa = kTinted ? Div255((s >> 24) * (colour >> 24)) : s >> 24;
  std::uint32_t out = kAdditive ? 0u : sa << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t t = (s >> shift) & 0xFF;
    out |= Div255((kTinted ? Div255(t * ((colour >> shift) & 0xFF)) : t) * sa) << shift;
  }
  return out;
}

#if defined(__SSE2__)
// Div255 in 16-bit lanes: x times 0x8081 / 2^23, exact for every 16-bit x.
inline __m128i Div255Lanes(__m128i x) {
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// The last one to three pixels of a row in the low lanes, read and written without touching the
// pixels beyond.
inline __m128i LoadPixels(const std::uint32_t* p, int n) {
  if (n == 1) return _mm_cvtsi32_si128(static_cast<int>(p[0]));
  const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return n == 2 ? two : _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(static_cast<int>(p[2])));
}
inline void StorePixels(std::uint32_t* p, int n, __m128i v) {
  if (n == 1) {
    p[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    return;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  if (n == 3) p[2] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}

// Four texels at once, the same arithmetic in 16-bit lanes; for normal blending also 255 minus
// the modulated alpha in all four bytes of each, into `inv`.
template <bool kAdditive, bool kTinted>
inline __m128i PremultiplyPixels(__m128i s, __m128i colour16, __m128i& inv) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i full = _mm_set1_epi16(255);
  __m128i alphas[2];
  auto half = [&](__m128i s16, __m128i& a) {
    const __m128i m = kTinted ? Div255Lanes(_mm_mullo_epi16(s16, colour16)) : s16;
    // The modulated alpha in every lane; the alpha lane is taken times 255, which keeps it.
    a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(m, 0xFF), 0xFF);
    const __m128i by = _mm_or_si128(_mm_andnot_si128(alphaLane, a), _mm_and_si128(alphaLane, full));
    return Div255Lanes(_mm_mullo_epi16(m, by));
  };
  const __m128i lo = half(_mm_unpacklo_epi8(s, zero), alphas[0]);
  const __m128i hi = half(_mm_unpackhi_epi8(s, zero), alphas[1]);
  const __m128i out = _mm_packus_epi16(lo, hi);
  if (kAdditive) return _mm_andnot_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), out);
  inv = _mm_packus_epi16(_mm_sub_epi16(full, alphas[0]), _mm_sub_epi16(full, alphas[1]));
  return out;
}

// Four premultiplied texels over four pixels: additive, the sum clamped (the alpha byte adds 0);
// normal, the texel plus the destination times 255 minus the alpha (`inv`), which never passes 255.
template <bool kAdditive, bool kTargetAlpha>
inline __m128i BlendPremultipliedPixels(__m128i p, __m128i inv, __m128i d) {
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  __m128i out;
  if (kAdditive) {
    out = _mm_adds_epu8(p, d);
  } else {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Div255Lanes(_mm_mullo_epi16(_mm_unpacklo_epi8(inv, zero), _mm_unpacklo_epi8(d, zero)));
    const __m128i hi = Div255Lanes(_mm_mullo_epi16(_mm_unpackhi_epi8(inv, zero), _mm_unpackhi_epi8(d, zero)));
    out = _mm_add_epi8(p, _mm_packus_epi16(lo, hi));
  }
  return kTargetAlpha ? out : _mm_andnot_si128(alphaBytes, out);
}
#endif

// out[i] = row[index[i] - base] for i < n. Written four at a time: a row stored texel by texel and
// read back four at a time waits for every store to land.
inline void GatherRun(const std::uint32_t* row, const std::uint32_t* index, std::uint32_t base, std::uint32_t* out,
                      int n) {
  int i = 0;
#if defined(__SSE2__)
  auto at = [&](int k) { return static_cast<int>(row[index[k] - base]); };
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_set_epi32(at(i + 3), at(i + 2), at(i + 1), at(i)));
  if (i < n) {
    const int rest = n - i;
    StorePixels(out + i, rest, _mm_set_epi32(0, rest > 2 ? at(i + 2) : 0, rest > 1 ? at(i + 1) : 0, at(i)));
  }
#else
  for (; i < n; ++i) out[i] = row[index[i] - base];
#endif
}

// A row of n texels premultiplied into `out`; for normal blending 255 minus their alpha, in all four
// bytes, into `inv`.
template <bool kAdditive, bool kTinted>
void PremultiplyRun(const std::uint32_t* src, std::uint32_t* out, std::uint32_t* inv, int n, std::uint32_t colour) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), _mm_setzero_si128());
  __m128i rest;
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     PremultiplyPixels<kAdditive, kTinted>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)),
                                                           colour16, rest));
    if (!kAdditive) _mm_storeu_si128(reinterpret_cast<__m128i*>(inv + i), rest);
  }
  if (i < n) {
    StorePixels(out + i, n - i, PremultiplyPixels<kAdditive, kTinted>(LoadPixels(src + i, n - i), colour16, rest));
    if (!kAdditive) StorePixels(inv + i, n - i, rest);
  }
#else
  for (; i < n; ++i) {
    out[i] = PremultiplyPixel<kAdditive, kTinted>(src[i], colour);
    if (!kAdditive) inv[i] = (255u - (out[i] >> 24)) * 0x01010101u;
  }
#endif
}

// A premultiplied row over n pixels of the target.
template <bool kAdditive, bool kTargetAlpha>
void BlendPremultipliedRun(const std::uint32_t* pre, const std::uint32_t* inv, std::uint32_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  auto invAt = [&](int k) { return kAdditive ? zero : _mm_loadu_si128(reinterpret_cast<const __m128i*>(inv + k)); };
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pre + i));
    __m128i* o = reinterpret_cast<__m128i*>(out + i);
    // Added texels that add nothing leave the pixels as they are (and in normal blending the
    // arithmetic does so by itself); a target without alpha gets 0 in their top byte, as from the
    // rasteriser.
    if (kAdditive && _mm_movemask_epi8(_mm_cmpeq_epi32(p, zero)) == 0xFFFF) {
      if (!kTargetAlpha) {
        const __m128i d = _mm_loadu_si128(o);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alphaBytes), zero)) != 0xFFFF)
          _mm_storeu_si128(o, _mm_andnot_si128(alphaBytes, d));
      }
      continue;
    }
    _mm_storeu_si128(o, BlendPremultipliedPixels<kAdditive, kTargetAlpha>(p, invAt(i), _mm_loadu_si128(o)));
  }
  if (i < n)
    StorePixels(out + i, n - i,
                BlendPremultipliedPixels<kAdditive, kTargetAlpha>(
                    LoadPixels(pre + i, n - i), kAdditive ? zero : LoadPixels(inv + i, n - i), LoadPixels(out + i, n - i)));
#else
  (void)inv;
  for (; i < n; ++i) {
    const std::uint32_t s = pre[i];
    const std::uint32_t dst = out[i];
    const std::uint32_t sa = s >> 24;
    std::uint32_t r = 0;
    for (int shift = 0; shift < (kTargetAlpha && !kAdditive ? 32 : 24); shift += 8) {
      const std::uint32_t c = (s >> shift) & 0xFF;
      const std::uint32_t dc = (dst >> shift) & 0xFF;
      r |= (kAdditive ? std::min(255u, c + dc) : c + Div255((255u - sa) * dc)) << shift;
    }
    if (kTargetAlpha && kAdditive) r |= dst & 0xFF000000u;
    out[i] = r;
  }
#endif
}

// Working rows of a span, each of its clipped width.
struct SpanRows {
  const std::uint32_t* columns;  // the texel column of each pixel, or null at one texel a pixel
  std::uint32_t* gathered;
  std::uint32_t* pre;
  std::uint32_t* inv;
  std::uint32_t* preTexels;
  std::uint32_t* invTexels;
};

#if defined(__SSE2__)
// Lanes 0 .. n - 1 all ones, the others zero (1 <= n <= 4).
inline __m128i LeadingLanes(int n) {
  alignas(16) static const std::int32_t kLanes[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes + 4 - n));
}

// row[index[k] - base] for k = 0 .. 3.
inline __m128i Gather4(const std::uint32_t* row, const std::uint32_t* index, std::uint32_t base) {
  return _mm_set_epi32(static_cast<int>(row[index[3] - base]), static_cast<int>(row[index[2] - base]),
                       static_cast<int>(row[index[1] - base]), static_cast<int>(row[index[0] - base]));
}

// Four premultiplied texels over the pixels at `out`, of which the first `left` (at least 1) are the
// span's. Short of four, the four are read and written whole where they lie inside the target (before
// `end`), the ones past the span written back as they were; else only the span's are touched.
template <bool kAdditive, bool kTargetAlpha>
inline void BlendFour(std::uint32_t* out, int left, const std::uint32_t* end, __m128i p, __m128i inv) {
  if (left >= 4) {
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, BlendPremultipliedPixels<kAdditive, kTargetAlpha>(p, inv, _mm_loadu_si128(o)));
  } else if (out + 4 <= end) {
    __m128i* o = reinterpret_cast<__m128i*>(out);
    const __m128i d = _mm_loadu_si128(o);
    const __m128i keep = LeadingLanes(left);
    const __m128i b = BlendPremultipliedPixels<kAdditive, kTargetAlpha>(p, inv, d);
    _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(keep, b), _mm_andnot_si128(keep, d)));
  } else {
    StorePixels(out, left, BlendPremultipliedPixels<kAdditive, kTargetAlpha>(p, inv, LoadPixels(out, left)));
  }
}

// Four pixels at a time: the lane operations the span rows take, on SSE2.
struct FourLanes {
  using V = __m128i;
  static constexpr int kWidth = 4;
  static V Zero() { return _mm_setzero_si128(); }
  static V Colour16(std::uint32_t colour) {
    return _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), _mm_setzero_si128());
  }
  static V Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static V LoadPart(const std::uint32_t* p, int n) { return LoadPixels(p, n); }
  static void Store(std::uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V Gather(const std::uint32_t* row, const std::uint32_t* index, std::uint32_t base) {
    return Gather4(row, index, base);
  }
  template <bool kAdditive, bool kTinted>
  static V Premultiply(V s, V colour16, V& inv) {
    return PremultiplyPixels<kAdditive, kTinted>(s, colour16, inv);
  }
  template <bool kAdditive, bool kTargetAlpha>
  static void Blend(std::uint32_t* out, int left, const std::uint32_t* end, V p, V inv) {
    BlendFour<kAdditive, kTargetAlpha>(out, left, end, p, inv);
  }
};

// The rows of a span, L::kWidth pixels at a time. A new texel row is premultiplied and blended in
// one pass (grown across to twice its texels or more, its texels are premultiplied first and then
// repeated), and kept for the rows below that take it again. `rows.columns` (when set) holds a
// multiple of L::kWidth entries, the last column repeated past the span; the working rows hold as
// many. Inlined into each width's entry, which carries that width's instruction set; never made
// as a function of its own, so the ABI of its wide values without AVX (-Wpsabi) never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class L, bool kAdditive, bool kTargetAlpha, bool kTinted>
__attribute__((always_inline)) inline void SpanRowsWith(const QuadSpan& q, const std::uint32_t* texels, int texPitch,
                                                        const std::uint32_t* texelEnd, std::uint32_t* target,
                                                        int targetPitch, const std::uint32_t* targetEnd, int x0,
                                                        int y0, int x1, int y1, const SpanRows& rows) {
  using V = typename L::V;
  constexpr int kWidth = L::kWidth;
  const int n = x1 - x0;
  const std::uint32_t* columns = rows.columns;
  const int first = columns ? static_cast<int>(columns[0]) : 0;
  const int texelCount = columns ? static_cast<int>(columns[n - 1]) - first + 1 : n;
  const bool repeat = columns && 2 * texelCount <= n;
  const V colour16 = L::Colour16(q.colour);
  const V zero = L::Zero();
  std::uint32_t* pre = rows.pre;
  std::uint32_t* inv = rows.inv;
  int lastRow = -1;
  SpanTexelWalk walk(q.t, q.b, y0 - q.y0, q.y1 - q.y0);
  for (int y = y0; y < y1; ++y, walk.Next()) {
    const int texelRow = walk.Texel();
    std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x0;
    if (texelRow != lastRow) {
      lastRow = texelRow;
      const std::uint32_t* row = texels + static_cast<std::ptrdiff_t>(texelRow) * texPitch;
      if (repeat) {
        PremultiplyRun<kAdditive, kTinted>(row + first, rows.preTexels, rows.invTexels, texelCount, q.colour);
        const std::uint32_t base = static_cast<std::uint32_t>(first);
        for (int i = 0; i < n; i += kWidth) {
          L::Store(pre + i, L::Gather(rows.preTexels, columns + i, base));
          if (!kAdditive) L::Store(inv + i, L::Gather(rows.invTexels, columns + i, base));
        }
      } else {
        const std::uint32_t* from = row + q.l + (x0 - q.x0);
        for (int i = 0; i < n; i += kWidth) {
          const int left = n - i;
          V s;
          if (columns)
            s = L::Gather(row, columns + i, 0);
          else if (left >= kWidth || from + i + kWidth <= texelEnd)
            s = L::Load(from + i);
          else
            s = L::LoadPart(from + i, left);
          V a = zero;
          const V p = L::template Premultiply<kAdditive, kTinted>(s, colour16, a);
          L::Store(pre + i, p);
          if (!kAdditive) L::Store(inv + i, a);
          L::template Blend<kAdditive, kTargetAlpha>(out + i, left, targetEnd, p, kAdditive ? zero : a);
        }
        continue;
      }
    }
    for (int i = 0; i < n; i += kWidth)
      L::template Blend<kAdditive, kTargetAlpha>(out + i, n - i, targetEnd, L::Load(pre + i),
                                                 kAdditive ? zero : L::Load(inv + i));
  }
}
#pragma GCC diagnostic pop

template <bool kAdditive, bool kTargetAlpha, bool kTinted>
void DrawSpanRows(const QuadSpan& q, const std::uint32_t* texels, int texPitch, const std::uint32_t* texelEnd,
                  std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd, int x0, int y0, int x1,
                  int y1, const SpanRows& rows) {
  SpanRowsWith<FourLanes, kAdditive, kTargetAlpha, kTinted>(q, texels, texPitch, texelEnd, target, targetPitch,
                                                            targetEnd, x0, y0, x1, y1, rows);
}

#if defined(WZ_WIDE_SPANS)
// The same arithmetic as the four-pixel helpers above, lane for lane, on eight pixels: every
// pixel comes out bit for bit as there (the 256-bit unpack, pack and shuffle steps work on each
// 128-bit half as the 128-bit ones do on the whole).
WZ_AVX2 inline __m256i Div255Lanes8(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

template <bool kTinted>
WZ_AVX2 inline __m256i PremultiplyHalf8(__m256i s16, __m256i colour16, __m256i& a) {
  // Each pixel's alpha (its fourth 16-bit lane) in all four of its lanes, by one byte shuffle.
  const __m256i alphaEverywhere =
      _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                       6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i m = kTinted ? Div255Lanes8(_mm256_mullo_epi16(s16, colour16)) : s16;
  a = _mm256_shuffle_epi8(m, alphaEverywhere);
  // The colour lanes times the alpha, the alpha lane (3 and 7 of each half) times 255.
  const __m256i by = _mm256_blend_epi16(a, full, 0x88);
  return Div255Lanes8(_mm256_mullo_epi16(m, by));
}

template <bool kAdditive, bool kTinted>
WZ_AVX2 inline __m256i PremultiplyPixels8(__m256i s, __m256i colour16, __m256i& inv) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi16(255);
  __m256i alphas[2];
  const __m256i lo = PremultiplyHalf8<kTinted>(_mm256_unpacklo_epi8(s, zero), colour16, alphas[0]);
  const __m256i hi = PremultiplyHalf8<kTinted>(_mm256_unpackhi_epi8(s, zero), colour16, alphas[1]);
  const __m256i out = _mm256_packus_epi16(lo, hi);
  if (kAdditive) return _mm256_andnot_si256(_mm256_set1_epi32(static_cast<int>(0xFF000000u)), out);
  inv = _mm256_packus_epi16(_mm256_sub_epi16(full, alphas[0]), _mm256_sub_epi16(full, alphas[1]));
  return out;
}

template <bool kAdditive, bool kTargetAlpha>
WZ_AVX2 inline __m256i BlendPremultipliedPixels8(__m256i p, __m256i inv, __m256i d) {
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  __m256i out;
  if (kAdditive) {
    out = _mm256_adds_epu8(p, d);
  } else {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo =
        Div255Lanes8(_mm256_mullo_epi16(_mm256_unpacklo_epi8(inv, zero), _mm256_unpacklo_epi8(d, zero)));
    const __m256i hi =
        Div255Lanes8(_mm256_mullo_epi16(_mm256_unpackhi_epi8(inv, zero), _mm256_unpackhi_epi8(d, zero)));
    out = _mm256_add_epi8(p, _mm256_packus_epi16(lo, hi));
  }
  return kTargetAlpha ? out : _mm256_andnot_si256(alphaBytes, out);
}

// Lanes 0 .. n - 1 all ones, the others zero (1 <= n <= 8).
WZ_AVX2 inline __m256i LeadingLanes8(int n) {
  alignas(32) static const std::int32_t kLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes + 8 - n));
}

// row[index[k] - base] for k = 0 .. 7.
WZ_AVX2 inline __m256i Gather8(const std::uint32_t* row, const std::uint32_t* index, std::uint32_t base) {
  return _mm256_set_epi32(
      static_cast<int>(row[index[7] - base]), static_cast<int>(row[index[6] - base]),
      static_cast<int>(row[index[5] - base]), static_cast<int>(row[index[4] - base]),
      static_cast<int>(row[index[3] - base]), static_cast<int>(row[index[2] - base]),
      static_cast<int>(row[index[1] - base]), static_cast<int>(row[index[0] - base]));
}

// Eight premultiplied texels over the pixels at `out`, of which the first `left` (at least 1) are
// the span's. Short of eight, the eight are read and written whole where they lie inside the
// target (before `end`), the ones past the span written back as they were; else only the span's
// are read and written (masked).
template <bool kAdditive, bool kTargetAlpha>
WZ_AVX2 inline void BlendEight(std::uint32_t* out, int left, const std::uint32_t* end, __m256i p, __m256i inv) {
  __m256i* o = reinterpret_cast<__m256i*>(out);
  if (left >= 8) {
    _mm256_storeu_si256(o, BlendPremultipliedPixels8<kAdditive, kTargetAlpha>(p, inv, _mm256_loadu_si256(o)));
    return;
  }
  const __m256i keep = LeadingLanes8(left);
  if (out + 8 <= end) {
    const __m256i d = _mm256_loadu_si256(o);
    _mm256_storeu_si256(o, _mm256_blendv_epi8(d, BlendPremultipliedPixels8<kAdditive, kTargetAlpha>(p, inv, d), keep));
    return;
  }
  int* at = reinterpret_cast<int*>(out);
  _mm256_maskstore_epi32(at, keep,
                         BlendPremultipliedPixels8<kAdditive, kTargetAlpha>(p, inv, _mm256_maskload_epi32(at, keep)));
}

// Eight pixels at a time, on AVX2.
struct EightLanes {
  using V = __m256i;
  static constexpr int kWidth = 8;
  WZ_AVX2 static V Zero() { return _mm256_setzero_si256(); }
  WZ_AVX2 static V Colour16(std::uint32_t colour) {
    return _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(colour)), _mm256_setzero_si256());
  }
  WZ_AVX2 static V Load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  WZ_AVX2 static V LoadPart(const std::uint32_t* p, int n) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), LeadingLanes8(n));
  }
  WZ_AVX2 static void Store(std::uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  WZ_AVX2 static V Gather(const std::uint32_t* row, const std::uint32_t* index, std::uint32_t base) {
    return Gather8(row, index, base);
  }
  template <bool kAdditive, bool kTinted>
  WZ_AVX2 static V Premultiply(V s, V colour16, V& inv) {
    return PremultiplyPixels8<kAdditive, kTinted>(s, colour16, inv);
  }
  template <bool kAdditive, bool kTargetAlpha>
  WZ_AVX2 static void Blend(std::uint32_t* out, int left, const std::uint32_t* end, V p, V inv) {
    BlendEight<kAdditive, kTargetAlpha>(out, left, end, p, inv);
  }
};

// The rows of a scaled span whose pixels take at most eight texel columns (a small picture such as
// a particle's, at any size): a texel row's eight texels are premultiplied in a register, and each
// group of eight pixels picks its texels from them by one lane permutation. The same texels and
// arithmetic as SpanRowsWith, without its gathers and working rows.
template <bool kAdditive, bool kTargetAlpha, bool kTinted>
WZ_AVX2 void SpanRowsFromEightTexels(const QuadSpan& q, const std::uint32_t* texels, int texPitch,
                                     const std::uint32_t* texelEnd, std::uint32_t* target, int targetPitch,
                                     const std::uint32_t* targetEnd, int x0, int y0, int x1, int y1,
                                     const std::uint32_t* columns) {
  const int n = x1 - x0;
  const int groups = (n + 7) / 8;
  const int first = static_cast<int>(columns[0]);
  const __m256i base = _mm256_set1_epi32(first);
  const __m256i colour16 = EightLanes::Colour16(q.colour);
  const __m256i zero = _mm256_setzero_si256();
  // The row's last group, short of eight pixels, is read and written whole (the pixels past the
  // span written back as they were) wherever the target goes on past it, as BlendEight does: the
  // last row tells for all. Its lanes are worked out once.
  const int lastLeft = n - 8 * (groups - 1);
  const bool lastWhole =
      lastLeft == 8 ||
      target + static_cast<std::ptrdiff_t>(y1 - 1) * targetPitch + x0 + 8 * (groups - 1) + 8 <= targetEnd;
  const __m256i keep = LeadingLanes8(lastLeft);
  const auto blendRow = [&](std::uint32_t* out, auto&& pixels) WZ_AVX2 {
    for (int g = 0; g < groups; ++g) {
      __m256i p, inv;
      pixels(g, p, inv);
      __m256i* o = reinterpret_cast<__m256i*>(out + 8 * g);
      if (g + 1 < groups || lastLeft == 8) {
        _mm256_storeu_si256(o, BlendPremultipliedPixels8<kAdditive, kTargetAlpha>(p, inv, _mm256_loadu_si256(o)));
      } else if (lastWhole) {
        const __m256i d = _mm256_loadu_si256(o);
        _mm256_storeu_si256(o,
                            _mm256_blendv_epi8(d, BlendPremultipliedPixels8<kAdditive, kTargetAlpha>(p, inv, d), keep));
      } else {
        BlendEight<kAdditive, kTargetAlpha>(out + 8 * g, lastLeft, targetEnd, p, inv);
      }
    }
  };
  // A texel row's eight texels, premultiplied (and 255 minus their alpha for normal blending).
  const auto premultiplied = [&](int texelRow, __m256i& inv) WZ_AVX2 {
    const std::uint32_t* from = texels + static_cast<std::ptrdiff_t>(texelRow) * texPitch + first;
    // The lanes past the span's texels are never picked; past the texture's end they are not read.
    const __m256i s =
        from + 8 <= texelEnd ? EightLanes::Load(from) : EightLanes::LoadPart(from, static_cast<int>(texelEnd - from));
    inv = zero;
    return PremultiplyPixels8<kAdditive, kTinted>(s, colour16, inv);
  };
  const auto pick = [&](int g) WZ_AVX2 { return _mm256_sub_epi32(EightLanes::Load(columns + 8 * g), base); };
  SpanTexelWalk walk(q.t, q.b, y0 - q.y0, q.y1 - q.y0);
  // Grown down, a span takes each texel row for several rows: each of the rows it may take (from
  // its first to the quad's last) is premultiplied and picked once, into a table the rows blend
  // from.
  const int top = walk.Texel();
  const int distinct = q.b - top;
  constexpr int kTableRows = 8;
  constexpr int kTableGroups = 8;
  if (distinct < y1 - y0 && distinct <= kTableRows && groups <= kTableGroups) {
    alignas(32) __m256i pre[kTableRows * kTableGroups];
    alignas(32) __m256i invs[kAdditive ? 1 : kTableRows * kTableGroups];
    for (int r = 0; r < distinct; ++r) {
      __m256i inv;
      const __m256i p = premultiplied(top + r, inv);
      for (int g = 0; g < groups; ++g) {
        const __m256i lanes = pick(g);
        pre[r * groups + g] = _mm256_permutevar8x32_epi32(p, lanes);
        if (!kAdditive) invs[r * groups + g] = _mm256_permutevar8x32_epi32(inv, lanes);
      }
    }
    for (int y = y0; y < y1; ++y, walk.Next()) {
      const int at = (walk.Texel() - top) * groups;
      std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x0;
      blendRow(out, [&](int g, __m256i& p, __m256i& inv) WZ_AVX2 {
        p = pre[at + g];
        inv = kAdditive ? zero : invs[kAdditive ? 0 : at + g];
      });
    }
    return;
  }
  for (int y = y0; y < y1; ++y, walk.Next()) {
    // Every row premultiplies its texel row again: cheaper than a branch on whether the row is new,
    // which at a scale that is no whole number follows no pattern the predictor learns.
    __m256i rowInv;
    const __m256i rowPre = premultiplied(walk.Texel(), rowInv);
    std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x0;
    blendRow(out, [&](int g, __m256i& p, __m256i& inv) WZ_AVX2 {
      const __m256i lanes = pick(g);
      p = _mm256_permutevar8x32_epi32(rowPre, lanes);
      inv = kAdditive ? zero : _mm256_permutevar8x32_epi32(rowInv, lanes);
    });
  }
}

template <bool kAdditive, bool kTargetAlpha, bool kTinted>
WZ_AVX2 void DrawSpanRows8(const QuadSpan& q, const std::uint32_t* texels, int texPitch, const std::uint32_t* texelEnd,
                           std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd, int x0, int y0,
                           int x1, int y1, const SpanRows& rows) {
  SpanRowsWith<EightLanes, kAdditive, kTargetAlpha, kTinted>(q, texels, texPitch, texelEnd, target, targetPitch,
                                                             targetEnd, x0, y0, x1, y1, rows);
}

std::atomic<bool> g_WideSpansAllowed{true};

bool UseWideSpans() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported && g_WideSpansAllowed.load(std::memory_order_relaxed);
}
#endif
#else
template <bool kAdditive, bool kTargetAlpha, bool kTinted>
void DrawSpanRows(const QuadSpan& q, const std::uint32_t* texels, int texPitch, const std::uint32_t*,
                  std::uint32_t* target, int targetPitch, const std::uint32_t*, int x0, int y0, int x1, int y1,
                  const SpanRows& rows) {
  const int n = x1 - x0;
  const std::uint32_t* columns = rows.columns;
  // Grown across, the row's texels are premultiplied before they are repeated; shrunk, after.
  const int first = columns ? static_cast<int>(columns[0]) : 0;
  const int texelCount = columns ? static_cast<int>(columns[n - 1]) - first + 1 : n;
  const bool repeat = columns && texelCount <= n;
  int lastRow = -1;
  SpanTexelWalk walk(q.t, q.b, y0 - q.y0, q.y1 - q.y0);
  for (int y = y0; y < y1; ++y, walk.Next()) {
    const int texelRow = walk.Texel();
    if (texelRow != lastRow) {
      const std::uint32_t* row = texels + static_cast<std::ptrdiff_t>(texelRow) * texPitch;
      if (repeat) {
        PremultiplyRun<kAdditive, kTinted>(row + first, rows.preTexels, rows.invTexels, texelCount, q.colour);
        GatherRun(rows.preTexels, columns, static_cast<std::uint32_t>(first), rows.pre, n);
        if (!kAdditive) GatherRun(rows.invTexels, columns, static_cast<std::uint32_t>(first), rows.inv, n);
      } else if (columns) {
        GatherRun(row, columns, 0, rows.gathered, n);
        PremultiplyRun<kAdditive, kTinted>(rows.gathered, rows.pre, rows.inv, n, q.colour);
      } else {
        PremultiplyRun<kAdditive, kTinted>(row + q.l + (x0 - q.x0), rows.pre, rows.inv, n, q.colour);
      }
      lastRow = texelRow;
    }
    BlendPremultipliedRun<kAdditive, kTargetAlpha>(rows.pre, rows.inv,
                                                   target + static_cast<std::ptrdiff_t>(y) * targetPitch + x0, n);
  }
}
#endif

#if defined(WZ_WIDE_SPANS)
// The premultiplied rows of a scaled picture drawn again and again at one size, in one colour (the
// shadow under each of many balls), kept by the drawing thread and blended again: the gathers and
// the premultiplying are done once. They depend on the texture's texels (its serial and its write
// version: its texels change only under a write lock, which raises the version) and on the key:
// the quad's texels [l, r) x [t, b), its size in pixels, its drawn columns and its colour and
// blending. Each row is made the first time it is drawn.
struct KeptRows {
  static constexpr int kMaxSide = 64;  // rows, and drawn columns, of a picture kept at the most
  std::uint64_t serial = 0;
  std::uint64_t version = 0;
  int key[10] = {};
  std::uint64_t made = 0;  // bit r: row r of the quad is kept
  int stride = 0;          // entries a row (the drawn columns rounded up to eight)
  unsigned used = 0;       // when it was last taken
  std::vector<std::uint32_t> pre;
  std::vector<std::uint32_t> inv;
};
// A few pictures, the one taken longest ago replaced. One set per drawing thread.
struct KeptPictures {
  static constexpr int kCount = 4;
  KeptRows pictures[kCount];
  unsigned clock = 0;
  // The rows kept for this quad's drawn columns [x0, x1), made anew (none kept) if none are.
  KeptRows& For(const QuadSpan& q, std::uint64_t serial, std::uint64_t version, bool additive, int x0, int x1) {
    const int key[10] = {q.l, q.t, q.r, q.b, q.x1 - q.x0, q.y1 - q.y0, x0 - q.x0, x1 - x0,
                         static_cast<int>(q.colour), additive ? 1 : 0};
    ++clock;
    KeptRows* oldest = &pictures[0];
    for (KeptRows& kept : pictures) {
      if (kept.stride != 0 && kept.serial == serial && kept.version == version &&
          std::memcmp(kept.key, key, sizeof key) == 0) {
        kept.used = clock;
        return kept;
      }
      if (kept.used < oldest->used) oldest = &kept;
    }
    KeptRows& kept = *oldest;
    kept.serial = serial;
    kept.version = version;
    std::memcpy(kept.key, key, sizeof key);
    kept.made = 0;
    kept.stride = (x1 - x0 + 7) & ~7;
    const std::size_t size = static_cast<std::size_t>(kept.stride) * static_cast<std::size_t>(q.y1 - q.y0);
    if (kept.pre.size() < size) kept.pre.resize(size);
    if (!additive && kept.inv.size() < size) kept.inv.resize(size);
    kept.used = clock;
    return kept;
  }
};
thread_local KeptPictures t_Kept;

// The rows of a scaled span from the rows kept for it, each made (gathered, premultiplied and
// kept) the first time: the same texels and arithmetic as SpanRowsWith.
template <bool kAdditive, bool kTargetAlpha, bool kTinted>
WZ_AVX2 void SpanRowsKept(const QuadSpan& q, const std::uint32_t* texels, int texPitch, std::uint32_t* target,
                          int targetPitch, const std::uint32_t* targetEnd, int x0, int y0, int x1, int y1,
                          const std::uint32_t* columns, KeptRows& kept) {
  const int n = x1 - x0;
  const __m256i colour16 = EightLanes::Colour16(q.colour);
  const __m256i zero = _mm256_setzero_si256();
  SpanTexelWalk walk(q.t, q.b, y0 - q.y0, q.y1 - q.y0);
  for (int y = y0; y < y1; ++y, walk.Next()) {
    const int r = y - q.y0;
    std::uint32_t* pre = kept.pre.data() + static_cast<std::ptrdiff_t>(r) * kept.stride;
    std::uint32_t* inv = kAdditive ? nullptr : kept.inv.data() + static_cast<std::ptrdiff_t>(r) * kept.stride;
    std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x0;
    if (kept.made >> r & 1u) {
      for (int i = 0; i < n; i += 8)
        BlendEight<kAdditive, kTargetAlpha>(out + i, n - i, targetEnd, EightLanes::Load(pre + i),
                                            kAdditive ? zero : EightLanes::Load(inv + i));
      continue;
    }
    const std::uint32_t* row = texels + static_cast<std::ptrdiff_t>(walk.Texel()) * texPitch;
    for (int i = 0; i < n; i += 8) {
      __m256i a = zero;
      const __m256i p = PremultiplyPixels8<kAdditive, kTinted>(Gather8(row, columns + i, 0), colour16, a);
      EightLanes::Store(pre + i, p);
      if (!kAdditive) EightLanes::Store(inv + i, a);
      BlendEight<kAdditive, kTargetAlpha>(out + i, n - i, targetEnd, p, kAdditive ? zero : a);
    }
    kept.made |= std::uint64_t{1} << r;
  }
}
#endif

#if defined(WZ_WIDE_SPANS)
// The column table SpanTexelWalk(first, last, from, pixels) steps through, eight columns at a time:
// column i takes texel first + (last - first) (2 (from + i) + 1) / (2 pixels). The quotient is
// estimated in floats, within one of the true one below kColumnsEightTexels texels, then made
// exact by whole steps of the remainder (the numerator and 2 pixels fit in 32 bits). `stride`
// entries (a multiple of eight), those from n on the last column again.
constexpr int kColumnsEightTexels = 1 << 20;
WZ_AVX2 void ColumnsEight(int first, int last, int from, int pixels, int n, int stride, std::uint32_t* out) {
  const int denominator = 2 * pixels;
  const __m256i span = _mm256_set1_epi32(last - first);
  const __m256 reciprocal = _mm256_set1_ps(1.0f / static_cast<float>(denominator));
  const __m256i d = _mm256_set1_epi32(denominator);
  const __m256i lanes = _mm256_set_epi32(15, 13, 11, 9, 7, 5, 3, 1);  // 2 j + 1
  const __m256i base = _mm256_set1_epi32(first);
  const std::int64_t lastNumerator = static_cast<std::int64_t>(last - first) * (2 * (from + n - 1) + 1);
  const __m256i lastColumn = _mm256_set1_epi32(first + static_cast<int>(lastNumerator / denominator));
  const __m256i one = _mm256_set1_epi32(1);
  for (int i = 0; i < stride; i += 8) {
    const __m256i numerator =
        _mm256_mullo_epi32(span, _mm256_add_epi32(_mm256_set1_epi32(2 * (from + i)), lanes));
    // An estimate in floats, then whole steps until the remainder is in [0, denominator).
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(numerator), reciprocal));
    for (int k = 0; k < 2; ++k) {
      const __m256i rest = _mm256_sub_epi32(numerator, _mm256_mullo_epi32(q, d));
      q = _mm256_add_epi32(q, _mm256_and_si256(_mm256_cmpgt_epi32(rest, _mm256_sub_epi32(d, one)), one));
      q = _mm256_sub_epi32(q, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), rest), one));
    }
    const __m256i column = _mm256_add_epi32(base, q);
    // Past n the numerator may leave 32 bits: those entries are held to [first, the last column].
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_max_epi32(_mm256_min_epi32(column, lastColumn), base));
  }
}
#endif

// A column table a span took, with what it depends on: the quad's texel columns [l, r), its first
// drawn pixel, its width in pixels and the drawn (clipped) width; its entries up to that width
// rounded up to eight are set (the last column repeated), and it only grows.
struct ColumnTable {
  int key[5] = {0, 0, 0, 0, 0};
  std::vector<std::uint32_t> columns;
};
// The last tables, one a width (modulo their count): a particle system's quads take a few widths
// in turn as they grow and shrink. One set per drawing thread.
struct ColumnTables {
  static constexpr int kCount = 32;
  ColumnTable& For(int width) { return tables[static_cast<unsigned>(width) % kCount]; }
  ColumnTable tables[kCount];
};
thread_local ColumnTables t_Columns;

// Draws a span into a 32-bit target (0xAARRGGBB with alpha, or 0x00RRGGBB without) inside the
// clip rectangle [clipX0, clipX1) x [clipY0, clipY1). The texture's texels end at `texelEnd`, the
// target's pixels at `targetEnd`. `scratch` is working space.
void DrawSpan(const QuadSpan& q, const std::uint32_t* texels, int texPitch, const std::uint32_t* texelEnd,
              std::uint64_t serial, std::uint64_t version, bool additive, std::uint32_t* target, int targetPitch,
              const std::uint32_t* targetEnd, bool targetAlpha, int clipX0, int clipY0, int clipX1, int clipY1,
              std::vector<std::uint32_t>& scratch) {
  const int x0 = std::max(q.x0, clipX0);
  const int y0 = std::max(q.y0, clipY0);
  const int x1 = std::min(q.x1, clipX1);
  const int y1 = std::min(q.y1, clipY1);
  if (x0 >= x1 || y0 >= y1) return;
  const std::size_t n = static_cast<std::size_t>(x1 - x0);
  // Rows of whole groups of eight (the four-pixel rows take whole groups of four of them).
  const std::size_t stride = (n + 7) & ~std::size_t{7};
#if defined(WZ_WIDE_SPANS)
  const bool wide = UseWideSpans();
  // Unscaled across, a span of at most eight pixels takes the small pictures' rows too, by the
  // table of its own columns.
  const bool narrow = wide && n <= 8;
#else
  const bool narrow = false;
#endif
  // A quad scaled across takes its row's texels by a column table, the last one of its width again
  // when it is the same.
  const std::uint32_t* columns = nullptr;
  if (q.x1 - q.x0 != q.r - q.l || narrow) {
    ColumnTable& table = t_Columns.For(q.x1 - q.x0);
    const int key[5] = {q.l, q.r, x0 - q.x0, q.x1 - q.x0, x1 - x0};
    if (std::memcmp(key, table.key, sizeof key) != 0 || table.columns.size() < stride) {
      if (table.columns.size() < stride) table.columns.resize(stride);
      std::memcpy(table.key, key, sizeof key);
      std::uint32_t* out = table.columns.data();
#if defined(WZ_WIDE_SPANS)
      if (UseWideSpans() && q.r - q.l < kColumnsEightTexels) {
        ColumnsEight(q.l, q.r, x0 - q.x0, q.x1 - q.x0, static_cast<int>(n), static_cast<int>(stride), out);
      } else
#endif
      {
        SpanTexelWalk walk(q.l, q.r, x0 - q.x0, q.x1 - q.x0);
        for (std::size_t i = 0; i < n; ++i, walk.Next()) out[i] = static_cast<std::uint32_t>(walk.Texel());
        for (std::size_t i = n; i < stride; ++i) out[i] = out[n - 1];
      }
    }
    columns = table.columns.data();
  }
  const bool tinted = q.colour != 0xFFFFFFFFu;
  const int kind = (additive ? 4 : 0) | (targetAlpha ? 2 : 0) | (tinted ? 1 : 0);
#if defined(WZ_WIDE_SPANS)
  if (wide && columns && columns[n - 1] - columns[0] < 8) {
    // A small picture at any size: no working rows.
    using EightTexelRows = void (*)(const QuadSpan&, const std::uint32_t*, int, const std::uint32_t*, std::uint32_t*,
                                    int, const std::uint32_t*, int, int, int, int, const std::uint32_t*);
    static const EightTexelRows kEightTexelRows[8] = {
        SpanRowsFromEightTexels<false, false, false>, SpanRowsFromEightTexels<false, false, true>,
        SpanRowsFromEightTexels<false, true, false>,  SpanRowsFromEightTexels<false, true, true>,
        SpanRowsFromEightTexels<true, false, false>,  SpanRowsFromEightTexels<true, false, true>,
        SpanRowsFromEightTexels<true, true, false>,   SpanRowsFromEightTexels<true, true, true>};
    kEightTexelRows[kind](q, texels, texPitch, texelEnd, target, targetPitch, targetEnd, x0, y0, x1, y1, columns);
    return;
  }
  if (wide && columns && q.y1 - q.y0 <= KeptRows::kMaxSide && x1 - x0 <= KeptRows::kMaxSide) {
    // A scaled picture of some size: its rows kept for the next time it is drawn the same.
    using KeptRowsOf = void (*)(const QuadSpan&, const std::uint32_t*, int, std::uint32_t*, int, const std::uint32_t*,
                                int, int, int, int, const std::uint32_t*, KeptRows&);
    static const KeptRowsOf kKeptRows[8] = {
        SpanRowsKept<false, false, false>, SpanRowsKept<false, false, true>, SpanRowsKept<false, true, false>,
        SpanRowsKept<false, true, true>,   SpanRowsKept<true, false, false>, SpanRowsKept<true, false, true>,
        SpanRowsKept<true, true, false>,   SpanRowsKept<true, true, true>};
    KeptRows& kept = t_Kept.For(q, serial, version, additive, x0, x1);
    kKeptRows[kind](q, texels, texPitch, target, targetPitch, targetEnd, x0, y0, x1, y1, columns, kept);
    return;
  }
#endif
  scratch.resize(6 * stride);
  const SpanRows rows{columns,
                      scratch.data() + stride,
                      scratch.data() + 2 * stride,
                      scratch.data() + 3 * stride,
                      scratch.data() + 4 * stride,
                      scratch.data() + 5 * stride};
  using Rows = void (*)(const QuadSpan&, const std::uint32_t*, int, const std::uint32_t*, std::uint32_t*, int,
                        const std::uint32_t*, int, int, int, int, const SpanRows&);
#if defined(WZ_WIDE_SPANS)
  static const Rows kWideRows[8] = {DrawSpanRows8<false, false, false>, DrawSpanRows8<false, false, true>,
                                    DrawSpanRows8<false, true, false>,  DrawSpanRows8<false, true, true>,
                                    DrawSpanRows8<true, false, false>,  DrawSpanRows8<true, false, true>,
                                    DrawSpanRows8<true, true, false>,   DrawSpanRows8<true, true, true>};
  if (wide) {
    kWideRows[kind](q, texels, texPitch, texelEnd, target, targetPitch, targetEnd, x0, y0, x1, y1, rows);
    return;
  }
#endif
  static const Rows kRows[8] = {DrawSpanRows<false, false, false>, DrawSpanRows<false, false, true>,
                                DrawSpanRows<false, true, false>,  DrawSpanRows<false, true, true>,
                                DrawSpanRows<true, false, false>,  DrawSpanRows<true, false, true>,
                                DrawSpanRows<true, true, false>,   DrawSpanRows<true, true, true>};
  kRows[kind](q, texels, texPitch, texelEnd, target, targetPitch, targetEnd, x0, y0, x1, y1, rows);
}

// A textured triangle of one colour as SDL's software rasteriser draws it: corners truncated to
// whole pixels and kept in half pixels, texels as PlaceTexels sends them times the padded size,
// truncated, with the largest column and row moved in by one; the pixels whose centres pass the
// three edge functions under the top-left rule, each taking the texel its barycentric weights
// give, truncated. All of it integer arithmetic, so the same pixels come out of the same numbers.
struct TriangleSpan {
  std::int64_t dx[3], dy[3];  // corners in half pixels
  std::int64_t sx[3], sy[3];  // texels on the padded texture
  std::int64_t area;          // twice the signed area in half pixels, positive clockwise
  std::uint32_t colour;
};

// A triangle of DrawDotProductTriangles, taken the same way: its corners, the normal map's texels
// (stage 0) and the diffuse colour in `t`; the picture's texels (stage 1), the light vector (the
// specular colour) and the picture's place among the batch's textures.
struct DotProductSpan {
  TriangleSpan t;
  std::int64_t sx1[3], sy1[3];
  std::uint32_t specular;
  std::uint16_t texture1;
};

// An upright quad of DrawDotProductTriangles (its two triangles in the renderer's layout) as the
// rasteriser draws it: the pixels, the normal map's texels and the diffuse colour in `q`, the
// picture's texels [l1, r1) x [t1, b1), the light vector and the picture's place in the batch.
// Additive quads of several lights on the same pixels and texels are drawn as one: then `lights`
// counts them, and the batch holds their colours from `firstLight` on.
struct DotProductQuad {
  QuadSpan q;
  int l1, t1, r1, b1;
  std::uint32_t specular;
  std::uint16_t texture1;
  std::uint32_t lights = 1;
  std::uint32_t firstLight = 0;
};

// One light's colours on a dot-product quad: the diffuse colour and the light vector (specular).
struct DotProductLight {
  std::uint32_t diffuse, specular;
};
// The lights one quad joins at most; the next starts a quad of its own.
constexpr std::uint32_t kMaxJoinedLights = 8;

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

inline std::int64_t Cross(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t cx,
                          std::int64_t cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// The corners (x, y) as the rasteriser takes them, and the area; false when one lies so far off
// the target that the rasteriser's arithmetic would overflow.
bool TriangleCorners(const float (&x)[3], const float (&y)[3], TriangleSpan& out) {
  constexpr float kLimit = 4096.0f;
  for (int k = 0; k < 3; ++k) {
    const float px = x[k] + kCentreShift;
    const float py = y[k] + kCentreShift;
    if (!(px > -kLimit && px < kLimit && py > -kLimit && py < kLimit)) return false;
    out.dx[k] = static_cast<std::int64_t>(static_cast<int>(px)) * 2;
    out.dy[k] = static_cast<std::int64_t>(static_cast<int>(py)) * 2;
  }
  out.area = Cross(out.dx[0], out.dy[0], out.dx[1], out.dy[1], out.dx[2], out.dy[2]);
  return true;
}

// The texels the rasteriser takes for the corners' texture coordinates on a texture of that size;
// false when a texel times the area would pass the 32 bits the rasteriser keeps it in.
bool TriangleTexels(const float (&u)[3], const float (&v)[3], int texWidth, int texHeight, std::int64_t area,
                    std::int64_t (&sx)[3], std::int64_t (&sy)[3]) {
  float su[3], sv[3];
  PlaceTexelCoords(u, static_cast<float>(texWidth), su);
  PlaceTexelCoords(v, static_cast<float>(texHeight), sv);
  const float paddedWidth = static_cast<float>(texWidth + 1);
  const float paddedHeight = static_cast<float>(texHeight + 1);
  for (int k = 0; k < 3; ++k) {
    sx[k] = static_cast<int>(su[k] * paddedWidth);
    sy[k] = static_cast<int>(sv[k] * paddedHeight);
  }
  auto moveIn = [](std::int64_t (&s)[3]) {
    const std::int64_t low = std::min(s[0], std::min(s[1], s[2]));
    const std::int64_t high = std::max(s[0], std::max(s[1], s[2]));
    if (high > low)
      for (std::int64_t& t : s)
        if (t == high) --t;
  };
  moveIn(sx);
  moveIn(sy);
  // The rasteriser keeps a texel times the area in 32 bits.
  const std::int64_t texel = std::max({sx[0], sx[1], sx[2], sy[0], sy[1], sy[2]});
  return std::abs(area) * texel <= INT32_MAX;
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

// The rasteriser's top-left rule: pixels on an edge of this kind are inside.
inline bool TopLeftEdge(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, bool clockwise) {
  if (clockwise) return (ay == by && ax < bx) || by < ay;
  return (ay == by && bx < ax) || ay < by;
}

// floor(n / d) and its remainder in [0, d), d > 0.
inline void FloorDivide(std::int64_t n, std::int64_t d, std::int64_t& q, std::int64_t& r) {
  q = n / d;
  r = n % d;
  if (r < 0) {
    r += d;
    --q;
  }
}

// The pixels a triangle's rows may touch: its bounding rectangle in whole pixels, clipped to
// [clipX0, clipX1) x [clipY0, clipY1); false when nothing of it is left.
bool ClippedBounds(const TriangleSpan& t, std::int64_t clipX0, std::int64_t clipY0, std::int64_t clipX1,
                   std::int64_t clipY1, std::int64_t& x0, std::int64_t& y0, std::int64_t& x1, std::int64_t& y1) {
  const std::int64_t minX = std::min(t.dx[0], std::min(t.dx[1], t.dx[2]));
  const std::int64_t maxX = std::max(t.dx[0], std::max(t.dx[1], t.dx[2]));
  const std::int64_t minY = std::min(t.dy[0], std::min(t.dy[1], t.dy[2]));
  const std::int64_t maxY = std::max(t.dy[0], std::max(t.dy[1], t.dy[2]));
  x0 = std::max(minX / 2, clipX0);
  y0 = std::max(minY / 2, clipY0);
  x1 = std::min(minX / 2 + (maxX - minX) / 2, clipX1);
  y1 = std::min(minY / 2 + (maxY - minY) / 2, clipY1);
  return x0 < x1 && y0 < y1;
}

// The texel a triangle's pixel takes along a row, stepped a pixel at a time: a texel coordinate
// and its remainder times the area, kept exact in integers.
struct TriangleTexelWalk {
  std::int64_t u, uRest, v, vRest;
  std::int64_t stepU, stepURest, stepV, stepVRest, area;
  int texWidth, texHeight;
  // The current pixel's texel index (column and row texWidth, texHeight are the padding, copies of
  // the last ones), then on to the next pixel.
  int Next() {
    const int tx = static_cast<int>(std::min<std::int64_t>(u, texWidth - 1));
    const int ty = static_cast<int>(std::min<std::int64_t>(v, texHeight - 1));
    // The carries without branches: which way they go is no pattern a predictor learns.
    uRest += stepURest;
    const std::int64_t uCarry = -static_cast<std::int64_t>(uRest >= area);
    u += stepU - uCarry;
    uRest -= uCarry & area;
    vRest += stepVRest;
    const std::int64_t vCarry = -static_cast<std::int64_t>(vRest >= area);
    v += stepV - vCarry;
    vRest -= vCarry & area;
    return ty * texWidth + tx;
  }
};

// One texture's corners in a triangle's rows: its texels and its size.
struct TexelSet {
  const std::int64_t* sx;
  const std::int64_t* sy;
  int width;
  int height;
};

// The rows of a triangle in [y0, y1) of its bounds, with a texel walk for each of kSets textures:
// begin(walks) once their texel steps are known, then for each row with pixels inside all three
// edges, row(y, x, n, walks) with the row, its first pixel, their count and the walks at it.
// Inlined into each entry, which carries its own instruction set.
// Without texels (kTexels false), a fill: the sets are not read, `begin` is not called and the
// walks are left unset.
template <bool kTexels = true, int kSets, class Begin, class Row>
__attribute__((always_inline)) inline void TriangleRowsWith(const TriangleSpan& t,
                                                            const TexelSet (&sets)[kSets], int clipX0,
                                                            int clipY0, int clipX1, int clipY1, Begin&& begin,
                                                            Row&& row) {
  std::int64_t area = t.area;
  if (area == 0) return;
  const bool clockwise = area > 0;
  if (!clockwise) area = -area;
  std::int64_t x0, y0, x1, y1;
  if (!ClippedBounds(t, clipX0, clipY0, clipX1, clipY1, x0, y0, x1, y1)) return;
  // Edge k runs from corner k + 1 to corner k + 2; its function steps by `step` a pixel across
  // and by `down` a pixel down, from its value at the first pixel's centre.
  const int sign = clockwise ? 1 : -1;
  std::int64_t value[3], step[3], down[3], bias[3];
  for (int k = 0; k < 3; ++k) {
    const int a = (k + 1) % 3, b = (k + 2) % 3;
    step[k] = sign * (t.dy[a] - t.dy[b]) * 2;
    down[k] = sign * (t.dx[b] - t.dx[a]) * 2;
    value[k] = sign * Cross(t.dx[a], t.dy[a], t.dx[b], t.dy[b], x0 * 2 + 1, y0 * 2 + 1);
    bias[k] = TopLeftEdge(t.dx[a], t.dy[a], t.dx[b], t.dy[b], clockwise) ? 0 : -1;
  }
  // Texel = (w0 (s0 - s2) + w1 (s1 - s2) + s2 area) / area, the weights never negative inside: a
  // quotient and remainder of a numerator from 0 to INT32_MAX (as the rasteriser's arithmetic keeps
  // texel times area), through the area's reciprocal and one correction instead of a division.
  const double reciprocal = 1.0 / static_cast<double>(area);
  const auto divide = [area, reciprocal](std::int64_t n, std::int64_t& q, std::int64_t& r) {
    q = static_cast<std::int64_t>(static_cast<double>(n) * reciprocal);
    r = n - q * area;
    if (r < 0) {
      --q;
      r += area;
    } else if (r >= area) {
      ++q;
      r -= area;
    }
  };
  std::int64_t ux0[kSets], ux1[kSets], uy0[kSets], uy1[kSets];
  TriangleTexelWalk walks[kSets] = {};
  for (int s = 0; s < (kTexels ? kSets : 0); ++s) {
    const std::int64_t* sx = sets[s].sx;
    const std::int64_t* sy = sets[s].sy;
    ux0[s] = sx[0] - sx[2];
    ux1[s] = sx[1] - sx[2];
    uy0[s] = sy[0] - sy[2];
    uy1[s] = sy[1] - sy[2];
    TriangleTexelWalk& walk = walks[s];
    walk.area = area;
    walk.texWidth = sets[s].width;
    walk.texHeight = sets[s].height;
    FloorDivide(step[0] * ux0[s] + step[1] * ux1[s], area, walk.stepU, walk.stepURest);
    FloorDivide(step[0] * uy0[s] + step[1] * uy1[s], area, walk.stepV, walk.stepVRest);
  }
  if constexpr (kTexels) begin(static_cast<const TriangleTexelWalk(&)[kSets]>(walks));
  // Where a sloped edge crosses the row: floor(c / |step|) of its biased value c and the remainder,
  // stepped down the rows without dividing (an edge rising across bounds the row's first pixel
  // at -floor(c / step) while c < 0; a falling one its last at floor(c / -step) while c >= 0).
  std::int64_t cross[3], rest[3], crossDown[3], restDown[3], slope[3];
  for (int k = 0; k < 3; ++k) {
    slope[k] = step[k] < 0 ? -step[k] : step[k];
    if (slope[k] == 0) continue;
    FloorDivide(value[k] + bias[k], slope[k], cross[k], rest[k]);
    FloorDivide(down[k], slope[k], crossDown[k], restDown[k]);
  }
  for (std::int64_t y = y0; y < y1; ++y) {
    // The row's pixels inside all three edges: [from, to) of the clipped width.
    std::int64_t from = 0, to = x1 - x0;
    for (int k = 0; k < 3; ++k) {
      if (step[k] == 0) {
        if (value[k] + bias[k] < 0) to = from;
      } else if (step[k] > 0) {
        if (cross[k] < 0) from = std::max(from, -cross[k]);
      } else {
        to = cross[k] < 0 ? from : std::min(to, cross[k] + 1);
      }
    }
    if (from < to) {
      if constexpr (kTexels) {
        const std::int64_t w0 = value[0] + from * step[0];
        const std::int64_t w1 = value[1] + from * step[1];
        for (int s = 0; s < kSets; ++s) {
          TriangleTexelWalk& walk = walks[s];
          divide(w0 * ux0[s] + w1 * ux1[s] + sets[s].sx[2] * area, walk.u, walk.uRest);
          divide(w0 * uy0[s] + w1 * uy1[s] + sets[s].sy[2] * area, walk.v, walk.vRest);
        }
      }
      row(y, x0 + from, static_cast<int>(to - from), walks);
    }
    for (int k = 0; k < 3; ++k) {
      value[k] += down[k];
      if (slope[k] == 0) continue;
      rest[k] += restDown[k];
      const std::int64_t carry = rest[k] >= slope[k] ? 1 : 0;
      cross[k] += crossDown[k] + carry;
      rest[k] -= carry * slope[k];
    }
  }
}

// n texels of a row walk gathered into `out`, written four at a time as GatherRun writes them.
inline void GatherWalk(const std::uint32_t* texels, TriangleTexelWalk& walk, std::uint32_t* out, int n) {
  const auto next = [&] { return static_cast<int>(texels[walk.Next()]); };
#if defined(__SSE2__)
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const int a = next(), b = next(), c = next(), d = next();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_set_epi32(d, c, b, a));
  }
  if (i < n) {
    const int rest = n - i;
    const int a = next();
    const int b = rest > 1 ? next() : 0;
    const int c = rest > 2 ? next() : 0;
    StorePixels(out + i, rest, _mm_set_epi32(0, c, b, a));
  }
#else
  for (int i = 0; i < n; ++i) out[i] = static_cast<std::uint32_t>(next());
#endif
}

template <bool kAdditive, bool kTargetAlpha, bool kTinted>
void DrawTriangleRows(const TriangleSpan& t, const std::uint32_t* texels, int texWidth, int texHeight,
                      std::uint32_t* target, int targetPitch, const std::uint32_t*, int clipX0, int clipY0,
                      int clipX1, int clipY1, std::vector<std::uint32_t>& scratch) {
  const TexelSet sets[1] = {{t.sx, t.sy, texWidth, texHeight}};
  TriangleRowsWith(t, sets, clipX0, clipY0, clipX1, clipY1, [](const TriangleTexelWalk(&)[1]) {},
                   [&](std::int64_t y, std::int64_t x, int n, TriangleTexelWalk(&walks)[1]) {
                     const std::size_t width = static_cast<std::size_t>(n);
                     if (scratch.size() < 3 * width) scratch.resize(3 * width);
                     std::uint32_t* gathered = scratch.data();
                     std::uint32_t* pre = scratch.data() + width;
                     std::uint32_t* inv = scratch.data() + 2 * width;
                     GatherWalk(texels, walks[0], gathered, n);
                     PremultiplyRun<kAdditive, kTinted>(gathered, pre, inv, n, t.colour);
                     BlendPremultipliedRun<kAdditive, kTargetAlpha>(
                         pre, inv, target + static_cast<std::ptrdiff_t>(y) * targetPitch + x, n);
                   });
}

// What a dot-product triangle's pixels take from its colours: the light vector (the specular
// colour) as the factors 2c - 255 of red, green and blue, and the diffuse colour as the factors that
// turn a dot product and a picture texel's alpha into each channel's light.
//
// A pixel's dot product is D = sum((2n - 255)(2l - 255)) over red, green and blue of the normal-map
// texel n and the light l, clamped to 0 .. 255 x 255 (D / 65025 is the dot product of the two
// vectors, 0..1). Each channel adds K D A a / 65025^2 of the diffuse colour's channel K, its alpha
// A and the picture texel's alpha a, rounded to the nearest level: several lights on one pixel
// stay within their rounding of the exact sum. D a (below 2^24) is exact in a float, the rest one
// product and one rounding, worked out alike four and eight pixels at a time. In normal blending
// the alpha is a A / 255, rounded.
struct DotProductFactors {
  int r, g, b;
  float kr, kg, kb;
  std::uint32_t alpha;
  DotProductFactors(std::uint32_t diffuse, std::uint32_t specular)
      : r(2 * static_cast<int>((specular >> 16) & 0xFF) - 255),
        g(2 * static_cast<int>((specular >> 8) & 0xFF) - 255),
        b(2 * static_cast<int>(specular & 0xFF) - 255),
        kr(Factor(diffuse, 16)),
        kg(Factor(diffuse, 8)),
        kb(Factor(diffuse, 0)),
        alpha(diffuse >> 24) {}
  static float Factor(std::uint32_t colour, int shift) {
    return static_cast<float>(((colour >> shift) & 0xFF) * (colour >> 24)) / (65025.0f * 65025.0f);
  }
};

// One pixel premultiplied (alpha 0 for additive blending, which keeps the target's) and, for normal
// blending, 255 minus its alpha in all four bytes into `inv`.
template <bool kAdditive>
inline std::uint32_t DotProductPixel(std::uint32_t normal, std::uint32_t picture, const DotProductFactors& f,
                                     std::uint32_t& inv) {
  const int sum = (2 * static_cast<int>((normal >> 16) & 0xFF) - 255) * f.r +
                  (2 * static_cast<int>((normal >> 8) & 0xFF) - 255) * f.g +
                  (2 * static_cast<int>(normal & 0xFF) - 255) * f.b;
  const std::uint32_t a = picture >> 24;
  const float t = static_cast<float>(static_cast<std::uint32_t>(std::clamp(sum, 0, 255 * 255)) * a);
  const auto channel = [t](float k) { return static_cast<std::uint32_t>(t * k + 0.5f); };
  std::uint32_t out = channel(f.kr) << 16 | channel(f.kg) << 8 | channel(f.kb);
  if (!kAdditive) {
    const std::uint32_t alpha = Div255(a * f.alpha + 127u);
    out |= alpha << 24;
    inv = (255u - alpha) * 0x01010101u;
  }
  return out;
}

// The rows of a dot-product triangle four pixels at a time: both textures' texels gathered, the
// pixels worked out one by one, then blended as a triangle's premultiplied texels are.
template <bool kAdditive, bool kTargetAlpha>
void DrawDotProductRows(const DotProductSpan& d, const std::uint32_t* normals, int w0, int h0,
                        const std::uint32_t* pictures, int w1, int h1, std::uint32_t* target, int targetPitch,
                        const std::uint32_t*, int clipX0, int clipY0, int clipX1, int clipY1,
                        std::vector<std::uint32_t>& scratch) {
  const TexelSet sets[2] = {{d.t.sx, d.t.sy, w0, h0}, {d.sx1, d.sy1, w1, h1}};
  const DotProductFactors factors(d.t.colour, d.specular);
  TriangleRowsWith(d.t, sets, clipX0, clipY0, clipX1, clipY1, [](const TriangleTexelWalk(&)[2]) {},
                   [&](std::int64_t y, std::int64_t x, int n, TriangleTexelWalk(&walks)[2]) {
                     const std::size_t width = static_cast<std::size_t>(n);
                     if (scratch.size() < 4 * width) scratch.resize(4 * width);
                     std::uint32_t* gathered = scratch.data();
                     std::uint32_t* pictured = scratch.data() + width;
                     std::uint32_t* pre = scratch.data() + 2 * width;
                     std::uint32_t* inv = scratch.data() + 3 * width;
                     GatherWalk(normals, walks[0], gathered, n);
                     GatherWalk(pictures, walks[1], pictured, n);
                     for (int i = 0; i < n; ++i)
                       pre[i] = DotProductPixel<kAdditive>(gathered[i], pictured[i], factors, inv[i]);
                     BlendPremultipliedRun<kAdditive, kTargetAlpha>(
                         pre, inv, target + static_cast<std::ptrdiff_t>(y) * targetPitch + x, n);
                   });
}

#if defined(WZ_WIDE_SPANS)
// Lanes of texel coordinates and their remainders less the area (so that they stay in 32 bits and
// carry when they reach 0), stepped on by `whole` and `restStep`.
WZ_AVX2 inline void StepLanes(__m256i& coordinate, __m256i& rest, __m256i whole, __m256i restStep, __m256i area) {
  rest = _mm256_add_epi32(rest, restStep);
  const __m256i carry = _mm256_cmpgt_epi32(rest, _mm256_set1_epi32(-1));
  coordinate = _mm256_sub_epi32(_mm256_add_epi32(coordinate, whole), carry);
  rest = _mm256_sub_epi32(rest, _mm256_and_si256(carry, area));
}

// A texel walk eight pixels at a time: each lane starts from a row's first pixel's walk plus its
// own offset (its number of pixels' steps, worked out once a triangle), then every lane steps eight
// pixels at once. Lanes past the row's end step on but are never read.
class WalkLanes {
 public:
  // The lanes' offsets and the step of eight pixels, from the triangle's walk.
  WZ_AVX2 void Begin(const TriangleTexelWalk& walk) {
    m_Area = _mm256_set1_epi32(static_cast<int>(walk.area));
    m_LastColumn = _mm256_set1_epi32(walk.texWidth - 1);
    m_LastRow = _mm256_set1_epi32(walk.texHeight - 1);
    m_Width = _mm256_set1_epi32(walk.texWidth);
    alignas(32) std::int32_t u[8], uRest[8], v[8], vRest[8];
    TriangleTexelWalk lane = walk;
    lane.u = lane.uRest = lane.v = lane.vRest = 0;
    for (int j = 0; j < 8; ++j, lane.Next()) {
      u[j] = static_cast<std::int32_t>(lane.u);
      uRest[j] = static_cast<std::int32_t>(lane.uRest);
      v[j] = static_cast<std::int32_t>(lane.v);
      vRest[j] = static_cast<std::int32_t>(lane.vRest);
    }
    m_LaneU = _mm256_load_si256(reinterpret_cast<const __m256i*>(u));
    m_LaneURest = _mm256_load_si256(reinterpret_cast<const __m256i*>(uRest));
    m_LaneV = _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
    m_LaneVRest = _mm256_load_si256(reinterpret_cast<const __m256i*>(vRest));
    std::int64_t whole, rest;
    FloorDivide(8 * (walk.stepU * walk.area + walk.stepURest), walk.area, whole, rest);
    m_WholeU = _mm256_set1_epi32(static_cast<int>(whole));
    m_RestU = _mm256_set1_epi32(static_cast<int>(rest));
    FloorDivide(8 * (walk.stepV * walk.area + walk.stepVRest), walk.area, whole, rest);
    m_WholeV = _mm256_set1_epi32(static_cast<int>(whole));
    m_RestV = _mm256_set1_epi32(static_cast<int>(rest));
  }
  // The lanes at a row's first pixel, whose walk is `walk`.
  WZ_AVX2 void Start(const TriangleTexelWalk& walk) {
    const __m256i zero = _mm256_setzero_si256();
    m_U = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(walk.u)), m_LaneU);
    m_URest = _mm256_set1_epi32(static_cast<int>(walk.uRest - walk.area));
    m_V = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(walk.v)), m_LaneV);
    m_VRest = _mm256_set1_epi32(static_cast<int>(walk.vRest - walk.area));
    StepLanes(m_U, m_URest, zero, m_LaneURest, m_Area);
    StepLanes(m_V, m_VRest, zero, m_LaneVRest, m_Area);
  }
  // The eight texels of the lanes, then on by eight pixels.
  WZ_AVX2 __m256i Next(const int* texels) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i tx = _mm256_max_epi32(_mm256_min_epi32(m_U, m_LastColumn), zero);
    const __m256i ty = _mm256_max_epi32(_mm256_min_epi32(m_V, m_LastRow), zero);
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(_mm256_mullo_epi32(ty, m_Width), tx));
    const __m256i s = _mm256_set_epi32(texels[at[7]], texels[at[6]], texels[at[5]], texels[at[4]], texels[at[3]],
                                       texels[at[2]], texels[at[1]], texels[at[0]]);
    StepLanes(m_U, m_URest, m_WholeU, m_RestU, m_Area);
    StepLanes(m_V, m_VRest, m_WholeV, m_RestV, m_Area);
    return s;
  }

 private:
  __m256i m_Area, m_LastColumn, m_LastRow, m_Width;
  __m256i m_LaneU, m_LaneURest, m_LaneV, m_LaneVRest;
  __m256i m_WholeU, m_RestU, m_WholeV, m_RestV;
  __m256i m_U, m_URest, m_V, m_VRest;
};

// The same rows eight pixels at a time. The texels are premultiplied and blended in registers, with
// the arithmetic of the four-pixel helpers.
template <bool kAdditive, bool kTargetAlpha, bool kTinted>
WZ_AVX2 void DrawTriangleRows8(const TriangleSpan& t, const std::uint32_t* texels, int texWidth, int texHeight,
                               std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd, int clipX0,
                               int clipY0, int clipX1, int clipY1, std::vector<std::uint32_t>&) {
  const __m256i colour16 = EightLanes::Colour16(t.colour);
  const __m256i zero = _mm256_setzero_si256();
  const int* const base = reinterpret_cast<const int*>(texels);
  const TexelSet sets[1] = {{t.sx, t.sy, texWidth, texHeight}};
  WalkLanes lanes;
  TriangleRowsWith(
      t, sets, clipX0, clipY0, clipX1, clipY1,
      [&](const TriangleTexelWalk(&walks)[1]) WZ_AVX2 { lanes.Begin(walks[0]); },
      [&](std::int64_t y, std::int64_t x, int n, const TriangleTexelWalk(&walks)[1]) WZ_AVX2 {
        std::uint32_t* const out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x;
        lanes.Start(walks[0]);
        for (int i = 0; i < n; i += 8) {
          __m256i inv = zero;
          const __m256i p = PremultiplyPixels8<kAdditive, kTinted>(lanes.Next(base), colour16, inv);
          BlendEight<kAdditive, kTargetAlpha>(out + i, n - i, targetEnd, p, kAdditive ? zero : inv);
        }
      });
}

// A normal texel's channels as 16-bit halves of its lane: blue and red in `br`, green and alpha in
// `ga`, so that one multiply-add a lane sums two channels' products and the pixels stay in order.
struct NormalLanes8 {
  __m256i br, ga;
  WZ_AVX2 explicit NormalLanes8(__m256i normals) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    br = _mm256_and_si256(normals, low);
    ga = _mm256_and_si256(_mm256_srli_epi32(normals, 8), low);
  }
};

// The factors of DotProductPixel for eight pixels of one triangle or quad. D = sum((2n - 255) L)
// over the channels, with L = 2l - 255 of the light, is worked out as sum(n 2L) - 255 sum(L): two
// multiply-adds of the split normal (NormalLanes8) and one subtraction, exact in 32 bits. The rest is
// DotProductPixel's float products and roundings, lane by lane.
struct DotProductLanes {
  __m256i lightBR, lightG, offset;
  __m256 k[3];
  __m256i diffuseAlpha;
  DotProductLanes() = default;
  WZ_AVX2 DotProductLanes(std::uint32_t diffuse, std::uint32_t specular) {
    const DotProductFactors f(diffuse, specular);
    const auto half = [](int v) { return static_cast<std::uint32_t>(2 * v) & 0xFFFFu; };
    lightBR = _mm256_set1_epi32(static_cast<int>(half(f.r) << 16 | half(f.b)));
    lightG = _mm256_set1_epi32(static_cast<int>(half(f.g)));  // alpha takes nothing
    offset = _mm256_set1_epi32(255 * (f.r + f.g + f.b));
    k[0] = _mm256_set1_ps(f.kr);
    k[1] = _mm256_set1_ps(f.kg);
    k[2] = _mm256_set1_ps(f.kb);
    diffuseAlpha = _mm256_set1_epi32(static_cast<int>(f.alpha));
  }
  // The light's red, green and blue of eight pixels, one channel a lane each, from the normals and
  // the picture texels' alpha as floats.
  WZ_AVX2 void Channels(const NormalLanes8& n, __m256 alphas, __m256i& r, __m256i& g, __m256i& b) const {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(n.br, lightBR), _mm256_madd_epi16(n.ga, lightG));
    sum = _mm256_sub_epi32(sum, offset);
    sum = _mm256_min_epi32(_mm256_max_epi32(sum, zero), _mm256_set1_epi32(255 * 255));
    // D a, both below 2^16, multiplied exactly as floats.
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(sum), alphas);
    const __m256 half = _mm256_set1_ps(0.5f);
    const auto channel = [&](int c) WZ_AVX2 {
      return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(t, k[c]), half));
    };
    r = channel(0);
    g = channel(1);
    b = channel(2);
  }
  // The same as pixels, alpha 0.
  WZ_AVX2 __m256i Added(const NormalLanes8& n, __m256 alphas) const {
    __m256i r, g, b;
    Channels(n, alphas, r, g, b);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)), b);
  }
  // DotProductPixel of eight pixels.
  template <bool kAdditive>
  WZ_AVX2 __m256i Pixels(__m256i normals, __m256i pictures, __m256i& inv) const {
    const __m256i a = _mm256_srli_epi32(pictures, 24);
    __m256i out = Added(NormalLanes8(normals), _mm256_cvtepi32_ps(a));
    if (!kAdditive) {
      const __m256i x = _mm256_add_epi32(_mm256_mullo_epi32(a, diffuseAlpha), _mm256_set1_epi32(127));
      const __m256i alpha =
          _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_srli_epi32(x, 8)), 8);
      out = _mm256_or_si256(out, _mm256_slli_epi32(alpha, 24));
      inv = _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(255), alpha), _mm256_set1_epi32(0x01010101));
    }
    return out;
  }
  // Whether the eight picture texels are all transparent: their pixels stay as they are.
  WZ_AVX2 static bool Transparent(__m256i pictures) {
    return _mm256_testz_si256(pictures, _mm256_set1_epi32(static_cast<int>(0xFF000000u))) != 0;
  }
};

template <bool kAdditive, bool kTargetAlpha>
WZ_AVX2 void DrawDotProductRows8(const DotProductSpan& d, const std::uint32_t* normals, int w0, int h0,
                                 const std::uint32_t* pictures, int w1, int h1, std::uint32_t* target,
                                 int targetPitch, const std::uint32_t* targetEnd, int clipX0, int clipY0, int clipX1,
                                 int clipY1, std::vector<std::uint32_t>&) {
  const __m256i zero = _mm256_setzero_si256();
  const DotProductLanes lanes(d.t.colour, d.specular);
  const int* const normalBase = reinterpret_cast<const int*>(normals);
  const int* const pictureBase = reinterpret_cast<const int*>(pictures);
  const TexelSet sets[2] = {{d.t.sx, d.t.sy, w0, h0}, {d.sx1, d.sy1, w1, h1}};
  WalkLanes normalLanes, pictureLanes;
  TriangleRowsWith(
      d.t, sets, clipX0, clipY0, clipX1, clipY1,
      [&](const TriangleTexelWalk(&walks)[2]) WZ_AVX2 {
        normalLanes.Begin(walks[0]);
        pictureLanes.Begin(walks[1]);
      },
      [&](std::int64_t y, std::int64_t x, int n, const TriangleTexelWalk(&walks)[2]) WZ_AVX2 {
        std::uint32_t* const out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x;
        normalLanes.Start(walks[0]);
        pictureLanes.Start(walks[1]);
        for (int i = 0; i < n; i += 8) {
          __m256i inv = zero;
          const __m256i picture = pictureLanes.Next(pictureBase);
          const __m256i normal = normalLanes.Next(normalBase);
          // A target without alpha gets 0 in every blended pixel's top byte, as from a triangle.
          if (kTargetAlpha && DotProductLanes::Transparent(picture)) continue;
          const __m256i p = lanes.Pixels<kAdditive>(normal, picture, inv);
          BlendEight<kAdditive, kTargetAlpha>(out + i, n - i, targetEnd, p, inv);
        }
      });
}
#endif

// Draws a triangle into a 32-bit target inside the clip rectangle, as DrawSpan does.
void DrawTriangleSpan(const TriangleSpan& t, const std::uint32_t* texels, int texWidth, int texHeight, bool additive,
                      std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd, bool targetAlpha,
                      int clipX0, int clipY0, int clipX1, int clipY1, std::vector<std::uint32_t>& scratch) {
  using Rows = void (*)(const TriangleSpan&, const std::uint32_t*, int, int, std::uint32_t*, int, const std::uint32_t*,
                        int, int, int, int, std::vector<std::uint32_t>&);
  static const Rows kRows[8] = {DrawTriangleRows<false, false, false>, DrawTriangleRows<false, false, true>,
                                DrawTriangleRows<false, true, false>,  DrawTriangleRows<false, true, true>,
                                DrawTriangleRows<true, false, false>,  DrawTriangleRows<true, false, true>,
                                DrawTriangleRows<true, true, false>,   DrawTriangleRows<true, true, true>};
  const bool tinted = t.colour != 0xFFFFFFFFu;
  const int kind = (additive ? 4 : 0) | (targetAlpha ? 2 : 0) | (tinted ? 1 : 0);
#if defined(WZ_WIDE_SPANS)
  static const Rows kWideRows[8] = {DrawTriangleRows8<false, false, false>, DrawTriangleRows8<false, false, true>,
                                    DrawTriangleRows8<false, true, false>,  DrawTriangleRows8<false, true, true>,
                                    DrawTriangleRows8<true, false, false>,  DrawTriangleRows8<true, false, true>,
                                    DrawTriangleRows8<true, true, false>,   DrawTriangleRows8<true, true, true>};
  if (UseWideSpans()) {
    kWideRows[kind](t, texels, texWidth, texHeight, target, targetPitch, targetEnd, clipX0, clipY0, clipX1, clipY1,
                    scratch);
    return;
  }
#endif
  kRows[kind](t, texels, texWidth, texHeight, target, targetPitch, targetEnd, clipX0, clipY0, clipX1, clipY1, scratch);
}

// An untextured triangle of one colour as the software rasteriser draws it in a blending mode: its
// pixels filled into a scratch surface the size of its box, which is then blitted onto the target.
// Normal blending: the blitter's pixel-alpha blend, per channel (alpha too)
// (s * a >> 8) + (d * (255 - a) >> 8), the alpha channel's own source taken as 255; alpha 255 is
// a copy, alpha 0 leaves the pixel. Additive: the colour times its alpha / 255 (exact) added with
// saturation; the target's alpha stays (a window's pixels have none: their top byte shows nothing).
struct FillColour {
  std::uint32_t add;  // what the source adds to each channel (normal: s * a >> 8, alpha 255 * a >> 8)
  std::uint32_t keep; // the destination's weight (normal: 255 - a)
};

FillColour FillOf(std::uint32_t colour, bool additive) {
  const std::uint32_t a = colour >> 24;
  FillColour f{0, 0};
  if (additive) {
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t c = (colour >> shift) & 0xFFu;
      f.add |= (a < 255 ? c * a / 255 : c) << shift;
    }
    return f;
  }
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c = shift == 24 ? 255u : (colour >> shift) & 0xFFu;
    f.add |= (c * a >> 8) << shift;
  }
  f.keep = 255 - a;
  return f;
}

template <bool kAdditive>
inline std::uint32_t FillPixel(std::uint32_t d, const FillColour& f) {
  std::uint32_t out = 0;
  if constexpr (kAdditive) {
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t sum = ((d >> shift) & 0xFFu) + ((f.add >> shift) & 0xFFu);
      out |= (sum > 255 ? 255u : sum) << shift;
    }
    return out | (d & 0xFF000000u);
  } else {
    for (int shift = 0; shift < 32; shift += 8)
      out |= ((((d >> shift) & 0xFFu) * f.keep >> 8) + ((f.add >> shift) & 0xFFu)) << shift;
    return out;
  }
}

#if defined(__SSE2__)
template <bool kAdditive>
inline __m128i FillFour(__m128i d, __m128i add, __m128i add16, __m128i keep16) {
  if constexpr (kAdditive) {
    return _mm_adds_epu8(d, add);
  } else {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep16), 8), add16);
    const __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep16), 8), add16);
    return _mm_packus_epi16(lo, hi);
  }
}
#endif

template <bool kAdditive>
void FillRow(std::uint32_t* out, int n, const FillColour& f) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i add = _mm_set1_epi32(static_cast<int>(f.add));
  const __m128i zero = _mm_setzero_si128();
  const __m128i add16 = _mm_unpacklo_epi8(add, zero);
  const __m128i keep16 = _mm_set1_epi16(static_cast<short>(f.keep));
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(p, FillFour<kAdditive>(_mm_loadu_si128(p), add, add16, keep16));
  }
#endif
  for (; i < n; ++i) out[i] = FillPixel<kAdditive>(out[i], f);
}

#if defined(WZ_WIDE_SPANS)
template <bool kAdditive>
WZ_AVX2 void FillRow8(std::uint32_t* out, int n, const FillColour& f) {
  int i = 0;
  const __m256i add = _mm256_set1_epi32(static_cast<int>(f.add));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i add16 = _mm256_unpacklo_epi8(add, zero);
  const __m256i keep16 = _mm256_set1_epi16(static_cast<short>(f.keep));
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(out + i);
    const __m256i d = _mm256_loadu_si256(p);
    __m256i r;
    if constexpr (kAdditive) {
      r = _mm256_adds_epu8(d, add);
    } else {
      const __m256i lo =
          _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep16), 8), add16);
      const __m256i hi =
          _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep16), 8), add16);
      r = _mm256_packus_epi16(lo, hi);
    }
    _mm256_storeu_si256(p, r);
  }
  for (; i < n; ++i) out[i] = FillPixel<kAdditive>(out[i], f);
}
#endif

// Fills a triangle of one colour into a 32-bit target inside the clip rectangle.
void DrawFillTriangle(const TriangleSpan& t, bool additive, std::uint32_t* target, int targetPitch, int clipX0,
                      int clipY0, int clipX1, int clipY1) {
  const std::uint32_t a = t.colour >> 24;
  // Normal blending: nothing shows at alpha 0, and alpha 255 is a plain copy of the colour.
  if (!additive && a == 0) return;
  const FillColour f = FillOf(t.colour, additive);
  const TexelSet none[1] = {{t.sx, t.sy, 1, 1}};
  const auto rows = [&](auto row) {
    TriangleRowsWith<false>(t, none, clipX0, clipY0, clipX1, clipY1, [](const TriangleTexelWalk(&)[1]) {},
                            [&](std::int64_t y, std::int64_t x, int n, const TriangleTexelWalk(&)[1]) {
                              row(target + static_cast<std::ptrdiff_t>(y) * targetPitch + x, n);
                            });
  };
  if (!additive && a == 255) {
    rows([&](std::uint32_t* out, int n) { std::fill(out, out + n, t.colour); });
    return;
  }
  using Row = void (*)(std::uint32_t*, int, const FillColour&);
  Row row = additive ? FillRow<true> : FillRow<false>;
#if defined(WZ_WIDE_SPANS)
  if (UseWideSpans()) row = additive ? FillRow8<true> : FillRow8<false>;
#endif
  rows([&](std::uint32_t* out, int n) { row(out, n, f); });
}

// Draws a dot-product triangle into a 32-bit target inside the clip rectangle, as DrawTriangleSpan
// does: the normal map's texels are `normals` (w0 x h0), the picture's `pictures` (w1 x h1).
void DrawDotProductSpan(const DotProductSpan& d, const std::uint32_t* normals, int w0, int h0,
                        const std::uint32_t* pictures, int w1, int h1, bool additive, std::uint32_t* target,
                        int targetPitch, const std::uint32_t* targetEnd, bool targetAlpha, int clipX0, int clipY0,
                        int clipX1, int clipY1, std::vector<std::uint32_t>& scratch) {
  using Rows = void (*)(const DotProductSpan&, const std::uint32_t*, int, int, const std::uint32_t*, int, int,
                        std::uint32_t*, int, const std::uint32_t*, int, int, int, int, std::vector<std::uint32_t>&);
  static const Rows kRows[4] = {DrawDotProductRows<false, false>, DrawDotProductRows<false, true>,
                                DrawDotProductRows<true, false>, DrawDotProductRows<true, true>};
  const int kind = (additive ? 2 : 0) | (targetAlpha ? 1 : 0);
#if defined(WZ_WIDE_SPANS)
  static const Rows kWideRows[4] = {DrawDotProductRows8<false, false>, DrawDotProductRows8<false, true>,
                                    DrawDotProductRows8<true, false>, DrawDotProductRows8<true, true>};
  if (UseWideSpans()) {
    kWideRows[kind](d, normals, w0, h0, pictures, w1, h1, target, targetPitch, targetEnd, clipX0, clipY0, clipX1,
                    clipY1, scratch);
    return;
  }
#endif
  kRows[kind](d, normals, w0, h0, pictures, w1, h1, target, targetPitch, targetEnd, clipX0, clipY0, clipX1, clipY1,
              scratch);
}

// The columns and rows of a dot-product quad's pixels, clipped: for each texture, the texel column
// of each pixel across (n entries, then the last repeated to a multiple of eight) and the walk down
// its texel rows, as the rasteriser takes them for an upright quad (SpanTexelWalk).
struct DotProductQuadRows {
  int x0, y0, x1, y1;
  const std::uint32_t* columns0;
  const std::uint32_t* columns1;
  std::uint32_t* pre;
  std::uint32_t* inv;
  // A texture not scaled across takes its texels one a pixel from its first column on: read
  // straight from the row, not through its column table. Its texels end at `end`.
  bool straight0, straight1;
  const std::uint32_t* end0;
  const std::uint32_t* end1;
};

// Four pixels at a time: each pixel worked out alone, the row blended as a triangle's.
template <bool kAdditive, bool kTargetAlpha>
void DotProductQuadRowsOf(const DotProductQuad& d, const std::uint32_t* normals, int w0, const std::uint32_t* pictures,
                          int w1, std::uint32_t* target, int targetPitch, const std::uint32_t*,
                          const DotProductQuadRows& rows) {
  const DotProductFactors factors(d.q.colour, d.specular);
  const int n = rows.x1 - rows.x0;
  SpanTexelWalk down0(d.q.t, d.q.b, rows.y0 - d.q.y0, d.q.y1 - d.q.y0);
  SpanTexelWalk down1(d.t1, d.b1, rows.y0 - d.q.y0, d.q.y1 - d.q.y0);
  for (int y = rows.y0; y < rows.y1; ++y, down0.Next(), down1.Next()) {
    const std::uint32_t* row0 = normals + static_cast<std::ptrdiff_t>(down0.Texel()) * w0;
    const std::uint32_t* row1 = pictures + static_cast<std::ptrdiff_t>(down1.Texel()) * w1;
    for (int i = 0; i < n; ++i)
      rows.pre[i] = DotProductPixel<kAdditive>(row0[rows.columns0[i]], row1[rows.columns1[i]], factors, rows.inv[i]);
    BlendPremultipliedRun<kAdditive, kTargetAlpha>(rows.pre, rows.inv,
                                                   target + static_cast<std::ptrdiff_t>(y) * targetPitch + rows.x0, n);
  }
}

#if defined(WZ_WIDE_SPANS)
// Texels i..i+7 of a row of `n`: straight from the row at `from` (fewer past `end`, where the
// texture ends), or gathered by the column table.
WZ_AVX2 inline __m256i RowTexels8(bool straight, const std::uint32_t* row, const std::uint32_t* from,
                                  const std::uint32_t* columns, const std::uint32_t* end, int i, int n) {
  if (!straight) return Gather8(row, columns + i, 0);
  return from + i + 8 <= end ? EightLanes::Load(from + i) : EightLanes::LoadPart(from + i, std::min(8, n - i));
}

// Walks a dot-product quad's clipped rows eight pixels at a time: eight(out, left, normals,
// pictures) for the eight target pixels at `out`, of which the first `left` are the quad's, and
// their texels. A group whose picture texels are all transparent is skipped on a target with alpha
// (without alpha every blended pixel gets 0 in its top byte, as from a triangle).
template <bool kTargetAlpha, typename Eight>
WZ_AVX2 inline void DotProductQuadEights(const DotProductQuad& d, const std::uint32_t* normals, int w0,
                                         const std::uint32_t* pictures, int w1, std::uint32_t* target,
                                         int targetPitch, const DotProductQuadRows& rows, const Eight& eight) {
  const int n = rows.x1 - rows.x0;
  SpanTexelWalk down0(d.q.t, d.q.b, rows.y0 - d.q.y0, d.q.y1 - d.q.y0);
  SpanTexelWalk down1(d.t1, d.b1, rows.y0 - d.q.y0, d.q.y1 - d.q.y0);
  for (int y = rows.y0; y < rows.y1; ++y, down0.Next(), down1.Next()) {
    const std::uint32_t* row0 = normals + static_cast<std::ptrdiff_t>(down0.Texel()) * w0;
    const std::uint32_t* row1 = pictures + static_cast<std::ptrdiff_t>(down1.Texel()) * w1;
    std::uint32_t* const out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + rows.x0;
    const std::uint32_t* from0 = row0 + rows.columns0[0];
    const std::uint32_t* from1 = row1 + rows.columns1[0];
    for (int i = 0; i < n; i += 8) {
      const __m256i picture = RowTexels8(rows.straight1, row1, from1, rows.columns1, rows.end1, i, n);
      if (kTargetAlpha && DotProductLanes::Transparent(picture)) continue;
      eight(out + i, n - i, RowTexels8(rows.straight0, row0, from0, rows.columns0, rows.end0, i, n), picture);
    }
  }
}

// Eight pixels at a time, their texels gathered by the column tables.
template <bool kAdditive, bool kTargetAlpha>
WZ_AVX2 void DotProductQuadRowsOf8(const DotProductQuad& d, const std::uint32_t* normals, int w0,
                                   const std::uint32_t* pictures, int w1, std::uint32_t* target, int targetPitch,
                                   const std::uint32_t* targetEnd, const DotProductQuadRows& rows) {
  const DotProductLanes lanes(d.q.colour, d.specular);
  DotProductQuadEights<kTargetAlpha>(
      d, normals, w0, pictures, w1, target, targetPitch, rows,
      [&](std::uint32_t* out, int left, __m256i normal, __m256i picture) WZ_AVX2 {
        __m256i inv = _mm256_setzero_si256();
        // The pixels first: they set `inv`.
        const __m256i p = lanes.Pixels<kAdditive>(normal, picture, inv);
        BlendEight<kAdditive, kTargetAlpha>(out, left, targetEnd, p, inv);
      });
}

// Eight target pixels at `out`, of which the first `left` (at least 1) are the span's, replaced by
// `change` of them: read and written as BlendEight reads and writes them.
template <typename Change>
WZ_AVX2 inline void ChangeEight(std::uint32_t* out, int left, const std::uint32_t* end, const Change& change) {
  __m256i* o = reinterpret_cast<__m256i*>(out);
  if (left >= 8) {
    _mm256_storeu_si256(o, change(_mm256_loadu_si256(o)));
    return;
  }
  const __m256i keep = LeadingLanes8(left);
  if (out + 8 <= end) {
    const __m256i d = _mm256_loadu_si256(o);
    _mm256_storeu_si256(o, _mm256_blendv_epi8(d, change(d), keep));
    return;
  }
  int* at = reinterpret_cast<int*>(out);
  _mm256_maskstore_epi32(at, keep, change(_mm256_maskload_epi32(at, keep)));
}

// The additive quad of several lights eight pixels at a time: the texels read and the target's
// pixels read and written once. Every light adds to each channel a level that is at least 0, so
// adding them one by one with saturation, as their own passes do, comes to the target's level plus
// their sum, saturated once: the lights' levels are summed in 32-bit lanes and added to the target
// with saturation.
template <bool kTargetAlpha>
WZ_AVX2 void DotProductQuadLightsOf8(const DotProductQuad& d, const DotProductLight* lights,
                                     const std::uint32_t* normals, int w0, const std::uint32_t* pictures, int w1,
                                     std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd,
                                     const DotProductQuadRows& rows) {
  DotProductLanes factors[kMaxJoinedLights];
  for (std::uint32_t l = 0; l < d.lights; ++l) factors[l] = DotProductLanes(lights[l].diffuse, lights[l].specular);
  const DotProductLanes* const first = factors;
  const DotProductLanes* const last = first + d.lights;
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i transpose = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                             9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  DotProductQuadEights<kTargetAlpha>(
      d, normals, w0, pictures, w1, target, targetPitch, rows,
      [&](std::uint32_t* out, int left, __m256i normals8, __m256i picture) WZ_AVX2 {
        const NormalLanes8 normal(normals8);
        const __m256 alphas = _mm256_cvtepi32_ps(_mm256_srli_epi32(picture, 24));
        __m256i r, g, b;
        first->Channels(normal, alphas, r, g, b);
        for (const DotProductLanes* l = first + 1; l != last; ++l) {
          __m256i lr, lg, lb;
          l->Channels(normal, alphas, lr, lg, lb);
          r = _mm256_add_epi32(r, lr);
          g = _mm256_add_epi32(g, lg);
          b = _mm256_add_epi32(b, lb);
        }
        // Each 128-bit half: blue, green, red and zero of its four pixels, 255 at most, as bytes;
        // then each pixel's four bytes together.
        const __m256i levels = _mm256_shuffle_epi8(
            _mm256_packus_epi16(_mm256_packus_epi32(b, g), _mm256_packus_epi32(r, _mm256_setzero_si256())), transpose);
        ChangeEight(out, left, targetEnd, [&](__m256i pixels) WZ_AVX2 {
          pixels = _mm256_adds_epu8(levels, pixels);
          // A target without alpha gets 0 in every blended pixel's top byte, as from a triangle.
          return kTargetAlpha ? pixels : _mm256_andnot_si256(alphaBytes, pixels);
        });
      });
}
#endif

// Draws a dot-product quad into a 32-bit target inside the clip rectangle, as DrawSpan draws a
// quad: the normal map's texels are `normals` (w0 wide, ending at `normalsEnd`), the picture's
// `pictures` (w1 wide, ending at `picturesEnd`).
void DrawDotProductQuad(const DotProductQuad& d, const DotProductLight* lights, const std::uint32_t* normals, int w0,
                        const std::uint32_t* normalsEnd, const std::uint32_t* pictures, int w1,
                        const std::uint32_t* picturesEnd, bool additive,
                        std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd, bool targetAlpha,
                        int clipX0, int clipY0, int clipX1, int clipY1, std::vector<std::uint32_t>& scratch) {
  const QuadSpan& q = d.q;
  DotProductQuadRows rows{std::max(q.x0, clipX0),
                          std::max(q.y0, clipY0),
                          std::min(q.x1, clipX1),
                          std::min(q.y1, clipY1),
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          q.r - q.l == q.x1 - q.x0,
                          d.r1 - d.l1 == q.x1 - q.x0,
                          normalsEnd,
                          picturesEnd};
  if (rows.x0 >= rows.x1 || rows.y0 >= rows.y1) return;
  const int n = rows.x1 - rows.x0;
  const std::size_t stride = (static_cast<std::size_t>(n) + 7) & ~std::size_t{7};
  if (scratch.size() < 4 * stride) scratch.resize(4 * stride);
  std::uint32_t* columns0 = scratch.data();
  std::uint32_t* columns1 = scratch.data() + stride;
#if defined(WZ_WIDE_SPANS)
  const bool wide = UseWideSpans();
#else
  const bool wide = false;
#endif
  // The eight-pixel rows read a texture not scaled across straight from its first column: its
  // table holds only that one.
  const auto fill = [&](int first, int last, bool straight, std::uint32_t* out) {
    SpanTexelWalk across(first, last, rows.x0 - q.x0, q.x1 - q.x0);
    if (wide && straight) {
      out[0] = static_cast<std::uint32_t>(across.Texel());
      return;
    }
    for (int i = 0; i < n; ++i, across.Next()) out[i] = static_cast<std::uint32_t>(across.Texel());
    for (std::size_t i = static_cast<std::size_t>(n); i < stride; ++i) out[i] = out[n - 1];
  };
  fill(q.l, q.r, rows.straight0, columns0);
  fill(d.l1, d.r1, rows.straight1, columns1);
  rows.columns0 = columns0;
  rows.columns1 = columns1;
  rows.pre = scratch.data() + 2 * stride;
  rows.inv = scratch.data() + 3 * stride;
  using Rows = void (*)(const DotProductQuad&, const std::uint32_t*, int, const std::uint32_t*, int, std::uint32_t*,
                        int, const std::uint32_t*, const DotProductQuadRows&);
  const int kind = (additive ? 2 : 0) | (targetAlpha ? 1 : 0);
#if defined(WZ_WIDE_SPANS)
  static const Rows kWideRows[4] = {DotProductQuadRowsOf8<false, false>, DotProductQuadRowsOf8<false, true>,
                                    DotProductQuadRowsOf8<true, false>, DotProductQuadRowsOf8<true, true>};
  if (wide) {
    if (d.lights > 1) {
      (targetAlpha ? DotProductQuadLightsOf8<true> : DotProductQuadLightsOf8<false>)(
          d, lights, normals, w0, pictures, w1, target, targetPitch, targetEnd, rows);
      return;
    }
    kWideRows[kind](d, normals, w0, pictures, w1, target, targetPitch, targetEnd, rows);
    return;
  }
#endif
  static const Rows kRows[4] = {DotProductQuadRowsOf<false, false>, DotProductQuadRowsOf<false, true>,
                                DotProductQuadRowsOf<true, false>, DotProductQuadRowsOf<true, true>};
  if (d.lights == 1) {
    kRows[kind](d, normals, w0, pictures, w1, target, targetPitch, targetEnd, rows);
    return;
  }
  // Four pixels at a time the lights are drawn as their own passes.
  DotProductQuad one = d;
  for (std::uint32_t l = 0; l < d.lights; ++l) {
    one.q.colour = lights[l].diffuse;
    one.specular = lights[l].specular;
    kRows[kind](one, normals, w0, pictures, w1, target, targetPitch, targetEnd, rows);
  }
}

// The pixels spans are drawn into: the software renderer's own target surface, when it is 32 bits
// per pixel (0xAARRGGBB, or 0x00RRGGBB without alpha) and of the back buffer's size.
struct SpanTarget {
  SDL_Surface* surface = nullptr;
  bool alpha = false;
};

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

// One row of opaque texels into a target without alpha: the colour as it is, 0 in the top byte.
#if defined(WZ_WIDE_SPANS)
WZ_AVX2 void CopyColourRow8(const std::uint32_t* in, std::uint32_t* out, int n) {
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int x = 0;
  for (; x + 8 <= n; x += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_and_si256(colour, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x))));
  for (; x < n; ++x) out[x] = in[x] & 0x00FFFFFFu;
}
#endif

void CopyColourRow(const std::uint32_t* in, std::uint32_t* out, int n) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (; x + 4 <= n; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_and_si128(colour, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x))));
#endif
  for (; x < n; ++x) out[x] = in[x] & 0x00FFFFFFu;
}

// An opaque picture's texels at one a pixel, copied row by row into a 32-bit target: the pixels
// SDL's unblended copy gives (a target without alpha takes 0 in the top byte), at the pace of a
// plain memory copy rather than the blitter's pixel at a time. `at` lies inside the target.
void CopyTexelRows(const std::uint32_t* texels, int texWidth, int sx, int sy, const SpanTarget& target,
                   const SDL_Rect& at) {
  auto* base = static_cast<std::uint8_t*>(target.surface->pixels);
  const std::size_t bytes = static_cast<std::size_t>(at.w) * 4;
#if defined(WZ_WIDE_SPANS)
  const bool wide = UseWideSpans();
#endif
  for (int y = 0; y < at.h; ++y) {
    const std::uint32_t* in = texels + static_cast<std::ptrdiff_t>(sy + y) * texWidth + sx;
    auto* out =
        reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(at.y + y) * target.surface->pitch) + at.x;
    if (target.alpha) {
      std::memcpy(out, in, bytes);
      continue;
    }
#if defined(WZ_WIDE_SPANS)
    if (wide) {
      CopyColourRow8(in, out, at.w);
      continue;
    }
#endif
    CopyColourRow(in, out, at.w);
  }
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
