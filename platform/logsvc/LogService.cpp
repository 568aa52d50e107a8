#include "platform/logsvc/LogService.h"

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>

#include "framework/base/ByteOrder.h"
#include "framework/base/TextConv.h"
#include "platform/logsvc/LogChannel.h"

namespace wz::logsvc {

namespace {

sem_t* AsSem(void* p) { return static_cast<sem_t*>(p); }

// Reads a zero-terminated narrow text at pos; false when the terminator is missing.
bool ReadNarrow(const unsigned char* p, std::size_t size, std::size_t& pos, std::string& out) {
  const void* zero = pos < size ? std::memchr(p + pos, 0, size - pos) : nullptr;
  if (!zero) return false;
  const std::size_t end = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p);
  out.assign(reinterpret_cast<const char*>(p + pos), end - pos);
  pos = end + 1;
  return true;
}

// Reads a zero-terminated UTF-16LE text at pos (even offset relative to `base`); false when
// the terminator is missing before `size`.
bool ReadWide(const unsigned char* p, std::size_t size, std::size_t& pos, std::wstring& out) {
  std::size_t end = pos;
  while (end + 1 < size && (p[end] | p[end + 1]) != 0) end += 2;
  if (end + 1 >= size) return false;
  out = wz::misc::Utf16LEToWide(p + pos, end - pos);
  pos = end + 2;
  return true;
}

bool IsUuidText(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// The three names must be the ones a client makes from one UUID.
bool NamesAreWellFormed(const Registration& r) {
  const std::string suffix = kBlockSuffix;
  if (r.blockName.size() != 36 + suffix.size() || r.blockName.compare(36, std::string::npos, suffix) != 0) return false;
  const std::string uuid = r.blockName.substr(0, 36);
  return IsUuidText(uuid) && r.readEventName == uuid + kReadEventSuffix && r.writeEventName == uuid + kWriteEventSuffix;
}

}  // namespace

// Parsers ----------------------------------------------------------------------------------

bool ParseRegistration(const void* bytes, std::size_t size, Registration& out) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (!p || size < 5 || size > kMaxRegistration) return false;
  Registration r;
  r.processId = wz::base::ReadU32LE(p);
  std::size_t pos = 4;
  if (!ReadNarrow(p, size, pos, r.blockName) || !ReadNarrow(p, size, pos, r.readEventName) ||
      !ReadNarrow(p, size, pos, r.writeEventName))
    return false;
  if (!NamesAreWellFormed(r)) return false;
  for (;;) {
    std::string recipient;
    if (!ReadNarrow(p, size, pos, recipient)) return false;  // the list must be closed
    if (recipient.empty()) break;
    r.recipients.push_back(std::move(recipient));
  }
  out = std::move(r);
  return true;
}

bool ParseHello(const void* bytes, std::size_t size, std::wstring& computerName, std::wstring& projectName) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (!p || size % 2 != 0) return false;
  std::size_t pos = 0;
  std::wstring tag, computer, project;
  if (!ReadWide(p, size, pos, tag) || tag != kHelloTag) return false;
  if (!ReadWide(p, size, pos, computer) || !ReadWide(p, size, pos, project)) return false;
  computerName = std::move(computer);
  projectName = std::move(project);
  return true;
}

bool ParseRecord(const void* bytes, std::size_t size, ServiceRecord& out) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  constexpr std::size_t kMinimum = 4 + 16 + 2 + 4 + 2;
  if (!p || size < kMinimum) return false;
  const std::size_t length = wz::base::ReadU32LE(p);
  if (length < kMinimum || length > size) return false;
  LogTime t;
  std::uint16_t* fields[] = {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second, &t.milliseconds};
  for (std::size_t i = 0; i < 8; ++i) *fields[i] = wz::base::ReadU16LE(p + 4 + 2 * i);
  std::size_t pos = 20;
  std::wstring channel, text;
  if (!ReadWide(p, length, pos, channel)) return false;
  if (pos + 4 > length) return false;
  const int level = static_cast<int>(wz::base::ReadU32LE(p + pos));
  pos += 4;
  if (!ReadWide(p, length, pos, text)) return false;
  out.time = t;
  out.channel = std::move(channel);
  out.level = level;
  out.text = std::move(text);
  return true;
}

