#pragma once
// A widget effect: a helper hung on a single widget to animate it or to paint extra things
// around it. The widget calls it when it is attached, on each of its updates, and just before
// and after drawing its children. An effect marked dead is removed at the widget's next update.
//
// CEffectClock is the private timer of the timed effects: an unnamed timer under a parent timer
// (the application's root timer when none is given) that lives as long as its effect.
//
// Threads: main thread only.

#include <boost/intrusive_ptr.hpp>

#include "framework/core/RefCountedObj.h"
#include "framework/core/TimerWrapper.h"

namespace wz::graphics {
class CRenderer;
}

namespace wz::gui {

class CBaseWidget;

class CEffect : public wz::misc::CRefCountedObj {
 public:
  virtual void InitWidget(CBaseWidget& /*widget*/) {}
  virtual void UpdateWidget(CBaseWidget& /*widget*/) {}
  virtual void PreDrawWidget(CBaseWidget& /*widget*/, wz::graphics::CRenderer& /*renderer*/) {}
  virtual void PostDrawWidget(CBaseWidget& /*widget*/, wz::graphics::CRenderer& /*renderer*/) {}
  // Whether the effect leaves the widget's own picture as it is and draws only before it (under
  // it), as a shade over the screen does: such an effect does not keep a window from hiding what
  // is under it. False unless an effect says so.
  virtual bool DrawsOnlyUnderWidget() const { return false; }

  void SetDead(bool dead) { m_Dead = dead; }
  bool IsDead() const { return m_Dead; }

 private:
  bool m_Dead = false;
};

typedef boost::intrusive_ptr<CEffect> CEffectPtrT;

class CEffectClock {
 public:
  // A new unnamed timer under `parent`, or under the running application's root timer. Without
  // either the clock stands at 0.
  explicit CEffectClock(wz::core::CTimer* parent);
  // Milliseconds since construction, as the parent's scaled and paused time runs.
  float GetTime() const;
  wz::core::CTimer* GetTimer() { return m_Timer.Get(); }

 private:
  wz::core::CTimerWrapper m_Timer;
};

}  // namespace wz::gui
