/*
 * Gives short access to the running application's settings and time manager, and converts values
 * to and from text. The settings getters all go through GetAppSettings, which asks the published
 * application services on each call, so they follow the application as it comes and goes. The text
 * readers fill their defaults first and let the scanner overwrite the fields it can read.
 */
#include "framework/core/AppHelpers.h"

#include <cstdarg>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Format.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"

namespace wz::core {

namespace {

using wz::misc::FormatW;
using wz::misc::VFormatW;

constexpr std::size_t kText50Length = 49;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

CSettings& GetAppSettings() {
  if (IApplicationServices* services = GetApplicationServices()) return services->GetSettings();
  // Created on the first call without an application and never destroyed, so references to it stay
  // valid through process exit.
  static CSettings* const empty = new CSettings();
  return *empty;
}

const CSettingsGroup& GetConstants() { return GetAppSettings().GetChild(L"Constants"); }
const CSettingsGroup& GetGuiSettings() { return GetAppSettings().GetChild(L"GUI"); }
const CSettingsGroup& GetGuiTemplates() { return GetAppSettings().GetChild(L"GUITemplates"); }
const CSettingsGroup& GetTemplates() { return GetAppSettings().GetChild(L"Templates"); }
const CSettingsGroup& GetParticlesSettings() { return GetAppSettings().GetChild(L"Particles"); }
const CSettingsGroup& GetEffectsSettings() { return GetAppSettings().GetChild(L"Effects"); }
const CSettingsGroup& GetGameplaySettings() {
  return GetAppSettings().GetChild(L"settings").GetChild(L"gameplay");
}

CTimeManager* GetTimeManager() {
  IApplicationServices* services = GetApplicationServices();
  return services ? &services->GetTimeManager() : nullptr;
}

bool IsDebugRender() {
  // The first call fixes the answer, even one made while the empty root stands in, so later
  // settings changes have no effect.
  static const bool debugRender = GetAppSettings().GetChild(L"settings").GetBoolValue(L"debug_render");
  return debugRender;
}

CSubSystemLogClient* GetScriptLog() { return GetLog(); }

// "2024 5 17 8 30" leaves second at 0. Day of week and milliseconds are not part of the text and
// are not set here.
SystemTime StringToTime(const std::wstring& text) {
  int fields[6] = {0, 0, 0, 0, 0, 0};
  ScanIntFields(text, fields, 6);
  SystemTime time;
  time.year = fields[0];
  time.month = fields[1];
  time.day = fields[2];
  time.hour = fields[3];
  time.minute = fields[4];
  time.second = fields[5];
  return time;
}

std::wstring TimeToString(const SystemTime& t) {
  return FormatW(L"%i %i %i %i %i %i", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

wz::misc::Vector<int> StringToIntVector(const std::wstring& text) {
  int v[2] = {0, 0};
  ScanIntFields(text, v, 2);
  return wz::misc::Vector<int>(v[0], v[1]);
}

std::wstring IntVectorToString(const wz::misc::Vector<int>& v) { return FormatW(L"%i %i", v.X, v.Y); }

wz::misc::Vector<float> StringToFloatVector(const std::wstring& text) { return ParseFloatVector(text); }

wz::graphics::Color StringToColor(const std::wstring& text) {
  // Alpha comes first: "128 255 0" gives alpha 128, red 255, green 0, and blue keeps 255.
  int argb[4] = {255, 255, 255, 255};
  ScanIntFields(text, argb, 4);
  wz::graphics::Color color;
  color.SetARGB(argb[0], argb[1], argb[2], argb[3]);
  return color;
}

float StringToFloat(const std::wstring& text) { return ParseLeadingFloat(text); }

int StringToInt(const std::wstring& text) {
  int value = 0;
  ScanIntFields(text, &value, 1);
  return value;
}

// Rounding to two decimals loses precision: 3.14159 is written as "3.14" and reads back as that.
std::wstring FloatToString(float value) { return FormatW(L"%.2f", static_cast<double>(value)); }

std::wstring IntToString(int value) { return FormatW(L"%i", value); }

SystemTime GetCurrTime() { return wz::os::GetLocalTime(); }

float DegToRad(float degrees) { return static_cast<float>(static_cast<double>(degrees) / 180.0 * kPi); }

std::wstring FormatText50(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = VFormatW(format, args);
  va_end(args);
  // The text is formatted whole and then cut, so long arguments cost only the tail of the result.
  if (text.size() > kText50Length) text.resize(kText50Length);
  return text;
}

}  // namespace wz::core
