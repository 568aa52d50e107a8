#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/PlayUrl.h"
#include "app/Q5App.h"
#include "game/screens/GameWindow.h"
#include "game/ui/InfoPanel.h"
#include "game/ui/LoadWindow.h"
#include "framework/base/TextConv.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/TimerWrapper.h"
#include "framework/graphics/ImageCodecs.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/Window.h"
#include "game/data/CampaignRegistry.h"
#include "game/level/PhysicsManager.h"
#include "platform/window/Messages.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"
#include "tests/support/Bounded.h"

namespace {

namespace win = wz::window;
using q5::CQ5App;

// The script error reports of the "main" host (no box is shown).
std::vector<std::string> g_ErrorReports;
void RecordErrorBox(const char*, const char* text) { g_ErrorReports.push_back(text); }

// The manual clock every test application runs on (milliseconds).
std::atomic<double> g_Now{0.0};

// A tick that never sleeps: the test's frames are its ticks.
class ManualTick : public q5::ITick {
 public:
  void Start() override { ++starts; }
  void Wait() override {
    ++waits;
    if (onWait) onWait();
  }
  void RequestStop() override { ++stops; }
  void Join() override {}
  int starts = 0;
  int waits = 0;
  int stops = 0;
  std::function<void()> onWait;
};

// Counts what the application asks of the physics; the counts outlive the application.
struct PhysicsLog {
  std::vector<float> steps;
  int closes = 0;
};

class TestQ5App : public CQ5App {
 public:
  TestQ5App(std::unique_ptr<q5::ITick> tick, PhysicsLog& log)
      : CQ5App([] { return g_Now.load(); }, std::move(tick)), m_Log(log) {}

 protected:
  void StepPhysics(float milliseconds) override {
    m_Log.steps.push_back(milliseconds);
    CQ5App::StepPhysics(milliseconds);
  }
  void ClosePhysics() override {
    ++m_Log.closes;
    CQ5App::ClosePhysics();
  }

 private:
  PhysicsLog& m_Log;
};

void WriteFile(const std::string& path, const std::string& text) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int CountLines(const std::string& path, const std::string& line) {
  std::istringstream in(ReadFile(path));
  int n = 0;
  for (std::string l; std::getline(in, l);)
    if (l == line) ++n;
  return n;
}

// Moves the file's time a minute on, so that the watcher sees the rewrite whatever the clock's
// resolution.
void Touch(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  utimbuf times{st.st_atime + 60, st.st_mtime + 60};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// The main script of the tests: counts its runs and records the developer key's call.
constexpr const char* kMainScript =
    "local f = io.open('runs.txt', 'a') f:write('run\\n') f:close()\n"
    "update_game = { try = function(w) local g = io.open('runs.txt', 'a') g:write('try ' .. type(w) .. '\\n') "
    "g:close() end }\n";

class Q5App : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    wz::lua::CLua::SetErrorBox(&RecordErrorBox);
    g_ErrorReports.clear();
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    g_Now = 0.0;
    WriteGameXml("");
    WriteFile("scripts/main.lua", kMainScript);
  }
  void TearDown() override {
    app.reset();
    ASSERT_EQ(chdir(m_OldFolder.c_str()), 0);
  }

  void WriteGameXml(const std::string& attributes, const std::string& gameplay = "") {
    WriteFile("game.xml", "<?xml version=\"1.0\"?>\n<settings product=\"q5\" log=\"false\" " + attributes + ">" +
                              gameplay + "</settings>\n");
  }

  // A test application with its host and the given mode, initialised.
  void Start(int mode = CQ5App::ModeGame) {
    auto tickOwned = std::make_unique<ManualTick>();
    tick = tickOwned.get();
    app = std::make_unique<TestQ5App>(std::move(tickOwned), physics);
    app->SetMode(mode);
    app->SetSystemIntegration(&host);
    ASSERT_TRUE(app->Init());
    // The game opens on its load window, as the entry point does; without a branch file it
    // starts the load at its first frames and runs the main script once the load has ended.
    if (mode == CQ5App::ModeGame) app->SetMainWindow(q5::CreateLoadWindow(app->GetSettings()).get());
  }

  // One frame after `ms` of the manual clock: the pace, the update pass, the render pass.
  void Frame(double ms) {
    g_Now = g_Now.load() + ms;
    app->WaitForFrame();
    app->UpdateFrame();
    app->RenderFrame();
  }

