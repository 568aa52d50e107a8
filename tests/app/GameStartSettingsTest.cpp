// What the program reads from "game.xml" before anything logs, and the log's project named after
// the product.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/GameStartSettings.h"
#include "framework/core/Log.h"
#include "tests/core/TempFolder.h"
#include "tests/support/Bounded.h"

namespace {

class GameStartSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    m_OldFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
  }
  void TearDown() override { std::filesystem::current_path(m_OldFolder); }

  void WriteGameXml(const std::string& text) {
    std::ofstream out(folder / "game.xml", std::ios::binary);
    out << text;
  }

  wz::test::TempFolder folder;

 private:
  std::filesystem::path m_OldFolder;
};

TEST_F(GameStartSettings, ReadsTheLogSwitchAndTheProduct) {
  const struct {
    const char* name;
    const char* file;  // null: no file
    bool redirect;
    const wchar_t* product;
  } cases[] = {
      {"no file", nullptr, true, L""},
      {"empty file", "", true, L""},
      {"not XML", "settings log=false", true, L""},
      {"log off", "<?xml version=\"1.0\"?><settings product=\"q5\" log=\"false\"/>", false, L"q5"},
      {"log on", "<?xml version=\"1.0\"?><settings product=\"Game\" log=\"true\"/>", true, L"Game"},
      {"no log switch", "<?xml version=\"1.0\"?><settings product=\"q5\"/>", true, L"q5"},
      {"no product", "<?xml version=\"1.0\"?><settings log=\"false\"/>", false, L""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder / "game.xml");
    if (c.file) WriteGameXml(c.file);
    const q5::GameStartSettings settings = q5::ReadGameStartSettings();
    EXPECT_EQ(settings.redirectStreams, c.redirect) << c.name;
    EXPECT_EQ(settings.product, c.product) << c.name;
  }
}

// The program's start names the log's project after the product before anything logs, so the
// log client is made with that name. Checked in a fresh run of this test program, whose log client
// is not made yet.
TEST_F(GameStartSettings, TheLogNamesTheProduct) {
  WriteGameXml("<?xml version=\"1.0\"?><settings product=\"q5 check\" log=\"false\"/>");
  if (std::getenv("WZ_FRESH_LOG_CLIENT")) {
    q5::ApplyGameStartSettings();
    EXPECT_EQ(wz::core::GetLogClient()->GetProjectName(), L"q5 check");
    return;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("WZ_FRESH_LOG_CLIENT", "1", 1);
    execl("/proc/self/exe", "app_tests", "--gtest_filter=GameStartSettings.TheLogNamesTheProduct",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_TRUE(wz::test::WaitForExit(child, status, "the fresh run of the test program"));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the log client is not named after the product";
}

}  // namespace
