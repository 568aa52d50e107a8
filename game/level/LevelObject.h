#pragma once
// Base for objects in a running level: a back link to the level, a position, a kind key, enter
// and leave hooks, and a dead flag. Setting the flag is how an object asks to go; the level
// removes it at its next update, never on the spot. Held through intrusive pointers.
//
// Kind keys: each kind has one static text, made on its first request and kept for the run.
// Code holding only a level-object pointer compares GetTypeKey with a kind's key by address.
//
// Main thread only.

#include "framework/core/Matrix.h"
#include "framework/core/Vector.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/ScriptMemory.h"

#include <memory>

namespace wz::graphics {
class CAnimatedTexture;
class CImage;
}  // namespace wz::graphics

namespace q5 {

class CLevel;
class CLight;

const char* GetBallTypeKey();
const char* GetBrickTypeKey();
const char* GetBoardTypeKey();
const char* GetBonusTypeKey();
// Trigger objects and all their kinds.
const char* GetTriggerObjectTypeKey();
// Plain level objects (lights and level images among them).
const char* GetLevelObjectTypeKey();

class CLevelObject : public CEffectOwner, public CScriptMemoryHolder {
 public:
  explicit CLevelObject(CLevel* level);
  // Detaches the effects while the level link and the layer are still there. Every kind does the
  // same first thing in its own destructor, so an effect's OnDetach meets its owner whole.
  ~CLevelObject() override;

  const char* GetTypeKey() const override;
  // Hook run as the level's sweep removes this (dead) object.
  virtual void OnRemove() {}
  // Called by the level after it added the object.
  virtual void OnAddedToLevel() {}
  virtual wz::misc::Vector<float> GetPos() const { return wz::misc::Vector<float>(); }
  // Kinds with a position of their own store it; the base has none.
  virtual void SetPosPair(const wz::misc::Vector<float>& /*position*/) {}
  // The object's light part, for kinds that light images; the lighting passes ask it of every
  // object in the level's light list for every picture, so it is a virtual call, not a cast.
  virtual const CLight* AsLight() const { return nullptr; }

  // The lighting passes of an image the caller has just drawn (with the "light" switch on and a
  // level): the level's directional light, then each of its point lights in list order except
  // `excluded` (a point light passes itself); `glow` goes to the point lights (null for none).
  // `transform` takes level positions into the image's frame (the inverse of the transform the
  // image was drawn under); one with an infinite or NaN element lights nothing.
  void DrawImage(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                 const wz::misc::Matrix<float>& transform, float alpha, const wz::graphics::CAnimatedTexture* glow,
                 const CLight* excluded) const;
  // The image's shadow through the level's directional light; nothing without a level.
  void DrawImageShadow(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                       const wz::misc::Matrix<float>& transform) const;

  void SetDead(bool dead) { m_Dead = dead; }
  bool IsDead() const { return m_Dead; }
  CLevel* GetLevel() const { return m_Level; }
  // Set by the level when it adds the object.
  void SetLevel(CLevel* level) { m_Level = level; }

  // Expires when the object is destroyed: a script that holds the object by a plain pointer is
  // refused from then on instead of reaching freed memory.
  std::weak_ptr<const void> GetLivenessToken() const;

 private:
  CLevel* m_Level;
  bool m_Dead = false;
  mutable std::shared_ptr<const void> m_Alive;
};

using CLevelObjectPtrT = boost::intrusive_ptr<CLevelObject>;

}  // namespace q5
