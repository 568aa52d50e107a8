/*
 * Scores, reads and pushes values that cross between Lua and C++. A Match function gives a cost,
 * lower for a closer fit and kNoMatch for none; the Extract function of the same kind then reads
 * the value, and the Push functions go the other way. Class parameters are resolved through the
 * host's registered classes, either from a bound object already in Lua or from a temporary that
 * the host keeps. Failures on the class paths are reported to the host and returned as false, null
 * or 0, so callers must test the result.
 */
#include "script/sbind/Convert.h"

#include "framework/base/TextConv.h"
#include "script/sbind/GenericClass.h"

#include <cstring>
#include <limits>

namespace sbind::impl {

// The range is tested first because casting a double outside the float range is undefined. NaN
// fails both comparisons and passes through the cast as NaN.
float NarrowToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// The exact type is tested because lua_isstring would also accept numbers.
int MatchNarrowText(lua_State* L, int index) {
  const int type = lua_type(L, index);
  return type == LUA_TNIL || type == LUA_TSTRING ? 1 : kNoMatch;
}

int MatchWideText(lua_State* L, int index) {
  const int type = lua_type(L, index);
  return type == LUA_TNIL || type == LUA_TSTRING ? 2 : kNoMatch;
}

// The length stops at the first zero byte, so "a\0b" matches as 'a', while "" and "ab" do not.
int MatchChar(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TSTRING && std::strlen(lua_tostring(L, index)) == 1 ? 1 : kNoMatch;
}

namespace {

// The length of the one character at the start of a text up to its first zero byte: a UTF-8
// sequence, or a single byte that starts none (it converts to its escape code point). 0 when the
// text is empty or holds more than one character.
std::size_t SingleCharacterLength(const char* text) {
  const std::size_t length = std::strlen(text);
  if (length == 0) return 0;
  char32_t codePoint = 0;
  std::size_t used = wz::misc::DecodeUtf8(text, length, codePoint);
  if (used == 0) used = 1;
  // "ab" decodes one byte of two and gives 0; a two-byte UTF-8 sequence on its own uses both and
  // gives 2.
  return used == length ? length : 0;
}

}  // namespace

int MatchWideChar(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TSTRING && SingleCharacterLength(lua_tostring(L, index)) != 0 ? 1 : kNoMatch;
}

float ExtractFloat(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: return NarrowToFloat(lua_tonumber(L, index));
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}

// 0.5 and NaN give false and -1 gives true; 4294967296 gives false, because its low 32 bits are
// zero.
bool ExtractBoolean(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN: return lua_toboolean(L, index) != 0;
    // Numbers count as true unless they truncate to 0 as a 32-bit integer.
    case LUA_TNUMBER: return static_cast<std::uint32_t>(TruncateToInt64(lua_tonumber(L, index))) != 0;
    default: return false;
  }
}

// The pointer refers to memory owned by Lua and holds only while the string stays reachable there.
// The type test also keeps lua_tostring from turning a number on the stack into a string in place.
const char* ExtractNarrowText(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
}

bool ExtractWideText(lua_State* L, int index, std::wstring& out) {
  out.clear();
  if (lua_type(L, index) != LUA_TSTRING) return false;
  std::size_t length = 0;
  // The full length is taken, so text after an embedded zero byte is converted too, unlike in
  // ExtractStringText.
  const char* text = lua_tolstring(L, index, &length);
  out = wz::misc::AnsiToWide(text, length);
  return true;
}

void ExtractStringText(lua_State* L, int index, std::string& out) {
  if (lua_type(L, index) == LUA_TSTRING) {
    out.assign(lua_tostring(L, index));
  } else {
    out.clear();
  }
}

void ExtractStringText(lua_State* L, int index, std::wstring& out) {
  if (lua_type(L, index) == LUA_TSTRING) {
    const char* text = lua_tostring(L, index);
    out = wz::misc::AnsiToWide(text, std::strlen(text));
  } else {
    out.clear();
  }
}

char ExtractChar(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index)[0] : '\0';
}

// Uses the same length test as MatchWideChar, so a value that doesn't match gives 0.
wchar_t ExtractWideChar(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TSTRING) return 0;
  const char* text = lua_tostring(L, index);
  const std::size_t length = SingleCharacterLength(text);
  if (length == 0) return 0;
  const std::wstring wide = wz::misc::AnsiToWide(text, length);
  return wide.empty() ? 0 : wide[0];
}

void PushWideText(lua_State* L, const wchar_t* text) {
  if (!text) {
    lua_pushnil(L);
    return;
  }
  const std::string narrow = wz::misc::WideToAnsi(text);
  lua_pushlstring(L, narrow.data(), narrow.size());
}

// The character 0 is the empty string.
void PushWideChar(lua_State* L, wchar_t c) {
  const std::string narrow = wz::misc::WideToAnsi(&c, c == 0 ? 0 : 1);
  lua_pushlstring(L, narrow.data(), narrow.size());
}

// A length of 0 makes the character 0 an empty string, as in PushWideChar.
void PushChar(lua_State* L, char c) { lua_pushlstring(L, &c, c == 0 ? 0 : 1); }

