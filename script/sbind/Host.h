#pragma once
// sbind::CHost: the binding host over one Lua state. It is the registry of bound classes and free
// functions (lookup by C++ type or dotted script name), holds temporaries created by implicit
// conversions, sets up the engine's globals, and resolves overloaded free-function calls by
// conversion cost. sbind::Namespace is the declaration list that binding
// tables fill and hand to CHost::Register.

#include "script/sbind/SmallString.h"

#include <lua.hpp>

#include <cstdarg>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__GNUC__)
#define SBIND_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define SBIND_PRINTF(fmt, args)
#endif

namespace sbind {

class CHost;
class Namespace;

namespace impl {

class ActiveStateScope;
class GenericClass;
class GenericMethodPolicy;
class ImplicitCreatedHolder;
struct CustomLuaVariable;

// Bound types are keyed by the pointer typeid(CustomClass<T>).name() returns (see TypeOf).
using TypeId = const char*;
// The compiler's readable name of an identity, for messages.
const char* ReadableTypeName(TypeId type);

// Cost of a callable that does not match; any total at or above it is no match.
constexpr int kNoMatch = 1000000;

// What FastCall returns for a callable without a one-pass form.
constexpr int kNoFastCall = -2;

// Match-cost function of a parameter list: (host, state, first index, single-value mode,
// implicit construction allowed) -> cost.
using MatchFn = int (*)(CHost&, lua_State*, int, bool, bool);
// Parameter-list text of a parameter list, for overload reports.
using SignatureFn = std::string (*)(CHost&);

// Base of every declared entity: its short name and its dotted full name.
class DeclaratedClass {
 public:
  explicit DeclaratedClass(const char* name) : m_ShortName(name), m_FullName(name) {}
  virtual ~DeclaratedClass() = default;
  DeclaratedClass(const DeclaratedClass&) = delete;
  DeclaratedClass& operator=(const DeclaratedClass&) = delete;

  const SmallString& GetShortName() const { return m_ShortName; }
  const SmallString& GetFullName() const { return m_FullName; }
  void SetFullName(const SmallString& name) { m_FullName = name; }

 protected:
  SmallString m_ShortName;
  SmallString m_FullName;
};

// One overload of a bound free function.
class GenericFunction : public DeclaratedClass {
 public:
  GenericFunction(const char* name, MatchFn match, SignatureFn signature, const GenericMethodPolicy& policy);
  ~GenericFunction() override;

  // Converts the Lua arguments from index 1, calls the function and pushes its result.
  virtual int Call(CHost& host, lua_State* L) = 0;
  // Scores, converts and calls in one pass where every parameter allows it: the result count,
  // -1 when the arguments do not match (nothing called), or kNoFastCall.
  virtual int FastCall(CHost&, lua_State*) { return kNoFastCall; }
  virtual bool HasFastCall() const { return false; }

  int Match(CHost& host, lua_State* L, int first, bool implicit) const {
    return m_Match(host, L, first, false, implicit);
  }
  std::string Signature(CHost& host) const;
  GenericMethodPolicy* GetPolicy() const { return m_Policy.get(); }

 private:
  MatchFn m_Match;
  SignatureFn m_Signature;
  std::unique_ptr<GenericMethodPolicy> m_Policy;  // null when the policy has no steps
};

// A named constant; pushes its value when registered.
class GenericConstant : public DeclaratedClass {
 public:
  using DeclaratedClass::DeclaratedClass;
  virtual void Push(CHost& host, lua_State* L) = 0;
};

}  // namespace impl

// A declaration list. Register takes over its entries and deletes it.
class Namespace {
 public:
  explicit Namespace(const char* name) : m_Name(name) {}
  ~Namespace();
  Namespace(const Namespace&) = delete;
  Namespace& operator=(const Namespace&) = delete;

  Namespace* AddClass(impl::GenericClass* entity);
  Namespace* AddClass(impl::GenericClass& entity) { return AddClass(&entity); }
  Namespace* AddFunction(impl::GenericFunction* entity);
  Namespace* AddConstant(impl::GenericConstant* entity);
  // Appends the other namespace's entries (prefixing them with this name) and deletes it.
  Namespace* Merge(Namespace* other);

  const impl::SmallString& GetName() const { return m_Name; }

 private:
  friend class CHost;
  void Prefix(impl::DeclaratedClass& entity) const;

  std::vector<impl::GenericClass*> m_Classes;
  std::vector<impl::GenericFunction*> m_Functions;
  std::vector<impl::GenericConstant*> m_Constants;
  impl::SmallString m_Name;
};

Namespace* CreateNamespace(const char* name);

class CHost {
 public:
  explicit CHost(lua_State* L);
  virtual ~CHost();
  CHost(const CHost&) = delete;
  CHost& operator=(const CHost&) = delete;

