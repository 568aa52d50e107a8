#pragma once
// References that never dangle to objects they do not own. An object that may be referred to
// holds an ObjectLife; a CheckedRef made from the object reads as null once the object is
// destroyed, whoever destroyed it and however (erased from a list, replaced by an assignment of
// its owner, the owner cleared at exit). A copy or an assignment of the object keeps the life it
// has, so a reference follows the object it was made from, never its contents.
//
// Header only. Not thread-safe beyond std::shared_ptr's counts: the object and its references
// live on one thread.

#include <memory>

namespace wz::base {

class ObjectLife {
 public:
  ObjectLife() = default;
  ObjectLife(const ObjectLife&) : ObjectLife() {}
  ObjectLife& operator=(const ObjectLife&) { return *this; }
  std::weak_ptr<const char> Watch() const { return m_Alive; }

 private:
  std::shared_ptr<const char> m_Alive = std::make_shared<const char>(0);
};

// T has `std::weak_ptr<const char> GetLifeToken() const` (its ObjectLife's Watch).
template <class T>
class CheckedRef {
 public:
  CheckedRef() = default;
  CheckedRef(T* object)  // NOLINT: stands for the pointer
      : m_Object(object), m_Life(object ? object->GetLifeToken() : std::weak_ptr<const char>()) {}

  // The object, or null when none was given or it is gone.
  T* get() const { return m_Object && !m_Life.expired() ? m_Object : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  // An object was given and has been destroyed since.
  bool IsGone() const { return m_Object && m_Life.expired(); }
  void reset() { *this = CheckedRef(); }

 private:
  T* m_Object = nullptr;
  std::weak_ptr<const char> m_Life;
};

}  // namespace wz::base
