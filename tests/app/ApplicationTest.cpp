/*
 * Tests the application's life from construction through Init, update passes, loading and
 * shutdown, together with its window, focus, input and cursor handling. A test application writes
 * its passes and its shutdown into a journal shared with recording windows, so one list shows the
 * order of events across both. Tests drive it either pass by pass with UpdateFrame, or through Run
 * with a callback that posts messages, nests loops or asks to quit at chosen frames. The fixture
 * owns the host and the journal, which must outlive the application, and the host must be set
 * before Init. Loading tests hold the load at a known point with atomics and polling instead of
 * relying on timing.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/sound/AudioManager.h"
#include "platform/os/Clock.h"
#include "platform/os/Process.h"
#include "platform/window/Messages.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WindowHelpers.h"
#include "tests/app/RecordingWindow.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Bounded.h"

namespace {

using wz::core::CApplication;
using wz::core::CStandaloneApplication;
using wz::test::RecordingWindow;
namespace win = wz::window;

// Records what the application does and lets a test put its own code into the update pass and into
// the load.
class TestApp : public CApplication {
 public:
  // The journal is held by reference and must outlive the application. A test that passes a clock
  // decides itself how time moves.
  explicit TestApp(std::vector<std::string>& journal, wz::core::CTimeManager::ClockSource clock = nullptr)
      : CApplication(std::move(clock)), m_Journal(journal) {}

  using CApplication::WaitLoadTime;
  using CApplication::WalkResources;

  // Runs at the end of Update with the number of the pass. It may run a nested loop, in which case
  // it is entered again for the inner passes before the outer call has returned.
  std::function<void(int frame)> onUpdate;
  // Runs wherever the load runs, which is the loading thread after StartLoadThread. Set it before
  // the load starts, and share data with the test through atomics.
  std::function<void()> loadBody;
  // Counts passes across nested loops too, so a number is not used twice within one application.
  int frames = 0;
  int gameShutdowns = 0;
  int moves = 0;
  std::vector<bool> activations;

  void Update() override {
    // Counted and journalled before the base class's pass, so the pass's number stands ahead of
    // the entries that its windows write.
    ++frames;
    m_Journal.push_back("update " + std::to_string(frames));
    CApplication::Update();
    if (onUpdate) onUpdate(frames);
  }
  void PerformShutdown() override {
    // The state must be asked before the base class is called, since that call sets it; a repeated
    // shutdown is thereby not counted.
    if (!IsShutDown()) {
      ++gameShutdowns;
      m_Journal.push_back("game shutdown");
    }
    CApplication::PerformShutdown();
  }
  void LoadResources() override {
    if (loadBody) loadBody();
  }
  // Keeps the whole sequence and not just the last value, so a test also notices a repeated or a
  // missing notification.
  void OnActivate(bool active) override { activations.push_back(active); }
  std::intptr_t HandleWindowMessage(win::WindowHandle window, unsigned message, std::uintptr_t w,
                                    std::intptr_t l) override {
    // Moves are only counted on the way; every message still goes on to the base class.
    if (message == win::MsgMove) ++moves;
    return CApplication::HandleWindowMessage(window, message, w, l);
  }

 private:
  std::vector<std::string>& m_Journal;
};

// Waits until the loading thread has got where the condition says, within the generous bound.
bool WaitFor(const std::function<bool()>& condition, const std::string& what) {
  // False means the time ran out, so callers wrap it in ASSERT_TRUE and do not go on with a load
  // in an unknown state.
  return wz::test::PollUntil(condition, what);
}

// Gives each test its own game folder with a game.xml, its own data home and a host. The
// application is made in the test itself, so it is destroyed before all of these.
class Application : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument of 0 keeps a video driver that the environment already names; offscreen is
    // only the default.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    WriteGameXml("<settings company=\"Acme\" product=\"Game\" version=\"105\" log=\"false\"/>");
  }
  void TearDown() override { ASSERT_EQ(chdir(m_OldFolder.c_str()), 0); }

  void WriteGameXml(const std::string& element) {
    // Opening the stream truncates the file, so a later call replaces the earlier settings, and
    // the temporary closes it before Init can read it.
    std::ofstream(folder / "game.xml") << "<?xml version=\"1.0\"?>\n" << element << "\n";
  }

  // An application with its host, initialised.
  void Start(TestApp& app) {
    // Init needs the host and fails without one, so it is set first.
    app.SetSystemIntegration(&host);
    ASSERT_TRUE(app.Init());
  }

  void Post(unsigned message, std::uintptr_t w = 0) {
    // The message only goes into the queue and takes effect when the loop runs. Tests that want
    // the effect at once call HandleWindowMessage instead. The handle is read now, so the window
    // must be open already.
    win::PostMessage(win::Message{host.GetWindowHandle(), message, w, 0});
  }

  wz::test::TempFolder folder;
  wz::test::TempFolder data;
  // Must stay below data, whose path it uses, and above the host, so that the environment is set
  // before the host is built.
  wz::test::ScopedEnv dataHome{"XDG_DATA_HOME", data.Path().c_str()};
  CStandaloneApplication host{false, true};
  std::vector<std::string> journal;

 private:
  std::string m_OldFolder;
};

TEST(ApplicationTitle, ComposedFromProductAndVersion) {
  // The number is split at the hundreds without padding: 105 gives 1 and 5, 110 gives 1 and 10, 7
  // gives 0 and 7. A full version that is not empty takes the number's place.
  const struct {
    int version;
    const wchar_t* fullVersion;
    const wchar_t* title;
  } cases[] = {
      {105, L"", L"Game 1.5"}, {110, L"", L"Game 1.10"}, {100, L"", L"Game 1.0"},
      {7, L"", L"Game 0.7"},   {105, L"1.0 beta", L"Game 1.0 beta"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CApplication::ComposeWindowTitle(L"Game", c.version, c.fullVersion), c.title) << c.version;
  }
}

TEST_F(Application, InitReadsTheGameSettings) {
  wz::test::LogCapture log;
  TestApp app(journal);
  EXPECT_EQ(wz::core::GetApplication(), &app);
  // Before Init the product is a built-in default; the value from game.xml replaces it below.
  EXPECT_EQ(app.GetProduct(), L"Untitled WZ Product");
  Start(app);
  EXPECT_EQ(app.GetCompany(), L"Acme");
  EXPECT_EQ(app.GetProduct(), L"Game");
  EXPECT_EQ(app.GetVersion(), 105);
  EXPECT_EQ(app.GetWindowTitle(), L"Game 1.5");
  EXPECT_NE(app.GetSettings().GetChildRef(L"settings"), nullptr);
  // The folder is built from the data home, the company and the product, and Init creates it on
  // disk.
  const std::filesystem::path appData = data.Path() / "Acme" / "Game";
  EXPECT_EQ(app.GetAppDataFolder(), appData.wstring());
  EXPECT_TRUE(std::filesystem::is_directory(appData));
  EXPECT_TRUE(log.Contains(L"core", 10, L"Initing..."));
  EXPECT_TRUE(log.Contains(L"core", 10, L"Init finished..."));
}

TEST_F(Application, InitCreatesTheDevicesInOrderAndShutdownKeepsThemUntilDestruction) {
  TestApp app(journal);
  // The devices do not exist until Init has run, so code that runs earlier has to expect null
  // here.
  EXPECT_EQ(app.GetResourceManager(), nullptr);
  EXPECT_EQ(app.GetAudioManager(), nullptr);
  Start(app);
  ASSERT_NE(app.GetResourceManager(), nullptr);
  ASSERT_NE(app.GetRenderer(), nullptr);
  ASSERT_NE(app.GetAudioManager(), nullptr);
  // The application's resource manager is the process's one, and the audio manager runs on its
  // own timer under the root timer.
  EXPECT_EQ(wz::core::GetResourceManager(), app.GetResourceManager());
  // The widget toolkit reaches the same renderer and audio manager through its host.
  ASSERT_EQ(wz::gui::GetGuiHost(), &app);
  EXPECT_EQ(wz::gui::GetGuiHost()->GetRenderer(), app.GetRenderer());
  EXPECT_EQ(wz::gui::GetGuiHost()->GetAudioManager(), app.GetAudioManager());
  // The timer is found by its name in the time manager, and the comparison of pointers proves that
  // the audio manager holds that same timer and not one of its own.
  wz::core::CTimer* timer = app.GetTimeManager().GetTimer(L"AudioManager");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(app.GetAudioManager()->GetTimer(), timer);
  // Minimising and restoring pauses and resumes all sounds without disturbing the manager.
  app.HandleWindowMessage(host.GetWindowHandle(), win::MsgSize, win::SizeMinimized, 0);
  app.HandleWindowMessage(host.GetWindowHandle(), win::MsgSize, win::SizeRestored, 0);
  EXPECT_TRUE(app.IsActive());
  // A shutdown does not release the audio manager; it goes only with the application, so code
  // running between the two can still reach it.
  app.PerformShutdown();
  EXPECT_NE(app.GetAudioManager(), nullptr);
}

TEST_F(Application, TitleFromTheSettings) {
  const struct {
    // The window title wins over everything, then the full version, then the number. A version
    // that is no whole number, such as 1.5, counts as 0, and without a settings element the
    // product is empty too, which leaves the leading blank.
    const char* element;
    const wchar_t* title;
  } cases[] = {
      {"<settings product=\"Game\" version=\"110\"/>", L"Game 1.10"},
      {"<settings product=\"Game\" version=\"105\" full_version=\"1.0 beta\"/>", L"Game 1.0 beta"},
      {"<settings product=\"Game\" version=\"105\" window_title=\"Own\"/>", L"Own"},
      {"<settings product=\"Game\" version=\"1.5\"/>", L"Game 0.0"},
      {"<other product=\"Game\"/>", L" 0.0"},
  };
  for (const auto& c : cases) {
    // The file is rewritten before the application of this case is initialised, because the title
    // comes from what Init reads.
    WriteGameXml(c.element);
    std::vector<std::string> unused;
    CStandaloneApplication own(false, true);  // outlives the application, as in the program
    TestApp app(unused);
    app.SetSystemIntegration(&own);
    ASSERT_TRUE(app.Init()) << c.element;
    EXPECT_EQ(app.GetWindowTitle(), c.title) << c.element;
  }
}

TEST_F(Application, InitFailsWithoutAHost) {
  wz::test::LogCapture log;
  TestApp app(journal);
  // No host was set, so Init reports failure, logs the step that failed and does not reach its
  // closing message.
  EXPECT_FALSE(app.Init());
  EXPECT_TRUE(log.Contains(L"core", 30, L"An error occurs while m_SystemIntegration->Init()"));
  EXPECT_FALSE(log.ContainsText(L"Init finished..."));
}

TEST_F(Application, ConstructionPinsToOneProcessorAndPublishes) {
  {
    TestApp app(journal);
    std::uint64_t mask = wz::os::GetThreadAffinityMask();
    // Zero has to be excluded first, since it would pass the next test as well.
    EXPECT_NE(mask, 0u);
    // Clearing the lowest set bit leaves zero only when there was just one: 4 & 3 is 0, while 6 &
    // 5 is 4.
    EXPECT_EQ(mask & (mask - 1), 0u) << "exactly one processor";
    EXPECT_EQ(wz::core::GetApplication(), &app);
  }
  // The destructor withdraws the published pointer, which is why the application lives in an inner
  // scope.
  EXPECT_EQ(wz::core::GetApplication(), nullptr);
}

TEST_F(Application, ShutdownActsAtTheEndOfTheNextUpdatePass) {
  TestApp app(journal);
  Start(app);
  // This only records the request. The pass that follows still does its whole update and then
  // shuts down, so the game sees one more update, as the journal shows.
  app.Shutdown();
  EXPECT_FALSE(app.IsShutDown());
  EXPECT_FALSE(host.IsQuitRequested());
  app.UpdateFrame();
  EXPECT_TRUE(app.IsShutDown());
  EXPECT_TRUE(host.IsQuitRequested());
  const std::vector<std::string> expected = {"update 1", "game shutdown"};
  EXPECT_EQ(journal, expected);
  EXPECT_EQ(app.GetLoadState(), CApplication::LoadShuttingDown);
}

TEST_F(Application, SecondShutdownDoesNothing) {
  wz::test::LogCapture log;
  TestApp app(journal);
  Start(app);
  app.PerformShutdown();
  app.PerformShutdown();
  // A pass after the shutdown must not start it again either, so three calls in all lead to a
  // single pair of log messages.
  app.UpdateFrame();
  int shuttingDown = 0;
  int complete = 0;
  for (const auto& record : log.Records()) {
    shuttingDown += record.text == L"Shutting down..." ? 1 : 0;
    complete += record.text == L"Shutdown complete" ? 1 : 0;
  }
  EXPECT_EQ(shuttingDown, 1);
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(app.gameShutdowns, 1);
}

TEST_F(Application, MainWindowChangesAtTheNextUpdate) {
  TestApp app(journal);
  Start(app);
  boost::intrusive_ptr<RecordingWindow> first = new RecordingWindow("first", journal);
  boost::intrusive_ptr<RecordingWindow> second = new RecordingWindow("second", journal);
  // The change is only noted here. The next pass makes it, so a window can ask for its own
  // replacement without being swapped in the middle of its update.
  app.SetMainWindow(first.get());
  EXPECT_EQ(app.GetMainWindow(), nullptr);
  app.UpdateFrame();
  EXPECT_EQ(app.GetMainWindow(), first.get());
  EXPECT_EQ(app.GetTopWindow(), first.get());
  app.SetMainWindow(second.get());
  app.UpdateFrame();
  // The old window is hidden before the new one is shown, and the new one gets its first update in
  // the same pass. The old one gets no further update.
  const std::vector<std::string> expected = {"update 1", "first.show", "first.update",
                                             "update 2", "first.hide", "second.show", "second.update"};
  EXPECT_EQ(journal, expected);
  app.PerformShutdown();
  // The application lets go of the main window at the shutdown; the test's own pointers keep both
  // windows alive to the end.
  EXPECT_EQ(app.GetMainWindow(), nullptr);
}

TEST_F(Application, ModalWindowsRunTheHostsNestedLoop) {
  {
    TestApp app(journal);
    EXPECT_EQ(wz::gui::GetGuiHost(), &app);
    Start(app);
    boost::intrusive_ptr<RecordingWindow> main = new RecordingWindow("main", journal);
    boost::intrusive_ptr<RecordingWindow> dialog = new RecordingWindow("dialog", journal);
    app.SetMainWindow(main.get());
    // A value that the dialog does not return, so a DoModal that never came back would be noticed.
    int result = -1;
    int returnedAt = 0;
    app.onUpdate = [&](int frame) {
      if (frame == 2) {
        // This call stays open while the nested loop runs frames 3, 4 and 5, each of which enters
        // this same callback again. Frame 5 ends the dialog with 4, and only then is the result
        // assigned; frame 6 belongs to the outer loop again.
        result = main->DoModal(dialog);
        returnedAt = app.frames;
      }
      if (frame == 5) dialog->EndModal(4);
      if (frame == 6) app.Shutdown();
    };
    app.Run();
    EXPECT_EQ(result, 4);
    EXPECT_EQ(returnedAt, 5);  // frames 3 to 5 ran inside the dialog's loop
    EXPECT_EQ(wz::gui::FindTopModalWindow(), nullptr);  // shut down: no main window
  }
  // Checked after the scope, because it is the application's destruction that withdraws it as the
  // toolkit's host.
  EXPECT_EQ(wz::gui::GetGuiHost(), nullptr);
}

TEST_F(Application, ScreenModeOpensAndRestylesTheWindow) {
  TestApp app(journal);
  Start(app);
  EXPECT_TRUE(app.ChangeScreenMode(false, true, 1024, 768));
  // Taken after the first mode change, which opens the window, and compared later to show that
  // further changes keep the same handle.
  win::WindowHandle window = host.GetWindowHandle();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(win::GetClientSize(window).width, 1024);
  EXPECT_EQ(win::GetClientSize(window).height, 768);
  EXPECT_EQ(win::GetWindowTitle(window), L"Game 1.5");
  EXPECT_FALSE(win::IsFullScreen(window));
  // The result tells whether anything changed, so false here is no failure.
  EXPECT_FALSE(app.ChangeScreenMode(false, true, 1024, 768)) << "nothing changed";
  EXPECT_EQ(host.GetWindowHandle(), window) << "the same window is restyled";

  // A size of 0 by 0 asks for full screen at the desktop's size, even though the first argument is
  // false.
  EXPECT_TRUE(app.ChangeScreenMode(false, true, 0, 0));
  win::Size desktop = win::GetDesktopSize();
  EXPECT_TRUE(app.IsFullScreen());
  EXPECT_TRUE(win::IsFullScreen(window));
  EXPECT_EQ(app.GetScreenWidth(), static_cast<unsigned>(desktop.width));
  EXPECT_EQ(app.GetScreenHeight(), static_cast<unsigned>(desktop.height));
}

TEST_F(Application, ClosingTheWindowTakesTheGameShutdownPath) {
  TestApp app(journal);
  Start(app);
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 1024, 768));
  // Posted before the loop starts. The loop handles it first, but the close is only a request, so
  // one update still runs before the shutdown, as the journal below shows.
  Post(win::MsgClose);
  app.Run();
  EXPECT_EQ(app.gameShutdowns, 1);
  EXPECT_TRUE(app.IsShutDown());
  EXPECT_EQ(host.GetWindowHandle(), nullptr);
  const std::vector<std::string> expected = {"update 1", "game shutdown"};
  EXPECT_EQ(journal, expected);
}

TEST_F(Application, ClosingAMinimisedWindowStillShutsDown) {
  TestApp app(journal);
  Start(app);
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 1024, 768));
  // The order matters: the application is already inactive when the close arrives. No update pass
  // is run that could act on a request, and the shutdown still has to happen.
  Post(win::MsgSize, win::SizeMinimized);
  Post(win::MsgClose);
  app.Run();
  EXPECT_FALSE(app.IsActive());
  EXPECT_EQ(app.frames, 0) << "an inactive application runs no frames";
  EXPECT_EQ(app.gameShutdowns, 1);
}

TEST_F(Application, EndOfSessionShutsDownAtOnce) {
  TestApp app(journal);
  Start(app);
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 1024, 768));
  // The system may end the process soon after this message, so the shutdown does not wait for an
  // update pass as it does for a close: no frame is counted.
  Post(win::MsgEndSession, 1);
  app.Run();
  EXPECT_EQ(app.gameShutdowns, 1);
  EXPECT_EQ(app.frames, 0);
}

TEST_F(Application, ActivityFollowsFocusAndMinimising) {
  TestApp app(journal);
  Start(app);
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 1024, 768));
  boost::intrusive_ptr<RecordingWindow> main = new RecordingWindow("main", journal);
  app.SetMainWindow(main.get());
  app.UpdateFrame();
  win::WindowHandle window = host.GetWindowHandle();

  app.HandleWindowMessage(window, win::MsgActivateApp, 0, 0);
  EXPECT_FALSE(app.IsActive());
  // Sent while inactive. The single input recorded further down shows that this key was dropped
  // and not kept for later.
  app.HandleWindowMessage(window, win::MsgKeyDown, 0x41, 0);
  EXPECT_TRUE(main->input.empty()) << "no input while inactive";
  int frames = app.frames;
  app.UpdateFrame();
  EXPECT_EQ(app.frames, frames) << "no frames while inactive";

  app.HandleWindowMessage(window, win::MsgActivateApp, 1, 0);
  EXPECT_TRUE(app.IsActive());
  app.HandleWindowMessage(window, win::MsgSize, win::SizeMinimized, 0);
  EXPECT_FALSE(app.IsActive());
  app.HandleWindowMessage(window, win::MsgSize, win::SizeRestored, 0);
  EXPECT_TRUE(app.IsActive());
  // One notification for each change, whether it came from the focus or from minimising.
  const std::vector<bool> expected = {false, true, false, true};
  EXPECT_EQ(app.activations, expected);

  app.HandleWindowMessage(window, win::MsgKeyDown, 0x41, 0);
  ASSERT_EQ(main->input.size(), 1u);
  EXPECT_EQ(main->input[0].value, 0x41);
  // Messages of no window of the host are not the application's.
  app.HandleWindowMessage(nullptr, win::MsgClose, 0, 0);
  EXPECT_FALSE(app.IsShutdownRequested());
}

TEST_F(Application, LoadingThreadRunsTheLoadAndIsJoined) {
  TestApp app(journal);
  Start(app);
  std::atomic<bool> release{false};
  std::atomic<bool> loading{false};
  // Signals that it has started and then holds the load, so the test can look at the loading state
  // for as long as it needs.
  app.loadBody = [&] {
    loading = true;
    EXPECT_TRUE(wz::test::PollUntil([&] { return release.load(); }, "the test to let the load go on"));
  };
  EXPECT_EQ(app.GetLoadState(), CApplication::LoadNone);
  app.StartLoadThread();
  ASSERT_TRUE(WaitFor([&] { return loading.load(); }, "the load to start"));
  EXPECT_EQ(app.GetLoadState(), CApplication::LoadLoading);
  // A pass while the load is still going neither waits for the thread nor joins it.
  app.UpdateFrame();
  EXPECT_TRUE(app.IsLoadThreadRunning());
  release = true;
  ASSERT_TRUE(WaitFor([&] { return app.GetLoadState() == CApplication::LoadLoaded; }, "the load to end"));
  // The thread sets the loaded state itself, but it is joined only by a pass of the main thread,
  // so one more pass is needed.
  app.UpdateFrame();
  EXPECT_FALSE(app.IsLoadThreadRunning());
}

// With the load in step (a windowed check's clock) every pass waits for the loading thread to
// stand still, before and after the tasks it hands over: at each pass's end the load has got
// exactly as far as on any other run, though each piece of its work takes a while of the wall
// clock, and it waits for the time manager's clock only as far as the passes move it.
TEST_F(Application, ALoadInStepGetsAsFarInEachPassOnEveryRun) {
  // The clock reads this variable by reference, so time stands still except where the test moves
  // it.
  double now = 0.0;
  TestApp app(journal, [&] { return now; });
  Start(app);
  app.SetLoadInStep(true);
  std::atomic<int> reached{0};
  app.loadBody = [&] {
    const auto work = [&](int step) {
      // The sleep comes before the step is recorded, so a pass that failed to wait for the thread
      // would see a smaller number.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      reached = step;
    };
    work(1);
    // The journal is written by the task and not by the loading thread, so it needs no lock. The
    // number in the text is read when the task runs, and shows that the load did not go on before
    // its task was done.
    app.RunOnMainThread([&] { journal.push_back("task after " + std::to_string(reached.load())); });
    work(2);
    app.RunOnMainThread([&] { journal.push_back("task after " + std::to_string(reached.load())); });
    work(3);
    EXPECT_TRUE(app.WaitLoadTime(100.0f));
    work(4);
  };
  // A load on the main thread before the loop (the background editor's) does not wait in step:
  // no pass moves the clock there.
  EXPECT_TRUE(app.WaitLoadTime(1e9f));
  app.StartLoadThread();
  // Pass 1 runs the first task and lets the load reach the second one, so 2. Pass 2 runs that and
  // stops at the wait with the clock at 80, so 3. Pass 3 moves it to 120, past 100, so the load
  // ends and is joined at 4. Pass 4 changes nothing.
  const struct {
    int reached;    // the work done at the pass's end
    bool running;   // the loading thread not yet joined
  } passes[] = {{2, true}, {3, true}, {4, false}, {4, false}};
  for (std::size_t pass = 0; pass < std::size(passes); ++pass) {
    now += 40.0;  // 40 ms a pass: the time manager reads 100 ms from the third pass on
    app.UpdateFrame();
    EXPECT_EQ(reached.load(), passes[pass].reached) << "pass " << pass + 1;
    EXPECT_EQ(app.IsLoadThreadRunning(), passes[pass].running) << "pass " << pass + 1;
  }
  // Counted and not compared as a whole list, since the journal also holds the update entries.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "task after 1"), 1);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "task after 2"), 1);
  EXPECT_EQ(app.GetLoadState(), CApplication::LoadLoaded);
}

TEST_F(Application, ShutdownStopsTheLoadingThreadAndWaitsForIt) {
  TestApp app(journal);
  Start(app);
  wz::core::CSettings resources;
  // Far more entries than are to be loaded, so a walk that ignored the shutdown would show clearly
  // in the count.
  for (int i = 0; i < 2000; ++i) resources.AddChild(wz::core::SettingsGroupPtrT(new wz::core::CSettingsGroup(L"entry")));
  std::atomic<int> loaded{0};
  std::atomic<bool> bodyReturned{false};
  app.loadBody = [&] {
    app.WalkResources(resources, [&](const wz::core::CSettingsGroup&) {
      // Only the first entry waits. Later ones would pass at once, so a walk that went on would
      // raise the count instead of hanging.
      ++loaded;
      // The first resource loads until the shutdown has begun.
      EXPECT_TRUE(wz::test::PollUntil(
          [&] { return loaded != 1 || app.GetLoadState() == CApplication::LoadShuttingDown; },
          "the test to begin the shutdown"));
    });
    bodyReturned = true;
  };
  app.StartLoadThread();
  // The shutdown must meet the load in the middle of an entry, so the test goes on only when the
  // first has begun.
  ASSERT_TRUE(WaitFor([&] { return loaded.load() > 0; }, "the first resource to load"));
  app.PerformShutdown();
  EXPECT_FALSE(app.IsLoadThreadRunning());
  EXPECT_TRUE(bodyReturned.load()) << "the shutdown returned before the loading thread had ended";
  // The load's body has returned, yet the state stays at shutting down and does not turn into
  // loaded.
  EXPECT_EQ(app.GetLoadState(), CApplication::LoadShuttingDown);
  EXPECT_EQ(loaded.load(), 1) << "the walk goes on after the shutdown began";
}

TEST_F(Application, DeactivationPausesLoadingOnlyInFullScreen) {
  TestApp app(journal);
  Start(app);
  wz::core::CSettings resources;
  for (int i = 0; i < 50; ++i) resources.AddChild(wz::core::SettingsGroupPtrT(new wz::core::CSettingsGroup(L"entry")));
  std::atomic<int> loaded{0};
  // Keeps the first entry loading while the focus and the screen mode change, so the load cannot
  // end before the pause is tried.
  std::atomic<bool> hold{true};
  app.loadBody = [&] {
    app.WalkResources(resources, [&](const wz::core::CSettingsGroup&) {
      ++loaded;
      // The wait also ends at a shutdown, so a test that breaks off early does not keep the thread
      // for the whole time limit.
      EXPECT_TRUE(wz::test::PollUntil(
          [&] { return !hold || loaded != 1 || app.GetLoadState() == CApplication::LoadShuttingDown; },
          "the test to let the first resource's load go on"));
    });
  };
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 1024, 768));
  win::WindowHandle window = host.GetWindowHandle();
  // In step: the one pass below waits for the loading thread to stand still.
  app.SetLoadInStep(true);
  app.StartLoadThread();
  ASSERT_TRUE(WaitFor([&] { return loaded.load() == 1; }, "the first resource to load"));

  // In a window, losing the focus does not pause the load.
  app.HandleWindowMessage(window, win::MsgActivateApp, 0, 0);
  EXPECT_EQ(app.GetLoadState(), CApplication::LoadLoading);
  app.HandleWindowMessage(window, win::MsgActivateApp, 1, 0);

  // Full screen is entered while the application is active and the load is still held, so the next
  // loss of focus is the first one that can pause it.
  ASSERT_TRUE(app.ChangeScreenMode(true, true, 0, 0));
  app.HandleWindowMessage(window, win::MsgActivateApp, 0, 0);
  EXPECT_EQ(app.GetLoadState(), CApplication::LoadPaused);
  // A pass in step waits for the loading thread to stand still: at the pause, or done.
  hold = false;
  // With the hold gone the first entry ends and the walk comes to the pause before the second. The
  // pass returns only then, so the count of 1 is not a matter of timing.
  app.UpdateFrame();
  EXPECT_EQ(loaded.load(), 1) << "the walk waits while paused";
  EXPECT_EQ(app.GetLoadState(), CApplication::LoadPaused);
  app.HandleWindowMessage(window, win::MsgActivateApp, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return app.GetLoadState() == CApplication::LoadLoaded; }, "the load to end"));
  // The walk resumed behind the first entry: 50 in all means that none was skipped or loaded
  // twice.
  EXPECT_EQ(loaded.load(), 50);
}

TEST_F(Application, NestedLoopReturnsAfterLeaveLoopAndQuitEndsAll) {
  TestApp app(journal);
  // Only the host is set, without Init: the loop itself needs neither a window nor the devices.
  app.SetSystemIntegration(&host);
  app.onUpdate = [&](int frame) {
    if (frame == 1) {
      journal.push_back("nested");
      // Runs frames 2 and 3 inside frame 1 and returns only after frame 3 has asked to leave.
      host.RunNested();
      journal.push_back("back");
    } else if (frame == 3) {
      // Ends the innermost loop only, after the current pass; the outer loop goes on with frames 4
      // and 5.
      host.LeaveLoop();
    } else if (frame == 5) {
      host.RequestQuit();
    }
  };
  app.Run();
  const std::vector<std::string> expected = {"update 1", "nested", "update 2", "update 3",
                                             "back",     "update 4", "update 5"};
  EXPECT_EQ(journal, expected);
}

// With a frame period the loop keeps its pace: five passes take at least four periods (a sleep
// never ends early, so this lower bound holds on any machine).
TEST_F(Application, FramePeriodPacesTheLoop) {
  TestApp app(journal);
  app.SetSystemIntegration(&host);
  // Ten milliseconds from pass to pass make 4 * 10 = 40 for five passes, as there are only four
  // gaps between them.
  host.SetFramePeriod(10.0);
  app.onUpdate = [&](int frame) {
    if (frame == 5) host.RequestQuit();
  };
  const double start = wz::os::SteadyMilliseconds();
  app.Run();
  EXPECT_GE(wz::os::SteadyMilliseconds() - start, 40.0);
  EXPECT_EQ(app.frames, 5);
}

TEST_F(Application, MessagesPostedDuringAFrameAreHandledBeforeTheNext) {
  TestApp app(journal);
  Start(app);
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 640, 480));
  int movesAtFrameTwo = -1;
  app.onUpdate = [&](int frame) {
    if (frame == 1) {
      // Three messages and not one, so that a loop handling a single message per frame would be
      // caught: it would show 1 at frame 2.
      for (int i = 0; i < 3; ++i) Post(win::MsgMove);
    } else {
      movesAtFrameTwo = app.moves;
      host.RequestQuit();
    }
  };
  app.Run();
  EXPECT_EQ(movesAtFrameTwo, 3);
}

// System events through the window layer, the application and the holder to the main window.
TEST_F(Application, RightDoubleClickFromTheSystemGivesDownAndUpOnly) {
  TestApp app(journal);
  Start(app);
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 640, 480));
  boost::intrusive_ptr<RecordingWindow> main = new RecordingWindow("main", journal);
  app.SetMainWindow(main.get());
  app.onUpdate = [&](int frame) {
    // The events pushed in frame 1 are handled before frame 2, so the loop can end there with the
    // input already recorded.
    if (frame != 1) return host.RequestQuit();
    Uint32 id = 0;
    // SDL events name their window by number, which the host's handle does not give, so the first
    // number that belongs to a window is looked up.
    for (Uint32 candidate = 1; candidate < 64 && !id; ++candidate) id = SDL_GetWindowFromID(candidate) ? candidate : 0;
    // Makes the four events SDL sends for a double click: press and release with a click count of
    // 1, then both again with 2.
    for (Uint8 clicks : {1, 2}) {
      for (bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = id;
        event.button.button = SDL_BUTTON_RIGHT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = clicks;
        event.button.x = 10;
        event.button.y = 20;
        // SDL copies the event into its queue, so the local one may go out of scope at once.
        SDL_PushEvent(&event);
      }
    }
  };
  app.Run();
  // The record holds only the kinds down and up; the second press does not appear as a double
  // click of its own.
  const std::vector<std::string> expected = {"down", "down", "up", "up", "up", "up"};
  EXPECT_EQ(main->Kinds(), expected);
  EXPECT_EQ(main->input[0].value, RecordingWindow::RightButton);
  EXPECT_EQ(main->input[0].x, 10);
  EXPECT_EQ(main->input[0].y, 20);
  // The presses and releases balance, so no mouse capture is left behind after the double click.
  EXPECT_EQ(app.GetWindowHolder().GetCaptureCount(), 0);
}

TEST_F(Application, CursorClipFollowsTheSwitch) {
  TestApp app(journal);
  Start(app);
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 640, 480));
  win::WindowHandle window = host.GetWindowHandle();
  // The rectangle is given relative to the window and is read back in the same terms.
  app.SetCursorClip(true, win::Rectangle{10, 20, 100, 50});
  EXPECT_TRUE(app.IsCursorClipped());
  win::Rectangle clip;
  ASSERT_TRUE(win::GetCursorClip(window, clip));
  EXPECT_EQ(clip.x, 10);
  EXPECT_EQ(clip.width, 100);
  // Losing the focus releases the clip; regaining it clips again.
  app.HandleWindowMessage(window, win::MsgActivateApp, 0, 0);
  EXPECT_FALSE(win::GetCursorClip(window, clip));
  app.HandleWindowMessage(window, win::MsgActivateApp, 1, 0);
  EXPECT_TRUE(win::GetCursorClip(window, clip));
  app.SetCursorClip(false, win::Rectangle{});
  EXPECT_FALSE(win::GetCursorClip(window, clip));
}

// A window moved partly off the screen clips the cursor to the part of its rectangle still on the
// screen, wholly off it to nothing; a move, and a size message, clip it again.
TEST_F(Application, TheCursorClipIsCutToTheScreenAtEveryMoveAndSize) {
  TestApp app(journal);
  Start(app);
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 640, 480));
  win::WindowHandle window = host.GetWindowHandle();
  SDL_Window* sdl = SDL_GetWindowFromID(1);
  for (Uint32 id = 1; !sdl && id < 64; ++id) sdl = SDL_GetWindowFromID(id);
  ASSERT_NE(sdl, nullptr);
  const std::vector<win::Rectangle> displays = win::GetDisplayBounds();
  // The expected numbers below hold for a single screen; a second display could show the part of
  // the window that is meant to be cut off.
  ASSERT_EQ(displays.size(), 1u);
  const win::Rectangle display = displays[0];
  app.SetCursorClip(true, win::Rectangle{10, 20, 100, 50});
  const struct {
    int x, y;  // the window's place against the display's corner
    unsigned message;
    bool clipped;
    win::Rectangle clip;
  } cases[] = {
      {-50, 10, win::MsgMove, true, {50, 20, 60, 50}},
      {30, -40, win::MsgSize, true, {10, 40, 100, 30}},
      {-500, 10, win::MsgMove, false, {}},
      {0, 0, win::MsgMove, true, {10, 20, 100, 50}},
  };
  for (const auto& c : cases) {
    SDL_SetWindowPosition(sdl, display.x + c.x, display.y + c.y);
    // A size message carries the client size and a move message the new position, so the parameter
    // is built to suit the message.
    const std::intptr_t l = c.message == win::MsgSize ? win::MakePointParam(640, 480)
                                                       : win::MakePointParam(display.x + c.x, display.y + c.y);
    app.HandleWindowMessage(window, c.message, win::SizeRestored, l);
    win::Rectangle clip;
    ASSERT_EQ(win::GetCursorClip(window, clip), c.clipped) << c.x << ", " << c.y;
    // With no clip in force there is no rectangle to compare.
    if (!c.clipped) continue;
    EXPECT_EQ(clip.x, c.clip.x) << c.x << ", " << c.y;
    EXPECT_EQ(clip.y, c.clip.y) << c.x << ", " << c.y;
    EXPECT_EQ(clip.width, c.clip.width) << c.x << ", " << c.y;
    EXPECT_EQ(clip.height, c.clip.height) << c.x << ", " << c.y;
  }
}

}  // namespace
