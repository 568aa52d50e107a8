// The fixed table and the fixed slider on the real application: the window host opens the
// 1024x768 screen, the application loads the data folder's pictures and fonts, and a window laid
// out from the layout below (both widgets made by the widget factory by their type names) shows as
// the main window until it is closed. The table holds icons with hints: even rows full, odd rows
// only in their first column, so that scrolling shows. The slider runs from 0 to 4 at 1.
//
// Runs in the game folder. Before its loop it prints the screen rectangles of the table's cells
// "cell00", "cell01" and "cell10" (row, column), of the table's view ("view", without the scroll bar) and
// of the slider ("slider") ("<id> x y width height", one a line), then "ready".
#include <cstdio>
#include <memory>
#include <string>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/Window.h"
#include "game/ui/FixedSliderWidget.h"
#include "game/ui/FixedTableWidget.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;
constexpr int kColumns = 6;
constexpr int kRows = 12;

const char* kLayout = R"(<?xml version="1.0"?>
<fixed_demo>
  <templates>
    <fixed_table_template id="demo_fixed_table" default_cell_back_image="gui_demo_table_cell"
        default_selected_cell_back_image="gui_demo_table_selected" hint_image_block="gui_demo_list_back"
        hint_font="demo_font" show_hint_delay="1000" hint_from_cursor_offset_x="16" hint_from_cursor_offset_y="16"
        hint_text_offset_left="6" hint_text_offset_top="4" hint_text_offset_right="6" hint_text_offset_bottom="4"
        scroll_template="demo_fixed_scroll"/>
    <scroll_template id="demo_fixed_scroll" vertical="true" thumb_image="gui_demo_scroll_thumb"
        back_image="gui_demo_scroll_track" top_image="gui_demo_scroll_up" bottom_image="gui_demo_scroll_down"/>
    <fixed_slider_template id="demo_fixed_slider" min_value="0" max_value="4" back_image="gui_demo_progress_frame"
        select_image="gui_demo_progress" blink_image="gui_demo_slider_track"/>
  </templates>
  <window id="fixed_demo" orient="vertical" align="start" width="400" height="320">
    <insets left="40" top="40" right="40" bottom="40"/>
    <fixed_table_widget id="table" fixed_table_template="demo_fixed_table" cell_size_x="40" cell_size_y="40"
        size_in_imagebox_x="6" size_in_imagebox_y="12" visible_height="3" show_hints="true"/>
    <spacer height="40"/>
    <fixed_slider_widget id="slider" fixed_slider_template="demo_fixed_slider" value="1" editable_flag="true"/>
  </window>
</fixed_demo>
)";

class CDemoApplication : public wz::core::CApplication {
 public:
  bool Init() override {
    if (!CApplication::Init()) return false;
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml"})
      if (!GetSettings().LoadXml(file)) return false;
    return true;
  }
};

void Print(const char* id, const wz::misc::Vector<float>& at, const wz::misc::Vector<float>& size) {
  std::printf("%s %d %d %d %d\n", id, static_cast<int>(at.X), static_cast<int>(at.Y), static_cast<int>(size.X),
              static_cast<int>(size.Y));
}

void FillTable(q5::CFixedTableWidget& table) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      if (r % 2 == 1 && c > 0) continue;
      boost::intrusive_ptr<wz::gui::CImageWidget> icon(
          new wz::gui::CImageWidget(L"gui_demo_tree_icon", std::wstring(), 0, 0));
      icon->SetOffset(14, 14);
      table.SetCell(icon, r, c);
      table.SetFlagToCell(r, c, q5::CFixedTableWidget::FlagCellShowHint, true);
      table.SetHintToCell(r, c, L"Icon " + std::to_wstring(r) + L"," + std::to_wstring(c));
    }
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
    wz::core::CSettings layout;
    if (!application->Init() || !layout.LoadXmlString(kLayout)) {
      std::fprintf(stderr, "fixed_demo_program: the application did not start\n");
      exitCode = 1;
    } else {
      application->GetRenderer()->SetSourceResolution(kWidth, kHeight);
      application->ChangeScreenMode(false, true, kWidth, kHeight);
      const wz::core::CSettingsGroup& demo = layout.GetChild(L"fixed_demo");
      if (!host.GetWindowHandle()) {
        std::fprintf(stderr, "fixed_demo_program: no screen\n");
        exitCode = 1;
      } else {
        application->Load();
        window = new wz::gui::CWindow();
        window->Load(demo.GetChild(L"window"), demo.GetChild(L"templates"));
        window->UpdateLayout();
        const wz::misc::Vector<float> size = window->GetSize();
        window->SetOffset(static_cast<float>(static_cast<int>((kWidth - size.X) / 2)),
                          static_cast<float>(static_cast<int>((kHeight - size.Y) / 2)));
        application->SetMainWindow(window.get());
        auto* table = dynamic_cast<q5::CFixedTableWidget*>(window->GetWidget(L"table", true));
        auto* slider = dynamic_cast<q5::CFixedSliderWidget*>(window->GetWidget(L"slider", true));
        if (table && slider) {
          FillTable(*table);
          const wz::misc::Vector<float> cell = table->GetCellSize();
          Print("cell00", table->GetCell(0, 0)->GetAbsPos(true), cell);
          Print("cell01", table->GetCell(0, 1)->GetAbsPos(true), cell);
          Print("cell10", table->GetCell(1, 0)->GetAbsPos(true), cell);
          Print("view", table->GetAbsPos(true), wz::misc::Vector<float>(kColumns * cell.X, 3 * cell.Y));
          Print("slider", slider->GetAbsPos(true), slider->GetSize());
        }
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
