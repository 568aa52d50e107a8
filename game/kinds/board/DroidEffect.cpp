/*
 * Creates, steers and draws a helper paddle for as long as its time lasts. OnAttach either hands
 * its time to a droid effect of the same name already running on the board or places a new CDroid
 * in the level. Update then moves that droid under the lowest suitable ball, while the droid
 * itself handles catches, the dip and the easing of its landing offset. Drawing borrows the
 * board's own routines at the droid's position, with an alpha that blinks near the end. Lifetime,
 * repointing and blinking are all measured on the effect's own timer.
 */
#include "game/kinds/board/DroidEffect.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/data/Difficulty.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/objects/Board.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

using wz::misc::Vector;

const CEffectKindRegistrar<CDroidEffect> g_DroidEffectRegistrar(L"droid_effect");

float Random01() { return static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax); }

void ReadIfPresent(const wz::core::CSettingsGroup& group, const wchar_t* key, float& out) {
  // A missing key leaves the value unchanged, so whatever the member held before still applies.
  if (group.IsValue(key)) out = ReadEffectFloat(group, key);
}

// A cross of two strokes of half-size `half` about (x, y).
void Cross(wz::graphics::CRenderer* renderer, float x, float y, float half, const wz::graphics::Color& color) {
  renderer->RenderLine(Vector<float>(x - half, y - half), Vector<float>(x + half, y + half), color);
  renderer->RenderLine(Vector<float>(x + half, y - half), Vector<float>(x - half, y + half), color);
}

}  // namespace

CDroidEffect::CDroidEffect(const std::wstring& name) : CBoardEffect(name) {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* parent = time ? time->GetTimer(L"bonus_main_timer") : nullptr;
  m_Timer = parent ? parent->AttachTimer(std::wstring()) : nullptr;
  // Held paused until OnAttach, so time spent waiting before attachment does not use up the
  // lifetime.
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(true);
}

bool CDroidEffect::Load(const wz::core::CSettingsGroup& group) {
  ReadIfPresent(group, L"time", m_Time);
  ReadIfPresent(group, L"max_droid_speed", m_MaxDroidSpeed);
  ReadIfPresent(group, L"blink_time", m_BlinkTime);
  ReadIfPresent(group, L"blink_show_time", m_BlinkShowTime);
  ReadIfPresent(group, L"blink_invisible_time", m_BlinkInvisibleTime);
  ReadIfPresent(group, L"visible_alpha", m_VisibleAlpha);
  ReadIfPresent(group, L"invisible_alpha", m_InvisibleAlpha);
  ReadIfPresent(group, L"vertical_offset", m_VerticalOffset);
  ReadIfPresent(group, L"work_surface_part", m_WorkSurfacePart);
  // This is a fraction of the half-width; above 1 the landing points would lie beyond the paddle's
  // ends.
  m_WorkSurfacePart = std::clamp(m_WorkSurfacePart, 0.0f, 1.0f);
  ReadIfPresent(group, L"max_repoint_interval", m_MaxRepointInterval);
  ReadIfPresent(group, L"min_repoint_interval", m_MinRepointInterval);
  return CBoardEffect::Load(group);
}

// The lifetime is a total compared with the time elapsed since the start, so adding to it moves
// the end later without touching the timer.
void CDroidEffect::AddLifetime(float ms) { m_Time = SaturatingAdd(m_Time, ms); }

CBoard* CDroidEffect::GetBoard() const { return dynamic_cast<CBoard*>(GetOwner()); }

float CDroidEffect::GetElapsed() const { return m_Timer.Get() ? m_Timer.Get()->GetTime() : 0.0f; }

