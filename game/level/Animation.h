#pragma once
// Timing and key states of one animated object. It owns a timer created under the parent timer it
// is given (pausing the parent freezes animation time but leaves the play state alone), maps that
// timer's time to animation time by one of four behaviours, and keeps the key states sorted by time
// together with the spans between neighbours. The timer's pause count is raised exactly once while
// the animation is paused or stopped. The animation destroys its timer, so it must go before the
// time manager does.
//
// Main thread only.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/RefCountedObj.h"
#include "game/level/AnimatedObjectState.h"

namespace wz::core {
class CSettingsGroup;
class CTimer;
}  // namespace wz::core

namespace q5 {

// The span between two key states; the key-state list owns them, the span only points at them.
class SimpleAnimation : public wz::misc::CRefCountedObj {
 public:
  SimpleAnimation() = default;
  SimpleAnimation(CAnimatedObjectState* first, CAnimatedObjectState* second) : m_First(first), m_Second(second) {}

  CAnimatedObjectState* GetFirst() const { return m_First; }
  CAnimatedObjectState* GetSecond() const { return m_Second; }
  void SetFirst(CAnimatedObjectState* first) { m_First = first; }
  void SetSecond(CAnimatedObjectState* second) { m_Second = second; }

 private:
  CAnimatedObjectState* m_First = nullptr;
  CAnimatedObjectState* m_Second = nullptr;
};

typedef boost::intrusive_ptr<SimpleAnimation> SimpleAnimationPtrT;

class CAnimation {
 public:
  enum PlayState : int { Playing = 0, Paused = 1, Stopped = 2 };
  enum Behavior : int { BehaviorOne = 0, BehaviorLoop = 1, BehaviorPingPong = 2, BehaviorInverse = 3 };

  using KeyStates = std::vector<AnimatedObjectStatePtrT>;
  using Spans = std::vector<SimpleAnimationPtrT>;

  // For tests: the steps AddKeyState's walks (to the new state's place, over the spans) have taken
  // on the calling thread, so that a test judges by count how a load grows with its key states.
  static unsigned long long GetAddWalkSteps();

  // Playing, behaviour one, on the given timer (owned from now on; null runs on time 0).
  explicit CAnimation(wz::core::CTimer* timer);
  // Shares the key states and spans; the timer is a clone of the source's.
  CAnimation(const CAnimation& other);
  CAnimation& operator=(const CAnimation&) = delete;
  virtual ~CAnimation();

  // The "animation" element: behaviour loop unless "behavior" names another; nothing for null.
  virtual void Load(const wz::core::CSettingsGroup* element);

  void Play();
  void Pause();
  // Rewinds to 0 and stops (the direction goes forward again).
  void Stop();
  bool IsNotPlaying() const { return m_PlayState != Playing; }
  bool IsStopped() const { return m_PlayState == Stopped; }
  int GetPlayState() const { return m_PlayState; }

  // Advances the animation time from the timer, once per frame.
  void Update();
  float GetTime() const { return m_Time; }
  void SetBehavior(int behavior) { m_Behavior = behavior; }
  int GetBehavior() const { return m_Behavior; }
  bool IsActive() const { return m_Active; }
  wz::core::CTimer* GetTimer() const { return m_Timer; }

  // Sorts the key state in (after those of equal time) and splits or extends the spans.
  bool AddKeyState(const AnimatedObjectStatePtrT& state);
  // Removes the key state and merges the spans on either side; false if null or not ours.
  bool RemoveKeyState(CAnimatedObjectState* state);
  // The span covering the time; before the first and after the last key state, and with a single
  // key state, this animation's own scratch span holding that key state twice; null without key
  // states or when no span covers the time. `hint` names the span likely to hold the time (the
  // index of its first key state): it is checked first, before the search. Without one, the
  // span found last is tried first (an animation that plays moves on within it).
  SimpleAnimation* FindSpan(float time, std::size_t hint);
  SimpleAnimation* FindSpan(float time) { return FindSpan(time, m_LastSpan); }
  // First key state whose time is within 0.001 s of `time`; null if none.
  CAnimatedObjectState* FindKeyStateAt(float time) const;
  int GetKeyStateCount() const { return static_cast<int>(m_KeyStates.size()); }
  void ClearKeyStates();
  const KeyStates& GetKeyStates() const { return m_KeyStates; }
  const Spans& GetSpans() const { return m_Spans; }
  // Mark (SetSpanAnimated) or unmark (SetSpanStill) the span's first key state as the start of
  // an animation; a null span is ignored.
  static void SetSpanAnimated(SimpleAnimation* span);
  static void SetSpanStill(SimpleAnimation* span);

 private:
  void PauseTimer(bool pause);

  int m_PlayState = Playing;
  KeyStates m_KeyStates;
  Spans m_Spans;
  int m_Behavior = BehaviorOne;
  wz::core::CTimer* m_Timer;
  int m_Direction = 1;
  float m_Time = 0.0f;
  bool m_Active = true;
  // Returned by FindSpan when no listed span applies. One per animation, so that a span an
  // editor holds never changes under another object's lookup.
  SimpleAnimationPtrT m_Scratch;
  // The index of the span of the list FindSpan found last.
  std::size_t m_LastSpan = 0;
};

}  // namespace q5
