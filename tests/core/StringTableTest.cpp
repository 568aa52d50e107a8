/*
 * Tests a table of numbered strings read from XML, and the local strings that expand references
 * such as "$12" against it. Each test writes its files into a temporary folder, loads them and
 * compares the lookups with the expected text. The StringTable tests build their own tables, while
 * the LocalString tests share the one behind Instance(), so each of those first points it at a
 * file of its own. A new file then travels through SetFileName or CheckChanges into the table and
 * on to the local strings.
 */
#include "framework/core/StringTable.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/LocalString.h"
#include "tests/support/WatchClock.h"

namespace fs = std::filesystem;
using wz::misc::CLocalString;
using wz::misc::CStringTable;

namespace {

class StringsFolder {
 public:
  // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
  // buffer rather than the string's constant text.
  StringsFolder() {
    std::string pattern = (fs::temp_directory_path() / "wz_strings_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    m_Path = mkdtemp(buf.data());
  }
  // The error_code overload reports a failed removal through ec instead of throwing out of a
  // destructor.
  ~StringsFolder() {
    std::error_code ec;
    fs::remove_all(m_Path, ec);
  }
  // The unnamed stream is closed at the end of its statement, so the bytes are in the file before
  // the path is handed to a loader. Binary mode keeps "\r\n" as written. Writing a name again
  // replaces the file, which the reload tests depend on.
  std::wstring Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(m_Path / name, std::ios::binary) << bytes;
    return (m_Path / name).wstring();
  }

 private:
  fs::path m_Path;
};

const char* const kStrings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<strings>\n"
    "  <string id=\"0\">zero</string>\n"
    "  <string id=\"1\">one</string>\n"
    "  <string id=\"2\">two</string>\n"
    "  <string id=\"12\">twelve</string>\n"
    "  <string id=\"5\">  blanks and\r\n line breaks stay  </string>\n"
    "  <string id=\"6\">caf\xC3\xA9 &amp; co</string>\n"
    "  <string>no id</string>\n"
    "  <string id=\"7\"><b/>element first</string>\n"
    "  <string id=\"8\"></string>\n"
    "  <other id=\"9\">not a string</other>\n"
    "  <string id=\"abc\">id that is not a number</string>\n"  // replaces entry 0
    "  <string id=\"2\">two again</string>\n"
    "  <string id=\" 42x\">forty-two</string>\n"
    "</strings>\n";

}  // namespace

TEST(StringTable, ReadsTheStringsFile) {
  StringsFolder folder;
  CStringTable table;
  ASSERT_TRUE(table.Load(folder.Write("strings.xml", kStrings)));
  // Ids are read as a leading number: " 42x" gives 42 and "abc" gives 0. A later entry replaces an
  // earlier one with the same id, so 2 yields "two again". Entries 7 and 8 have no text at their
  // start and count as missing, like 3, which the file does not list.
  struct Case {
    int id;
    std::wstring text;
  } cases[] = {
      {1, L"one"},
      {2, L"two again"},
      {12, L"twelve"},
      {5, L"  blanks and\n line breaks stay  "},
      {6, L"caf\u00E9 & co"},
      {0, L"id that is not a number"},
      {42, L"forty-two"},
      {3, L"String \"$3\" has not found!"},
      {7, L"String \"$7\" has not found!"},
      {8, L"String \"$8\" has not found!"},
      {9, L"String \"$9\" has not found!"},
      {-1, L"String \"$-1\" has not found!"},
  };
  for (const auto& c : cases) EXPECT_EQ(table.GetString(c.id), c.text) << c.id;
}

