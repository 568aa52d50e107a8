/*
 * Runs the window around a level: it builds the level, player, clocks and HUD, starts a campaign,
 * and handles pausing, bought lives and the end-of-level scene. The constructor makes the clocks
 * and the script globals, then Load reads the layout and caches raw pointers to its widgets; these
 * may be null, so their users test them. InitGame then puts a campaign level and the player's
 * values in place and asks for the fade-in. Pausing, the cursor clip and the effects hang on the
 * shared "game" timer and the "sound" group. PrepareFinalEffect chooses a scene and sound that
 * PlayFinalEffect later starts, so it has to run first.
 */
#include "game/screens/GameWindow.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/Poly.h"
#include "framework/core/Random.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "framework/sound/AudioManager.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/Difficulty.h"
#include "game/data/GameOptions.h"
#include "game/data/MusicPlayer.h"
#include "game/data/Profile.h"
#include "game/data/Statistics.h"
#include "game/level/AnimationXml.h"
#include "game/level/PositionalSound.h"
#include "game/play/BackgroundWidget.h"
#include "game/play/LevelObjectMakers.h"
#include "game/play/LevelScriptInterface.h"
#include "game/play/LevelWidget.h"
#include "game/play/ParticleWidget.h"
#include "game/ui/GameApplication.h"
#include "game/ui/InfoPanel.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"
#include "script/sbind/Declare.h"

namespace q5 {

namespace {

using wz::misc::Vector;

// Borrowed, not owned: whoever sets it must keep it alive or set null again. While it is null
// UpdateCursorCapture does nothing.
ICursorClip* g_CursorClip = nullptr;
// "ingame_mouse" of "settings" > "gameplay", read by the first window made; -1 until then.
int g_InGameMouseMode = -1;
// "enable_right_click_pause" of "settings", read at the first right click that asks; -1 until then.
int g_RightClickPause = -1;

// The value of g_InGameMouseMode that turns the pointer clipping off; the other values leave it
// on.
constexpr int kNoCursorCapture = 2;

// Looked up afresh at each use; null without a time manager, so callers test the result.
wz::core::CTimer* GameTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(L"game") : nullptr;
}

// Makes an unnamed timer attached to the "game" timer. The window destroys its three clocks itself
// in the destructor.
wz::core::CTimer* NewGameClock() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->AttachTimer(std::wstring(), time->GetTimer(L"game")) : nullptr;
}

wz::sound::CAudioManager* Audio() { return CPositionalSound::GetAudioManager(); }

// The offset plus half the size: a widget at (100, 40) of size 32 x 32 gives (116, 56). A missing
// widget gives a default vector, so a HUD without the image still loads.
Vector<float> Centre(const wz::gui::CWidget* widget) {
  if (!widget) return Vector<float>();
  const Vector<float>& at = widget->GetOffset();
  const Vector<float>& size = widget->GetSize();
  return Vector<float>(at.X + size.X / 2.0f, at.Y + size.Y / 2.0f);
}

}  // namespace

void SetGameCursorClip(ICursorClip* clip) { g_CursorClip = clip; }

int CGameWindow::InGameMouseMode() { return g_InGameMouseMode; }

// Reads the setting once and keeps it as 0 or 1, since -1 means not read yet. Only the exact text
// "true" turns it on; a missing or different value counts as off.
bool CGameWindow::RightClickPauseEnabled() {
  if (g_RightClickPause == -1)
    g_RightClickPause =
        wz::core::GetAppSettings().GetChild(L"settings").GetValue(L"enable_right_click_pause") == L"true" ? 1 : 0;
  return g_RightClickPause == 1;
}

// Only marks both values as unread. The right-click switch is read again at its next use, but the
// mouse mode only when another window is made.
void CGameWindow::ForgetProcessSettings() {
  g_InGameMouseMode = -1;
  g_RightClickPause = -1;
}

// The Lua host can go before the window does, which would leave m_Lua dangling, so each later use
// asks here first and skips its work on null.
wz::lua::CLua* CGameWindow::LuaHost() const { return wz::lua::CLua::IsLive(m_Lua) ? m_Lua : nullptr; }

