/*
 * Drags a panel by changing its offset. A press left over by the children stores the grab point,
 * then each move or release passes through Follow before the base class sees it. Load rebuilds the
 * background and sizes the panel from it.
 */
#include "framework/gui/ToolbarWidget.h"

#include "framework/core/SettingsGroup.h"

namespace wz::gui {

using wz::misc::Vector;

CToolbarWidget::CToolbarWidget() : CWidget(std::wstring(), 0, BroadcastOnMouseMove | BroadcastOnMouseUp) {}

CToolbarWidget::~CToolbarWidget() = default;

void CToolbarWidget::Follow(const Vector<int>& pos) {
  // Positions are relative to the toolbar itself, so the grab point stays fixed during a drag.
  // With offset (100, 50), grab point (10, 5) and pointer (13, 9), the new offset is (103, 54).
  const Vector<float> moved = m_Offset + Vector<float>(pos) - m_GrabPoint;
  SetOffset(moved.X, moved.Y);
}

bool CToolbarWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseDown(pos, button, keyFlags, broadcast)) return true;
  if (!m_Draggable) return false;
  m_Dragging = true;
  m_GrabPoint = Vector<float>(pos);
  return true;
}

bool CToolbarWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (m_Dragging) Follow(pos);
  return CWidget::OnMouseMove(pos, keyFlags, broadcast);
}

bool CToolbarWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (m_Dragging) Follow(pos);
  m_Dragging = false;
  return CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

void CToolbarWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  // A second Load removes the earlier background first; otherwise both would stay among the
  // children.
  if (m_Background) {
    RemoveWidget(m_Background.get());
    SweepDeadChildren();
  }
  if (element.IsValue(L"draggable")) m_Draggable = element.GetBoolValue(L"draggable");
  m_Background = new CImageWidget(element.GetValue(L"back_image"), std::wstring(), 0, 0);
  m_Background->GetImage().SetFlags(wz::graphics::CImage::FlagBoxImage);
  m_Background->SetOffset(0.0f, 0.0f);
  m_Background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
  const Vector<float> size = m_Background->GetSize();
  SetSize(size.X, size.Y);
  AddWidget(m_Background);
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
