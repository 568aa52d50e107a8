#include "game/effects/EffectReaders.h"

#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"

namespace q5 {

namespace {

wz::core::BadNumberReport Report() {
  return {wz::core::GetLog(), L"Effect \"%s\": attribute \"%s\" is not a finite number (\"%s\"), read as 0"};
}

}  // namespace

float ReadEffectFloat(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadFiniteFloat(element, name, Report());
}

int ReadEffectInt(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadCheckedInt(element, name, Report());
}

wz::misc::Vector<float> ReadEffectVector(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadFiniteVector(element, name, Report());
}

}  // namespace q5