// CServiceSocket ---------------------------------------------------------------------------

namespace {
std::atomic<unsigned> g_StagingCount{0};
}  // namespace

CServiceSocket::~CServiceSocket() { Close(); }

bool CServiceSocket::Open(const std::string& path) {
  Close();
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

  // Services start one at a time in a folder: between finding a socket nobody serves and taking its
  // path, no other service can take the path, so the socket removed is always the dead one. A
  // service that finds another starting gives way. The lock goes with the folder's descriptor.
  const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  struct FolderLock {
    int fd;
    ~FolderLock() { close(fd); }
  } folderLock{folderFd};
  if (flock(folderFd, LOCK_EX | LOCK_NB) != 0) return false;

  struct stat st{};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return false;
    int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const int rc = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    const int err = errno;
    close(probe);
    if (rc == 0 || err != ECONNREFUSED) return false;  // served by another service, or unusable
    if (m_OnStep) m_OnStep(OpenStep::StaleSocketFound);
    if (unlink(path.c_str()) != 0) return false;
  }

  // The socket is made ready under a name of its own first (credentials asked for, mode set) and
  // only then linked to its path: a registration that finds the path is always read with its
  // sender's credentials. The link fails like a bind when the path was taken meanwhile (by a
  // process that does not start as a service does), and the path is then left to it.
  const std::string staging =
      folder + ".wzls" + std::to_string(getpid()) + "-" + std::to_string(g_StagingCount.fetch_add(1));
  sockaddr_un stagingAddr{};
  if (staging.size() >= sizeof(stagingAddr.sun_path)) return false;
  stagingAddr.sun_family = AF_UNIX;
  std::memcpy(stagingAddr.sun_path, staging.c_str(), staging.size() + 1);
  unlink(staging.c_str());  // left by an earlier service of this process id that was killed

  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&stagingAddr), sizeof(stagingAddr)) != 0) {
    close(fd);
    return false;
  }
  bool linked = chmod(staging.c_str(), 0600) == 0;
  if (linked && m_OnStep) m_OnStep(OpenStep::ReadyUnderOwnName);
  linked = linked && link(staging.c_str(), path.c_str()) == 0;
  unlink(staging.c_str());
  if (!linked || stat(path.c_str(), &st) != 0) {
    close(fd);
    if (linked) unlink(path.c_str());
    return false;
  }
  if (m_OnStep) m_OnStep(OpenStep::NameVisible);
  m_Fd = fd;
  m_Path = path;
  m_Inode = static_cast<unsigned long>(st.st_ino);
  return true;
}

void CServiceSocket::Close() {
  if (m_Fd < 0) return;
  // The name goes while the socket still answers: a service starting meanwhile finds it served and
  // gives way, so it never takes the path only to have it removed here.
  struct stat st{};
  if (lstat(m_Path.c_str(), &st) == 0 && static_cast<unsigned long>(st.st_ino) == m_Inode) unlink(m_Path.c_str());
  close(m_Fd);
  m_Fd = -1;
}

bool CServiceSocket::Receive(std::string& bytes, std::uint32_t& senderPid) {
  if (m_Fd < 0) return false;
  bytes.assign(kMaxRegistration + 1, '\0');
  iovec iov{&bytes[0], bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t n;
  do {
    n = recvmsg(m_Fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  bytes.resize(static_cast<std::size_t>(n));
  if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
    bytes.clear();  // too long for a registration
    return false;
  }
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred cred{};
      std::memcpy(&cred, CMSG_DATA(c), sizeof(cred));
      if (cred.uid != geteuid()) return false;
      senderPid = static_cast<std::uint32_t>(cred.pid);
      return true;
    }
  }
  return false;  // no credentials: not accepted
}

// CServiceBlock ----------------------------------------------------------------------------

