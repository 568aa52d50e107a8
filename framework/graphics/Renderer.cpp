/*
 * Owns the display, back buffer and device, and turns drawing calls in source coordinates into
 * window-pixel vertices for the batch. A typical draw call multiplies its colour with the top of
 * the state stack, transforms and clips its vertices, then submits them with a texture and the
 * current blend mode. BeginScene rebuilds a lost device if it can and takes the device lock, which
 * EndScene gives back. Boxes that repeat their middle are drawn from a cached composed picture
 * where pixels allow it, otherwise piece by piece.
 */
#include "framework/graphics/Renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "framework/core/Log.h"
#include "framework/core/MathHelpers.h"
#include "framework/graphics/RenderHost.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/TextMemo.h"
#include "framework/graphics/Texture.h"

namespace wz::graphics {

using wz::misc::Matrix;
using wz::misc::Rect;
using wz::misc::Vector;
using wz::video::ScreenVertex;

namespace {

// Shared by all renderers of the process, and atomic because CreateSurface and the static getter
// read it without any lock held by the setter.
std::atomic<bool> g_MipMapsDisabled{false};

ScreenVertex MakeVertex(float x, float y, std::uint32_t color, float u, float v) {
  return ScreenVertex{x, y, 0.0f, 1.0f, color, 0u, u, v};
}

// Writes the quad as six vertices split along its bottom-left/top-right diagonal:
// TL TR BL, then BL TR BR.
void AppendQuad(ScreenVertex* out, float x0, float y0, float x1, float y1, float l, float t, float r, float b,
                std::uint32_t color) {
  // Submit rebuilds an upright quad from the first and the last vertex, so these two must stay
  // opposite corners.
  out[0] = MakeVertex(x0, y0, color, l, t);
  out[1] = MakeVertex(x1, y0, color, r, t);
  out[2] = MakeVertex(x0, y1, color, l, b);
  out[3] = MakeVertex(x0, y1, color, l, b);
  out[4] = MakeVertex(x1, y0, color, r, t);
  out[5] = MakeVertex(x1, y1, color, r, b);
}

// Whether every vertex lies inside the convex clip polygon (on its edge counts as inside, as the
// clipper keeps such points); false for a polygon without area.
bool AllInside(const ClipPolygon& clip, const std::vector<ScreenVertex>& vertices) {
  float area = 0.0f;
  for (std::size_t i = 0; i < clip.size(); ++i) {
    const Vector<float>& a = clip[i];
    const Vector<float>& b = clip[(i + 1) % clip.size()];
    area += a.X * b.Y - b.X * a.Y;
  }
  // Written as a negation so that a NaN area also returns false and the caller goes on to the
  // clipper.
  if (!(area > 0.0f || area < 0.0f)) return false;
  const float s = area > 0.0f ? 1.0f : -1.0f;
  for (std::size_t i = 0; i < clip.size(); ++i) {
    const Vector<float>& a = clip[i];
    const Vector<float>& b = clip[(i + 1) % clip.size()];
    for (const ScreenVertex& v : vertices)
      if (!(s * ((b.X - a.X) * (v.y - a.Y) - (b.Y - a.Y) * (v.x - a.X)) >= 0.0f)) return false;
  }
  return true;
}


}  // namespace

// ---------------------------------------------------------------------------------------------
// Device, display modes and frame.

CRenderer::CRenderer(IRenderHost* owner)
    : m_Owner(owner),
      m_States(this),
      m_RunPlan(std::make_unique<GlyphRunPlan>()),
      m_TextMemo(std::make_unique<CTextMemo>()) {
  // Registered before the first early return, so surfaces know their host even when no display
  // could be created.
  CSurface::SetRestoreHost(owner);
  std::unique_ptr<wz::video::CDisplay> display;
  // Leaves a renderer without a display; the next CheckDevice sees the null pointer and tries a
  // full InitDDraw.
  if (LogDxFailure(wz::video::CDisplay::Create(display), L"DirectDrawCreateEx", 40)) return;
  m_Display = std::move(display);
  std::vector<wz::video::DisplayMode> modes;
  if (wz::video::Failed(m_Display->EnumDisplayModes(modes))) return;
  for (const auto& mode : modes) {
    Resolution res;
    if (AcceptMode(mode, res)) m_Resolutions.push_back(res);
  }
}

CRenderer::~CRenderer() {
  // Surfaces are invalidated while the display still exists. The resets below then find null
  // pointers, and the restore host goes last because releasing still involves the host.
  ReleaseDDraw(false);
  m_Device.reset();
  m_BackBuffer.reset();
  m_Display.reset();
  CSurface::SetRestoreHost(nullptr);
}

// Keeps 16 and 32 bit modes that are at least as wide as high and either exceed 1024 in width or
// 768 in height, or are one of three smaller sizes. So 1280x720 passes, while 800x480 and
// 1080x1920 do not. The output may be filled in even when the answer is false.
bool CRenderer::AcceptMode(const wz::video::DisplayMode& mode, Resolution& out) {
  if (mode.bitsPerPixel != 16 && mode.bitsPerPixel != 32) return false;
  out = Resolution{mode.width, mode.height, mode.bitsPerPixel == 32};
  const unsigned w = mode.width;
  const unsigned h = mode.height;
  const bool named = (w == 1024 && h == 768) || (w == 800 && h == 600) || (w == 640 && h == 480);
  return (w > 1024u || h > 768u || named) && w >= h;
}

bool CRenderer::InitWindow(bool fullscreen, bool bpp32, int width, int height) {
  if (fullscreen == m_Fullscreen && bpp32 == m_Bpp32 && width == m_WindowWidth && height == m_WindowHeight)
    return true;
  // Must be worked out before the members are overwritten. From window to window, as in a resize
  // from 800x600 to 1024x768, the display and the loaded surfaces stay; the first call and any
  // call that involves fullscreen release and rebuild everything.
  const bool keep = m_WindowWidth != 0 && m_WindowHeight != 0 && fullscreen == m_Fullscreen && !fullscreen;
  m_Fullscreen = fullscreen;
  m_Bpp32 = bpp32;
  m_WindowWidth = width;
  m_WindowHeight = height;
  return InitDDraw(keep);
}

// With a target, its client size replaces the size stored by InitWindow; without one the stored
// size stays.
void CRenderer::UpdateWindowInfo() {
  wz::video::CTarget* target = m_Owner ? m_Owner->GetVideoTarget() : nullptr;
  if (!target) return;
  target->GetClientSize(m_WindowWidth, m_WindowHeight);
}

bool CRenderer::IsShutDown() const { return m_Owner && m_Owner->IsShutDown(); }

// Rebuilds in order of dependence: display, cooperative level, mode, back buffer, device,
// surfaces, batch. The empty lock scope waits for another thread that is using the device, but the
// lock is not held over the whole rebuild, so CreateSurface can run in between and has to cope
// with a null display. False is returned at the first step that fails.
bool CRenderer::InitDDraw(bool keep) {
  { std::lock_guard<std::recursive_mutex> wait(m_DeviceLock); }
  wz::core::LogPrintW(wz::core::GetGraphicsLog(), 0, L"Initing DDraw...");
  ReleaseDDraw(keep);
  UpdateWindowInfo();
  // Cleared only on the last line before success, so a rebuild that stops halfway is tried again
  // by the next CheckDevice.
  m_DeviceLost = true;

  if (!keep || !m_Display) {
    std::unique_ptr<wz::video::CDisplay> display;
    if (LogDxFailure(wz::video::CDisplay::Create(display), L"DirectDrawCreateEx", 40)) return false;
    // The display is created outside the lock and only the pointer is moved in under it, since
    // CreateSurface tests and uses that pointer under the same lock.
    std::lock_guard<std::recursive_mutex> guard(m_DeviceLock);
    m_Display = std::move(display);
  }
  wz::video::CTarget* target = m_Owner ? m_Owner->GetVideoTarget() : nullptr;
  // A missing window becomes an ordinary error code and takes the same logged exit as a refused
  // call.
  wz::video::Result r = target ? m_Display->SetCooperativeLevel(target, m_Fullscreen) : wz::video::kErrNotBound;
  if (LogDxFailure(r, L"SetCooperativeLevel", 40)) return false;
  if (m_Fullscreen) {
    r = m_Display->SetDisplayMode(static_cast<unsigned>(m_WindowWidth), static_cast<unsigned>(m_WindowHeight),
                                  m_Bpp32 ? 32u : 16u);
    if (LogDxFailure(r, L"SetDisplayMode", 40)) return false;
  }
  // A mode switch may have resized the window: the back buffer takes its present size.
  UpdateWindowInfo();
  r = m_Display->CreateBackBuffer(m_WindowWidth, m_WindowHeight, m_BackBuffer);
  if (LogDxFailure(r, m_Fullscreen ? L"Get Backbuffer" : L"Create secondary surface", 40)) return false;
  // The device draws into the back buffer, so that has to exist first.
  r = m_Display->CreateDevice(*m_BackBuffer, m_Device);
  if (LogDxFailure(r, L"CreateDevice", 40)) return false;

  ComputeLetterbox();
  // Needs the new display. With keep, the surfaces were not invalidated and have nothing to
  // restore.
  if (!keep && m_Owner) m_Owner->RestoreLostSurfaces();
  m_Batch.Attach(m_Device.get());
  wz::core::LogPrintW(wz::core::GetGraphicsLog(), 0, L"Finished initing DDraw.");
  m_DeviceLost = false;
  return true;
}

void CRenderer::ReleaseDDraw(bool keep) {
  { std::lock_guard<std::recursive_mutex> wait(m_DeviceLock); }
  // What uses the device goes before the device: the batch lets go of it, and the caches drop
  // their contents. With keep, the display and the loaded surfaces survive.
  m_Batch.Detach();
  m_BoxCache.Clear();
  m_GlyphRuns.Clear();
  m_TextMemo->Clear();
  if (!keep && m_Owner) m_Owner->InvalidateSurfaces();
  m_Device.reset();
  m_BackBuffer.reset();
  if (keep) return;
  // Taken again for the pointer itself, so that a thread inside CreateSurface does not lose the
  // display in the middle of a call.
  std::lock_guard<std::recursive_mutex> guard(m_DeviceLock);
  m_Display.reset();
}

void CRenderer::SetSourceResolution(int width, int height) {
  m_SourceWidth = width;
  m_SourceHeight = height;
  ComputeLetterbox();
}

// Fits the source into the window at its own aspect and centres it between equal bars. An 800x600
// source in a 1920x1080 window uses 1440 columns: offset (240, 0), scale 1.8 both ways.
void CRenderer::ComputeLetterbox() {
  m_Offset = Vector<float>(0.0f, 0.0f);
  m_Scale = Vector<float>(1.0f, 1.0f);
  const int sw = m_SourceWidth;
  const int sh = m_SourceHeight;
  const int ww = m_WindowWidth;
  const int wh = m_WindowHeight;
  // No source size, or one equal to the window's, means drawing coordinates are window pixels.
  if ((sw == 0 && sh == 0) || (sw == ww && sh == wh)) return;
  if (sw == 0 || sh == 0 || ww <= 0 || wh <= 0) return;  // no aspect to compare
  // The aspects are single precision; the used size is formed from them in double precision, so
  // a 1024x768 source in a 1024x1024 window uses 767 rows (1024 / 1.3333334 = 767.99994).
  const float sourceAspect = static_cast<float>(sw) / static_cast<float>(sh);
  const float windowAspect = static_cast<float>(ww) / static_cast<float>(wh);
  int usedWidth = ww;
  int usedHeight = wh;
  // Aspects within 0.001 of each other get no bars. A 1920x1080 source in a 1366x768 window
  // differs by about 0.0009 and is stretched to fill it, with slightly different scales for x and
  // y.
  if (windowAspect - sourceAspect > 0.001f) {
    usedWidth = static_cast<int>(static_cast<double>(wh) * static_cast<double>(sourceAspect));
    m_Offset.X = static_cast<float>(ww - usedWidth) / 2.0f;
  } else if (sourceAspect - windowAspect > 0.001f) {
    usedHeight = static_cast<int>(static_cast<double>(ww) / static_cast<double>(sourceAspect));
    m_Offset.Y = static_cast<float>(wh - usedHeight) / 2.0f;
  }
  m_Scale.X = static_cast<float>(usedWidth) / static_cast<float>(sw);
  m_Scale.Y = static_cast<float>(usedHeight) / static_cast<float>(sh);
}

Rect<float> CRenderer::GetActiveRect() const {
  // The bars on both sides are equal, so the offset comes off twice: 1920 - 2 * 240 = 1440.
  return Rect<float>(m_Offset.X, m_Offset.Y, static_cast<float>(m_WindowWidth) - 2.0f * m_Offset.X,
                     static_cast<float>(m_WindowHeight) - 2.0f * m_Offset.Y);
}

// False means the device cannot be used now and the frame should be skipped; m_DeviceLost then
// stays set and forces the rebuild once the test succeeds. True does not promise a device, because
// the result of InitDDraw is not passed on, so BeginScene tests m_Device as well.
bool CRenderer::CheckDevice() {
  if (m_Display) {
    const wz::video::Result r = m_Display->TestCooperativeLevel();
    if (LogDxFailure(r, L"Test cooperative level", 10)) {
      m_DeviceLost = true;
      // A wrong display mode is the one failure that is answered with a rebuild at once instead of
      // waiting for the test to pass.
      if (r != wz::video::kErrWrongMode) return false;
    }
  }
  if (m_DeviceLost || !m_Display || !m_Device) InitDDraw(false);
  return true;
}

// Call EndScene once after a true result and not after a false one: the lock is taken last, so the
// failing paths leave without it. While the frame holds it, surface creation on other threads
// waits.
bool CRenderer::BeginScene() {
  if (!CheckDevice() || !m_Device) return false;
  if (LogDxFailure(m_Device->BeginScene(), L"Begin scene", 30)) {
    m_DeviceLost = true;
    return false;
  }
  m_Batch.Reset();
  m_States.Reset();
  // Opaque black, which is also what the letterbox bars show where nothing is drawn over them.
  m_Device->Clear(0xff000000u);
  m_DeviceLock.lock();
  return true;
}

bool CRenderer::EndScene() {
  // The batch may still name a composed picture as its texture, so it is sent and unbound before
  // the caches close their frame and before the scene ends.
  m_Batch.FlushAndUnbind();
  m_BoxCache.EndFrame();
  m_GlyphRuns.EndFrame();
  bool ok = false;
  if (m_Device) {
    m_Device->EndScene();
    m_Device->Finish();
    const wz::video::Result r = m_Device->Present();
    // A failed flip in fullscreen is logged; in a window the failure is only returned.
    ok = m_Fullscreen ? !LogDxFailure(r, L"Primary surface flip", 20) : !wz::video::Failed(r);
  }
  // Released even when there is no device, to match the lock taken in BeginScene.
  m_DeviceLock.unlock();
  return ok;
}

// Copies part of the back buffer as 32 bit pixels, rows packed without gaps. The region is in
// source coordinates, and one with zero width or height stands for the whole window. On false the
// output is empty with size 0x0.
bool CRenderer::GrabBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height,
                               const Rect<int>& region) {
  pixels.clear();
  width = 0;
  height = 0;
  if (m_DeviceLost || !m_BackBuffer || !m_Device) return false;
  // Each pixel is read as one 32 bit value, so a 16 bit back buffer is refused.
  if (m_BackBuffer->GetBitsPerPixel() != 32) return false;
  int x0 = 0;
  int y0 = 0;
  int x1 = m_WindowWidth;
  int y1 = m_WindowHeight;
  if (region.Width != 0 && region.Height != 0) {
    const Rect<int> r = region.GetIntersection(Rect<int>(0, 0, m_SourceWidth, m_SourceHeight));
    // The same letterbox mapping as drawing uses. With offset (240, 0) and scale 1.8, the region
    // at (100, 100) of size 200x100 becomes columns 420 to 780 and rows 180 to 360.
    const float fx0 = static_cast<float>(r.X) * m_Scale.X + m_Offset.X;
    const float fy0 = static_cast<float>(r.Y) * m_Scale.Y + m_Offset.Y;
    const float fx1 = static_cast<float>(r.X + r.Width) * m_Scale.X + m_Offset.X;
    const float fy1 = static_cast<float>(r.Y + r.Height) * m_Scale.Y + m_Offset.Y;
    x0 = static_cast<int>(fx0);
    y0 = static_cast<int>(fy0);
    x1 = static_cast<int>(fx1);
    y1 = static_cast<int>(fy1);
  }
  // Never beyond the back buffer.
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(x1, m_BackBuffer->GetWidth());
  y1 = std::min(y1, m_BackBuffer->GetHeight());
  // Also ends a request whose region lies outside the source picture.
  if (x1 <= x0 || y1 <= y0) return false;
  const int w = x1 - x0;
  const int h = y1 - y0;
  // Read into a local buffer and swapped in only on success, so a failed read leaves the caller's
  // vector empty.
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (LogDxFailure(m_Device->ReadBack(x0, y0, w, h, out.data(), w * 4), L"Surface lock ", 20)) return false;
  pixels.swap(out);
  width = w;
  height = h;
  return true;
}

