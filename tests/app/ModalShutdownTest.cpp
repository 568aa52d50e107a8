// The real application's modal loops against the end of the program and against a parent window
// out of the window tree: a script that opens a modal window is still on the stack while the
// nested loop runs, so a session end, a close or a script's Shutdown inside it ends the loops
// first and shuts down once the script has returned; and a modal window over a parent the loop
// never updates is refused at once; and a window that ended its modal run takes no more of the
// queued messages.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/BaseWindow.h"
#include "platform/window/Messages.h"
#include "framework/gui/Window.h"
#include "script/Lua.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/LogCapture.h"

namespace {

// Each wait of the loop's pace is a pass of some loop; the test acts there.
class ModalShutdownTick : public q5::ITick {
 public:
  void Start() override {}
  void Wait() override {
    if (onWait) onWait();
  }
  void RequestStop() override {}
  void Join() override {}
  std::function<void()> onWait;
};

// The main window: its first update runs the test's script, as a widget's hook would.
class ModalShutdownMainWindow : public wz::gui::CBaseWindow {
 public:
  ModalShutdownMainWindow() : CBaseWindow(L"modal_shutdown_main") { SetSize(800, 600); }
  void DoUpdate() override {
    CBaseWindow::DoUpdate();
    if (m_Ran || !onFirstUpdate) return;
    m_Ran = true;
    onFirstUpdate();
  }
  std::function<void()> onFirstUpdate;

 private:
  bool m_Ran = false;
};

class ModalShutdownApp : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.WriteSettings();
    // The window the scripts open modally.
    std::filesystem::create_directories(folder.Path() / "properties");
    std::ofstream(folder.Path() / "properties" / "gui.xml", std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<GUI><window id=\"dlg\"/></GUI>\n";
    auto owned = std::make_unique<ModalShutdownTick>();
    tick = owned.get();
    // A host of its own: a quit ends its loops for good.
    host = std::make_unique<wz::core::CStandaloneApplication>(false, true);
    app = wz::test::MakeGameApp(*host, std::move(owned));
    ASSERT_TRUE(app->Init());
    main = new ModalShutdownMainWindow();
    app->SetMainWindow(main.get());
  }
  void TearDown() override {
    app.reset();
    host.reset();
    main.reset();
  }

  // Runs `script` on the "main" host from the main window's first update inside the host's loop.
  void RunFromTheLoop(const std::string& script) {
    main->onFirstUpdate = [this, script] {
      ranScript = app->GetMainLua() && app->GetMainLua()->Run(script);
      // Right after the script returned: its host must still be there.
      hostAfterScript = app->GetMainLua() != nullptr;
      shutDownUnderScript = app->IsShutDown();
    };
    app->Run();
  }

  wz::test::GameAppFolder folder;
  std::unique_ptr<wz::core::CStandaloneApplication> host;
  ModalShutdownTick* tick = nullptr;
  std::unique_ptr<q5::CQ5App> app;
  boost::intrusive_ptr<ModalShutdownMainWindow> main;
  bool ranScript = false;
  bool hostAfterScript = false;
  bool shutDownUnderScript = true;
};

// How the end comes while the innermost modal loop runs.
enum class Ending { SessionEnd, Hangup, Interrupt, ScriptShutdown };

TEST_F(ModalShutdownApp, TheEndInsideAScriptsModalLoopWaitsUntilTheScriptHasReturned) {
  struct Case {
    const char* name;
    Ending ending;
    int depth;  // modal windows open, one over the other
  } const cases[] = {
      {"SIGTERM in a modal window", Ending::SessionEnd, 1},
      {"SIGHUP in a modal window over a modal window", Ending::Hangup, 2},
      {"SIGINT (closes the window) in a modal window", Ending::Interrupt, 1},
      {"a hook's Shutdown in a modal window over a modal window", Ending::ScriptShutdown, 2},
  };
  const Case* chosen = nullptr;
  for (const Case& c : cases) {
    // Every case on an application of its own: the first case's is the fixture's.
    if (chosen) {
      TearDown();
      ranScript = hostAfterScript = false;
      shutDownUnderScript = true;
      SetUp();
    }
    chosen = &c;
    SCOPED_TRACE(c.name);
    int passes = 0;
    bool ended = false;
    bool inner = false;
    tick->onWait = [&] {
      // A guard: a loop that does not end is stopped, and the case fails.
      if (++passes > 500) {
        ADD_FAILURE() << "the loops did not end";
        host->RequestQuit();
        return;
      }
      wz::gui::CBaseWindow* top = app->GetTopWindow();
      if (!app->IsInNestedLoop() || !top || top == main.get()) return;
      if (c.depth == 2 && !inner) {
        inner = true;
        app->GetMainLua()->Run(
            "local r = q5.ModalWindow('dlg', wz.core.g_Application.GetTopWindow()) "
            "local f = io.open('modal.txt', 'a') f:write('inner ' .. r .. '\\n') f:close()");
        return;
      }
      if (ended) return;
      ended = true;
      switch (c.ending) {
        case Ending::SessionEnd: std::raise(SIGTERM); break;
        case Ending::Hangup: std::raise(SIGHUP); break;
        case Ending::Interrupt: std::raise(SIGINT); break;
        case Ending::ScriptShutdown: app->GetMainLua()->Run("wz.core.g_Application.Shutdown()"); break;
      }
    };
    RunFromTheLoop(
        "local r = q5.ModalWindow('dlg', wz.core.g_Application.GetMainWindow()) "
        "local f = io.open('modal.txt', 'a') f:write('outer ' .. r .. '\\n') f:close()");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(ranScript) << "the script ran to its end";
    EXPECT_TRUE(hostAfterScript);
    EXPECT_FALSE(shutDownUnderScript);
    EXPECT_EQ(wz::test::ReadAll("modal.txt"), c.depth == 2 ? "inner 0\nouter 0\n" : "outer 0\n");
    // The shutdown came after the script, in the same run of the host's loop.
    EXPECT_TRUE(app->IsShutDown());
    EXPECT_EQ(app->GetMainLua(), nullptr);
    EXPECT_FALSE(app->IsInNestedLoop());
    std::filesystem::remove("modal.txt");
  }
}