namespace {

// Where the system keeps named semaphores: a file "sem.<name>" holding one sem_t.
constexpr const char* kSemaphoreFolder = "/dev/shm/sem.";

// A client's semaphore lives in a file the client can shrink under us: a later access to it
// raises SIGBUS. While a thread works on such a semaphore, a fault there puts a blank private page
// in place of the lost one, so the semaphore call ends normally (a wait then times out) and the
// caller learns that the client is broken. Faults elsewhere go to the handler there was before.
thread_local void* t_GuardedPage = nullptr;
thread_local volatile std::sig_atomic_t t_GuardedFault = 0;
struct sigaction g_PreviousBusAction;
std::once_flag g_BusHandlerOnce;
std::uintptr_t g_PageSize = 4096;

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
  void* page = reinterpret_cast<void*>(address & ~(g_PageSize - 1));
  if (t_GuardedPage && page == t_GuardedPage) {
    // A raw system call: safe in a signal handler, and seen by no wrapper.
    const long mapped = syscall(SYS_mmap, page, g_PageSize, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0L);
    if (mapped == static_cast<long>(reinterpret_cast<std::uintptr_t>(page))) {
      t_GuardedFault = 1;
      return;
    }
  }
  const struct sigaction& previous = g_PreviousBusAction;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) {
      previous.sa_sigaction(signal, info, context);
      return;
    }
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // The default action: returning repeats the fault, which then ends the process as it would
  // have without this handler.
  struct sigaction standard{};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGBUS, &standard, nullptr);
}

void InstallBusHandler() {
  std::call_once(g_BusHandlerOnce, [] {
    const long size = sysconf(_SC_PAGESIZE);
    if (size > 0) g_PageSize = static_cast<std::uintptr_t>(size);
    struct sigaction action{};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_PreviousBusAction);
  });
}

// Runs a call on a client's semaphore (mapped at the start of its own page); false when the
// semaphore's file was found shrunk.
template <typename Call>
bool Guarded(void* semaphore, Call call) {
  t_GuardedFault = 0;
  t_GuardedPage = semaphore;
  call();
  t_GuardedPage = nullptr;
  return t_GuardedFault == 0;
}

// Maps the semaphore file of a name and removes the name. Only a regular file of this user,
// of a semaphore's size, is taken.
sem_t* OpenClientSemaphore(const std::string& name) {
  const std::string path = kSemaphoreFolder + name;
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  unlink(path.c_str());
  if (fd < 0) return nullptr;
  struct stat st{};
  void* view = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      st.st_size == static_cast<off_t>(sizeof(sem_t)))
    view = mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return view == MAP_FAILED ? nullptr : static_cast<sem_t*>(view);
}

