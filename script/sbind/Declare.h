#pragma once
// The declaration side of sbind: one parameter-form trait per C++ type (T, T&, const T&, T*,
// const T*) giving its cost, extractor, pusher and printed name; the callables made from C++
// signatures; and the small API the binding tables declare with:
//
//   auto* ns = sbind::CreateNamespace("lua");
//   ns->AddClass(sbind::Class<CThing>("CThing").Ctor<int>().Derives<CBase>().Enum("Flag", 1));
//   ns->AddFunction(sbind::NewFunctionClass("Make", &Make));
//   host.Register(sbind::CreateNamespace("wz")->Merge(ns));
//
// The templates only unpack signatures; the work is done by the functions of Convert.h.

#include "script/sbind/Convert.h"
#include "script/sbind/GenericClass.h"
#include "script/sbind/Host.h"

#include <cstdint>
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

template <class T, class Narrow>
struct IntegerPrimitive : std::true_type {
  static int Match(lua_State* L, int index) { return MatchNumber(L, index); }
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
template <>
struct Primitive<char> : IntegerPrimitive<char, std::uint8_t> {
  static const char* Name() { return "char"; }
  static void Push(lua_State* L, char value) { PushChar(L, value); }
};
template <>
struct Primitive<float> : std::true_type {
  static const char* Name() { return "float"; }
  static int Match(lua_State* L, int index) { return MatchNumber(L, index); }
  static float Extract(lua_State* L, int index) { return ExtractFloat(L, index); }
  static void Push(lua_State* L, float value) { lua_pushnumber(L, value); }
};
template <>
struct Primitive<double> : std::true_type {
  static const char* Name() { return "double"; }
  static int Match(lua_State* L, int index) { return MatchNumber(L, index); }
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

template <class T>
struct PrimitiveParam {
  using Holder = T;
  static int Match(CHost&, lua_State* L, int index, bool) { return PrimitiveOf<T>::Match(L, index); }
  static bool Extract(CHost&, lua_State* L, int index, Holder& out) {
    out = PrimitiveOf<T>::Extract(L, index);
    return true;
  }
  static T Get(Holder& held) { return held; }
  static void AppendName(CHost&, std::string& out) { out += PrimitiveOf<T>::Name(); }
};

struct NarrowTextParam {
  using Holder = const char*;
  static int Match(CHost&, lua_State* L, int index, bool) { return MatchNarrowText(L, index); }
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

// const T&: primitives and texts as by value, classes (a pointer type bound as a class
// included) by the accepting rules.
template <class T>
struct ParamSelect<const T&> {
  static auto Pick() {
    if constexpr (kIsPrimitive<T> || kIsText<T>) {
      return typename ParamSelect<T>::Type{};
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

template <class R, class = void>
struct Result;

template <class R>
struct Result<R, std::enable_if_t<kIsPrimitive<std::remove_cv_t<std::remove_reference_t<R>>>>> {
  using Value = std::remove_cv_t<std::remove_reference_t<R>>;
  static int Push(CHost&, lua_State* L, const Value& value) {
    PrimitiveOf<Value>::Push(L, value);
    return 1;
  }
};

template <>
struct Result<const char*> {
  static int Push(CHost&, lua_State* L, const char* value) {
    lua_pushstring(L, value);
    return 1;
  }
};

template <>
struct Result<const wchar_t*> {
  static int Push(CHost&, lua_State* L, const wchar_t* value) {
    PushWideText(L, value);
    return 1;
  }
};

// T* and const T*: by pointer, not owned; const flag from the pointee.
template <class T>
struct Result<T*, std::enable_if_t<std::is_class_v<T>>> {
  static int Push(CHost& host, lua_State* L, T* value) {
    return PushByPointer(host, L, value, TypeOf<std::remove_cv_t<T>>(), std::is_const_v<T>);
  }
};

// T& and const T&: by pointer to the referred object.
template <class T>
struct Result<T&, std::enable_if_t<!kIsPrimitive<std::remove_cv_t<T>>>> {
  static int Push(CHost& host, lua_State* L, T& value) {
    return PushByPointer(host, L, &value, TypeOf<std::remove_cv_t<T>>(), std::is_const_v<T>);
  }
};

// T and const T by value: an owned heap copy; const when the declared result is const.
template <class T>
struct Result<T, std::enable_if_t<std::is_class_v<T>>> {
  using Value = std::remove_cv_t<T>;
  template <class V>
  static int Push(CHost& host, lua_State* L, V&& value) {
    CustomLuaVariable* record = BeginPushByValue(host, L, TypeOf<Value>());
    if (!record) return 0;
    record->object = new Value(std::forward<V>(value));
    record->isConst = std::is_const_v<T> ? 1 : 0;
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

  // Normal mode: exactly kCount values from the first index. Single-value mode: only lists of
  // one parameter, scored on the value at the first index whatever follows it.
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
  static int Invoke(CHost& host, lua_State* L, int first, F&& f) {
    return InvokeWith<R>(host, L, first, f, std::index_sequence_for<A...>{});
  }

  // Converts the arguments and makes a new T from them; null when a conversion failed.
  template <class T>
  static T* Create(CHost& host, lua_State* L, int first) {
    return CreateWith<T>(host, L, first, std::index_sequence_for<A...>{});
  }

 private:
  template <class R, class F, std::size_t... I>
  static int InvokeWith([[maybe_unused]] CHost& host, [[maybe_unused]] lua_State* L,
                        [[maybe_unused]] int first, F& f, std::index_sequence<I...>) {
    std::tuple<typename Param<A>::Holder...> held;
    if (!(Param<A>::Extract(host, L, first + static_cast<int>(I), std::get<I>(held)) && ...)) return 0;
    if constexpr (std::is_void_v<R>) {
      f(Param<A>::Get(std::get<I>(held))...);
      return 0;
    } else {
      return Result<R>::Push(host, L, f(Param<A>::Get(std::get<I>(held))...));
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

// The declaration of a bound class T.
template <class T>
class CustomClass : public GenericClass {
 public:
  explicit CustomClass(const char* name) : GenericClass(name, TypeOf<T>(), &DestroyObjectOf) {}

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

  // A number constant in the class table.
  CustomClass& Enum(const char* name, int value) {
    AddConstant(name, new CustomConstant<double>(name, value));
    return *this;
  }

 private:
  template <class... A>
  CustomClass& AddCtor(const GenericMethodPolicy& policy, bool isExplicit) {
    AddConstructor(new GenericConstructor(TypeOf<T>(), &ArgList<A...>::Match, &ArgList<A...>::Signature,
                                          &CreateObject<T, A...>, policy, isExplicit,
                                          static_cast<int>(sizeof...(A))));
    return *this;
  }

  static void DestroyObjectOf(void* object) {
    if constexpr (std::is_destructible_v<T>) delete static_cast<T*>(object);
  }
};

}  // namespace sbind::impl

namespace sbind {

// Starts the declaration of a bound class; the namespace it is added to takes it over.
template <class T>
impl::CustomClass<T>& Class(const char* name) {
  return *new impl::CustomClass<T>(name);
}

// A bound free function; functions with one full name are overloads of one Lua function.
template <class R, class... A>
impl::GenericFunction* NewFunctionClass(const char* name, R (*fn)(A...),
                                        const impl::GenericMethodPolicy& policy = impl::GenericMethodPolicy()) {
  return new impl::FunctionClass<R, A...>(name, fn, policy);
}

// A namespace constant (a number, a text, an object pointer).
template <class T>
impl::GenericConstant* NewConstant(const char* name, T value) {
  return new impl::CustomConstant<T>(name, value);
}

}  // namespace sbind
