#include "game/kinds/level/DetonationEffects.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "game/data/Difficulty.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Ball.h"
#include "game/objects/Brick.h"
#include "game/play/Level.h"
#include "game/ui/BonusIconsPanel.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CLevelDetonateEffect> g_LevelDetonateEffectRegistrar(L"detonate_ball_effect");

// Paused until the effect is attached: a loaded effect waiting to be attached loses no time.
wz::core::CTimer* NewPausedTimer() {
  wz::core::CTimer* parent = BonusTimer();
  wz::core::CTimer* timer = parent ? parent->AttachTimer(std::wstring()) : nullptr;
  if (timer) timer->Pause(true);
  return timer;
}

float TimeOf(const wz::core::CTimerWrapper& timer) {
  const wz::core::CTimer* t = timer.Get();
  return t ? t->GetTime() : 0.0f;
}

void SetTimeOf(wz::core::CTimerWrapper& timer, float time) {
  if (wz::core::CTimer* t = timer.Get()) t->SetTime(time);
}

void Resume(wz::core::CTimerWrapper& timer) {
  wz::core::CTimer* t = timer.Get();
  while (t && t->IsPaused()) t->Pause(false);
}

// A blink limit: the image's cycle length over the key's milliseconds. Absent, negative, zero
// or not a number keeps the limit (a zero would divide by zero).
void ReadBlinkLimit(const wz::core::CSettingsGroup& group, const wchar_t* key, float cycle, float& limit) {
  float ms = -1.0f;
  ReadFloatAttribute(group, key, ms);
  if (ms > 0.0f && std::isfinite(cycle / ms)) limit = cycle / ms;
}

// Whether the ball carries a detonate ball effect that has not finished, other than `except`. One
// that ended this frame and waits to be dropped neither keeps the ball from a new one nor, when
// it goes, takes the new one's flag with it.
bool CarriesRunningBallEffect(const CBall& ball, const CEffect* except) {
  for (const CEffectPtrT& effect : ball.GetEffects()) {
    if (effect.get() != except && !effect->IsFinished() && effect->GetName() == CLevelDetonateEffect::kBallEffectName)
      return true;
  }
  return false;
}

}  // namespace

// --- the level effect ---

CLevelDetonateEffect::CLevelDetonateEffect(const std::wstring& name)
    : CEffect(name), m_Main(NewPausedTimer()), m_Bomb(NewPausedTimer()), m_Blink(NewPausedTimer()) {}

CLevelDetonateEffect::~CLevelDetonateEffect() = default;

bool CLevelDetonateEffect::Load(const wz::core::CSettingsGroup& group) {
  const std::wstring particles = group.GetValue(L"brick_mine_particle_system");
  if (const wz::core::CSettingsGroup* element = particles.empty() ? nullptr : FindEffectDefinition(particles)) {
    m_Particles = std::make_unique<CCompositeParticleSystem>();
    m_Particles->Load(*element);
    m_Particles->AttachTimers(BonusTimer());
    m_Particles->SetPosition(wz::misc::Vector<float>());
    m_Particles->Advance(2000.0f, 100.0f);
  }
  m_Icon = new CIconObject();
  m_Icon->Load(group);

  ReadFloatAttribute(group, L"detonate_time_light_speed", m_EndLightSpeed);
  ReadFloatAttribute(group, L"delta_time_light_speed", m_StartLightSpeed);
  ReadFloatAttribute(group, L"delta_time", m_LightTime);
  ReadFloatAttribute(group, L"time_after_end_ball_effect", m_AfterTime);
  if (group.IsValue(L"set_bomb_sound")) m_SetSound = group.GetValue(L"set_bomb_sound");
  if (group.IsValue(L"work_bomb_sound")) m_WorkSound = group.GetValue(L"work_bomb_sound");
  if (group.IsValue(L"explosion_effect")) m_ExplosionId = group.GetValue(L"explosion_effect");
  if (group.IsValue(L"light_color")) m_LightColor = wz::graphics::Color::FromString(group.GetValue(L"light_color"));
  if (group.IsValue(L"ball_texture")) m_BallTexture = group.GetValue(L"ball_texture");

  // Held shared, so settings reloaded meanwhile never leave the balls pointing at a freed group.
  m_Trail = wz::core::GetEffectsSettings().GetChildByAttributeRef(L"composite_particle", L"id",
                                                                  group.GetValue(L"trail_effect"));
  m_TrailHold = m_Trail ? m_Trail->GetSharedFromParent() : wz::core::SettingsGroupPtrT();

  float time = 0.0f;
  ReadFloatAttribute(group, L"time", time);
  time *= GetDifficultyConstant(L"green_bonuses_koef");
  if (!std::isfinite(time)) time = 0.0f;
  if (wz::core::CTimer* main = m_Main.Get()) {
    main->SetK(-1.0f);
    main->SetTime(SaturatingAdd(time, m_AfterTime));
  }
  if (wz::core::CTimer* bomb = m_Bomb.Get()) {
    bomb->SetK(-1.0f);
    bomb->SetTime(time);
  }

  const std::wstring texture = group.GetValue(L"texture_id");
  const wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  m_BlinkTexture = resources && !texture.empty() ? resources->GetTexture(texture) : nullptr;
  if (const wz::graphics::CAnimatedTexture* image = m_BlinkTexture.get()) {
    const float cycle = image->GetAnimTime();
    if (m_StartLightSpeed < 0.01f) m_StartLightSpeed = cycle;
    ReadBlinkLimit(group, L"fast_blink_ms", cycle, m_FastLimit);
    ReadBlinkLimit(group, L"slow_blink_ms", cycle, m_SlowLimit);
  }
  CEffect::Load(group);
  return true;
}

