#include "tests/app/LevelDemoApplication.h"

#include "app/StartupFrame.h"
#include "framework/graphics/Renderer.h"
#include "game/data/BrickTemplateRegistry.h"

namespace q5 {

CLevelDemoApplication::~CLevelDemoApplication() { PerformShutdown(); }

void CLevelDemoApplication::Draw(wz::graphics::CRenderer* renderer) {
  DrawStartupFrame(renderer);
  CApplication::Draw(renderer);
}

void CLevelDemoApplication::Update() {
  CApplication::Update();
  if (m_Demo) m_Demo->Step();
}

void CLevelDemoApplication::LoadResources() {
  CApplication::LoadResources();
  if (!WaitWhilePaused()) return;
  GetBrickTemplateRegistry().LoadSettingsFiles();
  WaitWhilePaused();
}

bool CLevelDemoApplication::OpenLevelDemo(const std::string& levelPath, bool fadeIn) {
  if (!CLevelDemo::LoadProperties(*this)) return false;
  Load();
  auto demo = std::make_unique<CLevelDemo>();
  const wz::misc::Vector<int> screen = GetRenderer()->GetSourceResolution();
  if (!demo->Open(static_cast<float>(screen.X), static_cast<float>(screen.Y), levelPath)) return false;
  // After a second and a half, brick after brick from the top left over about two seconds; each
  // takes two seconds: slow enough to be seen on a loaded machine.
  if (fadeIn) demo->FadeIn(2000.0f, 1500.0f, 1.5f);
  m_Demo = std::move(demo);
  SetMainWindow(m_Demo->GetWindow());
  return true;
}

void CLevelDemoApplication::CloseLevelDemo() {
  if (!m_Demo) return;
  SetMainWindow(nullptr);
  m_Demo.reset();
}

}  // namespace q5
