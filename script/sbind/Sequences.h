#pragma once
// Standard sequence containers as bound classes that keep the library's member names: the
// members every sequence shares (constructors, "begin", "_end", "rbegin", "rend", "clear",
// "empty", "size", "swap", "erase" and "insert" by position and range), then those of a list or
// of a double-ended queue, and the assembly that puts the four iterator classes into the
// container's class table. Elements cross by reference (pointer elements as the pointer, nil for
// null); positions are unsigned int, counts Lua numbers checked as below.
//
//   ns->Merge(sbind::SequenceClasses<ResolutionsT>(
//       sbind::AddListMembers(sbind::DeclareSTLContainer<ResolutionsT>("ResolutionsT"))));
//
// Every position and range is checked before it is used: an iterator of another container, one
// whose element is gone, the end position where an element is needed, a reversed range and an
// element of an empty container are refused with a Lua error, and the container is unchanged.
// Scripts come from shared campaign archives, so every count is checked as well: one that is
// negative, not whole or above kMaxScriptCount, and an insert that would grow the container past
// that many elements, are refused with a Lua error naming the member before anything is made.
// A number never converts implicitly into a container (the count constructor is explicit), so a
// member taking a container never builds one from a count.
// Also here: an operator bound to a free function of both operands (FreeOperator), which the
// standard types need.

#include "script/sbind/Iterators.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sbind {

namespace impl {

// An operator bound to a free function R(Left, Right): both operands are read from the stack in
// Lua's order, so either may be the object (a text on the left of "..", for example).
template <class R, class... A>
class FreeOperatorClass : public GenericMethod {
  using List = ArgList<A...>;

 public:
  using Fn = R (*)(A...);
  FreeOperatorClass(int id, Fn fn)
      : GenericMethod(kOperatorNames[id], &List::Match, &List::Signature, GenericMethodPolicy(), true, false),
        m_Fn(fn) {}
  int Call(CHost& host, lua_State* L, void*, int first, const AliasSource* source) override {
    return List::template Invoke<R>(host, L, first, m_Fn, source);
  }

 private:
  Fn m_Fn;
};

[[noreturn]] inline void RefuseRange(const char* text) { throw std::out_of_range(text); }

// The most elements a script may ask a sequence member for, and the most an insert may grow a
// sequence to. A level holds hundreds of bricks, and the framework's lists (display modes, changed
// files, selected tree nodes) at most thousands of entries; a million is far above any real use,
// yet tens of megabytes at worst for a handle, a pointer or a small record, where a count of 2^32
// would be hundreds of gigabytes.
inline constexpr std::size_t kMaxScriptCount = std::size_t{1} << 20;

// A script's count as a size. The count arrives as the Lua number itself: an unsigned parameter
// would already have made -1 into 4294967295 and 2.5 into 2.
inline std::size_t CheckedCount(const char* member, double n) {
  if (!(n >= 0 && n <= static_cast<double>(kMaxScriptCount) && std::trunc(n) == n)) {
    char text[128];
    std::snprintf(text, sizeof text, "sequence %s: the count %.14g is not a whole number from 0 to %zu", member, n,
                  kMaxScriptCount);
    throw std::length_error(text);
  }
  return static_cast<std::size_t>(n);
}

// Refuses an insert of `added` elements into a sequence of `size`; without it, inserting a
// sequence into itself would double it with each call.
inline void CheckGrowth(const char* member, std::size_t size, std::size_t added,
                        std::size_t limit = kMaxScriptCount) {
  if (added > limit || size > limit - added) {
    char text[128];
    std::snprintf(text, sizeof text, "sequence %s: %zu elements and %zu more are above the limit of %zu", member, size,
                  added, limit);
    throw std::length_error(text);
  }
}

// Refuses `count` new elements of the sequence S that its host's memory cap cannot hold, before
// they are made: each weighs what ForeignBytes counts it at.
template <class S>
void CheckRoomFor(std::size_t count) {
  CheckRoom(count * (sizeof(typename S::value_type) + sizeof(void*)));
}

// The held position of a holder, which must belong to `container`.
template <class H, class C>
auto CheckedPosition(C* container, const H& holder) {
  if (static_cast<const void*>(holder.GetContainer()) != static_cast<const void*>(container)) {
    RefuseRange("sequence: the iterator belongs to another container");
  }
  return holder.Position();
}

// The end of a holder's direction in its container.
template <class H>
auto DirectionEnd(const H& holder) {
  if constexpr (H::kReverse) {
    return holder.GetContainer()->rend();
  } else {
    return holder.GetContainer()->end();
  }
}

// Copies of the elements from `first` up to `last` (both of one container, first not after
// last in their direction), taken before anything changes.
template <class H>
std::vector<typename H::Value> CollectRange(const H& first, const H& last) {
  if (first.GetContainer() != last.GetContainer()) RefuseRange("sequence: the range spans two containers");
  auto from = first.Position();
  const auto to = last.Position();
  std::vector<typename H::Value> elements;
  if constexpr (H::kRandomAccess) {
    if (to < from) RefuseRange("sequence: the range ends before it begins");
    elements.assign(from, to);
  } else {
    const auto end = DirectionEnd(first);
    for (; from != to; ++from) {
      if (from == end) RefuseRange("sequence: the range ends before it begins");
      elements.push_back(*from);
    }
  }
  return elements;
}

// Whether two elements compare equal and less, where the element type has no comparison no two
// elements are equal and none is less.
template <class T, class = void>
struct HasEqual : std::false_type {};
template <class T>
struct HasEqual<T, std::void_t<decltype(std::declval<const T&>() == std::declval<const T&>())>> : std::true_type {};
template <class T, class = void>
struct HasLess : std::false_type {};
template <class T>
struct HasLess<T, std::void_t<decltype(std::declval<const T&>() < std::declval<const T&>())>> : std::true_type {};

template <class T>
bool ElementsEqual(const T& a, const T& b) {
  if constexpr (HasEqual<T>::value) {
    return a == b;
  } else {
    return false;
  }
}
template <class T>
bool ElementLess(const T& a, const T& b) {
  if constexpr (HasLess<T>::value) {
    return a < b;
  } else {
    return false;
  }
}

// The adapters of the sequence members, over a container S.
template <class S>
struct Sequence {
  using P = Positions<S>;
  using T = typename S::value_type;
  using Arg = typename ElementForms<T>::Arg;
  using Ref = typename ElementForms<T>::Ref;
  using ConstRef = typename ElementForms<T>::ConstRef;
  using Iterator = typename P::Iterator;

