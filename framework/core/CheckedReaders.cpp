/*
 * Reads numbers from settings elements so that bad text ends as a result the caller can handle.
 * The Try functions turn a failed conversion into false; the Read functions build on them, log the
 * failure through the caller's report and return 0.
 */
#include "framework/core/CheckedReaders.h"

#include <boost/lexical_cast.hpp>

#include <cmath>

#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"

namespace wz::core {

namespace {

void LogBadNumber(const CSettingsGroup& element, const wchar_t* name, const BadNumberReport& report) {
  // The raw text is fetched again because the failed conversion left no value to show.
  LogPrintW(report.log, LogWarning, report.format, element.GetId().c_str(), name, element.GetValue(name).c_str());
}

}  // namespace

bool TryReadFiniteFloat(const CSettingsGroup& element, const wchar_t* name, float& out) {
  // A local takes the value so that out stays untouched when the number is rejected.
  float value = 0.0f;
  try {
    value = element.GetFloatValue(name);
  } catch (const boost::bad_lexical_cast&) {
    return false;
  }
  // Infinity and NaN can arrive without an exception, so they need their own test.
  if (!std::isfinite(value)) return false;
  out = value;
  return true;
}

bool TryReadInt(const CSettingsGroup& element, const wchar_t* name, int& out) {
  try {
    out = element.GetIntValue(name);
  } catch (const boost::bad_lexical_cast&) {
    return false;
  }
  return true;
}

float ReadFiniteFloat(const CSettingsGroup& element, const wchar_t* name, const BadNumberReport& report) {
  float value = 0.0f;
  if (TryReadFiniteFloat(element, name, value)) return value;
  LogBadNumber(element, name, report);
  return 0.0f;
}

int ReadCheckedInt(const CSettingsGroup& element, const wchar_t* name, const BadNumberReport& report) {
  int value = 0;
  if (TryReadInt(element, name, value)) return value;
  LogBadNumber(element, name, report);
  return 0;
}

wz::misc::Vector<float> ReadFiniteVector(const CSettingsGroup& element, const wchar_t* name,
                                         const BadNumberReport& report) {
  wz::misc::Vector<float> v = element.GetVectorValue(name);
  // One warning covers both components, and the finite one is kept: an infinite X with Y 5 gives
  // (0, 5).
  if (!std::isfinite(v.X) || !std::isfinite(v.Y)) {
    LogBadNumber(element, name, report);
    if (!std::isfinite(v.X)) v.X = 0.0f;
    if (!std::isfinite(v.Y)) v.Y = 0.0f;
  }
  return v;
}

}  // namespace wz::core
