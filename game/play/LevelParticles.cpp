// The level's free particle systems: trails and bursts that objects hand over when they go, kept
// until their particles have died out.

#include "game/play/Level.h"

namespace q5 {

void CLevel::AddParticleSystem(const CCompositeParticleSystemPtrT& system) {
  if (!system) return;
  system->SetEndless(false);
  InsertByLayer(system.get());
  m_ParticleSystems.push_back(system);
}

void CLevel::UpdateParticleSystems() {
  for (auto it = m_ParticleSystems.begin(); it != m_ParticleSystems.end();) {
    if (!(*it)->Update()) {
      ++it;
      continue;
    }
    RemoveFromDrawList(it->get());
    it = m_ParticleSystems.erase(it);
  }
}

}  // namespace q5