  static constexpr unsigned kMaxSize = 4294967295u;

  static S MakeCount(double n) { return S(Fresh(CheckedCount("constructor", n))); }
  static S MakeFill(double n, Arg value) { return S(Fresh(CheckedCount("constructor", n)), value); }
  // A count of elements to be made, once the cap has room for them.
  static std::size_t Fresh(std::size_t count) {
    CheckRoomFor<S>(count);
    return count;
  }
  // The same for a sequence of `size` grown to `count`.
  static std::size_t Grown(std::size_t size, std::size_t count) {
    if (count > size) CheckRoomFor<S>(count - size);
    return count;
  }

  // The elements an insert or an erase moves: those after the position, in a contiguous sequence.
  static std::size_t Moved(const S* self) {
    if constexpr (Iterator::kRandomAccess) {
      return self->size();
    } else {
      return 1;
    }
  }

  static Iterator Erase(S* self, const Iterator& pos) {
    ChargeWork(Moved(self));
    const auto at = CheckedPosition(self, pos);
    if (at == self->end()) RefuseRange("sequence: the end position has no element to erase");
    return Iterator(self, self->erase(at));
  }
  static Iterator EraseRange(S* self, const Iterator& first, const Iterator& last) {
    ChargeWork(self->size());
    auto from = CheckedPosition(self, first);
    auto to = CheckedPosition(self, last);
    if constexpr (Iterator::kRandomAccess) {
      if (to < from) RefuseRange("sequence: the range ends before it begins");
    } else {
      for (auto i = from; i != to; ++i) {
        if (i == self->end()) RefuseRange("sequence: the range ends before it begins");
      }
    }
    return Iterator(self, self->erase(from, to));
  }
  template <class H>
  static void InsertRange(S* self, const Iterator& pos, const H& first, const H& last) {
    ChargeWork(Moved(self) + first.GetContainer()->size());
    const auto at = CheckedPosition(self, pos);
    const std::vector<T> elements = CollectRange(first, last);
    CheckGrowth("insert", self->size(), elements.size());
    CheckRoomFor<S>(elements.size());
    self->insert(at, elements.begin(), elements.end());
  }
  static void InsertCopies(S* self, const Iterator& pos, double n, Arg value) {
    const auto at = CheckedPosition(self, pos);
    const std::size_t count = CheckedCount("insert", n);
    ChargeWork(Moved(self));
    CheckGrowth("insert", self->size(), count);
    CheckRoomFor<S>(count);
    const T copy = value;  // the value may be an element of this container
    self->insert(at, count, copy);
  }
  static Iterator InsertOne(S* self, const Iterator& pos, Arg value) {
    ChargeWork(Moved(self));
    const auto at = CheckedPosition(self, pos);
    const T copy = value;
    return Iterator(self, self->insert(at, copy));
  }
  template <class H>
  static void AssignRange(S* self, const H& first, const H& last) {
    ChargeWork(self->size() + first.GetContainer()->size());
    const std::vector<T> elements = CollectRange(first, last);
    Grown(self->size(), elements.size());
    self->assign(elements.begin(), elements.end());
  }
  static void AssignCopies(S* self, double n, Arg value) {
    const std::size_t count = Grown(self->size(), CheckedCount("assign", n));
    ChargeWork(self->size());
    const T copy = value;
    self->assign(count, copy);
  }

