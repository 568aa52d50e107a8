/*
 * Changes a ball's size or speed over time. The size and speed effects store a start and a target
 * when attached, and each update blends them by the share of time left, so a share of 0 gives the
 * target. The boost effect works differently: its own timer counts up, and each frame adds or
 * removes a step of the ball's present boost. The private timer is made paused and runs from
 * attachment, so time before that does not count.
 */
#include "game/kinds/ball/BallSizeSpeedEffects.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/data/Difficulty.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/objects/Ball.h"
#include "game/objects/LevelServices.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CBallChangeSizeEffect> g_SizeRegistrar(L"ball_change_size_effect");
const CEffectKindRegistrar<CBallChangeSpeedEffect> g_SpeedRegistrar(L"ball_change_speed_effect");

// The share of the ramp still to go, 0 to 1. A ramp without length is over: its end state
// applies at once.
float RemainingShare(float remaining, float duration) {
  // Written as a negated test so that a duration that is not a number also counts as over. With
  // 1.5 of 2 left the share is 0.75.
  if (!(duration > 0.0f)) return 0.0f;
  return std::clamp(remaining / duration, 0.0f, 1.0f);
}

}  // namespace

// Change size.

CBallChangeSizeEffect::CBallChangeSizeEffect(const std::wstring& name) : CTimerEffect(name, BonusTimer()) {}

CBall* CBallChangeSizeEffect::GetBall() const { return dynamic_cast<CBall*>(GetOwner()); }

bool CBallChangeSizeEffect::Load(const wz::core::CSettingsGroup& group) {
  CTimerEffect::Load(group);
  // Any value other than exactly "true" shrinks the ball; without the key the default, growing,
  // stays.
  if (group.IsValue(L"grow")) m_Grow = group.GetValue(L"grow") == L"true";
  // Taken after the base load, which reads the time; Update divides by this full length later.
  m_Duration = GetRemainingTime();
  return m_Duration > 0.0f;
}

bool CBallChangeSizeEffect::OnAttach() {
  CBall* ball = GetBall();
  if (!ball) return false;
  const int index = ball->GetSizeIndex();
  if ((m_Grow && index >= CBall::kSizeCount - 1) || (!m_Grow && index <= 0)) return false;
  const int next = m_Grow ? index + 1 : index - 1;
  // The index moves now while the diameter slides later, so another size effect taken during the
  // ramp steps on from the new index.
  ball->SetSize(next, false);
  // Read from the ball, not from the size table, so a ball caught between two sizes slides on
  // without a jump.
  m_StartDiameter = ball->GetDiameter();
  m_TargetDiameter = CBall::GetSizeValue(next);
  m_StartMass = ball->GetMass();
  m_TargetMass = CBall::GetSizeMass(next);
  return CTimerEffect::OnAttach();
}

void CBallChangeSizeEffect::Update() {
  CTimerEffect::Update();
  CBall* ball = GetBall();
  if (!ball) return;
  const float f = RemainingShare(GetRemainingTime(), m_Duration);
  // From 20 to 30 with a share of 0.75 left, the diameter is 30 - 10 * 0.75 = 22.5.
  const float diameter = m_TargetDiameter + (m_StartDiameter - m_TargetDiameter) * f;
  ball->SetDiameter(diameter);
  ball->SetMass(m_TargetMass + (m_StartMass - m_TargetMass) * f);
  // The particles are scaled against size index 2: a diameter of 30 over a size of 20 there gives
  // 1.5.
  const float medium = CBall::GetSizeValue(2);
  if (medium > 0.0f) ball->SetParticleScale(diameter / medium);
}

// Change speed.

CBallChangeSpeedEffect::CBallChangeSpeedEffect(const std::wstring& name)
    : CBallEffect(name),
      m_MinSpeed(GetDifficultyConstant(L"ball_min_speed")),
      m_MaxSpeed(GetDifficultyConstant(L"ball_max_speed")) {}

