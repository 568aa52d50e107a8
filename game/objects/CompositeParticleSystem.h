#pragma once
// A group of particle systems built from one description and handled as a single drawable (ball
// trails and glow, board flames, brick and special-object decorations, particle effects). World
// systems emit at the group's position and leave particles behind, giving trails; "static_draw"
// systems emit around the origin and are rendered offset to the group, so their particles travel
// with it.
//
// Held by intrusive pointers, or embedded in its owner. Every system runs on a timer of its own
// that the composite owns: replacing the timers destroys the old ones, and a copy runs on clones,
// so a copy handed to the level outlives the object it was copied from.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/RefCountedObj.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/ParticleSystem.h"
#include "game/effects/Renderable.h"
#include "game/effects/ScriptMemory.h"

namespace wz::core {
class CTimer;
}

namespace q5 {

class CCompositeParticleSystem : public CRenderable, public wz::misc::CRefCountedObj, public CScriptMemoryHolder {
 public:
  CCompositeParticleSystem();
  // Every field and every system; the copy's systems run on clones of the timers.
  CCompositeParticleSystem(const CCompositeParticleSystem& other);
  CCompositeParticleSystem& operator=(const CCompositeParticleSystem&) = delete;
  ~CCompositeParticleSystem() override;

  // The visible systems: static ones translated to the position, world ones as they are.
  void Render(wz::graphics::CRenderer* renderer) override;

  // One system per "particle" child, from the "Particles" definition named by its "id"
  // ("static_draw" makes it static). Surplus systems go, missing ones are added; the size scale
  // and the two pauses are applied again (a system is paused when either pause covers it). An
  // element without "particle" children changes nothing.
  void Load(const wz::core::CSettingsGroup& element);
  // Every system gets a new unnamed timer under `parent` (null: the root timer); the timers it
  // ran on are destroyed.
  void AttachTimers(wz::core::CTimer* parent);
  // Steps every system; true when every one has finished (also when there is none). An update
  // that finds a system alive clears the restarted mark.
  bool Update();

  // World systems move their emitters there, static ones to (0, 0).
  void SetPosition(const wz::misc::Vector<float>& position);
  const wz::misc::Vector<float>& GetPosition() const { return m_Position; }

  // Particles cleared, timers and ages to 0, bursts re-armed; sets the restarted mark.
  void RestartAll();
  // Bursts re-armed, particles kept; sets the restarted mark.
  void RearmAll();
  // Raises or clears the no-emission flag on every system, or on the world systems only.
  void PauseEmission(bool pause);
  void PauseWorldEmission(bool pause);
  // Raises or clears the endless flag on every system.
  void SetEndless(bool endless);
  // True hides the static systems; world systems are untouched.
  void HideStaticSystems(bool hide);

  // The first system loaded from the definition of that id, or null.
  wz::graphics::CParticleSystem* FindSystem(const std::wstring& id);
  void SetEmissionDirection(float angle);
  // Every system emits `rate` particles per second.
  void SetEmission(float rate);
  // Every system emits its loaded emission times the factor.
  void SetEmissionFactor(float factor);
  float GetEmissionFactor() const { return m_EmissionFactor; }
  void SetEmitterParam(const wz::misc::Vector<float>& size);
  void SetEmitterAngle(float angle);
  // Minimum and maximum start speed of every system.
  void SetStartSpeed(float speed);
  // Runs every system ahead (a pre-warm): `total` milliseconds in steps of `step`.
  void Advance(float total, float step);
  // Every system's sizes become its loaded sizes times the factor.
  void SetSizeScale(float factor);
  float GetSizeScale() const { return m_SizeScale; }
  // Live particles of all systems.
  int GetParticleCount() const;

  // True from construction, RestartAll or RearmAll until an Update sees a live system.
  bool IsRestarted() const { return m_Restarted; }
  // The result of the last Update.
  bool IsAllFinished() const { return m_AllFinished; }
  bool IsEmissionPaused() const { return m_EmissionPaused; }
  bool IsWorldEmissionPaused() const { return m_WorldEmissionPaused; }

  // The systems in description order.
  int GetSystemCount() const { return static_cast<int>(m_Systems.size()); }
  wz::graphics::CParticleSystem& GetSystem(int index) { return m_Systems.at(static_cast<std::size_t>(index))->system; }
  const wz::graphics::CParticleSystem& GetSystem(int index) const {
    return m_Systems.at(static_cast<std::size_t>(index))->system;
  }
  bool IsStaticSystem(int index) const { return m_Systems.at(static_cast<std::size_t>(index))->staticDraw; }
  bool IsSystemVisible(int index) const { return m_Systems.at(static_cast<std::size_t>(index))->visible; }

 private:
  struct Entry {
    // A system on a new unnamed timer under the root timer.
    Entry();
    // A copy of the system on a clone of the other's timer.
    Entry(const Entry& other);
    Entry& operator=(const Entry&) = delete;

    wz::graphics::CParticleSystem system;
    bool staticDraw = false;
    bool visible = true;
    wz::core::Float5 baseSizes;
    float baseEmission = 0.0f;
    wz::core::CTimerWrapper timer;
  };

  void MoveEmitter(Entry& entry);
  static void SetFlag(wz::graphics::CParticleSystem& system, int flag, bool on);

  bool m_Restarted = true;
  bool m_AllFinished = false;
  wz::misc::Vector<float> m_Position;
  // Held by pointer: the timer handle an entry owns is not movable.
  std::vector<std::unique_ptr<Entry>> m_Systems;
  float m_SizeScale = 1.0f;
  bool m_EmissionPaused = false;
  bool m_WorldEmissionPaused = false;
  float m_EmissionFactor = 1.0f;
};

using CCompositeParticleSystemPtrT = boost::intrusive_ptr<CCompositeParticleSystem>;

}  // namespace q5