  // Frames without time until the game's load has ended (the loading thread needs the frames
  // for its settings reads) and the load window, done at that state, has gone.
  bool Settle() {
    return wz::test::PollUntil(
        [&] {
          if (app->GetLoadState() == wz::core::CApplication::LoadLoaded && !app->GetMainWindow()) return true;
          Frame(0.0);
          return false;
        },
        "the game's load to end and its load window to go", wz::test::kGenerousWait, std::chrono::milliseconds(5));
  }

  // A key as the host's loop hands it: posted with its modifiers, taken, handled.
  void Key(unsigned key, int modifiers) {
    const unsigned id = (modifiers & win::ModifierAlt) ? win::MsgSysKeyDown : win::MsgKeyDown;
    win::PostMessage(win::Message{host.GetWindowHandle(), id, key, 1, modifiers});
    win::Message message;
    while (win::PeekMessage(message)) app->HandleWindowMessage(message.window, message.id, message.w, message.l);
  }

  // The demo's bitmap font (its description and picture) copied into the test's game folder.
  static void CopyDemoFont() {
    const std::string game = WZ_GAME_DATA;
    std::filesystem::create_directories("fonts");
    std::filesystem::create_directories("images/gui");
    std::filesystem::copy_file(game + "/fonts/demo_font.xml", "fonts/demo_font.xml");
    std::filesystem::copy_file(game + "/images/gui/demo_font.png", "images/gui/demo_font.png");
  }

  std::vector<std::wstring> RootIds() {
    std::vector<std::wstring> ids;
    for (const auto& child : app->GetSettings().GetChildren()) ids.push_back(child->GetId());
    return ids;
  }

  wz::test::TempFolder folder;
  wz::test::TempFolder data;
  wz::test::ScopedEnv dataHome{"XDG_DATA_HOME", data.Path().c_str()};
  wz::core::CStandaloneApplication host{false, true};
  PhysicsLog physics;
  ManualTick* tick = nullptr;
  std::unique_ptr<TestQ5App> app;

 private:
  std::string m_OldFolder;
};

TEST_F(Q5App, TimersHangUnderTheirParents) {
  Start();
  wz::core::CTimeManager& time = app->GetTimeManager();
  for (const CQ5App::TimerRow& row : CQ5App::kTimers) {
    const wz::core::CTimer* timer = time.GetTimer(row.name);
    ASSERT_NE(timer, nullptr) << "timer " << wz::misc::WideToAnsi(row.name);
    ASSERT_NE(timer->GetParent(), nullptr) << wz::misc::WideToAnsi(row.name);
    EXPECT_EQ(timer->GetParent()->GetId(), std::wstring(row.parent)) << wz::misc::WideToAnsi(row.name);
  }
  // "main" hangs under the root timer itself.
  EXPECT_EQ(time.GetTimer(L"main")->GetParent()->GetParent(), nullptr);
  EXPECT_EQ(tick->starts, 1);
}

TEST_F(Q5App, PropertyFilesLoadInOrderAndMissingOnesStayOut) {
  // Each file gets a root element of its own name; "Templates.xml" is missing.
  std::vector<std::wstring> expected = {L"settings"};
  int index = 0;
  for (const CQ5App::PropertyFile& file : CQ5App::kPropertyFiles) {
    const std::string path = wz::misc::WideToAnsi(file.path);
    ++index;
    if (path == "properties/Templates.xml") continue;
    const std::string root = "Root" + std::to_string(index);
    WriteFile(path, "<?xml version=\"1.0\"?>\n<" + root + "/>\n");
    expected.push_back(wz::misc::AnsiToWide(root));
  }
  Start();
  EXPECT_EQ(RootIds(), expected);
}

TEST_F(Q5App, WatchedPropertyFileReloadsAtTheFirstCheckASecondAfterTheLast) {
  const struct {
    const char* name;
    bool watch;
    const char* rewrite;
    bool replaced;
  } cases[] = {
      {"watched", true, "<?xml version=\"1.0\"?>\n<GUI v=\"2\"/>\n", true},
      {"not watched", false, "<?xml version=\"1.0\"?>\n<GUI v=\"2\"/>\n", false},
      {"no longer parses", true, "<?xml version=\"1.0\"?>\n<GUI v=\"2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGameXml(std::string("watch_files=\"") + (c.watch ? "true" : "false") + "\"");
    WriteFile("properties/gui.xml", "<?xml version=\"1.0\"?>\n<GUI v=\"1\"/>\n");
    WriteFile("properties/constants.xml", "<?xml version=\"1.0\"?>\n<Constants/>\n");
    g_Now = 0.0;
    Start();
    ASSERT_TRUE(Settle());
    const std::vector<std::wstring> before = RootIds();
    ASSERT_EQ(before.back(), L"Constants");
    // The watcher looks at a file only a second after it began watching it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    WriteFile("properties/gui.xml", c.rewrite);
    Touch("properties/gui.xml");
    Frame(999.0);
    Frame(1.0);
    EXPECT_EQ(app->GetSettings().GetChild(L"GUI").GetValue(L"v"), L"1") << "before the second has passed";
    Frame(0.0);
    EXPECT_EQ(app->GetSettings().GetChild(L"GUI").GetValue(L"v"), c.replaced ? L"2" : L"1");
    if (c.replaced) {
      EXPECT_EQ(RootIds().back(), L"GUI");
      EXPECT_EQ(RootIds().size(), before.size());
    } else {
      EXPECT_EQ(RootIds(), before);
    }
    app.reset();
  }
}

