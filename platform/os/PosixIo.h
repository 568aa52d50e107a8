#pragma once
// Small helpers over POSIX descriptors, private to the operating-system layer.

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

}  // namespace wz::os
