#pragma once
// The widget that draws the level in the editing view ("q5_le_objects_widget"): nothing while the
// main window shows no level; otherwise the level background, then every layer (the first on top)
// lit by every light control of the level, collected before any layer draws, then the paths. Its
// own children are not drawn; the tools, children of the view, draw above it.
//
// The light list is kept and refilled each frame, so drawing allocates no list. Made by the
// widget factory; the view's Init gives it what it draws. Main thread only.

#include "editors/level/window/ViewWidget.h"

namespace q5::le {

class CLevelEditorMainWindow::CViewWidget::CObjectsWidget : public wz::gui::CWidget {
 public:
  // Empty id, layer 0, no broadcast.
  CObjectsWidget();
  ~CObjectsWidget() override;

  // The background, the layers and paths to draw, and the place of the window's level pointer.
  void Init(q5::CBackground* background, CLayerList* layers, const CPathEditorControlPtrT& pathEditorControl,
            const CLevelRef* level);
  void DoDraw(wz::graphics::CRenderer& renderer) override;

  // The lights of the last drawing, in layer and control order.
  const LightControlsT& GetLights() const { return m_Lights; }

 private:
  CLayerList* m_Layers = nullptr;
  const CLevelRef* m_Level = nullptr;
  CPathEditorControlPtrT m_PathEditorControl;
  q5::CBackground* m_Background = nullptr;
  LightControlsT m_Lights;
};

}  // namespace q5::le
