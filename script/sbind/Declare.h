#pragma once
// The declaration side of sbind: one parameter-form trait per C++ type (T, T&, const T&, T*,
// const T*) giving its cost, extractor, pusher and printed name; the callables made from C++
// signatures; and the small API the binding tables declare with:
//
//   auto* ns = sbind::CreateNamespace("lua");
//   ns->AddClass(sbind::Class<CThing>("CThing").Ctor<int>().Derives<CBase>().Enum("Flag", 1));
//   ns->AddClass(sbind::Class<Margins>("Margins").FactoryCtor<&MarginsFromLuaOrder>());
//   ns->AddFunction(sbind::NewFunctionClass("Make", &Make));
//   host.Register(sbind::CreateNamespace("wz")->Merge(ns));
//
// The templates only unpack signatures; the work is done by the functions of Convert.h.

#include "script/sbind/Convert.h"
#include "script/sbind/GenericClass.h"
#include "script/sbind/Host.h"

#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace sbind::impl {

template <class T>
class CustomClass;

// The identity of a bound type: the descriptor of its declaration type.
template <class T>
TypeId TypeOf() {
  return typeid(CustomClass<T>).name();
}

// ---------------------------------------------------------------------------------------------
// Primitive types: scorer, extractor, pusher and text.

template <class T>
struct Primitive : std::false_type {};

// Number-like primitives also convert the value MatchNumberValue read (FromNumber), so that one
// pass over the stack both scores and converts them.
template <class T, class Narrow>
struct IntegerPrimitive : std::true_type {
  static int Match(lua_State* L, int index) { return MatchNumber(L, index); }
  static T FromNumber(double value) { return static_cast<T>(static_cast<Narrow>(TruncateToInt64(value))); }
  static T Extract(lua_State* L, int index) {
    return static_cast<T>(static_cast<Narrow>(ExtractInteger(L, index)));
  }
  static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
};

