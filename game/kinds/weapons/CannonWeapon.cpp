/*
 * Mounts two cannons on the board, fires a pair of bullets per shot and animates the recoil. Fire
 * launches the bullets, restarts both muzzle systems and sets the recoil going; Update then
 * advances the recoil by the frame time of its own child of the bonus timer, and PostDraw1 turns
 * the recoil value into an animation frame. Everything on the right side mirrors the left about
 * the board's centre. OnAttach and OnDetach widen and restore the board's side margin.
 */
#include "game/kinds/weapons/CannonWeapon.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/kinds/weapons/CannonBullet.h"
#include "game/objects/Board.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

// Straight up, as the weapons have always aimed.
constexpr float kShotAngle = 1.57075f;

// Null when there is no bonus timer; Update then steps the recoil by 0.
wz::core::CTimer* NewRunningBonusChild() {
  wz::core::CTimer* parent = BonusTimer();
  return parent ? parent->AttachTimer(std::wstring()) : nullptr;
}

const CEffectKindRegistrar<CCannonEffect> g_CannonEffectRegistrar(L"cannon_effect");

}  // namespace

CCannonEffect::CCannonEffect(const std::wstring& name) : CWeaponEffect(name), m_RecoilTimer(NewRunningBonusChild()) {}

CCannonEffect::~CCannonEffect() = default;

bool CCannonEffect::Load(const wz::core::CSettingsGroup& group) {
  m_Image.SetTexture(group.GetValue(L"effect_image_cannon"), true);
  const wz::graphics::CAnimatedTexture* texture = m_Image.GetTexture();
  m_AnimationLength = texture ? texture->GetAnimTime() : 0.0f;
  // PostDraw1 multiplies this length into the image time, so it has to be finite.
  if (!std::isfinite(m_AnimationLength)) m_AnimationLength = 0.0f;
  ReadVector(group, L"effect_image_cannon_offset", m_ImageOffset);
  ReadFloatAttribute(group, L"board_aditional_offset", m_WallMargin);
  RequireKey(group, L"bullets_speed", m_BulletSpeed);
  ReadVector(group, L"bullet_size", m_BulletSize);
  ReadIntAttribute(group, L"hit_damage", m_HitDamage);
  ReadFloatAttribute(group, L"go_down_time", m_GoDownTime);
  ReadFloatAttribute(group, L"go_up_time", m_GoUpTime);
  ReadVector(group, L"bullets_start_pos_offset", m_StartOffset);
  ReadVector(group, L"particle_offset", m_ParticleOffset);
  const std::wstring& systemId = group.GetValue(L"dinamic_particle_system");
  const wz::core::CSettingsGroup* found = systemId.empty() ? nullptr : FindEffectDefinition(systemId);
  const wz::core::CSettingsGroup& element = found ? *found : wz::core::CSettingsGroup::GetEmptyGroup();
  for (CCompositeParticleSystem* muzzle : {&m_LeftMuzzle, &m_RightMuzzle}) {
    muzzle->Load(element);
    muzzle->AttachTimers(BonusTimer());
    muzzle->Advance(2000.0f, 2000.0f);
  }
  return CWeaponEffect::Load(group);
}

bool CCannonEffect::OnAttach() {
  if (!CWeaponEffect::OnAttach()) return false;
  if (CBoard* board = GetBoard()) {
    // The margin has to be set before the move. The board is sent to its own position, rounded to
    // whole units, only so that the new margin is applied now and not at the next mouse move.
    board->SetSideMargin(m_WallMargin);
    const Vector<float> at = board->GetPos();
    board->MoveToMouse(Vector<int>(static_cast<int>(std::lround(at.X)), static_cast<int>(std::lround(at.Y))));
  }
  return true;
}

void CCannonEffect::OnDetach() {
  // Done before the base detaches, so it does not rely on GetBoard still giving the board
  // afterwards.
  if (CBoard* board = GetBoard()) board->SetSideMargin(0.0f);
  CWeaponEffect::OnDetach();
}

