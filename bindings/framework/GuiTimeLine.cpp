// The transformation widget and the key-frame time line of wz.gui: CTransformationWidget with its
// nine constants, CTimeLineWidget (made only by screen files) and its scope with the bar, span
// and key-point classes, their pointer classes, the bar record and the six list iterators.
//
// A script may hold a bar, key point or span after it has left its time line (removed, cleared,
// the time line gone), and a bar record or iterator after the list changed. Every such use is a
// Lua error, never a read of freed memory:
// - the three part classes watch the part's membership token (CTimeLineWidget::CMembership), and
//   every adapter checks it again, since a pointer value keeps a part alive after it left;
// - an iterator holds a reference on the list's owner and walks by index, remembering the part it
//   stands at: when that part is no longer there, or a bar's list belongs to a bar that left, it
//   refuses every use but IsEnd (and Get and Next at the end);
// - a bar record is the time line's own element, watched by the bar list's token, which every
//   change of the list replaces. Its members read as pointer copies that Lua owns (a swap on one
//   never puts null or a stray part into the list); `second` takes any label but nil, and a label
//   a script made passes from Lua's ownership to the record; `first` is fixed, as the time line
//   keeps the bar in its containers and lists under that record.
// Key-point and span iterators give copies of the list's pointers for the same reason.
#include "bindings/framework/GuiDeclarations.h"

#include "framework/anim/TimeLineWidget.h"
#include "framework/anim/TransformationWidget.h"
#include "framework/core/Location.h"
#include "framework/core/Vector.h"
#include "framework/gui/LabelWidget.h"
#include "script/sbind/Declare.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace wz::bindings {

namespace {

using wz::gui::CLabelWidget;
using wz::gui::CLabelWidgetPtrT;
using wz::gui::CTimeLineWidget;
using wz::gui::CTransformationWidget;
using wz::misc::Location;
using wz::misc::Vector;
using Bar = CTimeLineWidget::CAnimationBarWidget;
using KeyPoint = CTimeLineWidget::CKeyPointWidget;
using Animation = CTimeLineWidget::CAnimationWidget;
using BarPtr = CTimeLineWidget::CAnimationBarWidgetPtrT;
using KeyPointPtr = CTimeLineWidget::CKeyPointWidgetPtrT;
using AnimationPtr = CTimeLineWidget::CAnimationWidgetPtrT;
using BarRecord = CTimeLineWidget::BarT;

[[noreturn]] void Refuse(const std::string& text) { throw std::invalid_argument("wz.gui.CTimeLineWidget." + text); }

// A part of a script call: refused once it has left its time line.
template <class P>
P* OnLine(P* part) {
  using Part = std::remove_const_t<P>;
  if (!part->IsInTimeLine()) {
    if constexpr (std::is_same_v<Part, Bar>) Refuse("CAnimationBarWidget: the bar has left its time line");
    if constexpr (std::is_same_v<Part, KeyPoint>) Refuse("CKeyPointWidget: the key point has left its time line");
    Refuse("CAnimationWidget: the animation has left its time line");
  }
  return part;
}

// ---- iterators ---------------------------------------------------------------------------------

const void* PartOf(const KeyPointPtr& element) { return element.get(); }
const void* PartOf(const AnimationPtr& element) { return element.get(); }
const void* PartOf(const BarRecord& element) { return element.first.get(); }

// One of a time line's lists, walked by index from a reference on its owner; `m_At` is the part
// the iterator stands at (null at the end), so a list that changed under it is noticed.
template <class Owner, class Element, const std::vector<Element>& (Owner::*kList)() const>
class PartIterator {
 public:
  PartIterator() = default;
  explicit PartIterator(const Owner* owner) : m_Owner(const_cast<Owner*>(owner)) { Remember(); }

  bool IsEnd() const { return !m_Owner || m_Index >= List().size(); }
  void Next() {
    Check("Next");
    ++m_Index;
    Remember();
  }
  // The element the iterator stands at, checked.
  Element& At() const {
    Check("Get");
    return const_cast<Element&>(List()[m_Index]);
  }

 private:
  const std::vector<Element>& List() const { return (m_Owner.get()->*kList)(); }
  void Remember() { m_At = m_Index < List().size() ? PartOf(List()[m_Index]) : nullptr; }
  void Check(const char* what) const {
    const std::string name = std::string("iterator ") + what;
    if (!m_Owner) Refuse(name + ": the iterator belongs to no list");
    if constexpr (std::is_same_v<Owner, Bar>) {
      if (!m_Owner->IsInTimeLine()) Refuse(name + ": the bar has left its time line");
    }
    const std::vector<Element>& list = List();
    if (m_Index < list.size() && PartOf(list[m_Index]) == m_At) return;
    if (!m_At && m_Index >= list.size()) Refuse(name + ": the iterator is at the end");
    Refuse(name + ": the list changed under the iterator");
  }

