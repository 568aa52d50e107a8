#pragma once
// One-shot particle spawner: on attach to a level it clones its prototype into the level's free
// particle systems at its layer. It then lingers idle in the effect list until the level clears
// it; attached to anything but a level it does nothing.
//
// Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/Vector.h"
#include "game/effects/Effect.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CLevelParticleEffect : public CEffect {
 public:
  explicit CLevelParticleEffect(const std::wstring& name);

  // The prototype from the element's "particle" entries, then the name.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // The prototype restarts on a new child of "game"; a copy of it goes to a level owner.
  bool OnAttach() override;

  void SetPos(const wz::misc::Vector<float>& position) { m_Picture.SetPosition(position); }
  const CCompositeParticleSystem& GetPicture() const { return m_Picture; }
  int GetLayer() const { return static_cast<int>(m_Layer); }

 private:
  CCompositeParticleSystem m_Picture;
  float m_Layer = 160.0f;
};

using CLevelParticleEffectPtrT = boost::intrusive_ptr<CLevelParticleEffect>;

}  // namespace q5