void CRenderer::FlushBatch() { m_Batch.Flush(); }

// Returns true for a failure, so a caller can log and leave in a single condition; a success
// writes nothing.
bool CRenderer::LogDxFailure(wz::video::Result result, const wchar_t* step, int level) {
  if (!wz::video::Failed(result)) return false;
  wz::core::LogPrintW(wz::core::GetGraphicsLog(), level, L"%s failed, result: %s", step,
                      wz::video::GetResultText(result).c_str());
  return true;
}

std::wstring CRenderer::GetDirectXErrorName(wz::video::Result result) { return wz::video::GetResultName(result); }

bool CRenderer::AreMipMapsDisabled() { return g_MipMapsDisabled.load(); }

void CRenderer::SetMipMapsDisabled(bool disabled) {
  // The exchange gives the old value in the same step, so setting the same value again does not
  // reload anything.
  const bool previous = g_MipMapsDisabled.exchange(disabled);
  if (previous == disabled || !m_Owner) return;
  // The number of mip levels is fixed when a surface is created, so the loaded surfaces have to be
  // released and made again.
  m_Owner->InvalidateSurfaces();
  m_Owner->RestoreLostSurfaces();
}

// ---------------------------------------------------------------------------------------------
// Surfaces.

bool CRenderer::CreateSurface(CSurface& surface, bool wait) {
  // Tried without blocking first only to count how often a caller had to wait for the lock.
  std::unique_lock<std::recursive_mutex> lock(m_DeviceLock, std::try_to_lock);
  if (!lock.owns_lock()) {
    m_DeviceLockWaits.fetch_add(1);
    lock.lock();
  }
  const int w = surface.m_Width;
  const int h = surface.m_Height;
  // A surface that asks for mipmaps gets 4 levels only if it is square, at least 32 wide, a power
  // of two and mipmaps are enabled: 256x256 gets 4, 256x128 gets 0. The bit test gives 64 & 63 =
  // 0, but 48 & 47 = 32.
  int mips = (surface.m_Flags & CSurface::FlagMipMaps) ? 4 : 0;
  if (!(w == h && w >= 32 && (w & (w - 1)) == 0 && !AreMipMapsDisabled())) mips = 0;
  // The old device surface is gone from here on, even if creating the new one fails.
  surface.ReleaseDeviceSurface();
  surface.m_MipLevels = mips;
  bool created = false;
  for (;;) {
    bool retry = false;
    if (m_Display) {
      std::unique_ptr<wz::video::CDeviceSurface> device;
      const wz::video::Result r = m_Display->CreateSurface(w, h, mips, device);
      created = !LogDxFailure(r, L"Create surface", 30);
      if (created) surface.m_Device = std::move(device);
      // Only the unsupported error is worth waiting out, as a rebuild may cure it; other failures
      // end the loop at once. Shutdown is asked again on each round so that a loading thread is
      // not kept waiting for a device that will not return.
      retry = !created && r == wz::video::kErrUnsupported && wait && !IsShutDown();
    } else {
      // The device is being rebuilt; once the application has shut down it never comes back.
      retry = wait && !IsShutDown();
    }
    if (!retry) break;
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), 0, L"Waiting for restore device.");
    // The rebuilding thread needs this lock to put a new display in place, so it is free during
    // the sleep. The lock is recursive and this gives back one level only: a thread that already
    // holds it must not ask to wait.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lock.lock();
  }
  return created;
}

