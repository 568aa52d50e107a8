/*
 * Puts a background scene into a widget: the name picks an element of the settings tree, a new
 * scene is loaded from it, and the widget then passes its drawing and updates on to that scene.
 * Play and Stop also switch the widget's hidden and disabled flags. Without a scene the widget
 * still works and the scene calls are skipped.
 */
#include "game/play/BackgroundWidget.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/WidgetFactory.h"

namespace q5 {

namespace {

wz::gui::CWidget* CreateBackgroundWidget() { return new CBackgroundWidget(); }

const bool g_Registered =
    wz::gui::GetWidgetFactory().Register(L"background_not_edit_widget", &CreateBackgroundWidget);

const wz::core::CSettingsGroup* FindBackground(const std::wstring& name) {
  return wz::core::GetAppSettings().GetChildByAttributeRef(L"background", L"name", name, true);
}

}  // namespace

CBackgroundWidget::CBackgroundWidget() : wz::gui::CWidget(std::wstring(), 0, 0) { (void)g_Registered; }

CBackgroundWidget::~CBackgroundWidget() {
  Stop();
  m_Background.reset();
}

void CBackgroundWidget::SetBackgroundId(const std::wstring& name) {
  if (name == m_Name) return;
  if (!FindBackground(name)) {
    m_Background.reset();
    return;
  }
  m_Name = name;
  if (m_Name.empty()) {
    m_Background.reset();
    return;
  }
  m_Background = std::make_unique<CBackground>(nullptr);
  m_Background->Load(FindBackground(m_Name));
}

void CBackgroundWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWidget::Load(element, templates);
  SetBackgroundId(element.GetValue(L"background_name"));
  // A new widget counts as stopped, and Stop() returns at once in that state. Clearing the flag
  // lets a later Stop() hide and disable a widget that was only loaded and never played.
  m_Stopped = false;
}

void CBackgroundWidget::Play() {
  if (m_Background) m_Background->Play();
  RemFlags(FlagHidden | FlagDisabled);
  m_Stopped = false;
}

bool CBackgroundWidget::Stop() {
  if (m_Stopped) return false;
  if (m_Background) m_Background->Stop();
  AddFlags(FlagHidden | FlagDisabled);
  m_Stopped = true;
  return true;
}

void CBackgroundWidget::Reset() {
  if (m_Background) m_Background->Reset();
}

void CBackgroundWidget::Pause() {
  if (m_Background) m_Background->Pause();
}

void CBackgroundWidget::SetParentTimer(wz::core::CTimer* parent) {
  if (m_Background) m_Background->SetParentTimer(parent);
}

void CBackgroundWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  wz::gui::CWidget::DoDraw(renderer);
  if (!m_Background) return;
  renderer.PushState();
  // The colour is set inside the pushed state, so it ends with PopState(). The children are drawn
  // before it and keep their own colours.
  renderer.SetColor(GetColor());
  m_Background->Draw(&renderer);
  renderer.PopState();
}

void CBackgroundWidget::DoUpdate() {
  wz::gui::CWidget::DoUpdate();
  if (m_Background) m_Background->Update();
}

}  // namespace q5