bool CDroidEffect::OnAttach() {
  // Scaled before the search for a running droid, so the time handed over already includes the
  // difficulty factor.
  m_Time *= GetDifficultyConstant(L"green_bonuses_koef");
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(false);
  CBoard* board = GetBoard();
  if (!board) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), 20, L"CDroidEffect: \"%s\" refused: it acts only on a board",
                        GetName().c_str());
    return false;
  }
  // A running droid of the name takes this one's time. One that has finished already leaves at
  // the board's next update, and the time with it: it is passed over.
  for (const CEffectPtrT& listed : board->GetEffects()) {
    // Effects without a name never merge, so each of them gets a droid of its own.
    if (listed.get() == this || listed->IsFinished() || GetName().empty() || listed->GetName() != GetName()) continue;
    if (auto* running = dynamic_cast<CDroidEffect*>(listed.get())) {
      running->AddLifetime(m_Time);
      SetFinished(true);
      return false;
    }
  }
  CLevel* level = board->GetLevel();
  if (!level) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), 20, L"CDroidEffect: \"%s\" refused: the board is in no level",
                        GetName().c_str());
    return false;
  }
  ShowIcon();
  // Position and size are set before the droid joins the level, so it does not enter play with an
  // unplaced body.
  m_Droid = new CDroid(board, m_WorkSurfacePart, m_VerticalOffset);
  const Vector<float> position = board->GetPos();
  m_Droid->SetPos(position.X, position.Y + m_VerticalOffset);
  m_Droid->SetShape(board->GetSize());
  level->AddTriggerObject(m_Droid);
  return true;
}

void CDroidEffect::OnDetach() {
  if (m_Droid) {
    m_Droid->SetDead(true);
    m_Droid->ForgetBoard();
  }
  CBoardEffect::OnDetach();
}

void CDroidEffect::Repoint() {
  // Gives a value from -m_WorkSurfacePart to +m_WorkSurfacePart. Only the target jumps; the droid
  // eases its current offset towards it in its own Update.
  if (m_Droid) m_Droid->SetTargetOffset((1.0f - 2.0f * Random01()) * m_WorkSurfacePart);
}

void CDroidEffect::Update() {
  CBoard* board = GetBoard();
  if (!board || !m_Droid) return;
  const float t = GetElapsed();
  if (t > m_Time) {
    m_Droid->SetDead(true);
    SetFinished(true);
    return;
  }
  // At most one repoint happens per update, and the next time is counted from the scheduled one,
  // not from t, so late frames do not stretch the schedule. With intervals of 1000 to 3000 and a
  // random value of 0.5, 2000 ms are added.
  if (t > m_NextRepointTime) {
    Repoint();
    m_NextRepointTime += m_MinRepointInterval + Random01() * (m_MaxRepointInterval - m_MinRepointInterval);
  }
  SetIconValue((m_Time - t) / 1000.0f);

  const Vector<float> boardPosition = board->GetPos();
  const Vector<float> boardSize = board->GetSize();
  // Refreshed each update because the board can change size while the droid is out.
  m_Droid->SetShape(boardSize);

  // The lowest free ball still more than 5 above the board's top (and below -1).
  const CLevel* level = board->GetLevel();
  CBall* candidate = nullptr;
  float lowest = -1.0f;
  if (level) {
    // For a board at 700 that is 20 high, the limit is 700 - 10 - 5 = 685. Balls at or below that
    // line are ignored, so the droid turns to the next one up as soon as a ball gets there.
    const float limit = boardPosition.Y - boardSize.Y / 2.0f - 5.0f;
    for (const CBallPtrT& ball : level->GetBalls()) {
      if (ball->HasFlag(CBall::BallFlagStopped)) continue;
      const float y = ball->GetPos().Y;
      if (y > lowest && y < limit) {
        lowest = y;
        candidate = ball.get();
      }
    }
  }
  // With no candidate, or one not yet below y = 0, the droid stays where it is.
  if (candidate && lowest > 0.0f) {
    // A change of ball picks a fresh landing point at once, outside the timed repointing.
    if (!m_TrackedBall || m_TrackedBall->IsDead() || m_TrackedBall.get() != candidate) {
      m_TrackedBall = candidate;
      Repoint();
    }
    const float half = boardSize.X / 2.0f;
    const float levelWidth = level->GetRect().Width;
    // Shifts the droid so that the ball meets it at the current offset. For a ball at x = 400, a
    // width of 100 and an offset of 0.5, the centre goes to 375 and the ball comes down 25 right
    // of it, half of the half-width.
    float destination = candidate->GetPos().X - boardSize.X * m_Droid->GetCurrentOffset() / 2.0f;
    // Keeps the whole paddle inside the level: a width of 100 in a level 800 wide allows centres
    // from 50 to 750. In a level narrower than the paddle, the left limit wins.
    destination = std::max(half, std::min(destination, levelWidth - half));
    const Vector<float> droid = m_Droid->GetPos();
    const float gap = destination - droid.X;
    // Speed is in units per second and the delta in milliseconds: 500 over 20 ms allows 10 units.
    // Without a timer the step is 0 and the droid does not move.
    const float step = m_MaxDroidSpeed * (m_Timer.Get() ? m_Timer.Get()->GetFrameDelta() : 0.0f) / 1000.0f;
    if (std::fabs(gap) > 0.001f && step > 0.0f)
      m_Droid->SetPos(std::fabs(gap) <= step ? destination : droid.X + (gap > 0.0f ? step : -step), droid.Y);
  }
  // Comes after the move so that the particles get this frame's position, and runs even when no
  // ball is being followed.
  CBoardParticleSystems::Update(m_Droid->GetPos(), boardSize, m_Droid->GetDip());
}

