// The file checker: the streamed checksum, the worker over the list, its notifications, Abort and
// Pause, entries with bad numbers, names that must not be opened, and damaged lists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/OsUtils.h"
#include "framework/gui/Widget.h"
#include "game/ui/FileChecker.h"
#include "game/ui/GameApplication.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Bounded.h"

namespace {

using namespace std::chrono_literals;
using q5::CFileChecker;

// The threads of this process now.
int ThreadCount() {
  // Linux keeps one directory per thread under /proc/self/task, so the calling thread is counted
  // too and only the comparison of two counts is meaningful.
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// The game application as far as the checker sees it: the game folder.
class FolderApplication : public q5::IGameApplication {
 public:
  // The destructor withdraws the pointer published here, which would otherwise dangle after the
  // test.
  explicit FolderApplication(const std::wstring& folder) : m_Folder(folder) { q5::SetGameApplication(this); }
  ~FolderApplication() { q5::SetGameApplication(nullptr); }
  void RunMainScript() override {}
  bool IsPlayTest() const override { return false; }
  std::wstring GetGameFolder() const override { return m_Folder; }
  int GetMode() const override { return ModeGame; }
  int GetLoadState() const override { return 3; }
  void StartLoadThread() override {}

 private:
  std::wstring m_Folder;
};

// The checker's owner: counts the "changed" it receives.
class Owner : public wz::gui::CWidget {
 public:
  Owner() : wz::gui::CWidget(L"owner", 0, 0) {}
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    if (action == L"changed" && sender) ++changed;
  }
  int changed = 0;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An empty `crc` or `size` leaves the attribute out, which is not the same as a bad value:
// Entry("abc.txt", "") still carries size="3". Nothing is escaped, so the arguments must not
// contain quotes or markup.
std::string Entry(const std::string& name, const std::string& crc, const std::string& size = "3") {
  std::string e = "<file location=\"loc\" name=\"" + name + "\" zip=\"true\"";
  if (!crc.empty()) e += " crc=\"" + crc + "\"";
  if (!size.empty()) e += " size=\"" + size + "\"";
  return e + "/>";
}

std::string List(const std::vector<std::string>& entries) {
  std::string xml = "<?xml version=\"1.0\"?>\n<files>";
  for (const std::string& e : entries) xml += e;
  return xml + "</files>";
}

// A game folder with "abc.txt" (checksum 0xCA6598D0), the published application and an owner.
struct FileChecker : ::testing::Test {
  // The path comes from `folder`, which works because members are initialised in declaration order
  // and `folder` stands first.
  FileChecker() : application((folder.Path() / "game").wstring()) {
    WriteFile(Game("abc.txt"), "abc");
    owner->AddWidget(checker);
  }
  std::string Game(const std::string& name) const { return folder / ("game/" + name); }
  std::wstring WriteList(const std::string& xml) {
    WriteFile(folder / "list.xml", xml);
    return folder.Wide("list.xml");
  }
  // Updates the owner until the check has ended, then once more (a check that never ends fails).
  bool RunToEnd(const std::wstring& list) {
    checker->Run(list);
    if (!wz::test::PollUntil(
            [&] {
              // The update comes before the state is read, so the worker may end and raise a
              // notice between the two. The further update after Abort delivers such a late
              // notice.
              owner->Update();
              return checker->GetState() != CFileChecker::StateChecking;
            },
            "the file check to end"))
      return false;
    checker->Abort();  // joins the worker that has ended; the state stays
    owner->Update();
    return checker->GetState() != CFileChecker::StateChecking;
  }
  std::vector<std::wstring> ChangedNames() const {
    std::vector<std::wstring> names;
    for (const CFileChecker::FileInfo& info : checker->GetChangedFiles()) names.push_back(info.Name);
    return names;
  }

  wz::test::TempFolder folder;
  FolderApplication application;
  boost::intrusive_ptr<Owner> owner{new Owner()};
  q5::CFileCheckerPtrT checker{new CFileChecker(L"checker")};
};

TEST(FileCheckerCrc, StreamedChecksumEqualsTheWholeFileOne) {
  EXPECT_EQ(CFileChecker::UpdateCRC(0, "abc", 3), 0xCA6598D0u);
  // The lists store the checksum as a signed 32-bit decimal: 0xCA6598D0 is 3395655888, and
  // subtracting 4294967296 gives the -899311408 used in the entries below.
  EXPECT_EQ(static_cast<std::int32_t>(0xCA6598D0u), -899311408);
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(1000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  const std::uint32_t whole = wz::misc::CalcCRC(bytes.data(), bytes.size());
  // Splits 0 and 1000 make one of the two chunks empty, which must leave the running value
  // unchanged. 7, 8 and 9 end the first chunk just before, on and just after an 8-byte boundary.
  for (std::size_t split : {0u, 1u, 7u, 8u, 9u, 500u, 999u, 1000u}) {
    std::uint32_t crc = CFileChecker::UpdateCRC(0, bytes.data(), split);
    crc = CFileChecker::UpdateCRC(crc, bytes.data() + split, bytes.size() - split);
    EXPECT_EQ(crc, whole) << "split at " << split;
  }
}

TEST_F(FileChecker, TheSecondOfThreeIsMissing) {
  // The file is created under sub/ but listed as "sub\two.txt", so its match depends on the
  // checker treating a backslash as a folder separator.
  WriteFile(Game("sub/two.txt"), "abc");
  const std::wstring list =
      WriteList(List({Entry("abc.txt", "-899311408"), Entry("missing.txt", "5", "7"), Entry("sub\\two.txt", "-899311408")}));
  ASSERT_TRUE(RunToEnd(list));
  EXPECT_EQ(checker->GetState(), CFileChecker::StateCheckingEnded);
  EXPECT_EQ(checker->GetProgress(), 1.0f);
  ASSERT_EQ(checker->EnumChangedFiles(), 1u);
  const CFileChecker::FileInfo info = checker->GetChangedFiles()[0];
  EXPECT_EQ(info.Name, L"missing.txt");
  EXPECT_EQ(info.Location, L"loc");
  EXPECT_EQ(info.Size, 7u);
  EXPECT_TRUE(info.Zip);
  // The number of notices depends on how the owner's updates fall between the worker's finds, so
  // the test can ask for no more than "at least one".
  EXPECT_GE(owner->changed, 1);
  const int seen = owner->changed;
  owner->Update();
  EXPECT_EQ(owner->changed, seen) << "nothing changed since";
}

TEST_F(FileChecker, ComparesTheChecksumNotTheSize) {
  // 4 bytes whose checksum is 0xFFFFFFFF, the value an unreadable file gives: 32 register steps
  // run backwards from the target give the bytes that lead there from 0.
  std::uint32_t word = 0xFFFFFFFFu;
  // The forward step shifts right and, when a 1 drops out, applies 0xEDB88320, whose top bit is
  // set. A set top bit therefore marks a step that used the constant, and undoing it restores the
  // lost low 1. From 0xFFFFFFFF the first pass gives 0x248EF9BF; its top bit is clear, so the
  // second pass only shifts, to 0x491DF37E.
  for (int bit = 0; bit < 32; ++bit) word = (word & 0x80000000u) ? ((word ^ 0xEDB88320u) << 1) | 1u : word << 1;
  const std::string forged{char(word & 0xFF), char((word >> 8) & 0xFF), char((word >> 16) & 0xFF), char(word >> 24)};
  ASSERT_EQ(wz::misc::CalcCRC(forged.data(), forged.size()), 0xFFFFFFFFu);
  WriteFile(Game("forged.bin"), forged);

  // 3395655888 has the same bits as -899311408 but exceeds 2147483647, so it counts as a bad
  // number and the entry is reported. A size that is present has to be a non-negative number, yet
  // it is not compared with the file's length.
  const struct {
    const char* what;
    std::string entry;
    bool reported;
  } cases[] = {
      {"equal checksum, equal size", Entry("abc.txt", "-899311408", "3"), false},
      {"equal checksum, other size", Entry("abc.txt", "-899311408", "999"), false},
      {"other checksum, equal size", Entry("abc.txt", "12345", "3"), true},
      {"the checksum's bits as an unsigned number are out of range", Entry("abc.txt", "3395655888", "3"), true},
      {"no crc", Entry("abc.txt", "", "3"), true},
      {"crc not a number", Entry("abc.txt", "abc", "3"), true},
      {"crc with trailing text", Entry("abc.txt", "-899311408x", "3"), true},
      {"size not a number", Entry("abc.txt", "-899311408", "three"), true},
      {"size negative", Entry("abc.txt", "-899311408", "-3"), true},
      {"no size", Entry("abc.txt", "-899311408", ""), false},
      {"a real checksum 0xFFFFFFFF that matches", Entry("forged.bin", "-1", "4"), false},
      {"a real checksum 0xFFFFFFFF that differs", Entry("forged.bin", "5", "4"), true},
  };
  for (const auto& c : cases) {
    // The cases share one checker and overwrite one list, so a count of 1 after an earlier
    // reported case also shows that a new run drops the old results.
    ASSERT_TRUE(RunToEnd(WriteList(List({c.entry})))) << c.what;
    EXPECT_EQ(checker->EnumChangedFiles(), c.reported ? 1u : 0u) << c.what;
  }
}

TEST_F(FileChecker, AnEntryWithoutCrcIsNotComparedWithTheOnesBefore) {
  // Both entries name the same file. If the checksum read for the first carried over, the second
  // would match and the count would be 0.
  ASSERT_TRUE(RunToEnd(WriteList(List({Entry("abc.txt", "-899311408"), Entry("abc.txt", "")}))));
  EXPECT_EQ(checker->EnumChangedFiles(), 1u);
}

TEST_F(FileChecker, AMissingOrDamagedListEndsTheCheckWithNoFiles) {
  // The entries in the last two lists name a file that does not exist, so taking up either of them
  // would raise the count above 0.
  const struct {
    const char* what;
    std::string bytes;  // empty: no file at all
  } cases[] = {
      {"missing", ""},
      {"not XML", "this is no list\x01\xff"},
      {"another root", "<?xml version=\"1.0\"?>\n<other><file name=\"missing\"/></other>"},
      {"cut off", "<?xml version=\"1.0\"?>\n<files><file name=\"missing\" crc=\"1\""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder / "list.xml");
    if (!c.bytes.empty()) WriteList(c.bytes);
    ASSERT_TRUE(RunToEnd(folder.Wide("list.xml"))) << c.what;
    EXPECT_EQ(checker->GetState(), CFileChecker::StateCheckingEnded) << c.what;
    EXPECT_EQ(checker->GetProgress(), 1.0f) << c.what;
    EXPECT_EQ(checker->EnumChangedFiles(), 0u) << c.what;
  }
}

TEST_F(FileChecker, WithoutAnOwnerTheNotificationWaits) {
  q5::CFileCheckerPtrT alone(new CFileChecker(L"alone"));
  alone->Run(WriteList(List({Entry("missing.txt", "1")})));
  alone->Abort();  // after Run: waits for the worker, which may have ended already
  alone->Run(WriteList(List({Entry("missing.txt", "1")})));
  ASSERT_TRUE(wz::test::PollUntil([&] { return alone->GetState() != CFileChecker::StateChecking; },
                                  "the check without an owner to end"));
  alone->Abort();
  // With no owner the notice has no receiver and must stay pending. This update must not use it
  // up, since the one after AddWidget has to deliver it, once for both runs.
  alone->Update();
  owner->AddWidget(alone);
  owner->Update();
  EXPECT_EQ(owner->changed, 1);
  owner->Update();
  EXPECT_EQ(owner->changed, 1);
}

TEST_F(FileChecker, PauseHoldsTheNotificationsBack) {
  // Pausing before the run shows that Run does not lift the pause and that the worker goes on
  // regardless: the check still reaches its end.
  checker->Pause(true);
  ASSERT_TRUE(RunToEnd(WriteList(List({Entry("missing.txt", "1"), Entry("abc.txt", "-899311408")}))));
  owner->Update();
  EXPECT_EQ(owner->changed, 0);
  checker->Pause(false);
  owner->Update();
  EXPECT_EQ(owner->changed, 1) << "one notification for everything meanwhile";
  owner->Update();
  EXPECT_EQ(owner->changed, 1);
}

TEST_F(FileChecker, AbortReturnsAfterTheWorkerLeftItsLoop) {
  // 20,000 entries, every other one missing.
  std::vector<std::string> entries;
  for (int i = 0; i < 20000; ++i) entries.push_back(i % 2 ? Entry("missing" + std::to_string(i), "1") : Entry("abc.txt", "-899311408"));
  const int threadsBefore = ThreadCount();
  checker->Run(WriteList(List(entries)));
  // Waiting for progress above 0 makes the abort land inside the loop. The state is tested as
  // well, so a check that ends early stops the poll and fails at the assertion after Abort.
  ASSERT_TRUE(wz::test::PollUntil(
      [&] { return checker->GetProgress() > 0.0f || checker->GetState() != CFileChecker::StateChecking; },
      "the long check to make progress"));
  checker->Abort();
  ASSERT_EQ(checker->GetState(), CFileChecker::StateAborted) << "ended before the abort: make the list longer";
  const float progress = checker->GetProgress();
  const unsigned found = checker->EnumChangedFiles();
  EXPECT_LT(progress, 1.0f);
  // Every second entry is missing, so a stop at progress 0.25 would mean 5000 entries handled and
  // about 2500 found. The tolerance of 2 absorbs the odd entry and float rounding.
  EXPECT_NEAR(found, progress * 20000 / 2, 2) << "what was found up to there";
  EXPECT_EQ(ThreadCount(), threadsBefore) << "the worker has ended";
  EXPECT_EQ(checker->EnumChangedFiles(), found);
  EXPECT_EQ(checker->GetProgress(), progress);
}

TEST_F(FileChecker, RunDuringACheckAndDestructionDuringACheckAbortFirst) {
  std::vector<std::string> entries(20000, Entry("missing.txt", "1"));
  const std::wstring list = WriteList(List(entries));
  checker->Run(list);
  // The short list goes to the same path as the long one, and this Run has to end the worker
  // started on the long list before it begins its own.
  checker->Run(WriteList(List({Entry("missing.txt", "1")})));
  ASSERT_TRUE(RunToEnd(folder.Wide("list.xml")));
  EXPECT_EQ(checker->EnumChangedFiles(), 1u) << "only the second run's list";
  q5::CFileCheckerPtrT doomed(new CFileChecker(L"doomed"));
  WriteList(List(entries));
  doomed->Run(list);
  doomed.reset();  // joins the worker before the fields go
}

TEST_F(FileChecker, NamesOutsideTheGameFolderAreNeitherOpenedNorReported) {
  wz::test::LogCapture log;
  WriteFile(folder / "outside.txt", "abc");
  std::filesystem::create_symlink(folder / "outside.txt", Game("link_out"));
  std::filesystem::create_symlink(Game("abc.txt"), Game("link_in"));
  std::filesystem::create_symlink(folder / "nothing", Game("dangling"));
  std::filesystem::create_directories(Game("folder"));
  ASSERT_EQ(::mkfifo(Game("fifo").c_str(), 0600), 0);  // opening it would block the worker
  // Reading /dev/zero never reaches an end, so such a name has to be refused before anything is
  // opened. The backslash spellings must meet the same refusals as those with slashes. "link_in"
  // is not among these: a link is judged by where it leads.
  const struct {
    std::string name;
    const wchar_t* why;
  } refused[] = {
      {"/dev/zero", L"not a relative path"},
      {"\\dev\\zero", L"not a relative path"},
      {"../outside.txt", L"\"..\" in the path"},
      {"sub\\..\\..\\outside.txt", L"\"..\" in the path"},
      {"link_out", L"outside the game folder"},
      {"dangling", L"a link to nothing"},
      {"folder", L"not a regular file"},
      {"fifo", L"not a regular file"},
      {"", L"empty name"},
  };
  std::vector<std::string> entries;
  for (const auto& r : refused) entries.push_back(Entry(r.name, "1"));
  entries.push_back(Entry("link_in", "-899311408"));
  ASSERT_TRUE(RunToEnd(WriteList(List(entries))));
  EXPECT_EQ(checker->GetState(), CFileChecker::StateCheckingEnded);
  EXPECT_EQ(checker->EnumChangedFiles(), 0u);
  for (const auto& r : refused) {
    std::wstring name(r.name.begin(), r.name.end());
    EXPECT_TRUE(log.Contains(L"core", 20, L"file check: \"" + name + L"\" is not checked: " + r.why)) << r.name;
  }
}

TEST_F(FileChecker, DamagedListsEndTheCheck) {
  std::mt19937 random(11);
  std::vector<std::string> lists;
  for (int i = 0; i < 20; ++i) {
    std::string garbage(1 + random() % 2000, ' ');
    // The literal has 17 characters, so index 17 picks its terminating zero and the garbage can
    // contain zero bytes as well.
    for (char& c : garbage) c = "<>/=\"files abc\n\x01\xff"[random() % 18];
    lists.push_back(garbage);
  }
  lists.push_back(std::string("<?xml version=\"1.0\"?>\n<files>") + std::string(5000, '<') + "</files>");
  std::string deep = "<?xml version=\"1.0\"?>\n<files>";
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  lists.push_back(deep);
  // Here each element is closed again, so the list is properly nested and its depth alone is the
  // strain: a parser that recursed per level would need 10,000 stack frames.
  std::string closedDeep = deep;
  for (int i = 0; i < 10000; ++i) closedDeep += "</a>";
  lists.push_back(closedDeep + "</files>");
  // "abc.txt" exists, so only the numbers can get these entries reported: the crc exceeds even 64
  // bits and the size is a lone minus sign. The elements are called "f", not "file", and still
  // count as entries.
  lists.push_back(List(std::vector<std::string>(10000, "<f name=\"abc.txt\" crc=\"99999999999999999999\" size=\"-\"/>")));
  for (std::size_t i = 0; i < lists.size(); ++i) {
    ASSERT_TRUE(RunToEnd(WriteList(lists[i]))) << "list " << i;
    EXPECT_EQ(checker->GetState(), CFileChecker::StateCheckingEnded) << "list " << i;
    EXPECT_EQ(checker->GetProgress(), 1.0f) << "list " << i;
  }
  // The count belongs to the last list run, so the list with the bad numbers has to stay at the
  // end of `lists`.
  EXPECT_EQ(checker->EnumChangedFiles(), 10000u) << "bad numbers are reported";
}

}  // namespace
