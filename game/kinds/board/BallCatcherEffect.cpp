/*
 * Holds balls on the board and launches them on a mouse press. OnBallHitBoard records a catch and
 * its place along the board, the next Update stops the ball and plays the sound, and
 * PlaceCaughtBalls keeps the held balls in place as the board moves. A press only sets a flag; the
 * launch happens in Update, or in OnDetach when the effect leaves. The list of caught balls links
 * these steps, and ReleaseCaughtBalls is what empties it.
 */
#include "game/kinds/board/BallCatcherEffect.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/board/AimBallEffect.h"
#include "game/level/AnimationXml.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Board.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

using wz::misc::MatrixScale;
using wz::misc::MatrixTranslation;
using wz::misc::Vector;

const q5::CEffectKindRegistrar<CBallCatcherEffect> g_BallCatcherEffectRegistrar(L"ball_catcher_effect");

const wchar_t* const kExcluded[] = {L"balls_magnet_effect"};

// Slots from two bonuses add up without leaving the integers.
int AddSlots(int a, int b) {
  // Summed in 64 bits, where two ints cannot overflow, and then limited: 3 and 2 give 5, while
  // INT_MAX and 1 stay at INT_MAX.
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, 1, INT_MAX));
}

}  // namespace

CBallCatcherEffect::CBallCatcherEffect(const std::wstring& name) : CBoardEffect(name) { SetOrder(200); }

CBallCatcherEffect::~CBallCatcherEffect() = default;

bool CBallCatcherEffect::Load(const wz::core::CSettingsGroup& element) {
  m_CatcherImage.SetTexture(element.GetValue(L"effect_image_catcher"), true);
  m_CatcherImageOffset = ReadVectorAttribute(element, L"effect_image_catcher_offset");
  const wz::core::CTimeManager* time = wz::core::GetTimeManager();
  m_CatcherImage.ReparentTimer(time ? time->GetTimer(L"bonus_main_timer") : nullptr);
  if (element.IsValue(L"ball_slots_count")) m_SlotCount = ReadIntAttribute(element, L"ball_slots_count");
  // Zero or a negative count from the settings becomes 1, so a loaded catcher can hold at least
  // one ball.
  m_SlotCount = std::max(m_SlotCount, 1);
  m_Sound = element.GetValue(L"sound");
  return CBoardEffect::Load(element);
}

bool CBallCatcherEffect::OnAttach() {
  // Done before the merge check, so a catcher that is then refused still ends the magnet.
  FinishEffectsByName(kExcluded, 1);
  CEffectOwner* owner = GetOwner();
  auto* other = owner ? dynamic_cast<CBallCatcherEffect*>(owner->FindEffect(GetName())) : nullptr;
  if (other && other != this) {
    if (other->IsFinished()) {
      // Ended this frame and not gone yet: it stays with this one's slots.
      other->SetFinished(false);
      // The slots are replaced here, not added: the count of the ended catcher is spent. In the
      // other branch 3 slots and 2 more make 5.
      other->m_SlotCount = m_SlotCount;
    } else {
      other->m_SlotCount = AddSlots(other->m_SlotCount, m_SlotCount);
    }
    SetFinished(true);
    return false;
  }
  return true;
}

void CBallCatcherEffect::OnDetach() {
  ReleaseCaughtBalls();
  HideIcon();
}

void CBallCatcherEffect::OnBallHitBoard(CBall* ball) {
  // The size is widened to a signed type so that it compares correctly with the int slot count.
  if (!ball || m_ButtonHeld || static_cast<long long>(m_Caught.size()) >= m_SlotCount) return;
  const CBoard* board = BoardOfEffect(*this);
  const CLevel* level = board ? board->GetLevel() : nullptr;
  if (!level) return;
  const auto& balls = level->GetBalls();
  if (std::none_of(balls.begin(), balls.end(), [ball](const CBallPtrT& b) { return b.get() == ball; })) return;
  // A ball already held is not caught twice.
  if (std::any_of(m_Caught.begin(), m_Caught.end(), [ball](const CaughtBall& c) { return c.ball.get() == ball; }))
    return;
  const Vector<float> b = board->GetPos();
  const float half = board->GetSize().X / 2.0f;
  // Stored as a fraction of half the board's width, so it holds when the board moves or changes
  // size. On a board at x 400 and 100 wide, a ball at 425 gives 25 / 50 = 0.5; contacts beyond an
  // end are clamped to it, and a board without width gives the middle.
  float relative = half > 0.0f ? (ball->GetPos().X - b.X) / half : 0.0f;
  if (!std::isfinite(relative)) relative = 0.0f;
  relative = std::clamp(relative, -1.0f, 1.0f);
  // Y grows downwards, so this points the ball into the board until the next Update stops it.
  ball->SetDirection(0.0f, 1.0f);
  CaughtBall caught;
  caught.relative = relative;
  caught.ball = ball;
  caught.surfaceOffset = std::max(board->GetSurfaceOffset(relative), 0.0f);
  m_Caught.push_back(caught);
}

