// The brick templates are loaded from the application's loading thread while the main thread
// runs its frames and reloads a changed property file into the same settings root, as the game
// does at start. The registry hands its work to the main thread, so nothing the two threads share
// is touched from both; scripts/tsan-test runs these tests under ThreadSanitizer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "framework/app/Application.h"
#include "framework/core/Settings.h"
#include "game/data/BrickTemplateRegistry.h"
#include "tests/core/TempFolder.h"
#include "tests/support/Bounded.h"

namespace q5 {
namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The game's resource load: the resource walk, then the templates.
class LoadingApp : public wz::core::CApplication {
 public:
  ~LoadingApp() override { PerformShutdown(); }
  void LoadResources() override {
    CApplication::LoadResources();
    if (!WaitWhilePaused()) return;
    GetBrickTemplateRegistry().LoadSettingsFiles();
    WaitWhilePaused();
  }
};

// A watched property file changed: its copy in the settings root is replaced, as the game's frame
// does it.
void ReloadPropertyFile(wz::core::CSettings& root, const std::wstring& file) {
  wz::core::CSettings fresh;
  if (!fresh.LoadXml(file) || fresh.GetChildren().empty()) return;
  root.RemoveChild(root.GetChildRef(fresh.GetChildren().front()->GetId()));
  root.LoadXml(file);
}

// Runs frames until `done` holds (the loading thread works beside them); false, said on stderr
// naming `what`, when it never did within the generous bound.
template <class Condition>
bool RunFramesUntil(LoadingApp& app, Condition done, bool reload, const std::string& what) {
  return wz::test::PollUntil(
      [&] {
        if (done()) return true;
        app.UpdateFrame();
        if (reload) ReloadPropertyFile(app.GetSettings(), L"properties/constants.xml");
        return false;
      },
      what);
}

class BrickTemplateLoadThread : public ::testing::Test {
 protected:
  void SetUp() override {
    char* cwd = getcwd(nullptr, 0);
    m_OldFolder = cwd ? cwd : ".";
    free(cwd);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    std::string templates;
    for (int i = 0; i < 300; ++i)
      templates += "<brick_template id=\"t" + std::to_string(i) + "\" max_hp=\"2\"><image image_id=\"x\"/></brick_template>";
    WriteFile("properties/settings.xml", "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"S\"><BrickTemplates>" +
                                             templates + "</BrickTemplates></setting></Q5Settings>");
    WriteFile("properties/usersettings.xml",
              "<?xml version=\"1.0\"?>\n<UserQ5Settings><setting id=\"U\"><BrickTemplates><brick_template "
              "id=\"u\"/></BrickTemplates></setting></UserQ5Settings>");
    WriteFile("properties/constants.xml", "<?xml version=\"1.0\"?>\n<Constants><loading time=\"0\"/></Constants>");
  }
  void TearDown() override { ASSERT_EQ(chdir(m_OldFolder.c_str()), 0); }

  wz::test::TempFolder folder;

 private:
  std::string m_OldFolder;
};

TEST_F(BrickTemplateLoadThread, TheLoadRunsBesideAPropertyReload) {
  LoadingApp app;
  app.GetSettings().LoadXml(L"properties/constants.xml");
  GetBrickTemplateRegistry().GetSettings().clear();
  app.StartLoadThread();
  ASSERT_TRUE(RunFramesUntil(app, [&] { return app.GetLoadState() == LoadingApp::LoadLoaded; }, true,
                             "the load beside the reloads to end"));
  app.UpdateFrame();
  EXPECT_FALSE(app.IsLoadThreadRunning());
  const CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
  ASSERT_EQ(registry.GetSettings().size(), 2u);
  EXPECT_EQ(registry.GetSettings().front().templates.size(), 300u);
  EXPECT_NE(registry.FindBrickTemplate(L"u"), nullptr);
  EXPECT_EQ(app.GetSettings().EnumChildren(L"Q5Settings"), 1);
  EXPECT_EQ(app.GetSettings().EnumChildren(L"UserQ5Settings"), 1);
  EXPECT_EQ(app.GetSettings().EnumChildren(L"Constants"), 1);
}

TEST_F(BrickTemplateLoadThread, TasksRunOnTheMainThreadAtItsNextFrame) {
  LoadingApp app;
  const std::thread::id main = std::this_thread::get_id();
  // On the main thread, at once.
  std::thread::id ranOn;
  EXPECT_TRUE(app.RunOnMainThread([&] { ranOn = std::this_thread::get_id(); }));
  EXPECT_EQ(ranOn, main);
  // From another thread: only when the main thread runs a frame.
  std::atomic<bool> returned{false};
  std::atomic<bool> result{false};
  wz::test::BoundedThread other("the other thread's task on the main thread", [&] {
    result = app.RunOnMainThread([&] { ranOn = std::this_thread::get_id(); });
    returned = true;
  });
  ASSERT_TRUE(wz::test::PollUntil([&] { return app.GetWaitingMainThreadTasks() == 1 || returned.load(); },
                                  "the other thread to hand its task to the main thread"));
  EXPECT_FALSE(returned.load()) << "the task waits for the main thread";
  ASSERT_TRUE(RunFramesUntil(app, [&] { return returned.load(); }, false, "the other thread's task to return"));
  other.Join();
  EXPECT_TRUE(result.load());
  EXPECT_EQ(ranOn, main);
}

TEST_F(BrickTemplateLoadThread, AShutdownWithdrawsAWaitingLoad) {
  GetBrickTemplateRegistry().GetSettings().clear();
  LoadingApp app;
  app.StartLoadThread();
  // No frame runs: the loading thread waits for the main thread until the shutdown.
  ASSERT_TRUE(wz::test::PollUntil(
      [&] { return app.GetWaitingMainThreadTasks() == 1 || app.GetLoadState() == LoadingApp::LoadLoaded; },
      "the loading thread to hand its task to the main thread"));
  EXPECT_EQ(app.GetLoadState(), LoadingApp::LoadLoading);
  EXPECT_TRUE(app.IsLoadThreadRunning());
  // Returns although no frame ever runs the loading thread's task: a shutdown that waited for it
  // would never return (and the suite's time-out would end it).
  app.PerformShutdown();
  EXPECT_FALSE(app.IsLoadThreadRunning());
  EXPECT_TRUE(GetBrickTemplateRegistry().GetSettings().empty());
  // After the shutdown, another thread's task is refused at once.
  bool ran = false;
  bool result = true;
  wz::test::BoundedThread late("a task after the shutdown",
                              [&] { result = app.RunOnMainThread([&] { ran = true; }); });
  late.Join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace q5
