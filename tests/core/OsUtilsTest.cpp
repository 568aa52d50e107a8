#include "framework/core/OsUtils.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tests/core/TempFolder.h"

using namespace wz::misc;
using wz::test::ReadAll;
using wz::test::ScopedEnv;
using wz::test::TempFolder;
using wz::test::WriteAll;
namespace fs = std::filesystem;

namespace {

std::size_t CountEntries(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(OsUtils, CalcCrcUsesZeroStartWithoutFinalInversion) {
  struct Case {
    const char* bytes;
    std::uint32_t crc;
  } cases[] = {
      {"", 0u},
      {"abc", 0xCA6598D0u},        // the usual CRC-32 would be 0x352441C2
      {"123456789", 0x2DFD2D88u},  // the usual CRC-32 would be 0xCBF43926
      {"a", 0x3AB551CEu},
  };
  for (const auto& c : cases) EXPECT_EQ(CalcCRC(c.bytes, std::strlen(c.bytes)), c.crc) << c.bytes;
}

TEST(OsUtils, CalcFileCrcReadsWholeFileOrFails) {
  TempFolder dir;
  WriteAll(dir / "digits", "123456789");
  WriteAll(dir / "empty", "");
  EXPECT_EQ(CalcFileCRC(dir.Wide("digits")), 0x2DFD2D88);
  EXPECT_EQ(CalcFileCRC(dir.Wide("empty")), 0);
  EXPECT_EQ(CalcFileCRC(dir.Wide("missing")), -1);
  EXPECT_EQ(CalcFileCRC(dir.Path().wstring()), -1);  // a folder is not a file
}

TEST(OsUtils, AppendPathJoinsWithOneSeparator) {
  struct Case {
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* joined;
  } cases[] = {
      {L"saves", L"options.xml", L"saves/options.xml"},
      {L"saves\\", L"options.xml", L"saves/options.xml"},
      {L"saves/", L"\\options.xml", L"saves/options.xml"},
      {L"properties", L"campaigns\\000001.zcp", L"properties/campaigns\\000001.zcp"},
      {L"", L"options.xml", L"options.xml"},
      {L"saves", L"", L"saves"},
      {L"/", L"tmp", L"/tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppendPath(c.first, c.second), c.joined) << c.first << " + " << c.second;
}

TEST(OsUtils, AppendPathResolvesDotComponents) {
  struct Case {
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* joined;
  } cases[] = {
      {L"a/x", L"../b", L"a/b"},
      {L"a/.", L"b", L"a/b"},
      {L"a", L"./b/./c", L"a/b/c"},
      {L"./a", L"b", L"a/b"},
      {L"a/x/y", L"../../b", L"a/b"},
      {L"a\\x", L"..\\b", L"a\\b"},  // the separators that stay are those written
      {L"a\\x\\y", L"..", L"a\\x"},
      {L"a/x", L"..", L"a"},
      {L"a", L"..", L"."},
      {L"x/..", L"b", L"b"},  // no separator is left in front: the result stays relative
      {L"..", L"b", L"../b"},
      {L"a", L"../../b", L"../b"},
      {L"../a", L"../../b", L"../../b"},
      {L"/a", L"../../b", L"/b"},
      {L"/", L"..", L"/"},
      {L"\\a\\.", L"b", L"\\a/b"},
      {L"a/./x/", L"", L"a/x/"},
      {L"", L"../a/../b", L"../b"},
      {L"a..b", L".x/...", L"a..b/.x/..."},  // dots inside names are no components
  };
  for (const auto& c : cases) EXPECT_EQ(AppendPath(c.first, c.second), c.joined) << c.first << " + " << c.second;
}

TEST(OsUtils, WriteFileTextFormsGiveExactBytes) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::wstring text;
    bool append;
    bool unicode;
    std::string before;  // file content before the write
    std::string after;
  } cases[] = {
      {"u_replace", L"hi\n", false, true, "old", std::string("\xFF\xFEh\0i\0\n\0", 8)},
      {"u_append", L"hi", true, true, "AB", std::string("ABh\0i\0", 6)},
      {"u_surrogate", std::wstring(1, static_cast<wchar_t>(0x1F600)), false, true, "",
       std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)},
      {"a_replace", L"a\nb\u00E9", false, false, "old", "a\r\nb\xC3\xA9"},
      {"a_append", L"x\n", true, false, "old", "oldx\r\n"},
      {"a_stops_at_zero", std::wstring(L"ab\0cd", 5), false, false, "", "ab"},
  };
  for (const auto& c : cases) {
    WriteAll(dir / c.name, c.before);
    EXPECT_TRUE(WriteFile(dir.Wide(c.name), c.text, c.append, c.unicode)) << c.name;
    EXPECT_EQ(ReadAll(dir / c.name), c.after) << c.name;
  }
  // Replacing leaves no temporary files behind.
  EXPECT_EQ(CountEntries(dir.Path()), std::size(cases));
}

TEST(OsUtils, WriteFileCreatesFoldersAndReportsFailure) {
  TempFolder dir;
  EXPECT_TRUE(WriteFile(dir.Wide("a\\b/c.txt"), L"x", false, false));
  EXPECT_EQ(ReadAll(dir / "a/b/c.txt"), "x");

  const char bytes[] = {1, 0, 2};
  EXPECT_TRUE(WriteFile(dir.Wide("bin"), bytes, 3, false));
  EXPECT_TRUE(WriteFile(dir.Wide("bin"), bytes, 1, true));
  EXPECT_EQ(ReadAll(dir / "bin"), std::string("\1\0\2\1", 4));

  // A folder stands where the file should go: both forms fail and nothing is left behind.
  fs::create_directory(dir / "taken");
  EXPECT_FALSE(WriteFile(dir.Wide("taken"), L"x", false, true));
  EXPECT_FALSE(WriteFile(dir.Wide("taken"), L"x", true, false));
  EXPECT_FALSE(WriteFile(dir.Wide("taken"), bytes, 3, false));
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  EXPECT_EQ(CountEntries(dir.Path()), 3u);
  EXPECT_FALSE(WriteFile(dir.Wide("null"), nullptr, 3, false));
}

TEST(OsUtils, CheckExistPathSeesFilesAndFolders) {
  TempFolder dir;
  WriteAll(dir / "f", "1");
  EXPECT_TRUE(CheckExistPath(dir.Wide("f")));
  EXPECT_TRUE(CheckExistPath(dir.Path().wstring()));
  EXPECT_FALSE(CheckExistPath(dir.Wide("g")));
  EXPECT_FALSE(CheckExistPath(L""));
}

TEST(OsUtils, GzipRoundTripAndDamagedStream) {
  TempFolder dir;
  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7 % 251);
  WriteAll(dir / "src", data);
  ASSERT_TRUE(Compress(dir.Wide("src"), dir.Wide("src.gz")));
  std::string packed = ReadAll(dir / "src.gz");
  ASSERT_GE(packed.size(), 18u);
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8B);
  ASSERT_TRUE(Uncompress(dir.Wide("src.gz"), dir.Wide("back")));
  EXPECT_EQ(ReadAll(dir / "back"), data);

  // A truncated stream fails and keeps the old target.
  WriteAll(dir / "cut.gz", packed.substr(0, packed.size() / 2));
  WriteAll(dir / "keep", "old");
  EXPECT_FALSE(Uncompress(dir.Wide("cut.gz"), dir.Wide("keep")));
  EXPECT_EQ(ReadAll(dir / "keep"), "old");
  // A damaged checksum fails too.
  std::string bad = packed;
  bad[bad.size() - 6] ^= 0x55;
  WriteAll(dir / "bad.gz", bad);
  EXPECT_FALSE(Uncompress(dir.Wide("bad.gz"), dir.Wide("keep")));
  EXPECT_EQ(ReadAll(dir / "keep"), "old");

  EXPECT_FALSE(Compress(dir.Wide("missing"), dir.Wide("x.gz")));
  EXPECT_FALSE(Uncompress(dir.Wide("missing.gz"), dir.Wide("x")));
  EXPECT_FALSE(fs::exists(dir / "x.gz"));
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(OsUtils, ShDeleteFileMovesToTrashWithRecord) {
  TempFolder dir;
  ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  fs::create_directories(dir / "work/sub");
  WriteAll(dir / "work/my file.txt", "1");
  WriteAll(dir / "work/sub/inner", "2");
  ASSERT_EQ(chdir((dir / "work").c_str()), 0);

  // Relative path: taken below the current folder.
  EXPECT_TRUE(ShDeleteFile(L"my file.txt"));
  EXPECT_FALSE(fs::exists(dir / "work/my file.txt"));
  EXPECT_EQ(ReadAll(dir / "data/Trash/files/my file.txt"), "1");
  std::string record = ReadAll(dir / "data/Trash/info/my file.txt.trashinfo");
  std::string expected = "[Trash Info]\nPath=" + (dir / "work/my%20file.txt") + "\nDeletionDate=";
  EXPECT_EQ(record.substr(0, expected.size()), expected);
  EXPECT_EQ(record.size(), expected.size() + 20);  // YYYY-MM-DDThh:mm:ss and a line feed

  // The same name again gets a numbered entry; folders go whole.
  WriteAll(dir / "work/my file.txt", "3");
  EXPECT_TRUE(ShDeleteFile(dir.Wide("work\\my file.txt")));
  EXPECT_EQ(ReadAll(dir / "data/Trash/files/my file.txt.2"), "3");
  EXPECT_TRUE(fs::exists(dir / "data/Trash/info/my file.txt.2.trashinfo"));
  EXPECT_TRUE(ShDeleteFile(dir.Wide("work/sub")));
  EXPECT_EQ(ReadAll(dir / "data/Trash/files/sub/inner"), "2");

  EXPECT_FALSE(ShDeleteFile(dir.Wide("work/missing")));
  EXPECT_FALSE(ShDeleteFile(L""));
  EXPECT_FALSE(ShDeleteFile(L".."));
  ASSERT_EQ(chdir("/"), 0);
}

