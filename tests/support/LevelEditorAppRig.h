#pragma once
// The level editor in the real game application offscreen, as its tests share it: a copy of the
// game folder (GameAppFolder) whose windows open without their scaling effect, so input queued
// before a window opens finds its widgets where they stay; the campaign registry empty before and
// after; the "Demo game" archive prepared before the program starts; the program started as the
// entry point runs it with the shipped script "scripts/level_editor.lua", which makes the editor
// its main window; "Demo game" with one of its levels opened as picking its lines does; and a
// step the test gives run on every pass of the program's loops, modal ones included. Input
// reaches the editor as its widgets' handlers get it (a tool's presses, moves and releases in the
// tool's coordinates) or, for a modal window, as the window system's messages its nested loop
// takes; the drawn frame is read back from the renderer.
// Header-only, for gtest tests that link the game's application. A fixture derives from it beside
// ::testing::Test. One application at a time.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editors/level/window/MainWindow.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/Window.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "platform/window/Messages.h"
#include "script/Lua.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/TestPaths.h"

namespace wz::test {

// A tick that waits for nothing and runs the rig's step on every pass of the program's loops.
class PassTick : public q5::ITick {
 public:
  explicit PassTick(const std::function<void()>& step) : m_Step(step) {}
  void Start() override {}
  void Wait() override {
    if (m_Step) m_Step();
  }
  void RequestStop() override {}
  void Join() override {}

