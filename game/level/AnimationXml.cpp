/*
 * Passes each attribute to the framework's checked readers with one common report, so that bad
 * numbers in level data are logged in the same way for floats, integers and vectors.
 */
#include "game/level/AnimationXml.h"

#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"

namespace q5 {

namespace {

wz::core::BadNumberReport Report() {
  // The placeholders take the element, the attribute and its text, in that order.
  return {wz::core::GetMiscLog(), L"Element \"%s\": attribute \"%s\" is not a finite number (\"%s\"), read as 0"};
}

}  // namespace

float ReadFloatAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadFiniteFloat(element, name, Report());
}

int ReadIntAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadCheckedInt(element, name, Report());
}

wz::misc::Vector<float> ReadVectorAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadFiniteVector(element, name, Report());
}

}  // namespace q5
