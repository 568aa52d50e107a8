/*
 * Runs a composite particle effect inside a widget, on a timer that the widget owns. Load fills
 * the composite, hangs its timers below that one and runs it ahead; from then on each update moves
 * it to the widget's offset and each draw renders it.
 */
#include "game/play/ParticleWidget.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/WidgetFactory.h"

namespace q5 {

namespace {

wz::gui::CWidget* CreateParticleWidget() { return new CParticleWidget(); }

const bool g_Registered = wz::gui::GetWidgetFactory().Register(L"particle_widget", &CreateParticleWidget);

// Null without a time manager, which is why SetParentTimer checks for a timer first.
wz::core::CTimer* NewRootTimer() {
  wz::core::CTimeManager* manager = wz::core::GetTimeManager();
  return manager ? manager->AttachTimer(std::wstring(), nullptr) : nullptr;
}

}  // namespace

CParticleWidget::CParticleWidget() : wz::gui::CWidget(std::wstring(), 0, 8), m_Timer(NewRootTimer()) {
  (void)g_Registered;
}

CParticleWidget::~CParticleWidget() = default;

void CParticleWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWidget::Load(element, templates);
  const wz::core::CSettingsGroup& effect =
      wz::core::GetEffectsSettings().GetChildByAttribute(L"effect", L"id", element.GetValue(L"particle_system_id"));
  m_Particles.Load(effect);
  // Follows the loading, which fills the composite, and precedes the restart, so that the effect
  // starts on the widget's timer.
  m_Particles.AttachTimers(m_Timer.Get());
  m_Particles.RestartAll();
  // That is 1000 steps, all done within this call.
  m_Particles.Advance(10000.0f, 10.0f);
}

unsigned CParticleWidget::GetParticleCount() const {
  const int count = m_Particles.GetParticleCount();
  // A negative count becomes 0; a plain cast would turn -1 into a huge number.
  return count > 0 ? static_cast<unsigned>(count) : 0u;
}

void CParticleWidget::SetEmissionPaused(bool paused) { m_Particles.PauseEmission(paused); }

void CParticleWidget::SetParentTimer(wz::core::CTimer* parent) {
  wz::core::CTimer* timer = m_Timer.Get();
  if (!timer) return;
  if (!parent) {
    // Climbs to the topmost ancestor, starting at the parent so that the timer can never become
    // its own parent. A timer without a parent is left alone.
    parent = timer->GetParent();
    while (parent && parent->GetParent()) parent = parent->GetParent();
    if (!parent) return;
  }
  timer->SetParent(parent);
}

void CParticleWidget::Burst() { m_Particles.RearmAll(); }

void CParticleWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  // The widget drawing has translated by the offset; the composite places its particles there
  // itself.
  renderer.ApplyMatrix(wz::misc::MatrixTranslation(-GetOffset().X, -GetOffset().Y));
  m_Particles.Render(&renderer);
}

void CParticleWidget::DoUpdate() {
  m_Particles.SetPosition(GetOffset());
  m_Particles.Update();
  wz::gui::CWidget::DoUpdate();
}

}  // namespace q5
