/*
 * Draws the edited level each frame from pointers that Init stores once. DoDraw follows the
 * address of the window's level pointer anew on each call, so a change of level is seen without
 * another Init. The background, layer list and level pointer are held as raw pointers, so they
 * must outlive the widget's drawing.
 */
#include "editors/level/window/ObjectsWidget.h"

#include "editors/level/objects/LightControl.h"
#include "framework/graphics/Renderer.h"

namespace q5::le {

CLevelEditorMainWindow::CViewWidget::CObjectsWidget::CObjectsWidget() : wz::gui::CWidget(std::wstring(), 0, 0) {}

CLevelEditorMainWindow::CViewWidget::CObjectsWidget::~CObjectsWidget() = default;

void CLevelEditorMainWindow::CViewWidget::CObjectsWidget::Init(q5::CBackground* background, CLayerList* layers,
                                                               const CPathEditorControlPtrT& pathEditorControl,
                                                               const CLevelRef* level) {
  m_Background = background;
  m_Layers = layers;
  m_PathEditorControl = pathEditorControl;
  m_Level = level;
}

void CLevelEditorMainWindow::CViewWidget::CObjectsWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  if (!m_Level || !*m_Level) return;
  // The return above skips this, so GetLights keeps the previous lights while no level is shown.
  m_Lights.clear();
  if (m_Layers) {
    for (const CLayerPtrT& layer : *m_Layers) {
      for (const CControlPtrT& control : *layer) {
        const CNode* node = control->GetTreeNode();
        if (!node || node->GetUserType() != NodeLight) continue;
        if (auto* light = dynamic_cast<CLightControl*>(control.get())) m_Lights.push_back(CLightControlPtrT(light));
      }
    }
  }
  if (m_Background) m_Background->Draw(&renderer);
  if (m_Layers) m_Layers->Draw(renderer, m_Lights, &(*m_Level)->GetContent());
  if (m_PathEditorControl) m_PathEditorControl->Draw(renderer);
}

}  // namespace q5::le