  // Reports a failure. This base raises a Lua error with the text and does not return;
  // hosts that report elsewhere override it and return, and every engine path that reports
  // then ends its operation.
  virtual void Error(const char* format, ...) SBIND_PRINTF(2, 3);
  // Calls the function below the `arguments` values on the top of the stack in protected mode
  // (no message handler) and gives lua_pcall's status; every call of the program into Lua goes
  // through it. Hosts that limit their scripts override it.
  virtual int ProtectedCall(int arguments, int results);

  lua_State* GetLuaState() const { return m_L; }

  // A sandboxed host, for scripts from outside: it takes the raw cast "__cast_unsafe" and the
  // host pointer "___SBIND_HOST_PTR" out of the globals, publishes no table of the bound
  // classes' metatables and hides those metatables from scripts ("__metatable"), so that no
  // script replaces a finalizer or reaches an object through the wrong class.
  void SetSandboxed(bool sandboxed);
  bool IsSandboxed() const { return m_Sandboxed; }
  // While set, Register takes only the classes, functions and constants whose full dotted name
  // the filter accepts; the others are deleted unregistered (a class left out is unknown to the
  // host: values of it are neither made nor taken). Null takes everything.
  using NameFilter = bool (*)(const char* fullName);
  void SetRegisterFilter(NameFilter filter) { m_Filter = filter; }

  // Memory that objects owned by a sandboxed host's scripts hold outside the Lua state (the text
  // of a std string, the elements of a container). The engine gives each such object's size when
  // it is made and after each call that may change it, and forgets the object when Lua collects
  // it. A host that caps its scripts' memory throws std::length_error when the total goes over,
  // which the engine raises as a Lua error. The base counts nothing.
  virtual void AccountForeignMemory(const void* /*object*/, std::size_t /*bytes*/) {}
  virtual void ForgetForeignMemory(const void* /*object*/) {}
  // Work a bound call does on the scripts' behalf (elements walked, moved or copied), charged by
  // a host that limits its scripts on `L`, the thread that called; it may stop the run with a Lua
  // error. The base charges nothing. Bound code reaches it through sbind::ChargeWork.
  virtual void ChargeWork(lua_State* /*L*/, std::size_t /*steps*/) {}
  // Memory a bound call is about to make for the scripts (a text, a container's elements), checked
  // before anything is made: a host that caps its scripts' memory throws std::length_error, as
  // the cap does, when it does not fit, and charges the refusal to `L`. The base takes anything.
  // Bound code reaches it through sbind::CheckRoom.
  virtual void CheckRoom(lua_State* /*L*/, std::size_t /*bytes*/) {}

  // Publishes the namespace's classes, functions and constants into nested Lua tables named
  // by their dotted full names, takes over the classes and functions and deletes the rest.
  void Register(Namespace* ns);

  impl::GenericClass* FindClassByType(impl::TypeId type) const;
  impl::GenericClass* FindClassByName(const char* fullName) const;

  // Temporaries of implicit construction live on a stack until the enclosing scope ends.
  void AddImplicitHolder(impl::ImplicitCreatedHolder* holder);
  std::size_t GetImplicitHolderCount() const { return m_Holders.size(); }
  void PopImplicitHolders(std::size_t count) {
    if (m_Holders.size() > count) DeleteImplicitHolders(count);
  }
  // Takes the temporaries above the count off the stack and keeps them until the host is
  // destroyed: the program holds a pointer to them that no scope can see.
  void KeepImplicitHolders(std::size_t count);

  // True the first time a missing function of that name is reported by this host: a call made
  // every frame or key press reports its missing function once per run, not once per call.
  bool FirstMissingFunction(const char* name) { return m_MissingFunctions.insert(name ? name : "").second; }

  // Formats a printf-style text without a size limit.
  static std::string FormatV(const char* format, va_list args);

  // The overloads of one bound free function; the dispatcher closure of the function points
  // at it.
  struct FunctionEntry {
    CHost* host;
    std::vector<impl::GenericFunction*> overloads;
    // The one overload, when it has no policy and a one-pass form.
    impl::GenericFunction* single = nullptr;
  };
  // Chooses the cheapest overload for the Lua arguments from index 1 and runs it; reports a
  // failed choice. The body of LuaGlobalFunctionDispatcher.
  int DispatchFunction(lua_State* L, const FunctionEntry& entry);

 private:
  friend class impl::ActiveStateScope;
  struct RegisterJob;
  void DeleteImplicitHolders(std::size_t count);
  static int RegisterProtected(lua_State* L);
  void RegisterClass(impl::GenericClass* cls);
  void RegisterFunction(impl::GenericFunction* fn);
  void RegisterConstant(impl::GenericConstant* constant);
  // Walks the dotted path from the table at the top; calls `final` with the table that
  // receives the last part and that part. False when an intermediate value is no table.
  template <class Final>
  bool WalkPath(const std::string& path, Final&& final);

