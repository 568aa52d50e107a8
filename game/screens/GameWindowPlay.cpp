// The game window's frame: the play state machine that runs a campaign from level to level.

#include <string>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/Timer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/sound/AudioManager.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/Difficulty.h"
#include "game/data/MusicPlayer.h"
#include "game/data/Profile.h"
#include "game/data/RecordTable.h"
#include "game/data/Statistics.h"
#include "game/level/AnimationXml.h"
#include "game/level/PositionalSound.h"
#include "game/play/LevelObjectMakers.h"
#include "game/screens/GameWindow.h"
#include "game/ui/BubbleHelpWindow.h"
#include "game/ui/GameApplication.h"
#include "game/ui/InfoPanel.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace q5 {

namespace {

using wz::misc::Vector;

// The statistics are offered for sending every this many unsent records unless "settings" says.
constexpr int kDefaultSendPeriod = 20;

// False when there is no application object.
bool IsPlayTest() {
  const IGameApplication* application = GetGameApplication();
  return application && application->IsPlayTest();
}

// A missing clock reads as 0, so the steps that wait for time to pass simply stay where they are.
float ClockMs(const wz::core::CTimer* clock) { return clock ? clock->GetTime() : 0.0f; }

void SetClock(wz::core::CTimer* clock, float ms) {
  if (clock) clock->SetTime(ms);
}

}  // namespace

// The order matters. The level is updated before its completion and the loss of lives are judged,
// and completion comes first: a win sets m_EndOfGame, which keeps StepGameLost from also reporting
// a loss in the same frame.
void CGameWindow::DoUpdate() {
  // A script called from here may close the window; it stays alive until the frame ends.
  const CGameWindowPtrT hold(this);

  if (m_StartMenuRequested) {
    // Cleared before the script is called, so that a nested frame inside it does not request the
    // menu a second time.
    m_StartMenuRequested = false;
    PauseGame(true);
    if (wz::lua::CLua* lua = LuaHost()) sbind::CallLuaFunction(*lua, "game_window.start_game_menu_script", this);
  }
  StepBegin();
  StepFade();
  if (m_Flying || m_Finishing) StepGemFlight();
  // Only the level's own update stops while it is covered; the fades, music and checks around it
  // go on.
  if (!IsLevelCovered()) m_Level.UpdateAll();
  CMusicPlayer::Instance().Update();
  m_Level.CheckLifeLoss();
  StepOncePerSecond();
  WriteStatistics();
  // True comes back only after EndModal in the editor, and then the rest of the frame is skipped.
  if (m_Level.IsComplete() && StepLevelComplete()) return;
  StepGameLost();
  StepGemHint();
  wz::gui::CWindow::DoUpdate();
}

void CGameWindow::PlaceInfoPanels(bool atStart) {
  for (const InfoPanelSlide& panel : m_InfoPanels)
    for (const auto& [at, widget] : panel.widgets) {
      // The offset is added to the stored resting place, not to the widget's present one, so
      // repeated calls do not add up.
      const Vector<float> offset = atStart ? panel.startOffset : Vector<float>();
      widget->SetOffset(at.X + offset.X, at.Y + offset.Y);
    }
}

