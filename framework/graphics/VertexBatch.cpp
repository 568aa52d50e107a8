/*
 * Gathers vertices in one of three buffers and hands them to the device in large draws. The
 * setters only record the wanted state; Prepare compares it with what was last sent, draws the
 * waiting vertices under the old state and only then applies the new one. A single count serves
 * all three buffers, so the type may change only after a flush. While a capture is set, vertices
 * and quads are appended to the caller's runs and the dirty flag stays up, so the next real
 * addition sends whatever state changed meanwhile.
 */
#include "framework/graphics/VertexBatch.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "framework/graphics/Renderer.h"

namespace wz::graphics {

namespace {

// Written on every flush: on a cache line of their own, so that the span threads reading their
// neighbours in memory do not take the line away from the drawing thread each time.
struct alignas(64) Counters {
  std::atomic<std::uint64_t> triangles{0};
  std::atomic<std::uint64_t> drawCalls{0};
};
// Shared by all batches of the process, so Reset on one batch zeroes the figures for every other.
Counters g_Counters;

// Vertices per primitive and the least count that makes one, per type.
int PerPrimitive(CVertexBatch::Type t) { return t == CVertexBatch::Type::LineList ? 2 : 3; }

}  // namespace

std::uint64_t CVertexBatch::GetTrianglesDrawn() { return g_Counters.triangles.load(); }
std::uint64_t CVertexBatch::GetDrawCalls() { return g_Counters.drawCalls.load(); }

CVertexBatch::CVertexBatch()
    : m_Buffer(new wz::video::ScreenVertex[kCapacity]),
      m_Quads(new wz::video::ScreenQuad[kQuadCapacity]),
      m_Dual(new wz::video::DualScreenVertex[kDualCapacity]) {}

void CVertexBatch::Attach(wz::video::CDevice* device) {
  m_Device = device;
  m_Caps = device ? device->GetCaps() : wz::video::DeviceCaps();
  m_Dirty = false;
  m_Additive = false;
  m_Current = Stage();
  if (m_Device) m_Device->SetLinearFilter(true);
  Apply(true);
}

// The applied copies mirror what the device was last told, so an unforced call sends only
// differences. Attach and Reset force all three states because the mirror may not match the device
// then.
void CVertexBatch::Apply(bool forced) {
  if (m_Device) {
    if (forced || m_Current.texture != m_Applied.texture) m_Device->SetTexture(m_Current.texture);
    if (forced || m_Current.texture1 != m_Applied.texture1) m_Device->SetStageTexture(1, m_Current.texture1);
    if (forced || m_Additive != m_AppliedAdditive)
      m_Device->SetBlend(m_Additive ? wz::video::Blend::Additive : wz::video::Blend::Normal);
  }
  m_Applied = m_Current;
  m_AppliedAdditive = m_Additive;
}

// Vertices still waiting are discarded here, not drawn.
void CVertexBatch::Reset() {
  m_Current = Stage();
  Apply(true);
  m_Count = 0;
  m_Type = Type::None;
  g_Counters.triangles = 0;
  g_Counters.drawCalls = 0;
}

void CVertexBatch::FlushAndUnbind() {
  // The flush comes first, but the device keeps its texture bound until a later Prepare or a
  // forced Apply sends the empty stage.
  Flush();
  m_Current = Stage();
  m_Dirty = true;
}

void CVertexBatch::SetTexture(wz::video::CDeviceSurface* surface) {
  if (surface != m_Current.texture) {
    m_Current.texture = surface;
    m_Dirty = true;
  }
}

void CVertexBatch::SetSecondTexture(wz::video::CDeviceSurface* surface) {
  if (surface != m_Current.texture1) {
    m_Current.texture1 = surface;
    m_Dirty = true;
  }
}

void CVertexBatch::SetAdditive(bool additive) {
  if (additive != m_Additive) {
    m_Dirty = true;
    m_Additive = additive;
  }
}

void CVertexBatch::AddVertices(Type type, const wz::video::ScreenVertex* vertices, int count) {
  if (count <= 0 || !vertices || type == Type::None || type == Type::QuadList) return;
  if (m_Capture) {
    Capture(type, vertices, count);
    return;
  }
  Prepare(type);
  const int per = PerPrimitive(type);
  // Fills the remaining room with whole primitives, flushes and goes on. With 65532 vertices
  // waiting and 6 more for a line list, the room is 3, so 2 are copied, 65534 are drawn and 4
  // start the next batch.
  while (kCapacity - m_Count < count) {
    int take = (kCapacity - m_Count) / per * per;
    if (take < per) take = 0;
    std::memcpy(m_Buffer.get() + m_Count, vertices, static_cast<std::size_t>(take) * sizeof(wz::video::ScreenVertex));
    m_Count += take;
    vertices += take;
    count -= take;
    Flush();
  }
  std::memcpy(m_Buffer.get() + m_Count, vertices, static_cast<std::size_t>(count) * sizeof(wz::video::ScreenVertex));
  m_Count += count;
  m_Dirty = false;
}

void CVertexBatch::AddDotProductVertices(const wz::video::DualScreenVertex* vertices, int count) {
  // An incomplete last triangle is cut off: 8 vertices become 6. Since the capacity is also a
  // multiple of three, a flush on a full buffer never splits a triangle.
  count -= count % 3;
  if (count <= 0 || !vertices || m_Capture) return;
  Prepare(Type::DotProductTriangleList);
  while (count > 0) {
    const int take = std::min(count, kDualCapacity - m_Count);
    std::memcpy(m_Dual.get() + m_Count, vertices, static_cast<std::size_t>(take) * sizeof(wz::video::DualScreenVertex));
    m_Count += take;
    vertices += take;
    count -= take;
    if (m_Count == kDualCapacity) Flush();
  }
  m_Dirty = false;
}

void CVertexBatch::Prepare(Type type) {
  // The dirty flag alone does not break a batch: switching from texture A to B and back to A with
  // nothing added between leaves the states equal, and the batch continues.
  if ((m_Dirty && (m_Current != m_Applied || m_Additive != m_AppliedAdditive)) || type != m_Type) {
    // This must precede Apply, or the waiting vertices would be drawn with the new texture and
    // blend. It must also precede the type change, because the type selects the buffer that Flush
    // reads.
    Flush();
    Apply(false);
    m_Type = type;
  }
}

void CVertexBatch::AddQuads(const wz::video::ScreenQuad* quads, int count) {
  if (count <= 0 || !quads) return;
  if (m_Capture) {
    // Runs hold plain vertices, so each quad is expanded to six and can join a run of ordinary
    // triangles.
    wz::video::ScreenVertex six[6];
    for (int i = 0; i < count; ++i) {
      wz::video::QuadVertices(quads[i], six);
      Capture(Type::TriangleList, six, 6);
    }
    return;
  }
  Prepare(Type::QuadList);
  while (count > 0) {
    const int take = std::min(count, kQuadCapacity - m_Count);
    std::memcpy(m_Quads.get() + m_Count, quads, static_cast<std::size_t>(take) * sizeof(wz::video::ScreenQuad));
    m_Count += take;
    quads += take;
    count -= take;
    if (m_Count == kQuadCapacity) Flush();
  }
  m_Dirty = false;
}

void CVertexBatch::Capture(Type type, const wz::video::ScreenVertex* vertices, int count) {
  std::vector<Run>& runs = *m_Capture;
  // Only the last run is compared, which preserves drawing order: textures A, B, A give three
  // runs.
  if (runs.empty() || runs.back().texture != m_Current.texture || runs.back().additive != m_Additive ||
      runs.back().type != type)
    runs.push_back(Run{m_Current.texture, m_Additive, type, {}});
  runs.back().vertices.insert(runs.back().vertices.end(), vertices, vertices + count);
}

// Draws under the state the device holds, not the one the setters recorded since. The buffer is
// emptied even if the draw fails or no device is attached.
void CVertexBatch::Flush() {
  if (m_Count == 0) return;
  if (m_Device && m_Type == Type::QuadList) {
    // Here the count is in quads, two triangles each: 10 quads add 20 triangles.
    g_Counters.triangles += static_cast<std::uint64_t>(2 * m_Count);
    ++g_Counters.drawCalls;
    CRenderer::LogDxFailure(m_Device->DrawQuads(m_Quads.get(), m_Count), L"DrawPrimitiveUP", 30);
  } else if (m_Device && m_Type == Type::DotProductTriangleList) {
    g_Counters.triangles += static_cast<std::uint64_t>(m_Count / 3);
    ++g_Counters.drawCalls;
    CRenderer::LogDxFailure(m_Device->DrawDotProductTriangles(m_Dual.get(), m_Count), L"DrawPrimitiveUP", 30);
  } else if (m_Device) {
    // Line lists are drawn below but enter neither counter.
    if (m_Type == Type::TriangleList) {
      g_Counters.triangles += static_cast<std::uint64_t>(m_Count / 3);
      ++g_Counters.drawCalls;
    }
    const wz::video::Result r =
        m_Device->DrawPrimitive(m_Type == Type::LineList ? wz::video::Primitive::LineList
                                                         : wz::video::Primitive::TriangleList,
                                m_Buffer.get(), m_Count);
    CRenderer::LogDxFailure(r, L"DrawPrimitiveUP", 30);
  }
  m_Count = 0;
}

}  // namespace wz::graphics
