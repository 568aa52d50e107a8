/*
 * Drives the start-up from the per-frame update, polling the branding child and the application's
 * load state. The end of the branding leads to the load thread, and the loaded state leads to the
 * main script. The two steps are separate checks, so each one simply waits for a later frame until
 * its condition holds.
 */
#include "game/ui/LoadWindow.h"

#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "game/ui/GameApplication.h"

namespace q5 {

namespace {

constexpr int kLoadNone = 0;
constexpr int kLoadLoaded = 3;

}  // namespace

CLoadWindow::CLoadWindow() {
  IGameApplication* application = GetGameApplication();
  m_Branch = new CBranch(application ? application->GetGameFolder() : std::wstring(), L"branch\\branch.xml",
                         L"loading");
  m_Branch->SetLayer(LayerAlwaysOnTop);
  AddWidget(m_Branch);
}

CLoadWindow::~CLoadWindow() = default;

void CLoadWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  SetColor(wz::graphics::Color(0, 0, 0, 0));
}

void CLoadWindow::DoUpdate() {
  wz::gui::CWindow::DoUpdate();
  IGameApplication* application = GetGameApplication();
  if (!application) return;
  // A missing branch counts as a finished one. Only load state 0 permits a start, so a load
  // already under way or complete is not started again.
  if ((!m_Branch || m_Branch->IsDone()) && application->GetLoadState() == kLoadNone) {
    application->StartLoadThread();
    SetColor(wz::graphics::Color(255, 255, 255, 255));
  }
  if (!m_Finished && application->GetLoadState() == kLoadLoaded) {
    // Set before the script runs, so an update entered again from the script cannot run it a
    // second time.
    m_Finished = true;
    AddFlags(FlagDead);
    application->RunMainScript();
  }
}

boost::intrusive_ptr<CLoadWindow> CreateLoadWindow(const wz::core::CSettingsGroup& settings) {
  boost::intrusive_ptr<CLoadWindow> window(new CLoadWindow());
  const wz::core::CSettingsGroup* element = settings.GetChildByAttributeRef(L"window", L"id", L"loading", true);
  if (!element)
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning, L"No window \"loading\": the load window is empty");
  window->Load(element ? *element : wz::core::CSettingsGroup::GetEmptyGroup(), settings.GetChild(L"GUITemplates"));
  return window;
}

}  // namespace q5
