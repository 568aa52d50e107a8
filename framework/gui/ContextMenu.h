#pragma once
// A pop-up column of buttons, one per item. Choosing a button tells the owner
// "menu_item_selected" (GetSelectedItem then gives the item) and the menu removes itself; a left
// press anywhere outside it also removes it. Make it a child of a window: that is how it gets the
// press broadcasts it needs to notice outside clicks.
//
// Threads: main thread only.

#include <string>
#include <vector>

#include "framework/gui/ButtonWidget.h"

namespace wz::core {
class CSettingsGroup;
}

namespace wz::gui {

class CContextMenu;
typedef boost::intrusive_ptr<CContextMenu> CContextMenuPtrT;

class CContextMenu : public CWidget {
 public:
  struct MenuItem {
    std::wstring text;  // may be a "$" string-table reference
    int value = 0;      // the caller's own
  };
  typedef std::vector<MenuItem> ItemsT;

  // The buttons load with "button_template" = buttonTemplate from the templates group (not owned;
  // null stands for an empty group). Presses are seen anywhere as broadcasts.
  CContextMenu(const std::wstring& buttonTemplate, const wz::core::CSettingsGroup* templates, const std::wstring& id,
               unsigned layer);
  ~CContextMenu() override;

  // Each dimension at least the preferred one, then the base SetSize.
  void SetSize(float width, float height) override;
  // The widest button by the sum of the button heights.
  wz::misc::Vector<float> GetPreferredSize() const override;
  // A button's "pressed" chooses its item; every other button action stops here.
  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  // A left press outside the menu removes it.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;

  // Replaces the items and rebuilds the buttons.
  void SetItems(const ItemsT& items);
  const ItemsT& GetItems() const { return m_Items; }
  // Opens the menu at `point` (owner coordinates), flipping it left or up when it would run past
  // the right or bottom edge of the renderer's active area.
  void ShowAt(const wz::misc::Vector<int>& point);
  // The chosen item, or null.
  const MenuItem* GetSelectedItem() const;
  const std::vector<CButtonWidgetPtrT>& GetButtons() const { return m_Buttons; }

 private:
  ItemsT m_Items;
  std::vector<CButtonWidgetPtrT> m_Buttons;
  int m_Selected = -1;
  std::wstring m_ButtonTemplate;
  const wz::core::CSettingsGroup* m_Templates;
};

}  // namespace wz::gui