// The order matters: the clocks exist before Load, which resets m_BeginClock, and the script class
// and game.g_Level are registered before the layout is loaded. The information panel gets the
// window last, when it is complete.
CGameWindow::CGameWindow(bool editorMode) : m_Player(this), m_Level(m_Player, editorMode), m_EditorMode(editorMode) {
  m_FadeClock = NewGameClock();
  m_Lua = wz::lua::CLua::GetLua(L"main");
  m_GameClock = NewGameClock();
  m_BeginClock = NewGameClock();
  m_Level.SetGameWindow(this);
  if (m_Lua) RegisterScriptClass(*m_Lua);
  // Later windows find a value other than -1 and skip the read. A missing setting gives 0, which
  // leaves the cursor capture on.
  if (g_InGameMouseMode == -1) {
    const wz::core::CSettingsGroup& gameplay = wz::core::GetAppSettings().GetChild(L"settings").GetChild(L"gameplay");
    g_InGameMouseMode = gameplay.IsValue(L"ingame_mouse") ? ReadIntAttribute(gameplay, L"ingame_mouse") : 0;
  }
  SetLevelGlobal(&m_Level);
  FillCheatKeys();
  const wz::core::CSettingsGroup* element = wz::core::GetGuiSettings().GetChildRef(L"q5_game_window", true);
  if (!element)
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"No \"q5_game_window\" under \"GUI\": the game window has no layout");
  // Without a layout the window is still made, from an empty group: the widget pointers stay null
  // and their uses are skipped. Called from the constructor, this runs this class's Load even for
  // a derived window.
  Load(element ? *element : wz::core::CSettingsGroup::GetEmptyGroup(), wz::core::GetGuiTemplates());
  UpdateLayout();
  CInfoPanel::SetWindow(this);
}

// Undoes the outside links while the level and the child widgets still exist; the members and the
// base class are destroyed only after this body.
CGameWindow::~CGameWindow() {
  if (wz::sound::CAudioManager* audio = Audio()) audio->StopGroup(L"sound", 0.0f);
  // Passing true releases the pointer, which would otherwise stay clipped after the window is
  // gone. It needs m_LevelWidget, so it comes before the children are destroyed.
  UpdateCursorCapture(true);
  // A window made later may already have taken the panel, and its place there must be left alone.
  if (CInfoPanel::GetWindow() == this) CInfoPanel::SetWindow(nullptr);
  // Scripts must not reach the level once it is gone.
  SetLevelGlobal(nullptr);
  m_Level.SetGameWindow(nullptr);
  for (wz::core::CTimer* clock : {m_FadeClock, m_GameClock, m_BeginClock})
    if (clock) clock->Destroy();
}

// Publishes the level to scripts as game.g_Level; null takes it away from them. Nothing happens
// once the Lua host is gone.
void CGameWindow::SetLevelGlobal(CLevel* level) {
  if (!LuaHost()) return;
  // The level's classes in the table "game" of "main", once, so that game.g_Level is a level there.
  if (level && !m_Lua->FindClassByType(sbind::impl::TypeOf<CLevel>()))
    m_Lua->Register(sbind::CreateNamespace("game")->Merge(RegisterLevelScriptInterface()));
  auto* game = sbind::CreateNamespace("game");
  game->AddConstant(sbind::NewConstant("g_Level", level));
  m_Lua->Register(game);
}

// A widget that is absent and one of another class both give null through the dynamic_cast. The
// required flag decides only whether that is logged, so callers test the result either way.
template <class T>
T* CGameWindow::FindHudWidget(const wchar_t* id, bool required) {
  T* widget = dynamic_cast<T*>(GetWidget(id, false));
  if (!widget && required)
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"Game window: the HUD widget \"%ls\" is missing or of another kind; its uses are skipped", id);
  return widget;
}

