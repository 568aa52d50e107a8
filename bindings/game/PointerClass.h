#pragma once
// The class "…PtrT" of a reference-counted game object X: made from an X object a script holds
// (or nil, an empty pointer), it takes a reference of its own; the argument's value keeps what it
// owned (X is counted, so both references keep it alive, and an argument that is itself a pointer
// object, accepted through its link to X, keeps its pointer). It reaches X's methods through an
// up-cast link (a pointer holding null has no object: a method called through it is refused with
// the engine's report) and has "get" (the object, not owned by the script) and "swap" (which ends
// the values made through either pointer's old object; swapping with nil empties the pointer,
// whose object loses its reference).

#include "script/sbind/Declare.h"

namespace q5::bindings {

template <class X>
void SwapPointers(boost::intrusive_ptr<X>* pointer, boost::intrusive_ptr<X>* other) {
  if (other) {
    pointer->swap(*other);
  } else {
    pointer->reset();
  }
}

template <class X>
sbind::impl::CustomClass<boost::intrusive_ptr<X>>& PointerClass(const char* name) {
  using Pointer = boost::intrusive_ptr<X>;
  return sbind::Class<Pointer>(name)
      .template FactoryCtor<&sbind::impl::PointerFrom<X>>()
      .template ConvertsTo<X, &sbind::impl::PointerTarget<X>>()
      .Def("get", &sbind::impl::PointerGet<X>)
      .Def("swap", &SwapPointers<X>, sbind::impl::ReseatPolicy({0, 1}));
}

}  // namespace q5::bindings
