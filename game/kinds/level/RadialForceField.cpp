/*
 * Pulls or pushes bricks in a ring around a ball, in steps of a fixed period. Tick turns frame
 * time into a number of whole periods, and ApplyToBricks multiplies its force by that number, so
 * the total force follows elapsed time and not the frame rate. Tick therefore has to run before
 * ApplyToBricks in each frame. The force also depends on the brick's distance and the ball's mass.
 */
#include "game/kinds/level/RadialForceField.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "framework/base/Color.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/level/LevelObject.h"
#include "game/objects/Ball.h"

namespace q5 {

namespace {

// An absent key keeps the field; text that is not one finite number too, with a warning.
void ReadKey(const wz::core::CSettingsGroup& group, const wchar_t* key, float& field) {
  if (!group.IsValue(key)) return;
  float value = 0.0f;
  if (wz::core::TryReadFiniteFloat(group, key, value)) {
    field = value;
    return;
  }
  if (wz::core::CSubSystemLogClient* log = wz::core::GetLog()) {
    log->LogString(20, L"Radial force field: \"" + std::wstring(key) + L"\" is not a finite number (\"" +
                           group.GetValue(key) + L"\"), ignored");
  }
}

}  // namespace

bool CRadialForceField::Load(const wz::core::CSettingsGroup& group) {
  ReadKey(group, L"max_effect_radius", m_OuterRadius);
  ReadKey(group, L"min_effect_radius", m_InnerRadius);
  ReadKey(group, L"apply_force_period", m_Period);
  ReadKey(group, L"max_radius_force", m_OuterForce);
  ReadKey(group, L"min_radius_force", m_InnerForce);
  ReadKey(group, L"max_mass_apply_koef", m_MassFactor);
  // Tick divides by the period, so it must not be 0 or negative.
  if (m_Period < kMinPeriod) m_Period = kMinPeriod;
  return true;
}

bool CRadialForceField::Tick(const wz::core::CTimer& timer) { return Tick(timer.GetFrameDelta()); }

bool CRadialForceField::Tick(float frameDelta) {
  // A timer running backwards still adds time; a delta that is not finite is dropped, since it
  // would spoil the sum for good.
  const float delta = std::fabs(frameDelta);
  if (std::isfinite(delta)) m_AccumulatedTime += delta;
  // The period is at least kMinPeriod once loaded; the count is kept within its type.
  const double periods = std::trunc(static_cast<double>(m_AccumulatedTime) / m_Period);
  const std::int32_t n = periods >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<std::int32_t>(periods);
  // The remainder is carried over: with a period of 10, 4 left over and a delta of 21 make 25,
  // giving 2 periods and leaving 5.
  m_AccumulatedTime -= static_cast<float>(static_cast<double>(n) * m_Period);
  if (m_AccumulatedTime < 0.0f) m_AccumulatedTime = 0.0f;
  // Overwritten, not added to: periods not applied before the next Tick are lost. Applying does
  // not use them up, so several balls can share one Tick.
  m_PendingPeriods = n;
  return n != 0;
}

float CRadialForceField::MassScale(const CBall& ball) const {
  const float m = ball.GetMass();
  const float medium = CBall::GetSizeMass(2);
  // The range runs from medium to the giant or the smallest mass, whichever side the ball is on.
  // With medium 2, giant 4 and a factor of 0.5, a ball of mass 3 gets 1 + 1 / 2 * 0.5 = 1.25;
  // balls lighter than medium get less than 1 for a positive factor.
  const float range = m >= medium ? std::fabs(CBall::GetSizeMass(4) - medium) : std::fabs(CBall::GetSizeMass(0) - medium);
  return range > 0.001f ? 1.0f + (m - medium) / range * m_MassFactor : 1.0f;
}

float CRadialForceField::ForceAt(float distance, float r) const {
  const float span = std::fabs(m_OuterRadius - m_InnerRadius);
  // Linear between the two edges, with distance taken from the ball's rim. For radii 10 and 110,
  // forces 100 and 0 and r 5, a distance of 65 is halfway and gives 50. The caller must rule out a
  // span of 0.
  return m_InnerForce + (m_OuterForce - m_InnerForce) * (distance - m_InnerRadius - r) / span;
}

void CRadialForceField::ApplyToBricks(const CBall& ball, const std::vector<CLevel::BrickPosition>& bricks) const {
  if (m_PendingPeriods == 0) return;
  const float span = std::fabs(m_OuterRadius - m_InnerRadius);
  // Written as a negated test so that a span that is not a number is turned away too.
  if (!(span >= 0.0001f)) return;
  const float r = ball.GetDiameter() / 2.0f;
  const wz::misc::Vector<float> centre = ball.GetPos();
  const float scale = MassScale(ball) * static_cast<float>(m_PendingPeriods);
  const float inner = m_InnerRadius + r;
  const float outer = m_OuterRadius + r;
  // Inner and outer squared bound the ring before any root is taken.
  const float innerSq = std::max(inner, 1.0f) * std::max(inner, 1.0f);
  const float outerSq = outer * outer;
  for (const CLevel::BrickPosition& brick : bricks) {
    const float dx = centre.X - brick.position.X;
    const float dy = centre.Y - brick.position.Y;
    const float distSq = dx * dx + dy * dy;
    if (!(distSq >= innerSq && distSq <= outerSq)) continue;
    const float dist = std::sqrt(distSq);
    // Needed after the squared test: an outer of -50 squares to 2500 and would let a brick at
    // distance 20 through.
    if (!(dist >= inner && dist <= outer && dist >= 1.0f)) continue;
    // Dividing by the distance makes (dx, dy) a unit direction. It points from brick to ball, so a
    // positive force pulls and a negative one pushes.
    const float f = ForceAt(dist, r) * scale / dist;
    const wz::misc::Vector<float> force(dx * f, dy * f);
    // Extreme descriptions can overflow; no body gets a non-finite force.
    if (!std::isfinite(force.X) || !std::isfinite(force.Y)) continue;
    brick.brick->GetBody().AddForceAtPos(force, brick.position);
  }
}

void CRadialForceField::DebugDraw(wz::graphics::CRenderer* renderer, const CLevelObject& owner) const {
  if (!renderer) return;
  const wz::misc::Vector<float> centre = owner.GetPos();
  const wz::graphics::Color white(255, 255, 255, 255);
  wz::graphics::RenderCircle(renderer, centre.X, centre.Y, m_OuterRadius, 100, white);
  wz::graphics::RenderCircle(renderer, centre.X, centre.Y, m_InnerRadius, 100, white);
}

}  // namespace q5
