#pragma once
// Texture surface on the device, optionally mirrored by a CPU-side pixel buffer.
//
// The pixel format is the surface's own: the 16-bit formats quantise what is written and read
// back exactly as such a surface would, while the device keeps every surface as ARGB 8888 (the
// 16-bit values are widened by repeating their top bits, so white stays white on screen).
// Device surfaces are created by the renderer (CRenderer::CreateSurface).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/Video.h"

namespace wz::graphics {

class IRenderHost;

class CSurface {
 public:
  enum PixelFormat : int {
    PF_R5G6B5 = 0,
    PF_A1R5G5B5 = 1,
    PF_A4R4G4B4 = 2,
    PF_A8R8G8B8 = 3,
    PF_X8R8G8B8 = 4,
  };
  enum Flags : int {
    FlagMipMaps = 1,      // wants mip levels
    FlagRestorable = 2,   // can be reloaded from its file, restored on demand
    FlagInvalidated = 4,  // device surface released, waiting to be restored
  };
  // Pixel buffers of this many pixels or more are refused.
  static constexpr std::uint64_t kMaxBufferPixels = std::uint64_t(1) << 30;

  CSurface() = default;
  CSurface(int width, int height, int format, int flags = 0);
  ~CSurface();
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  bool IsValid() const { return m_Device != nullptr; }
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  int GetFormat() const { return m_Format; }
  int GetFlags() const { return m_Flags; }
  int GetMipLevelCount() const { return m_MipLevels; }
  // Size, format and flags take effect at the next CRenderer::CreateSurface.
  void SetSize(int width, int height);
  void SetFormat(int format) { m_Format = format; }
  void SetFlags(int flags) { m_Flags = flags; }

  // Texture tiles using the surface; the count never deletes it. Tiles are made on the loading
  // thread and the main thread alike, so the count is atomic.
  int GetRefCount() const { return m_RefCount.load(); }
  void AddRef() { ++m_RefCount; }
  void ReleaseRef() { --m_RefCount; }

  // Frees any pixel buffer and allocates width x height zero pixels (0xAARRGGBB, rows top to
  // bottom). A size of 2^30 pixels or more, or a negative one, is refused and logged.
  void CreateBuffer();
  void DropBuffer();
  std::uint32_t* GetBuffer() { return m_Buffer.empty() ? nullptr : m_Buffer.data(); }
  const std::uint32_t* GetBuffer() const { return m_Buffer.empty() ? nullptr : m_Buffer.data(); }

  // Device -> buffer copy; both must exist.
  void LoadBuffer();
  // Buffer -> device copy, mip levels included.
  void Upload();
  // Returns the device surface, recreating it first if it was released and is reloadable.
  wz::video::CDeviceSurface* GetDeviceSurface();
  // Releases the device surface and marks it for restoring on demand.
  void Invalidate();
  void ReleaseDeviceSurface();
  // Releases the device surface and frees the pixel buffer.
  void Release();

  // Converts `height` rows of `width` 0xAARRGGBB pixels (rows `sourcePitch` bytes apart) into
  // level `level` of the device surface as `format` quantises them. False when the level cannot
  // be locked.
  static bool WritePixels(wz::video::CDeviceSurface& device, int level, int format, const std::uint32_t* source,
                          int width, int height, int sourcePitch);
  // The 0xAARRGGBB value a pixel of `format` reads back as after `argb` was written.
  static std::uint32_t Quantize(int format, std::uint32_t argb);

  // The owner asked to restore surfaces on demand (set by the renderer).
  static void SetRestoreHost(IRenderHost* host);

 private:
  friend class CRenderer;
  void RestoreOnDemand();

  std::unique_ptr<wz::video::CDeviceSurface> m_Device;
  std::vector<std::uint32_t> m_Buffer;
  int m_Format = PF_A8R8G8B8;
  int m_Width = 0;
  int m_Height = 0;
  std::atomic<int> m_RefCount{0};
  int m_MipLevels = 0;
  int m_Flags = 0;
};

}  // namespace wz::graphics
