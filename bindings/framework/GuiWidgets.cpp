// The widget classes of wz.gui: CBaseWidget and CWidget with their pointer classes and the
// iterators over a widget's children.
#include "bindings/framework/GuiDeclarations.h"

#include "framework/core/RefCountedObj.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/BaseWidget.h"
#include "framework/gui/Effect.h"
#include "framework/gui/Widget.h"
#include "script/sbind/Declare.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace wz::bindings {

namespace {

using wz::gui::CBaseWidget;
using wz::gui::CBaseWidgetPtrT;
using wz::gui::CWidget;
using wz::gui::CWidgetPtrT;

// An iterator over a widget's children. It holds a reference on the widget, so the list it walks
// lives as long as the iterator, and it walks by position, so a list that changed under it (a
// child swept, the children re-sorted) is never read past its end. Get and Next at the end are
// refused.
template <bool kConst>
class ChildIterator {
 public:
  ChildIterator() = default;
  explicit ChildIterator(const CBaseWidget* owner) : m_Owner(const_cast<CBaseWidget*>(owner)) {}

  bool IsEnd() const { return !m_Owner || m_Index >= m_Owner->GetWidgets().size(); }
  void Next() {
    Check("Next");
    ++m_Index;
  }
  // A copy of the child's pointer: the child stays alive while a script holds it.
  CWidgetPtrT Get() {
    Check("Get");
    return m_Owner->GetWidgets()[m_Index];
  }
  const CWidgetPtrT ConstGet() const {
    Check("Get");
    return m_Owner->GetWidgets()[m_Index];
  }

 private:
  void Check(const char* what) const {
    if (IsEnd()) throw std::out_of_range(std::string("WidgetIterator::") + what + ": the iterator is at the end");
  }

  CBaseWidgetPtrT m_Owner;
  std::size_t m_Index = 0;
};

using WidgetIterator = ChildIterator<false>;
using ConstWidgetIterator = ChildIterator<true>;

// The broadcast mask, anchors and flags are bit words; scripts read and write them as int.
int GetFlags(const CBaseWidget* widget) { return static_cast<int>(widget->GetFlags()); }
void AddFlags(CBaseWidget* widget, int flags) { widget->AddFlags(static_cast<unsigned>(flags)); }
void RemFlags(CBaseWidget* widget, int flags) { widget->RemFlags(static_cast<unsigned>(flags)); }
void SetFlags(CBaseWidget* widget, int flags) { widget->SetFlags(static_cast<unsigned>(flags)); }
int GetAnchors(const CWidget* widget) { return static_cast<int>(widget->GetAnchors()); }
void SetAnchors(CWidget* widget, int anchors) { widget->SetAnchors(static_cast<unsigned>(anchors)); }
int GetBroadcastMask(const CWidget* widget) { return static_cast<int>(widget->GetBroadcastMask()); }
int GetChildrenBroadcastMask(const CWidget* widget) { return static_cast<int>(widget->GetChildrenBroadcastMask()); }

CWidget* MakeWidget(const std::wstring& id, unsigned layer, int broadcastMask) {
  return new CWidget(id, layer, static_cast<unsigned>(broadcastMask));
}

// A widget never goes below itself: a cycle in the tree would make every walk over it (update,
// sweep, draw) recurse without end. Refused with a report.
void AddChildWidget(CBaseWidget* widget, const CWidgetPtrT& child) {
  for (const CBaseWidget* at = widget; at;) {
    if (at == child.get()) throw std::invalid_argument("AddWidget: a widget can't be added below itself");
    const auto* inner = dynamic_cast<const CWidget*>(at);
    at = inner ? inner->GetParent() : nullptr;
  }
  widget->AddWidget(child);
}

bool RemoveWidgetByPointer(CBaseWidget* widget, CWidgetPtrT child) { return widget->RemoveWidget(child.get()); }

// GetWidget with the search flag: a pointer owned by Lua, holding null when nothing matched.
CWidgetPtrT FindWidget(CBaseWidget* widget, const std::wstring& id, bool recursive) {
  return CWidgetPtrT(widget->GetWidget(id, recursive));
}
const CWidgetPtrT FindConstWidget(const CBaseWidget* widget, const std::wstring& id, bool recursive) {
  return CWidgetPtrT(widget->GetWidget(id, recursive));
}
// GetWidget with the id alone searches the direct children; the const form also gives a
// non-const pointer.
CWidgetPtrT FindChild(CBaseWidget* widget, const std::wstring& id) { return CWidgetPtrT(widget->GetWidget(id, false)); }
CWidgetPtrT FindConstChild(const CBaseWidget* widget, const std::wstring& id) {
  return CWidgetPtrT(widget->GetWidget(id, false));
}

WidgetIterator GetWidgets(CBaseWidget* widget) { return WidgetIterator(widget); }
ConstWidgetIterator GetConstWidgets(const CBaseWidget* widget) { return ConstWidgetIterator(widget); }

void Load(CBaseWidget* widget, const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  widget->Load(element, templates);
}

}  // namespace

