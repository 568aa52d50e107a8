#pragma once
// The class side of the engine: the bound-object record, GenericClass (one bound class),
// base links and casts, constructor objects, the temporaries of implicit construction and the
// call policies.

#include "script/sbind/Host.h"

#include <array>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sbind::impl {

// Contents of a bound object's userdata. The tag tells the engine's own userdata from full
// userdata made by other libraries (an io file, an lfs directory), which are never read as a
// record.
//
// A userdata that points at or into an object Lua owns without owning it itself (a member, a
// by-reference result, a cast, an iterator over an owned container) is an alias: `source` is the
// record it was reached through, and its environment table holds that record's userdata, so the
// source is never collected while the alias lives. A source ended by a script calling "__gc"
// by hand ends its aliases with it (Live gives null).
//
// An object of a class that declares liveness tokens (CustomClass::Liveness), which the program
// may destroy while a script holds it, is watched: its token expires when the object is
// destroyed, and so does everything reached through it (a cast, a member, a by-reference
// result), which takes its token over. An object whose own class watches it too (an element of
// a watched object's list) keeps both tokens and ends with either. A watched record whose token
// has expired is Destroyed, and every use of it is refused.
struct CustomLuaVariable {
  static constexpr std::uint32_t kTag = 0x5B1D0B1Eu;
  void* object;               // the object, as a pointer to the class's own type
  GenericClass* cls;          // the object's class
  CustomLuaVariable* source;  // the record this alias was reached through, or null
  std::uint32_t tag;          // kTag
  std::uint8_t owned;         // 1: deleted when the userdata is collected
  std::uint8_t isConst;       // 1: read-only in Lua
  // Raised when the record comes to hold another object in place (a smart pointer swapped):
  // aliases made before then saw the old object and end.
  std::uint32_t epoch = 0;
  std::uint32_t sourceEpoch = 0;  // the source's epoch when this alias was made
  std::uint8_t watched = 0;        // 1: `liveness` tells whether the object still exists
  // Released when the userdata is collected (or "__gc" is called by hand, which ends the record).
  std::weak_ptr<const void> liveness{};
  // The token of the watched object this one was reached through, when its own class watches it.
  std::uint8_t ownerWatched = 0;
  std::weak_ptr<const void> ownerLiveness{};

  bool Expired() const {
    return (watched && liveness.expired()) || (ownerWatched && ownerLiveness.expired());
  }

  // The object, or null when it or any source it lives in has been ended, destroyed or has
  // changed since.
  void* Live() const {
    if (Expired()) return nullptr;
    for (const CustomLuaVariable* alias = this; alias->source; alias = alias->source) {
      const CustomLuaVariable* source = alias->source;
      if (!source->object || source->epoch != alias->sourceEpoch || source->Expired())
        return nullptr;
    }
    return object;
  }
  // Whether the program has destroyed the object or an object it was reached through.
  bool Destroyed() const {
    for (const CustomLuaVariable* record = this; record; record = record->source) {
      if (record->Expired()) return true;
    }
    return false;
  }
};

// The record a pushed object is reached through and the stack index (absolute, or an upvalue's
// pseudo-index) of its userdata.
struct AliasSource {
  CustomLuaVariable* record;
  int index;
};

// The record at the index, or null when the value is not a bound object of this engine.
CustomLuaVariable* ToBoundObject(lua_State* L, int index);

// A call policy: a list of steps run before and after a bound call.
class GenericMethodPolicy {
 public:
  class Step {
   public:
    virtual ~Step() = default;
    // `first` is the stack index of the call's first Lua argument (1, or the index of the value
    // an implicit construction reads).
    virtual void BeforeCall(CHost& host, lua_State* L, CustomLuaVariable* object, bool isConst, int first) const = 0;
    virtual int AfterCall(CHost& host, lua_State* L, CustomLuaVariable* object, bool isConst, int results) const = 0;
  };

  GenericMethodPolicy() = default;
  virtual ~GenericMethodPolicy() = default;

  void BeforeCall(CHost& host, lua_State* L, CustomLuaVariable* object, bool isConst, int first = 1) const;
  int AfterCall(CHost& host, lua_State* L, CustomLuaVariable* object, bool isConst, int results) const;
  bool IsEmpty() const { return m_Steps.empty(); }
  // Appends the other policy's steps.
  GenericMethodPolicy& operator+=(const GenericMethodPolicy& other);
  // A copy for a callable, or null for a policy without steps.
  static std::unique_ptr<GenericMethodPolicy> Keep(const GenericMethodPolicy& policy);

 protected:
  std::vector<std::shared_ptr<const Step>> m_Steps;
};

