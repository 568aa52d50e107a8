#pragma once
// What the game's visual pieces reach of the running application, for one test: a settings root
// the test fills from XML and a time manager on a hand-set clock, holding the game's timer groups
// "bonus_main_timer" and "visual_effects_timer" under "game".
//
//   q5::test::GameTimersRig rig;
//   rig.LoadSettings("<Effects><effect id=\"a\" type=\"particle_effect\"/></Effects>");
//   rig.Advance(16);  // one frame of 16 ms

#include <gtest/gtest.h>

#include <string>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"

namespace q5::test {

class GameTimersRig : public wz::core::IApplicationServices {
 public:
  GameTimersRig() : m_Time([this] { return m_Clock; }) {
    wz::core::SetApplicationServices(this);
    wz::core::CTimer* game = m_Time.AttachTimer(L"game", nullptr);
    wz::core::CTimer* gameplay = m_Time.AttachTimer(L"gameplay_timer", game);
    bonusMain = m_Time.AttachTimer(L"bonus_main_timer", gameplay);
    visualEffects = m_Time.AttachTimer(L"visual_effects_timer", game);
  }
  ~GameTimersRig() { wz::core::SetApplicationServices(nullptr); }
  GameTimersRig(const GameTimersRig&) = delete;
  GameTimersRig& operator=(const GameTimersRig&) = delete;

  wz::core::CSettings& GetSettings() override { return m_Settings; }
  wz::core::CTimeManager& GetTimeManager() override { return m_Time; }

  // Adds the XML's root element as one more child of the settings root.
  void LoadSettings(const std::string& xml) {
    EXPECT_TRUE(m_Settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml)) << xml;
  }
  // Moves the clock on by `ms` and runs one frame of the timer tree.
  void Advance(double ms) {
    m_Clock += ms;
    m_Time.Update();
  }

  wz::core::CTimer* bonusMain = nullptr;
  wz::core::CTimer* visualEffects = nullptr;

 private:
  double m_Clock = 0.0;
  wz::core::CSettings m_Settings;
  wz::core::CTimeManager m_Time;
};

}  // namespace q5::test
