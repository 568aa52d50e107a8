#pragma once
// Draws one brick template outside a level, as the editors show templates: the template's image
// centred on a position, stretched to the template's size and turned by its angle, tinted by a
// colour and lit by the caller's lights, with the template's effect data drawn around it by one
// effect renderer each. Held by intrusive pointers (the preview widget, editor lists); it keeps
// its template and its effect renderers alive. Made only through CreateBrickTemplateRenderer.
//
// A texture of width or height 0 leaves the image unscaled, and a transform without an inverse
// (a template of width or height 0) leaves the image unlit; nothing that is not finite reaches
// the renderer.
//
// Main thread only.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "framework/base/Color.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/Vector.h"
#include "game/data/BrickTemplate.h"
#include "game/effects/BaseEffectRenderer.h"

namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CBrickTemplateRenderer;
using CBrickTemplateRendererPtrT = boost::intrusive_ptr<CBrickTemplateRenderer>;

// A renderer of the template; useVirtualImage: the image drawn is the one the template's virtual
// GetImage chooses (else the base template's image of the highest step). Null for a null
// template.
CBrickTemplateRendererPtrT CreateBrickTemplateRenderer(const CBrickTemplatePtrT& brickTemplate, bool useVirtualImage);

class CBrickTemplateRenderer : public wz::misc::CRefCountedObj {
 public:
  using RenderersT = std::vector<CBaseEffectRendererPtrT>;

  ~CBrickTemplateRenderer() override = default;
  CBrickTemplateRenderer(const CBrickTemplateRenderer&) = delete;
  CBrickTemplateRenderer& operator=(const CBrickTemplateRenderer&) = delete;

  // Rebuilds every effect renderer when the list no longer matches the template's effect data
  // (another length, or another data object at some place); otherwise keeps them, with their
  // timers and particle systems.
  void SyncRenderers();
  void SetPosition(float x, float y) { m_Position = wz::misc::Vector<float>(x, y); }
  void SetColor(const wz::graphics::Color& color) { m_Color = color; }
  const wz::misc::Vector<float>& GetPosition() const { return m_Position; }
  const wz::graphics::Color& GetColor() const { return m_Color; }
  const CBrickTemplatePtrT& GetTemplate() const { return m_Template; }
  const RenderersT& GetRenderers() const { return m_Renderers; }
  bool UsesVirtualImage() const { return m_UseVirtualImage; }

  // The template's drawing state centred on the position: colour, rotation by the template's
  // angle, its size, the scale that stretches the chosen image's texture to that size, the
  // light coefficient.
  EffectOwnerState GetOwnerState() const;
  // One frame of the effect renderers, each seeing the state the ones before it changed; the
  // colour and position they leave stay. True when the preview has finished: never while the
  // template has an image, else once some effect renderer reports it has finished.
  bool Update();
  // The effect renderers' pre-draw, the image lit by each light in list order, their post-draw.
  void Draw(wz::graphics::CRenderer* renderer, const EffectLightListT& lights);

 private:
  friend CBrickTemplateRendererPtrT CreateBrickTemplateRenderer(const CBrickTemplatePtrT&, bool);
  CBrickTemplateRenderer(const CBrickTemplatePtrT& brickTemplate, bool useVirtualImage);

  CBrickTemplatePtrT m_Template;
  wz::misc::Vector<float> m_Position;
  RenderersT m_Renderers;
  wz::graphics::Color m_Color{255, 255, 255, 255};
  bool m_UseVirtualImage;
};

}  // namespace q5
