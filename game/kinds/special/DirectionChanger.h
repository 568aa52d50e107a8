#pragma once
// Direction changer: a rectangle that redirects each ball crossing it to its own heading (plus a
// random spread) and boosts it for a while (CIncressBallSpeedEffect, "ball_incres_speed_effect").
// A boost still running from another changer is kept and taken over by this one; passing the same
// changer again only turns the ball. The picture fills the rectangle and rotates with it; the
// glow peaks as a ball passes and then settles back to its minimum. Clocks run under
// "bonus_main_timer". Template type "direction_changer_special_object".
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

class CBallDirectionChanger : public CSpecialObject {
 public:
  explicit CBallDirectionChanger(const std::wstring& name);
  ~CBallDirectionChanger() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  // The picture's shadow, and the glow (drawn in both passes).
  void DrawShadow(wz::graphics::CRenderer* renderer) override;
  // The shape at its size, the queued balls turned, the glow.
  void Update() override;
  // Queued when it is a ball in play that is not held still.
  void OnBallEnter(CLevelObject* ball) override;
  // The record's box size and angle (radians), the emitters over the rectangle, then the base.
  bool ApplyParams(const le::CSpecialObject& record) override;
  // "angle" in degrees when present, then the base.
  bool LoadPlacement(const wz::core::CSettingsGroup& element) override;
  bool Load(const wz::core::CSettingsGroup& element) override;
  // The direction given to balls, the emitters' angle, the body's orientation.
  void SetAngle(float angle) override;
  // The body's box and the emitters' size.
  void SetSize(float width, float height) override;

  float GetChangerAngle() const { return m_Angle; }
  float GetSpeedFactor() const { return m_SpeedFactor; }
  float GetDirectionSpread() const { return m_Spread; }
  float GetEmissionNow() const { return m_Emission; }
  float GetTimeSinceBall() const { return m_TimeSinceBall; }
  const std::vector<CBallPtrT>& GetQueue() const { return m_Queue; }
  CCompositeParticleSystem& GetParticleSystem() { return *m_ParticleSystem; }

 private:
  void Turn(CBall& ball);

  std::vector<CBallPtrT> m_Queue;
  wz::core::CTimerWrapper m_Timer;
  wz::graphics::CImage m_Image;
  // Unset until placed: the level sets it through ApplyParams.
  float m_Angle = 0.0f;
  float m_SpeedFactor = 0.0f;
  float m_EffectTime = 0.0f;
  float m_RiseTime = 0.0f;
  float m_FallTime = 0.0f;
  wz::misc::Vector<float> m_ImageSize;
  CCompositeParticleSystemPtrT m_ParticleSystem;
  float m_LeastEmission = 0.0f;
  float m_MostEmission = 0.0f;
  float m_CalmDownTime = 1.0f;
  float m_TimeSinceBall = 1.0f;
  std::wstring m_Sound;
  float m_Spread = 0.0f;
  float m_Emission = 0.0f;
};

}  // namespace q5
