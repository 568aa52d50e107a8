#pragma once
// A current folder for one test holding "scripts/helpers.lua": the project's own script, or a
// text the test gives. The previous current folder comes back at the end.
//
// CMake: the test program names WZ_HELPERS_LUA (tests/support/TestPaths.h) (the path of data/scripts/helpers.lua).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/core/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace q5::test {

inline std::string ProjectHelpers() {
  std::ifstream in(WZ_HELPERS_LUA);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ScriptFolder {
 public:
  explicit ScriptFolder(const std::string& helpers = ProjectHelpers()) : m_Previous(std::filesystem::current_path()) {
    std::filesystem::create_directory(m_Folder.Path() / "scripts");
    Write(helpers);
    std::filesystem::current_path(m_Folder.Path());
  }
  ~ScriptFolder() { std::filesystem::current_path(m_Previous); }
  ScriptFolder(const ScriptFolder&) = delete;
  ScriptFolder& operator=(const ScriptFolder&) = delete;

  void Write(const std::string& helpers) {
    std::ofstream out(m_Folder.Path() / "scripts" / "helpers.lua", std::ios::binary);
    out << helpers;
  }

 private:
  wz::test::TempFolder m_Folder;
  std::filesystem::path m_Previous;
};

}  // namespace q5::test
