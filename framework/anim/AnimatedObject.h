#pragma once
// The key-state machinery of every clip object: a list of key states kept in ascending time with
// no two at the same time, a timer of its own (an unnamed child of the root timer, made stopped:
// time 0, paused), an animation type and direction that turn the timer's time into a clip time,
// and the application of the state at a clip time: the key states around it are found, blended
// by the derived class (InterpolateState) and handed to it (ApplyState).
//
// Times are whole milliseconds. Key times below 0 are outside what files and editors give: a last
// key state at or before 0 makes the clip time 0 for every type. Refusals are reported only by
// results (InsertKeyState of a taken time, DeleteKeyState of a foreign entry); nothing is logged.
//
// A copy runs on a timer of its own, started at the original's time with its pause count, so
// destroying a copy never stops the original. Every object must go before the time manager does.
// Main thread only. The only instantiation is CAnimatedObject<CClipObjectState>
// (AnimatedObject.cpp).

#include <list>

#include "framework/anim/OwnTimer.h"
#include "framework/core/GenericIterator.h"

namespace wz::misc::anim {

// For tests: the steps the walks over key states (to a new key state's place, to the key states
// around a clip time) have taken on the calling thread, so that a test judges by count how a cost grows
// with the key states.
unsigned long long KeyStateSteps();

template <class StateT>
class CAnimatedObject {
 public:
  enum AnimationTypes : int { AnimationTypeOnce = 0, AnimationTypeLoop = 1, AnimationTypePingPong = 2 };
  enum AnimationDirections : int { AnimationDirectionForward = 0, AnimationDirectionBackward = 1 };

  struct KeyState {
    int Time = 0;
    // Blend from this key state towards the next; otherwise this state holds until the next one.
    bool Interpolate = false;
    StateT State;
  };
  using KeyStates = std::list<KeyState>;
  using KeyStateIterator = wz::misc::CGenericIterator<KeyStates>;
  using ConstKeyStateIterator = wz::misc::CConstGenericIterator<KeyStates>;

  // Attaches the timer to the running application's time manager (none without one: the timer's
  // time then reads 0) and stops it.
  CAnimatedObject();
  // Key states, type, direction and current state copied; the timer copied (see above).
  CAnimatedObject(const CAnimatedObject& other);
  CAnimatedObject& operator=(const CAnimatedObject&) = delete;
  virtual ~CAnimatedObject();

  // Writes into `state` the mix, at fraction k, of the key states around the current time.
  virtual void InterpolateState(float k, StateT& state) = 0;
  virtual void ApplyState(const StateT& state) = 0;

  // Play takes one pause step off a paused timer; Pause pauses a running one; Stop rewinds to 0
  // and pauses. None of them applies a state: the next UpdateState does.
  void Play();
  void Pause();
  void Stop();

  // Values of 3 and above (2 and above for the direction) are ignored.
  void SetAnimationType(AnimationTypes type);
  AnimationTypes GetAnimationType() const { return m_Type; }
  void SetAnimationDirection(AnimationDirections direction);
  AnimationDirections GetAnimationDirection() const { return m_Direction; }

  // The timer's time as a clip time: 0..P for the last key time P, by type and direction.
  int GetTime() const;
  // P, doubled for ping-pong; 0 without key states.
  int GetPeriodTime() const;
  // Sets the timer's time (nothing at all without key states); with `apply` the state at the
  // clip time is applied.
  void SetTime(int time, bool apply);

  // False, and nothing changes, when a key state of that time exists.
  bool InsertKeyState(int time, bool interpolate, const StateT& state, bool apply);
  // False when `key` is not one of this object's key states.
  bool DeleteKeyState(KeyState* key, bool apply);
  KeyState* FindKeyState(int time);
  unsigned EnumKeyStates() const { return static_cast<unsigned>(m_KeyStates.size()); }
  // Empties the list, forgets the last applied time and stops.
  void ClearKeyStates();
  KeyStateIterator GetKeyStates() { return KeyStateIterator(m_KeyStates); }
  ConstKeyStateIterator GetKeyStates() const { return ConstKeyStateIterator(m_KeyStates); }

  // Applies the state at the clip time when it differs from the last one applied.
  void UpdateState();

 protected:
  // Applies the state at clip time t (whether or not it changed).
  void ApplyTime(int t);
  // The key states around the last applied time; null before an application, and the next one
  // null past the last key state.
  const KeyState* GetPrevKeyState() const { return m_Prev; }
  const KeyState* GetNextKeyState() const { return m_Next; }
  const StateT& GetCurrentState() const { return m_Current; }
  int GetLastAppliedTime() const { return m_LastTime; }
  KeyStates& GetKeyStateList() { return m_KeyStates; }

 private:
  KeyStates m_KeyStates;
  AnimationTypes m_Type = AnimationTypeOnce;
  AnimationDirections m_Direction = AnimationDirectionForward;
  int m_LastTime = 0;
  const KeyState* m_Prev = nullptr;
  const KeyState* m_Next = nullptr;
  StateT m_Current;
  COwnTimer m_Timer;
};

}  // namespace wz::misc::anim
