/*
 * Stacks one button per item and turns a press on one of them into the choice of its item.
 * SetItems builds the buttons and sizes the menu to them, so it has to run before ShowAt, which
 * needs that size to decide on flipping. The item and button vectors run in parallel: the index of
 * the pressed button is the index of its item. Both a choice and an outside press end the menu by
 * setting FlagDead.
 */
#include "framework/gui/ContextMenu.h"

#include <algorithm>

#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/GuiHost.h"

namespace wz::gui {

using wz::misc::Vector;

namespace {
// The least room between a button's text and each of its side edges.
constexpr float kTextMargin = 8.0f;
}  // namespace

CContextMenu::CContextMenu(const std::wstring& buttonTemplate, const wz::core::CSettingsGroup* templates,
                           const std::wstring& id, unsigned layer)
    : CWidget(id, layer, BroadcastOnMouseDown), m_ButtonTemplate(buttonTemplate), m_Templates(templates) {}

CContextMenu::~CContextMenu() = default;

// Buttons of 60 by 20 and 80 by 20 give 80 by 40; without buttons the result is 0 by 0.
Vector<float> CContextMenu::GetPreferredSize() const {
  Vector<float> size;
  for (const CButtonWidgetPtrT& button : m_Buttons) {
    size.X = std::max(size.X, button->GetSize().X);
    size.Y += button->GetSize().Y;
  }
  return size;
}

void CContextMenu::SetSize(float width, float height) {
  const Vector<float> preferred = GetPreferredSize();
  CWidget::SetSize(std::max(width, preferred.X), std::max(height, preferred.Y));
}

void CContextMenu::SetItems(const ItemsT& items) {
  for (const CButtonWidgetPtrT& button : m_Buttons) RemoveWidget(button.get());
  m_Buttons.clear();
  m_Items.clear();
  // An index kept from the old items would point at an unrelated new one.
  m_Selected = -1;
  m_Items = items;

  wz::core::CSettingsGroup element(L"button_widget");
  element.AddAttribute(L"button_template", m_ButtonTemplate);
  const wz::core::CSettingsGroup& templates = m_Templates ? *m_Templates : wz::core::CSettingsGroup::GetEmptyGroup();
  float y = 0.0f;
  for (const MenuItem& item : m_Items) {
    CButtonWidgetPtrT button(new CButtonWidget(wz::graphics::CImage(), CLabelWidgetPtrT(), std::wstring(), 0, 0));
    button->Load(element, templates);
    button->SetText(item.text);
    Vector<float> size = button->GetPreferredSize();
    // The text keeps a margin from the button's edges: a button as wide as its text would put the
    // first and last letters on them.
    if (const CLabelWidgetPtrT& label = button->GetLabel())
      size.X = std::max(size.X, label->GetPreferredSize().X + 2.0f * kTextMargin);
    // A label 100 wide makes the button at least 116 wide, 8 on each side.
    button->SetSize(size.X, size.Y);
    button->SetOffset(0.0f, y);
    m_Buttons.push_back(button);
    AddWidget(button);
    y += button->GetSize().Y;
  }
  const Vector<float> preferred = GetPreferredSize();
  SetSize(preferred.X, preferred.Y);
  // A second pass, because the widest button is known only after all are built. The anchors then
  // keep the buttons as wide as the menu if it is widened later.
  for (const CButtonWidgetPtrT& button : m_Buttons) {
    button->SetSize(m_Size.X, button->GetSize().Y);
    button->SetAnchors(AnchorLeft | AnchorRight | AnchorTop);
  }
}

void CContextMenu::ShowAt(const Vector<int>& point) {
  float x = static_cast<float>(point.X), y = static_cast<float>(point.Y);
  IGuiHost* host = GetGuiHost();
  if (const wz::graphics::CRenderer* renderer = host ? host->GetRenderer() : nullptr) {
    const wz::misc::Rect<float> active = renderer->GetActiveRect();
    // With an active area from 0 to 800 and a menu 100 wide, x = 750 would end at 850, so x
    // becomes 650 and the menu ends at the point.
    if (x + m_Size.X > active.X + active.Width) x -= m_Size.X;
    if (y + m_Size.Y > active.Y + active.Height) y -= m_Size.Y;
  }
  SetOffset(x, y);
}

// The pointer leads into m_Items and holds only until the next SetItems or the end of the menu.
const CContextMenu::MenuItem* CContextMenu::GetSelectedItem() const {
  return m_Selected >= 0 && static_cast<std::size_t>(m_Selected) < m_Items.size()
             ? &m_Items[static_cast<std::size_t>(m_Selected)]
             : nullptr;
}

void CContextMenu::OnChildAction(const std::wstring& action, CWidget* sender) {
  if (action != L"pressed") return;
  const auto found = std::find_if(m_Buttons.begin(), m_Buttons.end(),
                                   [sender](const CButtonWidgetPtrT& button) { return button.get() == sender; });
  if (found == m_Buttons.end()) return;
  // Set before the notice, since the owner calls GetSelectedItem while handling it.
  m_Selected = static_cast<int>(found - m_Buttons.begin());
  // The owner may drop its last reference to the menu while it handles the choice.
  CContextMenuPtrT self(this);
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"menu_item_selected", this);
  AddFlags(FlagDead);
}

bool CContextMenu::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // The position is in the menu's own coordinates; a width of 100 covers 0 to 99.
  const bool outside = pos.X < 0 || pos.Y < 0 || static_cast<float>(pos.X) >= m_Size.X ||
                       static_cast<float>(pos.Y) >= m_Size.Y;
  if (button == LeftButton && outside) AddFlags(FlagDead);
  return CWidget::OnMouseDown(pos, button, keyFlags, broadcast);
}

}  // namespace wz::gui
