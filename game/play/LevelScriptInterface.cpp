#include "game/play/LevelScriptInterface.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/play/Level.h"
#include "game/play/LevelScriptRunner.h"
#include "script/sbind/Declare.h"

namespace q5 {

namespace {

void AddBallToLevel(CLevel* level, CBallPtrT ball) { level->AddBall(ball); }
void AddBonusToLevel(CLevel* level, CBonusPtrT bonus) { level->AddBonus(bonus); }
void AddBrickToLevel(CLevel* level, CBrickPtrT brick) { level->AddBrick(brick); }
// The raw pointer the level's own reference keeps alive; nil when there is no board.
CBoard* GetLevelBoard(CLevel* level) { return level->GetBoard(); }

// The time of the timer "script_timer" in milliseconds; 0 when there is none.
float GetElapsedTime() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* timer = time ? time->GetTimer(L"script_timer") : nullptr;
  return timer ? timer->GetTime() : 0.0f;
}

// A script error reported through the level script runner; the script goes on.
void ReportScriptError(const char* text) { CLevelScriptRunner::Instance().Error(text ? text : ""); }

}  // namespace

void RegisterLevelScriptInterface(sbind::CHost& host) {
  auto* global = sbind::CreateNamespace("");
  global->AddClass(sbind::Class<CLevel>("CLevel")
                       .Def("GetCurrentStage", &CLevel::GetCurrentStage)
                       .Def("SetComplete", &CLevel::SetComplete)
                       .Def("IsComplete", &CLevel::IsComplete)
                       .Def("EnumBricks", &CLevel::EnumBricks)
                       .Def("EnumBalls", &CLevel::EnumBalls)
                       .Def("EnumBonuses", &CLevel::EnumBonuses)
                       .Def("GetMinBricksForWarp", &CLevel::GetMinBricksForWarp)
                       .Def("GetPlayer", &CLevel::GetPlayer)
                       .Def("GetBoard", &GetLevelBoard)
                       .Def("AddBall", &AddBallToLevel)
                       .Def("AddBonus", &AddBonusToLevel)
                       .Def("AddBrick", &AddBrickToLevel));
  global->AddClass(sbind::Class<CPlayer>("CPlayer")
                       .Def("GetLives", &CPlayer::GetLives)
                       .Def("SetLives", &CPlayer::SetLives));
  global->AddClass(sbind::Class<CEffectOwner>("CEffectOwner"));
  global->AddClass(sbind::Class<CLevelObject>("CLevelObject")
                       .Derives<CEffectOwner>()
                       .Def("GetLevel", &CLevelObject::GetLevel)
                       .Def("SetDead", &CLevelObject::SetDead)
                       .Def("IsDead", &CLevelObject::IsDead));
  global->AddClass(sbind::Class<CBrick>("CBrick")
                       .Derives<CLevelObject>()
                       .Def("SetScore", &CBrick::SetScore)
                       .Def("GetScore", &CBrick::GetScore));
  global->AddClass(sbind::Class<CBall>("CBall").Derives<CLevelObject>().Def("GetSpeed", &CBall::GetSpeed));
  global->AddClass(sbind::Class<CBoard>("CBoard")
                       .Derives<CLevelObject>()
                       .Def("AddBoardEffect", &CBoard::AddBoardEffect)
                       .Def("SetAlpha", &CBoard::SetAlpha)
                       .Def("SetIgnorePhysObjects", &CBoard::SetIgnorePhysObjects));
  global->AddClass(sbind::Class<CEffect>("CEffect"));
  global->AddClass(sbind::Class<CBoardEffect>("CBoardEffect").Derives<CEffect>());
  global->AddClass(sbind::PtrClass<CBoardEffect>("CBoardEffectPtrT"));
  global->AddClass(sbind::Class<CBonus>("CBonus").Derives<CLevelObject>());
  global->AddClass(sbind::PtrClass<CBrick>("CBrickPtrT"));
  global->AddClass(sbind::PtrClass<CBall>("CBallPtrT"));
  global->AddClass(sbind::PtrClass<CBoard>("CBoardPtrT"));
  global->AddClass(sbind::PtrClass<CBonus>("CBonusPtrT"));
  global->AddFunction(sbind::NewFunctionClass("GetElapsedTime", &GetElapsedTime));
  global->AddFunction(sbind::NewFunctionClass("Error", &ReportScriptError));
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
