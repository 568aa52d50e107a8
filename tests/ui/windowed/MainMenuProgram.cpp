// The main menu window of the data folder on the real application: the window host opens the
// 1024x768 screen, the application loads the data folder's property files and runs the resource
// load, and the window "main_menu" of "properties/gui.xml", loaded as the game's main menu, is the
// main window until the window is closed. Runs in the game folder.
#include <cstdio>
#include <memory>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "game/ui/MainMenu.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

class CMenuApplication : public wz::core::CApplication {
 public:
  bool Init() override {
    if (!CApplication::Init()) return false;
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml", L"properties/guitemplates.xml",
                                L"properties/gui.xml"})
      if (!GetSettings().LoadXml(file)) return false;
    return true;
  }
};

}  // namespace

int main() {
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<CMenuApplication>();
    application->SetSystemIntegration(&host);
    boost::intrusive_ptr<q5::CMainMenu> menu;
    if (!application->Init()) {
      std::fprintf(stderr, "main_menu_program: the application did not start\n");
      exitCode = 1;
    } else {
      application->GetRenderer()->SetSourceResolution(kWidth, kHeight);
      application->ChangeScreenMode(false, true, kWidth, kHeight);
      const wz::core::CSettingsGroup* element =
          wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", L"main_menu", true);
      if (!host.GetWindowHandle() || !element) {
        std::fprintf(stderr, "main_menu_program: no screen or no window \"main_menu\"\n");
        exitCode = 1;
      } else {
        application->Load();
        menu = new q5::CMainMenu();
        menu->Load(*element, wz::core::GetGuiTemplates());
        menu->UpdateLayout();
        application->SetMainWindow(menu.get());
        application->Run();
      }
    }
    menu.reset();
    application.reset();
  }
  return exitCode;
}
