/*
 * Turns the delay into a deadline counted from the moment of attachment; the first update at or
 * past it marks both widget and effect dead.
 */
#include "game/ui/RemoveWidgetEffect.h"

#include "framework/gui/BaseWidget.h"
#include "game/ui/AppTime.h"

namespace q5 {

void CRemoveWidgetEffect::InitWidget(wz::gui::CBaseWidget& widget) {
  CEffect::InitWidget(widget);
  m_Start = GetAppTime();
}

void CRemoveWidgetEffect::UpdateWidget(wz::gui::CBaseWidget& widget) {
  CEffect::UpdateWidget(widget);
  if (GetAppTime() < m_Start + m_Delay) return;
  widget.AddFlags(wz::gui::CBaseWidget::FlagDead);
  SetDead(true);
}

}  // namespace q5
