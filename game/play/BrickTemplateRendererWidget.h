#pragma once
// Displays a brick-template renderer at the template's natural size, centred. Used for the cells
// of the level editor's template table, the brick-template editor's preview and
// the previews of its effect dialogs. Layouts create it from the element
// "brick_template_renderer_widget" ("size_x", "size_y"). It keeps its renderer (and so the
// template) alive; the lights belong to whoever set them, who empties the list before releasing
// them. It draws only the renderer: no children, no widget effects, no outline.
//
// Main thread only.

#include "framework/core/Vector.h"
#include "framework/gui/Widget.h"
#include "game/effects/BaseEffectRenderer.h"
#include "game/objects/BrickTemplateRenderer.h"

namespace q5 {

class CBrickTemplateRendererWidget;
using CBrickTemplateRendererWidgetPtrT = boost::intrusive_ptr<CBrickTemplateRendererWidget>;

class CBrickTemplateRendererWidget : public wz::gui::CWidget {
 public:
  // Empty id, layer 0, no broadcasts; no renderer, no lights.
  CBrickTemplateRendererWidget();
  // The same, then the renderer, then the size.
  CBrickTemplateRendererWidget(const CBrickTemplateRendererPtrT& renderer, const wz::misc::Vector<float>& size);
  ~CBrickTemplateRendererWidget() override;

  // The base's resize, then the renderer moves to the new centre.
  void SetSize(float width, float height) override;
  // The widget's common attributes, then the size from "size_x" and "size_y" (0 when absent).
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The renderer with the widget's lights, and nothing else.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // The renderer's frame; remembers whether it finished (so does a frame without a renderer).
  void DoUpdate() override;

  // Null empties the widget; a renderer is placed at the centre of the current size.
  void SetRenderer(const CBrickTemplateRendererPtrT& renderer);
  const CBrickTemplateRendererPtrT& GetRenderer() const { return m_Renderer; }
  // A copy of the list, in its order; the lights are not held.
  void SetLights(const EffectLightListT& lights) { m_Lights = lights; }
  const EffectLightListT& GetLights() const { return m_Lights; }
  // The renderer's SyncRenderers, after the template's effect data changed.
  void SyncRenderers();
  // Whether the last frame's renderer reported it had finished, or there was no renderer; false
  // before the first frame.
  bool IsFinished() const { return m_Finished; }

 private:
  void CentreRenderer();

  CBrickTemplateRendererPtrT m_Renderer;
  EffectLightListT m_Lights;
  bool m_Finished = false;
};

}  // namespace q5