TEST_F(Q5App, MinimumLoadTimeHoldsTheLoadAndTheMainScriptRunsOnce) {
  WriteFile("properties/constants.xml", "<?xml version=\"1.0\"?>\n<Constants><loading time=\"3000\"/></Constants>\n");
  Start();
  double loadedAt = -1.0;
  ASSERT_TRUE(wz::test::PollUntil(
      [&] {
        Frame(20.0);
        if (app->GetLoadState() == wz::core::CApplication::LoadLoaded) loadedAt = g_Now.load();
        return loadedAt >= 0.0;
      },
      "the load to end"));
  EXPECT_GE(loadedAt, 3000.0);
  for (int i = 0; i < 5; ++i) Frame(20.0);
  EXPECT_EQ(CountLines("runs.txt", "run"), 1);
}

TEST_F(Q5App, FramesStepAndFetchThePhysicsAndShutdownClosesItOnce) {
  Start();
  ASSERT_TRUE(Settle());
  physics.steps.clear();
  Frame(20.0);
  Frame(20.0);
  ASSERT_EQ(physics.steps.size(), 2u);
  // Each step takes the physics timer's delta of the time update before it.
  EXPECT_FLOAT_EQ(physics.steps[1], 20.0f);
  EXPECT_FALSE(CPhysicsManager::Instance().IsSimulating()) << "every step is fetched";
  EXPECT_EQ(physics.closes, 0);
  app->Shutdown();
  Frame(20.0);
  EXPECT_TRUE(app->IsShutDown());
  EXPECT_EQ(physics.closes, 1);
  EXPECT_EQ(tick->stops, 1);
  EXPECT_EQ(app->GetMainLua(), nullptr);
  app->PerformShutdown();
  app.reset();
  EXPECT_EQ(physics.closes, 1);
}

TEST_F(Q5App, ClosingTheWindowRunsTheGameShutdownOnce) {
  Start();
  ASSERT_TRUE(Settle());
  win::PostMessage(win::Message{host.GetWindowHandle(), win::MsgClose, 0, 0});
  win::Message message;
  while (win::PeekMessage(message)) app->HandleWindowMessage(message.window, message.id, message.w, message.l);
  Frame(20.0);
  EXPECT_TRUE(app->IsShutDown());
  app.reset();
  EXPECT_EQ(physics.closes, 1);
}

