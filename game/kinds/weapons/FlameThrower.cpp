/*
 * Runs a flame weapon on the board: a particle jet whose launch speed climbs with shots and falls
 * in frames without one, and whose live particles burn the bricks around them. Load comes before
 * OnAttach, because attaching takes its starting speed from the loaded keys and sets up the jet
 * that loading built. From then on Update drives the rest: it places and steps the particles, runs
 * the burn cycle, then ends, fires or cools down. The flame timer does two jobs, giving the frame
 * time for the speed ramp and the elapsed time for the burn cycle.
 */
#include "game/kinds/weapons/FlameThrower.h"

#include <cmath>

#include "framework/base/Color.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Board.h"
#include "game/objects/Brick.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

// Constructing this static object ties the kind name in the settings to the class; no other code
// here refers to it.
const CEffectKindRegistrar<CFlameThrowerEffect> g_FlameThrowerEffectRegistrar(L"flame_thrower_effect");

// A speed read from the element; one that is not a finite number keeps the default.
void ReadFinite(const wz::core::CSettingsGroup& group, const wchar_t* key, float& out) {
  float value = out;
  // Reads into a copy because a NaN speed would slip through the clamps in Fire and Update, where
  // comparisons with it are false, and would then stay in the running speed.
  ReadFloatAttribute(group, key, value);
  if (std::isfinite(value)) out = value;
}

// Looks in the shared effects settings, not in the weapon's own element, which holds just the ids
// of the jet and nozzle effects.
const wz::core::CSettingsGroup& EffectElement(const std::wstring& id) {
  return wz::core::GetEffectsSettings().GetChildByAttribute(L"effect", L"id", id);
}

}  // namespace

// The flame timer starts paused, so no burn time builds up between construction and OnAttach.
CFlameThrowerEffect::CFlameThrowerEffect(const std::wstring& name)
    : CWeaponEffect(name), m_FlameTimer(NewPausedBonusChild()) {}

CFlameThrowerEffect::~CFlameThrowerEffect() = default;

bool CFlameThrowerEffect::Load(const wz::core::CSettingsGroup& group) {
  if (group.IsValue(L"effect_image_flame_thrower")) m_Image.SetTexture(group.GetValue(L"effect_image_flame_thrower"), true);
  m_ImageWidth = m_Image.GetRect().Width;
  ReadVector(group, L"effect_image_flame_thrower_offset", m_ImageOffset);
  ReadVector(group, L"flame_system_offset", m_FlameOffset);
  if (group.IsValue(L"fire_sound")) m_FireSound = group.GetValue(L"fire_sound");
  if (group.IsValue(L"flame_effect")) m_FlameEffectId = group.GetValue(L"flame_effect");
  if (group.IsValue(L"pre_gun_particle_system")) m_PreGunId = group.GetValue(L"pre_gun_particle_system");
  if (group.IsValue(L"damage_particle_id")) m_DamageParticleId = group.GetValue(L"damage_particle_id");
  ReadFinite(group, L"min_start_speed", m_MinStartSpeed);
  ReadFinite(group, L"start_speed_incres_per_second", m_SpeedIncrease);
  ReadFinite(group, L"max_start_speed", m_MaxStartSpeed);
  float cost = 0.03f;
  ReadFloatAttribute(group, L"use_charge_by_one_shoot_value", cost);
  // A cost of 0.03 lets one unit of ammo last about 33 shots.
  SetShotCost(cost);
  m_Jet.Load(m_FlameEffectId.empty() ? wz::core::CSettingsGroup::GetEmptyGroup() : EffectElement(m_FlameEffectId));
  // Cleared before the search so that a second Load cannot keep an index that belonged to the
  // previous jet. With no match it stays -1, and the jet is drawn but burns nothing.
  m_DamageIndex = -1;
  if (!m_DamageParticleId.empty()) {
    for (int i = 0; i < m_Jet.GetSystemCount(); ++i) {
      if (m_Jet.GetSystem(i).GetId() == m_DamageParticleId) {
        m_DamageIndex = i;
        break;
      }
    }
  }
  if (!m_PreGunId.empty()) m_PreGun.Load(EffectElement(m_PreGunId));
  // The nozzle particles get their clock here, while the jet waits for OnAttach to get its own.
  m_PreGun.AttachTimers(BonusTimer());
  return CWeaponEffect::Load(group);
}

// The range is checked on each call, so callers must expect null and an index beyond the jet's
// systems never reaches GetSystem.
const wz::graphics::CParticleSystem* CFlameThrowerEffect::GetDamageSystem() const {
  return m_DamageIndex >= 0 && m_DamageIndex < m_Jet.GetSystemCount() ? &m_Jet.GetSystem(m_DamageIndex) : nullptr;
}

