// What the running level asks of the window that shows it, stage by stage: the end-of-level scene
// chosen at Init for its background's setting, played when the level is won, the fade-out and the difficulty dialog after the
// finish caption, and the end of the level once the window is dark again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/LevelObjectMakers.h"
#include "tests/screens/GameWindowScene.h"

namespace q5::test {
namespace {

class WindowCallLog : public IGameWindowServices {
 public:
  int GetFadeState() const override { return fade; }
  void StartFadeOut() override {
    calls.push_back("fade-out");
    fade = 4;
  }
  void ShowDifficultyDialogIfRequested() override { calls.push_back("difficulty"); }
  void PrepareFinalEffect(const std::wstring& background, bool last) override {
    calls.push_back("prepare " + std::string(background.begin(), background.end()) + (last ? " last" : ""));
  }
  void StopFinalEffect() override { calls.push_back("stop"); }
  void PlayFinalEffect() override { calls.push_back("play"); }
  void RestartGemCatchEffects() override { calls.push_back("gem"); }

  int fade = 3;
  std::vector<std::string> calls;
};

class LevelWindowCalls : public GameWindowScene {
 protected:
  void SetUp() override {
    Start("<level><difficulty_dialog after_level_number=\"2\"/></level>", FullHudLayout(),
          "enable_finish_level_effect=\"true\"");
    // The levels' background; its setting chooses the end-of-level scene.
    ASSERT_TRUE(rig->GetSettings().LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Backgrounds><background name=\"sea\" setting=\"ocean\"/></Backgrounds>"));
  }
  // Frames of 20 ms until the stage is reached (at most `limit`).
  int RunTo(CLevel& level, int stage, int limit = 2000) {
    int frames = 0;
    while (level.GetCurrentStage() != stage && frames < limit) {
      rig->Advance(20.0);
      level.UpdateAll();
      ++frames;
    }
    return frames;
  }
};

TEST_F(LevelWindowCalls, AWonLevelPlaysTheSceneFadesOutAndEndsWhenTheWindowIsDark) {
  const struct {
    int index;
    int levels;
    std::vector<std::string> calls;
  } cases[] = {
      {1, 3, {"prepare ocean", "stop", "play", "fade-out", "difficulty"}},  // after the second level
      {0, 3, {"prepare ocean", "stop", "play", "fade-out"}},
      {2, 3, {"prepare ocean last", "stop", "play", "fade-out"}},  // the campaign's end: no dialog
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    le::CCampaigns::Instance().Clear();
    AddCampaign(c.levels);
    le::CCampaign* campaign = le::CCampaigns::Instance().GetCampaignByGUID(kSceneCampaignGuid);
    CPlayer player;
    player.SetCampaign(campaign);
    player.SetLevelIndex(c.index);
    CLevel level(player, false);
    WindowCallLog window;
    level.SetGameWindow(&window);
    le::CLevelData& record = *campaign->GetLevel(c.index);
    record.SetBackground(L"sea");
    CLevelObjectMakers makers(level);
    level.Init(record, makers);
    level.SetComplete();
    RunTo(level, LevelStageLevelFinishedText + (c.index + 1 == c.levels ? 1 : 0));
    level.RequestSkip();
    RunTo(level, LevelStageFadeOut);
    // The level waits for the window's fade.
    for (int i = 0; i < 5; ++i) {
      rig->Advance(20.0);
      level.UpdateAll();
    }
    EXPECT_EQ(level.GetCurrentStage(), LevelStageFadeOut);
    window.fade = 0;
    rig->Advance(20.0);
    level.UpdateAll();
    EXPECT_EQ(level.GetCurrentStage(), LevelStageLevelFinished);
    EXPECT_EQ(window.calls, c.calls);
  }
}

TEST_F(LevelWindowCalls, WithoutAWindowTheFadeCountsAsDone) {
  AddCampaign(2);
  le::CCampaign* campaign = le::CCampaigns::Instance().GetCampaignByGUID(kSceneCampaignGuid);
  CPlayer player;
  player.SetCampaign(campaign);
  CLevel level(player, false);
  CLevelObjectMakers makers(level);
  level.Init(*campaign->GetLevel(0), makers);
  level.SetComplete();
  RunTo(level, LevelStageLevelFinishedText);
  level.RequestSkip();
  EXPECT_LT(RunTo(level, LevelStageLevelFinished, 10), 10);
}

}  // namespace
}  // namespace q5::test