TEST_F(Q5App, DeveloperKeys) {
  constexpr int kCtrlAlt = win::ModifierControl | win::ModifierAlt;
  const struct {
    const char* name;
    bool cheats;
    int mode;
    unsigned key;
    int modifiers;
    bool mainWindow;
    int runs;
    int tries;
    bool screenshot;
  } cases[] = {
      {"Ctrl+Alt+R reruns main.lua", true, CQ5App::ModeGame, 0x52, kCtrlAlt, false, 1, 0, false},
      {"Shift does not matter", true, CQ5App::ModeGame, 0x52, kCtrlAlt | win::ModifierShift, false, 1, 0, false},
      {"Ctrl+R alone", true, CQ5App::ModeGame, 0x52, win::ModifierControl, false, 0, 0, false},
      {"R in the background editor", true, CQ5App::ModeBackgroundEditor, 0x52, kCtrlAlt, false, 0, 0, false},
      {"R without cheats", false, CQ5App::ModeGame, 0x52, kCtrlAlt, false, 0, 0, false},
      {"Ctrl+Alt+U with a main window", true, CQ5App::ModeGame, 0x55, kCtrlAlt, true, 0, 1, false},
      {"Ctrl+Alt+U without a main window", true, CQ5App::ModeGame, 0x55, kCtrlAlt, false, 0, 0, false},
      {"U in the background editor", true, CQ5App::ModeBackgroundEditor, 0x55, kCtrlAlt, true, 0, 0, false},
      {"U without cheats", false, CQ5App::ModeGame, 0x55, kCtrlAlt, true, 0, 0, false},
      {"F11", true, CQ5App::ModeGame, 0x7A, 0, false, 0, 0, true},
      {"F11 without cheats", false, CQ5App::ModeGame, 0x7A, 0, false, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGameXml("", std::string("<gameplay cheats=\"") + (c.cheats ? "true" : "false") + "\"/>");
    std::filesystem::remove("runs.txt");
    std::filesystem::remove("screenshot1.jpg");
    Start(c.mode);
    if (c.mode == CQ5App::ModeGame) { ASSERT_TRUE(Settle()); }
    // The script's functions exist in every case, so that only the key decides.
    app->GetMainLua()->LoadScript(L"scripts/main.lua");
    Frame(20.0);
    if (c.mainWindow) {
      app->SetMainWindow(new wz::gui::CWindow());
      Frame(20.0);
    }
    const int runsBefore = CountLines("runs.txt", "run");
    g_ErrorReports.clear();
    Key(c.key, c.modifiers);
    EXPECT_EQ(CountLines("runs.txt", "run") - runsBefore, c.runs);
    // Until the toolkit's script tables exist the window cannot be handed to Lua: the call is
    // then made and reported as such.
    int tries = CountLines("runs.txt", "try userdata");
    for (const std::string& report : g_ErrorReports)
      if (report.find("update_game.try") != std::string::npos) ++tries;
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(std::filesystem::exists("screenshot1.jpg"), c.screenshot);
    app.reset();
  }
}

TEST_F(Q5App, ScreenshotsTakeTheNextUnusedNumber) {
  WriteGameXml("", "<gameplay cheats=\"true\"/>");
  Start();
  ASSERT_TRUE(Settle());
  Frame(20.0);
  Key(0x7A, 0);
  Key(0x7A, 0);
  for (const char* name : {"screenshot1.jpg", "screenshot2.jpg"}) {
    wz::graphics::ImageData image;
    ASSERT_TRUE(wz::graphics::LoadImageFile(wz::misc::AnsiToWide(name), false, image)) << name;
    EXPECT_EQ(image.width, 1024);
    EXPECT_EQ(image.height, 768);
  }
  app.reset();
  // A new run keeps the earlier run's pictures.
  const std::string first = ReadFile("screenshot1.jpg");
  Start();
  ASSERT_TRUE(Settle());
  Frame(20.0);
  Key(0x7A, 0);
  EXPECT_EQ(ReadFile("screenshot1.jpg"), first);
  EXPECT_TRUE(std::filesystem::exists("screenshot3.jpg"));
}

TEST_F(Q5App, DebugFrameMarksTheGameScreensEdges) {
  // The lines run along x 0 and 1024, y 0 and 768: the pixels right of and below the game's
  // screen, which the background editor's larger screen shows.
  const struct {
    const char* name;
    int mode;
    bool debug;
    int width, height;
  } cases[] = {
      {"game", CQ5App::ModeGame, true, 1024, 768},
      {"background editor", CQ5App::ModeBackgroundEditor, true, 1270, 868},
      {"off", CQ5App::ModeBackgroundEditor, false, 1270, 868},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGameXml(std::string("debug_render=\"") + (c.debug ? "true" : "false") + "\"");
    Start(c.mode);
    if (c.mode == CQ5App::ModeGame) { ASSERT_TRUE(Settle()); }
    Frame(20.0);
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(app->GetRenderer()->GrabBackBuffer(pixels, width, height, wz::misc::Rect<int>()));
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    const struct {
      int x, y;
    } edges[] = {{512, 0}, {1024, 384}, {512, 768}, {0, 384}};
    for (const auto& e : edges) {
      if (e.x >= width || e.y >= height) continue;
      EXPECT_EQ(pixels[e.y * width + e.x] == 0xff00ff00u, c.debug) << "edge pixel " << e.x << "," << e.y;
    }
    app.reset();
  }
}

// The start-up loads the group "load" and the fonts before the loading thread walks every group
// again: those entries are passed over quietly, while an id the data really gives twice is still
// reported.
TEST_F(Q5App, PreloadedEntriesAreNotReportedAsLoadedTwice) {
  CopyDemoFont();
  WriteFile("properties/resources.xml",
            "<?xml version=\"1.0\"?>\n<Resources><group id=\"load\"><image id=\"font_image\" "
            "file=\"images/gui/demo_font.png\"/></group><group id=\"later\"><image id=\"twice\" "
            "file=\"images/gui/demo_font.png\"/><image id=\"twice\" file=\"images/gui/demo_font.png\"/>"
            "</group></Resources>\n");
  WriteFile("properties/fonts.xml", "<?xml version=\"1.0\"?>\n<Fonts><font id=\"regular_font\" "
                                    "file=\"fonts/demo_font.xml\" image=\"font_image\"/></Fonts>\n");
  wz::test::LogCapture log;
  Start();
  ASSERT_TRUE(Settle());
  EXPECT_NE(app->GetResourceManager()->GetFont(L"regular_font"), nullptr);
  EXPECT_NE(app->GetResourceManager()->GetTexture(L"twice"), nullptr);
  EXPECT_FALSE(log.ContainsText(L"Texture \"font_image\" already loaded."));
  EXPECT_FALSE(log.ContainsText(L"Font \"regular_font\" already loaded."));
  EXPECT_TRUE(log.ContainsText(L"Texture \"twice\" already loaded."));
}

TEST_F(Q5App, OverlayShowsThreeNumbersWithTheRegularFont) {
  CopyDemoFont();
  WriteFile("properties/resources.xml",
            "<?xml version=\"1.0\"?>\n<Resources><group id=\"load\"><image id=\"font_image\" "
            "file=\"images/gui/demo_font.png\"/></group></Resources>\n");
  const struct {
    const char* name;
    bool showFps;
    bool font;
    bool overlay;
  } cases[] = {
      {"show_fps with the font", true, true, true},
      {"show_fps without the font", true, false, false},
      {"the font without show_fps", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGameXml(std::string("show_fps=\"") + (c.showFps ? "true" : "false") + "\"");
    WriteFile("properties/fonts.xml", std::string("<?xml version=\"1.0\"?>\n<Fonts>") +
                                          (c.font ? "<font id=\"regular_font\" file=\"fonts/demo_font.xml\" "
                                                    "image=\"font_image\" color=\"#255 255 255 255\"/>"
                                                  : "") +
                                          "</Fonts>\n");
    Start();
    ASSERT_TRUE(Settle());
    Frame(20.0);
    EXPECT_EQ(app->IsOverlayOn(), c.showFps);
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(app->GetRenderer()->GrabBackBuffer(pixels, width, height, wz::misc::Rect<int>()));
    const wz::graphics::CFont* font = app->GetResourceManager()->GetFont(L"regular_font");
    ASSERT_EQ(font != nullptr, c.font);
    const int line = font ? font->GetPixHeight() + font->GetLineSpacing() : 16;
    // White text in each of the three lines at the left edge, and none below them.
    for (int band = 0; band < 4; ++band) {
      int white = 0;
      for (int y = band * line; y < (band + 1) * line; ++y)
        for (int x = 1; x < 64; ++x)
          if (pixels[y * width + x] == 0xffffffffu) ++white;
      EXPECT_EQ(white > 0, c.overlay && band < 3) << "line " << band;
    }
    app.reset();
  }
}

// A window whose effect runs on a timer of the game's tree, as the level's and the screens' do.
class CTimedWindow : public wz::gui::CWindow {
 public:
  explicit CTimedWindow(wz::core::CTimer* timer) : CWindow(), m_Timer(timer->AttachTimer(L"")) {}

 private:
  wz::core::CTimerWrapper m_Timer;
};

TEST_F(Q5App, WindowsGoBeforeTheTimersTheyHold) {
  // ASan reports a use after free when the window's timer is destroyed after its tree.
  Start();
  ASSERT_TRUE(Settle());
  app->SetMainWindow(new CTimedWindow(app->GetTimeManager().GetTimer(L"visual_effects_timer")));
  Frame(20.0);
  app.reset();
  Start();
  app->SetMainWindow(new CTimedWindow(app->GetTimeManager().GetTimer(L"game")));
  app.reset();
}

TEST_F(Q5App, MinimisedProgramSleepsBetweenItsTicks) {
  // The real 20 ms tick; a minimised window skips its frames, and the loop must still wait.
  app = std::make_unique<TestQ5App>(nullptr, physics);
  app->SetSystemIntegration(&host);
  ASSERT_TRUE(app->Init());
  win::PostMessage(win::Message{host.GetWindowHandle(), win::MsgSize, win::SizeMinimized, 0});
  Uint32 id = 0;
  for (Uint32 candidate = 1; candidate < 64 && !id; ++candidate) id = SDL_GetWindowFromID(candidate) ? candidate : 0;
  ASSERT_NE(id, 0u);
  // The window manager's close, five seconds on (SDL's event queue takes events from any thread).
  wz::test::BoundedThread closer("the window manager's close", [id] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = id;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
  });
  timespec cpu0{}, cpu1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
  const auto wall0 = std::chrono::steady_clock::now();
  app->Run();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  closer.Join();
  EXPECT_TRUE(app->IsMinimized());
  const double cpu = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9;
  EXPECT_GE(wall, 4.5);
  EXPECT_LT(cpu, 0.05 * wall) << "the loop used " << cpu << " s of " << wall << " s";
}

TEST(PlayUrl, OnlyAnHttpAddressOfTheUrlLine) {
  const struct {
    const char* text;
    bool ok;
    const char* url;
  } cases[] = {
      {"[InternetShortcut]\r\nURL=https://example.org/play\r\n", true, "https://example.org/play"},
      {"[InternetShortcut]\nurl=http://example.org/\n", true, "http://example.org/"},
      {"URL=  https://example.org/a  \n", true, "https://example.org/a"},
      {"URL=file:///bin/sh\n", false, ""},
      {"URL=fscommand/wgame.exe\n", false, ""},
      {"URL=https://example.org/a b\n", false, ""},
      {"URL=https://\n", false, ""},
      {"URL=-https://x\n", false, ""},
      {"[InternetShortcut]\n", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string url = "x";
    EXPECT_EQ(q5::ParsePlayUrl(c.text, url), c.ok) << c.text;
    EXPECT_EQ(url, c.url) << c.text;
  }
}

}  // namespace

namespace {

// scripts/tsan-test runs these under ThreadSanitizer.
using Q5AppLoad = Q5App;

TEST_F(Q5AppLoad, PropertyReloadBesideTheLoad) {
  // The loading thread parses the font's properties while the main thread parses settings of its
  // own and a watched property file changes; the reload waits for the load's end, then replaces
  // its group.
  CopyDemoFont();
  WriteFile("properties/resources.xml",
            "<?xml version=\"1.0\"?>\n<Resources><image id=\"font_image\" file=\"images/gui/demo_font.png\"/>"
            "</Resources>\n");
  WriteFile("properties/fonts.xml",
            "<?xml version=\"1.0\"?>\n<Fonts><font id=\"late_font\" file=\"fonts/demo_font.xml\" "
            "image=\"font_image\"/></Fonts>\n");
  WriteFile("properties/gui.xml", "<?xml version=\"1.0\"?>\n<GUI v=\"1\"/>\n");
  WriteFile("properties/constants.xml", "<?xml version=\"1.0\"?>\n<Constants><loading time=\"1500\"/></Constants>\n");
  WriteGameXml("watch_files=\"true\"");
  Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteFile("properties/gui.xml", "<?xml version=\"1.0\"?>\n<GUI v=\"2\"/>\n");
  Touch("properties/gui.xml");
  bool sawLoading = false;
  ASSERT_TRUE(wz::test::PollUntil(
      [&] {
        if (app->GetSettings().GetChild(L"GUI").GetValue(L"v") == L"2") return true;
        if (app->GetLoadState() == wz::core::CApplication::LoadLoading) sawLoading = true;
        // The main thread parses settings meanwhile, as window loads and scripts do.
        wz::core::CSettings parsed;
        parsed.LoadXmlString("<?xml version=\"1.0\"?>\n<window id=\"w\" text=\"a value\" color=\"#255 1 2 3\"/>\n");
        Frame(20.0);
        return false;
      },
      "the changed property file to be read again", wz::test::kGenerousWait, std::chrono::milliseconds(1)));
  EXPECT_TRUE(sawLoading);
  EXPECT_EQ(app->GetLoadState(), wz::core::CApplication::LoadLoaded);
  EXPECT_EQ(app->GetSettings().GetChild(L"GUI").GetValue(L"v"), L"2");
  EXPECT_NE(app->GetResourceManager()->GetFont(L"late_font"), nullptr);
}

}  // namespace

namespace {

TEST_F(Q5App, ScriptsSeeTheFlags) {
  WriteGameXml("play_test=\"true\"");
  WriteFile("scripts/flags.lua",
            "function check_app(app)\n"
            "  local f = io.open('flags.txt', 'w')\n"
            "  f:write(tostring(app.IsNeedRestart()), ' ', tostring(app.IsPlayTest()))\n"
            "  f:close()\n"
            "  app.SetNeedRestart(true)\n"
            "end\n");
  Start();
  app->SetGameFolder(L"/games/q5");
  app->GetMainLua()->LoadScript(L"scripts/flags.lua");
  sbind::CallLuaFunction(*app->GetMainLua(), "check_app", static_cast<CQ5App*>(app.get()));
  for (const std::string& report : g_ErrorReports) ADD_FAILURE() << report;
  // The game folder reaches scripts as the wide-string class of the "std" table, which registers
  // with the framework's tables.
  EXPECT_EQ(ReadFile("flags.txt"), "false true");
  EXPECT_EQ(app->GetGameFolder(), L"/games/q5");
  EXPECT_TRUE(app->IsNeedRestart());
}

}  // namespace

namespace {

// A script on "main" asks for the shutdown through the framework's application: the game's
// shutdown runs once, at the end of the next update pass, and not before.
TEST_F(Q5App, ScriptShutdownRunsTheGameShutdownOnceAtTheNextUpdate) {
  Start();
  ASSERT_TRUE(Settle());
  Frame(20.0);
  ASSERT_TRUE(app->GetMainLua()->Run(std::string("wz.core.g_Application.Shutdown()")));
  for (const std::string& report : g_ErrorReports) ADD_FAILURE() << report;
  EXPECT_FALSE(app->IsShutDown());
  EXPECT_EQ(physics.closes, 0);
  EXPECT_EQ(tick->stops, 0);
  Frame(20.0);
  EXPECT_TRUE(app->IsShutDown());
  EXPECT_EQ(physics.closes, 1);
  EXPECT_EQ(tick->stops, 1);
  EXPECT_EQ(app->GetMainLua(), nullptr);
  app->PerformShutdown();
  app.reset();
  EXPECT_EQ(physics.closes, 1);
}

// A script on "main" reaches the game's application by casting the framework's one down; the
// restart flag it sets is what the entry point turns into the exit code (the program's own run
// is app.ScriptRestartExitsOne).
TEST_F(Q5App, ScriptSetsTheRestartFlagThroughTheFrameworkApplication) {
  Start();
  EXPECT_FALSE(app->IsNeedRestart());
  ASSERT_TRUE(app->GetMainLua()->Run(
      std::string("local game = __cast(wz.core.g_Application, 'q5.CQ5App') game.SetNeedRestart(true)")));
  for (const std::string& report : g_ErrorReports) ADD_FAILURE() << report;
  EXPECT_TRUE(app->IsNeedRestart());
}

}  // namespace

namespace {

// The game's start lists the shipped demo campaign: the resource load reads the registry after
// the brick templates; a save folder in the application-data folder becomes its user folder.
TEST_F(Q5App, TheStartListsTheDemoCampaign) {
  struct Case {
    const char* what;
    std::string settings;
    std::filesystem::path userFolder;
  } cases[] = {
      {"working folder", "", {}},
      {"application-data folder", "company=\"tests\" use_app_data_folder=\"false\" save_to_app_data_folder=\"true\" lang=\"xx\"",
       data.Path() / "tests" / "q5" / "xx" / "properties" / "campaigns"},
  };
  for (const Case& c : cases) {
    std::filesystem::create_directories("properties/campaigns");
    std::filesystem::copy_file(std::string(WZ_GAME_DATA) + "/properties/campaigns/000001.zcp",
                               "properties/campaigns/000001.zcp", std::filesystem::copy_options::overwrite_existing);
    q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
    campaigns.Clear();
    WriteGameXml(c.settings);
    Start();
    ASSERT_TRUE(Settle()) << c.what;
    ASSERT_EQ(campaigns.EnumCampaigns(), 1u) << c.what;
    q5::le::CCampaign* demo = campaigns.GetCampaign(0);
    EXPECT_EQ(demo->GetId(), L"Demo campaign") << c.what;
    EXPECT_EQ(campaigns.GetCampaignByGUID(L"5a1c0de0c4a3b2d19e8f7a6b5c4d3e2f"), demo) << c.what;
    ASSERT_EQ(demo->EnumLevels(), 4u) << c.what;
    EXPECT_FALSE(demo->GetLevel(0)->IsLoaded()) << c.what;
    EXPECT_FALSE(demo->GetLevel(0)->GetContent().layers.empty()) << c.what;
    if (c.userFolder.empty()) {
      EXPECT_TRUE(campaigns.GetFolder().empty()) << c.what;
    } else {
      EXPECT_TRUE(std::filesystem::is_directory(c.userFolder)) << c.what;
      EXPECT_TRUE(std::filesystem::equivalent(wz::misc::WideToAnsi(campaigns.GetFolder()), c.userFolder)) << c.what;
    }
    app.reset();
  }
  q5::le::CCampaigns::Instance().Clear();
}

// Temporaries that saves of a killed run left in the folders the game saves into go at the start,
// reported once; a newer one (a save running now) and other files stay.
TEST_F(Q5App, TheStartRemovesTemporariesThatKilledSavesLeft) {
  const std::filesystem::path user = data.Path() / "tests" / "q5" / "xx";
  struct Case {
    std::filesystem::path path;
    bool old;
    bool removed;
  } cases[] = {
      {"saves/saves.xml.tmp0123456789ab", true, true},
      {"saves/options.xml.tmpabcdef012345", true, true},
      {"properties/Templates.xml.tmp0123456789ab", true, true},
      {"properties/campaigns/campaigns.xml.tmp0123456789ab", true, true},
      {user / "saves/records.xml.tmp0123456789ab", true, true},
      {user / "properties/campaigns/000002.zcp.tmp0123456789ab", true, true},
      {"saves/saves.xml.tmpfedcba987654", false, false},
      {"saves/saves.xml.tmp123", true, false},
      {"properties/a.tmp", true, false},
      {"images/b.png.tmp0123456789ab", true, false},
  };
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const Case& c : cases) {
    WriteFile(c.path.string(), "x");
    std::filesystem::last_write_time(c.path, c.old ? now - std::chrono::hours(1) : now + std::chrono::hours(1));
  }
  WriteGameXml("company=\"tests\" use_app_data_folder=\"false\" save_to_app_data_folder=\"true\" lang=\"xx\"");
  wz::test::LogCapture log;
  Start();
  for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(c.path), !c.removed) << c.path;
  int reports = 0;
  for (const wz::test::CapturedRecord& record : log.Records())
    if (record.text.find(L"temporary files left by interrupted saves") != std::wstring::npos) ++reports;
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(log.ContainsText(L"Removed 6 temporary files left by interrupted saves"));
  app.reset();
  q5::le::CCampaigns::Instance().Clear();
}