// State 0 is rest, 1 is going down, 2 is coming back, and m_Recoil runs from 0 to 1 and back. Time
// left over from the way down is spent on the way up in the same call. With 100 ms down, 200 ms
// up, m_Recoil 0.9 and 30 ms elapsed, r is 1.2, so 20 ms remain and the recoil ends at 1 - 20 /
// 200 = 0.9 in state 2.
void CCannonEffect::StepRecoil(float elapsed) {
  float remaining = elapsed;
  while (m_RecoilState != 0) {
    if (m_RecoilState == 1) {
      const float r = m_GoDownTime > 0.0f ? m_Recoil + remaining / m_GoDownTime : 1.0f;
      if (r >= 1.0f) {
        remaining = m_GoDownTime > 0.0f ? (r - 1.0f) * m_GoDownTime : remaining;
        m_Recoil = 1.0f;
        m_RecoilState = 2;
        continue;
      }
      m_Recoil = r;
      return;
    }
    // Going back; the value keeps its last step above 0 when the rest is reached.
    const float r = m_GoUpTime > 0.0f ? m_Recoil - remaining / m_GoUpTime : 0.0f;
    if (r <= 0.0f)
      m_RecoilState = 0;
    else
      m_Recoil = r;
    return;
  }
}

void CCannonEffect::Update() {
  const wz::core::CTimer* timer = m_RecoilTimer.Get();
  // Stepped before the base Update, which may call Fire, so a new shot's recoil starts moving in
  // the next frame.
  StepRecoil(timer ? timer->GetFrameDelta() : 0.0f);
  const CBoard* board = GetBoard();
  const Vector<float> p = board ? board->GetPos() : Vector<float>();
  const Vector<float> s = board ? board->GetSize() : Vector<float>();
  CWeaponEffect::Update();
  // The X offset counts inwards from each edge. For a board 100 wide at X 400 and an offset of 10,
  // the muzzles sit at 360 and 440.
  m_LeftMuzzle.SetPosition(Vector<float>(p.X - s.X / 2.0f + m_ParticleOffset.X, p.Y - s.Y / 2.0f + m_ParticleOffset.Y));
  m_RightMuzzle.SetPosition(
      Vector<float>(p.X + s.X / 2.0f - m_ParticleOffset.X, p.Y - s.Y / 2.0f + m_ParticleOffset.Y));
  m_LeftMuzzle.Update();
  m_RightMuzzle.Update();
}

void CCannonEffect::Fire() {
  m_LeftMuzzle.RestartAll();
  m_RightMuzzle.RestartAll();
  const CBoard* board = GetBoard();
  CLevel* level = GetBoardLevel();
  if (board && level) {
    const Vector<float> p = board->GetPos();
    const float half = board->GetSize().X / 2.0f;
    // The angle is a little short of a right angle, so a slight drift to the right remains: at
    // speed 1000, X is about 0.046. The sine is negated because up is negative Y.
    const Vector<float> velocity(std::cos(kShotAngle) * m_BulletSpeed, -std::sin(kShotAngle) * m_BulletSpeed);
    for (const float x : {p.X - half + m_StartOffset.X, p.X + half - m_StartOffset.X}) {
      boost::intrusive_ptr<CCannonBullet> bullet(new CCannonBullet(m_BulletSize));
      bullet->SetPos(x, p.Y + m_StartOffset.Y);
      bullet->SetVelocity(velocity.X, velocity.Y);
      level->AddTriggerObject(bullet);
    }
  }
  // m_Recoil is not reset, so a shot during the way back kicks down again from the current value
  // instead of jumping.
  m_RecoilState = 1;
}

void CCannonEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || IsFinished()) return;
  const CBoard* board = GetBoard();
  if (!board) return;
  renderer->PushState();
  ApplyCreationFade(renderer);
  const Vector<float> s = board->GetSize();
  const Vector<float> p = board->GetPos();
  // A missing cannon texture draws no barrels.
  if (m_Image.GetTexture()) {
    // Only the first half of the animation is used, forwards on the way down and backwards on the
    // way up. With a length of 600, a recoil of 0.5 shows time 150 and a full recoil 300.
    m_Image.SetTime(m_Recoil * m_AnimationLength / 2.0f);
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(p.X - s.X / 2.0f + m_ImageOffset.X,
                                                      p.Y - s.Y / 2.0f + m_ImageOffset.Y));
    m_Image.Draw(renderer);
    renderer->PopState();
    // Right barrel: the same image flipped horizontally, anchored one unit in from the right edge.
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(p.X + s.X / 2.0f - 1.0f, p.Y - s.Y / 2.0f));
    // Matrices applied later act on the image first: offset, flip, then move. With the board's
    // right edge at 450 and an X offset of 5, the image's left edge lands at 449 - 5 = 444 and the
    // image extends to the left from there.
    renderer->ApplyMatrix(wz::misc::MatrixScale(-1.0f, 1.0f));
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(m_ImageOffset.X, m_ImageOffset.Y));
    m_Image.Draw(renderer);
    renderer->PopState();
  }
  m_LeftMuzzle.Render(renderer);
  m_RightMuzzle.Render(renderer);
  renderer->PopState();
}

}  // namespace q5
