#pragma once
// The class side of the engine: the bound-object record, GenericClass (one bound class),
// base links and casts, constructor objects, the temporaries of implicit construction and the
// call policies.

#include "script/sbind/Host.h"

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sbind::impl {

// Contents of a bound object's userdata. The tag tells the engine's own userdata from full
// userdata made by other libraries (an io file, an lfs directory), which are never read as a
// record.
struct CustomLuaVariable {
  static constexpr std::uint32_t kTag = 0x5B1D0B1Eu;
  void* object;           // the object, as a pointer to the class's own type
  GenericClass* cls;      // the object's class
  std::uint32_t tag;      // kTag
  std::uint8_t owned;     // 1: deleted when the userdata is collected
  std::uint8_t isConst;   // 1: read-only in Lua
};

// The record at the index, or null when the value is not a bound object of this engine.
CustomLuaVariable* ToBoundObject(lua_State* L, int index);

// A call policy: a list of steps run before and after a bound call.
class GenericMethodPolicy {
 public:
  class Step {
   public:
    virtual ~Step() = default;
    virtual void BeforeCall(CHost& host, lua_State* L, CustomLuaVariable* object, bool isConst) const = 0;
    virtual int AfterCall(CHost& host, lua_State* L, CustomLuaVariable* object, bool isConst, int results) const = 0;
  };

  GenericMethodPolicy() = default;
  virtual ~GenericMethodPolicy() = default;

  void BeforeCall(CHost& host, lua_State* L, CustomLuaVariable* object, bool isConst) const;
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
// k > 0 the Lua argument k, and -1 gives the single returned object to Lua.
class AdoptPolicy : public GenericMethodPolicy {
 public:
  explicit AdoptPolicy(std::int32_t index);
};

// Owner of one temporary made by implicit construction.
class ImplicitCreatedHolder {
 public:
  virtual ~ImplicitCreatedHolder() = default;
};

template <class T>
class ConcreteImplicitCreatedHolder : public ImplicitCreatedHolder {
 public:
  explicit ConcreteImplicitCreatedHolder(T* object) : m_Object(object) {}
  ~ConcreteImplicitCreatedHolder() override { delete m_Object; }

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

// One bound class.
class GenericClass : public DeclaratedClass {
 public:
  using DestroyFn = void (*)(void*);

  // An empty name takes the readable name of the identity as both names.
  GenericClass(const char* name, TypeId type, DestroyFn destroy);
  ~GenericClass() override;

  TypeId GetType() const { return m_Type; }
  void DestroyObject(void* object) const { m_Destroy(object); }

  void AddConstructor(GenericConstructor* constructor);
  // A link for a base type that already has one is dropped.
  void AddBase(ClassConvertAdapter* link);
  // A constant under a name already present replaces the old one.
  void AddConstant(const char* name, GenericConstant* constant);

  const std::vector<std::unique_ptr<ClassConvertAdapter>>& GetBases() const { return m_Bases; }
  bool HasConstructors() const { return !m_Constructors.empty(); }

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

  // Pushes a new userdata {null, this class, owned 1, const 0} with the class metatable.
  CustomLuaVariable* CreateUserData(CHost& host, lua_State* L);
  // Gives the userdata at the top the class metatable.
  int SetMetatable(CHost& host, lua_State* L);

  // "__call" of a class table: picks the cheapest constructor and makes an owned object.
  static int ConstructorCallDispatcher(CHost& host, lua_State* L, GenericClass* cls);
  // The native closure behind "__call" (upvalues: the host and the class).
  static int ConstructorCallThunk(lua_State* L);

 private:
  const GenericConstructor* FindImplicitConstructor(CHost& host, lua_State* L, int index) const;
  ClassConvertAdapter* FindBase(TypeId type) const;
  void PushMetatable(CHost& host, lua_State* L);

  TypeId m_Type;
  DestroyFn m_Destroy;
  std::vector<std::unique_ptr<ClassConvertAdapter>> m_Bases;
  std::vector<std::unique_ptr<GenericConstructor>> m_Constructors;
  std::map<SmallString, std::unique_ptr<GenericConstant>> m_Constants;
  std::map<TypeId, std::vector<GenericClass*>> m_CastTable;
  int m_MetatableRef = LUA_NOREF;
};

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

}  // namespace sbind::impl
