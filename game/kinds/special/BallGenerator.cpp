/*
 * Runs a cycle of ready, creating and sleeping on one state timer, which is set back to 0 at each
 * step of the cycle, so it reads the time spent in the current state. OnBallEnter queues a ball,
 * and the next Update in the ready state passes it to StartCloning, which hides a stopped copy at
 * the centre. When the clone time is over, Release puts the copy into play and the sleep begins.
 * The pictures flying in are moved in every state but drawn only while creating.
 */
#include "game/kinds/special/BallGenerator.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/Texture.h"
#include "game/level/PositionalSound.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CSpecialObjectKindRegistrar<CBallGenerator> g_BallGeneratorRegistrar(L"ball_generator_special_object");

// The first three values equal those of State, so SetState can use a state as an index into
// m_Systems. Regeneration lies outside that range and is handled apart.
enum SystemIndex : int { SystemReady = 0, SystemCreate = 1, SystemSleep = 2, SystemRegeneration = 3 };

// r in [0, 1] of the framework's generator.
float Random01() { return static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax); }

// Constants > "ball" > "max_balls" "value"; 30 when absent or not a number.
int ReadBallLimit() {
  int limit = 30;
  const wz::core::CSettingsGroup& group = wz::core::GetConstants().GetChild(L"ball").GetChild(L"max_balls");
  // The default is set again after a failed read, so the result does not depend on what the reader
  // left in the variable.
  if (group.IsValue(L"value") && !wz::core::TryReadInt(group, L"value", limit)) limit = 30;
  return limit;
}

// Uses the components of d directly as cosine and sine, so no angle is computed; d = (0, 1) gives
// the identity. d must have unit length, otherwise the matrix also scales the picture.
wz::misc::Matrix<float> TurnTowards(const wz::misc::Vector<float>& d) {
  return wz::misc::Matrix<float>(d.Y, -d.X, 0.0f, d.X, d.Y, 0.0f, 0.0f, 0.0f, 1.0f);
}

}  // namespace

CBallGenerator::CBallGenerator(const std::wstring& name)
    : CSpecialObject(name),
      m_StateTimer(NewBonusTimer()),
      m_AnimationTimer(NewBonusTimer()),
      m_CentralOrientation(wz::misc::MatrixIdentity()),
      m_BallLimit(ReadBallLimit()) {
  // The systems exist from construction on, because SetState, Update and Draw dereference them
  // without a null check.
  for (CCompositeParticleSystemPtrT& system : m_Systems) system = new CCompositeParticleSystem();
}

// Effects are removed while this class's members still exist; by the time the base destructor runs
// they are gone.
CBallGenerator::~CBallGenerator() { RemoveAllEffects(); }

