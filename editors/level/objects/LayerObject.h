#pragma once
// Anything of the level editor that has a node in the object tree: controls, layers and saved
// selections. It keeps its name and a plain pointer to its node (the tree owns the node; the node's
// user data points back here). Shared through intrusive pointers. Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/RefCountedObj.h"
#include "framework/gui/TreeWidget.h"

namespace q5::le {

class CLayerObject : public wz::misc::CRefCountedObj {
 public:
  explicit CLayerObject(wz::gui::CTreeWidget::CNode* treeNode) : m_TreeNode(treeNode) {}
  CLayerObject(const CLayerObject&) = default;
  CLayerObject& operator=(const CLayerObject&) = default;
  ~CLayerObject() override = default;

  virtual void SetId(const std::wstring& id) { m_Id = id; }
  const std::wstring& GetId() const { return m_Id; }
  wz::gui::CTreeWidget::CNode* GetTreeNode() const { return m_TreeNode; }
  void SetTreeNode(wz::gui::CTreeWidget::CNode* node) { m_TreeNode = node; }

 protected:
  std::wstring m_Id;
  wz::gui::CTreeWidget::CNode* m_TreeNode;
};

typedef boost::intrusive_ptr<CLayerObject> CLayerObjectPtrT;

}  // namespace q5::le