  static Ref Back(S* self) {
    if (self->empty()) RefuseRange("sequence: back of an empty container");
    return self->back();
  }
  static ConstRef BackConst(const S* self) {
    if (self->empty()) RefuseRange("sequence: back of an empty container");
    return self->back();
  }
  static Ref Front(S* self) {
    if (self->empty()) RefuseRange("sequence: front of an empty container");
    return self->front();
  }
  static ConstRef FrontConst(const S* self) {
    if (self->empty()) RefuseRange("sequence: front of an empty container");
    return self->front();
  }
  // The standard range test of `at`: its error names the container ("deque").
  static Ref At(S* self, unsigned i) { return self->at(i); }
  static ConstRef AtConst(const S* self, unsigned i) { return self->at(i); }

  static unsigned MaxSize(const S*) { return kMaxSize; }
  static unsigned Size(const S* self) { return static_cast<unsigned>(self->size()); }
  static bool Empty(const S* self) { return self->empty(); }
  static void Clear(S* self) {
    ChargeWork(self->size());
    self->clear();
  }
  static void Swap(S* self, S& other) { self->swap(other); }

  static void PopBack(S* self) {
    if (self->empty()) RefuseRange("sequence: pop_back of an empty container");
    self->pop_back();
  }
  static void PopFront(S* self) {
    if (self->empty()) RefuseRange("sequence: pop_front of an empty container");
    self->pop_front();
  }
  static void PushBack(S* self, Arg value) { self->push_back(value); }
  static void PushFront(S* self, Arg value) { self->push_front(value); }
  static void Resize(S* self, double n) {
    const std::size_t count = Grown(self->size(), CheckedCount("resize", n));
    ChargeWork(self->size());
    self->resize(count);
  }
  static void ResizeFill(S* self, double n, Arg value) {
    const std::size_t count = Grown(self->size(), CheckedCount("resize", n));
    ChargeWork(self->size());
    const T copy = value;
    self->resize(count, copy);
  }

  // List operations with the element comparison.
  static void Remove(S* self, Arg value) {
    ChargeWork(self->size());
    const T copy = value;
    self->remove_if([&copy](const T& element) { return ElementsEqual(element, copy); });
  }
  static void Merge(S* self, S& other) {
    ChargeWork(self->size() + other.size());
    self->merge(other, &ElementLess<T>);
  }
  static void Reverse(S* self) {
    ChargeWork(self->size());
    self->reverse();
  }
};

}  // namespace impl

namespace impl {

template <class T>
struct IsText : std::false_type {};
template <class C, class Tr, class A>
struct IsText<std::basic_string<C, Tr, A>> : std::true_type {};

// The memory a container holds outside itself: its elements (with a link or two each for node
// containers) and, for elements that are texts, their characters.
template <class S>
std::size_t ForeignBytes(const void* object) {
  const S& container = *static_cast<const S*>(object);
  using T = typename S::value_type;
  if constexpr (IsText<S>::value) return container.capacity() * sizeof(T);
  std::size_t bytes = container.size() * (sizeof(T) + sizeof(void*));
  if constexpr (IsText<T>::value) {
    for (const T& text : container) bytes += text.capacity() * sizeof(typename T::value_type);
  }
  return bytes;
}

}  // namespace impl

