#pragma once
// Intrusive reference counting: the base of every object that several owners share and that
// scripts hold (widgets, windows, effects, level objects, clips ...), held by boost::intrusive_ptr.

#include <boost/intrusive_ptr.hpp>

namespace wz::misc {

class CRefCountedObj {
 public:
  CRefCountedObj() = default;
  // The count belongs to the object, not to its value: a copy starts without holders.
  CRefCountedObj(const CRefCountedObj&) : m_RefCount(0) {}
  CRefCountedObj& operator=(const CRefCountedObj&) { return *this; }
  virtual ~CRefCountedObj() = default;

  void AddRef() { ++m_RefCount; }
  // Drops one holder; deletes the object through its virtual destructor when the last one goes.
  // Only the 1 -> 0 step deletes; releasing an already non-positive count just lowers it further.
  void Release() {
    int before = m_RefCount--;
    if (before == 1) delete this;
  }
  int GetRefCount() const { return m_RefCount; }

 private:
  int m_RefCount = 0;  // not atomic: objects are shared on one thread only
};

inline void intrusive_ptr_add_ref(CRefCountedObj* object) { object->AddRef(); }
inline void intrusive_ptr_release(CRefCountedObj* object) { object->Release(); }
// Pointers to constant objects hold them too: the count is not part of the object's value.
inline void intrusive_ptr_add_ref(const CRefCountedObj* object) { const_cast<CRefCountedObj*>(object)->AddRef(); }
inline void intrusive_ptr_release(const CRefCountedObj* object) { const_cast<CRefCountedObj*>(object)->Release(); }

}  // namespace wz::misc
