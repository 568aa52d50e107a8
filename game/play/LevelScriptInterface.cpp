#include "game/play/LevelScriptInterface.h"

#include "game/play/Level.h"
#include "script/sbind/Declare.h"

namespace q5 {

void RegisterLevelScriptInterface(sbind::CHost& host) {
  auto* global = sbind::CreateNamespace("");
  global->AddClass(sbind::Class<CLevel>("CLevel")
                       .Def("GetCurrentStage", &CLevel::GetCurrentStage)
                       .Def("SetComplete", &CLevel::SetComplete)
                       .Def("IsComplete", &CLevel::IsComplete)
                       .Def("EnumBricks", &CLevel::EnumBricks)
                       .Def("EnumBalls", &CLevel::EnumBalls)
                       .Def("EnumBonuses", &CLevel::EnumBonuses)
                       .Def("GetMinBricksForWarp", &CLevel::GetMinBricksForWarp));
  const struct {
    const char* name;
    int value;
  } stages[] = {
      {"LevelStageStartNewLevel", LevelStageStartNewLevel},
      {"LevelStagePreCreation", LevelStagePreCreation},
      {"LevelStageGameplay", LevelStageGameplay},
      {"LevelStageStopBalls", LevelStageStopBalls},
      {"LevelStageLevelFinishedText", LevelStageLevelFinishedText},
      {"LevelStageCampaignFinishedText", LevelStageCampaignFinishedText},
      {"LevelStageFadeOut", LevelStageFadeOut},
      {"LevelStageLevelFinished", LevelStageLevelFinished},
  };
  for (const auto& stage : stages) global->AddConstant(sbind::NewConstant(stage.name, stage.value));
  host.Register(global);
}

void RegisterLevelGlobal(sbind::CHost& host, CLevel* level) {
  auto* global = sbind::CreateNamespace("");
  global->AddConstant(sbind::NewConstant("g_Level", level));
  host.Register(global);
}

}  // namespace q5
