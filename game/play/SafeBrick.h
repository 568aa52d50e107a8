#pragma once
// Brick handles for level scripts. A script keeps bricks across frames while the level destroys
// them; a handle remembers the brick's address, the serial it was registered with and its id, and
// every use goes through one checked access: a brick no longer in existence is reported through
// the level script runner and the placeholder brick (outside the playfield) is used instead, so
// the script goes on without touching freed memory.
//
// Also here: the handle iterator over the level's bricks, the brick union lists and
// the level's cursors over its balls and bricks. Iterators and cursors walk a copy of the level's
// list taken when they are made, so bricks added or swept out between their moves never leave
// them pointing outside a list.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace q5 {

class CBall;
class CBrick;
class CLevel;

// The brick when it still exists with that serial; otherwise reports "Trying to use destroyed or
// invalid brick!" (with " Brick id = "<id>" when the id is known) and gives the placeholder brick,
// null when no level has made one.
CBrick* CheckedBrickAccess(CBrick* brick, std::uint64_t serial, const std::string& id);

class CSafeBrick {
 public:
  // A handle on no brick; using it reports.
  CSafeBrick() = default;
  // A handle on the brick; a null or destroyed brick is reported at once.
  CSafeBrick(CBrick* brick, CLevel* level);

  // The brick through the checked access.
  CBrick* Get() const { return CheckedBrickAccess(m_Brick, m_Serial, GetId()); }
  // Whether the brick still exists; never reports.
  bool IsExists() const;

  CLevel* GetLevel() const { return m_Level; }
  CBrick* GetBrickPointer() const { return m_Brick; }
  const std::string& GetId() const;

  // Handles on one brick are equal; a brick made later at the same address is another brick.
  friend bool operator==(const CSafeBrick& a, const CSafeBrick& b) {
    return a.m_Brick == b.m_Brick && a.m_Serial == b.m_Serial;
  }

 private:
  CLevel* m_Level = nullptr;
  CBrick* m_Brick = nullptr;
  std::uint64_t m_Serial = 0;  // 0: the brick did not exist when the handle was made
  std::shared_ptr<const std::string> m_Id;  // the brick's own copy: a handle holds nothing outside itself
};

using SafeBrickList = std::list<CSafeBrick>;

class CSafeBrickIterator {
 public:
  // At the first brick of the level.
  explicit CSafeBrickIterator(CLevel* level);

  // At the end of the walk, or its current brick no longer exists.
  bool IsEnd() const;
  // One brick on (bricks destroyed meanwhile are passed over); nothing when IsEnd.
  void Next();
  // A copy moved n bricks on, stopping at the end; n of 0 or less moves nothing.
  CSafeBrickIterator Advanced(int n) const;
  // The current brick through the checked access; at the end a report and the placeholder.
  CBrick* Get() const;

  const std::string& GetId() const;
  // The memory the iterator holds outside itself: its copy of the list.
  std::size_t HeldBytes() const { return m_Bricks->capacity() * sizeof(Entry); }

 private:
  struct Entry {
    CBrick* brick;
    std::uint64_t serial;
  };
  void Settle();

  std::shared_ptr<const std::vector<Entry>> m_Bricks;
  std::size_t m_Index = 0;
  CLevel* m_Level = nullptr;
  CBrick* m_Current = nullptr;
  std::uint64_t m_Serial = 0;
  std::shared_ptr<const std::string> m_Id;
};

// A new list of handles on the bricks of the level's union of that name (none when the level has
// no such union).
SafeBrickList BrickUnion(CLevel* level, const std::string& name);

// A cursor over one of the level's object lists: "Get" gives the current counted pointer
// (refused at the end: reported, null), "Next" moves on, "IsEnd" tells the end.
template <class T>
class CLevelCursor {
 public:
  using Pointer = boost::intrusive_ptr<T>;
  template <class List>
  explicit CLevelCursor(const List& list) : m_Objects(list.begin(), list.end()) {}

  bool IsEnd() const { return m_Index >= m_Objects.size(); }
  void Next() {
    if (!IsEnd()) ++m_Index;
  }
  Pointer* Get();
  const Pointer* Get() const;
  // The memory the cursor holds outside itself: its copy of the list.
  std::size_t HeldBytes() const { return m_Objects.capacity() * sizeof(Pointer); }

 private:
  std::vector<Pointer> m_Objects;
  std::size_t m_Index = 0;
};

// Reports a cursor read at its end through the level script runner.
void ReportCursorAtEnd();

template <class T>
typename CLevelCursor<T>::Pointer* CLevelCursor<T>::Get() {
  if (IsEnd()) {
    ReportCursorAtEnd();
    return nullptr;
  }
  return &m_Objects[m_Index];
}
template <class T>
const typename CLevelCursor<T>::Pointer* CLevelCursor<T>::Get() const {
  return const_cast<CLevelCursor*>(this)->Get();
}

// The const form: only the const "Get".
template <class T>
class CLevelConstCursor : public CLevelCursor<T> {
 public:
  using CLevelCursor<T>::CLevelCursor;
};

}  // namespace q5
