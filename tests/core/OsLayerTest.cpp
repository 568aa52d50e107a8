// The operating-system layer under the framework: paths, enumeration, mapping, atomic writes,
// the user's data folder and the tick arithmetic.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/AtomicFileWriter.h"
#include "platform/os/Clock.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MappedFile.h"
#include "tests/core/TempFolder.h"

using namespace wz::os;
using wz::test::ReadAll;
using wz::test::ScopedEnv;
using wz::test::TempFolder;
using wz::test::WriteAll;
namespace fs = std::filesystem;

TEST(OsLayer, NativePathTurnsBackslashesIntoSlashes) {
  EXPECT_EQ(NativePath("properties\\particles\\a.xml"), "properties/particles/a.xml");
  EXPECT_EQ(NativePath("/abs/x"), "/abs/x");
  EXPECT_TRUE(IsAbsolutePath("/x"));
  EXPECT_TRUE(IsAbsolutePath("\\x"));
  EXPECT_FALSE(IsAbsolutePath("x\\y"));
  EXPECT_FALSE(IsAbsolutePath(""));
}

TEST(OsLayer, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.xml", "a.xml", true},      {"*.xml", ".xml", true},        {"*.xml", "a.xml.bak", false},
      {"*.xml", "a.XML", false},     {"a?c", "abc", true},           {"a?c", "ac", false},
      {"*", "anything", true},       {"*a*b", "xaxxb", true},        {"*a*b", "xaxxbc", false},
      {"[ab].xml", "[ab].xml", true}, {"[ab].xml", "a.xml", false},  {"level*", "level", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(OsLayer, FindFilesByMaskIsSortedAndKeepsTheMaskFolder) {
  TempFolder dir;
  fs::create_directories(dir.Path() / "properties/particles/folder.xml");
  for (const char* name : {"zeta.xml", "alpha.xml", "Beta.xml", "notes.txt", "mid.xml"})
    WriteAll(dir.Path() / "properties/particles" / name, "<x/>");
  const std::string root = dir.Path().string();
  std::vector<std::string> found = FindFilesByMask(root + "\\properties\\particles\\*.xml");
  std::vector<std::string> expected;
  for (const char* name : {"Beta.xml", "alpha.xml", "folder.xml", "mid.xml", "zeta.xml"})
    expected.push_back(root + "\\properties\\particles\\" + name);
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(FindFilesByMask(root + "/properties/none/*.xml").empty());
  EXPECT_TRUE(FindFilesByMask(root + "/properties/particles/").empty());
}

TEST(OsLayer, FoldersExistenceAndTimes) {
  TempFolder dir;
  EXPECT_TRUE(CreateFolders(dir / "a\\b/c"));
  EXPECT_TRUE(IsFolder(dir / "a/b/c"));
  EXPECT_TRUE(CreateFolders(dir / "a/b/c"));  // existing is fine
  WriteAll(dir / "file", "x");
  EXPECT_FALSE(CreateFolders(dir / "file"));
  EXPECT_TRUE(PathExists(dir / "file"));
  EXPECT_FALSE(IsFolder(dir / "file"));
  EXPECT_FALSE(PathExists(dir / "nothing"));

  fs::last_write_time(dir / "file", fs::file_time_type(std::chrono::seconds(1000000)));
  std::int64_t first = 0, second = 0;
  ASSERT_TRUE(GetLastWriteTime(dir / "file", first));
  fs::last_write_time(dir / "file", fs::file_time_type(std::chrono::seconds(2000000)));
  ASSERT_TRUE(GetLastWriteTime(dir / "file", second));
  EXPECT_EQ(second - first, 1000000LL * 1000000000LL);
  EXPECT_FALSE(GetLastWriteTime(dir / "nothing", first));
}

TEST(OsLayer, DeletePathRemovesTreesButNeverParentsOrRoot) {
  TempFolder dir;
  fs::create_directories(dir.Path() / "t/u");
  WriteAll(dir.Path() / "t/u/f", "x");
  EXPECT_FALSE(DeletePath(dir / "t/u/.."));
  EXPECT_FALSE(DeletePath("/"));
  EXPECT_TRUE(DeletePath(dir / "t\\"));
  EXPECT_FALSE(fs::exists(dir.Path() / "t"));
  EXPECT_FALSE(DeletePath(dir / "t"));
}

TEST(OsLayer, UserDataFolderFollowsXdg) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/home/");
    std::string folder;
    ASSERT_TRUE(GetUserDataFolder(folder));
    EXPECT_EQ(folder, "/data/home");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv home("HOME", "/home/player");
    std::string folder;
    ASSERT_TRUE(GetUserDataFolder(folder));
    EXPECT_EQ(folder, "/home/player/.local/share");
  }
}

TEST(OsLayer, MappedFileSeesWholeFile) {
  TempFolder dir;
  WriteAll(dir / "data", "mapped bytes");
  WriteAll(dir / "empty", "");
  CMappedFile file;
  ASSERT_TRUE(file.Open(dir / "data"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()), "mapped bytes");
  ASSERT_TRUE(file.Open(dir / "empty"));
  EXPECT_EQ(file.GetSize(), 0u);
  EXPECT_FALSE(file.Open(dir / "missing"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Open(dir.Path().string()));
}

TEST(OsLayer, AtomicWriterReplacesOnlyOnCommit) {
  TempFolder dir;
  WriteAll(dir / "save", "old");
  {
    CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "save"));
    EXPECT_TRUE(writer.Write("new", 3));
    EXPECT_EQ(ReadAll(dir / "save"), "old");
  }  // abandoned
  EXPECT_EQ(ReadAll(dir / "save"), "old");
  {
    CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "save"));
    writer.Write("bad", 3);
    writer.SetFailed();
    EXPECT_FALSE(writer.Commit());
  }
  EXPECT_EQ(ReadAll(dir / "save"), "old");
  CAtomicFileWriter writer;
  ASSERT_TRUE(writer.Open(dir / "save"));
  EXPECT_TRUE(writer.Write("new", 3));
  EXPECT_TRUE(writer.Commit());
  EXPECT_EQ(ReadAll(dir / "save"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  EXPECT_FALSE(writer.Open(dir / "no/such/folder/file"));
}

TEST(OsLayer, TicksWrapAround) {
  EXPECT_EQ(TicksBetween(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(TicksBetween(100u, 1100u), 1000u);
  // The clock never runs backwards.
  double earlier = SteadyMilliseconds();
  double later = SteadyMilliseconds();
  EXPECT_LE(earlier, later);
}

TEST(OsLayer, ReadFullyStopsAtTheEndOfTheFile) {
  TempFolder folder;
  const std::string path = (folder.Path() / "data.bin").string();
  WriteAll(path, std::string(5000, 'x'));
  CFile file;
  ASSERT_TRUE(file.OpenRead(path));
  std::string buffer(8000, '\0');
  bool error = true;
  EXPECT_EQ(file.ReadFully(&buffer[0], buffer.size(), &error), 5000u);
  EXPECT_FALSE(error);
  EXPECT_EQ(buffer.substr(0, 5000), std::string(5000, 'x'));
  EXPECT_EQ(file.ReadFully(&buffer[0], buffer.size()), 0u);  // at the end

  CFile closed;
  EXPECT_EQ(closed.ReadFully(&buffer[0], 10, &error), 0u);
  EXPECT_TRUE(error);
}