TEST(OsUtils, ShDeleteFileDeletesWhenNoTrashIsAvailable) {
  TempFolder dir;
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", (dir / "home").c_str());
  WriteAll(dir / "home", "a file where the home folder should be");
  WriteAll(dir / "victim", "1");
  EXPECT_TRUE(ShDeleteFile(dir.Wide("victim")));
  EXPECT_FALSE(fs::exists(dir / "victim"));
}

TEST(OsUtils, ProxyListTakesFirstHttpEntry) {
  struct Case {
    const wchar_t* list;
    bool found;
    const wchar_t* host;
    int port;
  } cases[] = {
      {L"ftp=f:21;http=h:8080", true, L"h", 8080},
      {L"h:3128", true, L"h", 3128},
      {L"ftp=f:21", false, L"", 80},
      {L"http=h", true, L"h", 80},
      {L"http=h:", true, L"h", 80},
      {L"http=:8080;http=g:1", true, L"g", 1},
      {L"HTTP=h:1", false, L"", 80},
      {L"https=s:443;http=h:12x", true, L"h", 12},
      {L"", false, L"", 80},
  };
  for (const auto& c : cases) {
    ProxySettings settings;
    EXPECT_EQ(ParseProxyList(c.list, settings), c.found) << c.list;
    EXPECT_EQ(settings.Host, c.host) << c.list;
    EXPECT_EQ(settings.Port, c.port) << c.list;
  }
}

