// The game-wide helpers: settings accessors of the running application, the debug-render switch
// read once, the fixed text forms (decimal fields, "0x" hexadecimal, locale-independent), the
// degree conversion and the 49-character format.
#include "framework/core/AppHelpers.h"

#include <gtest/gtest.h>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "tests/support/CommaLocale.h"

namespace {

using namespace wz::core;
using wz::misc::Vector;

class Services : public IApplicationServices {
 public:
  // The members are already constructed when this body runs, so the helpers never see a half-built
  // object.
  Services() { SetApplicationServices(this); }
  // Runs before the members are destroyed and leaves no pointer to them behind for later tests.
  ~Services() { SetApplicationServices(nullptr); }
  CSettings& GetSettings() override { return settings; }
  CTimeManager& GetTimeManager() override { return timeManager; }
  CSettings settings;
  CTimeManager timeManager;
};

TEST(AppHelpers, AccessorsReadTheRunningApplicationsGroups) {
  // Without an application the time manager is null, but the settings accessors still return a
  // usable empty group. Both checks must stand before services is created.
  EXPECT_EQ(GetTimeManager(), nullptr);
  EXPECT_EQ(&GetConstants(), &CSettingsGroup::GetEmptyGroup());
  Services services;
  // Must come before the first IsDebugRender call in the process, because the value read then
  // stays. The gameplay group lies inside settings, the others at the top level.
  ASSERT_TRUE(services.settings.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<Constants a=\"1\"/><GUI/><GUITemplates/><Templates/><Particles/><Effects/>"
      "<settings debug_render=\"true\"><gameplay cheats=\"1\"/></settings>"));
  EXPECT_EQ(&GetAppSettings(), &services.settings);
  EXPECT_EQ(GetTimeManager(), &services.timeManager);
  struct Case {
    const CSettingsGroup& (*get)();
    const wchar_t* name;
  } const cases[] = {{GetConstants, L"Constants"},      {GetGuiSettings, L"GUI"},
                     {GetGuiTemplates, L"GUITemplates"}, {GetTemplates, L"Templates"},
                     {GetParticlesSettings, L"Particles"}, {GetEffectsSettings, L"Effects"},
                     {GetGameplaySettings, L"gameplay"}};
  // The id shows that the accessor found its own group and did not fall back to the empty one.
  for (const Case& c : cases) EXPECT_EQ(c.get().GetId(), c.name);
  EXPECT_EQ(GetGameplaySettings().GetValue(L"cheats"), L"1");
  // Read at the first call and kept.
  EXPECT_TRUE(IsDebugRender());
  // With the group renamed, a new lookup would no longer find debug_render, so the second true can
  // only be the kept value.
  services.settings.GetChildRef(L"settings")->SetId(L"gone");
  EXPECT_TRUE(IsDebugRender());
  EXPECT_EQ(GetScriptLog(), GetLog());
}

TEST(AppHelpers, TextFormsReadDecimalFieldsAndHexadecimalAfter0x) {
  struct TimeCase {
    const wchar_t* text;
    int year, month, day, hour, minute, second;
  } const times[] = {
      {L"2010 10 14 9 5 0", 2010, 10, 14, 9, 5, 0},
      {L"2010 08 14 9 5 0", 2010, 8, 14, 9, 5, 0},  // a leading zero is not octal
      {L"2010 0x0A 14", 2010, 10, 14, 0, 0, 0},
      {L"2010 x 14 9 5 0", 2010, 0, 0, 0, 0, 0},  // reading stops at the first bad field
      {L"", 0, 0, 0, 0, 0, 0},
  };
  for (const TimeCase& c : times) {
    const SystemTime t = StringToTime(c.text);
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
              std::vector<int>({c.year, c.month, c.day, c.hour, c.minute, c.second}))
        << std::string(c.text, c.text + wcslen(c.text));
  }
  // Written back without leading zeros, so the text comes out as it went in.
  EXPECT_EQ(TimeToString(StringToTime(L"2010 10 14 9 5 0")), L"2010 10 14 9 5 0");

  // The text gives alpha first, then red, green and blue. Missing fields become 255, so "128" is
  // white with alpha 128, and -1 is kept without clamping.
  struct ColorCase {
    const wchar_t* text;
    int a, r, g, b;
  } const colors[] = {
      {L"128 255 0 0", 128, 255, 0, 0},
      {L"128", 128, 255, 255, 255},
      {L"010 0x10 -1", 10, 16, -1, 255},
      {L"", 255, 255, 255, 255},
  };
  for (const ColorCase& c : colors) {
    const wz::graphics::Color color = StringToColor(c.text);
    EXPECT_EQ(std::vector<int>({color.a, color.r, color.g, color.b}), std::vector<int>({c.a, c.r, c.g, c.b}))
        << std::string(c.text, c.text + wcslen(c.text));
  }

  // The 0 in "08" does not make it octal, and the sign stands before the 0x: -(16 + 15) is -31.
  EXPECT_EQ(StringToIntVector(L"08 -0x1f"), Vector<int>(8, -31));
  EXPECT_EQ(StringToIntVector(L"5"), Vector<int>(5, 0));
  EXPECT_EQ(IntVectorToString(Vector<int>(-3, 7)), L"-3 7");
  EXPECT_EQ(StringToFloatVector(L"1.5 -2.25"), Vector<float>(1.5f, -2.25f));
  // Leading spaces are skipped and reading ends at the first character that does not belong to the
  // number.
  EXPECT_EQ(StringToFloat(L"  -2.5xyz"), -2.5f);
  EXPECT_EQ(StringToFloat(L"xyz"), 0.0f);
  EXPECT_EQ(StringToInt(L"012"), 12);
  EXPECT_EQ(StringToInt(L"0x1A"), 26);
  EXPECT_EQ(StringToInt(L"-"), 0);
  EXPECT_EQ(IntToString(-7), L"-7");
}

TEST(AppHelpers, FloatTextIgnoresTheLocale) {
  wz::test::DecimalCommaLocale comma;
  // The locale must be installed on the machine; without it the checks would prove nothing.
  if (!comma.IsActive()) GTEST_SKIP() << "no decimal-comma locale";
  EXPECT_EQ(FloatToString(2.5f), L"2.50");
  // -0.125 is exact in binary and lies halfway between two results; the even last digit is
  // expected.
  EXPECT_EQ(FloatToString(-0.125f), L"-0.12");
  EXPECT_EQ(StringToFloat(L"2.5"), 2.5f);
}

TEST(AppHelpers, DegreesUsePiAndFormatsStopAt49Characters) {
  EXPECT_EQ(DegToRad(180.0f), 3.1415927f);
  EXPECT_EQ(DegToRad(-90.0f), -1.5707964f);
  EXPECT_EQ(FormatText50(L"%s=%i", L"lives", 3), L"lives=3");
  // Of the 200 characters 49 remain; longer text is cut and not refused.
  const std::wstring longText = FormatText50(L"%s", std::wstring(200, L'x').c_str());
  EXPECT_EQ(longText, std::wstring(49, L'x'));
  const SystemTime now = GetCurrTime();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
}

}  // namespace
