/*
 * Fits a particle system into the position, outline and angle of a clip object in one of two ways.
 * With a fixed emitter these go into the system itself, so its emitter is moved, turned and
 * resized. Otherwise the system stays unturned where it is, and Draw places its whole picture with
 * a matrix. The outline is kept as a scale against the particle's base size, and SetPoly passes
 * that scale on, so a change of mode or particle takes full effect only when the outline is set
 * again.
 */
#include "framework/anim/ParticleObject.h"

#include <algorithm>
#include <cmath>

#include "framework/anim/ClipValues.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/Rect.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "framework/graphics/Renderer.h"

namespace wz::misc::anim {

namespace {

// Shortest side assumed for an emitter when the outline is worked out. It gives a point emitter an
// outline with an area and keeps SetPoly from dividing by zero.
constexpr float kMinBaseSide = 50.0f;

}  // namespace

CParticleObject::CParticleObject(const std::string& particleId) : m_System(nullptr) {
  m_System.SetTimer(m_Timer.get());
  SetFixEmitter(true);
  SetParticle(particleId);
}

CParticleObject::CParticleObject(const CParticleObject& other)
    : CClipObject(other),
      m_Timer(other.m_Timer),
      m_System(other.m_System),
      m_ParticleId(other.m_ParticleId),
      m_Angle(other.m_Angle),
      m_Color(other.m_Color),
      m_FixEmitter(other.m_FixEmitter),
      m_AdvanceTime(other.m_AdvanceTime),
      m_Scale(other.m_Scale),
      m_ScaleParticles(other.m_ScaleParticles),
      m_BaseEmitterSize(other.m_BaseEmitterSize),
      m_BaseQuantity(other.m_BaseQuantity),
      m_Flips(other.m_Flips),
      m_Pos(other.m_Pos) {
  // The copy's system must run on the copy's own timer, since the original's timer is destroyed
  // with the original.
  m_System.SetTimer(m_Timer.get());
}

void CParticleObject::SetParticle(const std::string& particleId) {
  m_System.Restart();
  m_System.Load(wz::core::GetParticlesSettings().GetChildByAttribute(L"particle", L"id",
                                                                     wz::misc::AnsiToWide(particleId), true));
  m_ParticleId = particleId;
  // Only the time run ahead is limited; m_AdvanceTime keeps the value given and is saved
  // unchanged.
  const int ahead = std::clamp(m_AdvanceTime, 0, kMaxAdvanceTime);
  if (ahead > 0) m_System.Advance(static_cast<float>(ahead), 20.0f);
  // Scaling starts from these loaded values, not from the current ones, so repeated SetPoly calls
  // do not pile up.
  m_BaseQuantity = m_System.GetParameters().Emission;
  m_BaseEmitterSize = m_System.GetParameters().EmitterSize;
}

void CParticleObject::SetFixEmitter(bool fix) {
  m_FixEmitter = fix;
  // Setting each value to itself sends it down the route of the new mode: into the system, or held
  // back for Draw.
  SetObjectPos(GetPos());
  m_System.ForgetLastPosition();
  SetAngle(GetAngle());
  SetPoly(GetPoly());
}

void CParticleObject::SetScaleParticles(bool scale) {
  m_ScaleParticles = scale;
  SetPoly(GetPoly());
}

Vector<float> CParticleObject::EffectiveBaseSize() const {
  return Vector<float>(std::max(m_BaseEmitterSize.X, kMinBaseSide), std::max(m_BaseEmitterSize.Y, kMinBaseSide));
}

void CParticleObject::SetPoly(const Poly<4>& poly) {
  const Vector<float> d = poly.Point(2) - poly.Point(0);
  const Vector<float> base = EffectiveBaseSize();
  // An outline beyond the float range reads as no size rather than an infinite one.
  m_Scale = Vector<float>(UsableClipValue(std::fabs(d.X) / base.X), UsableClipValue(std::fabs(d.Y) / base.Y));
  if (!m_ScaleParticles) {
    // Emission grows with the area so that the density stays the same: a base of 10 at scale 2 by
    // 2 passes 40.
    m_System.SetQuantityK(m_BaseQuantity * m_Scale.X * m_Scale.Y);
    m_System.SetScale(1.0f, 1.0f);
  } else if (m_FixEmitter) {
    m_System.SetScale(m_Scale.X, m_Scale.Y);
  } else {
    // Here Draw's matrix does the scaling, so the system gets its base values back; scaling in
    // both places would count twice.
    m_System.SetQuantityK(m_BaseQuantity);
    m_System.SetScale(1.0f, 1.0f);
    m_System.SetEmitterSize(m_BaseEmitterSize.X, m_BaseEmitterSize.Y);
  }
  if (m_FixEmitter || !m_ScaleParticles)
    m_System.SetEmitterSize(m_BaseEmitterSize.X * m_Scale.X, m_BaseEmitterSize.Y * m_Scale.Y);
}

Poly<4> CParticleObject::GetPoly() const {
  const Vector<float> base = EffectiveBaseSize();
  // This reverses the division in SetPoly, so SetPoly(GetPoly()) keeps the scale and merely
  // applies it again. The mode setters and ResetPoly rely on that.
  const Vector<float> q(m_Scale.X * base.X, m_Scale.Y * base.Y);
  return Poly4FromRect(Rect<float>(-q.X / 2.0f, -q.Y / 2.0f, q.X, q.Y));
}

void CParticleObject::ResetPoly() {
  m_Scale = Vector<float>(1.0f, 1.0f);
  SetPoly(GetPoly());
}

void CParticleObject::SetAngle(float angle) {
  m_Angle = angle;
  // A free emitter is held at angle 0 because Draw turns the whole picture; passing the angle here
  // too would turn it twice.
  m_System.SetEmitterAngle(m_FixEmitter ? angle : 0.0f);
}

void CParticleObject::SetAdditiveBlend(bool additive) {
  const int flags = m_System.GetFlags();
  m_System.SetFlags(additive ? flags | wz::graphics::CParticleSystem::FlagAdditive
                             : flags & ~wz::graphics::CParticleSystem::FlagAdditive);
}

bool CParticleObject::IsAdditiveBlend() const {
  return (m_System.GetFlags() & wz::graphics::CParticleSystem::FlagAdditive) != 0;
}

void CParticleObject::SetObjectPos(const Vector<float>& pos) {
  m_Pos = pos;
  if (m_FixEmitter) m_System.MoveTo(pos);
}

void CParticleObject::Draw(wz::graphics::CRenderer& renderer) {
  if (!IsVisible()) return;
  renderer.PushState();
  renderer.SetColor(m_Color);
  // A fixed emitter without flips already has its place and angle in the system and needs no
  // matrix.
  if (!m_FixEmitter || m_Flips != 0) {
    const float mx = (m_Flips & FlipHorizontal) ? -1.0f : 1.0f;
    const float my = (m_Flips & FlipVertical) ? -1.0f : 1.0f;
    const Vector<float>& emitter = m_System.GetPosition();
    // The emitter is brought to the origin first, so that turning and mirroring happen about it,
    // and the result is then moved to m_Pos. With both at (100, 50), a horizontal flip takes a
    // particle from (110, 50) to (90, 50).
    Matrix<float> m = MatrixTranslation(-emitter.X, -emitter.Y);
    if (m_FixEmitter) {
      m = m.Multiply(MatrixScale(mx, my));
    } else {
      m = m.Multiply(MatrixRotation(m_Angle));
      if (m_ScaleParticles) m = m.Multiply(MatrixScale(m_Scale.X * mx, m_Scale.Y * my));
    }
    m = m.Multiply(MatrixTranslation(m_Pos.X, m_Pos.Y));
    renderer.ApplyMatrix(m);
  }
  m_System.Draw(&renderer);
  renderer.PopState();
}

void CParticleObject::Load(const wz::core::CSettingsGroup& element, LoadPathHelper* paths) {
  const std::string id = element.IsValue(L"p_id") ? ReadClipString(element, L"p_id") : std::string();
  m_AdvanceTime = element.IsValue(L"adv_time") ? ReadClipInt(element, L"adv_time") : 0;
  // The advance time must be known before SetParticle, which uses it. The two switches follow,
  // since each applies the outline again with the new particle's base values.
  SetParticle(id);
  SetFixEmitter(ReadClipBool(element, L"fix_emit"));
  SetScaleParticles(ReadClipBool(element, L"scale"));
  CClipObject::Load(element, paths);
}

void CParticleObject::SaveAttributes(wz::misc::CXmlElement& element) const {
  CClipObject::SaveAttributes(element);
  element.Attr("p_id", m_System.GetId());
  element.Attr("fix_emit", m_FixEmitter);
  element.Attr("adv_time", m_AdvanceTime);
  element.Attr("scale", m_ScaleParticles);
}

}  // namespace wz::misc::anim
