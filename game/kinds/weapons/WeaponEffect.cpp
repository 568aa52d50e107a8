/*
 * Update drives a mounted weapon: it refreshes the icon, waits out the creation time once,
 * finishes the weapon when ammo is gone and otherwise tries to fire. The mouse hooks only record
 * whether the trigger is held, so a held button repeats shots as each reload completes. Load must
 * run before OnAttach, because it sets up the ammo, the delays and any missing key that OnAttach
 * acts on. OnAttach also settles which weapon stays on the board and starts the two clocks.
 */
#include "game/kinds/weapons/WeaponEffect.h"

#include <cmath>
#include <cstdio>

#include "framework/base/Color.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectReaders.h"
#include "game/kinds/BonusClock.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Board.h"

namespace q5 {

const wchar_t* const CWeaponEffect::kWeaponNames[5] = {L"cannon_effect", L"rockets_effect", L"laser_gun_effect",
                                                        L"chain_lighting_gun_effect", L"flame_thrower_effect"};

// Both clocks are created paused, so neither creation nor reload advances before OnAttach releases
// them.
CWeaponEffect::CWeaponEffect(const std::wstring& name)
    : CBoardEffect(name), m_Reload(NewPausedBonusChild()), m_Creation(NewPausedBonusChild()) {
  SetOrder(300);
}

CWeaponEffect::~CWeaponEffect() = default;

bool CWeaponEffect::Load(const wz::core::CSettingsGroup& group) {
  ReadIntAttribute(group, L"ammo", m_Ammo);
  ReadFloatAttribute(group, L"reload_delay", m_ReloadDelay);
  ReadFloatAttribute(group, L"creation_time", m_CreationTime);
  if (group.IsValue(L"sound")) m_Sound = group.GetValue(L"sound");
  // Needs the delay read above. Starting at the full delay spares the first shot a whole reload.
  if (wz::core::CTimer* reload = m_Reload.Get()) reload->SetTime(m_ReloadDelay);
  return CBoardEffect::Load(group);
}

// `out` keeps its value on failure. Only the last failing key is remembered, which is enough to
// block mounting and to name one in the log.
void CWeaponEffect::RequireKey(const wz::core::CSettingsGroup& group, const wchar_t* key, float& out) {
  float value = 0.0f;
  if (group.IsValue(key) && wz::core::TryReadFiniteFloat(group, key, value)) {
    out = value;
    return;
  }
  m_MissingKey = key;
}

// Both numbers or nothing: "12 abc" leaves `out` as it was.
void CWeaponEffect::ReadVector(const wz::core::CSettingsGroup& group, const wchar_t* key,
                               wz::misc::Vector<float>& out) {
  if (!group.IsValue(key)) return;
  float x = 0.0f, y = 0.0f;
  const std::wstring& text = group.GetValue(key);
  if (std::swscanf(text.c_str(), L"%f %f", &x, &y) == 2 && std::isfinite(x) && std::isfinite(y))
    out = wz::misc::Vector<float>(x, y);
}

CBoard* CWeaponEffect::GetBoard() const { return dynamic_cast<CBoard*>(GetOwner()); }

CLevel* CWeaponEffect::GetBoardLevel() const {
  const CBoard* board = GetBoard();
  return board ? board->GetLevel() : nullptr;
}

float CWeaponEffect::GetReloadTime() const {
  const wz::core::CTimer* reload = m_Reload.Get();
  return reload ? reload->GetTime() : 0.0f;
}

float CWeaponEffect::GetCreationTimerTime() const {
  const wz::core::CTimer* creation = m_Creation.Get();
  return creation ? creation->GetTime() : 0.0f;
}

// A cost of NaN would make the ammo fraction NaN, its comparison in TryFire would fail each time,
// and ammo would never run down.
void CWeaponEffect::SetShotCost(float cost) {
  if (std::isfinite(cost)) m_ShotCost = cost;
}

void CWeaponEffect::ShowIconOnce() {
  if (m_IconShown) return;
  m_IconShown = true;
  ShowIcon();
}

// The lower limit on the delay also keeps the division away from zero. A reload time of 250 with a
// delay of 1000 gives 0.25.
float CWeaponEffect::GetReloadProgress() const {
  if (m_ReloadDelay < 0.1f) return 1.0f;
  const float progress = GetReloadTime() / m_ReloadDelay;
  return progress < 1.0f ? progress : 1.0f;
}

// Strict, as in TryFire: at exactly the delay the progress is already 1 but the weapon is not yet
// reloaded.
bool CWeaponEffect::IsReloaded() const { return GetReloadTime() > m_ReloadDelay; }

void CWeaponEffect::ApplyCreationFade(wz::graphics::CRenderer* renderer) const {
  if (!renderer || m_Created) return;
  // A creation time of 0 (or less) has nothing to fade through.
  float alpha = m_CreationTime > 0.0f ? GetCreationTimerTime() / m_CreationTime * 255.0f : 255.0f;
  // Written as a negation so that NaN also becomes 0 before the cast to int. At 100 ms of a 400 ms
  // creation, 63.75 is cut to 63.
  if (!(alpha > 0.0f)) alpha = 0.0f;
  if (alpha > 255.0f) alpha = 255.0f;
  renderer->SetColor(wz::graphics::Color(255, 255, 255, static_cast<int>(alpha)));
}

void CWeaponEffect::Update() {
  ShowIconOnce();
  SetIconValue(static_cast<float>(m_Ammo));
  if (!m_Created) {
    // Nothing below runs during the wait, so even a weapon without ammo stays unfinished until it
    // ends. The flag then latches, and the wait is not repeated.
    if (!(GetCreationTimerTime() > m_CreationTime)) return;
    m_Created = true;
  }
  // A negative count (from a damaged definition) is as empty as 0.
  if (m_Ammo <= 0) {
    SetFinished(true);
    return;
  }
  if (!IsFinished()) TryFire();
}

bool CWeaponEffect::TryFire() {
  const float t = GetReloadTime();
  if (!m_TriggerHeld || !(t > m_ReloadDelay) || m_Ammo <= 0 || m_Blocked) return false;
  const CBoard* board = GetBoard();
  const wz::misc::Vector<float> at = board ? board->GetPos() : wz::misc::Vector<float>();
  // The sound starts first, so the shot can carry its channel.
  m_ShotSoundChannel = static_cast<int>(CPositionalSound::Instance().StartAt(m_Sound, at));
  Fire();
  // With the default cost of 1.1 each shot takes a whole unit. With 0.55 the fraction goes 1.0,
  // 0.45, -0.1, so the second shot takes the unit; from the refill of 1.1 it again takes two. The
  // small threshold absorbs rounding in the subtraction.
  m_AmmoFraction -= m_ShotCost;
  if (m_AmmoFraction < 0.001f) {
    --m_Ammo;
    m_AmmoFraction = 1.1f;
  }
  // Time past the delay is dropped, not credited to the next shot. With a delay of 100 and 16 ms
  // frames, shots come 112 ms apart.
  if (wz::core::CTimer* reload = m_Reload.Get()) reload->SetTime(0.0f);
  return true;
}

bool CWeaponEffect::OnAttach() {
  // Checked before anything on the board is touched, so a refused weapon does not end the one in
  // use.
  if (!m_MissingKey.empty()) {
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning,
                        L"Weapon \"%s\": no usable \"%s\", not mounted", GetName().c_str(), m_MissingKey.c_str());
    return false;
  }
  if (!CBoardEffect::OnAttach()) return false;
  CEffectOwner* owner = GetOwner();
  if (!owner) return false;
  for (const wchar_t* name : kWeaponNames) {
    if (GetName() == name) continue;
    if (CEffect* other = owner->FindEffect(name)) other->SetFinished(true);
  }
  // A running weapon with 5 units that meets a new one with 10 ends at 15, and the sum saturates
  // instead of overflowing. A finished one takes the new count in place of its own. The survivor
  // keeps its clocks, while this weapon's stay paused. The test against `this` matters because the
  // owner's lookup may return this very effect.
  if (auto* running = dynamic_cast<CWeaponEffect*>(owner->FindEffect(GetName())); running && running != this) {
    if (running->IsFinished()) {
      running->SetFinished(false);
      running->m_Ammo = m_Ammo;
    } else {
      running->m_Ammo = SaturatingAdd(running->m_Ammo, m_Ammo);
    }
    running->m_Blocked = false;
    SetFinished(true);
    return false;
  }
  if (wz::core::CTimer* reload = m_Reload.Get()) reload->Pause(false);
  if (wz::core::CTimer* creation = m_Creation.Get()) creation->Pause(false);
  return true;
}

void CWeaponEffect::OnMouseDown(const wz::misc::Vector<int>& /*position*/) { m_TriggerHeld = true; }

void CWeaponEffect::OnMouseUp(const wz::misc::Vector<int>& /*position*/) { m_TriggerHeld = false; }

}  // namespace q5
