#include "bindings/game/GameBindings.h"

#include "bindings/game/GameDeclarations.h"
#include "game/play/LevelScriptInterface.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"

namespace q5::bindings {

// The host registers all classes first, then all functions, then the constants, each group in
// the order it was added: a scope's functions are added where their place in the function order
// falls. An enclosing class comes before its nested classes, whose tables it receives.
void RegisterGameScriptInterface(wz::lua::CLua& lua, sbind::impl::GenericClass* application) {
  auto* q5 = sbind::CreateNamespace("q5");
  q5->AddClass(DeclareResolutionApplyDialog())
      ->AddClass(DeclareMainMenu())
      ->AddClass(DeclareGameWindow())
      ->AddClass(DeclareFixedTableWidget())
      ->AddClass(DeclareFixedSliderWidget())
      ->AddClass(DeclareBranch())
      ->AddClass(DeclareBranchPtr())
      ->AddClass(DeclareDifficultyLevelInfo())
      ->AddClass(DeclareCampaignInfo())
      ->AddClass(DeclareProfile())
      ->AddClass(DeclareProfileManager())
      ->AddClass(DeclareDifficulty())
      ->AddClass(DeclareScreenModeInfo())
      ->AddClass(DeclareGameOptions())
      ->Merge(DeclareGameOptionsScope())
      ->AddClass(DeclareRecordInfo())
      ->AddClass(DeclareRecordIterator())
      ->AddClass(DeclareConstRecordIterator())
      ->AddClass(DeclareRecordTable())
      ->AddFunction(DeclareConvertToGameWindow())
      ->Merge(DeclareProfileManagerScope())
      ->Merge(DeclareDifficultyScope())
      ->Merge(DeclareGameOptionsInstanceScope())
      ->Merge(DeclareRecordTableScope())
      ->Merge(DeclareEffectsFactoryScope())
      ->Merge(RegisterLevelScriptInterface(&LevelGameWindow))
      // The level module declares CEffect, CBoardEffect and CBoardEffectPtrT for its own hosts; the
      // game's fuller classes come after them, so that they are the ones registered for their types.
      ->AddClass(DeclareEffect())
      ->AddClass(DeclareEffectPtr())
      ->AddClass(DeclareBallEffect())
      ->AddClass(DeclareBallEffectPtr())
      ->AddClass(DeclareBoardEffect())
      ->AddClass(DeclareBoardEffectPtr())
      ->AddClass(DeclareWeaponTransformEffect())
      ->AddClass(DeclareWeaponTransformEffectPtr())
      ->AddClass(DeclareEffectsFactory())
      ->AddClass(DeclareBrickTemplate())
      ->AddClass(DeclareBaseEffectData())
      ->AddClass(DeclareBaseEffectDataPtr())
      ->AddClass(DeclareBrickTemplateRendererWidget())
      ->AddClass(DeclareFileChecker())
      ->Merge(DeclareFileCheckerScope());
  if (application) q5->AddClass(application);
  q5->AddClass(DeclareStatistics())
      ->Merge(DeclareStatisticsScope())
      ->AddClass(DeclareBackground())
      ->AddClass(DeclareBackgroundWidget())
      ->AddClass(DeclareBackgroundWidgetPtr())
      ->AddClass(DeclareMusicPlayer())
      ->AddClass(DeclareColorChangeEffect())
      ->AddClass(DeclareColorChangeEffectPtr())
      ->AddClass(DeclarePositionChangeEffect())
      ->AddClass(DeclarePositionChangeEffectPtr())
      ->AddClass(DeclareRemoveWidgetEffect())
      ->AddClass(DeclareRemoveWidgetEffectPtr())
      ->AddClass(DeclareLoadWindow())
      ->AddClass(DeclareLoadWindowPtr())
      ->AddClass(DeclareThreadWidget())
      ->AddClass(DeclareThreadWidgetPtr())
      ->AddClass(DeclareTextSlideWidget())
      ->AddClass(DeclareTextSlideWidgetPtr())
      ->AddClass(DeclareOnKeyDownWindow())
      ->AddClass(DeclareOnKeyDownWindowPtr())
      ->AddFunction(DeclareStringToTime())
      ->AddFunction(DeclareStringToIntVector())
      ->AddFunction(DeclareStringToFloatVector())
      ->AddFunction(DeclareStringToFloat())
      ->AddFunction(DeclareStringToInt())
      ->AddFunction(DeclareGetCurrTime())
      ->AddFunction(DeclareModalWindow())
      ->Merge(DeclareStatisticsInstanceScope())
      ->Merge(DeclareMusicPlayerScope())
      ->AddConstant(sbind::NewConstant("g_MainLua", wz::lua::CLua::GetLua(L"main")));
  lua.Register(q5);
}

}  // namespace q5::bindings