// Moves ownership between the program and Lua: index 0 takes the call's object away from Lua,
// k > 0 the Lua argument k (counted from the call's first argument), and -1 gives the single
// returned object to Lua. A reference-counted object is never handed over as a bare object:
// Lua's reference moves instead (see TakeOwnership and GiveUpOwnership).
class AdoptPolicy : public GenericMethodPolicy {
 public:
  explicit AdoptPolicy(std::int32_t index);
};

// The method replaces, in place, what the object (index 0) or the Lua argument `index` (k > 0, as
// for AdoptPolicy) holds: the aliases made from those records end, as they view the old content.
class ReseatPolicy : public GenericMethodPolicy {
 public:
  explicit ReseatPolicy(std::initializer_list<std::int32_t> indices);
};

// Owner of one temporary made by implicit construction.
class ImplicitCreatedHolder {
 public:
  virtual ~ImplicitCreatedHolder() = default;
};

// How the engine keeps and ends an object it owns: a reference-counted object (one for which
// intrusive_ptr_add_ref and intrusive_ptr_release exist, such as every wz::misc::CRefCountedObj)
// is held through one reference and released, so that it is deleted only when its last holder,
// in Lua or in the program, lets go; any other object is deleted.
template <class T, class = void>
struct IsCounted : std::false_type {};
template <class T>
struct IsCounted<T, std::void_t<decltype(intrusive_ptr_add_ref(std::declval<T*>())),
                                decltype(intrusive_ptr_release(std::declval<T*>()))>> : std::true_type {};

template <class T>
struct Lifetime {
  static constexpr bool kCounted = IsCounted<T>::value;
  static void Retain([[maybe_unused]] void* object) {
    if constexpr (kCounted) intrusive_ptr_add_ref(static_cast<T*>(object));
  }
  static void Drop(void* object) {
    if constexpr (kCounted) {
      intrusive_ptr_release(static_cast<T*>(object));
    } else if constexpr (std::is_destructible_v<T>) {
      delete static_cast<T*>(object);
    }
  }
};

template <class T>
class ConcreteImplicitCreatedHolder : public ImplicitCreatedHolder {
 public:
  explicit ConcreteImplicitCreatedHolder(T* object) : m_Object(object) { Lifetime<T>::Retain(object); }
  ~ConcreteImplicitCreatedHolder() override { Lifetime<T>::Drop(m_Object); }
  ConcreteImplicitCreatedHolder(const ConcreteImplicitCreatedHolder&) = delete;
  ConcreteImplicitCreatedHolder& operator=(const ConcreteImplicitCreatedHolder&) = delete;

 private:
  T* m_Object;
};

// Deletes the temporaries made while it was open, newest first.
class ImplicitHolderScope {
 public:
  explicit ImplicitHolderScope(CHost& host) : m_Host(host), m_Count(host.GetImplicitHolderCount()) {}
  ~ImplicitHolderScope() { m_Host.PopImplicitHolders(m_Count); }
  ImplicitHolderScope(const ImplicitHolderScope&) = delete;
  ImplicitHolderScope& operator=(const ImplicitHolderScope&) = delete;

 private:
  CHost& m_Host;
  std::size_t m_Count;
};

// A base link of a class.
class ClassConvertAdapter {
 public:
  virtual ~ClassConvertAdapter() = default;
  virtual TypeId GetBaseType() const = 0;
  virtual GenericClass* GetTargetGenericClass(CHost& host) = 0;
  virtual void* UpCast(void* object) const = 0;
  virtual bool IsInheritance() const = 0;
  virtual void* DownCast(void* object) const = 0;
  virtual bool CanDownCast() const = 0;
};

using CastFn = void* (*)(void*);

// A link that only converts upwards (a smart pointer to its pointee, a handle to its object).
class ClassUpCastConvertAdapter : public ClassConvertAdapter {
 public:
  ClassUpCastConvertAdapter(TypeId base, CastFn upCast) : m_Base(base), m_UpCast(upCast) {}
  TypeId GetBaseType() const override { return m_Base; }
  GenericClass* GetTargetGenericClass(CHost& host) override;
  void* UpCast(void* object) const override { return m_UpCast ? m_UpCast(object) : nullptr; }
  bool IsInheritance() const override { return false; }
  void* DownCast(void*) const override { return nullptr; }
  bool CanDownCast() const override { return false; }

 private:
  TypeId m_Base;
  CastFn m_UpCast;
  GenericClass* m_Target = nullptr;
};

