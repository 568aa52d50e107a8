#pragma once
// A saved selection of the level being edited: a name and the controls it holds, in the order
// given. It holds counted references, so a control that leaves the level never dangles here; the
// layer list takes every control that leaves the level out of every saved selection
// (CLayerList::DeleteControl, DeleteLayer, Clear). The name is what SetId sets; the layer
// object's id stays empty. The record (q5::le::Selection) keeps the name and the controls' ids.
//
// Held by intrusive pointers from the selection list; the tree node is not owned. Main thread only.

#include <string>
#include <vector>

#include "editors/level/objects/Control.h"
#include "editors/level/objects/LayerObject.h"

namespace q5::le {

struct Selection;
class CSelection;
typedef boost::intrusive_ptr<CSelection> CSelectionPtrT;
// The saved selections of a level, in order.
typedef std::vector<CSelectionPtrT> SelectionsT;

class CSelection : public CLayerObject {
 public:
  using ControlsT = std::vector<CControlPtrT>;

  CSelection(wz::gui::CTreeWidget::CNode* treeNode, const ControlsT& controls);

  // Sets the name.
  void SetId(const std::wstring& name) override { m_Name = name; }
  const std::wstring& GetName() const { return m_Name; }

  // Every control is selected and its tree node marked selected.
  void Select();
  // Every entry of the control.
  void RemoveControl(const CControl* control);
  // The record's id = the name; its object ids = the controls' ids in order.
  void ToRecord(Selection& record) const;

  const ControlsT& GetControls() const { return m_Controls; }

 private:
  std::wstring m_Name;
  ControlsT m_Controls;
};

}  // namespace q5::le
