#pragma once
// List iterators handed out by value: a plain record of the list (null for an iterator of no
// list) and a position in it. A getter builds one over its owner's list at the first position;
// the iterator keeps no reference on the list or its owner and sees every change to the list at
// once. Get and Next test nothing: the caller asks IsEnd first.

#include <list>

namespace wz::misc {

template <class L>
class CGenericIterator {
 public:
  using List = L;
  using Position = typename L::iterator;
  using Value = typename L::value_type;

  CGenericIterator() = default;
  explicit CGenericIterator(L& list) : m_List(&list), m_Position(list.begin()) {}

  bool IsEnd() const { return !m_List || m_Position == m_List->end(); }
  void Next() { ++m_Position; }
  Value& Get() const { return *m_Position; }

  L* GetList() const { return m_List; }
  Position GetPosition() const { return m_Position; }

 private:
  L* m_List = nullptr;
  Position m_Position{};
};

template <class L>
class CConstGenericIterator {
 public:
  using List = const L;
  using Position = typename L::const_iterator;
  using Value = typename L::value_type;

  CConstGenericIterator() = default;
  explicit CConstGenericIterator(const L& list) : m_List(&list), m_Position(list.begin()) {}

  bool IsEnd() const { return !m_List || m_Position == m_List->end(); }
  void Next() { ++m_Position; }
  const Value& Get() const { return *m_Position; }

  const L* GetList() const { return m_List; }
  Position GetPosition() const { return m_Position; }

 private:
  const L* m_List = nullptr;
  Position m_Position{};
};

}  // namespace wz::misc