template <>
struct Primitive<int> : IntegerPrimitive<int, std::uint32_t> {
  static const char* Name() { return "int"; }
};
template <>
struct Primitive<unsigned> : IntegerPrimitive<unsigned, std::uint32_t> {
  static const char* Name() { return "unsigned"; }
};
template <>
struct Primitive<unsigned short> : IntegerPrimitive<unsigned short, std::uint16_t> {
  static const char* Name() { return "unsigned short"; }
};
template <>
struct Primitive<unsigned long> : IntegerPrimitive<unsigned long, std::uint64_t> {
  static const char* Name() { return "unsigned long"; }
};
// A character crosses as a one-character Lua string, never as a number.
template <>
struct Primitive<char> : std::true_type {
  static const char* Name() { return "char"; }
  static int Match(lua_State* L, int index) { return MatchChar(L, index); }
  static char Extract(lua_State* L, int index) { return ExtractChar(L, index); }
  static void Push(lua_State* L, char value) { PushChar(L, value); }
};
template <>
struct Primitive<float> : std::true_type {
  static const char* Name() { return "float"; }
  static int Match(lua_State* L, int index) { return MatchNumber(L, index); }
  static float FromNumber(double value) { return NarrowToFloat(value); }
  static float Extract(lua_State* L, int index) { return ExtractFloat(L, index); }
  static void Push(lua_State* L, float value) { lua_pushnumber(L, value); }
};
template <>
struct Primitive<double> : std::true_type {
  static const char* Name() { return "double"; }
  static int Match(lua_State* L, int index) { return MatchNumber(L, index); }
  static double FromNumber(double value) { return value; }
  static double Extract(lua_State* L, int index) { return ExtractDouble(L, index); }
  static void Push(lua_State* L, double value) { lua_pushnumber(L, value); }
};
template <>
struct Primitive<bool> : std::true_type {
  static const char* Name() { return "bool"; }
  static int Match(lua_State* L, int index) { return MatchBoolean(L, index); }
  static bool Extract(lua_State* L, int index) { return ExtractBoolean(L, index); }
  static void Push(lua_State* L, bool value) { lua_pushboolean(L, value); }
};
template <>
struct Primitive<wchar_t> : std::true_type {
  static const char* Name() { return "wchar_t"; }
  static int Match(lua_State* L, int index) { return MatchWideChar(L, index); }
  static wchar_t Extract(lua_State* L, int index) { return ExtractWideChar(L, index); }
  static void Push(lua_State* L, wchar_t value) { PushWideChar(L, value); }
};
// Enumerations are matched, converted and named as int.
template <class E>
struct EnumPrimitive : std::true_type {
  static const char* Name() { return "int"; }
  static int Match(lua_State* L, int index) { return MatchNumber(L, index); }
  static E FromNumber(double value) { return static_cast<E>(Primitive<int>::FromNumber(value)); }
  static E Extract(lua_State* L, int index) { return static_cast<E>(Primitive<int>::Extract(L, index)); }
  static void Push(lua_State* L, E value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
};

template <class T>
using PrimitiveOf = std::conditional_t<std::is_enum_v<T>, EnumPrimitive<T>, Primitive<T>>;

template <class T>
constexpr bool kIsPrimitive = std::is_enum_v<T> || Primitive<T>::value;

template <class T>
constexpr bool kIsText = std::is_same_v<T, const char*> || std::is_same_v<T, const wchar_t*>;

// ---------------------------------------------------------------------------------------------
// Parameter forms. Each gives Match (cost), Extract (into a holder that lives for the call;
// false when the conversion failed and was reported), Get (the argument from the holder) and
// AppendName (the type text of overload reports).

template <class T, class = void>
struct HasFromNumber : std::false_type {};
template <class T>
struct HasFromNumber<T, std::void_t<decltype(T::FromNumber(0.0))>> : std::true_type {};

// Forms marked kFused score and convert a value in one pass (MatchExtract, which has no effect
// besides its result), so a single-overload callable over them needs no separate scoring.
template <class T>
struct PrimitiveParam {
  using Holder = T;
  static constexpr bool kFused = true;
  static int Match(CHost&, lua_State* L, int index, bool) { return PrimitiveOf<T>::Match(L, index); }
  static int MatchExtract(CHost&, lua_State* L, int index, Holder& out) {
    using P = PrimitiveOf<T>;
    if constexpr (HasFromNumber<P>::value) {
      double value = 0;
      const int cost = MatchNumberValue(L, index, value);
      out = P::FromNumber(value);
      return cost;
    } else {
      const int cost = P::Match(L, index);
      if (cost < kNoMatch) out = P::Extract(L, index);
      return cost;
    }
  }
  static bool Extract(CHost&, lua_State* L, int index, Holder& out) {
    out = PrimitiveOf<T>::Extract(L, index);
    return true;
  }
  static T Get(Holder& held) { return held; }
  static void AppendName(CHost&, std::string& out) { out += PrimitiveOf<T>::Name(); }
};

struct NarrowTextParam {
  using Holder = const char*;
  static constexpr bool kFused = true;
  static int Match(CHost&, lua_State* L, int index, bool) { return MatchNarrowText(L, index); }
  static int MatchExtract(CHost&, lua_State* L, int index, Holder& out) {
    switch (lua_type(L, index)) {
      case LUA_TNIL: out = nullptr; return 1;
      case LUA_TSTRING: out = lua_tostring(L, index); return 1;
      default: return kNoMatch;
    }
  }
  static bool Extract(CHost&, lua_State* L, int index, Holder& out) {
    out = ExtractNarrowText(L, index);
    return true;
  }
  static const char* Get(Holder& held) { return held; }
  static void AppendName(CHost&, std::string& out) { out += "const char*"; }
};

// The wide text is converted into the holder, so it stays valid for the whole call whatever
// its length.
struct WideTextParam {
  static constexpr bool kFused = false;
  struct Holder {
    std::wstring text;
    bool present = false;
  };
  static int Match(CHost&, lua_State* L, int index, bool) { return MatchWideText(L, index); }
  static bool Extract(CHost&, lua_State* L, int index, Holder& out) {
    out.present = ExtractWideText(L, index, out.text);
    return true;
  }
  static const wchar_t* Get(Holder& held) { return held.present ? held.text.c_str() : nullptr; }
  static void AppendName(CHost&, std::string& out) { out += "const wchar_t*"; }
};

template <class T>
ImplicitCreatedHolder* MakeImplicitHolder(void* object) {
  return new ConcreteImplicitCreatedHolder<T>(static_cast<T*>(object));
}

// T, T& (refusing) and const T& (accepting): the argument refers to a bound object or to a
// temporary; a by-value parameter receives a copy of it.
template <class T, bool kAccepting, const char* kSuffix>
struct ClassParam {
  static constexpr bool kFused = false;
  using Object = std::conditional_t<kAccepting, const T, T>;
  using Holder = Object*;
  static int Match(CHost& host, lua_State* L, int index, bool implicit) {
    return MatchClass(host, L, index, implicit, TypeOf<T>(), kAccepting);
  }
  static bool Extract(CHost& host, lua_State* L, int index, Holder& out) {
    void* object = nullptr;
    bool ok = ExtractClassReference(host, L, index, TypeOf<T>(), kAccepting, &MakeImplicitHolder<T>, object);
    out = static_cast<Holder>(object);
    return ok;
  }
  static Object& Get(Holder& held) { return *held; }
  static void AppendName(CHost& host, std::string& out) {
    out += ClassTypeName(host, TypeOf<T>(), kAccepting, kSuffix);
  }
};

// T* and const T*: nil gives null.
template <class T, bool kAccepting>
struct ClassPointerParam {
  static constexpr bool kFused = false;
  using Object = std::conditional_t<kAccepting, const T, T>;
  using Holder = Object*;
  static int Match(CHost& host, lua_State* L, int index, bool implicit) {
    return MatchClassPointer(host, L, index, implicit, TypeOf<T>(), kAccepting);
  }
  static bool Extract(CHost& host, lua_State* L, int index, Holder& out) {
    out = nullptr;
    if (lua_isnil(L, index)) return true;
    void* object = nullptr;
    bool ok = ExtractClass(host, L, index, TypeOf<T>(), kAccepting, &MakeImplicitHolder<T>, object);
    out = static_cast<Holder>(object);
    return ok;
  }
  static Object* Get(Holder& held) { return held; }
  static void AppendName(CHost& host, std::string& out) {
    out += ClassTypeName(host, TypeOf<T>(), kAccepting, "*");
  }
};

inline constexpr char kNoSuffix[] = "";
inline constexpr char kRefSuffix[] = "&";

// const std::string& and const std::wstring&: matched as any class, but a Lua string (or nil)
// that the class's constructor from a text would take is converted straight into a temporary of
// the call, the same value that implicit construction gives at the same cost, without a heap
// object and its holder. This is how most texts reach bound functions, so it scores and converts
// in one pass.
template <class C>
struct StringRefParam {
  using S = std::basic_string<C>;
  using Base = ClassParam<S, true, kRefSuffix>;
  static constexpr bool kFused = true;
  struct Holder {
    S text;
    const S* object = nullptr;
  };
  static int Match(CHost& host, lua_State* L, int index, bool implicit) {
    return Base::Match(host, L, index, implicit);
  }
  static bool IsText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNIL;
  }
  // The one pass takes texts and string objects; any other implicit construction goes through
  // the full dispatch, whose scope keeps its temporary.
  static int MatchExtract(CHost& host, lua_State* L, int index, Holder& out) {
    if (IsText(L, index)) {
      // What MatchClass gives a value that is no object: implicit construction or nothing.
      const GenericClass* cls = host.FindClassByType(TypeOf<S>());
      if (!cls || !cls->CanConstructFrom(host, L, index)) return Base::Match(host, L, index, true);
      ExtractStringText(L, index, out.text);
      out.object = &out.text;
      return 3;
    }
    const int cost = Base::Match(host, L, index, true);
    if (cost >= kNoMatch) return cost;
    if (cost > 2) return kNoMatch;
    typename Base::Holder held{};
    if (!Base::Extract(host, L, index, held)) return kNoMatch;
    out.object = held;
    return cost;
  }
  static bool Extract(CHost& host, lua_State* L, int index, Holder& out) {
    if (IsText(L, index)) {
      ExtractStringText(L, index, out.text);
      out.object = &out.text;
      return true;
    }
    typename Base::Holder held{};
    if (!Base::Extract(host, L, index, held)) return false;
    out.object = held;
    return true;
  }
  static const S& Get(Holder& held) { return *held.object; }
  static void AppendName(CHost& host, std::string& out) { Base::AppendName(host, out); }
};

