#pragma once
// A plain file opened for reading or appending. Paths are UTF-8 and may use "\" or "/".

#include <cstddef>
#include <cstdint>
#include <string>

namespace wz::os {

class CFile {
 public:
  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens an existing regular file (or a link to one) for reading; anything else (a folder, a
  // named pipe, a device, a socket) is refused without being opened.
  bool OpenRead(const std::string& path);
  // Opens a file for appending, creating it when missing.
  bool OpenAppend(const std::string& path);
  bool IsOpen() const { return m_Descriptor >= 0; }

  // Reads up to `size` bytes: the count read, 0 at the end of the file, -1 on an error.
  long long Read(void* buffer, std::size_t size);
  // Reads until `size` bytes are in or the file ends: the count read. A read error also ends
  // the reading and, when `error` is given, sets it.
  std::size_t ReadFully(void* buffer, std::size_t size, bool* error = nullptr);
  // The same from `offset` on, without moving the file position (pread): the count read.
  std::size_t ReadFullyAt(std::uint64_t offset, void* buffer, std::size_t size, bool* error = nullptr);
  // Writes all `size` bytes; false when any of them cannot be written.
  bool Write(const void* data, std::size_t size);
  bool GetSize(std::uint64_t& size) const;
  // A new descriptor of the same open file (for zlib's gzdopen, which closes it); -1 on failure.
  int DuplicateDescriptor() const;
  // Closes the file; false when closing reports an error (data may not have reached the disk).
  // Closing a file that is not open succeeds.
  bool Close();

 private:
  int m_Descriptor = -1;
};

}  // namespace wz::os

namespace wz::os {

// Reads a whole file into `bytes` (replacing what it held): false when the file cannot be opened
// (also when it is no regular file, CFile::OpenRead), is larger than `maxSize`, does not fit in memory, or reads short (cut while it was read).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxSize = UINT64_MAX);

// Closes a descriptor obtained from DuplicateDescriptor that was not handed over after all.
void CloseDescriptor(int descriptor);

}  // namespace wz::os
