/*
 * Maps a regular file into memory and keeps the view until Close, the next Open or destruction,
 * after which pointers from GetData are invalid. A failed Open leaves the object closed, because
 * the old view is released first and the open flag is set last.
 */
#include "platform/os/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/os/FileSystem.h"
#include "platform/os/PosixIo.h"

namespace wz::os {

CMappedFile::~CMappedFile() { Close(); }

bool CMappedFile::Open(const std::string& path) {
  Close();
  const std::string native = NativePath(path);
  int fd = OpenRegularFileForReading(native.c_str());
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > SIZE_MAX) {
    ::close(fd);
    return false;
  }
  std::size_t size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of 0, so an empty file keeps a null m_Data; m_Open is what tells it from
  // a closed one.
  if (size > 0) {
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
      ::close(fd);
      return false;
    }
    m_Data = static_cast<const unsigned char*>(view);
  }
  // The mapping stays valid after the descriptor is closed.
  ::close(fd);
  m_Size = size;
  m_Open = true;
  return true;
}

void CMappedFile::Close() {
  if (m_Data) ::munmap(const_cast<unsigned char*>(m_Data), m_Size);
  m_Data = nullptr;
  m_Size = 0;
  m_Open = false;
}

}  // namespace wz::os
