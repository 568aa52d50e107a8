/*
 * Detects edits to files by comparing each file's last-write time with the one remembered in its
 * Entry. WatchFile fills an Entry; after that either the file's own thread or Poll, run from
 * IsFilesChanged, compares times and raises the changed flag that the owner reads and resets.
 * Threads hold bare Entry pointers, so ClearWatches joins them before it frees the entries. The
 * list and the name map have no lock of their own, so one thread has to make the calls that use
 * them.
 */
#include "framework/core/FileWatcher.h"

#include <chrono>

#include "framework/base/TextConv.h"
#include "platform/os/Clock.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"

namespace wz::misc {

namespace {

std::atomic<bool> g_WatchDisabled{false};
std::atomic<CFileWatcher::TickSourceT> g_TickSource{nullptr};

std::uint32_t Now() {
  const CFileWatcher::TickSourceT source = g_TickSource.load();
  return source ? source() : wz::os::GetTickCount();
}

constexpr auto kThreadInterval = std::chrono::milliseconds(1000);

bool CanOpen(const std::string& path) {
  wz::os::CFile file;
  return file.OpenRead(path);
}

}  // namespace

// The atomics are what the owner and a watch thread share. lastWrite is plain because just one
// side uses it: the thread in threaded mode, Poll in polled mode.
struct CFileWatcher::Entry {
  std::wstring name;
  std::string path;  // UTF-8
  std::atomic<bool> running{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> changed{false};
  std::atomic<unsigned> looks{0};  // the thread's readings of the time
  bool opened = false;  // polled mode: the file could be opened when it was added
  std::int64_t lastWrite = 0;
  std::uint32_t watchTick = 0;
  std::thread thread;
};

CFileWatcher::CFileWatcher(bool threaded, unsigned period) : m_Threaded(threaded), m_Period(period) {}

CFileWatcher::~CFileWatcher() { ClearWatches(true); }

void CFileWatcher::SetWatchDisabled(bool disabled) { g_WatchDisabled.store(disabled); }

bool CFileWatcher::IsWatchDisabled() { return g_WatchDisabled.load(); }

void CFileWatcher::SetTickSource(TickSourceT source) { g_TickSource.store(source); }

unsigned CFileWatcher::GetLooks(const std::wstring& fileName) const {
  const auto found = m_ByName.find(fileName);
  return found == m_ByName.end() ? 0u : found->second->looks.load();
}

bool CFileWatcher::WatchFile(const std::wstring& fileName, bool changed) {
  if (g_WatchDisabled.load()) return false;
  if (m_ByName.count(fileName) != 0) return true;
  auto entry = std::make_unique<Entry>();
  entry->name = fileName;
  entry->path = WideToUtf8(fileName);
  entry->changed.store(changed);
  Entry* raw = entry.get();
  m_Watches.push_back(std::move(entry));
  m_ByName.emplace(fileName, raw);
  if (m_Threaded) {
    // Marked running before the thread starts, so that a forced ClearWatches right after this
    // call still waits for the thread.
    raw->running.store(true);
    raw->thread = std::thread([this, raw] { WatchThreadProc(raw); });
    return true;
  }
  // The entry is already listed here, so a failure leaves it with opened false, and Poll passes
  // over it.
  if (!CanOpen(raw->path) || !wz::os::GetLastWriteTime(raw->path, raw->lastWrite)) return false;
  raw->opened = true;
  raw->watchTick = Now();
  return true;
}

void CFileWatcher::WatchThreadProc(Entry* entry) {
  std::int64_t last = 0;
  if (!CanOpen(entry->path) || !wz::os::GetLastWriteTime(entry->path, last)) {
    entry->running.store(false);
    return;
  }
  entry->lastWrite = last;
  entry->looks.fetch_add(1);
  // The threads share this lock and give it up only while waiting, so their later looks at files
  // happen one at a time.
  std::unique_lock<std::mutex> lock(m_WakeLock);
  while (!entry->stop.load()) {
    m_Wake.wait_for(lock, kThreadInterval, [entry] { return entry->stop.load(); });
    if (entry->stop.load()) break;
    std::int64_t now = 0;
    // A failed reading, as when the file is briefly gone during a replacement, is no change: the
    // old time stays for the next look.
    if (wz::os::GetLastWriteTime(entry->path, now) && now != entry->lastWrite) {
      entry->lastWrite = now;
      entry->changed.store(true);
    }
    entry->looks.fetch_add(1);
  }
  entry->running.store(false);
}

void CFileWatcher::ClearWatches(bool force) {
  {
    // Setting stop under the lock keeps a thread from checking it, finding it false and then
    // sleeping through the notify.
    std::lock_guard<std::mutex> lock(m_WakeLock);
    for (auto& e : m_Watches) e->stop.store(true);
  }
  m_Wake.notify_all();
  if (m_Threaded && !force) return;
  for (auto& e : m_Watches)
    if (e->thread.joinable()) e->thread.join();
  m_Watches.clear();
  m_ByName.clear();
}

void CFileWatcher::Poll() {
  const std::uint32_t now = Now();
  for (auto& e : m_Watches) {
    // A flagged file is not read again until ResetChanges, so a write made meanwhile is found by
    // the first poll after it.
    if (!e->opened || e->changed.load()) continue;
    // The watch tick stays: after the first period every call looks at the file.
    if (wz::os::TicksBetween(e->watchTick, now) <= m_Period) continue;
    std::int64_t time = 0;
    if (wz::os::GetLastWriteTime(e->path, time) && time != e->lastWrite) {
      e->lastWrite = time;
      e->changed.store(true);
    }
  }
}

bool CFileWatcher::IsFilesChanged() {
  if (!m_Threaded) Poll();
  for (const auto& e : m_Watches)
    if (e->changed.load()) return true;
  return false;
}

std::vector<std::wstring> CFileWatcher::GetChangedFiles() const {
  std::vector<std::wstring> names;
  names.reserve(10);
  for (const auto& e : m_Watches)
    if (e->changed.load()) names.push_back(e->name);
  return names;
}

void CFileWatcher::ResetChanges() {
  for (auto& e : m_Watches) e->changed.store(false);
}

}  // namespace wz::misc
