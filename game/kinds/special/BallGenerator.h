#pragma once
// The ball generator: a special object that copies the ball entering it while it is ready, holds
// the copy out of play at its centre for "clone_time" while small copies of the ball fly in from a
// circle and the central copy fades in, releases it along the copied ball's direction turned by a
// random angle within "new_ball_direction_spread", and sleeps for "reload_time". It never clones
// beyond the level's ball limit (Constants > "ball" > "max_balls" "value", 30 by default). All its
// clocks run under "bonus_main_timer". Template type "ball_generator_special_object".
//
// Main thread only; OnBallEnter runs inside the physics step and only queues the ball.

#include <string>
#include <vector>

#include "framework/core/Matrix.h"
#include "framework/core/TimerWrapper.h"
#include "framework/graphics/Image.h"
#include "game/objects/Ball.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/objects/SpecialObject.h"

namespace q5 {

class CBallGenerator : public CSpecialObject {
 public:
  enum State : int { StateReady = 0, StateCreating = 1, StateSleeping = 2 };

  struct RadialBall {
    wz::misc::Vector<float> position;  // relative to the generator
    wz::misc::Vector<float> direction;  // unit, towards the centre
    float alpha = 0.0f;
    float speed = 0.0f;
  };

  explicit CBallGenerator(const std::wstring& name);
  ~CBallGenerator() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  void DrawShadow(wz::graphics::CRenderer* renderer) override;
  void Update() override;
  // Queued (replacing any queued ball) while ready, below the ball limit and when it is a ball
  // in play.
  void OnBallEnter(CLevelObject* ball) override;
  bool Load(const wz::core::CSettingsGroup& element) override;

  // The system of the new state emits, the other two state systems stop emitting.
  void SetState(int state);
  int GetState() const { return m_State; }
  // While creating: the part of the clone time passed (0 to 1); 0 otherwise.
  float GetCreateProgress() const;

  const std::vector<CBallPtrT>& GetQueue() const { return m_Queue; }
  const CBallPtrT& GetClone() const { return m_Clone; }
  const std::vector<RadialBall>& GetRadialBalls() const { return m_RadialBalls; }
  int GetBallLimit() const { return m_BallLimit; }
  float GetCentralAlpha() const { return m_CentralAlpha; }
  float GetCentralStartAlpha() const { return m_CentralStartAlpha; }
  float GetMaxAddDelay() const { return m_MaxAddDelay; }
  float GetCloneTime() const { return m_CloneTime; }
  float GetReloadTime() const { return m_ReloadTime; }
  float GetDirectionSpread() const { return m_DirectionSpread; }
  const wz::misc::Vector<float>& GetReleaseDirection() const { return m_ReleaseDirection; }
  const wz::graphics::CImage& GetStateImage(int state) const { return m_Images[state < 0 || state > 2 ? 0 : state]; }
  CCompositeParticleSystem& GetSystem(int index) { return *m_Systems[index < 0 || index > 3 ? 0 : index]; }
  wz::core::CTimer* GetStateTimer() { return m_StateTimer.Get(); }

 private:
  // Balls in play plus balls held out of play.
  int CountBalls() const;
  void StartCloning(const CBallPtrT& source);
  void Release();
  void UpdateRadialBalls(float dt);
  void DrawBallPicture(wz::graphics::CRenderer* renderer, const wz::graphics::CTexture* frame,
                       const wz::misc::Vector<float>& at, const wz::misc::Matrix<float>& rotation,
                       float halfWidth, float halfHeight, float scale, float alpha) const;

  std::vector<CBallPtrT> m_Queue;
  CBallPtrT m_Clone;
  wz::core::CTimerWrapper m_StateTimer;
  wz::graphics::CImage m_Images[3];
  // Ready, create, sleep, regeneration.
  CCompositeParticleSystemPtrT m_Systems[4];
  float m_Diameter = 10.0f;
  float m_ReloadTime = 2000.0f;
  int m_State = StateReady;
  float m_CloneTime = 1000.0f;
  float m_DirectionSpread = 0.2f;
  wz::misc::Vector<float> m_SourceDirection;
  wz::misc::Vector<float> m_ImageSize;
  std::vector<RadialBall> m_RadialBalls;
  float m_FirstStartRadius = 25.0f;
  float m_SecondStartRadius = 30.0f;
  float m_EndRadius = 10.0f;
  float m_MinAddDelay = 50.0f;
  float m_MaxAddDelay = 100.0f;
  float m_MinSpeed = 100.0f;
  float m_MaxSpeed = 200.0f;
  float m_AddCountdown = 0.0f;
  float m_MinAlpha = 70.0f;
  float m_MaxAlpha = 150.0f;
  float m_CentralStartAlpha = 10.0f;
  float m_CentralEndAlpha = 255.0f;
  int m_MaxRadialBalls = 10;
  wz::core::CTimerWrapper m_AnimationTimer;
  float m_CentralAlpha = 10.0f;
  wz::misc::Matrix<float> m_CentralOrientation;
  wz::misc::Vector<float> m_ReleaseDirection;
  std::wstring m_Sound;
  std::wstring m_RestoreSound;
  int m_BallLimit = 30;
};

}  // namespace q5
