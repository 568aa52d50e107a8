/*
 * Each rocket flies on a clock of its own under the shared bullet timer, while the picture and
 * flame offset are function-local statics that the rockets share and the constructor fills on
 * demand. Update changes the velocity, runs the base bullet step and then moves the flame to the
 * resulting position. A brick hit ends in SetDead, and OnRemove hands the flame's particles on
 * instead of dropping them with the rocket.
 */
#include "game/kinds/weapons/Rocket.h"

#include <cmath>
#include <cstdio>

#include "framework/core/Timer.h"
#include "framework/sound/AudioManager.h"
#include "game/kinds/weapons/BulletParts.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Brick.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

// Below this speed a rocket has no direction to speed up along.
constexpr float kRestSpeed = 0.001f;

BulletPicture& Picture() {
  static BulletPicture picture;
  return picture;
}

Vector<float>& FlameOffset() {
  static Vector<float> offset;
  return offset;
}

// Null when there is no bullet timer to attach to. Update then takes a frame delta of 0, so such a
// rocket keeps its speed.
wz::core::CTimer* NewRocketTimer() {
  wz::core::CTimer* parent = BulletTimer();
  wz::core::CTimer* timer = parent ? parent->AttachTimer(std::wstring()) : nullptr;
  if (timer) {
    timer->SetTime(0.0f);
    timer->SetK(1.0f);
  }
  return timer;
}

}  // namespace

CRocket::CRocket(const Vector<float>& size, const wz::core::SettingsGroupPtrT& explosion, int soundHandle)
    : m_Timer(NewRocketTimer()), m_SoundHandle(soundHandle), m_Explosion(explosion) {
  GetBody().SetShape(1, size);
  const wz::core::CSettingsGroup& settings = BulletSettings(L"rocket_bullet");
  BulletPicture& picture = Picture();
  // The settings are parsed only while the shared picture needs loading, so later rockets reuse
  // both picture and offset. Unless both numbers are present and finite, the offset becomes zero.
  if (picture.NeedsLoad()) {
    Vector<float> offset;
    const std::wstring text = settings.GetValue(L"flame_offset");
    if (std::swscanf(text.c_str(), L"%f %f", &offset.X, &offset.Y) != 2 || !std::isfinite(offset.X) ||
        !std::isfinite(offset.Y))
      offset = Vector<float>();
    FlameOffset() = offset;
    picture.LoadOnce(settings);
    picture.image.ReparentTimer(BulletTimer());
  }
  LoadBulletParticles(m_Flame, settings.GetValue(L"dinamic_particle_system"));
}

CRocket::~CRocket() { RemoveAllEffects(); }

void CRocket::Draw(wz::graphics::CRenderer* renderer) {
  m_Flame.Render(renderer);
  Picture().DrawCentred(renderer, GetPos());
}

void CRocket::Update() {
  const wz::core::CTimer* timer = m_Timer.Get();
  const float dt = timer ? timer->GetFrameDelta() : 0.0f;
  const Vector<float> v = GetVelocity();
  const float speed = std::sqrt(v.X * v.X + v.Y * v.Y);
  // The frame delta is in milliseconds, hence the division. With acceleration 500, a 20 ms frame
  // and speed 300, the new speed is 310, and (0, -300) scales to (0, -310) with its direction
  // kept.
  const float gained = m_Acceleration * dt / 1000.0f + speed;
  // A rocket at rest has no direction: it speeds up straight up the screen.
  if (speed < kRestSpeed)
    SetVelocity(0.0f, -gained);
  else
    SetVelocity(v.X * gained / speed, v.Y * gained / speed);
  // Has to follow the velocity change and precede the flame, which takes its position from GetPos.
  CBullet::Update();
  m_Flame.SetPosition(GetPos() + FlameOffset());
  m_Flame.Update();
}

void CRocket::OnRemove() { HandOffParticles(*this, m_Flame); }

// The cast is unchecked, so callers must pass only bricks here.
void CRocket::OnBrickEnter(CLevelObject* object) {
  if (!object || object->IsDead()) return;
  auto* brick = static_cast<CBrick*>(object);
  if (brick->HasFlag(CBrick::FlagIgnoreBalls)) return;
  if (m_Explosion) {
    // An immortal brick keeps its hit points, yet the explosion still goes off. Without an
    // explosion description no brick is changed, and the rocket just vanishes.
    if (!brick->HasFlag(CBrick::FlagImmortal)) brick->SetHp(0);
    CExplosionEffectPtrT explosion(new CExplosionEffect(L""));
    explosion->Load(*m_Explosion);
    explosion->SetPos(GetPos());
    if (CLevel* level = GetLevel()) level->AddEffect(explosion);
  }
  if (wz::sound::CAudioManager* audio = CPositionalSound::GetAudioManager())
    audio->Stop(static_cast<unsigned>(m_SoundHandle), 0.0f);
  SetDead(true);
}

}  // namespace q5
