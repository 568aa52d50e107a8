#pragma once
// Iterator holders: bound classes that hold one position in a standard container, four per
// container ("iterator", "const_iterator", "reverse_iterator", "const_reverse_iterator"), with
// "inc", "dec", the property "value", "__eq" and, over random-access containers, "__lt",
// "__le", "__add" and "__sub" with an int. The container's methods that return positions hand
// them to Lua by value.
//
//   ns->Merge(sbind::IteratorClasses<ResolutionList>("ResolutionsT"));
//   sbind::AddPositionMethods(sbind::Class<ResolutionList>("ResolutionsT"));
//
// A holder checks every use against its container: a position that left the container (its
// element was removed), stepping past either end and reading the end position are refused with
// a Lua error, so no script can reach memory outside the container. Like every object pushed by
// pointer, the container itself must outlive the holders made from it.

#include "script/sbind/Declare.h"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <type_traits>

namespace sbind {

namespace impl {

template <class I>
struct IsReverseIterator : std::false_type {};
template <class I>
struct IsReverseIterator<std::reverse_iterator<I>> : std::true_type {};

template <class Container, class Iterator>
class STLIteratorHolder {
  using Traits = std::iterator_traits<Iterator>;

 public:
  using Reference = typename Traits::reference;
  using Value = typename Container::value_type;
  static constexpr bool kConst = std::is_const_v<std::remove_reference_t<Reference>>;
  static constexpr bool kReverse = IsReverseIterator<Iterator>::value;
  static constexpr bool kRandomAccess =
      std::is_base_of_v<std::random_access_iterator_tag, typename Traits::iterator_category>;
  using ContainerType = std::conditional_t<kConst, const Container, Container>;

  STLIteratorHolder(ContainerType* container, Iterator position) : m_Container(container) {
    if constexpr (kRandomAccess) {
      m_Index = position - First();
    } else {
      m_Position = position;
    }
  }

  void Inc() {
    const Iterator current = Position();
    if (current == Last()) Refuse("STLIteratorHolder: can't move past the end");
    Store(std::next(current));
  }
  void Dec() {
    const Iterator current = Position();
    if (current == First()) Refuse("STLIteratorHolder: can't move before the beginning");
    Store(std::prev(current));
  }
  Reference Get() const {
    const Iterator current = Position();
    if (current == Last()) Refuse("STLIteratorHolder: the end position has no element");
    return *current;
  }
  void Set(const Value& value) const {
    static_assert(!kConst, "a const holder has no setter");
    const Iterator current = Position();
    if (current == Last()) Refuse("STLIteratorHolder: the end position has no element");
    *current = value;
  }

  // The container the position belongs to.
  ContainerType* GetContainer() const { return m_Container; }

  // The held position, checked against the container.
  Iterator Position() const {
    if constexpr (kRandomAccess) {
      const auto size = static_cast<std::ptrdiff_t>(m_Container->size());
      if (m_Index < 0 || m_Index > size) Refuse("STLIteratorHolder: the position is not in its container");
      return First() + m_Index;
    } else {
      for (Iterator i = First();; ++i) {
        if (i == m_Position) return m_Position;
        if (i == Last()) Refuse("STLIteratorHolder: the position is not in its container");
      }
    }
  }

  friend bool operator==(const STLIteratorHolder& a, const STLIteratorHolder& b) {
    if (a.m_Container != b.m_Container) return false;
    if constexpr (kRandomAccess) {
      return a.m_Index == b.m_Index;
    } else {
      return a.m_Position == b.m_Position;
    }
  }
  // Positions of random-access containers are ordered and move by an int.
  template <bool kRandom = kRandomAccess, class = std::enable_if_t<kRandom>>
  friend bool operator<(const STLIteratorHolder& a, const STLIteratorHolder& b) {
    return a.m_Container == b.m_Container ? a.m_Index < b.m_Index : a.m_Container < b.m_Container;
  }
  template <bool kRandom = kRandomAccess, class = std::enable_if_t<kRandom>>
  friend bool operator<=(const STLIteratorHolder& a, const STLIteratorHolder& b) {
    return !(b < a);
  }
  template <bool kRandom = kRandomAccess, class = std::enable_if_t<kRandom>>
  friend STLIteratorHolder operator+(const STLIteratorHolder& a, int n) {
    return a.Moved(n);
  }
  template <bool kRandom = kRandomAccess, class = std::enable_if_t<kRandom>>
  friend STLIteratorHolder operator-(const STLIteratorHolder& a, int n) {
    return a.Moved(-static_cast<std::ptrdiff_t>(n));
  }

 private:
  [[noreturn]] static void Refuse(const char* text) { throw std::out_of_range(text); }
  Iterator First() const {
    if constexpr (kReverse) {
      return m_Container->rbegin();
    } else {
      return m_Container->begin();
    }
  }
  Iterator Last() const {
    if constexpr (kReverse) {
      return m_Container->rend();
    } else {
      return m_Container->end();
    }
  }
  void Store(Iterator position) {
    if constexpr (kRandomAccess) {
      m_Index = position - First();
    } else {
      m_Position = position;
    }
  }
  STLIteratorHolder Moved(std::ptrdiff_t n) const {
    Position();
    const std::ptrdiff_t index = m_Index + n;
    if (index < 0 || index > static_cast<std::ptrdiff_t>(m_Container->size())) {
      Refuse("STLIteratorHolder: the position is outside its container");
    }
    STLIteratorHolder moved(*this);
    moved.m_Index = index;
    return moved;
  }