// A C++ inheritance link: up-casts and checked down-casts.
class ClassInheritanceConvertAdapter : public ClassUpCastConvertAdapter {
 public:
  ClassInheritanceConvertAdapter(TypeId base, CastFn upCast, CastFn downCast)
      : ClassUpCastConvertAdapter(base, upCast), m_DownCast(downCast) {}
  bool IsInheritance() const override { return true; }
  void* DownCast(void* object) const override { return m_DownCast ? m_DownCast(object) : nullptr; }
  bool CanDownCast() const override { return true; }

 private:
  CastFn m_DownCast;
};

// Makes a new object from the Lua arguments from the first index; false in `ok` when an
// argument could not be converted (the failure has been reported).
using CreateFn = void* (*)(CHost&, lua_State*, int, bool&);

// One constructor of a bound class.
struct GenericConstructor {
  GenericConstructor(TypeId type, MatchFn match, SignatureFn signature, CreateFn create,
                     const GenericMethodPolicy& policy, bool isExplicit, int arity);
  TypeId type;
  MatchFn match;
  SignatureFn signature;
  CreateFn create;
  std::unique_ptr<GenericMethodPolicy> policy;  // null when the policy has no steps
  bool isExplicit;
  int arity;
};

// Operator ids and their metamethods; the entry after the last names the global table of
// cached class metatables.
enum OperatorId : int {
  kOpAdd = 0,
  kOpSub,
  kOpMul,
  kOpDiv,
  kOpMod,
  kOpUnm,
  kOpEq,
  kOpLt,
  kOpLe,
  kOpToString,
  kOpConcat,
  kOpCall,
  kOperatorCount
};
extern const char* const kOperatorNames[kOperatorCount + 1];

// One method overload (operators included).
class GenericMethod {
 public:
  GenericMethod(const char* name, MatchFn match, SignatureFn signature, const GenericMethodPolicy& policy,
                bool isConst, bool selfFirst);
  virtual ~GenericMethod();
  GenericMethod(const GenericMethod&) = delete;
  GenericMethod& operator=(const GenericMethod&) = delete;

  // Converts the Lua arguments from index `first` and calls the method on `object`, a pointer to
  // the declaring class's type; pushes the result (an alias of `source` when it points at or into
  // the object) and returns the number of values pushed.
  virtual int Call(CHost& host, lua_State* L, void* object, int first, const AliasSource* source) = 0;
  // Scores, converts and calls in one pass where every parameter allows it: the result count,
  // -1 when the arguments do not match (nothing called), or kNoFastCall.
  virtual int FastCall(CHost&, lua_State*, void*, int, const AliasSource*) { return kNoFastCall; }
  virtual bool HasFastCall() const { return false; }

  // The method scoring rule for an object record (const rules, object-first check).
  int Score(CHost& host, lua_State* L, const CustomLuaVariable* record) const;
  // Name, parameter list and " const" for a const method.
  std::string Signature(CHost& host) const;

  bool IsConst() const { return m_IsConst; }
  bool IsSelfFirst() const { return m_SelfFirst; }
  const SmallString& GetName() const { return m_Name; }
  const GenericMethodPolicy* GetPolicy() const { return m_Policy.get(); }

 private:
  bool m_IsConst;
  bool m_SelfFirst;
  SmallString m_Name;
  MatchFn m_Match;
  SignatureFn m_Signature;
  std::unique_ptr<GenericMethodPolicy> m_Policy;  // null when the policy has no steps
};

using MethodList = std::vector<std::unique_ptr<GenericMethod>>;

// A property: a data member or a getter with an optional setter. `object` is a pointer to the
// declaring class's type; `record` gives the const flag of the object it was reached through.
class GenericMember {
 public:
  virtual ~GenericMember() = default;
  // The record's userdata is at stack index 1.
  virtual int Get(CHost& host, lua_State* L, CustomLuaVariable& record, void* object) = 0;
  virtual int Set(CHost& host, lua_State* L, const CustomLuaVariable& record, void* object, int value) = 0;
};

// What a field name of a class resolves to, with the base links that lead from the class to
// the one that declares it.
struct LookupEntry {
  enum class Kind { Method, Property, Constant };
  Kind kind;
  SmallString name;
  CHost* host;
  GenericClass* cls;    // the class whose name tables hold the entry
  GenericClass* owner;  // the class that declares the name
  std::vector<const ClassConvertAdapter*> path;
  const MethodList* methods = nullptr;
  // The method's one overload when the dispatcher's one-pass form serves it (no policy, not
  // object-first, FastCall available).
  GenericMethod* single = nullptr;
  GenericMember* member = nullptr;
  GenericConstant* constant = nullptr;
  // The object converted along the path to the declaring class's type.
  void* UpCast(void* object) const { return path.empty() ? object : UpCastAlongPath(object); }
  void* UpCastAlongPath(void* object) const;
};