bool CBallGenerator::Load(const wz::core::CSettingsGroup& element) {
  ReadTemplateFloat(element, L"diameter", m_Diameter);
  ReadTemplateFloat(element, L"reload_time", m_ReloadTime);
  ReadTemplateFloat(element, L"clone_time", m_CloneTime);
  ReadTemplateFloat(element, L"new_ball_direction_spread", m_DirectionSpread);
  ReadTemplateFloat(element, L"first_start_radius", m_FirstStartRadius);
  ReadTemplateFloat(element, L"second_start_radius", m_SecondStartRadius);
  ReadTemplateFloat(element, L"end_radius", m_EndRadius);
  ReadTemplateFloat(element, L"min_ball_add_delay", m_MinAddDelay);
  // The key is spelled so in the templates.
  ReadTemplateFloat(element, L"max_ball_adddelay", m_MaxAddDelay);
  ReadTemplateFloat(element, L"min_speed", m_MinSpeed);
  ReadTemplateFloat(element, L"max_speed", m_MaxSpeed);
  ReadTemplateFloat(element, L"min_alpha", m_MinAlpha);
  ReadTemplateFloat(element, L"max_alpha", m_MaxAlpha);
  ReadTemplateFloat(element, L"central_ball_start_alpha", m_CentralStartAlpha);
  ReadTemplateFloat(element, L"central_ball_end_alpha", m_CentralEndAlpha);
  ReadTemplateInt(element, L"max_radial_balls_count", m_MaxRadialBalls);
  if (element.IsValue(L"sound")) m_Sound = element.GetValue(L"sound");
  if (element.IsValue(L"restore_sound_name")) m_RestoreSound = element.GetValue(L"restore_sound_name");
  // The central alpha is otherwise recomputed only when a flying picture arrives, so it needs its
  // start value here.
  m_CentralAlpha = m_CentralStartAlpha;

  // The create image's key is spelled so in the templates.
  const wchar_t* imageKeys[3] = {L"ready_state_image_id", L"create_state_iamge_id", L"image_id"};
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* bonusTimer = time ? time->GetTimer(L"bonus_main_timer") : nullptr;
  // The index is also the state number: GetStateImage looks the pictures up by state, so
  // "image_id" is the one shown while sleeping.
  for (int i = 0; i < 3; ++i) {
    m_Images[i].SetTexture(element.GetValue(imageKeys[i]), true);
    if (bonusTimer) m_Images[i].ReparentTimer(bonusTimer);
  }
  // The ready picture's size is used for drawing all three state pictures and their shadows.
  m_ImageSize = wz::misc::Vector<float>(static_cast<float>(m_Images[0].GetSourceRect().Width),
                                        static_cast<float>(m_Images[0].GetSourceRect().Height));
  GetBody().SetSphere(m_Diameter);

  LoadSystem(*m_Systems[SystemSleep], element.GetValue(L"sleep_state_system"));
  LoadSystem(*m_Systems[SystemReady], element.GetValue(L"ready_state_system"));
  LoadSystem(*m_Systems[SystemCreate], element.GetValue(L"create_state_system"));
  LoadSystem(*m_Systems[SystemRegeneration], element.GetValue(L"regeneration_system"));
  for (const CCompositeParticleSystemPtrT& system : m_Systems) {
    system->PauseEmission(true);
    system->Advance(2000.0f, 10.0f);
    system->PauseEmission(false);
  }
  // Must come after the loop, which leaves all four systems emitting; this pauses the state
  // systems that do not belong to the current state.
  SetState(m_State);
  return CSpecialObject::Load(element);
}

// Does not touch the state timer, so code that moves the cycle on sets it to 0 itself. A value
// outside 0 to 2 is stored but leaves all three state systems paused.
void CBallGenerator::SetState(int state) {
  m_State = state;
  m_Systems[SystemReady]->PauseEmission(true);
  m_Systems[SystemCreate]->PauseEmission(true);
  m_Systems[SystemSleep]->PauseEmission(true);
  if (state >= StateReady && state <= StateSleeping) m_Systems[state]->PauseEmission(false);
}

// With a clone time of 1000, a timer at 250 gives 0.25. A clone time of 0 or less gives 0 instead
// of a division.
float CBallGenerator::GetCreateProgress() const {
  const wz::core::CTimer* timer = m_StateTimer.Get();
  if (m_State != StateCreating || !timer || !(m_CloneTime > 0.0f)) return 0.0f;
  return timer->GetTime() / m_CloneTime;
}

// Because hidden balls count too, a copy still being made already takes its place under the limit.
int CBallGenerator::CountBalls() const {
  const CLevel* level = GetLevel();
  return level ? level->EnumBalls() + static_cast<int>(level->GetInvisibleBalls().size()) : 0;
}

void CBallGenerator::OnBallEnter(CLevelObject* ball) {
  if (m_State != StateReady) return;
  const CLevel* level = GetLevel();
  if (!level || CountBalls() >= m_BallLimit) return;
  // The raw pointer is matched against the balls in play to get the owning pointer that the queue
  // keeps; an object that is not such a ball finds no match. If two balls enter before the next
  // Update, only the later one stays queued.
  for (const CBallPtrT& inPlay : level->GetBalls()) {
    if (inPlay.get() != ball) continue;
    m_Queue.clear();
    m_Queue.push_back(inPlay);
  }
}

void CBallGenerator::StartCloning(const CBallPtrT& source) {
  CLevel* level = GetLevel();
  if (!level) return;
  const wz::misc::Vector<float> position = GetPos();
  CPositionalSound::Instance().PlayAt(m_Sound, position);
  m_Clone = source->Clone();
  m_Clone->SetPos(position.X, position.Y);
  m_Clone->RaiseFlag(CBall::BallFlagStopped);
  m_Clone->PauseParticleEmission(true);
  m_Clone->RaiseFlag(CBall::BallFlagNoParticles);
  m_SourceDirection = source->GetDirection();
  // A spread of 0.2 gives an angle from +0.1 (random 0) to -0.1 (random 1), in radians.
  const float a = m_DirectionSpread / 2.0f - Random01() * m_DirectionSpread;
  const float c = std::cos(a);
  const float s = std::sin(a);
  // A plain rotation, so the length of the direction is kept: (1, 0) turned by 0.1 becomes about
  // (0.995, -0.1).
  m_ReleaseDirection = wz::misc::Vector<float>(c * m_SourceDirection.X + s * m_SourceDirection.Y,
                                               c * m_SourceDirection.Y - s * m_SourceDirection.X);
  // The release direction is settled now rather than in Release, so the central picture already
  // faces the way the copy will leave.
  m_CentralOrientation = TurnTowards(m_ReleaseDirection);
  level->HideBall(m_Clone);
  SetState(StateCreating);
  if (wz::core::CTimer* timer = m_StateTimer.Get()) timer->SetTime(0.0f);
}

