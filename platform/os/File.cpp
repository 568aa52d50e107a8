/*
 * Wraps one POSIX descriptor, held in m_Descriptor, where -1 means closed. Both ways of opening
 * first close what was open, and reads, writes and queries check the descriptor before using it.
 * ReadWholeFile builds on this: it opens, asks for the size, allocates, then reads, and its local
 * CFile closes the file on every return.
 */
#include "platform/os/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>

#include "platform/os/FileSystem.h"
#include "platform/os/PosixIo.h"

namespace wz::os {

namespace {

int OpenNative(const std::string& path, int flags) {
  const std::string native = NativePath(path);
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started later; the process's umask narrows
    // the 0666 of a newly created file.
    fd = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

// The result of Close is dropped here, so a caller that must know whether closing failed calls
// Close itself first.
CFile::~CFile() { Close(); }

bool CFile::OpenRead(const std::string& path) {
  Close();
  m_Descriptor = OpenRegularFileForReading(NativePath(path).c_str());
  return m_Descriptor >= 0;
}

bool CFile::OpenAppend(const std::string& path) {
  Close();
  m_Descriptor = OpenNative(path, O_WRONLY | O_CREAT | O_APPEND);
  return m_Descriptor >= 0;
}

long long CFile::Read(void* buffer, std::size_t size) {
  if (m_Descriptor < 0) return -1;
  for (;;) {
    ssize_t got = ::read(m_Descriptor, buffer, size);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

std::size_t CFile::ReadFully(void* buffer, std::size_t size, bool* error) {
  if (error) *error = false;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // One read may return less than asked, so each pass continues behind the bytes already in: 100
    // asked and 60 got leaves 40 for the next.
    const long long got = Read(bytes + done, size - done);
    if (got < 0 && error) *error = true;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t CFile::ReadFullyAt(std::uint64_t offset, void* buffer, std::size_t size, bool* error) {
  if (error) *error = false;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // pread takes a signed offset: a position past INT64_MAX would turn negative in the cast
    // below.
    if (m_Descriptor < 0 || offset + done > static_cast<std::uint64_t>(INT64_MAX)) {
      if (error) *error = true;
      break;
    }
    const ssize_t got = ::pread(m_Descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && error) *error = true;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool CFile::Write(const void* data, std::size_t size) {
  if (m_Descriptor < 0) return false;
  return WriteAllToDescriptor(m_Descriptor, data, size);
}

bool CFile::GetSize(std::uint64_t& size) const {
  struct stat st;
  if (m_Descriptor < 0 || ::fstat(m_Descriptor, &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// The copy is closed on its own but shares the file position with this object, so reading through
// one moves the other too.
int CFile::DuplicateDescriptor() const {
  if (m_Descriptor < 0) return -1;
  return ::fcntl(m_Descriptor, F_DUPFD_CLOEXEC, 0);
}

bool CFile::Close() {
  if (m_Descriptor < 0) return true;
  int fd = m_Descriptor;
  // Cleared before the close, so a second Close cannot hit a number the system has since given to
  // another file.
  m_Descriptor = -1;
  // A close interrupted by a signal has still released the descriptor on Linux: never retry.
  return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace wz::os

namespace wz::os {

void CloseDescriptor(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxSize) {
  bytes.clear();
  CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead(path) || !file.GetSize(size) || size > maxSize || size > SIZE_MAX) return false;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::exception&) {
    bytes.clear();
    return false;
  }
  bool error = false;
  // The size was taken before the reading: a file that shrank since then fails here, one that grew
  // is cut at the old size.
  if (file.ReadFully(bytes.data(), bytes.size(), &error) == bytes.size() && !error) return true;
  bytes.clear();
  return false;
}

}  // namespace wz::os
