#pragma once
// Entrance and exit portals. A ready entrance swallows the first ball that enters and passes it to
// the exit named by its level id. The exit parks the ball (frozen, ignoring bricks) for the
// entrance's teleport delay, then emits it from its own position with the old heading plus a random
// turn within its spread; the entrance then needs to reload. Their particle effect grows and
// shrinks as they open and close. Every clock runs under "bonus_main_timer", so a paused game holds
// balls and reloads. Template types "entrance_portal_special_object" and
// "exit_portal_special_object".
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

class CExitPortal : public CSpecialObject {
 public:
  struct HeldBall {
    CBallPtrT ball;
    float releaseTime = 0.0f;  // on the exit timer
  };

  explicit CExitPortal(const std::wstring& name);
  ~CExitPortal() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  void DrawShadow(wz::graphics::CRenderer* renderer) override;
  // The scale, the held balls (each released on the first frame its time has passed), the effect.
  void Update() override;
  bool Load(const wz::core::CSettingsGroup& element) override;

  // Takes the ball out of play, turns it within the spread, stops it at the portal and releases
  // it `delay` milliseconds of the exit timer later.
  void ReceiveBall(const CBallPtrT& ball, float delay);

  const std::vector<HeldBall>& GetQueue() const { return m_Queue; }
  float GetCurrentScale() const { return m_CurrentScale; }
  float GetCloseCountdown() const { return m_CloseCountdown; }
  float GetDirectionSpread() const { return m_DirectionSpread; }
  wz::core::CTimer* GetExitTimer() { return m_Timer.Get(); }
  CCompositeParticleSystem& GetParticleSystem() { return *m_ParticleSystem; }

 private:
  std::vector<HeldBall> m_Queue;
  wz::core::CTimerWrapper m_Timer;
  float m_OpenScale = 1.0f;
  float m_CloseScale = 1.0f;
  float m_OpenDelay = 700.0f;
  float m_CloseDelay = 700.0f;
  float m_StayOpenDelay = 100.0f;
  float m_CloseCountdown = 0.0f;
  wz::graphics::CImage m_Image;
  wz::misc::Vector<float> m_ImageSize;
  CCompositeParticleSystemPtrT m_ParticleSystem;
  std::wstring m_Sound;
  float m_DirectionSpread = 0.0f;
  float m_CurrentScale = 1.0f;
};

class CEntrancePortal : public CSpecialObject {
 public:
  enum State : int { StateReady = 0, StateReloading = 1 };

  explicit CEntrancePortal(const std::wstring& name);
  ~CEntrancePortal() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  void DrawShadow(wz::graphics::CRenderer* renderer) override;
  // The first queued ball goes to the exit; the reload and the scale; the effect.
  void Update() override;
  // Queued only while ready and when it is a ball in play.
  void OnBallEnter(CLevelObject* ball) override;
  // The exit id from the record's portal parameters (none without them), then the base.
  bool ApplyParams(const le::CSpecialObject& record) override;
  bool Load(const wz::core::CSettingsGroup& element) override;

  int GetState() const { return m_State; }
  const std::wstring& GetExitId() const { return m_ExitId; }
  void SetExitId(const std::wstring& id) { m_ExitId = id; }
  const std::vector<CBallPtrT>& GetQueue() const { return m_Queue; }
  float GetCurrentScale() const { return m_CurrentScale; }
  float GetDiameter() const { return m_Diameter; }
  wz::core::CTimer* GetEntranceTimer() { return m_Timer.Get(); }
  CCompositeParticleSystem& GetParticleSystem() { return *m_ParticleSystem; }

 private:
  // The first exit portal of the level carrying the exit id; null when there is none.
  CExitPortal* FindExit() const;

  std::vector<CBallPtrT> m_Queue;
  wz::core::CTimerWrapper m_Timer;
  float m_Diameter = 10.0f;
  float m_ReloadTime = 1000.0f;
  int m_State = StateReady;
  float m_OpenScale = 1.0f;
  float m_CloseScale = 1.0f;
  float m_OpenDelay = 700.0f;
  float m_CloseDelay = 700.0f;
  float m_TeleportDelay = 1000.0f;
  std::wstring m_ExitId;
  wz::graphics::CImage m_Image;
  wz::misc::Vector<float> m_ImageSize;
  CCompositeParticleSystemPtrT m_ParticleSystem;
  std::wstring m_Sound;
  float m_CurrentScale = 1.0f;
};

}  // namespace q5
