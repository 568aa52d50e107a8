// The demo screen on the real application: the window host opens the 1024x768 screen, the
// application loads the data folder's property files and string table, runs the resource load
// and shows the window "gui_demo" (centred) as its main window until the window is closed.
//
// Runs in the game folder. Before its loop it prints the screen rectangles of the window and of
// the widgets "title", "picture", "ok" and "cancel", the check box's box ("check_box"), the third
// radio button's box ("radio3"), the second tab's button ("tab2"), the slider's thumb
// ("slider_thumb"), the scroll bar's thumb ("scroll_thumb"), and on the "Lists" page the third tab's
// button ("tab3"), the list ("list"), the combo box's caption ("combo_caption") and its drop-down's
// place ("combo_drop"), the table ("table") and its title's middle cell ("table_title")
// and, on the tree page, the last tab's button ("tree_tab"), the tree with a few nodes ("tree"),
// its second row's expander ("tree_expander"), the strip of its sixth row ("tree_row5"), the
// progress bar ("progress") and the label with a tool tip ("tip_label") ("<id> x y width height",
// one a line), the boxes of the "Text" tab (EditDemoBoxes.h), then "ready", so that a check can
// find them on a screenshot.
//
// "gui_demo_program effects" shows the game's window effects instead: a green backdrop as the
// main window opens "gui_demo" as its child window (its show effect), shows a message in its
// information panel once the window is open, then closes it (its hide effect). It prints the
// window's and the panel label's rectangles and "ready", then "show", "message", "hide" and
// "done" as each step begins.
#include <cstdio>
#include <memory>
#include <string>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/StringTable.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/Font.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/ProgressBarWidget.h"
#include "framework/gui/RadioButtonGroupWidget.h"
#include "framework/gui/ScrollWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/TabWidget.h"
#include "framework/gui/TableWidget.h"
#include "framework/gui/TreeWidget.h"
#include "framework/gui/Window.h"
#include "game/ui/InfoPanel.h"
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
                                L"properties/gui.xml", L"properties/effects.xml", L"properties/constants.xml"})
      if (!GetSettings().LoadXml(file)) return false;
    return true;
  }
};

void Print(const char* id, const wz::misc::Vector<float>& at, const wz::misc::Vector<float>& size) {
  std::printf("%s %d %d %d %d\n", id, static_cast<int>(at.X), static_cast<int>(at.Y), static_cast<int>(size.X),
              static_cast<int>(size.Y));
}

// Two groups at the top, the first open with a closed group of three levels in it.
void FillDemoTree(wz::gui::CTreeWidget& tree) {
  typedef wz::gui::CTreeWidget::CNode CNode;
  const wz::graphics::CImage icon(std::wstring(L"gui_demo_tree_icon"));
  const auto group = [&](const wchar_t* text, CNode* parent, bool open) {
    CNode* node = tree.AddNode(icon, text, parent, 0, nullptr);
    node->RaiseFlag(CNode::FlagGroup | (open ? CNode::FlagExpanded : 0));
    return node;
  };
  CNode* campaigns = group(L"Campaigns", nullptr, true);
  CNode* demo = group(L"Demo campaign", campaigns, false);
  for (const wchar_t* level : {L"Level 1", L"Level 2", L"Level 3"}) tree.AddNode(icon, level, demo, 0, nullptr);
  CNode* bonus = group(L"Bonus levels", campaigns, false);
  tree.AddNode(icon, L"Secret", bonus, 0, nullptr);
  CNode* templates = group(L"Templates", nullptr, false);
  tree.AddNode(icon, L"Bricks", templates, 0, nullptr);
  tree.AddNode(icon, L"Readme", nullptr, 0, nullptr);
}

// The expander of the second row ("Demo campaign", one level in) and the sixth row's strip, on
// the screen.
void PrintTreeParts(const wz::gui::CTreeWidget& tree) {
  if (!tree.GetFont()) return;
  const float L = static_cast<float>(tree.GetFont()->GetPixHeight());
  const wz::misc::Vector<float> at = tree.GetAbsPos(true);
  const wz::gui::FloatInsets& insets = tree.GetTreeInsets();
  const float w = static_cast<float>(tree.GetExpanderImage(0).GetWidth());
  const float h = static_cast<float>(tree.GetExpanderImage(0).GetHeight());
  const float indent = tree.GetIndent();
  Print("tree_expander",
        at + wz::misc::Vector<float>(insets.Left + indent + (indent - w) / 2.0f, insets.Top + L + (L - h) / 2.0f),
        wz::misc::Vector<float>(w, h));
  Print("tree_row5", at + wz::misc::Vector<float>(insets.Left, insets.Top + 5.0f * L),
        wz::misc::Vector<float>(tree.GetSize().X / 2.0f, L));
}

