#pragma once
// The class of an iterator over a list of records the program keeps (a record table's list, the
// statistics): Get (const, and on the modifiable form non-const), Next and IsEnd, with no script
// constructor. Get and Next refuse, with a Lua error, an iterator at its end, one of no list and
// one whose position has left its list (the list was cleared or cut), instead of reading it. The
// records Get hands out are anchored: the operations that drop records end their values.

#include "bindings/game/Anchors.h"
#include "script/sbind/ListIterators.h"

#include <stdexcept>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace q5::bindings {

template <class It>
struct RecordIteratorAdapters {
  using Value = typename It::Value;
  static constexpr bool kConst = std::is_const_v<typename It::List>;

  static Anchored<const Value> GetConst(const It* it) {
    sbind::impl::ListIteratorAdapters<It>::CheckElement(*it);
    return {&it->Get()};
  }
  static Anchored<Value> Get(It* it) {
    sbind::impl::ListIteratorAdapters<It>::CheckElement(*it);
    return {&it->Get()};
  }
  static void Next(It* it) {
    sbind::impl::ListIteratorAdapters<It>::CheckElement(*it);
    it->Next();
  }
  static bool IsEnd(const It* it) { return it->IsEnd(); }
};

template <class It>
sbind::impl::CustomClass<It>& RecordIteratorClass(const char* name) {
  using A = RecordIteratorAdapters<It>;
  auto& cls = sbind::Class<It>(name);
  cls.Def("Get", &A::GetConst);
  if constexpr (!A::kConst) cls.Def("Get", &A::Get);
  cls.Def("Next", &A::Next).Def("IsEnd", &A::IsEnd);
  return cls;
}

// Ends the values of the records that are in `before` but no longer in the list.
template <class List>
void EndDropped(const std::vector<const void*>& before, const List& list) {
  std::unordered_set<const void*> kept;
  for (const auto& element : list) kept.insert(&element);
  for (const void* record : before) {
    if (kept.count(record) == 0) EndAnchors(record);
  }
}

template <class List>
std::vector<const void*> Addresses(const List* list) {
  std::vector<const void*> addresses;
  if (list) {
    for (const auto& element : *list) addresses.push_back(&element);
  }
  return addresses;
}

}  // namespace q5::bindings
