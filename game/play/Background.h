#pragma once
// An animated background: a named scene of picture and particle-system objects (in file order,
// which is their update and drawing order) and the paths they follow, read from an element
// "background" of the backgrounds file. The level shows one behind its objects, the background
// widget on any screen.
//
// The scene runs on an unnamed timer of its own under the timer it is given; every object's
// timers hang below it, so pausing or slowing that parent pauses or slows the whole scene. The
// paths are held in a list whose elements never move: objects keep plain pointers into it.
//
// Main thread only.

#include <deque>
#include <list>
#include <string>

#include "framework/core/TimerWrapper.h"
#include "game/level/Path.h"
#include "game/play/BackgroundObject.h"

namespace wz::core {
class CSettingsGroup;
class CTimer;
}  // namespace wz::core
namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CBackground {
 public:
  using Objects = std::deque<CBackgroundObjectPtrT>;

  // The scene's timer under `parentTimer` (null: the time manager's root).
  explicit CBackground(wz::core::CTimer* parentTimer = nullptr);
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  // Empties the scene, then reads "setting", the paths under "paths" and the objects "image" and
  // "particle_system" under "objects" (other elements are skipped); null leaves it empty.
  void Load(const wz::core::CSettingsGroup* group);
  // Play, stop (rewind to 0 and show the states there) or pause every object's animation.
  void Play();
  void Stop();
  void Pause();
  // Every particle system starts again, cold; pictures are untouched.
  void Reset();
  // Every object's animation, and the particle systems by their timers.
  void Update();
  // Every object in file order, whatever its layer; DrawStill skips the particle systems.
  void Draw(wz::graphics::CRenderer* renderer);
  void DrawStill(wz::graphics::CRenderer* renderer);

  const std::wstring& GetSetting() const { return m_Setting; }
  // Moves the scene's timer, with every timer below it, under `parent` (null: the root).
  void SetParentTimer(wz::core::CTimer* parent);
  wz::core::CTimer* GetTimer() { return m_Timer.Get(); }
  // The first path of that id, or null.
  CPath* FindPath(int id);

  const Objects& GetObjects() const { return m_Objects; }
  const std::list<CPath>& GetPaths() const { return m_Paths; }

 private:
  // Declared first: destroyed after the objects whose timers hang below it and that point into
  // the paths.
  wz::core::CTimerWrapper m_Timer;
  std::list<CPath> m_Paths;
  std::wstring m_Setting;
  Objects m_Objects;
};

}  // namespace q5
