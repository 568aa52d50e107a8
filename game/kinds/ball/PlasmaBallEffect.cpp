/*
 * Turns a ball's hit on a brick into a plasma bullet in two steps. OnBallCollision only records
 * the struck brick and raises m_StrikePending; the next Update that finds the brick still in the
 * level picks the nearest other brick and launches the bullet toward it. Each strike gets its own
 * claim list and life timer, handed to the bullet, so separate trees share neither.
 */
#include "game/kinds/ball/PlasmaBallEffect.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "framework/core/AppHelpers.h"
#include "framework/core/Timer.h"
#include "framework/core/TimeManager.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/weapons/PlasmaBullet.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Ball.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

const CEffectKindRegistrar<CPlasmaBallEffect> g_PlasmaBallRegistrar(L"plasma_ball_effect");

float Length(const Vector<float>& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

// Compares addresses only and never dereferences the brick asked for.
bool Holds(const CLevel& level, const CBrick* brick) {
  for (const CBrickPtrT& listed : level.GetBricks())
    if (listed.get() == brick) return true;
  return false;
}

}  // namespace

CPlasmaBallEffect::CPlasmaBallEffect(const std::wstring& name)
    : CBallStateEffect(name, false, false, wz::graphics::Color(0, 0, 0, 0), std::wstring(), nullptr) {}

bool CPlasmaBallEffect::Load(const wz::core::CSettingsGroup& group) {
  ReadFloatAttribute(group, L"bullets_speed", m_BulletSpeed);
  ReadIntAttribute(group, L"child_bullets_count", m_ChildCount);
  if (group.IsValue(L"bullet_size")) {
    // Parsed into a local so that bad input leaves the default whole: "8 6" is taken, while "8"
    // alone yields one number and the size stays 5 by 5.
    Vector<float> size;
    if (std::swscanf(group.GetValue(L"bullet_size").c_str(), L"%f %f", &size.X, &size.Y) == 2 &&
        std::isfinite(size.X) && std::isfinite(size.Y))
      m_BulletSize = size;
  }
  ReadIntAttribute(group, L"plasma_tree_deep", m_TreeDepth);
  ReadFloatAttribute(group, L"tree_life_time", m_TreeLifeTime);
  if (group.IsValue(L"brick_explosion_effect")) m_ExplosionEffectId = group.GetValue(L"brick_explosion_effect");
  if (group.IsValue(L"sound")) m_Sound = group.GetValue(L"sound");
  const bool loaded = CBallStateEffect::Load(group);
  ApplyDurationFactor(L"green_bonuses_koef");
  return loaded;
}

void CPlasmaBallEffect::OnBallCollision(CBrick* brick, const Vector<float>& /*point*/) {
  CBall* ball = GetBall();
  CLevel* level = ball ? ball->GetLevel() : nullptr;
  if (level && brick && Holds(*level, brick)) {
    m_StruckBrick = brick;
    m_StrikePending = true;
  } else {
    // A hit on null or on a brick the level does not list also discards an earlier strike still
    // waiting.
    m_StrikePending = false;
  }
}

void CPlasmaBallEffect::Update() {
  CBallStateEffect::Update();
  // If the countdown ended in the base call just above, a strike still pending seeds no tree.
  if (IsFinished() || !m_StrikePending) return;
  CBall* ball = GetBall();
  CLevel* level = ball ? ball->GetLevel() : nullptr;
  // A struck brick no longer in the level is looked for again at the next update.
  if (!level || !Holds(*level, m_StruckBrick.get())) return;
  // Lowered before the search, so a strike with no other brick to aim at is used up as well.
  m_StrikePending = false;
  const CBrickPtrT struck = m_StruckBrick;
  const Vector<float> origin = struck->GetPos();
  const CBrick* nearest = nullptr;
  float best = 0.0f;
  for (const CBrickPtrT& brick : level->GetBricks()) {
    // Without this the struck brick would win with a distance of 0.
    if (brick == struck) continue;
    const float distance = Length(brick->GetPos() - origin);
    // The first candidate is taken whatever its distance; on a tie the brick listed earlier stays.
    if (!nearest || distance < best) {
      nearest = brick.get();
      best = distance;
    }
  }
  if (!nearest) return;
  // Used when both centres coincide, where dividing by the distance would fail. Otherwise an
  // offset of (30, 40) at distance 50 gives (0.6, 0.8), and at speed 100 a velocity of (60, 80).
  Vector<float> direction(0.0f, -1.0f);
  if (best > 0.0001f) {
    const Vector<float> offset = nearest->GetPos() - origin;
    direction = Vector<float>(offset.X / best, offset.Y / best);
  }
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  // Attached to the time manager rather than to this effect's countdown, so the end of the effect
  // does not stop the tree's clock.
  wz::core::CTimer* timer = time ? time->AttachTimer(std::wstring(), nullptr) : nullptr;
  if (timer) {
    timer->SetTime(m_TreeLifeTime);
    timer->SetK(-1.0f);
    // Handed over paused: the life time has not begun to run when the bullet is created.
    timer->Pause(true);
  }
  boost::intrusive_ptr<CPlasmaBullet> bullet(
      new CPlasmaBullet(m_TreeDepth, struck.get(), m_BulletSize, std::make_shared<CPlasmaBullet::ClaimList>(),
                        std::make_shared<wz::core::CTimerWrapper>(timer), m_ChildCount, CBrickPtrT(), m_Sound,
                        m_ExplosionEffectId));
  bullet->SetPos(origin.X, origin.Y);
  bullet->SetVelocity(direction.X * m_BulletSpeed, direction.Y * m_BulletSpeed);
  level->AddTriggerObject(bullet);
  CPositionalSound::Instance().PlayAt(m_Sound, origin);
}

CBallEffectPtrT CPlasmaBallEffect::Clone() const {
  boost::intrusive_ptr<CPlasmaBallEffect> copy(new CPlasmaBallEffect(GetName()));
  // Covers the countdown, name and look; only the tree settings remain to be copied here. The
  // pending flag keeps its default, so a copy does not answer for a hit made by the original.
  copy->CopyStateFrom(*this);
  copy->m_BulletSpeed = m_BulletSpeed;
  copy->m_ChildCount = m_ChildCount;
  copy->m_BulletSize = m_BulletSize;
  copy->m_TreeDepth = m_TreeDepth;
  copy->m_TreeLifeTime = m_TreeLifeTime;
  copy->m_ExplosionEffectId = m_ExplosionEffectId;
  return copy;
}

}  // namespace q5
