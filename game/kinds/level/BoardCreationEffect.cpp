/*
 * Brings a new board into the level and puts a ball on it. CBoardCreationEffect raises the board
 * from an offset position to its final place, pauses, and then hands it a CStartLevelBoardEffect,
 * which makes the ball, keeps it on the board and launches it after a mouse press. Both are small
 * state machines stepped by Update, each with its own timer under the "game" timer. Either can be
 * removed early, so their OnDetach methods finish what is left: the board ends at its final place
 * with a holder, and a held ball is launched.
 */
#include "game/kinds/level/BoardCreationEffect.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/data/Campaign.h"
#include "game/data/Difficulty.h"
#include "game/data/Player.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/board/AimBallEffect.h"
#include "game/level/PositionalSound.h"
#include "game/objects/BallOccurrenceEffect.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

using wz::misc::Vector;

const wchar_t kStartLevelName[] = L"start_level_board_effect";
const wchar_t kBallCreationName[] = L"ball_creation_effect";

// After a lost life the level gives its new board a holder with the appearance animation.
CEffectPtrT CreateStartLevelEffect(const std::wstring& name) {
  return CEffectPtrT(new CStartLevelBoardEffect(true, name));
}

const CEffectRegistrar g_StartLevelRegistrar(kStartLevelName, &CreateStartLevelEffect);
const CEffectKindRegistrar<CBoardCreationEffect> g_BoardCreationRegistrar(L"board_creatiion_effect");

// Null without a time manager. TimeOf then reports 0, so a wait of zero or more does not end.
wz::core::CTimer* NewGameTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->AttachTimer(std::wstring(), time->GetTimer(L"game")) : nullptr;
}

float TimeOf(const wz::core::CTimerWrapper& timer) { return timer.Get() ? timer.Get()->GetTime() : 0.0f; }

void ResetTime(wz::core::CTimerWrapper& timer) {
  if (wz::core::CTimer* t = timer.Get()) t->SetTime(0.0f);
}

const wz::core::CSettingsGroup& BoardConstants() { return wz::core::GetConstants().GetChild(L"board"); }

// A constant of Constants > "board" that is present and finite; `fallback` otherwise.
float BoardConstant(const wchar_t* name, float fallback) {
  float value = fallback;
  // The fallback is assigned again on failure, so the result does not depend on what the reader
  // left in value.
  if (!wz::core::TryReadFiniteFloat(BoardConstants(), name, value)) value = fallback;
  return value;
}

const le::CCampaign* CampaignOf(const CLevel* level) { return level ? level->GetPlayer().GetCampaign() : nullptr; }

// The template element of the current campaign, or the shared empty group.
const wz::core::CSettingsGroup& TemplateOf(const wchar_t* element, const std::wstring& id) {
  // Callers get a usable group in any case; an unknown id yields the empty one instead of null.
  const wz::core::CSettingsGroup* found = wz::core::GetTemplates().GetChildByAttributeRef(element, L"id", id);
  return found ? *found : wz::core::CSettingsGroup::GetEmptyGroup();
}

}  // namespace

// ---- CStartLevelBoardEffect ----

CStartLevelBoardEffect::CStartLevelBoardEffect(bool appearance, const std::wstring& name)
    : CBoardEffect(name), m_Timer(NewGameTimer()), m_Appearance(appearance) {
  SetOrder(kOrder);
}

CStartLevelBoardEffect::~CStartLevelBoardEffect() = default;

// A NaN or positive infinite delay would never be exceeded by the timer in Update, and the ball
// would not appear.
void CStartLevelBoardEffect::SetDelay(float delay) { m_Delay = std::isfinite(delay) ? delay : 0.0f; }

CBoard* CStartLevelBoardEffect::Board() const { return BoardOfEffect(*this); }

