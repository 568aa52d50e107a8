/*
 * Implements windows as a chain: each window holds at most one child window, and a child takes
 * over the input of the window that holds it. Every input handler first offers its event to the
 * child through ToChildWindow; without one, keys go to the focused widget and then to the base
 * class, and mouse events straight to the base class. Drawing and updating also run down the
 * chain, own content first. DoModal links a window in as the child and blocks in the host's nested
 * loop until EndModal leaves it.
 */
#include "framework/gui/BaseWindow.h"

#include "framework/core/Log.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/Widget.h"

namespace wz::gui {

using wz::misc::Vector;

namespace {

// Either flag bars a widget or child window from input. Hidden is not among them, so a hidden
// widget that has the focus still gets keys.
constexpr unsigned kNoInput = CBaseWidget::FlagDisabled | CBaseWidget::FlagDead;

}  // namespace

CBaseWindow::CBaseWindow(const std::wstring& id) : CBaseWidget(id) {}

// Both the focused widget and the child window can outlive this window, so their raw links back to
// it are cleared. The child's link is left alone when it already names another parent.
CBaseWindow::~CBaseWindow() {
  if (m_FocusedWidget) m_FocusedWidget->SetFocusWindow(nullptr);
  if (m_ChildWindow && m_ChildWindow->m_ParentWindow == this) m_ChildWindow->m_ParentWindow = nullptr;
}

// Climbs the parent links and adds up the offsets: a child at (20, 10) in a root window at (100,
// 50) is at (120, 60) on the screen.
Vector<float> CBaseWindow::GetAbsPos(bool toScreen) const {
  if (!toScreen) return Vector<float>();
  return m_ParentWindow ? m_Offset + m_ParentWindow->GetAbsPos(true) : m_Offset;
}

// Null just clears the focus. A disabled or dead widget is still recorded as the focused one but
// is not told so, and KeyTarget passes it over while either flag is set.
void CBaseWindow::SetChildFocused(CWidget* widget) {
  if (widget == m_FocusedWidget) return;
  // Holds both while their handlers run, which may drop the last other reference.
  CWidgetPtrT old(m_FocusedWidget);
  CWidgetPtrT now(widget);
  if (old) {
    // The link goes first, so the handler for losing the focus already sees a widget without a
    // focus window.
    old->SetFocusWindow(nullptr);
    if (!(old->GetFlags() & kNoInput)) old->SetFocused(false);
  }
  if (now && !(now->GetFlags() & kNoInput)) now->SetFocused(true);
  m_FocusedWidget = widget;
  if (widget) {
    // A widget links to one focus window only. The window that had it before must forget it here,
    // or it would keep a raw pointer that the widget's destructor no longer clears.
    if (CBaseWindow* previous = widget->GetFocusWindow(); previous && previous != this)
      previous->ForgetFocusedWidget(widget);
    widget->SetFocusWindow(this);
  }
}

// The comparison protects a focus that has since moved to another widget.
void CBaseWindow::ForgetFocusedWidget(CWidget* widget) {
  if (m_FocusedWidget == widget) m_FocusedWidget = nullptr;
}

CWidget* CBaseWindow::KeyTarget() const {
  CWidget* widget = m_FocusedWidget;
  if (!widget || (widget->GetFlags() & kNoInput)) return nullptr;
  // A widget taken out of the tree keeps its focus link but no longer gets keys.
  for (const CBaseWidget* node = widget->GetParent(); node;) {
    // Reaching this window proves that the widget is still in its tree. The climb goes on through
    // CWidget nodes only, so it ends with null at any other window.
    if (node == this) return widget;
    const CWidget* asChild = dynamic_cast<const CWidget*>(node);
    node = asChild ? asChild->GetParent() : nullptr;
  }
  return nullptr;
}

// With a child window the event goes to it (unless it is disabled or dead) and counts as handled.
template <typename Call>
bool CBaseWindow::ToChildWindow(Call call) {
  if (!m_ChildWindow) return false;
  // The handler may remove or replace the child window; this reference keeps it alive until the
  // call returns.
  CBaseWindowPtrT child = m_ChildWindow;
  if (!(child->GetFlags() & kNoInput)) call(*child);
  return true;
}

bool CBaseWindow::OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) {
  if (ToChildWindow([&](CBaseWindow& c) { c.OnChar(ch, keyFlags, keyData, broadcast); })) return true;
  bool handled = false;
  if (CWidgetPtrT focused = KeyTarget()) handled = focused->OnChar(ch, keyFlags, keyData, broadcast);
  // The base call stands first in the expression so that the children that asked for keys get them
  // even when the focused widget has handled this one.
  return CBaseWidget::OnChar(ch, keyFlags, keyData, broadcast) || handled;
}

bool CBaseWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (ToChildWindow([&](CBaseWindow& c) { c.OnKeyDown(key, keyFlags, keyData, broadcast); })) return true;
  bool handled = false;
  if (CWidgetPtrT focused = KeyTarget()) handled = focused->OnKeyDown(key, keyFlags, keyData, broadcast);
  return CBaseWidget::OnKeyDown(key, keyFlags, keyData, broadcast) || handled;
}

bool CBaseWindow::OnKeyUp(int key, int keyFlags, int keyData, bool broadcast) {
  if (ToChildWindow([&](CBaseWindow& c) { c.OnKeyUp(key, keyFlags, keyData, broadcast); })) return true;
  bool handled = false;
  if (CWidgetPtrT focused = KeyTarget()) handled = focused->OnKeyUp(key, keyFlags, keyData, broadcast);
  return CBaseWidget::OnKeyUp(key, keyFlags, keyData, broadcast) || handled;
}

