#pragma once
// The droid's paddle: a second, self-steering paddle under the board, as a trigger object of the
// level. A ball falling into it is noted during the physics fetch and sent back up in the level's
// next update, with the board's bounce rule about the droid's centre, from the height at which it
// would lie on the board; each catch presses the droid down (the board's dip depth and speeds) and
// picks a new landing point on its width. It draws nothing itself: the droid effect
// (DroidEffect.h) steers it and draws it with the board's look.
//
// The board is not owned: the effect that made the droid marks it dead and lets the board go when
// it leaves the board, so a droid never reaches a board that has gone. Its clock is an unnamed
// child of "bonus_main_timer". Main thread only; OnBallEnter runs inside the physics fetch.

#include <list>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/level/TriggerObject.h"
#include "game/objects/Ball.h"

namespace q5 {

class CBoard;

class CDroid : public CTriggerObject {
 public:
  enum DipState : int { DipRest = 0, DipDown = 1, DipUp = 3 };

  // A box body (flag 1 raised) of the board's kind; its rest line one below the board's, its
  // landing points within [-workSurfacePart, workSurfacePart] of its half-width.
  CDroid(CBoard* board, float workSurfacePart, float verticalOffset);
  ~CDroid() override = default;

  // The effect draws the droid.
  void Draw(wz::graphics::CRenderer* /*renderer*/) override {}
  // The landing point follows its target, caught balls leave, the dip runs.
  void Update() override;
  // The body's position.
  wz::misc::Vector<float> GetPos() const override;
  // A free ball on its way down is kept for the next update; the board's ball sound plays.
  void OnBallEnter(CLevelObject* object) override;
  virtual void SetPos(float x, float y);

  // Makes the body a box of that size.
  void SetShape(const wz::misc::Vector<float>& size);
  void SetTargetOffset(float offset) { m_TargetOffset = offset; }
  float GetTargetOffset() const { return m_TargetOffset; }
  float GetCurrentOffset() const { return m_CurrentOffset; }
  float GetDip() const { return m_Dip; }
  int GetDipState() const { return m_DipState; }
  float GetBaseY() const { return m_BaseY; }
  CBoard* GetBoard() const { return m_Board; }
  // The droid stops catching: its board is gone or going.
  void ForgetBoard() { m_Board = nullptr; }
  const std::list<CBallPtrT>& GetPendingBalls() const { return m_PendingBalls; }

 private:
  void SendBack(CBall& ball);
  void AdvanceDip(float dt);

  CBoard* m_Board;
  std::list<CBallPtrT> m_PendingBalls;
  wz::core::CTimerWrapper m_Timer;
  float m_TargetOffset = 0.0f;
  float m_CurrentOffset = 0.0f;
  // Fraction of the half-width per second.
  float m_OffsetSpeed = 0.5f;
  float m_OffsetAmplitude;
  float m_BaseY = 701.0f;
  float m_MaxDip = 20.0f;
  float m_DownSpeed = 0.05f;
  float m_UpSpeed = 0.03f;
  float m_Dip = 0.0f;
  int m_DipState = DipRest;
  float m_VerticalOffset;
};

using CDroidPtrT = boost::intrusive_ptr<CDroid>;

}  // namespace q5
