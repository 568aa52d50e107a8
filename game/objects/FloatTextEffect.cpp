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
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/EffectReaders.h"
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
  // A value that does not read as a finite number leaves the field as it was.
  ReadFloatAttribute(element, L"speed", m_Speed);
  ReadFloatAttribute(element, L"show_time", m_ShowTime);
  ReadFloatAttribute(element, L"hide_time", m_HideTime);
  if (element.IsValue(L"offset")) m_Offset = ReadEffectVector(element, L"offset");
  ReadIntAttribute(element, L"end_alpha", m_EndAlpha);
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
  const Vector<float> placed(position.X - w / 2.0f + m_Offset.X, position.Y + m_Offset.Y);
  // Far-off offsets can overflow: such a text stays where it was asked for.
  m_Position = Vector<float>(std::isfinite(placed.X) ? placed.X : position.X,
                             std::isfinite(placed.Y) ? placed.Y : position.Y);
  // A text wider than the level has its bounds the other way round: it ends between them.
  const float low = std::min(0.0f, levelWidth - w);
  const float high = std::max(0.0f, levelWidth - w);
  m_Position.X = std::clamp(m_Position.X, low, high);
}

void CFloatTextEffect::Update() {
  CTimerEffect::Update();
  const wz::core::CTimer* timer = GetTimer().Get();
  const float delta = timer ? timer->GetFrameDelta() : 0.0f;
  // A speed so large that the text leaves the float range stops it where it is.
  const float y = m_Position.Y + std::fabs(delta) * m_Speed / 1000.0f;
  if (std::isfinite(y)) m_Position.Y = y;
  const float t = GetRemainingTime();
  float alpha = 255.0f;
  // Without a fade-out time (none given, or not above 0) the text stays opaque to its end. The
  // end alpha is taken as a float: any whole number read from the element is subtracted safely.
  if (m_HideTime > 0.0f && t < m_HideTime) {
    const float end = static_cast<float>(m_EndAlpha);
    alpha = t / m_HideTime * (255.0f - end) + end;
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