CLevel* CLevelDetonateEffect::GetLevel() const { return dynamic_cast<CLevel*>(GetOwner()); }

float CLevelDetonateEffect::GetBombTime() const { return TimeOf(m_Bomb); }
float CLevelDetonateEffect::GetMainTime() const { return TimeOf(m_Main); }
float CLevelDetonateEffect::GetBlinkTime() const { return TimeOf(m_Blink); }

float CLevelDetonateEffect::GetBlinkSpeed() const {
  const wz::core::CTimer* blink = m_Blink.Get();
  return blink ? blink->GetK() : 0.0f;
}

float CLevelDetonateEffect::BlinkCycleLength() const {
  const wz::graphics::CAnimatedTexture* image = m_BlinkTexture.get();
  return image ? image->GetAnimTime() : kPlainCycle;
}

CLevelDetonateEffect* CLevelDetonateEffect::FindRunning() const {
  const CLevel* level = GetLevel();
  if (!level) return nullptr;
  // Only a running detonation: another kind under this name is left alone, and a finished one
  // would lose the time added to it.
  for (const CEffectPtrT& effect : level->GetEffects()) {
    if (effect.get() == this || effect->IsFinished() || effect->GetName() != GetName()) continue;
    if (auto* running = dynamic_cast<CLevelDetonateEffect*>(effect.get())) return running;
  }
  return nullptr;
}

bool CLevelDetonateEffect::OnAttach() {
  CLevel* level = GetLevel();
  if (!level) return false;
  if (CLevelDetonateEffect* running = FindRunning()) {
    const float remaining = std::max(running->GetBombTime(), 0.0f);
    float bomb = GetBombTime();
    // The running one's balls still detonate: its remaining bomb time is added.
    if (running->GetMainTime() > running->m_AfterTime) bomb = SaturatingAdd(bomb, remaining);
    SetTimeOf(running->m_Bomb, bomb);
    SetTimeOf(running->m_Main, SaturatingAdd(bomb, m_AfterTime));
    if (!running->m_Icon) {
      running->m_Icon = m_Icon;
      if (m_Icon) level->GetBonusIconsPanel()->ShowIcon(m_Icon);
    }
    m_Icon.reset();
    running->EquipBalls();
    SetFinished(true);
    return false;
  }
  EquipBalls();
  if (m_Icon) level->GetBonusIconsPanel()->ShowIcon(m_Icon);
  Resume(m_Main);
  Resume(m_Bomb);
  Resume(m_Blink);
  return true;
}