// Thumbnails read through the application's resource manager are dropped with the application;
// the campaigns themselves are released later, at the program's exit.
TEST_F(Q5App, CampaignThumbnailsGoWithTheApplication) {
  {
    std::filesystem::create_directories("properties/campaigns");
    q5::le::CCampaign campaign;
    campaign.SetFilePath(L"properties/campaigns/000001.zcp");
    q5::le::CLevelData& level = campaign.AddLevel();
    const std::vector<std::uint32_t> pixels(128 * 128, 0xff406080u);
    level.SetThumbnail(pixels.data(), 128, 128);
    ASSERT_TRUE(campaign.Save(true));
  }
  q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
  campaigns.Clear();
  Start();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(campaigns.EnumCampaigns(), 1u);
  q5::le::CCampaign* campaign = campaigns.GetCampaign(0);
  campaign->LoadLevelsThumbnails();
  ASSERT_EQ(campaign->GetLevelThumbnail(0)->GetFrames().size(), 1u);
  EXPECT_EQ(campaign->GetLevelThumbnail(0)->GetWidth(), 128);
  app.reset();
  EXPECT_EQ(campaign->GetLevelThumbnail(0)->GetFrames().size(), 1u);  // the shared empty one
  EXPECT_EQ(campaign->GetLevelThumbnail(0)->GetWidth(), 0);
  campaigns.SaveInfo();
  campaigns.Clear();
}

