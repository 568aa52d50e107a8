// The brick-template preview on the real application: the window host opens the 1024x768 screen,
// the application loads the game folder's property files, the resources and the brick templates,
// and shows the window "brick_preview_window" (centred) as its main window: a list of the "Demo"
// setting's templates, a preview widget lit by a preview light showing the selected one, and
// buttons that open the edit window of the selected template's phasing, light or float data
// modally over it. The program runs until the window is closed.
//
// Runs in the game folder. It prints, one a line, "<id> x y width height" screen rectangles:
// "window", "preview", the buttons ("edit_phasing", "edit_light", "edit_float") and a line per
// template ("line_<template id>"), then "ready". Choosing a line prints "selected <template id>".
// Opening an edit window prints "before <data>", the rectangles of its edits and buttons (by their
// ids), then "modal <window id>"; when the modal run ends it prints "after <result> <data>", where
// <data> lists the kind's values.
#include <cstdio>
#include <memory>
#include <string>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/StringTable.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/Window.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/effects/FloatEffectData.h"
#include "game/effects/LightEffectData.h"
#include "game/effects/PhasingEffectData.h"
#include "game/objects/BrickTemplateRenderer.h"
#include "game/play/BrickTemplateRendererWidget.h"
#include "game/play/PointLight.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

class CPreviewApplication : public wz::core::CApplication {
 public:
  bool Init() override {
    if (!CApplication::Init()) return false;
    wz::misc::CStringTable::Instance().SetFileName(L"properties/strings.xml");
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml", L"properties/guitemplates.xml",
                                L"properties/gui.xml", L"properties/constants.xml", L"properties/effects.xml",
                                L"properties/particle.xml"})
      if (!GetSettings().LoadXml(file)) return false;
    return true;
  }
};

void Print(const std::string& id, const wz::misc::Vector<float>& at, const wz::misc::Vector<float>& size) {
  std::printf("%s %d %d %d %d\n", id.c_str(), static_cast<int>(at.X), static_cast<int>(at.Y),
              static_cast<int>(size.X), static_cast<int>(size.Y));
}

std::string Describe(const q5::CBaseEffectData& data) {
  char text[256] = "";
  if (const auto* p = dynamic_cast<const q5::CPhasingEffectData*>(&data))
    std::snprintf(text, sizeof text, "phasing %g %g %g %d", static_cast<double>(p->GetTimeOffset()),
                  static_cast<double>(p->GetPeriod()), static_cast<double>(p->GetAlphaChangeTime()), p->GetAlpha());
  else if (const auto* l = dynamic_cast<const q5::CLightEffectData*>(&data))
    std::snprintf(text, sizeof text, "light %d %d %d %d %g %g", l->GetColor().a, l->GetColor().r, l->GetColor().g,
                  l->GetColor().b, static_cast<double>(l->GetBigRadius()), static_cast<double>(l->GetSmallRadius()));
  else if (const auto* f = dynamic_cast<const q5::CFloatEffectData*>(&data))
    std::snprintf(text, sizeof text, "float %d %g %d", f->GetPeriod(), static_cast<double>(f->GetAmplitude()),
                  f->GetClockwise() ? 1 : 0);
  return text;
}