void CBallCatcherEffect::PlaceCaughtBalls() {
  const CBoard* board = BoardOfEffect(*this);
  if (!board) return;
  const Vector<float> b = board->GetPos();
  const Vector<float> size = board->GetSize();
  for (const CaughtBall& caught : m_Caught) {
    const float d = caught.ball->GetDiameter();
    // The ball's centre is half the board's height and half its own diameter above the board's
    // centre, then lowered by the surface offset. A board at y 500 and 20 high, a ball of diameter
    // 10 and an offset of 2 give 500 - 15 + 2 = 487.
    caught.ball->SetPos(b.X + size.X / 2.0f * caught.relative, b.Y - (size.Y + d) / 2.0f + caught.surfaceOffset);
  }
}

void CBallCatcherEffect::ReleaseCaughtBalls() {
  // Placed once more so that the balls start from where the board is now, not where it was at the
  // last placement.
  PlaceCaughtBalls();
  const CBoard* board = BoardOfEffect(*this);
  for (const CaughtBall& caught : m_Caught) {
    CBall& ball = *caught.ball;
    ball.ClearFlag(CBall::BallFlagStopped);
    const Vector<float> p = ball.GetPos();
    // Lifted by one unit so that the ball starts clear of the surface it rested on.
    ball.SetPos(p.X, p.Y - 1.0f);
    // The bounce is asked for at the ball's lowest point, the spot that touched the board. Without
    // a board the ball is still freed, but keeps its direction.
    if (board) {
      const Vector<float> direction =
          board->GetBounceDirection(Vector<float>(p.X, p.Y - 1.0f + ball.GetDiameter() / 2.0f), board->GetPos());
      ball.SetDirection(direction.X, direction.Y);
    }
  }
  m_Caught.clear();
}

void CBallCatcherEffect::OnMouseDown(const Vector<int>& /*position*/) { m_ButtonHeld = true; }

void CBallCatcherEffect::OnMouseUp(const Vector<int>& /*position*/) { m_ButtonHeld = false; }

// Held balls follow at once instead of trailing the board until the next update.
void CBallCatcherEffect::OnMouseMove(const Vector<int>& /*position*/) { PlaceCaughtBalls(); }

void CBallCatcherEffect::Update() {
  if (!m_IconShown) {
    m_IconShown = true;
    ShowIcon();
  }
  // Runs before the settling loop, so a ball caught since the last update is launched with the
  // rest without being stopped or heard.
  if (m_ButtonHeld) ReleaseCaughtBalls();
  for (CaughtBall& caught : m_Caught) {
    // Settling happens once per catch and is left to Update, which keeps sounds and flag changes
    // out of the collision hook.
    if (caught.settled) continue;
    CPositionalSound::Instance().PlayAt(m_Sound, caught.ball->GetPos());
    caught.ball->RaiseFlag(CBall::BallFlagStopped);
    caught.ball->PauseParticleEmission(false);
    caught.ball->ClearFlag(CBall::BallFlagNoParticles);
    caught.settled = true;
  }
  // The icon shows the total number of slots, not how many are free.
  SetIconValue(static_cast<float>(m_SlotCount));
  PlaceCaughtBalls();
}

void CBallCatcherEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  const CBoard* board = BoardOfEffect(*this);
  if (!renderer || IsFinished() || !board) return;
  // Taking off the dip keeps the pictures at the board's rest height while the board itself gives
  // way.
  const Vector<float> rest(board->GetPos().X, board->GetPos().Y - board->GetDip());
  const Vector<float> size = board->GetSize();
  const float top = rest.Y - size.Y / 2.0f + m_CatcherImageOffset.Y;
  renderer->PushState();
  renderer->ApplyMatrix(MatrixTranslation(rest.X - size.X / 2.0f + m_CatcherImageOffset.X, top));
  m_CatcherImage.Draw(renderer);
  renderer->PopState();
  renderer->PushState();
  renderer->ApplyMatrix(MatrixTranslation(rest.X + size.X / 2.0f - m_CatcherImageOffset.X, top));
  // One picture serves both ends: the negative x scale mirrors it, so it extends inwards from the
  // right end.
  renderer->ApplyMatrix(MatrixScale(-1.0f, 1.0f));
  m_CatcherImage.Draw(renderer);
  renderer->PopState();
}

}  // namespace q5
