/*
 * Reads, writes and copies the values that all kinds of key state share. Load, assignment and
 * CopyFrom each end by raising one program-wide counter, which tells holders of cached key-state
 * values to refresh them; Save changes nothing and leaves the counter alone.
 */
#include "game/level/AnimatedObjectState.h"

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/level/AnimationXml.h"

namespace q5 {

std::atomic<std::uint64_t> CAnimatedObjectState::s_Changes{1};

CAnimatedObjectState& CAnimatedObjectState::operator=(const CAnimatedObjectState& other) {
  wz::misc::CRefCountedObj::operator=(other);
  m_Time = other.m_Time;
  m_BeginAnimation = other.m_BeginAnimation;
  m_PathLocation = other.m_PathLocation;
  Changed();
  return *this;
}

void CAnimatedObjectState::Load(const wz::core::CSettingsGroup* element) {
  if (!element) return;
  // This one attribute picks the naming for all four values: in an element with "time" and "ba",
  // the flag is looked up as "begin_anim" and "ba" is ignored.
  const bool longForm = element->IsValue(L"time");
  m_Time = ReadFloatAttribute(*element, longForm ? L"time" : L"t");
  m_BeginAnimation = ReadIntAttribute(*element, longForm ? L"begin_anim" : L"ba") != 0;
  m_PathLocation.SetIndex(ReadIntAttribute(*element, longForm ? L"path_point" : L"pp"));
  m_PathLocation.SetCoefficient(ReadFloatAttribute(*element, longForm ? L"path_coefficient" : L"pc"));
  Changed();
}

void CAnimatedObjectState::Save(wz::misc::CXmlElement& element) const {
  element.Attr("t", m_Time);
  element.Attr("ba", m_BeginAnimation ? 1 : 0);
  element.Attr("pp", m_PathLocation.GetIndex());
  element.Attr("pc", m_PathLocation.GetCoefficient());
}

void CAnimatedObjectState::CopyFrom(const CAnimatedObjectState& other) {
  m_Time = other.m_Time;
  m_BeginAnimation = other.m_BeginAnimation;
  m_PathLocation = other.m_PathLocation;
  Changed();
}

}  // namespace q5