// State 0 waits out the delay and creates the ball, state 1 holds it, and state 2, set by a mouse
// press, launches it.
void CStartLevelBoardEffect::Update() {
  switch (m_State) {
    case 0: {
      if (!(TimeOf(m_Timer) > m_Delay)) return;
      CPositionalSound::Instance().Play(
          wz::core::GetConstants().GetChild(L"sound").GetChild(L"ball_appear").GetValue(L"sound_name"));
      // Advanced before the level is checked, so that without a level the sound is not played
      // again at each update.
      m_State = 1;
      CLevel* level = LevelOfEffect(*this);
      if (!level) return;
      const le::CCampaign* campaign = CampaignOf(level);
      m_Ball = new CBall(level);
      m_Ball->LoadTemplate(TemplateOf(
          L"ball_template", campaign ? campaign->GetBallTemplateId() : le::CCampaign::kDefaultBallTemplateId));
      level->AddBall(m_Ball);
      if (m_Appearance) m_Ball->AddEffect(CEffectPtrT(new CBallOccurrenceEffect()));
      PlaceBall();
      m_Ball->SetDirection(0.0f, 1.0f);
      m_Ball->RaiseFlag(CBall::BallFlagStopped);
      m_Ball->PauseParticleEmission(false);
      m_Ball->ClearFlag(CBall::BallFlagNoParticles);
      return;
    }
    case 1:
      // Repeated at each update because the board can move under the ball.
      PlaceBall();
      return;
    case 2:
      SetFinished(true);
      Launch();
      return;
    default:
      return;
  }
}

// Covers removal before the mouse press, which would otherwise leave the ball stopped on the
// board. After a normal launch m_Ball is already null and this does nothing.
void CStartLevelBoardEffect::OnDetach() { Launch(); }

void CStartLevelBoardEffect::OnMouseMove(const Vector<int>& /*position*/) {
  if (m_State == 1) PlaceBall();
}

void CStartLevelBoardEffect::OnMouseDown(const Vector<int>& /*position*/) {
  // Only marks the launch, which happens at the next Update. A press before the ball exists is
  // ignored.
  if (m_State == 1) m_State = 2;
}

// Sets the ball on the board's upper surface. For a board at (400, 560) sized 100 x 20, a ball 20
// wide, f = 0.5 and h = 0, the ball goes to (425, 540): its lower edge at 550 meets the board's
// top. A positive h moves it down, as Y grows downwards.
void CStartLevelBoardEffect::PlaceBall() {
  const CBoard* board = Board();
  if (!m_Ball || !board) return;
  const Vector<float> p = board->GetPos();
  const Vector<float> s = board->GetSize();
  const float d = m_Ball->GetDiameter();
  // Beyond the ends the ball would leave the board (and a huge setting would leave the level).
  const float f = std::clamp(BoardConstant(L"start_ball_offset", 0.0f), -1.0f, 1.0f);
  float h = board->GetSurfaceOffset(f);
  // A dip above the surface would lift the ball off the board.
  if (!(h > 0.0f) || !std::isfinite(h)) h = 0.0f;
  const float x = p.X + s.X / 2.0f * f;
  const float y = p.Y - (s.Y + d) / 2.0f + h;
  if (std::isfinite(x) && std::isfinite(y)) m_Ball->SetPos(x, y);
}

// Runs at most once per ball, because m_Ball is cleared at the end. It cannot be cleared sooner:
// PlaceBall still needs it.
void CStartLevelBoardEffect::Launch() {
  if (!m_Ball) return;
  CBallPtrT ball = m_Ball;
  ball->ClearFlag(CBall::BallFlagStopped);
  if (auto* occurrence = dynamic_cast<CBallOccurrenceEffect*>(ball->FindEffect(kBallCreationName))) {
    const wz::core::CTimeManager* time = wz::core::GetTimeManager();
    if (time && time->GetTimer(L"game")) occurrence->ReleaseParticles();
    // Ends the appearance animation even if it has not run its course, so it does not go on with a
    // ball in flight.
    occurrence->SetFinished(true);
  }
  PlaceBall();
  const Vector<float> position = ball->GetPos();
  ball->SetPos(position.X, position.Y - 1.0f);
  // The speed first: a ball at rest keeps no direction, and a speed given to it afterwards would
  // send it sideways.
  const float speed = GetDifficultyConstant(L"ball_start_speed");
  ball->SetSpeed(std::isfinite(speed) && speed > 0.0f ? speed : 0.0f);
  if (const CBoard* board = Board()) {
    // The lowest point of the ball after the lift of 1: with the centre placed at 540 and a
    // diameter of 20 this is 549. The board works out the bounce direction from where this point
    // lies on it.
    const Vector<float> contact(position.X, position.Y - 1.0f + ball->GetDiameter() / 2.0f);
    const Vector<float> direction = board->GetBounceDirection(contact, board->GetPos());
    if (std::isfinite(direction.X) && std::isfinite(direction.Y)) ball->SetDirection(direction.X, direction.Y);
  }
  ball->RaiseFlag(CBall::BallFlagNoParticles);
  m_Ball.reset();
}

