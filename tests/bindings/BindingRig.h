#pragma once
// The rig of the binding-table tests: a real wz::lua::CLua set up as the program sets one up
// (the framework's tables registered), with its "Lua Error!" boxes recorded instead of shown.
//
// A table's test lists its cases as groups of rows, one group per class or namespace path:
//   {"std.string", {{"return std.string('abc').length()", "3"}, ...}}
// Each row is a chunk that returns one value (or sets the global O to its object, or to a function
// that describes it, so that a row shows that a refusal or a Lua error left the object unchanged); the rig compares tostring of that
// value, and the reports the row made (none, or the one it expects as a part of the text). After a row that
// was refused, the host must still run the next one. ExpectEveryNameCovered walks the tables
// registered under a root ("std") and fails for every bound name (constructor, method, property,
// constant, operator, function) that no row of its group names.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "script/Lua.h"

namespace wz::test {

struct BindingRow {
  BindingRow(std::string code, std::string expected, std::string error = std::string())
      : code(std::move(code)), expected(std::move(expected)), error(std::move(error)) {}
  std::string code;      // a chunk returning one value
  std::string expected;  // tostring of that value
  std::string error;     // a part of the one report the row makes; empty: the row makes none
};

struct BindingGroup {
  std::string path;  // the class or namespace the rows exercise ("std.string", "std")
  std::vector<BindingRow> rows;
};

class BindingRig : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a chunk returning one value; tostring of that value ("nil" when it returned none or a
  // Lua error stopped it). When the chunk set the global O (the object the row works on): tostring
  // of O, or of what O returns when it is a function, whether the chunk ended or was stopped.
  std::string Eval(const std::string& code);
  // Runs a chunk; true when it ran without a Lua error.
  bool Run(const std::string& code);
  // The reports since the last call.
  std::vector<std::string> TakeReports();

  // Checks every row of the groups: its value and its report.
  void ExpectRows(const std::vector<BindingGroup>& groups);
  // Fails for each name registered under `root` that no row of its group names. The root is a
  // dotted path from the globals ("std", "wz.misc"), or a global function ("_T"), whose group
  // path is empty.
  // Names under the paths of `elsewhere` (and their nested paths) are left to another test.
  void ExpectEveryNameCovered(const char* root, const std::vector<BindingGroup>& groups,
                              const std::set<std::string>& elsewhere = {});
  // Calls every method of the class at `path` on a fresh object (the expression `make`) with one
  // to four arguments, each position in turn taking each of the `hostile` expressions (the other
  // arguments 0): no call may crash or leave the host unable to run the next line. Returns the
  // number of calls made.
  int SweepHostileArguments(const std::string& path, const std::string& make, const std::vector<std::string>& hostile);
  // The method names of the class at a dotted path (its bases' included).
  std::vector<std::string> MethodNames(const std::string& path);
  // The names registered under a root, as "path.name" ("path.()" for constructors, operators by
  // their metamethod names); a global function's name alone.
  std::set<std::string> BoundNames(const char* root);
  // The rows of the names the class or pointer class at `path` reaches through its base or
  // pointee at `source`: each method of the source is a function on an object of `path` (the
  // expression `make`), each other direct name the source's own value.
  BindingGroup ReachedNames(const std::string& path, const std::string& source, const std::string& make);

  std::unique_ptr<wz::lua::CLua> lua;

 private:
  wz::lua::CLua::ErrorBoxFn m_DefaultBox = nullptr;
};

}  // namespace wz::test
