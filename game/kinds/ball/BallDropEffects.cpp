/*
 * Drops a trail of bonuses or bricks behind a ball. The shared base class keeps the clock and the
 * counts: attaching either adds the count to a running stream or primes the clock, and each due
 * update calls the kind's Drop. The bonus kind hands the level a falling bonus; the brick kind
 * builds a brick, finds a place behind the ball inside the playfield and adds it last. Clones
 * carry the counts on but not the sound.
 */
#include "game/kinds/ball/BallDropEffects.h"

#include <algorithm>

#include "framework/core/Timer.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/LevelRecords.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/ball/BallEffectDebug.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Ball.h"
#include "game/objects/Bonus.h"
#include "game/objects/Brick.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

const CEffectKindRegistrar<CBonusDropBallEffect> g_BonusDropRegistrar(L"bonus_drop_ball_effect");
const CEffectKindRegistrar<CBonusBrickBallEffect> g_BonusBrickRegistrar(L"bonus_brick_ball_effect");

// An empty name means silence, which is how cloned streams stay quiet.
void PlaySound(const std::wstring& sound, const Vector<float>& position) {
  if (!sound.empty()) CPositionalSound::Instance().PlayAt(sound, position);
}

}  // namespace

// Both kinds.

CDroppingBallEffect::CDroppingBallEffect(const std::wstring& name) : CBallEffect(name) {}

bool CDroppingBallEffect::OnAttach() {
  if (!CBallEffect::OnAttach()) return false;
  if (!GetBall()) return false;
  if (auto* running = static_cast<CDroppingBallEffect*>(FindRunningSameKind())) {
    // The running stream takes over the count and this effect ends. With 3 of 5 dropped and 5 more
    // taken, the count becomes 10 and 7 drops are still to come.
    running->m_Count = SaturatingAdd(running->m_Count, m_Count);
    SetFinished(true);
    return false;
  }
  // A full interval on the clock makes the first update drop at once instead of waiting.
  SetRemainingTime(m_Interval);
  return true;
}

void CDroppingBallEffect::Update() {
  // No countdown test: the clock counts up and the count ends the effect.
  CBall* ball = GetBall();
  if (!ball || IsFinished() || GetRemainingTime() < m_Interval) return;
  // Counted before the drop, so an attempt that puts nothing into the level still uses up one of
  // the count.
  ++m_Dropped;
  Drop(*ball, ball->GetPos());
  // The count is at least 1 here, so a limit of 0 or less does not match and the stream goes on.
  if (m_Count == m_Dropped) {
    SetFinished(true);
  } else {
    // Restarts from 0 and discards the overshoot: with an interval of 0.5, a clock at 0.53 loses
    // 0.03. There is at most one drop per update, however long the frame.
    SetRemainingTime(0.0f);
  }
}

void CDroppingBallEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  const CBall* ball = GetBall();
  if (!renderer || !ball || !IsBallEffectDebugOn()) return;
  DrawDebugCross(*renderer, ball->GetPos(), wz::graphics::Color(0, 255, 255, 255));
}

// Copies the drops already made too, so a clone taken after 3 of 5 has 2 left. m_Sound is left out
// on purpose of the silent clone.
void CDroppingBallEffect::CopyDropFrom(const CDroppingBallEffect& other) {
  CopySettingsFrom(other);
  m_Count = other.m_Count;
  m_Dropped = other.m_Dropped;
  m_Interval = other.m_Interval;
}

// Bonus drop.

CBonusDropBallEffect::CBonusDropBallEffect(const std::wstring& name) : CDroppingBallEffect(name) {}

bool CBonusDropBallEffect::Load(const wz::core::CSettingsGroup& group) {
  m_BonusId = group.GetValue(L"bonus_id");
  m_Count = ReadEffectInt(group, L"num_bonus_in_ball");
  m_Interval = ReadEffectFloat(group, L"time_interval");
  m_FallSpeed = ReadEffectFloat(group, L"bonus_fall_velocity");
  if (group.IsValue(L"sound")) m_Sound = group.GetValue(L"sound");
  // Only the name: the description's "time" plays no part.
  return CEffect::Load(group);
}

void CBonusDropBallEffect::Drop(CBall& ball, const Vector<float>& position) {
  PlaySound(m_Sound, position);
  if (ILevelServices* services = ILevelServices::Of(ball.GetLevel()))
    services->AddBonus(CBonusPtrT(new CBonus(ball.GetLevel(), m_BonusId, position, m_FallSpeed, true)));
}

