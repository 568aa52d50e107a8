/*
 * Runs Lua's find, match, gmatch and gsub with a backtracking matcher that reports its work to a
 * host callback and limits its own nesting. The library functions read their arguments from the
 * Lua stack, set up a MatchState for the call and run Match from successive start positions. Match
 * walks the pattern and calls itself through the capture and repetition helpers, so a failed
 * branch returns null and its caller tries the next choice. On success the captures are pushed as
 * Lua results. Steps gather in the state and reach the callback in batches, with a Flush before
 * results are returned or a replacement function runs.
 */
#include "script/BoundedPattern.h"

#include <cctype>
#include <cstddef>
#include <cstring>

namespace wz::lua {

namespace {

constexpr int kMaxCaptures = 32;
// Both markers are negative, so neither can be mistaken for the length of a closed capture, which
// is zero or more.
constexpr int kCapUnfinished = -1;
constexpr int kCapPosition = -2;
constexpr char kEscape = '%';
// A find pattern holding none of these is searched for as plain text, without the matcher.
constexpr const char* kSpecials = "^$*+?.([%-";
// Nesting of the matcher's own calls; deeper patterns are refused rather than run off the stack.
constexpr int kMaxDepth = 200;
// Steps are handed to the host in batches, so that counting costs next to nothing.
constexpr long kChargeBatch = 4096;
// Characters of a pattern's text walked per step: a "[...]" class is walked whole each time a
// character is tried on it and each time the matcher steps over it to find its end.
constexpr long kClassCharsPerStep = 8;

ChargeFn g_Charge = nullptr;

// Goes through unsigned char because the <cctype> functions accept only 0 to 255 (or EOF), and a
// plain char may be negative for bytes from 128 up.
inline int Byte(char c) { return static_cast<unsigned char>(c); }

// The state of one library call. Only the first `level` entries of `capture` are meaningful;
// `depth` counts the Match calls now nested, and `pending` the steps not yet charged.
struct MatchState {
  const char* srcInit;
  const char* srcEnd;
  lua_State* L;
  int level;
  int depth;
  long pending;
  struct {
    const char* init;
    std::ptrdiff_t len;
  } capture[kMaxCaptures];

