/*
 * Steers the balls in play upwards for a limited time and draws one shared visual at each of them.
 * Load prepares the visual and the icon, OnAttach scales the time and either merges into a running
 * effect or shows the icon, and Update counts down before it turns the balls. PostDraw1 draws the
 * same particle system once per ball under a different matrix, so the system itself stays at the
 * origin. OnDetach takes the icon off the panel again.
 */
#include "game/kinds/level/BalloonsEffect.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/data/Difficulty.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/objects/Ball.h"
#include "game/play/Level.h"
#include "game/ui/BonusIconsPanel.h"

namespace q5 {

namespace {

using wz::misc::Vector;

const CEffectKindRegistrar<CBalloonsEffect> g_BalloonsEffectRegistrar(L"balloons_effect");

constexpr int kMediumSize = 2;

}  // namespace

// The visual is allocated here, so Update, PostDraw1 and GetVisual can dereference it even if no
// description is found in Load.
CBalloonsEffect::CBalloonsEffect(const std::wstring& name)
    : CTimerEffect(name, BonusTimer()), m_Visual(new CCompositeParticleSystem()) {}

CBalloonsEffect::~CBalloonsEffect() = default;

CLevel* CBalloonsEffect::GetLevel() const { return dynamic_cast<CLevel*>(GetOwner()); }

bool CBalloonsEffect::Load(const wz::core::CSettingsGroup& group) {
  if (group.IsValue(L"effect_image_offset")) m_ImageOffset = ReadEffectVector(group, L"effect_image_offset");
  m_ReferenceDiameter = CBall::GetSizeValue(kMediumSize);
  if (group.IsValue(L"up_rotation_speed")) m_UpRotationSpeed = ReadEffectFloat(group, L"up_rotation_speed");

  m_Icon = new CIconObject();
  m_Icon->Load(group);

  if (const wz::core::CSettingsGroup* visual =
          wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", group.GetValue(L"effect_system")))
    m_Visual->Load(*visual);
  m_Visual->AttachTimers(BonusTimer());
  // The description and the timers have to be in place first, or there would be nothing to run
  // ahead.
  m_Visual->Advance(2000.0f, 20.0f);
  m_Visual->SetPosition(Vector<float>(0.0f, 0.0f));

  // Kept with its size for the data's sake; the visual is what shows.
  m_Image.SetTexture(group.GetValue(L"effect_image"), true);
  m_ImageSize = Vector<float>(m_Image.GetRect().Width, m_Image.GetRect().Height);
  return CTimerEffect::Load(group);
}

// The time is scaled by the difficulty before the base attach and the merge, so both work with the
// scaled value. The icon comes last, so an effect that merges into another never shows a second
// one.
bool CBalloonsEffect::OnAttach() {
  CLevel* level = GetLevel();
  if (!level) return false;
  SetRemainingTime(GetRemainingTime() * GetDifficultyConstant(L"green_bonuses_koef"));
  if (!CTimerEffect::OnAttach()) return false;
  if (MergeIntoExisting()) return false;
  if (m_Icon) level->GetBonusIconsPanel()->ShowIcon(m_Icon);
  return true;
}

void CBalloonsEffect::Update() {
  CTimerEffect::Update();
  m_Visual->Update();
  CLevel* level = GetLevel();
  if (IsFinished() || !level) return;
  if (level->IsBallLost()) {
    SetFinished(true);
    return;
  }
  if (m_Icon) m_Icon->SetValue(GetRemainingTime() / 1000.0f);

  const wz::core::CTimer* timer = GetTimer().Get();
  // The frame delta is in milliseconds: 20 ms at a speed of 2 radians a second gives a = 0.04.
  const float a = std::fabs(timer ? timer->GetFrameDelta() : 0.0f) / 1000.0f * m_UpRotationSpeed;
  if (!std::isfinite(a)) return;
  const float c = std::cos(a);
  const float s = std::sin(a);
  for (const CBallPtrT& ball : level->GetBalls()) {
    // The overshoot tests below look only at the sign of X, which stops being a reliable sign of
    // passing the vertical once a turn exceeds about half a circle.
    if (a > kStraightUpTurn) {
      ball->SetDirection(0.0f, -1.0f);
      continue;
    }
    const Vector<float> velocity = ball->GetVel();
    const float length = std::sqrt(velocity.X * velocity.X + velocity.Y * velocity.Y);
    // Written as a negation so that a NaN length is skipped along with a ball at rest.
    if (!(length >= 0.0001f)) continue;
    const Vector<float> u(velocity.X / length, velocity.Y / length);
    Vector<float> turned;
    // With a = 0.1, (0.6, -0.8) becomes about (0.52, -0.86), while (0.05, -0.999) would cross to X
    // = -0.05 and is set to straight up. X = 0 takes the other branch, where a ball already moving
    // straight up crosses at once and is put back to (0, -1).
    if (u.X > 0.0f) {
      // Counter-clockwise on the screen, towards (0, -1); past it means straight up.
      turned = Vector<float>(u.X * c + u.Y * s, u.Y * c - u.X * s);
      if (turned.X < 0.0f) turned = Vector<float>(0.0f, -1.0f);
    } else {
      turned = Vector<float>(u.X * c - u.Y * s, u.Y * c + u.X * s);
      if (turned.X > 0.0f) turned = Vector<float>(0.0f, -1.0f);
    }
    ball->SetDirection(turned.X, turned.Y);
  }
}

void CBalloonsEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  CLevel* level = GetLevel();
  if (!renderer || !level) return;
  for (const CBallPtrT& ball : level->GetBalls()) {
    // Without a reference size the visual keeps its own.
    const float k = m_ReferenceDiameter > 0.0f ? ball->GetDiameter() / m_ReferenceDiameter : 1.0f;
    if (!std::isfinite(k)) continue;
    const Vector<float> at = ball->GetPos();
    renderer->PushState();
    // A ball 30 wide against a reference of 20 gives k = 1.5, so an offset of -10 becomes -15. The
    // offset is multiplied by k here because the translation is applied after the scale and is not
    // scaled by it.
    renderer->ApplyMatrix(wz::misc::MatrixScale(k, k) *
                          wz::misc::MatrixTranslation(at.X + k * m_ImageOffset.X, at.Y + k * m_ImageOffset.Y));
    m_Visual->Render(renderer);
    renderer->PopState();
  }
}

void CBalloonsEffect::OnDetach() {
  CLevel* level = GetLevel();
  if (m_Icon && level) level->GetBonusIconsPanel()->HideIcon(m_Icon);
}

}  // namespace q5
