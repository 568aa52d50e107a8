/*
 * Steers the balls towards a point for a limited time, and offers the steering step and the owner
 * lookups to other board effects. Load fills a paused countdown, OnAttach scales and starts it and
 * then either merges into a running aim or sets the first aim point, and Update turns each ball of
 * the level until the time is gone. Mouse moves overwrite the aim point that Update and PostDraw1
 * read.
 */
#include "game/kinds/board/AimBallEffect.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/data/Difficulty.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/level/AnimationXml.h"
#include "game/objects/Ball.h"
#include "game/objects/Board.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

using wz::misc::Vector;

const q5::CEffectKindRegistrar<CAimBallEffect> g_AimBallEffectRegistrar(L"aim_ball_effect");

constexpr float kAimY = 380.0f;
constexpr float kCrossHalf = 25.0f;

void DrawCross(wz::graphics::CRenderer* renderer, const Vector<float>& at, float half,
               const wz::graphics::Color& colour) {
  renderer->RenderLine(Vector<float>(at.X - half, at.Y), Vector<float>(at.X + half, at.Y), colour);
  renderer->RenderLine(Vector<float>(at.X, at.Y - half), Vector<float>(at.X, at.Y + half), colour);
}

}  // namespace

bool TurnBallTowards(CBall& ball, const Vector<float>& target, float pathRadius, float delta) {
  const float radius = pathRadius > 0.0f ? pathRadius : kDefaultPathRadius;
  const Vector<float>& velocity = ball.GetVel();
  const float speed = std::hypot(velocity.X, velocity.Y);
  // A ball at rest has no direction to turn.
  if (!(speed > 0.0f) || !std::isfinite(speed)) return false;
  // This comes to about speed / (2 x radius) in radians per second. With a radius of 100 and a
  // speed of 400, omega is 3.14 / 1.57 = 2, so a delta of 16 ms gives a turn of 0.032.
  const float omega = 3.14f / (6.28f * radius / speed);
  const float m = omega * delta / 1000.0f;
  if (!std::isfinite(m)) return false;
  const Vector<float> d = ball.GetDirection();
  const Vector<float> p = ball.GetPos();
  const Vector<float> t(target.X - p.X, target.Y - p.Y);
  // If either vector has almost no length, the cosine is taken as 0, a right angle, instead of
  // dividing by zero.
  const float lengths = std::hypot(d.X, d.Y) * std::hypot(t.X, t.Y);
  // Rounding can carry the cosine a little past ±1, where arccos is not a number.
  const float q = lengths < 0.0001f ? 0.0f : std::clamp((d.X * t.X + d.Y * t.Y) / lengths, -1.0f, 1.0f);
  const float a = std::acos(q);
  Vector<float> turned = t;
  // Only a positive m larger than the remaining angle leaves the direction aimed straight at the
  // target. Arccos is never negative, so a negative m always goes through the rotation.
  if (!(m > a)) {
    const float s = d.X * t.Y - d.Y * t.X;
    // With d = (0, -1) and t = (1, 0), s is 1 and the angle is -m. For m = -0.03 that is a
    // rotation by 0.03, which gives about (0.03, -1), a step towards the target.
    const float angle = s < 0.0f ? m : -m;
    const float c = std::cos(angle);
    const float sn = std::sin(angle);
    turned = Vector<float>(d.X * c - d.Y * sn, d.X * sn + d.Y * c);
  }
  // A position or target that is not finite ends up here, and the ball keeps its old direction.
  if (!std::isfinite(turned.X) || !std::isfinite(turned.Y)) return false;
  ball.SetDirection(turned.X, turned.Y);
  return true;
}

Vector<int> TruncatedPoint(const Vector<float>& point) {
  auto truncated = [](float v) {
    // Not a number has to be caught first: clamp would pass it through, and converting it to int
    // is undefined.
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2^31.
    return static_cast<int>(std::clamp(v, -2147483648.0f, 2147483520.0f));
  };
  return Vector<int>(truncated(point.X), truncated(point.Y));
}

CBoard* BoardOfEffect(const CEffect& effect) { return dynamic_cast<CBoard*>(effect.GetOwner()); }

CLevel* LevelOfEffect(const CEffect& effect) {
  const CBoard* board = BoardOfEffect(effect);
  return board ? board->GetLevel() : nullptr;
}

