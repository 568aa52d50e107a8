#pragma once
// A control bound to its own copy of a level record (TData): every edit of id, position, size,
// angle and colour goes into the record at once, so saving a level only collects the records.
// The record's animation block is not kept up to date here: the save flow writes it from the
// animated part. TControl is the concrete kind, which Clone copies.
//
// Main thread only.

#include "editors/level/objects/Control.h"
#include "game/data/ControlState.h"

namespace q5::le {

template <class TControl, class TData>
class CGenericControl : public CControl {
 public:
  CGenericControl(const TData& data, wz::gui::CTreeWidget::CNode* treeNode) : CControl(treeNode), m_Data(data) {}
  CGenericControl(const CGenericControl&) = default;

  void SetId(const std::wstring& id) override {
    m_Data.Id = id;
    CControl::SetId(m_Data.Id);
  }
  void SetPosition(float x, float y) override {
    CControl::SetPosition(x, y);
    m_Data.Pos = m_Position;
  }
  void SetSize(float width, float height) override {
    m_Data.Size = Vec(width, height);
    CControl::SetSize(m_Data.Size.X, m_Data.Size.Y);
  }
  void SetAngle(float angle) override {
    m_Data.Angle = angle;
    CControl::SetAngle(m_Data.Angle);
  }
  void SetColor(const wz::graphics::Color& color) override {
    m_Data.Color = color;
    CControl::SetColor(m_Data.Color);
  }
  void Update() override {}

  // A TControl copied from this one (the copy constructor gives it its own copies of the key
  // states and registers their locations), on the tree node given (its user data points to the
  // copy), in no group. The id stays this control's.
  CControlPtrT Clone(wz::gui::CTreeWidget::CNode* treeNode) const override {
    boost::intrusive_ptr<TControl> copy(new TControl(static_cast<const TControl&>(*this)));
    copy->SetTreeNode(treeNode);
    copy->SetGroup(nullptr);
    if (treeNode) treeNode->SetUserData(copy.get());
    return copy;
  }
  // The record's placement, colour and id through the virtual setters.
  virtual void SyncFromData() {
    const TData record = m_Data;
    SetPosition(record.Pos.X, record.Pos.Y);
    SetSize(record.Size.X, record.Size.Y);
    SetAngle(record.Angle);
    SetColor(record.Color);
    SetId(record.Id);
  }

  AnimatedObjectStatePtrT CreateState() override { return AnimatedObjectStatePtrT(new CControlState()); }

  TData& GetData() { return m_Data; }
  const TData& GetData() const { return m_Data; }

 protected:
  // Once, at the end of a kind's constructor: SyncFromData, the record's animation block, then the
  // path of the record's path name.
  void InitFromRecord(const q5::CPathEditorControl* pathEditorControl) {
    SyncFromData();
    InitAnimation(m_Data.animation, pathEditorControl);
  }

  TData m_Data;
};

}  // namespace q5::le