TEST(OsUtils, ProxyEntryParts) {
  std::wstring scheme, host;
  int port = 7;
  EXPECT_TRUE(ParseProxyEntry(L"http=proxy:8080", scheme, host, port));
  EXPECT_EQ(scheme, L"http");
  EXPECT_EQ(host, L"proxy");
  EXPECT_EQ(port, 8080);
  port = 7;
  EXPECT_TRUE(ParseProxyEntry(L"proxy", scheme, host, port));
  EXPECT_EQ(scheme, L"");
  EXPECT_EQ(port, 7);
  EXPECT_FALSE(ParseProxyEntry(L"ftp=", scheme, host, port));
}

TEST(OsUtils, ProxySettingsFromEnvironment) {
  ScopedEnv upper("HTTPS_PROXY", nullptr);
  ScopedEnv upperNo("NO_PROXY", nullptr);
  {
    ScopedEnv http("http_proxy", "http://user:secret@proxy.local:3128/");
    ScopedEnv https("https_proxy", "http://other:9000");
    ScopedEnv none("no_proxy", "localhost");
    ProxySettings settings;
    EXPECT_TRUE(GetProxySettings(settings));
    EXPECT_TRUE(settings.Enable);
    EXPECT_EQ(settings.Host, L"proxy.local");
    EXPECT_EQ(settings.Port, 3128);
  }
  {
    ScopedEnv http("http_proxy", nullptr);
    ScopedEnv https("https_proxy", "http://other:9000");
    ProxySettings settings;
    EXPECT_FALSE(GetProxySettings(settings));
    EXPECT_EQ(settings.Host, L"");
  }
  {
    ScopedEnv http("http_proxy", "proxy");
    ScopedEnv none("no_proxy", "*");
    ProxySettings settings;
    EXPECT_TRUE(GetProxySettings(settings));
    EXPECT_FALSE(settings.Enable);
    EXPECT_EQ(settings.Port, 80);
  }
  {
    ScopedEnv http("http_proxy", nullptr);
    ScopedEnv https("https_proxy", nullptr);
    ProxySettings settings;
    EXPECT_FALSE(GetProxySettings(settings));
  }
}

