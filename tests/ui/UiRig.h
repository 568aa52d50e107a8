#pragma once
// What the screen pieces reach of the running application, for one test: a settings root (load
// property-file XML into it with Load), a time manager on a clock the test sets (the game's
// timers "main" > "game" beneath its root, so a test can pause the game), and the string table.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"

namespace q5::test {

class UiRig : public wz::core::IApplicationServices {
 public:
  UiRig() : m_Time([this] { return m_Clock; }) {
    EXPECT_NE(m_Time.AttachTimer(L"main", nullptr), nullptr);
    EXPECT_NE(m_Time.AttachTimer(L"game", m_Time.GetTimer(L"main")), nullptr);
    m_Time.Update();
    wz::core::SetApplicationServices(this);
  }
  ~UiRig() {
    if (wz::core::GetApplicationServices() == this) wz::core::SetApplicationServices(nullptr);
  }
  UiRig(const UiRig&) = delete;
  UiRig& operator=(const UiRig&) = delete;

  wz::core::CSettings& GetSettings() override { return m_Settings; }
  wz::core::CTimeManager& GetTimeManager() override { return m_Time; }

  // Adds the document's root element to the settings root, as loading a property file does.
  bool Load(const std::string& xml) { return m_Settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml); }
  // Sets the clock to `ms` and runs one frame of the timer tree.
  void At(double ms) {
    m_Clock = ms;
    m_Time.Update();
  }
  double Now() const { return m_Clock; }
  wz::core::CTimer* Timer(const wchar_t* name) { return m_Time.GetTimer(name); }

 private:
  double m_Clock = 0.0;
  wz::core::CSettings m_Settings;
  wz::core::CTimeManager m_Time;
};

}  // namespace q5::test
