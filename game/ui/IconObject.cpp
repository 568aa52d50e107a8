#include "game/ui/IconObject.h"

#include <climits>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"

namespace q5 {

namespace {

// An offset of the template, only when present; a value that is not a finite number is logged
// and leaves the offset as it was.
void ReadOffset(const wz::core::CSettingsGroup& element, const wchar_t* name, float& out) {
  if (!element.IsValue(name)) return;
  if (!wz::core::TryReadFiniteFloat(element, name, out))
    wz::core::LogPrintW(wz::core::GetScriptLog(), 20, L"bonus_icon_template \"%s\": %s=\"%s\" is not a number",
                        element.GetValue(L"id").c_str(), name, element.GetValue(name).c_str());
}

// The value cut towards zero, kept inside the integer range (a value beyond it, or not a number,
// comes from a script or a broken effect and must not reach the conversion).
long long Truncated(float value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<long long>(static_cast<int>(value));
}

}  // namespace

bool CIconObject::Load(const wz::core::CSettingsGroup& element) {
  const std::wstring bonusId = element.GetValue(L"bonus_id");
  const wz::core::CSettingsGroup* bonus =
      wz::core::GetAppSettings().GetChild(L"Bonuses").GetChildByAttributeRef(L"bonus", L"id", bonusId, false);
  std::wstring fontId = wz::core::GetConstants().GetChild(L"icons").GetChild(L"fonts").GetValue(L"icon_value_font");
  std::wstring bonusImageId;
  std::wstring backImageId;
  if (bonus) {
    bonusImageId = bonus->GetValue(L"image");
    const std::wstring templateId = bonus->GetValue(L"icon_template");
    const wz::core::CSettingsGroup* iconTemplate =
        wz::core::GetGuiTemplates().GetChildByAttributeRef(L"bonus_icon_template", L"id", templateId, false);
    if (iconTemplate) {
      backImageId = iconTemplate->GetValue(L"back_image");
      fontId = iconTemplate->GetValue(L"text_font");
      ReadOffset(*iconTemplate, L"text_offset_x", m_TextOffset.X);
      ReadOffset(*iconTemplate, L"text_offset_y", m_TextOffset.Y);
      ReadOffset(*iconTemplate, L"bonus_image_offset_x", m_BonusImageOffset.X);
      ReadOffset(*iconTemplate, L"bonus_image_offset_y", m_BonusImageOffset.Y);
      if (iconTemplate->IsValue(L"text_color"))
        m_TextColor = wz::graphics::Color::FromString(iconTemplate->GetValue(L"text_color"));
    }
  }

  const wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  m_Font = resources ? resources->GetFont(fontId) : nullptr;
  m_BonusImage.SetTexture(bonusImageId, true);
  m_BackImage.SetTexture(backImageId, true);
  // The frame animates with the bonuses' group, so pausing bonuses pauses it too.
  if (m_BackImage.GetTimer())
    if (wz::core::CTimeManager* time = wz::core::GetTimeManager())
      m_BackImage.ReparentTimer(time->GetTimer(L"bonus_main_timer"));

  const wz::misc::Vector<int> backSize = m_BackImage.GetTextureSize();
  if (backSize.Y > 0) {
    m_Size = wz::misc::Vector<float>(static_cast<float>(backSize.X), static_cast<float>(backSize.Y));
    m_RowHeight = static_cast<float>(backSize.Y);
  }

  const std::wstring kind = element.GetValue(L"icon_pararm_type");
  m_ParamKind = kind == L"time" ? ParamTime : (kind == L"count" ? ParamCount : ParamNone);
  return true;
}

std::wstring CIconObject::GetText() const {
  if (m_ParamKind == ParamTime) return L":" + std::to_wstring(Truncated(m_Value) + 1);
  if (m_ParamKind == ParamCount) return L"x" + std::to_wstring(Truncated(m_Value));
  return std::wstring();
}

void CIconObject::Draw(wz::graphics::CRenderer* renderer) const { Draw(renderer, wz::core::IsDebugRender()); }

void CIconObject::Draw(wz::graphics::CRenderer* renderer, bool debugOutline) const {
  m_BackImage.Draw(renderer);
  const wz::misc::Rect<float>& bonus = m_BonusImage.GetRect();
  m_BonusImage.Draw(renderer,
                    wz::misc::Rect<float>(m_BonusImageOffset.X, m_BonusImageOffset.Y, bonus.Width, bonus.Height));
  if (debugOutline) {
    // Three sides: the left edge lies on the column's edge and stays undrawn.
    const wz::graphics::Color white(255, 255, 255, 255);
    const float w = m_Size.X;
    const float h = m_Size.Y;
    renderer->RenderLine(wz::misc::Vector<float>(0.0f, 0.0f), wz::misc::Vector<float>(w, 0.0f), white);
    renderer->RenderLine(wz::misc::Vector<float>(w, 0.0f), wz::misc::Vector<float>(w, h), white);
    renderer->RenderLine(wz::misc::Vector<float>(w, h), wz::misc::Vector<float>(0.0f, h), white);
  }
  const std::wstring text = GetText();
  if (text.empty() || !m_Font) return;
  // Alignment -1 on both axes: the text starts at the offset.
  renderer->RenderString(m_Font, text, m_TextOffset.X, m_TextOffset.Y, -1, -1, 1.0f, m_TextColor,
                         wz::graphics::Color(0, 0, 0, 0));
}

}  // namespace q5
