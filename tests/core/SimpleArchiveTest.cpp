#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <filesystem>
#include <map>
#include <random>

#include "framework/base/TextConv.h"
#include "framework/core/SimpleArchiveFS.h"
#include "framework/core/SimpleArchiveFSReader.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"

using namespace wz::misc;
using wz::test::ReadAll;
using wz::test::TempFolder;
using wz::test::WriteAll;
namespace fs = std::filesystem;

namespace {

std::uint32_t U32At(const std::string& bytes, std::size_t pos) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[pos + i]);
  return v;
}

void PutU32(std::string& bytes, std::size_t pos, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string ReadEntry(const CSimpleArchiveFSReader& reader, const std::wstring& name) {
  char* data = nullptr;
  unsigned int size = 0;
  if (!reader.ReadFile(name, data, size)) return "<missing>";
  std::string out(data, size);
  delete[] data;
  return out;
}

// Writes an archive of the given entries (not owned: the texts outlive the write).
std::string MakeArchive(const TempFolder& dir, std::vector<std::pair<std::wstring, std::string>>& entries) {
  CSimpleArchiveFS archive;
  for (auto& [name, bytes] : entries) archive.Set(name, bytes.data(), static_cast<unsigned>(bytes.size()), false);
  EXPECT_TRUE(archive.WriteSimpleArchive(dir.Wide("made.zcp")));
  return ReadAll(dir / "made.zcp");
}

}  // namespace

TEST(SimpleArchive, EmptyArchiveIsTwelveBytes) {
  TempFolder dir;
  CSimpleArchiveFS archive;
  ASSERT_TRUE(archive.WriteSimpleArchive(dir.Wide("empty.zcp")));
  EXPECT_EQ(ReadAll(dir / "empty.zcp"), std::string("\x0D\x94\x89\x07\0\0\0\0\0\0\0\0", 12));
  CSimpleArchiveFSReader reader;
  ASSERT_TRUE(reader.Open(dir.Wide("empty.zcp")));
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.GetCount(), 0u);
  EXPECT_EQ(reader.GetName(0), nullptr);
  reader.Close();
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
}

TEST(SimpleArchive, OneEntryLayout) {
  TempFolder dir;
  std::vector<std::pair<std::wstring, std::string>> entries = {{L"a", "xyz"}};
  std::string bytes = MakeArchive(dir, entries);
  ASSERT_GT(bytes.size(), 28u);
  EXPECT_EQ(U32At(bytes, 4), 16u);  // D = 2 x 1 + 14
  EXPECT_EQ(U32At(bytes, 8), 1u);
  EXPECT_EQ(bytes.substr(12, 4), std::string("a\0\0\0", 4));
  EXPECT_EQ(U32At(bytes, 16), 0u);   // offset in the data area
  EXPECT_EQ(U32At(bytes, 20), 3u);   // uncompressed size
  EXPECT_EQ(U32At(bytes, 24), bytes.size() - 28);  // the data area starts at 28
  EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 0x78);  // zlib header, best compression
  EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0xDA);
  std::string inflated(3, '\0');
  uLongf length = 3;
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                       reinterpret_cast<const Bytef*>(bytes.data() + 28), bytes.size() - 28),
            Z_OK);
  EXPECT_EQ(inflated, "xyz");
}

