/*
 * Builds a tool panel from its settings: Load swaps in a new back image before the base class
 * reads the element, SetSize keeps that image as large as the panel, and a static initializer
 * registers the class.
 */
#include "editors/background/PanelWidget.h"

#include "framework/core/SettingsGroup.h"
#include "framework/gui/WidgetFactory.h"

namespace q5::bge {

CPanelWidget::CPanelWidget(const std::wstring& id) : wz::gui::CWidget(id, 0, 0) {}

CPanelWidget::~CPanelWidget() {
  if (m_BackImage) RemoveWidget(m_BackImage.get());
  m_BackImage.reset();
}

void CPanelWidget::SetSize(float width, float height) {
  wz::gui::CWidget::SetSize(width, height);
  // No back image exists until Load has run.
  if (m_BackImage) m_BackImage->SetSize(width, height);
}

void CPanelWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  if (m_BackImage) RemoveWidget(m_BackImage.get());
  SweepDeadChildren();
  m_BackImage = new wz::gui::CImageWidget(element.GetValue(L"back_image"), std::wstring(), 0, 0);
  wz::graphics::CImage& picture = m_BackImage->GetImage();
  picture.SetFlags(picture.GetFlags() | wz::graphics::CImage::FlagBoxImage);
  m_BackImage->SetOffset(0.0f, 0.0f);
  // Takes the panel's size as it is now; a later change through SetSize reaches the image by the
  // override above.
  m_BackImage->SetSize(GetSize().X, GetSize().Y);
  AddWidget(m_BackImage);
  wz::gui::CWidget::Load(element, templates);
}

namespace {

wz::gui::CWidget* CreatePanelWidget() { return new CPanelWidget(); }

[[maybe_unused]] const bool kPanelRegistered = wz::gui::GetWidgetFactory().Register(L"panel_widget", CreatePanelWidget);

}  // namespace

}  // namespace q5::bge
