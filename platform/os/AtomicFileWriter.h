#pragma once
// Replaces a file safely: the new content goes to a temporary file beside the target, which is
// flushed and renamed over the target only when everything was written. A failed or abandoned
// write leaves the old file untouched, so a crash never leaves a half-written file behind.

#include <cstddef>
#include <filesystem>
#include <string>

namespace wz::os {

class CAtomicFileWriter {
 public:
  CAtomicFileWriter() = default;
  ~CAtomicFileWriter();  // discards an uncommitted write
  CAtomicFileWriter(const CAtomicFileWriter&) = delete;
  CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

  // Creates the temporary file for the target `path` (UTF-8, "\" or "/"); the target's folder
  // must exist. A target that is a symbolic link (or a chain of them) is written through: the
  // temporary goes beside the file at the end of the chain and replaces it, and the links stay.
  // False, with nothing created, when the target (at the end of its links) exists but is not a
  // regular file: a folder, a named pipe or a device node is never replaced.
  bool Open(const std::string& path);
  bool IsOpen() const { return m_Descriptor >= 0; }
  // Appends bytes to the new content; after a failed write, Commit fails.
  bool Write(const void* data, std::size_t size);
  // A new descriptor of the temporary file (for zlib's gzdopen, which closes it); -1 on failure.
  int DuplicateDescriptor() const;
  // Marks the content as bad: Commit will fail (for writers that go through another descriptor).
  void SetFailed() { m_Failed = true; }
  // Flushes, closes and renames the temporary file over the target. False (and the target
  // unchanged) when any write, the flush, the close or the rename failed.
  bool Commit();
  // Removes the temporary file without touching the target.
  void Discard();

 private:
  int m_Descriptor = -1;
  bool m_Failed = false;
  std::string m_Target;     // native form
  std::string m_Temporary;  // native form
};

// Removes the temporary files that writers killed part-way left in `folder` (not in its
// subfolders): regular files named "<name>.tmp" and twelve lower-case hexadecimal digits, as Open
// makes them, last modified before `olderThan` (a writer running since then may still own a newer
// one). The count removed; a missing folder has none.
int RemoveStaleTemporaries(const std::string& folder, std::filesystem::file_time_type olderThan);

// Moves the file at `path` aside to "<name><mark>N" beside it, N one above the highest number of
// that form already there (the folder is listed at the first keep of that name in the process,
// later numbers follow on); no copy is ever replaced or removed. A link is followed to its last
// target, which is the file moved, so the link keeps naming the file the next write makes. The
// new path (native form) in `keptAs`; false, with nothing moved, when the file cannot be moved or
// is not a regular file.
bool KeepAside(const std::string& path, const std::string& mark, std::string& keptAs);

// The same numbered name, but the file's bytes are copied there and the file stays in place (for
// readers that still use it until a write replaces it). When the newest copy of that form already
// holds the same bytes, that copy is the one kept (`existed` true) and nothing is written. A new copy is
// created exclusively, written whole and flushed; a copy that fails part-way is removed. False
// when the file cannot be read (it is no regular file, ReadWholeFile) or the copy cannot be made.
bool CopyAside(const std::string& path, const std::string& mark, std::string& keptAs, bool& existed);

}  // namespace wz::os
