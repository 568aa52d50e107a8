#include "bindings/game/Anchors.h"

#include <new>
#include <unordered_map>

namespace q5::bindings {

namespace {

using sbind::impl::CustomLuaVariable;

// The registry key of each state's table of anchors (object -> anchor userdata, weak values).
const char kAnchorsKey = 0;

// Every live anchor by object, whatever its state.
std::unordered_multimap<const void*, CustomLuaVariable*>& Anchors() {
  static std::unordered_multimap<const void*, CustomLuaVariable*> anchors;
  return anchors;
}

void Forget(CustomLuaVariable* record) {
  auto& anchors = Anchors();
  for (auto it = anchors.begin(); it != anchors.end(); ++it) {
    if (it->second == record) {
      anchors.erase(it);
      return;
    }
  }
}

// "__gc" of an anchor: nothing refers to it any more.
int CollectAnchor(lua_State* L) {
  auto* record = static_cast<CustomLuaVariable*>(lua_touserdata(L, 1));
  if (record && record->object) Forget(record);
  return 0;
}

// Pushes the state's table of anchors.
void PushAnchorTable(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kAnchorsKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<char*>(&kAnchorsKey));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the key's anchor in this state, made when it has none (or only an ended one). The
// anchor is a record of the engine's layout that owns the key in name only: it has no class, so
// it is no bound object, and nothing ever destroys what it holds. An anchor made with an owner is
// an alias of it, and its environment keeps the owner's value alive.
CustomLuaVariable* PushAnchor(lua_State* L, const void* key, const sbind::impl::AliasSource* owner) {
  PushAnchorTable(L);
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_rawget(L, -2);
  auto* record = static_cast<CustomLuaVariable*>(lua_touserdata(L, -1));
  if (record && record->Live() == key) {
    lua_remove(L, -2);
    return record;
  }
  lua_pop(L, 1);
  const bool aliased = owner && owner->record && (owner->record->owned || owner->record->source);
  if (aliased) lua_pushvalue(L, owner->index);
  record = new (lua_newuserdata(L, sizeof(CustomLuaVariable))) CustomLuaVariable{
      const_cast<void*>(key), nullptr, aliased ? owner->record : nullptr, CustomLuaVariable::kTag, 1, 0};
  if (aliased) {
    record->sourceEpoch = owner->record->epoch;
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, -3);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, -2);
    lua_remove(L, -2);
  }
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &CollectAnchor);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
  Anchors().emplace(key, record);
  return record;
}

}  // namespace

int PushAnchored(sbind::CHost& host, lua_State* L, void* object, sbind::impl::TypeId type, bool isConst,
                 const void* key, const sbind::impl::AliasSource* owner) {
  if (!object) {
    lua_pushnil(L);
    return 1;
  }
  CustomLuaVariable* anchor = PushAnchor(L, key ? key : object, owner);
  const int index = lua_gettop(L);
  const sbind::impl::AliasSource source{anchor, index};
  const int pushed = sbind::impl::PushByPointer(host, L, object, type, isConst, &source);
  lua_remove(L, index);
  return pushed;
}

void EndAnchors(const void* key) {
  auto& anchors = Anchors();
  auto range = anchors.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) it->second->object = nullptr;
  anchors.erase(range.first, range.second);
}

int CountAnchors() { return static_cast<int>(Anchors().size()); }

}  // namespace q5::bindings