void CLevelDetonateEffect::EquipBalls() {
  CLevel* level = GetLevel();
  if (!level) return;
  // A copy: attaching may change what the ball list holds.
  const CLevel::BallList balls = level->GetBalls();
  for (const CBallPtrT& ball : balls) {
    if (CarriesRunningBallEffect(*ball, nullptr)) continue;
    const CBallEffectPtrT effect(
        new CDetonateBallEffect(CLevelDetonateEffectPtrT(this), kBallEffectName, m_LightColor, m_BallTexture, m_Trail));
    if (ball->AddBallEffect(effect)) ball->RaiseFlag(CBall::BallFlagNoBrickHit);
  }
}

void CLevelDetonateEffect::AddDetonatingBall() { ++m_BallCount; }

void CLevelDetonateEffect::RemoveDetonatingBall() {
  if (m_BallCount > 0) --m_BallCount;
  if (m_BallCount != 0) return;
  // Balls that end with the bomb time leave the after phase as it is; only balls lost before it
  // cut the effect short.
  if (GetBombTime() > 0.0f) {
    SetTimeOf(m_Main, m_AfterTime);
    LetIconGo();
  }
}

void CLevelDetonateEffect::LetIconGo() {
  if (!m_Icon) return;
  if (CLevel* level = GetLevel()) level->GetBonusIconsPanel()->HideIcon(m_Icon);
  m_Icon.reset();
}

void CLevelDetonateEffect::Update() {
  if (m_Particles) m_Particles->Update();
  const float length = BlinkCycleLength();
  const float main = GetMainTime();
  // The remaining bomb seconds; none left during the after phase.
  if (m_Icon) m_Icon->SetValue(std::max(GetBombTime(), 0.0f) / 1000.0f);
  const float f = m_LightTime > 0.1f ? main / m_LightTime : 0.0f;
  const float e = m_EndLightSpeed + (m_EndLightSpeed - m_StartLightSpeed) * f;
  // A cycle length of 0 has no speed and no sign to clamp with: the blink clock stops.
  float k = e != 0.0f ? length / e : 0.0f;
  if (!std::isfinite(k)) k = 0.0f;
  if (k != 0.0f) {
    const float sign = k > 0.0f ? 1.0f : -1.0f;
    if (std::fabs(k) > m_FastLimit) {
      k = sign * m_FastLimit;
    } else if (std::fabs(k) < m_SlowLimit) {
      k = sign * m_SlowLimit;
    }
  }
  if (wz::core::CTimer* blink = m_Blink.Get()) blink->SetK(k);
  if (!(main > 0.0f)) SetFinished(true);
}

void CLevelDetonateEffect::OnDetach() { LetIconGo(); }

// --- the ball effect ---

CDetonateBallEffect::CDetonateBallEffect(const CLevelDetonateEffectPtrT& level, const std::wstring& name,
                                         const wz::graphics::Color& lightColor, const std::wstring& ballTexture,
                                         const wz::core::CSettingsGroup* trail)
    : CBallStateEffect(name, false, false, lightColor, ballTexture, trail), m_Level(level) {
  if (m_Level) {
    m_Level->AddDetonatingBall();
    m_Counted = true;
  }
}

// One that never got listed (a ball refused it) or was never detached still leaves the count.
CDetonateBallEffect::~CDetonateBallEffect() { Uncount(); }

void CDetonateBallEffect::Uncount() {
  if (!m_Counted) return;
  m_Counted = false;
  m_Level->RemoveDetonatingBall();
}

void CDetonateBallEffect::Update() {
  if (IsFinished()) return;
  if (!m_Level || m_Level->GetBombTime() <= 0.0f) {
    SetFinished(true);
    RestoreBall();
  }
}

void CDetonateBallEffect::OnDetach() {
  CBallStateEffect::OnDetach();
  CBall* ball = GetBall();
  if (ball && !CarriesRunningBallEffect(*ball, this)) ball->ClearFlag(CBall::BallFlagNoBrickHit);
  Uncount();
}

void CDetonateBallEffect::OnBallCollision(CBrick* brick, const wz::misc::Vector<float>& /*point*/) {
  if (!brick || !m_Level || brick->HasFlag(CBrick::FlagImmortal)) return;
  brick->AddEffect(CEffectPtrT(new CBrickDetonateEffect(m_Level, CBrickDetonateEffect::kName)));
}