template <class T>
struct IsStdString : std::false_type {};
template <class C>
struct IsStdString<std::basic_string<C>> : std::true_type {};

// A pointer parameter whose pointer the callee keeps beyond the call (an element stored in a
// container): an object or nil, never a temporary made by implicit construction, which would be
// gone when the call returns.
template <class X>
struct KeptPointer {
  X* pointer = nullptr;
  operator X*() const { return pointer; }
};
template <class T>
struct IsKeptPointer : std::false_type {};
template <class X>
struct IsKeptPointer<KeptPointer<X>> : std::true_type {};

template <class X>
struct KeptPointerParam {
  using Base = ClassPointerParam<std::remove_cv_t<X>, std::is_const_v<X>>;
  static constexpr bool kFused = false;
  using Holder = typename Base::Holder;
  static int Match(CHost& host, lua_State* L, int index, bool) { return Base::Match(host, L, index, false); }
  static bool Extract(CHost& host, lua_State* L, int index, Holder& out) { return Base::Extract(host, L, index, out); }
  static KeptPointer<X> Get(Holder& held) { return KeptPointer<X>{held}; }
  static void AppendName(CHost& host, std::string& out) { Base::AppendName(host, out); }
};

template <class P, class = void>
struct ParamSelect;

// By value.
template <class T>
struct ParamSelect<T, std::enable_if_t<!std::is_reference_v<T>>> {
  static auto Pick() {
    if constexpr (kIsPrimitive<T>) {
      return PrimitiveParam<T>{};
    } else if constexpr (std::is_same_v<T, const char*>) {
      return NarrowTextParam{};
    } else if constexpr (std::is_same_v<T, const wchar_t*>) {
      return WideTextParam{};
    } else if constexpr (IsKeptPointer<T>::value) {
      return KeptPointerParam<std::remove_reference_t<decltype(*std::declval<T>().pointer)>>{};
    } else if constexpr (std::is_pointer_v<T>) {
      using Pointee = std::remove_pointer_t<T>;
      static_assert(std::is_class_v<std::remove_cv_t<Pointee>>, "unsupported pointer parameter");
      return ClassPointerParam<std::remove_cv_t<Pointee>, std::is_const_v<Pointee>>{};
    } else {
      static_assert(std::is_class_v<T>, "unsupported parameter type");
      return ClassParam<std::remove_cv_t<T>, false, kNoSuffix>{};
    }
  }
  using Type = decltype(Pick());
};

// const char& and const wchar_t&: converted as by value, named as references in reports.
template <class T>
struct ConstCharRefParam : PrimitiveParam<T> {
  static void AppendName(CHost&, std::string& out) {
    out += "const ";
    out += PrimitiveOf<T>::Name();
    out += "&";
  }
};

// const T&: primitives and texts as by value, classes (a pointer type bound as a class
// included) by the accepting rules.
template <class T>
struct ParamSelect<const T&> {
  static auto Pick() {
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, wchar_t>) {
      return ConstCharRefParam<T>{};
    } else if constexpr (kIsPrimitive<T> || kIsText<T>) {
      return typename ParamSelect<T>::Type{};
    } else if constexpr (IsStdString<T>::value) {
      return StringRefParam<typename T::value_type>{};
    } else {
      return ClassParam<T, true, kRefSuffix>{};
    }
  }
  using Type = decltype(Pick());
};

// T&: classes by the refusing rules.
template <class T>
struct ParamSelect<T&, std::enable_if_t<!std::is_const_v<T>>> {
  static_assert(!kIsPrimitive<T>, "primitive out-parameters are not supported");
  using Type = ClassParam<T, false, kRefSuffix>;
};

template <class P>
using Param = typename ParamSelect<P>::Type;

// ---------------------------------------------------------------------------------------------
// Results.

// Each Push takes the record the result was reached through (the object of a method, the owner
// of a property), or null: objects pushed by pointer become its aliases, and so do values that
// refer into it (RefersToSource).

// Class types whose values point into another object (iterator holders over a container).
template <class T>
struct RefersToSource : std::false_type {};

template <class R, class = void>
struct Result;

template <class R>
struct Result<R, std::enable_if_t<kIsPrimitive<std::remove_cv_t<std::remove_reference_t<R>>>>> {
  using Value = std::remove_cv_t<std::remove_reference_t<R>>;
  static int Push(CHost&, lua_State* L, const Value& value, const AliasSource* = nullptr) {
    PrimitiveOf<Value>::Push(L, value);
    return 1;
  }
};

template <>
struct Result<const char*> {
  static int Push(CHost&, lua_State* L, const char* value, const AliasSource* = nullptr) {
    lua_pushstring(L, value);
    return 1;
  }
};

// A narrow text a function builds for each call (sbind::Text): pushed as a Lua string, so that
// no call's text lives in storage that another call rewrites.
struct Text {
  std::string text;
};
template <>
struct Result<Text> {
  static int Push(CHost&, lua_State* L, const Text& value, const AliasSource* = nullptr) {
    lua_pushlstring(L, value.text.data(), value.text.size());
    return 1;
  }
};

template <>
struct Result<const wchar_t*> {
  static int Push(CHost&, lua_State* L, const wchar_t* value, const AliasSource* = nullptr) {
    PushWideText(L, value);
    return 1;
  }
};

// T* and const T*: by pointer, not owned; const flag from the pointee.
template <class T>
struct Result<T*, std::enable_if_t<std::is_class_v<T>>> {
  static int Push(CHost& host, lua_State* L, T* value, const AliasSource* source = nullptr) {
    return PushByPointer(host, L, value, TypeOf<std::remove_cv_t<T>>(), std::is_const_v<T>, source);
  }
};

// T& and const T&: by pointer to the referred object.
template <class T>
struct Result<T&, std::enable_if_t<!kIsPrimitive<std::remove_cv_t<T>>>> {
  static int Push(CHost& host, lua_State* L, T& value, const AliasSource* source = nullptr) {
    return PushByPointer(host, L, &value, TypeOf<std::remove_cv_t<T>>(), std::is_const_v<T>, source);
  }
};