// The base class creates the children first, since everything after it looks them up by id. A
// value missing from the constants keeps the member's present one.
void CGameWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  // The layout places the children; the panels and the flight read their places.
  UpdateLayout();
  // Load can run again on the same window; without this the slides of the earlier layout would
  // stay, with pointers to its widgets.
  m_InfoPanels.clear();
  const wz::core::CSettingsGroup& constants = wz::core::GetConstants();
  const wz::core::CSettingsGroup& level = constants.GetChild(L"level");
  const wz::core::CSettingsGroup& lighting = level.GetChild(L"lighting_delay");
  if (lighting.IsValue(L"go_to_light_delay")) m_FadeTime = ReadFloatAttribute(lighting, L"go_to_light_delay");
  const wz::core::CSettingsGroup& infoPanel = level.GetChild(L"info_panel");
  if (infoPanel.IsValue(L"live_to_gem_effect_speed")) {
    // A gem flying at 0 or downwards never reaches the lives counter, and the lives bought with it
    // would never come: such a speed is refused.
    const float speed = ReadFloatAttribute(infoPanel, L"live_to_gem_effect_speed");
    if (speed > 0.0f)
      m_FlightSpeed = speed;
    else
      wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning,
                          L"Game window: \"live_to_gem_effect_speed\" (\"%ls\") is not a speed above 0; the gem flies "
                          L"at %g pixels a second",
                          infoPanel.GetValue(L"live_to_gem_effect_speed").c_str(), static_cast<double>(m_FlightSpeed));
  }
  // Each slide stores the place the layout gave a widget along with the widget, so that the
  // resting place is still known after the slide has moved it. An id that names no widget is left
  // out of the slide.
  for (const wz::core::SettingsGroupPtrT& panel : constants.GetChild(L"info_panels_creation").GetChildren()) {
    if (panel->GetId() != L"panel") continue;
    InfoPanelSlide slide;
    slide.beforeMoveDelay = ReadFloatAttribute(*panel, L"before_move_delay");
    slide.moveTime = ReadFloatAttribute(*panel, L"move_time");
    slide.startOffset = ReadVectorAttribute(*panel, L"start_offset_vector");
    for (const wz::core::SettingsGroupPtrT& item : panel->GetChildren()) {
      if (item->GetId() != L"widget") continue;
      if (wz::gui::CWidget* widget = GetWidget(item->GetValue(L"id"), false))
        slide.widgets.emplace_back(widget->GetOffset(), widget);
    }
    m_InfoPanels.push_back(slide);
  }

  wz::core::CTimer* game = GameTimer();
  // Moves a particle widget onto the "game" timer, so that its effect stops when PauseGame pauses
  // that timer. Optional widgets may be null.
  const auto toGame = [game](CParticleWidget* widget) {
    if (widget) widget->SetParentTimer(game);
  };
  m_LevelValue = FindHudWidget<wz::gui::CLabelWidget>(L"level_value", true);
  m_GemsValue = FindHudWidget<wz::gui::CLabelWidget>(L"gems_value", true);
  m_LivesValue = FindHudWidget<wz::gui::CLabelWidget>(L"lives_value", true);
  m_BallImage = FindHudWidget<wz::gui::CImageWidget>(L"ball_image", true);
  if (m_BallImage) m_BallImage->GetImage().ReparentTimer(game);
  m_GemImage = FindHudWidget<wz::gui::CImageWidget>(L"gem_image", true);
  if (m_GemImage) m_GemImage->GetImage().ReparentTimer(game);
  m_ScoreValue = FindHudWidget<wz::gui::CLabelWidget>(L"score_value", true);
  m_CampaignValue = FindHudWidget<wz::gui::CLabelWidget>(L"campaign_value", true);
  m_DifficultyValue = FindHudWidget<wz::gui::CLabelWidget>(L"difficulty_value", true);
  m_LevelTimeValue = FindHudWidget<wz::gui::CLabelWidget>(L"level_time_value", true);
  m_LevelNumLabel = FindHudWidget<wz::gui::CLabelWidget>(L"level_num_label", false);
  m_LevelNameLabel = FindHudWidget<wz::gui::CLabelWidget>(L"level_name_label", false);
  toGame(m_AddLivePre = FindHudWidget<CParticleWidget>(L"add_live_effect_pre_draw", false));
  toGame(m_AddLivePost = FindHudWidget<CParticleWidget>(L"add_live_effect_post_draw", false));
  toGame(m_AddGemPre = FindHudWidget<CParticleWidget>(L"add_gem_effect_pre_draw", false));
  toGame(m_AddGemPost = FindHudWidget<CParticleWidget>(L"add_gem_effect_post_draw", false));
  toGame(m_GemParticlePre = FindHudWidget<CParticleWidget>(L"gem_particle_effect_pre_draw", false));
  toGame(m_GemParticlePost = FindHudWidget<CParticleWidget>(L"gem_particle_effect_post_draw", false));
  toGame(m_GemToLive = FindHudWidget<CParticleWidget>(L"gem_to_live_particle_widget", true));
  // The flying gem stays out of sight and emits nothing until StartFlight shows it.
  if (m_GemToLive) {
    m_GemToLive->AddFlags(FlagHidden);
    m_GemToLive->SetEmissionPaused(true);
  }
  m_FinalEffectBackground = FindHudWidget<CBackgroundWidget>(L"final_effect_background", false);
  if (m_FinalEffectBackground) m_FinalEffectBackground->SetParentTimer(game);

  // Start and target of the gem's flight. They are taken once, after the layout, so moving the
  // images later does not move the flight.
  m_BallImageCentre = Centre(m_BallImage);
  m_GemImageCentre = Centre(m_GemImage);

  m_Level.CreateCaptions(dynamic_cast<wz::gui::CLabelWidget*>(GetWidget(L"start_level_label_num", false)),
                         dynamic_cast<wz::gui::CLabelWidget*>(GetWidget(L"finish_level_label", false)),
                         dynamic_cast<wz::gui::CLabelWidget*>(GetWidget(L"finish_campaign_label", false)));

  m_LevelWidget = dynamic_cast<CLevelWidget*>(GetWidget(L"q5_level_widget", false));
  if (m_LevelWidget) {
    m_LevelWidget->SetLevel(&m_Level);
    const Vector<float> at = m_LevelWidget->GetOffset();
    m_LevelWidget->SetOffset(at.X, at.Y);
  }
  // Puts the opening sequence back to its first state, with its clock at 0.
  m_BeginState = 0;
  if (m_BeginClock) m_BeginClock->SetTime(0.0f);
}