// ---- CBoardCreationEffect ----

CBoardCreationEffect::CBoardCreationEffect(const std::wstring& name)
    : CEffect(name), m_Timer(NewGameTimer()), m_BallDelay(BoardConstant(L"pre_creation_ball_delay", 0.0f)) {}

CBoardCreationEffect::~CBoardCreationEffect() = default;

CLevel* CBoardCreationEffect::Level() const { return dynamic_cast<CLevel*>(GetOwner()); }

// Only prepares the target position and the board. The level receives the board later, in
// TakeBoard, so until then this effect alone holds it.
bool CBoardCreationEffect::OnAttach() {
  CLevel* level = Level();
  m_FinalPosition = Vector<float>(0.0f, 0.0f);
  float y = 0.0f;
  if (wz::core::TryReadFiniteFloat(BoardConstants().GetChild(L"pos"), L"y", y)) m_FinalPosition.Y = y;
  if (level) {
    const float width = level->GetRect().Width;
    if (std::isfinite(width)) m_FinalPosition.X = width / 2.0f;
  }
  const le::CCampaign* campaign = CampaignOf(level);
  m_Board = new CBoard(nullptr);
  m_Board->LoadTemplate(&TemplateOf(
      L"board_template", campaign ? campaign->GetBoardTemplateId() : le::CCampaign::kDefaultBoardTemplateId));
  return true;
}

void CBoardCreationEffect::Update() {
  // Read once, before any reset. Each change of state sets the timer back to zero, so each phase
  // measures its own length.
  const float time = TimeOf(m_Timer);
  switch (m_State) {
    case 0:
      if (!(time > kStartDelay)) return;
      m_State = 1;
      ResetTime(m_Timer);
      TakeBoard();
      // TakeBoard may have dropped the board, hence the test here and in the later states.
      if (m_Board) m_Board->SetPos(m_FinalPosition.X, m_FinalPosition.Y + kStartOffsetY);
      return;
    case 1: {
      // The offset shrinks linearly: a quarter of the way through the rise, 0.75 of kStartOffsetY
      // is left. The clamp keeps a long frame from carrying the board past its target.
      const float t = std::clamp(time / kRiseTime, 0.0f, 1.0f);
      if (m_Board) m_Board->SetPos(m_FinalPosition.X, m_FinalPosition.Y + kStartOffsetY * (1.0f - t));
      if (!(time > kRiseTime)) return;
      m_State = 2;
      ResetTime(m_Timer);
      if (m_Board) m_Board->SetPos(m_FinalPosition.X, m_FinalPosition.Y);
      return;
    }
    case 2:
      if (!(time > kPause)) return;
      // Set before the holder is given, so OnDetach sees state 3 and does not add a second one.
      m_State = 3;
      ResetTime(m_Timer);
      GiveHolder(true, m_BallDelay);
      SetFinished(true);
      return;
    default:
      return;
  }
}

// Catches up on whatever was skipped. In state 0 the level has not received the board yet; in
// states 0 to 2 it has no holder, so it gets one with no appearance animation and no delay.
void CBoardCreationEffect::OnDetach() {
  if (m_State == 0) TakeBoard();
  if (m_State != 3) GiveHolder(false, 0.0f);
  if (m_Board) m_Board->SetPos(m_FinalPosition.X, m_FinalPosition.Y);
  m_State = 3;
}

void CBoardCreationEffect::TakeBoard() {
  CLevel* level = Level();
  if (!level) return;
  level->SetBoard(m_Board);
  // A level that already has a board keeps it; ours would only stand in the physics scene.
  if (level->GetBoard() != m_Board.get()) m_Board.reset();
}

void CBoardCreationEffect::GiveHolder(bool appearance, float delay) {
  // The board is null when the level kept its own, and then no holder is made, so no extra ball
  // appears.
  if (!m_Board) return;
  CStartLevelBoardEffectPtrT holder(new CStartLevelBoardEffect(appearance, kStartLevelName));
  holder->SetDelay(delay);
  m_Board->AddBoardEffect(holder);
}

}  // namespace q5
