/*
 * Moves texture pixels between a CPU buffer and a device surface that stays 32-bit, imposing the
 * surface's own format on the way. Writes pass through one level writer, which narrows 16-bit
 * formats by table and widens the result again; reads come back through Quantize, so the buffer
 * sees what such a format could hold. Reads, uploads and device lookups first ask a process-wide
 * host to recreate a missing device surface if the surface is flagged restorable. Buffer transfers
 * need both sides to exist with equal pixel counts, otherwise they return without copying.
 */
#include "framework/graphics/Surface.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "framework/core/Log.h"
#include "framework/graphics/RenderHost.h"

namespace wz::graphics {

namespace {

// Shared by all surfaces: the last host set serves every restore, and null turns restoring into a
// no-op. Atomic because surfaces are used from more than one thread.
std::atomic<IRenderHost*> g_RestoreHost{nullptr};

// Per-channel tables of the 16-bit formats: the bits each 8-bit channel value contributes.
struct ChannelTables {
  std::uint16_t a[256];
  std::uint16_t r[256];
  std::uint16_t g[256];
  std::uint16_t b[256];
};
// Indexed directly by the PixelFormat value, so the first three enum values must stay 0 to 2 in
// this order.
ChannelTables g_Tables[3];  // PF_R5G6B5, PF_A1R5G5B5, PF_A4R4G4B4
std::once_flag g_TablesBuilt;

// Each entry is already shifted into its field, so a pixel is narrowed by OR-ing four lookups.
// Green 200 in R5G6B5, for example, gives 200 >> 2 = 50, stored as 50 << 5 = 1600.
void BuildTables() {
  for (unsigned v = 0; v < 256; ++v) {
    ChannelTables& t0 = g_Tables[CSurface::PF_R5G6B5];
    t0.a[v] = 0;
    t0.r[v] = static_cast<std::uint16_t>((v >> 3) << 11);
    t0.g[v] = static_cast<std::uint16_t>((v >> 2) << 5);
    t0.b[v] = static_cast<std::uint16_t>(v >> 3);
    ChannelTables& t1 = g_Tables[CSurface::PF_A1R5G5B5];
    // One alpha bit: any non-zero alpha counts as opaque, so even alpha 1 sets it.
    t1.a[v] = static_cast<std::uint16_t>(v != 0 ? 0x8000 : 0);
    t1.r[v] = static_cast<std::uint16_t>((v >> 3) << 10);
    t1.g[v] = static_cast<std::uint16_t>((v >> 3) << 5);
    t1.b[v] = static_cast<std::uint16_t>(v >> 3);
    ChannelTables& t2 = g_Tables[CSurface::PF_A4R4G4B4];
    t2.a[v] = static_cast<std::uint16_t>((v >> 4) << 12);
    t2.r[v] = static_cast<std::uint16_t>((v >> 4) << 8);
    t2.g[v] = static_cast<std::uint16_t>((v >> 4) << 4);
    t2.b[v] = static_cast<std::uint16_t>(v >> 4);
  }
}

std::uint32_t Pack(unsigned a, unsigned r, unsigned g, unsigned b) { return a << 24 | r << 16 | g << 8 | b; }

// A 16-bit value widened to ARGB 8888 for the device: each field's bits repeated from the top.
std::uint32_t Widen(int format, unsigned v) {
  switch (format) {
    case CSurface::PF_R5G6B5: {
      // Repeating the top bits makes the field's maximum reach 255: red 31 becomes 248 | 7 = 255,
      // while 16 becomes 128 | 4 = 132.
      const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      return Pack(255, r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
    }
    case CSurface::PF_A1R5G5B5: {
      const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      return Pack((v & 0x8000) ? 255 : 0, r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
    }
    default: {
      const unsigned a = (v >> 12) & 15, r = (v >> 8) & 15, g = (v >> 4) & 15, b = v & 15;
      // Multiplying by 17 copies the four bits into both halves of the byte: 8 becomes 136 and 15
      // becomes 255.
      return Pack(a * 17, r * 17, g * 17, b * 17);
    }
  }
}

// Pitches are in bytes and may exceed width * 4, so rows are addressed through byte pointers. A
// failed lock returns before anything is written; after a successful one, control must reach the
// Unlock at the end.
wz::video::Result WriteLevel(wz::video::CDeviceSurface& device, int level, int format, const std::uint32_t* source,
                             int width, int height, int sourcePitch) {
  std::call_once(g_TablesBuilt, BuildTables);
  wz::video::LockedRect locked;
  const wz::video::Result r = device.Lock(level, wz::video::LockMode::WriteOnly, locked);
  if (wz::video::Failed(r)) return r;
  auto* dst = static_cast<unsigned char*>(locked.bits);
  const auto* src = reinterpret_cast<const unsigned char*>(source);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  if (format == CSurface::PF_A8R8G8B8 || format == CSurface::PF_X8R8G8B8) {
    const bool opaque = format == CSurface::PF_X8R8G8B8;
    // One copy for the whole level is possible only when neither side pads its rows; otherwise the
    // padding would be copied as pixels and shift the following rows.
    if (!opaque && locked.pitch == width * 4 && sourcePitch == width * 4) {
      std::memcpy(dst, src, rowBytes * static_cast<std::size_t>(height));
    } else {
      for (int y = 0; y < height; ++y) {
        auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(y) * locked.pitch);
        const auto* s = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::size_t>(y) * sourcePitch);
        if (opaque) {
          // The device shows an X8 surface opaque whatever its top byte says.
          for (int x = 0; x < width; ++x) d[x] = s[x] | 0xFF000000u;
        } else {
          std::memcpy(d, s, rowBytes);
        }
      }
    }
  } else if (format >= CSurface::PF_R5G6B5 && format <= CSurface::PF_A4R4G4B4) {
    const ChannelTables& t = g_Tables[format];
    for (int y = 0; y < height; ++y) {
      auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(y) * locked.pitch);
      const auto* s = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::size_t>(y) * sourcePitch);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = s[x];
        // Narrowing and widening again discards the low bits, so the 32-bit device shows the
        // colour steps of the 16-bit format.
        const unsigned v = t.a[p >> 24] | t.r[(p >> 16) & 0xFF] | t.g[(p >> 8) & 0xFF] | t.b[p & 0xFF];
        d[x] = Widen(format, v);
      }
    }
  }
  device.Unlock(level);
  return wz::video::kOk;
}

}  // namespace