TEST(SimpleArchive, RoundTripLookupAndOrder) {
  TempFolder dir;
  std::string big;
  for (int i = 0; i < 70000; ++i) big += static_cast<char>(i * 31 % 256);
  const std::wstring bmpHigh(1, static_cast<wchar_t>(0xFF21));  // one code unit 0xFF21
  const std::wstring astral(1, static_cast<wchar_t>(0x1F600));  // code units D83D DE00
  std::vector<std::pair<std::wstring, std::string>> entries = {
      {L"header", "<campaign/>"}, {L"Level1", "upper"}, {L"level1", "lower"}, {L"empty", ""},
      {L"1_thumbnail", big},      {bmpHigh, "ff21"},    {astral, "smile"},
  };
  std::string bytes = MakeArchive(dir, entries);

  for (int fromMemory = 0; fromMemory < 2; ++fromMemory) {
    CSimpleArchiveFSReader reader;
    ASSERT_TRUE(fromMemory ? reader.OpenMemory(bytes.data(), bytes.size()) : reader.Open(dir.Wide("made.zcp")));
    ASSERT_EQ(reader.GetCount(), entries.size());
    for (const auto& [name, content] : entries) {
      EXPECT_TRUE(reader.Contains(name));
      EXPECT_EQ(ReadEntry(reader, name), content);
    }
    EXPECT_FALSE(reader.Contains(L"LEVEL1"));
    EXPECT_EQ(ReadEntry(reader, L"missing"), "<missing>");
    // Ascending UTF-16 code units: the astral name (0xD83D...) sorts before 0xFF21.
    std::vector<std::wstring> order;
    for (unsigned i = 0; i < reader.GetCount(); ++i) order.push_back(reader.GetName(i));
    EXPECT_EQ(order, (std::vector<std::wstring>{L"1_thumbnail", L"Level1", L"empty", L"header", L"level1", astral,
                                                bmpHigh}));
  }

  // A set loaded from the archive writes the same entries back.
  CSimpleArchiveFS copy;
  ASSERT_TRUE(copy.LoadArchive(dir.Wide("made.zcp")));
  ASSERT_TRUE(copy.WriteSimpleArchive(dir.Wide("copy.zcp")));
  EXPECT_EQ(ReadAll(dir / "copy.zcp"), bytes);
}

TEST(SimpleArchive, SetReplacesAndFreesOnlyOwnedData) {
  TempFolder dir;
  char stack[] = "not owned";
  CSimpleArchiveFS archive;
  archive.Set(L"e", stack, 3, false);
  archive.Set(L"e", new char[2]{'o', 'k'}, 2, true);  // the stack buffer must not be freed
  archive.Set(std::wstring(L"e"), new char[1]{'z'}, 1, true);  // the owned buffer is freed
  archive.Set(std::wstring(L"n\0hidden", 8), new char[1]{'n'}, 1, true);  // name ends at the zero
  ASSERT_TRUE(archive.WriteSimpleArchive(dir.Wide("a.zcp")));
  CSimpleArchiveFSReader reader;
  ASSERT_TRUE(reader.Open(dir.Wide("a.zcp")));
  EXPECT_EQ(reader.GetCount(), 2u);
  EXPECT_EQ(ReadEntry(reader, L"e"), "z");
  EXPECT_EQ(ReadEntry(reader, L"n"), "n");
  archive.Clear();
  ASSERT_TRUE(archive.WriteSimpleArchive(dir.Wide("a.zcp")));
  EXPECT_EQ(ReadAll(dir / "a.zcp").size(), 12u);
}