// Pushes the stored speed into the jet. Changing m_StartSpeed alone has no effect on the
// particles, so each change is followed by this call.
void CFlameThrowerEffect::ApplySpeed() { m_Jet.SetStartSpeed(m_StartSpeed); }

bool CFlameThrowerEffect::OnAttach() {
  if (!CWeaponEffect::OnAttach()) return false;
  if (wz::core::CTimer* timer = m_FlameTimer.Get()) timer->Pause(false);
  m_Jet.AttachTimers(BonusTimer());
  // Emission stays off until the first Fire; the jet is still updated and drawn meanwhile.
  m_Jet.PauseEmission(true);
  m_StartSpeed = m_MinStartSpeed;
  ApplySpeed();
  return true;
}

void CFlameThrowerEffect::OnLevelFinished() { CSoundChannel::Stop(m_FireChannel); }

void CFlameThrowerEffect::Fire() {
  const wz::core::CTimer* timer = m_FlameTimer.Get();
  const float dt = timer ? timer->GetFrameDelta() : 0.0f;
  m_Jet.PauseEmission(false);
  // The frame time is in milliseconds and the increase is per second: at 150, a 16 ms frame adds
  // 2.4. Going from 60 to 300 therefore takes 1.6 seconds of firing.
  m_StartSpeed += m_SpeedIncrease * dt / 1000.0f;
  if (m_StartSpeed > m_MaxStartSpeed) m_StartSpeed = m_MaxStartSpeed;
  ApplySpeed();
  // A held channel is left alone, so repeated shots continue one sound instead of starting it
  // again. It starts at the board, and Update later moves it to the middle of the flames.
  if (!m_FireChannel && !m_FireSound.empty()) {
    const CBoard* board = GetBoard();
    CPositionalSound::Instance().StartChannel(m_FireChannel, m_FireSound,
                                              board ? board->GetPos() : Vector<float>(0.0f, 0.0f));
  }
}

bool CFlameThrowerEffect::Burns(const Vector<float>& q) const {
  const wz::graphics::CParticleSystem* damage = GetDamageSystem();
  if (!damage) return false;
  const wz::misc::Rect<float>& r = damage->GetBoundingBox();
  // Written as a negated "inside" test so that a NaN coordinate counts as outside.
  if (!(q.X > r.X - kBurnRadius && q.X < r.X + r.Width + kBurnRadius && q.Y > r.Y - kBurnRadius &&
        q.Y < r.Y + r.Height + kBurnRadius))
    return false;
  const wz::graphics::Particle* particles = damage->GetParticles();
  // Despite its name, IsStopped is used as the number of live particles, which fill the front of
  // the array.
  const int live = damage->IsStopped();
  const float limit = kBurnRadius * kBurnRadius;
  for (int i = 0; i < live; ++i) {
    const float dx = particles[i].Position.X - q.X;
    const float dy = particles[i].Position.Y - q.Y;
    if (dx * dx + dy * dy < limit) return true;
  }
  return false;
}

void CFlameThrowerEffect::BurnBricks(CLevel& level) {
  const wz::graphics::CParticleSystem* damage = GetDamageSystem();
  const int live = damage ? damage->IsStopped() : 0;
  if (live <= 0) return;
  const wz::misc::Rect<float>& r = damage->GetBoundingBox();
  const float left = r.X - kBurnRadius;
  const float right = r.X + r.Width + kBurnRadius;
  const float top = r.Y - kBurnRadius;
  const float bottom = r.Y + r.Height + kBurnRadius;
  const float limit = kBurnRadius * kBurnRadius;
  // Empty rows mean "not filled yet" in the loop below. Since live is above zero here, the first
  // brick in the box fills them and later ones reuse them; clearing keeps the vectors' capacity
  // for the next burn.
  m_BurnX.clear();
  m_BurnY.clear();
  // The bricks' places as the level read them this frame (shared with the ball fields); a brick at
  // 0 hit points is only marked dead and the level sweeps it later, so the reading stays valid.
  for (const CLevel::BrickPosition& place : level.GetBrickPositions()) {
    CBrick* brick = place.brick;
    if (!brick || brick->HasFlag(CBrick::FlagIgnoreBalls | CBrick::FlagImmortal)) continue;
    const Vector<float>& q = place.position;
    if (!(q.X > left && q.X < right && q.Y > top && q.Y < bottom)) continue;
    // The particles are large records; their coordinates alone, in two packed rows, keep the
    // distance tests of every brick in the box within a few cache lines.
    if (m_BurnX.empty()) {
      const wz::graphics::Particle* particles = damage->GetParticles();
      m_BurnX.resize(static_cast<std::size_t>(live));
      m_BurnY.resize(static_cast<std::size_t>(live));
      for (int i = 0; i < live; ++i) {
        m_BurnX[static_cast<std::size_t>(i)] = particles[i].Position.X;
        m_BurnY[static_cast<std::size_t>(i)] = particles[i].Position.Y;
      }
    }
    const float* xs = m_BurnX.data();
    const float* ys = m_BurnY.data();
    for (int i = 0; i < live; ++i) {
      const float dx = xs[i] - q.X;
      const float dy = ys[i] - q.Y;
      // Squares are compared to avoid a root, and the limit itself is outside: offsets of 18 and
      // 24 give 900, which is not below 900, so that brick survives. One close particle is enough,
      // hence the break.
      if (dx * dx + dy * dy < limit) {
        brick->SetHp(0);
        break;
      }
    }
  }
}