CSurface::CSurface(int width, int height, int format, int flags)
    : m_Format(format), m_Width(width), m_Height(height), m_Flags(flags) {}

CSurface::~CSurface() = default;

void CSurface::SetSize(int width, int height) {
  m_Width = width;
  m_Height = height;
}

void CSurface::SetRestoreHost(IRenderHost* host) { g_RestoreHost = host; }

// Low bits are cleared, not refilled as on the device: red 255 in R5G6B5 reads back as 248 though
// the device holds 255. Writing 248 again yields the same field value 31, so repeated round trips
// do not drift.
std::uint32_t CSurface::Quantize(int format, std::uint32_t argb) {
  const unsigned a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (format) {
    case PF_R5G6B5:
      return Pack(255, (r >> 3) << 3, (g >> 2) << 2, (b >> 3) << 3);
    case PF_A1R5G5B5:
      return Pack(a != 0 ? 255 : 0, (r >> 3) << 3, (g >> 3) << 3, (b >> 3) << 3);
    case PF_A4R4G4B4:
      return Pack((a >> 4) << 4, (r >> 4) << 4, (g >> 4) << 4, (b >> 4) << 4);
    case PF_X8R8G8B8:
      return argb | 0xFF000000u;
    default:
      return argb;
  }
}

bool CSurface::WritePixels(wz::video::CDeviceSurface& device, int level, int format, const std::uint32_t* source,
                           int width, int height, int sourcePitch) {
  return !wz::video::Failed(WriteLevel(device, level, format, source, width, height, sourcePitch));
}

// The old buffer is freed first, so after a refusal or a failed allocation there is none and
// GetBuffer returns null. A zero width or height also ends with an empty buffer.
void CSurface::CreateBuffer() {
  m_Buffer.clear();
  m_Buffer.shrink_to_fit();
  // Negative sides count as 0 here so the cast cannot wrap to a huge value, and the product is
  // taken in 64 bits: 32768 x 32768 gives exactly 2^30, which is refused.
  const std::uint64_t pixels = static_cast<std::uint64_t>(m_Width < 0 ? 0 : m_Width) *
                               static_cast<std::uint64_t>(m_Height < 0 ? 0 : m_Height);
  if (m_Width < 0 || m_Height < 0 || pixels >= kMaxBufferPixels) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), 30, L"CSurface::CreateBuffer: %i x %i pixels refused",
                        m_Width, m_Height);
    return;
  }
  try {
    m_Buffer.assign(static_cast<std::size_t>(pixels), 0u);
  } catch (const std::bad_alloc&) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), 30, L"CSurface::CreateBuffer: %i x %i pixels refused",
                        m_Width, m_Height);
  }
}

void CSurface::DropBuffer() {
  m_Buffer.clear();
  m_Buffer.shrink_to_fit();
}

