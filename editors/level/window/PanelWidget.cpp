/*
 * Drags a panel by its bare area. A press that neither a child nor a broadcast accounts for stores
 * the grab point and sets m_Dragging. While that flag is set, moves and the release go through
 * FollowPointer before CWidget sees them, and the release clears it.
 */
#include "editors/level/window/PanelWidget.h"

#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Image.h"

namespace q5::le {

CPanelWidget::CPanelWidget() : CWidget(std::wstring(), 0, BroadcastOnMouseMove | BroadcastOnMouseUp) {}

CPanelWidget::~CPanelWidget() = default;

void CPanelWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  if (m_BackImage) RemoveWidget(m_BackImage.get());
  m_BackImage = new wz::gui::CImageWidget(element.GetValue(L"back_image"), std::wstring(), 0, 0);
  m_BackImage->GetImage().SetFlags(wz::graphics::CImage::FlagBoxImage);
  m_BackImage->SetOffset(0.0f, 0.0f);
  m_BackImage->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
  SetSize(m_BackImage->GetSize().X, m_BackImage->GetSize().Y);
  AddWidget(m_BackImage);
  if (element.IsValue(L"dragable")) m_Dragable = element.GetBoolValue(L"dragable");
  CWidget::Load(element, templates);
}

bool CPanelWidget::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseDown(pos, button, keyFlags, broadcast)) return true;
  if (broadcast) return false;
  if (!m_Dragable) return true;
  m_Dragging = true;
  m_GrabPoint = wz::misc::Vector<float>(static_cast<float>(pos.X), static_cast<float>(pos.Y));
  return true;
}

bool CPanelWidget::OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) {
  if (m_Dragging) FollowPointer(pos);
  return CWidget::OnMouseMove(pos, keyFlags, broadcast);
}

bool CPanelWidget::OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (m_Dragging) {
    // The release may lie beyond the last reported move, so the panel takes this final step before
    // the drag ends.
    FollowPointer(pos);
    m_Dragging = false;
  }
  return CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

void CPanelWidget::FollowPointer(const wz::misc::Vector<int>& pos) {
  // Positions are relative to the panel, so m_GrabPoint stays fixed during a drag: with offset
  // 100, grab 10 and pointer 15 the panel goes to 105, where the same pointer reads 10 again.
  const wz::misc::Vector<float> offset = GetOffset();
  SetOffset(static_cast<float>(pos.X) + offset.X - m_GrabPoint.X, static_cast<float>(pos.Y) + offset.Y - m_GrabPoint.Y);
}

}  // namespace q5::le