// True only while paused, with a child window that is a CWindow and says it hides what is under
// it. A dialog that leaves any strip of the game window visible does not count.
bool CGameWindow::IsLevelCovered() const {
  const auto* dialog = dynamic_cast<const wz::gui::CWindow*>(GetChildWindow());
  if (!m_Paused || !dialog || !dialog->HidesWhatIsUnder()) return false;
  // Screen positions: inside itself a window is always at (0, 0), which would put every dialog in
  // the game window's corner.
  const Vector<float> at = GetAbsPos(true), size = GetSize();
  const Vector<float> over = dialog->GetAbsPos(true), overSize = dialog->GetSize();
  // The dialog's rectangle must contain the window's. For a window at (0, 0) of 1024 x 768, a
  // dialog of the same size at (0, 0) covers it, while one at (1, 0) leaves the first column open.
  return over.X <= at.X && over.Y <= at.Y && over.X + overSize.X >= at.X + size.X &&
         over.Y + overSize.Y >= at.Y + size.Y;
}

void CGameWindow::DoDraw(wz::graphics::CRenderer& renderer) {
  // Skips the window's own drawing when it is hidden or covered. The child window is drawn outside
  // this test, or a covering dialog would vanish along with the level.
  if (!(GetFlags() & FlagHidden) && !IsLevelCovered()) {
    wz::gui::CBaseWidget::DoDraw(renderer);
    // Drawn after the children, so the black lies over the level and the HUD alike. The alpha
    // loses its fraction: 127.9 is drawn as 127.
    if (m_FadeState != FadeClear)
      renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f)),
                                 wz::graphics::Color(0, 0, 0, static_cast<int>(m_FadeAlpha)));
  }
  if (wz::gui::CBaseWindow* child = GetChildWindow()) child->Draw(renderer);
}