  boost::intrusive_ptr<Owner> m_Owner;
  std::size_t m_Index = 0;
  const void* m_At = nullptr;
};

using KeyPointWalk = PartIterator<Bar, KeyPointPtr, &Bar::GetKeyPoints>;
using AnimationWalk = PartIterator<Bar, AnimationPtr, &Bar::GetAnimations>;
using BarWalk = PartIterator<CTimeLineWidget, BarRecord, &CTimeLineWidget::GetAnimationBars>;

// The mutable and the constant form of a list's iterator class (distinct types for the engine).
template <class Walk, bool kConst>
struct Iterator : Walk {
  using Walk::Walk;
};

template <class Walk>
bool IteratorIsEnd(const Walk* it) {
  return it->IsEnd();
}
template <class Walk>
void IteratorNext(Walk* it) {
  it->Next();
}
// A key point or span: a copy of the list's pointer, owned by Lua.
template <class Walk, class Pointer>
Pointer PointerGet(Walk* it) {
  return it->At();
}
template <class Walk, class Pointer>
const Pointer ConstPointerGet(const Walk* it) {
  return it->At();
}
// A bar record: the list's own element.
template <class Walk>
BarRecord& RecordGet(Walk* it) {
  return it->At();
}
template <class Walk>
const BarRecord& ConstRecordGet(const Walk* it) {
  return it->At();
}

using KeyPointIterator = Iterator<KeyPointWalk, false>;
using ConstKeyPointIterator = Iterator<KeyPointWalk, true>;
using AnimationIterator = Iterator<AnimationWalk, false>;
using ConstAnimationIterator = Iterator<AnimationWalk, true>;
using BarIterator = Iterator<BarWalk, false>;
using ConstBarIterator = Iterator<BarWalk, true>;

template <class It, class Get, class ConstGet>
sbind::impl::GenericClass& IteratorClass(const char* name, Get get, ConstGet constGet) {
  return sbind::Class<It>(name)
      .Def("Get", constGet)
      .Def("Get", get)
      .Def("Next", &IteratorNext<It>)
      .Def("IsEnd", &IteratorIsEnd<It>);
}
template <class It, class ConstGet>
sbind::impl::GenericClass& ConstIteratorClass(const char* name, ConstGet constGet) {
  return sbind::Class<It>(name).Def("Next", &IteratorNext<It>).Def("Get", constGet).Def("IsEnd", &IteratorIsEnd<It>);
}

// ---- the bar record ------------------------------------------------------------------------------

// A record reached from its time line ends with the next change of the bar list.
std::weak_ptr<const char> RecordToken(const BarRecord* record) {
  const CTimeLineWidget* line = record->first ? record->first->GetTimeLine() : nullptr;
  return line ? line->GetBarsToken() : std::weak_ptr<const char>();
}

// `first` or `second` of a bar record: read as a copy of the pointer, owned by Lua and const on a
// const record; written with an object of the pointee's class or a pointer value, never nil.
template <class X, boost::intrusive_ptr<X> BarRecord::*kMember, bool kFixed>
class RecordPointer : public sbind::impl::GenericMember {
  using Pointer = boost::intrusive_ptr<X>;

 public:
  int Get(sbind::CHost& host, lua_State* L, sbind::impl::CustomLuaVariable& record, void* object) override {
    const Pointer& value = static_cast<BarRecord*>(object)->*kMember;
    if (record.isConst) return sbind::impl::Result<const Pointer>::Push(host, L, value);
    return sbind::impl::Result<Pointer>::Push(host, L, value);
  }