CAimBallEffect::CAimBallEffect(const std::wstring& name) : CBoardEffect(name) {
  // Paused until OnAttach, so time doesn't run out on an effect that no board has taken. Without a
  // parent timer the wrapper stays empty, the remaining time reads 0 and the first update ends the
  // effect.
  if (wz::core::CTimer* parent = BonusTimer()) {
    m_Countdown = parent->AttachTimer(std::wstring());
    m_Countdown.Get()->Pause(true);
  }
}

CAimBallEffect::~CAimBallEffect() = default;

bool CAimBallEffect::Load(const wz::core::CSettingsGroup& element) {
  if (wz::core::CTimer* countdown = m_Countdown.Get()) {
    countdown->SetTime(ReadFloatAttribute(element, L"time"));
    // A factor of -1 makes the countdown fall towards 0 while its parent runs forwards.
    countdown->SetK(-1.0f);
  }
  m_PathRadius = ReadFloatAttribute(element, L"path_radius");
  // Written as a negated comparison so that not a number gets the default too, along with 0 and
  // negative values.
  if (!(m_PathRadius > 0.0f)) m_PathRadius = kDefaultPathRadius;
  m_AimImage.SetTexture(element.GetValue(L"aim_image"), true);
  m_AimImage.ReparentTimer(BonusTimer());
  m_AimImageSize = Vector<float>(m_AimImage.GetRect().Width, m_AimImage.GetRect().Height);
  return CBoardEffect::Load(element);
}

float CAimBallEffect::GetRemainingTime() const { return m_Countdown.Get() ? m_Countdown.Get()->GetTime() : 0.0f; }

void CAimBallEffect::AddTime(float milliseconds) {
  if (wz::core::CTimer* countdown = m_Countdown.Get())
    countdown->SetTime(SaturatingAdd(countdown->GetTime(), milliseconds));
}

bool CAimBallEffect::OnAttach() {
  if (wz::core::CTimer* countdown = m_Countdown.Get()) {
    // Scaled before the merge below, so the time handed to a running aim already includes the
    // factor. A time of 10000 with a factor of 1.5 gives 15000, and a running aim with 4000 left
    // goes on with 19000.
    countdown->SetTime(countdown->GetTime() * GetDifficultyConstant(L"green_bonuses_koef"));
    countdown->Pause(false);
  }
  CEffectOwner* owner = GetOwner();
  // Only a running aim takes the time: one that ended this frame leaves at the next update, and
  // the time given to it would be lost with it.
  auto* running = owner ? dynamic_cast<CAimBallEffect*>(owner->FindEffect(GetName())) : nullptr;
  if (running && running != this && !running->IsFinished()) {
    running->AddTime(GetRemainingTime());
    SetFinished(true);
    return false;
  }
  // Reached only when no running aim took the time, so a merged bonus shows no icon of its own.
  ShowIcon();
  const CBoard* board = BoardOfEffect(*this);
  m_AimPoint = TruncatedPoint(Vector<float>(board ? board->GetPos().X : 0.0f, kAimY));
  return true;
}

void CAimBallEffect::Update() {
  if (GetRemainingTime() <= 0.0f) {
    SetFinished(true);
    return;
  }
  SetIconValue(GetRemainingTime() / 1000.0f);
  const float delta = m_Countdown.Get() ? m_Countdown.Get()->GetFrameDelta() : 0.0f;
  const CLevel* level = LevelOfEffect(*this);
  if (!level) return;
  const Vector<float> target(static_cast<float>(m_AimPoint.X), static_cast<float>(m_AimPoint.Y));
  // The delta goes in without a change of sign because the countdown runs backwards, and a
  // negative delta is what bends a ball towards the target.
  for (const CBallPtrT& ball : level->GetBalls()) TurnBallTowards(*ball, target, m_PathRadius, delta);
}

void CAimBallEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const Vector<float> aim(static_cast<float>(m_AimPoint.X), static_cast<float>(m_AimPoint.Y));
  renderer->PushState();
  renderer->SetBlendMode(1);
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(aim.X - m_AimImageSize.X / 2.0f, aim.Y - m_AimImageSize.Y / 2.0f));
  m_AimImage.Draw(renderer);
  renderer->PopState();
  // The crosses come after PopState because their coordinates must not get the image's
  // translation.
  if (!wz::core::IsDebugRender()) return;
  if (const CBoard* board = BoardOfEffect(*this)) DrawCross(renderer, board->GetPos(), kCrossHalf, {255, 0, 255, 255});
  DrawCross(renderer, aim, kCrossHalf, {255, 255, 255, 255});
}

}  // namespace q5
