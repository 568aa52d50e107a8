// The table "std" on a host set up as the program's: its 21 functions, the generator shared with
// math.random, and std.string and std.wstring with their container half and iterator classes.
// The rows of the string classes are written once over "$S" (the class) and "$C" (a const
// object of it) and run for both classes.

#include "tests/bindings/BindingRig.h"

#include "bindings/framework/FrameworkBindings.h"
#include "game/play/Level.h"
#include "script/sbind/Declare.h"

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace wz::test {
namespace {

// Runs short Lua scripts against the bound std table and compares each result and error report
// with a table of expected rows. SetUp gives every test fresh contents in the two const strings
// and registers the helper functions under T, through which scripts reach const objects and a
// wide-string parameter. AllRows joins the plain function rows with the string rows, which
// ForClass expands once for each class. The same rows serve two tests: one executes them, the
// other checks that each name found under std is used by some row. The remaining tests sweep bad
// arguments, check wide-string conversion and const objects, and check which hosts carry the
// table.
std::string g_ConstNarrow;
std::wstring g_ConstWide;
// Set by TakeWide and not reset in SetUp, so it means something only after a take_wide call that
// was accepted in the same test.
std::wstring g_LastWide;

// Returning a const reference is what makes the script see a const object: through it the rows
// expect reads to work and calls such as append to be refused.
const std::string& ConstNarrow() { return g_ConstNarrow; }
const std::wstring& ConstWide() { return g_ConstWide; }
// A bound function taking const std::wstring& keeps what it got.
unsigned TakeWide(const std::wstring& text) {
  // The copy lets a test look at the received characters after the script call has ended.
  g_LastWide = text;
  return static_cast<unsigned>(text.size());
}

// The helpers live in their own namespace T, so they are not among the names collected under std
// and need no rows of their own.
class StdTable : public BindingRig {
 protected:
  void SetUp() override {
    // The base goes first because the registration below uses the host through lua.
    BindingRig::SetUp();
    // The two strings are globals that outlive a test, so they are refilled here; every "$C" row
    // counts on "abc", for instance $C.at(2) giving "c".
    g_ConstNarrow = "abc";
    g_ConstWide = L"abc";
    auto* t = sbind::CreateNamespace("T");
    t->AddFunction(sbind::NewFunctionClass("const_string", &ConstNarrow))
        ->AddFunction(sbind::NewFunctionClass("const_wstring", &ConstWide))
        ->AddFunction(sbind::NewFunctionClass("take_wide", &TakeWide));
    // The namespace is handed over only after its three functions have been added.
    lua->Register(t);
  }
};

// Replaces every occurrence of `from`, working on its own copy of the text. `from` must not be
// empty: an empty pattern is found at every position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that itself contains `from` is
  // not expanded again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The rows of one string class from the shared rows.
BindingGroup ForClass(const BindingGroup& group, const std::string& cls, const std::string& constObject) {
  // Only "$S" is expanded in a path, so "$S.iterator" becomes "std.string.iterator"; a "$C" there
  // would stay as written.
  BindingGroup out{Replace(group.path, "$S", cls), {}};
  for (const BindingRow& row : group.rows) {
    // Code gets both placeholders, so "$C.at(2)" turns into "T.const_string().at(2)". The expected
    // value is copied unchanged, so a shared row must give the same text for both classes; a
    // result that differs belongs in AllRows. The error text expands "$S" only.
    out.rows.push_back({Replace(Replace(row.code, "$S", cls), "$C", constObject), row.expected,
                        Replace(row.error, "$S", cls)});
  }
  return out;
}

// Spells out the whole refusal: the call, the candidate, the kinds of the arguments and the cause.
// The argument is '4', which plain Lua arithmetic would turn into a number, so the row fixes that
// a bound double parameter does not accept numeric text.
const char kSqrtRefusal[] =
    "Can't match function to call std.sqrt, candidates are:\nstd.sqrt(double)\nParameters are:\n* string\n"
    "Caused by: no one can be used.\n";

// Each row holds a script, its expected result as text and, for some, text from the report. A
// refused call yields nil and the script goes on, whereas math.random(0) raises a Lua error that
// ends the chunk. Such rows store their value in the global O beforehand, and the expected text is
// what O holds.
std::vector<BindingGroup> FunctionRows() {
  // The random rows depend on the Microsoft C runtime's rand, which yields 41, 18467, 6334 after
  // seed 1 and has a maximum of 32767. math.random draws from the same sequence: math.random(10)
  // takes 41, and 41 / 32767 * 10 is about 0.01, giving 1; math.random(5, 6) takes 18467, and
  // 18467 / 32767 * 2 is about 1.13, giving 5 + 1 = 6. Booleans count as 0 and 1 for a double
  // parameter. The square root of -1 is tested by being unequal to itself, as NaN is.
  return {{"std",
           {
               {"return std.abs(-0.5)", "0.5"},
               {"return std.acos(1)", "0"},
               {"return std.asin(0)", "0"},
               {"return std.atan(0)", "0"},
               {"return std.atan2(1, 0) == math.pi / 2", "true"},
               {"return std.atof('2.5e2xyz')", "250"},
               {"return std.atof('abc') + std.atof('')", "0"},
               {"return std.atof(nil)", "0"},
               {"return std.ceil(1.25)", "2"},
               {"return std.cos(0)", "1"},
               {"return std.sin(0)", "0"},
               {"return std.tan(0)", "0"},
               {"return std.cosh(0)", "1"},
               {"return std.sinh(0)", "0"},
               {"return std.tanh(0)", "0"},
               {"return std.exp(0)", "1"},
               {"return std.floor(false)", "0"},
               {"return std.floor(-1.5)", "-2"},
               {"return std.log(1)", "0"},
               {"return std.log10(1000)", "3"},
               {"return std.pow(2, 10)", "1024"},
               {"return std.sqrt(true)", "1"},
               {"return std.sqrt(-1) ~= std.sqrt(-1)", "true"},
               {"std.srand(1) return std.rand() .. ',' .. std.rand() .. ',' .. std.rand()", "41,18467,6334"},
               {"std.srand(0) return std.rand()", "38"},
               {"std.srand(1) return math.random() == 41 / 32767", "true"},
               {"math.randomseed(1) return std.rand()", "41"},
               {"std.srand(1) return math.random(10) .. ',' .. math.random(5, 6)", "1,6"},
               // Refusals: wrong kinds and counts of arguments.
               {"return std.sqrt('4')", "nil", kSqrtRefusal},
               {"return std.rand(5)", "nil", "Can't match function to call std.rand"},
               {"return std.atan2(1)", "nil", "Can't match function to call std.atan2"},
               {"return std.sqrt(nil)", "nil", "* lua type: nil\nCaused by: no one can be used."},
               {"return std.sqrt({})", "nil", "* table\nCaused by: no one can be used."},
               {"return std.sqrt(std.string('4'))", "nil", "* custom class: std.string\n"},
               {"return std.srand('1')", "nil", "std.srand(int)"},
               {"return std.atof(4)", "nil", "std.atof(const char*)"},
               {"O = 'before' math.random(0)", "before", "interval is empty"},
           }}};
}

// Rows for both string classes. "$S" is the class, "$C" a const object holding "abc".
std::vector<BindingGroup> StringRows() {
  // A number after a text is a count, but after a string object it is a position: $S('abc', 2) is
  // "ab", $S($S('abc'), 2) is "c". Counts beyond the text are cut to its length, and nil acts as
  // an empty text. Positions are 32-bit unsigned, so -1 arrives as 4294967295, the value of npos,
  // and erase(1, -1) removes everything from position 1. `_end` has its underscore because `end`
  // is a Lua keyword. Lua does not consult __eq for a string and a userdata, so those rows fetch
  // it from the metatable.
  return {
      {"$S",
       {
           // Constructors.
           {"return $S().length()", "0"},
           {"return $S('abc')", "abc"},
           {"return $S(nil).length()", "0"},
           {"return $S('abc', 2)", "ab"},
           {"return $S('abc', 99)", "abc"},
           {"return $S($S('abc'), 2)", "c"},
           {"return $S($S('abcdef'), 1, 3)", "bcd"},
           {"return $S(3, 'x')", "xxx"},
           {"return $S($S('copy'))", "copy"},
           {"return $S(3, 'xy')", "nil", "Can't match constructor to create $S"},
           {"return $S(3, '')", "nil", "Can't match constructor to create $S"},
           {"return $S($S('abc'), 9)", "nil", "basic_string"},
           // append: chained through the reference it returns.
           {"local s = $S('abc') s.append('de').append('f') return s", "abcdef"},
           {"local s = $S('a') s.append('xyz', 2) return s", "axy"},
           {"local s = $S('a') s.append('xy', 100) return s", "axy"},
           {"local s = $S('a') s.append(nil) s.append(nil, 5) return s", "a"},
           {"local s = $S('a') s.append($S('hello'), 1, 3) return s", "aell"},
           {"local s = $S('a') s.append($S('hello')) return s", "ahello"},
           {"local s = $S('a') s.append(2, 'z') return s", "azz"},
           {"local t, s = $S('xyz'), $S('a') s.append(t.begin(), t._end()) return s", "axyz"},
           {"local s = $S('a') s.append($C.begin(), $C._end()) return s", "aabc"},
           {"local t, s = $S('xyz'), $S('a') s.append(t.rbegin(), t.rend()) return s", "azyx"},
           {"local s = $S('a') s.append($C.rbegin(), $C.rend()) return s", "acba"},
           {"O = $S('a') O.append($S('hello'), 9, 1)", "a", "basic_string"},
           {"local t = $S('xyz') O = $S('a') O.append(t._end(), t.begin())", "a", "sequence: the range"},
           // assign.
           {"local s = $S('abc') s.assign('q') return s", "q"},
           {"local s = $S('abc') s.assign('qrs', 2) return s", "qr"},
           {"local s = $S('abc') s.assign('qrs', 99) return s", "qrs"},
           {"local s = $S('abc') s.assign($S('hello'), 1, 2) return s", "el"},
           {"local s = $S('abc') s.assign($S('hello')) return s", "hello"},
           {"local s = $S('abc') s.assign(2, 'z') return s", "zz"},
           {"local t, s = $S('xyz'), $S('a') s.assign(t.begin(), t._end()) return s", "xyz"},
           {"local s = $S('a') s.assign($C.begin(), $C._end()) return s", "abc"},
           {"local t, s = $S('xyz'), $S('a') s.assign(t.rbegin(), t.rend()) return s", "zyx"},
           {"local s = $S('a') s.assign($C.rbegin(), $C.rend()) return s", "cba"},
           {"local s = $S('abc') s.assign(s.begin() + 1, s._end()) return s", "bc"},
           // at, c_str, capacity, compare.
           {"return $S('abc').at(0)", "a"},
           {"return $C.at(2)", "c"},
           {"O = $S('abc') O.at(99)", "abc", "basic_string"},
           {"return $S('abc').c_str()", "abc"},
           {"return $C.c_str()", "abc"},
           {"return $S('abc').capacity() >= 3", "true"},
           {"return $S('abc').compare($S('abd')) < 0", "true"},
           {"return $S('abc').compare(1, 2, $S('bc'))", "0"},
           {"return $S('abc').compare('abc')", "0"},
           {"return $S('abc').compare(nil) > 0", "true"},
           {"return $S('abc').compare(0, 1, 'a')", "0"},
           {"return $S('abc').compare(9, 1, 'a')", "nil", "basic_string"},
           // erase by position and by iterators.
           {"local s = $S('abcdef') s.erase(1, 2) return s", "adef"},
           {"local s = $S('abc') s.erase(1, -1) return s", "a"},
           {"O = $S('abc') O.erase(9, 1)", "abc", "basic_string"},
           {"local s = $S('abc') return s.erase(s.begin()).value .. s.c_str()", "bbc"},
           {"local s = $S('abcd') return s.erase(s.begin() + 1, s.begin() + 3).value .. s.c_str()", "dad"},
           {"O = $S('abc') O.erase(O._end())", "abc", "no element to erase"},
           {"local t = $S('x') O = $S('abc') O.erase(t.begin())", "abc", "another container"},
           // Searches.
           {"return $S('abc').find('b', 0)", "1"},
           {"local s = $S('abc') return s.find('z', 0) == $S.npos and s.find('z', 0)", "4294967295"},
           {"return $S('abcbc').find('bcx', 2, 2)", "3"},
           {"return $S('abc').find('bc', 0, 99)", "1"},
           {"return $S('abc').find($S('c'), 0)", "2"},
           {"return $S('abc').find(nil, 1)", "1"},
           {"return $S('abc').find('a', 9)", "4294967295"},
           {"return $S('aab').find_first_not_of('a', 0)", "2"},
           {"return $S('aab').find_first_not_of('ab', 0, 1)", "2"},
           {"return $S('aab').find_first_not_of($S('a'), 0)", "2"},
           {"return $S('abc').find_first_of('xc', 0)", "2"},
           {"return $S('abc').find_first_of('cx', 0, 1)", "2"},
           {"return $S('abc').find_first_of($S('b'), 0)", "1"},
           {"return $S('abb').find_last_not_of('b', -1)", "0"},
           {"return $S('abb').find_last_not_of('bx', -1, 1)", "0"},
           {"return $S('abb').find_last_not_of($S('b'), -1)", "0"},
           {"return $S('abca').find_last_of('a', -1)", "3"},
           {"return $S('abca').find_last_of('ax', -1, 1)", "3"},
           {"return $S('abca').find_last_of($S('b'), -1)", "1"},
           {"return $S('abca').rfind('ab', -1)", "0"},
           {"return $S('abab').rfind('abx', -1, 2)", "2"},
           {"return $S('abab').rfind($S('ba'), -1)", "1"},
           {"return $S('abc').find('b')", "nil", "Can't match method to call '$S.find'"},
           // insert by position and by iterators.
           {"local s = $S('ac') s.insert(1, 'b') return s", "abc"},
           {"local s = $S('ac') s.insert(1, 'bxy', 1) return s", "abc"},
           {"local s = $S('ac') s.insert(1, 'b', 50) return s", "abc"},
           {"local s = $S('ac') s.insert(1, $S('b')) return s", "abc"},
           {"local s = $S('ac') s.insert(1, $S('xbx'), 1, 1) return s", "abc"},
           {"local s = $S('ac') s.insert(1, 2, 'b') return s", "abbc"},
           {"local s = $S('ac') s.insert(s.begin() + 1, 2, 'b') return s", "abbc"},
           {"local s = $S('ac') return s.insert(s.begin() + 1, 'b').value .. s.c_str()", "babc"},
           {"local s, t = $S('ad'), $S('bc') s.insert(s.begin() + 1, t.begin(), t._end()) return s", "abcd"},
           {"local s = $S('ad') s.insert(s.begin() + 1, $C.begin() + 1, $C._end()) return s", "abcd"},
           {"local s, t = $S('ad'), $S('cb') s.insert(s.begin() + 1, t.rbegin(), t.rend()) return s", "abcd"},
           {"local s = $S('ad') s.insert(s.begin() + 1, $C.rbegin(), $C.rend()) return s", "acbad"},
           {"O = $S('abc') O.insert(99, 'x')", "abc", "basic_string"},
           // length, max_size, push_back, replace, reserve, resize, rfind, substr.
           {"return $S('abc').length()", "3"},
           {"local m = $S('abc').max_size() return m > 3 and m <= 4294967295", "true"},
           {"local s = $S('ab') s.push_back('c') return s", "abc"},
           {"local s = $S('abc') s.replace(1, 1, 'xy') return s", "axyc"},
           {"local s = $S('abc') s.replace(1, 1, $S('z')) return s", "azc"},
           {"local s = $S('abc') s.replace(1, 1, 'xyz', 2) return s", "axyc"},
           {"local s = $S('abc') s.replace(1, 1, 'x', 77) return s", "axc"},
           {"local s = $S('abc') s.replace(0, -1, 2, 'q') return s", "qq"},
           {"O = $S('abc') O.replace(9, 1, 'x')", "abc", "basic_string"},
           {"local s = $S('abc') s.reserve(64) return s.capacity() >= 64 and s.c_str()", "abc"},
           {"local s = $S('abc') s.resize(5, 'z') return s", "abczz"},
           {"return $S('abca').rfind('ab', 2)", "0"},
           {"return $S('abc').substr(1, $S.npos)", "bc"},
           {"local s = $S('abc') return s.substr(1, -1) == s.substr(1, $S.npos)", "true"},
           {"return $S('abc').substr(9, 1)", "nil", "basic_string"},
           {"return $C.substr(0, 1)", "nil", "Can't match method to call '$S.substr const'"},
           {"return $C.find('b', 0) .. $C.length()", "13"},
           // Operators.
           {"return tostring($S('abc'))", "abc"},
           {"return $S('ab') + $S('c')", "abc"},
           {"return $S('ab') + 'c'", "abc"},
           {"return $S('ab') .. $S('c')", "abc"},
           {"return $S('ab') .. 'c'", "abc"},
           {"return 'a' .. $S('bc')", "abc"},
           {"return $S('abc') == $S('abc')", "true"},
           {"return $S('abc') ~= $S('abd')", "true"},
           {"return $S('abc') == 'abc'", "false"},
           {"local eq = getmetatable($S('a')).__eq return tostring(eq($S('abc'), 'abc')) .. tostring(eq('abc', $S('abc')))",
            "truetrue"},
           {"return getmetatable($S('a')).__eq($S(''), nil)", "true"},
           {"return $S('abc') .. 5", "nil", "Can't match method to call '$S.__concat'"},
           {"return $S.npos .. ' ' .. $S('x').npos", "4294967295 4294967295"},
           // The container half.
           {"local s = $S('abc') s.clear() return s.empty()", "true"},
           {"return $S('abc').empty()", "false"},
           {"return $S('abc').size()", "3"},
           {"local a, b = $S('a'), $S('b') a.swap(b) return a.c_str() .. b.c_str()", "ba"},
           {"return $S('abc').begin().value .. $S('abc').rbegin().value", "ac"},
           {"local s = $S('abc') return (s._end() - 1).value .. (s.rend() - 1).value", "ca"},
           {"local s = $S('') return s.begin() == s._end() and s.rbegin() == s.rend()", "true"},
           // Hostile arguments: wrong types, nil, a const object, another class, a destroyed object.
           {"local s = $S('abc') s.append({}) return s", "abc", "Can't match method to call '$S.append'"},
           {"local s = $S('abc') s.insert(nil, 'x') return s", "abc", "Can't match method to call '$S.insert'"},
           {"return $C.append('x')", "nil", "Can't match method to call '$S.append const'"},
           {"local s = $S('abc') s.swap($C) return s", "abc", "Can't match method to call '$S.swap'"},
           {"local s = $S('abc') local t = $S('x') getmetatable(t).__gc(t) s.append(t) return s", "abc",
            "Can't match method to call '$S.append'"},
           {"local s = $S('abc') getmetatable(s).__gc(s) return s.length()", "nil", "null object"},
       }},
      {"$S.iterator",
       {
           {"local s = $S('abc') s.begin().value = 'x' return s", "xbc"},
           {"local s = $S('abc') local i = s.begin() i.inc() i.inc() i.dec() return i.value", "b"},
           {"local s = $S('abc') return s.begin() == s.begin()", "true"},
           {"local s = $S('abc') return (s.begin() + 2).value", "c"},
           {"local s = $S('abc') return tostring(s.begin() < s._end()) .. tostring(s._end() <= s.begin())", "truefalse"},
           {"local s = $S('abc') return (s._end() - 1).value", "c"},
           {"local s = $S('abc') local i = s.begin() return i == s.begin() + 0", "true"},
           {"local s = $S('abc') return s.begin() == $S('abc').begin()", "false"},
           {"local s = $S('abc') s.begin().value = 'xy' return s", "abc", "can't convert params to call setter"},
           {"O = $S('abc') O._end().value = 'x'", "abc", "the end position has no element"},
           {"O = $S('abc') O._end().inc()", "abc", "can't move past the end"},
           {"local s = $S('abc') local i = s.begin() + 3 s.clear() return i.value", "nil", "not in its container"},
           {"local s = $S('abc') return (s.begin() + 9).value", "nil", "outside its container"},
       }},
      {"$S.const_iterator",
       {
           {"local i = $C.begin() i.inc() return i.value", "b"},
           {"local i = $C._end() i.dec() return i.value", "c"},
           {"return tostring($C.begin() == $C.begin()) .. tostring($C.begin() ~= $C._end())", "truetrue"},
           {"return tostring($C.begin() < $C._end()) .. tostring($C.begin() <= $C.begin())", "truetrue"},
           {"return ($C.begin() + 1).value .. ($C._end() - 3).value", "ba"},
           {"local s = $S('abc') return s.begin() == $C.begin()", "false"},
           {"local i = $C.begin() i.value = 'x' return $C", "abc", "no setter available"},
       }},
      {"$S.reverse_iterator",
       {
           {"local s = $S('abc') s.rbegin().value = 'z' return s", "abz"},
           {"local s = $S('abc') local i = s.rbegin() i.inc() return i.value", "b"},
           {"local s = $S('abc') local i = s.rend() i.dec() return i.value", "a"},
           {"local s = $S('abc') return tostring(s.rbegin() < s.rend()) .. tostring(s.rend() <= s.rbegin())", "truefalse"},
           {"local s = $S('abc') return (s.rbegin() + 2).value .. (s.rend() - 1).value", "aa"},
           {"local s = $S('abc') return s.rbegin() == s.rbegin()", "true"},
       }},
      {"$S.const_reverse_iterator",
       {
           {"local i = $C.rbegin() i.inc() return i.value", "b"},
           {"local i = $C.rend() i.dec() return i.value", "a"},
           {"return tostring($C.rbegin() < $C.rend()) .. tostring($C.rbegin() <= $C.rbegin())", "truetrue"},
           {"return ($C.rbegin() + 1).value .. ($C.rend() - 1).value", "ba"},
           {"return $C.rbegin() == $C.rbegin()", "true"},
           {"local i = $C.rbegin() i.value = 'x' return $C", "abc", "no setter available"},
       }},
  };
}

std::vector<BindingGroup> AllRows() {
  // The function rows must stay the first group, because EveryBoundNameHasARow removes rows from
  // groups.front().
  std::vector<BindingGroup> groups = FunctionRows();
  for (const BindingGroup& group : StringRows()) {
    // The const object has to be of the same class as the one being expanded; rows such as
    // $S('a').append($C.begin(), $C._end()) rely on matching iterator types.
    groups.push_back(ForClass(group, "std.string", "T.const_string()"));
    groups.push_back(ForClass(group, "std.wstring", "T.const_wstring()"));
  }
  // Where the classes differ: one character is a char and a text alike to std.string.
  groups.push_back({"std.string",
                    {{"return std.string('abca').rfind('a', std.string.npos)", "nil", "Caused by: ambiguity."},
                     {"local s = std.string('abc') s.append(std.wstring('x')) return s", "abc",
                      "Can't match method to call 'std.string.append'"},
                     {"local s = std.string('ac') s.insert(s.begin(), 2, 'bb') return s", "ac",
                      "insert(const std.string.iterator&, unsigned, const char&)\n"}}});
  // The bytes 195 169 are the UTF-8 form of one character, so they count as length 1, and
  // push_back accepts them as a single wchar_t. Two plain letters such as 'ab' are not one
  // character and are refused where wchar_t is wanted. A byte that is not valid UTF-8, such as a
  // lone 233, still becomes one character and comes back from c_str as the same byte. A single
  // letter is no ambiguity here: rfind('a', npos) in "abca" gives 3.
  groups.push_back({"std.wstring",
                    {{"return std.wstring('abca').rfind('a', std.wstring.npos)", "3"},
                     {"return std.wstring('\\195\\169').length()", "1"},
                     {"return std.wstring('\\233').c_str() == '\\233'", "true"},
                     {"return std.wstring('x\\233y\\195').c_str() == 'x\\233y\\195'", "true"},
                     {"return std.wstring('\\195\\169t\\195\\169').find('t', 0)", "1"},
                     {"local w = std.wstring('a\\195\\169') w.push_back('\\195\\169') return w.length()", "3"},
                     {"return std.wstring('\\195\\169').at(0)", "\xc3\xa9"},
                     {"return std.wstring('ab').rfind('\\195\\169', -1)", "4294967295"},
                     {"return std.wstring(2, 'ab')", "nil", "Can't match constructor to create std.wstring"},
                     {"local s = std.wstring('abc') s.append(std.string('x')) return s", "abc",
                      "Can't match method to call 'std.wstring.append'"},
                     {"local s = std.wstring('ac') s.insert(s.begin(), 2, 'bb') return s", "ac",
                      "insert(const std.wstring.iterator&, unsigned, const wchar_t&)\n"}}});
  return groups;
}

// Only the rows present are checked here; a binding that has no row at all is caught by the next
// test.
TEST_F(StdTable, EveryRowGivesItsValueAndReport) { ExpectRows(AllRows()); }

TEST_F(StdTable, EveryBoundNameHasARow) {
  // The names come from the bound table itself, so a newly bound function or method makes this
  // test fail until a row uses it.
  const std::set<std::string> names = BoundNames("std");
  // These samples cover different kinds of entry: functions, a constructor written as "()",
  // methods, a constant, metamethods and iterator members. Without them, a collection that skipped
  // a kind would go unnoticed, since the coverage check below can only complain about names it is
  // given.
  for (const char* name : {"std.sqrt", "std.rand", "std.string.()", "std.string.append", "std.string.npos",
                           "std.string.__concat", "std.string.__tostring", "std.wstring.iterator.value",
                           "std.wstring.const_reverse_iterator.__lt", "std.wstring.reverse_iterator.inc"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
  EXPECT_EQ(names.count("std.string.iterator.()"), 0u);  // iterators have no constructors
  // The complete table has to pass before the reduced ones further down can show anything: their
  // expected failure must come from the removed rows alone.
  ExpectEveryNameCovered("std", AllRows());
  // The rows of the first group without those whose code holds `text`.
  auto without = [](const std::string& text) {
    // AllRows builds a new vector on each call, so rows removed here do not affect the other copy
    // or any later test.
    std::vector<BindingGroup> groups = AllRows();
    auto& rows = groups.front().rows;
    // The match is against the code alone, not the expected value or the error. The text "atan2"
    // therefore drops both the row that compares with math.pi / 2 and the refusal row calling
    // std.atan2(1).
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&text](const BindingRow& row) { return row.code.find(text) != std::string::npos; }),
               rows.end());
    return groups;
  };
  // A name without a row fails.
  const std::vector<BindingGroup> partial = without("atan2");
  // The macro passes only if the statement produces exactly one non-fatal failure containing the
  // given text. The filter must therefore leave exactly one name uncovered; removing a row that is
  // the sole user of a second name would break this check.
  EXPECT_NONFATAL_FAILURE(ExpectEveryNameCovered("std", partial), "no row names std.atan2");
  // A name covers only itself as a whole word: "std.atan2(" does not name std.atan.
  const std::vector<BindingGroup> longer = without("atan(");
  EXPECT_NONFATAL_FAILURE(ExpectEveryNameCovered("std", longer), "no row names std.atan");
}

// Every method of the string classes and their iterators, with a wrong type, nil, a const object,
// another class and a destroyed object in each argument position.
TEST_F(StdTable, HostileArgumentsNeverBreakTheHost) {
  for (const char* cls : {"std.string", "std.wstring"}) {
    // The opposite class is used, since std.string and std.wstring are not accepted in place of
    // each other.
    const std::string other = std::string(cls) == "std.string" ? "std.wstring('x')" : "std.string('x')";
    const std::string constObject = std::string(cls) == "std.string" ? "T.const_string()" : "T.const_wstring()";
    // Each entry is a Lua expression, not a value, so it can be written straight into a call. The
    // last one wraps several statements in a function called on the spot: it creates an object,
    // runs its __gc by hand and returns the userdata, whose object is then already destroyed.
    const std::vector<std::string> hostile = {
        "{}", "nil", "true", constObject, other, cls + std::string("('abc').begin()"),
        "(function() local d = " + std::string(cls) + "('x') getmetatable(d).__gc(d) return d end)()"};
    int calls = SweepHostileArguments(cls, std::string(cls) + "('abc')", hostile);
    // The iterator receivers are expressions too; the const reverse iterator comes from the const
    // object, so the sweep also works on the shared global string.
    calls += SweepHostileArguments(std::string(cls) + ".iterator", std::string(cls) + "('abc').begin()", hostile);
    calls += SweepHostileArguments(std::string(cls) + ".const_reverse_iterator", constObject + ".rbegin()", hostile);
    // A lower bound on the calls made, so that a sweep that finds no methods or stops early cannot
    // pass by doing nothing.
    EXPECT_GT(calls, 1000) << cls;
  }
  // Both const strings took part as arguments and as the source of iterators, so any call that
  // wrote through constness would show up here.
  EXPECT_EQ(g_ConstNarrow, "abc");
  EXPECT_EQ(g_ConstWide, L"abc");
}

TEST_F(StdTable, WideStringParameterTakesALuaString) {
  // The four bytes around the accented letter and its neighbours make three characters: "h", the
  // pair 195 169 as one, and "!".
  EXPECT_EQ(Eval("return T.take_wide('h\\195\\169!')"), "3");
  EXPECT_EQ(g_LastWide, L"h\u00e9!");
  // An existing wide string object is accepted by the same parameter as a Lua string, and nil in
  // the next call arrives as an empty text rather than being refused.
  EXPECT_EQ(Eval("return T.take_wide(std.wstring('ab'))"), "2");
  EXPECT_EQ(Eval("return T.take_wide(nil)"), "0");
  // A text stops at its first zero byte, as the constructor from a text takes it.
  EXPECT_EQ(Eval("return T.take_wide('ab\\0cd')"), "2");
  EXPECT_EQ(Eval("return T.take_wide('\\233')"), "1");
  // The invalid byte 233 is 0xE9 and is stored as 0xDC00 + 0xE9 = 0xDCE9, a lone low surrogate.
  // Valid UTF-8 does not decode to that value, which is how the original byte can be restored on
  // the way back to Lua.
  EXPECT_EQ(g_LastWide, std::wstring(1, static_cast<wchar_t>(0xDCE9)));
  // All the conversions so far must have been accepted silently. The check also has to stand
  // before the refused calls, whose reports are counted from here on.
  EXPECT_TRUE(TakeReports().empty());
  // A number is refused, although Lua itself would readily turn 4 into text.
  EXPECT_EQ(Eval("return T.take_wide(4)"), "nil");
  EXPECT_EQ(TakeReports().size(), 1u);
  EXPECT_EQ(Eval("return T.take_wide(std.string('ab'))"), "nil");
  // The count is one again, not two, because the earlier TakeReports call already took the first
  // report.
  EXPECT_EQ(TakeReports().size(), 1u);
}

TEST_F(StdTable, ConstStringIsNotChanged) {
  // Reading through an iterator of a const object is allowed; only changes are refused.
  EXPECT_EQ(Eval("local i = T.const_string().begin() return i.value"), "a");
  // Each refused call is reported and the script goes on.
  Eval("T.const_string().append('x') T.const_string().clear()");
  // Two reports show that the second call was reached: a refused call does not raise an error that
  // would end the chunk.
  EXPECT_EQ(TakeReports().size(), 2u);
  EXPECT_EQ(g_ConstNarrow, "abc");
}

// A host the program makes for a script gets none of the tables; the framework's hosts get std
// before any script runs.
TEST_F(StdTable, FrameworkHostsCarryStd) {
  // A second host is made here because the fixture's own one already has tables registered.
  wz::lua::CLua bare(std::wstring(), false);
  // The failing case of a Lua assert raises an error, so the result of Run tells whether the
  // condition held. This has to run before the registration below, which adds std to the same
  // host.
  EXPECT_TRUE(bare.Run(std::string("assert(std == nil)")));
  wz::bindings::RegisterFrameworkBindings(bare);
  // Using a class and looking up a function checks that both halves of the table arrived, not
  // merely that a table named std exists.
  EXPECT_TRUE(bare.Run(std::string("assert(std.string('x').length() == 1 and std.rand)")));
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace wz::test
