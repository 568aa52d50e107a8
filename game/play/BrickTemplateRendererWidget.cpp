/*
 * Shows one brick-template renderer inside a widget and keeps it centred: a new renderer and a new
 * size both lead to the same centring step. Drawing passes the widget's lights along, and each
 * update records whether the renderer has finished.
 */
#include "game/play/BrickTemplateRendererWidget.h"

#include "framework/gui/WidgetFactory.h"
#include "framework/gui/WidgetReaders.h"

namespace q5 {

namespace {

wz::gui::CWidget* CreateBrickTemplateRendererWidget() { return new CBrickTemplateRendererWidget(); }

const bool g_Registered =
    wz::gui::GetWidgetFactory().Register(L"brick_template_renderer_widget", &CreateBrickTemplateRendererWidget);

}  // namespace

CBrickTemplateRendererWidget::CBrickTemplateRendererWidget() : wz::gui::CWidget(std::wstring(), 0, 0) {
  (void)g_Registered;
}

CBrickTemplateRendererWidget::CBrickTemplateRendererWidget(const CBrickTemplateRendererPtrT& renderer,
                                                           const wz::misc::Vector<float>& size)
    : CBrickTemplateRendererWidget() {
  // The renderer is first centred in the widget's initial size; the SetSize() that follows centres
  // it again in the real one.
  SetRenderer(renderer);
  SetSize(size.X, size.Y);
}

CBrickTemplateRendererWidget::~CBrickTemplateRendererWidget() = default;

void CBrickTemplateRendererWidget::SetSize(float width, float height) {
  wz::gui::CWidget::SetSize(width, height);
  CentreRenderer();
}

void CBrickTemplateRendererWidget::Load(const wz::core::CSettingsGroup& element,
                                        const wz::core::CSettingsGroup& templates) {
  wz::gui::CWidget::Load(element, templates);
  SetSize(wz::gui::ReadLengthAttribute(element, L"size_x"), wz::gui::ReadLengthAttribute(element, L"size_y"));
}

void CBrickTemplateRendererWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  if (m_Renderer) m_Renderer->Draw(&renderer, m_Lights);
}

// Without a renderer there is nothing to wait for, so the widget reports finished.
void CBrickTemplateRendererWidget::DoUpdate() { m_Finished = m_Renderer ? m_Renderer->Update() : true; }

void CBrickTemplateRendererWidget::SetRenderer(const CBrickTemplateRendererPtrT& renderer) {
  m_Renderer = renderer;
  CentreRenderer();
}

void CBrickTemplateRendererWidget::SyncRenderers() {
  if (m_Renderer) m_Renderer->SyncRenderers();
}

void CBrickTemplateRendererWidget::CentreRenderer() {
  if (!m_Renderer) return;
  const wz::misc::Vector<float>& size = GetSize();
  // The position is relative to the widget: a size of 64 by 32 puts the renderer at (32, 16).
  m_Renderer->SetPosition(size.X / 2.0f, size.Y / 2.0f);
}

}  // namespace q5
