/*
 * Redirects and boosts balls in two steps: OnBallEnter queues them, and Update empties the queue
 * through Turn, which sets a new direction and adds a burst or takes over a running one. Turn also
 * resets the time since the last ball, from which Update then derives the glow's emission. The
 * heading lives in three places, the stored angle, the emitters and the body, and SetAngle is what
 * brings them together. Drawing takes size and orientation from the body, so the picture follows
 * the shape without a copy of its own.
 */
#include "game/kinds/special/DirectionChanger.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Matrix.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/data/LevelRecords.h"
#include "game/kinds/ball/BallSizeSpeedEffects.h"
#include "game/level/PositionalSound.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CSpecialObjectKindRegistrar<CBallDirectionChanger> g_BallDirectionChangerRegistrar(L"direction_changer_special_object");

// Turn uses this name both to look for a burst and to create one. The two must agree, or a second
// changer would add another burst beside the running one.
const wchar_t kBurstName[] = L"ball_incres_speed_effect";
// Degrees to radians as the level files were written with it (3.1415 / 180).
constexpr float kDegrees = 0.017452778f;

}  // namespace

CBallDirectionChanger::CBallDirectionChanger(const std::wstring& name)
    : CSpecialObject(name), m_Timer(NewBonusTimer()), m_ParticleSystem(new CCompositeParticleSystem()) {}

CBallDirectionChanger::~CBallDirectionChanger() { RemoveAllEffects(); }

// Reads the effect's tuning, then prepares the glow and the picture. The spread is used later as
// radians and is not converted here.
bool CBallDirectionChanger::Load(const wz::core::CSettingsGroup& element) {
  ReadTemplateFloat(element, L"ball_direction_spread", m_Spread);
  ReadTemplateFloat(element, L"speed_incres_koef", m_SpeedFactor);
  ReadTemplateFloat(element, L"effect_time", m_EffectTime);
  ReadTemplateFloat(element, L"speed_inc_time", m_RiseTime);
  ReadTemplateFloat(element, L"speed_dec_time", m_FallTime);
  ReadTemplateFloat(element, L"min_emission", m_LeastEmission);
  ReadTemplateFloat(element, L"max_emission", m_MostEmission);
  ReadTemplateFloat(element, L"go_to_min_emission_time", m_CalmDownTime);
  if (element.IsValue(L"sound")) m_Sound = element.GetValue(L"sound");
  // The glow starts calm.
  m_TimeSinceBall = m_CalmDownTime;
  m_Emission = m_LeastEmission;

  LoadSystem(*m_ParticleSystem, element.GetValue(L"base_particle_system"));
  m_ParticleSystem->SetEmission(0.0f);
  // Already glowing when the level is first shown.
  m_ParticleSystem->Advance(2000.0f, 100.0f);

  m_Image.SetTexture(element.GetValue(L"image_id"), true);
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  if (wz::core::CTimer* bonusTimer = time ? time->GetTimer(L"bonus_main_timer") : nullptr)
    m_Image.ReparentTimer(bonusTimer);
  // Draw and DrawShadow divide by both sides of this size and skip the picture unless both are
  // positive.
  m_ImageSize = wz::misc::Vector<float>(static_cast<float>(m_Image.GetSourceRect().Width),
                                        static_cast<float>(m_Image.GetSourceRect().Height));
  return CSpecialObject::Load(element);
}

// The emitters take the angle with the opposite sign, while ball headings and the base take it as
// given.
void CBallDirectionChanger::SetAngle(float angle) {
  m_Angle = angle;
  m_ParticleSystem->SetEmitterAngle(-angle);
  CSpecialObject::SetAngle(angle);
}

// The size is not stored in the changer: drawing asks the body for it, so body and emitters are
// the two places to keep equal.
void CBallDirectionChanger::SetSize(float width, float height) {
  GetBody().Resize(wz::misc::Vector<float>(width, height));
  m_ParticleSystem->SetEmitterParam(wz::misc::Vector<float>(width, height));
}

bool CBallDirectionChanger::ApplyParams(const le::CSpecialObject& record) {
  GetBody().SetBox(record.Size.X, record.Size.Y);
  m_Angle = record.Angle;
  if (m_Angle != 0.0f) {
    // An angle of 0.001 or less still counts for ball headings and the emitters, but is not passed
    // on to the base's SetAngle.
    if (std::fabs(m_Angle) > 0.001f) SetAngle(m_Angle);
    m_ParticleSystem->SetEmitterAngle(-m_Angle);
  }
  // The emitters have to cover the same rectangle as the box set above.
  m_ParticleSystem->SetEmitterParam(record.Size);
  return CSpecialObject::ApplyParams(record);
}

bool CBallDirectionChanger::LoadPlacement(const wz::core::CSettingsGroup& element) {
  // Only an angle the element carries is converted: an angle already in radians stays as it is.
  float degrees = 0.0f;
  // A value of 0 is passed over like a missing one, so it does not reset an angle that was set
  // earlier.
  if (element.IsValue(L"angle") && wz::core::TryReadFiniteFloat(element, L"angle", degrees) && degrees != 0.0f) {
    // For example 90 becomes about 1.57075.
    m_Angle = degrees * kDegrees;
    if (std::fabs(m_Angle) > 0.001f) SetAngle(m_Angle);
  }
  return CSpecialObject::LoadPlacement(element);
}

