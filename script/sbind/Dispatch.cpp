// The class metatable and everything it routes: field reads and writes with their lookup
// order, method closures, operator metamethods, method dispatch and collection.
#include "script/sbind/Convert.h"
#include "script/sbind/GenericClass.h"

#include <new>
#include <set>

namespace sbind::impl {

const char* const kOperatorNames[kOperatorCount + 1] = {
    "__add", "__sub",      "__mul",    "__div",  "__mod", "__unm", "__eq",
    "__lt",  "__le",       "__tostring", "__concat", "__call", "__SBIND_LUAOPERATORCLOSURESSTORAGE"};

namespace {

// The key of an alias's source in its environment table: a light userdata no script can make.
const char kSourceKey = 0;

// Deeper base chains than this are taken for a broken declaration.
constexpr int kMaxBaseDepth = 64;

// "__gc" of every class metatable: ends the object when the userdata owns it. A userdata that
// is owned but has no object yet (a by-value push that failed half-way) is passed over. Lua frees
// the userdata without running the record's destructor, so its liveness token is released here
// (a watched record is refused from then on).
int CollectBoundObject(lua_State* L) {
  CustomLuaVariable* record = ToBoundObject(L, 1);
  if (!record) return 0;
  record->liveness.reset();
  record->ownerLiveness.reset();
  if (record->owned && record->object) {
    void* object = record->object;
    record->object = nullptr;
    if (record->cls->HasForeignSize()) {
      if (CHost* host = GetHostFromLua(L)) host->ForgetForeignMemory(object);
    }
    record->cls->DestroyObject(object);
  }
  return 0;
}

// A use of an object the program has destroyed is a Lua error whatever the host's reports do,
// so that the script stops there (or its pcall sees it) rather than going on with nil.
void RefuseDestroyed(lua_State* L, const CustomLuaVariable& record, const char* name) {
  if (record.Destroyed()) luaL_error(L, "%s.%s: the object was destroyed", record.cls->GetFullName().c_str(), name);
}

// What a method closure calls: the record of its object and the lookup entry of the method
// (which names its host), read with one upvalue access.
struct MethodBinding {
  CustomLuaVariable* record;
  const LookupEntry* entry;
};

// A method closure. Upvalues: its MethodBinding and the object's userdata (kept alive by the
// closure, so the record it reads is never freed; the source of aliases the call returns).
int MethodProxy(lua_State* L) {
  const auto* binding = static_cast<const MethodBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
  CustomLuaVariable* record = binding->record;
  const LookupEntry* entry = binding->entry;
  CHost& host = *entry->host;
  return GuardedCall(L, [L, record, entry, &host] {
    ActiveStateScope active(host, L);
    // The entry must come from the record's own class: a closure never runs a member of one
    // class on an object of another.
    if (!record || record->tag != CustomLuaVariable::kTag || !entry->methods || entry->cls != record->cls) {
      host.Error("GenericClass::LuaMethodCallProxieFunction: panic - can't find GenericMethod %s!\n",
                 entry->name.c_str());
      return 0;
    }
    void* live = record->Live();
    void* object = live ? entry->UpCast(live) : nullptr;
    if (!object) {
      RefuseDestroyed(L, *record, entry->name.c_str());
      host.Error("GenericClass::LuaMethodCallProxieFunction: panic - null object for %s.%s.\n",
                 record->cls->GetFullName().c_str(), entry->name.c_str());
      return 0;
    }
    // A sandboxed host counts what the call made its object and its object arguments hold.
    const bool sandboxed = host.IsSandboxed();
    const int arguments = sandboxed ? lua_gettop(L) : 0;
    const auto account = [&](int results) {
      if (sandboxed) {
        record->cls->AccountForeign(host, record);
        GenericClass::AccountForeignArguments(host, L, 1, arguments);
      }
      return results;
    };
    // One overload over one-pass parameters runs without the separate scoring; when the
    // arguments do not match, the full choice reports it.
    if (entry->single && (entry->single->IsConst() || !record->isConst)) {
      const AliasSource source{record, lua_upvalueindex(2)};
      const int results = entry->single->FastCall(host, L, object, 1, &source);
      if (results >= 0) return account(results);
    }
    return account(GenericClass::MethodCallDispatcher(host, L, record, lua_upvalueindex(2), object, *entry->owner,
                                                      entry->name.c_str(), *entry->methods));
  });
}

// Looks the key (index 2) up in the read or write table of the record's own class, whatever
// metatable the metamethod was taken from: a script can call any class's metamethods with any
// object. Null when the name is unknown to that class.
const LookupEntry* FindEntry(CHost& host, lua_State* L, CustomLuaVariable* record, bool write) {
  if (!record) return nullptr;
  record->cls->PushLookupTable(host, L, write);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  const auto* entry = static_cast<const LookupEntry*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return entry && entry->cls == record->cls ? entry : nullptr;
}

// Reads the name of `entry` (a name of the record's class) from the object at index 1, the
// name at index 2.
int ReadEntry(CHost& host, lua_State* L, CustomLuaVariable* record, const LookupEntry* entry) {
  switch (entry->kind) {
    case LookupEntry::Kind::Method: {
      lua_settop(L, 2);
      // The closure is cached in the object's own environment table, made on the first method
      // read; it falls back to the class's read table, so every other name still resolves.
      lua_getfenv(L, 1);
      if (!lua_getmetatable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 2);
        record->cls->PushEnvironmentMetatable(host, L);
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_setfenv(L, 1);
      } else {
        lua_pop(L, 1);
      }
      new (lua_newuserdata(L, sizeof(MethodBinding))) MethodBinding{record, entry};
      lua_pushvalue(L, 1);
      lua_pushcclosure(L, &MethodProxy, 2);
      lua_pushvalue(L, 2);
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
      return 1;
    }
    case LookupEntry::Kind::Property: {
      void* live = record->Live();
      void* object = live ? entry->UpCast(live) : nullptr;
      if (!object) {
        RefuseDestroyed(L, *record, entry->name.c_str());
        host.Error("MetaOperatorIndex: panic - null object for %s.\n", entry->name.c_str());
        return 0;
      }
      return entry->member->Get(host, L, *record, object);
    }
    case LookupEntry::Kind::Constant:
      entry->constant->Push(host, L);
      return 1;
  }
  return 0;
}

// "__index". Upvalue: the host. A bound object's environment table resolves its names: it is
// the class's read table (name -> entry), or the object's own table of method closures (and an
// alias's source) that falls back to the class's read table, so one lookup finds a cached
// closure or the entry of any name.
int MetaIndex(lua_State* L) {
  // Every full userdata has a table as its environment. A method closure found there is
  // returned as it is (whatever the userdata, it is a value the script could reach anyway);
  // an entry is trusted only from the environment of a bound object.
  if (lua_type(L, 1) == LUA_TUSERDATA) {
    lua_getfenv(L, 1);
    lua_pushvalue(L, 2);
    // A raw read finds a cached closure, or any entry when the environment is the read table
    // itself; only a name it misses is read again through the environment's metatable.
    lua_rawget(L, -2);
    if (lua_tocfunction(L, -1) == &MethodProxy) return 1;
    const auto* entry = static_cast<const LookupEntry*>(lua_touserdata(L, -1));
    if (!entry) {
      lua_pop(L, 1);
      lua_pushvalue(L, 2);
      lua_gettable(L, -2);
      if (lua_tocfunction(L, -1) == &MethodProxy) return 1;
      entry = static_cast<const LookupEntry*>(lua_touserdata(L, -1));
    }
    CustomLuaVariable* record = entry ? ToBoundObject(L, 1) : nullptr;
    if (record && entry->cls == record->cls) {
      CHost& host = *entry->host;
      return GuardedCall(L, [L, record, entry, &host] {
        ActiveStateScope active(host, L);
        return ReadEntry(host, L, record, entry);
      });
    }
    lua_settop(L, 2);
  }
  CustomLuaVariable* record = ToBoundObject(L, 1);
  return HostCall(L, [L, record](CHost& host) {
    if (lua_type(L, 2) != LUA_TSTRING) {
      host.Error("MetaOperatorIndex: panic - currently supports only string indexes.\n");
      return 0;
    }
    const LookupEntry* entry = FindEntry(host, L, record, false);
    if (!entry) {
      host.Error("MetaOperatorIndex: error - unknown symbol %s.\n", lua_tostring(L, 2));
      return 0;
    }
    return ReadEntry(host, L, record, entry);
  });
}

// "__newindex". Upvalue: the host. Names are looked up in the write table (properties only) of
// the record's class.
int MetaNewIndex(lua_State* L) {
  return HostCall(L, [L](CHost& host) {
    if (lua_type(L, 2) != LUA_TSTRING) {
      host.Error("MetaOperatorNewIndex: panic - currently supports only string indexes.\n");
      return 0;
    }
    CustomLuaVariable* record = ToBoundObject(L, 1);
    if (record && record->isConst) {
      host.Error("MetaOperatorNewIndex: can't assign a value to a member '%s' of a const object.\n",
                 lua_tostring(L, 2));
      return 0;
    }
    const LookupEntry* entry = FindEntry(host, L, record, true);
    if (!entry) {
      host.Error("MetaOperatorIndex: error - unknown symbol %s.\n", lua_tostring(L, 2));
      return 0;
    }
    void* live = record->Live();
    void* object = live ? entry->UpCast(live) : nullptr;
    if (!object) {
      RefuseDestroyed(L, *record, entry->name.c_str());
      host.Error("MetaOperatorNewIndex: panic - null object for %s.\n", entry->name.c_str());
      return 0;
    }
    entry->member->Set(host, L, *record, object, lua_gettop(L));
    return 0;
  });
}

// An operator metamethod. Upvalues: the host and the operator id.
int OperatorProxy(lua_State* L) {
  return HostCall(L, [L](CHost& host) {
    const int id = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    int index = 1;
    CustomLuaVariable* record = ToBoundObject(L, 1);
    if (!record || !record->cls->GetOperator(id)) {
      index = 2;
      record = ToBoundObject(L, 2);
      if (record && !record->cls->GetOperator(id)) record = nullptr;
    }
    if (!record) {
      host.Error("GenericClass::LuaOperatorCallProxieFunction: panic - can't find a variable to call operator handler for '%s'",
                 kOperatorNames[id]);
      return 0;
    }
    if (id == kOpUnm) lua_pop(L, 1);  // Lua passes the one operand twice
    const MethodList* overloads = record->cls->GetOperator(id);
    void* object = record->Live();
    if (!object) {
      RefuseDestroyed(L, *record, kOperatorNames[id]);
      host.Error("GenericClass::LuaOperatorCallProxieFunction: panic - null object for operator %s of class %s.\n",
                 kOperatorNames[id], record->cls->GetFullName().c_str());
      return 0;
    }
    return GenericClass::MethodCallDispatcher(host, L, record, index, object, *record->cls, kOperatorNames[id],
                                              *overloads);
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Property reports

void ReportMemberConst(CHost& host) {
  host.Error("MemberClass::PerformNewIndexOperator: can't assign to a const variable.\n");
}
void ReportMemberNoAssign(CHost& host) {
  host.Error("MemberClass::PerformNewIndexOperator: left value has no assign operator.\n");
}
void ReportMemberConvert(CHost& host) {
  host.Error("MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n");
}
void ReportPropertyNoSetter(CHost& host) {
  host.Error("FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n");
}
void ReportPropertyConst(CHost& host) {
  host.Error("FreePropertyClass::PerformNewIndexOperator: can't change property at const object.\n");
}
void ReportPropertyConvert(CHost& host, lua_State* L, int value) {
  host.Error("FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\nParameters are:\n%s",
             DescribeArguments(L, value).c_str());
}

// ---------------------------------------------------------------------------------------------
// Methods

GenericMethod::GenericMethod(const char* name, MatchFn match, SignatureFn signature,
                             const GenericMethodPolicy& policy, bool isConst, bool selfFirst)
    : m_IsConst(isConst),
      m_SelfFirst(selfFirst),
      m_Name(name),
      m_Match(match),
      m_Signature(signature),
      m_Policy(GenericMethodPolicy::Keep(policy)) {}

GenericMethod::~GenericMethod() = default;

int GenericMethod::Score(CHost& host, lua_State* L, const CustomLuaVariable* record) const {
  const bool objectConst = record && record->isConst;
  if (objectConst && !m_IsConst) return kNoMatch;
  const int factor = !objectConst && m_IsConst ? 2 : 1;
  int first = 1;
  if (m_SelfFirst) {
    if (!record || ToBoundObject(L, 1) != record) return kNoMatch;
    first = 2;
  }
  const int cost = m_Match(host, L, first, false, true);
  if (cost >= kNoMatch) return kNoMatch;
  const std::int64_t total = static_cast<std::int64_t>(cost) * factor;
  return total >= kNoMatch ? kNoMatch : static_cast<int>(total);
}

std::string GenericMethod::Signature(CHost& host) const {
  std::string text = m_Name.str() + "(" + m_Signature(host) + ")";
  if (m_IsConst) text += " const";
  return text;
}

int GenericClass::MethodCallDispatcher(CHost& host, lua_State* L, CustomLuaVariable* record, int recordIndex,
                                       void* object, const GenericClass& owner, const char* name,
                                       const MethodList& overloads) {
  Candidates<GenericMethod> candidates(49);
  for (const auto& method : overloads) candidates.Offer(method.get(), method->Score(host, L, record));
  if (!candidates.Chosen()) {
    std::string lines;
    for (std::size_t i = 0; i < candidates.Count(); ++i) lines += candidates[i]->Signature(host) + "\n";
    host.Error("Can't match method to call '%s.%s%s', candidates are:\n%sParameters are:\n%sCaused by: %s.\n",
               owner.GetFullName().c_str(), name, record->isConst ? " const" : "", lines.c_str(),
               DescribeArguments(L, 1).c_str(), candidates.Cause());
    return 0;
  }
  GenericMethod* method = candidates.First();
  ImplicitHolderScope scope(host);
  // The object of an object-first method stays where it is (results are taken from the top);
  // its arguments start after it.
  const int first = method->IsSelfFirst() ? 2 : 1;
  const AliasSource source{record, recordIndex};
  const GenericMethodPolicy* policy = method->GetPolicy();
  if (!policy) return method->Call(host, L, object, first, &source);
  policy->BeforeCall(host, L, record, method->IsConst(), first);
  const int results = method->Call(host, L, object, first, &source);
  return policy->AfterCall(host, L, record, method->IsConst(), results);
}

// ---------------------------------------------------------------------------------------------
// Lookup

void* LookupEntry::UpCastAlongPath(void* object) const {
  for (const ClassConvertAdapter* link : path) {
    if (!object) return nullptr;
    object = link->UpCast(object);
  }
  return object;
}

struct LookupBuilder {
  CHost& host;
  using Path = std::vector<const ClassConvertAdapter*>;

  // Methods along the whole hierarchy: the class's own, then each base in link order.
  bool FindMethod(GenericClass* cls, const SmallString& name, Path& path, LookupEntry& entry, int depth) {
    auto found = cls->m_Methods.find(name);
    if (found != cls->m_Methods.end() && !found->second.empty()) {
      entry.kind = LookupEntry::Kind::Method;
      entry.owner = cls;
      entry.methods = &found->second;
      const GenericMethod* only = found->second.size() == 1 ? found->second.front().get() : nullptr;
      entry.single = only && !only->GetPolicy() && !only->IsSelfFirst() && only->HasFastCall()
                         ? found->second.front().get()
                         : nullptr;
      entry.path = path;
      return true;
    }
    if (depth >= kMaxBaseDepth) return false;
    for (const auto& link : cls->m_Bases) {
      GenericClass* base = link->GetTargetGenericClass(host);
      if (!base) continue;
      path.push_back(link.get());
      if (FindMethod(base, name, path, entry, depth + 1)) return true;
      path.pop_back();
    }
    return false;
  }

  // Properties, then constants (unless only properties are wanted), then each base.
  bool FindMember(GenericClass* cls, const SmallString& name, Path& path, LookupEntry& entry, bool constants,
                  int depth) {
    auto property = cls->m_Properties.find(name);
    if (property != cls->m_Properties.end()) {
      entry.kind = LookupEntry::Kind::Property;
      entry.owner = cls;
      entry.member = property->second.get();
      entry.path = path;
      return true;
    }
    if (constants) {
      auto constant = cls->m_Constants.find(name);
      if (constant != cls->m_Constants.end()) {
        entry.kind = LookupEntry::Kind::Constant;
        entry.owner = cls;
        entry.constant = constant->second.get();
        entry.path = path;
        return true;
      }
    }
    if (depth >= kMaxBaseDepth) return false;
    for (const auto& link : cls->m_Bases) {
      GenericClass* base = link->GetTargetGenericClass(host);
      if (!base) continue;
      path.push_back(link.get());
      if (FindMember(base, name, path, entry, constants, depth + 1)) return true;
      path.pop_back();
    }
    return false;
  }

  void CollectNames(GenericClass* cls, std::set<SmallString>& names, int depth) {
    for (const auto& [name, list] : cls->m_Methods) names.insert(name);
    for (const auto& [name, property] : cls->m_Properties) names.insert(name);
    for (const auto& [name, constant] : cls->m_Constants) names.insert(name);
    if (depth >= kMaxBaseDepth) return;
    for (const auto& link : cls->m_Bases) {
      if (GenericClass* base = link->GetTargetGenericClass(host)) CollectNames(base, names, depth + 1);
    }
  }
};

void GenericClass::BuildLookup(CHost& host, lua_State* L) {
  // The read table is at -2, the write table at -1.
  LookupBuilder builder{host};
  std::set<SmallString> names;
  builder.CollectNames(this, names, 0);
  for (const SmallString& name : names) {
    auto read = std::make_unique<LookupEntry>();
    read->name = name;
    read->cls = this;
    read->host = &host;
    LookupBuilder::Path path;
    if (builder.FindMethod(this, name, path, *read, 0) ||
        (path.clear(), builder.FindMember(this, name, path, *read, true, 0))) {
      lua_pushlstring(L, name.c_str(), name.size());
      lua_pushlightuserdata(L, read.get());
      lua_rawset(L, -4);
      m_Lookup.push_back(std::move(read));
    }
    auto write = std::make_unique<LookupEntry>();
    write->name = name;
    write->cls = this;
    write->host = &host;
    path.clear();
    if (builder.FindMember(this, name, path, *write, false, 0)) {
      lua_pushlstring(L, name.c_str(), name.size());
      lua_pushlightuserdata(L, write.get());
      lua_rawset(L, -3);
      m_Lookup.push_back(std::move(write));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Userdata and metatable

CustomLuaVariable* GenericClass::CreateUserData(CHost& host, lua_State* L, void* object, bool owned, bool isConst,
                                                const AliasSource* source) {
  // Only a source Lua owns, or one that lives in such an object, needs keeping alive.
  const bool alias = source && source->record && (source->record->owned || source->record->source);
  if (alias) lua_pushvalue(L, source->index);
  auto* record = new (lua_newuserdata(L, sizeof(CustomLuaVariable))) CustomLuaVariable{
      nullptr,
      this,
      alias ? source->record : nullptr,
      CustomLuaVariable::kTag,
      static_cast<std::uint8_t>(owned ? 1 : 0),
      static_cast<std::uint8_t>(isConst ? 1 : 0),
      0,
      alias ? source->record->epoch : 0};
  if (source && source->record && source->record->watched) {
    record->watched = 1;
    record->liveness = source->record->liveness;
  }
  if (source && source->record && source->record->ownerWatched) {
    record->ownerWatched = 1;
    record->ownerLiveness = source->record->ownerLiveness;
  }
  SetMetatable(host, L);
  if (alias) {
    lua_createtable(L, 0, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&kSourceKey));
    lua_pushvalue(L, -4);
    lua_rawset(L, -3);
    PushEnvironmentMetatable(host, L);
    lua_setmetatable(L, -2);
    lua_setfenv(L, -2);
    lua_remove(L, -2);
  } else {
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ReadTableRef);
    lua_setfenv(L, -2);
  }
  // Attached last: an owned counted object takes its reference only once "__gc" can release it.
  AttachObject(host, record, object);
  return record;
}

void GenericClass::PushLookupTable(CHost& host, lua_State* L, bool write) {
  if (m_MetatableRef == LUA_NOREF) {
    PushMetatable(host, L);
    lua_pop(L, 1);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, write ? m_WriteTableRef : m_ReadTableRef);
}

void GenericClass::PushEnvironmentMetatable(CHost& host, lua_State* L) {
  if (m_MetatableRef == LUA_NOREF) {
    PushMetatable(host, L);
    lua_pop(L, 1);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_EnvironmentMetatableRef);
}

void GenericClass::PushMetatable(CHost& host, lua_State* L) {
  if (m_MetatableRef != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_MetatableRef);
    return;
  }
  lua_newtable(L);
  lua_pushliteral(L, "__gc");
  lua_pushcfunction(L, &CollectBoundObject);
  lua_rawset(L, -3);
  lua_newtable(L);  // read table
  lua_newtable(L);  // write table
  BuildLookup(host, L);
  m_WriteTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // The metatable of objects' own environment tables: names not cached there come from the
  // read table.
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "__index");
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  m_EnvironmentMetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  m_ReadTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushliteral(L, "__newindex");
  lua_pushlightuserdata(L, &host);
  lua_pushcclosure(L, &MetaNewIndex, 1);
  lua_rawset(L, -3);
  lua_pushliteral(L, "__index");
  lua_pushlightuserdata(L, &host);
  lua_pushcclosure(L, &MetaIndex, 1);
  lua_rawset(L, -3);
  for (int id = 0; id < kOperatorCount; ++id) {
    if (m_Operators[id].empty()) continue;
    lua_pushstring(L, kOperatorNames[id]);
    lua_pushlightuserdata(L, &host);
    lua_pushinteger(L, id);
    lua_pushcclosure(L, &OperatorProxy, 2);
    lua_rawset(L, -3);
  }
  // The engine keeps its own reference in the registry; the global table of metatables is only
  // published for scripts that read it, so replacing it cannot break bound objects.
  lua_pushvalue(L, -1);
  m_MetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  if (host.IsSandboxed()) {
    lua_pushliteral(L, "__metatable");
    lua_pushboolean(L, 0);
    lua_rawset(L, -3);
    return;
  }
  const char* storage = kOperatorNames[kOperatorCount];
  lua_pushstring(L, storage);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, storage);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  if (lua_istable(L, -1) && !m_ShortName.empty()) {  // a class without a name has none for scripts
    lua_pushlstring(L, m_FullName.c_str(), m_FullName.size());
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

}  // namespace sbind::impl
