/*
 * Registers a client with the logging service of the same user over a datagram socket and hands it
 * messages through shared memory. A client creates its block and semaphores, sends their names
 * with SendRegistration and then calls Transfer for each message. Transfer takes the write
 * semaphore, fills the block and posts the read one; the service posts the write semaphore again
 * after copying the frame out. A process-wide generation number, copied when a block is made, lets
 * ExpireClientChannels turn off existing channels.
 */
#include "platform/logsvc/LogChannel.h"

#include "platform/os/System.h"

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace wz::logsvc {

namespace {

// How long a registration waits for room in a busy service's queue.
constexpr long long kRegistrationWaitMs = 1000;

std::string PosixName(const std::string& name) { return "/" + name; }

sem_t* AsSem(void* p) { return static_cast<sem_t*>(p); }

// Relaxed ordering is enough here, because the number guards no other data.
std::atomic<unsigned> g_ChannelGeneration{0};

}  // namespace

unsigned ExpireClientChannels() { return g_ChannelGeneration.fetch_add(1, std::memory_order_relaxed) + 1; }

unsigned GetClientChannelGeneration() { return g_ChannelGeneration.load(std::memory_order_relaxed); }

// The deadline is absolute and monotonic, so a wait restarted after a signal does not grow longer
// and setting the system clock does not shift it.
int WaitSemaphore(void* semaphore, unsigned timeoutMs) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  // The nanoseconds must stay below one second or the wait fails with EINVAL. With 1500 ms added
  // to 10 s and 700000000 ns, the sum 11 s and 1200000000 ns becomes 12 s and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  int rc;
  do {
    rc = sem_clockwait(AsSem(semaphore), CLOCK_MONOTONIC, &deadline);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

namespace {

// The private folder of this user in the temporary folder; empty when XDG_RUNTIME_DIR is set.
std::string GetPrivateFolder() {
  std::string path;
  // A variable that is set but empty counts as not set.
  if (wz::os::GetEnvironmentValue("XDG_RUNTIME_DIR", path) && !path.empty()) return std::string();
  if (!wz::os::GetEnvironmentValue("TMPDIR", path) || path.empty()) path = "/tmp";
  if (path.back() != '/') path += '/';
  return path + "wz_logging_service-" + std::to_string(geteuid());
}

}  // namespace

std::string GetServiceSocketPath() {
  std::string path = GetPrivateFolder();
  if (path.empty()) wz::os::GetEnvironmentValue("XDG_RUNTIME_DIR", path);
  if (path.back() != '/') path += '/';
  return path + kSocketName;
}

bool PrepareServiceFolder(bool create) {
  const std::string folder = GetPrivateFolder();
  if (folder.empty()) return true;
  // An existing folder is no failure yet; the checks below decide whether it will do.
  if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st{};
  // lstat does not follow a link, so a link fails S_ISDIR. Any group or other bit refuses the
  // folder: 0750 & 077 leaves 050.
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool CreateUuidText(std::string& text) {
  unsigned char b[16];
  if (!wz::os::FillRandomBytes(b, sizeof(b))) return false;
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  text = buf;
  return true;
}

// The service compares this id with the sender's credentials and drops a registration where they
// differ, so the process that registers must be the one that sends.
std::uint32_t GetCurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::string GetComputerName() {
  // The last byte is never offered to gethostname, so the text stays terminated even when a long
  // name is cut.
  char host[1024] = {};
  if (gethostname(host, sizeof(host) - 1) != 0) return std::string();
  return host;
}


bool SendRegistration(const void* bytes, std::size_t length) {
  if (length == 0 || length > kMaxRegistration) return false;
  if (!PrepareServiceFolder(false)) return false;
  const std::string path = GetServiceSocketPath();
  sockaddr_un addr{};
  // A path as long as sun_path is refused too, since its terminating zero is copied along.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  // Only a socket that belongs to this user is a service we talk to: a socket in a shared
  // temporary folder could have been put there by anyone.
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Connected, so that a full queue at the service can be waited for (briefly) with poll.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return false;
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  ssize_t sent = -1;
  for (;;) {
    // A full queue returns EAGAIN at once instead of blocking, which leaves the time limit to this
    // loop.
    sent = send(fd, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
    if (errno == EINTR) continue;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 5.9 s to 6.1 s gives 1000 - 800 = 200 ms.
    const long long waited = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
    // Checked before the poll, so its timeout stays above zero; a negative one would wait without
    // end.
    if (waited >= kRegistrationWaitMs) break;
    pollfd pfd{fd, POLLOUT, 0};
    poll(&pfd, 1, static_cast<int>(kRegistrationWaitMs - waited));
  }
  close(fd);
  return sent == static_cast<ssize_t>(length);
}

CClientChannel::~CClientChannel() { Release(); }

bool CClientChannel::CreateSharedBlock(const std::string& name) {
  if (m_View) return false;
  const std::string posix = PosixName(name);
  int fd = shm_open(posix.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Recorded only once the exclusive create has succeeded, so Release never removes a block that
  // another owner made under this name.
  m_BlockName = name;
  if (ftruncate(fd, static_cast<off_t>(kBlockSize)) != 0) {
    close(fd);
    Release();
    return false;
  }
  void* view = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping outlives the descriptor.
  close(fd);
  if (view == MAP_FAILED) {
    Release();
    return false;
  }
  m_View = view;
  m_Generation = GetClientChannelGeneration();
  return true;
}

bool CClientChannel::CreateEvents(const std::string& readName, const std::string& writeName) {
  if (m_ReadSem || m_WriteSem) return false;
  sem_t* w = sem_open(PosixName(writeName).c_str(), O_CREAT | O_EXCL, 0600, 1u);
  if (w == SEM_FAILED) return false;
  m_WriteName = writeName;
  m_WriteSem = w;
  sem_t* r = sem_open(PosixName(readName).c_str(), O_CREAT | O_EXCL, 0600, 0u);
  // The write semaphore stays recorded after this failure; Release or the destructor removes it,
  // and until then another call is refused.
  if (r == SEM_FAILED) return false;
  m_ReadName = readName;
  m_ReadSem = r;
  return true;
}

bool CClientChannel::Transfer(const void* bytes, std::size_t length, unsigned timeoutMs) {
  if (!m_View || !m_ReadSem || !m_WriteSem) return false;
  if (m_Generation != GetClientChannelGeneration()) return false;
  // From here the block is taken, so each path onward must reach the post below, or later
  // transfers would time out.
  if (WaitSemaphore(m_WriteSem, timeoutMs) != 0) return false;

  // The length field says what was copied, so the reader never looks past the frame.
  const std::size_t copied = length < kMaxMessage ? length : kMaxMessage;
  auto* block = static_cast<unsigned char*>(m_View);
  const auto n = static_cast<std::uint32_t>(copied);
  // The length goes out low byte first, as the service reads it: 300 is stored as 2C 01 00 00.
  block[0] = static_cast<unsigned char>(n & 0xFF);
  block[1] = static_cast<unsigned char>((n >> 8) & 0xFF);
  block[2] = static_cast<unsigned char>((n >> 16) & 0xFF);
  block[3] = static_cast<unsigned char>((n >> 24) & 0xFF);
  if (copied) std::memcpy(block + 4, bytes, copied);
  // Posted last, because the service may read the block as soon as this count rises.
  sem_post(AsSem(m_ReadSem));
  return true;
}

// Each part is checked and then reset, so this also cleans up after a partial creation and may run
// twice.
void CClientChannel::Release() {
  if (m_View) {
    munmap(m_View, kBlockSize);
    m_View = nullptr;
  }
  if (m_ReadSem) {
    sem_close(AsSem(m_ReadSem));
    m_ReadSem = nullptr;
  }
  if (m_WriteSem) {
    sem_close(AsSem(m_WriteSem));
    m_WriteSem = nullptr;
  }
  if (!m_BlockName.empty()) shm_unlink(PosixName(m_BlockName).c_str());
  if (!m_ReadName.empty()) sem_unlink(PosixName(m_ReadName).c_str());
  if (!m_WriteName.empty()) sem_unlink(PosixName(m_WriteName).c_str());
  m_BlockName.clear();
  m_ReadName.clear();
  m_WriteName.clear();
}

}  // namespace wz::logsvc
