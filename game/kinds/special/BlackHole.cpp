/*
 * Drives a state cycle that one restarted timer paces: waiting, active, reloading and back to
 * waiting. A ball entering in the waiting state lands in the queue, and the next Update turns a
 * non-empty queue into the active state. While active, the timer's age gives the power, and the
 * power in turn sets the picture size and scales the impulses that PullBricks gives, with PullAt
 * working out the vector for one offset. The timer is set to zero at every state change, so its
 * time reads as the age of the current state. The active sound's handle is kept between updates
 * and must be stopped before it is overwritten or the hole goes.
 */
#include "game/kinds/special/BlackHole.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "framework/sound/AudioManager.h"
#include "game/data/LevelRecords.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Brick.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CSpecialObjectKindRegistrar<CBlackHole> g_BlackHoleRegistrar(L"black_hole_special_object");

}  // namespace

CBlackHole::CBlackHole(const std::wstring& name)
    : CSpecialObject(name), m_Timer(NewBonusTimer()), m_ParticleSystem(new CCompositeParticleSystem()) {
  SetLayer(70);
}

// A hole that goes while active leaves no endless sound behind.
CBlackHole::~CBlackHole() {
  StopActiveSound();
  // Done in the destructor body, while the hole's timer and particle system still exist.
  RemoveAllEffects();
}

// Takes the tuning values, sounds, picture and particle effect from the template, then hands the
// element to the base, whose result is returned. No key is read for the largest and smallest
// sizes, so they stay at 90 and 40.
bool CBlackHole::Load(const wz::core::CSettingsGroup& element) {
  ReadTemplateFloat(element, L"diameter", m_Diameter);
  ReadTemplateFloat(element, L"reload_time", m_ReloadTime);
  ReadTemplateFloat(element, L"far_distance", m_FarDistance);
  ReadTemplateFloat(element, L"near_distance", m_NearDistance);
  ReadTemplateFloat(element, L"far_center_speed", m_FarCentreSpeed);
  ReadTemplateFloat(element, L"near_center_speed", m_NearCentreSpeed);
  ReadTemplateFloat(element, L"far_radial_speed", m_FarRadialSpeed);
  ReadTemplateFloat(element, L"near_radial_speed", m_NearRadialSpeed);
  ReadTemplateFloat(element, L"activate_time", m_ActivateTime);
  ReadTemplateFloat(element, L"go_sleep_time", m_SleepTime);
  ReadTemplateFloat(element, L"effect_time", m_EffectTime);
  ReadTemplateFloat(element, L"brick_rotation_speed", m_BrickRotationSpeed);
  ReadTemplateFloat(element, L"image_radial_speed", m_PictureTurningSpeed);
  if (element.IsValue(L"sound")) m_Sound = element.GetValue(L"sound");
  if (element.IsValue(L"active_sound")) m_ActiveSoundName = element.GetValue(L"active_sound");
  m_Size = m_SmallestSize;
  // The diameter shapes the body that balls run into. The drawn size is separate and changes with
  // the power, so a swollen picture does not widen the body.
  GetBody().SetSphere(m_Diameter);

  m_Image.SetTexture(element.GetValue(L"image_id"), true);
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  if (wz::core::CTimer* bonusTimer = time ? time->GetTimer(L"bonus_main_timer") : nullptr)
    m_Image.ReparentTimer(bonusTimer);
  // Draw divides by this width and falls back to drawing the effect alone when it is not positive.
  m_ImageSize = wz::misc::Vector<float>(static_cast<float>(m_Image.GetSourceRect().Width),
                                        static_cast<float>(m_Image.GetSourceRect().Height));
  m_PictureAngle = 0.0f;
  LoadSystem(*m_ParticleSystem, element.GetValue(L"particle_system"));
  return CSpecialObject::Load(element);
}

bool CBlackHole::ApplyParams(const le::CSpecialObject& record) {
  // A record made from a template of another id carries no black-hole parameters: the default
  // direction stays.
  if (const auto* hole = dynamic_cast<const le::CBlackHoleParam*>(record.parameters.get()))
    m_CounterClockwise = !hole->clockwise;
  return CSpecialObject::ApplyParams(record);
}

// Compares by identity with the level's balls, so an object that is not in that list is ignored. A
// ball arriving in the active or reloading state is not remembered for later.
void CBlackHole::OnBallEnter(CLevelObject* ball) {
  if (m_State != StateWaiting) return;
  const CLevel* level = GetLevel();
  if (!level) return;
  for (const CBallPtrT& inPlay : level->GetBalls())
    if (inPlay.get() == ball) m_Queue.push_back(inPlay);
}

void CBlackHole::StopActiveSound() {
  // Zero means no sound is held. The handle is cleared even without an audio manager, so a
  // repeated call does nothing.
  if (m_ActiveSound == 0) return;
  if (wz::sound::CAudioManager* audio = CPositionalSound::GetAudioManager()) audio->Stop(m_ActiveSound, 0.0f);
  m_ActiveSound = 0;
}

