/*
 * Plays a transformation on the board and hands over weapons at its midpoint. The path taken is
 * chosen in OnAttach: wait in an earlier transformation, mount at once, rewind an earlier one, or
 * start this one's own clock. Update and PostDraw1 both read that clock, so setting it back moves
 * the pictures and the hand-over together. The list of pending ids and the applied flag belong
 * together: ids are taken only while the flag is false.
 */
#include "game/kinds/board/WeaponTransformEffect.h"

#include <cmath>
#include <cstdio>

#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Timer.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/weapons/WeaponEffect.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Board.h"

namespace q5 {

namespace {

using wz::misc::MatrixScale;
using wz::misc::MatrixTranslation;
using wz::misc::Vector;

const CEffectKindRegistrar<CWeaponTransformEffect> g_WeaponTransformEffectRegistrar(L"weapon_transform_effect");

// The clock is returned at 0 and paused, and OnAttach starts it only when this effect plays its
// own animation. The result is null when the time manager or the parent timer is not there.
wz::core::CTimer* NewPausedAnimationChild() {
  const wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* parent = time ? time->GetTimer(L"animation_timer") : nullptr;
  wz::core::CTimer* timer = parent ? parent->AttachTimer(std::wstring()) : nullptr;
  if (timer) {
    timer->SetTime(0.0f);
    timer->Pause(true);
  }
  return timer;
}

// "x y" into `out` when present and both parts are finite numbers.
void ReadOffset(const wz::core::CSettingsGroup& element, const wchar_t* key, Vector<float>& out) {
  if (!element.IsValue(key)) return;
  float x = 0.0f, y = 0.0f;
  // Both numbers must be read: "12 -3" gives (12, -3), while "12" alone leaves the offset as it
  // was.
  if (std::swscanf(element.GetValue(key).c_str(), L"%f %f", &x, &y) == 2 && std::isfinite(x) && std::isfinite(y))
    out = Vector<float>(x, y);
}

}  // namespace

CWeaponTransformEffect::CWeaponTransformEffect(const std::wstring& name)
    : CBoardEffect(name), m_Timer(NewPausedAnimationChild()) {}

CWeaponTransformEffect::~CWeaponTransformEffect() = default;

bool CWeaponTransformEffect::Load(const wz::core::CSettingsGroup& element) {
  m_SideImage.SetTexture(element.GetValue(L"side_transformation"), true);
  m_CentralImage.SetTexture(element.GetValue(L"central_transformation"), true);
  m_CentralWidth = m_CentralImage.GetRect().Width;
  ReadOffset(element, L"side_transformation_offset", m_SideOffset);
  ReadOffset(element, L"central_transformation_offset", m_CentralOffset);
  // The strips do not advance by themselves; PostDraw1 sets their time from this effect's clock,
  // which keeps them in step with Update.
  m_SideImage.SetAnimationK(0.0f);
  m_CentralImage.SetAnimationK(0.0f);
  // A missing strip, or one without length, would leave no end: the default stays.
  const wz::graphics::CAnimatedTexture* central = m_CentralImage.GetTexture();
  const float playTime = central ? central->GetAnimTime() : 0.0f;
  if (playTime > 0.0f && std::isfinite(playTime)) m_Duration = playTime;
  return CBoardEffect::Load(element);
}

float CWeaponTransformEffect::GetTime() const {
  const wz::core::CTimer* timer = m_Timer.Get();
  return timer ? timer->GetTime() : 0.0f;
}

CBoard* CWeaponTransformEffect::GetBoard() const { return dynamic_cast<CBoard*>(GetOwner()); }

void CWeaponTransformEffect::AttachWeapon(CBoard& board, const std::wstring& id) const {
  const CEffectPtrT made = CEffectsFactory::Instance().CreateAndLoadEffect(id);
  // The second pointer is made from the raw one, which works because the reference count is kept
  // in the object itself. When the cast fails, the new effect is released on return.
  if (auto* weapon = dynamic_cast<CBoardEffect*>(made.get())) board.AddBoardEffect(CBoardEffectPtrT(weapon));
}

void CWeaponTransformEffect::BlockOtherWeapons() {
  CBoard* board = GetBoard();
  if (!board) return;
  bool known = false;
  // An id outside the known names blocks nothing; without this check it would differ from every
  // name and block them all.
  for (const wchar_t* name : CWeaponEffect::kWeaponNames) known = known || m_WeaponEffectId == name;
  if (!known) return;
  for (const wchar_t* name : CWeaponEffect::kWeaponNames) {
    if (m_WeaponEffectId == name) continue;
    if (auto* weapon = dynamic_cast<CWeaponEffect*>(board->FindEffect(name))) weapon->SetBlocked(true);
  }
}

bool CWeaponTransformEffect::OnAttach() {
  CBoard* board = GetBoard();
  if (!board) return false;
  // This effect is not listed yet: a transformation of its name is an earlier one.
  auto* running = dynamic_cast<CWeaponTransformEffect*>(board->FindEffect(GetName()));
  if (running == this) running = nullptr;
  CEffect* mounted = board->FindEffect(m_WeaponEffectId);
  // Half time is still ahead for the earlier transformation, so adding the id is enough: its
  // Update will mount this weapon along with the others.
  if (running && !running->m_Applied) {
    running->AddWeaponId(m_WeaponEffectId);
    BlockOtherWeapons();
    SetFinished(true);
    return false;
  }
  if (mounted) {
    // The weapon is on the board already: its ammo grows at once, without the animation.
    SetFinished(true);
    AttachWeapon(*board, m_WeaponEffectId);
    return true;
  }
  if (running) {
    // Reflect the elapsed time about the midpoint (t -> duration - t): it lands before the
    // midpoint, so the midpoint is reached once more.
    running->m_Applied = false;
    // With a duration of 8000 and 5000 already played, the clock goes back to 3000 and reaches the
    // midpoint again after another 1000 ms. The flag must be cleared as well, or Update would pass
    // over the new id.
    if (wz::core::CTimer* timer = running->m_Timer.Get()) timer->SetTime(m_Duration - timer->GetTime());
    running->AddWeaponId(m_WeaponEffectId);
    CPositionalSound::Instance().PlayAt(L"board_transform", board->GetPos());
    BlockOtherWeapons();
    SetFinished(true);
    return false;
  }
  AddWeaponId(m_WeaponEffectId);
  CPositionalSound::Instance().PlayAt(L"board_transform", board->GetPos());
  BlockOtherWeapons();
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(false);
  return true;
}

void CWeaponTransformEffect::Update() {
  const float t = GetTime();
  if (t > m_Duration / 2.0f && !m_Applied) {
    // Set before any weapon is attached, so that a transformation arriving during the loop below
    // sees half time as passed.
    m_Applied = true;
    // Taken first: attaching a weapon may attach further transformations to this board.
    const std::vector<std::wstring> pending = std::move(m_PendingIds);
    // Leaves the list empty whatever the move left behind, so ids added from here on wait for the
    // next hand-over.
    m_PendingIds.clear();
    if (CBoard* board = GetBoard())
      for (const std::wstring& id : pending) AttachWeapon(*board, id);
  }
  // Tested after the hand-over, so one long frame that jumps past both marks still mounts the
  // weapons before finishing.
  if (t > m_Duration) SetFinished(true);
}

void CWeaponTransformEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  const CBoard* board = GetBoard();
  if (!renderer || !board || IsFinished()) return;
  const Vector<float> p = board->GetPos();
  const Vector<float> size = board->GetSize();
  const float t = GetTime();
  m_SideImage.SetTime(t);
  m_CentralImage.SetTime(t);
  // Rounded down to a whole number, so a strip 101 wide is shifted by 50 and not by 50.5.
  const float halfCentral = std::trunc(m_CentralWidth / 2.0f);
  const float top = p.Y - size.Y / 2.0f;
  renderer->PushState();
  renderer->ApplyMatrix(MatrixTranslation(p.X - halfCentral + m_CentralOffset.X, top + m_CentralOffset.Y));
  m_CentralImage.Draw(renderer);
  renderer->PopState();
  renderer->PushState();
  renderer->ApplyMatrix(MatrixTranslation(p.X - size.X / 2.0f + m_SideOffset.X, top + m_SideOffset.Y));
  m_SideImage.Draw(renderer);
  renderer->PopState();
  renderer->PushState();
  // The flip makes the strip run leftwards from this point, so its offset is subtracted. With the
  // board's middle at 400, a width of 200 and an offset of 5, the left strip starts at 305 and the
  // right one at 494.
  renderer->ApplyMatrix(MatrixTranslation(p.X + size.X / 2.0f - 1.0f - m_SideOffset.X, top + m_SideOffset.Y));
  renderer->ApplyMatrix(MatrixScale(-1.0f, 1.0f));
  m_SideImage.Draw(renderer);
  renderer->PopState();
}

}  // namespace q5
