/*
 * Gives balls three states that change how they meet bricks. The rail and explosive kinds act from
 * OnBallCollision, brick by brick, while the air kind works from Update, where its force field is
 * ticked and then applied to the level's brick positions. All three rely on CBallStateEffect for
 * loading, updating and copying common state, and a Clone adds the fields declared in its own
 * class. Rail balls share one burst description, which the constructor looks up and the collision
 * hook reads.
 */
#include "game/kinds/ball/RailExplosiveAirBallEffects.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/ball/BallEffectDebug.h"
#include "game/objects/Ball.h"
#include "game/objects/Brick.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CRailBallEffect> g_RailRegistrar(L"rail_ball_effect");
const CEffectKindRegistrar<CExplosiveBallEffect> g_ExplosiveRegistrar(L"explosive_ball_effect");
const CEffectKindRegistrar<CAirBallEffect> g_AirRegistrar(L"air_ball_effect");

const wz::graphics::Color kOwnLight(0, 0, 0, 0);
constexpr int kBurstLayer = 190;

// The pointer is a function-local static, built at the first call, so it is ready however early a
// rail ball is constructed.
wz::core::SettingsGroupPtrT& SharedBurst() {
  static wz::core::SettingsGroupPtrT burst;
  return burst;
}

void FindSharedBurst() {
  wz::core::SettingsGroupPtrT& burst = SharedBurst();
  if (burst) return;
  const wz::core::CSettingsGroup* found = wz::core::GetEffectsSettings().GetChildByAttributeRef(
      L"effect", L"id", L"RailBallBrickDestructionEffect");
  if (found) burst = found->GetSharedFromParent();
}

}  // namespace

// Rail.

CRailBallEffect::CRailBallEffect(const std::wstring& name)
    : CBallStateEffect(name, true, false, kOwnLight, std::wstring(), nullptr) {
  FindSharedBurst();
}

const wz::core::CSettingsGroup* CRailBallEffect::GetBurstDescription() { return SharedBurst().get(); }

bool CRailBallEffect::Load(const wz::core::CSettingsGroup& group) {
  const bool loaded = CBallStateEffect::Load(group);
  // Scaling follows the base Load so that it works on the duration just read. It runs even when
  // loading failed, and the result of Load is returned unchanged.
  ApplyDurationFactor(L"green_bonuses_koef");
  return loaded;
}

void CRailBallEffect::OnBallCollision(CBrick* brick, const wz::misc::Vector<float>& /*point*/) {
  // A brick that is already dead is skipped, so a repeated contact with it leaves no second burst.
  if (!brick || brick->IsDead()) return;
  if (brick->HasFlag(CBrick::FlagImmortal)) {
    brick->TriggerFeedback();
    return;
  }
  if (const CBall* ball = GetBall()) {
    const wz::misc::Vector<float> brickPos = brick->GetPos();
    const wz::misc::Vector<float> ballPos = ball->GetPos();
    // The brick's own position is the fallback for centres that nearly coincide, where dividing by
    // the length would blow up.
    wz::misc::Vector<float> at = brickPos;
    const wz::misc::Vector<float> d = brickPos - ballPos;
    const float length = std::sqrt(d.X * d.X + d.Y * d.Y);
    // Place the burst on the ball's edge, on the side towards the brick.
    if (length > 0.001f) {
      // Factor that shortens the centre-to-centre vector to the ball's radius. With a diameter of
      // 20 and d = (30, 40), length is 50 and rim is 10 / 50 = 0.2, so the burst lands (6, 8) from
      // the ball's centre.
      const float rim = ball->GetDiameter() / 2.0f / length;
      at = wz::misc::Vector<float>(ballPos.X + d.X * rim, ballPos.Y + d.Y * rim);
    }
    CLevel* level = brick->GetLevel();
    if (level && GetBurstDescription()) {
      CCompositeParticleSystemPtrT burst(new CCompositeParticleSystem);
      burst->Load(*GetBurstDescription());
      wz::core::CTimeManager* time = wz::core::GetTimeManager();
      burst->AttachTimers(time ? time->GetTimer(L"visual_effects_timer") : nullptr);
      burst->SetPosition(at);
      burst->SetLayer(kBurstLayer);
      level->AddParticleSystem(burst);
    }
  }
  // Neither branch depends on the burst: the brick is hit just as hard when there is no ball,
  // level or burst description.
  if (brick->IsPhysicalBrick()) {
    brick->SetDead(true);
  } else {
    brick->SetHp(0);
  }
}

