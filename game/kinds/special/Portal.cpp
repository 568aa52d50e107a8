/*
 * Moves a ball from an entrance to an exit through a timed hand-over. The entrance queues arriving
 * balls, and its Update finds the exit by id and passes the first one to ReceiveBall, which stops
 * it, places it at the exit and notes a release time. The exit's Update then keeps the ball in
 * place, opens ahead of that time, releases it and closes again. The exit measures against a clock
 * that must keep running, whereas the entrance restarts its own for every reload. In both, the
 * open and close values scale the particle effect, not the picture.
 */
#include "game/kinds/special/Portal.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/data/LevelRecords.h"
#include "game/level/PositionalSound.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CSpecialObjectKindRegistrar<CExitPortal> g_ExitRegistrar(L"exit_portal_special_object");
const CSpecialObjectKindRegistrar<CEntrancePortal> g_EntranceRegistrar(L"entrance_portal_special_object");

// The picture of "image_id" with its animation under "bonus_main_timer"; its source size.
wz::misc::Vector<float> LoadPicture(wz::graphics::CImage& image, const wz::core::CSettingsGroup& element) {
  // Tolerates a missing time manager or timer: the picture then keeps the timer it already has.
  image.SetTexture(element.GetValue(L"image_id"), true);
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  if (wz::core::CTimer* bonusTimer = time ? time->GetTimer(L"bonus_main_timer") : nullptr)
    image.ReparentTimer(bonusTimer);
  return wz::misc::Vector<float>(static_cast<float>(image.GetSourceRect().Width),
                                 static_cast<float>(image.GetSourceRect().Height));
}

// The effect around the position at the scale.
void RenderScaled(wz::graphics::CRenderer* renderer, CCompositeParticleSystem& system,
                  const wz::misc::Vector<float>& position, float scale) {
  renderer->PushState();
  // Scaling comes before the move, so the effect grows around its own origin and the position is
  // not scaled. At scale 2 and position (100, 50), a point at (10, 0) is drawn at (120, 50).
  renderer->ApplyMatrix(wz::misc::MatrixScale(scale, scale) * wz::misc::MatrixTranslation(position.X, position.Y));
  system.Render(renderer);
  renderer->PopState();
}

}  // namespace

CExitPortal::CExitPortal(const std::wstring& name)
    : CSpecialObject(name), m_Timer(NewBonusTimer()), m_ParticleSystem(new CCompositeParticleSystem()) {}

CExitPortal::~CExitPortal() { RemoveAllEffects(); }

bool CExitPortal::Load(const wz::core::CSettingsGroup& element) {
  ReadTemplateFloat(element, L"open_diameter", m_OpenScale);
  ReadTemplateFloat(element, L"close_diameter", m_CloseScale);
  ReadTemplateFloat(element, L"open_delay", m_OpenDelay);
  ReadTemplateFloat(element, L"close_delay", m_CloseDelay);
  ReadTemplateFloat(element, L"stay_open_delay", m_StayOpenDelay);
  if (element.IsValue(L"sound")) m_Sound = element.GetValue(L"sound");
  ReadTemplateFloat(element, L"exit_ball_direction_spread", m_DirectionSpread);
  // The exit starts closed and opens when a held ball nears its release; the entrance starts open.
  m_CurrentScale = m_CloseScale;
  m_ImageSize = LoadPicture(m_Image, element);
  LoadSystem(*m_ParticleSystem, element.GetValue(L"particle_system"));
  return CSpecialObject::Load(element);
}

// Takes the ball out of play and holds it for the delay. Without a ball or a level it returns
// before changing anything. The flags raised here and the paused emission are undone in Update on
// release, so the two places must be kept in step.
void CExitPortal::ReceiveBall(const CBallPtrT& ball, float delay) {
  CLevel* level = GetLevel();
  if (!ball || !level) return;
  const wz::core::CTimer* timer = m_Timer.Get();
  const float now = timer ? timer->GetTime() : 0.0f;
  level->HideBall(ball);
  const float r = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax);
  // An even spread around zero: with a spread of 0.4 and r = 0.75 the turn is 0.2 - 0.3 = -0.1.
  const float a = m_DirectionSpread / 2.0f - r * m_DirectionSpread;
  // The turn is applied to the ball's own direction, so it leaves roughly the way it was heading
  // when it went in.
  const wz::misc::Vector<float> d = ball->GetDirection();
  const float c = std::cos(a);
  const float s = std::sin(a);
  ball->RaiseFlag(CBall::BallFlagStopped);
  ball->RaiseFlag(CBall::BallFlagIgnoreBricks);
  // Stopped, the ball only stores the direction and gets it back when it is released.
  ball->SetDirection(c * d.X + s * d.Y, c * d.Y - s * d.X);
  const wz::misc::Vector<float> position = GetPos();
  ball->SetPos(position.X, position.Y);
  // Its trail stays behind where it went in.
  ball->OnRemove();
  ball->PauseParticleEmission(true);
  // The release time is absolute on this portal's timer: 12000 with a delay of 1500 gives 13500.
  // Restarting that timer would shift the release of balls already held.
  m_Queue.push_back(HeldBall{ball, now + delay});
}

