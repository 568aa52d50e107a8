/*
 * Turns mouse moves and updates into a delayed tip. A direct move inside the rectangle starts a
 * hover and stores the pointer, DoUpdate measures the wait and calls ShowToolTip on the top
 * window, and a broadcast move outside resets the state and hides the tip. The two flags keep a
 * tip from being requested twice during one stay.
 */
#include "framework/gui/ToolTipHelperWidget.h"

#include "framework/gui/Window.h"
#include "framework/gui/WindowHelpers.h"
#include "platform/os/Clock.h"

namespace wz::gui {

using wz::misc::Vector;

namespace {

CToolTipHelperWidget::TickSourceT g_TickSource = nullptr;

// The top window when it is a script window; null otherwise.
CWindow* TopScriptWindow() { return dynamic_cast<CWindow*>(FindTopModalWindow()); }

// The first owner, climbing from `widget`, that is a window.
CBaseWindow* WindowOf(const CWidget& widget) {
  CBaseWidget* owner = widget.GetParent();
  while (owner) {
    if (CBaseWindow* window = dynamic_cast<CBaseWindow*>(owner)) return window;
    const CWidget* child = dynamic_cast<const CWidget*>(owner);
    owner = child ? child->GetParent() : nullptr;
  }
  return nullptr;
}

}  // namespace

CToolTipHelperWidget::CToolTipHelperWidget() : CWidget(L"ToolTipHelperWidget", 0, BroadcastOnMouseMove) {
  AddFlags(FlagHidden);
}

CToolTipHelperWidget::~CToolTipHelperWidget() = default;

void CToolTipHelperWidget::SetTickSource(TickSourceT source) { g_TickSource = source; }

std::uint32_t CToolTipHelperWidget::Now() { return g_TickSource ? g_TickSource() : wz::os::GetTickCount(); }

void CToolTipHelperWidget::SetText(const std::wstring& text) { m_Text.SetText(L" " + text + L" "); }

void CToolTipHelperWidget::SetParent(CBaseWidget* owner) {
  CWidget::SetParent(owner);
  SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
}

bool CToolTipHelperWidget::OnMouseMove(const Vector<int>& pos, int, bool broadcast) {
  const bool inside = pos.X >= 0 && pos.Y >= 0 && static_cast<float>(pos.X) < m_Size.X &&
                      static_cast<float>(pos.Y) < m_Size.Y;
  // Only the first move of a hover stores the start tick, so moving about does not restart the
  // wait. A hover begun at tick 1000 may show from tick 1501.
  if (!broadcast && inside) {
    if (!m_Hovering) {
      m_HoverStart = Now();
      m_Hovering = true;
    }
    m_LastPointer = pos;
  } else if (broadcast && !inside) {
    if (m_Shown) {
      if (CWindow* top = TopScriptWindow()) top->HideToolTip();
      m_Shown = false;
    }
    m_Hovering = false;
    m_HoverStart = 0;
  }
  return false;
}

void CToolTipHelperWidget::DoUpdate() {
  // After a tip, further moves raise m_Hovering again while m_Shown stays set; this test stops a
  // second request.
  if (!m_Hovering || m_Shown) return;
  if (wz::os::TicksBetween(m_HoverStart, Now()) <= kDelay) return;
  CBaseWindow* window = WindowOf(*this);
  CWindow* top = TopScriptWindow();
  if (window && window == top) {
    // The stored pointer is relative to this widget, so its absolute position is added before the
    // 30 pixel drop.
    const Vector<float> at = GetAbsPos(false);
    top->ShowToolTip(Vector<int>(at) + m_LastPointer + Vector<int>(0, 30), m_Text.GetResolved());
  }
  // A tip another window kept from showing counts as shown until the pointer leaves.
  m_Hovering = false;
  m_HoverStart = 0;
  m_Shown = true;
}

}  // namespace wz::gui
