// Frames drawn once: the device's calls of a frame recorded, compared with the last frame's and
// drawn only when they differ (or when what they draw is needed sooner).

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/video/DeviceState.h"
#include "platform/video/Shapes.h"
#include "platform/video/SpanBatch.h"
#include "platform/video/Video.h"

namespace wz::video {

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

}  // namespace wz::video