// One bound class.
class GenericClass : public DeclaratedClass {
 public:
  using ObjectFn = void (*)(void*);

  // An empty name takes the readable name of the identity as both names. `drop` ends an object
  // Lua owns (delete, or a reference release); `retain` takes the reference of a counted object
  // that Lua comes to own (null for other types).
  GenericClass(const char* name, TypeId type, ObjectFn drop, ObjectFn retain);
  ~GenericClass() override;

  TypeId GetType() const { return m_Type; }
  void DestroyObject(void* object) const { m_Drop(object); }
  void RetainObject(void* object) const {
    if (m_Retain) m_Retain(object);
  }
  bool IsCounted() const { return m_Retain != nullptr; }

  // Gives the liveness token of an object of the class (see CustomLuaVariable).
  using LivenessFn = std::weak_ptr<const void> (*)(const void* object);
  void SetLiveness(LivenessFn liveness) { m_Liveness = liveness; }

  // The memory an object of the class holds outside itself (a container's elements, a string's
  // text), for hosts that count their scripts' memory (CHost::AccountForeignMemory). Classes
  // without it count nothing.
  using ForeignSizeFn = std::size_t (*)(const void* object);
  void SetForeignSize(ForeignSizeFn size) { m_ForeignSize = size; }
  bool HasForeignSize() const { return m_ForeignSize != nullptr; }
  // Tells a sandboxed host the size of the record's object, when the class has one and Lua owns
  // the object; may throw std::length_error (the host's cap).
  void AccountForeign(CHost& host, const CustomLuaVariable* record) const;
  // The same for the record itself and every bound object among the values from index `first`
  // to `last`: the objects a call may have grown.
  static void AccountForeignArguments(CHost& host, lua_State* L, int first, int last);

  void AddConstructor(GenericConstructor* constructor);
  // A link for a base type that already has one is dropped.
  void AddBase(ClassConvertAdapter* link);
  // A constant or property under a name already present replaces the old one.
  void AddConstant(const char* name, GenericConstant* constant);
  void AddProperty(const char* name, GenericMember* property);
  // Methods and operators with one name (id) are overloads, kept in declaration order.
  void AddMethod(const char* name, GenericMethod* method);
  void AddOperator(int id, GenericMethod* method);

  const std::vector<std::unique_ptr<ClassConvertAdapter>>& GetBases() const { return m_Bases; }
  bool HasConstructors() const { return !m_Constructors.empty(); }
  const MethodList* GetOperator(int id) const {
    return id >= 0 && id < kOperatorCount && !m_Operators[id].empty() ? &m_Operators[id] : nullptr;
  }

  // Hierarchy (built when the class is registered; every base must be registered before).
  bool BuildCastTable(CHost& host);
  bool IsConvertibleTo(TypeId type) const;
  void* ConvertPointerTo(CHost& host, TypeId type, void* object) const;
  void* CastTo(CHost& host, TypeId type, void* object) const;
  // Pushes the class's constants, then those of its inheritance bases, into the table at the top.
  void PushConstants(CHost& host, lua_State* L) const;

  // Implicit construction from the single value at the index.
  bool CanConstructFrom(CHost& host, lua_State* L, int index) const;
  void* ConstructObjectFrom(CHost& host, lua_State* L, int index) const;

  // Pushes a fresh userdata {object, class, owned, const} carrying this class's metatable. An owned
  // counted object gets Lua's reference. The object may be filled in later (AttachObject). With a
  // source that Lua owns (or that is an alias itself) the new userdata becomes its alias; with a
  // watched source it takes the source's liveness token over.
  CustomLuaVariable* CreateUserData(CHost& host, lua_State* L, void* object = nullptr, bool owned = true,
                                    bool isConst = false, const AliasSource* source = nullptr);
  // Stores the object of a userdata made without one; an owned counted object gets Lua's
  // reference, the object of a class that watches its objects its liveness token, and a sandboxed
  // host is told what an owned object holds outside the state (AccountForeign).
  static void AttachObject(CHost& host, CustomLuaVariable* record, void* object);
  // Gives the userdata at the top the class metatable.
  int SetMetatable(CHost& host, lua_State* L);
  // Pushes the class's table of names for reading (name -> entry) or for writing (properties).
  void PushLookupTable(CHost& host, lua_State* L, bool write);
  // Pushes the metatable of objects' own environment tables (cached method closures, an alias's
  // source), whose "__index" is the read table.
  void PushEnvironmentMetatable(CHost& host, lua_State* L);