TEST_F(ModalShutdownApp, AModalWindowOverAParentOutOfTheWindowTreeIsRefusedAtOnce) {
  wz::test::LogCapture log;
  struct Case {
    const char* name;
    const char* parent;  // a Lua expression
    const char* written;
    int nestedPasses;
    bool refused;
  } const cases[] = {
      {"the main window", "wz.core.g_Application.GetMainWindow()", "6\n", 1, false},
      {"a new window", "wz.gui.CWindow()", "0\n", 0, true},
  };
  const Case* chosen = nullptr;
  for (const Case& c : cases) {
    if (chosen) {
      TearDown();
      SetUp();
    }
    chosen = &c;
    SCOPED_TRACE(c.name);
    log.Clear();
    int nestedPasses = 0;
    tick->onWait = [&] {
      if (!app->IsInNestedLoop()) return;
      // The guard: a modal loop nobody can end is left after a while (and the count shows it).
      if (++nestedPasses >= 100) {
        app->LeaveLoop();
        return;
      }
      wz::gui::CBaseWindow* top = app->GetTopWindow();
      if (top && top != main.get()) top->EndModal(6);
    };
    RunFromTheLoop(std::string("local r = q5.ModalWindow('dlg', ") + c.parent +
                   ") local f = io.open('modal.txt', 'w') f:write(r .. '\\n') f:close() "
                   "wz.core.g_Application.Shutdown()");
    EXPECT_TRUE(ranScript);
    EXPECT_EQ(wz::test::ReadAll("modal.txt"), c.written);
    EXPECT_EQ(nestedPasses, c.nestedPasses);
    EXPECT_EQ(log.ContainsText(L"is not in the application's window tree"), c.refused);
    EXPECT_TRUE(app->IsShutDown());
  }
}

// A window that ends its modal run on the first key it gets, noting the keys.
class KeyEndedWindow : public wz::gui::CBaseWindow {
 public:
  KeyEndedWindow() : CBaseWindow(L"key_ended") { SetSize(100, 100); }
  bool OnKeyDown(int key, int /*keyFlags*/, int /*keyData*/, bool broadcast) override {
    if (broadcast) return false;
    keys.push_back(key);
    EndModal(1);
    return true;
  }
  std::vector<int> keys;
};

// Input queued for a modal window and the window below it: the window that ended its run takes
// none of the rest, which is left to the loop below.
TEST_F(ModalShutdownApp, AWindowThatEndedItsModalRunTakesNoMoreQueuedMessages) {
  const boost::intrusive_ptr<KeyEndedWindow> window(new KeyEndedWindow());
  int passes = 0;
  tick->onWait = [&] {
    if (++passes > 500) {
      ADD_FAILURE() << "the loops did not end";
      host->RequestQuit();
    }
  };
  int result = -1;
  main->onFirstUpdate = [&] {
    for (const int key : {'A', 'B'}) {
      wz::window::PostMessage(wz::window::Message{host->GetWindowHandle(), wz::window::MsgKeyDown,
                                                  static_cast<std::uintptr_t>(key), 1});
    }
    result = main->DoModal(window);
    app->Shutdown();
  };
  app->Run();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(window->keys, std::vector<int>{'A'});
}

// A script's DoModal over a window out of the tree, which no loop updates, is refused at once as
// well: only the guard could end its loop.
TEST_F(ModalShutdownApp, DoModalOverAWindowOutOfTheWindowTreeIsRefusedAtOnce) {
  wz::test::LogCapture log;
  int nestedPasses = 0;
  tick->onWait = [&] {
    if (app->IsInNestedLoop() && ++nestedPasses >= 100) app->LeaveLoop();
  };
  RunFromTheLoop(
      "local parent, child = wz.gui.CWindow(), wz.gui.CWindow() local r = parent.DoModal(child) "
      "local f = io.open('modal.txt', 'w') f:write(r .. '\\n') f:close() wz.core.g_Application.Shutdown()");
  EXPECT_TRUE(ranScript);
  EXPECT_EQ(wz::test::ReadAll("modal.txt"), "0\n");
  EXPECT_EQ(nestedPasses, 0);
  EXPECT_TRUE(log.ContainsText(L"is not in the application's window tree"));
  EXPECT_TRUE(app->IsShutDown());
}

}  // namespace
