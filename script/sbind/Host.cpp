/*
 * Publishes C++ classes, functions and constants to a Lua state and routes script calls back to
 * them. A namespace collects declarations and gives them dotted full names; the host then takes
 * them over, filters them and, inside a protected Lua call, stores them in nested global tables. A
 * called function closure carries a pointer to its overload entry, from which either a one-pass
 * call or a full overload choice follows. Casts and type queries work on the records behind bound
 * objects. Errors are raised on the Lua state that is running at the time.
 */
#include "script/sbind/Host.h"

#include "framework/core/Format.h"
#include "script/sbind/Convert.h"
#include "script/sbind/GenericClass.h"

#include <cstring>

namespace sbind {

using impl::CustomLuaVariable;
using impl::GenericClass;
using impl::GenericFunction;
using impl::ToBoundObject;

namespace {

// The registry key of the host pointer. Scripts cannot reach the registry, so unlike the
// published global "___SBIND_HOST_PTR" it cannot be replaced by a script.
const char kHostKey = 0;
// RegisterClass stores the full class name under this key in the class table, and CastTargetName
// reads it back, so a script can pass the table itself as a cast target.
const char kClassTagKey[] = "__SBIND_LUANAMESPACEDESCRIPTIONTAG";

// Flavours of "__get_type" (plain, extended, RTTI) describing the top stack value's type.
enum class TypeText { Plain, Extended, Rtti };

// Describes the last argument, since it looks at the top of the stack; an empty stack counts as
// nil. For a const, owned object of class "a.B", Plain gives "a.B" and Extended gives "a.B const
// owned".
int PushTypeText(lua_State* L, TypeText mode) {
  if (lua_gettop(L) == 0) {
    lua_pushliteral(L, "nil");
    return 1;
  }
  const int type = lua_type(L, -1);
  if (type == LUA_TLIGHTUSERDATA) {
    lua_pushliteral(L, "raw pointer");
    return 1;
  }
  const CustomLuaVariable* record = ToBoundObject(L, -1);
  if (!record) {
    // A value with no bound object behind it gets Lua's own type name, such as "table" or
    // "number".
    lua_pushstring(L, lua_typename(L, type));
    return 1;
  }
  std::string text;
  if (mode == TypeText::Rtti) {
    text = impl::ReadableTypeName(record->cls->GetType());
  } else {
    text = record->cls->GetFullName().c_str();
    if (mode == TypeText::Extended) {
      if (record->isConst) text += " const";
      if (record->owned) text += " owned";
    }
  }
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int LuaGetType(lua_State* L) { return PushTypeText(L, TypeText::Plain); }
int LuaGetTypeEx(lua_State* L) { return PushTypeText(L, TypeText::Extended); }
int LuaGetRttiType(lua_State* L) { return PushTypeText(L, TypeText::Rtti); }

// "__const"(object [, flag]): marks the object itself const (or writable again).
int LuaConst(lua_State* L) {
  if (lua_gettop(L) == 0) {
    lua_pushnil(L);
    return 1;
  }
  if (CustomLuaVariable* record = ToBoundObject(L, 1)) {
    // The argument count, not the value, selects the default: one argument sets the flag, while an
    // explicit second argument of nil or false clears it.
    record->isConst = lua_gettop(L) >= 2 ? (lua_toboolean(L, 2) ? 1 : 0) : 1;
  }
  lua_pushvalue(L, 1);
  return 1;
}

// The target class name of a cast: a string or number, or a class table's tag.
bool CastTargetName(lua_State* L, std::string& name) {
  const int type = lua_type(L, 2);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    name = lua_tostring(L, 2);
    return true;
  }
  if (type == LUA_TTABLE) {
    lua_getfield(L, 2, kClassTagKey);
    const bool found = lua_type(L, -1) == LUA_TSTRING;
    // The text is copied before the pop, because Lua may collect a string that is no longer on the
    // stack.
    if (found) name = lua_tostring(L, -1);
    lua_pop(L, 1);
    return found;
  }
  return false;
}

// Checked cast: the source object's class converts the pointer to the target type, and a null
// result reaches the script as nil. Missing arguments or an unknown class name raise an error
// instead. Error ends in lua_error, which does not return, so the return after each Error call is
// never reached.
int LuaCast(lua_State* L) {
  return impl::HostCall(L, [L](CHost& host) {
    CustomLuaVariable* record = lua_gettop(L) >= 2 ? ToBoundObject(L, 1) : nullptr;
    if (!record) {
      host.Error("LuaCast: missings parameters");
      return 0;
    }
    std::string name;
    if (!CastTargetName(L, name)) {
      host.Error("LuaCast: can't retreive target type name");
      return 0;
    }
    GenericClass* target = host.FindClassByName(name.c_str());
    if (!target) {
      host.Error("LuaCast: can't target generic class for %s", name.c_str());
      return 0;
    }
    void* object = record->cls->CastTo(host, target->GetType(), record->Live());
    if (!object) {
      lua_pushnil(L);
      return 1;
    }
    const impl::AliasSource source{record, 1};
    // The source's const flag is handed on, so casting a const object does not give a writable
    // view of it.
    target->CreateUserData(host, L, object, false, record->isConst != 0, &source);
    return 1;
  });
}

// Unlike LuaCast, this takes the address as it stands, without CastTo, and also accepts a raw
// light userdata. The script must know that a target object really lies at that address. An
// unknown class name gives nil here, not an error.
int LuaCastUnsafe(lua_State* L) {
  return impl::HostCall(L, [L](CHost& host) {
    CustomLuaVariable* record = lua_gettop(L) >= 2 ? ToBoundObject(L, 1) : nullptr;
    const bool raw = lua_gettop(L) >= 2 && lua_type(L, 1) == LUA_TLIGHTUSERDATA;
    if (!record && !raw) {
      host.Error("LuaCastUnsafe: missings parameters");
      return 0;
    }
    std::string name;
    if (!CastTargetName(L, name)) {
      host.Error("LuaCastUnsafe: can't retreive target type name");
      return 0;
    }
    GenericClass* target = host.FindClassByName(name.c_str());
    if (!target) {
      lua_pushnil(L);
      return 1;
    }
    void* object = record ? record->Live() : lua_touserdata(L, 1);
    // For a raw pointer the record is null, so the new object has no source record and is not
    // marked const.
    const impl::AliasSource source{record, 1};
    target->CreateUserData(host, L, object, false, record && record->isConst, &source);
    return 1;
  });
}

// The host travels as the closure's first upvalue. The raw set keeps a metatable on the globals
// table from intercepting the write.
void SetGlobalFunction(lua_State* L, CHost* host, const char* name, lua_CFunction fn) {
  lua_pushstring(L, name);
  lua_pushlightuserdata(L, host);
  lua_pushcclosure(L, fn, 1);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Declarations

namespace impl {

GenericFunction::GenericFunction(const char* name, MatchFn match, SignatureFn signature,
                                 const GenericMethodPolicy& policy)
    : DeclaratedClass(name), m_Match(match), m_Signature(signature), m_Policy(GenericMethodPolicy::Keep(policy)) {}

GenericFunction::~GenericFunction() = default;

// Yields text such as "a.f(...)", with the parameter list built by the stored signature function;
// DispatchFunction lists these lines when no overload fits.
std::string GenericFunction::Signature(CHost& host) const {
  return std::string(m_FullName.c_str()) + "(" + m_Signature(host) + ")";
}

}  // namespace impl

// Deletes what the lists still hold. Whoever takes entities over must therefore clear the lists
// before deleting the namespace, as Merge and Register do.
Namespace::~Namespace() {
  for (auto* entity : m_Classes) delete entity;
  for (auto* entity : m_Functions) delete entity;
  for (auto* entity : m_Constants) delete entity;
}

// Each enclosing level puts its own name in front: "f" added to namespace "b" becomes "b.f", and
// merging that into "a" makes it "a.b.f". An unnamed namespace leaves names unchanged.
void Namespace::Prefix(impl::DeclaratedClass& entity) const {
  if (!m_Name.empty()) entity.SetFullName(m_Name + impl::SmallString(".") + entity.GetFullName());
}

Namespace* Namespace::AddClass(impl::GenericClass* entity) {
  m_Classes.push_back(entity);
  Prefix(*entity);
  return this;
}

Namespace* Namespace::AddFunction(impl::GenericFunction* entity) {
  m_Functions.push_back(entity);
  Prefix(*entity);
  return this;
}

Namespace* Namespace::AddConstant(impl::GenericConstant* entity) {
  m_Constants.push_back(entity);
  Prefix(*entity);
  return this;
}

// Consumes the other namespace: its entities move here and gain this prefix, then it is deleted,
// so it must come from new and must not be used afterwards.
Namespace* Namespace::Merge(Namespace* other) {
  for (auto* entity : other->m_Classes) AddClass(entity);
  for (auto* entity : other->m_Functions) AddFunction(entity);
  for (auto* entity : other->m_Constants) AddConstant(entity);
  other->m_Classes.clear();
  other->m_Functions.clear();
  other->m_Constants.clear();
  delete other;
  return this;
}

// A null name gives an unnamed namespace. The caller owns the result until Merge or Register
// consumes it.
Namespace* CreateNamespace(const char* name) { return new Namespace(name ? name : ""); }

// ---------------------------------------------------------------------------------------------
// Host

CHost::CHost(lua_State* L) : m_L(L) {
  // The address of kHostKey serves as the key, not its value; GetHostFromLua looks the host up the
  // same way.
  lua_pushlightuserdata(L, const_cast<char*>(&kHostKey));
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_REGISTRYINDEX);
  SetGlobalFunction(L, this, "__get_rtti_type", &LuaGetRttiType);
  SetGlobalFunction(L, this, "__get_type", &LuaGetType);
  SetGlobalFunction(L, this, "__get_typeex", &LuaGetTypeEx);
  SetGlobalFunction(L, this, "__cast_unsafe", &LuaCastUnsafe);
  SetGlobalFunction(L, this, "__const", &LuaConst);
  SetGlobalFunction(L, this, "__cast", &LuaCast);
  // Published for scripts that read it; the engine itself never reads this global.
  lua_pushliteral(L, "___SBIND_HOST_PTR");
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

// Returns the lua_pcall status, 0 for success. No error handler is installed, so on failure the
// original error object is left on the stack.
int CHost::ProtectedCall(int arguments, int results) { return lua_pcall(m_L, arguments, results, 0); }

// Switching on removes the unchecked cast and the published host pointer from the globals.
// Switching off only clears the flag; the two globals are not put back.
void CHost::SetSandboxed(bool sandboxed) {
  m_Sandboxed = sandboxed;
  if (!sandboxed) return;
  for (const char* name : {"__cast_unsafe", "___SBIND_HOST_PTR"}) {
    lua_pushstring(m_L, name);
    lua_pushnil(m_L);
    lua_rawset(m_L, LUA_GLOBALSINDEX);
  }
}

CHost::~CHost() {
  // Outstanding holders go first, then the kept ones from newest to oldest, and the overloads
  // last, since the function entries hold them as plain pointers.
  PopImplicitHolders(0);
  while (!m_KeptHolders.empty()) {
    delete m_KeptHolders.back();
    m_KeptHolders.pop_back();
  }
  for (auto& [name, entry] : m_Functions) {
    for (GenericFunction* fn : entry.overloads) delete fn;
  }
}

void CHost::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  // A script may be running in a coroutine with its own stack, so the error must be raised on the
  // active state; the main state serves only when no call is active.
  lua_State* L = m_Active ? m_Active : m_L;
  lua_pushlstring(L, text.data(), text.size());
  lua_error(L);
}

std::string CHost::FormatV(const char* format, va_list args) { return wz::misc::VFormatA(format, args); }

GenericClass* CHost::FindClassByType(impl::TypeId type) const {
  // Calls ask for one type many times over (every text argument asks for the string class);
  // a class, once registered, stays for the host's life, so the last one found is kept.
  if (type == m_LastType) return m_LastClass;
  auto found = m_ClassesByType.find(type);
  // A miss is not remembered, so a type that is registered later will still be found.
  if (found == m_ClassesByType.end()) return nullptr;
  m_LastType = type;
  m_LastClass = found->second;
  return m_LastClass;
}

GenericClass* CHost::FindClassByName(const char* fullName) const {
  auto found = m_ClassesByName.find(impl::SmallString(fullName));
  return found == m_ClassesByName.end() ? nullptr : found->second;
}

void CHost::AddImplicitHolder(impl::ImplicitCreatedHolder* holder) {
  // If push_back throws while growing the list, this guard frees the holder; it lets go only once
  // the list has it.
  std::unique_ptr<impl::ImplicitCreatedHolder> owned(holder);
  m_Holders.push_back(holder);
  owned.release();
}

// Moves the holders above the given count to the kept list, where they live until the host is
// destroyed. With 5 holders and a count of 3, the last two move.
void CHost::KeepImplicitHolders(std::size_t count) {
  if (m_Holders.size() <= count) return;
  // Reserving first means the only step that can fail comes before any pointer is copied, so no
  // holder ends up in both lists.
  m_KeptHolders.reserve(m_KeptHolders.size() + m_Holders.size() - count);
  m_KeptHolders.insert(m_KeptHolders.end(), m_Holders.begin() + static_cast<std::ptrdiff_t>(count), m_Holders.end());
  m_Holders.resize(count);
}

void CHost::DeleteImplicitHolders(std::size_t count) {
  while (m_Holders.size() > count) {
    impl::ImplicitCreatedHolder* holder = m_Holders.back();
    // The holder leaves the list before it is deleted, so the list never contains a dead pointer
    // while a destructor runs.
    m_Holders.pop_back();
    delete holder;
  }
}

// ---------------------------------------------------------------------------------------------
// Registration

struct CHost::RegisterJob {
  CHost* host;
  // Plain pointers suffice because m_OwnedClasses already owns these classes. Functions and
  // constants stay owned by the job until RegisterProtected reaches them.
  std::vector<GenericClass*> classes;
  std::vector<std::unique_ptr<GenericFunction>> functions;
  std::vector<std::unique_ptr<impl::GenericConstant>> constants;
};

// Takes over the namespace and everything in it. Entities the filter rejects are destroyed, and
// the namespace itself is gone before registration starts.
void CHost::Register(Namespace* ns) {
  RegisterJob job{this, {}, {}, {}};
  const auto allowed = [this](const impl::DeclaratedClass& entity) {
    // The filter sees the full dotted name; without a filter everything is admitted.
    return !m_Filter || m_Filter(entity.GetFullName().c_str());
  };
  for (GenericClass* cls : ns->m_Classes) {
    if (!allowed(*cls)) {
      delete cls;
      continue;
    }
    m_OwnedClasses.emplace_back(cls);
    job.classes.push_back(cls);
  }
  for (GenericFunction* fn : ns->m_Functions) {
    std::unique_ptr<GenericFunction> owned(fn);
    if (allowed(*fn)) job.functions.push_back(std::move(owned));
  }
  for (impl::GenericConstant* constant : ns->m_Constants) {
    std::unique_ptr<impl::GenericConstant> owned(constant);
    if (allowed(*constant)) job.constants.push_back(std::move(owned));
  }
  // The entities now have other owners or are deleted, so the lists must be empty before the
  // namespace destructor runs.
  ns->m_Classes.clear();
  ns->m_Functions.clear();
  ns->m_Constants.clear();
  delete ns;

  // Registration runs protected: a Lua error on the way (a metamethod of a table on a path)
  // is reported instead of ending the program.
  lua_State* L = m_L;
  if (lua_cpcall(L, &CHost::RegisterProtected, &job) != 0) {
    std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error object is not a string";
    lua_pop(L, 1);
    // The message goes through "%s" because it may itself contain percent signs, which must not be
    // read as a format.
    Error("%s", message.c_str());
  }
}

int CHost::RegisterProtected(lua_State* L) {
  // lua_cpcall passes the job as a light userdata, the only value on the stack, which is then
  // cleared.
  auto* job = static_cast<RegisterJob*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  CHost& host = *job->host;
  impl::ActiveStateScope active(host, L);
  // Classes go first, so that they can be looked up and their tables exist before functions and
  // constants are placed.
  for (GenericClass* cls : job->classes) host.RegisterClass(cls);
  for (auto& fn : job->functions) host.RegisterFunction(fn.release());
  for (auto& constant : job->constants) {
    host.RegisterConstant(constant.get());
    constant.reset();
  }
  return 0;
}

// Expects the parent table on top of the stack and leaves the stack height as it was. For "a.b.f"
// it enters a, then b, and calls final with "f" while b is on top. Missing levels are created, and
// a part that is not a table stops the walk with false. The final step must also leave the stack
// balanced.
template <class Final>
bool CHost::WalkPath(const std::string& path, Final&& final) {
  lua_State* L = m_L;
  const std::size_t dot = path.find('.');
  if (dot == std::string::npos) return final(path);
  const std::string key = path.substr(0, dot);
  lua_pushlstring(L, key.data(), key.size());
  lua_gettable(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
  } else if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  const bool done = WalkPath(path.substr(dot + 1), final);
  // A level is linked into its parent only after everything below it succeeded, so a failed walk
  // leaves no new empty tables behind.
  if (done) {
    lua_pushlstring(L, key.data(), key.size());
    lua_pushvalue(L, -2);
    // The stack holds parent, child, key and child copy, which puts the parent at -4.
    lua_rawset(L, -4);
  }
  lua_pop(L, 1);
  return done;
}

void CHost::RegisterClass(GenericClass* cls) {
  lua_State* L = m_L;
  // Every base must be registered before: the cast table reads theirs.
  if (!cls->BuildCastTable(*this)) return;
  m_ClassesByType[cls->GetType()] = cls;
  m_LastType = nullptr;  // a type registered again names its new class
  m_ClassesByName[cls->GetFullName()] = cls;
  // A class without a short name can be found by type and full name but gets no table in the
  // script globals.
  if (cls->GetShortName().empty()) return;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const bool done = WalkPath(cls->GetFullName().str(), [&](const std::string& name) {
    lua_pushlstring(L, name.data(), name.size());
    lua_gettable(L, -2);
    // An existing table is reused, so entries already stored under the same path survive.
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
    } else if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
    lua_pushstring(L, kClassTagKey);
    lua_pushlstring(L, cls->GetFullName().c_str(), cls->GetFullName().size());
    lua_rawset(L, -3);
    // An existing metatable is extended rather than replaced.
    if (!lua_getmetatable(L, -1)) lua_newtable(L);
    // Only a class with constructors becomes callable as a table; the thunk receives the host and
    // the class as upvalues.
    if (cls->HasConstructors()) {
      lua_pushliteral(L, "__call");
      lua_pushlightuserdata(L, this);
      lua_pushlightuserdata(L, cls);
      lua_pushcclosure(L, &impl::GenericClass::ConstructorCallThunk, 2);
      lua_rawset(L, -3);
    }
    lua_setmetatable(L, -2);
    cls->PushConstants(*this, L);
    lua_pushlstring(L, name.data(), name.size());
    // Swaps the name beneath the class table, because lua_rawset expects the key below the value.
    lua_insert(L, -2);
    lua_rawset(L, -3);
    return true;
  });
  lua_pop(L, 1);
  if (!done) {
    Error("CHost::Register: can't register %s: a part of its path is not a table.\n", cls->GetFullName().c_str());
  }
}

void CHost::RegisterFunction(GenericFunction* fn) {
  std::unique_ptr<GenericFunction> owned(fn);
  lua_State* L = m_L;
  // The closure keeps this entry's address, so m_Functions must never move its elements. Overloads
  // of one full name share the entry.
  FunctionEntry& entry = m_Functions[fn->GetFullName()];
  entry.host = this;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const bool done = WalkPath(fn->GetFullName().str(), [&](const std::string& name) {
    lua_pushlstring(L, name.data(), name.size());
    // The first upvalue is the full name, used in error messages; the second is the entry used for
    // dispatch.
    lua_pushlstring(L, fn->GetFullName().c_str(), fn->GetFullName().size());
    lua_pushlightuserdata(L, &entry);
    lua_pushcclosure(L, &LuaGlobalFunctionDispatcher, 2);
    lua_rawset(L, -3);
    return true;
  });
  lua_pop(L, 1);
  if (!done) {
    Error("CHost::Register: can't register %s: a part of its path is not a table.\n", fn->GetFullName().c_str());
    return;
  }
  entry.overloads.push_back(owned.release());
  // The shortcut holds only for a lone overload without a policy that supports the fast call.
  // Adding a second overload resets it to null, and calls go through the full choice again.
  entry.single = entry.overloads.size() == 1 && !fn->GetPolicy() && fn->HasFastCall() ? fn : nullptr;
}

void CHost::RegisterConstant(impl::GenericConstant* constant) {
  lua_State* L = m_L;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const bool done = WalkPath(constant->GetFullName().str(), [&](const std::string& name) {
    lua_pushlstring(L, name.data(), name.size());
    // Only the pushed Lua value remains in the table; RegisterProtected deletes the constant
    // object right afterwards.
    constant->Push(*this, L);
    lua_rawset(L, -3);
    return true;
  });
  lua_pop(L, 1);
  if (!done) {
    Error("CHost::Register: can't register %s: a part of its path is not a table.\n",
          constant->GetFullName().c_str());
  }
}

// Gives null when no host was stored in this state, since lua_touserdata returns null for nil. The
// stack is left unchanged.
CHost* GetHostFromLua(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kHostKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* host = static_cast<CHost*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return host;
}

// ---------------------------------------------------------------------------------------------
// Free-function dispatch

int CHost::DispatchFunction(lua_State* L, const FunctionEntry& entry) {
  impl::ActiveStateScope active(*this, L);
  if (entry.overloads.empty()) {
    Error("LuaGlobalFunctionDispatcher: panic - can't find GenericFunction %s!\n", lua_tostring(L, lua_upvalueindex(1)));
    return 0;
  }
  impl::Candidates<GenericFunction> candidates(19);
  // Every overload is scored against the arguments before one is chosen, so the decision does not
  // stop at the first that fits.
  for (GenericFunction* fn : entry.overloads) candidates.Offer(fn, fn->Match(*this, L, 1, true));
  if (candidates.Chosen() && !candidates.First()) {
    Error("LuaGlobalFunctionDispatcher: panic - can't find any functions for %s!\n",
          lua_tostring(L, lua_upvalueindex(1)));
    return 0;
  }
  // With no choice made, the error lists every candidate signature, the actual arguments and the
  // cause.
  if (!candidates.Chosen()) {
    const char* fullName = lua_tostring(L, lua_upvalueindex(1));
    std::string lines;
    for (std::size_t i = 0; i < candidates.Count(); ++i) lines += candidates[i]->Signature(*this) + "\n";
    Error("Can't match function to call %s, candidates are:\n%sParameters are:\n%sCaused by: %s.\n", fullName,
          lines.c_str(), impl::DescribeArguments(L, 1).c_str(), candidates.Cause());
    return 0;
  }
  GenericFunction* fn = candidates.First();
  // Opened before the call and closed only after the result count is computed, so it also spans
  // the policy's AfterCall.
  impl::ImplicitHolderScope scope(*this);
  const impl::GenericMethodPolicy* policy = fn->GetPolicy();
  if (!policy) return fn->Call(*this, L);
  policy->BeforeCall(*this, L, nullptr, false);
  const int results = fn->Call(*this, L);
  // The policy may change the number of results; its return value is what Lua receives.
  return policy->AfterCall(*this, L, nullptr, false, results);
}

int LuaGlobalFunctionDispatcher(lua_State* L) {
  return impl::GuardedCall(L, [L] {
    const auto* entry = static_cast<const CHost::FunctionEntry*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (entry->single) {
      // One overload over one-pass parameters: scored, converted and called at once; when the
      // arguments do not match, the full choice reports it.
      impl::ActiveStateScope active(*entry->host, L);
      const int results = entry->single->FastCall(*entry->host, L);
      // Zero is a valid count for a function that returns nothing, so only a negative value means
      // the arguments did not match.
      if (results >= 0) return results;
    }
    return entry->host->DispatchFunction(L, *entry);
  });
}

}  // namespace sbind

namespace sbind {

// Charges the bytes to the active host, and only if that host is sandboxed; it allocates nothing
// itself. The object's address identifies the charge, so it must stay in place until destruction.
ScratchMemory::ScratchMemory(std::size_t bytes) {
  CHost* host = impl::ActiveStateScope::Current();
  if (!host || !host->IsSandboxed()) return;
  try {
    host->AccountForeignMemory(this, bytes);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the charge has to be
    // withdrawn here.
    host->ForgetForeignMemory(this);
    throw;
  }
  // Set only after the accounting succeeded; the destructor uses it to tell whether there is a
  // charge to withdraw.
  m_Host = host;
}

ScratchMemory::~ScratchMemory() {
  if (m_Host) m_Host->ForgetForeignMemory(this);
}

}  // namespace sbind