// Both lookups come before the first change, so a refused start leaves the running game as it was.
bool CGameWindow::InitGame(const std::wstring& campaignGuid, int levelIndex, int score, int gems, int lives) {
  le::CCampaign* campaign = le::CCampaigns::Instance().GetCampaignByGUID(campaignGuid);
  if (!campaign) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"InitGame: no campaign has the GUID \"%ls\"; the game does not start", campaignGuid.c_str());
    return false;
  }
  // A negative index is stopped here and never reaches GetLevel; an index past the end is expected
  // to come back as null.
  const le::CLevelData* record = levelIndex >= 0 ? campaign->GetLevel(levelIndex) : nullptr;
  if (!record) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"InitGame: the campaign \"%ls\" has no level at index %d (%u levels); the game does not start",
                        campaignGuid.c_str(), levelIndex, campaign->EnumLevels());
    return false;
  }
  m_FinalEffectPreview = false;
  m_Player.SetCampaign(campaign);
  m_Player.SetLevelIndex(levelIndex);
  // The HUD's play time is read from this clock, so it starts again from 0.
  if (m_GameClock) m_GameClock->SetTime(0.0f);
  CLevelObjectMakers makers(m_Level);
  m_Level.Init(*record, makers);
  m_LastWholeSecond = 0;
  m_Player.SetLives(lives);
  m_Player.SetScore(score);
  m_Player.SetGems(gems, false);
  // Lets the end of the new game be handled; a latch left over from the last one would block it.
  m_EndOfGame = false;
  if (IGameApplication* application = GetGameApplication(); application && application->IsPlayTest())
    CStatistics::Instance().AddRecord(&m_Player);
  // Comes after the lives, score and gems are set, otherwise the profile would record the values
  // of the game before.
  SaveProgress(false);
  PauseGame(false);
  // The play test shows the level at once. In a game this only asks for the fade; the frame update
  // carries it out.
  if (m_EditorMode) {
    m_FadeState = FadeClear;
    m_FadeAlpha = 0.0f;
  } else {
    m_FadeState = FadeInRequested;
  }
  return true;
}

// Empty before InitGame has set a campaign, as is GetCampaignGUID, so scripts may call both at any
// time.
std::wstring CGameWindow::GetCampaignId() const {
  const le::CCampaign* campaign = m_Player.GetCampaign();
  return campaign ? campaign->GetId() : std::wstring();
}

std::wstring CGameWindow::GetCampaignGUID() const {
  const le::CCampaign* campaign = m_Player.GetCampaign();
  return campaign ? campaign->GetGUIDStr() : std::wstring();
}

void CGameWindow::PauseGame(bool pause) {
  wz::core::CTimer* game = GameTimer();
  wz::sound::CAudioManager* audio = Audio();
  if (pause) {
    if (game) game->Pause(true);
    if (audio) audio->PauseGroup(L"sound", true);
  } else {
    if (audio) audio->PauseGroup(L"sound", false);
    // InitGame resumes even when nothing was paused, so the count is tested first: a resume
    // without a pause must not take it below 0.
    if (game && game->GetPauseCount() > 0) game->Pause(false);
  }
  m_Paused = pause;
  UpdateCursorCapture(pause);
}

// Turns the wanted state into a clip or a release, and can be called in any state. It needs a clip
// object, a level widget and a mouse mode that allows capture.
void CGameWindow::UpdateCursorCapture(bool paused) {
  if (g_InGameMouseMode == kNoCursorCapture || !g_CursorClip || !m_LevelWidget) return;
  const bool capture = !paused;
  // Nothing to do when the pointer is already in the wanted state. Without this a second capture
  // would overwrite the position saved by the first.
  if (g_CursorClip->IsCursorClipped() == capture) return;
  // The clip works in screen coordinates, so the widget's absolute position is used rather than
  // its offset in the window.
  const Vector<float> at = m_LevelWidget->GetAbsPos(true);
  const Vector<float>& size = m_LevelWidget->GetSize();
  g_CursorClip->SetCursorClip(capture, static_cast<int>(at.X), static_cast<int>(at.Y), static_cast<int>(size.X),
                              static_cast<int>(size.Y));
  if (capture) {
    // If the position cannot be read, the flag stays false and the release leaves the pointer
    // where it is.
    m_HaveSavedCursor = g_CursorClip->GetCursorPos(m_SavedCursorX, m_SavedCursorY);
  } else if (m_HaveSavedCursor && g_CursorClip->HasFocus()) {
    // A release that comes after the focus went elsewhere (the menu a lost focus asks for, opened
    // on the next frame) leaves the pointer where the player has it: a click made there must land
    // there.
    g_CursorClip->SetCursorPos(m_SavedCursorX, m_SavedCursorY);
  }
}

