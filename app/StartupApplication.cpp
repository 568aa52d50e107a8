/*
 * Shows a still backdrop with an optional level on top of it. OpenLevelDemo loads the resources,
 * opens the level and makes its window the main one; from then on Update steps the level after the
 * base update. While m_Demo is null, the backdrop is drawn without a level.
 */
#include "app/StartupApplication.h"

#include "framework/graphics/Renderer.h"
#include "game/objects/BrickTemplateRegistry.h"

namespace q5 {

namespace {

const wz::graphics::Color kField{16, 32, 64};
const wz::graphics::Color kLines{200, 200, 200};

}  // namespace

// Called here, not left to the base destructor: by then m_Demo would be gone and virtual calls
// would no longer reach this class.
CStartupApplication::~CStartupApplication() { PerformShutdown(); }

// Until the game's screens exist, every frame shows the virtual screen itself under the main
// window. Whatever part of the window lies outside it gets the letterbox bars of the render pass.
void CStartupApplication::Draw(wz::graphics::CRenderer* renderer) {
  DrawStartupFrame(renderer);
  CApplication::Draw(renderer);
}

void CStartupApplication::Update() {
  CApplication::Update();
  if (m_Demo) m_Demo->Step();
}

void CStartupApplication::LoadResources() {
  CApplication::LoadResources();
  if (!WaitWhilePaused()) return;
  GetBrickTemplateRegistry().LoadSettingsFiles();
  // No step follows, so the result is dropped; the call only holds the end of the load during a
  // pause.
  WaitWhilePaused();
}

bool CStartupApplication::OpenLevelDemo(const std::string& levelPath) {
  if (!CLevelDemo::LoadProperties(*this)) return false;
  Load();
  auto demo = std::make_unique<CLevelDemo>();
  const wz::misc::Vector<int> screen = GetRenderer()->GetSourceResolution();
  // Still true when the level does not open: the resources are loaded by now, and m_Demo stays
  // null.
  if (!demo->Open(static_cast<float>(screen.X), static_cast<float>(screen.Y), levelPath)) return true;
  m_Demo = std::move(demo);
  SetMainWindow(m_Demo->GetWindow());
  return true;
}

void CStartupApplication::CloseLevelDemo() {
  if (!m_Demo) return;
  // Cleared first, so the application is not left with the window of a level that is gone.
  SetMainWindow(nullptr);
  m_Demo.reset();
}

void CStartupApplication::DrawStartupFrame(wz::graphics::CRenderer* renderer) {
  const float w = static_cast<float>(renderer->GetSourceResolution().X);
  const float h = static_cast<float>(renderer->GetSourceResolution().Y);
  renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, w, h)), kField);
  // Lines through pixel centres: the outline runs along the outermost pixels.
  const float l = 0.5f, t = 0.5f, r = w - 0.5f, b = h - 0.5f;
  renderer->RenderLine(wz::misc::Vector<float>(l, t), wz::misc::Vector<float>(r, t), kLines);
  renderer->RenderLine(wz::misc::Vector<float>(r, t), wz::misc::Vector<float>(r, b), kLines);
  renderer->RenderLine(wz::misc::Vector<float>(r, b), wz::misc::Vector<float>(l, b), kLines);
  renderer->RenderLine(wz::misc::Vector<float>(l, b), wz::misc::Vector<float>(l, t), kLines);
  renderer->RenderLine(wz::misc::Vector<float>(l, t), wz::misc::Vector<float>(r, b), kLines);
  renderer->RenderLine(wz::misc::Vector<float>(r, t), wz::misc::Vector<float>(l, b), kLines);
  // At 800 by 600 the centre is (400, 300) and the radius 200.
  wz::graphics::RenderCircle(renderer, w / 2.0f, h / 2.0f, h / 3.0f, 64, kLines);
}

}  // namespace q5
