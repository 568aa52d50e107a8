#include "framework/core/FileWatcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/Bounded.h"
#include "tests/support/WatchClock.h"

namespace fs = std::filesystem;
using wz::misc::CFileWatcher;

namespace {

class WatchFolder {
 public:
  WatchFolder() {
    std::string pattern = (fs::temp_directory_path() / "wz_watch_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    m_Path = mkdtemp(buf.data());
  }
  ~WatchFolder() {
    CFileWatcher::SetWatchDisabled(false);
    std::error_code ec;
    fs::remove_all(m_Path, ec);
  }
  std::wstring Make(const std::string& name, const std::string& text = "data") const {
    std::ofstream(m_Path / name) << text;
    // A fixed, old time, so that a later change is always a different time.
    fs::last_write_time(m_Path / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    return (m_Path / name).wstring();
  }
  // Changes the file's last-write time (as writing it would), to a time never used before.
  void Touch(const std::wstring& file) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(30) + std::chrono::seconds(++m_Step));
  }
  const fs::path& Path() const { return m_Path; }

 private:
  fs::path m_Path;
  int m_Step = 0;
};

// Waits until the other thread got there, looking every 20 ms; one that never does within the
// generous bound (minutes, where a loaded machine takes seconds) fails, naming `what`.
template <typename Pred>
bool WaitUntil(Pred pred, const std::string& what) {
  return wz::test::PollUntil(pred, what, wz::test::kGenerousWait, std::chrono::milliseconds(20));
}

}  // namespace

TEST(FileWatcher, PolledSeesAChangeOnlyAfterItsPeriod) {
  WatchFolder folder;
  wz::test::WatchClock clock;
  const std::wstring file = folder.Make("a.xml");
  {
    CFileWatcher slow(false, 10000);
    ASSERT_TRUE(slow.WatchFile(file, false));
    folder.Touch(file);
    EXPECT_FALSE(slow.IsFilesChanged());
    clock.Advance(10000);
    EXPECT_FALSE(slow.IsFilesChanged());  // 10 s have passed since the file was added, not more
    clock.Advance(1);
    EXPECT_TRUE(slow.IsFilesChanged());
  }
  CFileWatcher watcher(false, 100);
  ASSERT_TRUE(watcher.WatchFile(file, false));
  folder.Touch(file);
  clock.Advance(150);
  EXPECT_TRUE(watcher.IsFilesChanged());
  // Seen once, whatever happens before a reset.
  folder.Touch(file);
  EXPECT_TRUE(watcher.IsFilesChanged());
  EXPECT_EQ(watcher.GetChangedFiles(), std::vector<std::wstring>{file});
  // The change made while the flag was set was not recorded, so it shows after the reset.
  watcher.ResetChanges();
  EXPECT_TRUE(watcher.IsFilesChanged());
  watcher.ResetChanges();
  EXPECT_FALSE(watcher.IsFilesChanged());
  EXPECT_TRUE(watcher.GetChangedFiles().empty());
  folder.Touch(file);
  EXPECT_TRUE(watcher.IsFilesChanged());
}

TEST(FileWatcher, DuplicatesMissingFilesAndInitialFlags) {
  WatchFolder folder;
  const std::wstring a = folder.Make("a.lua");
  const std::wstring b = folder.Make("b.lua");
  const std::wstring missing = (folder.Path() / "missing.lua").wstring();
  CFileWatcher watcher(false, 0);
  EXPECT_TRUE(watcher.WatchFile(a, true));
  EXPECT_TRUE(watcher.WatchFile(a, true));  // the same name adds nothing
  EXPECT_TRUE(watcher.WatchFile(b, false));
  EXPECT_FALSE(watcher.WatchFile(missing, true));  // kept as a dead entry
  EXPECT_TRUE(watcher.WatchFile(missing, false));
  EXPECT_TRUE(watcher.IsFilesChanged());
  // A dead entry keeps its initial flag but is never looked at.
  EXPECT_EQ(watcher.GetChangedFiles(), (std::vector<std::wstring>{a, missing}));
  watcher.ResetChanges();
  std::ofstream(fs::path(missing)) << "now it exists";
  EXPECT_FALSE(watcher.IsFilesChanged());
  // Names are compared as written: another spelling is another entry.
  const std::wstring other = (folder.Path() / "." / "a.lua").wstring();
  EXPECT_TRUE(watcher.WatchFile(other, false));
  watcher.ClearWatches(false);
  EXPECT_TRUE(watcher.GetChangedFiles().empty());
  EXPECT_TRUE(watcher.WatchFile(a, true));
  EXPECT_EQ(watcher.GetChangedFiles().size(), 1u);  // polled entries go at once
}