TEST(SimpleArchive, RefusesWhatIsNotAnArchive) {
  TempFolder dir;
  std::vector<std::pair<std::wstring, std::string>> entries = {{L"a", "xyz"}};
  const std::string good = MakeArchive(dir, entries);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short header", good.substr(0, 11)},
      {"bad magic", "\x0E" + good.substr(1)},
      {"directory beyond the file", good.substr(0, 27)},
      {"name not terminated", good.substr(0, 12) + std::string("a\0b\0c\0d\0e\0f\0g\0h\0", 16)},
  };
  cases[4].bytes[4] = 16;  // keep D = 16 but fill it with an unterminated name
  wz::test::LogCapture log;
  for (const auto& c : cases) {
    CSimpleArchiveFSReader reader;
    EXPECT_FALSE(reader.OpenMemory(c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_FALSE(reader.IsOpen()) << c.what;
    WriteAll(dir / "bad.zcp", c.bytes);
    EXPECT_FALSE(reader.Open(dir.Wide("bad.zcp"))) << c.what;
  }
  const std::wstring badPath = dir.Wide("bad.zcp");
  EXPECT_TRUE(log.Contains(L"core", 20, L"Simple archive \"" + badPath + L"\" refused: not a simple archive"));
  EXPECT_TRUE(log.Contains(L"core", 20,
                           L"Simple archive \"" + badPath + L"\" refused: entry name not terminated inside the directory"));
  CSimpleArchiveFSReader reader;
  EXPECT_FALSE(reader.Open(dir.Wide("missing.zcp")));
  CSimpleArchiveFS set;
  EXPECT_FALSE(set.LoadArchive(dir.Wide("missing.zcp")));
}

TEST(SimpleArchive, RefusesDamagedEntries) {
  TempFolder dir;
  std::vector<std::pair<std::wstring, std::string>> entries = {{L"a", "first entry"}, {L"b", "second entry"}};
  const std::string good = MakeArchive(dir, entries);
  wz::test::LogCapture log;
  const std::size_t recordB = 28 + 4;  // the offset field of b: a's record takes bytes 12..27
  struct Case {
    const char* what;
    std::size_t field;
    std::uint32_t value;
  } cases[] = {
      {"offset past the end", recordB, 0xFFFFFF00u},
      {"compressed size past the end", recordB + 8, 0xFFFFFFF0u},
      {"size larger than the data", recordB + 4, 13},
      {"size smaller than the data", recordB + 4, 5},
      {"impossible size", recordB + 4, 0xFFFFFFFFu},
      {"offset into the other entry", recordB, 1},
  };
  for (const auto& c : cases) {
    log.Clear();
    std::string bytes = good;
    PutU32(bytes, c.field, c.value);
    CSimpleArchiveFSReader reader;
    ASSERT_TRUE(reader.OpenMemory(bytes.data(), bytes.size())) << c.what;
    EXPECT_EQ(ReadEntry(reader, L"a"), "first entry") << c.what;
    EXPECT_EQ(ReadEntry(reader, L"b"), "<missing>") << c.what;
    EXPECT_TRUE(log.ContainsText(L"Simple archive \"(memory)\": entry \"b\" refused: ")) << c.what;

    // The stored bytes are handed out, unchecked, as long as they lie inside the file.
    const std::size_t dataArea = 12 + U32At(bytes, 4);
    const std::uint64_t offset = U32At(bytes, recordB);
    const std::uint64_t compressedSize = U32At(bytes, recordB + 8);
    const bool inside = dataArea + offset + compressedSize <= bytes.size();
    log.Clear();
    std::vector<char> stored(3, 'x');
    std::uint32_t size = 7;
    EXPECT_EQ(reader.ReadStored(L"b", stored, size), inside) << c.what;
    if (inside) {
      EXPECT_EQ(std::string(stored.begin(), stored.end()), bytes.substr(dataArea + offset, compressedSize)) << c.what;
      EXPECT_EQ(size, U32At(bytes, recordB + 4)) << c.what;
    } else {
      EXPECT_TRUE(stored.empty()) << c.what;
      EXPECT_EQ(size, 0u) << c.what;
      EXPECT_TRUE(log.Contains(L"core", 20, L"Simple archive \"(memory)\": entry \"b\" refused: entry lies outside the archive"))
          << c.what;
    }

    // Loading skips the damaged entry and keeps the good one.
    WriteAll(dir / "damaged.zcp", bytes);
    CSimpleArchiveFS set;
    ASSERT_TRUE(set.LoadArchive(dir.Wide("damaged.zcp")));
    ASSERT_TRUE(set.WriteSimpleArchive(dir.Wide("kept.zcp")));
    ASSERT_TRUE(reader.Open(dir.Wide("kept.zcp")));
    EXPECT_EQ(reader.GetCount(), 1u) << c.what;
    EXPECT_EQ(ReadEntry(reader, L"a"), "first entry");
  }
}

// Stored entries travel unchanged: read as stored and set as stored, an archive is written again
// byte for byte, an entry that does not inflate included; a later Set replaces a stored entry and
// a later SetStored replaces data.
TEST(SimpleArchive, StoredEntriesAreWrittenAsTheyAre) {
  TempFolder dir;
  std::vector<std::pair<std::wstring, std::string>> entries = {
      {L"a", "first entry"}, {L"b", std::string(5000, 'b')}, {L"c", "third"}, {L"empty", ""}};
  std::string original = MakeArchive(dir, entries);
  // b's adler32, the last four bytes of its stream, is damaged: its text inflates, its check fails.
  const std::size_t dataArea = 12 + U32At(original, 4);
  const std::size_t recordB = 12 + 16 + 4;
  const std::size_t checkAt = dataArea + U32At(original, recordB) + U32At(original, recordB + 8) - 4;
  for (std::size_t i = checkAt; i < checkAt + 4; ++i) original[i] = static_cast<char>(original[i] ^ 0x5A);
  WriteAll(dir / "damaged.zcp", original);

  CSimpleArchiveFSReader reader;
  ASSERT_TRUE(reader.Open(dir.Wide("damaged.zcp")));
  wz::test::LogCapture log;
  EXPECT_EQ(ReadEntry(reader, L"b"), "<missing>");
  std::map<std::wstring, std::pair<std::vector<char>, std::uint32_t>> stored;
  CSimpleArchiveFS copy;
  for (unsigned i = 0; i < reader.GetCount(); ++i) {
    const std::wstring name = reader.GetName(i);
    auto& [bytes, size] = stored[name];
    ASSERT_TRUE(reader.ReadStored(name, bytes, size)) << WideToAnsi(name);
    EXPECT_EQ(size, reader.GetSize(i)) << WideToAnsi(name);
    copy.SetStored(name, bytes, size);
  }
  std::vector<char> none(1, 'x');
  std::uint32_t noneSize = 1;
  EXPECT_FALSE(reader.ReadStored(L"missing", none, noneSize));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(noneSize, 0u);
  reader.Close();
  ASSERT_TRUE(copy.WriteSimpleArchive(dir.Wide("copy.zcp")));
  EXPECT_EQ(ReadAll(dir / "copy.zcp"), original);

  // Replacing in both directions, beside new data and stored bytes under a new name.
  copy.Set(L"c", new char[3]{'n', 'e', 'w'}, 3, true);
  copy.Set(L"a", new char[3]{'o', 'l', 'd'}, 3, true);
  copy.SetStored(L"a", stored[L"a"].first, stored[L"a"].second);  // frees the owned data
  copy.SetStored(std::wstring(L"moved\0tail", 10), stored[L"b"].first, stored[L"b"].second);
  ASSERT_TRUE(copy.WriteSimpleArchive(dir.Wide("mixed.zcp")));
  ASSERT_TRUE(reader.Open(dir.Wide("mixed.zcp")));
  std::vector<std::wstring> order;
  for (unsigned i = 0; i < reader.GetCount(); ++i) order.push_back(reader.GetName(i));
  EXPECT_EQ(order, (std::vector<std::wstring>{L"a", L"b", L"c", L"empty", L"moved"}));
  EXPECT_EQ(ReadEntry(reader, L"a"), "first entry");
  EXPECT_EQ(ReadEntry(reader, L"c"), "new");
  EXPECT_EQ(ReadEntry(reader, L"empty"), "");
  for (const wchar_t* name : {L"b", L"moved"}) {
    EXPECT_EQ(ReadEntry(reader, name), "<missing>") << WideToAnsi(name);
    std::vector<char> bytes;
    std::uint32_t size = 0;
    ASSERT_TRUE(reader.ReadStored(name, bytes, size)) << WideToAnsi(name);
    EXPECT_EQ(bytes, stored[L"b"].first) << WideToAnsi(name);
    EXPECT_EQ(size, 5000u) << WideToAnsi(name);
  }
}

// Two directory entries of one name: a lookup by name takes the first, so a set loaded from the
// archive keeps the first as well, and loading and saving never changes what the name gives,
// also when the first one is damaged and the name gives nothing.
TEST(SimpleArchive, DuplicateNameKeepsTheFirstEntry) {
  TempFolder dir;
  std::vector<std::pair<std::wstring, std::string>> entries = {{L"a", "first"}, {L"b", "second"}, {L"c", "other"}};
  std::string twice = MakeArchive(dir, entries);
  twice[28] = 'a';  // b's name (its record follows a's 16 bytes) becomes a
  std::string damagedFirst = twice;
  PutU32(damagedFirst, 20, 4);  // a's first record claims 4 bytes instead of 5

  struct Case {
    const char* what;
    const std::string& bytes;
    std::string expected;
  } cases[] = {{"both intact", twice, "first"}, {"first damaged", damagedFirst, "<missing>"}};
  wz::test::LogCapture log;
  for (const auto& c : cases) {
    CSimpleArchiveFSReader reader;
    ASSERT_TRUE(reader.OpenMemory(c.bytes.data(), c.bytes.size())) << c.what;
    ASSERT_EQ(reader.GetCount(), 3u);
    EXPECT_EQ(ReadEntry(reader, L"a"), c.expected) << c.what;

    WriteAll(dir / "twice.zcp", c.bytes);
    CSimpleArchiveFS set;
    ASSERT_TRUE(set.LoadArchive(dir.Wide("twice.zcp"))) << c.what;
    ASSERT_TRUE(set.WriteSimpleArchive(dir.Wide("saved.zcp"))) << c.what;
    ASSERT_TRUE(reader.Open(dir.Wide("saved.zcp"))) << c.what;
    EXPECT_EQ(ReadEntry(reader, L"a"), c.expected) << c.what;
    EXPECT_EQ(ReadEntry(reader, L"c"), "other") << c.what;
    EXPECT_EQ(reader.GetCount(), c.expected == "<missing>" ? 1u : 2u) << c.what;
  }
}

// The directory ends 8 to 12 bytes after the last name: one byte short of the three numbers is
// already a refusal, exactly 12 is a whole record. Each size with the data area behind the
// directory (a short check reads the numbers out of it) and without (it reads past the bytes).
TEST(SimpleArchive, DirectoryEndingInsideARecord) {
  const char xyz[] = "xyz";
  std::string stream(compressBound(3), '\0');
  uLongf length = stream.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(xyz), 3, 9),
            Z_OK);
  stream.resize(length);
  auto record = [&stream](std::string& out) {
    for (std::uint32_t v : {0u, 3u, static_cast<std::uint32_t>(stream.size())}) {
      out.append(4, '\0');
      PutU32(out, out.size() - 4, v);
    }
  };

  wz::test::LogCapture log;
  for (std::size_t tail = 8; tail <= 12; ++tail) {
    for (bool withData : {true, false}) {
      SCOPED_TRACE(testing::Message() << tail << " bytes after the name, data area " << withData);
      std::string directory("a\0\0\0", 4);
      record(directory);
      directory += std::string("l\0a\0s\0t\0\0\0", 10);  // "last" in UTF-16LE and its zero
      std::string last;
      record(last);
      directory += last.substr(0, tail);
      std::string bytes(12, '\0');
      PutU32(bytes, 0, CSimpleArchiveFSReader::kMagic);
      PutU32(bytes, 4, static_cast<std::uint32_t>(directory.size()));
      PutU32(bytes, 8, 2);
      bytes += directory;
      if (withData) bytes += stream;

      log.Clear();
      CSimpleArchiveFSReader reader;
      const bool opened = reader.OpenMemory(bytes.data(), bytes.size());
      if (tail < 12) {
        EXPECT_FALSE(opened);
        EXPECT_TRUE(log.ContainsText(L"refused: entry record cut off by the end of the directory"));
      } else {
        ASSERT_TRUE(opened);
        EXPECT_EQ(ReadEntry(reader, L"last"), withData ? "xyz" : "<missing>");
        EXPECT_EQ(ReadEntry(reader, L"a"), withData ? "xyz" : "<missing>");
      }
    }
  }
}