float CDroidEffect::GetDrawAlpha() const {
  const float remaining = m_Time - GetElapsed();
  // Blinking starts only once less than m_BlinkTime remains; until then the alpha is steady.
  if (!(m_BlinkTime > remaining)) return m_VisibleAlpha;
  // The phase within the period, counted in whole milliseconds from the end; a period under one
  // millisecond does not blink.
  const float period = std::trunc(m_BlinkShowTime + m_BlinkInvisibleTime);
  // Also turns away a NaN or infinite period, for which the remainder below would have no useful
  // value.
  if (!(period >= 1.0f) || !std::isfinite(period)) return m_VisibleAlpha;
  // With 300 shown, 200 hidden and 1250 left, the phase is 250 and the droid is visible; at 1100
  // left the phase is 100 and it is hidden. The remaining time runs down, so each period shows
  // first and hides last, and the final stretch is hidden.
  const float phase = std::fmod(std::trunc(remaining), period);
  return m_BlinkInvisibleTime > phase ? m_InvisibleAlpha : m_VisibleAlpha;
}

void CDroidEffect::PreDraw1(wz::graphics::CRenderer* renderer) {
  CBoard* board = GetBoard();
  if (!renderer || !board || !m_Droid) return;
  // Clamped before the conversion to int, since the alphas come unchecked from the settings.
  const float alpha = std::clamp(GetDrawAlpha(), 0.0f, 255.0f);
  const Vector<float> droid = m_Droid->GetPos();
  // The saved state confines the alpha to the droid, its flames and its particles; the debug
  // crosses are drawn after it is restored.
  renderer->PushState();
  renderer->SetColor(wz::graphics::Color(250, 250, 250, static_cast<int>(alpha)));
  board->DrawShadowAt(renderer, droid.X, droid.Y, m_Droid->GetDip());
  board->DrawAt(renderer, droid.X, droid.Y, m_Droid->GetDip());
  DrawFlames(renderer);
  GetCentralSystem().Render(renderer);
  renderer->PopState();
  if (wz::core::IsDebugRender()) {
    const Vector<float> size = board->GetSize();
    // Both crosses sit on the droid's top edge: the first marks the landing point being
    // approached, the second the one in use now. They coincide once the easing is done.
    const float y = droid.Y - size.Y / 2.0f;
    Cross(renderer, droid.X + m_Droid->GetTargetOffset() * size.X / 2.0f, y, 10.0f,
          wz::graphics::Color::FromPacked(0xFFFF0000u));
    Cross(renderer, droid.X + m_Droid->GetCurrentOffset() * size.X / 2.0f, y, 10.0f,
          wz::graphics::Color::FromPacked(0xFFFFFFFFu));
  }
}

void CDroidEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  CBoard* board = GetBoard();
  if (!renderer || !board || !wz::core::IsDebugRender()) return;
  const Vector<float> position = board->GetPos();
  Cross(renderer, position.X, position.Y, 25.0f, wz::graphics::Color::FromPacked(0xFFFF0000u));
}

}  // namespace q5