bool CRenderer::CreateSurfaceCopy(CSurface& source, CSurface& destination) {
  std::lock_guard<std::recursive_mutex> lock(m_DeviceLock);
  destination.m_Format = source.m_Format;
  destination.m_Width = source.m_Width;
  destination.m_Height = source.m_Height;
  destination.m_MipLevels = source.m_MipLevels;
  // Only the mipmap wish is carried over from the flags; CreateSurface works out the level count
  // again from it and the size.
  destination.m_Flags = source.m_Flags & CSurface::FlagMipMaps;
  // The lock is already held here, so waiting inside could not let the rebuilding thread in; hence
  // no wait.
  if (!CreateSurface(destination, false)) return false;
  if (source.GetBuffer()) {
    destination.m_Buffer = source.m_Buffer;
  } else {
    // The source keeps no pixel buffer of its own, so one is loaded for the copy and dropped
    // again, which leaves the source as it was found.
    source.CreateBuffer();
    source.LoadBuffer();
    destination.m_Buffer = source.m_Buffer;
    source.DropBuffer();
  }
  if (!destination.GetBuffer()) destination.CreateBuffer();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void CRenderer::DropComposedPictures() {
  m_BoxCache.Clear();
  m_GlyphRuns.Clear();
  m_TextMemo->Clear();
}

// Applies m first, then the letterbox scale and offset. Under the identity, with scale 1.8 and
// offset 240, x = 100 lands at 420.
Matrix<float> CRenderer::GetWindowTransform(const Matrix<float>& m) const {
  // An affine m with finite elements: the two products reduce to scaling the columns and adding
  // the offset; every dropped term is a finite element times 0.
  const float* e = m.m;
  if (e[2] == 0.0f && e[5] == 0.0f && e[8] == 1.0f && std::isfinite(m_Scale.X) && std::isfinite(m_Scale.Y) &&
      std::isfinite(m_Offset.X) && std::isfinite(m_Offset.Y) && std::isfinite(e[0]) && std::isfinite(e[1]) &&
      std::isfinite(e[3]) && std::isfinite(e[4]) && std::isfinite(e[6]) && std::isfinite(e[7]))
    return Matrix<float>(e[0] * m_Scale.X, e[1] * m_Scale.Y, 0.0f, e[3] * m_Scale.X, e[4] * m_Scale.Y, 0.0f,
                         e[6] * m_Scale.X + m_Offset.X, e[7] * m_Scale.Y + m_Offset.Y, 1.0f);
  // Other matrices need the full products: an infinite element times 0 gives NaN, which the short
  // form would hide.
  return m.Multiply(wz::misc::MatrixScale(m_Scale.X, m_Scale.Y))
      .Multiply(wz::misc::MatrixTranslation(m_Offset.X, m_Offset.Y));
}

// Multiplies each channel with the stack's colour and divides by 255, rounding down: 128 with 128
// gives 64. The product is formed in 64 bits and clamped, so channels outside 0 to 255 cannot
// spill into their neighbours.
std::uint32_t CRenderer::ModulatedColor(const Color& color) const {
  const Color& top = m_States.GetColor();
  auto channel = [](int a, int b) {
    const int v = static_cast<int>(static_cast<long long>(a) * b / 255);
    return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  };
  const std::uint32_t packed = channel(color.a, top.a) << 24 | channel(color.r, top.r) << 16 |
                               channel(color.g, top.g) << 8 | channel(color.b, top.b);
  // Below 0x1000000 the alpha byte is 0. Returning plain 0 lets callers skip the draw with one
  // test, whatever the other channels hold.
  return packed < 0x1000000u ? 0u : packed;
}

void CRenderer::TransformAndClip(const ScreenVertex* in, int count, std::vector<ScreenVertex>& out) {
  TransformAndClip(in, count, out, GetWindowTransform(m_States.GetMatrix()), false);
}

// Fills out with window-pixel vertices, or leaves it empty when nothing remains to draw. The input
// must not lie in out, which is cleared first, and out must not be m_Clipped, the scratch vector
// it is swapped with. With forceClip the clip counts even while clipping is disabled.
void CRenderer::TransformAndClip(const ScreenVertex* in, int count, std::vector<ScreenVertex>& out,
                                 const Matrix<float>& m, bool forceClip) {
  out.clear();
  if (count <= 0) return;
  out.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ScreenVertex v = in[i];
    const float x = v.x;
    const float y = v.y;
    // Half a pixel comes off because older Direct3D puts pixel centres at whole coordinates;
    // without it texels would fall between pixels. GetVisibleArea undoes the same shift.
    v.x = x * m.m[0] + y * m.m[3] + m.m[6] - 0.5f;
    v.y = x * m.m[1] + y * m.m[4] + m.m[7] - 0.5f;
    out[static_cast<std::size_t>(i)] = v;
  }
  if ((m_ClipDisabled && !forceClip) || !m_States.HasClip()) return;
  const ClipPolygon& clip = m_States.GetClip();
  // A clip with nothing left hides everything. This stands before the test for lines so that they
  // vanish too.
  if (clip.empty()) {
    out.clear();
    return;
  }
  if (count < 3) return;  // lines are not clipped
  // Nothing to cut: the triangles stay as they are (a quad stays one the device copies whole).
  if (AllInside(clip, out)) return;

  std::vector<ScreenVertex>& result = m_Clipped;
  result.clear();
  // Cut vertices take their colour and remaining fields from here, so the vertices of one call
  // must share a colour.
  const ScreenVertex first = out[0];
  for (int i = 0; i + 2 < count; i += 3) {
    const ScreenVertex& a = out[static_cast<std::size_t>(i)];
    const ScreenVertex& b = out[static_cast<std::size_t>(i) + 1];
    const ScreenVertex& c = out[static_cast<std::size_t>(i) + 2];
    m_Triangle.assign({Vector<float>(a.x, a.y), Vector<float>(b.x, b.y), Vector<float>(c.x, c.y)});
    const ClipPolygon poly = ClipConvex(m_Triangle, clip);
    if (poly.size() < 3) continue;
    // u and v as affine functions of the position, reproducing the corners' coordinates.
    const float det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    // A triangle without area has nothing to fill, and det is the divisor below.
    if (det == 0.0f) continue;
    // Solves for the change of u and v per pixel in x and y. With corners (0,0), (10,0), (0,10)
    // and u of 0, 1, 0, det is 100, ua is 0.1 and ub is 0, so a cut at x = 4 gets u = 0.4.
    const float ua = ((b.u - a.u) * (c.y - a.y) - (c.u - a.u) * (b.y - a.y)) / det;
    const float ub = ((c.u - a.u) * (b.x - a.x) - (b.u - a.u) * (c.x - a.x)) / det;
    const float va = ((b.v - a.v) * (c.y - a.y) - (c.v - a.v) * (b.y - a.y)) / det;
    const float vb = ((c.v - a.v) * (b.x - a.x) - (b.v - a.v) * (c.x - a.x)) / det;
    auto at = [&](const Vector<float>& p) {
      ScreenVertex v = first;
      v.x = p.X;
      v.y = p.Y;
      // Rounding can carry a point on the edge just past the texture; clamping keeps it inside.
      v.u = wz::misc::Clamp(a.u + ua * (p.X - a.x) + ub * (p.Y - a.y), 0.0f, 1.0f);
      v.v = wz::misc::Clamp(a.v + va * (p.X - a.x) + vb * (p.Y - a.y), 0.0f, 1.0f);
      return v;
    };
    // The cut piece is convex, so a fan from its first point covers it: 5 points give 3 triangles.
    for (std::size_t k = 1; k + 1 < poly.size(); ++k) {
      result.push_back(at(poly[0]));
      result.push_back(at(poly[k]));
      result.push_back(at(poly[k + 1]));
    }
  }
  // Hands the result over without copying and leaves the old buffer as scratch memory for the next
  // call.
  out.swap(result);
}