  // Chooses the cheapest overload for the record's object and runs it; reports a failed
  // choice. `object` is the record's object converted to the type of `owner`.
  // `recordIndex` is where the record's userdata is (an absolute index or a pseudo-index).
  static int MethodCallDispatcher(CHost& host, lua_State* L, CustomLuaVariable* record, int recordIndex,
                                  void* object, const GenericClass& owner, const char* name,
                                  const MethodList& overloads);

  // "__call" of a class table: picks the cheapest constructor and makes an owned object.
  static int ConstructorCallDispatcher(CHost& host, lua_State* L, GenericClass* cls);
  // The native closure behind "__call" (upvalues: the host and the class).
  static int ConstructorCallThunk(lua_State* L);

 private:
  friend struct LookupBuilder;
  const GenericConstructor* FindImplicitConstructor(CHost& host, lua_State* L, int index) const;
  ClassConvertAdapter* FindBase(TypeId type) const;
  void PushMetatable(CHost& host, lua_State* L);
  // Fills the class's name tables (reading and writing) into the two tables at the top.
  void BuildLookup(CHost& host, lua_State* L);

  TypeId m_Type;
  ObjectFn m_Drop;
  ObjectFn m_Retain;
  LivenessFn m_Liveness = nullptr;
  ForeignSizeFn m_ForeignSize = nullptr;
  std::vector<std::unique_ptr<ClassConvertAdapter>> m_Bases;
  std::map<SmallString, MethodList> m_Methods;
  std::vector<std::unique_ptr<GenericConstructor>> m_Constructors;
  std::map<SmallString, std::unique_ptr<GenericMember>> m_Properties;
  std::map<SmallString, std::unique_ptr<GenericConstant>> m_Constants;
  std::array<MethodList, kOperatorCount> m_Operators;
  std::map<TypeId, std::vector<GenericClass*>> m_CastTable;
  std::vector<std::unique_ptr<LookupEntry>> m_Lookup;
  int m_MetatableRef = LUA_NOREF;
  int m_ReadTableRef = LUA_NOREF;
  int m_WriteTableRef = LUA_NOREF;
  int m_EnvironmentMetatableRef = LUA_NOREF;
};

// Ownership changes of a record. Taking ownership of a counted object takes a reference;
// giving it up hands Lua's reference to the host's innermost holder scope, so the object lives
// at least until the running call has ended and is deleted then only when nothing else holds it.
void TakeOwnership(CustomLuaVariable* record);
void GiveUpOwnership(CHost& host, CustomLuaVariable* record);

// Collects the candidates of an overload choice: the lowest cost and the overloads that have
// it, at most `limit` of them (19 for functions, 49 for methods and constructors).
template <class T>
class Candidates {
 public:
  static constexpr std::size_t kMaxLimit = 49;
  explicit Candidates(std::size_t limit) : m_Limit(limit < kMaxLimit ? limit : kMaxLimit) {}
  void Offer(T* candidate, int cost) {
    if (cost > kNoMatch) cost = kNoMatch;
    if (cost < m_Lowest) {
      m_Lowest = cost;
      m_List[0] = candidate;
      m_Count = 1;
    } else if (cost == m_Lowest && m_Count < m_Limit) {
      m_List[m_Count++] = candidate;
    }
  }
  bool Chosen() const { return m_Lowest < kNoMatch && m_Count == 1; }
  T* First() const { return m_List[0]; }
  std::size_t Count() const { return m_Count; }
  T* operator[](std::size_t i) const { return m_List[i]; }
  const char* Cause() const { return m_Lowest >= kNoMatch ? "no one can be used" : "ambiguity"; }

 private:
  std::size_t m_Limit;
  int m_Lowest = kNoMatch;
  std::size_t m_Count = 0;
  std::array<T*, kMaxLimit> m_List;  // the first m_Count entries are set
};

// Runs the body of an engine function called from Lua. Lua's own errors pass through; a C++
// exception becomes a Lua error with its message.
template <class F>
int GuardedCall(lua_State* L, F&& body) {
  try {
    return body();
  } catch (void*) {
    throw;  // the C++ build of Lua raises its errors as pointers
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
  } catch (...) {
    lua_pushliteral(L, "unknown C++ exception");
  }
  return lua_error(L);
}

// GuardedCall for an engine closure whose first upvalue is its host: the body runs with the
// host and with the calling state made the host's active one.
template <class F>
int HostCall(lua_State* L, F&& body) {
  return GuardedCall(L, [L, &body] {
    CHost& host = *static_cast<CHost*>(lua_touserdata(L, lua_upvalueindex(1)));
    ActiveStateScope active(host, L);
    return body(host);
  });
}

}  // namespace sbind::impl
