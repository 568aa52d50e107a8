// The centred modal windows of the settings and the window tree: the host's loop updates only the
// chain of windows from its main window down, so a parent outside it is refused before any loop
// runs; a parent anywhere in the chain is served.
#include <gtest/gtest.h>

#include "framework/gui/BaseWindow.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WindowHelpers.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using wz::gui::CBaseWindow;
using wz::gui::CBaseWindowPtrT;

// A loop that updates the main window's tree until LeaveLoop; at most 100 passes, so a modal
// window nobody can end returns (the pass count shows it).
class TreeLoopHost : public wz::gui::IGuiHost {
 public:
  TreeLoopHost() { wz::gui::SetGuiHost(this); }
  ~TreeLoopHost() { wz::gui::SetGuiHost(nullptr); }
  void RunNestedLoop() override {
    m_Leave = false;
    while (!m_Leave && passes < 100) {
      ++passes;
      if (main) main->Update();
    }
    m_Leave = false;
  }
  void LeaveLoop() override { m_Leave = true; }
  CBaseWindow* GetMainWindow() const override { return main.get(); }

  int passes = 0;
  CBaseWindowPtrT main;

 private:
  bool m_Leave = false;
};

// Ends itself with 9 at its first update.
class SelfEndingWindow : public CBaseWindow {
 public:
  SelfEndingWindow() : CBaseWindow(L"self_ending") {}
  void DoUpdate() override {
    CBaseWindow::DoUpdate();
    EndModal(9);
  }
};

TEST(ModalParent, OnlyAParentInTheMainWindowsChainGetsAModalWindow) {
  wz::test::TestServices services;
  wz::test::LogCapture log;
  ASSERT_TRUE(services.settings.LoadXmlString("<?xml version=\"1.0\"?>\n<GUI><window id=\"none\"/></GUI>"));
  enum Parent { Main, OpenDialog, ClosedDialog, Unrelated };
  struct Case {
    const char* name;
    Parent parent;
    int result;
    int passes;
  } const cases[] = {
      {"the main window", Main, 9, 1},
      {"a dialog open over the main window", OpenDialog, 9, 1},
      {"a dialog no longer open", ClosedDialog, 0, 0},
      {"a window of no tree", Unrelated, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    TreeLoopHost host;
    host.main = new CBaseWindow(L"main");
    CBaseWindowPtrT dialog = new CBaseWindow(L"dialog");
    CBaseWindowPtrT other = new CBaseWindow(L"other");
    CBaseWindow* parent = host.main.get();
    switch (c.parent) {
      case Main: break;
      case OpenDialog:
        host.main->AddChildWindow(dialog);
        parent = dialog.get();
        break;
      case ClosedDialog:
        host.main->AddChildWindow(dialog);
        host.main->RemoveChildWindow();
        parent = dialog.get();
        break;
      case Unrelated: parent = other.get(); break;
    }
    CBaseWindowPtrT window = new SelfEndingWindow();
    EXPECT_EQ(wz::gui::LoadCenteredWindow(window, L"none", parent), c.result);
    EXPECT_EQ(host.passes, c.passes);
    EXPECT_EQ(parent->GetChildWindow(), nullptr);
    EXPECT_EQ(log.ContainsText(L"LoadCenteredWindow: the parent of window \"none\" is not in the application's window tree"),
              c.passes == 0);
  }
}

}  // namespace
