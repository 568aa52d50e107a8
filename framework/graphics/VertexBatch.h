#pragma once
// Collects screen vertices so that many primitives go out in one draw call. The batch is flushed
// on a change of texture, blend mode or primitive type, on overflow and at frame end, and
// redundant device state changes are skipped.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/Video.h"

namespace wz::graphics {

class CVertexBatch {
 public:
  // 0x1FFFE0 bytes of 32-byte vertices.
  static constexpr int kCapacity = 65535;
  // Quads held at most, those vertices' worth.
  static constexpr int kQuadCapacity = kCapacity / 6;
  // Two-texture vertices held at most (a multiple of three).
  static constexpr int kDualCapacity = 16383;
  // QuadList: upright quads (AddQuads), each drawn as the two triangles of its QuadVertices.
  // DotProductTriangleList: two-texture triangles (AddDotProductVertices).
  enum class Type { None, LineList, TriangleList, QuadList, DotProductTriangleList };
  // Vertices handed to AddVertices, with the texture, blend and primitive type current then
  // (quads as their triangles).
  struct Run {
    wz::video::CDeviceSurface* texture = nullptr;
    bool additive = false;
    Type type = Type::None;
    std::vector<wz::video::ScreenVertex> vertices;
  };

  CVertexBatch();

  // Takes the device, reads its capabilities and sends every state.
  void Attach(wz::video::CDevice* device);
  // Forgets the device (the vertices in the buffer are dropped at the next flush).
  void Detach() { m_Device = nullptr; }
  wz::video::CDevice* GetDevice() const { return m_Device; }
  const wz::video::DeviceCaps& GetCaps() const { return m_Caps; }

  // Start of frame: texture unbound, states sent, buffer emptied, type none, counters zeroed.
  void Reset();
  // End of frame: flush, then unbind the texture (sent with the next vertices).
  void FlushAndUnbind();
  void SetTexture(wz::video::CDeviceSurface* surface);
  // The texture of stage 1, which only two-texture triangles read.
  void SetSecondTexture(wz::video::CDeviceSurface* surface);
  void SetAdditive(bool additive);
  void AddVertices(Type type, const wz::video::ScreenVertex* vertices, int count);
  // Triangles drawn with the device's dot-product stages (CDevice::DrawDotProductTriangles), stage
  // 0 reading the texture, stage 1 the second texture. Dropped while a capture is set: runs hold
  // one-texture vertices only.
  void AddDotProductVertices(const wz::video::DualScreenVertex* vertices, int count);
  void AddQuads(const wz::video::ScreenQuad* quads, int count);
  void Flush();
  // While a capture is set, AddVertices appends to it instead of the buffer (joining the last run
  // when texture, blend and type match) and nothing reaches the device. Null ends the capture; the
  // texture and blend set during it stay current, and the next AddVertices sends what differs.
  void SetCapture(std::vector<Run>* capture) { m_Capture = capture; }
  std::vector<Run>* GetCapture() const { return m_Capture; }

  // Vertices, or quads of a QuadList, in the buffer.
  int GetCount() const { return m_Count; }
  // Triangles drawn and draw calls made with triangle lists since the last Reset (process-wide).
  static std::uint64_t GetTrianglesDrawn();
  static std::uint64_t GetDrawCalls();

 private:
  struct Stage {
    wz::video::CDeviceSurface* texture = nullptr;
    wz::video::CDeviceSurface* texture1 = nullptr;
    bool operator==(const Stage& o) const { return texture == o.texture && texture1 == o.texture1; }
    bool operator!=(const Stage& o) const { return !(*this == o); }
  };
  void Apply(bool forced);
  void Capture(Type type, const wz::video::ScreenVertex* vertices, int count);
  // Flushes and takes the type when the state or the type differs from what was sent.
  void Prepare(Type type);

  wz::video::CDevice* m_Device = nullptr;
  wz::video::DeviceCaps m_Caps;
  bool m_Dirty = false;
  Stage m_Current;
  Stage m_Applied;
  bool m_Additive = false;
  bool m_AppliedAdditive = false;
  Type m_Type = Type::None;
  int m_Count = 0;
  // Left uninitialised: only the first m_Count vertices are ever read.
  std::unique_ptr<wz::video::ScreenVertex[]> m_Buffer;
  std::unique_ptr<wz::video::ScreenQuad[]> m_Quads;
  std::unique_ptr<wz::video::DualScreenVertex[]> m_Dual;
  std::vector<Run>* m_Capture = nullptr;
};

}  // namespace wz::graphics
