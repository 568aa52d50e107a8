#pragma once
// Effect data for particle decorations around an owner. The particle id selects an "Effects"
// definition, whose systems the renderer loads; pre_draw puts them over the owner (true) or
// under it (false); relative turns them with the owner. Made from a definition of type
// "particle_effect" (or as the particle part of destruction data) and written back as a
// reference to it.
//
// Threads: the main thread, and the loader thread during template loading.

#include "game/effects/BaseEffectData.h"

namespace wz::core {
class CTimer;
}

namespace q5 {

class CParticleEffectData;

class CParticleEffectData : public CBaseEffectData {
 public:
  CParticleEffectData(const std::wstring& id, const std::wstring& type);
  CParticleEffectData(const CParticleEffectData& other) = default;

  CBaseEffectDataPtrT Clone() const override;
  // "id" into the particle id, "pre_draw", "relative", then the base.
  void Load(const wz::core::CSettingsGroup& element) override;
  // <predefined_effect id /> with the data's own id.
  void Save(wz::misc::CXmlElement* element) const override;
  // A particle renderer without a parent timer; the base renderer (drawing nothing) when no
  // particle renderer is registered.
  CBaseEffectRendererPtrT CreateRenderer() override;
  bool IsEqual(CBaseEffectDataPtrT other) const override;

  bool GetPreDraw() const { return m_PreDraw; }
  void SetPreDraw(bool preDraw) { m_PreDraw = preDraw; }
  bool GetRelative() const { return m_Relative; }
  void SetRelative(bool relative) { m_Relative = relative; }
  const std::wstring& GetParticleId() const { return m_ParticleId; }
  void SetParticleId(const std::wstring& id) { m_ParticleId = id; }

 protected:
  std::pair<const char* const*, std::size_t> SavedAttributes() const override;

 private:
  bool m_PreDraw = false;
  bool m_Relative = false;
  std::wstring m_ParticleId;
};

using CParticleEffectDataPtrT = boost::intrusive_ptr<CParticleEffectData>;

// The particle renderer draws a composite particle system, which lives with the game objects
// above this library; that library registers the renderer's maker here when it is linked.
using ParticleRendererMaker = CBaseEffectRendererPtrT (*)(const CParticleEffectDataPtrT& data,
                                                          wz::core::CTimer* parentTimer);
void SetParticleRendererMaker(ParticleRendererMaker maker);
// A particle renderer of the data under the parent timer; null when no maker is registered.
CBaseEffectRendererPtrT CreateParticleRenderer(const CParticleEffectDataPtrT& data, wz::core::CTimer* parentTimer);

}  // namespace q5
