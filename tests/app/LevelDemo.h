#pragma once
// The demo level on the program's start-up screen, until the game window exists: a level file of
// the game folder ("levels/demo.xml" unless told otherwise), with the pictures of "properties/level_resources.xml",
// shown by a "q5_level_widget" (made by the widget factory) in a window over the start-up frame,
// with a ball made from the ball template "demo_ball" and launched by its velocity, in front of the
// animated background "demo" of "properties/backgrounds.xml". Each frame
// steps the physics by 20 ms, fetches the results and updates the level.
//
// Main thread only.

#include <memory>
#include <string>

#include "framework/gui/Window.h"
#include "game/data/Player.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"

namespace wz::core {
class CApplication;
}

namespace q5 {

class CLevelWidget;

class CLevelDemo {
 public:
  static constexpr const char* kLevelFile = "levels/demo.xml";
  // The physics step of a frame, in milliseconds.
  static constexpr float kStepMs = 20.0f;

  CLevelDemo();
  ~CLevelDemo();
  CLevelDemo(const CLevelDemo&) = delete;
  CLevelDemo& operator=(const CLevelDemo&) = delete;

  // Reads the level's property file into the application's settings (before its resources are
  // loaded); false when it is missing.
  static bool LoadProperties(wz::core::CApplication& application);
  // Builds the level from the level file and its window; false (logged) when the file cannot be
  // read.
  bool Open(float screenWidth, float screenHeight, const std::string& levelPath = kLevelFile);
  wz::gui::CWindow* GetWindow() const { return m_Window.get(); }
  CLevel* GetLevel() const { return m_Level.get(); }
  // One frame: the physics step and fetch, then the level's update.
  void Step();
  // The level's own time (ms): the sum of its fixed steps, which a slow machine stretches.
  double GetTime() const { return m_Time; }
  // The level's appearance, until the level start does it: every brick fades in over
  // `brickTime` ms after a delay of `delayBase` ms plus `delayPerPixel` ms per pixel of its
  // x + y (the top left first), and the first ball appears as the ball constants' "creation"
  // says. All on "occurrence_timer".
  void FadeIn(float brickTime, float delayBase, float delayPerPixel);

 private:
  CPlayer m_Player;
  std::unique_ptr<CLevel> m_Level;
  wz::gui::CWindowPtrT m_Window;
  CLevelWidget* m_Widget = nullptr;
  double m_Time = 0.0;
};

}  // namespace q5
