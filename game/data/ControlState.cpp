#include "game/data/ControlState.h"

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/level/AnimationXml.h"

namespace q5::le {

void CControlState::Load(const wz::core::CSettingsGroup* element) {
  if (!element) return;
  CBaseAnimState::Load(element);
  m_Size = q5::ReadVectorAttribute(*element, L"sz");
  m_Color = wz::graphics::Color::FromString(element->GetValue(L"cl"));
}

void CControlState::Save(wz::misc::CXmlElement& element) const {
  CBaseAnimState::Save(element);
  element.Attr("sz", m_Size);
  element.Attr("cl", m_Color);
}

void CControlState::CopyFrom(const q5::CAnimatedObjectState& other) {
  CBaseAnimState::CopyFrom(other);
  if (const auto* control = dynamic_cast<const CControlState*>(&other)) {
    m_Size = control->m_Size;
    m_Color = control->m_Color;
  }
}

}  // namespace q5::le
