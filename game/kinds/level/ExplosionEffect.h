#pragma once
// The level-wide explosion: a timed effect on the level. Attached, it starts its particle picture
// and its sound at the centre; in the frame its countdown ends it kills the bricks whose centre
// lies inside the explosion radius and pushes every brick within the affect radius away from the
// centre, with an impulse that falls off linearly from the explosion radius to the affect radius.
// Mines, the nuke, rockets, scripts and the brick explosion effect make it in code and load it
// from an "effect" element of "Effects"; it is not made by the factory under a type of its own.
//
// The particle description is held by shared pointer, so a reload of the effects file between
// loading and attaching leaves it valid. Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/SettingsGroup.h"
#include "framework/core/Vector.h"
#include "game/effects/TimerEffect.h"

namespace q5 {

class CLevel;

class CExplosionEffect : public CTimerEffect {
 public:
  // The countdown runs on a child of "bonus_main_timer".
  explicit CExplosionEffect(const std::wstring& name);

  // "time" and "name" (the timed effect), the radii, the impulses, "particle_effect" (the id of
  // the "effect" element of "Effects" whose "particle" entries make the picture) and "sound".
  // Absent or unreadable numbers keep their values; false only when the timed part fails.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // With the "debug_render" setting: the affect radius in white and the explosion radius in red.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // The countdown; in the frame it ends, the blast.
  void Update() override;
  // Picture (on a level owner only) and sound at the centre, then the countdown starts.
  bool OnAttach() override;

  void SetPos(const wz::misc::Vector<float>& centre) { m_Centre = centre; }
  const wz::misc::Vector<float>& GetPos() const { return m_Centre; }
  // Above -1 it is the picture's layer; otherwise 170 with a radius above 0, else 160.
  void SetParticleLayer(float layer) { m_ParticleLayer = layer; }
  // The layer the picture is given when the effect is attached.
  int GetPictureLayer() const;

  float GetExplosionRadius() const { return m_ExplosionRadius; }
  float GetAffectRadius() const { return m_AffectRadius; }
  const wz::core::SettingsGroupPtrT& GetParticleDescription() const { return m_ParticleDescription; }

  // The push a brick at `offset` from the centre gets: along the offset, max impulse up to the
  // explosion radius, falling linearly to min impulse at the affect radius. Zero at the centre
  // itself (there is no direction) and when the result would not be finite. Equal radii give
  // the max impulse.
  wz::misc::Vector<float> ImpulseAt(const wz::misc::Vector<float>& offset) const;
  // Kills and pushes the level's bricks as the ended countdown does.
  void Blast(CLevel& level);

 private:
  wz::misc::Vector<float> m_Centre;
  float m_ExplosionRadius = 0.0f;
  float m_AffectRadius = 0.0f;
  float m_MinImpulse = 0.0f;
  float m_MaxImpulse = 0.0f;
  std::wstring m_Sound;
  float m_ParticleLayer = -1.0f;
  wz::core::SettingsGroupPtrT m_ParticleDescription;
  bool m_Blasted = false;
};

using CExplosionEffectPtrT = boost::intrusive_ptr<CExplosionEffect>;

// The "effect" element of "Effects" with that id, held so that it outlives a reload of the
// effects file; empty for an empty id, none found or no running application.
wz::core::SettingsGroupPtrT FindSharedEffectDefinition(const std::wstring& id);
// Whether the application's "settings" group has "debug_render" on.
bool IsDebugRenderOn();

}  // namespace q5
