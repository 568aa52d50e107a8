/*
 * Gives tests a private folder and a temporary environment setting, both undone by destructors,
 * along with binary file access.
 */
#pragma once
// Test helpers: a fresh folder removed after the test, an environment variable set for the
// length of a test, and whole-file reads.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

namespace wz::test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    // create_directory returns false for a name that already exists, so the loop draws again
    // rather than adopting, and later deleting, a folder it did not create. Other errors throw and
    // end the loop.
    for (;;) {
      m_Path = std::filesystem::temp_directory_path() / ("wz_test_" + std::to_string(random()));
      if (std::filesystem::create_directory(m_Path)) break;
    }
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_Path, error);
  }
  // A copy would delete the same folder a second time, possibly while the other object still uses
  // it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return m_Path; }
  std::string operator/(const std::string& name) const { return (m_Path / name).string(); }
  std::wstring Wide(const std::string& name) const { return (m_Path / name).wstring(); }

 private:
  std::filesystem::path m_Path;
};

class ScopedEnv {
 public:
  // The old value is copied because setenv may invalidate the pointer from getenv. A null value
  // removes the variable for the scope.
  ScopedEnv(const char* name, const char* value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_Old)
      setenv(m_Name.c_str(), m_Old->c_str(), 1);
    else
      unsetenv(m_Name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_Name;
  // Empty when the variable did not exist, which differs from an existing but empty value.
  std::optional<std::string> m_Old;
};

// A file that cannot be opened reads as an empty string.
inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace wz::test