void CBlackHole::Update() {
  wz::core::CTimer* timer = m_Timer.Get();
  const float dt = timer ? timer->GetFrameDelta() : 0.0f;
  switch (m_State) {
    case StateWaiting:
      if (!m_Queue.empty()) {
        // However many balls came in, the hole wakes once.
        m_Queue.clear();
        m_State = StateActive;
        // UpdateActive reads this timer as the age of the activity, so it must restart together
        // with the state.
        if (timer) timer->SetTime(0.0f);
        const wz::misc::Vector<float> position = GetPos();
        CPositionalSound::Instance().PlayAt(m_Sound, position);
        // Has to come before the handle is overwritten, or an earlier sound could no longer be
        // stopped.
        StopActiveSound();
        m_ActiveSound = CPositionalSound::Instance().StartAt(m_ActiveSoundName, position);
      }
      break;
    case StateActive:
      // When the activity ends, this return skips the picture's turning and the particle update
      // for that one frame.
      if (!UpdateActive(dt)) return;
      break;
    case StateReloading:
      // The comparison is strict: with a reload time of 2000 the hole is still reloading at
      // exactly 2000.
      if (timer && m_ReloadTime < timer->GetTime()) {
        m_State = StateWaiting;
        timer->SetTime(0.0f);
      }
      break;
    default:
      break;
  }
  // The speed is per unit of the timer's delta and the angle adds up over updates, in whichever
  // state the hole is.
  m_PictureAngle += (m_CounterClockwise ? -m_PictureTurningSpeed : m_PictureTurningSpeed) * dt;
  m_ParticleSystem->Update();
}

// Sets the power from the age t, then the size, then pulls the bricks with that power. With the
// default times of 5000, 5000 and 20000, the power is 0.5 at t = 2500, 1 from 5000 to 15000, and
// 0.5 again at 17500.
bool CBlackHole::UpdateActive(float dt) {
  wz::core::CTimer* timer = m_Timer.Get();
  const float t = timer ? timer->GetTime() : 0.0f;
  if (m_EffectTime < t) {
    StopActiveSound();
    m_State = StateReloading;
    if (timer) timer->SetTime(0.0f);
    m_Size = m_SmallestSize;
    return false;
  }
  m_Power = 1.0f;
  // The second test keeps a zero or tiny activate time from being divided by; the hole then starts
  // at full power.
  if (m_ActivateTime > t && m_ActivateTime > 0.001f) {
    m_Power = t / m_ActivateTime;
    // Arms the fade below, which disarms it again, so the volume change is requested once per
    // activity and not on each update of the falling phase.
    m_FadePending = true;
  }
  if (t > m_EffectTime - m_SleepTime && m_SleepTime > 0.001f) {
    if (m_FadePending) {
      m_FadePending = false;
      if (wz::sound::CAudioManager* audio = CPositionalSound::GetAudioManager(); audio && m_ActiveSound != 0)
        audio->SetVolume(m_ActiveSound, 0.0f, m_SleepTime);
    }
    // Replaces the rising value when the two phases overlap, so the fall takes precedence.
    m_Power = (m_EffectTime - t) / m_SleepTime;
  }
  // Runs from 40 at no power to 90 at full power; half power gives 40 + 50 * 0.5 = 65.
  m_Size = m_SmallestSize + (m_LargestSize - m_SmallestSize) * m_Power;
  PullBricks(dt);
  return true;
}

// Interpolates the two speeds by distance, then adds a sideways part to an inward part. With the
// defaults and offset (125, 0), o is 0.5, radial is 195 and centre is 2; counter-clockwise at full
// power the result is about (-197, -195).
wz::misc::Vector<float> CBlackHole::PullAt(const wz::misc::Vector<float>& offset, float power) const {
  const float d = std::sqrt(offset.X * offset.X + offset.Y * offset.Y);
  // Written as a negated comparison so that a distance that is not a number also ends here.
  if (!(d < m_FarDistance)) return wz::misc::Vector<float>();
  // Equal distances leave no span to interpolate over: the near values hold.
  const float span = m_FarDistance - m_NearDistance;
  // Below the near distance o turns negative and the radial speed goes on growing: at d = 20 with
  // the defaults, o is -0.2 and radial is 240 + 18 = 258.
  const float o = span != 0.0f ? (d - m_NearDistance) / span : 0.0f;
  const float radial = m_NearRadialSpeed + (m_FarRadialSpeed - m_NearRadialSpeed) * o;
  float centre = m_NearCentreSpeed + (m_FarCentreSpeed - m_NearCentreSpeed) * o;
  // Inside the near distance the extra centre speed is dropped, but the inward part still holds
  // the radial speed.
  if (d < m_NearDistance) centre = 0.0f;
  // Unit vector from the hole to the brick. At the very centre there is no direction to take, so
  // it is zero and so is the pull.
  const wz::misc::Vector<float> u = d > 0.01f ? wz::misc::Vector<float>(offset.X / d, offset.Y / d)
                                              : wz::misc::Vector<float>();
  const float a = m_CounterClockwise ? 1.57f : -1.57f;
  const float c = std::cos(a);
  const float s = std::sin(a);
  // The unit vector turned by about a quarter turn, one way or the other depending on the sign of
  // a; this is the sideways direction of the whirl.
  const wz::misc::Vector<float> b(c * u.X + s * u.Y, c * u.Y - s * u.X);
  return wz::misc::Vector<float>(power * (radial * b.X - (radial + centre) * u.X),
                                 power * (radial * b.Y - (radial + centre) * u.Y));
}