TEST(SimpleArchive, FailedWriteKeepsTheOldArchive) {
  TempFolder dir;
  WriteAll(dir / "old.zcp", "old content");
  CSimpleArchiveFS archive;
  archive.Set(L"x", nullptr, 5, false);  // no data behind a non-zero size
  EXPECT_FALSE(archive.WriteSimpleArchive(dir.Wide("old.zcp")));
  EXPECT_EQ(ReadAll(dir / "old.zcp"), "old content");
  archive.Clear();
  EXPECT_FALSE(archive.WriteSimpleArchive(dir.Wide("no/folder/a.zcp")));
  fs::create_directory(dir.Path() / "folder.zcp");
  EXPECT_FALSE(archive.WriteSimpleArchive(dir.Wide("folder.zcp")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

// A capped read costs at most the cap, however far the stream would inflate: an entry stating
// more is refused before anything is inflated, and a stream running past its stated size stops
// at that size. The streams are spaces, deflated about a thousand to one like a real bomb.
TEST(SimpleArchive, ACappedReadNeverInflatesPastTheCap) {
  constexpr std::uint32_t kMiB = 1u << 20;
  std::map<std::uint32_t, std::string> streams;  // by inflated size, each deflated once
  auto stream = [&streams](std::uint32_t inflated) -> const std::string& {
    std::string& packed = streams[inflated];
    if (packed.empty()) {
      const std::string spaces(inflated, ' ');
      uLongf length = compressBound(inflated);
      packed.resize(length);
      EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
                          reinterpret_cast<const Bytef*>(spaces.data()), inflated, 9),
                Z_OK);
      packed.resize(length);
    }
    return packed;
  };
  struct Case {
    const char* what;
    std::uint32_t inflated;  // what the stream holds
    std::uint32_t stated;    // what the directory says
    std::uint32_t cap;
    const wchar_t* refusal;  // null: read whole
  } cases[] = {
      {"a bomb stating its size", 64 * kMiB, 64 * kMiB, kMiB, L"entry states 67108864 bytes, more than the 1048576 allowed"},
      {"one byte over the cap", kMiB + 1, kMiB + 1, kMiB, L"entry states 1048577 bytes, more than the 1048576 allowed"},
      {"a bomb stating 4 GiB", 64 * kMiB, 0xFFFFFFFFu, 16 * kMiB,
       L"entry states 4294967295 bytes, more than the 16777216 allowed"},
      {"a bomb stating less than it holds", 64 * kMiB, 1000, kMiB, L"damaged compressed data"},
      {"a bomb stating the cap", 64 * kMiB, kMiB, kMiB, L"damaged compressed data"},
      {"exactly the cap", kMiB, kMiB, kMiB, nullptr},
      {"under the cap", 1000, 1000, kMiB, nullptr},
  };
  wz::test::LogCapture log;
  for (const Case& c : cases) {
    const std::string& packed = stream(c.inflated);
    std::string bytes(28, '\0');
    PutU32(bytes, 0, CSimpleArchiveFSReader::kMagic);
    PutU32(bytes, 4, 16);
    PutU32(bytes, 8, 1);
    bytes[12] = 'e';
    PutU32(bytes, 20, c.stated);
    PutU32(bytes, 24, static_cast<std::uint32_t>(packed.size()));
    bytes += packed;

    log.Clear();
    CSimpleArchiveFSReader reader;
    ASSERT_TRUE(reader.OpenMemory(bytes.data(), bytes.size())) << c.what;
    EXPECT_EQ(reader.GetSize(0), c.stated) << c.what;
    EXPECT_EQ(reader.GetSize(1), 0u) << c.what;
    char* data = nullptr;
    unsigned size = 0;
    bool read = false;
    // A read never inflates more than the cap (inflating a 64 MiB bomb whole would inflate 64 MiB),
    // and one refused by the size its entry states inflates nothing.
    const CSimpleArchiveFSReader::Work before = CSimpleArchiveFSReader::GetWork();
    read = reader.ReadEntry(0, data, size, c.cap);
    const std::uint64_t inflated = CSimpleArchiveFSReader::GetWork().bytesInflated - before.bytesInflated;
    EXPECT_LE(inflated, c.cap) << c.what;
    if (c.stated > c.cap) {
      EXPECT_EQ(inflated, 0u) << c.what;
    }
    EXPECT_EQ(read, c.refusal == nullptr) << c.what;
    EXPECT_EQ(size, c.refusal ? 0u : c.inflated) << c.what;
    delete[] data;
    if (c.refusal) {
      EXPECT_TRUE(log.Contains(L"core", 20, L"Simple archive \"(memory)\": entry \"e\" refused: " + std::wstring(c.refusal)))
          << c.what;
    }
    // The same entry by name, under the same cap.
    EXPECT_EQ(reader.ReadFile(L"e", data, size, c.cap), c.refusal == nullptr) << c.what;
    delete[] data;
  }
}

namespace {

// What a reader makes of an archive: per entry its name, size, inflated bytes (or a refusal) and
// stored bytes (or a refusal); one line each, so that the file and memory readings compare whole.
std::vector<std::string> Exercise(CSimpleArchiveFSReader& reader) {
  std::vector<std::string> seen;
  for (unsigned i = 0; i < reader.GetCount() + 1; ++i) {
    char* data = nullptr;
    unsigned size = 0;
    std::string line;
    if (reader.ReadEntry(i, data, size)) {
      if (size > 0) {
        EXPECT_NE(data, nullptr);
      }
      volatile char sink = size ? data[size - 1] : 0;
      (void)sink;
      line = "inflated " + std::string(data ? data : "", size);
      delete[] data;
    } else {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(size, 0u);
      line = "refused";
    }
    if (const wchar_t* name = reader.GetName(i)) {
      line += " name " + WideToAnsi(name) + " size " + std::to_string(reader.GetSize(i));
      reader.Contains(name);
      // Stored bytes are bounded by the file alone: whatever inflates is also handed out stored.
      std::vector<char> stored(1, 'x');
      std::uint32_t stated = 1;
      if (reader.ReadStored(name, stored, stated)) {
        volatile char sink = stored.empty() ? 0 : stored.back();
        (void)sink;
        line += " stored " + std::string(stored.begin(), stored.end());
      } else {
        EXPECT_TRUE(stored.empty());
        EXPECT_EQ(stated, 0u);
        line += " not stored";
      }
      char* first = nullptr;
      unsigned firstSize = 0;
      if (reader.ReadFile(name, first, firstSize)) {
        EXPECT_FALSE(stored.empty());
        EXPECT_EQ(stated, firstSize);
      }
      delete[] first;
    }
    seen.push_back(std::move(line));
  }
  return seen;
}

// The same bytes read from memory and from a file: the same refusal or the same entries.
void ExerciseBoth(const TempFolder& dir, const std::string& bytes, const std::string& what) {
  CSimpleArchiveFSReader memory, file;
  const bool inMemory = memory.OpenMemory(bytes.data(), bytes.size());
  WriteAll(dir / "fuzz.zcp", bytes);
  const bool onDisk = file.Open(dir.Wide("fuzz.zcp"));
  ASSERT_EQ(inMemory, onDisk) << what;
  if (!inMemory) return;
  ASSERT_EQ(memory.GetCount(), file.GetCount()) << what;
  EXPECT_EQ(Exercise(memory), Exercise(file)) << what;
}

}  // namespace

// Random damage to a valid archive, read from memory and from a file: every open and read must end
// in a clean refusal or in entries of exactly the stated size, never in an over-read (the
// sanitizers watch), and both readings must agree.
TEST(SimpleArchive, SurvivesRandomCorruptionAndTruncation) {
  TempFolder dir;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "<level id=\"" + std::to_string(i) + "\"/>";
  std::vector<std::pair<std::wstring, std::string>> entries = {
      {L"header", text.substr(0, 500)}, {L"1", text}, {L"1_thumbnail", std::string(4000, '\x7F')}, {L"", "nameless"}};
  const std::string good = MakeArchive(dir, entries);

  for (std::size_t cut = 0; cut < good.size(); cut += (cut < 200 ? 1 : 97))
    ExerciseBoth(dir, good.substr(0, cut), "cut at " + std::to_string(cut));

  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int f = 0; f < flips; ++f) {
      // Aim half of the damage at the header and directory, where the offsets live.
      std::size_t limit = (random() % 2) ? std::min<std::size_t>(bytes.size(), 90) : bytes.size();
      bytes[random() % limit] = static_cast<char>(random());
    }
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    ExerciseBoth(dir, bytes, "round " + std::to_string(round));
  }

  // File-based reading of a truncated archive goes through the same checks.
  WriteAll(dir / "cut.zcp", good.substr(0, good.size() - 10));
  CSimpleArchiveFSReader reader;
  ASSERT_TRUE(reader.Open(dir.Wide("cut.zcp")));
  EXPECT_EQ(ReadEntry(reader, L""), "nameless");
  EXPECT_EQ(ReadEntry(reader, L"header"), "<missing>");  // the last entry lost its tail
  std::vector<char> stored;
  std::uint32_t stated = 0;
  EXPECT_TRUE(reader.ReadStored(L"", stored, stated));
  EXPECT_EQ(stated, 8u);
  EXPECT_FALSE(reader.ReadStored(L"header", stored, stated));
}