CBallEffectPtrT CBonusDropBallEffect::Clone() const {
  boost::intrusive_ptr<CBonusDropBallEffect> copy(new CBonusDropBallEffect(GetName()));
  copy->CopyDropFrom(*this);
  copy->m_BonusId = m_BonusId;
  copy->m_FallSpeed = m_FallSpeed;
  return copy;
}

// Bonus brick.

CBonusBrickBallEffect::CBonusBrickBallEffect(const std::wstring& name) : CDroppingBallEffect(name) {}

bool CBonusBrickBallEffect::Load(const wz::core::CSettingsGroup& group) {
  m_Sound = group.GetValue(L"sound");
  m_Count = ReadEffectInt(group, L"num_bonus_in_ball");
  m_Interval = ReadEffectFloat(group, L"time_interval");
  return CEffect::Load(group);
}

// Half the ball plus half the brick along the reversed direction, then widened. For a 40 by 20
// box, diameter 20 and direction (1, 0), x is -(10 + 20) * 1.2 * 1.5 = -54, which leaves 24 units
// between ball and brick. Each axis uses its own half size, so on a slant an oblong box is not
// exactly opposite the direction.
Vector<float> CBonusBrickBallEffect::DropOffset(int shape, const Vector<float>& size, float diameter,
                                                const Vector<float>& direction) {
  const Vector<float> back(-direction.X, -direction.Y);
  const float r = diameter / 2.0f;
  Vector<float> offset(r, r);
  switch (shape) {
    case CBrick::ShapeRectangle:
      offset = Vector<float>((r + size.X / 2.0f) * back.X * 1.2f, (r + size.Y / 2.0f) * back.Y * 1.2f);
      break;
    case CBrick::ShapeCircle:
      offset = Vector<float>((r + size.X / 2.0f) * back.X, (r + size.X / 2.0f) * back.Y);
      break;
    case CBrick::ShapeTriangle:
      // Uses the full width, not half, on both axes: width 40 and diameter 20 give a distance of
      // 50, or 75 after the last factor.
      offset = Vector<float>((r + size.X) * back.X, (r + size.X) * back.Y);
      break;
    default:
      // Another shape keeps the fixed diagonal offset, whatever the direction: diameter 20 gives
      // (15, 15).
      break;
  }
  return Vector<float>(offset.X * 1.5f, offset.Y * 1.5f);
}

void CBonusBrickBallEffect::Drop(CBall& ball, const Vector<float>& position) {
  // Only a running level takes bricks (a level that is gone has no services).
  auto* level = dynamic_cast<CLevel*>(ILevelServices::Of(ball.GetLevel()));
  if (!level) return;
  const le::CCampaign* campaign = level->GetPlayer().GetCampaign();
  le::Brick record;
  record.SetTemplate(GetBrickTemplateRegistry().FindBrickTemplate(campaign ? campaign->GetBonusBrickTemplate()
                                                                           : std::wstring()));
  for (const auto& entry : level->GetBrickBonusTable()) record.bonuses.insert(entry);
  CBrickPtrT brick(new CBrick(level));
  // A failed build is logged by the brick and leaves nothing in the level.
  if (!brick->InitFromTemplate(record)) return;
  const Vector<float> size = brick->GetSize();
  const Vector<float> offset = DropOffset(brick->GetShape(), size, ball.GetDiameter(), ball.GetDirection());
  // Played only after the build succeeded, so a failed brick makes no sound.
  PlaySound(m_Sound, position);
  // Kept inside the playfield: behind a ball running along a wall the place lies beyond it, where
  // no ball could reach the brick and the level could never be won.
  const wz::misc::Rect<float>& rect = level->GetRect();
  const auto inside = [](float value, float from, float length, float half) {
    // In a field from 0 to 800 with a half size of 20, -44 becomes 20 and 790 becomes 780. A brick
    // as large as the field or larger is centred, because std::clamp needs its lower bound not
    // above the upper one.
    return length > 2.0f * half ? std::clamp(value, from + half, from + length - half) : from + length / 2.0f;
  };
  const float x = inside(position.X + offset.X, rect.X, rect.Width, size.X / 2.0f);
  const float y = inside(position.Y + offset.Y, rect.Y, rect.Height, size.Y / 2.0f);
  // Placed, not moved: a static brick moved there would sweep across the level from where it was
  // built during the next physics step.
  brick->GetBody().SetPosition(x, y, false);
  level->AddBrick(brick);
}

CBallEffectPtrT CBonusBrickBallEffect::Clone() const {
  boost::intrusive_ptr<CBonusBrickBallEffect> copy(new CBonusBrickBallEffect(GetName()));
  copy->CopyDropFrom(*this);
  return copy;
}

}  // namespace q5
