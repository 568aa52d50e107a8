/*
 * Times how a brick reacts to a hit: a plain delay, a growth and return, or a shake. OnHit starts
 * or restarts a phase, Update advances it by the timer's frame delta, and the draw hooks apply the
 * current offset to the renderer without changing the body. State 0 means idle in all three, and
 * each run ends by refreshing the brick's image and returning to it. Without a timer no phase
 * advances.
 */
#include "game/objects/BrickFeedback.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Matrix.h"
#include "framework/core/Random.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/objects/Brick.h"

namespace q5 {

namespace {

// The share of a phase gone by: elapsed / length, at most 1; 0 for a phase of no length.
float PhaseShare(float elapsed, float length) {
  // The negated test also catches a NaN length, and lengths up to 0.01 count as none, which avoids
  // dividing by a tiny number.
  if (!(length > 0.01f)) return 0.0f;
  return std::min(elapsed / length, 1.0f);
}

// One offset component: random sign, magnitude within [minimum, minimum + (interval - minimum) / 2].
float ShakeComponent(float interval, float minimum) {
  const float e = 0.5f - static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax);
  return (interval - minimum) * e + (e / std::fabs(e)) * minimum;
}

}  // namespace

CDeadTimeFeedback::CDeadTimeFeedback(CBrick* brick, wz::core::CTimer* timer, float delay)
    : CTimedBrickFeedback(brick, timer), m_Delay(delay) {}

void CDeadTimeFeedback::OnHit() {
  // A further hit during the wait does not restart the clock, so repeated hits cannot prolong it.
  if (m_State == 1) return;
  m_State = 1;
  m_Elapsed = 0.0f;
}

void CDeadTimeFeedback::Update() {
  if (!m_Timer) return;
  m_Elapsed += m_Timer->GetFrameDelta();
  if (m_State != 1) return;
  // A living brick passes this at once and gets its new image on the first update after the hit. A
  // dead one waits until the time exceeds the delay: with a delay of 0.5 and frames of 0.25 it
  // ends on the third update, not the second.
  if (m_Brick && m_Brick->IsDead() && !(m_Delay < m_Elapsed)) return;
  if (m_Brick) m_Brick->UpdateImage();
  m_State = 0;
  m_Elapsed = 0.0f;
}

CSizeFeedback::CSizeFeedback(CBrick* brick, wz::core::CTimer* timer, float awakingTime, float sleepingTime,
                             float resizeX, float resizeY)
    : CTimedBrickFeedback(brick, timer),
      m_AwakingTime(awakingTime),
      m_SleepingTime(sleepingTime),
      m_Resize(resizeX, resizeY) {}

void CSizeFeedback::OnHit() {
  // Hit while growing: the image changes now and the growth runs on undisturbed.
  if (m_State == 1) {
    if (m_Brick) m_Brick->UpdateImage();
  } else if (m_State == 2) {
    if (m_Brick) m_Brick->UpdateImage();
    // Converts the shrinking progress into the matching point of the growth, so the size does not
    // jump. With 0.4 to shrink and 0.1 gone, f is 0.25 and the size stands at 0.75 of the full
    // change; with 0.2 to grow, the clock resumes at 0.15, again 0.75.
    const float gone = std::min(m_Elapsed, m_SleepingTime);
    const float f = m_SleepingTime > 0.001f ? gone / m_SleepingTime : 0.0f;
    m_State = 1;
    // Grows on from the size reached while shrinking.
    m_Elapsed = (1.0f - f) * m_AwakingTime;
  } else {
    // Frame stays unchanged until the way back is complete.
    m_State = 1;
    m_Elapsed = 0.0f;
  }
}