// A directory larger than the file reader's first read (300 entries of long names, about 40 KB):
// read whole in a second read, and every cut and damage of it is refused or read alike from
// memory and from the file.
TEST(SimpleArchive, ADirectoryBeyondTheFirstReadReadsAlikeFromFileAndMemory) {
  TempFolder dir;
  std::vector<std::pair<std::wstring, std::string>> entries;
  for (int i = 0; i < 300; ++i)
    entries.emplace_back(L"entry with a rather long name number " + std::to_wstring(i), "text " + std::to_string(i));
  const std::string good = MakeArchive(dir, entries);
  const std::size_t dataArea = 12 + U32At(good, 4);
  ASSERT_GT(dataArea, 16384u);

  CSimpleArchiveFSReader reader;
  ASSERT_TRUE(reader.Open(dir.Wide("made.zcp")));
  ASSERT_EQ(reader.GetCount(), 300u);
  EXPECT_EQ(ReadEntry(reader, L"entry with a rather long name number 299"), "text 299");
  EXPECT_EQ(ReadEntry(reader, L"entry with a rather long name number 0"), "text 0");

  for (std::size_t cut : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, dataArea - 1, dataArea,
                          dataArea + 1, good.size() - 1})
    ExerciseBoth(dir, good.substr(0, cut), "cut at " + std::to_string(cut));
  std::mt19937 random(77);
  for (int round = 0; round < 40; ++round) {
    std::string bytes = good;
    for (int f = 0; f < 4; ++f) bytes[random() % dataArea] = static_cast<char>(random());
    ExerciseBoth(dir, bytes, "round " + std::to_string(round));
  }
}

