#pragma once
// The board's arrival at the start of a level and the first ball held on it.
//
// CBoardCreationEffect, a level effect ("board_creatiion_effect"): on attach it builds the board
// from the campaign's "board_template" (final place: half the level's width, Constants > "board"
// > "pos" "y"); after 1 ms the level takes the board 200 units below that place, it slides up over
// 1000 ms, and 1 ms later a CStartLevelBoardEffect (with the ball's appearance animation and
// Constants > "board" "pre_creation_ball_delay") goes onto the board and this effect finishes.
// Detached early (a click finishes it), it puts the board in place at once and gives it a holder
// without animation or delay.
//
// CStartLevelBoardEffect, a board effect ("start_level_board_effect", order 200): after its delay
// it makes a ball from the campaign's "ball_template", holds it still on the board at Constants >
// "board" "start_ball_offset" (-1 the left end, 1 the right end) and launches it at the next
// update after a left press: up along the board's bounce direction at the difficulty's
// "ball_start_speed". Leaving the board launches a held ball too.
//
// Made by the effects factory (the level names them only by type); main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/effects/Effect.h"
#include "game/objects/Ball.h"
#include "game/objects/Board.h"
#include "game/objects/BoardEffect.h"

namespace q5 {

class CLevel;

class CStartLevelBoardEffect : public CBoardEffect {
 public:
  static constexpr int kOrder = 200;

  // `appearance`: the new ball gets the appearance animation ("ball_creation_effect").
  CStartLevelBoardEffect(bool appearance, const std::wstring& name);
  ~CStartLevelBoardEffect() override;

  // 0: the ball appears once the timer passes the delay; 1: it follows the board; 2: launched and
  // finished.
  void Update() override;
  bool OnAttach() override { return true; }
  // Launches a held ball; the icon is left alone.
  void OnDetach() override;
  void OnMouseMove(const wz::misc::Vector<int>& position) override;
  void OnMouseDown(const wz::misc::Vector<int>& position) override;

  void SetDelay(float delay);
  float GetDelay() const { return m_Delay; }
  bool HasAppearance() const { return m_Appearance; }
  // 0 waiting for the ball, 1 ball held, 2 launch requested.
  int GetState() const { return m_State; }
  const CBallPtrT& GetBall() const { return m_Ball; }
  wz::core::CTimer* GetTimer() { return m_Timer.Get(); }

  // Puts the ball on the board; nothing without a ball or a board.
  void PlaceBall();
  // Lets the ball go once; later calls do nothing.
  void Launch();

 private:
  CBoard* Board() const;

  int m_State = 0;
  CBallPtrT m_Ball;
  float m_Delay = 0.0f;
  wz::core::CTimerWrapper m_Timer;
  bool m_Appearance;
};

using CStartLevelBoardEffectPtrT = boost::intrusive_ptr<CStartLevelBoardEffect>;

class CBoardCreationEffect : public CEffect {
 public:
  static constexpr float kStartDelay = 1.0f;
  static constexpr float kRiseTime = 1000.0f;
  static constexpr float kPause = 1.0f;
  static constexpr float kStartOffsetY = 200.0f;

  explicit CBoardCreationEffect(const std::wstring& name);
  ~CBoardCreationEffect() override;

  // Builds the board and its final place; refused only outside a level.
  bool OnAttach() override;
  void Update() override;
  // Puts the board in place at once; before the holder was given, gives one without animation
  // or delay.
  void OnDetach() override;

  // 0 waiting, 1 rising, 2 pausing, 3 done.
  int GetState() const { return m_State; }
  const CBoardPtrT& GetBoard() const { return m_Board; }
  const wz::misc::Vector<float>& GetFinalPosition() const { return m_FinalPosition; }
  float GetBallDelay() const { return m_BallDelay; }
  wz::core::CTimer* GetTimer() { return m_Timer.Get(); }

 private:
  CLevel* Level() const;
  // The level takes the board; when it keeps a board of its own, this effect drops its board and
  // leaves the level's alone.
  void TakeBoard();
  void GiveHolder(bool appearance, float delay);

  int m_State = 0;
  wz::core::CTimerWrapper m_Timer;
  CBoardPtrT m_Board;
  wz::misc::Vector<float> m_FinalPosition;
  float m_BallDelay = 0.0f;
};

}  // namespace q5