  ContainerType* m_Container;
  std::ptrdiff_t m_Index = 0;  // random-access containers: the offset from the first position
  Iterator m_Position{};       // other containers
};

// A holder points into its container: one reached through a container Lua owns keeps it alive.
template <class Container, class Iterator>
struct RefersToSource<STLIteratorHolder<Container, Iterator>> : std::true_type {};

template <class H>
void HolderInc(H* holder) {
  holder->Inc();
}
template <class H>
void HolderDec(H* holder) {
  holder->Dec();
}
// How an element crosses: a class element by reference (const through the const forms), a
// pointer element as the pointer itself (nil for null), since the pointer type is no bound class;
// a pointer given to be stored is an object or nil, never a temporary of the call.
template <class T>
struct ElementForms {
  using Arg = const T&;
  using Ref = T&;
  using ConstRef = const T&;
};
template <class T>
struct ElementForms<T*> {
  using Arg = KeptPointer<T>;
  using Ref = T*;
  using ConstRef = const T*;
};

template <class H>
std::conditional_t<H::kConst, typename ElementForms<typename H::Value>::ConstRef,
                   typename ElementForms<typename H::Value>::Ref>
HolderGet(const H* holder) {
  return holder->Get();
}
template <class H>
void HolderSet(H* holder, typename ElementForms<typename H::Value>::Arg value) {
  holder->Set(value);
}

template <class H>
CustomClass<H>& HolderClass(const char* name) {
  auto& cls = sbind::Class<H>(name).Def("inc", &HolderInc<H>).Def("dec", &HolderDec<H>);
  if constexpr (H::kConst) {
    cls.Property("value", &HolderGet<H>);
  } else {
    cls.Property("value", &HolderGet<H>, &HolderSet<H>);
  }
  cls.template Op<kOpEq, ConstSelfTypeTag>();
  if constexpr (H::kRandomAccess) {
    cls.template Op<kOpLt, ConstSelfTypeTag>().template Op<kOpLe, ConstSelfTypeTag>();
    cls.template Op<kOpAdd, int>().template Op<kOpSub, int>();
  }
  return cls;
}

}  // namespace impl

// The four holder types of a container.
template <class Container>
struct Positions {
  using Iterator = impl::STLIteratorHolder<Container, typename Container::iterator>;
  using ConstIterator = impl::STLIteratorHolder<Container, typename Container::const_iterator>;
  using ReverseIterator = impl::STLIteratorHolder<Container, typename Container::reverse_iterator>;
  using ConstReverseIterator = impl::STLIteratorHolder<Container, typename Container::const_reverse_iterator>;

  static Iterator Begin(Container* c) { return Iterator(c, c->begin()); }
  static ConstIterator BeginConst(const Container* c) { return ConstIterator(c, c->begin()); }
  static Iterator End(Container* c) { return Iterator(c, c->end()); }
  static ConstIterator EndConst(const Container* c) { return ConstIterator(c, c->end()); }
  static ReverseIterator RBegin(Container* c) { return ReverseIterator(c, c->rbegin()); }
  static ConstReverseIterator RBeginConst(const Container* c) { return ConstReverseIterator(c, c->rbegin()); }
  static ReverseIterator REnd(Container* c) { return ReverseIterator(c, c->rend()); }
  static ConstReverseIterator REndConst(const Container* c) { return ConstReverseIterator(c, c->rend()); }
};

// A namespace named after the container's Lua class, holding its four holder classes; merged
// next to the container class, they become fields of its table.
template <class Container>
Namespace* IteratorClasses(const char* containerName) {
  using P = Positions<Container>;
  return CreateNamespace(containerName)
      ->AddClass(impl::HolderClass<typename P::Iterator>("iterator"))
      ->AddClass(impl::HolderClass<typename P::ConstIterator>("const_iterator"))
      ->AddClass(impl::HolderClass<typename P::ReverseIterator>("reverse_iterator"))
      ->AddClass(impl::HolderClass<typename P::ConstReverseIterator>("const_reverse_iterator"));
}

// The container's position methods: "begin", "_end" ("end" is a Lua keyword), "rbegin" and
// "rend", each with a const overload that gives the const holders.
template <class Container>
impl::CustomClass<Container>& AddPositionMethods(impl::CustomClass<Container>& cls) {
  using P = Positions<Container>;
  return cls.Def("begin", &P::Begin)
      .Def("begin", &P::BeginConst)
      .Def("_end", &P::End)
      .Def("_end", &P::EndConst)
      .Def("rbegin", &P::RBegin)
      .Def("rbegin", &P::RBeginConst)
      .Def("rend", &P::REnd)
      .Def("rend", &P::REndConst);
}

}  // namespace sbind