// T and const T by value: an owned heap copy; const when the declared result is const.
template <class T>
struct Result<T, std::enable_if_t<std::is_class_v<T>>> {
  using Value = std::remove_cv_t<T>;
  template <class V>
  static int Push(CHost& host, lua_State* L, V&& value, [[maybe_unused]] const AliasSource* source = nullptr) {
    CustomLuaVariable* record =
        BeginPushByValue(host, L, TypeOf<Value>(), RefersToSource<Value>::value ? source : nullptr);
    if (!record) return 0;
    record->isConst = std::is_const_v<T> ? 1 : 0;
    GenericClass::AttachObject(host, record, new Value(std::forward<V>(value)));
    return 1;
  }
};

// ---------------------------------------------------------------------------------------------
// Parameter lists and calls.

inline std::int64_t MultiplyCost(std::int64_t cost, int factor) {
  if (factor >= kNoMatch) return kNoMatch;
  std::int64_t product = cost * factor;
  return product >= kNoMatch ? kNoMatch : product;
}

template <class... A>
struct ArgList {
  static constexpr int kCount = static_cast<int>(sizeof...(A));

  // Normal mode: exactly kCount values from the first index. Single-value mode: allowed only for
  // one-parameter lists, which look at the first value and ignore anything after it.
  static int Match([[maybe_unused]] CHost& host, lua_State* L, int first, bool single,
                   [[maybe_unused]] bool implicit) {
    if (single) {
      if (kCount != 1) return kNoMatch;
    } else if (lua_gettop(L) - first + 1 != kCount) {
      return kNoMatch;
    }
    std::int64_t cost = 1;
    [[maybe_unused]] int index = first;
    (void)(((cost = MultiplyCost(cost, Param<A>::Match(host, L, index++, implicit))) < kNoMatch) && ...);
    return cost < kNoMatch ? static_cast<int>(cost) : kNoMatch;
  }

  static std::string Signature([[maybe_unused]] CHost& host) {
    std::string text;
    [[maybe_unused]] bool first = true;
    ((text += first ? "" : ", ", first = false, Param<A>::AppendName(host, text)), ...);
    return text;
  }

  // Converts the arguments from the first index and calls `f` with them; pushes the result.
  // 0 results when a conversion failed (reported): the callee is not called.
  template <class R, class F>
  static int Invoke(CHost& host, lua_State* L, int first, F&& f, const AliasSource* source = nullptr) {
    return InvokeWith<R>(host, L, first, f, source, std::index_sequence_for<A...>{});
  }

  // Every parameter form scores and converts in one pass.
  static constexpr bool kFusable = (Param<A>::kFused && ...);

  // For fusable lists: scores, converts and calls in one pass; the result count, or -1 (nothing
  // called, nothing changed) when the values do not match.
  template <class R, class F>
  static int TryInvoke(CHost& host, lua_State* L, int first, F&& f, const AliasSource* source) {
    static_assert(kFusable, "a parameter form needs a separate scoring pass");
    if (lua_gettop(L) - first + 1 != kCount) return -1;
    return TryInvokeWith<R>(host, L, first, f, source, std::index_sequence_for<A...>{});
  }

  // Converts the arguments and makes a new T from them; null when a conversion failed.
  template <class T>
  static T* Create(CHost& host, lua_State* L, int first) {
    return CreateWith<T>(host, L, first, std::index_sequence_for<A...>{});
  }

 private:
  template <class R, class F, std::size_t... I>
  static int InvokeWith([[maybe_unused]] CHost& host, [[maybe_unused]] lua_State* L,
                        [[maybe_unused]] int first, F& f, [[maybe_unused]] const AliasSource* source,
                        std::index_sequence<I...>) {
    std::tuple<typename Param<A>::Holder...> held;
    if (!(Param<A>::Extract(host, L, first + static_cast<int>(I), std::get<I>(held)) && ...)) return 0;
    if constexpr (std::is_void_v<R>) {
      f(Param<A>::Get(std::get<I>(held))...);
      return 0;
    } else {
      return Result<R>::Push(host, L, f(Param<A>::Get(std::get<I>(held))...), source);
    }
  }

  template <class R, class F, std::size_t... I>
  static int TryInvokeWith([[maybe_unused]] CHost& host, [[maybe_unused]] lua_State* L,
                           [[maybe_unused]] int first, F& f, [[maybe_unused]] const AliasSource* source,
                           std::index_sequence<I...>) {
    std::tuple<typename Param<A>::Holder...> held;
    if (!((Param<A>::MatchExtract(host, L, first + static_cast<int>(I), std::get<I>(held)) < kNoMatch) && ...)) {
      return -1;
    }
    if constexpr (std::is_void_v<R>) {
      f(Param<A>::Get(std::get<I>(held))...);
      return 0;
    } else {
      return Result<R>::Push(host, L, f(Param<A>::Get(std::get<I>(held))...), source);
    }
  }

  template <class T, std::size_t... I>
  static T* CreateWith([[maybe_unused]] CHost& host, [[maybe_unused]] lua_State* L,
                       [[maybe_unused]] int first, std::index_sequence<I...>) {
    std::tuple<typename Param<A>::Holder...> held;
    if (!(Param<A>::Extract(host, L, first + static_cast<int>(I), std::get<I>(held)) && ...)) return nullptr;
    return new T(Param<A>::Get(std::get<I>(held))...);
  }
};

// One overload of a bound free function.
template <class R, class... A>
class FunctionClass : public GenericFunction {
 public:
  using Fn = R (*)(A...);
  FunctionClass(const char* name, Fn fn, const GenericMethodPolicy& policy)
      : GenericFunction(name, &ArgList<A...>::Match, &ArgList<A...>::Signature, policy), m_Fn(fn) {}
  int Call(CHost& host, lua_State* L) override { return ArgList<A...>::template Invoke<R>(host, L, 1, m_Fn); }
  bool HasFastCall() const override { return ArgList<A...>::kFusable; }
  int FastCall(CHost& host, lua_State* L) override {
    if constexpr (ArgList<A...>::kFusable) {
      return ArgList<A...>::template TryInvoke<R>(host, L, 1, m_Fn, nullptr);
    } else {
      return kNoFastCall;
    }
  }

 private:
  Fn m_Fn;
};

// A named constant pushed as its type's result form.
template <class T>
class CustomConstant : public GenericConstant {
 public:
  CustomConstant(const char* name, T value) : GenericConstant(name), m_Value(value) {}
  void Push(CHost& host, lua_State* L) override {
    if (Result<T>::Push(host, L, m_Value) == 0) lua_pushnil(L);
  }

