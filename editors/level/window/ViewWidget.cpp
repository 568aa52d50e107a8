/*
 * Shifts the drawing of its children by the distance the scroll bars have moved since Init. Init
 * must come first, as it finds the objects widget and stores the bars' starting values; SetScroll
 * then turns later values into the offset that DoDraw applies. Moving a bar changes nothing here
 * until SetScroll is called.
 */
#include "editors/level/window/ViewWidget.h"

#include "editors/level/window/ObjectsWidget.h"
#include "framework/core/Matrix.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/ScrollWidget.h"

namespace q5::le {

namespace {

float ValueOf(const wz::gui::CScrollWidget* bar) { return bar ? bar->GetValue() : 0.0f; }

}  // namespace

// The level is drawn only inside the view: objects past its edge would cover the scroll bars and
// the panel beside it.
CLevelEditorMainWindow::CViewWidget::CViewWidget() : wz::gui::CWidget(std::wstring(), 0, 0) {
  AddFlags(FlagClipDraw);
}

CLevelEditorMainWindow::CViewWidget::~CViewWidget() = default;

void CLevelEditorMainWindow::CViewWidget::Init(q5::CBackground* background, CLayerList* layers,
                                               const CPathEditorControlPtrT& pathEditorControl,
                                               const CLevelRef* level, const wz::gui::CScrollWidget* scrollH,
                                               const wz::gui::CScrollWidget* scrollV) {
  // Null when the child is missing or of another class; the view then still scrolls its other
  // children.
  m_ObjectsWidget = dynamic_cast<CObjectsWidget*>(GetWidget(L"object_widget", false));
  if (m_ObjectsWidget) m_ObjectsWidget->Init(background, layers, pathEditorControl, level);
  m_StartScroll = Vec(ValueOf(scrollH), ValueOf(scrollV));
}

void CLevelEditorMainWindow::CViewWidget::SetScroll(const wz::gui::CScrollWidget* scrollH,
                                                    const wz::gui::CScrollWidget* scrollV) {
  // A bar that stood at 50 at Init and now stands at 80 gives -30; back at 50 it gives 0.
  m_ViewOffset = Vec(m_StartScroll.X - ValueOf(scrollH), m_StartScroll.Y - ValueOf(scrollV));
}

void CLevelEditorMainWindow::CViewWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  renderer.ApplyMatrix(wz::misc::MatrixTranslation(m_ViewOffset.X, m_ViewOffset.Y));
  wz::gui::CWidget::DoDraw(renderer);
}

}  // namespace q5::le
