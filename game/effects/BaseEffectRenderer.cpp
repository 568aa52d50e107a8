/*
 * Places an owner's drawing on the renderer and supplies the do-nothing base renderer.
 * ApplyOwnerState changes the renderer's colour and matrix for good, so a drawing brackets it with
 * a CRendererStateGuard to get the earlier state back.
 */
#include "game/effects/BaseEffectRenderer.h"

#include "framework/graphics/Renderer.h"

namespace q5 {

wz::misc::Matrix<float> EffectOwnerState::GetTransform() const {
  // Half the size is the turning point. With size 40x20, position (100, 50), scale 1 and a half
  // turn, corner (40, 20) moves to (20, 10), turns to (-20, -10) and lands on (100, 50), the
  // opposite corner.
  const wz::misc::Vector<float> half(size.X / 2.0f, size.Y / 2.0f);
  return wz::misc::MatrixScale(scale.X, scale.Y)
      .Multiply(wz::misc::MatrixTranslation(-half.X, -half.Y))
      .Multiply(rotation)
      .Multiply(wz::misc::MatrixTranslation(position.X + half.X, position.Y + half.Y));
}

void ApplyOwnerState(wz::graphics::CRenderer* renderer, const EffectOwnerState& state) {
  // Works on a copy because the state is const. Two calls without a restore between them would
  // compound both colour and transform.
  wz::graphics::Color color = state.color;
  color.Modulate(renderer->GetColor());
  renderer->SetColor(color);
  renderer->ApplyMatrix(state.GetTransform());
}

CBaseEffectRenderer::CBaseEffectRenderer(const CBaseEffectDataPtrT& /*data*/) {}

CBaseEffectDataPtrT CBaseEffectRenderer::GetData() const {
  return new CBaseEffectData(std::wstring(), std::wstring());
}

bool CBaseEffectRenderer::Update(EffectOwnerState& /*state*/) { return false; }

void CBaseEffectRenderer::PreDraw1(wz::graphics::CRenderer* /*renderer*/, const EffectOwnerState& /*state*/,
                                   const EffectLightListT& /*lights*/) {}

void CBaseEffectRenderer::PostDraw1(wz::graphics::CRenderer* /*renderer*/, const EffectOwnerState& /*state*/,
                                    const EffectLightListT& /*lights*/) {}

void CBaseEffectRenderer::PreDraw0(wz::graphics::CRenderer* /*renderer*/) {}

void CBaseEffectRenderer::PostDraw0(wz::graphics::CRenderer* /*renderer*/) {}

CRendererStateGuard::CRendererStateGuard(wz::graphics::CRenderer* renderer) : m_Renderer(renderer) {
  m_Renderer->PushState();
}

CRendererStateGuard::~CRendererStateGuard() { m_Renderer->PopState(); }

}  // namespace q5