// Costs 1 for the exact class, 2 for a convertible one and 3 for a temporary to be constructed. A
// bound object that is not live, or is const where that is not accepted, is not rejected at once:
// it can still serve as the source of a construction when `implicit` is set.
int MatchClass(CHost& host, lua_State* L, int index, bool implicit, TypeId type, bool accepting) {
  if (const CustomLuaVariable* record = ToBoundObject(L, index)) {
    if (record->Live() && (accepting || !record->isConst)) {
      if (record->cls->GetType() == type) return 1;
      if (record->cls->IsConvertibleTo(type)) return 2;
    }
  }
  if (!implicit) return kNoMatch;
  const GenericClass* cls = host.FindClassByType(type);
  if (!cls) {
    host.Error("ParameterMatcherForClasses::MatchParam: panic - can't find generic class for '%s'.",
               ReadableTypeName(type));
    return kNoMatch;
  }
  return cls->CanConstructFrom(host, L, index) ? 3 : kNoMatch;
}

int MatchClassPointer(CHost& host, lua_State* L, int index, bool implicit, TypeId type, bool accepting) {
  if (lua_type(L, index) == LUA_TNIL) return 2;
  return MatchClass(host, L, index, implicit, type, accepting);
}

// Scores the value again to choose the route: cost 3 constructs a temporary, 1 or 2 converts the
// bound object. Nil gets no special case here, unlike in MatchClassPointer. True can come with a
// null `out`, which ExtractClassReference refuses.
bool ExtractClass(CHost& host, lua_State* L, int index, TypeId type, bool accepting, HolderFactory holder,
                  void*& out) {
  out = nullptr;
  const int cost = MatchClass(host, L, index, true, type, accepting);
  if (cost >= kNoMatch) {
    host.Error("ParameterMatcher::ExtractParam: panic - SBind internal error: trying to extract an unconvertable parameter!");
    return false;
  }
  if (cost == 3) {
    const GenericClass* cls = host.FindClassByType(type);
    if (!cls) {
      host.Error("ParameterMatcher::ExtractParam: panic - can't find generic class for '%s'.", ReadableTypeName(type));
      return false;
    }
    void* object = cls->ConstructObjectFrom(host, L, index);
    if (!object) return false;
    // The host takes the temporary through its holder, so `out` is valid only as long as the host
    // keeps that holder.
    host.AddImplicitHolder(holder(object));
    out = object;
    return true;
  }
  const CustomLuaVariable* record = ToBoundObject(L, index);
  if (!record) {
    host.Error("ParameterMatcher::ExtractParam: panic - CPP object is not a userdata!\n");
    return false;
  }
  out = record->cls->ConvertPointerTo(host, type, record->Live());
  return true;
}

bool ExtractClassReference(CHost& host, lua_State* L, int index, TypeId type, bool accepting,
                           HolderFactory holder, void*& out) {
  if (!ExtractClass(host, L, index, type, accepting, holder, out)) return false;
  if (out) return true;
  host.Error("ParameterMatcher::ExtractParam: panic - null object for '%s'.", ReadableTypeName(type));
  return false;
}

// Returns the number of values pushed, which PushArgument compares with 1; a missing class
// therefore stops the Lua call before it is made.
int PushByPointer(CHost& host, lua_State* L, const void* object, TypeId type, bool isConst,
                  const AliasSource* source) {
  if (!object) {
    lua_pushnil(L);
    return 1;
  }
  GenericClass* cls = host.FindClassByType(type);
  if (!cls) {
    host.Error("CreateCustomLuaVariable<ByPtr> can't find GenericClass for %s!\n", ReadableTypeName(type));
    return 0;
  }
  // The const_cast loses nothing, since `isConst` is passed along and MatchClass checks the
  // record's flag.
  cls->CreateUserData(host, L, const_cast<void*>(object), false, isConst, source);
  return 1;
}

// The caller has to supply the object for the returned record. On null no userdata was created, so
// there is nothing to fill in.
CustomLuaVariable* BeginPushByValue(CHost& host, lua_State* L, TypeId type, const AliasSource* source) {
  GenericClass* cls = host.FindClassByType(type);
  if (!cls) {
    host.Error("CreateCustomLuaVariable<ByVal> can't find GenericClass for %s!\n", ReadableTypeName(type));
    return nullptr;
  }
  return cls->CreateUserData(host, L, nullptr, true, false, source);
}

std::string ClassTypeName(CHost& host, TypeId type, bool isConst, const char* suffix) {
  std::string text = isConst ? "const " : "";
  if (const GenericClass* cls = host.FindClassByType(type)) {
    text += cls->GetFullName().c_str();
  } else {
    text += "unknown type";
  }
  return text += suffix;
}

std::string DescribeArguments(lua_State* L, int from) {
  const int top = lua_gettop(L);
  // Zero and negative values count from the top. With three slots, -1 becomes 3 and describes the
  // last one, while 0 becomes 4, past the top, and gives "None".
  if (from <= 0) from = top + from + 1;
  if (from > top) return "None\n";
  std::string text;
  for (int i = from; i <= top; ++i) {
    text += "* ";
    switch (lua_type(L, i)) {
      case LUA_TNIL: text += "lua type: nil"; break;
      case LUA_TBOOLEAN: text += "boolean"; break;
      case LUA_TLIGHTUSERDATA: text += "raw pointer"; break;
      case LUA_TNUMBER: text += "number"; break;
      case LUA_TSTRING: text += "string"; break;
      case LUA_TTABLE: text += "table"; break;
      case LUA_TUSERDATA:
        // A userdata that ToBoundObject doesn't recognise has no record to read a class name from,
        // so it is listed as unknown.
        if (const CustomLuaVariable* record = ToBoundObject(L, i)) {
          text += "custom class: ";
          if (record->isConst) text += "const ";
          text += record->cls->GetFullName().c_str();
        } else {
          text += "unknown";
        }
        break;
      default: text += "unknown"; break;
    }
    text += "\n";
  }
  return text;
}

}  // namespace sbind::impl
