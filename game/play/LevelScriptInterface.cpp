#include "game/play/LevelScriptInterface.h"

#include <string>

#include "framework/base/TextConv.h"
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
// A thrown bonus of that id at (x, y); false, and nothing added, for an id the settings lack.
bool CreateLevelBonus(CLevel* level, const char* id, float x, float y, float fallSpeed) {
  CBonusPtrT bonus(new CBonus(level, wz::misc::AnsiToWide(std::string(id ? id : "")), wz::misc::Vector<float>(x, y), fallSpeed, true));
  if (bonus->IsDead()) return false;
  level->AddBonus(bonus);
  return true;
}
// The first brick of the level with that id, as a counted pointer the script owns, so that a
// script keeping it across a Wait still holds the brick after the level has let it go (a raw
// pointer would dangle); an empty pointer, whose "get" is nil and whose methods are refused with a
// report, when no brick has the id.
CBrickPtrT FindLevelBrick(CLevel* level, const char* id) {
  const std::wstring wide = wz::misc::AnsiToWide(std::string(id ? id : ""));
  for (const CBrickPtrT& brick : level->GetBricks())
    if (brick->GetId() == wide) return brick;
  return CBrickPtrT();
}
// The raw pointer the level's own reference keeps alive; nil when there is no board.
CBoard* GetLevelBoard(CLevel* level) { return level->GetBoard(); }

// The brick operations written for scripts.

// The id as narrow text, in one buffer every call shares (the engine copies it at once).
const char* GetBrickId(CBrick* brick) {
  static auto* buffer = new std::string();
  *buffer = wz::misc::WideToAnsi(brick->GetId());
  return buffer->c_str();
}
int GetBrickShape(const CBrick* brick) { return brick->GetShape(); }
void SetBrickSize(CBrick* brick, float width, float height) {
  brick->SetSize(wz::misc::Vector<float>(width, height));
}
wz::misc::Vector<float> GetBrickSize(const CBrick* brick) { return brick->GetSize(); }
wz::misc::Vector<float> GetBrickPos(const CBrick* brick) { return brick->GetPos(); }
void SetBrickAngle(CBrick* brick, float degrees) { brick->SetAngle(degrees); }
void SetBrickColor(CBrick* brick, int red, int green, int blue, int alpha) {
  brick->SetColor(wz::graphics::Color(red, green, blue, alpha));
}
void RaiseBrickFlag(CBrick* brick, int bits) { brick->SetFlag(bits); }
bool ReadBrickFlag(const CBrick* brick, int bits) { return brick->ReadFlag(bits); }
void ClearBrickFlag(CBrick* brick, int bits) { brick->ClearFlag(bits); }
void SetBrickPhysicalState(CBrick* brick, int state) { brick->SetPhysicalState(state); }
int GetBrickPhysicalState(const CBrick* brick) { return brick->GetPhysicalState(); }
wz::misc::Vector<float> GetBrickRestrainDirection(const CBrick* brick) { return brick->GetRestrainDirection(); }
// The level's path of that name for the brick's animation; false when the level has none.
bool SetBrickPath(CBrick* brick, const char* name) {
  ILevelServices* services = ILevelServices::Of(brick->GetLevel());
  CPath* path = services && name ? services->FindPath(name) : nullptr;
  if (!path) return false;
  brick->SetPath(path);
  return true;
}
void SetBrickDestructionEffect(CBrick* brick, boost::intrusive_ptr<CEffect> effect) {
  brick->SetDestructionEffect(effect);
}

// Joints and scripted motion; refusals go to the script runner's error report.
bool ConnectBricks(CBrick* brick, CBrick* other, bool fixed) {
  CBrick* placeholder = CLevel::GetDummyBrick();
  if (!other || brick == placeholder || other == placeholder) return false;
  return brick->Connect(other, fixed);
}
bool ConnectBrick(CBrick* brick, CBrick* other) { return ConnectBricks(brick, other, false); }
bool ConnectBrickFixed(CBrick* brick, CBrick* other) { return ConnectBricks(brick, other, true); }
bool Reported(bool done, const std::string& refusal) {
  if (!done && !refusal.empty()) CLevelScriptRunner::Instance().Error(refusal);
  return done;
}
bool MoveBrickTo(CBrick* brick, float x, float y, float time) {
  std::string refusal;
  return Reported(brick->MoveTo(x, y, time, &refusal), refusal);
}
bool MoveBrickByDelta(CBrick* brick, float dx, float dy, float time) {
  std::string refusal;
  return Reported(brick->MoveByDelta(dx, dy, time, &refusal), refusal);
}
bool RotateBrick(CBrick* brick, float cx, float cy, float degrees, float time, bool turnItself) {
  std::string refusal;
  return Reported(brick->Rotate(cx, cy, degrees, time, turnItself, &refusal), refusal);
}
bool RotateBrickTurning(CBrick* brick, float cx, float cy, float degrees, float time) {
  return RotateBrick(brick, cx, cy, degrees, time, true);
}
bool ApplyForceOverTimeToBrick(CBrick* brick, float fx, float fy, int step, float time) {
  std::string refusal;
  return Reported(brick->ApplyForceOverTime(fx, fy, step, time, &refusal), refusal);
}

