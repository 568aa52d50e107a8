/*
 * Holds bound classes' constructors, base links and members, and uses them to create Lua-owned
 * objects, convert object pointers between classes and move ownership between Lua and the program.
 * Registration fills a GenericClass through its Add methods, and BuildCastTable then derives the
 * routes to its ancestors, so the bases' own tables must be complete first. A script's constructor
 * call is scored against the constructors, an empty userdata is created, and AttachObject binds
 * the new object to it. Policies run around calls and change the CustomLuaVariable record, whose
 * owned flag and epoch decide who ends the object and which aliases still work.
 */
#include "script/sbind/GenericClass.h"

#include "script/sbind/Convert.h"

#include <cxxabi.h>

#include <cstdlib>
#include <unordered_map>

namespace sbind::impl {

// Demangles each type name once and keeps the text in a static map. Entries are never erased and
// an unordered_map does not move its elements when it grows, so the returned pointer stays valid
// after later calls.
const char* ReadableTypeName(TypeId type) {
  static std::unordered_map<TypeId, std::string> names;
  auto found = names.find(type);
  if (found != names.end()) return found->second.c_str();
  // The raw name is the fallback when demangling fails.
  std::string readable = type;
  int status = 0;
  if (char* demangled = abi::__cxa_demangle(type, nullptr, nullptr, &status)) {
    if (status == 0) readable = demangled;
    // __cxa_demangle allocates its result with malloc, so it must go back through free.
    std::free(demangled);
  }
  return names.emplace(type, std::move(readable)).first->second.c_str();
}

CustomLuaVariable* ToBoundObject(lua_State* L, int index) {
  // lua_touserdata is not null for userdata only (a light userdata's length is 0), so the length
  // is never asked of a number, which would turn it into a string.
  auto* record = static_cast<CustomLuaVariable*>(lua_touserdata(L, index));
  // The size is compared before the tag is read, because a smaller userdata from another library
  // may end before the tag field.
  if (!record || lua_objlen(L, index) != sizeof(CustomLuaVariable)) return nullptr;
  // A record without a class is refused too, so callers may use cls without a check.
  return record->tag == CustomLuaVariable::kTag && record->cls ? record : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Policies

void GenericMethodPolicy::BeforeCall(CHost& host, lua_State* L, CustomLuaVariable* object, bool isConst,
                                     int first) const {
  for (const auto& step : m_Steps) step->BeforeCall(host, L, object, isConst, first);
}

int GenericMethodPolicy::AfterCall(CHost& host, lua_State* L, CustomLuaVariable* object, bool isConst,
                                   int results) const {
  // Each step receives the result count left by the step before it, so the order in which steps
  // were added matters.
  for (const auto& step : m_Steps) results = step->AfterCall(host, L, object, isConst, results);
  return results;
}

GenericMethodPolicy& GenericMethodPolicy::operator+=(const GenericMethodPolicy& other) {
  m_Steps.insert(m_Steps.end(), other.m_Steps.begin(), other.m_Steps.end());
  return *this;
}

std::unique_ptr<GenericMethodPolicy> GenericMethodPolicy::Keep(const GenericMethodPolicy& policy) {
  if (policy.IsEmpty()) return nullptr;
  // The copy is a plain GenericMethodPolicy even when a derived policy was passed. Nothing is
  // lost, because the steps live in the base class and are shared through shared_ptr.
  return std::make_unique<GenericMethodPolicy>(policy);
}

namespace {

// Index 0 and positive indices act before the call, while -1 acts after it, when the returned
// object exists.
class AdoptStep : public GenericMethodPolicy::Step {
 public:
  explicit AdoptStep(std::int32_t index) : m_Index(index) {}
  void BeforeCall(CHost& host, lua_State* L, CustomLuaVariable* object, bool, int first) const override {
    if (m_Index == 0) {
      if (object) GiveUpOwnership(host, object);
    } else if (m_Index > 0) {
      // Policy indices count from 1 at the call's first argument: with first = 5, index 1 is stack
      // slot 5 and index 2 is slot 6.
      const int index = first + m_Index - 1;
      // An argument the script left out lies above the top of the stack and is skipped.
      if (index <= lua_gettop(L)) {
        if (CustomLuaVariable* record = ToBoundObject(L, index)) GiveUpOwnership(host, record);
      }
    }
  }
  int AfterCall(CHost&, lua_State* L, CustomLuaVariable*, bool, int results) const override {
    // The returned object is looked for at the top of the stack, so this applies only to a call
    // with exactly one result.
    if (m_Index == -1 && results == 1) {
      if (CustomLuaVariable* record = ToBoundObject(L, -1)) TakeOwnership(record);
    }
    return results;
  }

 private:
  std::int32_t m_Index;
};

// Lua's reference to a counted object that Lua no longer owns, released when the call ends.
class ReleaseHolder : public ImplicitCreatedHolder {
 public:
  // Takes over a reference that Lua already holds and does not add one, so the single drop in the
  // destructor balances it.
  ReleaseHolder(const GenericClass* cls, void* object) : m_Class(cls), m_Object(object) {}
  ~ReleaseHolder() override { m_Class->DestroyObject(m_Object); }

 private:
  const GenericClass* m_Class;
  void* m_Object;
};

// Ends aliases by raising the epoch of the record they came from. An alias made at epoch 3 no
// longer matches once the source is at 4, so its Live gives null, as does that of aliases reached
// through it. The record itself stays usable, since Live compares only the epochs of sources.
class ReseatStep : public GenericMethodPolicy::Step {
 public:
  explicit ReseatStep(std::int32_t index) : m_Index(index) {}
  void BeforeCall(CHost&, lua_State* L, CustomLuaVariable* object, bool, int first) const override {
    CustomLuaVariable* record = nullptr;
    if (m_Index == 0) {
      record = object;
    } else if (m_Index > 0 && first + m_Index - 1 <= lua_gettop(L)) {
      record = ToBoundObject(L, first + m_Index - 1);
    }
    if (record) ++record->epoch;
  }
  int AfterCall(CHost&, lua_State*, CustomLuaVariable*, bool, int results) const override { return results; }

 private:
  std::int32_t m_Index;
};

}  // namespace

AdoptPolicy::AdoptPolicy(std::int32_t index) { m_Steps.push_back(std::make_shared<AdoptStep>(index)); }

ReseatPolicy::ReseatPolicy(std::initializer_list<std::int32_t> indices) {
  for (std::int32_t index : indices) m_Steps.push_back(std::make_shared<ReseatStep>(index));
}

void TakeOwnership(CustomLuaVariable* record) {
  // The flag makes a repeated call harmless: a counted object never gets a second reference for
  // the same record.
  if (record->owned) return;
  record->owned = 1;
  // With no object yet only the flag is set; AttachObject takes the reference when the object
  // arrives.
  if (record->object) record->cls->RetainObject(record->object);
}

void GiveUpOwnership(CHost& host, CustomLuaVariable* record) {
  if (!record->owned) return;
  record->owned = 0;
  // An uncounted object needs no more than the cleared flag. For a counted one, Lua's reference is
  // kept in a holder instead of being released here, since the running call may still use the
  // object.
  if (record->object && record->cls->IsCounted()) host.AddImplicitHolder(new ReleaseHolder(record->cls, record->object));
}

// ---------------------------------------------------------------------------------------------
// Base links and constructors

GenericClass* ClassUpCastConvertAdapter::GetTargetGenericClass(CHost& host) {
  if (!m_Target) {
    // Only a successful lookup is cached, so a base registered later can still be found by the
    // next call.
    m_Target = host.FindClassByType(m_Base);
    if (!m_Target) {
      host.Error("ClassUpCastConvertAdapter::GetTargetGenericClass: panic - can't find generic class for %s!\n",
                 ReadableTypeName(m_Base));
    }
  }
  return m_Target;
}

GenericConstructor::GenericConstructor(TypeId type, MatchFn match, SignatureFn signature, CreateFn create,
                                       const GenericMethodPolicy& policy, bool isExplicit, int arity)
    : type(type),
      match(match),
      signature(signature),
      create(create),
      policy(GenericMethodPolicy::Keep(policy)),
      isExplicit(isExplicit),
      arity(arity) {}

// ---------------------------------------------------------------------------------------------
// GenericClass

GenericClass::GenericClass(const char* name, TypeId type, ObjectFn drop, ObjectFn retain)
    : DeclaratedClass(name), m_Type(type), m_Drop(drop), m_Retain(retain) {
  // A class declared without a name keeps its empty short name, so that no host gives it a Lua
  // name (it is known by type only); its readable type name serves in reports.
  if (m_ShortName.empty()) m_FullName = ReadableTypeName(type);
}

GenericClass::~GenericClass() = default;

// Takes ownership. Declaration order matters, because implicit construction uses the first
// constructor that fits.
void GenericClass::AddConstructor(GenericConstructor* constructor) { m_Constructors.emplace_back(constructor); }

void GenericClass::AddBase(ClassConvertAdapter* link) {
  // Ownership is taken before the duplicate check, so a rejected link is deleted on the early
  // return.
  std::unique_ptr<ClassConvertAdapter> owned(link);
  if (FindBase(link->GetBaseType())) return;
  m_Bases.push_back(std::move(owned));
}

void GenericClass::AddConstant(const char* name, GenericConstant* constant) {
  m_Constants[SmallString(name)].reset(constant);
}

void GenericClass::AddProperty(const char* name, GenericMember* property) {
  m_Properties[SmallString(name)].reset(property);
}

void GenericClass::AddMethod(const char* name, GenericMethod* method) {
  m_Methods[SmallString(name)].emplace_back(method);
}

void GenericClass::AddOperator(int id, GenericMethod* method) {
  // An id outside the operator range is ignored, and this owner then deletes the method.
  std::unique_ptr<GenericMethod> owned(method);
  if (id >= 0 && id < kOperatorCount) m_Operators[id].push_back(std::move(owned));
}

// Searches direct links only; farther ancestors are reached one link at a time along the cast
// table's paths.
ClassConvertAdapter* GenericClass::FindBase(TypeId type) const {
  for (const auto& link : m_Bases) {
    if (link->GetBaseType() == type) return link.get();
  }
  return nullptr;
}

// Maps each ancestor type to the classes between it and this one, starting just below the ancestor
// and ending with this class. If C derives from B and B from A, C's table holds B -> {C} and A ->
// {B, C}. It copies from the bases' tables, so those must be built already.
bool GenericClass::BuildCastTable(CHost& host) {
  m_CastTable.clear();
  std::vector<GenericClass*> bases;
  for (const auto& link : m_Bases) {
    GenericClass* base = link->GetTargetGenericClass(host);
    // On failure the table keeps the direct links found so far, so a false result means it is
    // incomplete.
    if (!base) return false;
    bases.push_back(base);
    m_CastTable.emplace(link->GetBaseType(), std::vector<GenericClass*>{this});
  }
  for (GenericClass* base : bases) {
    for (const auto& [ancestor, path] : base->m_CastTable) {
      // A route that leads back to this class is left out, as the class needs no conversion to
      // itself.
      if (ancestor == m_Type) continue;
      auto current = m_CastTable.find(ancestor);
      // The shorter route wins, and on a tie the one found first, so the order of base
      // declarations decides between equal routes. A direct link has length 1 and is never
      // replaced.
      if (current != m_CastTable.end() && current->second.size() <= path.size() + 1) continue;
      std::vector<GenericClass*> candidate = path;
      candidate.push_back(this);
      m_CastTable[ancestor] = std::move(candidate);
    }
  }
  return true;
}

bool GenericClass::IsConvertibleTo(TypeId type) const {
  return type == m_Type || m_CastTable.count(type) != 0;
}

// Climbs one link and lets the next class finish the way with its own table.
void* GenericClass::ConvertPointerTo(CHost& host, TypeId type, void* object) const {
  if (type == m_Type) return object;
  auto found = m_CastTable.find(type);
  if (found == m_CastTable.end() || !object) return nullptr;
  const std::vector<GenericClass*>& path = found->second;
  if (path.size() == 1) {
    const ClassConvertAdapter* link = FindBase(type);
    return link ? link->UpCast(object) : nullptr;
  }
  // The last entry is this class, so the one before it is the direct base to climb to: for A ->
  // {B, C} in class C, that is B.
  const GenericClass* next = path[path.size() - 2];
  const ClassConvertAdapter* link = FindBase(next->m_Type);
  if (!link) return nullptr;
  return next->ConvertPointerTo(host, type, link->UpCast(object));
}

// Tries the way up first, then the way down to a class derived from this one, and finally the same
// search from each base, which reaches sibling branches and the objects behind upward-only links.
void* GenericClass::CastTo(CHost& host, TypeId type, void* object) const {
  if (!object) return nullptr;
  if (IsConvertibleTo(type)) return ConvertPointerTo(host, type, object);
  if (const GenericClass* target = host.FindClassByType(type)) {
    auto found = target->m_CastTable.find(m_Type);
    if (found != target->m_CastTable.end()) {
      const GenericClass* current = this;
      void* pointer = object;
      // The target's path to this class already runs downwards from here. For an A object cast to
      // C the path is {B, C}: B's link to A gives the B pointer, then C's link to B gives the C
      // pointer. A failed checked cast ends the walk.
      for (const GenericClass* below : found->second) {
        const ClassConvertAdapter* link = below->FindBase(current->m_Type);
        pointer = link && link->CanDownCast() ? link->DownCast(pointer) : nullptr;
        if (!pointer) break;
        current = below;
      }
      if (pointer) return pointer;
    }
  }
  for (const auto& link : m_Bases) {
    GenericClass* base = link->GetTargetGenericClass(host);
    if (!base) continue;
    if (void* result = base->CastTo(host, type, link->UpCast(object))) return result;
  }
  return nullptr;
}

void GenericClass::PushConstants(CHost& host, lua_State* L) const {
  for (const auto& [name, constant] : m_Constants) {
    lua_pushlstring(L, name.c_str(), name.size());
    constant->Push(host, L);
    lua_rawset(L, -3);
  }
  for (const auto& link : m_Bases) {
    // Upward-only links, such as a smart pointer's to its pointee, contribute no constants.
    if (!link->CanDownCast()) continue;
    if (const GenericClass* base = link->GetTargetGenericClass(host)) base->PushConstants(host, L);
  }
}

// Returns the first non-explicit one-parameter constructor that accepts the value, without
// comparing costs as ConstructorCallDispatcher does.
const GenericConstructor* GenericClass::FindImplicitConstructor(CHost& host, lua_State* L, int index) const {
  for (const auto& constructor : m_Constructors) {
    if (constructor->arity == 1 && !constructor->isExplicit &&
        constructor->match(host, L, index, true, false) < kNoMatch) {
      return constructor.get();
    }
  }
  return nullptr;
}

bool GenericClass::CanConstructFrom(CHost& host, lua_State* L, int index) const {
  return FindImplicitConstructor(host, L, index) != nullptr;
}

void* GenericClass::ConstructObjectFrom(CHost& host, lua_State* L, int index) const {
  const GenericConstructor* constructor = FindImplicitConstructor(host, L, index);
  if (!constructor) {
    host.Error("GenericClass::ConstructObjectFrom: panic - can't find constructor to impicity create object '%s'",
               m_FullName.c_str());
    return nullptr;
  }
  // There is no object yet, so steps for index 0 do nothing. Passing the value's own index as the
  // first argument makes policy index 1 mean that value.
  if (constructor->policy) constructor->policy->BeforeCall(host, L, nullptr, false, index);
  bool ok = false;
  void* object = constructor->create(host, L, index, ok);
  if (constructor->policy) constructor->policy->AfterCall(host, L, nullptr, false, 1);
  return ok ? object : nullptr;
}

void GenericClass::AccountForeign(CHost& host, const CustomLuaVariable* record) const {
  if (!m_ForeignSize || !record->owned || !record->object || !host.IsSandboxed()) return;
  host.AccountForeignMemory(record->object, m_ForeignSize(record->object));
}

void GenericClass::AccountForeignArguments(CHost& host, lua_State* L, int first, int last) {
  if (!host.IsSandboxed()) return;
  for (int index = first; index <= last; ++index) {
    if (lua_type(L, index) != LUA_TUSERDATA) continue;
    if (const CustomLuaVariable* record = ToBoundObject(L, index)) record->cls->AccountForeign(host, record);
  }
}

void GenericClass::AttachObject(CHost& host, CustomLuaVariable* record, void* object) {
  record->object = object;
  // A null object is stored without a token or a reference.
  if (object && record->cls->m_Liveness) {
    // Reached through a watched object: that object's token stays beside the own one (the
    // outermost owner's, when there is one already).
    if (record->watched && !record->ownerWatched) {
      record->ownerWatched = 1;
      record->ownerLiveness = record->liveness;
    }
    record->liveness = record->cls->m_Liveness(object);
    record->watched = 1;
  }
  if (object && record->owned) record->cls->RetainObject(object);
  // Accounting comes last because it may throw at the host's cap; by then the record holds the
  // object and its reference, so collecting the userdata can end it properly.
  record->cls->AccountForeign(host, record);
}

int GenericClass::SetMetatable(CHost& host, lua_State* L) {
  PushMetatable(host, L);
  lua_setmetatable(L, -2);
  // The count lets a caller return the userdata directly as its one Lua result.
  return 1;
}

int GenericClass::ConstructorCallThunk(lua_State* L) {
  return HostCall(L, [L](CHost& host) {
    auto* cls = static_cast<GenericClass*>(lua_touserdata(L, lua_upvalueindex(2)));
    return GenericClass::ConstructorCallDispatcher(host, L, cls);
  });
}

int GenericClass::ConstructorCallDispatcher(CHost& host, lua_State* L, GenericClass* cls) {
  // With the table gone the arguments start at index 1, which the matching, the conversion and the
  // policies below rely on.
  lua_remove(L, 1);  // the class table
  Candidates<const GenericConstructor> candidates(49);
  for (const auto& constructor : cls->m_Constructors) {
    candidates.Offer(constructor.get(), constructor->match(host, L, 1, false, true));
  }
  // Exactly one candidate must have the lowest cost. Costs 3, 1, 1 leave two candidates and are
  // reported as ambiguous; if nothing matches, the list holds the constructors offered, up to the
  // limit, for the message.
  if (!candidates.Chosen()) {
    std::string lines;
    for (std::size_t i = 0; i < candidates.Count(); ++i) {
      lines += cls->m_ShortName.c_str();
      lines += "(" + candidates[i]->signature(host) + ")\n";
    }
    host.Error("Can't match constructor to create %s, candidates are:\n%sParameters are:\n%sCaused by: %s.",
               cls->m_FullName.c_str(), lines.c_str(), DescribeArguments(L, 1).c_str(), candidates.Cause());
    return 0;
  }
  const GenericConstructor* constructor = candidates.First();
  if (!constructor) {
    host.Error("GenericClass::ConstructorCallDispatcher: panic - can't find any constuctor for %s!\n",
               cls->m_FullName.c_str());
    return 0;
  }
  // Opened before any policy or conversion runs, so temporaries and references given up during the
  // call are released on every return below.
  ImplicitHolderScope scope(host);
  GenericClass* target = host.FindClassByType(constructor->type);
  if (!target) {
    host.Error("CustomClass::Constructor panic - can't find GenericClass!\n");
    return 0;
  }
  // A one-parameter constructor runs its policy around the creation alone, as implicit
  // construction does; others around the whole call.
  const GenericMethodPolicy* policy = constructor->policy.get();
  const bool aroundCall = policy && constructor->arity != 1;
  if (aroundCall) policy->BeforeCall(host, L, nullptr, false, 1);
  // Taken before the userdata is pushed, so its slot is known to be argumentsTop + 1 whatever is
  // pushed later.
  const int argumentsTop = lua_gettop(L);
  // The userdata exists before the object, so the object is never left without an owner.
  CustomLuaVariable* record = target->CreateUserData(host, L);
  if (policy && !aroundCall) policy->BeforeCall(host, L, nullptr, false, 1);
  bool ok = false;
  void* object = constructor->create(host, L, 1, ok);
  if (policy && !aroundCall) policy->AfterCall(host, L, nullptr, false, 1);
  // The record still has no object here, so the userdata left behind owns nothing.
  if (!ok) return 0;
  AttachObject(host, record, object);
  // Drops whatever creation left above the userdata. With two arguments the userdata is at slot 3
  // and becomes the top, where both Lua and a policy step for the returned object look for it.
  lua_settop(L, argumentsTop + 1);
  return aroundCall ? policy->AfterCall(host, L, nullptr, false, 1) : 1;
}

}  // namespace sbind::impl
