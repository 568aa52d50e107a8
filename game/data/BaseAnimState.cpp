/*
 * Reads, writes and copies a key state's position and angle, with the base class handling its own
 * part first each time. Load accepts two attribute forms but Save writes only the newer, so saving
 * converts old data.
 */
#include "game/data/BaseAnimState.h"

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/level/AnimationXml.h"

namespace q5::le {

void CBaseAnimState::Load(const wz::core::CSettingsGroup* element) {
  if (!element) return;
  CAnimatedObjectState::Load(element);
  if (element->IsValue(L"x")) {  // the older form
    m_Position =
        wz::misc::Vector<float>(q5::ReadFloatAttribute(*element, L"x"), q5::ReadFloatAttribute(*element, L"y"));
    m_Angle = q5::ReadFloatAttribute(*element, L"angle");
  } else {
    m_Position = q5::ReadVectorAttribute(*element, L"ps");
    m_Angle = q5::ReadFloatAttribute(*element, L"a");
  }
  Changed();
}

void CBaseAnimState::Save(wz::misc::CXmlElement& element) const {
  CAnimatedObjectState::Save(element);
  element.Attr("ps", m_Position);
  element.Attr("a", m_Angle);
}

void CBaseAnimState::CopyFrom(const q5::CAnimatedObjectState& other) {
  CAnimatedObjectState::CopyFrom(other);
  // A state of another kind gives only its base part; the position and angle here stay as they
  // were.
  if (const auto* base = dynamic_cast<const CBaseAnimState*>(&other)) {
    m_Position = base->m_Position;
    m_Angle = base->m_Angle;
  }
  Changed();
}

}  // namespace q5::le
