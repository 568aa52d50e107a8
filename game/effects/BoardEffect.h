#pragma once
// The base of every effect that lives on the board (the paddle): a game effect with five more
// hooks the board calls (mouse moved, released, pressed; a ball reached the board; the level was
// completed), each doing nothing here. The board lists such an effect twice: in its effect list
// (updates, drawing, attach and detach) and in a typed list it walks for the five hooks; an effect
// put on the board with the plain AddEffect hears none of them.
//
// Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/Vector.h"
#include "game/effects/Effect.h"

namespace q5 {

class CBall;

class CBoardEffect : public CEffect {
 public:
  explicit CBoardEffect(const std::wstring& name = std::wstring()) : CEffect(name) {}
  ~CBoardEffect() override = default;

  virtual void OnMouseMove(const wz::misc::Vector<int>& /*position*/) {}
  virtual void OnMouseUp(const wz::misc::Vector<int>& /*position*/) {}
  virtual void OnMouseDown(const wz::misc::Vector<int>& /*position*/) {}
  // Called before the board plays its ball sound and dips.
  virtual void OnBallHitBoard(CBall* /*ball*/) {}
  virtual void OnLevelFinished() {}
};

using CBoardEffectPtrT = boost::intrusive_ptr<CBoardEffect>;

}  // namespace q5