const wchar_t* CGameWindow::DifficultyText(int level) {
  static const wchar_t* const kTexts[] = {L"$237", L"$238", L"$239", L"$240"};
  // Other levels give an empty text, not null, so a caller may look at the first character.
  return level >= 0 && level < 4 ? kTexts[level] : L"";
}

// Whole seconds, rounded down: 3725999 ms is 3725 s, that is 1 hour, 62 % 60 = 2 minutes and 3725
// % 60 = 5 seconds, shown as "001:02:05".
std::wstring CGameWindow::FormatPlayTime(float milliseconds) {
  const int s = static_cast<int>(milliseconds / 1000.0f);
  wchar_t text[256];
  std::swprintf(text, 256, L"%03d:%02d:%02d", s / 60 / 60, (s / 60) % 60, s % 60);
  return text;
}

void CGameWindow::UpdateHud() {
  if (m_ScoreValue) m_ScoreValue->SetText(std::to_wstring(m_Player.GetScore()));
  // The count can go below 0, and the label then shows "x 0". The level index counts from 0, so
  // index 0 is shown as level 1.
  const int lives = m_Player.GetLives();
  if (m_LivesValue) m_LivesValue->SetText(L"x " + std::to_wstring(lives < 0 ? 0 : lives));
  if (m_LevelValue) m_LevelValue->SetText(std::to_wstring(m_Player.GetLevelIndex() + 1));
  if (m_GemsValue) m_GemsValue->SetText(L"x " + std::to_wstring(m_Player.GetGems()));
  if (m_CampaignValue) m_CampaignValue->SetText(GetCampaignId());
  const wchar_t* difficulty = DifficultyText(CDifficulty::Instance().GetDifficultyLevel());
  // For a difficulty outside 0 to 3 the label keeps the text it had.
  if (m_DifficultyValue && *difficulty) m_DifficultyValue->SetText(difficulty);
  if (m_LevelTimeValue) m_LevelTimeValue->SetText(FormatPlayTime(m_GameClock ? m_GameClock->GetTime() : 0.0f));
}

void CGameWindow::ShowInfoText(const std::wstring& text) { CInfoPanel::Show(text); }

void CGameWindow::SaveProgress(bool campaignFinished) {
  if (m_EditorMode) return;
  CProfileManager::Instance().RecordProgress(m_Player, m_Player.GetCampaign(), CDifficulty::Instance().GetName(),
                                             campaignFinished);
}

// Sends the gem straight up from the gem image with the given lives; y grows downwards, so -1 is
// up. It does not test m_GemToLive, so callers must, and it replaces m_LivesToAdd, so no flight
// may still be carrying lives.
void CGameWindow::StartFlight(int lives) {
  m_LivesToAdd = lives;
  m_FlightPosition = m_GemImageCentre;
  m_GemToLive->SetOffset(m_FlightPosition.X, m_FlightPosition.Y);
  m_FlightDirection = Vector<float>(0.0f, -1.0f);
  m_GemToLive->RemFlags(FlagHidden);
  m_GemToLive->SetEmissionPaused(false);
  m_Flying = true;
}

// The lives are not added here when there is a flight: they reach the player in StepGemFlight,
// when the gem arrives. The sound plays at once in each case.
void CGameWindow::StartGemToLifeEffect(int lives) {
  if (!m_GemToLive) {
    // Without the flight's widget the lives come at once.
    AddLivesToPlayer(lives);
  } else if (!m_Flying && !m_Finishing) {
    StartFlight(lives);
  } else {
    // Purchases made during a flight add up: 1 and then 2 lives wait as 3, and a single flight
    // brings them.
    m_QueuedLives += lives;
  }
  if (wz::sound::CAudioManager* audio = Audio()) {
    const std::wstring& sound = wz::core::GetConstants().GetChild(L"live").GetChild(L"sounds").GetValue(L"life_for_gems");
    m_LifeForGemsSound = audio->Play(sound, -2.0f, -2.0f, -2);
  }
}

