#pragma once
// The black hole: a round special object that sleeps until a ball in play passes through it,
// then for its effect time drags the level's bricks into a whirl around itself (pulled towards
// it and spun) while its picture swells and turns and its active sound plays; then it rests for
// its reload time. Its power rises over the activate time and falls over the go-sleep time, when
// the active sound is faded. Its turning direction comes from the level record ("clockwise");
// counter-clockwise by default. Layer 70. Clock under "bonus_main_timer".
// Template type "black_hole_special_object".
//
// Main thread only; OnBallEnter runs inside the physics step and only queues the ball; the
// impulses are given in Update.

#include <string>
#include <vector>

#include "framework/core/TimerWrapper.h"
#include "framework/graphics/Image.h"
#include "game/objects/Ball.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/objects/SpecialObject.h"

namespace q5 {

class CBlackHole : public CSpecialObject {
 public:
  enum State : int { StateWaiting = 0, StateActive = 1, StateReloading = 3 };

  explicit CBlackHole(const std::wstring& name);
  ~CBlackHole() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  // The hole casts no shadow.
  void DrawShadow(wz::graphics::CRenderer* /*renderer*/) override {}
  void Update() override;
  // Queued only while waiting and when it is a ball in play.
  void OnBallEnter(CLevelObject* ball) override;
  // The turning direction from the record's black-hole parameters (kept without them).
  bool ApplyParams(const le::CSpecialObject& record) override;
  bool Load(const wz::core::CSettingsGroup& element) override;

  // The whirl and pull on a brick at `offset` from the hole (brick minus hole) at the power, per
  // second: zero from the far distance on.
  wz::misc::Vector<float> PullAt(const wz::misc::Vector<float>& offset, float power) const;

  int GetState() const { return m_State; }
  float GetPower() const { return m_Power; }
  float GetSize() const { return m_Size; }
  float GetPictureAngle() const { return m_PictureAngle; }
  bool IsCounterClockwise() const { return m_CounterClockwise; }
  unsigned GetActiveSoundHandle() const { return m_ActiveSound; }
  const std::vector<CBallPtrT>& GetQueue() const { return m_Queue; }
  wz::core::CTimer* GetStateTimer() { return m_Timer.Get(); }
  CCompositeParticleSystem& GetParticleSystem() { return *m_ParticleSystem; }

 private:
  // Returns false when the activity ended in this update (no common end then).
  bool UpdateActive(float dt);
  void PullBricks(float dt);
  void StopActiveSound();

  std::vector<CBallPtrT> m_Queue;
  wz::core::CTimerWrapper m_Timer;
  float m_Diameter = 10.0f;
  int m_State = StateWaiting;
  float m_ReloadTime = 2000.0f;
  float m_FarDistance = 200.0f;
  float m_NearDistance = 50.0f;
  float m_FarCentreSpeed = 2.0f;
  float m_NearCentreSpeed = 2.0f;
  float m_FarRadialSpeed = 150.0f;
  float m_NearRadialSpeed = 240.0f;
  float m_LargestSize = 90.0f;
  float m_SmallestSize = 40.0f;
  float m_Power = 0.0f;
  float m_ActivateTime = 5000.0f;
  float m_SleepTime = 5000.0f;
  float m_EffectTime = 20000.0f;
  float m_BrickRotationSpeed = 2.0f;
  bool m_CounterClockwise = true;
  wz::graphics::CImage m_Image;
  wz::misc::Vector<float> m_ImageSize;
  float m_PictureAngle = 0.0f;
  float m_PictureTurningSpeed = 0.0f;
  std::wstring m_Sound;
  std::wstring m_ActiveSoundName;
  unsigned m_ActiveSound = 0;
  CCompositeParticleSystemPtrT m_ParticleSystem;
  bool m_FadePending = false;
  float m_Size = 40.0f;
};

}  // namespace q5
