/*
 * Handles a key state's size and colour on top of the base state: loading, saving and copying each
 * run the base version first, then treat these two fields. Save writes only the newer form, so a
 * state read from "width" and "red" goes back as "sz" and "cl".
 */
#include "game/data/ControlState.h"

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/level/AnimationXml.h"

namespace q5::le {

void CControlState::Load(const wz::core::CSettingsGroup* element) {
  // A null element leaves the state as it was, and Changed() is not called.
  if (!element) return;
  CBaseAnimState::Load(element);
  if (element->IsValue(L"width")) {  // the older form
    m_Size = wz::misc::Vector<float>(q5::ReadFloatAttribute(*element, L"width"),
                                     q5::ReadFloatAttribute(*element, L"height"));
    m_Color = wz::graphics::Color(q5::ReadIntAttribute(*element, L"red"), q5::ReadIntAttribute(*element, L"green"),
                                  q5::ReadIntAttribute(*element, L"blue"), q5::ReadIntAttribute(*element, L"alpha"));
    m_Color.Saturate();  // the channels are bytes wherever the colour is used or written
  } else {
    m_Size = q5::ReadVectorAttribute(*element, L"sz");
    m_Color = wz::graphics::Color::FromString(element->GetValue(L"cl"));
  }
  Changed();
}

void CControlState::Save(wz::misc::CXmlElement& element) const {
  CBaseAnimState::Save(element);
  element.Attr("sz", m_Size);
  element.Attr("cl", m_Color);
}

void CControlState::CopyFrom(const q5::CAnimatedObjectState& other) {
  CBaseAnimState::CopyFrom(other);
  // A state of another kind gives only its base fields; size and colour here keep their values.
  if (const auto* control = dynamic_cast<const CControlState*>(&other)) {
    m_Size = control->m_Size;
    m_Color = control->m_Color;
  }
  Changed();
}

}  // namespace q5::le