// A stopped ball is left out; an exit portal, for one, raises that flag on the balls it holds.
// Repeated calls for one ball queue it repeatedly, and each entry then picks a fresh random
// heading.
void CBallDirectionChanger::OnBallEnter(CLevelObject* ball) {
  const CLevel* level = GetLevel();
  if (!level) return;
  for (const CBallPtrT& inPlay : level->GetBalls())
    if (inPlay.get() == ball && !inPlay->HasFlag(CBall::BallFlagStopped)) m_Queue.push_back(inPlay);
}

void CBallDirectionChanger::Turn(CBall& ball) {
  // A missing effect, or one of another type under this name, gives null here and leads to a new
  // burst.
  auto* burst = dynamic_cast<CIncressBallSpeedEffect*>(ball.FindEffect(kBurstName));
  const float r = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax);
  // Spreads the heading evenly around the changer's angle, half the spread to each side. With
  // angle 1, spread 0.2 and r = 0.25 the result is 1 + 0.1 - 0.05 = 1.05. The ball's incoming
  // direction plays no part.
  const float a = m_Angle + m_Spread / 2.0f - r * m_Spread;
  ball.SetDirection(std::cos(a), std::sin(a));
  if (burst) {
    // The running burst goes on; only the changer that handled the ball last is recorded.
    if (burst->GetChanger() != this) {
      // The sound marks a change of changer: a ball that comes back to the same one during its
      // burst is turned silently.
      CPositionalSound::Instance().PlayAt(m_Sound, ball.GetPos());
      burst->SetChanger(this);
    }
  } else {
    // The speed amount is fixed from the ball's speed at this moment: 300 with a factor of 0.5
    // passes 150. The changer's own pointer goes along so that a later pass can tell whether the
    // same changer is at work.
    ball.AddEffect(CEffectPtrT(new CIncressBallSpeedEffect(m_EffectTime, ball.GetSpeed() * m_SpeedFactor, m_RiseTime,
                                                           m_FallTime, this, kBurstName)));
    CPositionalSound::Instance().PlayAt(m_Sound, ball.GetPos());
  }
  // Restarts the glow even when the burst was already running.
  m_TimeSinceBall = 0.0f;
}

void CBallDirectionChanger::Update() {
  // The box keeps its size through SetSize and ApplyParams; it is not rebuilt here, so a ball
  // resting inside is not reported as entering again.
  std::vector<CBallPtrT> queue;
  // Swapping first means that a ball queued while the others are being turned waits for the next
  // update instead of disturbing this loop.
  queue.swap(m_Queue);
  for (const CBallPtrT& ball : queue) Turn(*ball);
  m_ParticleSystem->SetPosition(GetBody().GetPosition());
  const wz::core::CTimer* timer = m_Timer.Get();
  // Added after the turning, so a ball handled in this update already counts one frame and the
  // glow starts just below its peak.
  m_TimeSinceBall += timer ? timer->GetFrameDelta() : 0.0f;
  if (m_CalmDownTime < m_TimeSinceBall)
    m_Emission = m_LeastEmission;
  else
    m_Emission = m_MostEmission + (m_LeastEmission - m_MostEmission) * (m_TimeSinceBall / m_CalmDownTime);
  // Falls in a straight line from the most to the least: with 100, 20 and a calm-down time of
  // 1000, it is 100 - 80 * 0.25 = 80 at 250.
  m_ParticleSystem->SetEmission(m_Emission);
  m_ParticleSystem->Update();
}

void CBallDirectionChanger::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const wz::misc::Vector<float> position = GetBody().GetPosition();
  if (wz::core::IsDebugRender()) {
    const wz::graphics::Color white(255, 255, 255, 255);
    const wz::misc::Vector<float> a(15.0f, 15.0f);
    const wz::misc::Vector<float> b(15.0f, -15.0f);
    renderer->RenderLine(position + a, position - a, white);
    renderer->RenderLine(position + b, position - b, white);
  }
  if (m_ImageSize.X > 0.0f && m_ImageSize.Y > 0.0f) {
    const wz::misc::Vector<float> size = GetBody().GetSize();
    wz::misc::Matrix<float> body;
    GetBody().GetTransform(body);
    // Scales source pixels to the body's size before the body's transform is applied, so the
    // stretch follows the rectangle's own axes. A 100 pixel picture on a body 200 wide is scaled
    // by 2.
    const wz::misc::Matrix<float> m = wz::misc::MatrixScale(size.X / m_ImageSize.X, size.Y / m_ImageSize.Y) * body;
    renderer->PushState();
    renderer->ApplyMatrix(m);
    m_Image.Draw(renderer);
    DrawImage(renderer, m_Image, wz::misc::MatrixInvert(m), 1.0f, nullptr, nullptr);
    renderer->PopState();
  }
  // Drawn after the picture's matrix is popped, because the effect was given its position and
  // angle directly and would otherwise be transformed twice.
  m_ParticleSystem->Render(renderer);
}

void CBallDirectionChanger::DrawShadow(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  if (m_ImageSize.X > 0.0f && m_ImageSize.Y > 0.0f) {
    const wz::misc::Vector<float> size = GetBody().GetSize();
    wz::misc::Matrix<float> body;
    GetBody().GetTransform(body);
    // The same matrix as in Draw; a change to one must be made in the other, or the shadow parts
    // from the picture.
    const wz::misc::Matrix<float> m = wz::misc::MatrixScale(size.X / m_ImageSize.X, size.Y / m_ImageSize.Y) * body;
    renderer->PushState();
    renderer->ApplyMatrix(m);
    DrawImageShadow(renderer, m_Image, m);
    renderer->PopState();
  }
  m_ParticleSystem->Render(renderer);
}

}  // namespace q5
