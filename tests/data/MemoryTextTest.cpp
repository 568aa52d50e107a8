// The save behind the profile, record and option files: only a whole text replaces the old file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/data/MemoryText.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::test::ReadAll;
using wz::test::WriteAll;

TEST(MemoryText, ASaveReplacesTheFileOnlyWithAWholeText) {
  wz::test::TempFolder folder;
  const std::filesystem::path file = folder.Path() / "options.xml";
  const std::string old = "<?xml version=\"1.0\"?>\n<Options/>\n";
  WriteAll(file, old);
  wz::test::LogCapture log;

  // The empty text of a failed memory stream: nothing is written, the old file stays, the log
  // says why.
  EXPECT_FALSE(SaveTextFile(file.wstring(), std::string()));
  EXPECT_EQ(ReadAll(file), old);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot open file " + file.wstring()));

  // A folder that does not exist.
  const std::filesystem::path missing = folder.Path() / "none" / "options.xml";
  EXPECT_FALSE(SaveTextFile(missing.wstring(), "<Options/>\r\n"));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot open file " + missing.wstring()));

  // A whole text replaces the file.
  EXPECT_TRUE(SaveTextFile(file.wstring(), "<Options/>\r\n"));
  EXPECT_EQ(ReadAll(file), "<Options/>\r\n");
}

}  // namespace
}  // namespace q5::test
