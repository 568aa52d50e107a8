#pragma once
// Values of objects that the program keeps in its own lists and may remove while a script still
// holds them (a profile deleted by name, a record dropped from its table, a campaign removed from
// the registry). Each such object reaches scripts through one anchor per Lua state: every value
// pushed for it is an alias of the anchor, and so is every value reached from those (a profile's
// campaign records). Ending the anchors of an object when it leaves its list ends all of them at
// once, so a later use is refused with the engine's null-object report and never reads freed
// memory. The bindings end the anchors in the operations that remove elements.
//
// A result type Anchored<T> makes a bound call push its pointer this way (nil for null).
//
// Main thread only.

#include "script/sbind/Declare.h"

#include <type_traits>

namespace q5::bindings {

template <class T>
struct Anchored {
  T* object = nullptr;
};

// Pushes the object (by pointer, never owned by Lua) as an alias of its anchor in this state.
int PushAnchored(sbind::CHost& host, lua_State* L, void* object, sbind::impl::TypeId type, bool isConst);
// Ends the values of the object in every state: their uses are refused from now on.
void EndAnchors(const void* object);
// The number of live anchors (for tests).
int CountAnchors();

}  // namespace q5::bindings

namespace q5::bindings {

// The pusher of Anchored<T>. The engine's by-value pusher matches every class result, so each
// anchored type gets a full specialization of the engine's Result (Q5_ANCHORED_RESULT) that
// derives from this.
template <class T>
struct AnchoredResult {
  static int Push(sbind::CHost& host, lua_State* L, const Anchored<T>& value,
                  const sbind::impl::AliasSource* = nullptr) {
    using Plain = std::remove_const_t<T>;
    return PushAnchored(host, L, const_cast<Plain*>(value.object), sbind::impl::TypeOf<Plain>(),
                        std::is_const_v<T>);
  }
};

}  // namespace q5::bindings

// At namespace scope, before the first binding that returns Anchored<T> (for T and const T).
#define Q5_ANCHORED_RESULT(T)                                                                        \
  template <>                                                                                       \
  struct sbind::impl::Result<q5::bindings::Anchored<T>> : q5::bindings::AnchoredResult<T> {};       \
  template <>                                                                                       \
  struct sbind::impl::Result<q5::bindings::Anchored<const T>> : q5::bindings::AnchoredResult<const T> {}
