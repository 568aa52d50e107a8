/*
 * Delays an area blast on a level and shows its picture and sound at the start of the delay. Load
 * reads the settings. The centre and any layer override must be set before attaching, because
 * OnAttach copies them into the picture. Update runs the countdown and hands over to Blast, which
 * takes each brick's push from ImpulseAt. The two free functions at the top serve the effect
 * itself and are also declared for other code.
 */
#include "game/kinds/level/ExplosionEffect.h"

#include <cmath>

#include "framework/base/Color.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/level/PositionalSound.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

// Null without a time manager, so callers may pass the result on even when no application is
// running.
wz::core::CTimer* GroupTimer(const wchar_t* name) {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(name) : nullptr;
}

// The corners lie on the circle, so the sides cut inside it by up to about 8% of the radius; a
// point just outside a side can still be in range.
void DrawOctagon(wz::graphics::CRenderer* renderer, const wz::misc::Vector<float>& centre, float radius,
                 std::uint32_t argb) {
  const wz::graphics::Color colour = wz::graphics::Color::FromPacked(argb);
  const float step = 3.1415926f / 4.0f;
  for (int i = 0; i < 8; ++i) {
    const float a0 = step * static_cast<float>(i);
    const float a1 = step * static_cast<float>(i + 1);
    renderer->RenderLine(centre + wz::misc::Vector<float>(radius * std::cos(a0), radius * std::sin(a0)),
                         centre + wz::misc::Vector<float>(radius * std::cos(a1), radius * std::sin(a1)), colour);
  }
}

}  // namespace

wz::core::SettingsGroupPtrT FindSharedEffectDefinition(const std::wstring& id) {
  if (id.empty()) return nullptr;
  const wz::core::CSettingsGroup* found = FindEffectDefinition(id);
  return found ? found->GetSharedFromParent() : nullptr;
}

bool IsDebugRenderOn() {
  if (!wz::core::GetApplicationServices()) return false;
  return wz::core::GetAppSettings().GetChild(L"settings").GetBoolValue(L"debug_render");
}

CExplosionEffect::CExplosionEffect(const std::wstring& name) : CTimerEffect(name, GroupTimer(L"bonus_main_timer")) {}

// The timed part loads first, so its failure leaves the radii, impulses, picture and sound as they
// were.
bool CExplosionEffect::Load(const wz::core::CSettingsGroup& group) {
  if (!CTimerEffect::Load(group)) return false;
  ReadFloatAttribute(group, L"explosion_radius", m_ExplosionRadius);
  ReadFloatAttribute(group, L"affect_radius", m_AffectRadius);
  ReadFloatAttribute(group, L"min_affect_impulse", m_MinImpulse);
  ReadFloatAttribute(group, L"max_affect_impulse", m_MaxImpulse);
  // Unlike the numbers, this is replaced on every load, and becomes null when no definition is
  // found.
  m_ParticleDescription = FindSharedEffectDefinition(group.GetValue(L"particle_effect"));
  if (group.IsValue(L"sound")) m_Sound = group.GetValue(L"sound");
  return true;
}

int CExplosionEffect::GetPictureLayer() const {
  // Any value above -1 counts as set and is truncated: 12.9 gives layer 12, -0.5 gives layer 0.
  if (m_ParticleLayer > -1.0f) return static_cast<int>(m_ParticleLayer);
  return m_ExplosionRadius > 0.0f || m_AffectRadius > 0.0f ? 170 : 160;
}

bool CExplosionEffect::OnAttach() {
  // The picture goes to the level's free particle systems; another owner has none.
  if (auto* level = dynamic_cast<CLevel*>(GetOwner()); level && m_ParticleDescription) {
    CCompositeParticleSystemPtrT picture(new CCompositeParticleSystem);
    picture->Load(*m_ParticleDescription);
    picture->AttachTimers(GroupTimer(L"visual_effects_timer"));
    picture->SetPosition(m_Centre);
    picture->SetLayer(GetPictureLayer());
    // The level takes the picture and the effect keeps no reference, so the picture runs on under
    // its own timer, apart from the countdown.
    level->AddParticleSystem(picture);
  }
  CPositionalSound::Instance().PlayAt(m_Sound, m_Centre);
  return CTimerEffect::OnAttach();
}

void CExplosionEffect::Update() {
  CTimerEffect::Update();
  // The flag keeps a further update of the finished effect from blasting a second time.
  if (!IsFinished() || m_Blasted) return;
  m_Blasted = true;
  if (auto* level = dynamic_cast<CLevel*>(GetOwner())) Blast(*level);
}

// With radii 50 and 150 and impulses from 10 down to 2, offset (60, 80) has length 100, so t is
// 0.5, the impulse 6 and the result (3.6, 4.8).
wz::misc::Vector<float> CExplosionEffect::ImpulseAt(const wz::misc::Vector<float>& offset) const {
  const double x = offset.X;
  const double y = offset.Y;
  const double d = std::sqrt(x * x + y * y);
  if (!(d > 0.0) || !std::isfinite(d)) return wz::misc::Vector<float>();
  const double span = static_cast<double>(m_AffectRadius) - m_ExplosionRadius;
  double t = span != 0.0 ? (d - m_ExplosionRadius) / span : 0.0;
  // Offsets inside the explosion radius give a negative t and are raised to 0, the full impulse;
  // the negated test catches NaN as well.
  if (!(t > 0.0)) t = 0.0;
  if (t > 1.0) t = 1.0;
  const double impulse = m_MaxImpulse + (static_cast<double>(m_MinImpulse) - m_MaxImpulse) * t;
  const float ix = static_cast<float>(x / d * impulse);
  const float iy = static_cast<float>(y / d * impulse);
  if (!std::isfinite(ix) || !std::isfinite(iy)) return wz::misc::Vector<float>();
  return wz::misc::Vector<float>(ix, iy);
}

void CExplosionEffect::Blast(CLevel& level) {
  // Killing only marks a brick dead: the list stays as it is until the level sweeps it.
  // A brick must lie within the affect radius and its outline meet the circle; the distance,
  // the cheaper test, goes first.
  for (const CBrickPtrT& brick : level.GetBricks()) {
    const wz::misc::Vector<float> offset = brick->GetPos() - m_Centre;
    const float d = std::sqrt(offset.ModSqr());
    // Written as a negation so that a NaN distance is skipped too.
    if (!(d <= m_AffectRadius) || !brick->ContainsPoint(m_Centre, m_AffectRadius)) continue;
    // The comparison is strict: a brick exactly at the explosion radius is pushed but not killed.
    // Immortal bricks keep their hit points yet still get the push below.
    if (d < m_ExplosionRadius && !brick->HasFlag(CBrick::FlagImmortal)) brick->SetHp(0);
    const wz::misc::Vector<float> impulse = ImpulseAt(offset);
    if (impulse.X != 0.0f || impulse.Y != 0.0f) brick->AddImpulse(impulse);
  }
}

void CExplosionEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || !IsDebugRenderOn()) return;
  DrawOctagon(renderer, m_Centre, m_AffectRadius, 0xFFFFFFFFu);
  DrawOctagon(renderer, m_Centre, m_ExplosionRadius, 0xFFFF0000u);
}

}  // namespace q5
