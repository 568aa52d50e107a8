/*
 * Draws a composite particle system as an effect of its owner and ends the effect when the system
 * reports that it has finished. Load fills the system and the two drawing flags, OnAttach gives it
 * timers, Update steps it, and one of the two draw hooks passes on to DrawParticles, which builds
 * the transform and the fade. A brick is the one kind of owner treated specially.
 */
#include "game/objects/ParticleEffect.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/EffectsFactory.h"
#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"
#include "game/objects/Brick.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CParticleEffect> g_ParticleEffectRegistrar(L"particle_effect");

}  // namespace

wz::misc::Matrix<float> BrickFrameTransform(const CPhysicsBody& body) {
  const wz::misc::Vector<float> scale = body.GetDrawScale();
  const wz::misc::Vector<float> centre = body.GetOriginOffset();
  wz::misc::Matrix<float> world;
  body.GetTransform(world);
  return wz::misc::MatrixScale(scale.X, scale.Y) * wz::misc::MatrixTranslation(centre.X, centre.Y) * world;
}

// The product is divided by 255 so that full alpha changes nothing: 128 on a brick of 255 stays
// 128, while 128 x 128 / 255 gives 64.
int BrickFadeAlpha(int rendererAlpha, int brickAlpha) {
  const int alpha = rendererAlpha * brickAlpha / 255;
  return alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
}

CParticleEffect::CParticleEffect(const std::wstring& name) : CEffect(name), m_Orientation(wz::misc::MatrixIdentity()) {}

CParticleEffect::~CParticleEffect() = default;

bool CParticleEffect::Load(const wz::core::CSettingsGroup& group) {
  m_ParticleSystem.Load(group);
  // An absent attribute leaves the flag as it was, so a second Load without it does not reset it
  // to false.
  if (group.IsValue(L"pre_draw")) m_PreDraw = group.GetBoolValue(L"pre_draw");
  if (group.IsValue(L"relative")) m_Relative = group.GetBoolValue(L"relative");
  return CEffect::Load(group);
}

bool CParticleEffect::OnAttach() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* group = time ? time->AttachTimer(std::wstring(), time->GetTimer(L"game")) : nullptr;
  // The systems leave their old timers before the timer those may hang under goes.
  m_ParticleSystem.AttachTimers(group);
  m_Timer = group;
  return true;
}

void CParticleEffect::Update() {
  if (m_ParticleSystem.Update()) SetFinished(true);
}

void CParticleEffect::PreDraw1(wz::graphics::CRenderer* renderer) {
  if (m_PreDraw) DrawParticles(renderer);
}

void CParticleEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!m_PreDraw) DrawParticles(renderer);
}

void CParticleEffect::SetPos(const wz::misc::Vector<float>& position) { m_ParticleSystem.SetPosition(position); }

void CParticleEffect::DrawParticles(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  renderer->PushState();
  // The orientation turns the particles about the system's position, in the particles' own
  // frame; a brick's frame then places them on the brick.
  const wz::misc::Vector<float>& p = m_ParticleSystem.GetPosition();
  // A particle at the system's position, say (10, 20), moves to (0, 0), is left there by a pure
  // turn and comes back to (10, 20).
  wz::misc::Matrix<float> transform =
      wz::misc::MatrixTranslation(-p.X, -p.Y) * m_Orientation * wz::misc::MatrixTranslation(p.X, p.Y);
  CEffectOwner* owner = GetOwner();
  // The key is what makes the cast below valid, since the effect knows its owner as a
  // CEffectOwner.
  if (owner && owner->GetTypeKey() == GetBrickTypeKey()) {
    const CBrick* brick = static_cast<const CBrick*>(owner);
    if (m_Relative) transform = transform * BrickFrameTransform(brick->GetBody());
    wz::graphics::Color color = renderer->GetColor();
    color.a = BrickFadeAlpha(color.a, brick->GetColor().a);
    renderer->SetColor(color);
  }
  renderer->ApplyMatrix(transform);
  m_ParticleSystem.Render(renderer);
  renderer->PopState();
}

}  // namespace q5
