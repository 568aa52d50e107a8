/*
 * Brings a saved group of controls back as the current selection and turns it into a record of
 * ids. Null entries are passed over in both.
 */
#include "editors/level/objects/Selection.h"

#include <algorithm>

#include "game/data/LevelData.h"

namespace q5::le {

CSelection::CSelection(wz::gui::CTreeWidget::CNode* treeNode, const ControlsT& controls)
    : CLayerObject(treeNode), m_Controls(controls) {}

void CSelection::Select() {
  // Only adds to what is selected: controls outside the group keep their state.
  for (const CControlPtrT& control : m_Controls) {
    if (!control) continue;
    if (wz::gui::CTreeWidget::CNode* node = control->GetTreeNode())
      node->RaiseFlag(wz::gui::CTreeWidget::CNode::FlagSelected);
    control->SetSelected(true);
  }
}

void CSelection::RemoveControl(const CControl* control) {
  m_Controls.erase(std::remove_if(m_Controls.begin(), m_Controls.end(),
                                  [control](const CControlPtrT& c) { return c.get() == control; }),
                   m_Controls.end());
}

void CSelection::ToRecord(Selection& record) const {
  record.id = m_Name;
  // Cleared first, so a reused record keeps no old ids.
  record.objectIds.clear();
  for (const CControlPtrT& control : m_Controls)
    if (control) record.objectIds.push_back(control->GetId());
}

}  // namespace q5::le
