/*
 * Previews one brick template without a level by keeping a list of effect renderers that runs
 * parallel to the template's effect data. Size, angle, scale and light coefficient are read from
 * the template each time a state is built, so edits to them show at once, while colour and
 * position live here and carry over between frames. Update passes one state through the effects
 * and saves what they did to those two. Draw builds the state again and puts the image between the
 * effects' two passes. A changed effect list is picked up only by calling SyncRenderers.
 */
#include "game/objects/BrickTemplateRenderer.h"

#include "framework/core/Matrix.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "game/level/Light.h"

namespace q5 {

CBrickTemplateRendererPtrT CreateBrickTemplateRenderer(const CBrickTemplatePtrT& brickTemplate, bool useVirtualImage) {
  if (!brickTemplate) return nullptr;
  return CBrickTemplateRendererPtrT(new CBrickTemplateRenderer(brickTemplate, useVirtualImage));
}

CBrickTemplateRenderer::CBrickTemplateRenderer(const CBrickTemplatePtrT& brickTemplate, bool useVirtualImage)
    : m_Template(brickTemplate), m_UseVirtualImage(useVirtualImage) {
  SyncRenderers();
}

void CBrickTemplateRenderer::SyncRenderers() {
  if (!m_Template) return;
  const CBrickTemplate::EffectsT& effects = m_Template->GetEffects();
  // Compares data objects by identity, place by place, so data edited in place keeps its renderer.
  // For effects {A, null}, the renderers {a, null} are current; putting B in place of A rebuilds
  // the whole list, not just that entry.
  bool upToDate = m_Renderers.size() == effects.size();
  for (std::size_t i = 0; upToDate && i < effects.size(); ++i)
    upToDate = m_Renderers[i] ? m_Renderers[i]->GetData() == effects[i] : !effects[i];
  if (upToDate) return;
  m_Renderers.clear();
  // A null entry of the list keeps its place with no renderer.
  for (const CBaseEffectDataPtrT& data : effects) m_Renderers.push_back(data ? data->CreateRenderer() : nullptr);
}

EffectOwnerState CBrickTemplateRenderer::GetOwnerState() const {
  EffectOwnerState state;
  state.color = m_Color;
  state.position = m_Position;
  if (!m_Template) return state;
  state.rotation = wz::misc::MatrixRotation(m_Template->GetAngle());
  state.size = m_Template->GetShapeSize();
  if (!m_Template->GetImages().empty()) {
    if (const CVisualImage* image = m_Template->GetImage()) {
      // The axes scale independently: a 64x32 texture on a template of size 32x32 gives (0.5, 1).
      const wz::misc::Vector<int> texture = image->GetImage().GetTextureSize();
      // A missing texture (no width or height) leaves the image unscaled rather than dividing by 0.
      if (texture.X > 0 && texture.Y > 0)
        state.scale = wz::misc::Vector<float>(state.size.X / static_cast<float>(texture.X),
                                              state.size.Y / static_cast<float>(texture.Y));
    }
  }
  state.lightCoefficient = m_Template->GetLightCoefficient();
  return state;
}

bool CBrickTemplateRenderer::Update() {
  EffectOwnerState state = GetOwnerState();
  bool finished = false;
  // No early exit: later effects must still get their step after one has reported its end.
  for (const CBaseEffectRendererPtrT& renderer : m_Renderers)
    if (renderer && renderer->Update(state)) finished = true;
  // Only these two survive the call. Whatever an effect does to rotation, size or scale is lost
  // when the next GetOwnerState reads the template again.
  m_Color = state.color;
  m_Position = state.position;
  if (!m_Template) return finished;
  const bool hasImage = !m_Template->GetImages().empty() || m_Template->GetImage();
  return hasImage ? false : finished;
}

void CBrickTemplateRenderer::Draw(wz::graphics::CRenderer* renderer, const EffectLightListT& lights) {
  if (!renderer || !m_Template) return;
  const EffectOwnerState state = GetOwnerState();
  for (const CBaseEffectRendererPtrT& effect : m_Renderers)
    if (effect) effect->PreDraw1(renderer, state, lights);

  const CVisualImage* image = m_UseVirtualImage ? m_Template->GetImage() : m_Template->GetTopImage();
  if (image) {
    EffectOwnerState shifted = GetOwnerState();
    // The image is placed by its corner, not its centre: a 40x20 template centred on (100, 100)
    // starts at (80, 90). The effects keep the centred state.
    shifted.position = wz::misc::Vector<float>(shifted.position.X - shifted.size.X / 2.0f,
                                               shifted.position.Y - shifted.size.Y / 2.0f);
    const wz::misc::Matrix<float> transform = shifted.GetTransform();
    // A size, angle or position that is not finite would hand NaN to the device.
    if (transform.IsFinite()) {
      CRendererStateGuard guard(renderer);
      ApplyOwnerState(renderer, shifted);
      const wz::graphics::CImage& picture = image->GetImage();
      picture.Draw(renderer);
      // The lights take positions back into the image's frame; a template of width or height 0
      // has no such way back, and is left unlit.
      const wz::misc::Matrix<float> inverse = wz::misc::MatrixInvert(transform);
      if (inverse.IsFinite()) {
        // The accumulator is made anew inside the loop, so nothing gathered for one light is
        // handed to the next.
        for (const CLight* light : lights) {
          if (!light) continue;
          LightAccumulator base;
          light->Illuminate(renderer, picture, inverse, shifted.lightCoefficient, nullptr, &base);
        }
      }
    }
  }

  for (const CBaseEffectRendererPtrT& effect : m_Renderers)
    if (effect) effect->PostDraw1(renderer, state, lights);
}

}  // namespace q5
