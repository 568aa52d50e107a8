#pragma once
// File permissions that hold for the superuser too, for the length of the object: the calling
// thread's effective capabilities lose CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH (which let root read
// a file of mode 000 or write into a read-only folder) and get them back when it goes. A thread's
// capabilities are its own, so only the code the test runs on this thread is held to the modes;
// for a process that is not root there is nothing to drop and nothing changes.
//
//   wz::test::FileModesBind modes;
//   ASSERT_TRUE(modes.Binds()) << "the file modes cannot be made to bind this thread";
//   ... a folder made read-only stops the code under test, whoever runs the test ...
//
// Header only; needs nothing but the kernel's capability calls.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace wz::test {

class FileModesBind {
 public:
  FileModesBind() {
    m_Header.version = _LINUX_CAPABILITY_VERSION_3;
    m_Header.pid = 0;  // the calling thread
    if (syscall(SYS_capget, &m_Header, m_Saved) != 0) return;
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3];
    std::memcpy(held, m_Saved, sizeof held);
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      held[capability / 32].effective &= ~(1u << (capability % 32));
    m_Dropped = std::memcmp(held, m_Saved, sizeof held) != 0;
    m_Binds = !m_Dropped || syscall(SYS_capset, &m_Header, held) == 0;
    if (!m_Binds) m_Dropped = false;
  }
  ~FileModesBind() {
    if (m_Dropped) syscall(SYS_capset, &m_Header, m_Saved);
  }
  FileModesBind(const FileModesBind&) = delete;
  FileModesBind& operator=(const FileModesBind&) = delete;

  // Whether the file modes now bind the calling thread (nothing lets it pass them by).
  bool Binds() const { return m_Binds; }

 private:
  __user_cap_header_struct m_Header{};
  __user_cap_data_struct m_Saved[_LINUX_CAPABILITY_U32S_3]{};
  bool m_Dropped = false;
  bool m_Binds = false;
};

}  // namespace wz::test