// Runs the opening of a level. State 0 passes one frame, 1 waits for the clock to leave 0, 2
// slides the info panels in, and 3 has nothing left to do. StartNextLevel goes back to 0.
void CGameWindow::StepBegin() {
  const float t = ClockMs(m_BeginClock);
  switch (m_BeginState) {
    case 0:
      m_BeginState = 1;
      break;
    case 1:
      // Until the clock moves, the panels are kept at their start offsets.
      if (t <= 0.0f) {
        PlaceInfoPanels(true);
        break;
      }
      m_BeginState = 2;
      CInfoPanel::ShowText(
          wz::core::GetConstants().GetChild(L"level").GetChild(L"begin_info").GetValue(L"text"),
          std::to_wstring(m_Player.GetLevelIndex() + 1));
      // Restarted so that the panel delays count from the moment the level text appears.
      SetClock(m_BeginClock, 0.0f);
      break;
    case 2: {
      // Counted anew each frame, so state 3 is reached only when all panels are past their slide.
      // With no panels, 0 equals 0 and the state ends at once.
      std::size_t finished = 0;
      for (InfoPanelSlide& panel : m_InfoPanels) {
        Vector<float> offset;
        if (t <= panel.beforeMoveDelay) {
          offset = panel.startOffset;
        } else {
          // With a delay of 500, a move time of 1000 and a start offset of -200, a clock of 1000
          // gives 500 elapsed and half the way left, so the offset is -100. Past 1500 the offset
          // keeps its default and the panel is at rest.
          const float elapsed = t - panel.beforeMoveDelay;
          if (elapsed > panel.moveTime) {
            ++finished;
          } else {
            // One sound for each panel and level; StartNextLevel clears the flag.
            if (!panel.startSoundPlayed) {
              panel.startSoundPlayed = true;
              CPositionalSound::Instance().Play(
                  wz::core::GetConstants().GetChild(L"sound").GetChild(L"info_panel_start_move").GetValue(L"sound_name"));
            }
            // elapsed > 0 here, so a slide of no time never reaches this division.
            const float left = 1.0f - elapsed / panel.moveTime;
            offset = Vector<float>(panel.startOffset.X * left, panel.startOffset.Y * left);
          }
        }
        for (const auto& [at, widget] : panel.widgets) widget->SetOffset(at.X + offset.X, at.Y + offset.Y);
      }
      if (finished == m_InfoPanels.size()) m_BeginState = 3;
      break;
    }
    default:
      break;
  }
}

// The two requested states restart the clock and set the first alpha; the running states follow
// from the next frame on. With a fade time of 500 and a clock of 125, k is 0.25, so a fade-in has
// an alpha of about 191 and a fade-out about 64.
void CGameWindow::StepFade() {
  const float t = ClockMs(m_FadeClock);
  // Avoids dividing by a fade time of 0.
  const float divisor = m_FadeTime != 0.0f ? m_FadeTime : 1.0f;
  float k = t / divisor;
  // Keeps the alpha within 0 to 255 when a frame lands beyond the end of the fade.
  k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
  switch (m_FadeState) {
    case FadeInRequested:
      SetClock(m_FadeClock, 0.0f);
      m_FadeAlpha = 255.0f;
      m_FadeState = FadeIn;
      break;
    case FadeIn:
      m_FadeAlpha = (1.0f - k) * 255.0f;
      if (t > m_FadeTime) {
        m_FadeAlpha = 0.0f;
        m_FadeState = FadeClear;
      }
      break;
    case FadeOutRequested:
      SetClock(m_FadeClock, 0.0f);
      m_FadeAlpha = 0.0f;
      m_FadeState = FadeOut;
      break;
    case FadeOut:
      m_FadeAlpha = k * 255.0f;
      if (t > m_FadeTime) {
        m_FadeAlpha = 255.0f;
        m_FadeState = FadeDark;
      }
      break;
    default:
      break;
  }
}

void CGameWindow::StepOncePerSecond() {
  const int second = static_cast<int>(ClockMs(m_GameClock) / 1000.0f);
  // Tests for a difference, not an increase, so a clock that was set back also triggers an update.
  if (second == m_LastWholeSecond) return;
  // Stored before the call too: a nested frame inside the script does not call it again.
  m_LastWholeSecond = second;
  if (wz::lua::CLua* lua = LuaHost()) sbind::CallLuaFunction(*lua, "game.update");
  UpdateHud();
  // Read again because the script may have taken time or changed the clock; the seconds that
  // passed inside it cause no extra call.
  m_LastWholeSecond = static_cast<int>(ClockMs(m_GameClock) / 1000.0f);
}

