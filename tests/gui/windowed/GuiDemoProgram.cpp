// The demo screen on the real application: the window host opens the 1024x768 screen, the
// application loads the data folder's property files and string table, runs the resource load
// and shows the window "gui_demo" (centred) as its main window until the window is closed.
//
// Runs in the game folder. Before its loop it prints the screen rectangles of the window and of
// the widgets "title", "picture", "ok" and "cancel", the check box's box ("check_box"), the third
// radio button's box ("radio3"), the second tab's button ("tab2"), the slider's thumb
// ("slider_thumb") and the scroll bar's thumb ("scroll_thumb") ("<id> x y width height", one a
// line), the boxes of the "Text" tab (EditDemoBoxes.h), then "ready", so that a check can find
// them on a screenshot.
#include <cstdio>
#include <memory>
#include <string>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/StringTable.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/RadioButtonGroupWidget.h"
#include "framework/gui/ScrollWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/TabWidget.h"
#include "framework/gui/Window.h"
#include "tests/gui/windowed/EditDemoBoxes.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

class CDemoApplication : public wz::core::CApplication {
 public:
  bool Init() override {
    if (!CApplication::Init()) return false;
    wz::misc::CStringTable::Instance().SetFileName(L"properties/strings.xml");
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml", L"properties/guitemplates.xml",
                                L"properties/gui.xml"})
      if (!GetSettings().LoadXml(file)) return false;
    return true;
  }
};

void Print(const char* id, const wz::misc::Vector<float>& at, const wz::misc::Vector<float>& size) {
  std::printf("%s %d %d %d %d\n", id, static_cast<int>(at.X), static_cast<int>(at.Y), static_cast<int>(size.X),
              static_cast<int>(size.Y));
}

}  // namespace

int main() {
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<CDemoApplication>();
    application->SetSystemIntegration(&host);
    wz::gui::CWindowPtrT window;
    if (!application->Init()) {
      std::fprintf(stderr, "gui_demo_program: the application did not start\n");
      exitCode = 1;
    } else {
      application->GetRenderer()->SetSourceResolution(kWidth, kHeight);
      application->ChangeScreenMode(false, true, kWidth, kHeight);
      const wz::core::CSettingsGroup* element =
          wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", L"gui_demo", true);
      if (!host.GetWindowHandle() || !element) {
        std::fprintf(stderr, "gui_demo_program: no screen or no window \"gui_demo\"\n");
        exitCode = 1;
      } else {
        application->Load();
        window = new wz::gui::CWindow();
        window->Load(*element, wz::core::GetGuiTemplates());
        window->UpdateLayout();
        const wz::misc::Vector<float> size = window->GetSize();
        window->SetOffset(static_cast<float>(static_cast<int>((kWidth - size.X) / 2)),
                          static_cast<float>(static_cast<int>((kHeight - size.Y) / 2)));
        application->SetMainWindow(window.get());
        Print("window", window->GetOffset(), size);
        for (const char* id : {"title", "picture", "ok", "cancel"}) {
          const wz::gui::CWidget* widget = window->GetWidget(std::wstring(id, id + std::char_traits<char>::length(id)), true);
          if (widget) Print(id, widget->GetAbsPos(true), widget->GetSize());
        }
        auto print = [](const char* id, const wz::gui::CWidget* widget) {
          if (widget) Print(id, widget->GetAbsPos(true), widget->GetSize());
        };
        if (auto* check = dynamic_cast<wz::gui::CCheckboxWidget*>(window->GetWidget(L"check", true)))
          print("check_box", check->GetBox().get());
        if (auto* tabs = dynamic_cast<wz::gui::CTabWidget*>(window->GetWidget(L"tabs", true)))
          if (tabs->EnumPanels() > 1) print("tab2", tabs->GetTabButton(1).get());
        if (auto* slider = dynamic_cast<wz::gui::CSliderWidget*>(window->GetWidget(L"slider", true)))
          print("slider_thumb", slider->GetThumb().get());
        if (auto* level = dynamic_cast<wz::gui::CRadioButtonGroupWidget*>(window->GetWidget(L"level", true)))
          if (level->GetButtons().size() > 2) print("radio3", level->GetButtons()[2]->GetBox().get());
        if (auto* scroll = dynamic_cast<wz::gui::CScrollWidget*>(window->GetWidget(L"scroll", true)))
          print("scroll_thumb", scroll->GetThumb().get());
        wz::test::PrintEditBoxes(*window, print);
        std::printf("ready\n");
        std::fflush(stdout);
        application->Run();
      }
    }
    window.reset();
    application.reset();
  }
  return exitCode;
}
