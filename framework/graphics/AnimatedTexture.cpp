/*
 * Picks the frame of an animation for a given time by walking the play order and using up each
 * entry's delay. Play-order entries are indices into the frame list, and they are looked up
 * through one bounds-checked helper, so a bad index yields null.
 */
#include "framework/graphics/AnimatedTexture.h"

#include <cmath>

namespace wz::graphics {

const CAnimatedTexture::Frame* CAnimatedTexture::FrameOf(unsigned orderEntry) const {
  if (orderEntry >= m_Order.size()) return nullptr;
  const unsigned index = m_Order[orderEntry];
  return index < m_Frames.size() ? &m_Frames[index] : nullptr;
}

const CTexture* CAnimatedTexture::GetTexture(float time) const {
  if (m_Frames.empty()) return nullptr;
  if (m_Frames.size() == 1) return &m_Frames[0].texture;
  if (m_Order.empty()) return nullptr;
  if (m_Order.size() == 1) {
    const Frame* frame = FrameOf(0);
    return frame ? &frame->texture : nullptr;
  }
  // A looping time is wrapped into one cycle, unless the total is zero, which would divide by
  // zero. With delays 100 and 50 and total 150, time 270 becomes 120, leaves 20 after the first
  // entry and lands in the second.
  if (!m_PlayOnce) {
    if (m_TotalTime > 0.0f) time -= std::floor(time / m_TotalTime) * m_TotalTime;
  } else if (time >= m_TotalTime) {
    const Frame* frame = FrameOf(static_cast<unsigned>(m_Order.size() - 1));
    return frame ? &frame->texture : nullptr;
  }
  for (unsigned i = 0; i < m_Order.size(); ++i) {
    const Frame* frame = FrameOf(i);
    if (!frame) return nullptr;  // a play order naming a frame that does not exist
    // The small tolerance absorbs float rounding left by the wrap and the subtractions.
    time -= frame->delay;
    if (time <= 0.0001f) return &frame->texture;
  }
  return nullptr;
}

float CAnimatedTexture::GetFrameTime(unsigned n) const {
  if (n >= m_Order.size()) return 0.0f;
  float time = 0.0f;
  for (unsigned i = 0; i < n; ++i)
    if (const Frame* frame = FrameOf(i)) time += frame->delay;
  return time;
}

void CAnimatedTexture::RecomputeTotalTime() {
  if (m_Frames.empty()) return;
  float total = 0.0f;
  for (unsigned i = 0; i < m_Order.size(); ++i)
    if (const Frame* frame = FrameOf(i)) total += frame->delay;
  m_TotalTime = total;
}

void CAnimatedTexture::Invalidate() const {
  for (const Frame& frame : m_Frames) frame.texture.Invalidate();
}

}  // namespace wz::graphics