// Queues vertices that are already transformed and clipped. The blend mode and texture are set
// first because they belong to the vertices that follow; a null texture draws plain colour.
void CRenderer::Submit(CVertexBatch::Type type, wz::video::CDeviceSurface* texture,
                       const std::vector<ScreenVertex>& v) {
  if (v.empty()) return;
  m_Batch.SetAdditive(m_States.GetBlendMode() == BlendAdditive);
  m_Batch.SetTexture(texture);
  // An upright quad goes as one: a sixth of the memory of its triangles in the batch and in the
  // device's frame record, and the same pixels (the device draws a quad as its QuadVertices).
  if (type == CVertexBatch::Type::TriangleList && v.size() == 6) {
    const wz::video::ScreenQuad quad{v[0].x, v[0].y, v[5].x, v[5].y, v[0].u, v[0].v, v[5].u, v[5].v, v[0].diffuse};
    ScreenVertex six[6];
    wz::video::QuadVertices(quad, six);
    // The quad is guessed from two opposite corners, expanded again and compared byte for byte. A
    // rotated, skewed or cut shape differs and goes on as triangles. So does one that differs only
    // by 0.0 against -0.0, which costs the shortcut and nothing else.
    if (std::memcmp(six, v.data(), sizeof(six)) == 0) {
      m_Batch.AddQuads(&quad, 1);
      return;
    }
  }
  m_Batch.AddVertices(type, v.data(), static_cast<int>(v.size()));
}

