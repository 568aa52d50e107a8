// The display device over SDL's renderer (SDL_RenderGeometry): accelerated where the machine has
// it, software otherwise; a software renderer over a memory surface for offscreen targets. This
// file is its face: results, targets, back buffers, the device's scene and draw calls as they come
// (recorded for the frame record or drawn at once) and the display. The rest of the device:
// Textures.cpp, FrameRecord.cpp, SpanBatch.cpp, DrawCalls.cpp, DotProductCalls.cpp and
// Present.cpp; its pixels are made in spans/ and raster/.

#include "platform/video/Video.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/video/DeviceState.h"
#include "platform/video/SpanBatch.h"
#include "platform/video/VideoSdl.h"
#include "platform/video/spans/SpanLanes.h"

namespace wz::video {

namespace {

// One row of kResults. The strings are literals, so a pointer to a row stays valid for the life of
// the process.
struct ResultEntry {
  Result code;
  const wchar_t* name;
  const wchar_t* text;
};

// A code without a row here is printed as a bare number by GetResultName and as unrecognized by
// GetResultText, so a new code needs its row as well as its enumerator.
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

// Linear search by code; null for a value outside the table, which both callers answer with a
// formatted number.
const ResultEntry* FindResult(Result r) {
  for (const auto& e : kResults)
    if (e.code == r) return &e;
  return nullptr;
}

// The backend's message of the latest failure on this thread, with its code.
thread_local Result t_LastFailure = kOk;
// Success does not clear this pair: it stands until the next Fail on the same thread replaces it.
thread_local std::wstring t_LastDetail;

// Turns each byte into one wide character of the same value; null gives an empty string. The cast
// through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes 0x00E9.
std::wstring Widen(const char* text) {
  std::wstring out;
  for (const char* p = text; p && *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

namespace detail {

// Returns the code it was given, so a caller can record and return a failure in one statement. An
// empty detail replaces the message of an earlier failure, which then can't be attached to this
// one.
Result Fail(Result code, const char* detail) {
  t_LastFailure = code;
  t_LastDetail = Widen(detail);
  return code;
}

// Reads SDL's message at once, so call it straight after the SDL call that failed, before another
// one can replace the message.
Result FailSdl(Result code) { return Fail(code, SDL_GetError()); }

}  // namespace detail

std::wstring GetResultName(Result r) {
  if (const ResultEntry* e = FindResult(r)) return e->name;
  wchar_t buf[16];
  // The cast prints a negative code as its 32-bit two's complement: -20 gives "ffffffec". Eight
  // digits and the terminator fit in the 16 characters.
  std::swprintf(buf, 16, L"%x", static_cast<unsigned>(r));
  return buf;
}

std::wstring GetResultText(Result r) {
  std::wstring text;
  if (const ResultEntry* e = FindResult(r)) {
    text = e->text;
  } else {
    wchar_t buf[40];
    // The fixed part is 22 characters and the number 8, so 31 with the terminator fit in 40.
    std::swprintf(buf, 40, L"Unrecognized error: 0x%08x", static_cast<unsigned>(r));
    text = buf;
  }
  // The backend's message is added only when r is the code of this thread's latest failure. Asking
  // about an older code gives the table's text alone, not a message that belongs to another
  // failure.
  if (r != kOk && r == t_LastFailure && !t_LastDetail.empty()) text += L" (" + t_LastDetail + L")";
  return text;
}

// ---------------------------------------------------------------------------------------------
// Targets.

CTarget::Impl::~Impl() {
  // Only the memory surface is owned. A window is borrowed and stays open when its target goes.
  if (surface) SDL_FreeSurface(surface);
}

CTarget::CTarget(std::unique_ptr<Impl> impl) : m_Impl(std::move(impl)) {}
// Defined here and not in the header because unique_ptr must see the complete Impl to delete it.
CTarget::~CTarget() = default;

// Null for a side outside 1..16384 or when SDL can't make the surface. A depth other than 16 gives
// ARGB 8888, so 24 is taken as 32.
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

// A window is measured in pixels, not in desktop units: on a display scaled by two, an 800 x 600
// window can report 1600 x 1200. The sizes are zeroed first, so a target with neither window nor
// surface reports 0 x 0.
void CTarget::GetClientSize(int& width, int& height) const {
  width = height = 0;
  if (m_Impl->window) {
    SDL_GetWindowSizeInPixels(m_Impl->window, &width, &height);
  } else if (m_Impl->surface) {
    width = m_Impl->surface->w;
    height = m_Impl->surface->h;
  }
}

// Moves the point by the window's position: (10, 10) in a window at (100, 50) becomes (110, 60). A
// memory target leaves it unchanged.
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
// Back buffers.

CBackBuffer::CBackBuffer(int width, int height, int bits, std::unique_ptr<Backend> backend)
    : m_Width(width), m_Height(height), m_Bits(bits), m_Backend(std::move(backend)) {}
CBackBuffer::~CBackBuffer() = default;

// ---------------------------------------------------------------------------------------------
// Devices.

Result CDevice::BeginScene() {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  m_Shared->Bury();
  // Waiting spans must reach the target before the backend goes on drawing to it. Recorded calls
  // are not resolved here; they go on waiting.
  const Result spans = FlushSpans();
  if (Failed(spans)) return spans;
  if (!SelectBackBuffer(r, *m_BackBuffer)) return FailSdl(kErrGeneric);
  return kOk;
}

// The same as Finish, so a frame equal to the last one may end here without being drawn.
Result CDevice::EndScene() { return Finish(); }

Result CDevice::Finish() {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  // The order matters: resolving the recorded calls can add spans, flushing the spans puts them in
  // the target, and only then is SDL's own queue flushed. True allows Resolve to draw nothing when
  // the back buffer already holds this frame.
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
    // When the call isn't taken into the record, it falls through and clears at once. A clear has
    // no vertices, hence the null.
    if (RecordCall(call, nullptr)) return kOk;
  }
  return ClearNow(argb);
}

Result CDevice::ClearNow(std::uint32_t argb) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  // Spans from draws made before the clear go out first; left waiting, they would land on top of
  // the cleared pixels.
  const Result spans = FlushSpans();
  if (Failed(spans)) return spans;
  if (!SelectBackBuffer(r, *m_BackBuffer)) return FailSdl(kErrGeneric);
  // SDL takes red, green, blue, alpha; the casts keep the low byte of each shift. 0xFF102030 gives
  // 0x10, 0x20, 0x30, 0xFF.
  SDL_SetRenderDrawColor(r, static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                         static_cast<Uint8>(argb), static_cast<Uint8>(argb >> 24));
  if (SDL_RenderClear(r) != 0) return FailSdl(kErrGeneric);
  return kOk;
}

// Captures the states as they are now, since they may change while the call waits. Serial and
// version identify the texture's contents: an address can be reused by a later surface, and a
// write keeps the address but raises the version. Untextured calls carry zeros.
CDevice::FrameCall CDevice::StateCall(int count) const {
  FrameCall call;
  call.texture = m_Texture;
  call.serial = m_Texture ? m_Texture->GetSerial() : 0;
  call.version = m_Texture ? m_Texture->GetVersion() : 0;
  call.blend = m_Blend;
  call.linear = m_Linear;
  call.copyQuads = m_CopyQuads;
  call.count = count;
  return call;
}

Result CDevice::DrawPrimitive(Primitive type, const ScreenVertex* vertices, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  // A null array is accepted with a count of zero.
  if (count < 0 || (count > 0 && !vertices)) return Fail(kErrInvalidParams, "vertex array");
  // Surfaces written or destroyed on this thread tell the device first (OnSurfaceChange).
  m_Shared->drawThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  if (m_Reuse) {
    // Counted before RecordCall and whether or not it takes the call, so the total that decides on
    // reuse covers the whole frame.
    m_FrameVertices += static_cast<std::size_t>(count);
    FrameCall call = StateCall(count);
    call.type = type;
    if (RecordCall(call, vertices)) return kOk;
  }
  return DrawNow(type, vertices, count);
}

Result CDevice::DrawDotProductTriangles(const DualScreenVertex* vertices, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (count < 0 || (count > 0 && !vertices)) return Fail(kErrInvalidParams, "vertex array");
  if (!m_Texture || !m_Texture1) return Fail(kErrInvalidParams, "a texture stage without its texture");
  // Each lock is released before the next is taken, so the same surface may be set on both stages
  // without locking its mutex twice at once.
  for (CDeviceSurface* surface : {m_Texture, m_Texture1}) {
    std::lock_guard<std::mutex> g(surface->GetBackend().lock);
    // Its texels are read straight from the surface, which its writer holds.
    if (SpanBatch::WrittenLocked(*surface)) return Fail(kErrInvalidParams, "a texture locked for writing");
  }
  // Drops an incomplete last triangle: 8 vertices become 6. The loop below can then read three
  // corners at each step.
  count -= count % 3;
  for (int i = 0; i < count; i += 3) {
    const DualScreenVertex* v = vertices + i;
    // Comparing two corners with the first is enough for all three to be equal. Different
    // triangles of one list may still differ in colour.
    if (v[1].diffuse != v[0].diffuse || v[2].diffuse != v[0].diffuse || v[1].specular != v[0].specular ||
        v[2].specular != v[0].specular)
      return Fail(kErrInvalidParams, "corners of different colours");
  }
  m_Shared->drawThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  if (m_Reuse) {
    m_FrameVertices += static_cast<std::size_t>(count);
    FrameCall call = StateCall(count);
    call.dotProduct = true;
    call.texture1 = m_Texture1;
    // The second texture needs its own serial and version, or a write to it alone would leave two
    // frames looking the same.
    call.serial1 = m_Texture1->GetSerial();
    call.version1 = m_Texture1->GetVersion();
    if (RecordCall(call, vertices)) return kOk;
  }
  return DrawDotProductNow(vertices, count);
}

Result CDevice::DrawQuads(const ScreenQuad* quads, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (count < 0 || (count > 0 && !quads)) return Fail(kErrInvalidParams, "quad array");
  m_Shared->drawThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  if (m_Reuse) {
    // Quads count as the six vertices of their two triangles, to share one limit with the other
    // draws: 10922 quads make 65532 and stay within kMaxReusedVertices, 10923 make 65538 and pass
    // it. The call itself keeps the number of quads.
    m_FrameVertices += 6 * static_cast<std::size_t>(count);
    FrameCall call = StateCall(count);
    call.quads = true;
    if (RecordCall(call, quads)) return kOk;
  }
  return DrawQuadsNow(quads, count);
}

// The back buffer is kept as a plain pointer and not owned, so it must outlive the device.
CDevice::CDevice(std::shared_ptr<DisplayShared> shared, CBackBuffer* backBuffer)
    : m_Shared(std::move(shared)),
      m_BackBuffer(backBuffer),
      m_Spans(std::make_unique<SpanBatch>()),
      m_Drawing(std::make_unique<SpanBatch>()) {
  SDL_RendererInfo info;
  // Without a renderer, or when the query fails, the texture limits stay 0, meaning unknown.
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
  // CreateDevice may have registered a newer device since; that one must stay registered.
  if (m_Shared->device == this) m_Shared->device = nullptr;
  // A texture of a renderer that is gone went with it.
  if (m_Composed && !m_Shared->closed && m_ComposedGeneration == m_Shared->generation)
    m_Shared->graveyard.push_back(static_cast<SDL_Texture*>(m_Composed));
}

// ---------------------------------------------------------------------------------------------
// Displays.

namespace {

// SDL may call a watch on whichever thread adds the event, so this only notes what happened and
// leaves the handling to the rendering code. The return value of a watch is ignored.
int SDLCALL WatchResets(void* userdata, SDL_Event* event) {
  auto* shared = static_cast<DisplayShared*>(userdata);
  if (event->type == SDL_RENDER_DEVICE_RESET || event->type == SDL_RENDER_TARGETS_RESET) shared->reset = true;
  // Raised by every window event, whichever window it concerns. Comparing a remembered epoch with
  // this one tells whether the window may have changed in between.
  if (event->type == SDL_WINDOWEVENT) ++shared->targetEpoch;
  return 0;
}

}  // namespace

// The state is shared with surfaces and devices, so it outlives the display if they do; its closed
// flag then tells them the display is gone.
CDisplay::CDisplay() : m_Shared(std::make_shared<DisplayShared>()) {}

Result CDisplay::Create(std::unique_ptr<CDisplay>& out) {
  out.reset();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return FailSdl(kErrNoDisplay);
  out.reset(new CDisplay());
  // The watch holds a raw pointer to the shared state, so the destructor has to remove it before
  // letting that state go.
  SDL_AddEventWatch(WatchResets, out->m_Shared.get());
  return kOk;
}

// The order matters: the watch goes first, so no event reaches state being torn down; the target
// is unbound while the video subsystem still runs; and the state is marked closed before the
// subsystem quits.
CDisplay::~CDisplay() {
  SDL_DelEventWatch(WatchResets, m_Shared.get());
  SetCooperativeLevel(nullptr, false);
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    m_Shared->closed = true;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Lists the modes of display 0. One that can't be read or has no size is skipped without failing
// the call. Refresh rates are not kept, so modes that differ only in rate appear as equal entries.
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

Result CDisplay::CreateSurface(int width, int height, int mipLevels, std::unique_ptr<CDeviceSurface>& out) {
  out.reset();
  // mipLevels counts the levels below the top one. Fourteen is enough for the largest side: 16384
  // halved 14 times is 1.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || mipLevels < 0 || mipLevels > 14)
    return Fail(kErrInvalidParams, "surface size");
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    if (m_Shared->closed) return Fail(kErrSurfaceLost, "");
  }
  try {
    out.reset(new CDeviceSurface(m_Shared, width, height, mipLevels));
  } catch (const std::bad_alloc&) {
    // The assignment to out was never reached, so it is still null here, as after the other
    // failures.
    return Fail(kErrOutOfMemory, "");
  }
  return kOk;
}

Result CDisplay::CreateDevice(CBackBuffer& backBuffer, std::unique_ptr<CDevice>& out) {
  out.reset();
  if (!CurrentRenderer(*m_Shared)) return Fail(kErrNotBound, "");
  out.reset(new CDevice(m_Shared, &backBuffer));
  std::lock_guard<std::mutex> g(m_Shared->lock);
  // One device is registered at a time and the latest wins. This is the pointer through which
  // surfaces can find the device to tell of a change.
  m_Shared->device = out.get();
  return kOk;
}

void AllowWideSpans(bool allow) {
#if defined(WZ_WIDE_SPANS)
  // Relaxed order is enough: the flag publishes no other data, and either width gives the same
  // pixels. In builds without WZ_WIDE_SPANS the call has no effect.
  g_WideSpansAllowed.store(allow, std::memory_order_relaxed);
#else
  (void)allow;
#endif
}

}  // namespace wz::video
