#pragma once
// The class declarations of the table "q5", one building function each, for
// RegisterGameScriptInterface to put in the table's order.

namespace sbind {
class Namespace;
namespace impl {
class GenericClass;
class GenericFunction;
}  // namespace impl
}  // namespace sbind

namespace q5 {
class CGameWindow;
class CLevel;
}  // namespace q5

namespace q5::bindings {

// The game's windows, widgets and window effects, with their pointer classes.
sbind::impl::GenericClass& DeclareResolutionApplyDialog();
sbind::impl::GenericClass& DeclareMainMenu();
sbind::impl::GenericClass& DeclareGameWindow();
sbind::impl::GenericClass& DeclareFixedTableWidget();
sbind::impl::GenericClass& DeclareFixedSliderWidget();
sbind::impl::GenericClass& DeclareBranch();
sbind::impl::GenericClass& DeclareBranchPtr();
sbind::impl::GenericClass& DeclareBrickTemplateRendererWidget();
sbind::impl::GenericClass& DeclareBackground();
sbind::impl::GenericClass& DeclareBackgroundWidget();
sbind::impl::GenericClass& DeclareBackgroundWidgetPtr();
sbind::impl::GenericClass& DeclareColorChangeEffect();
sbind::impl::GenericClass& DeclareColorChangeEffectPtr();
sbind::impl::GenericClass& DeclarePositionChangeEffect();
sbind::impl::GenericClass& DeclarePositionChangeEffectPtr();
sbind::impl::GenericClass& DeclareRemoveWidgetEffect();
sbind::impl::GenericClass& DeclareRemoveWidgetEffectPtr();
sbind::impl::GenericClass& DeclareLoadWindow();
sbind::impl::GenericClass& DeclareLoadWindowPtr();
sbind::impl::GenericClass& DeclareThreadWidget();
sbind::impl::GenericClass& DeclareThreadWidgetPtr();
sbind::impl::GenericClass& DeclareTextSlideWidget();
sbind::impl::GenericClass& DeclareTextSlideWidgetPtr();
sbind::impl::GenericClass& DeclareOnKeyDownWindow();
sbind::impl::GenericClass& DeclareOnKeyDownWindowPtr();
// The file checker and the scope "CFileChecker" (FileInfo, IterFileInfsT).
sbind::impl::GenericClass& DeclareFileChecker();
sbind::Namespace* DeclareFileCheckerScope();
// The running level's game window, nil when the level runs in none (the level class's
// "GetGameWindow" on the main host).
CGameWindow* LevelGameWindow(CLevel* level);

// Profiles and their progress records.
sbind::impl::GenericClass& DeclareDifficultyLevelInfo();
sbind::impl::GenericClass& DeclareCampaignInfo();
sbind::impl::GenericClass& DeclareProfile();
sbind::impl::GenericClass& DeclareProfileManager();
// The difficulty.
sbind::impl::GenericClass& DeclareDifficulty();
// The options: ScreenModeInfo, CGameOptions and the scope "CGameOptions" with its nested records
// (UpdateOptions with the scope "UpdateOptions" holding NewVersionInfo, SendingOptions,
// DownloadOptions with the scope "DownloadOptions" holding ViewedCampaign).
sbind::impl::GenericClass& DeclareScreenModeInfo();
sbind::impl::GenericClass& DeclareGameOptions();
sbind::Namespace* DeclareGameOptionsScope();
// The record tables: RecordInfo, the two unnamed iterators over its lists, CRecordTable.
sbind::impl::GenericClass& DeclareRecordInfo();
sbind::impl::GenericClass& DeclareRecordIterator();
sbind::impl::GenericClass& DeclareConstRecordIterator();
sbind::impl::GenericClass& DeclareRecordTable();
// The game effects with their pointer classes, the effects factory and its scope
// "g_EffectsFactory".
sbind::impl::GenericClass& DeclareEffect();
sbind::impl::GenericClass& DeclareEffectPtr();
sbind::impl::GenericClass& DeclareBallEffect();
sbind::impl::GenericClass& DeclareBallEffectPtr();
sbind::impl::GenericClass& DeclareBoardEffect();
sbind::impl::GenericClass& DeclareBoardEffectPtr();
sbind::impl::GenericClass& DeclareWeaponTransformEffect();
sbind::impl::GenericClass& DeclareWeaponTransformEffectPtr();
sbind::impl::GenericClass& DeclareEffectsFactory();
sbind::Namespace* DeclareEffectsFactoryScope();
// The brick templates, and the class of their destruction effect data with its pointer class.
sbind::impl::GenericClass& DeclareBrickTemplate();
sbind::impl::GenericClass& DeclareBaseEffectData();
sbind::impl::GenericClass& DeclareBaseEffectDataPtr();
// The statistics and the scope "CStatistics" (Record, IterRecordsT).
sbind::impl::GenericClass& DeclareStatistics();
sbind::Namespace* DeclareStatisticsScope();
// The music player.
sbind::impl::GenericClass& DeclareMusicPlayer();

// The singleton scopes "g_…", each holding the function Instance.
sbind::Namespace* DeclareProfileManagerScope();
sbind::Namespace* DeclareDifficultyScope();
sbind::Namespace* DeclareGameOptionsInstanceScope();
sbind::Namespace* DeclareRecordTableScope();
sbind::Namespace* DeclareStatisticsInstanceScope();
sbind::Namespace* DeclareMusicPlayerScope();

// The free functions, in the table's order.
sbind::impl::GenericFunction* DeclareConvertToGameWindow();
sbind::impl::GenericFunction* DeclareStringToTime();
sbind::impl::GenericFunction* DeclareStringToIntVector();
sbind::impl::GenericFunction* DeclareStringToFloatVector();
sbind::impl::GenericFunction* DeclareStringToFloat();
sbind::impl::GenericFunction* DeclareStringToInt();
sbind::impl::GenericFunction* DeclareGetCurrTime();
sbind::impl::GenericFunction* DeclareModalWindow();

}  // namespace q5::bindings
