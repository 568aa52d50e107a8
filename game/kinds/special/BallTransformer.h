#pragma once
// The ball transformer: a special object that gives the first ball entering it while it is ready
// the timed ball effect described under its "ball_effect_id" followed by "_impl", lasting its own
// "time", and then sleeps for "reload_time" milliseconds of "bonus_main_timer" time. Three
// particle systems show it: one while ready, one while sleeping, and a burst when it is ready
// again. Template type "ball_transformer_special_object".
//
// Main thread only; OnBallEnter runs inside the physics step and only queues the ball.

#include <string>
#include <vector>

#include "framework/core/TimerWrapper.h"
#include "framework/graphics/Image.h"
#include "game/objects/Ball.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/objects/SpecialObject.h"

namespace q5 {

class CBallTransformer : public CSpecialObject {
 public:
  explicit CBallTransformer(const std::wstring& name);
  ~CBallTransformer() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  void DrawShadow(wz::graphics::CRenderer* renderer) override;
  // The systems, the reload, then the queue: the first queued ball is transformed.
  void Update() override;
  // Queued only while ready and when it is a ball in play.
  void OnBallEnter(CLevelObject* ball) override;
  bool Load(const wz::core::CSettingsGroup& element) override;
  // The body, then the three systems.
  void SetPos(float x, float y) override;

  bool IsReady() const { return m_Ready; }
  float GetReloadTime() const { return m_ReloadTime; }
  float GetEffectTime() const { return m_EffectTime; }
  float GetDiameter() const { return m_Diameter; }
  const std::wstring& GetBallEffectId() const { return m_BallEffectId; }
  const std::vector<CBallPtrT>& GetQueue() const { return m_Queue; }
  CCompositeParticleSystem& GetReadySystem() { return *m_ReadySystem; }
  CCompositeParticleSystem& GetSleepSystem() { return *m_SleepSystem; }
  CCompositeParticleSystem& GetRegenerationSystem() { return *m_RegenerationSystem; }
  wz::core::CTimer* GetReloadTimer() { return m_ReloadTimer.Get(); }

 private:
  void Transform(CBall& ball);

  std::vector<CBallPtrT> m_Queue;
  wz::core::CTimerWrapper m_ReloadTimer;
  CCompositeParticleSystemPtrT m_ReadySystem;
  CCompositeParticleSystemPtrT m_SleepSystem;
  CCompositeParticleSystemPtrT m_RegenerationSystem;
  wz::graphics::CImage m_Image;
  std::wstring m_BallEffectId;
  std::wstring m_ReadySystemId;
  std::wstring m_SleepSystemId;
  std::wstring m_RegenerationSystemId;
  float m_Diameter = 10.0f;
  float m_ReloadTime = 2000.0f;
  bool m_Ready = true;
  wz::misc::Vector<float> m_ImageSize;
  std::wstring m_Sound;
  std::wstring m_RestoreSound;
  float m_EffectTime = 10000.0f;
};

}  // namespace q5
