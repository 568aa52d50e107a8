/*
 * Steers a ball by turning its heading from Update, after the base class has advanced the
 * countdown and only while the effect is unfinished. The crazy effect adds up the angle turned and
 * reverses at the end of each sweep; the angry effect waits out a random interval that runs only
 * inside a zone at the bottom of the level. Both take their frame time from the effect's own
 * countdown timer, so without that timer no time passes for the steering. The recorded path serves
 * only the debug drawing and is not cloned.
 */
#include "game/kinds/ball/CrazyAngryBallEffects.h"

#include <cmath>

#include "framework/core/Random.h"
#include "framework/core/Timer.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/ball/BallEffectDebug.h"
#include "game/objects/Ball.h"
#include "game/objects/LevelServices.h"

using wz::misc::Vector;

namespace q5 {

namespace {

const CEffectKindRegistrar<CCrazyBallEffect> g_CrazyRegistrar(L"crazy_ball_effect");
const CEffectKindRegistrar<CAngryBallEffect> g_AngryRegistrar(L"angry_ball_effect");

// The default swing angle of 1.57075 is half of this value, so with the default length factor of
// 20 a sweep takes 20 * 3.1415, about 62.8 units of travel.
constexpr float kPi = 3.1415f;

// Rotates without changing the length: (1, 0) turned by a quarter circle becomes (0, 1).
Vector<float> Turned(const Vector<float>& v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return Vector<float>(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

float Length(const Vector<float>& v) { return std::hypot(v.X, v.Y); }

// The absolute frame delta of the effect's countdown (milliseconds).
float CountdownDelta(const CTimerEffect& effect) {
  // The countdown runs backwards, so its delta can be negative; callers need the elapsed time as a
  // positive amount.
  const wz::core::CTimer* timer = effect.GetTimer().Get();
  return timer ? std::fabs(timer->GetFrameDelta()) : 0.0f;
}

float Random01() { return static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax); }

const wz::graphics::Color kWhite(255, 255, 255, 255);

}  // namespace

// Crazy.

CCrazyBallEffect::CCrazyBallEffect(const std::wstring& name) : CBallEffect(name) {}

bool CCrazyBallEffect::Load(const wz::core::CSettingsGroup& group) {
  const bool loaded = CBallEffect::Load(group);
  // Must follow the base Load, which reads the "time" being scaled.
  ApplyDurationFactor(L"red_bonuses_koef");
  return loaded;
}

bool CCrazyBallEffect::OnAttach() {
  if (!CBallEffect::OnAttach()) return false;
  CBall* ball = GetBall();
  if (!ball) return false;
  if (MergeIntoSameKind()) return false;
  const Vector<float>& velocity = ball->GetVel();
  const float length = Length(velocity);
  if (length > 0.0001f) {
    // Starting half a sweep back centres the snaking on the original heading: with 1.57075 the
    // ball begins about 45 degrees to one side and sweeps to 45 degrees on the other.
    const Vector<float> heading = Turned(velocity * (1.0f / length), -m_SwingAngle / 2.0f);
    ball->SetDirection(heading.X, heading.Y);
  }
  return true;
}

void CCrazyBallEffect::Update() {
  CBallEffect::Update();
  CBall* ball = GetBall();
  if (IsFinished() || !ball) return;
  m_Path.push_back(ball->GetPos());
  const Vector<float> velocity = ball->GetVel();
  // Speed per second becomes speed per millisecond, to match dt.
  const float speed = Length(velocity) / 1000.0f;
  const float dt = CountdownDelta(*this);
  // Radians per millisecond. At 400 units a second and the default settings this is 1.57075 * 0.4
  // / 62.83 = 0.01, so a 16 ms frame turns the ball by 0.16.
  float rate = m_SwingAngle * speed / (m_SwingLengthFactor * kPi);
  m_SwingPhase += std::fabs(rate) * dt;
  if (m_SwingPhase > std::fabs(m_SwingAngle)) {
    // The overshoot counts toward the next sweep instead of being lost. The sign of m_SwingAngle
    // keeps the direction between frames; rate was computed with the old sign and has to be
    // flipped too.
    m_SwingPhase -= std::fabs(m_SwingAngle);
    m_SwingAngle = -m_SwingAngle;
    rate = -rate;
  }
  // A ball at rest has no heading to turn.
  if (Length(velocity) > 0.0001f) {
    const Vector<float> heading = Turned(velocity, rate * dt);
    ball->SetDirection(heading.X, heading.Y);
  }
}

void CCrazyBallEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || !IsBallEffectDebugOn()) return;
  DrawDebugPath(*renderer, m_Path, kWhite);
}