TEST(FileWatcher, ReplacedFileCountsAsChanged) {
  WatchFolder folder;
  wz::test::WatchClock clock;
  const std::wstring file = folder.Make("strings.xml", "old");
  CFileWatcher watcher(false, 0);
  ASSERT_TRUE(watcher.WatchFile(file, false));
  const fs::path temp = folder.Path() / "strings.xml.tmp";
  std::ofstream(temp) << "new";
  fs::rename(temp, file);  // what editors and atomic saves do
  clock.Advance(1);  // more than the period of 0 ms
  EXPECT_TRUE(watcher.IsFilesChanged());
}

TEST(FileWatcher, DisabledWatchesNothing) {
  WatchFolder folder;
  const std::wstring file = folder.Make("a.xml");
  CFileWatcher::SetWatchDisabled(true);
  EXPECT_TRUE(CFileWatcher::IsWatchDisabled());
  for (bool threaded : {false, true}) {
    CFileWatcher watcher(threaded, 0);
    EXPECT_FALSE(watcher.WatchFile(file, true));
    folder.Touch(file);
    EXPECT_FALSE(watcher.IsFilesChanged());
    EXPECT_TRUE(watcher.GetChangedFiles().empty());
  }
  CFileWatcher::SetWatchDisabled(false);
  CFileWatcher watcher(false, 0);
  EXPECT_TRUE(watcher.WatchFile(file, false));
}

TEST(FileWatcher, ThreadedReportsAChangeOnce) {
  WatchFolder folder;
  const std::wstring a = folder.Make("a.xml");
  const std::wstring b = folder.Make("b.xml");
  const std::wstring missing = (folder.Path() / "missing.xml").wstring();
  CFileWatcher watcher(true, 1000);
  ASSERT_TRUE(watcher.WatchFile(a, false));
  ASSERT_TRUE(watcher.WatchFile(b, false));
  EXPECT_TRUE(watcher.WatchFile(missing, false));  // accepted; its thread ends at once
  // Changed once its thread watches it (has read the time it compares with).
  ASSERT_TRUE(WaitUntil([&] { return watcher.GetLooks(a) > 0; }, "the thread to start watching the file"));
  EXPECT_FALSE(watcher.IsFilesChanged());
  folder.Touch(a);
  ASSERT_TRUE(WaitUntil([&] { return watcher.IsFilesChanged(); }, "the watching thread to see the change"));
  // Changed again: two looks later the thread has read the new time too (the first may have read
  // it before the change), and the change is still reported once.
  const unsigned looks = watcher.GetLooks(a);
  folder.Touch(a);
  ASSERT_TRUE(WaitUntil([&] { return watcher.GetLooks(a) >= looks + 2; }, "the thread to look at the file twice"));
  EXPECT_EQ(watcher.GetChangedFiles(), std::vector<std::wstring>{a});
  watcher.ResetChanges();
  EXPECT_FALSE(watcher.IsFilesChanged());

  // A forced clear returns once every thread has ended and forgets every file.
  watcher.ClearWatches(true);
  EXPECT_TRUE(watcher.GetChangedFiles().empty());
  EXPECT_TRUE(watcher.WatchFile(a, true));
  EXPECT_EQ(watcher.GetChangedFiles(), std::vector<std::wstring>{a});
}

TEST(FileWatcher, ThreadedClearWithoutForceKeepsEntries) {
  WatchFolder folder;
  const std::wstring a = folder.Make("a.xml");
  CFileWatcher watcher(true, 1000);
  ASSERT_TRUE(watcher.WatchFile(a, true));
  watcher.ClearWatches(false);  // threads are asked to end; the entries stay
  EXPECT_EQ(watcher.GetChangedFiles(), std::vector<std::wstring>{a});
  EXPECT_TRUE(watcher.WatchFile(a, false));
  EXPECT_EQ(watcher.GetChangedFiles().size(), 1u);
}  // the destructor waits for the threads
