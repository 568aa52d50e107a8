#include "game/objects/FloatTextEffect.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/Timer.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "game/effects/EffectOwner.h"
#include "game/level/AnimationXml.h"
#include "game/objects/LevelServices.h"

using wz::misc::Vector;

namespace q5 {

namespace {

wz::core::CTimer* VisualTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(L"visual_effects_timer") : nullptr;
}

}  // namespace

CFloatTextEffect::CFloatTextEffect() : CTimerEffect(std::wstring(), VisualTimer()) {}

bool CFloatTextEffect::Load(const wz::core::CSettingsGroup& element) {
  if (!CTimerEffect::Load(element)) return false;
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  m_Font = resources ? resources->GetFont(element.GetValue(L"font")) : nullptr;
  if (element.IsValue(L"speed")) m_Speed = ReadFloatAttribute(element, L"speed");
  if (element.IsValue(L"show_time")) m_ShowTime = ReadFloatAttribute(element, L"show_time");
  if (element.IsValue(L"hide_time")) m_HideTime = ReadFloatAttribute(element, L"hide_time");
  if (element.IsValue(L"offset")) m_Offset = ReadVectorAttribute(element, L"offset");
  if (element.IsValue(L"end_alpha")) m_EndAlpha = ReadIntAttribute(element, L"end_alpha");
  m_TotalTime = GetRemainingTime();
  return m_Font != nullptr;
}

bool CFloatTextEffect::OnAttach() {
  CTimerEffect::OnAttach();
  const CEffectOwner* owner = GetOwner();
  return owner && owner->GetTypeKey() == GetEffectOwnerTypeKey() && m_Font;
}

void CFloatTextEffect::SetText(const std::wstring& text, const Vector<float>& position,
                               const wz::graphics::Color& colour, float levelWidth) {
  m_Text.SetText(text);
  m_Color = colour;
  m_Color.a = 0;
  const float w = m_Font ? static_cast<float>(m_Font->GetStringWidth(m_Text.GetResolved())) : 0.0f;
  m_Position = Vector<float>(position.X - w / 2.0f + m_Offset.X, position.Y + m_Offset.Y);
  // A text wider than the level has its bounds the other way round: it ends between them.
  const float low = std::min(0.0f, levelWidth - w);
  const float high = std::max(0.0f, levelWidth - w);
  m_Position.X = std::clamp(m_Position.X, low, high);
}

void CFloatTextEffect::Update() {
  CTimerEffect::Update();
  const wz::core::CTimer* timer = GetTimer().Get();
  const float delta = timer ? timer->GetFrameDelta() : 0.0f;
  m_Position.Y += std::fabs(delta) * m_Speed / 1000.0f;
  const float t = GetRemainingTime();
  float alpha = 255.0f;
  if (m_HideTime > 0.0f && t < m_HideTime) {
    alpha = t / m_HideTime * static_cast<float>(255 - m_EndAlpha) + static_cast<float>(m_EndAlpha);
  } else if (m_ShowTime > m_TotalTime - t) {
    alpha = (m_TotalTime - t) * 255.0f / m_ShowTime;
  }
  if (!std::isfinite(alpha)) alpha = 255.0f;
  m_Color.a = std::clamp(static_cast<int>(std::clamp(alpha, -1.0f, 256.0f)), 0, 255);
}

void CFloatTextEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || !m_Font) return;
  renderer->RenderString(m_Font, m_Text.GetResolved(), m_Position.X, m_Position.Y, 2, 2, 1.0f, m_Color,
                         wz::graphics::Color(0, 0, 0, 0));
}

void ShowFloatText(ILevelServices& level, const std::wstring& text, const Vector<float>& position,
                   const wz::graphics::Color& colour) {
  const wz::core::CSettingsGroup* element =
      wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", L"float_text_effect");
  if (!element) return;
  boost::intrusive_ptr<CFloatTextEffect> effect(new CFloatTextEffect());
  if (!effect->Load(*element)) return;
  if (!level.AddLevelEffect(effect)) return;
  effect->SetText(text, position, colour, level.GetRect().Width);
}

}  // namespace q5
