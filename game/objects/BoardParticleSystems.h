#pragma once
// Engine flames and central particles of the board (a base class of it). Each flame consists of
// two mirrored composite systems, one at either end: moving sideways makes the flame at the end
// it moves towards flare and the other dim, and both return to idle when it stops. All come from
// the "board" constants, so every board looks alike. The board updates this with itself and
// draws flames first, central system second.
//
// The decay runs on an unnamed child of "bonus_main_timer", the particles on timers under
// "visual_effects_timer". Main thread only.

#include <vector>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/objects/CompositeParticleSystem.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CBoardParticleSystems {
 public:
  struct Flame {
    wz::misc::Vector<float> offset;
    float angle = 0.0f;
    // The accumulated sideways motion (positive: towards the left).
    float motion = 0.0f;
    float sleepFactor = 1.0f;
    float motionGain = 1.0f;
    float slowFactor = 1.0f;
    float fastFactor = 1.0f;
    float minimum = 1.0f;
    float maximum = 1.0f;
    float restingFactor = 1.0f;
    CCompositeParticleSystemPtrT left;
    CCompositeParticleSystemPtrT right;
  };

  // Reads "board" > "board_flame_systems" > "system" (one flame each) and the central system.
  CBoardParticleSystems();
  CBoardParticleSystems(const CBoardParticleSystems&) = delete;
  CBoardParticleSystems& operator=(const CBoardParticleSystems&) = delete;

  // The owner's centre, its size and its dip: the flames' strengths, places and particles, and
  // the central system over the owner.
  void Update(const wz::misc::Vector<float>& position, const wz::misc::Vector<float>& size, float dip);
  // Each flame's left, then right system, flames in order.
  void DrawFlames(wz::graphics::CRenderer* renderer);

  CCompositeParticleSystem& GetCentralSystem() { return *m_Central; }
  const std::vector<Flame>& GetFlames() const { return m_Flames; }
  // The emitter rectangle of the central system: x, y, width, height.
  const float* GetCentralRect() const { return m_CentralRect; }

 private:
  static void LoadFlame(const wz::core::CSettingsGroup& element, Flame& flame);
  static void UpdateFlame(Flame& flame, const wz::misc::Vector<float>& corner, const wz::misc::Vector<float>& size,
                          float dip);

  std::vector<Flame> m_Flames;
  float m_CentralRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  CCompositeParticleSystemPtrT m_Central;
  wz::misc::Vector<float> m_LastPosition{-1.0f, -1.0f};
  wz::core::CTimerWrapper m_Timer;
};

}  // namespace q5