// Overwrites the current record each frame, so it holds the latest figures whenever the level
// ends. Time is cut to whole seconds: 61900 ms is stored as 61.
void CGameWindow::WriteStatistics() {
  CStatistics::Record* record = CStatistics::Instance().GetCurrentRecord();
  if (!record) return;
  record->LevelTime = static_cast<int>(ClockMs(m_GameClock) / 1000.0f);
  record->LivesEnd = static_cast<unsigned>(m_Player.GetLives());
  record->ScoresEnd = static_cast<unsigned>(m_Player.GetScore());
  record->GemsEnd = static_cast<unsigned>(m_Player.GetGems());
}

// Returns true only when the window is being closed in the editor. Otherwise it stores the score,
// lets a play test rate the level, and then starts the next level or ends the campaign.
bool CGameWindow::StepLevelComplete() {
  if (CStatistics::Record* record = CStatistics::Instance().GetCurrentRecord())
    record->StopReason =
        m_Level.IsCompleteRequested() ? CStatistics::LevelCompleteWarpLevel : CStatistics::LevelComplete;
  if (m_EditorMode) {
    EndModal(0);
    return true;
  }
  // After a win the level may still report complete in later frames; this keeps the steps below
  // from running again.
  if (m_EndOfGame) return false;

  const std::wstring difficulty = CDifficulty::Instance().GetName();
  CRecordTable& records = CRecordTable::Instance();
  CProfile* profile = CProfileManager::Instance().GetCurrentProfile();
  // The score must beat the lowest one in the table; an equal score is not added.
  if (profile && records.GetMinScore(L"Local", difficulty) < m_Player.GetScore())
    records.AddRecord(*profile, difficulty, m_Player.GetScore(), m_Player.GetGems(), GetCampaignId());

  if (IsPlayTest()) {
    // Set while the scripts run, so that a nested frame neither repeats this step nor declares the
    // game lost. It is lifted again below because the campaign goes on.
    m_EndOfGame = true;
    PauseGame(true);
    if (wz::lua::CLua* lua = LuaHost()) sbind::CallLuaFunction(*lua, "game_window.level_rating", this);
    const wz::core::CSettingsGroup& settings = wz::core::GetAppSettings().GetChild(L"settings");
    int period = kDefaultSendPeriod;
    if (settings.IsValue(L"max_count_no_sended_records")) {
      period = ReadIntAttribute(settings, L"max_count_no_sended_records");
      // A period of 0 (or below) would divide by zero: the default stands.
      if (period <= 0) period = kDefaultSendPeriod;
    }
    CStatistics& statistics = CStatistics::Instance();
    // Saved before Clear drops the records, and counted only after both.
    statistics.Save();
    statistics.Clear();
    const int unsent = statistics.GetCountNoSendedRecords();
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogInfo, L"count_no_sended = %d", unsent);
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogInfo, L"max_count_no_sended_records = %d", period);
    // With a period of 20 the script is called at 20, 40 and so on. Zero needs its own test, as 0
    // % 20 is also 0.
    if (unsent != 0 && unsent % period == 0)
      if (wz::lua::CLua* lua = LuaHost()) sbind::CallLuaFunction(*lua, "game_window.need_send_statistics", this);
    m_EndOfGame = false;
    PauseGame(false);
  }

  const int next = m_Player.GetLevelIndex() + 1;
  m_Player.SetLevelIndex(next);
  le::CCampaigns::Instance().ClearCache();
  if (wz::core::CResourceManager* resources = wz::core::GetResourceManager()) resources->CollectUnusedResources();

  // Fetched after ClearCache, so no pointer from before the clearing is used.
  le::CCampaign* campaign = m_Player.GetCampaign();
  // In a campaign of 10 levels, finishing index 9 makes next 10, which fails the test and means a
  // win. The sign is tested first because the cast would turn a negative index into a huge one.
  if (campaign && next >= 0 && static_cast<unsigned>(next) < campaign->EnumLevels()) {
    StartNextLevel(next);
    return false;
  }
  // The campaign is won. Without a profile the script hears an empty name.
  profile = CProfileManager::Instance().GetCurrentProfile();
  const std::wstring name = profile ? profile->GetName() : std::wstring();
  m_EndOfGame = true;
  SaveProgress(true);
  records.Save();
  PauseGame(true);
  if (wz::lua::CLua* lua = LuaHost())
    sbind::CallLuaFunction(*lua, "game_window.win_game_script", this, wz::misc::WideToAnsi(name).c_str(),
                           m_Player.GetGems(), m_Player.GetScore());
  return false;
}