CBallEffectPtrT CDetonateBallEffect::Clone() const {
  boost::intrusive_ptr<CDetonateBallEffect> copy(
      new CDetonateBallEffect(m_Level, std::wstring(), wz::graphics::Color(0, 0, 0, 0), std::wstring(), nullptr));
  copy->CopyStateFrom(*this);
  return copy;
}

// --- the marker ---

CBrickDetonateEffect::CBrickDetonateEffect(const CLevelDetonateEffectPtrT& level, const std::wstring& name)
    : CEffect(name), m_Level(level) {
  if (const wz::graphics::CAnimatedTexture* image = m_Level ? m_Level->GetBlinkTexture() : nullptr) {
    m_TextureWidth = static_cast<float>(image->GetWidth());
    m_TextureHeight = static_cast<float>(image->GetHeight());
    // An image without animation time would give no cycle to count in.
    if (image->GetAnimTime() > 0.0f) m_CycleLength = image->GetAnimTime();
  }
  m_LastPhase = m_CycleLength * m_CycleLength;
}

bool CBrickDetonateEffect::OnAttach() {
  auto* brick = dynamic_cast<CBrick*>(GetOwner());
  if (!brick || !m_Level) return false;
  for (const CEffectPtrT& effect : brick->GetEffects()) {
    if (effect.get() != this && effect->GetName() == GetName()) {
      SetFinished(true);
      return false;
    }
  }
  if (!m_Level->GetSetBombSound().empty()) CPositionalSound::Instance().PlayAt(m_Level->GetSetBombSound(), brick->GetPos());
  return true;
}

void CBrickDetonateEffect::Update() {
  auto* brick = dynamic_cast<CBrick*>(GetOwner());
  if (!brick || IsFinished()) return;
  if (m_Level->GetBombTime() <= 0.0f) {
    SetFinished(true);
    // An unknown id is logged by the factory; the brick then goes without a destruction effect.
    brick->SetDestructionEffect(CEffectsFactory::Instance().CreateAndLoadEffect(m_Level->GetExplosionId()));
    if (brick->IsPhysicalBrick()) {
      brick->SetDead(true);
    } else {
      brick->SetHp(0);
    }
    return;
  }
  const float t = std::fabs(m_Level->GetBlinkTime());
  const float phase = t - std::trunc(t / m_CycleLength) * m_CycleLength;
  if (phase < m_LastPhase && !m_Level->GetWorkBombSound().empty())
    CPositionalSound::Instance().PlayAt(m_Level->GetWorkBombSound(), brick->GetPos());
  m_LastPhase = phase;
}

void CBrickDetonateEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  const auto* brick = dynamic_cast<const CBrick*>(GetOwner());
  if (!renderer || !brick) return;
  const float t = std::fabs(m_Level->GetBlinkTime());
  const wz::misc::Vector<float> at = brick->GetPos();
  renderer->SetColor(brick->GetColor());
  if (const wz::graphics::CAnimatedTexture* image = m_Level->GetBlinkTexture()) {
    if (const wz::graphics::CTexture* frame = image->GetTexture(t))
      renderer->RenderTexture(frame, at.X - m_TextureWidth / 2.0f, at.Y - m_TextureHeight / 2.0f,
                              wz::graphics::Color(255, 255, 255, 255));
  } else {
    // A 500 ms blink: red, then white in every odd half second.
    const bool white = std::fmod(std::trunc(t / 500.0f), 2.0f) != 0.0f;
    const wz::graphics::Color colour = white ? wz::graphics::Color(255, 255, 255, 255) : wz::graphics::Color(255, 0, 0, 255);
    renderer->RenderLine(wz::misc::Vector<float>(at.X - 25.0f, at.Y - 25.0f), wz::misc::Vector<float>(at.X + 25.0f, at.Y + 25.0f), colour);
    renderer->RenderLine(wz::misc::Vector<float>(at.X + 25.0f, at.Y - 25.0f), wz::misc::Vector<float>(at.X - 25.0f, at.Y + 25.0f), colour);
  }
  if (CCompositeParticleSystem* particles = m_Level->GetBombParticles()) {
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(at.X, at.Y));
    particles->Render(renderer);
    renderer->PopState();
  }
}

}  // namespace q5
