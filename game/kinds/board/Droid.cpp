/*
 * Runs a second paddle in two stages: OnBallEnter only collects falling balls, and the next Update
 * places them at the board's height and turns them back. Update also eases the landing offset
 * towards its target and advances the dip, a press down and return started by each ball sent back.
 * Horizontal steering comes from outside through SetPos, so the dip code changes only the height.
 */
#include "game/kinds/board/Droid.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Board.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

using wz::misc::Vector;

// Gives null when the time manager or the parent timer is missing; Update then sees a delta of 0,
// and both offset and dip stand still.
wz::core::CTimer* NewBonusTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* parent = time ? time->GetTimer(L"bonus_main_timer") : nullptr;
  return parent ? parent->AttachTimer(std::wstring()) : nullptr;
}

// r in [0, 1] of the framework's generator.
float Random01() { return static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax); }

// `value` moved towards `target` by at most `step`; unchanged within 0.001.
float Approach(float value, float target, float step) {
  // From 0.2 towards 0.5, a step of 0.1 gives 0.3, while a step of 0.4 lands exactly on 0.5
  // instead of overshooting.
  const float gap = target - value;
  if (std::fabs(gap) <= 0.001f || !(step > 0.0f)) return value;
  return std::fabs(gap) <= step ? target : value + (gap > 0.0f ? step : -step);
}

}  // namespace

CDroid::CDroid(CBoard* board, float workSurfacePart, float verticalOffset)
    : m_Board(board),
      m_Timer(NewBonusTimer()),
      m_OffsetAmplitude(workSurfacePart),
      m_VerticalOffset(verticalOffset) {
  if (board) {
    // The board's own rest line and dip, read (and kept within range) from its constants.
    m_BaseY = board->GetRestHeight() + 1.0f;
    m_MaxDip = board->GetMaxDip();
    m_DownSpeed = board->GetDipDownSpeed();
    m_UpSpeed = board->GetDipUpSpeed();
  }
  GetBody().RaiseFlag(CPhysicsBody::FlagUndamped);
}

Vector<float> CDroid::GetPos() const { return GetBody().GetPosition(); }

void CDroid::SetPos(float x, float y) { GetBody().SetPosition(x, y, true); }

void CDroid::SetShape(const Vector<float>& size) {
  // The shape is requested on every update of the effect, so an unchanged box is left as it is.
  if (GetBody().GetKind() == CPhysicsBody::KindBox && GetBody().GetSize() == size) return;
  GetBody().SetShape(CPhysicsBody::KindBox, size);
}

void CDroid::OnBallEnter(CLevelObject* object) {
  // The type key test is what permits the static_cast below.
  if (IsDead() || !object || object->GetTypeKey() != GetBallTypeKey()) return;
  auto* ball = static_cast<CBall*>(object);
  // Only free balls on their way down.
  if (ball->HasFlag(CBall::BallFlagStopped) || ball->GetVel().Y <= 0.0f) return;
  CPositionalSound::Instance().PlayAt(
      wz::core::GetConstants().GetChild(L"collisions").GetChild(L"sounds").GetValue(L"collision_ball_board"),
      ball->GetPos());
  if (!m_Board || m_Board->IsDead()) {
    m_Board = nullptr;
    return;
  }
  const CLevel* level = m_Board->GetLevel();
  if (!level) return;
  const CLevel::BallList& balls = level->GetBalls();
  // Only a ball in the level's own list is kept. The stored pointer holds a reference, so the ball
  // outlives its removal from the level until the next Update.
  if (std::find(balls.begin(), balls.end(), CBallPtrT(ball)) != balls.end()) m_PendingBalls.emplace_back(ball);
}

void CDroid::Update() {
  const float dt = m_Timer.Get() ? m_Timer.Get()->GetFrameDelta() : 0.0f;
  m_CurrentOffset = Approach(m_CurrentOffset, m_TargetOffset, m_OffsetSpeed * dt / 1000.0f);
  // The catches are taken out before the checks below, so balls noted while there is no board, or
  // the droid is dead, are dropped instead of waiting for a later update.
  const std::list<CBallPtrT> pending = std::move(m_PendingBalls);
  m_PendingBalls.clear();
  if (!m_Board || IsDead()) return;
  for (const CBallPtrT& ball : pending) {
    if (ball->IsDead()) continue;
    SendBack(*ball);
  }
  // Tested after the catches, so a ball sent back above starts the dip in this same update.
  if (m_DipState != DipRest) {
    AdvanceDip(dt);
    SetPos(GetPos().X, m_BaseY + m_Dip + m_VerticalOffset);
  }
}

void CDroid::SendBack(CBall& ball) {
  const Vector<float> boardPosition = m_Board->GetPos();
  const float diameter = ball.GetDiameter();
  const float x = ball.GetPos().X;
  // Centre height of a ball lying on the board: with the board at 700, 20 high, and a ball 10
  // wide, this is 700 - 15 = 685, and the contact point passed below is 690, the board's top.
  const float y = boardPosition.Y - (m_Board->GetSize().Y + diameter) / 2.0f;
  ball.SetPos(x, y);
  const Vector<float> direction = m_Board->GetBounceDirection(Vector<float>(x, y + diameter / 2.0f), GetPos());
  ball.SetDirection(direction.X, direction.Y);
  m_TargetOffset = (1.0f - 2.0f * Random01()) * m_OffsetAmplitude;
  // The depth is not reset, so a catch during the return presses down again from wherever the
  // droid is.
  m_DipState = DipDown;
}

void CDroid::AdvanceDip(float dt) {
  float rest = dt;
  if (m_DipState == DipDown) {
    const float depth = m_Dip + rest * m_DownSpeed;
    if (depth >= m_MaxDip) {
      // The time beyond the bottom is spent coming back.
      rest = m_DownSpeed > 0.0f ? (depth - m_MaxDip) / m_DownSpeed : 0.0f;
      m_Dip = m_MaxDip;
      m_DipState = DipUp;
    } else {
      m_Dip = depth;
    }
  }
  // Not an else branch: a turn at the bottom must use up its leftover time in the same call.
  if (m_DipState == DipUp) {
    const float depth = m_Dip - rest * m_UpSpeed;
    if (depth > 0.0f) {
      m_Dip = depth;
    } else {
      m_Dip = 0.0f;
      m_DipState = DipRest;
    }
  }
}

}  // namespace q5