 private:
  T m_Value;
};

template <class T, class... A>
void* CreateObject(CHost& host, lua_State* L, int first, bool& ok) {
  T* object = ArgList<A...>::template Create<T>(host, L, first);
  ok = object != nullptr;
  return object;
}

// Creates a T through a factory function F(A...) returning a T (copied to the heap) or a T*
// (a new heap object the engine takes over; null refuses the construction).
template <class T, auto kFactory, class R, class... A, std::size_t... I>
T* CreateByFactory([[maybe_unused]] CHost& host, [[maybe_unused]] lua_State* L, [[maybe_unused]] int first,
                   std::index_sequence<I...>) {
  std::tuple<typename Param<A>::Holder...> held;
  if (!(Param<A>::Extract(host, L, first + static_cast<int>(I), std::get<I>(held)) && ...)) return nullptr;
  if constexpr (std::is_pointer_v<R>) {
    return kFactory(Param<A>::Get(std::get<I>(held))...);
  } else {
    return new T(kFactory(Param<A>::Get(std::get<I>(held))...));
  }
}

template <class T, auto kFactory, class R, class... A>
void* CreateObjectByFactory(CHost& host, lua_State* L, int first, bool& ok) {
  T* object = CreateByFactory<T, kFactory, R, A...>(host, L, first, std::index_sequence_for<A...>{});
  ok = object != nullptr;
  return object;
}

template <class Derived, class Base>
void* UpCastPointer(void* object) {
  return static_cast<Base*>(static_cast<Derived*>(object));
}

template <class Derived, class Base>
void* DownCastPointer(void* object) {
  return dynamic_cast<Derived*>(static_cast<Base*>(object));
}

template <class From, class To, To* (*kConvert)(From*)>
void* ConvertPointer(void* object) {
  return kConvert(static_cast<From*>(object));
}

template <class T, auto kToken>
std::weak_ptr<const void> LivenessOf(const void* object) {
  return std::invoke(kToken, static_cast<const T*>(object));
}

template <class T, auto kSize>
std::size_t ForeignSizeOf(const void* object) {
  return std::invoke(kSize, static_cast<const T*>(object));
}

// ---------------------------------------------------------------------------------------------
// Signatures of bound callables: member functions (const or not, noexcept or not) and free
// functions.

template <class... A>
struct TypeList {};

template <class F>
struct Callable;

#define SBIND_MEMBER_CALLABLE(QUALIFIERS, IS_CONST)                     \
  template <class C, class R, class... A>                               \
  struct Callable<R (C::*)(A...) QUALIFIERS> {                          \
    using Class = C;                                                    \
    using Result = R;                                                   \
    using Args = TypeList<A...>;                                        \
    static constexpr bool kMember = true;                               \
    static constexpr bool kConst = IS_CONST;                            \
  };
SBIND_MEMBER_CALLABLE(, false)
SBIND_MEMBER_CALLABLE(const, true)
SBIND_MEMBER_CALLABLE(noexcept, false)
SBIND_MEMBER_CALLABLE(const noexcept, true)
#undef SBIND_MEMBER_CALLABLE

template <class R, class... A>
struct Callable<R (*)(A...)> {
  using Result = R;
  using Args = TypeList<A...>;
  static constexpr bool kMember = false;
};
template <class R, class... A>
struct Callable<R (*)(A...) noexcept> : Callable<R (*)(A...)> {};

template <class L>
struct ArgsOf;
template <class... A>
struct ArgsOf<TypeList<A...>> {
  using Type = ArgList<A...>;
};

// A free function bound as a method: its first parameter receives the object (a pointer, const
// for a const method); the rest are the Lua arguments.
template <class L>
struct SelfSplit;
template <class P0, class... A>
struct SelfSplit<TypeList<P0, A...>> {
  static_assert(std::is_pointer_v<P0> && std::is_class_v<std::remove_pointer_t<P0>>,
                "the first parameter of a function bound as a method must point at the object");
  using Self = P0;
  static constexpr bool kConst = std::is_const_v<std::remove_pointer_t<P0>>;
  using Rest = ArgList<A...>;
};

// The object of a call as the declared class's pointer, const when the callable is.
template <class T, bool kConst>
using ObjectPointer = std::conditional_t<kConst, const T*, T*>;

template <class F, bool kMember = Callable<F>::kMember>
struct MethodShape;
template <class F>
struct MethodShape<F, true> {
  static constexpr bool kConst = Callable<F>::kConst;
  using List = typename ArgsOf<typename Callable<F>::Args>::Type;
};
template <class F>
struct MethodShape<F, false> {
  using Split = SelfSplit<typename Callable<F>::Args>;
  static constexpr bool kConst = Split::kConst;
  using List = typename Split::Rest;
};

// A member function or a free function bound as a method of T.
template <class T, class F>
class MethodClass : public GenericMethod {
  static constexpr bool kMember = Callable<F>::kMember;
  static constexpr bool kConst = MethodShape<F>::kConst;
  using List = typename MethodShape<F>::List;
  using R = typename Callable<F>::Result;

 public:
  MethodClass(const char* name, F fn, const GenericMethodPolicy& policy, bool selfFirst)
      : GenericMethod(name, &List::Match, &List::Signature, policy, kConst, selfFirst), m_Fn(fn) {}

  bool HasFastCall() const override { return List::kFusable; }
  int FastCall(CHost& host, lua_State* L, void* object, int first, const AliasSource* source) override {
    if constexpr (List::kFusable) {
      auto* self = static_cast<ObjectPointer<T, kConst>>(object);
      F fn = m_Fn;
      if constexpr (kMember) {
        return List::template TryInvoke<R>(
            host, L, first, [self, fn](auto&&... a) -> R { return (self->*fn)(static_cast<decltype(a)&&>(a)...); },
            source);
      } else {
        return List::template TryInvoke<R>(
            host, L, first, [self, fn](auto&&... a) -> R { return fn(self, static_cast<decltype(a)&&>(a)...); },
            source);
      }
    } else {
      return kNoFastCall;
    }
  }