  std::unordered_map<impl::TypeId, impl::GenericClass*> m_ClassesByType;
  mutable impl::TypeId m_LastType = nullptr;  // the last type found, and its class
  mutable impl::GenericClass* m_LastClass = nullptr;
  std::map<impl::SmallString, impl::GenericClass*> m_ClassesByName;
  std::map<impl::SmallString, FunctionEntry> m_Functions;
  std::vector<impl::ImplicitCreatedHolder*> m_Holders;
  std::vector<impl::ImplicitCreatedHolder*> m_KeptHolders;
  std::set<std::string> m_MissingFunctions;
  lua_State* m_L;
  bool m_Sandboxed = false;
  NameFilter m_Filter = nullptr;
  lua_State* m_Active = nullptr;  // the thread running the current engine call
  std::vector<std::unique_ptr<impl::GenericClass>> m_OwnedClasses;
};

namespace impl {

// Marks the Lua thread an engine call runs on, so that the base Error raises on that thread
// (a coroutine has its own state).
class ActiveStateScope {
 public:
  ActiveStateScope(CHost& host, lua_State* L) : m_Host(host), m_Previous(host.m_Active), m_PreviousHost(s_Current) {
    host.m_Active = L;
    s_Current = &host;
  }
  ~ActiveStateScope() {
    m_Host.m_Active = m_Previous;
    s_Current = m_PreviousHost;
  }
  ActiveStateScope(const ActiveStateScope&) = delete;
  ActiveStateScope& operator=(const ActiveStateScope&) = delete;

  // The host of the innermost engine call running now, or null.
  static CHost* Current() { return s_Current; }
  static lua_State* CurrentState() { return s_Current ? s_Current->m_Active : nullptr; }

 private:
  CHost& m_Host;
  lua_State* m_Previous;
  CHost* m_PreviousHost;
  // Defined here with its constant initializer, so that every use reads the slot directly
  // (no per-access check for a dynamic initialization).
  static inline thread_local CHost* s_Current = nullptr;
};

}  // namespace impl

// Charges `steps` of work done inside the bound call running now to its host (CHost::ChargeWork);
// nothing outside a bound call.
inline void ChargeWork(std::size_t steps) {
  if (CHost* host = impl::ActiveStateScope::Current()) host->ChargeWork(impl::ActiveStateScope::CurrentState(), steps);
}

// Refuses `bytes` that the bound call running now is about to make for the scripts, before it
// makes them, when they do not fit its host's cap (CHost::CheckRoom); nothing outside a bound call.
inline void CheckRoom(std::size_t bytes) {
  if (CHost* host = impl::ActiveStateScope::Current()) host->CheckRoom(impl::ActiveStateScope::CurrentState(), bytes);
}

// Work a bound call does in a loop (characters compared, elements walked), charged to the host
// running it as it goes rather than ahead: `unitsPerStep` units are one step, paid in batches, so
// that a call whose work depends on its data pays for what it did and is stopped (a Lua error)
// once the host's budget is spent. Flush pays what is left at the end.
class WorkMeter {
 public:
  explicit WorkMeter(std::size_t unitsPerStep) : m_PerStep(unitsPerStep ? unitsPerStep : 1) {}
  void Add(std::size_t units) {
    m_Units += units;
    if (m_Units >= kBatch) Pay();
  }
  void Flush() {
    if (m_Units >= m_PerStep) Pay();
  }

 private:
  static constexpr std::size_t kBatch = 4096;
  void Pay() {
    const std::size_t steps = m_Units / m_PerStep;
    m_Units -= steps * m_PerStep;
    ChargeWork(steps);
  }
  std::size_t m_PerStep;
  std::size_t m_Units = 0;
};

// Counts `bytes` that a bound call holds while it works (copies of its texts, lists of their
// parts) against the memory cap of the sandboxed host running it, until the scope ends; throws
// std::length_error, as the cap does, when they do not fit. Nothing outside a sandboxed host.
class ScratchMemory {
 public:
  explicit ScratchMemory(std::size_t bytes);
  ~ScratchMemory();
  ScratchMemory(const ScratchMemory&) = delete;
  ScratchMemory& operator=(const ScratchMemory&) = delete;

 private:
  CHost* m_Host = nullptr;
};

// The host of a state, kept in the registry where scripts cannot replace it.
CHost* GetHostFromLua(lua_State* L);

// The native function behind every bound free function.
int LuaGlobalFunctionDispatcher(lua_State* L);

}  // namespace sbind
