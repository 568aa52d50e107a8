#pragma once
// Test helper: sets the process's LC_NUMERIC to a locale whose decimal point is a comma while
// the object lives, so tests can show that numbers are written and read independently of the
// locale.
//
//   wz::test::DecimalCommaLocale comma;
//   if (!comma.IsActive()) GTEST_SKIP() << "no decimal-comma locale";
//   EXPECT_EQ(FloatToText(0.5f), std::string("0.500"));
//
// An installed locale (de_DE, fr_FR, ...) is used when there is one; otherwise de_DE.UTF-8 is
// compiled with localedef into a private temporary folder (about a second), found through
// LOCPATH. Header-only; needs nothing but the C library.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Bounded.h"

extern char** environ;

namespace wz::test {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    m_Saved = old ? old : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "de_DE"})
      if (TryLocale(name)) return;
    BuildPrivateLocale();
  }
  ~DecimalCommaLocale() {
    std::setlocale(LC_NUMERIC, m_Saved.c_str());
    if (!m_Folder.empty()) {
      unsetenv("LOCPATH");
      std::error_code ec;
      std::filesystem::remove_all(m_Folder, ec);
    }
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  bool IsActive() const { return m_Active; }

 private:
  bool TryLocale(const char* name) {
    if (!std::setlocale(LC_NUMERIC, name)) return false;
    const std::lconv* conv = std::localeconv();
    if (conv && conv->decimal_point && std::string(conv->decimal_point) == ",") {
      m_Active = true;
      return true;
    }
    std::setlocale(LC_NUMERIC, m_Saved.c_str());
    return false;
  }

  void BuildPrivateLocale() {
    if (std::getenv("LOCPATH")) return;  // someone else's locale path: leave it alone
    std::string pattern = (std::filesystem::temp_directory_path() / "wz_locale_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return;
    m_Folder = buf.data();
    const std::string target = m_Folder + "/de_DE.UTF-8";
    std::vector<std::string> args = {"localedef", "-i", "de_DE", "-f", "UTF-8", target};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "localedef", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;
    int status = 0;
    WaitForExit(pid, status, "localedef to build the test locale");
    if (!std::filesystem::exists(target)) return;
    setenv("LOCPATH", m_Folder.c_str(), 1);
    TryLocale("de_DE.UTF-8");
  }

  std::string m_Saved;
  std::string m_Folder;
  bool m_Active = false;
};

}  // namespace wz::test