// Takes vertices that are already in window pixels: the matrix, clip and colour of the state stack
// are not applied, only the blend mode. Draws nothing on a device without the dot product
// capability.
void CRenderer::RenderDotProductTriangles(wz::video::CDeviceSurface* normalMap, wz::video::CDeviceSurface* picture,
                                          const std::vector<wz::video::DualScreenVertex>& vertices) {
  if (vertices.empty() || !normalMap || !picture || !m_Batch.GetCaps().dotProduct3) return;
  m_Batch.SetAdditive(m_States.GetBlendMode() == BlendAdditive);
  m_Batch.SetTexture(normalMap);
  m_Batch.SetSecondTexture(picture);
  m_Batch.AddDotProductVertices(vertices.data(), static_cast<int>(vertices.size()));
}

void CRenderer::RenderLine(const Vector<float>& from, const Vector<float>& to, const Color& color) {
  const std::uint32_t c = ModulatedColor(color);
  if (!c) return;
  const ScreenVertex v[2] = {MakeVertex(from.X, from.Y, c, 0.0f, 0.0f), MakeVertex(to.X, to.Y, c, 0.0f, 0.0f)};
  // The first tile slot doubles as scratch memory for single shapes, so a draw does not allocate a
  // vector each time.
  std::vector<ScreenVertex>& out = m_TileVertices.empty() ? m_TileVertices.emplace_back() : m_TileVertices[0];
  TransformAndClip(v, 2, out);
  Submit(CVertexBatch::Type::LineList, nullptr, out);
}

void CRenderer::RenderFilledPoly4(const wz::misc::Poly<4>& poly, const Color& color) {
  const std::uint32_t c = ModulatedColor(color);
  if (!c) return;
  const Vector<float>& p0 = poly.Point(0);
  const Vector<float>& p1 = poly.Point(1);
  const Vector<float>& p2 = poly.Point(2);
  const Vector<float>& p3 = poly.Point(3);
  // Two triangles that share the diagonal from p0 to p2. The corners must run round the shape, and
  // the split covers exactly a convex one.
  const ScreenVertex v[6] = {MakeVertex(p0.X, p0.Y, c, 0, 0), MakeVertex(p1.X, p1.Y, c, 0, 0),
                             MakeVertex(p2.X, p2.Y, c, 0, 0), MakeVertex(p0.X, p0.Y, c, 0, 0),
                             MakeVertex(p2.X, p2.Y, c, 0, 0), MakeVertex(p3.X, p3.Y, c, 0, 0)};
  std::vector<ScreenVertex>& out = m_TileVertices.empty() ? m_TileVertices.emplace_back() : m_TileVertices[0];
  TransformAndClip(v, 6, out);
  Submit(CVertexBatch::Type::TriangleList, nullptr, out);
}

void CRenderer::RenderTexture(const CTexture* texture, float x, float y, const Color& color) {
  if (!texture) return;
  const std::uint32_t c = ModulatedColor(color);
  if (!c) return;
  const auto& tiles = texture->GetTiles();
  // Grown when needed and not shrunk here, so each slot keeps its memory from one draw to the
  // next.
  if (m_TileVertices.size() < tiles.size()) m_TileVertices.resize(tiles.size());
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const TextureTile& t = tiles[i];
    const float x0 = static_cast<float>(t.offsetX) + x;
    const float y0 = static_cast<float>(t.offsetY) + y;
    ScreenVertex v[6];
    AppendQuad(v, x0, y0, x0 + static_cast<float>(t.width), y0 + static_cast<float>(t.height), t.left, t.top, t.right,
               t.bottom, c);
    TransformAndClip(v, 6, m_TileVertices[i]);
  }
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // A tile that was clipped away is skipped before its device surface is asked for.
    if (m_TileVertices[i].empty() || !tiles[i].surface) continue;
    wz::video::CDeviceSurface* device = tiles[i].surface->GetDeviceSurface();
    if (device) Submit(CVertexBatch::Type::TriangleList, device, m_TileVertices[i]);
  }
}