class CPreviewWindow : public wz::gui::CWindow {
 public:
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override {
    wz::gui::CWindow::Load(element, templates);
    m_List = dynamic_cast<wz::gui::CListWidget*>(GetWidget(L"templates", true));
    m_Preview = dynamic_cast<q5::CBrickTemplateRendererWidget*>(GetWidget(L"preview", true));
    auto setting = q5::GetBrickTemplateRegistry().FindSetting(L"Demo");
    if (setting != q5::GetBrickTemplateRegistry().GetSettings().end())
      for (const auto& entry : setting->templates) {
        m_Templates.push_back(entry.second);
        if (m_List) m_List->AddLine(entry.first);
      }
  }
  bool Ready() const { return m_List && m_Preview; }
  void PrintLayout() const {
    const wz::misc::Vector<float> at = GetAbsPos(true);
    Print("window", at, GetSize());
    for (const wchar_t* id : {L"preview", L"edit_phasing", L"edit_light", L"edit_float"})
      if (const wz::gui::CWidget* w = GetWidget(id, true)) Print(wz::misc::WideToAnsi(id), w->GetAbsPos(true), w->GetSize());
    for (std::size_t i = 0; i < m_Templates.size() && i < m_List->GetLines().size(); ++i)
      // A line's offset is within the list.
      Print("line_" + wz::misc::WideToAnsi(m_Templates[i]->GetId()),
            m_List->GetAbsPos(true) + m_List->GetLines()[i]->GetOffset(), m_List->GetLines()[i]->GetSize());
  }
  // The preview light sits over the preview's top left quarter.
  void SetLight(q5::CPointLight* light) {
    if (!m_Preview) return;
    const wz::misc::Vector<float>& size = m_Preview->GetSize();
    light->SetPosPair(wz::misc::Vector<float>(size.X / 4.0f, size.Y / 4.0f));
    m_Preview->SetLights(light ? q5::EffectLightListT{light} : q5::EffectLightListT());
  }
  void ClearLights() {
    if (m_Preview) m_Preview->SetLights(q5::EffectLightListT());
  }

  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    if (action == L"line_selected" && m_List && sender == m_List) {
      const int line = m_List->GetSelectedLine();
      if (line < 0 || static_cast<std::size_t>(line) >= m_Templates.size()) return;
      m_Selected = m_Templates[static_cast<std::size_t>(line)];
      m_Preview->SetRenderer(q5::CreateBrickTemplateRenderer(m_Selected, true));
      std::printf("selected %s\n", wz::misc::WideToAnsi(m_Selected->GetId()).c_str());
      std::fflush(stdout);
    } else if (action == L"pressed" && sender) {
      if (sender->GetId() == L"edit_phasing") Edit(L"phasing_effect");
      if (sender->GetId() == L"edit_light") Edit(L"light_effect");
      if (sender->GetId() == L"edit_float") Edit(L"float_effect");
    }
  }

 private:
  // The edit window of the selected template's first data of that type, run modally.
  void Edit(const std::wstring& type) {
    if (!m_Selected) return;
    for (const q5::CBaseEffectDataPtrT& data : m_Selected->GetEffects()) {
      if (!data || data->GetType() != type || !data->HasEditWindow()) continue;
      wz::gui::CWindowPtrT window = data->CreateEditWindow();
      if (!window) return;
      // Centred on the screen.
      const wz::misc::Vector<float> at = GetAbsPos(true);
      const wz::misc::Vector<float> size = window->GetSize();
      const float x = static_cast<float>(static_cast<int>((kWidth - size.X) / 2.0f));
      const float y = static_cast<float>(static_cast<int>((kHeight - size.Y) / 2.0f));
      window->SetOffset(x - at.X, y - at.Y);
      std::printf("before %s\n", Describe(*data).c_str());
      for (const wz::gui::CWidgetPtrT& child : window->GetWidgets())
        if (!child->GetId().empty())
          Print(wz::misc::WideToAnsi(child->GetId()), wz::misc::Vector<float>(x, y) + child->GetAbsPos(false),
                child->GetSize());
      std::printf("modal %s\n", wz::misc::WideToAnsi(window->GetId()).c_str());
      std::fflush(stdout);
      const int result = DoModal(window);
      m_Preview->SyncRenderers();
      std::printf("after %d %s\n", result, Describe(*data).c_str());
      std::fflush(stdout);
      return;
    }
  }

  wz::gui::CListWidget* m_List = nullptr;
  q5::CBrickTemplateRendererWidget* m_Preview = nullptr;
  std::vector<q5::CBrickTemplatePtrT> m_Templates;
  q5::CBrickTemplatePtrT m_Selected;
};

}  // namespace

int main() {
  int exitCode = 0;
  {
    wz::core::CStandaloneApplication host(false, true);
    host.SetFramePeriod(20.0);
    auto application = std::make_unique<CPreviewApplication>();
    application->SetSystemIntegration(&host);
    boost::intrusive_ptr<CPreviewWindow> window;
    // Made once the application runs its timers, and gone before them.
    std::unique_ptr<q5::CPointLight> light;
    if (!application->Init()) {
      std::fprintf(stderr, "brick_preview_program: the application did not start\n");
      exitCode = 1;
    } else {
      application->GetRenderer()->SetSourceResolution(kWidth, kHeight);
      application->ChangeScreenMode(false, true, kWidth, kHeight);
      const wz::core::CSettingsGroup* element =
          wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", L"brick_preview_window", true);
      if (!host.GetWindowHandle() || !element) {
        std::fprintf(stderr, "brick_preview_program: no screen or no window \"brick_preview_window\"\n");
        exitCode = 1;
      } else {
        application->Load();
        q5::GetBrickTemplateRegistry().LoadSettingsFiles();
        window = new CPreviewWindow();
        window->Load(*element, wz::core::GetGuiTemplates());
        window->UpdateLayout();
        const wz::misc::Vector<float> size = window->GetSize();
        window->SetOffset(static_cast<float>(static_cast<int>((kWidth - size.X) / 2)),
                          static_cast<float>(static_cast<int>((kHeight - size.Y) / 2)));
        if (!window->Ready()) {
          std::fprintf(stderr, "brick_preview_program: the window has no list or no preview\n");
          exitCode = 1;
        } else {
          light = std::make_unique<q5::CPointLight>();
          light->SetColor(wz::graphics::Color(255, 255, 240, 255));
          light->SetRadii(20.0f, 120.0f);
          window->SetLight(light.get());
          application->SetMainWindow(window.get());
          window->PrintLayout();
          std::printf("ready\n");
          std::fflush(stdout);
          application->Run();
        }
      }
    }
    // The light goes before the widget that lists it.
    if (window) window->ClearLights();
    light.reset();
    window.reset();
    application.reset();
  }
  return exitCode;
}