// The scale is worked out afresh as the greatest of three claims: closed, closing after a release,
// and opening for a held ball. This takes the open scale to be no smaller than the close scale.
void CExitPortal::Update() {
  wz::core::CTimer* timer = m_Timer.Get();
  const float now = timer ? timer->GetTime() : 0.0f;
  const float dt = timer ? timer->GetFrameDelta() : 0.0f;
  // Goes on falling below zero, where it no longer has any effect.
  m_CloseCountdown -= dt;
  m_CurrentScale = m_CloseScale;
  if (m_CloseCountdown > 0.0f) {
    if (m_CloseCountdown < m_CloseDelay) {
      // With a close delay of 500 and a stay-open delay of 1000 the countdown starts at 1500. The
      // portal is fully open down to 500, and at 250 it is halfway closed.
      const float s = m_OpenScale + (m_CloseScale - m_OpenScale) * (m_CloseDelay - m_CloseCountdown) / m_CloseDelay;
      if (s > m_CurrentScale) m_CurrentScale = s;
    } else {
      m_CurrentScale = m_OpenScale;
    }
  }
  const wz::misc::Vector<float> position = GetPos();
  CLevel* level = GetLevel();
  for (std::size_t i = 0; i < m_Queue.size();) {
    // A copy: the ball's own update may reach this portal.
    const HeldBall held = m_Queue[i];
    held.ball->UpdateAll();
    // Pins the ball again after its own update, which could have moved it.
    held.ball->SetPos(position.X, position.Y);
    const float diff = now - held.releaseTime;
    // Fully open from the release time on; the release's frame below keeps it open.
    if (diff <= 0.0f && -diff < m_OpenDelay) {
      // Grows over the last open delay before release: with a delay of 500 and 125 left, the share
      // is 0.75, so scales 0.2 and 1 give 0.8.
      const float s = (m_OpenDelay + diff) / m_OpenDelay * (m_OpenScale - m_CloseScale) + m_CloseScale;
      if (s > m_CurrentScale) m_CurrentScale = s;
    }
    // Besides balls that are not yet due, this passes over an entry that the ball's update removed
    // or replaced, so the erase below cannot hit another ball.
    if (!(now > held.releaseTime) || i >= m_Queue.size() || m_Queue[i].ball != held.ball) {
      ++i;
      continue;
    }
    CBall& ball = *held.ball;
    // Ends the hold. Clearing the stopped flag makes the direction stored by ReceiveBall take
    // effect.
    ball.ClearFlag(CBall::BallFlagStopped);
    ball.ClearFlag(CBall::BallFlagIgnoreBricks);
    ball.PauseParticleEmission(false);
    ball.ClearFlag(CBall::BallFlagInvisible);
    ball.GetParticleSystem().HideStaticSystems(false);
    // Removed before the level shows the ball, so it is no longer held by the time it is back in
    // play. The local copy keeps the reference to the ball usable, and the index stays put because
    // the next entry moves into this place.
    m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
    if (level) level->ShowBall(held.ball);
    CPositionalSound::Instance().PlayAt(m_Sound, ball.GetPos());
    // A further release while the portal is open starts the full stay-open and closing time again.
    m_CloseCountdown = m_CloseDelay + m_StayOpenDelay;
    // The scale for this frame was computed before the release, so it is set here as well.
    m_CurrentScale = m_OpenScale;
  }
  m_ParticleSystem->Update();
}

void CExitPortal::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const wz::misc::Vector<float> position = GetBody().GetPosition();
  DrawDebugMarks(renderer, position, m_CurrentScale / 2.0f, wz::graphics::Color(255, 170, 170, 255));
  DrawCentred(renderer, m_Image, position, m_ImageSize);
  RenderScaled(renderer, *m_ParticleSystem, position, m_CurrentScale);
}

void CExitPortal::DrawShadow(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  DrawCentredShadow(renderer, m_Image, GetBody().GetPosition(), m_ImageSize);
}

CEntrancePortal::CEntrancePortal(const std::wstring& name)
    : CSpecialObject(name), m_Timer(NewBonusTimer()), m_ParticleSystem(new CCompositeParticleSystem()) {}

CEntrancePortal::~CEntrancePortal() { RemoveAllEffects(); }

