#pragma once
// By-value list iterator: a raw list pointer (may be null) plus an index. Getters return one at
// the start. It holds no reference, so changes to the list show through immediately and the list
// must outlive it. Get and Next do no checks; call IsEnd first.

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
