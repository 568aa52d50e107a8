#pragma once
// Tabbed panel set: a row of tab buttons on top (or a column on the left) above same-sized
// panels, of which one is visible. Clicking another tab switches panels and tells the owner
// "panel_selected"; the active tab's button is disabled, and its disabled image doubles as the
// active-tab look. Each panel is a plain widget loaded from a "tab" element.
// Layers: back picture 1, panels 2, tab button i (from 0) tab count + 2 - i, so each tab overlaps
// the next one; the active tab's button goes on top.
//
// Threads: main thread only.

#include <string>
#include <utility>
#include <vector>

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/ImageWidget.h"

namespace wz::gui {

class CTabWidget;
typedef boost::intrusive_ptr<CTabWidget> CTabWidgetPtrT;

class CTabWidget : public CWidget {
 public:
  CTabWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask);
  ~CTabWidget() override;

  // The last panel with its button beside (alignment left) or above it; (0, 0) without tabs.
  wz::misc::Vector<float> GetPreferredSize() const override;
  // Forwards to the owner; a "pressed" of a tab button then selects its panel.
  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  // The look from the "tab_template" the element names, one tab per "tab" of "tabs", then
  // "selected" and the base keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // Sends "panel_selected" to the owner.
  virtual void OnPanelSelected();

  unsigned EnumPanels() const { return static_cast<unsigned>(m_Tabs.size()); }
  // Shows the panel of that index; an index outside the tabs, or the selected one, is ignored.
  void SelectPanel(int index);
  int GetSelectedPanel() const { return m_Selected; }
  // Null outside the tabs.
  CWidget* GetPanelContent(int index) const;
  // The first panel with exactly that id; null when none.
  CWidget* GetPanelContent(const std::wstring& id) const;
  // Gives every panel one size: the room beside the tabs, grown to the largest panel content.
  void LayoutPanels();

  const CButtonWidgetPtrT& GetTabButton(int index) const { return m_Tabs[static_cast<std::size_t>(index)].first; }
  const CImageWidgetPtrT& GetBackImage() const { return m_BackImage; }
  bool IsAlignmentLeft() const { return m_AlignmentLeft; }

 private:
  CImageWidgetPtrT m_BackImage;
  std::vector<std::pair<CButtonWidgetPtrT, CWidgetPtrT>> m_Tabs;
  int m_Selected = -1;
  float m_TabOffsetLeft = 0.0f;
  float m_TabOffsetRight = 0.0f;
  float m_TabOffsetBottom = 0.0f;
  bool m_AlignmentLeft = false;
};

}  // namespace wz::gui
