#pragma once
// Mutually exclusive check boxes (zero or one checked), filled column by column, columns spaced
// 10 pixels. Clicking an unchecked box makes it the only checked one and notifies
// the owner with "change_checked"; actions of the individual boxes do not go past the group.
//
// Threads: main thread only.

#include <string>
#include <vector>

#include "framework/gui/CheckboxWidget.h"

namespace wz::gui {

class CRadioButtonGroupWidget;
typedef boost::intrusive_ptr<CRadioButtonGroupWidget> CRadioButtonGroupWidgetPtrT;

class CRadioButtonGroupWidget : public CWidget {
 public:
  // The first three parameters are taken for the script constructor's sake and not used.
  CRadioButtonGroupWidget(const std::wstring& unusedA, const std::wstring& unusedB,
                          const wz::graphics::CFont* unusedFont, const std::wstring& id, unsigned layer,
                          unsigned broadcastMask);
  ~CRadioButtonGroupWidget() override;

  // The largest right and bottom edges of the boxes.
  wz::misc::Vector<float> GetPreferredSize() const override;
  // The boxes' actions go no further.
  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  // Chooses the unchecked box under the pointer; the boxes never see the press.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // One box per child of "buttons", with the check-box look the element names; "columns_count".
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  // Index of the checked box, or -1.
  int GetChecked() const;
  // Unchecks all, then checks the box of that index (when there is one) and tells the owner.
  void Check(int index);
  // Sends "change_checked" to the owner.
  void OnChangeChecked();
  void UncheckAll();

  const std::vector<CCheckboxWidgetPtrT>& GetButtons() const { return m_Buttons; }
  unsigned GetColumnsCount() const { return m_ColumnsCount; }

  // Columns of boxes top to bottom, then left to right, the last one possibly shorter; the group
  // takes the size they cover.
  void LayoutButtons();

 private:
  std::vector<CCheckboxWidgetPtrT> m_Buttons;
  unsigned m_ColumnsCount = 1;
};

}  // namespace wz::gui
