// The geometry classes of wz.misc: vectors, rectangles, the four-point polygon, the matrix, the
// placed shape and the (bool, float) pair. Operators take the object as their left operand;
// those of vectors and matrices are const, those of rectangles and polygons refuse a const
// object.
#include "bindings/framework/MiscDeclarations.h"

#include "framework/core/Geometry.h"
#include "script/sbind/Declare.h"

#include <utility>

namespace wz::bindings {

namespace {

using wz::misc::Location;
using FV = wz::misc::Vector<float>;
using IV = wz::misc::Vector<int>;
using FR = wz::misc::Rect<float>;
using IR = wz::misc::Rect<int>;
using P4 = wz::misc::Poly<4>;
using FM = wz::misc::Matrix<float>;
using BoolFloatPair = std::pair<bool, float>;

// Operators on a const object.
template <class T>
T Negate(const T* a) {
  // Negation yields a new T by value, so the script's operand keeps its own value.
  return -*a;
}
// The return type is taken from the expression, not fixed to T, so a mixed sum such as FloatVector
// plus IntVector has the type the library's operator gives. B is spelled out with its reference
// when the adapter is registered, as in Plus<FV, const IV&>, which avoids copying the right
// operand.
template <class T, class B>
auto Plus(const T* a, B b) -> decltype(*a + b) {
  return *a + b;
}
template <class T, class B>
auto Minus(const T* a, B b) -> decltype(*a - b) {
  return *a - b;
}
// Serves both matrix and scalar factors: B is const FM& for a matrix and a plain float or int for
// a number. Each pairing needs its own instantiation, because the binding stores one function
// pointer per overload.
template <class T, class B>
auto Times(const T* a, B b) -> decltype(*a * b) {
  return *a * b;
}
// Registered with scalar divisors only: float for FloatVector and FloatMatrix, int for IntVector.
template <class T, class B>
auto Over(const T* a, B b) -> decltype(*a / b) {
  return *a / b;
}
template <class T, class B>
bool Equal(const T* a, B b) {
  return *a == b;
}

// Operators that refuse a const object.
template <class T, class B>
T PlusOnObject(T* a, B b) {
  // The pointer to a non-const T is what keeps const objects out. Unlike Plus, the result is
  // converted to T, so the sum has the left operand's type.
  return *a + b;
}
template <class T, class B>
T TimesOnObject(T* a, B b) {
  return *a * b;
}
// Both operands share the type T, so a single template argument is enough at registration, and no
// mixed comparison is declared for rectangles or polygons.
template <class T>
bool EqualOnObject(T* a, const T& b) {
  return *a == b;
}

// Returns the element by value, so a script can read a cell but cannot change the matrix through
// the result. The const pointer lets it serve const matrices too.
float MatrixElem(const FM* m, unsigned row, unsigned column) { return m->Elem(row, column); }

}  // namespace

sbind::impl::GenericClass& DeclareFloatVector() {
  // Operators repeated under one key form an overload set told apart by the right operand, here
  // FloatVector or IntVector. Dot is overloaded in the class itself, so its address is ambiguous
  // until static_cast names the exact signature. A new overload of Dot needs its own cast line.
  return sbind::Class<FV>("FloatVector")
      .Ctor<float, float>()
      .ExplicitCtor<const FV&>()
      .Ctor<const IV&>()
      .Operator(sbind::kOpUnm, &Negate<FV>)
      .Operator(sbind::kOpAdd, &Plus<FV, const FV&>)
      .Operator(sbind::kOpSub, &Minus<FV, const FV&>)
      .Operator(sbind::kOpAdd, &Plus<FV, const IV&>)
      .Operator(sbind::kOpSub, &Minus<FV, const IV&>)
      .Operator(sbind::kOpMul, &Times<FV, const FM&>)
      .Operator(sbind::kOpMul, &Times<FV, float>)
      .Operator(sbind::kOpDiv, &Over<FV, float>)
      .Operator(sbind::kOpEq, &Equal<FV, const FV&>)
      .Operator(sbind::kOpEq, &Equal<FV, const IV&>)
      .Member("X", &FV::X)
      .Member("Y", &FV::Y)
      .Def("ModSqr", &FV::ModSqr)
      .Def("Dot", static_cast<float (FV::*)(const IV&) const>(&FV::Dot))
      .Def("Dot", static_cast<float (FV::*)(const FV&) const>(&FV::Dot));
}

sbind::impl::GenericClass& DeclareIntVector() {
  // Mirrors FloatVector with the explicit copy and the plain conversion exchanged. The scalar
  // factor and divisor are int. Dot returns int even for a FloatVector argument, whereas
  // FloatVector's Dot returns float for an IntVector, so which vector the method is called on
  // decides whether a fraction such as 0.5 can come back.
  return sbind::Class<IV>("IntVector")
      .Ctor<int, int>()
      .Ctor<const FV&>()
      .ExplicitCtor<const IV&>()
      .Operator(sbind::kOpUnm, &Negate<IV>)
      .Operator(sbind::kOpAdd, &Plus<IV, const FV&>)
      .Operator(sbind::kOpSub, &Minus<IV, const FV&>)
      .Operator(sbind::kOpAdd, &Plus<IV, const IV&>)
      .Operator(sbind::kOpSub, &Minus<IV, const IV&>)
      .Operator(sbind::kOpMul, &Times<IV, const FM&>)
      .Operator(sbind::kOpMul, &Times<IV, int>)
      .Operator(sbind::kOpDiv, &Over<IV, int>)
      .Operator(sbind::kOpEq, &Equal<IV, const FV&>)
      .Operator(sbind::kOpEq, &Equal<IV, const IV&>)
      .Member("X", &IV::X)
      .Member("Y", &IV::Y)
      .Def("ModSqr", &IV::ModSqr)
      .Def("Dot", static_cast<int (IV::*)(const IV&) const>(&IV::Dot))
      .Def("Dot", static_cast<int (IV::*)(const FV&) const>(&IV::Dot));
}

sbind::impl::GenericClass& DeclareFloatRect() {
  // IsContains is bound twice, for another rectangle and for a point given as two separate
  // numbers; the casts select between them. The fields are exposed as origin and size, so a script
  // that needs the far edge adds Width to X or Height to Y.
  return sbind::Class<FR>("FloatRect")
      .Ctor<float, float, float, float>()
      .ExplicitCtor<const FR&>()
      .Ctor<const IR&>()
      .Ctor<const FV&, const FV&>()
      .Def("IsIntersects", &FR::IsIntersects)
      .Def("GetIntersection", &FR::GetIntersection)
      .Def("GetUnion", &FR::GetUnion)
      .Def("IsContains", static_cast<bool (FR::*)(const FR&) const>(&FR::IsContains))
      .Def("IsContains", static_cast<bool (FR::*)(float, float) const>(&FR::IsContains))
      .Member("X", &FR::X)
      .Member("Y", &FR::Y)
      .Member("Width", &FR::Width)
      .Member("Height", &FR::Height)
      .Operator(sbind::kOpEq, &EqualOnObject<FR>);
}

sbind::impl::GenericClass& DeclareIntRect() {
  // The same shape as FloatRect in whole numbers: the point form of IsContains takes two ints, and
  // the corner fields and sizes are ints. Keep the two lists in step when adding a member.
  return sbind::Class<IR>("IntRect")
      .Ctor<int, int, int, int>()
      .Ctor<const FR&>()
      .ExplicitCtor<const IR&>()
      .Ctor<const IV&, const IV&>()
      .Def("IsIntersects", &IR::IsIntersects)
      .Def("GetIntersection", &IR::GetIntersection)
      .Def("GetUnion", &IR::GetUnion)
      .Def("IsContains", static_cast<bool (IR::*)(const IR&) const>(&IR::IsContains))
      .Def("IsContains", static_cast<bool (IR::*)(int, int) const>(&IR::IsContains))
      .Member("X", &IR::X)
      .Member("Y", &IR::Y)
      .Member("Width", &IR::Width)
      .Member("Height", &IR::Height)
      .Operator(sbind::kOpEq, &EqualOnObject<IR>);
}

sbind::impl::GenericClass& DeclarePoly4() {
  // Apart from copying, the sole constructor takes no arguments, so a script sets the corners
  // afterwards through Point. Point is bound in both forms: the const one returns a const
  // reference, the other a reference that allows the corner to be changed.
  return sbind::Class<P4>("Poly4")
      .Ctor<>()
      .ExplicitCtor<const P4&>()
      .Def("IsContains", &P4::IsContains)
      .Def("Point", static_cast<const FV& (P4::*)(unsigned) const>(&P4::Point))
      .Def("Point", static_cast<FV& (P4::*)(unsigned)>(&P4::Point))
      .Def("GetBoundingRect", &P4::GetBoundingRect)
      .Def("IsIntersects", &P4::IsIntersects)
      .Def("Scale", &P4::Scale)
      .Operator(sbind::kOpAdd, &PlusOnObject<P4, const FV&>)
      .Operator(sbind::kOpAdd, &PlusOnObject<P4, const IV&>)
      .Operator(sbind::kOpMul, &TimesOnObject<P4, const FM&>)
      .Operator(sbind::kOpMul, &TimesOnObject<P4, float>)
      .Operator(sbind::kOpEq, &EqualOnObject<P4>);
}

sbind::impl::GenericClass& DeclareFloatMatrix() {
  // The nine-float constructor fills a 3 by 3 matrix. Multiplication here accepts a matrix or a
  // number; a vector times a matrix is declared in the vector classes, with the vector on the
  // left.
  return sbind::Class<FM>("FloatMatrix")
      .Ctor<>()
      .Ctor<float, float, float, float, float, float, float, float, float>()
      .ExplicitCtor<const FM&>()
      .Def("Elem", &MatrixElem)
      .Operator(sbind::kOpUnm, &Negate<FM>)
      .Operator(sbind::kOpAdd, &Plus<FM, const FM&>)
      .Operator(sbind::kOpSub, &Minus<FM, const FM&>)
      .Operator(sbind::kOpMul, &Times<FM, const FM&>)
      .Operator(sbind::kOpMul, &Times<FM, float>)
      .Operator(sbind::kOpDiv, &Over<FM, float>)
      .Operator(sbind::kOpEq, &Equal<FM, const FM&>);
}

sbind::impl::GenericClass& DeclareLocation() {
  // A Location can be made straight from a Poly4. Its three fields are exposed directly, while
  // GetPolyPos and GetAbsPos are methods.
  return sbind::Class<Location>("Location")
      .Ctor<>()
      .Ctor<const P4&>()
      .ExplicitCtor<const Location&>()
      .Def("GetPolyPos", &Location::GetPolyPos)
      .Def("GetAbsPos", &Location::GetAbsPos)
      .Member("Pos", &Location::Pos)
      .Member("Contour", &Location::Contour)
      .Member("Angle", &Location::Angle);
}

sbind::impl::GenericClass& DeclareBoolFloatPair() {
  // std::pair value-initialises its parts, so a pair made by a script starts as false and 0.
  return sbind::Class<BoolFloatPair>("BoolFloatPair")
      .Ctor<>()
      .Member("first", &BoolFloatPair::first)
      .Member("second", &BoolFloatPair::second);
}

}  // namespace wz::bindings