TEST(StringTable, ExpandsReferences) {
  StringsFolder folder;
  CStringTable table;
  ASSERT_TRUE(table.Load(folder.Write("strings.xml", kStrings)));
  // References are read from left to right, "$$" giving one dollar sign. "$1$$$2" thus splits into
  // "$1", "$$" and "$2", and 4294967297, which is 2^32 + 1, wraps to entry 1.
  struct Case {
    std::wstring in;
    std::wstring out;
  } cases[] = {
      {L"$$5", L"$5"},
      {L"$1$2", L"onetwo again"},
      {L"Level $12:", L"Level twelve:"},
      {L"end $", L"end id that is not a number"},  // a trailing "$" is entry 0
      {L"$x", L"id that is not a number" L"x"},     // "$" before a non-digit is entry 0 too
      {L"$99 gone", L" gone"},                       // no entry: nothing
      {L"$4294967297", L"one"},                      // the number wraps in 32 bits
      {L"$1$$$2", L"one$two again"},
      {L"100$$", L"100$"},
      {L"plain", L"plain"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(table.FormatByStringsID(c.in), c.out) << c.in;

  // With no entries, both bare dollar signs ask for a missing entry 0 and vanish, leaving "ab".
  CStringTable empty;
  EXPECT_EQ(empty.FormatByStringsID(L"a$b$"), L"ab");
  EXPECT_EQ(empty.GetString(12), L"String \"$12\" has not found!");
}

TEST(StringTable, AFailedLoadKeepsTheTable) {
  StringsFolder folder;
  CStringTable table;
  ASSERT_TRUE(table.Load(folder.Write("strings.xml", kStrings)));
  // Covers an element cut off in the middle, an empty file, a file without a root element, plain
  // text and a long run of opening brackets. Entry 1 must still read "one" after all of them.
  const std::string bad[] = {
      "<strings><string id=\"1\">cut",
      "",
      "<!-- only a comment -->",
      "not xml at all",
      std::string(10000, '<') + "a>",
  };
  for (std::size_t i = 0; i < std::size(bad); ++i)
    EXPECT_FALSE(table.Load(folder.Write("bad" + std::to_string(i) + ".xml", bad[i]))) << i;
  EXPECT_FALSE(table.Load(L"/nonexistent/strings.xml"));
  EXPECT_EQ(table.GetString(1), L"one");
}

TEST(StringTable, DeepNestingIsRefused) {
  StringsFolder folder;
  CStringTable table;
  // The quoted "/>" belongs to the attribute value, so each tag opens another level; a scan that
  // ignored quotes would take it for a self-closing one.
  std::string deep = "<strings>";
  for (int i = 0; i < 100000; ++i) deep += "<a x=\"/>\">";
  EXPECT_FALSE(table.Load(folder.Write("deep.xml", deep)));
  std::string selfClosing = "<strings>";
  // These 5000 elements close themselves, and the tags inside the comment and the CDATA section
  // are plain text, so the depth stays at one and the file must load.
  for (int i = 0; i < 5000; ++i) selfClosing += "<a x='1' /><!-- <b> --><![CDATA[<c>]]>";
  selfClosing += "<string id=\"1\">ok</string></strings>";
  ASSERT_TRUE(table.Load(folder.Write("flat.xml", selfClosing)));
  EXPECT_EQ(table.GetString(1), L"ok");
}

TEST(StringTable, RandomAndCorruptedFiles) {
  StringsFolder folder;
  // A fixed seed gives the same files on each run, so a failing round can be repeated.
  std::mt19937 rng(4242);
  const std::string seed = kStrings;
  CStringTable table;
  for (int i = 0; i < 400; ++i) {
    std::string bytes = seed;
    switch (i % 4) {
      case 0:
        bytes.resize(rng() % bytes.size());
        break;
      case 1:
        for (int f = 0; f < 8; ++f) bytes[rng() % bytes.size()] = static_cast<char>(rng());
        break;
      case 2:
        // The 11 characters include the explicit null at index 10, so markup and null bytes both
        // land in the file.
        for (int f = 0; f < 8; ++f) bytes[rng() % bytes.size()] = "<>/\"'=&;$ \0"[rng() % 11];
        break;
      default:
        bytes.resize(rng() % 400);
        for (char& c : bytes) c = static_cast<char>(rng());
    }
    if (table.Load(folder.Write("fuzz.xml", bytes))) {
      // Whatever was read expands without trouble.
      for (int id = 0; id < 15; ++id) table.FormatByStringsID(L"$" + std::to_wstring(id) + L"$");
    }
  }
}

TEST(LocalString, FollowsTheTable) {
  StringsFolder folder;
  CStringTable& table = CStringTable::Instance();
  // The shared table may hold entries from another test; loading a file without strings empties it
  // first.
  table.SetFileName(folder.Write("empty.xml", "<strings/>"));

  CLocalString before(L"[$1|$2]");
  EXPECT_EQ(std::wstring(before.c_str()), L"[|]");
  EXPECT_FALSE(before.IsChanged());
  CLocalString unset;
  EXPECT_EQ(std::wstring(unset.c_str()), L"");

  table.SetFileName(folder.Write("strings.xml", kStrings));
  EXPECT_EQ(std::wstring(before.c_str()), L"[one|two again]");
  EXPECT_TRUE(before.IsChanged());
  EXPECT_EQ(before.GetText(), L"[$1|$2]");

  CLocalString copy(before);
  EXPECT_EQ(copy, before);
  EXPECT_TRUE(copy.IsChanged());
  // The plain string is expanded before the comparison: "[$1|two again]" becomes "[one|two again]"
  // and matches, although the unexpanded texts differ.
  EXPECT_TRUE(before == std::wstring(L"[$1|two again]"));
  EXPECT_FALSE(before == std::wstring(L"[$1|$1]"));
  copy.SetText(L"$12");
  EXPECT_EQ(std::wstring(copy.c_str()), L"twelve");
  EXPECT_NE(copy, before);

  {
    CLocalString shortLived(L"$1");
  }  // unregistered: the next refresh does not touch it
  // A file that does not load keeps the table; the local strings are refreshed all the same.
  table.SetFileName(folder.Write("bad.xml", "<strings>"));
  EXPECT_EQ(std::wstring(before.c_str()), L"[one|two again]");
  // The new name is kept even though its file did not load.
  EXPECT_EQ(table.GetFileName(), folder.Write("bad.xml", "<strings>"));
}

TEST(LocalString, ReloadsAChangedFileAfterTheWatchPeriod) {
  StringsFolder folder;
  wz::test::WatchClock clock;
  CStringTable& table = CStringTable::Instance();
  const std::wstring file = folder.Write("strings.xml", "<s><string id=\"1\">first</string></s>");
  table.SetFileName(file);
  CLocalString text(L"$1");
  EXPECT_EQ(std::wstring(text.c_str()), L"first");

  folder.Write("strings.xml", "<s><string id=\"1\">second</string></s>");
  // Two writes in quick succession can get the same timestamp, so the time is pushed 5 seconds
  // ahead to make the change visible.
  fs::last_write_time(fs::path(file), fs::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(table.CheckChanges(), 0);
  clock.Advance(10000);
  EXPECT_EQ(table.CheckChanges(), 0);
  EXPECT_EQ(std::wstring(text.c_str()), L"first");  // the 10 s period has not passed
  // One more millisecond makes 10001, just past the period. CheckChanges returns 0 here as well,
  // so the reload shows in the texts and not in the result.
  clock.Advance(1);
  EXPECT_EQ(table.CheckChanges(), 0);
  EXPECT_EQ(std::wstring(text.c_str()), L"second");
  EXPECT_EQ(table.GetString(1), L"second");
}
