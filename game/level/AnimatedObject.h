#pragma once
// The mix-in that lets an object be animated by timed key states. It owns one animation (clock,
// play state, key states and spans), turns the animation time into the two key states to show
// and a blend coefficient, and hands them to ApplyStates, which each kind implements for its own
// properties. A kind that lets key states be added overrides CreateState. The object follows a
// path it does not own (the level or background owns it) when the snap flag is set.
//
// Main thread only; the owner calls UpdateAnimation once per frame after the timers advanced.

#include "game/level/AnimatedObjectState.h"
#include "game/level/Animation.h"
#include "game/level/Path.h"

namespace wz::core {
class CSettingsGroup;
class CTimer;
}  // namespace wz::core

namespace q5 {

class CAnimatedObject {
 public:
  enum AnimBehavior : int { AnimOne = 0, AnimLoop = 1, AnimPingPong = 2, AnimInverse = 3 };

  // The animation runs on a new anonymous timer under `parentTimer` (the running application's
  // root timer for null), playing from now on.
  explicit CAnimatedObject(wz::core::CTimer* parentTimer);
  // Shares the key states; the animation's timer is cloned.
  CAnimatedObject(const CAnimatedObject& other);
  CAnimatedObject& operator=(const CAnimatedObject&) = delete;
  virtual ~CAnimatedObject() = default;

  // A key state of the object's own kind at that time, filled with the object's current state;
  // nothing when the kind makes no key states.
  virtual void AddKeyState(float time);
  virtual bool RemoveKeyState(CAnimatedObjectState* state);
  virtual void SetSnap(bool snap) { m_Snap = snap; }
  // Stores the object's current properties; the base stores the path location.
  virtual void StoreState(CAnimatedObjectState& state);
  // The animation from the first direct "animation" child and the key states from the first
  // "state" element found depth first and its later "state" siblings; nothing for null.
  virtual void Load(const wz::core::CSettingsGroup* element);
  // A new key state of the object's kind; null in the base.
  virtual AnimatedObjectStatePtrT CreateState();
  // Shows `first`, or the blend of `first` and `second` (which may be null) at k; true in the base.
  virtual bool ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k);

  void PlayAnimation() { m_Animation.Play(); }
  void PauseAnimation() { m_Animation.Pause(); }
  // Stops and shows the state at time 0.
  void StopAnimation();
  void SetAnimationBehavior(int behavior) { m_Animation.SetBehavior(behavior); }
  int GetAnimationBehavior() const { return m_Animation.GetBehavior(); }
  bool IsSnap() const { return m_Snap; }
  // Advances the animation and applies its time; true while not playing.
  bool UpdateAnimation();
  // Applies the key states at time t unless t was the last time applied (within 0.001 s); `hint`
  // as FindSpan takes it.
  bool ApplyTime(float t);
  bool ApplyTime(float t, std::size_t hint);
  void ResetAppliedTime() { m_AppliedTime = -1.0f; }
  float GetAppliedTime() const { return m_AppliedTime; }
  void SetAppliedTime(float time) { m_AppliedTime = time; }

  CPath* GetPath() const { return m_Path; }
  // False when it is the path already held.
  bool SetPath(CPath* path);
  CPathLocation& GetPathLocation() { return m_PathLocation; }
  const CPathLocation& GetPathLocation() const { return m_PathLocation; }
  void SetPathLocation(const CPathLocation& location) { m_PathLocation = location; }

  CAnimation& GetAnimation() { return m_Animation; }
  const CAnimation& GetAnimation() const { return m_Animation; }
  int GetKeyStateCount() const { return m_Animation.GetKeyStateCount(); }
  CAnimatedObjectState* FindKeyStateAt(float time) const { return m_Animation.FindKeyStateAt(time); }
  void ClearKeyStates() { m_Animation.ClearKeyStates(); }
  const CAnimation::KeyStates& GetKeyStates() const { return m_Animation.GetKeyStates(); }
  const CAnimation::Spans& GetSpans() const { return m_Animation.GetSpans(); }
  void SetSpanAnimated(SimpleAnimation* span) { CAnimation::SetSpanAnimated(span); }
  void SetSpanStill(SimpleAnimation* span) { CAnimation::SetSpanStill(span); }
  SimpleAnimation* FindSpan(float time) { return m_Animation.FindSpan(time); }

 private:
  CAnimation m_Animation;
  float m_AppliedTime = -1.0f;
  CPath* m_Path = nullptr;
  bool m_Snap = false;
  CPathLocation m_PathLocation;
};

}  // namespace q5
