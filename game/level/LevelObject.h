#pragma once
// The base of every object that lives inside a running level: a link to its level, a dead flag
// by which it asks to be removed (the level sweeps it out at its next update; nothing deletes a
// level object where it is noticed), a kind key, a position and the hooks for entering and
// leaving a level. Held through intrusive pointers.
//
// Kind keys: each kind has one static text, made on its first request and kept for the run.
// Code holding only a level-object pointer compares GetTypeKey with a kind's key by address.
//
// Main thread only.

#include "framework/core/Vector.h"
#include "game/effects/EffectOwner.h"

namespace q5 {

class CLevel;

const char* GetBallTypeKey();
const char* GetBrickTypeKey();
const char* GetBoardTypeKey();
const char* GetBonusTypeKey();
// Trigger objects and all their kinds.
const char* GetTriggerObjectTypeKey();
// Plain level objects (lights and level images among them).
const char* GetLevelObjectTypeKey();

class CLevelObject : public CEffectOwner {
 public:
  explicit CLevelObject(CLevel* level);

  const char* GetTypeKey() const override;
  // Called by the level when it sweeps a dead object out.
  virtual void OnRemove() {}
  // Called by the level after it added the object.
  virtual void OnAddedToLevel() {}
  virtual wz::misc::Vector<float> GetPos() const { return wz::misc::Vector<float>(); }
  // Kinds with a position of their own store it; the base has none.
  virtual void SetPosPair(const wz::misc::Vector<float>& /*position*/) {}

  void SetDead(bool dead) { m_Dead = dead; }
  bool IsDead() const { return m_Dead; }
  CLevel* GetLevel() const { return m_Level; }
  // Set by the level when it adds the object.
  void SetLevel(CLevel* level) { m_Level = level; }

 private:
  CLevel* m_Level;
  bool m_Dead = false;
};

using CLevelObjectPtrT = boost::intrusive_ptr<CLevelObject>;

}  // namespace q5
