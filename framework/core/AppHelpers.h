#pragma once
// Short ways to what the game's classes and scripts read everywhere: the frequently used groups
// of the running application's settings root, its time manager, the debug-render switch, the
// script log channel, and conversions between values and the program's fixed text forms.
// Numbers are read and written independently of the locale.
//
// Threads: main thread (the settings accessors read the running application's tree).

#include <string>

#include "framework/base/Color.h"
#include "framework/core/Vector.h"
#include "platform/os/Clock.h"

namespace wz::core {

class CSettings;
class CSettingsGroup;
class CTimeManager;
class CSubSystemLogClient;

// A date and time: year, month 1..12, day of week, day, hour, minute, second, milliseconds.
using SystemTime = wz::os::LocalTime;

// The running application's settings root; an empty root while no application exists.
CSettings& GetAppSettings();
// Looks a top-level settings group up by name; a missing one yields the shared empty group.
const CSettingsGroup& GetConstants();          // "Constants"
const CSettingsGroup& GetGuiSettings();        // "GUI"
const CSettingsGroup& GetGuiTemplates();       // "GUITemplates"
const CSettingsGroup& GetTemplates();          // "Templates"
const CSettingsGroup& GetParticlesSettings();  // "Particles"
const CSettingsGroup& GetEffectsSettings();    // "Effects"
const CSettingsGroup& GetGameplaySettings();   // "gameplay" inside "settings"
// The running application's time manager; null while no application exists.
CTimeManager* GetTimeManager();
// "debug_render" of "settings", read at the first call and then kept for the process.
bool IsDebugRender();
// The game's script log channel ("lua").
CSubSystemLogClient* GetScriptLog();

// Six integers "year month day hour minute second"; fields that do not read stay 0.
SystemTime StringToTime(const std::wstring& text);
std::wstring TimeToString(const SystemTime& time);
// "x y" as integers; fields that do not read stay 0.
wz::misc::Vector<int> StringToIntVector(const std::wstring& text);
std::wstring IntVectorToString(const wz::misc::Vector<int>& v);
// "x y" as floats; fields that do not read stay 0.
wz::misc::Vector<float> StringToFloatVector(const std::wstring& text);
// "alpha red green blue" as integers, starting from white: channels not given stay 255.
wz::graphics::Color StringToColor(const std::wstring& text);
// The leading number of the text; 0 when there is none.
float StringToFloat(const std::wstring& text);
int StringToInt(const std::wstring& text);
// Two decimals.
std::wstring FloatToString(float value);
std::wstring IntToString(int value);

// The local date and time now.
SystemTime GetCurrTime();
// Degrees to radians.
float DegToRad(float degrees);
// The framework's formatter, cut to at most 49 characters.
std::wstring FormatText50(const wchar_t* format, ...);

}  // namespace wz::core
