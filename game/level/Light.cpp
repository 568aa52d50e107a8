/*
 * Loads a light's settings from level data and writes the directional light back under the
 * attribute names that its Load reads. Optional values are replaced only when present, and a
 * direction is taken only if it is usable, so defaults survive incomplete data.
 */
#include "game/level/Light.h"

#include <cmath>

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/level/AnimationXml.h"

namespace q5 {

bool CLight::Load(const wz::core::CSettingsGroup& element) {
  if (element.IsValue(L"color")) m_Color = wz::graphics::Color::FromString(element.GetValue(L"color"));
  if (element.IsValue(L"id")) m_Id = element.GetValue(L"id");
  return true;
}

bool CDirectionalLight::Load(const wz::core::CSettingsGroup& element) {
  CLight::Load(element);
  // Missing parts read as 0, and SetDirection refuses (0, 0), so an element without a direction
  // keeps the current one.
  SetDirection(wz::misc::Vector<float>(ReadFloatAttribute(element, L"dir_x"), ReadFloatAttribute(element, L"dir_y")));
  if (element.IsValue(L"shadow_dist")) m_ShadowDistance = ReadFloatAttribute(element, L"shadow_dist");
  if (element.IsValue(L"shadow_alpha")) m_ShadowAlpha = ReadIntAttribute(element, L"shadow_alpha");
  return true;
}

void CDirectionalLight::Save(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement element(&parent, "dir_light");
  element.Attr("id", GetId());
  element.Attr("color", GetColor());
  element.Attr("dir_x", m_Direction.X);
  element.Attr("dir_y", m_Direction.Y);
  element.Attr("shadow_dist", m_ShadowDistance);
  element.Attr("shadow_alpha", m_ShadowAlpha);
}

void CDirectionalLight::SetDirection(const wz::misc::Vector<float>& direction) {
  // A part that is no finite number, or a vector too short to give a way, leaves the direction.
  if (!std::isfinite(direction.X) || !std::isfinite(direction.Y)) return;
  // A vector such as (0.0006, 0.0006), about 0.00085 long, is refused. Accepted vectors are stored
  // at their given length, not normalised.
  if (!(std::hypot(static_cast<double>(direction.X), static_cast<double>(direction.Y)) >= 0.001)) return;
  m_Direction = direction;
}

}  // namespace q5
