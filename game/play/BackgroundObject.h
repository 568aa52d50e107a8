#pragma once
// The objects of an animated background: pictures and particle systems that move, resize, turn,
// recolour, change layer and flip through timed key states, freely or with their centre riding
// on one of the background's paths. Each object is an animated object (key states, path, snap)
// and a widget (offset, size, colour, rotation, layer), drawn at fractional positions.
//
// Timers: the object runs on an unnamed timer of its own under the timer it is given, with the
// animation's timer below that; a particle system runs on a second unnamed timer directly under
// the given one. The object destroys its timers, so it must go before the time manager does, and
// before the background that owns the path it follows.
//
// Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/TimerWrapper.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/gui/Widget.h"
#include "game/level/AnimatedObject.h"
#include "game/level/AnimatedObjectState.h"

namespace q5 {

// One key state of a background object. Every attribute is read whether present or not: an
// absent one reads as 0 (a state without colour attributes is black and fully transparent).
class CBackgroundObjectState : public CAnimatedObjectState {
 public:
  CBackgroundObjectState() = default;

  void Load(const wz::core::CSettingsGroup* element) override;
  // Copies base-class fields, then all of this class's (acceleration too).
  void CopyFrom(const CAnimatedObjectState& other) override;

  wz::misc::Vector<float> position;
  wz::misc::Vector<float> size;
  float angle = 0.0f;  // degrees
  wz::graphics::Color colour;
  int layer = 1;
  bool verticalFlip = false;
  bool horizontalFlip = false;
  // Read and copied; playback does not use it.
  float acceleration = 0.0f;
};

typedef boost::intrusive_ptr<CBackgroundObjectState> CBackgroundObjectStatePtrT;

namespace detail {
// The object's own timer, made before the animated base that hangs its animation timer below it,
// and destroyed after it.
struct CBackgroundObjectTimer {
  explicit CBackgroundObjectTimer(wz::core::CTimer* parent);
  wz::core::CTimerWrapper ownTimer;
};
}  // namespace detail

class CBackgroundObject;
typedef boost::intrusive_ptr<CBackgroundObject> CBackgroundObjectPtrT;

class CBackgroundObject : private detail::CBackgroundObjectTimer, public CAnimatedObject, public wz::gui::CWidget {
 public:
  // `parentTimer` null: the time manager's root.
  CBackgroundObject(const std::wstring& resourceId, wz::core::CTimer* parentTimer);
  ~CBackgroundObject() override;

  // "additive" and "fix_emiter", then the animation and key states of the element; nothing for
  // null.
  void Load(const wz::core::CSettingsGroup* element) override;
  using wz::gui::CWidget::Load;
  void StoreState(CAnimatedObjectState& state) override;
  AnimatedObjectStatePtrT CreateState() override;
  // Size, position (on the path when snapped), angle and colour of `first`, or blended towards
  // `second` by k (colour channels truncated); layer and flips always of `first`. The owner
  // widget, when there is one, hears "on_change_object".
  bool ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) override;
  virtual void SetFixEmitter(bool fix) { m_FixEmitter = fix; }
  // A plain object of the same resource id on the root timer.
  virtual CBackgroundObjectPtrT Clone() const;

  // A snapped object on a path puts its centre on the path point nearest to (x, y) (or at its
  // path position, when that point lies within 0.01 of (x, y)).
  void SetOffset(float x, float y) override;
  // The rotation about the centre at the size of the moment.
  void SetAngle(float degrees);
  float GetAngle() const { return m_Angle; }
  void SetAdditive(bool additive) { m_Additive = additive; }
  bool GetAdditive() const { return m_Additive; }
  bool GetFixEmitter() const { return m_FixEmitter; }
  void SetVerticalFlip(bool flip) { m_VerticalFlip = flip; }
  bool IsVerticalFlip() const { return m_VerticalFlip; }
  void SetHorizontalFlip(bool flip) { m_HorizontalFlip = flip; }
  bool IsHorizontalFlip() const { return m_HorizontalFlip; }
  void SetStillVisible(bool visible) { m_StillVisible = visible; }
  bool IsStillVisible() const { return m_StillVisible; }
  const std::wstring& GetResourceId() const { return m_ResourceId; }
  // The object's own timer (the animation's runs below it).
  wz::core::CTimer* GetObjectTimer() { return ownTimer.Get(); }

  // The widget's own drawing only (children and widget effects).
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // The animation, then the plain widget update.
  void DoUpdate() override;

 protected:
  // The flip matrices around the drawing of a kind: vertical, then horizontal.
  void ApplyFlips(wz::graphics::CRenderer& renderer) const;

  wz::core::CTimer* m_ParentTimer;

 private:
  bool m_StillVisible = true;
  std::wstring m_ResourceId;
  float m_Angle = 0.0f;
  bool m_Additive = false;
  bool m_FixEmitter = false;
  bool m_VerticalFlip = false;
  bool m_HorizontalFlip = false;
};

// A picture stretched over the object's box.
class CBackgroundImageObject : public CBackgroundObject {
 public:
  // The image of the texture id; the object takes the image's own size.
  CBackgroundImageObject(const std::wstring& resourceId, wz::core::CTimer* parentTimer);

  // The object's load, then the key state at time 0.
  void Load(const wz::core::CSettingsGroup* element) override;
  using wz::gui::CWidget::Load;
  void SetSize(float width, float height) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  void DoUpdate() override;

  const wz::graphics::CImage& GetImage() const { return m_Image; }

 private:
  wz::graphics::CImage m_Image;
};

// A particle system of the "Particles" definition named by the resource id. Its emitter sits at
// the object's centre: in background coordinates, or, with the fix-emitter flag, in the object's
// own frame (the particles then move and turn with the object).
class CBackgroundParticleSystemObject : public CBackgroundObject {
 public:
  CBackgroundParticleSystemObject(const std::wstring& resourceId, wz::core::CTimer* parentTimer);

  // The object's load, the key state at time 0, then a restart and a pre-warm of "begin_time"
  // seconds in about 1000 steps.
  void Load(const wz::core::CSettingsGroup* element) override;
  using wz::gui::CWidget::Load;
  void SetOffset(float x, float y) override;
  void SetSize(float width, float height) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // The object's update, then the system by its timer's frame delta.
  void DoUpdate() override;

  wz::graphics::CParticleSystem& GetSystem() { return m_System; }
  const wz::graphics::CParticleSystem& GetSystem() const { return m_System; }

 private:
  void PlaceEmitter();

  wz::core::CTimerWrapper m_SystemTimer;
  wz::graphics::CParticleSystem m_System;
};

}  // namespace q5