TEST(OsUtils, GuidText) {
  const unsigned char guid[16] = {0xCD, 0xAB, 0x00, 0x00, 0x01, 0x00, 0x34, 0x42,
                                  0x80, 0x0F, 0x00, 0xFF, 0x10, 0x01, 0x02, 0x03};
  EXPECT_EQ(GuidToString(guid), L"0000abcd00014234800f00ff10010203");
  // Without the zeros these two would both read "123" followed by the same digits.
  const unsigned char one[16] = {0x01, 0, 0, 0, 0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const unsigned char other[16] = {0x12, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_NE(GuidToString(one), GuidToString(other));
  std::wstring a = CreateGuidString(), b = CreateGuidString();
  EXPECT_NE(a, b);
  for (const std::wstring& text : {a, b}) {
    EXPECT_EQ(text.size(), 32u);
    EXPECT_EQ(text.find_first_not_of(L"0123456789abcdef"), std::wstring::npos) << text;
  }
}

TEST(OsUtils, IsNoWindowsVersion) { EXPECT_EQ(GetWindowsVersion().code, 0); }

TEST(OsUtils, ClipboardGoesThroughTheWindowLayer) {
  std::wstring text = L"stale";
  EXPECT_FALSE(GetClipboardText(text)) << "no video system yet";
  EXPECT_EQ(text, L"");
  EXPECT_FALSE(SetClipboardText(L"x"));

  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ASSERT_TRUE(wz::window::StartVideo()) << wz::window::GetLastError();
  const std::wstring copied = L"line one\nZ\u00fcrich \u20ac \U0001F600";
  EXPECT_TRUE(SetClipboardText(copied));
  EXPECT_TRUE(GetClipboardText(text));
  EXPECT_EQ(text, copied);
  wz::window::StopVideo();
}