// The invalidated flag is cleared whether or not the host succeeded. A later attempt depends on
// the restorable flag and the missing device surface, not on this flag.
void CSurface::RestoreOnDemand() {
  if (IRenderHost* host = g_RestoreHost.load()) host->RestoreSurface(*this);
  m_Flags &= ~FlagInvalidated;
}

// Can still return null, when the surface is not restorable or the host could not recreate it.
wz::video::CDeviceSurface* CSurface::GetDeviceSurface() {
  if ((m_Flags & FlagRestorable) && !m_Device) RestoreOnDemand();
  return m_Device.get();
}

void CSurface::LoadBuffer() {
  if (!m_Device && (m_Flags & FlagRestorable)) RestoreOnDemand();
  if (!m_Device || m_Buffer.empty()) return;
  const int w = m_Device->GetWidth();
  const int h = m_Device->GetHeight();
  // The buffer keeps the size it was created with, while the device surface may have been made
  // anew with another; copying then would run past the buffer.
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) != m_Buffer.size()) return;
  wz::video::LockedRect locked;
  if (wz::video::Failed(m_Device->Lock(0, wz::video::LockMode::ReadOnly, locked))) return;
  const auto* src = static_cast<const unsigned char*>(locked.bits);
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::size_t>(y) * locked.pitch);
    std::uint32_t* d = m_Buffer.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    // The device holds widened values, so they are reduced to what the format would return.
    for (int x = 0; x < w; ++x) d[x] = Quantize(m_Format, s[x]);
  }
  m_Device->Unlock(0);
}

void CSurface::Upload() {
  if (!m_Device && (m_Flags & FlagRestorable)) RestoreOnDemand();
  if (!m_Device || m_Buffer.empty()) return;
  const int w = m_Device->GetWidth();
  const int h = m_Device->GetHeight();
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) != m_Buffer.size()) return;
  WriteLevel(*m_Device, 0, m_Format, m_Buffer.data(), w, h, w * 4);
  if (m_MipLevels <= 0) return;

  // Each level averages 2x2 pixels of the one above, channel by channel. The levels are built in a
  // scratch area of this upload's own, sized from the surface.
  std::vector<std::vector<std::uint32_t>> levels(static_cast<std::size_t>(m_MipLevels));
  const std::uint32_t* src = m_Buffer.data();
  int srcSide = w;
  for (int i = 1; i <= m_MipLevels; ++i) {
    // Level i has side h >> i: 256 gives 128, then 64. When the side reaches 0 the list is cut to
    // the levels already built.
    const int n = h >> i;
    if (n <= 0) {
      levels.resize(static_cast<std::size_t>(i - 1));
      break;
    }
    std::vector<std::uint32_t>& level = levels[static_cast<std::size_t>(i - 1)];
    level.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        const std::uint32_t* p0 = src + static_cast<std::size_t>(2 * j) * srcSide + 2 * k;
        const std::uint32_t* p1 = p0 + srcSide;
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          // The sum of four bytes is at most 1020, so no channel spills into its neighbour; the
          // division rounds down, so 255, 255, 0, 0 averages to 127. Averages use full 8-bit
          // values and are quantised only when written.
          const unsigned sum = ((p0[0] >> shift) & 0xFF) + ((p0[1] >> shift) & 0xFF) + ((p1[0] >> shift) & 0xFF) +
                               ((p1[1] >> shift) & 0xFF);
          out |= static_cast<std::uint32_t>(sum >> 2) << shift;
        }
        level[static_cast<std::size_t>(j) * n + k] = out;
      }
    }
    src = level.data();
    srcSide = n;
  }
  for (int i = 1;; ++i) {
    if (i > static_cast<int>(levels.size())) break;
    const int n = h >> i;
    const wz::video::Result r =
        WriteLevel(*m_Device, i, m_Format, levels[static_cast<std::size_t>(i - 1)].data(), n, n, n * 4);
    if (wz::video::Failed(r)) {
      // This result ends the loop without a log entry; other failures are logged. Levels written
      // before it stay in place.
      if (r != wz::video::kErrNotFound)
        wz::core::LogPrintW(wz::core::GetGraphicsLog(), 20, L"%s", wz::video::GetResultName(r).c_str());
      break;
    }
  }
}

// The pixel buffer is left alone. Setting the restorable flag is what makes the next device access
// call the host, even for a surface that did not have the flag before.
void CSurface::Invalidate() {
  ReleaseDeviceSurface();
  m_Flags |= FlagRestorable | FlagInvalidated;
}

void CSurface::ReleaseDeviceSurface() { m_Device.reset(); }

void CSurface::Release() {
  ReleaseDeviceSurface();
  DropBuffer();
}

}  // namespace wz::graphics
