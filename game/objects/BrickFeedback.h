#pragma once
// The strategy that shows a brick's hit (a shake, a growth, a delay before a killed brick goes)
// and keeps a dead brick in the level while it runs. The brick owns it through a shared pointer
// and calls it from its hit-point change, its update and its drawing; the kinds are made when
// the brick is built, from the feedback templates of the settings. A strategy points back to its
// brick without owning it; the brick's destructor detaches it, so a strategy held elsewhere
// after its brick has gone does nothing.
//
// The kinds run on the timer "brick_feedback_timer" (its frame delta, milliseconds), so pausing
// it or a parent freezes them.
//
// Main thread only.

#include "framework/core/Vector.h"

namespace wz::core {
class CTimer;
class CSettingsGroup;
}  // namespace wz::core
namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CBrick;

class CBrickFeedbackStrategy {
 public:
  virtual ~CBrickFeedbackStrategy() = default;

  // The brick lost a hit point.
  virtual void OnHit() {}
  // Once per brick update.
  virtual void Update() {}
  // Before the brick's image and its shadow are drawn, in the brick's frame (pixels, origin at
  // the body's top-left corner).
  virtual void PreDraw(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void PreDrawShadow(wz::graphics::CRenderer* /*renderer*/) {}
  // True while the feedback still runs: a dead brick is not finished until it ends.
  virtual bool IsActive() const = 0;
  // The brick is going: the strategy must no longer reach it.
  virtual void DetachBrick() {}
};

// The state, brick, timer and elapsed time the three kinds share. Active while the state is
// not 0 (idle).
class CTimedBrickFeedback : public CBrickFeedbackStrategy {
 public:
  bool IsActive() const override { return m_State != 0; }
  void DetachBrick() override { m_Brick = nullptr; }

  int GetState() const { return m_State; }
  float GetElapsed() const { return m_Elapsed; }
  CBrick* GetBrick() const { return m_Brick; }

 protected:
  CTimedBrickFeedback(CBrick* brick, wz::core::CTimer* timer) : m_Brick(brick), m_Timer(timer) {}

  int m_State = 0;
  CBrick* m_Brick;
  wz::core::CTimer* m_Timer;
  float m_Elapsed = 0.0f;
};

// Keeps a killed brick, shown with its last image, for the delay; a living brick's lost hit
// point shows at the next update.
class CDeadTimeFeedback : public CTimedBrickFeedback {
 public:
  CDeadTimeFeedback(CBrick* brick, wz::core::CTimer* timer, float delay);

  // Starts the wait; a hit while it runs does not restart it.
  void OnHit() override;
  // Ends at once for a living brick, after more than the delay for a dead one; the image then
  // follows the hit points.
  void Update() override;

  float GetDelay() const { return m_Delay; }

 private:
  float m_Delay;
};

// The brick grows by `resize` (0.1: 10 % larger) over the awaking time about its centre, then
// shrinks back over the sleeping time; the image follows the hit points at the end.
class CSizeFeedback : public CTimedBrickFeedback {
 public:
  CSizeFeedback(CBrick* brick, wz::core::CTimer* timer, float awakingTime, float sleepingTime, float resizeX,
                float resizeY);

  // A hit while shrinking grows again from the size reached.
  void OnHit() override;
  void Update() override;
  // Scales about the brick's centre by 1 + the offset while running.
  void PreDraw(wz::graphics::CRenderer* renderer) override;
  void PreDrawShadow(wz::graphics::CRenderer* renderer) override;

  // The added scale now (0 at rest, resize at the peak).
  const wz::misc::Vector<float>& GetOffset() const { return m_Offset; }

 private:
  void ApplyScale(wz::graphics::CRenderer* renderer) const;

  float m_AwakingTime;
  float m_SleepingTime;
  wz::misc::Vector<float> m_Offset;
  wz::misc::Vector<float> m_Resize;
};

// The brick jumps to a new random offset every new-position time for the shake time. Each
// component of an offset gets a random sign, and its size is drawn from
// [minimum, minimum + (interval - minimum) / 2].
class CPosFeedback : public CTimedBrickFeedback {
 public:
  CPosFeedback(CBrick* brick, wz::core::CTimer* timer, float shakeTime, float newPosTime,
               const wz::misc::Vector<float>& randomOffsetInterval, const wz::misc::Vector<float>& randomMinLimit);

  // Starts the shake, or starts it again while it runs.
  void OnHit() override;
  void Update() override;
  // Moves the brick by the offset (pixels) while running.
  void PreDraw(wz::graphics::CRenderer* renderer) override;
  void PreDrawShadow(wz::graphics::CRenderer* renderer) override;

  const wz::misc::Vector<float>& GetOffset() const { return m_Offset; }

 private:
  void ApplyOffset(wz::graphics::CRenderer* renderer) const;

  float m_ShakeTime;
  float m_NewPosTime;
  float m_OffsetClock = 0.0f;
  wz::misc::Vector<float> m_RandomOffsetInterval;
  wz::misc::Vector<float> m_Offset;
  wz::misc::Vector<float> m_RandomMinLimit;
};

}  // namespace q5
