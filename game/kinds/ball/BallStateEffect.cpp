/*
 * Puts a timed look and brick behaviour on a ball and takes them off again. Load fills the
 * settings, OnAttach pushes them to the ball, and Update watches for the moment the countdown runs
 * out and then calls RestoreBall. The ball's flags and look stay untouched until OnAttach is past
 * its merge check, so a refused effect leaves no trace of its own there.
 */
#include "game/kinds/ball/BallStateEffect.h"

#include "framework/core/AppHelpers.h"
#include "framework/graphics/ResourceManager.h"
#include "game/objects/Ball.h"

namespace q5 {

// The count in the header must follow this list: with fewer names than kStateNameCount the
// remaining entries would be null pointers.
const wchar_t* const CBallStateEffect::kStateNames[kStateNameCount] = {
    L"detonate_ball_effect", L"vacuum_ball_effect", L"fire_ball_effect",
    L"rail_ball_effect",     L"air_ball_effect",    L"plasma_ball_effect",
};

CBallStateEffect::CBallStateEffect(const std::wstring& name, bool railBehavior, bool ignoreBricks,
                                   const wz::graphics::Color& lightColor, const std::wstring& ballTexture,
                                   const wz::core::CSettingsGroup* trail)
    : CBallEffect(name),
      m_RailBehavior(railBehavior),
      m_IgnoreBricks(ignoreBricks),
      m_LightColor(lightColor),
      m_BallTexture(ballTexture) {
  SetTrail(trail);
}

CBallStateEffect::~CBallStateEffect() = default;

// Sets the raw pointer and the reference that keeps its group alive as a pair; a null trail also
// drops the old reference.
void CBallStateEffect::SetTrail(const wz::core::CSettingsGroup* trail) {
  m_Trail = trail;
  m_TrailHold = trail ? trail->GetSharedFromParent() : wz::core::SettingsGroupPtrT();
}

bool CBallStateEffect::Load(const wz::core::CSettingsGroup& group) {
  if (!CBallEffect::Load(group)) return false;
  // Only the exact text "true" switches the flag on; any other text switches it off, and an absent
  // value keeps what the constructor set.
  if (group.IsValue(L"ignore_bricks")) m_IgnoreBricks = group.GetValue(L"ignore_bricks") == L"true";
  if (group.IsValue(L"light_color")) m_LightColor = wz::graphics::Color::FromString(group.GetValue(L"light_color"));
  if (group.IsValue(L"ball_texture")) m_BallTexture = group.GetValue(L"ball_texture");
  if (group.IsValue(L"rail_behavior")) m_RailBehavior = group.GetValue(L"rail_behavior") == L"true";
  // Always assigned: a description without a trail means the ball's own.
  SetTrail(wz::core::GetEffectsSettings().GetChildByAttributeRef(L"composite_particle", L"id",
                                                                  group.GetValue(L"trail_effect")));
  return true;
}

bool CBallStateEffect::OnAttach() {
  if (!CBallEffect::OnAttach()) return false;
  CBall* ball = GetBall();
  if (!ball) return false;
  if (MergeIntoSameKind()) return false;
  FinishOtherStateEffects();
  if (m_RailBehavior) {
    ball->RaiseFlag(CBall::BallFlagPassBricks);
  } else {
    // Cleared explicitly, because a cancelled state effect does not restore the ball and its
    // raised flag would otherwise carry over.
    ball->ClearFlag(CBall::BallFlagPassBricks);
  }
  if (m_IgnoreBricks) {
    ball->RaiseFlag(CBall::BallFlagIgnoreBricks);
  } else {
    ball->ClearFlag(CBall::BallFlagIgnoreBricks);
  }
  m_SavedLightColor = ball->GetDefaultLightColor();
  ball->SetLightColor(m_LightColor);
  const wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  // A null image selects the ball's own texture, which is also the fallback when there is no
  // resource manager.
  ball->SetImage(m_BallTexture.empty() || !resources ? nullptr : resources->GetTexture(m_BallTexture));
  // The old trail fades in the level while the new one starts at the ball.
  ball->OnRemove();
  ball->SetParticles(m_Trail);
  return true;
}

void CBallStateEffect::Update() {
  // Only a finish that happens inside this update restores the ball. An effect cancelled by a
  // newcomer is already finished here, so it skips RestoreBall and does not wipe the newcomer's
  // look.
  const bool wasFinished = IsFinished();
  CBallEffect::Update();
  if (!wasFinished && IsFinished()) RestoreBall();
}

void CBallStateEffect::RestoreBall() {
  CBall* ball = GetBall();
  if (!ball) return;
  ball->ClearFlag(CBall::BallFlagPassBricks);
  ball->ClearFlag(CBall::BallFlagIgnoreBricks);
  ball->SetLightColor(m_SavedLightColor);
  ball->SetImage(nullptr);
  ball->OnRemove();
  ball->SetParticles(nullptr);
}

void CBallStateEffect::CopyStateFrom(const CBallStateEffect& other) {
  CopySettingsFrom(other);
  m_RailBehavior = other.m_RailBehavior;
  m_IgnoreBricks = other.m_IgnoreBricks;
  m_LightColor = other.m_LightColor;
  m_BallTexture = other.m_BallTexture;
  m_Trail = other.m_Trail;
  // The copy needs its own reference, or its m_Trail could outlive the settings group.
  m_TrailHold = other.m_TrailHold;
  m_SavedLightColor = other.m_SavedLightColor;
}

void CBallStateEffect::FinishOtherStateEffects() { FinishEffectsByName(kStateNames, kStateNameCount); }

}  // namespace q5
