#pragma once
// Number readers for outside data (layouts, level files, backgrounds): a text that does not read
// as a number, or a number that is not finite, is logged and read as 0, so one bad value never
// stops the rest of a file nor lets NaN into the arithmetic that follows. Each loader names the
// channel and the text of its warning.
//
// Any thread that may log.

#include "framework/core/Vector.h"

namespace wz::core {

class CSettingsGroup;
class CSubSystemLogClient;

// The warning of one loader: logged at level 20 on `log` with the element's id, the attribute's
// name and its text, in that order, for the format's three "%s".
struct BadNumberReport {
  CSubSystemLogClient* log;
  const wchar_t* format;
};

// The attribute as a finite float into `out` (0 when absent or empty); false, `out` untouched and
// nothing logged, when it is not one finite number. For loaders with a warning of their own.
bool TryReadFiniteFloat(const CSettingsGroup& element, const wchar_t* name, float& out);
// The attribute as an integer into `out` (0 when absent or empty); false, `out` untouched and
// nothing logged, when it is not one integer in range.
bool TryReadInt(const CSettingsGroup& element, const wchar_t* name, int& out);

// The attribute as a float: 0 when absent or empty, and 0 (logged) when not one finite number.
float ReadFiniteFloat(const CSettingsGroup& element, const wchar_t* name, const BadNumberReport& report);
// The attribute as an integer: 0 when absent or empty, and 0 (logged) when not one integer in range.
int ReadCheckedInt(const CSettingsGroup& element, const wchar_t* name, const BadNumberReport& report);
// "x y": a component that is not finite reads as 0 (logged).
wz::misc::Vector<float> ReadFiniteVector(const CSettingsGroup& element, const wchar_t* name,
                                         const BadNumberReport& report);

}  // namespace wz::core
