// The credits on the real application: a black 1024x768 screen with a 400 x 400 credits widget at
// (312, 200) sliding the demo text (300 pixels, a red line, 20 pixels, the demo picture centred, a cyan line,
// a long gap, a last line) at the "speed" of the demo constants. Runs in the game folder. Before
// its loop it prints "credits x y width height", "speed <pixels a second>" and "ready"; it ends
// when its window is closed.
#include <cstdio>
#include <memory>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/BaseWindow.h"
#include "game/ui/CreditsTextSlideWidget.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

class CCreditsApplication : public wz::core::CApplication {
 public:
  bool Init() override {
    if (!CApplication::Init()) return false;
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml", L"properties/constants.xml"})
      if (!GetSettings().LoadXml(file)) return false;
    return true;
  }
};

class CBlackScreen : public wz::gui::CBaseWindow {
 public:
  CBlackScreen() : CBaseWindow(L"screen") { SetSize(static_cast<float>(kWidth), static_cast<float>(kHeight)); }
  void DoDraw(wz::graphics::CRenderer& renderer) override {
    renderer.RenderFilledPoly4(
        wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight))),
        wz::graphics::Color(0, 0, 0, 255));
    CBaseWindow::DoDraw(renderer);
  }
};

}  // namespace

int main() {
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<CCreditsApplication>();
    application->SetSystemIntegration(&host);
    if (!application->Init()) {
      std::fprintf(stderr, "credits_program: the application did not start\n");
      exitCode = 1;
    } else {
      application->GetRenderer()->SetSourceResolution(kWidth, kHeight);
      application->ChangeScreenMode(false, true, kWidth, kHeight);
      application->Load();
      wz::gui::CBaseWindowPtrT screen(new CBlackScreen());
      q5::CTextSlideWidgetPtrT credits(new q5::CTextSlideWidget());
      credits->SetOffset(312, 200);
      credits->SetSize(400, 400);
      screen->AddWidget(credits);
      credits->Detect(L"{{300}<255 255 0 0>PRODUCER\n{{20}[gui_demo_picture]\n<255 0 255 255>NAME\n{{600}END",
                      L"demo_font");
      application->SetMainWindow(screen.get());
      std::printf("credits 312 200 400 400\nspeed %g\nready\n",
                  wz::core::GetConstants().GetChild(L"credits").GetFloatValue(L"speed"));
      std::fflush(stdout);
      application->Run();
      credits.reset();
      screen.reset();
    }
    application.reset();
  }
  return exitCode;
}
