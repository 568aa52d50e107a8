/*
 * Carries a split bonus in two stages. The level effect does all its work on attach: it puts a
 * ball effect on the chosen balls and finishes. A ball effect then either adds its count to a
 * split still pending on the same ball or stays and waits in Update until the ball is free to
 * move, when Split makes the clones. The ball limit and the visual description sit in two function
 * statics shared by all ball effects; the constructor fills the first and OnAttach the second, so
 * both lookups are done before Split reads them.
 */
#include "game/kinds/level/BallSplitEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/objects/Ball.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CLevelBallSplitEffect> g_LevelBallSplitEffectRegistrar(L"ball_split_effect");

const wchar_t* const kBallEffectName = L"ball_split_effect";

// Returned by reference so that the reader, Split and ForgetCachedSettings work on the same
// static. Zero doubles as "not read yet".
int& CachedLimit() {
  static int limit = 0;
  return limit;
}

wz::core::SettingsGroupPtrT& CachedVisual() {
  static wz::core::SettingsGroupPtrT visual;
  return visual;
}

// A failed read or a value of zero leaves the cache at zero, so the next ball effect constructed
// looks again. Once it is non-zero, the constants are not consulted until ForgetCachedSettings
// runs.
void ReadLimitIfUnknown() {
  int& limit = CachedLimit();
  if (limit != 0) return;
  int value = 0;
  const wz::core::CSettingsGroup& group = wz::core::GetConstants().GetChild(L"ball").GetChild(L"max_balls");
  if (wz::core::TryReadInt(group, L"value", value)) limit = value;
}

void FindVisualIfUnknown() {
  wz::core::SettingsGroupPtrT& visual = CachedVisual();
  if (visual) return;
  const wz::core::CSettingsGroup* found =
      wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", L"BallSplitEffect");
  if (found) visual = found->GetSharedFromParent();
}

}  // namespace

// The level's side.

CLevelBallSplitEffect::CLevelBallSplitEffect(const std::wstring& name) : CEffect(name) {}

// Keys that are absent leave the member defaults: no new balls, and one ball only.
bool CLevelBallSplitEffect::Load(const wz::core::CSettingsGroup& group) {
  if (group.IsValue(L"new_balls_num")) m_NewBalls = ReadEffectInt(group, L"new_balls_num");
  if (group.IsValue(L"new_direction_step_angle")) m_StepAngle = ReadEffectFloat(group, L"new_direction_step_angle");
  if (group.IsValue(L"apply_to_all_bals")) m_ApplyToAll = group.GetBoolValue(L"apply_to_all_bals");
  return CEffect::Load(group);
}

bool CLevelBallSplitEffect::OnAttach() {
  CEffect::OnAttach();
  auto* level = dynamic_cast<CLevel*>(GetOwner());
  if (!level) return false;
  if (m_ApplyToAll) {
    for (const CLevel::BallList* balls : {&level->GetBalls(), &level->GetInvisibleBalls()}) {
      // A copy: what a ball does on attach must not disturb the walk.
      const CLevel::BallList snapshot = *balls;
      for (const CBallPtrT& ball : snapshot)
        ball->AddEffect(CEffectPtrT(new CBallSplitEffect(m_NewBalls, m_StepAngle, true, kBallEffectName)));
    }
  } else {
    const CLevel::BallList& balls = level->GetBalls().empty() ? level->GetInvisibleBalls() : level->GetBalls();
    if (!balls.empty()) {
      // The pointer is copied out of the list, so the ball stays alive even if attaching the
      // effect changes that list.
      const CBallPtrT first = balls.front();
      first->AddEffect(CEffectPtrT(new CBallSplitEffect(m_NewBalls, m_StepAngle, false, kBallEffectName)));
    }
  }
  SetFinished(true);
  return true;
}

// The ball's side.

CBallSplitEffect::CBallSplitEffect(int count, float stepAngle, bool multiply, const std::wstring& name)
    : CEffect(name), m_Count(count), m_StepAngle(stepAngle), m_Multiply(multiply) {
  ReadLimitIfUnknown();
}

int CBallSplitEffect::GetCachedBallLimit() { return CachedLimit(); }

const wz::core::CSettingsGroup* CBallSplitEffect::GetCachedVisual() { return CachedVisual().get(); }