void CRenderer::RenderTexture(const CTexture* texture, const Rect<float>& destination, const Rect<int>& source,
                              const Color& color) {
  if (!texture) return;
  const std::uint32_t c = ModulatedColor(color);
  if (!c) return;
  // A zero source size stands for the texture's own extent in that direction.
  const int sourceWidth = source.Width != 0 ? source.Width : texture->GetWidth();
  const int sourceHeight = source.Height != 0 ? source.Height : texture->GetHeight();
  if (sourceWidth == 0 || sourceHeight == 0) return;
  const float kx = destination.Width / static_cast<float>(sourceWidth);
  const float ky = destination.Height / static_cast<float>(sourceHeight);
  const auto& tiles = texture->GetTiles();
  if (m_TileVertices.size() < tiles.size()) m_TileVertices.resize(tiles.size());
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const TextureTile& t = tiles[i];
    // The second loop takes an empty slot as a tile to skip. Without this, a tile passed over
    // below would be drawn with vertices left from an earlier call, or through a null surface.
    m_TileVertices[i].clear();
    if (!t.surface || t.surface->GetWidth() <= 0 || t.surface->GetHeight() <= 0) continue;
    Rect<int> part(t.offsetX, t.offsetY, t.width, t.height);  // in texture space
    Rect<int> inSurface(t.x, t.y, t.width, t.height);
    float relX = static_cast<float>(t.offsetX);
    float relY = static_cast<float>(t.offsetY);
    if (source.Width != 0 && source.Height != 0) {
      // Keeps the part of the tile that the source covers. For a source from 50 to 150 drawn 200
      // wide, a tile spanning 64 to 128 is used whole: relX is 14, and with kx = 2 it covers 28 to
      // 156 from the destination's left edge.
      const Rect<int> cut = part.GetIntersection(source);
      if (cut.Width <= 0 || cut.Height <= 0) continue;
      inSurface = Rect<int>(t.x + cut.X - t.offsetX, t.y + cut.Y - t.offsetY, cut.Width, cut.Height);
      relX = static_cast<float>(cut.X - source.X);
      relY = static_cast<float>(cut.Y - source.Y);
    }
    const float x0 = kx * relX + destination.X;
    const float y0 = ky * relY + destination.Y;
    const float x1 = x0 + kx * static_cast<float>(inSurface.Width);
    const float y1 = y0 + ky * static_cast<float>(inSurface.Height);
    const float sw = static_cast<float>(t.surface->GetWidth());
    const float sh = static_cast<float>(t.surface->GetHeight());
    ScreenVertex v[6];
    // Texture coordinates are fractions of the whole surface, which may be larger than the tile
    // placed in it.
    AppendQuad(v, x0, y0, x1, y1, static_cast<float>(inSurface.X) / sw, static_cast<float>(inSurface.Y) / sh,
               static_cast<float>(inSurface.X + inSurface.Width) / sw,
               static_cast<float>(inSurface.Y + inSurface.Height) / sh, c);
    TransformAndClip(v, 6, m_TileVertices[i]);
  }
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    if (m_TileVertices[i].empty()) continue;
    wz::video::CDeviceSurface* device = tiles[i].surface->GetDeviceSurface();
    if (device) Submit(CVertexBatch::Type::TriangleList, device, m_TileVertices[i]);
  }
}

// Draws a texture of a single tile on any four corners, given as top left, top right, bottom right
// and bottom left of the picture. Textures of several tiles are not drawn.
void CRenderer::RenderTexturePoly(const CTexture* texture, const Vector<float>& p0, const Vector<float>& p1,
                                  const Vector<float>& p2, const Vector<float>& p3, const Color& color) {
  if (!texture || texture->GetTiles().size() != 1) return;
  const std::uint32_t c = ModulatedColor(color);
  if (!c) return;
  const TextureTile& t = texture->GetTiles()[0];
  const float l = t.left, tp = t.top, r = t.right, b = t.bottom;
  // Four triangles meet at the average of the corners, so on an uneven shape the distortion is
  // spread around the middle instead of breaking along one diagonal.
  const ScreenVertex centre = MakeVertex((p0.X + p1.X + p2.X + p3.X) / 4.0f, (p0.Y + p1.Y + p2.Y + p3.Y) / 4.0f, c,
                                         (l + r) / 2.0f, (tp + b) / 2.0f);
  const ScreenVertex c0 = MakeVertex(p0.X, p0.Y, c, l, tp);
  const ScreenVertex c1 = MakeVertex(p1.X, p1.Y, c, r, tp);
  const ScreenVertex c2 = MakeVertex(p2.X, p2.Y, c, r, b);
  const ScreenVertex c3 = MakeVertex(p3.X, p3.Y, c, l, b);
  const ScreenVertex v[12] = {centre, c0, c3, centre, c1, c0, centre, c2, c1, centre, c3, c2};
  std::vector<ScreenVertex>& out = m_TileVertices.empty() ? m_TileVertices.emplace_back() : m_TileVertices[0];
  TransformAndClip(v, 12, out);
  if (out.empty() || !t.surface) return;
  if (wz::video::CDeviceSurface* device = t.surface->GetDeviceSurface())
    Submit(CVertexBatch::Type::TriangleList, device, out);
}