CBallEffectPtrT CRailBallEffect::Clone() const {
  // The constructor repeats the burst lookup if it has not succeeded yet; beyond the base state
  // this class has no fields to copy.
  boost::intrusive_ptr<CRailBallEffect> copy(new CRailBallEffect(GetName()));
  copy->CopyStateFrom(*this);
  return copy;
}

// Explosive.

CExplosiveBallEffect::CExplosiveBallEffect(const std::wstring& name)
    : CBallStateEffect(name, false, false, kOwnLight, std::wstring(), nullptr) {}

bool CExplosiveBallEffect::Load(const wz::core::CSettingsGroup& group) {
  if (group.IsValue(L"explosion_effect")) m_ExplosionEffectId = group.GetValue(L"explosion_effect");
  const bool loaded = CBallStateEffect::Load(group);
  ApplyDurationFactor(L"green_bonuses_koef");
  return loaded;
}

void CExplosiveBallEffect::OnBallCollision(CBrick* brick, const wz::misc::Vector<float>& /*point*/) {
  // Immortal bricks leave before an effect is created, so they keep the destruction effect they
  // had.
  if (!brick || brick->HasFlag(CBrick::FlagImmortal)) return;
  // An unknown id is logged by the factory; the brick then dies without a destruction effect.
  brick->SetDestructionEffect(CEffectsFactory::Instance().CreateAndLoadEffect(m_ExplosionEffectId));
  // Marked dead last, so the new destruction effect is already in place when the death is handled.
  brick->SetDead(true);
}

CBallEffectPtrT CExplosiveBallEffect::Clone() const {
  boost::intrusive_ptr<CExplosiveBallEffect> copy(new CExplosiveBallEffect(GetName()));
  copy->CopyStateFrom(*this);
  copy->m_ExplosionEffectId = m_ExplosionEffectId;
  return copy;
}

// Air.

CAirBallEffect::CAirBallEffect(const std::wstring& name)
    : CBallStateEffect(name, false, true, kOwnLight, std::wstring(), nullptr) {}

bool CAirBallEffect::Load(const wz::core::CSettingsGroup& group) {
  m_Field.Load(group);
  return CBallStateEffect::Load(group);
}

void CAirBallEffect::Update() {
  CBallStateEffect::Update();
  // The base update can end the effect, and a finished one must not move bricks any more.
  if (IsFinished()) return;
  const wz::core::CTimer* timer = GetTimer().Get();
  CBall* ball = GetBall();
  // Tick stands last in the condition, so the field's periods advance only when there is both a
  // timer and a ball to act with.
  if (!timer || !ball || !m_Field.Tick(*timer)) return;
  if (CLevel* level = ball->GetLevel()) m_Field.ApplyToBricks(*ball, level->GetBrickPositions());
}

void CAirBallEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  const CBall* ball = GetBall();
  if (!renderer || !ball || !IsBallEffectDebugOn()) return;
  m_Field.DebugDraw(renderer, *ball);
}

CBallEffectPtrT CAirBallEffect::Clone() const {
  boost::intrusive_ptr<CAirBallEffect> copy(new CAirBallEffect(GetName()));
  copy->CopyStateFrom(*this);
  copy->m_Field = m_Field;
  return copy;
}

}  // namespace q5