bool CBallChangeSpeedEffect::Load(const wz::core::CSettingsGroup& group) {
  CBallEffect::Load(group);
  if (group.IsValue(L"delta_speed")) m_DeltaSpeed = ReadEffectFloat(group, L"delta_speed");
  m_Duration = GetRemainingTime();
  return m_Duration > 0.0f;
}

// The minimum is tested first, so it wins should the limits ever be crossed.
float CBallChangeSpeedEffect::ClampSpeed(float speed) const {
  if (speed < m_MinSpeed) return m_MinSpeed;
  if (speed > m_MaxSpeed) return m_MaxSpeed;
  return speed;
}

bool CBallChangeSpeedEffect::OnAttach() {
  if (!CBallEffect::OnAttach()) return false;
  CBall* ball = GetBall();
  if (!ball) return false;
  const float speed = ball->GetSpeed();
  if (auto* running = static_cast<CBallChangeSpeedEffect*>(FindRunningSameKind())) {
    // The delta adds to where the ramp was heading, not to the present speed. A ramp from 400 to
    // 500 caught at 450 by another +100 now runs from 450 to 600 over a full new duration, given a
    // maximum above that.
    const float target = ClampSpeed(running->m_TargetSpeed + m_DeltaSpeed);
    // A target already held at a limit does not move, so the running ramp keeps its clock instead
    // of starting over.
    if (std::fabs(target - running->m_TargetSpeed) > 0.01f) {
      running->m_TargetSpeed = target;
      running->m_Duration = m_Duration;
      running->m_StartSpeed = speed;
      running->SetRemainingTime(m_Duration);
    }
    SetFinished(true);
    return false;
  }
  // Tests the target this object already holds. A copied target of 1000 under a maximum of 1000
  // cannot rise by 100, so the copied ramp stays.
  if (std::fabs(ClampSpeed(m_TargetSpeed + m_DeltaSpeed) - m_TargetSpeed) > 0.01f) {
    m_TargetSpeed = ClampSpeed(speed + m_DeltaSpeed);
    m_StartSpeed = speed;
  }
  return true;
}

void CBallChangeSpeedEffect::Update() {
  CBallEffect::Update();
  CBall* ball = GetBall();
  if (!ball) return;
  const float f = RemainingShare(GetRemainingTime(), m_Duration);
  // With 400 as start, 500 as target and a quarter of the time left, the speed is 500 - 100 * 0.25
  // = 475.
  const float speed = ClampSpeed(m_TargetSpeed + (m_StartSpeed - m_TargetSpeed) * f);
  ball->SetSpeed(speed);
  if (speed > m_MaxSpeed - 0.1f) {
    if (ILevelServices* services = ILevelServices::Of(ball->GetLevel())) services->ApplyBallLimits();
  }
}

// Copies the ramp as it stands, but the limits come from the constructor, which reads the
// difficulty again.
CBallEffectPtrT CBallChangeSpeedEffect::Clone() const {
  boost::intrusive_ptr<CBallChangeSpeedEffect> copy(new CBallChangeSpeedEffect(GetName()));
  copy->CopySettingsFrom(*this);
  copy->m_StartSpeed = m_StartSpeed;
  copy->m_TargetSpeed = m_TargetSpeed;
  copy->m_Duration = m_Duration;
  copy->m_DeltaSpeed = m_DeltaSpeed;
  return copy;
}

// Increase speed.

