/*
 * Makes the balls of a level push or pull bricks for a limited time. Load prepares one particle
 * cloud, the force field and the icon; OnAttach settles the duration and deals with effects
 * already running. Update lets the field's tick decide when forces are applied, and PostDraw1
 * draws the one cloud again at each ball.
 */
#include "game/kinds/level/GravitationBallEffect.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/data/Difficulty.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/objects/Ball.h"
#include "game/play/Level.h"
#include "game/ui/BonusIconsPanel.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CGravitationBallEffect> g_GravitationBallEffectRegistrar(L"gravitation_ball_effect");

}  // namespace

const wchar_t* const CGravitationBallEffect::kExclusionNames[kExclusionCount] = {
    L"gravitation_ball_effect",
    L"anti_gravitation_ball_effect",
};

// The cloud exists from construction on, so Update and PostDraw1 can use it unchecked even when
// Load finds no definition for it.
CGravitationBallEffect::CGravitationBallEffect(const std::wstring& name)
    : CTimerEffect(name, BonusTimer()), m_Cloud(new CCompositeParticleSystem()) {}

CGravitationBallEffect::~CGravitationBallEffect() = default;

CLevel* CGravitationBallEffect::GetLevel() const { return dynamic_cast<CLevel*>(GetOwner()); }

bool CGravitationBallEffect::Load(const wz::core::CSettingsGroup& group) {
  if (const wz::core::CSettingsGroup* cloud =
          wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", group.GetValue(L"ball_particle_system"))) {
    m_Cloud->Load(*cloud);
    m_Cloud->AttachTimers(BonusTimer());
    // Kept at the origin because PostDraw1 moves the drawing to each ball instead.
    m_Cloud->SetPosition(wz::misc::Vector<float>(0.0f, 0.0f));
    m_Cloud->Advance(2000.0f, 100.0f);
    m_HasCloud = true;
  }
  const std::wstring& type = group.GetValue(L"bonus_type");
  m_BonusType = type == L"red" ? BonusRed : type == L"green" ? BonusGreen : BonusNeutral;
  m_Field.Load(group);
  m_Icon = new CIconObject();
  m_Icon->Load(group);
  return CTimerEffect::Load(group);
}

bool CGravitationBallEffect::OnAttach() {
  CLevel* level = GetLevel();
  if (!level) return false;
  // Scaling comes before the countdown starts and before the merge. A time of 10000 with a factor
  // of 1.5 becomes 15000; the neutral type keeps its time.
  if (m_BonusType == BonusRed) {
    SetRemainingTime(GetRemainingTime() * GetDifficultyConstant(L"red_bonuses_koef"));
  } else if (m_BonusType == BonusGreen) {
    SetRemainingTime(GetRemainingTime() * GetDifficultyConstant(L"green_bonuses_koef"));
  }
  if (!CTimerEffect::OnAttach()) return false;
  // Leaving here skips the two steps below, so a merged effect ends no others and shows no icon of
  // its own.
  if (MergeIntoExisting()) return false;
  FinishEffectsByName(kExclusionNames, kExclusionCount);
  if (m_Icon) level->GetBonusIconsPanel()->ShowIcon(m_Icon);
  return true;
}

void CGravitationBallEffect::Update() {
  CTimerEffect::Update();
  CLevel* level = GetLevel();
  if (IsFinished() || !level) return;
  const wz::core::CTimer* timer = GetTimer().Get();
  // Without a timer the field is fed zero time. The lost-ball check, icon, forces and cloud below
  // all wait for this tick.
  if (!m_Field.Tick(timer ? timer->GetFrameDelta() : 0.0f)) return;
  if (level->IsBallLost()) {
    SetFinished(true);
    return;
  }
  // Milliseconds to seconds: 4500 shows as 4.5.
  if (m_Icon) m_Icon->SetValue(GetRemainingTime() / 1000.0f);
  for (const CBallPtrT& ball : level->GetBalls()) m_Field.ApplyToBricks(*ball, level->GetBrickPositions());
  m_Cloud->Update();
}

void CGravitationBallEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  CLevel* level = GetLevel();
  if (!renderer || !level) return;
  for (const CBallPtrT& ball : level->GetBalls()) {
    const wz::misc::Vector<float> at = ball->GetPos();
    // Saving and restoring the state around each ball keeps the translations from adding up.
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(at.X, at.Y));
    m_Cloud->Render(renderer);
    renderer->PopState();
  }
  if (wz::core::IsDebugRender()) {
    for (const CBallPtrT& ball : level->GetBalls()) m_Field.DebugDraw(renderer, *ball);
  }
}

void CGravitationBallEffect::OnDetach() {
  CLevel* level = GetLevel();
  // The icon is null if Load never ran.
  if (m_Icon && level) level->GetBonusIconsPanel()->HideIcon(m_Icon);
}

}  // namespace q5
