#pragma once
// The demo level's application: every frame shows the start-up frame under the main window, which
// is a level of the game folder (the demo level by default) with its ball. Its resource load reads
// the brick templates of both settings files after the resources. The level demo program runs it,
// and the shipped data's tests open every level of the game folder in it.
//
// Made and run on the main thread; LoadResources runs on the loading thread when one is started.

#include <memory>
#include <string>
#include <utility>

#include "framework/app/Application.h"
#include "tests/app/LevelDemo.h"

namespace q5 {

class CLevelDemoApplication : public wz::core::CApplication {
 public:
  // On the process clock, or on `clock` (a frame clock makes the level's timers keep step with
  // its physics).
  explicit CLevelDemoApplication(wz::core::CTimeManager::ClockSource clock = {})
      : wz::core::CApplication(std::move(clock)) {}
  // The loading thread runs LoadResources of this class: it is stopped and joined before this
  // part of the object goes.
  ~CLevelDemoApplication() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  void Update() override;
  // The resource walk, then the brick templates of both settings files (handed by the registry
  // to the main thread); a shutdown or a pause stops or holds the load between the steps.
  void LoadResources() override;

  // The level file `levelPath` of the game folder. The level needs its pictures before it opens,
  // so the resources are loaded here, before the loop; false when the folder has no demo
  // properties or the level did not open. With `fadeIn` the bricks and the ball appear one by
  // one (CLevelDemo::FadeIn).
  bool OpenLevelDemo(const std::string& levelPath = CLevelDemo::kLevelFile, bool fadeIn = false);
  // The window and the level go before the application's services.
  void CloseLevelDemo();
  CLevelDemo* GetLevelDemo() const { return m_Demo.get(); }

 private:
  std::unique_ptr<CLevelDemo> m_Demo;
};

}  // namespace q5
