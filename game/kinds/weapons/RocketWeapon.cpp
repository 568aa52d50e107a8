/*
 * Load fills the images, offsets and flight values, and the base class decides when to shoot and
 * calls Fire. The two corner methods recompute their places from the board at each draw, so
 * launcher and waiting rocket follow it without stored positions. The reload clock of the base
 * drives the waiting rocket's alpha, and the explosion found at load is passed to every rocket
 * fired.
 */
#include "game/kinds/weapons/RocketWeapon.h"

#include <cmath>

#include "framework/base/Color.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/weapons/Rocket.h"
#include "game/objects/Board.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

// Radians, just short of a right angle. The cosine is about 0.00005, so a start speed of 1000
// gives a sideways part of only about 0.05.
constexpr float kShotAngle = 1.57075f;

// Half a width, cut toward zero to a whole number.
float HalfWhole(float width) { return std::trunc(width / 2.0f); }

const CEffectKindRegistrar<CRocketsEffect> g_RocketsEffectRegistrar(L"rockets_effect");

}  // namespace

CRocketsEffect::CRocketsEffect(const std::wstring& name) : CWeaponEffect(name) {}

CRocketsEffect::~CRocketsEffect() = default;

bool CRocketsEffect::Load(const wz::core::CSettingsGroup& group) {
  m_LauncherImage.SetTexture(group.GetValue(L"effect_gun_image"), true);
  m_LauncherImage.ReparentTimer(BonusTimer());
  ReadVector(group, L"effect_gun_image_offset", m_LauncherOffset);
  m_LauncherWidth = m_LauncherImage.GetRect().Width;
  // A missing start speed does not fail Load. It is noted here and makes OnAttach refuse later.
  RequireKey(group, L"rocket_start_speed", m_StartSpeed);
  ReadVector(group, L"rocket_size", m_RocketSize);
  ReadFloatAttribute(group, L"acceleration", m_Acceleration);
  if (group.IsValue(L"explosion_effect")) m_ExplosionId = group.GetValue(L"explosion_effect");
  m_RocketImage.SetTexture(group.GetValue(L"effect_bullet_image"), true);
  ReadVector(group, L"effect_bullet_image_offset", m_RocketOffset);
  m_RocketWidth = m_RocketImage.GetRect().Width;
  m_RocketImage.SetAnimationK(0.0f);
  // Must come after the id is read. The definition is looked up once, not per shot, and a null
  // result gives rockets without an explosion.
  m_Explosion = FindSharedEffectDefinition(m_ExplosionId);
  return CWeaponEffect::Load(group);
}

// The board's position is treated as its centre. With x 400, a launcher 65 wide and no offset,
// half the width is cut to 32 and the corner lands at 368. With y 560, dip 4 and height 20, it
// lands at 546.
Vector<float> CRocketsEffect::LauncherCorner() const {
  const CBoard* board = GetBoard();
  if (!board) return Vector<float>();
  // The launcher stays at the rest height while the board dips.
  const Vector<float> b = board->GetPos() - Vector<float>(0.0f, board->GetDip());
  const Vector<float> s = board->GetSize();
  return Vector<float>(b.X - HalfWhole(m_LauncherWidth) + m_LauncherOffset.X, b.Y - s.Y / 2.0f + m_LauncherOffset.Y);
}

Vector<float> CRocketsEffect::RocketCorner() const {
  const CBoard* board = GetBoard();
  if (!board) return Vector<float>();
  const Vector<float> b = board->GetPos() - Vector<float>(0.0f, board->GetDip());
  const Vector<float> s = board->GetSize();
  return Vector<float>(b.X - HalfWhole(m_RocketWidth) + m_RocketOffset.X, b.Y - s.Y / 2.0f + m_RocketOffset.Y);
}

// Halfway through a reload, 127.5 is cut to 127. A progress at or below zero gives 0, so the alpha
// stays within 0 to 255.
int CRocketsEffect::WaitingRocketAlpha() const {
  if (IsReloaded()) return 255;
  const float alpha = GetReloadProgress() * 255.0f;
  return alpha > 0.0f ? static_cast<int>(alpha) : 0;
}

void CRocketsEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || !GetBoard()) return;
  // The outer state carries the creation fade for both pictures. Each picture has an inner one, so
  // the launcher's translation does not shift the rocket.
  renderer->PushState();
  ApplyCreationFade(renderer);
  const Vector<float> launcher = LauncherCorner();
  renderer->PushState();
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(launcher.X, launcher.Y));
  m_LauncherImage.Draw(renderer);
  renderer->PopState();
  renderer->PushState();
  if (!IsReloaded()) renderer->SetColor(wz::graphics::Color(255, 255, 255, WaitingRocketAlpha()));
  const Vector<float> rocket = RocketCorner();
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(rocket.X, rocket.Y));
  m_RocketImage.Draw(renderer);
  renderer->PopState();
  renderer->PopState();
}

void CRocketsEffect::Fire() {
  const CBoard* board = GetBoard();
  CLevel* level = GetBoardLevel();
  if (!board || !level) return;
  const Vector<float> p = board->GetPos();
  // The channel belongs to this shot because TryFire starts the sound before it calls Fire.
  boost::intrusive_ptr<CRocket> rocket(new CRocket(m_RocketSize, m_Explosion, GetShotSoundChannel()));
  rocket->SetPos(p.X, p.Y);
  // Screen y grows downward, so the negated sine sends the rocket up.
  rocket->SetVelocity(std::cos(kShotAngle) * m_StartSpeed, -std::sin(kShotAngle) * m_StartSpeed);
  rocket->SetAcceleration(m_Acceleration);
  level->AddTriggerObject(rocket);
}

}  // namespace q5