CIncressBallSpeedEffect::CIncressBallSpeedEffect(float totalTime, float speedIncrease, float accelerationTime,
                                                 float decelerationTime, CBallDirectionChanger* changer,
                                                 const std::wstring& name)
    : CEffect(name),
      m_TotalTime(totalTime),
      m_AccelerationTime(accelerationTime),
      m_DecelerationTime(decelerationTime),
      m_SpeedIncrease(speedIncrease),
      m_Trail(new CCompositeParticleSystem()),
      m_Changer(changer) {
  if (wz::core::CTimer* parent = BonusTimer()) {
    m_Timer = parent->AttachTimer(std::wstring());
    if (wz::core::CTimer* timer = m_Timer.Get()) {
      timer->SetTime(0.0f);
      timer->Pause(true);
    }
  }
  // A total of 1 cannot hold a rise of 0.7 and a fall of 0.5, so both are dropped. Fitting times
  // never overlap, which Update relies on; a zero time also keeps it from dividing by that time.
  if (m_TotalTime < m_AccelerationTime + m_DecelerationTime) {
    m_AccelerationTime = 0.0f;
    m_DecelerationTime = 0.0f;
  }
  m_Trail->Load(wz::core::GetEffectsSettings().GetChildByAttribute(L"effect", L"id", L"DirectionChangerBallTrail"));
  m_Trail->AttachTimers(BonusTimer());
}

CIncressBallSpeedEffect::~CIncressBallSpeedEffect() = default;

CBall* CIncressBallSpeedEffect::GetBall() const { return dynamic_cast<CBall*>(GetOwner()); }

bool CIncressBallSpeedEffect::OnAttach() {
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(false);
  return true;
}

void CIncressBallSpeedEffect::OnDetach() {
  CBall* ball = GetBall();
  ILevelServices* services = ball ? ILevelServices::Of(ball->GetLevel()) : nullptr;
  if (!services) return;
  // The level gets its own copy: with emission paused it adds no new particles while the old ones
  // fade.
  CCompositeParticleSystemPtrT copy(new CCompositeParticleSystem(*m_Trail));
  copy->PauseEmission(true);
  copy->HideStaticSystems(true);
  copy->SetLayer(200);
  services->AddParticleSystem(copy);
}

void CIncressBallSpeedEffect::PreDraw1(wz::graphics::CRenderer* renderer) { m_Trail->Render(renderer); }

void CIncressBallSpeedEffect::Update() {
  CBall* ball = GetBall();
  const wz::core::CTimer* timer = m_Timer.Get();
  if (!ball || !timer) return;
  m_Trail->SetPosition(ball->GetPos());
  m_Trail->Update();
  const float t = timer->GetTime();
  const float dt = timer->GetFrameDelta();
  const float T = m_TotalTime;
  const float A = m_AccelerationTime;
  const float D = m_DecelerationTime;
  const float S = m_SpeedIncrease;
  // Steps start from the boost the ball holds now, so changes made to it elsewhere between frames
  // are kept.
  float boost = ball->GetSpeedBoost();
  if (t > T) {
    // Without a fall the rest of the boost goes at once.
    boost = D > 0.0f ? boost - (t - T) * S / D : 0.0f;
    ball->SetSpeedBoost(boost);
    SetFinished(true);
    return;
  }
  if (A > t) {
    // With a boost of 300 over a rise of 0.5, a frame of 0.02 adds 12. Returning here is enough,
    // as the fall cannot have begun.
    ball->SetSpeedBoost(boost + dt * S / A);
    return;
  }
  // The frame that crosses the end of the rise adds only the part before it: from 0.49 to 0.51
  // that is 0.01, or 6 instead of 12.
  if (A > 0.0f && A > t - dt) {
    boost += (A - (t - dt)) * S / A;
    ball->SetSpeedBoost(boost);
    // Read again because one long frame can also reach into the fall below.
    boost = ball->GetSpeedBoost();
  }
  if (D > T - t) {
    // The frame in which the fall begins removes only the time since T - D. With T 3, D 1 and S
    // 300, a frame from 1.99 to 2.01 takes off 3; the next one of that length takes off 6.
    if (D < T - t + dt) {
      boost -= (S / D) * (t - (T - D));
    } else {
      boost -= (S / D) * dt;
    }
    ball->SetSpeedBoost(boost);
  }
}

}  // namespace q5
