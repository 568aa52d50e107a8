/*
 * Lets scripts slide, swing and push a brick over time. The brick's operations at the end check a
 * request, remove the running effect of the same kind and add a new one, whose attaching calls
 * Start. Start lets the effect's timer run and, for a slide or swing, records where the brick
 * stands. Each update then works out the place from that record and the time gone, not from the
 * last place, so uneven frames and rounding do not add up.
 */
#include "game/objects/BrickMotionEffects.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Matrix.h"
#include "game/effects/EffectOwner.h"
#include "game/objects/AnimationTimer.h"
#include "game/objects/Brick.h"

namespace q5 {

namespace {

// Null when there is no animation timer, so each use of the timer tests for it. Pausing keeps the
// time between construction and attaching out of the motion.
wz::core::CTimer* MakeMotionTimer() {
  wz::core::CTimer* parent = GetObjectAnimationTimer();
  wz::core::CTimer* timer = parent ? parent->AttachTimer(std::wstring()) : nullptr;
  if (timer) timer->Pause(true);
  return timer;
}

// The share of the time gone; a time of 0 (or less) is over at once.
float Fraction(float elapsed, float time) {
  // Written as a negation so that a time that is not a number also ends here, before the division.
  if (!(time > 0.0f)) return 1.0f;
  // The upper bound stops a late update from overshooting: 1016 ms of 1000 gives 1, not 1.016.
  return std::clamp(elapsed / time, 0.0f, 1.0f);
}

}  // namespace

CBrickMotionEffect::CBrickMotionEffect(const std::wstring& name) : CEffect(name), m_Timer(MakeMotionTimer()) {}

// The cast is unchecked: it relies on OnAttach having turned away owners of another type. Without
// an owner the result is null, which the updates test.
CBrick* CBrickMotionEffect::Brick() const { return static_cast<CBrick*>(GetOwner()); }

bool CBrickMotionEffect::OnAttach() {
  CEffectOwner* owner = GetOwner();
  if (!owner) return false;
  // Two slides or swings of one name would each set the position from their own start, so the
  // older one ends first.
  if (CEffect* running = owner->FindEffect(GetName())) running->SetFinished(true);
  // Has to come before Start, which uses the owner as a brick.
  if (owner->GetTypeKey() != GetBrickTypeKey()) return false;
  Start(Brick());
  return true;
}

// Handing back the full time makes the caller's end test true and its fraction 1, so without a
// timer the first update jumps to the end.
float CBrickMotionEffect::Elapsed(float time) const {
  const wz::core::CTimer* timer = m_Timer.Get();
  return timer ? timer->GetTime() : time;
}

CBrickMoveEffect::CBrickMoveEffect(const std::wstring& name, float x, float y, float time)
    : CBrickMotionEffect(name), m_Target(x, y), m_Time(time) {}

void CBrickMoveEffect::Start(CBrick* brick) {
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(false);
  brick->StopAnimation();
  m_Start = brick->GetPos();
}

// From (100, 50) to (300, 50) in 1000 ms, the update at 250 ms has f = 0.25 and places the brick
// at (150, 50).
void CBrickMoveEffect::Update() {
  CBrick* brick = Brick();
  if (!brick) return;
  const float t = Elapsed(m_Time);
  // Marking the end does not leave the method: the same call still places the brick at its target.
  if (t >= m_Time) SetFinished(true);
  const float f = Fraction(t, m_Time);
  const wz::misc::Vector<float> at = m_Start + (m_Target - m_Start) * f;
  brick->SetPos(at.X, at.Y);
}

CBrickRotateEffect::CBrickRotateEffect(const std::wstring& name, float cx, float cy, float angle, float time,
                                       bool turnItself)
    : CBrickMotionEffect(name), m_Centre(cx, cy), m_Angle(angle), m_Time(time), m_TurnItself(turnItself) {}

void CBrickRotateEffect::Start(CBrick* brick) {
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(false);
  brick->StopAnimation();
  m_Start = brick->GetPos();
  if (m_TurnItself) m_StartAngle = brick->GetAngle();
}

void CBrickRotateEffect::Update() {
  CBrick* brick = Brick();
  if (!brick) return;
  const float t = Elapsed(m_Time);
  if (t >= m_Time) SetFinished(true);
  const float a = Fraction(t, m_Time) * m_Angle;
  // Turns the recorded start, not the present position, so the distance to the centre does not
  // drift. Halfway through a turn of 180 degrees the start is turned by 90.
  const wz::misc::Vector<float> at = m_Start * wz::misc::MatrixRotation(a, m_Centre.X, m_Centre.Y);
  brick->SetPos(at.X, at.Y);
  if (m_TurnItself) brick->SetRotationAngle(m_StartAngle + a);
}

// The timer starts at the full time and runs backwards, so its reading is the time left. Replacing
// a step of 0 also keeps the division in Update valid.
CBrickApplyForceOverTimeEffect::CBrickApplyForceOverTimeEffect(const std::wstring& name, float fx, float fy, int step,
                                                               float time)
    : CBrickMotionEffect(name), m_Force(fx, fy), m_Step(step == 0 ? 5 : step), m_Time(time) {
  if (wz::core::CTimer* timer = m_Timer.Get()) {
    timer->SetTime(time);
    timer->SetK(-1.0f);
  }
}

void CBrickApplyForceOverTimeEffect::Start(CBrick* brick) {
  brick->StopAnimation();
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(false);
}

// The push grows with time: with a step of 5, 23 ms gone make 4 whole steps and a factor of 4 x 5
// / 1000 = 0.02, so a force of 100 pushes with 2. A negative step gives the same result, as its
// sign cancels out.
void CBrickApplyForceOverTimeEffect::Update() {
  CBrick* brick = Brick();
  if (!brick) return;
  const wz::core::CTimer* timer = m_Timer.Get();
  float remaining = timer ? timer->GetTime() : 0.0f;
  // The last update still pushes, with the steps of the whole time. Having no timer counts as no
  // time left, which leaves a single such push.
  if (remaining <= 0.0f) {
    SetFinished(true);
    remaining = 0.0f;
  }
  // Whole milliseconds since the start, kept within int.
  float gone = m_Time - remaining;
  // Catches a reading above the starting time and a value that is not a number; neither may reach
  // the cast to int.
  if (!(gone >= 0.0f)) gone = 0.0f;
  const int elapsed = static_cast<int>(std::fmin(gone, 2.0e9f));
  const int steps = elapsed / m_Step;
  // Nothing to push with before the first whole step, nor at all when the time is shorter than one
  // step.
  if (steps == 0) return;
  brick->AddForce(m_Force * (static_cast<float>(steps) * static_cast<float>(m_Step) / 1000.0f));
}

// The brick's script operations.

namespace {

// These names are the keys by which the operations below find, stop and replace a motion, so each
// kind needs its own.
const wchar_t kMoveName[] = L"brick_move_effect_from_script";
const wchar_t kRotateName[] = L"brick_rotate_effect_from_script";
const wchar_t kForceName[] = L"brick_apply_force_effect_from_script";

// Beyond these the physics would take the values at its limits or lose them to overflow.
constexpr float kMaxCoordinate = 100000.0f;
constexpr float kMaxTime = 1.0e9f;  // ms, whole milliseconds still fit an int
constexpr float kMaxDegrees = 1.0e6f;
constexpr float kMaxForce = 1.0e9f;

bool Within(float value, float limit) { return std::fabs(value) <= limit; }  // false for NaN

// Returns false so that a caller can refuse and leave in one statement; the text is optional.
bool Refuse(std::string* refusal, const char* operation, const char* reason) {
  if (refusal) *refusal = std::string("Cannot use \"") + operation + "\" " + reason;
  return false;
}

bool CheckTime(float time, std::string* refusal, const char* operation) {
  if (time >= 0.0f && time <= kMaxTime) return true;
  return Refuse(refusal, operation, "with a time that is negative, not a number or too large!");
}

}  // namespace

// All checks come before StopMoving, so a refused call leaves a running move as it was. The other
// operations keep the same order.
bool CBrick::MoveTo(float x, float y, float time, std::string* refusal) {
  if (GetPhysicalState() != CPhysicsBody::PhysicalStatic) return Refuse(refusal, "MoveTo", "on non-static brick!");
  if (!Within(x, kMaxCoordinate) || !Within(y, kMaxCoordinate))
    return Refuse(refusal, "MoveTo", "with a target that is not a number or out of reach!");
  if (!CheckTime(time, refusal, "MoveTo")) return false;
  StopMoving();
  return AddEffect(CEffectPtrT(new CBrickMoveEffect(kMoveName, x, y, time)));
}

bool CBrick::MoveByDelta(float dx, float dy, float time, std::string* refusal) {
  if (GetPhysicalState() != CPhysicsBody::PhysicalStatic)
    return Refuse(refusal, "MoveByDelta", "on non-static brick!");
  // Counts from where the brick is now, not from a running move's target: 40 into a move of 100, a
  // delta of 100 ends at 140. Checking the sum also refuses a delta that is not a number.
  const wz::misc::Vector<float> target = GetPos() + wz::misc::Vector<float>(dx, dy);
  if (!Within(target.X, kMaxCoordinate) || !Within(target.Y, kMaxCoordinate))
    return Refuse(refusal, "MoveByDelta", "with a delta that is not a number or out of reach!");
  if (!CheckTime(time, refusal, "MoveByDelta")) return false;
  StopMoving();
  return AddEffect(CEffectPtrT(new CBrickMoveEffect(kMoveName, target.X, target.Y, time)));
}

bool CBrick::Rotate(float cx, float cy, float degrees, float time, bool turnItself, std::string* refusal) {
  if (GetPhysicalState() != CPhysicsBody::PhysicalStatic) return Refuse(refusal, "Rotate", "on non-static brick!");
  if (!Within(cx, kMaxCoordinate) || !Within(cy, kMaxCoordinate))
    return Refuse(refusal, "Rotate", "with a centre that is not a number or out of reach!");
  if (!Within(degrees, kMaxDegrees)) return Refuse(refusal, "Rotate", "with an angle that is not a number or too large!");
  if (!CheckTime(time, refusal, "Rotate")) return false;
  StopRotating();
  return AddEffect(
      CEffectPtrT(new CBrickRotateEffect(kRotateName, cx, cy, degrees * 3.1415f / 180.0f, time, turnItself)));
}

// Unlike the other operations this does not ask for a static brick, since it adds a force and
// leaves the position alone.
bool CBrick::ApplyForceOverTime(float fx, float fy, int step, float time, std::string* refusal) {
  if (!Within(fx, kMaxForce) || !Within(fy, kMaxForce))
    return Refuse(refusal, "ApplyForceOverTime", "with a force that is not a number or too large!");
  if (!CheckTime(time, refusal, "ApplyForceOverTime")) return false;
  StopApplyingForce();
  return AddEffect(CEffectPtrT(new CBrickApplyForceOverTimeEffect(kForceName, fx, fy, step, time)));
}

bool CBrick::IsMoving() const { return FindEffect(kMoveName) != nullptr; }
// RemoveEffect gets null here when no move is running, which is the usual case when MoveTo calls
// this, so it must go on accepting that.
void CBrick::StopMoving() { RemoveEffect(FindEffect(kMoveName)); }
bool CBrick::IsRotating() const { return FindEffect(kRotateName) != nullptr; }
void CBrick::StopRotating() { RemoveEffect(FindEffect(kRotateName)); }
bool CBrick::IsApplyingForce() const { return FindEffect(kForceName) != nullptr; }
void CBrick::StopApplyingForce() { RemoveEffect(FindEffect(kForceName)); }

}  // namespace q5
