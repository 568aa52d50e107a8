#pragma once
// Small helpers over POSIX descriptors, private to the operating-system layer.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace wz::os {

// Writes every byte, retrying short writes and interrupted calls.
inline bool WriteAllToDescriptor(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ssize_t put = ::write(fd, p, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Opens `native` for reading when it is a regular file or a link to one; -1 for anything else,
// which is never opened: the open of a named pipe waits for a writer and its reads for data, a
// device may answer without end or act on being opened. The second look, at the open descriptor,
// catches a path swapped in between (the open itself never waits, O_NONBLOCK).
inline int OpenRegularFileForReading(const char* native) {
  struct stat st;
  if (::stat(native, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return -1;
  }
  int fd;
  do {
    fd = ::open(native, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENODEV;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace wz::os
