#pragma once
// A full disk for the length of the object: the process's writes past `bytes` of a file fail
// (EFBIG; the signal SIGXFSZ is ignored meanwhile), whoever runs the test, root included.
// Header only, for gtest tests; nothing else may write big files while one lives.

#include <signal.h>
#include <sys/resource.h>

namespace wz::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_OldHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_Old);
    rlimit limit = m_Old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_Old);
    signal(SIGXFSZ, m_OldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_Old{};
  void (*m_OldHandler)(int) = nullptr;
};

}  // namespace wz::test