  int Call(CHost& host, lua_State* L, void* object, int first, const AliasSource* source) override {
    auto* self = static_cast<ObjectPointer<T, kConst>>(object);
    F fn = m_Fn;
    if constexpr (kMember) {
      return List::template Invoke<R>(
          host, L, first, [self, fn](auto&&... a) -> R { return (self->*fn)(static_cast<decltype(a)&&>(a)...); },
          source);
    } else {
      return List::template Invoke<R>(
          host, L, first, [self, fn](auto&&... a) -> R { return fn(self, static_cast<decltype(a)&&>(a)...); },
          source);
    }
  }

 private:
  F m_Fn;
};

// ---------------------------------------------------------------------------------------------
// Operators generated from the class's own C++ operators.

// The other operand is the class itself / the class itself, const.
struct SelfTypeTag {};
struct ConstSelfTypeTag {};

template <int kId>
struct ApplyOperator;
#define SBIND_BINARY_OPERATOR(ID, OP)                            \
  template <>                                                    \
  struct ApplyOperator<ID> {                                     \
    template <class A, class B>                                  \
    static auto Apply(A&& a, B&& b) -> decltype(a OP b) {        \
      return a OP b;                                             \
    }                                                            \
  };
SBIND_BINARY_OPERATOR(kOpAdd, +)
SBIND_BINARY_OPERATOR(kOpSub, -)
SBIND_BINARY_OPERATOR(kOpMul, *)
SBIND_BINARY_OPERATOR(kOpDiv, /)
SBIND_BINARY_OPERATOR(kOpMod, %)
SBIND_BINARY_OPERATOR(kOpEq, ==)
SBIND_BINARY_OPERATOR(kOpLt, <)
SBIND_BINARY_OPERATOR(kOpLe, <=)
SBIND_BINARY_OPERATOR(kOpConcat, +)  // text concatenation is the types' own +
#undef SBIND_BINARY_OPERATOR

template <int kId, class A, class B, class = void>
struct CanApply : std::false_type {};
template <int kId, class A, class B>
struct CanApply<kId, A, B, std::void_t<decltype(ApplyOperator<kId>::Apply(std::declval<A>(), std::declval<B>()))>>
    : std::true_type {};

// The parameter types of a generated operator: the object's side is a const reference when the
// C++ operator accepts a const object (the overload is then const), else a reference.
template <int kId, bool kSelfLeft, class Self, class O>
constexpr bool OperatorWorks() {
  if constexpr (kSelfLeft) {
    return CanApply<kId, Self, O>::value;
  } else {
    return CanApply<kId, O, Self>::value;
  }
}

template <class T, class Other, bool kConstSelf>
using OtherOperand = std::conditional_t<std::is_same_v<Other, SelfTypeTag>, std::conditional_t<kConstSelf, const T&, T&>,
                                        std::conditional_t<std::is_same_v<Other, ConstSelfTypeTag>, const T&, Other>>;

template <class T, int kId, bool kSelfLeft, class Other>
struct OperatorOperands {
  static constexpr bool kConst = OperatorWorks<kId, kSelfLeft, const T&, OtherOperand<T, Other, true>>();
  using SelfParam = std::conditional_t<kConst, const T&, T&>;
  using OtherParam = OtherOperand<T, Other, kConst>;
  using Left = std::conditional_t<kSelfLeft, SelfParam, OtherParam>;
  using Right = std::conditional_t<kSelfLeft, OtherParam, SelfParam>;
  static_assert(OperatorWorks<kId, kSelfLeft, SelfParam, OtherParam>(), "the class has no such C++ operator");
  using List = ArgList<Left, Right>;
  using R = decltype(ApplyOperator<kId>::Apply(std::declval<Left>(), std::declval<Right>()));
};

// Binds a binary C++ operator: the two Lua stack slots (1, 2) become Left and Right, and the
// operator's value is pushed back.
template <class T, int kId, bool kSelfLeft, class Other>
class BinaryOperatorGenerator : public GenericMethod {
  using Operands = OperatorOperands<T, kId, kSelfLeft, Other>;
  using List = typename Operands::List;
  using R = typename Operands::R;

 public:
  BinaryOperatorGenerator()
      : GenericMethod(kOperatorNames[kId], &List::Match, &List::Signature, GenericMethodPolicy(), Operands::kConst,
                      false) {}
  int Call(CHost& host, lua_State* L, void*, int first, const AliasSource* source) override {
    return List::template Invoke<R>(
        host, L, first,
        [](auto&& a, auto&& b) -> R {
          return ApplyOperator<kId>::Apply(static_cast<decltype(a)&&>(a), static_cast<decltype(b)&&>(b));
        },
        source);
  }
};

// ---------------------------------------------------------------------------------------------
// Properties.

// Reports of property writes (the operation ends after each).
void ReportMemberConst(CHost& host);
void ReportMemberNoAssign(CHost& host);
void ReportMemberConvert(CHost& host);
void ReportPropertyNoSetter(CHost& host);
void ReportPropertyConst(CHost& host);
void ReportPropertyConvert(CHost& host, lua_State* L, int value);

// Pushes a member (or a getter's result) the way a result of its type by reference is pushed;
// a class object becomes const when `isConst` is set.
template <class M>
int PushMember(CHost& host, lua_State* L, M& value, bool isConst, const AliasSource* source) {
  using V = std::remove_cv_t<M>;
  static_assert(!kIsText<V>, "text pointer members are not supported: Lua cannot own their text");
  if constexpr (kIsPrimitive<V>) {
    PrimitiveOf<V>::Push(L, value);
    return 1;
  } else if constexpr (std::is_pointer_v<V>) {
    return Result<V>::Push(host, L, value, source);
  } else {
    static_assert(std::is_class_v<V>, "unsupported member type");
    return PushByPointer(host, L, &value, TypeOf<V>(), isConst || std::is_const_v<M>, source);
  }
}

// A data member of T (declared in T or one of its bases).
template <class T, class C, class M>
class MemberClass : public GenericMember {
  static constexpr bool kReadOnly =
      std::is_const_v<M> || (std::is_pointer_v<M> && std::is_const_v<std::remove_pointer_t<M>>);
  static constexpr bool kAssignable = !std::is_enum_v<M> && std::is_copy_assignable_v<M>;

 public:
  explicit MemberClass(M C::*member) : m_Member(member) {}

  int Get(CHost& host, lua_State* L, CustomLuaVariable& record, void* object) override {
    const AliasSource source{&record, 1};
    return PushMember(host, L, static_cast<T*>(object)->*m_Member, record.isConst != 0, &source);
  }

