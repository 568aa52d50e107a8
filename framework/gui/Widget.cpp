/*
 * Ties a widget to its owner: absolute positions are summed up the owner chain, and focus changes
 * and child actions are handed to the owner, or dropped when there is none. Broadcast masks are
 * gathered the other way, from the children. When the owner changes size, the anchors decide how
 * offset and size follow.
 */
#include "framework/gui/Widget.h"

#include "framework/core/SettingsGroup.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::misc::Vector;

CWidget::CWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CBaseWidget(id), m_Layer(layer), m_BroadcastMask(broadcastMask) {}

CWidget::~CWidget() {
  if (m_FocusWindow) m_FocusWindow->ForgetFocusedWidget(this);
}

Vector<float> CWidget::GetAbsPos(bool toScreen) const {
  return m_Owner ? m_Offset + m_Owner->GetAbsPos(toScreen) : m_Offset;
}

void CWidget::SetChildFocused(CWidget* widget) {
  if (m_Owner) m_Owner->SetChildFocused(widget);
}

void CWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  if (m_Owner) m_Owner->OnChildAction(action, sender);
}

void CWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CBaseWidget::Load(element, templates);
  // Without the key the layer from the constructor stays; unlike SetLayer, this does not notify
  // the owner.
  if (element.IsValue(L"layer")) m_Layer = static_cast<unsigned>(ReadIntAttribute(element, L"layer"));
}

void CWidget::SetLayer(unsigned layer) {
  m_Layer = layer;
  if (m_Owner) m_Owner->OnChildLayerChanged(this);
}

unsigned CWidget::GetChildrenBroadcastMask() const {
  unsigned mask = m_BroadcastMask;
  // The union covers the whole subtree and is rebuilt on every call.
  for (const CWidgetPtrT& child : m_Children) mask |= child->GetChildrenBroadcastMask();
  return mask;
}

namespace {

// One axis of the anchors: the new start and length for an owner that went from oldOwner to
// newOwner long. Without either anchor the placement scales, except from a zero length, which
// has no proportion to keep.
void Follow(bool low, bool high, float oldOwner, float newOwner, float& start, float& length) {
  if (low && high) {
    // Keeps both margins: start 10, length 80, owner 100 to 150 leaves 10 at the far end, so
    // length becomes 130.
    length = newOwner - (oldOwner - (start + length)) - start;
  } else if (high) {
    // Same numbers with only the far anchor: length stays 80 and start becomes 60.
    start = newOwner - (oldOwner - (start + length)) - length;
  } else if (!low && oldOwner != 0.0f) {
    const float scale = newOwner / oldOwner;
    start *= scale;
    length *= scale;
  }
}

}  // namespace

void CWidget::OnParentResized(float oldWidth, float oldHeight) {
  if (!m_Owner) return;
  // The owner must already have its new size here; the arguments carry only the old one.
  const Vector<float> owner = m_Owner->GetSize();
  float x = m_Offset.X, y = m_Offset.Y, w = m_Size.X, h = m_Size.Y;
  Follow(m_Anchors & AnchorLeft, m_Anchors & AnchorRight, oldWidth, owner.X, x, w);
  Follow(m_Anchors & AnchorTop, m_Anchors & AnchorBottom, oldHeight, owner.Y, y, h);
  if (x != m_Offset.X || y != m_Offset.Y) SetOffset(x, y);
  if (w != m_Size.X || h != m_Size.Y) SetSize(w, h);
}

}  // namespace wz::gui
