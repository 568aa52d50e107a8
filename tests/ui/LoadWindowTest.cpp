// The load window: invisible while its branding sequence plays, the loading thread started once
// the sequence is over and only from load state 0, the main script run exactly once at state 3,
// the window dropped; and its making from the settings tree.
#include <gtest/gtest.h>

#include "framework/core/Settings.h"
#include "game/ui/LoadWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/StartScreenRig.h"

namespace {

using q5::CLoadWindow;
using q5::test::FakeGameApplication;

// Gives each test a fake application and a branch file whose single splash lasts 1000 ms. Tests
// make a window at time 0, step it in frames and set the load state by hand; the fake's counters
// then tell how often the window started the load or ran the main script.
class LoadWindowTest : public q5::test::StartScreenTest {
 protected:
  void SetUp() override {
    StartScreenTest::SetUp();
    app.folder = BranchFolder();
    resources->AddTexture("splash", 400, 300, 0xFF00FF00u);
    Write("branch/branch.xml",
          "<?xml version=\"1.0\"?>\n<data><Branch id=\"loading\"><Splash image=\"splash\" time=\"1000\"/></Branch></data>");
  }
  // The clock goes back to 0 before the window is made, so times passed to RunTo count from its
  // making, even when a test makes several windows. Both settings groups are empty.
  boost::intrusive_ptr<CLoadWindow> Make() {
    rig.At(0);
    boost::intrusive_ptr<CLoadWindow> window(new CLoadWindow());
    window->Load(wz::core::CSettingsGroup::GetEmptyGroup(), wz::core::CSettingsGroup::GetEmptyGroup());
    return window;
  }
  // Frames of 20 ms up to `ms`.
  void RunTo(CLoadWindow& window, double ms) {
    // The last frame is the latest step not beyond the limit: from 0, a limit of 980 gives 49
    // updates. Going from 1500 to 1520 is exactly one.
    while (rig.Now() + 20 <= ms) {
      rig.At(rig.Now() + 20);
      window.Update();
    }
  }
  static int Alpha(const CLoadWindow& window) { return window.GetColor().a; }

  FakeGameApplication app;
};

TEST_F(LoadWindowTest, WaitsForTheSequenceThenStartsTheLoadAndShowsItself) {
  auto window = Make();
  ASSERT_NE(window->GetBranch(), nullptr);
  EXPECT_EQ(window->GetBranch()->GetLayer(), wz::gui::CBaseWidget::LayerAlwaysOnTop);
  EXPECT_EQ(window->GetColor(), wz::graphics::Color(0, 0, 0, 0)) << "invisible once loaded";
  RunTo(*window, 980);
  EXPECT_FALSE(window->GetBranch()->IsDone());
  EXPECT_EQ(app.loadThreadStarts, 0) << "not while the sequence plays";
  EXPECT_EQ(Alpha(*window), 0);
  // Several frames pass between the end of the splash at 1000 and 1100, and the load must still
  // have been started only once.
  RunTo(*window, 1100);
  EXPECT_TRUE(window->GetBranch()->IsDone());
  EXPECT_EQ(app.loadThreadStarts, 1);
  EXPECT_EQ(window->GetColor(), wz::graphics::Color(255, 255, 255, 255));
  app.loadState = 2;
  RunTo(*window, 1500);
  app.loadState = 0;  // a state back at 0 is a load to start again
  RunTo(*window, 1520);
  EXPECT_EQ(app.loadThreadStarts, 2);
}

TEST_F(LoadWindowTest, ALoadStartedElsewhereIsNotStartedAgainAndTheWindowStaysInvisible) {
  auto window = Make();
  // The state leaves 0 before the sequence ends. The window turns visible when it starts the load
  // itself, not when the sequence is over, so here its alpha stays 0.
  app.loadState = 1;
  RunTo(*window, 2000);
  EXPECT_EQ(app.loadThreadStarts, 0);
  EXPECT_EQ(Alpha(*window), 0);
  app.loadState = 3;
  RunTo(*window, 2020);
  EXPECT_EQ(app.mainScriptRuns, 1) << "the main script still runs";
  EXPECT_EQ(Alpha(*window), 0);
}

TEST_F(LoadWindowTest, TheMainScriptRunsExactlyOnceAtStateThreeAndTheWindowIsDropped) {
  // Each state is held for 50 frames, so "loaded" spends 150 frames at state 3 and may still run
  // the script only once. States 2 and 4 alone never run it.
  const struct {
    const char* name;
    int states[4];
    int runs;
  } cases[] = {
      {"loaded", {1, 3, 3, 3}, 1},
      {"loaded, then shut down", {1, 3, 4, 4}, 1},
      {"shut down while loading", {1, 4, 4, 4}, 0},
      {"paused", {1, 2, 2, 1}, 0},
  };
  for (const auto& c : cases) {
    // The fake is shared by all cases, so its state and counter are reset before each new window.
    app.loadState = 0;
    app.mainScriptRuns = 0;
    auto window = Make();
    RunTo(*window, 1100);
    for (int state : c.states) {
      app.loadState = state;
      for (int frame = 0; frame < 50; ++frame) {
        rig.At(rig.Now() + 20);
        window->Update();
      }
    }
    EXPECT_EQ(app.mainScriptRuns, c.runs) << c.name;
    // Finishing and the dead flag go together with the script run: a window that never saw state 3
    // stays alive.
    EXPECT_EQ(window->IsFinished(), c.runs == 1) << c.name;
    EXPECT_EQ((window->GetFlags() & wz::gui::CBaseWidget::FlagDead) != 0, c.runs == 1) << c.name;
  }
}

TEST_F(LoadWindowTest, WithoutABranchFileTheLoadStartsAtOnce) {
  std::filesystem::remove(branchFolder / "branch/branch.xml");
  auto window = Make();
  // Two frames are enough, since there is no splash to wait for.
  RunTo(*window, 40);
  EXPECT_EQ(app.loadThreadStarts, 1);
  EXPECT_EQ(Alpha(*window), 255);
}

TEST_F(LoadWindowTest, IsMadeFromTheFirstLoadingWindowOfTheTree) {
  wz::core::CSettings settings;
  // The window with x 5 lies deeper than the one with x 9 but comes first in document order, so a
  // search level by level would return 9. The window "other" is passed over because of its id.
  ASSERT_TRUE(settings.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<gui><a><window id=\"other\" x=\"1\"/><b><window id=\"loading\" x=\"5\"/></b></a>"
      "<window id=\"loading\" x=\"9\"/></gui>"));
  ASSERT_TRUE(settings.LoadXmlString("<?xml version=\"1.0\"?>\n<GUITemplates/>"));
  auto window = q5::CreateLoadWindow(settings);
  EXPECT_EQ(window->GetId(), L"loading");
  EXPECT_EQ(window->GetOffset().X, 5.0f) << "depth first";
  EXPECT_EQ(Alpha(*window), 0);

  wz::test::LogCapture log;
  wz::core::CSettings empty;
  // A tree without the window still yields one, never null, because the load is started from its
  // updates.
  auto bare = q5::CreateLoadWindow(empty);
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(log.ContainsText(L"No window \"loading\""));
  rig.At(0);
  RunTo(*bare, 2000);
  EXPECT_EQ(app.loadThreadStarts, 1) << "the load still starts";
}

}  // namespace