// A flight has two phases: flying until the gem arrives, then finishing until its last particles
// are gone. Only after that can the queued lives set off.
void CGameWindow::StepGemFlight() {
  if (!m_GemToLive || (!m_Flying && !m_Finishing)) return;
  const float dx = m_FlightPosition.X - m_BallImageCentre.X;
  const float dy = m_FlightPosition.Y - m_BallImageCentre.Y;
  // Passing the target counts as arriving, because a frame can step over it: at 40 pixels a second
  // a 16 ms frame moves 0.64 pixels, far more than the 0.01 radius. The flight is vertical, so the
  // images need not share an x.
  const bool arrived = dx * dx + dy * dy < 0.01f * 0.01f || m_FlightPosition.Y < m_BallImageCentre.Y;
  // Runs once per flight, as m_Finishing is set inside; otherwise the lives would be added again
  // on each frame until the particles are gone.
  if (arrived && !m_Finishing) {
    m_Flying = false;
    m_GemToLive->SetEmissionPaused(true);
    m_Finishing = true;
    AddLivesToPlayer(m_LivesToAdd);
    m_LivesToAdd = 0;
  }
  if (m_Finishing && m_GemToLive->GetParticleCount() == 0) {
    m_Finishing = false;
    if (m_QueuedLives > 0) {
      const int queued = m_QueuedLives;
      // Emptied before the new flight starts, so that these lives are brought once.
      m_QueuedLives = 0;
      StartFlight(queued);
      // The new flight keeps its starting place for this frame; going on would move it at once.
      return;
    }
  }
  // The emitter goes on moving in the finishing phase too. The frame delta is in milliseconds,
  // hence the division by 1000; without a clock the gem stands still.
  const float delta = m_GameClock ? m_GameClock->GetFrameDelta() : 0.0f;
  m_FlightPosition.X += m_FlightDirection.X * m_FlightSpeed * (delta / 1000.0f);
  m_FlightPosition.Y += m_FlightDirection.Y * m_FlightSpeed * (delta / 1000.0f);
  m_GemToLive->SetOffset(m_FlightPosition.X, m_FlightPosition.Y);
}

void CGameWindow::BurstIfPresent(CParticleWidget* widget) {
  if (widget) widget->Burst();
}

// A negative number takes lives away. The two effects burst whatever the number is.
void CGameWindow::AddLivesToPlayer(int lives) {
  // A script may add any int: the sum stays within the int range.
  const long long sum = static_cast<long long>(m_Player.GetLives()) + lives;
  m_Player.SetLives(static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX)));
  BurstIfPresent(m_AddLivePre);
  BurstIfPresent(m_AddLivePost);
}

void CGameWindow::RestartGemCatchEffects() {
  BurstIfPresent(m_AddGemPre);
  BurstIfPresent(m_AddGemPost);
}

// Shows the dialog when it was asked for and the saved options do not say it was shown before.
void CGameWindow::ShowDifficultyDialogIfRequested() {
  CGameOptions& options = CGameOptions::Instance();
  if (!m_DifficultyDialogRequested || options.GetDifDialogShowed()) return;
  // Dropped before the script runs, because a script can run a nested frame, which would otherwise
  // open the dialog a second time.
  m_DifficultyDialogRequested = false;
  PauseGame(true);
  if (wz::lua::CLua* lua = LuaHost()) sbind::CallLuaFunction(*lua, "game_window.start_dificulty_menu_script", this);
  options.SetDifDialogShowed(true);
  options.Save();
}

