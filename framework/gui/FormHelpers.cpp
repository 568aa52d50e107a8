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

}  // namespace wz::gui
