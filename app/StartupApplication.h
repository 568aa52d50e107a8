#pragma once
// The application the program runs until the game's own application class takes over: every
// frame shows the start-up frame (the virtual screen's field, outline, diagonals and circle) under
// the main window, which is the demo level of the game folder when it has one. Its resource load
// reads the brick templates of both settings files after the resources.
//
// Made and run on the main thread; LoadResources runs on the loading thread when one is started.

#include <memory>
#include <string>

#include "app/LevelDemo.h"
#include "framework/app/Application.h"

namespace q5 {

class CStartupApplication : public wz::core::CApplication {
 public:
  // The loading thread runs LoadResources of this class: it is stopped and joined before this
  // part of the object goes.
  ~CStartupApplication() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  void Update() override;
  // The resource walk, then the brick templates of both settings files (handed by the registry
  // to the main thread); a shutdown or a pause stops or holds the load between the steps.
  void LoadResources() override;

  // The game's screen: the level file `levelPath` of the game folder, when there is one. The level
  // needs its pictures before it opens, so the resources are loaded here, before the loop; false
  // when the folder has no demo and nothing was loaded.
  bool OpenLevelDemo(const std::string& levelPath = CLevelDemo::kLevelFile);
  // The window and the level go before the application's services.
  void CloseLevelDemo();
  CLevelDemo* GetLevelDemo() const { return m_Demo.get(); }

 private:
  void DrawStartupFrame(wz::graphics::CRenderer* renderer);

  std::unique_ptr<CLevelDemo> m_Demo;
};

}  // namespace q5