  void Step(long steps = 1) {
    pending += steps;
    if (pending >= kChargeBatch) Flush();
  }
  void Flush() {
    const long steps = pending;
    // Cleared before the callback runs, so the same steps are not charged twice should it leave by
    // a Lua error.
    pending = 0;
    if (steps > 0 && g_Charge) g_Charge(L, steps);
  }
};

void InitState(MatchState& ms, lua_State* L, const char* s, std::size_t length) {
  ms.L = L;
  ms.srcInit = s;
  ms.srcEnd = s + length;
  ms.level = 0;
  ms.depth = 0;
  ms.pending = 0;
}

// Turns the digit of a back-reference into a capture index: '1' gives 0. "%0", a capture not yet
// opened and one still open, as in "(a%1)", raise an error.
int CheckCapture(MatchState* ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
    return luaL_error(ms->L, "invalid capture index");
  return l;
}

int CaptureToClose(MatchState* ms) {
  // Searches from the newest capture down, so a ')' closes the innermost open one: in "((a)b)" the
  // first ')' closes capture 2 and the second closes capture 1. Position captures carry another
  // marker and are passed over.
  for (int level = ms->level - 1; level >= 0; --level)
    if (ms->capture[level].len == kCapUnfinished) return level;
  return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the place just after one pattern item, where a repetition suffix may stand: for "%a+"
// that is the '+'. It raises an error for an item the pattern ends in the middle of.
const char* ClassEnd(MatchState* ms, const char* p) {
  switch (*p++) {
    case kEscape:
      if (*p == '\0') luaL_error(ms->L, "malformed pattern (ends with '%%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      // The body runs before the first test for ']', so a ']' directly after "[" or "[^" is a
      // member of the class: "[]x]" holds ']' and 'x'.
      do {
        if (*p == '\0') luaL_error(ms->L, "malformed pattern (missing ']')");
        if (*(p++) == kEscape && *p != '\0') p++;
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

bool MatchClass(int c, int cl) {
  bool result;
  switch (std::tolower(cl)) {
    case 'a': result = std::isalpha(c); break;
    case 'c': result = std::iscntrl(c); break;
    case 'd': result = std::isdigit(c); break;
    case 'l': result = std::islower(c); break;
    case 'p': result = std::ispunct(c); break;
    case 's': result = std::isspace(c); break;
    case 'u': result = std::isupper(c); break;
    case 'w': result = std::isalnum(c); break;
    case 'x': result = std::isxdigit(c); break;
    // The terminating zero ends a pattern, so a zero byte in the text is matched through this
    // letter instead.
    case 'z': result = c == 0; break;
    // A character that is no class letter stands for itself, which is how "%." matches only a dot.
    default: return cl == c;
  }
  // An upper-case letter means the complement: "%D" matches whatever "%d" does not.
  return std::isupper(cl) ? !result : result;
}

// `p` at the '[', `ec` at the closing ']'.
bool MatchBracketClass(int c, const char* p, const char* ec) {
  // The answer for a character found in the set; '^' turns it round, and falling out of the loop
  // gives the opposite.
  bool sig = true;
  if (*(p + 1) == '^') {
    sig = false;
    p++;
  }
  while (++p < ec) {
    if (*p == kEscape) {
      p++;
      if (MatchClass(c, Byte(*p))) return sig;
    } else if (*(p + 1) == '-' && p + 2 < ec) {
      // A range needs an end before the closing bracket, so in "[a-]" the '-' is an ordinary
      // member. Both ends are included, compared as unsigned bytes.
      p += 2;
      if (Byte(*(p - 2)) <= c && c <= Byte(*p)) return sig;
    } else if (Byte(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

// The steps of walking the pattern item from `p` to `ep`: a class's length, nothing for others.
long ClassWork(const char* p, const char* ep) { return *p == '[' ? static_cast<long>(ep - p) / kClassCharsPerStep : 0; }

bool SingleMatch(MatchState* ms, int c, const char* p, const char* ep) {
  switch (*p) {
    case '.': return true;
    case kEscape: return MatchClass(c, Byte(*(p + 1)));
    case '[':
      ms->Step(ClassWork(p, ep));
      return MatchBracketClass(c, p, ep - 1);
    default: return Byte(*p) == c;
  }
}

const char* Match(MatchState* ms, const char* s, const char* p);

// Here `p` is at the two delimiters after "%b". With "()" on "(a(b)c)d" the count goes 1, 2, 1, 0
// and the result points at the 'd'.
const char* MatchBalance(MatchState* ms, const char* s, const char* p) {
  if (*p == '\0' || *(p + 1) == '\0') luaL_error(ms->L, "unbalanced pattern");
  if (s >= ms->srcEnd || *s != *p) return nullptr;
  const char b = *p;
  const char e = *(p + 1);
  int open = 1;
  while (++s < ms->srcEnd) {
    ms->Step();
    // The closing delimiter is tested first, so when both are the same character the next
    // occurrence ends the match rather than nesting deeper.
    if (*s == e) {
      if (--open == 0) return s + 1;
    } else if (*s == b) {
      open++;
    }
  }
  return nullptr;
}

// Greedy repetition: counts how many characters in a row fit the item, then matches the rest of
// the pattern after the suffix, giving one back at a time. A count of zero is tried last.
const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  std::ptrdiff_t i = 0;
  while (s + i < ms->srcEnd && SingleMatch(ms, Byte(s[i]), p, ep)) {
    ms->Step();
    i++;
  }
  // Tries the longest repetition first, then shorter ones.
  while (i >= 0) {
    if (const char* result = Match(ms, s + i, ep + 1)) return result;
    i--;
  }
  return nullptr;
}

// Lazy repetition: the rest of the pattern is tried first, and one more character is taken only
// after it fails.
const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    if (const char* result = Match(ms, s, ep + 1)) return result;
    if (s < ms->srcEnd && SingleMatch(ms, Byte(*s), p, ep)) {
      s++;
    } else {
      return nullptr;
    }
  }
}

const char* StartCapture(MatchState* ms, const char* s, const char* p, int what) {
  if (ms->level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
  ms->capture[ms->level].init = s;
  ms->capture[ms->level].len = what;
  ms->level++;
  const char* result = Match(ms, s, p);
  // Undone on failure, so that another branch finds the captures as they were before this one;
  // EndCapture reopens its capture for the same reason.
  if (!result) ms->level--;
  return result;
}

const char* EndCapture(MatchState* ms, const char* s, const char* p) {
  const int l = CaptureToClose(ms);
  ms->capture[l].len = s - ms->capture[l].init;
  const char* result = Match(ms, s, p);
  if (!result) ms->capture[l].len = kCapUnfinished;
  return result;
}

const char* MatchCapture(MatchState* ms, const char* s, int l) {
  l = CheckCapture(ms, l);
  // A position capture holds no text: a back-reference to it never matches, as in Lua 5.1.
  if (ms->capture[l].len < 0) return nullptr;
  const std::size_t len = static_cast<std::size_t>(ms->capture[l].len);
  // Long comparisons are charged by length: a captured text of 160 bytes adds 10 steps.
  ms->Step(static_cast<long>(len / 16));
  if (static_cast<std::size_t>(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) return s + len;
  return nullptr;
}

// Keeps the matcher's nesting count right however Match leaves.
class DepthScope {
 public:
  explicit DepthScope(MatchState* ms) : m_State(ms) {
    if (++ms->depth > kMaxDepth) luaL_error(ms->L, "pattern too complex");
  }
  ~DepthScope() { --m_State->depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  MatchState* m_State;
};

// Matches the pattern at `p` against the text at `s` and returns the end of the match, or null.
// Plain items advance in the loop without nesting; captures and repetitions recurse. Nesting
// therefore follows the pattern, not the text's length: "(a)(b)" needs five levels, one to start
// and one for each parenthesis.
const char* Match(MatchState* ms, const char* s, const char* p) {
  DepthScope depth(ms);
  for (;;) {
    ms->Step();
    switch (*p) {
      case '(':
        if (*(p + 1) == ')') return StartCapture(ms, s, p + 2, kCapPosition);
        return StartCapture(ms, s, p + 1, kCapUnfinished);
      case ')':
        return EndCapture(ms, s, p + 1);
      case '\0':
        return s;
      case kEscape:
        if (*(p + 1) == 'b') {
          s = MatchBalance(ms, s, p + 2);
          if (!s) return nullptr;
          // Skips "%b" and its two delimiters.
          p += 4;
          continue;
        }
        if (*(p + 1) == 'f') {
          p += 2;
          if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
          const char* ep = ClassEnd(ms, p);
          // The class's end found, then the class tried on two characters.
          ms->Step(3 * ClassWork(p, ep));
          // Outside the text both neighbours count as a zero byte, so "%f[%w]" can match before a
          // word at the very start and "%f[%W]" after one at the very end.
          const char previous = s == ms->srcInit ? '\0' : *(s - 1);
          const char current = s < ms->srcEnd ? *s : '\0';
          if (MatchBracketClass(Byte(previous), p, ep - 1) || !MatchBracketClass(Byte(current), p, ep - 1))
            return nullptr;
          p = ep;
          continue;
        }
        if (std::isdigit(Byte(*(p + 1)))) {
          s = MatchCapture(ms, s, Byte(*(p + 1)));
          if (!s) return nullptr;
          p += 2;
          continue;
        }
        break;
      case '$':
        // Only a '$' that ends the pattern is an anchor; elsewhere it is matched as an ordinary
        // character.
        if (*(p + 1) == '\0') return s == ms->srcEnd ? s : nullptr;
        break;
      default:
        break;
    }
    const char* ep = ClassEnd(ms, p);
    ms->Step(ClassWork(p, ep));
    // False at the end of the text, yet matching goes on, since '?', '*' and '-' accept no
    // character at all.
    const bool m = s < ms->srcEnd && SingleMatch(ms, Byte(*s), p, ep);
    switch (*ep) {
      case '?':
        if (m) {
          if (const char* result = Match(ms, s + 1, ep + 1)) return result;
        }
        p = ep + 1;
        continue;
      case '*':
        return MaxExpand(ms, s, p, ep);
      case '+':
        // The required first character has been matched already, so the expansion starts after it
        // and may add nothing.
        return m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
      case '-':
        return MinExpand(ms, s, p, ep);
      default:
        if (!m) return nullptr;
        s++;
        p = ep;
        continue;
    }
  }
}

void PushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
  // With no captures, index 0 stands for the whole match from `s` to `e`; any other index past the
  // last capture is an error.
  if (i >= ms->level) {
    if (i != 0) luaL_error(ms->L, "invalid capture index");
    lua_pushlstring(ms->L, s, static_cast<std::size_t>(e - s));
    return;
  }
  const std::ptrdiff_t l = ms->capture[i].len;
  if (l == kCapUnfinished) luaL_error(ms->L, "unfinished capture");
  if (l == kCapPosition) {
    // Positions are given to Lua counted from 1: "()" matched before the third byte gives 3.
    lua_pushinteger(ms->L, ms->capture[i].init - ms->srcInit + 1);
  } else {
    lua_pushlstring(ms->L, ms->capture[i].init, static_cast<std::size_t>(l));
  }
}

int PushCaptures(MatchState* ms, const char* s, const char* e) {
  // The whole match is returned only when the pattern has no captures and `s` is given. Find
  // passes null, having pushed the start and end itself.
  const int count = (ms->level == 0 && s) ? 1 : ms->level;
  luaL_checkstack(ms->L, count, "too many captures");
  for (int i = 0; i < count; i++) PushOneCapture(ms, i, s, e);
  return count;
}

// Negative positions count from the end: with length 5, -1 becomes 5, while -9 lies before the
// start and becomes 0.
std::ptrdiff_t RelativePosition(lua_Integer pos, std::size_t length) {
  if (pos < 0) pos += static_cast<lua_Integer>(length) + 1;
  return pos >= 0 ? static_cast<std::ptrdiff_t>(pos) : 0;
}

// Plain search; each place where the first byte agrees costs a comparison of the rest.
const char* FindPlain(MatchState* ms, const char* s, std::size_t ls, const char* p, std::size_t lp) {
  if (lp == 0) return s;
  if (lp > ls) return nullptr;
  // The last place where the pattern still fits: for 5 bytes of text and a pattern of 3 it is
  // offset 2.
  const char* const last = s + (ls - lp);
  while (s <= last) {
    const void* first = std::memchr(s, *p, static_cast<std::size_t>(last - s) + 1);
    if (!first) return nullptr;
    const char* at = static_cast<const char*>(first);
    // Skipped text costs a step per 64 bytes and the comparison one per 16: after a skip of 128
    // bytes, a pattern of 32 costs 1 + 2 + 2 = 5.
    ms->Step(1 + static_cast<long>(lp / 16) + (at - s) / 64);
    if (std::memcmp(at + 1, p + 1, lp - 1) == 0) return at;
    s = at + 1;
  }
  return nullptr;
}

int FindOrMatch(lua_State* L, bool find) {
  std::size_t ls = 0;
  std::size_t lp = 0;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  std::ptrdiff_t init = RelativePosition(luaL_optinteger(L, 3, 1), ls) - 1;
  if (init < 0) {
    init = 0;
  } else if (static_cast<std::size_t>(init) > ls) {
    // A start past the end is moved to the end, where an empty pattern still matches: finding ""
    // in "abc" from 10 gives 4 and 3.
    init = static_cast<std::ptrdiff_t>(ls);
  }
  MatchState ms;
  InitState(ms, L, s, ls);
  // The pattern is looked through for special characters first.
  if (find) ms.Step(static_cast<long>(lp / 16));
  if (find && (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr)) {
    const char* found = FindPlain(&ms, s + init, ls - static_cast<std::size_t>(init), p, lp);
    ms.Flush();
    if (found) {
      lua_pushinteger(L, found - s + 1);
      lua_pushinteger(L, found - s + static_cast<std::ptrdiff_t>(lp));
      return 2;
    }
  } else {
    const bool anchor = *p == '^';
    if (anchor) p++;
    const char* s1 = s + init;
    do {
      ms.level = 0;
      if (const char* end = Match(&ms, s1, p)) {
        ms.Flush();
        if (find) {
          lua_pushinteger(L, s1 - s + 1);
          lua_pushinteger(L, end - s);
          return PushCaptures(&ms, nullptr, nullptr) + 2;
        }
        return PushCaptures(&ms, s1, end);
      }
    } while (s1++ < ms.srcEnd && !anchor);
    ms.Flush();
  }
  lua_pushnil(L);
  return 1;
}

int Find(lua_State* L) { return FindOrMatch(L, true); }
int MatchText(lua_State* L) { return FindOrMatch(L, false); }

// The iterator's upvalues are the text, the pattern and the byte offset to search from next. A
// leading '^' is no anchor here: Match takes it as an ordinary character.
int GmatchStep(lua_State* L) {
  std::size_t ls = 0;
  const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  MatchState ms;
  InitState(ms, L, s, ls);
  for (const char* src = s + static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(3))); src <= ms.srcEnd; src++) {
    ms.level = 0;
    if (const char* end = Match(&ms, src, p)) {
      ms.Flush();
      lua_Integer next = end - s;
      // Without this the same empty match would come back without end. One at the end of the text
      // stores an offset past it, so the next call returns nothing and the loop in Lua stops.
      if (end == src) next++;  // an empty match moves on by one
      lua_pushinteger(L, next);
      lua_replace(L, lua_upvalueindex(3));
      return PushCaptures(&ms, src, end);
    }
  }
  ms.Flush();
  return 0;
}

int Gmatch(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  // Drops extra arguments, so the closure takes exactly the text, the pattern and the zero offset
  // as its upvalues.
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, &GmatchStep, 3);
  return 1;
}

// Expands a replacement string: "%0" is the whole match, "%1" to "%9" are captures, and "%%" gives
// a percent sign. With captures "k" and "v", "%2=%1" becomes "v=k".
void AddString(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
  std::size_t l = 0;
  const char* replacement = lua_tolstring(ms->L, 3, &l);
  ms->Step(static_cast<long>(l / 16));
  for (std::size_t i = 0; i < l; i++) {
    if (replacement[i] != kEscape) {
      luaL_addchar(b, replacement[i]);
      continue;
    }
    i++;
    if (!std::isdigit(Byte(replacement[i]))) {
      luaL_addchar(b, replacement[i]);
    } else if (replacement[i] == '0') {
      ms->Step(static_cast<long>((e - s) / 16));
      luaL_addlstring(b, s, static_cast<std::size_t>(e - s));
    } else {
      PushOneCapture(ms, replacement[i] - '1', s, e);
      luaL_addvalue(b);
    }
  }
}

void AddValue(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
  lua_State* L = ms->L;
  switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      AddString(ms, b, s, e);
      return;
    case LUA_TFUNCTION: {
      // The function runs on the budget itself: what the matcher counted so far is charged first.
      ms->Flush();
      lua_pushvalue(L, 3);
      const int n = PushCaptures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      // The table is looked up by the first capture, or by the whole match when there is none.
      PushOneCapture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      break;
  }
  // Nil or false from the function or table keeps the matched text unchanged.
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    lua_pushlstring(L, s, static_cast<std::size_t>(e - s));
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);
}

int Gsub(lua_State* L) {
  std::size_t srcl = 0;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checkstring(L, 2);
  const int tr = lua_type(L, 3);
  // The default allows a match at each byte and one at the end: replacing "" by "-" in "abc" makes
  // 4 replacements and gives "-a-b-c-".
  const int maxCount = luaL_optint(L, 4, static_cast<int>(srcl + 1));
  const bool anchor = *p == '^';
  if (anchor) p++;
  luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                "string/function/table expected");
  int n = 0;
  MatchState ms;
  InitState(ms, L, src, srcl);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (n < maxCount) {
    ms.level = 0;
    const char* end = Match(&ms, src, p);
    if (end) {
      n++;
      AddValue(&ms, &b, src, end);
    }
    if (end && end > src) {
      src = end;
    } else if (src < ms.srcEnd) {
      // After no match or an empty one, a byte is copied and the search moves on, which keeps the
      // loop from standing still.
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor) break;
  }
  ms.Step(static_cast<long>((ms.srcEnd - src) / 16));
  ms.Flush();
  luaL_addlstring(&b, src, static_cast<std::size_t>(ms.srcEnd - src));
  luaL_pushresult(&b);
  lua_pushinteger(L, n);
  return 2;
}

}  // namespace

// Expects the table that receives the functions on top of the stack and leaves it there. The
// callback is shared by all Lua states, so a later call replaces it for earlier ones too; with
// null, steps are counted but not charged.
void InstallBoundedPatterns(lua_State* L, ChargeFn charge) {
  g_Charge = charge;
  static const luaL_Reg kFunctions[] = {{"find", &Find}, {"match", &MatchText}, {"gmatch", &Gmatch}, {"gsub", &Gsub}};
  for (const luaL_Reg& function : kFunctions) {
    lua_pushcfunction(L, function.func);
    lua_setfield(L, -2, function.name);
  }
}

}  // namespace wz::lua
