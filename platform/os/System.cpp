/*
 * Wraps environment lookup and the kernel's random source, reporting failure through the result.
 */
#include "platform/os/System.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace wz::os {

bool GetEnvironmentValue(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (!text) {
    value.clear();
    return false;
  }
  value = text;
  return true;
}

bool FillRandomBytes(void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on until the buffer is full.
    ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace wz::os