bool ReadFully(int fd, void* to, std::size_t size, off_t offset) {
  auto* p = static_cast<char*>(to);
  while (size > 0) {
    const ssize_t n = pread(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

CServiceBlock::~CServiceBlock() { Close(); }

bool CServiceBlock::Open(const Registration& r) {
  Close();
  if (!NamesAreWellFormed(r)) return false;
  InstallBusHandler();
  const std::string block = "/" + r.blockName;
  int fd = shm_open(block.c_str(), O_RDONLY | O_CLOEXEC, 0);
  // Both ends now hold what they need; the names are no longer wanted.
  shm_unlink(block.c_str());
  if (fd >= 0) {
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        st.st_size >= static_cast<off_t>(kBlockSize)) {
      m_BlockFd = fd;
    } else {
      close(fd);
    }
  }
  m_ReadSem = OpenClientSemaphore(r.readEventName);
  m_WriteSem = OpenClientSemaphore(r.writeEventName);
  const bool ok = m_BlockFd >= 0 && m_ReadSem && m_WriteSem;
  if (!ok) Close();
  return ok;
}

CServiceBlock::WaitResult CServiceBlock::Wait(std::string& message, unsigned timeoutMs) {
  if (m_BlockFd < 0 || !m_ReadSem) return WaitResult::Error;
  int rc = 0;
  if (!Guarded(m_ReadSem, [&] { rc = WaitSemaphore(m_ReadSem, timeoutMs); })) return WaitResult::Error;
  if (rc != 0) return rc == ETIMEDOUT ? WaitResult::Timeout : WaitResult::Error;
  unsigned char header[4];
  if (!ReadFully(m_BlockFd, header, sizeof(header), 0)) return WaitResult::Error;
  std::size_t length = wz::base::ReadU32LE(header);
  if (length > kMaxMessage) length = kMaxMessage;
  message.resize(length);
  if (length > 0 && !ReadFully(m_BlockFd, &message[0], length, 4)) return WaitResult::Error;
  return WaitResult::Message;
}

bool CServiceBlock::Free() {
  if (!m_WriteSem) return false;
  return Guarded(m_WriteSem, [&] { sem_post(AsSem(m_WriteSem)); });
}

void CServiceBlock::Wake() {
  if (m_ReadSem) Guarded(m_ReadSem, [&] { sem_post(AsSem(m_ReadSem)); });
}

void CServiceBlock::Close() {
  if (m_BlockFd >= 0) close(m_BlockFd);
  if (m_ReadSem) munmap(m_ReadSem, sizeof(sem_t));
  if (m_WriteSem) munmap(m_WriteSem, sizeof(sem_t));
  m_BlockFd = -1;
  m_ReadSem = m_WriteSem = nullptr;
}

// CLogService ------------------------------------------------------------------------------

struct CLogService::Client {
  Registration registration;
  CServiceBlock block;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  bool helloSeen = false;
  std::wstring computerName;
  std::wstring projectName;
};

CLogService::CLogService(RecordHandler handler, DropHandler onDropped, std::size_t queueLimit)
    : m_Handler(std::move(handler)), m_OnDropped(std::move(onDropped)), m_QueueLimit(queueLimit < 2 ? 2 : queueLimit) {}

CLogService::~CLogService() { Stop(); }

bool CLogService::Start() { return PrepareServiceFolder(true) && Start(GetServiceSocketPath()); }

bool CLogService::Start(const std::string& socketPath) {
  if (m_Running) return false;
  if (!m_Socket.Open(socketPath)) return false;
  m_WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_WakeFd < 0) {
    m_Socket.Close();
    return false;
  }
  m_Stop.store(false);
  m_Running = true;
  m_Taking = true;
  {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_WriterStop = false;
  }
  m_Writer = std::thread([this] { WriterLoop(); });
  m_Acceptor = std::thread([this] { AcceptLoop(); });
  return true;
}

void CLogService::StopTaking() {
  if (!m_Running || !m_Taking) return;
  m_Taking = false;
  m_Stop.store(true);
  const std::uint64_t one = 1;
  if (write(m_WakeFd, &one, sizeof(one)) < 0) {
    // The acceptor also wakes by itself within a second.
  }
  m_Acceptor.join();
  // The path goes first: whatever the handlers still have to do, another service may start.
  m_Socket.Close();
  std::lock_guard<std::mutex> lock(m_ClientsLock);
  for (auto& c : m_Clients) {
    c->stop.store(true);
    c->block.Wake();
  }
  for (auto& c : m_Clients)
    if (c->thread.joinable()) c->thread.join();
  m_Clients.clear();
}

bool CLogService::WaitHandled(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(m_QueueLock);
  return m_Handled.wait_for(lock, bound, [&] { return m_Queue.empty() && m_Dropped == 0 && m_Handling == 0; });
}

void CLogService::Stop() {
  if (!m_Running) return;
  StopTaking();
  {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_WriterStop = true;
  }
  m_QueueChanged.notify_all();
  m_Writer.join();
  close(m_WakeFd);
  m_WakeFd = -1;
  m_Running = false;
}

std::size_t CLogService::GetClientCount() {
  std::lock_guard<std::mutex> lock(m_ClientsLock);
  std::size_t n = 0;
  for (auto& c : m_Clients)
    if (!c->done.load()) ++n;
  return n;
}

std::size_t CLogService::GetPendingCount() {
  std::lock_guard<std::mutex> lock(m_QueueLock);
  return m_Queue.size() + m_Dropped + (m_Handling > 0 ? 1 : 0);
}

std::size_t CLogService::GetUnhandledRecords() {
  std::lock_guard<std::mutex> lock(m_QueueLock);
  std::size_t n = m_Dropped + m_Handling;
  for (const Entry& e : m_Queue) n += e.dropped > 0 ? e.dropped : 1;
  return n;
}

void CLogService::Queue(ServiceRecord&& record) {
  {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    // A drop count goes in ahead of the first record that finds room again.
    const std::size_t wanted = m_Dropped > 0 ? 2 : 1;
    if (m_Queue.size() + wanted > m_QueueLimit) {
      ++m_Dropped;
      return;
    }
    if (m_Dropped > 0) {
      m_Queue.push_back(Entry{ServiceRecord{}, m_Dropped});
      m_Dropped = 0;
    }
    m_Queue.push_back(Entry{std::move(record), 0});
  }
  m_QueueChanged.notify_one();
}

void CLogService::WriterLoop() {
  std::unique_lock<std::mutex> lock(m_QueueLock);
  for (;;) {
    m_QueueChanged.wait(lock, [&] { return !m_Queue.empty() || m_Dropped > 0 || m_WriterStop; });
    Entry entry;
    if (!m_Queue.empty()) {
      entry = std::move(m_Queue.front());
      m_Queue.pop_front();
    } else if (m_Dropped > 0) {
      entry.dropped = m_Dropped;  // the queue has run dry behind the drop
      m_Dropped = 0;
    } else {
      break;  // stopping, and nothing is left
    }
    m_Handling = entry.dropped > 0 ? entry.dropped : 1;
    lock.unlock();
    if (entry.dropped > 0) {
      if (m_OnDropped) m_OnDropped(entry.dropped);
    } else if (m_Handler) {
      m_Handler(entry.record);
    }
    lock.lock();
    m_Handling = 0;
    m_Handled.notify_all();
  }
}

void CLogService::AcceptLoop() {
  while (!m_Stop.load()) {
    pollfd fds[2] = {{m_Socket.GetFd(), POLLIN, 0}, {m_WakeFd, POLLIN, 0}};
    const int rc = poll(fds, 2, 1000);
    if (m_Stop.load()) break;
    if (rc > 0 && (fds[0].revents & POLLIN)) {
      std::string bytes;
      std::uint32_t pid = 0;
      for (int i = 0; i < 64; ++i) {  // drain, but keep checking the stop flag
        errno = 0;
        if (m_Socket.Receive(bytes, pid)) {
          Accept(bytes, pid);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
          break;
        }
      }
    }
    ReapFinished();
  }
}

void CLogService::Accept(const std::string& bytes, std::uint32_t senderPid) {
  Registration r;
  if (!ParseRegistration(bytes.data(), bytes.size(), r)) return;
  if (r.processId != senderPid) return;  // a registration speaks only for its own process
  std::lock_guard<std::mutex> lock(m_ClientsLock);
  std::size_t live = 0;
  for (auto& c : m_Clients)
    if (!c->done.load()) ++live;
  if (live >= kMaxClients) return;
  auto client = std::make_unique<Client>();
  if (!client->block.Open(r)) return;
  client->registration = std::move(r);
  Client* raw = client.get();
  m_Clients.push_back(std::move(client));
  raw->thread = std::thread([this, raw] { ClientLoop(raw); });
}

void CLogService::ReapFinished() {
  std::lock_guard<std::mutex> lock(m_ClientsLock);
  for (auto it = m_Clients.begin(); it != m_Clients.end();) {
    if ((*it)->done.load()) {
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = m_Clients.erase(it);
    } else {
      ++it;
    }
  }
}

void CLogService::ClientLoop(Client* client) {
  std::string message;
  while (!client->stop.load()) {
    const auto result = client->block.Wait(message, 1000);
    if (client->stop.load()) break;
    if (result == CServiceBlock::WaitResult::Error) break;
    if (result == CServiceBlock::WaitResult::Timeout) {
      // The service learns that a client has gone only from its process ending.
      if (kill(static_cast<pid_t>(client->registration.processId), 0) != 0 && errno == ESRCH) break;
      continue;
    }
    if (!client->block.Free()) break;
    if (!client->helloSeen) {
      if (ParseHello(message.data(), message.size(), client->computerName, client->projectName)) {
        client->helloSeen = true;
        continue;
      }
    }
    ServiceRecord record;
    if (!ParseRecord(message.data(), message.size(), record)) continue;
    record.processId = client->registration.processId;
    record.computerName = client->computerName;
    record.projectName = client->projectName;
    Queue(std::move(record));
  }
  // The block is closed when the client is reaped, after this thread has been joined.
  client->done.store(true);
}

}  // namespace wz::logsvc
