/*
 * Draws one texture centred on the owner's position, either before or after the owner. Both hooks
 * call Draw and tell it which of them is calling; Draw goes on only for the one that the data's
 * pre_draw selects, so the texture appears once per owner.
 */
#include "game/effects/ImageEffectRenderer.h"

#include "framework/graphics/Renderer.h"

namespace q5 {

CImageEffectRenderer::CImageEffectRenderer(const boost::intrusive_ptr<CImageEffectData>& data)
    : CBaseEffectRenderer(data), m_Data(data) {}

void CImageEffectRenderer::PreDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                                    const EffectLightListT& /*lights*/) {
  Draw(renderer, state, false);
}

void CImageEffectRenderer::PostDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                                     const EffectLightListT& /*lights*/) {
  Draw(renderer, state, true);
}

void CImageEffectRenderer::Draw(wz::graphics::CRenderer* renderer, const EffectOwnerState& state, bool pass) const {
  // The flag is true when called from PostDraw1, so pre_draw set means drawn after the owner and
  // pre_draw clear means drawn before it.
  if (!m_Data || m_Data->GetPreDraw() != pass || !renderer) return;
  CRendererStateGuard guard(renderer);
  const wz::graphics::CImage& image = m_Data->GetTexture().GetImage();
  const wz::misc::Vector<int> textureSize = image.GetTextureSize();
  // Works on a copy, because the size and position are replaced by the texture's own while the
  // rest of the owner's state is kept.
  EffectOwnerState local = state;
  local.size = wz::misc::Vector<float>(static_cast<float>(textureSize.X) * local.scale.X,
                                       static_cast<float>(textureSize.Y) * local.scale.Y);
  // Goes from the centre to the corner. A 64 by 32 texture at scale 0.5 has size 32 by 16, so a
  // centre of (100, 100) gives (84, 92).
  local.position = wz::misc::Vector<float>(local.position.X - local.size.X / 2.0f,
                                           local.position.Y - local.size.Y / 2.0f);
  ApplyOwnerState(renderer, local);
  image.Draw(renderer);
}

}  // namespace q5
