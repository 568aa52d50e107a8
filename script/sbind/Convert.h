#pragma once
// The conversions between Lua values and C++ values that do not depend on a C++ type: the
// primitive scorers, extractors and pushers, the class scorer, extractor and pushers over an
// identity, and the argument description of overload reports. The per-type traits (Traits.h)
// only forward here, so that little code is made per bound type.

#include "script/sbind/Host.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace sbind::impl {

struct CustomLuaVariable;
struct AliasSource;

// Numbers to integers, defined for every double: truncated toward zero; NaN, infinities and
// values beyond the 64-bit range give 0. Narrower integer types keep the low bits of it.
inline std::int64_t TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  const double truncated = std::trunc(value);
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (truncated >= kLimit || truncated < -kLimit) return 0;
  return static_cast<std::int64_t>(truncated);
}
// A double narrowed to float; values beyond the float range become infinities.
float NarrowToFloat(double value);

// Scorers of primitive parameters.
// number 1, boolean 2
inline int MatchNumber(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: return 1;
    case LUA_TBOOLEAN: return 2;
    default: return kNoMatch;
  }
}

// boolean 1, number 2
inline int MatchBoolean(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN: return 1;
    case LUA_TNUMBER: return 2;
    default: return kNoMatch;
  }
}

// MatchNumber that also reads the value (a boolean gives 0 or 1; `out` is 0 when no match).
inline int MatchNumberValue(lua_State* L, int index, double& out) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: out = lua_tonumber(L, index); return 1;
    case LUA_TBOOLEAN: out = lua_toboolean(L, index) ? 1.0 : 0.0; return 2;
    default: out = 0; return kNoMatch;
  }
}

int MatchNarrowText(lua_State* L, int index);  // nil or string 1
int MatchWideText(lua_State* L, int index);   // nil or string 2
// A string whose text up to its first zero byte is one byte (char) or one character (wchar_t:
// one UTF-8 sequence, or one byte that starts none) 1.
int MatchChar(lua_State* L, int index);
int MatchWideChar(lua_State* L, int index);

// Extractors of primitive parameters (a value of another kind gives 0, false or null).
inline double ExtractDouble(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: return lua_tonumber(L, index);
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? 1.0 : 0.0;
    default: return 0.0;
  }
}

// Truncated; a boolean gives 0 or 1.
inline std::int64_t ExtractInteger(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: return TruncateToInt64(lua_tonumber(L, index));
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? 1 : 0;
    default: return 0;
  }
}

float ExtractFloat(lua_State* L, int index);
bool ExtractBoolean(lua_State* L, int index);
const char* ExtractNarrowText(lua_State* L, int index);
// False (and `out` empty) when the value is not a string: the parameter then receives null.
bool ExtractWideText(lua_State* L, int index, std::wstring& out);
// The text of a string up to its first zero byte (nil and other values: empty), as what the string
// classes' constructors from a text make of it: its bytes, or their wide conversion.
void ExtractStringText(lua_State* L, int index, std::string& out);
void ExtractStringText(lua_State* L, int index, std::wstring& out);
char ExtractChar(lua_State* L, int index);
wchar_t ExtractWideChar(lua_State* L, int index);

// Pushers of primitive results.
void PushWideText(lua_State* L, const wchar_t* text);  // null pushes nil
void PushWideChar(lua_State* L, wchar_t c);
void PushChar(lua_State* L, char c);

// Class scoring (accepting: const objects match too).
int MatchClass(CHost& host, lua_State* L, int index, bool implicit, TypeId type, bool accepting);
// nil 2, anything else as MatchClass.
int MatchClassPointer(CHost& host, lua_State* L, int index, bool implicit, TypeId type, bool accepting);

// Files a temporary with the host.
using HolderFactory = ImplicitCreatedHolder* (*)(void* object);
// The object for a class parameter: a bound object converted to the type, or a temporary made
// by implicit construction. False when the conversion failed (reported).
bool ExtractClass(CHost& host, lua_State* L, int index, TypeId type, bool accepting, HolderFactory holder,
                  void*& out);
// The same for a reference or by-value parameter, which also refuses a null object (a
// pointer-holding object that holds none), reported.
bool ExtractClassReference(CHost& host, lua_State* L, int index, TypeId type, bool accepting,
                           HolderFactory holder, void*& out);

// Pushes an object by pointer (never owned by Lua); null pushes nil. 0 when the class is
// missing (reported).
// With a source, the userdata is an alias of it (see CustomLuaVariable).
int PushByPointer(CHost& host, lua_State* L, const void* object, TypeId type, bool isConst,
                  const AliasSource* source = nullptr);
// First half of a push by value: the owned userdata with a null object, or null when the class
// is missing (reported). A source is kept alive by the new userdata (a value that refers into it).
CustomLuaVariable* BeginPushByValue(CHost& host, lua_State* L, TypeId type, const AliasSource* source = nullptr);

// Type-name text of a class: its full name, or "unknown type".
std::string ClassTypeName(CHost& host, TypeId type, bool isConst, const char* suffix);

// Describes the stack from `from` up, one line per slot; "None\n" when `from` is past the top.
std::string DescribeArguments(lua_State* L, int from);

}  // namespace sbind::impl