CBallEffectPtrT CCrazyBallEffect::Clone() const {
  boost::intrusive_ptr<CCrazyBallEffect> copy(new CCrazyBallEffect(GetName()));
  copy->CopySettingsFrom(*this);
  copy->m_SwingLengthFactor = m_SwingLengthFactor;
  copy->m_SwingAngle = m_SwingAngle;
  // Goes together with the signed angle, which tells the way this phase is being swept.
  copy->m_SwingPhase = m_SwingPhase;
  return copy;
}

// Angry.

CAngryBallEffect::CAngryBallEffect(const std::wstring& name) : CBallEffect(name) {}

bool CAngryBallEffect::Load(const wz::core::CSettingsGroup& group) {
  // These reads replace the member defaults even when the attribute is absent, leaving 0.
  m_MinChangeTime = ReadEffectFloat(group, L"min_change_direction_time");
  m_MaxChangeTime = ReadEffectFloat(group, L"max_change_direction_time");
  m_Spread = ReadEffectFloat(group, L"change_direction_spread");
  m_ActiveHeight = ReadEffectFloat(group, L"effect_active_height");
  const bool loaded = CBallEffect::Load(group);
  ApplyDurationFactor(L"red_bonuses_koef");
  return loaded;
}

bool CAngryBallEffect::OnAttach() {
  if (!CBallEffect::OnAttach()) return false;
  if (!GetBall()) return false;
  return !MergeIntoSameKind();
}

void CAngryBallEffect::Update() {
  CBallEffect::Update();
  CBall* ball = GetBall();
  if (IsFinished() || !ball) return;
  const ILevelServices* services = ILevelServices::Of(ball->GetLevel());
  const Vector<float> position = ball->GetPos();
  m_Path.push_back(position);
  if (!services) return;
  const float height = services->GetRect().Height;
  // Measures the distance to the bottom edge. With height 600 and active height 100, a ball at Y
  // 450 is 150 away and left alone, while one at 520 is 80 away and steered.
  if (m_ActiveHeight <= height - position.Y) return;
  const float dt = CountdownDelta(*this);
  // Draw a random number on every update inside the zone, whether or not it is needed.
  const float angle = m_Spread / 2.0f - Random01() * m_Spread;
  // Reached only inside the zone, so the wait stands still elsewhere. It starts at 0, which makes
  // the first update in the zone with the services present turn the ball at once.
  m_Countdown -= dt;
  // The wait is over once it is used up: turns come the wait apart, not a frame later.
  if (m_Countdown > 0.0f) return;
  const Vector<float> d = ball->GetDirection();
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // Rotates by the drawn angle in the opposite sense to Turned, which makes no difference as the
  // range is symmetric: a spread of 2.5 gives -1.25 to 1.25 radians.
  ball->SetDirection(d.X * c + d.Y * s, -d.X * s + d.Y * c);
  // With a minimum of 500 and a maximum of 1500, a draw of 0.5 waits 1000 ms.
  m_Countdown = Random01() * (m_MaxChangeTime - m_MinChangeTime) + m_MinChangeTime;
}

void CAngryBallEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || !IsBallEffectDebugOn()) return;
  DrawDebugPath(*renderer, m_Path, kWhite);
  const CBall* ball = GetBall();
  const ILevelServices* services = ball ? ILevelServices::Of(ball->GetLevel()) : nullptr;
  if (!services) return;
  const auto& rect = services->GetRect();
  // The same boundary that Update tests: 600 - 100 puts the line at Y 500.
  const float y = rect.Height - m_ActiveHeight;
  renderer->RenderLine(Vector<float>(0.0f, y), Vector<float>(rect.Width, y), kWhite);
}

// The countdown is not copied, so the copy begins with no wait.
CBallEffectPtrT CAngryBallEffect::Clone() const {
  boost::intrusive_ptr<CAngryBallEffect> copy(new CAngryBallEffect(GetName()));
  copy->CopySettingsFrom(*this);
  copy->m_ActiveHeight = m_ActiveHeight;
  copy->m_Spread = m_Spread;
  copy->m_MaxChangeTime = m_MaxChangeTime;
  copy->m_MinChangeTime = m_MinChangeTime;
  return copy;
}

}  // namespace q5