bool CBaseWindow::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  // The position is in this window's coordinates and the child's offset is relative to this
  // window, so it is converted at each step down the chain: for an unrotated child at (100, 50),
  // (130, 70) becomes (30, 20).
  if (ToChildWindow([&](CBaseWindow& c) { c.OnMouseMove(c.AdaptPos(pos), keyFlags, broadcast); })) return true;
  return CBaseWidget::OnMouseMove(pos, keyFlags, broadcast);
}

bool CBaseWindow::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (ToChildWindow([&](CBaseWindow& c) { c.OnMouseDown(c.AdaptPos(pos), button, keyFlags, broadcast); }))
    return true;
  return CBaseWidget::OnMouseDown(pos, button, keyFlags, broadcast);
}

bool CBaseWindow::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (ToChildWindow([&](CBaseWindow& c) { c.OnMouseUp(c.AdaptPos(pos), button, keyFlags, broadcast); }))
    return true;
  return CBaseWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

bool CBaseWindow::OnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (ToChildWindow([&](CBaseWindow& c) { c.OnDoubleClick(c.AdaptPos(pos), keyFlags, broadcast); })) return true;
  return CBaseWidget::OnDoubleClick(pos, keyFlags, broadcast);
}

bool CBaseWindow::OnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  if (ToChildWindow([&](CBaseWindow& c) { c.OnMouseWheel(c.AdaptPos(pos), delta, keyFlags, broadcast); }))
    return true;
  return CBaseWidget::OnMouseWheel(pos, delta, keyFlags, broadcast);
}

void CBaseWindow::DoDraw(wz::graphics::CRenderer& renderer) {
  if (!(m_Flags & FlagHidden)) CBaseWidget::DoDraw(renderer);
  if (m_ChildWindow) {
    // Painted after the own widgets, so it lies on top, and within this window's transform, which
    // makes its offset relative to this window.
    CBaseWindowPtrT child = m_ChildWindow;
    child->Draw(renderer);
  }
}

void CBaseWindow::DoUpdate() {
  CBaseWidget::DoUpdate();
  // Hide may refuse, in which case the dead child stays and is updated below; hence the second
  // test of m_ChildWindow.
  if (m_ChildWindow && (m_ChildWindow->GetFlags() & FlagDead)) RemoveChildWindow();
  if (m_ChildWindow) {
    CBaseWindowPtrT child = m_ChildWindow;
    child->Update();
  }
}

void CBaseWindow::AddChildWindow(const CBaseWindowPtrT& window) {
  if (!window) return;
  // This window in the new child's chain (the window itself included) would close a loop: endless
  // update and drawing, and windows that hold one another for ever.
  for (const CBaseWindow* w = window.get(); w; w = w->m_ChildWindow.get()) {
    // If A holds B, then B adding A walks A, then B, finds itself and refuses.
    if (w != this) continue;
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"CBaseWindow::AddChildWindow: window \"%s\" would be its own child window; not added",
                        GetId().c_str());
    return;
  }
  if (m_ChildWindow && m_ChildWindow != window && m_ChildWindow->m_ParentWindow == this)
    m_ChildWindow->m_ParentWindow = nullptr;
  m_ChildWindow = window;
  window->m_ParentWindow = this;
  // Shown last, so that Show already finds both links in place.
  window->Show();
}

void CBaseWindow::RemoveChildWindow() {
  if (!m_ChildWindow) return;
  CBaseWindowPtrT child = m_ChildWindow;
  if (!child->Hide()) return;
  // Hide can run code that changes the chain, so each link is cleared only if it still joins these
  // two windows.
  if (m_ChildWindow == child) m_ChildWindow.reset();
  if (child->m_ParentWindow == this) child->m_ParentWindow = nullptr;
}

bool CBaseWindow::IsInMainWindowTree() const {
  IGuiHost* host = GetGuiHost();
  const CBaseWindow* main = host ? host->GetMainWindow() : nullptr;
  if (!main) return true;
  for (const CBaseWindow* w = this; w; w = w->GetParentWindow())
    if (w == main) return true;
  return false;
}

int CBaseWindow::DoModal(const CBaseWindowPtrT& window) {
  if (!window) return 0;
  if (!IsInMainWindowTree()) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"CBaseWindow::DoModal: window \"%s\" is not in the application's window tree; window \"%s\" "
                        L"not shown modally",
                        GetId().c_str(), window->GetId().c_str());
    return 0;
  }
  // Code run by the nested loop may drop the last outside reference to either window, and both are
  // still used after the loop returns.
  CBaseWindowPtrT self(this);
  CBaseWindowPtrT held = window;
  AddChildWindow(held);
  // Refused as a child window (this window itself, or one above it): no loop nobody could end.
  if (m_ChildWindow != held) return 0;
  if (IGuiHost* host = GetGuiHost()) {
    host->RunNestedLoop();
  } else {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"CBaseWindow::DoModal: no message loop to run, window \"%s\" not shown modally",
                        held->GetId().c_str());
  }
  RemoveChildWindow();
  return held->m_ModalResult;
}

// A dialog calls this on itself, since DoModal reads the result from the window it opened. The
// result is stored before the loop is told to end.
void CBaseWindow::EndModal(int result) {
  m_ModalResult = result;
  if (IGuiHost* host = GetGuiHost()) host->LeaveLoop();
}

}  // namespace wz::gui