  int Set(CHost& host, lua_State* L, const CustomLuaVariable&, void* object, int value) override {
    if constexpr (kReadOnly) {
      ReportMemberConst(host);
    } else if constexpr (!kAssignable) {
      ReportMemberNoAssign(host);
    } else {
      using P = Param<M>;
      if (P::Match(host, L, value, true) >= kNoMatch) {
        ReportMemberConvert(host);
        return 0;
      }
      ImplicitHolderScope scope(host);
      typename P::Holder held{};
      if (P::Extract(host, L, value, held)) static_cast<T*>(object)->*m_Member = P::Get(held);
    }
    return 0;
  }

 private:
  M C::*m_Member;
};

// Calls a getter (a member function without parameters, or a free function taking the object).
template <class T, class G>
decltype(auto) CallGetter(G getter, void* object) {
  using Traits = Callable<G>;
  if constexpr (Traits::kMember) {
    return (static_cast<ObjectPointer<T, Traits::kConst>>(object)->*getter)();
  } else {
    return getter(static_cast<ObjectPointer<T, SelfSplit<typename Traits::Args>::kConst>>(object));
  }
}

template <class S, class = void>
struct SetterTraits {
  using Value = int;  // no setter
};
template <class S>
struct SetterTraits<S, std::enable_if_t<!std::is_same_v<S, std::nullptr_t>>> {
  template <class L>
  struct Last;
  template <class A>
  struct Last<TypeList<A>> {
    using Type = A;
  };
  template <class P0, class A>
  struct Last<TypeList<P0, A>> {
    using Type = A;
  };
  using Value = typename Last<typename Callable<S>::Args>::Type;
};

// A getter with an optional setter (a member function with one parameter, or a free function
// taking the object and the value); S is std::nullptr_t for a read-only property.
template <class T, class G, class S>
class FreePropertyClass : public GenericMember {
  using Value = typename SetterTraits<S>::Value;

 public:
  FreePropertyClass(G getter, S setter) : m_Getter(getter), m_Setter(setter) {}

  int Get(CHost& host, lua_State* L, CustomLuaVariable& record, void* object) override {
    using R = typename Callable<G>::Result;
    static_assert(!std::is_void_v<R>, "a getter returns the value");
    const AliasSource source{&record, 1};
    return Result<R>::Push(host, L, CallGetter<T>(m_Getter, object), &source);
  }

  int Set(CHost& host, lua_State* L, const CustomLuaVariable& record, void* object, int value) override {
    if constexpr (std::is_same_v<S, std::nullptr_t>) {
      ReportPropertyNoSetter(host);
    } else {
      if (record.isConst) {
        ReportPropertyConst(host);
        return 0;
      }
      using P = Param<Value>;
      if (P::Match(host, L, value, true) >= kNoMatch) {
        ReportPropertyConvert(host, L, value);
        return 0;
      }
      ImplicitHolderScope scope(host);
      typename P::Holder held{};
      if (!P::Extract(host, L, value, held)) return 0;
      using Traits = Callable<S>;
      if constexpr (Traits::kMember) {
        (static_cast<T*>(object)->*m_Setter)(P::Get(held));
      } else {
        m_Setter(static_cast<T*>(object), P::Get(held));
      }
    }
    return 0;
  }

 private:
  G m_Getter;
  S m_Setter;
};

// The declaration of a bound class T.
template <class T>
class CustomClass : public GenericClass {
 public:
  explicit CustomClass(const char* name)
      : GenericClass(name, TypeOf<T>(), &Lifetime<T>::Drop, Lifetime<T>::kCounted ? &Lifetime<T>::Retain : nullptr) {}

  // A constructor taking A...; a one-parameter constructor also serves implicit construction.
  template <class... A>
  CustomClass& Ctor(const GenericMethodPolicy& policy = GenericMethodPolicy()) {
    return AddCtor<A...>(policy, false);
  }
  // A one-parameter constructor that is never used for implicit construction.
  template <class... A>
  CustomClass& ExplicitCtor(const GenericMethodPolicy& policy = GenericMethodPolicy()) {
    return AddCtor<A...>(policy, true);
  }

  // A constructor made by a factory function: R(A...) with R the class itself (the value is
  // copied to the heap) or a pointer to it (a new heap object, or null to refuse). The Lua
  // arguments are matched and named by A..., so the Lua order and types may differ from the C++
  // constructor's (a record whose members are stored in another order, a parameter named int where
  // C++ takes unsigned); an explicit one never serves implicit construction.
  template <auto kFactory>
  CustomClass& FactoryCtor(bool isExplicit = false, const GenericMethodPolicy& policy = GenericMethodPolicy()) {
    AddFactory<kFactory>(kFactory, isExplicit, policy);
    return *this;
  }

  // A C++ base class: up-casts, and checked down-casts for polymorphic bases.
  template <class Base>
  CustomClass& Derives() {
    CastFn down = nullptr;
    if constexpr (std::is_polymorphic_v<Base>) down = &DownCastPointer<T, Base>;
    AddBase(new ClassInheritanceConvertAdapter(TypeOf<Base>(), &UpCastPointer<T, Base>, down));
    return *this;
  }

  // A class the object converts to without inheritance (a smart pointer to its pointee, a
  // handle to its object): methods of the target are reached, casts never go down.
  template <class Target, Target* (*kConvert)(T*)>
  CustomClass& ConvertsTo() {
    AddBase(new ClassUpCastConvertAdapter(TypeOf<Target>(), &ConvertPointer<T, Target, kConvert>));
    return *this;
  }

  // Objects the program may destroy while a script holds them: `kToken` (a const member function
  // of T, or a function taking const T*) gives an object's liveness token, a weak pointer that
  // expires when the object is destroyed. From then on every use of the script's values of the
  // object, and of what was reached through them, is a Lua error (see CustomLuaVariable).
  template <auto kToken>
  CustomClass& Liveness() {
    SetLiveness(&LivenessOf<T, kToken>);
    return *this;
  }

  // Objects that hold memory outside themselves (a copy of a list): `kSize` (a const member
  // function of T, or a function taking const T*) gives those bytes, which a host that counts its
  // scripts' memory counts while Lua owns the object (GenericClass::SetForeignSize).
  template <auto kSize>
  CustomClass& ForeignSize() {
    SetForeignSize(&ForeignSizeOf<T, kSize>);
    return *this;
  }

