#pragma once
// The window a campaign is played in. It owns the running level and the player, lays out the
// heads-up display from its "q5_game_window" layout, fades the game in and out with a black
// rectangle, shows the player's values, saves the player's progress into the current profile,
// flies bought lives from the gem counter up to the lives counter, and plays the scene and sound
// that end a level. Screen decisions (menus, the difficulty dialog) are Lua functions of the host
// "main", which reach the window and the running level (game.g_Level).
//
// Two modes, fixed when made: a game (the scripts make it and call InitGame) and the level
// editor's play test, which shows the level at once and never saves anything.
//
// The window hands itself to the information panel, which holds a counted reference: it lives
// until its owner releases the panel's hold (CInfoPanel::SetWindow(nullptr)) as well as its own.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/Vector.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/Window.h"
#include "game/data/Player.h"
#include "game/play/GameWindowServices.h"
#include "game/play/Level.h"
#include "game/ui/BubbleHelpWindow.h"

namespace wz::core {
class CTimer;
}
namespace wz::lua {
class CLua;
}
namespace sbind {
class CHost;
}

namespace q5 {

class CParticleWidget;
class CBackgroundWidget;
class CLevelWidget;

// What the window's cursor capture asks of the application: whether the pointer is clipped now,
// clipping it to a rectangle of the screen or releasing it, and the pointer's screen position
// (kept at a capture, put back at the release while the player is with the game). None set: the
// window never clips the pointer.
class ICursorClip {
 public:
  virtual bool IsCursorClipped() const = 0;
  virtual void SetCursorClip(bool on, int x, int y, int width, int height) = 0;
  // False when the position cannot be read.
  virtual bool GetCursorPos(int& /*x*/, int& /*y*/) const { return false; }
  virtual void SetCursorPos(int /*x*/, int /*y*/) {}
  // Whether the game's window has the input focus: without it the pointer is the player's work
  // elsewhere, which a move of the game's own would disturb.
  virtual bool HasFocus() const { return true; }