// The caller must make sure that the campaign and the level exist, as both are dereferenced here
// directly.
void CGameWindow::StartNextLevel(int index) {
  CRecordTable::Instance().Save();
  // Set to 0 together with the game clock, so the reset itself does not count as a new second.
  m_LastWholeSecond = 0;
  SetClock(m_GameClock, 0.0f);
  CLevelObjectMakers makers(m_Level);
  m_Level.Init(*m_Player.GetCampaign()->GetLevel(index), makers);
  m_FadeState = FadeInRequested;
  if (IsPlayTest()) CStatistics::Instance().AddRecord(&m_Player);
  m_BeginState = 0;
  SetClock(m_BeginClock, 0.0f);
  for (InfoPanelSlide& panel : m_InfoPanels) panel.startSoundPlayed = false;
  UpdateHud();
  SaveProgress(false);
}

void CGameWindow::StepGameLost() {
  // Zero lives still plays on; the game is lost at -1. Setting m_EndOfGame below makes this happen
  // once.
  if (m_EndOfGame || m_Player.GetLives() >= 0) return;
  if (CStatistics::Record* record = CStatistics::Instance().GetCurrentRecord())
    record->StopReason = CStatistics::LostAllLives;
  m_EndOfGame = true;
  SaveProgress(false);
  PauseGame(true);
  CPositionalSound::Instance().Play(
      wz::core::GetConstants().GetChild(L"campaign").GetChild(L"sounds").GetValue(L"lose"));
  if (wz::lua::CLua* lua = LuaHost()) sbind::CallLuaFunction(*lua, "game_window.lose_game_script", this);
}

void CGameWindow::StepGemHint() {
  // A nonzero sound handle means that a hint is pending.
  if (m_LifeForGemsSound == 0) return;
  wz::sound::CAudioManager* audio = CPositionalSound::GetAudioManager();
  // The hint waits for the sound to end. Without an audio manager it goes ahead at once.
  if (audio && audio->IsPlaying(m_LifeForGemsSound)) return;
  m_LifeForGemsSound = 0;
  CProfileManager& profiles = CProfileManager::Instance();
  CProfile* profile = profiles.GetCurrentProfile();
  const std::wstring action = L"gem_to_live";
  if (!profile || profile->HasAction(action) || !profile->IsShow() || !profiles.IsBubbleHelpAction(action)) return;
  // Noted before the bubble opens, so this profile is not shown the hint again.
  profile->AddAction(action);
  Vector<float> at;
  Vector<float> size;
  if (wz::gui::CWidget* label = GetWidget(L"lives_label", false)) {
    at = label->GetOffset();
    size = label->GetSize();
  }
  // Passes the centre of the label: an offset of 100 and a width of 40 give 120.
  wz::gui::CWindowPtrT bubble(new CBubbleHelpWindow(at.X + size.X / 2.0f, at.Y + size.Y / 2.0f, size.X, size.Y));
  const wz::core::CSettingsGroup& element =
      wz::core::GetGuiSettings().GetChildByAttribute(L"window", L"id", L"q5_gem_to_live_info_window", true);
  bubble->Load(element, wz::core::GetGuiTemplates());
  AddChildWindow(bubble);
}

}  // namespace q5