void CBallSplitEffect::ForgetCachedSettings() {
  CachedLimit() = 0;
  CachedVisual().reset();
}

// The effect being attached, not the pending one, decides how counts combine. With 2 pending and 3
// arriving, multiplying gives (2 + 1) x (3 + 1) = 12 and adding gives 5.
bool CBallSplitEffect::OnAttach() {
  FindVisualIfUnknown();
  auto* ball = dynamic_cast<CBall*>(GetOwner());
  if (!ball || !ball->GetLevel()) return false;
  m_Ball = ball;
  m_Level = ball->GetLevel();
  // Only a pending split takes the count: one that split this frame leaves at the ball's next
  // update, and the count given to it would leave with it.
  for (const CEffectPtrT& listed : ball->GetEffects()) {
    if (listed.get() == this || listed->IsFinished() || listed->GetName() != kBallEffectName) continue;
    auto* pending = dynamic_cast<CBallSplitEffect*>(listed.get());
    if (!pending) continue;
    // Widened before the arithmetic: two int counts can reach 2^31 x 2^31 = 2^62, which overflows
    // int but fits in 64 bits until it is saturated.
    const std::int64_t p = pending->m_Count;
    const std::int64_t c = m_Count;
    pending->m_Count = SaturateToInt(m_Multiply ? (p + 1) * (c + 1) : p + c);
    SetFinished(true);
    return true;
  }
  return true;
}

void CBallSplitEffect::Update() {
  // m_Ball and m_Level stay null when OnAttach refused the owner.
  if (!m_Ball || !m_Level || IsFinished()) return;
  // Out of play, or held still on the board: the split waits for the launch.
  const CLevel::BallList& waiting = m_Level->GetInvisibleBalls();
  const bool held = std::any_of(waiting.begin(), waiting.end(), [this](const CBallPtrT& b) { return b.get() == m_Ball; });
  if (held || m_Ball->HasFlag(CBall::BallFlagStopped)) return;
  Split();
  SetFinished(true);
}

// Balls in play and held balls both count against the limit. With a limit of 10, 8 balls present
// and a count of 5, n is cut to 2, the step is 360 / 3 = 120 degrees and the clones leave at 120
// and 240 degrees from the ball's direction.
void CBallSplitEffect::Split() {
  const wz::misc::Vector<float> d = m_Ball->GetDirection();
  std::int64_t n = m_Count;
  const std::int64_t existing =
      static_cast<std::int64_t>(m_Level->GetBalls().size()) + static_cast<std::int64_t>(m_Level->GetInvisibleBalls().size());
  const std::int64_t limit = CachedLimit();
  if (existing + n > limit) n = limit - existing;
  // Leaving here, before the visual is made, means a split with no room for a ball shows nothing.
  // It also keeps n + 1 at 2 or more in the division below.
  if (n <= 0) return;

  if (const wz::core::CSettingsGroup* visual = CachedVisual().get()) {
    wz::core::CTimeManager* time = wz::core::GetTimeManager();
    CCompositeParticleSystemPtrT system(new CCompositeParticleSystem());
    system->Load(*visual);
    system->AttachTimers(time ? time->GetTimer(L"visual_effects_timer") : nullptr);
    system->SetPosition(m_Ball->GetPos());
    system->SetLayer(kVisualLayer);
    m_Level->AddParticleSystem(system);
  }

  const double step = 360.0 / static_cast<double>(n + 1);
  // Starts at 1 because turn 0 belongs to the original ball, which keeps its direction.
  for (std::int64_t i = 1; i <= n; ++i) {
    const CBallPtrT clone = m_Ball->Clone();
    const float a = static_cast<float>(static_cast<double>(i) * step / 360.0 * 6.283);
    const float c = std::cos(a);
    const float s = std::sin(a);
    // Plain rotation of d by the angle a. d was read once before the loop, so each clone is turned
    // from the same base direction and rounding does not build up.
    clone->SetDirection(c * d.X - s * d.Y, s * d.X + c * d.Y);
    const std::size_t before = m_Level->GetBalls().size();
    m_Level->AddBall(clone);
    // The level refuses balls over its limit: once it has refused one, the rest would go too.
    if (m_Level->GetBalls().size() == before) break;
  }
}

}  // namespace q5
