#pragma once
// What effects reach of the running application, for one test: a settings root (load the
// effects section into it with LoadSettings) and a time manager on a hand-set clock with the
// game's timer tree ("main" > "game" > ... > "bonus_main_timer" ...). Advance moves the clock on
// and runs one frame of the timer tree, as the game's frame does before it updates the level.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"

namespace q5::test {

class EffectRig : public wz::core::IApplicationServices {
 public:
  EffectRig() : m_Time([this] { return m_Clock; }) {
    // The game's timer tree, each timer under its parent.
    static const wchar_t* const kTree[][2] = {
        {L"main", nullptr},
        {L"game", L"main"},
        {L"physics", L"game"},
        {L"background_timer", L"game"},
        {L"gameplay_timer", L"game"},
        {L"feedback_timer", L"game"},
        {L"brick_feedback_timer", L"feedback_timer"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"level_object_animation_timer", L"gameplay_timer"},
        {L"animation_timer", L"level_object_animation_timer"},
        {L"script_timer", L"level_object_animation_timer"},
        {L"occurrence_timer", L"game"},
        {L"visual_effects_timer", L"game"},
    };
    for (const auto& row : kTree)
      EXPECT_NE(m_Time.AttachTimer(row[0], row[1] ? m_Time.GetTimer(row[1]) : nullptr), nullptr);
    m_Time.Update();
    wz::core::SetApplicationServices(this);
  }
  ~EffectRig() { wz::core::SetApplicationServices(nullptr); }
  EffectRig(const EffectRig&) = delete;
  EffectRig& operator=(const EffectRig&) = delete;

  wz::core::CSettings& GetSettings() override { return m_Settings; }
  wz::core::CTimeManager& GetTimeManager() override { return m_Time; }

  // Adds the document's root element to the settings root, as loading a property file does.
  bool LoadSettings(const std::string& xml) { return m_Settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml); }
  wz::core::CTimer* Timer(const wchar_t* name) { return m_Time.GetTimer(name); }
  // Moves the clock on by `ms` and runs one frame of the timer tree.
  void Advance(double ms) {
    m_Clock += ms;
    m_Time.Update();
  }

 private:
  double m_Clock = 0.0;
  wz::core::CSettings m_Settings;
  wz::core::CTimeManager m_Time;
};

}  // namespace q5::test