void CBlackHole::PullBricks(float dt) {
  const CLevel* level = GetLevel();
  if (!level) return;
  const wz::misc::Vector<float> p = GetPos();
  const float spin = m_Power * m_BrickRotationSpeed;
  for (const CBrickPtrT& brick : level->GetBricks()) {
    const wz::misc::Vector<float> q = brick->GetPos();
    const wz::misc::Vector<float> offset(q.X - p.X, q.Y - p.Y);
    if (!(std::sqrt(offset.X * offset.X + offset.Y * offset.Y) < m_FarDistance)) continue;
    const wz::misc::Vector<float> f = PullAt(offset, m_Power);
    CPhysicsBody& body = brick->GetBody();
    // PullAt answers per second and dt is in milliseconds, hence the division: -197 over a 20 ms
    // frame gives -3.94. Applied at the brick's own position.
    body.AddImpulseAtPos(wz::misc::Vector<float>(f.X * dt / 1000.0f, f.Y * dt / 1000.0f), q);
    // The spin turns bricks the same way whatever the hole's direction; per update, not per time.
    body.AddImpulseAtPos(wz::misc::Vector<float>(spin, 0.0f), wz::misc::Vector<float>(q.X, q.Y - 1.0f));
    // Opposite to the impulse above and on the other side of the brick's position, so the pair
    // cancels as a push and leaves only the turning.
    body.AddImpulseAtPos(wz::misc::Vector<float>(-spin, 0.0f), wz::misc::Vector<float>(q.X, q.Y + 1.0f));
  }
}

void CBlackHole::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const wz::misc::Vector<float> p = GetBody().GetPosition();
  const float s = m_Size;
  if (m_ImageSize.X > 0.0f) {
    const float w = m_ImageSize.X;
    const float h = m_ImageSize.Y;
    // One factor scales both axes, so the picture keeps its proportions while its width becomes
    // the current size.
    const float k = s / w;
    // Counter-clockwise, the picture is mirrored about its vertical axis.
    const wz::misc::Vector<float> origin(m_CounterClockwise ? p.X + s / 2.0f : p.X - s / 2.0f, p.Y - h * k / 2.0f);
    renderer->PushState();
    // Moves the hole's position to the origin, rotates and moves back, so the picture turns about
    // the hole and not about the corner of the view.
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(-p.X, -p.Y) * wz::misc::MatrixRotation(m_PictureAngle) *
                          wz::misc::MatrixTranslation(p.X, p.Y));
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(origin.X, origin.Y));
    // With a negative X scale the picture extends leftwards from its origin, which is why that
    // origin was put on the right edge.
    renderer->ApplyMatrix(wz::misc::MatrixScale(m_CounterClockwise ? -k : k, k));
    m_Image.Draw(renderer);
    // Moves to the picture's middle in source pixels, which is the hole's position. The effect
    // therefore shares the picture's scale, rotation and mirroring.
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(w / 2.0f, h / 2.0f));
    m_ParticleSystem->Render(renderer);
    renderer->PopState();
  } else {
    // Without a picture size there is nothing to scale by, so the effect is drawn unscaled and
    // unrotated at the hole.
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(p.X, p.Y));
    m_ParticleSystem->Render(renderer);
    renderer->PopState();
  }
  renderer->SetColor(wz::graphics::Color(255, 255, 255, 100));
  if (wz::core::IsDebugRender()) {
    const wz::graphics::Color white(255, 255, 255, 255);
    const wz::graphics::Color blue(170, 170, 255, 255);
    const wz::misc::Vector<float> a(15.0f, 15.0f);
    const wz::misc::Vector<float> b(15.0f, -15.0f);
    renderer->RenderLine(p + a, p - a, white);
    renderer->RenderLine(p + b, p - b, white);
    wz::graphics::RenderCircle(renderer, p.X, p.Y, s / 2.0f, 20, blue);
    wz::graphics::RenderCircle(renderer, p.X, p.Y, m_FarDistance, 20, blue);
    wz::graphics::RenderCircle(renderer, p.X, p.Y, m_NearDistance, 20, blue);
  }
}

}  // namespace q5
