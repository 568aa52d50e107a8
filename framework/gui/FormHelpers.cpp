#include "framework/gui/FormHelpers.h"

#include <cmath>
#include <limits>

#include "framework/core/SettingsGroup.h"
#include "framework/gui/EditWidget.h"

namespace wz::gui {

EditNumber ReadIntFromEdit(int& target, const CEditWidget* edit, int scale) {
  if (!edit) return EditNumber::Unchanged;
  long long value = 0;
  // No leading number leaves 0; digits beyond the int range keep a size the check below sees.
  wz::core::ScanWideInts(edit->GetText(), false, &value, 1);
  const long double product = static_cast<long double>(value) * scale;
  if (product < std::numeric_limits<int>::min() || product > std::numeric_limits<int>::max())
    return EditNumber::Refused;
  const int result = static_cast<int>(product);
  if (result == target) return EditNumber::Unchanged;
  target = result;
  return EditNumber::Changed;
}

EditNumber ReadFloatFromEdit(float& target, const CEditWidget* edit, float scale) {
  if (!edit) return EditNumber::Unchanged;
  const double product = static_cast<double>(wz::core::ParseLeadingFloat(edit->GetText())) * scale;
  // "nan", "inf" and numbers beyond the float range are refused.
  if (!std::isfinite(product) || std::fabs(product) > std::numeric_limits<float>::max()) return EditNumber::Refused;
  const float result = static_cast<float>(product);
  if (std::isfinite(target) && std::fabs(result - target) < 0.001f) return EditNumber::Unchanged;
  target = result;
  return EditNumber::Changed;
}

bool UpdateIntFromEdit(int& target, const CEditWidget* edit, int scale) {
  return ReadIntFromEdit(target, edit, scale) == EditNumber::Changed;
}

bool UpdateFloatFromEdit(float& target, const CEditWidget* edit, float scale) {
  return ReadFloatFromEdit(target, edit, scale) == EditNumber::Changed;
}

std::wstring MakeNumberedId(const std::wstring& prefix, int number) {
  // The integer part of the decimal logarithm, counted exactly on the digits; below 10 it counts
  // as 1, so one to nine get three zeros just as ten to ninety-nine do.
  int logarithm = 0;
  for (long long rest = number; rest >= 10; rest /= 10) ++logarithm;
  const int zeros = 4 - (logarithm == 0 ? 1 : logarithm);
  std::wstring id = prefix + L"_";
  if (zeros > 0) id.append(static_cast<std::size_t>(zeros), L'0');
  return id + std::to_wstring(number);
}

}  // namespace wz::gui