void CSizeFeedback::Update() {
  if (!m_Timer) return;
  m_Elapsed += m_Timer->GetFrameDelta();
  if (m_State == 1) {
    const float f = PhaseShare(m_Elapsed, m_AwakingTime);
    m_Offset = wz::misc::Vector<float>(m_Resize.X * f, m_Resize.Y * f);
    // The offset is set before the end of the phase is tested, so the last growing frame shows the
    // full change. Time beyond the phase's end is dropped, not carried into the shrinking.
    if (m_AwakingTime < m_Elapsed) {
      m_State = 2;
      m_Elapsed = 0.0f;
    }
  } else if (m_State == 2) {
    // Runs from 1 down to 0: with m_SleepingTime 0.5 and 0.125 elapsed, f is 0.75, and a resize of
    // 0.2 still adds 0.15.
    const float f = 1.0f - PhaseShare(m_Elapsed, m_SleepingTime);
    m_Offset = wz::misc::Vector<float>(m_Resize.X * f, m_Resize.Y * f);
    if (m_SleepingTime < m_Elapsed) {
      if (m_Brick) m_Brick->UpdateImage();
      m_State = 0;
      m_Elapsed = 0.0f;
    }
  }
}

void CSizeFeedback::ApplyScale(wz::graphics::CRenderer* renderer) const {
  if (m_State == 0 || !m_Brick || !renderer) return;
  float width = 0.0f, height = 0.0f;
  m_Brick->GetSize(width, height);
  const float hx = width / 2.0f, hy = height / 2.0f;
  // The two opposite shifts put the fixed point of the scaling half the body's size away from the
  // frame's origin. They must stay paired around the scale, or the picture would drift as it
  // grows.
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(hx, hy));
  renderer->ApplyMatrix(wz::misc::MatrixScale(1.0f + m_Offset.X, 1.0f + m_Offset.Y));
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(-hx, -hy));
}

void CSizeFeedback::PreDraw(wz::graphics::CRenderer* renderer) { ApplyScale(renderer); }

void CSizeFeedback::PreDrawShadow(wz::graphics::CRenderer* renderer) { ApplyScale(renderer); }

CPosFeedback::CPosFeedback(CBrick* brick, wz::core::CTimer* timer, float shakeTime, float newPosTime,
                           const wz::misc::Vector<float>& randomOffsetInterval,
                           const wz::misc::Vector<float>& randomMinLimit)
    : CTimedBrickFeedback(brick, timer),
      m_ShakeTime(shakeTime),
      m_NewPosTime(newPosTime),
      m_RandomOffsetInterval(randomOffsetInterval),
      m_RandomMinLimit(randomMinLimit) {}

void CPosFeedback::OnHit() {
  // A hit during a shake starts its full time again; the offset in use stays until m_NewPosTime
  // has passed once more.
  if (m_State == 1) {
    m_Elapsed = 0.0f;
    m_OffsetClock = 0.0f;
  } else {
    // The offset clock keeps running while idle, so a new shake normally moves at once.
    m_State = 1;
    m_Elapsed = 0.0f;
  }
}

void CPosFeedback::Update() {
  if (!m_Timer) return;
  const float delta = m_Timer->GetFrameDelta();
  m_Elapsed += delta;
  m_OffsetClock += delta;
  if (m_State != 1) return;
  // Each pick replaces the offset instead of adding to it, so the picture jitters around its place
  // and cannot wander off. Between picks the last offset is held.
  if (m_NewPosTime < m_OffsetClock) {
    const float x = ShakeComponent(m_RandomOffsetInterval.X, m_RandomMinLimit.X);
    const float y = ShakeComponent(m_RandomOffsetInterval.Y, m_RandomMinLimit.Y);
    m_Offset = wz::misc::Vector<float>(x, y);
    m_OffsetClock = 0.0f;
  }
  if (m_ShakeTime < m_Elapsed) {
    if (m_Brick) m_Brick->UpdateImage();
    m_State = 0;
    m_Elapsed = 0.0f;
  }
}

void CPosFeedback::ApplyOffset(wz::graphics::CRenderer* renderer) const {
  // The state test matters because m_Offset keeps its last value after the shake; without it the
  // brick would stay drawn off its place.
  if (m_State == 0 || !m_Brick || !renderer) return;
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(m_Offset.X, m_Offset.Y));
}

void CPosFeedback::PreDraw(wz::graphics::CRenderer* renderer) { ApplyOffset(renderer); }

void CPosFeedback::PreDrawShadow(wz::graphics::CRenderer* renderer) { ApplyOffset(renderer); }

}  // namespace q5