// The effects scene: a green screen whose first update opens the demo window as its child window;
// the window's show effect, a message in its panel, its hide effect, each after the one before
// has ended (times of the demo data: show and hide 800 ms, the message 2000 ms).
class CEffectsBackdrop : public wz::gui::CBaseWindow {
 public:
  explicit CEffectsBackdrop(const wz::gui::CWindowPtrT& demo) : CBaseWindow(L"backdrop"), m_Demo(demo) {
    SetSize(static_cast<float>(kWidth), static_cast<float>(kHeight));
  }
  void DoDraw(wz::graphics::CRenderer& renderer) override {
    renderer.RenderFilledPoly4(
        wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight))),
        wz::graphics::Color(0, 200, 0, 255));
    CBaseWindow::DoDraw(renderer);
  }
  void DoUpdate() override {
    CBaseWindow::DoUpdate();
    const float now = wz::core::GetTimeManager() ? wz::core::GetTimeManager()->GetTime() : 0.0f;
    if (m_Step == 0) {
      m_Start = now;
      Say("show");
      AddChildWindow(m_Demo);
    } else if (m_Step == 1 && now >= m_Start + 1800.0f) {
      Say("message");
      q5::CInfoPanel::SetWindow(m_Demo.get());
      q5::CInfoPanel::ShowText(L"Message %i", L"42");
    } else if (m_Step == 2 && now >= m_Start + 4600.0f) {
      Say("hide");
      q5::CInfoPanel::SetWindow(nullptr);
      RemoveChildWindow();
    } else if (m_Step == 3 && now >= m_Start + 6900.0f) {
      Say("done");
    } else {
      return;
    }
    ++m_Step;
  }

 private:
  static void Say(const char* step) {
    std::printf("%s\n", step);
    std::fflush(stdout);
  }

  wz::gui::CWindowPtrT m_Demo;
  int m_Step = 0;
  float m_Start = 0.0f;
};

}  // namespace

int main(int argc, char** argv) {
  const bool effects = argc > 1 && std::string(argv[1]) == "effects";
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
        if (effects) {
          wz::gui::CBaseWindowPtrT backdrop(new CEffectsBackdrop(window));
          application->SetMainWindow(backdrop.get());
          Print("window", window->GetOffset(), size);
          if (const wz::gui::CWidget* label = window->GetWidget(L"information_value", true))
            Print("information_value", label->GetAbsPos(true), label->GetSize());
          std::printf("ready\n");
          std::fflush(stdout);
          application->Run();
          backdrop.reset();
          window.reset();
          application.reset();
          return exitCode;
        }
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
        // The "Lists" page: its tab, the list, the combo box's caption and where its drop-down
        // opens, the table and its title's middle cell.
        if (auto* tabs = dynamic_cast<wz::gui::CTabWidget*>(window->GetWidget(L"tabs", true)))
          if (tabs->EnumPanels() > 2) print("tab3", tabs->GetTabButton(2).get());
        print("list", dynamic_cast<wz::gui::CListWidget*>(window->GetWidget(L"list", true)));
        if (auto* combo = dynamic_cast<wz::gui::CComboBoxWidget*>(window->GetWidget(L"combo", true))) {
          print("combo_caption", combo->GetCaption().get());
          Print("combo_drop", combo->GetAbsPos(true) + wz::misc::Vector<float>(0.0f, combo->GetSize().Y),
                combo->GetList()->GetSize());
        }
        if (auto* table = dynamic_cast<wz::gui::CTableWidget*>(window->GetWidget(L"table", true))) {
          print("table", table);
          print("table_title", table->GetCell(0, 1));
        }
        // The tree page: a few nodes (scripts fill trees; the demo does it here), the progress
        // bar's value, and the places the windowed check clicks and hovers.
        if (auto* tabs = dynamic_cast<wz::gui::CTabWidget*>(window->GetWidget(L"tabs", true)))
          if (tabs->EnumPanels() > 0) print("tree_tab", tabs->GetTabButton(tabs->EnumPanels() - 1).get());
        if (auto* tree = dynamic_cast<wz::gui::CTreeWidget*>(window->GetWidget(L"tree", true))) {
          FillDemoTree(*tree);
          print("tree", tree);
          PrintTreeParts(*tree);
        }
        if (auto* progress = dynamic_cast<wz::gui::CProgressBarWidget*>(window->GetWidget(L"progress", true))) {
          progress->SetValue(0.6f);
          print("progress", progress);
        }
        print("tip_label", window->GetWidget(L"tip_label", true));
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