// A file cut shorter while a reader holds it open: entries beyond the new end read short and are
// refused, never read past the file; those still inside read as before.
TEST(SimpleArchive, AFileCutWhileOpenIsRefusedNotOverRead) {
  TempFolder dir;
  std::vector<std::pair<std::wstring, std::string>> entries = {{L"a", std::string(3000, 'a')},
                                                               {L"b", "second entry"}};
  const std::string good = MakeArchive(dir, entries);
  CSimpleArchiveFSReader reader;
  ASSERT_TRUE(reader.Open(dir.Wide("made.zcp")));
  fs::resize_file(dir / "made.zcp", good.size() - 5);
  wz::test::LogCapture log;
  EXPECT_EQ(ReadEntry(reader, L"a"), std::string(3000, 'a'));
  EXPECT_EQ(ReadEntry(reader, L"b"), "<missing>");
  EXPECT_TRUE(log.Contains(L"core", 20, L"Simple archive \"" + dir.Wide("made.zcp") +
                                            L"\": entry \"b\" refused: the file reads short"));
  std::vector<char> stored(2, 'x');
  std::uint32_t stated = 9;
  EXPECT_FALSE(reader.ReadStored(L"b", stored, stated));
  EXPECT_TRUE(stored.empty());
  EXPECT_EQ(stated, 0u);
  fs::resize_file(dir / "made.zcp", 0);
  EXPECT_EQ(ReadEntry(reader, L"a"), "<missing>");
}