  // A number constant in the class table.
  CustomClass& Enum(const char* name, int value) {
    AddConstant(name, new CustomConstant<double>(name, value));
    return *this;
  }

  // A method: a member function of T or of a base, or a free function whose first parameter
  // points at the object. Declaring a name again adds an overload.
  template <class F>
  CustomClass& Def(const char* name, F fn, const GenericMethodPolicy& policy = GenericMethodPolicy()) {
    AddMethod(name, new MethodClass<T, F>(name, fn, policy, false));
    return *this;
  }

  // An operator bound to a member function (or a free function taking the object): the object
  // is its first Lua operand.
  template <class F>
  CustomClass& Operator(OperatorId id, F fn, const GenericMethodPolicy& policy = GenericMethodPolicy()) {
    AddOperator(id, new MethodClass<T, F>(kOperatorNames[id], fn, policy, true));
    return *this;
  }
  // An operator made from the C++ operator: `object op other` (Op) or `other op object` (OpRight);
  // Other is a parameter type, SelfTypeTag or ConstSelfTypeTag.
  template <int kId, class Other = SelfTypeTag>
  CustomClass& Op() {
    AddOperator(kId, new BinaryOperatorGenerator<T, kId, true, Other>());
    return *this;
  }
  template <int kId, class Other>
  CustomClass& OpRight() {
    AddOperator(kId, new BinaryOperatorGenerator<T, kId, false, Other>());
    return *this;
  }

  // A data member of T (or of a base); a later property of the same name replaces it.
  template <class C, class M>
  CustomClass& Member(const char* name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>, "the member belongs to another class");
    AddProperty(name, new MemberClass<T, C, M>(member));
    return *this;
  }
  // A property read by a getter and, when given, written by a setter.
  template <class G, class S = std::nullptr_t>
  CustomClass& Property(const char* name, G getter, S setter = nullptr) {
    AddProperty(name, new FreePropertyClass<T, G, S>(getter, setter));
    return *this;
  }

 private:
  template <auto kFactory, class R, class... A>
  void AddFactory(R (*)(A...), bool isExplicit, const GenericMethodPolicy& policy) {
    static_assert(std::is_same_v<std::remove_cv_t<R>, T> || std::is_same_v<R, T*>,
                  "the factory makes the class's own type");
    AddConstructor(new GenericConstructor(TypeOf<T>(), &ArgList<A...>::Match, &ArgList<A...>::Signature,
                                          &CreateObjectByFactory<T, kFactory, R, A...>, policy, isExplicit,
                                          static_cast<int>(sizeof...(A))));
  }

  template <class... A>
  CustomClass& AddCtor(const GenericMethodPolicy& policy, bool isExplicit) {
    AddConstructor(new GenericConstructor(TypeOf<T>(), &ArgList<A...>::Match, &ArgList<A...>::Signature,
                                          &CreateObject<T, A...>, policy, isExplicit,
                                          static_cast<int>(sizeof...(A))));
    return *this;
  }
};

}  // namespace sbind::impl

namespace sbind {

// Starts the declaration of a bound class; the namespace it is added to takes it over. A class
// declared with an empty name is known by type only: its values cross calls, but scripts see no
// name of it (no class table, no entry among the published metatables).
template <class T>
impl::CustomClass<T>& Class(const char* name) {
  return *new impl::CustomClass<T>(name);
}

// A constructor made by a factory function (CustomClass::FactoryCtor), for declarations that
// are built in steps.
template <auto kFactory, class T>
impl::CustomClass<T>& FactoryCtor(impl::CustomClass<T>& cls, bool isExplicit = false) {
  return cls.template FactoryCtor<kFactory>(isExplicit);
}

// A bound free function; functions with one full name are overloads of one Lua function.
template <class R, class... A>
impl::GenericFunction* NewFunctionClass(const char* name, R (*fn)(A...),
                                        const impl::GenericMethodPolicy& policy = impl::GenericMethodPolicy()) {
  return new impl::FunctionClass<R, A...>(name, fn, policy);
}

// The smart-pointer class "…PtrT" of a reference-counted X: made from an X object a script
// holds (nil gives an empty pointer; no X is made implicitly for it), reaches X's methods through
// an up-cast link, and has "get" (the raw pointer, not owned by Lua) and "swap". A copy owned by
// Lua holds one reference, released when it is collected.
namespace impl {
template <class X>
X* PointerTarget(boost::intrusive_ptr<X>* pointer) {
  return pointer->get();
}
template <class X>
X* PointerGet(const boost::intrusive_ptr<X>* pointer) {
  return pointer->get();
}
template <class X>
void PointerSwap(boost::intrusive_ptr<X>* pointer, boost::intrusive_ptr<X>& other) {
  pointer->swap(other);
}
// The pointer's object is one a script holds (or nil), never a temporary made for the call by
// implicit construction: that one would die with the call while the pointer kept it.
template <class X>
boost::intrusive_ptr<X> PointerFrom(KeptPointer<X> object) {
  return boost::intrusive_ptr<X>(object.pointer);
}
}  // namespace impl

template <class X>
impl::CustomClass<boost::intrusive_ptr<X>>& PtrClass(const char* name) {
  using Pointer = boost::intrusive_ptr<X>;
  return Class<Pointer>(name)
      .template FactoryCtor<&impl::PointerFrom<X>>()
      .template ConvertsTo<X, &impl::PointerTarget<X>>()
      .Def("get", &impl::PointerGet<X>)
      .Def("swap", &impl::PointerSwap<X>, impl::ReseatPolicy({0, 1}));
}

using impl::AdoptPolicy;
using impl::Text;
using impl::ConstSelfTypeTag;
using impl::SelfTypeTag;
// Operator ids for CustomClass::Operator, Op and OpRight.
using impl::kOpAdd;
using impl::kOpCall;
using impl::kOpConcat;
using impl::kOpDiv;
using impl::kOpEq;
using impl::kOpLe;
using impl::kOpLt;
using impl::kOpMod;
using impl::kOpMul;
using impl::kOpSub;
using impl::kOpToString;
using impl::kOpUnm;

// A namespace constant (a number, a text, an object pointer).
template <class T>
impl::GenericConstant* NewConstant(const char* name, T value) {
  return new impl::CustomConstant<T>(name, value);
}

}  // namespace sbind
