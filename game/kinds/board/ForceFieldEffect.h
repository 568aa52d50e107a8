#pragma once
// The force-field bonus ("force_field_effect"): for a limited time two walls of energy rise from
// the board's ends to the top of the level and move with the board. A free ball inside the column
// above the board that moves into a wall is reflected (with the field's sound); one travelling
// within "border_width" of a wall is turned, a little each frame, towards the diagonal pointing
// away from it. The walls are drawn as a stretched picture (mirrored on the left) and two particle
// systems whose emitters are sized once, from the board's top at attach. Catching another field
// while one is active extends it.
//
// A board effect: it refuses an owner that is not a board. Its countdown ("time", scaled by the
// difficulty's "green_bonuses_koef" at Load; 0 when absent), its picture's animation and its
// particles run under "bonus_main_timer". Main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/objects/BoardEffect.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CBoard;

class CForceFieldlEffect : public CBoardEffect {
 public:
  // The board's top plus this is how far down the wall pictures reach.
  static constexpr float kExtraHeight = 10.0f;

  explicit CForceFieldlEffect(const std::wstring& name);
  ~CForceFieldlEffect() override = default;

  // Picture, particles, time (scaled), border and turning speed; then the icon and name.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // The two wall pictures and particle walls, before the board.
  void PreDraw1(wz::graphics::CRenderer* renderer) override;
  // The countdown, the balls near the walls, the particle walls.
  void Update() override;
  // Merges into a running field of the same name, or sizes and turns the particle walls.
  bool OnAttach() override;

  float GetRemainingTime() const;
  void AddRemainingTime(float ms);
  float GetBorderWidth() const { return m_BorderWidth; }
  float GetBallRotationSpeed() const { return m_BallRotationSpeed; }
  const wz::misc::Vector<float>& GetEmitterSize() const { return m_EmitterSize; }
  CCompositeParticleSystem& GetLeftParticles() { return *m_LeftParticles; }
  CCompositeParticleSystem& GetRightParticles() { return *m_RightParticles; }

 private:
  CBoard* GetBoard() const;
  // Reflection and turning of the free balls in the column above the board.
  void ActOnBalls(const CBoard& board, float dt);

  wz::core::CTimerWrapper m_Timer;
  float m_BorderWidth = 50.0f;
  float m_BallRotationSpeed = 1.0f;
  // Reference counted: held through pointers that never let them go before the effect.
  CCompositeParticleSystemPtrT m_LeftParticles;
  CCompositeParticleSystemPtrT m_RightParticles;
  wz::graphics::CImage m_FieldImage;
  wz::misc::Vector<float> m_FieldImageOffset;
  wz::misc::Vector<float> m_FieldImageSize;
  float m_ParticleSystemWidth = 0.0f;
  float m_ParticleOffsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  wz::misc::Vector<float> m_EmitterSize;
  std::wstring m_Sound;
};

}  // namespace q5