// Finds the rectangle, in drawing coordinates, outside which nothing can show, and the number of
// window pixels it stands for. False means that nothing would be visible.
bool CRenderer::GetVisibleArea(Rect<float>& area, double& pixels) const {
  // The target's pixels, shrunk to the clip polygon's bounds when clipping applies, widened by a
  // margin so that no piece that reaches a pixel is left out.
  double left = 0.0, top = 0.0;
  double right = static_cast<double>(m_BackBuffer ? m_BackBuffer->GetWidth() : m_WindowWidth);
  double bottom = static_cast<double>(m_BackBuffer ? m_BackBuffer->GetHeight() : m_WindowHeight);
  if (!m_ClipDisabled && m_States.HasClip()) {
    const ClipPolygon& clip = m_States.GetClip();
    if (clip.empty()) return false;
    double x0 = clip[0].X, y0 = clip[0].Y, x1 = clip[0].X, y1 = clip[0].Y;
    for (const Vector<float>& p : clip) {
      x0 = std::min<double>(x0, p.X);
      y0 = std::min<double>(y0, p.Y);
      x1 = std::max<double>(x1, p.X);
      y1 = std::max<double>(y1, p.Y);
    }
    left = std::max(left, x0);
    top = std::max(top, y0);
    right = std::min(right, x1);
    bottom = std::min(bottom, y1);
  }
  constexpr double kMargin = 2.0;
  left -= kMargin;
  top -= kMargin;
  right += kMargin;
  bottom += kMargin;
  // The negated test also catches NaN bounds.
  if (!(left < right && top < bottom)) return false;
  pixels = (right - left) * (bottom - top);

  // Back through the window transform (a drawn point p lands at p x M - 0.5).
  const Matrix<float> m = GetWindowTransform(m_States.GetMatrix());
  const double a = m.m[0], b = m.m[1], c = m.m[3], d = m.m[4], tx = m.m[6] - 0.5, ty = m.m[7] - 0.5;
  const double det = a * d - b * c;
  if (!std::isfinite(det) || det == 0.0) return false;  // everything drawn collapses to a line
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The two bits of the counter pick the side and the top or bottom. All four corners are needed
  // because under a rotation any of them may be the extreme one.
  for (int corner = 0; corner < 4; ++corner) {
    const double wx = (corner & 1 ? right : left) - tx;
    const double wy = (corner & 2 ? bottom : top) - ty;
    // The inverse of the 2x2 part. With a = d = 2, b = c = 0 and tx = 10, a window x of 110 gives
    // wx = 100 and x = 100 * 2 / 4 = 50.
    const double x = (wx * d - wy * c) / det;
    const double y = (wy * a - wx * b) / det;
    if (corner == 0) {
      x0 = x1 = x;
      y0 = y1 = y;
    } else {
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  area = Rect<float>(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
                     static_cast<float>(y1 - y0));
  return true;
}

namespace {

// Of `count` pieces of length `step` laid end to end from `start`, the first and one past the
// last that may meet [low, high]; a piece or two more on each side, never fewer.
void VisibleRun(double start, double step, double count, double low, double high, double& first, double& end) {
  // The step must be positive. With start 10, step 20, count 100 and a range of 50 to 90, first is
  // 1 and end is 5: pieces 2 and 3 fill the range, 1 and 4 are the margin.
  first = std::clamp(std::floor((low - start) / step) - 1.0, 0.0, count);
  // Clamped from below by first, so the length of the run cannot be negative.
  end = std::clamp(std::ceil((high - start) / step) + 1.0, first, count);
}

}  // namespace

// Draws a frame that keeps its four corners unscaled and repeats the edges and the middle to fill
// the box, cutting the last repeat to fit. A box smaller than the picture in either direction, or
// exactly its size, is drawn as one stretched picture.
void CRenderer::RenderTextureBox(const CTexture* texture, const Rect<float>& destination, const Rect<int>& source,
                                 const Color& color) {
  if (!texture) return;
  // Infinite or NaN sizes would spoil the piece counts below.
  if (!std::isfinite(destination.X) || !std::isfinite(destination.Y) || !std::isfinite(destination.Width) ||
      !std::isfinite(destination.Height))
    return;
  const int a = source.Width != 0 ? source.Width : texture->GetWidth();
  const int b = source.Height != 0 ? source.Height : texture->GetHeight();
  const float fa = static_cast<float>(a);
  const float fb = static_cast<float>(b);
  if (destination.Width < fa || destination.Height < fb || (destination.Width == fa && destination.Height == fb)) {
    RenderTexture(texture, destination, source, color);
    return;
  }
  // Corners take a third rounded down and the middle takes the rest: a source 32 wide splits into
  // 10, 12 and 10.
  const int cw = a / 3;
  const int ch = b / 3;
  const int mw = a - 2 * cw;
  const int mh = b - 2 * ch;
  // Only a zero or negative source size gets here; the check keeps the divisions below from
  // dividing by zero.
  if (mw <= 0 || mh <= 0) {
    RenderTexture(texture, destination, source, color);
    return;
  }
  // Whole pieces across and down (a huge box has more than an int holds) and the rest, worked out
  // in doubles so that a box of whole pixels leaves a whole rest: in floats 33 / 10 * 10 - 30 is
  // 2.9999995, and the last piece would squeeze two texel rows into three pixels.
  const double innerX = static_cast<double>(destination.Width) - 2.0 * cw;
  const double innerY = static_cast<double>(destination.Height) - 2.0 * ch;
  // A box 100 wide with the split 10, 12, 10 has 80 to fill: 6 whole pieces make 72, and 8 are
  // left for the cut one.
  const double n = std::floor(innerX / mw);
  const float rw = static_cast<float>(innerX - n * mw);
  const double m = std::floor(innerY / mh);
  const float rh = static_cast<float>(innerY - m * mh);
  const int sx = source.X;
  const int sy = source.Y;
  // True means that the box is dealt with, even if that meant drawing nothing.
  if (RenderComposedBox(texture, destination, Rect<int>(sx, sy, a, b), color, n, m, rw, rh)) return;

  // Only the pieces that can show are drawn, so the cost follows the visible part, not the
  // box's size. A box in full view draws every piece, placed exactly as one drawn whole.
  Rect<float> visible;
  double pixels = 0.0;
  if (!GetVisibleArea(visible, pixels)) return;
  double firstColumn = 0.0, endColumn = 0.0;
  VisibleRun(static_cast<double>(destination.X) + cw, mw, n, visible.X, static_cast<double>(visible.X) + visible.Width,
             firstColumn, endColumn);
  double firstRow = 0.0, endRow = 0.0;
  VisibleRun(static_cast<double>(destination.Y) + ch, mh, m, visible.Y, static_cast<double>(visible.Y) + visible.Height,
             firstRow, endRow);
  // Many more pieces in view than pixels only happens under a vanishing scale, where each piece
  // is far below a pixel: the box is drawn stretched in one piece instead.
  if ((endColumn - firstColumn) * (endRow - firstRow) > 4.0 * pixels + 1024.0) {
    RenderTexture(texture, destination, source, color);
    return;
  }
  const long long columns = static_cast<long long>(endColumn - firstColumn);
  const long long rows = static_cast<long long>(endRow - firstRow);
  // Pieces skipped at the start: the run goes on from where they would have ended.
  const auto skipTo = [](float origin, int corner, int step, double skipped) {
    // With nothing skipped this is the plain float sum. With 3 pieces of 12 skipped after a corner
    // of 10, the run starts at origin + 46.
    if (skipped == 0.0) return origin + static_cast<float>(corner);
    return static_cast<float>(static_cast<double>(origin) + corner + skipped * step);
  };

  // One row of pieces: source row at srcY of height srcH, drawn at y with height h. The right
  // edge lies past the visible part when the middles that show end before the last one.
  auto row = [&](int srcY, int srcH, float y, float h) {
    RenderTexture(texture, Rect<float>(destination.X, y, static_cast<float>(cw), h), Rect<int>(sx, srcY, cw, srcH),
                  color);
    float x = skipTo(destination.X, cw, mw, firstColumn);
    for (long long i = 0; i < columns; ++i) {
      RenderTexture(texture, Rect<float>(x, y, static_cast<float>(mw), h), Rect<int>(sx + cw, srcY, mw, srcH), color);
      x += static_cast<float>(mw);
    }
    if (endColumn < n) return;
    // A rest narrower than a pixel is left out. Otherwise the source is cut to as many texels as
    // the piece has whole pixels, so the repeat is cut off, not squeezed.
    if (rw >= 1.0f) {
      RenderTexture(texture, Rect<float>(x, y, rw, h), Rect<int>(sx + cw, srcY, static_cast<int>(rw), srcH), color);
      x += rw;
    }
    RenderTexture(texture, Rect<float>(x, y, static_cast<float>(cw), h), Rect<int>(sx + cw + mw, srcY, cw, srcH),
                  color);
  };
  // From top to bottom: the top strip, the whole middle rows, the cut middle row, the bottom
  // strip. Each strip repeats its own part of the source across.
  row(sy, ch, destination.Y, static_cast<float>(ch));
  float y = skipTo(destination.Y, ch, mh, firstRow);
  for (long long j = 0; j < rows; ++j) {
    row(sy + ch, mh, y, static_cast<float>(mh));
    y += static_cast<float>(mh);
  }
  // The rows in view ended before the last one, so the bottom strip lies below the visible part.
  if (endRow < m) return;
  if (rh >= 1.0f) {
    row(sy + ch, static_cast<int>(rh), y, rh);
    y += rh;
  }
  row(sy + ch + mh, ch, y, static_cast<float>(ch));
}

// Draws the box as one quad from a picture put together once and kept in the box cache. False
// tells the caller to draw it in pieces, so each condition here may refuse without losing the box.
// The arguments are the piece counts and rests that RenderTextureBox worked out.
bool CRenderer::RenderComposedBox(const CTexture* texture, const Rect<float>& destination, const Rect<int>& source,
                                  const Color& color, double across, double down, float restX, float restY) {
  if (!m_Display || m_Batch.GetCapture()) return false;
  const auto& tiles = texture->GetTiles();
  if (tiles.size() != 1 || !tiles[0].surface) return false;
  const TextureTile& tile = tiles[0];
  // The source has to lie wholly within the single tile, because the pieces are copied straight
  // from that tile's surface.
  if (tile.offsetX != 0 || tile.offsetY != 0 || source.X < 0 || source.Y < 0 ||
      source.X + source.Width > tile.width || source.Y + source.Height > tile.height)
    return false;
  // Only a move by whole pixels keeps every piece a copy at the same texels.
  const Matrix<float> toWindow = GetWindowTransform(m_States.GetMatrix());
  const auto whole = [](float v) {
    // The size is tested before the cast, which keeps the cast within range; NaN fails the
    // comparison and counts as not whole.
    return std::fabs(v) < static_cast<float>(1 << 22) && v == static_cast<float>(static_cast<std::int32_t>(v));
  };
  // Any scale, rotation or mirroring refuses, so a window whose letterbox scale is not 1 draws its
  // boxes in pieces.
  if (toWindow.m[0] != 1.0f || toWindow.m[1] != 0.0f || toWindow.m[3] != 0.0f || toWindow.m[4] != 1.0f ||
      !whole(toWindow.m[6]) || !whole(toWindow.m[7]))
    return false;
  if (!whole(destination.X) || !whole(destination.Y) || !whole(destination.Width) || !whole(destination.Height) ||
      !whole(destination.X + toWindow.m[6] + destination.Width) ||
      !whole(destination.Y + toWindow.m[7] + destination.Height))
    return false;
  const int width = static_cast<int>(destination.Width);
  const int height = static_cast<int>(destination.Height);
  if (static_cast<double>(width) * height > static_cast<double>(CBoxCache::kMaxBoxPixels)) return false;
  const std::uint32_t c = ModulatedColor(color);
  // Fully transparent: reported as drawn, so that the caller does not go on to the pieces.
  if (!c) return true;

  // The piece-by-piece path places its pieces by adding whole numbers below 2^22 from a whole
  // origin, exact in floats, and cuts the last piece of a run to the remainder, which is a whole
  // number too or narrower than a pixel (and then left out): every piece is a copy, texel for texel.
  if (!(restX < 1.0f || restX == std::floor(restX)) || !(restY < 1.0f || restY == std::floor(restY))) return false;
  wz::video::CDeviceSurface* surface = tile.surface->GetDeviceSurface();
  if (!surface) return false;
  const Rect<int> inSurface(tile.x + source.X, tile.y + source.Y, source.Width, source.Height);
  bool compose = false;
  // The cache returns a picture, asks for one through compose, or does neither, in which case the
  // pieces are drawn. The colour is not part of the request: it goes on the quad's vertices, so
  // boxes of different colours can share a picture.
  wz::video::CDeviceSurface* composed = m_BoxCache.Find(*surface, inSurface, width, height, compose);
  if (compose) {
    // The pieces as the piece-by-piece path lays them out, relative to the box.
    const int cw = source.Width / 3;
    const int ch = source.Height / 3;
    const int mw = source.Width - 2 * cw;
    const int mh = source.Height - 2 * ch;
    const int rw = restX >= 1.0f ? static_cast<int>(restX) : 0;
    const int rh = restY >= 1.0f ? static_cast<int>(restY) : 0;
    const long long columns = static_cast<long long>(across);
    const long long rows = static_cast<long long>(down);
    m_BoxPieces.clear();
    const auto piece = [&](int x, int y, int srcX, int srcY, int w, int h) {
      // Corners are empty when the source is less than 3 texels wide or high, and the rest piece
      // when nothing is left over.
      if (w > 0 && h > 0) m_BoxPieces.push_back(CBoxCache::Piece{inSurface.X + srcX, inSurface.Y + srcY, w, h, x, y});
    };
    const auto row = [&](int srcY, int srcH, int y) {
      piece(0, y, 0, srcY, cw, srcH);
      int x = cw;
      // For the box 100 wide, the pieces start at 10, 22 and so on to 70; the cut piece follows at
      // 82 and the right corner at 90.
      for (long long i = 0; i < columns; ++i, x += mw) piece(x, y, cw, srcY, mw, srcH);
      piece(x, y, cw, srcY, rw, srcH);
      piece(x + rw, y, cw + mw, srcY, cw, srcH);
    };
    row(0, ch, 0);
    int y = ch;
    for (long long j = 0; j < rows; ++j, y += mh) row(ch, mh, y);
    row(ch, rh, y);
    row(ch + mh, ch, y + rh);
    composed = m_BoxCache.Compose(*m_Display, *surface, m_BoxPieces);
  }
  if (!composed) return false;

  ScreenVertex quad[6];
  // The composed picture is used whole, hence the texture coordinates from 0 to 1.
  AppendQuad(quad, destination.X, destination.Y, destination.X + destination.Width,
             destination.Y + destination.Height, 0.0f, 0.0f, 1.0f, 1.0f, c);
  // A clip that cuts the box cuts the one quad: its texels map to pixels as the pieces' do, so the
  // clipped copy shows what the clipped pieces would.
  std::vector<ScreenVertex>& out = m_TileVertices.empty() ? m_TileVertices.emplace_back() : m_TileVertices[0];
  TransformAndClip(quad, 6, out, toWindow, false);
  Submit(CVertexBatch::Type::TriangleList, composed, out);
  return true;
}

// Draws the outline as a polygon of n sides, at least 3. Each side starts where the last one
// ended, so the outline has no gaps between sides; the last point meets the first one only up to
// the rounding of the repeated rotation.
void RenderCircle(CRenderer* renderer, float centreX, float centreY, float radius, int n, const Color& color) {
  if (!renderer) return;
  if (n < 3) n = 3;
  const Matrix<float> rotation = wz::misc::MatrixRotation(6.2831853f / static_cast<float>(n));
  const Vector<float> centre(centreX, centreY);
  // Kept relative to the centre, because the matrix turns about the origin; the centre is added
  // only when drawing.
  Vector<float> p(radius, 0.0f);
  for (int i = 0; i < n; ++i) {
    const Vector<float> q = p * rotation;
    renderer->RenderLine(centre + p, centre + q, color);
    p = q;
  }
}

}  // namespace wz::graphics