// The members every bound sequence shares, in the order scripts see them listed.
template <class S>
impl::CustomClass<S>& DeclareSTLContainer(const char* name) {
  using Q = impl::Sequence<S>;
  using P = Positions<S>;
  auto& cls = Class<S>(name);
  cls.SetForeignSize(&impl::ForeignBytes<S>);
  cls.template Ctor<>()
      .template ExplicitCtor<const S&>()
      .Def("begin", &P::Begin)
      .Def("begin", &P::BeginConst)
      .Def("clear", &Q::Clear)
      .Def("empty", &Q::Empty)
      .Def("_end", &P::End)
      .Def("_end", &P::EndConst)
      .Def("erase", &Q::Erase)
      .Def("erase", &Q::EraseRange)
      .Def("insert", &Q::template InsertRange<typename P::Iterator>)
      .Def("insert", &Q::template InsertRange<typename P::ConstIterator>)
      .Def("insert", &Q::template InsertRange<typename P::ReverseIterator>)
      .Def("insert", &Q::template InsertRange<typename P::ConstReverseIterator>)
      .Def("rbegin", &P::RBegin)
      .Def("rbegin", &P::RBeginConst)
      .Def("rend", &P::REnd)
      .Def("rend", &P::REndConst)
      .Def("size", &Q::Size)
      .Def("swap", &Q::Swap);
  return cls;
}

namespace impl {
// Constructors (n) and (n, value), and the assign overloads, shared by lists and queues. The
// constructor (n) is explicit: implicit construction would make a container from any number a
// script passes where one is expected (a count of 2^31 for "swap").
template <class S>
void AddCountMembers(CustomClass<S>& cls) {
  using Q = Sequence<S>;
  using P = Positions<S>;
  cls.template FactoryCtor<&Q::MakeCount>(true);
  cls.template FactoryCtor<&Q::MakeFill>();
  cls.Def("assign", &Q::AssignCopies)
      .Def("assign", &Q::template AssignRange<typename P::Iterator>)
      .Def("assign", &Q::template AssignRange<typename P::ConstIterator>)
      .Def("assign", &Q::template AssignRange<typename P::ReverseIterator>)
      .Def("assign", &Q::template AssignRange<typename P::ConstReverseIterator>);
}
}  // namespace impl

// The members of a list, after the shared ones.
template <class S>
impl::CustomClass<S>& AddListMembers(impl::CustomClass<S>& cls) {
  using Q = impl::Sequence<S>;
  impl::AddCountMembers(cls);
  return cls.Def("back", &Q::Back)
      .Def("back", &Q::BackConst)
      .Def("front", &Q::Front)
      .Def("front", &Q::FrontConst)
      .Def("insert", &Q::InsertCopies)
      .Def("insert", &Q::InsertOne)
      .Def("max_size", &Q::MaxSize)
      .Def("merge", &Q::Merge)
      .Def("pop_back", &Q::PopBack)
      .Def("pop_front", &Q::PopFront)
      .Def("push_back", &Q::PushBack)
      .Def("push_front", &Q::PushFront)
      .Def("remove", &Q::Remove)
      .Def("reverse", &Q::Reverse)
      .Def("resize", &Q::ResizeFill)
      .Def("resize", &Q::Resize);
}

// The members of a double-ended queue, after the shared ones: no push_front or pop_front, and
// resize always takes the fill value.
template <class S>
impl::CustomClass<S>& AddDequeMembers(impl::CustomClass<S>& cls) {
  using Q = impl::Sequence<S>;
  impl::AddCountMembers(cls);
  return cls.Def("at", &Q::At)
      .Def("at", &Q::AtConst)
      .Def("back", &Q::Back)
      .Def("back", &Q::BackConst)
      .Def("front", &Q::Front)
      .Def("front", &Q::FrontConst)
      .Def("insert", &Q::InsertCopies)
      .Def("insert", &Q::InsertOne)
      .Def("max_size", &Q::MaxSize)
      .Def("pop_back", &Q::PopBack)
      .Def("push_back", &Q::PushBack)
      .Def("resize", &Q::ResizeFill);
}

// Declares the container and its four iterator classes in an unnamed namespace; merging that
// into the parent attaches the iterators to the container's class table.
template <class S>
Namespace* SequenceClasses(impl::CustomClass<S>& cls) {
  return CreateNamespace("")->AddClass(cls)->Merge(IteratorClasses<S>(cls.GetShortName().c_str()));
}

// An operator bound to a free function of its two operands (either may be the object).
template <class T, class R, class... A>
impl::CustomClass<T>& FreeOperator(impl::CustomClass<T>& cls, int id, R (*fn)(A...)) {
  cls.AddOperator(id, new impl::FreeOperatorClass<R, A...>(id, fn));
  return cls;
}

}  // namespace sbind
