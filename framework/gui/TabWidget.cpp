/*
 * Turns the tab elements of a settings group into pairs of button and panel and keeps one panel of
 * them in view. Load builds the new pairs in a local list, chains the buttons by their offsets,
 * has LayoutPanels bring the panels to one size and fits the back picture to the result. A press
 * arrives in OnChildAction, which finds the pair by its button and hands the index to SelectPanel;
 * that swaps flags and layers between the old and the new pair and ends in OnPanelSelected. An
 * index here is a position in m_Tabs, and m_Selected stays -1 until a first panel is chosen.
 */
#include "framework/gui/TabWidget.h"

#include <algorithm>

#include "framework/core/SettingsGroup.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::misc::Vector;

namespace {

constexpr unsigned kHiddenPanel = CWidget::FlagHidden | CWidget::FlagDisabled;
constexpr unsigned kBackLayer = 1;
constexpr unsigned kPanelLayer = 2;

}  // namespace

CTabWidget::CTabWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask) {}

CTabWidget::~CTabWidget() = default;

Vector<float> CTabWidget::GetPreferredSize() const {
  if (m_Tabs.empty()) return Vector<float>(0.0f, 0.0f);
  // The last pair can stand for the rest because LayoutPanels gives the panels one size. A 300 x
  // 200 panel beside a button 80 wide gives 380 x 200.
  const Vector<float> button = m_Tabs.back().first->GetSize();
  const Vector<float> panel = m_Tabs.back().second->GetSize();
  if (m_AlignmentLeft) return Vector<float>(panel.X + button.X, panel.Y);
  return Vector<float>(panel.X, panel.Y + button.Y);
}

void CTabWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  CWidget::OnChildAction(action, sender);
  if (action != L"pressed") return;
  for (std::size_t i = 0; i < m_Tabs.size(); ++i) {
    if (m_Tabs[i].first.get() != sender) continue;
    // The owner is told inside this call, so the loop ends here and does not touch m_Tabs again.
    SelectPanel(static_cast<int>(i));
    return;
  }
}

void CTabWidget::OnPanelSelected() {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"panel_selected", this);
}

void CTabWidget::SelectPanel(int index) {
  // Dropping the selected index also means that the owner hears of real changes only. The start
  // value -1 matches no valid index, so the first selection passes.
  if (index < 0 || static_cast<std::size_t>(index) >= m_Tabs.size() || index == m_Selected) return;
  auto& chosen = m_Tabs[static_cast<std::size_t>(index)];
  chosen.second->RemFlags(kHiddenPanel);
  chosen.first->DisableButton(true);
  chosen.first->SetLayer(LayerAlwaysOnTop);
  if (m_Selected >= 0) {
    auto& old = m_Tabs[static_cast<std::size_t>(m_Selected)];
    old.second->AddFlags(kHiddenPanel);
    old.first->DisableButton(false);
    // The old button gets back the layer that Load computes: with 3 tabs, tab 1 returns to 3 - 1 +
    // 2 = 4. This needs m_Selected to hold the old index still.
    old.first->SetLayer(static_cast<unsigned>(m_Tabs.size()) - static_cast<unsigned>(m_Selected) + 2u);
  }
  // Set before the owner is told, so that GetSelectedPanel already gives the new index in its
  // handler.
  m_Selected = index;
  OnPanelSelected();
}

CWidget* CTabWidget::GetPanelContent(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_Tabs.size()) return nullptr;
  return m_Tabs[static_cast<std::size_t>(index)].second.get();
}

CWidget* CTabWidget::GetPanelContent(const std::wstring& id) const {
  for (const auto& tab : m_Tabs)
    if (tab.second->GetId() == id) return tab.second.get();
  return nullptr;
}

void CTabWidget::LayoutPanels() {
  if (m_Tabs.empty()) return;
  const Vector<float> back = m_BackImage ? m_BackImage->GetSize() : Vector<float>();
  const CButtonWidgetPtrT& last = m_Tabs.back().first;
  const Vector<float> at = last->GetOffset(), size = last->GetSize();
  // With tabs on top, a back picture of 200 x 150, a last button at 160 that is 60 wide, a right
  // offset of 10 and a bottom offset of 5 start the common size at 230 x 145. The buttons must
  // therefore have their offsets before this runs.
  Vector<float> common = m_AlignmentLeft
                             ? Vector<float>(back.X - m_TabOffsetBottom, std::max(back.Y, at.Y + size.Y + m_TabOffsetRight))
                             : Vector<float>(std::max(back.X, at.X + size.X + m_TabOffsetRight), back.Y - m_TabOffsetBottom);
  // Two passes are needed: the largest panel is known only after each one has been laid out.
  for (const auto& tab : m_Tabs) {
    tab.second->UpdateLayout();
    common.X = std::max(common.X, tab.second->GetSize().X);
    common.Y = std::max(common.Y, tab.second->GetSize().Y);
  }
  for (const auto& tab : m_Tabs) {
    tab.second->SetSize(common.X, common.Y);
    tab.second->UpdateLayoutOffsets();
  }
}

void CTabWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"tab_template", L"id", element.GetValue(L"tab_template"));
  const wz::core::CSettingsGroup& insets = look.GetChild(L"tab_insets");
  const FloatInsets panelInsets = ReadInsets(insets);
  if (look.IsValue(L"tab_offset_left")) m_TabOffsetLeft = ReadLengthAttribute(look, L"tab_offset_left");
  if (look.IsValue(L"tab_offset_right")) m_TabOffsetRight = ReadLengthAttribute(look, L"tab_offset_right");
  if (look.IsValue(L"tab_offset_bottom")) m_TabOffsetBottom = ReadLengthAttribute(look, L"tab_offset_bottom");
  const float space = ReadLengthAttribute(look, L"tab_space");
  if (look.IsValue(L"alignment_left")) m_AlignmentLeft = look.GetBoolValue(L"alignment_left");

  std::vector<const wz::core::CSettingsGroup*> tabElements;
  if (const wz::core::CSettingsGroup* tabs = element.GetChildRef(L"tabs"))
    for (const auto& child : tabs->GetChildren())
      if (child->GetId() == L"tab") tabElements.push_back(child.get());
  const unsigned count = static_cast<unsigned>(tabElements.size());

  // New pairs stay apart from those already in m_Tabs, so that the steps below add only the new
  // ones as children.
  std::vector<std::pair<CButtonWidgetPtrT, CWidgetPtrT>> added;
  for (unsigned i = 0; i < count; ++i) {
    const wz::core::CSettingsGroup& tab = *tabElements[i];
    CButtonWidgetPtrT button(new CButtonWidget(wz::graphics::CImage(), nullptr, std::wstring(), 0, 0));
    button->Load(look, templates);
    button->SetAnchors(AnchorLeft | AnchorTop);
    button->SetText(tab.GetValue(L"caption"));
    const Vector<float> preferred = button->GetPreferredSize();
    button->SetSize(preferred.X, preferred.Y);
    // Buttons overlap by the tab space: with a left offset of 10, a first button 80 wide and a
    // space of 6, the second starts at 84.
    float along = m_TabOffsetLeft;
    if (!added.empty()) {
      const CButtonWidgetPtrT& previous = added.back().first;
      along = m_AlignmentLeft ? previous->GetOffset().Y + previous->GetSize().Y - space
                              : previous->GetOffset().X + previous->GetSize().X - space;
    }
    if (m_AlignmentLeft)
      button->SetOffset(0.0f, along);
    else
      button->SetOffset(along, 0.0f);

    CWidgetPtrT panel(new CWidget(std::wstring(), 0, 0));
    panel->Load(tab, templates);
    panel->SetInsets(panelInsets);
    if (m_AlignmentLeft)
      panel->SetOffset(button->GetSize().X, 0.0f);
    else
      panel->SetOffset(0.0f, button->GetSize().Y);
    panel->SetLayer(kPanelLayer);
    // Three tabs get the layers 5, 4 and 3, so even the last button lies above the panels on layer
    // 2.
    button->SetLayer(count + 2u - i);
    added.emplace_back(button, panel);
  }
  // In a column the buttons take the width of the widest one, and the panels have to move to that
  // new edge.
  if (m_AlignmentLeft && !added.empty()) {
    float widest = 0.0f;
    for (const auto& tab : added) widest = std::max(widest, tab.first->GetSize().X);
    for (const auto& tab : added) {
      tab.first->SetSize(widest, tab.first->GetSize().Y);
      tab.second->SetOffset(widest, 0.0f);
    }
  }
  m_Tabs.insert(m_Tabs.end(), added.begin(), added.end());

  if (!m_Tabs.empty()) {
    m_BackImage = new CImageWidget(look.GetValue(L"back_image"), std::wstring(), 0, 0);
    for (const auto& tab : m_Tabs) tab.second->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    for (const auto& tab : added) AddWidget(tab.first);
    LayoutPanels();
    const Vector<float> size = GetPreferredSize();
    SetSize(size.X, size.Y);

    m_BackImage->SetLayer(kBackLayer);
    wz::graphics::CImage& image = m_BackImage->GetImage();
    image.SetFlags(image.GetFlags() | wz::graphics::CImage::FlagBoxImage | wz::graphics::CImage::FlagIntDest);
    m_BackImage->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    // The picture reaches under the tabs by the bottom offset: with panels starting at y 30, an
    // offset of 5 and a total height of 230, it starts at 25 and is 205 high.
    const Vector<float> last = m_Tabs.back().second->GetOffset();
    if (m_AlignmentLeft) {
      m_BackImage->SetOffset(last.X - m_TabOffsetBottom, 0.0f);
      m_BackImage->SetSize(m_Size.X - last.X + m_TabOffsetBottom, m_Size.Y);
    } else {
      m_BackImage->SetOffset(0.0f, last.Y - m_TabOffsetBottom);
      m_BackImage->SetSize(m_Size.X, m_Size.Y - last.Y + m_TabOffsetBottom);
    }
    AddWidget(m_BackImage);
    for (const auto& tab : added) {
      tab.second->AddFlags(kHiddenPanel);
      AddWidget(tab.second);
    }
    // The new panels have just been hidden, so this call brings one into view.
    SelectPanel(ReadIntAttribute(element, L"selected"));
  }
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
