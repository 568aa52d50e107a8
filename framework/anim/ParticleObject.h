#pragma once
// The particle kind of a clip object: a particle system loaded by id from the application's
// "Particles" settings, on a timer of its own that Play, Pause and Stop of the key states leave
// alone. The outline's size over the emitter's base size (each side at least 50) is the object's
// scale, which grows the emitter and the amount of particles, or, with "scale particles", the
// particles themselves.
//
// "fix emitter" (default for new objects) moves only the emitter, leaving emitted particles in
// place; otherwise the system is rendered through the object's transform (translation, rotation,
// plus scale and mirroring when particles scale). The
// advance time (how far a system is run ahead when it is loaded) takes effect at the next
// SetParticle and runs at most kMaxAdvanceTime ahead. Its element adds "p_id", "fix_emit",
// "adv_time" and "scale".

#include <string>

#include "framework/anim/ClipObject.h"
#include "framework/anim/OwnTimer.h"
#include "framework/graphics/ParticleSystem.h"

namespace wz::misc::anim {

class CParticleObject : public CClipObject {
 public:
  // Files may ask for any advance; running a system ahead costs a step per 20 ms.
  static constexpr int kMaxAdvanceTime = 10000;

  explicit CParticleObject(const std::string& particleId);
  // The system copied onto a timer of its own, at the original's time.
  CParticleObject(const CParticleObject& other);

  // Restarts the system from the definition of that id (an empty one when there is none) and
  // runs it ahead by the advance time.
  void SetParticle(const std::string& particleId);
  const std::string& GetParticleId() const { return m_ParticleId; }
  void SetFixEmitter(bool fix);
  bool IsFixEmitter() const { return m_FixEmitter; }
  void SetAdvanceTime(int ms) { m_AdvanceTime = ms; }
  int GetAdvanceTime() const { return m_AdvanceTime; }
  void SetScaleParticles(bool scale);
  bool IsScaleParticles() const { return m_ScaleParticles; }
  std::string GetClassType() const { return GetType(); }
  const Vector<float>& GetScale() const { return m_Scale; }
  const wz::graphics::CParticleSystem& GetSystem() const { return m_System; }

  void Draw(wz::graphics::CRenderer& renderer) override;
  void Update() override { m_System.Update(); }
  std::string GetResourceId() const override { return m_ParticleId; }
  Vector<float> GetPos() const override { return m_Pos; }
  void SetPoly(const Poly<4>& poly) override;
  Poly<4> GetPoly() const override;
  void ResetPoly() override;
  void SetAngle(float angle) override;
  float GetAngle() const override { return m_Angle; }
  void SetColor(const wz::graphics::Color& color) override { m_Color = color; }
  wz::graphics::Color GetColor() const override { return m_Color; }
  void SetAdditiveBlend(bool additive) override;
  bool IsAdditiveBlend() const override;
  int GetFlipFlags() const override { return m_Flips; }
  void SetFlipFlags(int flags) override { m_Flips = flags; }
  void Reload() override { m_System.SetTexture(m_System.GetTextureId()); }
  void Load(const wz::core::CSettingsGroup& element, LoadPathHelper* paths) override;
  std::string GetType() const override { return "particle"; }
  std::unique_ptr<CClipObject> Clone() const override { return std::make_unique<CParticleObject>(*this); }
  void SetObjectPos(const Vector<float>& pos) override;
  void SaveAttributes(wz::misc::CXmlElement& element) const override;

 private:
  // The base emitter size, each side at least 50.
  Vector<float> EffectiveBaseSize() const;

  COwnTimer m_Timer;
  wz::graphics::CParticleSystem m_System;
  std::string m_ParticleId;
  float m_Angle = 0.0f;
  wz::graphics::Color m_Color;
  bool m_FixEmitter = true;
  int m_AdvanceTime = 0;
  Vector<float> m_Scale{1.0f, 1.0f};
  bool m_ScaleParticles = false;
  Vector<float> m_BaseEmitterSize;
  float m_BaseQuantity = 0.0f;
  int m_Flips = 0;
  Vector<float> m_Pos;
};

}  // namespace wz::misc::anim
