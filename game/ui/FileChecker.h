#pragma once
// A worker-thread scan of the installed files against a manifest of names, sizes and CRCs; the
// scripts use the result to show the player what is missing or damaged. The manifest is XML: a
// root "files" with one element per file carrying "location", "name", "crc" (signed 32-bit
// decimal), "size" and "zip". The worker only stores its state, progress and the list of bad
// files; DoUpdate on the main thread sends "changed" to the owner when state or progress has
// moved since it last did, one action per frame at most, held back while paused or ownerless.
//
// The manifest may come from a download, so a name is checked only when it is a relative path
// without ".." that stays inside the game folder (links resolved) and names a regular file; other
// names are logged on "core" at level 20 and neither opened nor reported. A missing file is
// reported; so is an entry whose file differs from its "crc", and an entry whose "crc" or "size"
// is absent or not a number. A file that exists but cannot be read is not reported. Files are
// read in a stream, never whole.
//
// Threads: Run, Abort, Pause, the readers and DoUpdate on the main thread; the check on a worker.
// State, progress and the flags are atomics; the changed-files list is guarded by a mutex.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/gui/Widget.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

class CFileChecker : public wz::gui::CWidget {
 public:
  enum State : int { StateChecking = 0, StateCheckingEnded = 1, StateAborted = 2 };

  struct FileInfo {
    std::wstring Location;
    std::wstring Name;
    std::uint32_t Size = 0;
    bool Zip = false;
  };

  explicit CFileChecker(const std::wstring& id);
  // Aborts and joins a running check.
  ~CFileChecker() override;

  // The base update; then, unless paused and only with an owner, "changed" to the owner when the
  // state or progress changed since the last notification.
  void DoUpdate() override;

  // Checks the files of the list at `listPath` on a new worker; a running check is aborted and
  // joined first. The names are taken relative to the game folder (the current folder without a
  // game application).
  void Run(const std::wstring& listPath);
  int GetState() const { return m_State.load(); }
  float GetProgress() const { return m_Progress.load(); }
  // Asks the worker to stop and returns once it has ended; the state is then 2 unless the check
  // had already ended.
  void Abort();
  // While paused no "changed" is sent; the changes are kept for the first update after.
  void Pause(bool pause) { m_Paused.store(pause); }
  unsigned EnumChangedFiles() const;
  // A copy of the changed files, in list order.
  std::vector<FileInfo> GetChangedFiles() const;

  // The checksum of the file-check lists continued over `count` more bytes: the reflected CRC-32
  // of CalcCRC (register starting at 0, no final inversion), computed through zlib's crc32.
  static std::uint32_t UpdateCRC(std::uint32_t crc, const void* bytes, std::size_t count);

 private:
  void Work(const std::wstring& listPath, const std::string& root);
  void CheckEntry(const wz::core::CSettingsGroup& entry, const std::string& root);
  // The checksum of the file read in a stream; false when it could not be read to its end (or the
  // check was aborted meanwhile).
  bool StreamFileCRC(const std::string& path, std::uint32_t& crc) const;
  void SetState(int state);
  void SetProgress(float progress);

  std::thread m_Worker;
  std::atomic<int> m_State{StateChecking};
  std::atomic<float> m_Progress{0.0f};
  std::atomic<bool> m_AbortRequest{false};
  std::atomic<bool> m_Running{false};
  std::atomic<bool> m_Paused{false};
  std::atomic<bool> m_Pending{false};
  mutable std::mutex m_ChangedLock;
  std::vector<FileInfo> m_Changed;
};

typedef boost::intrusive_ptr<CFileChecker> CFileCheckerPtrT;

}  // namespace q5