// The ball's velocity as a new vector the script owns.
wz::misc::Vector<float> GetBallVel(const CBall* ball) { return ball->GetVel(); }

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
                       .Def("GetBrickTest", &FindLevelBrick)
                       .Def("EnumBalls", &CLevel::EnumBalls)
                       .Def("EnumBonuses", &CLevel::EnumBonuses)
                       .Def("GetMinBricksForWarp", &CLevel::GetMinBricksForWarp)
                       .Def("GetPlayer", &CLevel::GetPlayer)
                       .Def("GetBoard", &GetLevelBoard)
                       .Def("AddBall", &AddBallToLevel)
                       .Def("AddBonus", &AddBonusToLevel)
                       .Def("AddBrick", &AddBrickToLevel)
                       .Def("CreateBonus", &CreateLevelBonus));
  global->AddClass(sbind::Class<CPlayer>("CPlayer")
                       .Def("GetLives", &CPlayer::GetLives)
                       .Def("SetLives", &CPlayer::SetLives));
  global->AddClass(sbind::Class<CEffectOwner>("CEffectOwner"));
  global->AddClass(sbind::Class<CLevelObject>("CLevelObject")
                       .Derives<CEffectOwner>()
                       .Def("GetLevel", &CLevelObject::GetLevel)
                       .Def("SetDead", &CLevelObject::SetDead)
                       .Def("IsDead", &CLevelObject::IsDead));
  auto& brick = sbind::Class<CBrick>("CBrick")
                    .Derives<CLevelObject>()
                    .Def("GetId", &GetBrickId)
                    .Def("GetShape", &GetBrickShape)
                    .Def("SetHp", &CBrick::SetHp)
                    .Def("GetHp", &CBrick::GetHp)
                    .Def("GetMaxHp", &CBrick::GetMaxHp)
                    .Def("SetScore", &CBrick::SetScore)
                    .Def("GetScore", &CBrick::GetScore)
                    .Def("SetMass", &CBrick::SetMass)
                    .Def("GetMass", &CBrick::GetMass)
                    .Def("SetPos", &CBrick::SetPos)
                    .Def("GetPos", &GetBrickPos)
                    .Def("SetSize", &SetBrickSize)
                    .Def("GetSize", &GetBrickSize)
                    .Def("SetAngle", &SetBrickAngle)
                    .Def("SetColor", &CBrick::SetColor)
                    .Def("SetColor", &SetBrickColor)
                    .Def("GetColor", &CBrick::GetColor)
                    .Def("RaiseFlag", &RaiseBrickFlag)
                    .Def("ReadFlag", &ReadBrickFlag)
                    .Def("ClearFlag", &ClearBrickFlag)
                    .Def("SetPhysicalState", &SetBrickPhysicalState)
                    .Def("GetPhysicalState", &GetBrickPhysicalState)
                    .Def("SetRestrainDirection", &CBrick::SetRestrainDirection)
                    .Def("GetRestrainDirection", &GetBrickRestrainDirection)
                    .Def("SetPath", &SetBrickPath)
                    .Def("SetDestructionEffect", &SetBrickDestructionEffect)
                    .Def("Connect", &ConnectBrick)
                    .Def("ConnectFixed", &ConnectBrickFixed)
                    .Def("AddPhasing", &CBrick::AddPhasing)
                    .Def("RemovePhasing", &CBrick::RemovePhasing)
                    .Def("MoveTo", &MoveBrickTo)
                    .Def("MoveByDelta", &MoveBrickByDelta)
                    .Def("Rotate", &RotateBrickTurning)
                    .Def("Rotate", &RotateBrick)
                    .Def("ApplyForceOverTime", &ApplyForceOverTimeToBrick)
                    .Def("IsMoving", &CBrick::IsMoving)
                    .Def("StopMoving", &CBrick::StopMoving)
                    .Def("IsRotating", &CBrick::IsRotating)
                    .Def("StopRotating", &CBrick::StopRotating)
                    .Def("IsApplyingForce", &CBrick::IsApplyingForce)
                    .Def("StopApplyingForce", &CBrick::StopApplyingForce);
  const struct {
    const char* name;
    int value;
  } brickConstants[] = {
      {"ShapeRectangle", CBrick::ShapeRectangle},
      {"ShapeTriangle", CBrick::ShapeTriangle},
      {"ShapeCircle", CBrick::ShapeCircle},
      {"FlagNotNeedToWin", CBrick::FlagNotNeedToWin},
      {"FlagHaveHardSide", CBrick::FlagHaveHardSide},
      {"FlagImmortal", CBrick::FlagImmortal},
      {"FlagNotPhysicalObject", CBrick::FlagNotPhysicalObject},
      {"FlagIgnoreOtherBricks", CBrick::FlagIgnoreOtherBricks},
      {"FlagIgnoreBalls", CBrick::FlagIgnoreBalls},
      {"PhysicalDynamic", CPhysicsBody::PhysicalDynamic},
      {"PhysicalNoMovement", CPhysicsBody::PhysicalNoMovement},
      {"PhysicalNoRotation", CPhysicsBody::PhysicalNoRotation},
      {"PhysicalRestrainMovement", CPhysicsBody::PhysicalRestrained},
      {"PhysicalStatic", CPhysicsBody::PhysicalStatic},
  };
  for (const auto& constant : brickConstants) brick.Enum(constant.name, constant.value);
  global->AddClass(brick);
  global->AddClass(sbind::Class<CBall>("CBall")
                       .Derives<CLevelObject>()
                       .Def("Clone", &CBall::Clone)
                       .Def("GetVel", &GetBallVel)
                       .Def("SetDirection", &CBall::SetDirection)
                       .Def("AddBallEffect", &CBall::AddBallEffect)
                       .Def("GetSpeed", &CBall::GetSpeed));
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
