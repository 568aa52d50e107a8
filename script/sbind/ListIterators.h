#pragma once
// The classes of the framework's list iterators (wz::misc::CGenericIterator and
// CConstGenericIterator), named "...IteratorT" and "Const...IteratorT" by their owners' tables:
// "Get" (the element by reference; const, and on the mutable form also non-const), "Next" and
// "IsEnd". No constructor: scripts get them from their owners' getters.
//
//   ns->AddClass(sbind::ListIteratorClass<WidgetIterator>("WidgetIteratorT"));
//
// The iterator itself tests nothing; its class does: before "Get" and "Next" the position is
// looked for in its list (a walk from the front), so a position at the end, one whose element is
// gone, or an iterator of no list is refused with a Lua error instead of being read. An iterator
// pushed as the result of its owner's getter keeps that owner's userdata alive.

#include "framework/core/GenericIterator.h"
#include "script/sbind/Iterators.h"

#include <stdexcept>
#include <type_traits>

namespace sbind {

namespace impl {

template <class L>
struct RefersToSource<wz::misc::CGenericIterator<L>> : std::true_type {};
template <class L>
struct RefersToSource<wz::misc::CConstGenericIterator<L>> : std::true_type {};

template <class It>
struct ListIteratorAdapters {
  using Forms = ElementForms<typename It::Value>;
  static constexpr bool kConst = std::is_const_v<typename It::List>;

  // Refuses an iterator whose position is not an element of its list.
  static void CheckElement(const It& it) {
    auto* list = it.GetList();
    if (!list) throw std::out_of_range("list iterator: the iterator belongs to no list");
    const auto position = it.GetPosition();
    for (auto i = list->begin(); i != list->end(); ++i) {
      if (i == position) return;
    }
    if (position == list->end()) throw std::out_of_range("list iterator: the end position has no element");
    throw std::out_of_range("list iterator: the position is not in its list");
  }

  static typename Forms::ConstRef GetConst(const It* it) {
    CheckElement(*it);
    return it->Get();
  }
  static typename Forms::Ref Get(It* it) {
    CheckElement(*it);
    return it->Get();
  }
  static void Next(It* it) {
    CheckElement(*it);
    it->Next();
  }
  static bool IsEnd(const It* it) { return it->IsEnd(); }
};

}  // namespace impl

// The class of a list iterator type.
template <class It>
impl::CustomClass<It>& ListIteratorClass(const char* name) {
  using A = impl::ListIteratorAdapters<It>;
  auto& cls = Class<It>(name);
  if constexpr (A::kConst) {
    cls.Def("Next", &A::Next).Def("Get", &A::GetConst).Def("IsEnd", &A::IsEnd);
  } else {
    cls.Def("Get", &A::GetConst).Def("Get", &A::Get).Def("Next", &A::Next).Def("IsEnd", &A::IsEnd);
  }
  return cls;
}

}  // namespace sbind