  int Set(sbind::CHost& host, lua_State* L, const sbind::impl::CustomLuaVariable& record, void* object,
          int value) override {
    if (record.isConst) {
      sbind::impl::ReportMemberConst(host);
      return 0;
    }
    using P = sbind::impl::Param<sbind::impl::KeptPointer<X>>;
    if (P::Match(host, L, value, false) >= sbind::impl::kNoMatch) {
      sbind::impl::ReportMemberConvert(host);
      return 0;
    }
    auto* self = static_cast<BarRecord*>(object);
    if constexpr (kFixed) {
      if (self->first) Refuse("CAnimationBarWidget: the bar of a record is fixed; add and remove bars instead");
    }
    sbind::impl::ImplicitHolderScope scope(host);
    typename P::Holder held{};
    if (!P::Extract(host, L, value, held)) return 0;
    X* target = P::Get(held);
    if (!target) Refuse("bar record: first and second never hold nil");
    self->*kMember = target;
    // An object the script made passes to the record: Lua lets go of its reference when the
    // assignment ends, so collecting the script's value leaves the object to the record.
    if (sbind::impl::CustomLuaVariable* given = sbind::impl::ToBoundObject(L, value)) {
      if (given->object == static_cast<void*>(target)) sbind::impl::GiveUpOwnership(host, given);
    }
    return 0;
  }
};

// ---- the time line -------------------------------------------------------------------------------

Bar* AddAnimationBar(CTimeLineWidget* line, const std::wstring& name, int userData) {
  return line->AddAnimationBar(name, userData);
}
Bar* GetAnimationBarByUserData(CTimeLineWidget* line, int userData) {
  return line->GetAnimationBarByUserData(userData);
}
const Bar* GetConstAnimationBarByUserData(const CTimeLineWidget* line, int userData) {
  return line->GetAnimationBarByUserData(userData);
}
KeyPoint* GetLineSelectedKeyPoint(CTimeLineWidget* line) { return line->GetSelectedKeyPoint(); }
Animation* GetLineSelectedAnimation(CTimeLineWidget* line) { return line->GetSelectedAnimation(); }
int GetFrameByPos(CTimeLineWidget* line, float x) { return line->GetFrameByPos(x); }
float GetPosByFrame(CTimeLineWidget* line, int frame) { return line->GetPosByFrame(frame); }
bool RemoveAnimationBar(CTimeLineWidget* line, Bar& bar) { return line->RemoveAnimationBar(&bar); }
BarIterator GetAnimationBars(CTimeLineWidget* line) { return BarIterator(line); }
ConstBarIterator GetConstAnimationBars(const CTimeLineWidget* line) { return ConstBarIterator(line); }

// ---- the bar ---------------------------------------------------------------------------------------

unsigned EnumKeyPoints(Bar* bar) { return OnLine(bar)->EnumKeyPoints(); }
KeyPoint* InsertKeyPoint(Bar* bar, int frame, bool interpolate, int tag) {
  return OnLine(bar)->InsertKeyPoint(frame, interpolate, tag);
}
bool RemoveKeyPoint(Bar* bar, KeyPoint* keyPoint) { return OnLine(bar)->RemoveKeyPoint(keyPoint); }
KeyPointIterator GetKeyPoints(Bar* bar) { return KeyPointIterator(OnLine(bar)); }
ConstKeyPointIterator GetConstKeyPoints(const Bar* bar) { return ConstKeyPointIterator(OnLine(bar)); }
KeyPoint* GetKeyPointByFrame(Bar* bar, int frame) { return OnLine(bar)->GetKeyPointByFrame(frame); }
const KeyPoint* GetConstKeyPointByFrame(const Bar* bar, int frame) { return OnLine(bar)->GetKeyPointByFrame(frame); }
KeyPoint* GetNearestKeyPointByFrame(Bar* bar, int frame) { return OnLine(bar)->GetNearestKeyPointByFrame(frame); }
const KeyPoint* GetConstNearestKeyPointByFrame(const Bar* bar, int frame) {
  return OnLine(bar)->GetNearestKeyPointByFrame(frame);
}
bool IsKeyPointSelected(const Bar* bar) { return OnLine(bar)->IsKeyPointSelected(); }
AnimationIterator GetAnimations(Bar* bar) { return AnimationIterator(OnLine(bar)); }
ConstAnimationIterator GetConstAnimations(const Bar* bar) { return ConstAnimationIterator(OnLine(bar)); }
void ClearBar(Bar* bar) { OnLine(bar)->Clear(); }
KeyPoint* GetBarSelectedKeyPoint(Bar* bar) { return OnLine(bar)->GetSelectedKeyPoint(); }
Animation* GetBarSelectedAnimation(Bar* bar) { return OnLine(bar)->GetSelectedAnimation(); }
int GetUserData(Bar* bar) { return OnLine(bar)->GetUserData(); }

// ---- the span and the key point --------------------------------------------------------------------

void SetAssigned(Animation* animation, bool assigned) { OnLine(animation)->SetAssigned(assigned); }
const KeyPoint* GetLeft(const Animation* animation) { return OnLine(animation)->GetLeft(); }
const KeyPoint* GetRight(const Animation* animation) { return OnLine(animation)->GetRight(); }

void SetInterpolate(KeyPoint* point, bool on) { OnLine(point)->SetInterpolate(on); }
bool IsInterpolate(const KeyPoint* point) { return OnLine(point)->IsInterpolate(); }
void SetFrame(KeyPoint* point, int frame, bool notify) { OnLine(point)->SetFrame(frame, notify); }
int GetFrame(const KeyPoint* point) { return OnLine(point)->GetFrame(); }
void SetLock(KeyPoint* point, bool on) { OnLine(point)->SetLock(on); }
bool IsLock(const KeyPoint* point) { return OnLine(point)->IsLock(); }
bool IsSelected(const KeyPoint* point) { return OnLine(point)->IsSelected(); }

// ---- the transformation widget ---------------------------------------------------------------------

CTransformationWidget* MakeTransformationWidget() { return new CTransformationWidget(std::wstring()); }
int GetDragType(const CTransformationWidget* widget) { return widget->GetDragType(); }

sbind::impl::GenericClass& DeclareTransformationWidget() {
  using T = CTransformationWidget;
  return sbind::Class<T>("CTransformationWidget")
      .Derives<wz::gui::CWidget>()
      .Enum("FlagCanResize", T::FlagCanResize)
      .Enum("FlagCanRotate", T::FlagCanRotate)
      .Enum("FlagCanDistort", T::FlagCanDistort)
      .Enum("FlagMaintainRatio", T::FlagMaintainRatio)
      .Enum("NoDrag", T::NoDrag)
      .Enum("DragResizePoint", T::DragResizePoint)
      .Enum("DragRotatePoint", T::DragRotatePoint)
      .Enum("DragPivotPoint", T::DragPivotPoint)
      .Enum("DragAll", T::DragAll)
      .FactoryCtor<&MakeTransformationWidget>()
      .Ctor<const std::wstring&>()
      .Def("SetLocation", &T::SetLocation)
      .Def("GetLocation", &T::GetLocation)
      .Def("AdaptTransformingLocations", &T::AdaptTransformingLocations)
      .Def("FitLocation", &T::FitLocation)
      .Def("SetPivot", &T::SetPivot)
      .Def("GetPivot", &T::GetPivot)
      .Def("PivotToCenter", &T::PivotToCenter)
      .Def("SetTransformFlags", &T::SetTransformFlags)
      .Def("GetTransformFlags", &T::GetTransformFlags)
      .Def("BeginMoving", &T::BeginMoving)
      .Def("EndMoving", &T::EndMoving)
      .Def("Move", &T::Move)
      .Def("ResetTransformingLocations", &T::ResetTransformingLocations)
      .Def("AddTransformingLocation", &T::AddTransformingLocation)
      .Def("GetFirstTransformingLocation", &T::GetFirstTransformingLocation)
      .Def("GetNextTransformingLocation", &T::GetNextTransformingLocation)
      .Def("GetDragType", &GetDragType);
}

sbind::impl::GenericClass& DeclareTimeLineWidget() {
  using T = CTimeLineWidget;
  return sbind::Class<T>("CTimeLineWidget")
      .Derives<wz::gui::CWidget>()
      .Def("GetCurrentFrame", &T::GetCurrentFrame)
      .Def("SetCurrentFrame", &T::SetCurrentFrame)
      .Def("GetFramesPerSecond", &T::GetFramesPerSecond)
      .Def("GetTotalFrames", &T::GetTotalFrames)
      .Def("IsDraggable", &T::IsDraggable)
      .Def("SetDraggable", &T::SetDraggable)
      .Def("FrameToTime", &T::FrameToTime)
      .Def("TimeToFrame", &T::TimeToFrame)
      .Def("GetFrameByPos", &GetFrameByPos)
      .Def("GetPosByFrame", &GetPosByFrame)
      .Def("EnumAnimationBars", &T::EnumAnimationBars)
      .Def("AddAnimationBar", &AddAnimationBar)
      .Def("GetAnimationBarByUserData", &GetAnimationBarByUserData)
      .Def("GetAnimationBarByUserData", &GetConstAnimationBarByUserData)
      .Def("GetSelectedKeyPoint", &GetLineSelectedKeyPoint)
      .Def("GetSelectedAnimation", &GetLineSelectedAnimation)
      .Def("RemoveAnimationBar", &RemoveAnimationBar)
      .Def("Clear", &T::Clear)
      .Def("GetAnimationBars", &GetAnimationBars)
      .Def("GetAnimationBars", &GetConstAnimationBars);
}

sbind::Namespace* DeclareTimeLineWidgetScope() {
  auto* scope = sbind::CreateNamespace("CTimeLineWidget");
  scope->AddClass(sbind::Class<Bar>("CAnimationBarWidget")
                      .Liveness<&Bar::GetLifeToken>()
                      .Def("EnumKeyPoints", &EnumKeyPoints)
                      .Def("InsertKeyPoint", &InsertKeyPoint)
                      .Def("RemoveKeyPoint", &RemoveKeyPoint)
                      .Def("GetKeyPoints", &GetKeyPoints)
                      .Def("GetKeyPoints", &GetConstKeyPoints)
                      .Def("GetKeyPointByFrame", &GetKeyPointByFrame)
                      .Def("GetKeyPointByFrame", &GetConstKeyPointByFrame)
                      .Def("GetNearestKeyPointByFrame", &GetNearestKeyPointByFrame)
                      .Def("GetNearestKeyPointByFrame", &GetConstNearestKeyPointByFrame)
                      .Def("IsKeyPointSelected", &IsKeyPointSelected)
                      .Def("GetAnimations", &GetAnimations)
                      .Def("GetAnimations", &GetConstAnimations)
                      .Def("Clear", &ClearBar)
                      .Def("GetSelectedKeyPoint", &GetBarSelectedKeyPoint)
                      .Def("GetSelectedAnimation", &GetBarSelectedAnimation)
                      .Def("GetUserData", &GetUserData));
  scope->AddClass(sbind::Class<Animation>("CAnimationWidget")
                      .Liveness<&Animation::GetLifeToken>()
                      .Def("SetAssigned", &SetAssigned)
                      .Def("GetLeft", &GetLeft)
                      .Def("GetRight", &GetRight));
  scope->AddClass(sbind::Class<KeyPoint>("CKeyPointWidget")
                      .Liveness<&KeyPoint::GetLifeToken>()
                      .Def("SetInterpolate", &SetInterpolate)
                      .Def("IsInterpolate", &IsInterpolate)
                      .Def("SetFrame", &SetFrame)
                      .Def("GetFrame", &GetFrame)
                      .Def("SetLock", &SetLock)
                      .Def("IsLock", &IsLock)
                      .Def("IsSelected", &IsSelected));
  auto& record = sbind::Class<BarRecord>("").Liveness<&RecordToken>().Ctor<>();
  record.AddProperty("first", new RecordPointer<Bar, &BarRecord::first, true>());
  record.AddProperty("second", new RecordPointer<CLabelWidget, &BarRecord::second, false>());
  scope->AddClass(record);
  scope->AddClass(sbind::PtrClass<Bar>("CAnimationBarWidgetPtrT"));
  scope->AddClass(sbind::PtrClass<KeyPoint>("CKeyPointWidgetPtrT"));
  scope->AddClass(sbind::PtrClass<Animation>("CAnimationWidgetPtrT"));
  scope->AddClass(IteratorClass<KeyPointIterator>("KeyPointIteratorT", &PointerGet<KeyPointIterator, KeyPointPtr>,
                                                  &ConstPointerGet<KeyPointIterator, KeyPointPtr>));
  scope->AddClass(ConstIteratorClass<ConstKeyPointIterator>("ConstKeyPointIteratorT",
                                                            &ConstPointerGet<ConstKeyPointIterator, KeyPointPtr>));
  scope->AddClass(IteratorClass<AnimationIterator>("AnimationIteratorT", &PointerGet<AnimationIterator, AnimationPtr>,
                                                   &ConstPointerGet<AnimationIterator, AnimationPtr>));
  scope->AddClass(ConstIteratorClass<ConstAnimationIterator>("ConstAnimationIteratorT",
                                                             &ConstPointerGet<ConstAnimationIterator, AnimationPtr>));
  scope->AddClass(
      IteratorClass<BarIterator>("AnimationBarIteratorT", &RecordGet<BarIterator>, &ConstRecordGet<BarIterator>));
  scope->AddClass(
      ConstIteratorClass<ConstBarIterator>("ConstAnimationBarIteratorT", &ConstRecordGet<ConstBarIterator>));
  return scope;
}

}  // namespace

sbind::Namespace* DeclareTransformationAndTimeLineWidgets() {
  return sbind::CreateNamespace("")
      ->AddClass(DeclareTransformationWidget())
      ->AddClass(DeclareTimeLineWidget())
      ->Merge(DeclareTimeLineWidgetScope());
}

}  // namespace wz::bindings