void CFlameThrowerEffect::Update() {
  ShowIconOnce();
  const CBoard* board = GetBoard();
  if (board) {
    // Both systems are moved before they are updated, so this frame's step already works from the
    // board's current place.
    const Vector<float> at = board->GetPos() + m_FlameOffset;
    m_Jet.SetPosition(at);
    m_PreGun.SetPosition(at);
  }
  m_Jet.Update();
  m_PreGun.Update();
  wz::core::CTimer* timer = m_FlameTimer.Get();
  const wz::graphics::CParticleSystem* damage = GetDamageSystem();
  // With 16 ms frames the time reads 16, 32, 48, 64, so the burn comes on the fourth frame. The
  // reset to zero drops the 14 ms left over. This block stands before the ammo check so that
  // flames still in the air go on burning after the last shot.
  if (damage && timer && timer->GetTime() > m_DamageInterval) {
    const wz::misc::Rect<float> r = damage->GetBoundingBox();
    // A box without area gives the sound no flames to follow, so it stops.
    if (r.Width * r.Height == 0.0f)
      CSoundChannel::Stop(m_FireChannel);
    else
      CPositionalSound::Instance().MoveChannel(m_FireChannel, Vector<float>(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f));
    if (CLevel* level = GetBoardLevel()) BurnBricks(*level);
    timer->SetTime(0.0f);
  }
  if (GetAmmo() == 0) {
    // With no ammo the effect only stops emitting; it finishes once the jet's particle count
    // reaches zero, so the last flames are not cut off.
    m_Jet.PauseEmission(true);
    HideIcon();
    if (m_Jet.GetParticleCount() == 0) SetFinished(true);
    return;
  }
  SetIconValue(static_cast<float>(GetAmmo()));
  // A frame that fires must return here, or the cooling below would pause the emission and take
  // back the speed that Fire has just added.
  if (TryFire()) return;
  const float dt = timer ? timer->GetFrameDelta() : 0.0f;
  m_Jet.PauseEmission(true);
  // Cooling is twice as fast as heating: at 150, a 16 ms frame takes off 4.8, so 300 falls to 60
  // in 0.8 seconds.
  m_StartSpeed -= m_SpeedIncrease * dt * 2.0f / 1000.0f;
  if (m_StartSpeed < m_MinStartSpeed) m_StartSpeed = m_MinStartSpeed;
  ApplySpeed();
}

void CFlameThrowerEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  const CBoard* board = GetBoard();
  if (!renderer || !board) return;
  renderer->PushState();
  ApplyCreationFade(renderer);
  // The dip shifts the picture along with the board; the particles keep the positions Update gave
  // them.
  const Vector<float> b = board->GetPos() - Vector<float>(0.0f, board->GetDip());
  const Vector<float> s = board->GetSize();
  if (wz::core::IsDebugRender()) {
    const Vector<float> from = b + Vector<float>(-s.X / 2.0f, s.Y / 2.0f + 10.0f);
    // The debug bar is one unit long per unit of ammo, up to 200.
    const float bar = GetAmmo() < 200 ? static_cast<float>(GetAmmo()) : 200.0f;
    renderer->RenderLine(from, from + Vector<float>(bar, 0.0f), wz::graphics::Color(255, 0, 0, 255));
  }
  // Half the width is cut to a whole number, so a picture 45 wide is shifted by 22 and not by
  // 22.5.
  const float w = std::trunc(m_ImageWidth / 2.0f);
  renderer->PushState();
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(b.X - w + m_ImageOffset.X, b.Y - s.Y / 2.0f + m_ImageOffset.Y));
  m_Image.Draw(renderer);
  renderer->PopState();
  m_Jet.Render(renderer);
  m_PreGun.Render(renderer);
  renderer->PopState();
}

}  // namespace q5