void CBallGenerator::Release() {
  CLevel* level = GetLevel();
  CBallPtrT clone;
  // m_Clone is emptied before the level is called, so code reached from those calls finds no copy
  // held here.
  clone.swap(m_Clone);
  if (level && clone) {
    clone->SetDirection(m_ReleaseDirection.X, m_ReleaseDirection.Y);
    clone->PauseParticleEmission(false);
    clone->ClearFlag(CBall::BallFlagStopped);
    clone->ClearFlag(CBall::BallFlagNoParticles);
    level->ShowBall(clone);
    // Counted after the copy is shown. With a limit of 30 and 29 other balls the count is 30, and
    // the level is told.
    if (CountBalls() == m_BallLimit) level->OnMaxBallsReached();
  }
  // Done even without a level or a copy, so the cycle always moves on to the sleep.
  if (wz::core::CTimer* timer = m_StateTimer.Get()) timer->SetTime(0.0f);
  SetState(StateSleeping);
}

void CBallGenerator::Update() {
  wz::core::CTimer* timer = m_StateTimer.Get();
  const float dt = timer ? timer->GetFrameDelta() : 0.0f;
  const float stateTime = timer ? timer->GetTime() : 0.0f;
  const wz::misc::Vector<float> position = GetPos();
  switch (m_State) {
    case StateReady:
      // While the limit is reached the queued ball waits.
      if (!m_Queue.empty() && CountBalls() < m_BallLimit) {
        // Swapped out so that the loop runs over a list nothing else can change. The first ball
        // started changes the state, which makes the check in the loop skip the others.
        std::vector<CBallPtrT> queue;
        queue.swap(m_Queue);
        for (const CBallPtrT& ball : queue)
          if (m_State == StateReady) StartCloning(ball);
      }
      break;
    case StateCreating:
      if (m_Clone) {
        m_Clone->UpdateAll();
        // Updating may move the copy, so it is put back at the centre afterwards.
        m_Clone->SetPos(position.X, position.Y);
      }
      if (stateTime >= m_CloneTime) Release();
      break;
    case StateSleeping:
      if (stateTime >= m_ReloadTime) {
        CPositionalSound::Instance().PlayAt(m_RestoreSound, position);
        if (timer) timer->SetTime(0.0f);
        SetState(StateReady);
        m_Systems[SystemRegeneration]->RestartAll();
      }
      break;
    default:
      break;
  }
  // Comes after the state switch, so a change of state made in this call already affects what the
  // systems emit in it.
  for (const CCompositeParticleSystemPtrT& system : m_Systems) {
    system->SetPosition(position);
    system->Update();
  }
  UpdateRadialBalls(dt);
}

