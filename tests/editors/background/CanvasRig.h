#pragma once
// The rig of the background canvas and object-control tests: the time-line rig's pictures and
// templates on a 320 x 240 offscreen device, an application settings tree with the time line's
// element "bge_imageobject_timeline" (template "tl", 300 wide, one minute), the window
// "dialog_lock_path" (40 x 20) and the particle definition "dot", a manual clock, a toolkit host
// whose nested loop runs `host->onLoop`, and a canvas of 320 x 240 inside an owner that records
// its actions, inside a window.
//
// Pictures: "red" 20 x 10, "blue" 10 x 10, "quads" 20 x 20 (top left red, top right green, bottom
// left blue, bottom right yellow), "dot" 4 x 4 white, the gizmo's and the path editor's handles.
// "dot" particles: white 4 x 4, still, 100 a second, living one second.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "editors/background/BackgroundWidget.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/Window.h"
#include "tests/editors/background/TimeLineRig.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/support/CaptureWritten.h"

namespace wz::test {

inline const char* DotParticles() {
  return "<Particles><particle id=\"dot\" tex_id=\"dot\" emission=\"100\" life_time_min=\"1000\" "
         "life_time_max=\"1000\" max_life_particles=\"500\" size=\"1 1 1 0 0\" flags=\"2048\" "
         "start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"/>"
         "</Particles>";
}

class CanvasRig : public TimeLineRig {
 protected:
  using Vec = wz::misc::Vector<float>;
  using IV = wz::misc::Vector<int>;

  CanvasRig() : TimeLineRig(320, 240) {}
  void SetUp() override {
    TimeLineRig::SetUp();
    services = std::make_unique<TestServices>();
    resources->AddTexture("red", 20, 10, 0xFFFF0000u);
    resources->AddTexture("blue", 10, 10, 0xFF0000FFu);
    resources->AddTexture("dot", 4, 4, 0xFFFFFFFFu);
    resources->AddPicture("quads", 20, 20, [](int x, int y) -> std::uint32_t {
      if (y < 10) return x < 10 ? 0xFFFF0000u : 0xFF00FF00u;
      return x < 10 ? 0xFF0000FFu : 0xFFFFFF00u;
    });
    resources->AddTexture("gui_controls_transformpoint", 6, 6, 0xFF808080u);
    resources->AddTexture("gui_controls_rotation", 10, 10, 0xFF808080u);
    resources->AddTexture("gui_controls_pivot", 6, 6, 0xFF808080u);
    resources->AddTexture("gui_controls_bezierbase", 8, 8, 0xFF00FFFFu);
    resources->AddTexture("gui_controls_bezieredit", 6, 6, 0xFF00FFFFu);
    ASSERT_TRUE(ParseXml(services->settings,
                         "<GUI><timeline_widget id=\"bge_imageobject_timeline\" timeline_template=\"tl\" width=\"300\" "
                         "length=\"60\" value=\"0\" scale=\"1\" time_offset=\"0\" step_line=\"5\"/>"
                         "<window id=\"dialog_lock_path\" width=\"40\" height=\"20\"/></GUI>"));
    ASSERT_TRUE(ParseXml(services->settings, Templates()));
    ASSERT_TRUE(ParseXml(services->settings, DotParticles()));
    host = std::make_unique<TestGuiHost>();
    host->renderer = renderer.get();
    window = new wz::gui::CWindow();
    window->SetSize(320.0f, 240.0f);
    window->AddWidget(owner);
    owner->SetSize(320.0f, 240.0f);
    canvas = NewCanvas(L"bg");
    owner->actions.clear();
  }
  void TearDown() override {
    canvas.reset();
    if (owner) owner->RemoveAllWidgets();
    if (window) window->RemoveAllWidgets();
    window.reset();
    host.reset();
    TimeLineRig::TearDown();
    services.reset();
  }

  // A canvas of 320 x 240 at (0, 0), a child of the owner.
  q5::bge::CBackgroundWidgetPtrT NewCanvas(const std::wstring& name) {
    q5::bge::CBackgroundWidgetPtrT made(new q5::bge::CBackgroundWidget(name));
    made->SetSize(320.0f, 240.0f);
    owner->AddWidget(made);
    return made;
  }

  bool Press(int x, int y, int button = wz::gui::CBaseWidget::LeftButton) {
    return canvas->OnMouseDown(IV(x, y), button, 0, false);
  }
  bool MoveTo(int x, int y) { return canvas->OnMouseMove(IV(x, y), 0, true); }
  bool Release(int x, int y, int button = wz::gui::CBaseWidget::LeftButton) {
    return canvas->OnMouseUp(IV(x, y), button, 0, true);
  }
  void DrawCanvas() {
    Frame([&] { canvas->Draw(*renderer); });
  }

  // The canvas's element at depth 1.
  static std::string WrittenBackground(const q5::bge::CBackgroundWidget& c) {
    return CaptureWritten([&](std::FILE* f) { c.WriteBackgroundXml(f, 1); });
  }
  // A new canvas (a child of the owner) that read the element `text` holds.
  q5::bge::CBackgroundWidgetPtrT ReadBack(const std::string& text, const std::wstring& name = L"read") {
    wz::core::CSettings tree;
    EXPECT_TRUE(tree.LoadXmlString("<?xml version=\"1.0\"?>\r\n<Backgrounds>\r\n" + text + "</Backgrounds>\r\n"));
    q5::bge::CBackgroundWidgetPtrT made = NewCanvas(name);
    if (const wz::core::CSettingsGroup* element = tree.GetChildRef(L"background", true))
      made->ReadBackgroundXml(*element);
    return made;
  }

  std::unique_ptr<TestServices> services;
  std::unique_ptr<TestGuiHost> host;
  wz::gui::CWindowPtrT window;
  q5::bge::CBackgroundWidgetPtrT canvas;
};

}  // namespace wz::test