// Picks the scene and sound for the level's background without starting them. The last level
// prefers the campaign's own scene and sound; otherwise the setting's level sound and a random one
// of its effects are taken.
void CGameWindow::PrepareFinalEffect(const std::wstring& backgroundId, bool lastLevel) {
  if (!m_FinalEffectBackground) return;
  std::wstring sceneId;
  const wz::core::CSettingsGroup* setting =
      wz::core::GetConstants().GetChild(L"final_effects").GetChildByAttributeRef(L"setting", L"id", backgroundId);
  if (setting) {
    bool soundChosen = false;
    if (lastLevel) {
      sceneId = setting->GetValue(L"final_effect_id");
      if (setting->IsValue(L"campaign_final_sound_name")) {
        m_FinalSoundName = setting->GetValue(L"campaign_final_sound_name");
        wz::sound::CAudioManager* audio = Audio();
        // The music comes back after a time equal to the campaign sound's length, or 0 without
        // audio. A level's sound uses a fixed time instead.
        m_MusicReturnTime = audio ? audio->GetSoundLength(m_FinalSoundName) : 0.0f;
        soundChosen = true;
      }
    }
    if (!soundChosen) {
      // Each level takes its own sound: a name kept from an earlier level would play here too.
      m_FinalSoundName = setting->GetValue(L"level_final_sound_name");
      m_MusicReturnTime = 3000000.0f;
    }
    // Also reached on the last level when its setting names no final scene.
    if (sceneId.empty()) {
      std::vector<std::wstring> ids;
      for (const wz::core::SettingsGroupPtrT& child : setting->GetChildren())
        if (child->GetId() == L"effect") ids.push_back(child->GetValue(L"id"));
      const int n = static_cast<int>(ids.size());
      if (n > 0) {
        // Maps a random number to an index from 0 to n - 1. With n = 4, 16384 gives 2, while 32767
        // gives exactly 4, which the last line brings back to 3.
        const auto draw = [n] {
          const int index = static_cast<int>(static_cast<float>(wz::misc::Rand()) / 32767.0f * static_cast<float>(n));
          return index >= n ? n - 1 : index;
        };
        int index = 0;
        // With a single effect the loop could never find a different index and would not end, so
        // index 0 is taken directly.
        if (n > 1) {
          // Draws again while the result repeats the last random pick for this same background:
          // after index 1 of three, only 0 or 2 is accepted. Another background may reuse the
          // index.
          do index = draw();
          while (!m_LastFinalEffectSetting.empty() && m_LastFinalEffectSetting == backgroundId &&
                 m_LastFinalEffectIndex == index);
        }
        m_LastFinalEffectSetting = backgroundId;
        m_LastFinalEffectIndex = index;
        sceneId = ids[static_cast<std::size_t>(index)];
      }
    }
  } else {
    // A background without a setting must not keep the sound and time of an earlier level.
    m_FinalSoundName.clear();
    m_MusicReturnTime = 0.0f;
  }
  m_FinalEffectBackground->SetBackgroundId(sceneId);
  m_FinalEffectBackground->SetParentTimer(GameTimer());
}

void CGameWindow::StopFinalEffect() {
  if (m_FinalEffectBackground) m_FinalEffectBackground->Stop();
}

// Rewinds the scene so that it plays from its start even if it was running, then hands the music
// the return time and plays the sound. Without the background widget there is neither scene nor
// sound.
void CGameWindow::PlayFinalEffect() {
  if (!m_FinalEffectBackground) return;
  m_FinalEffectBackground->Stop();
  m_FinalEffectBackground->Reset();
  m_FinalEffectBackground->Play();
  CMusicPlayer::Instance().LevelEnd(m_MusicReturnTime);
  CPositionalSound::Instance().Play(m_FinalSoundName);
}

namespace {

// Takes the window as its first parameter, which lets Def bind it like a method of the class.
bool InitGameFromScript(CGameWindow* window, const std::wstring& guid, int index, int score, int gems, int lives) {
  return window->InitGame(guid, index, score, gems, lives);
}

}  // namespace

void CGameWindow::RegisterScriptClass(sbind::CHost& host) {
  // Each new window calls this, and the class may be registered only once in a host.
  if (host.FindClassByType(sbind::impl::TypeOf<CGameWindow>())) return;
  auto* q5 = sbind::CreateNamespace("q5");
  // These names are what the Lua scripts call, so renaming one here breaks the scripts that use
  // it.
  q5->AddClass(sbind::Class<CGameWindow>("CGameWindow")
                   .Def("InitGame", &InitGameFromScript)
                   .Def("GetCampaignId", &CGameWindow::GetCampaignId)
                   .Def("GetCampaignGUID", &CGameWindow::GetCampaignGUID)
                   .Def("GetLevelIndex", &CGameWindow::GetLevelIndex)
                   .Def("SetShowDifDialog", &CGameWindow::SetShowDifDialog)
                   .Def("ShowOptionsOnNextUpdate", &CGameWindow::ShowOptionsOnNextUpdate)
                   .Def("PauseGame", &CGameWindow::PauseGame)
                   .Def("AddLivesToPlayer", &CGameWindow::AddLivesToPlayer));
  host.Register(q5);
}

}  // namespace q5
