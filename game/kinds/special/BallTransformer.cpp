/*
 * Switches between ready and sleeping around one reload timer. OnBallEnter collects balls in play;
 * Update ends the sleep when the reload time is over and then passes the queue to Transform, which
 * gives a ball the effect and starts the next sleep. The ready flag ties these steps together: it
 * decides whether balls are queued, whether they are transformed and which of the two state
 * systems emits.
 */
#include "game/kinds/special/BallTransformer.h"

#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectsFactory.h"
#include "game/level/PositionalSound.h"
#include "game/objects/BallEffect.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CSpecialObjectKindRegistrar<CBallTransformer> g_BallTransformerRegistrar(L"ball_transformer_special_object");

}  // namespace

CBallTransformer::CBallTransformer(const std::wstring& name)
    : CSpecialObject(name),
      m_ReloadTimer(NewBonusTimer()),
      m_ReadySystem(new CCompositeParticleSystem()),
      m_SleepSystem(new CCompositeParticleSystem()),
      m_RegenerationSystem(new CCompositeParticleSystem()) {}

// Effects are removed here, while the particle systems and the timer still exist.
CBallTransformer::~CBallTransformer() { RemoveAllEffects(); }

bool CBallTransformer::Load(const wz::core::CSettingsGroup& element) {
  ReadTemplateFloat(element, L"time", m_EffectTime);
  if (element.IsValue(L"ball_effect_id")) m_BallEffectId = element.GetValue(L"ball_effect_id");
  ReadTemplateFloat(element, L"diameter", m_Diameter);
  if (element.IsValue(L"active_mode_system_id")) m_ReadySystemId = element.GetValue(L"active_mode_system_id");
  if (element.IsValue(L"sleep_mode_system_id")) m_SleepSystemId = element.GetValue(L"sleep_mode_system_id");
  if (element.IsValue(L"regeneration_system")) m_RegenerationSystemId = element.GetValue(L"regeneration_system");
  ReadTemplateFloat(element, L"reload_time", m_ReloadTime);
  if (element.IsValue(L"sound")) m_Sound = element.GetValue(L"sound");
  if (element.IsValue(L"restore_sound_name")) m_RestoreSound = element.GetValue(L"restore_sound_name");

  LoadSystem(*m_ReadySystem, m_ReadySystemId);
  LoadSystem(*m_SleepSystem, m_SleepSystemId);
  LoadSystem(*m_RegenerationSystem, m_RegenerationSystemId);
  // The burst's start is used up before the level begins.
  m_RegenerationSystem->PauseEmission(true);
  // Emission is off only for this advance and is turned on again below, so that a later RestartAll
  // can show the burst.
  m_RegenerationSystem->Advance(2000.0f, 10.0f);
  m_RegenerationSystem->PauseEmission(false);

  m_Image.SetTexture(element.GetValue(L"image_id"), true);
  m_ImageSize = wz::misc::Vector<float>(static_cast<float>(m_Image.GetSourceRect().Width),
                                        static_cast<float>(m_Image.GetSourceRect().Height));
  GetBody().SetSphere(m_Diameter);
  return CSpecialObject::Load(element);
}

// Within this class the systems get their position only here, not in Update, so a move has to go
// through this method for them to follow.
void CBallTransformer::SetPos(float x, float y) {
  CSpecialObject::SetPos(x, y);
  const wz::misc::Vector<float> position(x, y);
  m_SleepSystem->SetPosition(position);
  m_ReadySystem->SetPosition(position);
  m_RegenerationSystem->SetPosition(position);
}

void CBallTransformer::OnBallEnter(CLevelObject* ball) {
  if (!m_Ready) return;
  const CLevel* level = GetLevel();
  if (!level) return;
  // Several balls may be queued before the next Update, in the order they entered.
  for (const CBallPtrT& inPlay : level->GetBalls())
    if (inPlay.get() == ball) m_Queue.push_back(inPlay);
}

void CBallTransformer::Update() {
  m_SleepSystem->Update();
  m_ReadySystem->Update();
  m_RegenerationSystem->Update();
  wz::core::CTimer* timer = m_ReloadTimer.Get();
  if (!m_Ready && timer && timer->GetTime() > m_ReloadTime) {
    m_Ready = true;
    m_RegenerationSystem->RestartAll();
    CPositionalSound::Instance().PlayAt(m_RestoreSound, GetPos());
  }
  // The queue is taken over first: giving an effect may run code that reaches this object.
  std::vector<CBallPtrT> queue;
  queue.swap(m_Queue);
  // The first success clears m_Ready, so the balls after it are dropped. If no effect can be made
  // for the first ball, the next one is tried.
  for (const CBallPtrT& ball : queue)
    if (m_Ready) Transform(*ball);
  // Set after the queue is handled, so a transformation in this call switches the two systems at
  // once.
  m_ReadySystem->PauseEmission(!m_Ready);
  m_SleepSystem->PauseEmission(m_Ready);
}

// Only a timed ball effect can take the transformer's time and go to the ball; anything else
// (or nothing, when the description is missing) leaves the ball as it is and the transformer
// ready.
void CBallTransformer::Transform(CBall& ball) {
  const std::wstring id = m_BallEffectId + L"_impl";
  const CEffectPtrT made = CEffectsFactory::Instance().CreateAndLoadEffect(id);
  // The cast of a null pointer gives null, so one test covers both a missing effect and one of the
  // wrong kind; only the second is logged here.
  const CBallEffectPtrT effect(dynamic_cast<CBallEffect*>(made.get()));
  if (!effect) {
    if (made)
      wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogError,
                          L"Ball transformer: effect \"%s\" is not a ball effect, ball skipped", id.c_str());
    return;
  }
  // The time is set before the ball receives the effect, so the ball gets it with the
  // transformer's duration already in place.
  effect->SetRemainingTime(m_EffectTime);
  CPositionalSound::Instance().PlayAt(m_Sound, GetPos());
  ball.AddBallEffect(effect);
  // Reached only once a ball has its effect; a failed attempt costs no reload. With a reload time
  // of 2000, the first Update that reads more than 2000 on the timer ends the sleep.
  m_Ready = false;
  if (wz::core::CTimer* timer = m_ReloadTimer.Get()) timer->SetTime(0.0f);
}

void CBallTransformer::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const wz::misc::Vector<float> position = GetBody().GetPosition();
  DrawDebugMarks(renderer, position, m_Diameter / 2.0f, wz::graphics::Color(255, 255, 255, 255));
  DrawCentred(renderer, m_Image, position, m_ImageSize);
  // Drawn after the picture, so the particles lie over it. All three systems are drawn in both
  // states, which lets particles already emitted live on after a switch.
  m_ReadySystem->Render(renderer);
  m_SleepSystem->Render(renderer);
  m_RegenerationSystem->Render(renderer);
}

void CBallTransformer::DrawShadow(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  DrawCentredShadow(renderer, m_Image, GetBody().GetPosition(), m_ImageSize);
}

}  // namespace q5