 protected:
  ~ICursorClip() = default;
};
void SetGameCursorClip(ICursorClip* clip);

class CGameWindow : public wz::gui::CWindow,
                    public IPlayerOwner,
                    public IGameWindowServices,
                    public IGamePause {
 public:
  enum FadeState : int {
    FadeDark = 0,
    FadeInRequested = 1,
    FadeIn = 2,
    FadeClear = 3,
    FadeOutRequested = 4,
    FadeOut = 5,
  };

  // A panel of HUD widgets that slides in at the start of a level.
  struct InfoPanelSlide {
    std::vector<std::pair<wz::misc::Vector<float>, wz::gui::CWidget*>> widgets;
    float beforeMoveDelay = 0.0f;
    float moveTime = 0.0f;
    bool startSoundPlayed = false;
    wz::misc::Vector<float> startOffset;
  };

  // Loads the first "q5_game_window" under "GUI" (templates: "GUITemplates"), lays it out and
  // hands itself to the information panel; game.g_Level on the host "main" is the level.
  explicit CGameWindow(bool editorMode);
  ~CGameWindow() override;

  // The window's layout, the fade time, the flight speed, the info panels, the HUD widgets (a
  // required one missing is logged once and its uses skipped), the captions and the level widget.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The children, then the fade rectangle over them unless clear, then an open child window.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // One frame of play (GameWindowPlay.cpp): the requested menu, the panels' slide, the fade, the
  // gem's flight, the level, the music, life loss, "game.update" once a second, the statistics,
  // the level's end (next level, campaign won) and the game's loss, the gem hint, then the
  // children. A script may run a nested frame from any Lua call here: the end-of-game latch keeps
  // the level's end and the loss from being handled twice.
  void DoUpdate() override;

  // Keys and mouse (GameWindowInput.cpp): an open child window gets Enter and Esc as actions;
  // Esc and a right click pause and open the game menu; with the gameplay setting "cheats" the
  // keys of the cheat map apply their bonus and the function keys run test actions; with the
  // main menu's cheat switch alone the keys of the map drop their bonus.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;

  // Starts a campaign at a level. False, logged, and nothing changed for a GUID that names no
  // campaign or an index outside it.
  bool InitGame(const std::wstring& campaignGuid, int levelIndex, int score, int gems, int lives);
  std::wstring GetCampaignId() const;
  std::wstring GetCampaignGUID() const;
  int GetLevelIndex() const { return m_Player.GetLevelIndex(); }
  void SetShowDifDialog(bool show) { m_DifficultyDialogRequested = show; }
  bool IsDifDialogRequested() const { return m_DifficultyDialogRequested; }
  void ShowOptionsOnNextUpdate() { m_StartMenuRequested = true; }
  bool IsStartMenuRequested() const { return m_StartMenuRequested; }
  void EnableRightClickPause(bool enable) { m_RightClickPauseAllowed = enable; }
  bool IsRightClickPauseAllowed() const { return m_RightClickPauseAllowed; }

  // Debug flags of the level that keys toggle: F4 its overlay, F2 the bonus drops.
  static constexpr int kDebugOverlay = 1;
  static constexpr int kDebugNoBonusDrops = 2;

  // Pauses or resumes (counted) the "game" timer and the "sound" audio group, then updates the
  // cursor capture.
  void PauseGame(bool pause) override;
  bool IsPaused() const { return m_Paused; }
  // Paused under a child window (a dialog) that hides the whole game window: the level is then
  // neither updated nor drawn, nor is anything else of the window's own.
  bool IsLevelCovered() const;
  // Clips the pointer to the level widget while playing, releases it while paused.
  void UpdateCursorCapture(bool paused);

  // IPlayerOwner: the HUD labels from the player's values and the play time.
  void UpdateHud() override;
  void StartGemToLifeEffect(int lives) override;
  void ShowInfoText(const std::wstring& text) override;

  // The player's state into the current profile (nothing in editor mode or without a profile).
  void SaveProgress(bool campaignFinished);
  // One frame of the gem's flight to the lives counter (while flying or finishing).
  void StepGemFlight();
  void AddLivesToPlayer(int lives);

  // IGameWindowServices.
  int GetFadeState() const override { return m_FadeState; }
  void StartFadeOut() override { m_FadeState = FadeOutRequested; }
  void ShowDifficultyDialogIfRequested() override;
  void PrepareFinalEffect(const std::wstring& backgroundId, bool lastLevel) override;
  void StopFinalEffect() override;
  void PlayFinalEffect() override;
  void RestartGemCatchEffects() override;

  CLevel& GetLevel() { return m_Level; }
  CPlayer& GetPlayer() { return m_Player; }
  bool IsEditorMode() const { return m_EditorMode; }
  float GetFadeAlpha() const { return m_FadeAlpha; }
  float GetFadeTime() const { return m_FadeTime; }
  float GetFlightSpeed() const { return m_FlightSpeed; }
  bool IsFlying() const { return m_Flying; }
  bool IsFinishingFlight() const { return m_Finishing; }
  int GetQueuedLives() const { return m_QueuedLives; }
  const wz::misc::Vector<float>& GetFlightPosition() const { return m_FlightPosition; }
  const wz::misc::Vector<float>& GetGemImageCentre() const { return m_GemImageCentre; }
  const wz::misc::Vector<float>& GetBallImageCentre() const { return m_BallImageCentre; }
  const std::vector<InfoPanelSlide>& GetInfoPanels() const { return m_InfoPanels; }
  int GetBeginState() const { return m_BeginState; }
  int GetLastWholeSecond() const { return m_LastWholeSecond; }
  bool IsFinalEffectPreview() const { return m_FinalEffectPreview; }
  // Virtual-key code -> the bonus its key drops (and applies with "cheats").
  const std::map<std::uint16_t, std::wstring>& GetCheatKeys() const { return m_CheatKeys; }
  bool IsEndOfGameLatched() const { return m_EndOfGame; }
  const std::wstring& GetFinalSoundName() const { return m_FinalSoundName; }
  float GetMusicReturnTime() const { return m_MusicReturnTime; }
  int GetLastFinalEffectIndex() const { return m_LastFinalEffectIndex; }
  wz::core::CTimer* GetGameClock() const { return m_GameClock; }
  CBackgroundWidget* GetFinalEffectBackground() const { return m_FinalEffectBackground; }
  CParticleWidget* GetGemToLiveWidget() const { return m_GemToLive; }

  // The difficulty texts the HUD shows, by level (0 to 3); empty for any other value.
  static const wchar_t* DifficultyText(int level);
  // The play time as the HUD shows it: hours (three digits), minutes and seconds.
  static std::wstring FormatPlayTime(float milliseconds);

  // The in-game mouse mode (-1 until the first window read it) and the right-click pause switch,
  // both read once per process; this makes the next use read them again (tests).
  static int InGameMouseMode();
  static void ForgetProcessSettings();

  // Registers the class "CGameWindow" in "q5" with the window's Lua operations, once per host.
  static void RegisterScriptClass(sbind::CHost& host);

 private:
  template <class T>
  T* FindHudWidget(const wchar_t* id, bool required);
  void StartFlight(int lives);
  void SetLevelGlobal(CLevel* level);
  void BurstIfPresent(CParticleWidget* widget);
  // The steps of a frame (GameWindowPlay.cpp).
  void StepBegin();
  void StepFade();
  void StepOncePerSecond();
  void WriteStatistics();
  // True when the frame must end here (the editor's play test closed).
  bool StepLevelComplete();
  void StepGameLost();
  void StepGemHint();
  void StartNextLevel(int index);
  void PlaceInfoPanels(bool atStart);
  // Input (GameWindowInput.cpp).
  void FillCheatKeys();
  bool OnCheatKey(int key);
  void DropBonus(int key);
  void DropTestGem();
  void ToggleFinalEffectPreview();
  void StoreThumbnail();
  static bool RightClickPauseEnabled();
  // The host "main" while it lives; null otherwise.
  wz::lua::CLua* LuaHost() const;

  int m_FadeState = FadeDark;
  // Where the pointer was when the window last clipped it; restored when it lets it go.
  int m_SavedCursorX = 0;
  int m_SavedCursorY = 0;
  bool m_HaveSavedCursor = false;
  float m_FadeAlpha = 255.0f;
  float m_FadeTime = 5000.0f;
  wz::core::CTimer* m_FadeClock = nullptr;
  std::vector<InfoPanelSlide> m_InfoPanels;
  int m_BeginState = 0;
  wz::lua::CLua* m_Lua = nullptr;
  // The player before the level, which keeps a reference to it.
  CPlayer m_Player;
  CLevel m_Level;
  CLevelWidget* m_LevelWidget = nullptr;
  bool m_EditorMode;
  bool m_StartMenuRequested = false;
  wz::core::CTimer* m_GameClock = nullptr;
  int m_LastWholeSecond = 0;

  wz::gui::CLabelWidget* m_LevelValue = nullptr;
  wz::gui::CLabelWidget* m_GemsValue = nullptr;
  wz::gui::CLabelWidget* m_LivesValue = nullptr;
  wz::gui::CImageWidget* m_BallImage = nullptr;
  wz::gui::CImageWidget* m_GemImage = nullptr;
  wz::gui::CLabelWidget* m_ScoreValue = nullptr;
  wz::gui::CLabelWidget* m_CampaignValue = nullptr;
  wz::gui::CLabelWidget* m_DifficultyValue = nullptr;
  wz::gui::CLabelWidget* m_LevelTimeValue = nullptr;
  wz::gui::CLabelWidget* m_LevelNumLabel = nullptr;
  wz::gui::CLabelWidget* m_LevelNameLabel = nullptr;
  CParticleWidget* m_AddLivePre = nullptr;
  CParticleWidget* m_AddLivePost = nullptr;
  CParticleWidget* m_AddGemPre = nullptr;
  CParticleWidget* m_AddGemPost = nullptr;
  CParticleWidget* m_GemParticlePre = nullptr;
  CParticleWidget* m_GemParticlePost = nullptr;
  CParticleWidget* m_GemToLive = nullptr;
  CBackgroundWidget* m_FinalEffectBackground = nullptr;

  std::wstring m_FinalSoundName;
  float m_MusicReturnTime = 0.0f;
  unsigned m_LifeForGemsSound = 0;
  wz::core::CTimer* m_BeginClock = nullptr;
  wz::misc::Vector<float> m_GemImageCentre;
  wz::misc::Vector<float> m_BallImageCentre;
  bool m_EndOfGame = false;
  bool m_Paused = false;
  bool m_RightClickPauseAllowed = true;
  bool m_FinalEffectPreview = false;
  std::map<std::uint16_t, std::wstring> m_CheatKeys;
  wz::misc::Vector<float> m_FlightPosition;
  wz::misc::Vector<float> m_FlightDirection{1.0f, 0.0f};
  bool m_Flying = false;
  bool m_Finishing = false;
  float m_FlightSpeed = 40.0f;
  int m_LivesToAdd = 0;
  // Lives bought while a flight was under way; the next flight brings them.
  int m_QueuedLives = 0;
  std::wstring m_LastFinalEffectSetting;
  int m_LastFinalEffectIndex = 0;
  bool m_DifficultyDialogRequested = false;
};

typedef boost::intrusive_ptr<CGameWindow> CGameWindowPtrT;

}  // namespace q5