bool CEntrancePortal::Load(const wz::core::CSettingsGroup& element) {
  ReadTemplateFloat(element, L"diameter", m_Diameter);
  ReadTemplateFloat(element, L"reload_time", m_ReloadTime);
  ReadTemplateFloat(element, L"open_diameter", m_OpenScale);
  ReadTemplateFloat(element, L"close_diameter", m_CloseScale);
  ReadTemplateFloat(element, L"open_delay", m_OpenDelay);
  ReadTemplateFloat(element, L"close_delay", m_CloseDelay);
  ReadTemplateFloat(element, L"teleport_delay", m_TeleportDelay);
  if (element.IsValue(L"sound")) m_Sound = element.GetValue(L"sound");
  m_CurrentScale = m_OpenScale;
  // The body's size is fixed by the diameter and does not shrink while the portal is drawn closed;
  // the state is what turns balls away.
  GetBody().SetSphere(m_Diameter);
  m_ImageSize = LoadPicture(m_Image, element);
  LoadSystem(*m_ParticleSystem, element.GetValue(L"particle_system"));
  return CSpecialObject::Load(element);
}

bool CEntrancePortal::ApplyParams(const le::CSpecialObject& record) {
  // A record made from a template of another id carries no portal parameters: no exit.
  if (const auto* portal = dynamic_cast<const le::CPortalParam*>(record.parameters.get()))
    m_ExitId = portal->exitPortal;
  return CSpecialObject::ApplyParams(record);
}

void CEntrancePortal::OnBallEnter(CLevelObject* ball) {
  // Balls arriving during the reload are not queued, so they are not sent when it ends.
  if (m_State != StateReady) return;
  const CLevel* level = GetLevel();
  if (!level) return;
  for (const CBallPtrT& inPlay : level->GetBalls())
    if (inPlay.get() == ball) m_Queue.push_back(inPlay);
}

// Searched anew for each ball, so no pointer to an exit is kept that could outlive it. An object
// with the right id that is not an exit portal is passed over, and null means there is nowhere to
// send the ball.
CExitPortal* CEntrancePortal::FindExit() const {
  const CLevel* level = GetLevel();
  if (!level) return nullptr;
  for (const CSpecialObjectPtrT& object : level->GetSpecialObjects())
    if (object->GetId() == m_ExitId)
      if (auto* exit = dynamic_cast<CExitPortal*>(object.get())) return exit;
  return nullptr;
}

void CEntrancePortal::Update() {
  wz::core::CTimer* timer = m_Timer.Get();
  if (m_State == StateReady && !m_Queue.empty()) {
    // Only the first ball goes; the others stay in play where they are.
    std::vector<CBallPtrT> queue;
    // Empties the member queue, which drops the other waiting balls, and keeps the first one
    // reachable through the local list.
    queue.swap(m_Queue);
    const CBallPtrT& ball = queue.front();
    if (CExitPortal* exit = FindExit()) {
      exit->ReceiveBall(ball, m_TeleportDelay);
      // The ball is at the exit now: the sound comes from there.
      CPositionalSound::Instance().PlayAt(m_Sound, ball->GetPos());
    }
    // The reload starts even when no exit was found; the ball then stays in play and no sound is
    // heard.
    m_State = StateReloading;
    if (timer) timer->SetTime(0.0f);
  }
  // Not an else branch: the closing begins in the same update that took the ball.
  if (m_State == StateReloading) {
    const float t = timer ? timer->GetTime() : 0.0f;
    m_CurrentScale = m_CloseScale;
    if (t < m_CloseDelay) {
      // With scales 1 and 0.2 and a close delay of 400, the scale at t = 100 is 1 - 0.8 * 0.25 =
      // 0.8.
      const float s = m_OpenScale + (m_CloseScale - m_OpenScale) * t / m_CloseDelay;
      if (s > m_CurrentScale) m_CurrentScale = s;
    }
    // The opening is timed to finish with the reload: 3000 with an open delay of 500 starts it at
    // 2500. If closing and opening overlap in a short reload, the larger scale wins.
    const float opensAt = m_ReloadTime - m_OpenDelay;
    if (opensAt < t && t < m_ReloadTime) {
      const float s = m_CloseScale + (m_OpenScale - m_CloseScale) * (t - opensAt) / m_OpenDelay;
      if (s > m_CurrentScale) m_CurrentScale = s;
    }
    if (t >= m_ReloadTime) {
      m_CurrentScale = m_OpenScale;
      if (timer) timer->SetTime(0.0f);
      // From here on OnBallEnter queues balls again.
      m_State = StateReady;
    }
  }
  m_ParticleSystem->Update();
}

void CEntrancePortal::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const wz::misc::Vector<float> position = GetBody().GetPosition();
  DrawCentred(renderer, m_Image, position, m_ImageSize);
  // The reload shows only in the effect's scale; the picture is drawn at its source size
  // throughout.
  RenderScaled(renderer, *m_ParticleSystem, position, m_CurrentScale);
  DrawDebugMarks(renderer, position, m_CurrentScale / 2.0f, wz::graphics::Color(170, 255, 170, 255));
}

void CEntrancePortal::DrawShadow(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  // Just the picture casts a shadow here; the effect is not drawn in this pass.
  DrawCentredShadow(renderer, m_Image, GetBody().GetPosition(), m_ImageSize);
}

}  // namespace q5
