// The campaigns are loaded from the application's loading thread while the main thread runs its
// frames, parses settings of its own and reloads a changed property file, as the game does at
// start. Every header (and the index) is parsed on the main thread: the settings-string pools the
// parser fills are the main thread's. scripts/tsan-test runs these tests under ThreadSanitizer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "framework/app/Application.h"
#include "framework/core/Settings.h"
#include "game/data/CampaignRegistry.h"
#include "tests/data/CampaignSupport.h"
#include "tests/support/Bounded.h"

namespace q5 {
namespace {

using le::CCampaigns;

// The game's resource load, reduced to the campaigns.
class CampaignLoadingApp : public wz::core::CApplication {
 public:
  explicit CampaignLoadingApp(CCampaigns& campaigns) : m_Campaigns(campaigns) {}
  ~CampaignLoadingApp() override { PerformShutdown(); }
  void LoadResources() override { m_Campaigns.Load(); }

 private:
  CCampaigns& m_Campaigns;
};

// Runs frames until `done` holds (the loading thread works beside them); false, said on stderr
// naming `what`, when it never did within the generous bound.
template <class Condition>
bool RunFramesUntil(CampaignLoadingApp& app, Condition done, bool reload, const std::string& what) {
  return wz::test::PollUntil(
      [&] {
        if (done()) return true;
        app.UpdateFrame();
        if (reload) {
          // A watched property file changed: its group is replaced, as the game's frame does it.
          wz::core::CSettings& root = app.GetSettings();
          root.RemoveChild(root.GetChildRef(L"Constants"));
          root.LoadXml(L"properties/constants.xml");
          wz::core::CSettings parsed;
          parsed.LoadXmlString("<?xml version=\"1.0\"?>\n<window id=\"w\" text=\"a value\" color=\"#255 1 2 3\"/>\n");
        }
        return false;
      },
      what);
}

class CampaignLoadThread : public test::GameFolderTest {
 protected:
  void WriteCampaigns(int count) {
    for (int i = 1; i <= count; ++i) {
      const std::string id = std::to_string(i);
      std::string header = "<?xml version=\"1.0\"?>\n<campaign id=\"c" + id + "\" guid=\"g" + id + "\">";
      for (int l = 1; l <= 5; ++l) header += "<level id=\"l" + std::to_string(l) + "\" file=\"" + std::to_string(l) + "\"/>";
      test::WriteBytes("properties/campaigns/" + std::string(6 - id.size(), '0') + id + ".zcp",
                       test::ArchiveBytes({{L"header", header + "</campaign>\n"}}));
    }
    test::WriteBytes("properties/campaigns/misc.xml",
                     "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"4\" uidfilename=\"9\"/>\n");
    test::WriteBytes("properties/constants.xml",
                     "<?xml version=\"1.0\"?>\n<Constants><loading time=\"0\"/></Constants>\n");
  }
};

TEST_F(CampaignLoadThread, TheHeadersWaitForTheMainThreadsFrames) {
  WriteCampaigns(3);
  std::remove("properties/campaigns/misc.xml");  // only the headers are parsed
  CCampaigns campaigns;
  CampaignLoadingApp app(campaigns);
  app.StartLoadThread();
  // No frame runs: the loading thread waits for the main thread to parse.
  ASSERT_TRUE(wz::test::PollUntil(
      [&] {
        return app.GetWaitingMainThreadTasks() == 1 || app.GetLoadState() == CampaignLoadingApp::LoadLoaded;
      },
      "the loading thread to hand a header's parse to the main thread"));
  EXPECT_EQ(app.GetLoadState(), CampaignLoadingApp::LoadLoading);
  ASSERT_TRUE(RunFramesUntil(app, [&] { return app.GetLoadState() == CampaignLoadingApp::LoadLoaded; }, false,
                             "the headers' load to end"));
  app.UpdateFrame();
  EXPECT_FALSE(app.IsLoadThreadRunning());
  ASSERT_EQ(campaigns.EnumCampaigns(), 3u);
  EXPECT_EQ(campaigns.GetCampaign(2)->GetId(), L"c3");
  EXPECT_EQ(campaigns.GetFileNumberCounter(), 1);
}

// The exit writes the index only after a load: a shutdown that withdraws the index's parse
// leaves the registry unloaded, so its default counters never replace the index's.
TEST_F(CampaignLoadThread, AShutdownDuringTheLoadLeavesTheRegistryUnloaded) {
  WriteCampaigns(3);
  CCampaigns campaigns;
  {
    CampaignLoadingApp app(campaigns);
    app.StartLoadThread();
    // The shutdown comes while the loading thread waits for the main thread's parse.
    ASSERT_TRUE(wz::test::PollUntil(
        [&] {
          return app.GetWaitingMainThreadTasks() == 1 || app.GetLoadState() == CampaignLoadingApp::LoadLoaded;
        },
        "the loading thread to hand a parse to the main thread"));
    ASSERT_EQ(app.GetLoadState(), CampaignLoadingApp::LoadLoading);
    app.PerformShutdown();
    EXPECT_FALSE(app.IsLoadThreadRunning());
  }
  EXPECT_FALSE(campaigns.IsLoaded());
  EXPECT_EQ(campaigns.EnumCampaigns(), 0u);
  // Loaded later, it reads everything.
  campaigns.Load();
  EXPECT_EQ(campaigns.EnumCampaigns(), 3u);
  EXPECT_EQ(campaigns.GetFileNumberCounter(), 9);
}

TEST_F(CampaignLoadThread, TheLoadRunsBesideAPropertyReload) {
  WriteCampaigns(20);
  CCampaigns campaigns;
  CampaignLoadingApp app(campaigns);
  app.GetSettings().LoadXml(L"properties/constants.xml");
  app.StartLoadThread();
  ASSERT_TRUE(RunFramesUntil(app, [&] { return app.GetLoadState() == CampaignLoadingApp::LoadLoaded; }, true,
                             "the load beside the reloads to end"));
  app.UpdateFrame();
  EXPECT_FALSE(app.IsLoadThreadRunning());
  ASSERT_EQ(campaigns.EnumCampaigns(), 20u);
  for (unsigned i = 0; i < 20; ++i) {
    EXPECT_EQ(campaigns.GetCampaign(i)->GetGUIDStr(), L"g" + std::to_wstring(i + 1));
    EXPECT_EQ(campaigns.GetCampaign(i)->EnumLevels(), 5u);
  }
  EXPECT_EQ(campaigns.GetCampaignIdCounter(), 4);
  EXPECT_EQ(app.GetSettings().EnumChildren(L"Constants"), 1);
}

}  // namespace
}  // namespace q5
