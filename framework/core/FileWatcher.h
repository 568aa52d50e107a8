#pragma once
// Watches files for a new last-write time, which is what lets property files, scripts and the
// strings file be edited and reloaded without restarting the program.
//
// Two modes, chosen at construction:
// - threaded: one thread per watched file looks at the file every 1000 ms;
// - polled: the owner's IsFilesChanged calls look at the files, each file only once `period`
//   milliseconds have passed since it was added.
// Each file has a "changed" flag, set when its time differs from the one remembered and cleared
// only by ResetChanges, so repeated changes between resets show up as one. A process-wide
// switch (SetWatchDisabled) turns watching off. Nothing is logged.
//
// The last-write time is read through the file's path, so a file replaced by a rename (as
// editors and the program's own atomic saves do) is seen as changed too.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wz::misc {

class CFileWatcher {
 public:
  CFileWatcher(bool threaded, unsigned period);
  // ClearWatches(true).
  ~CFileWatcher();
  CFileWatcher(const CFileWatcher&) = delete;
  CFileWatcher& operator=(const CFileWatcher&) = delete;

  // Adds a file with the given initial changed flag. Returns false if watching is off, or if in
  // polled mode the file will not open; such an entry is kept but never polled, and adding the
  // same name again then succeeds. A name already watched (same characters) returns true
  // and adds nothing. In threaded mode a file that cannot be opened is accepted and never
  // reports a change.
  bool WatchFile(const std::wstring& fileName, bool changed);
  // Forgets the watched files. In threaded mode without `force`, only asks the threads to end
  // (they do within about a second) and keeps the entries; otherwise waits for every thread and
  // removes every entry.
  void ClearWatches(bool force);
  // Polled mode: polls first. Then true when any file is flagged changed.
  bool IsFilesChanged();
  // The names of the flagged files, in the order they were added.
  std::vector<std::wstring> GetChangedFiles() const;
  void ResetChanges();

  // The process-wide switch; while set, WatchFile adds nothing.
  static void SetWatchDisabled(bool disabled);
  static bool IsWatchDisabled();

  // For tests, so that they wait for what the watcher does instead of for a time: the clock of the
  // polled mode (milliseconds; null: the process's tick count), process-wide; and how often the
  // thread watching `fileName` has read the file's time, the first reading (from which it watches)
  // included (0 for a name without a thread).
  using TickSourceT = std::uint32_t (*)();
  static void SetTickSource(TickSourceT source);
  unsigned GetLooks(const std::wstring& fileName) const;

 private:
  struct Entry;
  void Poll();
  void WatchThreadProc(Entry* entry);

  std::list<std::unique_ptr<Entry>> m_Watches;
  // The same entries by name, so that adding a file does not walk the list.
  std::unordered_map<std::wstring, Entry*> m_ByName;
  bool m_Threaded;
  unsigned m_Period;
  // Wakes sleeping watch threads when they are asked to stop.
  std::mutex m_WakeLock;
  std::condition_variable m_Wake;
};

}  // namespace wz::misc
