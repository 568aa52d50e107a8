#pragma once
// Values of objects that the program keeps in its own lists and may remove while a script still
// holds them (a profile deleted by name, a record dropped from its table, a campaign removed from
// the registry). Each such object reaches scripts through one anchor per Lua state: every value
// pushed for it is an alias of the anchor, and so is every value reached from those (a profile's
// campaign records). Ending the anchors of an object when it leaves its list ends all of them at
// once, so a later use is refused with the engine's null-object report and never reads freed
// memory. The bindings end the anchors in the operations that remove elements.
//
// A result type Anchored<T> makes a bound call push its pointer this way (nil for null). With a
// key, the anchor is the key's rather than the object's, and it belongs to the value the call was
// made on: it keeps that value alive and ends with it (a campaign's thumbnails, which the campaign
// drops and reloads as a whole, are anchored under one key of the campaign).
//
// Main thread only.

#include "script/sbind/Declare.h"

#include <type_traits>

namespace q5::bindings {

template <class T>
struct Anchored {
  T* object = nullptr;
  const void* key = nullptr;  // null: the object's own anchor
};

// Pushes the object (by pointer, never owned by Lua) as an alias of the anchor of `key` (the
// object itself when null) in this state. A keyed anchor made now becomes an alias of `owner`.
int PushAnchored(sbind::CHost& host, lua_State* L, void* object, sbind::impl::TypeId type, bool isConst,
                 const void* key = nullptr, const sbind::impl::AliasSource* owner = nullptr);
// Ends the values anchored under the key (an object's address) in every state: their uses are
// refused from now on.
void EndAnchors(const void* key);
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
                  const sbind::impl::AliasSource* source = nullptr) {
    using Plain = std::remove_const_t<T>;
    return PushAnchored(host, L, const_cast<Plain*>(value.object), sbind::impl::TypeOf<Plain>(),
                        std::is_const_v<T>, value.key, value.key ? source : nullptr);
  }
};

}  // namespace q5::bindings

// At namespace scope, before the first binding that returns Anchored<T> (for T and const T).
#define Q5_ANCHORED_RESULT(T)                                                                        \
  template <>                                                                                       \
  struct sbind::impl::Result<q5::bindings::Anchored<T>> : q5::bindings::AnchoredResult<T> {};       \
  template <>                                                                                       \
  struct sbind::impl::Result<q5::bindings::Anchored<const T>> : q5::bindings::AnchoredResult<const T> {}
