#include "editors/level/objects/SelectionValues.h"

#include <charconv>
#include <cmath>

#include "editors/level/objects/SpecialObjectControl.h"
#include "game/data/BrickTemplate.h"

namespace q5::le {

namespace {

// The 32-bit float nearest 3.1415: the dialogs' pi.
constexpr float kPi = 3.1415f;

// The text narrowed when it holds only a sign, digits, a point and an exponent (letters "e" and
// "E"); false otherwise, so "inf", "nan", hexadecimal forms and blanks never read.
bool NarrowNumberText(const std::wstring& text, bool allowFraction, std::string& narrow) {
  narrow.clear();
  narrow.reserve(text.size());
  for (const wchar_t c : text) {
    const bool digit = c >= L'0' && c <= L'9';
    const bool sign = c == L'+' || c == L'-';
    const bool fraction = c == L'.' || c == L'e' || c == L'E';
    if (!digit && !sign && !(allowFraction && fraction)) return false;
    narrow.push_back(static_cast<char>(c));
  }
  // from_chars takes no plus sign; a sign before a further sign is no number.
  if (!narrow.empty() && narrow[0] == '+') {
    narrow.erase(0, 1);
    if (!narrow.empty() && (narrow[0] == '-' || narrow[0] == '+')) return false;
  }
  return !narrow.empty();
}

template <class V>
bool ReadWhole(const std::string& narrow, V& value) {
  V read{};
  const char* end = narrow.data() + narrow.size();
  const std::from_chars_result result = std::from_chars(narrow.data(), end, read);
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = read;
  return true;
}

}  // namespace

std::wstring NumberToText(float value) {
  // As printf's "%.7g" writes it, in the "C" form whatever the locale.
  char buffer[32];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
  return std::wstring(buffer, result.ptr);
}

std::wstring NumberToText(int value) { return std::to_wstring(value); }

bool TextToNumber(const std::wstring& text, float& value) {
  std::string narrow;
  return NarrowNumberText(text, true, narrow) && ReadWhole(narrow, value);
}

bool TextToNumber(const std::wstring& text, int& value) {
  std::string narrow;
  return NarrowNumberText(text, false, narrow) && ReadWhole(narrow, value);
}

float ConvertAngle(float value, bool toDegrees) {
  // Worked in double and rounded once, so 90 degrees come back as 90 after a round trip.
  const double x = value;
  return static_cast<float>(toDegrees ? x * 180.0 / kPi : x * kPi / 180.0);
}

wz::graphics::Color MakeColor(int alpha, int red, int green, int blue) {
  return wz::graphics::Color(red, green, blue, alpha);
}

namespace selection_detail {

const CBlackHoleParam* BlackHoleOf(const CSpecialObjectControl& control) {
  return dynamic_cast<const CBlackHoleParam*>(control.GetData().parameters.get());
}

CBlackHoleParam* BlackHoleOf(CSpecialObjectControl& control) {
  return dynamic_cast<CBlackHoleParam*>(control.GetData().parameters.get());
}

}  // namespace selection_detail

bool JoinsParentGroup(const Brick& record, wz::gui::CTreeWidget::CNode*& node) {
  if (record.PhysicalState == q5::CBrickTemplate::PhysicalStatic) return false;
  node = node ? node->GetParent() : nullptr;
  return true;
}

}  // namespace q5::le
