/*
 * Runs small Lua chunks on a host and compares the resulting text and the error boxes with what a
 * row expects, then checks from the registered tables themselves that the rows name each binding.
 * The error box writes into one process-wide list, which TakeReports empties, so a check that
 * wants only its own reports must take the old ones first. Eval passes its result through the Lua
 * globals __row and O. The table walks use the Lua stack directly, and each leaves it as high as
 * it found it.
 */
#include "tests/bindings/BindingRig.h"

#include "bindings/framework/FrameworkBindings.h"
#include "script/sbind/GenericClass.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>

namespace wz::test {

namespace {

// The error box is a bare function without a context argument, so its texts need a place that is
// not part of a fixture object.
std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}

void RecordBox(const char*, const char* text) { Reports().push_back(text); }

// A string under this key marks a table as a class. BoundNames looks the class up by that string
// and leaves the key itself out of the names.
const char kTagKey[] = "__SBIND_LUANAMESPACEDESCRIPTIONTAG";

// What a script writes to reach an operator.
const std::map<std::string, std::vector<std::string>> kOperatorSpellings = {
    {"__add", {"+"}},      {"__sub", {"-"}},           {"__mul", {"*"}},   {"__div", {"/"}},
    {"__mod", {"%"}},      {"__unm", {"-"}},           {"__eq", {"==", "~="}}, {"__lt", {"<", ">"}},
    {"__le", {"<=", ">="}}, {"__tostring", {"tostring("}}, {"__concat", {".."}}, {"__call", {"("}},
};

// The cast matters because isalnum is undefined for negative values, which a plain char can hold.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether `code` holds `name` as a whole word whose preceding character passes `before` (a plain
// search: this runs for every bound name against every row of its group).
template <typename Before>
bool HoldsWord(const std::string& code, const std::string& name, Before before) {
  if (name.empty()) return false;
  // A rejected hit does not end the search: in "GetChildRef() GetChild()" the name GetChild first
  // fails on the following R and then matches the second word.
  for (std::size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if (end < code.size() && IsWordChar(code[end])) continue;
    if (before(at)) return true;
  }
  return false;
}

// `global`: the name is a field of the globals table, written without a table before it.
bool Names(const std::string& code, const std::string& name, bool global = false) {
  // Constructors are matched by the caller, which knows the path that stands before the
  // parenthesis.
  if (name == "()") return false;
  if (global) {
    return HoldsWord(code, name, [&code](std::size_t at) {
      return at == 0 || (code[at - 1] != '.' && !IsWordChar(code[at - 1]));
    });
  }
  // One metamethod can serve two spellings: Lua evaluates a > b as b < a and a ~= b as the
  // negation of __eq.
  const auto spelled = kOperatorSpellings.find(name);
  if (spelled != kOperatorSpellings.end()) {
    for (const std::string& text : spelled->second) {
      if (code.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Only a dot counts, so a row that shows the refusal of o:GetId() does not cover GetId.
  return HoldsWord(code, name, [&code](std::size_t at) { return at > 0 && code[at - 1] == '.'; });
}

}  // namespace

void BindingRig::SetUp() {
  Reports().clear();
  m_DefaultBox = wz::lua::CLua::GetErrorBox();
  // The recorder is in place before the host exists, so reports made while the tables are
  // registered do not reach the default box.
  wz::lua::CLua::SetErrorBox(&RecordBox);
  lua = std::make_unique<wz::lua::CLua>(std::wstring(), false);
  wz::bindings::RegisterFrameworkBindings(*lua);
}

void BindingRig::TearDown() {
  // The host is closed while the recorder is still set, so a report from a finalizer is recorded
  // and then cleared.
  lua.reset();
  wz::lua::CLua::SetErrorBox(m_DefaultBox);
  Reports().clear();
}

std::string BindingRig::Eval(const std::string& code) {
  lua_State* L = lua->GetLuaState();
  // Both globals are cleared first, otherwise a chunk stopped by an error would show the previous
  // row's value.
  lua->Run(std::string("__row = nil O = nil"));
  // The function lets the row use its own return, and the line break before "end" keeps a trailing
  // Lua comment from swallowing it. Without a return, value is nil and __row becomes "nil".
  lua->Run("local value = (function()\n" + code + "\nend)()\n__row = tostring(value)");
  // A row that names its object shows the object's state, also after a Lua error stopped it.
  lua->Run(std::string("if type(O) == 'function' then __row = tostring(O()) elseif O ~= nil then __row = tostring(O) "
                       "elseif __row == nil then __row = 'nil' end"));
  lua_getglobal(L, "__row");
  // The text is copied before the pop, because Lua guarantees the pointer only while the value is
  // on the stack.
  std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<no value>";
  lua_pop(L, 1);
  return value;
}

bool BindingRig::Run(const std::string& code) { return lua->Run(code); }

std::vector<std::string> BindingRig::TakeReports() {
  std::vector<std::string> reports;
  reports.swap(Reports());
  return reports;
}

void BindingRig::ExpectRows(const std::vector<BindingGroup>& groups) {
  for (const BindingGroup& group : groups) {
    for (const BindingRow& row : group.rows) {
      SCOPED_TRACE(group.path + ": " + row.code);
      TakeReports();
      const std::string value = Eval(row.code);
      const std::vector<std::string> reports = TakeReports();
      if (!row.error.empty()) {
        // A failed ASSERT leaves ExpectRows, so the rows after it do not run; it also guards the
        // access to reports[0].
        ASSERT_EQ(reports.size(), 1u) << "value " << value;
        EXPECT_NE(reports[0].find(row.error), std::string::npos) << reports[0];
        // The host goes on with the next line.
        EXPECT_EQ(Eval("return 1 + 1"), "2");
        EXPECT_TRUE(TakeReports().empty());
      } else {
        for (const std::string& report : reports) ADD_FAILURE() << "report: " << report;
      }
      // Refused rows are compared as well, which is how they show the state that the refusal left
      // behind.
      EXPECT_EQ(value, row.expected);
    }
  }
}

std::vector<std::string> BindingRig::MethodNames(const std::string& path) {
  std::vector<std::string> names;
  sbind::impl::GenericClass* cls = lua->FindClassByName(path.c_str());
  if (!cls) {
    ADD_FAILURE() << "no class " << path;
    return names;
  }
  lua_State* L = lua->GetLuaState();
  cls->PushLookupTable(*lua, L, false);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    const auto* entry = static_cast<const sbind::impl::LookupEntry*>(lua_touserdata(L, -1));
    // The key's type is tested before lua_tostring, which would turn a number key into a string in
    // place and confuse lua_next.
    if (lua_type(L, -2) == LUA_TSTRING && entry && entry->kind == sbind::impl::LookupEntry::Kind::Method) {
      names.push_back(lua_tostring(L, -2));
    }
    // Only the value is popped; lua_next needs the key to find the next entry, and removes the
    // last key itself.
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return names;
}

// Each method gets 1 + 2 + 3 + 4 = 10 argument layouts per hostile value, so nine values make 90
// calls.
int BindingRig::SweepHostileArguments(const std::string& path, const std::string& make,
                                      const std::vector<std::string>& hostile) {
  int calls = 0;
  for (const std::string& method : MethodNames(path)) {
    for (int arity = 1; arity <= 4; ++arity) {
      for (int position = 0; position < arity; ++position) {
        for (const std::string& value : hostile) {
          std::string args;
          // For arity 3, position 1 and the value nil this builds "0, nil, 0".
          for (int i = 0; i < arity; ++i) args += (i ? ", " : "") + (i == position ? value : std::string("0"));
          const std::string code = "local o = " + make + "\no." + method + "(" + args + ")";
          SCOPED_TRACE(code);
          // The result is ignored, since both a refusal and a success are allowed here.
          lua->Run(code);
          ++calls;
          TakeReports();
          EXPECT_EQ(Eval("return 1 + 1"), "2");
          EXPECT_TRUE(TakeReports().empty());
        }
      }
    }
  }
  return calls;
}

std::set<std::string> BindingRig::BoundNames(const char* root) {
  std::set<std::string> names;
  lua_State* L = lua->GetLuaState();
  std::set<const void*> seen;
  // Walks the table on top of the stack and leaves it there. A table already seen is skipped,
  // which ends cycles and lists a shared table under the first path that reached it.
  std::function<void(const std::string&)> walk = [&](const std::string& path) {
    // The table at the top is the one at `path`.
    if (!seen.insert(lua_topointer(L, -1)).second) return;
    lua_getfield(L, -1, kTagKey);
    const bool isClass = lua_isstring(L, -1);
    if (isClass) {
      sbind::impl::GenericClass* cls = lua->FindClassByName(lua_tostring(L, -1));
      if (cls) {
        // Constructors and operators are asked of the class object, the other members come from
        // its lookup table.
        if (cls->HasConstructors()) names.insert(path + ".()");
        for (int id = 0; id < sbind::impl::kOperatorCount; ++id) {
          if (cls->GetOperator(id)) names.insert(path + "." + sbind::impl::kOperatorNames[id]);
        }
        cls->PushLookupTable(*lua, L, false);
        lua_pushnil(L);
        while (lua_next(L, -2)) {
          if (lua_type(L, -2) == LUA_TSTRING) names.insert(path + "." + lua_tostring(L, -2));
          lua_pop(L, 1);
        }
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      if (lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), kTagKey) != 0) {
        const std::string child = path + "." + lua_tostring(L, -2);
        if (lua_istable(L, -1)) {
          walk(child);
        } else if (lua_isfunction(L, -1)) {
          names.insert(child);
        } else if (!isClass) {
          names.insert(child);  // a namespace constant
        }
      }
      lua_pop(L, 1);
    }
  };
  // A dotted root is reached field by field from the globals table.
  const std::string path = root;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  // For "wz.misc" the first pass fetches "wz" and the second "misc". Removing the parent each time
  // leaves one value on the stack, and a missing field leaves nil and an empty set.
  for (std::size_t from = 0; lua_istable(L, -1);) {
    const std::size_t dot = path.find('.', from);
    lua_getfield(L, -1, path.substr(from, dot == std::string::npos ? std::string::npos : dot - from).c_str());
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  if (lua_istable(L, -1)) {
    walk(path);
  } else if (lua_isfunction(L, -1)) {
    names.insert(path);  // a global function
  }
  lua_pop(L, 1);
  return names;
}

BindingGroup BindingRig::ReachedNames(const std::string& path, const std::string& source, const std::string& make) {
  BindingGroup group{path, {}};
  const std::vector<std::string> methods = MethodNames(source);
  for (const std::string& name : BoundNames(source.c_str())) {
    // Only the source's own direct names ("source.x"), not its nested paths or constructors.
    if (name.compare(0, source.size() + 1, source + ".") != 0) continue;
    const std::string member = name.substr(source.size() + 1);
    if (member.find('.') != std::string::npos || member == "()") continue;
    const bool method = std::find(methods.begin(), methods.end(), member) != methods.end();
    const std::string object = "local o = " + make + " ";
    if (method) {
      group.rows.push_back({object + "return type(o." + member + ")", "function"});
    } else {
      // A name that is not a method must give the same value through the object as on the source's
      // table.
      group.rows.push_back({object + "return o." + member + " == " + source + "." + member, "true"});
    }
  }
  return group;
}

void BindingRig::ExpectEveryNameCovered(const char* root, const std::vector<BindingGroup>& groups,
                                        const std::set<std::string>& elsewhere) {
  const std::set<std::string> names = BoundNames(root);
  // A mistyped root yields no names, and the loop below would then pass without checking anything.
  EXPECT_FALSE(names.empty()) << root;
  for (const std::string& full : names) {
    const bool skipped = std::any_of(elsewhere.begin(), elsewhere.end(), [&full](const std::string& path) {
      // The added dot keeps "wz.core" from also skipping a name such as "wz.coreX.y".
      return full.compare(0, path.size() + 1, path + ".") == 0;
    });
    if (skipped) continue;
    // "wz.core.CTimer.Pause" splits into the group path "wz.core.CTimer" and the name "Pause";
    // "_T" has no dot and gets an empty path.
    const std::size_t dot = full.rfind('.');
    const bool global = dot == std::string::npos;
    const std::string path = global ? std::string() : full.substr(0, dot);
    const std::string name = global ? full : full.substr(dot + 1);
    bool covered = false;
    for (const BindingGroup& group : groups) {
      if (path != group.path) continue;
      for (const BindingRow& row : group.rows) {
        const std::string& code = row.code;
        if (name == "()" ? code.find(path + "(") != std::string::npos : Names(code, name, global)) {
          covered = true;
          break;
        }
      }
      if (covered) break;
    }
    if (!covered) ADD_FAILURE() << "no row names " << full;
  }
}

}  // namespace wz::test