 private:
  const std::function<void()>& m_Step;
};

inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LevelEditorAppRig {
 public:
  static constexpr wchar_t kDemoGame[] = L"Demo game";

  LevelEditorAppRig() {
    work.CopyGameData(WZ_GAME_DATA);
    work.WriteSettings();
    const std::filesystem::path templates = work.Path() / "properties" / "guitemplates.xml";
    std::string text = FileBytes(templates);
    const std::string effect = " show_effect=\"show_window_effect\"";
    for (std::size_t at = text.find(effect); at != std::string::npos; at = text.find(effect))
      text.erase(at, effect.size());
    std::ofstream(templates, std::ios::binary) << text;
    q5::le::CCampaigns::Instance().Clear();
  }
  virtual ~LevelEditorAppRig() {
    Stop();
    q5::le::CCampaigns::Instance().Clear();
  }
  LevelEditorAppRig(const LevelEditorAppRig&) = delete;
  LevelEditorAppRig& operator=(const LevelEditorAppRig&) = delete;

  // The copied "Demo game" archive, made editable with `editable` and given `change`, saved back;
  // its path relative to the game folder (empty, and a test failure, without the archive). Called
  // before Start: the program reads the archives when it loads.
  std::filesystem::path PrepareDemoGame(bool editable = true,
                                        const std::function<void(q5::le::CCampaign&)>& change = {}) {
    // The bricks find their templates, or the save would write them without.
    q5::GetBrickTemplateRegistry().LoadSettingsFiles();
    for (const auto& entry : std::filesystem::directory_iterator(work.Path() / "properties" / "campaigns")) {
      if (entry.path().extension() != ".zcp") continue;
      const std::filesystem::path relative = std::filesystem::relative(entry.path(), work.Path());
      q5::le::CCampaign campaign;
      if (!campaign.Load(relative.wstring(), true) || campaign.GetId() != kDemoGame) continue;
      if (editable) campaign.AddFlags(q5::le::CCampaign::FlagEditable);
      if (change) change(campaign);
      EXPECT_TRUE(campaign.Save(true));
      return relative;
    }
    ADD_FAILURE() << "no \"Demo game\" archive";
    return {};
  }

  // The program as the entry point runs it, then the editor's script.
  void Start() {
    q5::le::CCampaigns::Instance().Clear();
    app = MakeGameApp(host, std::make_unique<PassTick>(onPass));
    ASSERT_TRUE(app->Init());
    app->Load();
    ASSERT_EQ(app->GetLoadState(), wz::core::CApplication::LoadLoaded);
    ASSERT_TRUE(app->GetMainLua()->Run("dofile('scripts/level_editor.lua')"));
    Frame();
    editor = dynamic_cast<q5::le::CLevelEditorMainWindow*>(app->GetMainWindow());
    ASSERT_NE(editor, nullptr);
  }
  // Closes the program: the editor goes with its window holder and stores what it shows.
  void Stop() {
    if (!app) return;
    editor = nullptr;
    app->SetMainWindow(nullptr);
    Frame();
    app->PerformShutdown();
    app.reset();
    q5::le::CCampaigns::Instance().Clear();
  }
  void Frame() {
    app->WaitForFrame();
    app->UpdateFrame();
    app->RenderFrame();
  }

  // The lines of "Demo game" and of its level `level` picked as clicks pick them.
  void OpenDemoGame(int level = 0) {
    ASSERT_NE(editor, nullptr);
    wz::gui::CComboBoxWidget* campaigns = editor->GetCampaignList();
    ASSERT_NE(campaigns, nullptr);
    const unsigned line = campaigns->FindLine(kDemoGame);
    ASSERT_LT(line, campaigns->EnumLines());
    campaigns->GetList()->SelectLine(static_cast<int>(line), true);
    ASSERT_NE(editor->GetCampaign(), nullptr);
    editor->GetLevelList()->SelectLine(level, true);
    ASSERT_NE(editor->GetLevel(), nullptr);
    Frame();
  }
  // The editor's button `id` pressed as a click presses it.
  void PressButton(const std::wstring& id) {
    ASSERT_NE(editor, nullptr);
    auto* button = dynamic_cast<wz::gui::CButtonWidget*>(editor->GetWidget(id, true));
    ASSERT_NE(button, nullptr) << std::string(id.begin(), id.end());
    button->OnButtonPressed();
    Frame();
  }
  // The campaign "Demo game" the registry holds (the one the program read), or null.
  static q5::le::CCampaign* DemoGame() {
    q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
    for (unsigned i = 0; i < campaigns.EnumCampaigns(); ++i)
      if (campaigns.GetCampaign(i)->GetId() == kDemoGame) return campaigns.GetCampaign(i);
    return nullptr;
  }

  // A level position as the point the view gives its tools.
  wz::misc::Vector<int> ToTool(const wz::misc::Vector<float>& level) const {
    const wz::misc::Vector<float> offset = editor->GetViewOffset();
    return wz::misc::Vector<int>(static_cast<int>(level.X + offset.X), static_cast<int>(level.Y + offset.Y));
  }
  // A widget's handlers as the window holder reaches them: under the pointer, then as broadcasts
  // for the events the widget asks for.
  static void Press(wz::gui::CWidget& widget, const wz::misc::Vector<int>& at, int flags = 0,
                    int button = wz::gui::CBaseWidget::LeftButton) {
    widget.OnMouseDown(at, button, flags, false);
  }
  static void Move(wz::gui::CWidget& widget, const wz::misc::Vector<int>& at, int flags = 0) {
    widget.OnMouseMove(at, flags, false);
    widget.OnMouseMove(at, flags, true);
  }
  static void Release(wz::gui::CWidget& widget, const wz::misc::Vector<int>& at, int flags = 0) {
    widget.OnMouseUp(at, wz::gui::CBaseWidget::LeftButton, flags, false);
    widget.OnMouseUp(at, wz::gui::CBaseWidget::LeftButton, flags, true);
  }

  // Queues a left click on the widget `widgetId` of the window `windowId` ("window" element of the
  // GUI settings) as it will lie, centred over the editor: the modal loop the window runs in takes
  // the click from the queue. The program takes input while its window has the focus, which the
  // first click also gives.
  void QueueClick(const std::wstring& windowId, const std::wstring& widgetId) {
    const wz::core::CSettingsGroup* element =
        wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", windowId, true);
    ASSERT_NE(element, nullptr);
    wz::gui::CWindowPtrT probe(new wz::gui::CWindow());
    probe->Load(*element, wz::core::GetGuiTemplates());
    probe->UpdateLayout();
    const wz::gui::CWidget* widget = probe->GetWidget(widgetId, true);
    ASSERT_NE(widget, nullptr);
    QueueClickAt(editor->GetAbsPos(true) + (editor->GetSize() - probe->GetSize()) / 2.0f + widget->GetAbsPos(false) +
                 widget->GetSize() / 2.0f);
  }
  // Queues a left click at a point of the GUI's virtual screen.
  void QueueClickAt(const wz::misc::Vector<float>& at) {
    namespace win = wz::window;
    // The GUI's virtual screen to the window's client area.
    win::Rectangle client{};
    app->GetWindowHolder().GetClientRect(win::Rectangle{static_cast<int>(at.X), static_cast<int>(at.Y), 1, 1},
                                         client);
    const std::intptr_t point = win::MakePointParam(client.x, client.y);
    win::PostMessage(win::Message{host.GetWindowHandle(), win::MsgActivateApp, 1, 0});
    win::PostMessage(win::Message{host.GetWindowHandle(), win::MsgMouseMove, 0, point});
    win::PostMessage(win::Message{host.GetWindowHandle(), win::MsgLeftButtonDown, win::MouseKeyLeft, point});
    win::PostMessage(win::Message{host.GetWindowHandle(), win::MsgLeftButtonUp, 0, point});
  }
  // Queues a key pressed and let go (its virtual key code), and text typed.
  void QueueKey(int key) {
    namespace win = wz::window;
    win::PostMessage(win::Message{host.GetWindowHandle(), win::MsgKeyDown, static_cast<std::uintptr_t>(key), 1});
    win::PostMessage(win::Message{host.GetWindowHandle(), win::MsgKeyUp, static_cast<std::uintptr_t>(key), 1});
  }
  void QueueText(const std::wstring& text) {
    namespace win = wz::window;
    for (const wchar_t c : text)
      win::PostMessage(win::Message{host.GetWindowHandle(), win::MsgChar, static_cast<std::uintptr_t>(c), 1});
  }

  // A frame drawn, then the pixel (0xAARRGGBB) at a point of the GUI's virtual screen; 0 outside.
  struct Shot {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::uint32_t At(int x, int y) const {
      return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<std::size_t>(y) * width + x] : 0u;
    }
  };
  Shot Grab() {
    Frame();
    Shot shot;
    EXPECT_TRUE(app->GetRenderer()->GrabBackBuffer(shot.pixels, shot.width, shot.height, wz::misc::Rect<int>()));
    return shot;
  }

  // Run at the start of every pass of the program's loops, the modal windows' loops too (before
  // their messages): what a test does inside a modal window. Empty: nothing.
  std::function<void()> onPass;
  GameAppFolder work;
  wz::core::CStandaloneApplication host{false, true};
  std::unique_ptr<q5::CQ5App> app;
  q5::le::CLevelEditorMainWindow* editor = nullptr;
};

}  // namespace wz::test
