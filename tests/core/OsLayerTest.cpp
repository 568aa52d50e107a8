// The operating-system layer under the framework: paths, enumeration, mapping, atomic writes,
// the user's data folder and the tick arithmetic.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

TEST(OsLayer, StaleTemporariesOlderThanTheStartAreRemoved) {
  struct Case {
    const char* name;
    bool old;      // last written an hour before the start
    bool removed;
  };
  const Case cases[] = {
      {"saves.xml.tmp0123456789ab", true, true},
      {"options.xml.tmpffffffffffff", true, true},
      {"a.tmp000000000000", true, true},
      {"saves.xml.tmp0123456789ab.tmp0123456789ab", true, true},
      {"saves.xml.tmp0123456789ac", false, false},  // a writer running now may own it
      {"saves.xml", true, false},
      {"a.tmp", true, false},
      {"x.tmp123", true, false},
      {".tmp0123456789ab", true, false},              // no name before the mark
      {"x.tmp0123456789abc", true, false},            // thirteen digits
      {"x.tmp0123456789a", true, false},              // eleven digits
      {"x.tmp0123456789AB", true, false},             // the writer's digits are lower case
      {"x.tmp0123456789ag", true, false},
      {"x.tmq0123456789ab", true, false},
      {"x.tmp0123456789ab.xml", true, false},
  };
  TempFolder dir;
  const fs::file_time_type start = fs::file_time_type::clock::now();
  for (const Case& c : cases) {
    WriteAll(dir / c.name, "x");
    fs::last_write_time(dir.Path() / c.name, c.old ? start - std::chrono::hours(1) : start + std::chrono::seconds(1));
  }
  // A folder with a temporary's name, and a temporary in a subfolder, are not touched.
  fs::create_directory(dir.Path() / "dir.tmp0123456789ab");
  fs::create_directory(dir.Path() / "sub");
  WriteAll(dir / "sub/saves.xml.tmp0123456789ab", "x");
  fs::last_write_time(dir.Path() / "sub/saves.xml.tmp0123456789ab", start - std::chrono::hours(1));

  int expected = 0;
  for (const Case& c : cases) expected += c.removed ? 1 : 0;
  EXPECT_EQ(RemoveStaleTemporaries(dir.Path().string(), start), expected);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.Path() / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir.Path() / "dir.tmp0123456789ab"));
  EXPECT_TRUE(fs::exists(dir.Path() / "sub/saves.xml.tmp0123456789ab"));
  EXPECT_EQ(RemoveStaleTemporaries(dir.Path().string(), start), 0);
  EXPECT_EQ(RemoveStaleTemporaries((dir.Path() / "missing").string(), start), 0);

  // What a writer abandoned by a killed program leaves is what the removal finds.
  {
    CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "saves.xml"));
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("saves.xml.tmp", 0) != 0 || name == "saves.xml.tmp0123456789ac") continue;
      fs::last_write_time(entry.path(), start - std::chrono::hours(1));
    }
    EXPECT_EQ(RemoveStaleTemporaries(dir.Path().string(), start), 1);
    EXPECT_TRUE(writer.Write("new", 3));
    EXPECT_FALSE(writer.Commit());
  }
  EXPECT_TRUE(fs::exists(dir.Path() / "saves.xml"));
}

TEST(OsLayer, AtomicWriterWritesThroughSymbolicLinks) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link (in the save folder) -> what it names
    std::string target;                                       // the file that gets the content
  };
  const Case cases[] = {
      {"relative", {{"saves.xml", "../elsewhere/real.xml"}}, "elsewhere/real.xml"},
      {"absolute", {{"saves.xml", "@/elsewhere/real.xml"}}, "elsewhere/real.xml"},
      {"chain", {{"saves.xml", "middle.xml"}, {"middle.xml", "../elsewhere/real.xml"}}, "elsewhere/real.xml"},
      {"dangling", {{"saves.xml", "../elsewhere/new.xml"}}, "elsewhere/new.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    fs::create_directory(dir.Path() / "saves");
    fs::create_directory(dir.Path() / "elsewhere");
    WriteAll(dir / "elsewhere/real.xml", "old");
    for (const auto& [link, named] : c.links) {
      const std::string to = named[0] == '@' ? dir.Path().string() + named.substr(1) : named;
      fs::create_symlink(to, dir.Path() / "saves" / link);
    }
    CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "saves/saves.xml"));
    EXPECT_TRUE(writer.Write("new", 3));
    EXPECT_TRUE(writer.Commit());
    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(dir.Path() / "saves" / link.first)) << link.first;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.Path() / c.target)));
    EXPECT_EQ(ReadAll(dir / c.target), "new");
    EXPECT_EQ(ReadAll(dir / "saves/saves.xml"), "new");
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
      ++files;
    }
    // The folders, the links and the files of "elsewhere".
    EXPECT_EQ(files, 2 + c.links.size() + (c.target == "elsewhere/real.xml" ? 1 : 2));
  }
  // A loop of links names no file to write.
  TempFolder dir;
  fs::create_symlink("b", dir.Path() / "a");
  fs::create_symlink("a", dir.Path() / "b");
  CAtomicFileWriter writer;
  EXPECT_FALSE(writer.Open(dir / "a"));
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "a"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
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
