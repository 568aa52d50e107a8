#pragma once

// Runs a test inside a folder (the game folder, whose property files name their pictures relative
// to it) and takes it back to the folder it came from.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace wz::test {

class WorkingFolder {
 public:
  WorkingFolder() = default;
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  ~WorkingFolder() { Leave(); }

  // False when the folder cannot be entered (the working folder stays as it was).
  bool Enter(const char* folder) {
    Leave();
    char* cwd = getcwd(nullptr, 0);
    m_Previous = cwd ? cwd : ".";
    free(cwd);
    m_Entered = chdir(folder) == 0;
    return m_Entered;
  }
  // Back to the folder Enter left; nothing when none was entered.
  void Leave() {
    if (m_Entered && chdir(m_Previous.c_str()) == 0) m_Entered = false;
  }

 private:
  std::string m_Previous;
  bool m_Entered = false;
};

}  // namespace wz::test