TEST_F(Q5App, TheBackgroundEditorLoadsNoCampaigns) {
  std::filesystem::create_directories("properties/campaigns");
  std::filesystem::copy_file(std::string(WZ_GAME_DATA) + "/properties/campaigns/000001.zcp",
                             "properties/campaigns/000001.zcp");
  q5::le::CCampaigns::Instance().Clear();
  Start(CQ5App::ModeBackgroundEditor);
  app->Load();
  EXPECT_EQ(app->GetLoadState(), wz::core::CApplication::LoadLoaded);
  EXPECT_FALSE(q5::le::CCampaigns::Instance().IsLoaded());
  EXPECT_EQ(q5::le::CCampaigns::Instance().EnumCampaigns(), 0u);
}

}  // namespace

// Losing the focus during a game asks the game window on top for its menu; a dialog on top of
// the game keeps the focus change to itself.
TEST_F(Q5App, LosingTheFocusOpensTheMenuOfTheGameOnTop) {
  Start();
  ASSERT_TRUE(Settle());
  q5::CGameWindowPtrT game(new q5::CGameWindow(false));
  app->SetMainWindow(game.get());
  Frame(20.0);  // the holder takes the new main window at the next frame
  app->OnActivate(true);
  EXPECT_FALSE(game->IsStartMenuRequested());
  app->OnActivate(false);
  EXPECT_TRUE(game->IsStartMenuRequested());

  q5::CGameWindowPtrT covered(new q5::CGameWindow(false));
  app->SetMainWindow(covered.get());
  Frame(20.0);
  covered->AddChildWindow(new wz::gui::CWindow());
  app->OnActivate(false);
  EXPECT_FALSE(covered->IsStartMenuRequested());
  q5::CInfoPanel::SetWindow(nullptr);
  app->SetMainWindow(nullptr);
}