void CBallGenerator::UpdateRadialBalls(float dt) {
  // Counts down even while the list is full, so a place that becomes free can be filled at once.
  // At most one picture is added per call.
  m_AddCountdown -= dt;
  if (static_cast<int>(m_RadialBalls.size()) < m_MaxRadialBalls && m_AddCountdown < 0.0f) {
    // With the default delays of 50 and 100, a random value of 0.5 waits 75.
    m_AddCountdown = Random01() * (m_MaxAddDelay - m_MinAddDelay) + m_MinAddDelay;
    RadialBall ball;
    const float b = Random01() * 3.14f * 2.0f;
    ball.direction = wz::misc::Vector<float>(-std::cos(b), -std::sin(b));
    // The start lies opposite to the flight direction: direction (-1, 0) with radius 25 starts at
    // (25, 0) and flies to the centre.
    ball.position = wz::misc::Vector<float>(-ball.direction.X * m_FirstStartRadius, -ball.direction.Y * m_FirstStartRadius);
    ball.alpha = Random01() * (m_MaxAlpha - m_MinAlpha) + m_MinAlpha;
    ball.speed = Random01() * (m_MaxSpeed - m_MinSpeed) + m_MinSpeed;
    m_RadialBalls.push_back(ball);
  }
  for (auto it = m_RadialBalls.begin(); it != m_RadialBalls.end();) {
    // Speed is per second and dt in milliseconds: speed 100 over 16 ms moves 1.6.
    const float step = it->speed * (dt / 1000.0f);
    it->position.X += it->direction.X * step;
    it->position.Y += it->direction.Y * step;
    // Position and direction have opposite signs until the centre is passed. With direction X at
    // -1, X = 25 gives -25 and the picture stays; X = -1 gives +1 and it is removed.
    if (it->position.X * it->direction.X > 0.0f || it->position.Y * it->direction.Y > 0.0f) {
      it = m_RadialBalls.erase(it);
      // The central picture brightens in steps, one per arrival: at half the clone time the
      // default alphas 10 and 255 give 132.5. Outside the creating state progress is 0, so an
      // arrival puts the start alpha back.
      m_CentralAlpha = GetCreateProgress() * (m_CentralEndAlpha - m_CentralStartAlpha) + m_CentralStartAlpha;
    } else {
      ++it;
    }
  }
}

void CBallGenerator::DrawBallPicture(wz::graphics::CRenderer* renderer, const wz::graphics::CTexture* frame,
                                     const wz::misc::Vector<float>& at, const wz::misc::Matrix<float>& rotation,
                                     float halfWidth, float halfHeight, float scale, float alpha) const {
  renderer->PushState();
  // The first two translations together move to the given point; the rotation then turns the
  // picture about its middle. The half sizes are those after scaling, which is why the scale is
  // applied last.
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(at.X - halfWidth, at.Y - halfHeight));
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(halfWidth, halfHeight));
  renderer->ApplyMatrix(rotation);
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(-halfWidth, -halfHeight));
  renderer->ApplyMatrix(wz::misc::MatrixScale(scale, scale));
  // Template alphas may lie outside a colour's range, so the value is cut to an integer and held
  // between 0 and 255.
  const int a = static_cast<int>(alpha);
  renderer->SetColor(wz::graphics::Color(255, 255, 255, a < 0 ? 0 : (a > 255 ? 255 : a)));
  renderer->RenderTexture(frame, 0.0f, 0.0f, wz::graphics::Color(255, 255, 255, a < 0 ? 0 : (a > 255 ? 255 : a)));
  renderer->PopState();
}

void CBallGenerator::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const wz::misc::Vector<float> position = GetBody().GetPosition();
  DrawDebugMarks(renderer, position, m_Diameter / 2.0f, wz::graphics::Color(255, 255, 255, 255));
  DrawCentred(renderer, GetStateImage(m_State), position, m_ImageSize);
  const wz::graphics::CAnimatedTexture* picture = m_Clone ? m_Clone->GetImage().GetTexture() : nullptr;
  // The width check also keeps the scale below from dividing by 0.
  if (m_State == StateCreating && picture && picture->GetWidth() > 0) {
    const wz::core::CTimer* clock = m_AnimationTimer.Get();
    const wz::graphics::CTexture* frame = picture->GetTexture(clock ? clock->GetTime() : 0.0f);
    if (frame) {
      // Scales the picture to the copied ball's diameter: 64 pixels wide for a diameter of 32
      // gives 0.5 and a half width of 16.
      const float s = m_Clone->GetDiameter() / static_cast<float>(picture->GetWidth());
      const float halfWidth = static_cast<float>(picture->GetWidth()) / 2.0f * s;
      const float halfHeight = static_cast<float>(picture->GetHeight()) / 2.0f * s;
      for (const RadialBall& ball : m_RadialBalls)
        DrawBallPicture(renderer, frame, position + ball.position, TurnTowards(ball.direction), halfWidth,
                        halfHeight, s, ball.alpha);
      DrawBallPicture(renderer, frame, position, m_CentralOrientation, halfWidth, halfHeight, s, m_CentralAlpha);
    }
  }
  for (const CCompositeParticleSystemPtrT& system : m_Systems) system->Render(renderer);
}

void CBallGenerator::DrawShadow(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  DrawCentredShadow(renderer, GetStateImage(m_State), GetBody().GetPosition(), m_ImageSize);
}

}  // namespace q5
