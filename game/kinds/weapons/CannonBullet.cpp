/*
 * Flies until it touches a brick, then applies the hit in its next Update and dies. OnBrickEnter
 * only records the brick and the place; Update does the impulse, the sound, the damage and the hit
 * particles. The picture, the impulse and the hit particle description are shared by all cannon
 * bullets, while the flight particles belong to each bullet and pass to the level in OnRemove.
 */
#include "game/kinds/weapons/CannonBullet.h"

#include "framework/core/AppHelpers.h"
#include "game/effects/EffectDataXml.h"
#include "game/kinds/weapons/BulletParts.h"
#include "game/level/PositionalSound.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

BulletPicture& Picture() {
  static BulletPicture picture;
  return picture;
}

float& HitImpulse() {
  static float impulse = 0.0f;
  return impulse;
}

// The hit particle description, looked for by every constructor until found; kept as a copy, so
// a settings reload cannot leave it dangling.
wz::core::SettingsGroupPtrT& HitParticles() {
  static wz::core::SettingsGroupPtrT element;
  return element;
}

}  // namespace

CCannonBullet::CCannonBullet(const Vector<float>& size) {
  GetBody().SetShape(1, size);
  const wz::core::CSettingsGroup& settings = BulletSettings(L"cannon_bullet");
  // The impulse is read only when the picture is loaded, so a changed "hit_impulse" has no effect
  // until then. A missing key gives 0.
  if (Picture().LoadOnce(settings)) {
    float impulse = 0.0f;
    ReadFloatAttribute(settings, L"hit_impulse", impulse);
    HitImpulse() = impulse;
  }
  if (!HitParticles()) {
    const std::wstring id = settings.GetValue(L"hit_particle_system");
    const wz::core::CSettingsGroup* found = id.empty() ? nullptr : FindEffectDefinition(id);
    if (found) {
      HitParticles().reset(new wz::core::CSettingsGroup());
      found->CopyTo(*HitParticles());
    }
  }
  LoadBulletParticles(m_Particles, settings.GetValue(L"dinamic_particle_system"));
}

CCannonBullet::~CCannonBullet() { RemoveAllEffects(); }

float CCannonBullet::GetHitImpulse() { return HitImpulse(); }

void CCannonBullet::Draw(wz::graphics::CRenderer* renderer) {
  if (m_HitBrick) return;
  m_Particles.Render(renderer);
  Picture().DrawCentred(renderer, GetPos());
}

void CCannonBullet::Update() {
  // The brick stays held after the hit: the level sweeps this dead bullet out in the same update.
  if (m_HitBrick && !IsDead()) {
    CBrick& brick = *m_HitBrick;
    // Y grows downwards, so the negative impulse pushes the brick up.
    brick.GetBody().AddImpulseAtPos(Vector<float>(0.0f, -HitImpulse()), GetPos());
    CPositionalSound::Instance().Play(
        wz::core::GetConstants().GetChild(L"collisions").GetChild(L"sounds").GetValue(L"bullet_hit"));
    // An immortal brick still gets the push and the sound, but no damage.
    if (!brick.HasFlag(CBrick::FlagImmortal)) brick.Hit(m_HitPosition);
    SetDead(true);
    CLevel* level = GetLevel();
    if (level && HitParticles()) {
      CCompositeParticleSystemPtrT hit(new CCompositeParticleSystem());
      hit->Load(*HitParticles());
      hit->AttachTimers(BulletTimer());
      hit->PauseEmission(true);
      hit->SetPosition(m_HitPosition);
      hit->SetLayer(255);
      level->AddParticleSystem(hit);
    }
  }
  CBullet::Update();
  // Runs after the base step, so the particles follow the position the bullet has now.
  m_Particles.SetPosition(GetPos());
  m_Particles.Update();
}

void CCannonBullet::OnRemove() { HandOffParticles(*this, m_Particles); }

void CCannonBullet::OnBrickEnter(CLevelObject* object) {
  if (!object || object->IsDead()) return;
  auto* brick = static_cast<CBrick*>(object);
  // Bricks that ignore balls do not stop the bullet either.
  if (brick->HasFlag(CBrick::FlagIgnoreBalls)) return;
  // A later contact before the next Update replaces both brick and position, so one bullet damages
  // one brick at most.
  m_HitBrick = brick;
  m_HitPosition = GetPos();
}

}  // namespace q5