sbind::impl::GenericClass& DeclareBaseWidget() {
  return sbind::Class<CBaseWidget>("CBaseWidget")
      .Derives<wz::misc::CRefCountedObj>()
      .Enum("FlagHidden", CBaseWidget::FlagHidden)
      .Enum("FlagDisabled", CBaseWidget::FlagDisabled)
      .Enum("FlagClipDraw", CBaseWidget::FlagClipDraw)
      .Enum("FlagDead", CBaseWidget::FlagDead)
      .Enum("FlagDrawFloatRect", CBaseWidget::FlagDrawFloatRect)
      .Enum("LeftButton", CBaseWidget::LeftButton)
      .Enum("RightButton", CBaseWidget::RightButton)
      .Enum("MiddleButton", CBaseWidget::MiddleButton)
      .Enum("ShiftPressed", CBaseWidget::ShiftPressed)
      .Enum("ControlPressed", CBaseWidget::ControlPressed)
      .Enum("AltPressed", CBaseWidget::AltPressed)
      .Def("UpdateLayout", &CBaseWidget::UpdateLayout)
      .Def("UpdateLayoutOffsets", &CBaseWidget::UpdateLayoutOffsets)
      .Def("SetOffset", &CBaseWidget::SetOffset)
      .Def("GetOffset", &CBaseWidget::GetOffset)
      .Def("SetSize", &CBaseWidget::SetSize)
      .Def("GetSize", &CBaseWidget::GetSize)
      .Def("GetPreferredSize", &CBaseWidget::GetPreferredSize)
      .Def("SetInsets", &CBaseWidget::SetInsets)
      .Def("GetInsets", &CBaseWidget::GetInsets)
      .Def("SetRotation", &CBaseWidget::SetRotation)
      .Def("GetRotation", &CBaseWidget::GetRotation)
      .Def("GetPoly", &CBaseWidget::GetPoly)
      .Def("SetColor", &CBaseWidget::SetColor)
      .Def("GetColor", &CBaseWidget::GetColor)
      .Def("SetChildFocused", &CBaseWidget::SetChildFocused)
      .Def("AddWidget", &AddChildWidget)
      .Def("RemoveWidget", &CBaseWidget::RemoveWidget)
      .Def("RemoveWidget", &RemoveWidgetByPointer)
      .Def("RemoveAllWidgets", &CBaseWidget::RemoveAllWidgets)
      .Def("GetWidget", &FindWidget)
      .Def("GetWidget", &FindConstWidget)
      .Def("GetWidget", &FindChild)
      .Def("GetWidget", &FindConstChild)
      .Def("GetWidgets", &GetWidgets)
      .Def("GetWidgets", &GetConstWidgets)
      .Def("AddEffect", &CBaseWidget::AddEffect)
      .Def("RemoveAllEffects", &CBaseWidget::RemoveAllEffects)
      .Def("GetId", &CBaseWidget::GetId)
      .Def("GetFlags", &GetFlags)
      .Def("AddFlags", &AddFlags)
      .Def("RemFlags", &RemFlags)
      .Def("SetFlags", &SetFlags)
      .Def("AdaptPos", &CBaseWidget::AdaptPos)
      .Def("OnChildAction", &CBaseWidget::OnChildAction)
      .Def("Load", &Load);
}

sbind::impl::GenericClass& DeclareBaseWidgetPtr() { return sbind::PtrClass<CBaseWidget>("CBaseWidgetPtrT"); }

sbind::impl::GenericClass& DeclareWidget() {
  return sbind::Class<CWidget>("CWidget")
      .Derives<CBaseWidget>()
      .FactoryCtor<&MakeWidget>()
      .Enum("BroadcastOnChar", CBaseWidget::BroadcastOnChar)
      .Enum("BroadcastOnKeyDown", CBaseWidget::BroadcastOnKeyDown)
      .Enum("BroadcastOnKeyUp", CBaseWidget::BroadcastOnKeyUp)
      .Enum("BroadcastOnMouseMove", CBaseWidget::BroadcastOnMouseMove)
      .Enum("BroadcastOnMouseDrag", CBaseWidget::BroadcastOnMouseDrag)
      .Enum("BroadcastOnMouseDown", CBaseWidget::BroadcastOnMouseDown)
      .Enum("BroadcastOnMouseUp", CBaseWidget::BroadcastOnMouseUp)
      .Enum("BroadcastOnDoubleClick", CBaseWidget::BroadcastOnDoubleClick)
      .Enum("BroadcastOnMouseWheel", CBaseWidget::BroadcastOnMouseWheel)
      .Enum("AnchorLeft", CBaseWidget::AnchorLeft)
      .Enum("AnchorRight", CBaseWidget::AnchorRight)
      .Enum("AnchorTop", CBaseWidget::AnchorTop)
      .Enum("AnchorBottom", CBaseWidget::AnchorBottom)
      .Enum("LayerTop", 0)
      .Enum("LayerAlwaysOnTop", -1)
      .Def("SetAnchors", &SetAnchors)
      .Def("GetAnchors", &GetAnchors)
      .Def("GetBroadcastMask", &GetBroadcastMask)
      .Def("GetChildrenBroadcastMask", &GetChildrenBroadcastMask)
      .Def("GetLayer", &CWidget::GetLayer)
      .Def("IsFocused", &CWidget::IsFocused)
      .Def("SetLayer", &CWidget::SetLayer);
}

sbind::impl::GenericClass& DeclareWidgetPtr() { return sbind::PtrClass<CWidget>("CWidgetPtrT"); }

sbind::Namespace* DeclareBaseWidgetScope() {
  auto* scope = sbind::CreateNamespace("CBaseWidget");
  scope->AddClass(sbind::Class<WidgetIterator>("WidgetIteratorT")
                      .Def("Get", &WidgetIterator::ConstGet)
                      .Def("Get", &WidgetIterator::Get)
                      .Def("Next", &WidgetIterator::Next)
                      .Def("IsEnd", &WidgetIterator::IsEnd));
  scope->AddClass(sbind::Class<ConstWidgetIterator>("ConstWidgetIteratorT")
                      .Def("Next", &ConstWidgetIterator::Next)
                      .Def("Get", &ConstWidgetIterator::ConstGet)
                      .Def("IsEnd", &ConstWidgetIterator::IsEnd));
  return scope;
}

}  // namespace wz::bindings
