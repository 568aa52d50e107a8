#include "platform/logsvc/LogService.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/Log.h"
#include "platform/logsvc/LogChannel.h"
#include "tests/support/Bounded.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace wz::logsvc;

extern char** environ;

namespace {

const std::string kUuid = "0123abcd-0000-4000-8000-00000000beef";

// A private XDG_RUNTIME_DIR (and current folder) for one test.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    std::string pattern = (fs::temp_directory_path() / "wz_logsvc_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    m_Path = mkdtemp(buf.data());
    m_OldCwd = fs::current_path();
    fs::current_path(m_Path);
    setenv("XDG_RUNTIME_DIR", m_Path.c_str(), 1);
  }
  ~RuntimeFolder() {
    fs::current_path(m_OldCwd);
    std::error_code ec;
    fs::remove_all(m_Path, ec);
  }
  const fs::path& Path() const { return m_Path; }

 private:
  fs::path m_Path;
  fs::path m_OldCwd;
};

// Waits for another thread or process to get there, within the generous bound; fails saying what
// it waited for.
template <typename Pred>
testing::AssertionResult WaitUntil(const std::string& what, Pred pred) {
  if (wz::test::PollUntil(pred, what, wz::test::kGenerousWait, std::chrono::milliseconds(10)))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "waited " << wz::test::kGenerousWait.count() << " s for " << what;
}

bool SendDatagram(const std::string& path, const std::string& bytes) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  const bool ok = sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) ==
                  static_cast<ssize_t>(bytes.size());
  close(fd);
  return ok;
}

std::string ValidRegistration(std::uint32_t pid) {
  return wz::core::MakeRegistrationMessage(pid, kUuid + "_file", kUuid + "_readevent", kUuid + "_writeevent",
                                           {"localhost", "host"});
}

// A process of this user that registers a block and semaphores it made itself, and keeps their
// files open so that it can change them under the service.
class ForgedClient {
 public:
  // With plantFiles, the semaphore names hold empty regular files instead of semaphores.
  explicit ForgedClient(bool plantFiles) {
    EXPECT_TRUE(CreateUuidText(m_Uuid));
    m_Block = shm_open(("/" + Name(kBlockSuffix)).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    EXPECT_GE(m_Block, 0);
    EXPECT_EQ(ftruncate(m_Block, static_cast<off_t>(kBlockSize)), 0);
    if (plantFiles) {
      for (const char* suffix : {kReadEventSuffix, kWriteEventSuffix})
        close(open(SemaphoreFile(suffix).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
    } else {
      m_ReadSem = sem_open(("/" + Name(kReadEventSuffix)).c_str(), O_CREAT | O_EXCL, 0600, 0u);
      m_WriteSem = sem_open(("/" + Name(kWriteEventSuffix)).c_str(), O_CREAT | O_EXCL, 0600, 1u);
      EXPECT_NE(m_ReadSem, SEM_FAILED);
      EXPECT_NE(m_WriteSem, SEM_FAILED);
    }
    m_ReadFile = open(SemaphoreFile(kReadEventSuffix).c_str(), O_RDWR | O_CLOEXEC);
    m_WriteFile = open(SemaphoreFile(kWriteEventSuffix).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(m_ReadFile, 0);
    EXPECT_GE(m_WriteFile, 0);
  }
  ~ForgedClient() {
    for (int fd : {m_Block, m_ReadFile, m_WriteFile})
      if (fd >= 0) close(fd);
    if (m_ReadSem != SEM_FAILED) sem_close(m_ReadSem);
    if (m_WriteSem != SEM_FAILED) sem_close(m_WriteSem);
    shm_unlink(("/" + Name(kBlockSuffix)).c_str());
    unlink(SemaphoreFile(kReadEventSuffix).c_str());
    unlink(SemaphoreFile(kWriteEventSuffix).c_str());
  }

  bool Register() {
    const std::string bytes = wz::core::MakeRegistrationMessage(static_cast<std::uint32_t>(getpid()),
                                                                Name(kBlockSuffix), Name(kReadEventSuffix),
                                                                Name(kWriteEventSuffix), {});
    return SendRegistration(bytes.data(), bytes.size());
  }
  // Waits until the block is free, then puts a message into it.
  void Send(const std::string& message) {
    ASSERT_EQ(WaitSemaphore(m_WriteSem, 5000), 0);
    Put(message);
  }
  // Puts a frame into the block and signals it, without waiting for the block.
  void Put(const std::string& message) {
    std::string frame(4, '\0');
    const auto n = static_cast<std::uint32_t>(message.size());
    for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    frame += message;
    ASSERT_EQ(pwrite(m_Block, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
    ASSERT_EQ(sem_post(m_ReadSem), 0);
  }
  void Signal() { ASSERT_EQ(sem_post(m_ReadSem), 0); }
  // After shrinking a semaphore file this process must not touch that semaphore either.
  void ShrinkBlock() { ASSERT_EQ(ftruncate(m_Block, 0), 0); }
  void ShrinkReadSemaphore() { ASSERT_EQ(ftruncate(m_ReadFile, 0), 0); }
  void ShrinkWriteSemaphore() { ASSERT_EQ(ftruncate(m_WriteFile, 0), 0); }

 private:
  std::string Name(const char* suffix) const { return m_Uuid + suffix; }
  std::string SemaphoreFile(const char* suffix) const { return "/dev/shm/sem." + Name(suffix); }

  std::string m_Uuid;
  int m_Block = -1;
  int m_ReadFile = -1;
  int m_WriteFile = -1;
  sem_t* m_ReadSem = SEM_FAILED;
  sem_t* m_WriteSem = SEM_FAILED;
};

// The q5-logsvc program, started with the given arguments and killed if a test ends early.
class ServiceProgram {
 public:
  // With an output descriptor, the program's standard output goes there; with an errors one, its
  // standard error.
  explicit ServiceProgram(std::vector<std::string> args, int output = -1, int errors = -1) {
    args.insert(args.begin(), WZ_LOGSVC_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (errors >= 0) posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    if (posix_spawn(&m_Pid, WZ_LOGSVC_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) m_Pid = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ServiceProgram() { wz::test::KillAndReap(m_Pid, "q5-logsvc"); }
  bool Started() const { return m_Pid > 0; }
  bool Running() const { return m_Pid > 0 && waitpid(m_Pid, nullptr, WNOHANG) == 0; }
  // Stops it with the signal (SIGTERM by default); its exit status, or -1 when it did not exit
  // normally (or did not end within the bound, said on stderr).
  int Stop(const std::string& what = "q5-logsvc to end after SIGTERM", int signal = SIGTERM) {
    if (m_Pid <= 0 || kill(m_Pid, signal) != 0) return -1;
    int status = 0;
    const bool ended = wz::test::WaitForExit(m_Pid, status, what);
    m_Pid = 0;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_Pid = 0;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// Parsers -----------------------------------------------------------------------------------

TEST(LogServiceParsers, RefuseMalformedMessages) {
  const std::string goodRecord = wz::core::MakeLogRecord(wz::core::LogTime{}, L"core", 30, L"x");
  const std::string goodHello = wz::core::MakeHelloMessage(L"pc", L"proj");
  const std::string goodReg = ValidRegistration(7);
  ServiceRecord record;
  Registration reg;
  std::wstring computer, project;
  ASSERT_TRUE(ParseRecord(goodRecord.data(), goodRecord.size(), record));
  ASSERT_TRUE(ParseHello(goodHello.data(), goodHello.size(), computer, project));
  EXPECT_EQ(computer, L"pc");
  EXPECT_EQ(project, L"proj");
  ASSERT_TRUE(ParseRegistration(goodReg.data(), goodReg.size(), reg));

  // Every truncation of a valid message is refused (a record's length field then says more
  // than there is; the others lose their terminators).
  for (std::size_t n = 0; n < goodRecord.size(); ++n) EXPECT_FALSE(ParseRecord(goodRecord.data(), n, record)) << n;
  for (std::size_t n = 0; n + 2 < goodHello.size(); ++n)
    EXPECT_FALSE(ParseHello(goodHello.data(), n, computer, project)) << n;
  for (std::size_t n = 0; n < goodReg.size(); ++n) EXPECT_FALSE(ParseRegistration(goodReg.data(), n, reg)) << n;

  struct Case {
    const char* what;
    std::string bytes;
  } badRegistrations[] = {
      {"names of another pattern",
       wz::core::MakeRegistrationMessage(1, "file", "readevent", "writeevent", {"localhost"})},
      {"names of two UUIDs", wz::core::MakeRegistrationMessage(1, kUuid + "_file", kUuid + "_readevent",
                                                               "1123abcd-0000-4000-8000-00000000beef_writeevent", {})},
      {"a path in a name", wz::core::MakeRegistrationMessage(1, "../../etc/passwd", kUuid + "_readevent",
                                                             kUuid + "_writeevent", {})},
      {"upper-case UUID", wz::core::MakeRegistrationMessage(1, "0123ABCD-0000-4000-8000-00000000BEEF_file",
                                                            "0123ABCD-0000-4000-8000-00000000BEEF_readevent",
                                                            "0123ABCD-0000-4000-8000-00000000BEEF_writeevent", {})},
  };
  for (const auto& c : badRegistrations) EXPECT_FALSE(ParseRegistration(c.bytes.data(), c.bytes.size(), reg)) << c.what;

  std::string wrongTag = goodHello;
  wrongTag[0] = 'v';
  EXPECT_FALSE(ParseHello(wrongTag.data(), wrongTag.size(), computer, project));
  std::string shortLength = goodRecord;
  shortLength[0] = 10;  // shorter than any record
  EXPECT_FALSE(ParseRecord(shortLength.data(), shortLength.size(), record));
}

TEST(LogServiceParsers, RandomAndCorruptedInputs) {
  std::mt19937 rng(2024);
  const std::string seeds[] = {
      wz::core::MakeLogRecord(wz::core::LogTime{}, L"graphics", 40, L"some text"),
      wz::core::MakeHelloMessage(L"computer", L"project"),
      ValidRegistration(99),
  };
  ServiceRecord record;
  Registration reg;
  std::wstring computer, project;
  for (int i = 0; i < 20000; ++i) {
    std::string bytes;
    if (i % 2) {
      bytes = seeds[static_cast<std::size_t>(i) % 3];
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] = static_cast<char>(rng());
      bytes.resize(rng() % (bytes.size() + 1));
    } else {
      bytes.resize(rng() % 200);
      for (char& c : bytes) c = static_cast<char>(rng() % 4 ? rng() % 3 : rng());
    }
    // Copy to an exact-size heap block so that AddressSanitizer sees any read past the end.
    std::vector<char> exact(bytes.begin(), bytes.end());
    const void* p = exact.empty() ? nullptr : exact.data();
    if (ParseRecord(p, exact.size(), record)) { EXPECT_LE(2 * (record.channel.size() + record.text.size()), exact.size()); }
    ParseHello(p, exact.size(), computer, project);
    if (ParseRegistration(p, exact.size(), reg)) { EXPECT_LE(reg.recipients.size(), exact.size()); }
  }
}

// The service socket ------------------------------------------------------------------------

TEST(LogServiceSocket, StaleLiveAndForeignPaths) {
  RuntimeFolder folder;
  const std::string path = GetServiceSocketPath();
  EXPECT_EQ(path, (folder.Path() / "wz_logging_service_mailslot").string());

  {  // a socket left behind by a service that ended is replaced
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    close(fd);
  }
  CLogService first(nullptr);
  ASSERT_TRUE(first.Start());
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  CLogService second(nullptr);  // a live service is left alone
  EXPECT_FALSE(second.Start());
  first.Stop();
  EXPECT_FALSE(fs::exists(path));  // the socket goes with its service

  std::ofstream(path) << "a file";  // a path that is not a socket is not taken over
  EXPECT_FALSE(second.Start());
  EXPECT_TRUE(fs::exists(path));
}

// Without XDG_RUNTIME_DIR the socket lives in a folder of this user in the temporary folder,
// which must stay private: a folder someone else owns, or may enter, could hold their socket.
TEST(LogServiceSocket, WithoutARuntimeFolderTheSocketIsInAPrivateFolder) {
  RuntimeFolder folder;
  unsetenv("XDG_RUNTIME_DIR");
  const char* oldTemp = getenv("TMPDIR");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  setenv("TMPDIR", folder.Path().c_str(), 1);
  struct Restore {
    bool had;
    std::string value;
    ~Restore() {
      if (had) setenv("TMPDIR", value.c_str(), 1);
      else unsetenv("TMPDIR");
    }
  } restore{oldTemp != nullptr, savedTemp};

  const fs::path privateFolder = folder.Path() / ("wz_logging_service-" + std::to_string(geteuid()));
  const fs::path socketPath = privateFolder / "wz_logging_service_mailslot";
  EXPECT_EQ(GetServiceSocketPath(), socketPath.string());
  {
    std::vector<std::wstring> texts;
    std::mutex lock;
    CLogService service([&](const ServiceRecord& r) {
      std::lock_guard<std::mutex> g(lock);
      texts.push_back(r.text);
    });
    ASSERT_TRUE(service.Start());
    EXPECT_EQ(service.GetSocketPath(), socketPath.string());
    struct stat st{};
    ASSERT_EQ(lstat(privateFolder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    wz::core::CLogClient client(L"untitled_project", true);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_TRUE(client.WriteRecord(L"core", 30, L"in the private folder"));
    ASSERT_TRUE(WaitUntil("the record from the private folder's client", [&] {
      std::lock_guard<std::mutex> g(lock);
      return !texts.empty();
    }));
    // A folder that others may enter is not trusted by clients either.
    ASSERT_EQ(chmod(privateFolder.c_str(), 0711), 0);
    wz::core::CLogClient refused(L"untitled_project", true);
    EXPECT_FALSE(refused.IsConnected());
    ASSERT_EQ(chmod(privateFolder.c_str(), 0700), 0);
  }

  const fs::path elsewhere = folder.Path() / "elsewhere";
  ASSERT_TRUE(fs::create_directory(elsewhere));
  ASSERT_EQ(chmod(elsewhere.c_str(), 0700), 0);
  const std::string made = privateFolder.string();
  const struct {
    const char* name;
    bool needsRoot;  // to give the folder to another user
    std::function<bool()> make;
  } folders[] = {
      {"open to the group", false, [&] { return mkdir(made.c_str(), 0700) == 0 && chmod(made.c_str(), 0750) == 0; }},
      {"open to everyone", false, [&] { return mkdir(made.c_str(), 0700) == 0 && chmod(made.c_str(), 01777) == 0; }},
      {"a link to a private folder", false, [&] { return symlink(elsewhere.c_str(), made.c_str()) == 0; }},
      {"a file", false, [&] { return static_cast<bool>(std::ofstream(made) << "x"); }},
      {"another user's", true,
       [&] { return mkdir(made.c_str(), 0700) == 0 && chown(made.c_str(), 65534, 65534) == 0; }},
  };
  for (const auto& f : folders) {
    if (f.needsRoot && geteuid() != 0) continue;
    std::error_code ec;
    fs::remove_all(privateFolder, ec);
    ASSERT_TRUE(f.make()) << f.name;
    CLogService service(nullptr);
    EXPECT_FALSE(service.Start()) << f.name;
    EXPECT_FALSE(fs::exists(socketPath)) << f.name;
    EXPECT_FALSE(fs::exists(elsewhere / "wz_logging_service_mailslot")) << f.name;
  }
}

// A registration sent the moment the socket's path appears, before the service has finished
// setting up, is served: by then every datagram is read with its sender's credentials.
TEST(LogServiceSocket, ServesARegistrationSentAsSoonAsThePathAppears) {
  RuntimeFolder folder;
  std::vector<std::wstring> texts;
  std::mutex lock;
  CLogService service([&](const ServiceRecord& r) {
    std::lock_guard<std::mutex> g(lock);
    texts.push_back(r.text);
  });
  std::unique_ptr<wz::core::CLogClient> client;
  service.SetStartStepHook([&](CServiceSocket::OpenStep step) {
    if (step == CServiceSocket::OpenStep::NameVisible)
      client = std::make_unique<wz::core::CLogClient>(L"untitled_project", true);
  });
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->IsConnected());
  // The hello is in the block; this record waits until the service has taken it out.
  ASSERT_TRUE(client->WriteRecord(L"core", 30, L"registered during set-up"));
  ASSERT_TRUE(WaitUntil("the record of the client registered during set-up", [&] {
    std::lock_guard<std::mutex> g(lock);
    return !texts.empty();
  }));
  EXPECT_EQ(texts[0], L"registered during set-up");
  EXPECT_TRUE(client->IsConnected());
}

// Another service that takes the path while this one starts keeps it: this one gives way, and
// the path stays the other's socket, serving. Two services starting at once over the same dead
// socket would otherwise both remove it, the later removing the other's new socket instead; a
// socket bound at the path while this one's is made ready must not be removed or replaced.
TEST(LogServiceSocket, AServiceThatTakesThePathDuringAStartKeepsIt) {
  using Step = CServiceSocket::OpenStep;
  const struct {
    const char* name;
    bool deadSocketFirst;  // a socket nobody serves is at the path before the start
    Step step;             // where the other takes the path
    bool otherIsAService;  // a CLogService starting, else a socket bound at the path by hand
  } cases[] = {
      {"another service starting over the same dead socket", true, Step::StaleSocketFound, true},
      {"a socket bound at the path while this one's is made ready", false, Step::ReadyUnderOwnName, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeFolder folder;
    const std::string path = GetServiceSocketPath();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (c.deadSocketFirst) {
      const int dead = socket(AF_UNIX, SOCK_DGRAM, 0);
      ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
      close(dead);
    }
    std::vector<std::wstring> heardByThis, heardByOther;
    std::mutex lock;
    const auto collect = [&](std::vector<std::wstring>& into) {
      return [&lock, &into](const ServiceRecord& r) {
        std::lock_guard<std::mutex> g(lock);
        into.push_back(r.text);
      };
    };
    CLogService other(collect(heardByOther));
    bool otherStarted = false;
    int bound = -1;  // the socket bound by hand
    ino_t boundInode = 0;
    CLogService service(collect(heardByThis));
    service.SetStartStepHook([&](Step step) {
      if (step != c.step) return;
      if (c.otherIsAService) {
        otherStarted = other.Start(path);
        return;
      }
      bound = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      struct stat st{};
      if (bind(bound, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && lstat(path.c_str(), &st) == 0)
        boundInode = st.st_ino;
    });
    const bool started = service.Start(path);
    struct CloseBound {
      int& fd;
      ~CloseBound() {
        if (fd >= 0) close(fd);
      }
    } closeBound{bound};
    EXPECT_FALSE(started && otherStarted) << "two services say they serve at one path";
    if (c.otherIsAService) {
      // One of them serves at the path, and it is the one that says so.
      ASSERT_TRUE(started || otherStarted);
      wz::core::CLogClient client(L"untitled_project", true);
      ASSERT_TRUE(client.IsConnected());
      ASSERT_TRUE(client.WriteRecord(L"core", 30, L"to the one at the path"));
      ASSERT_TRUE(WaitUntil("the record at the service that started", [&] {
        std::lock_guard<std::mutex> g(lock);
        return !(started ? heardByThis : heardByOther).empty();
      }));
    } else {
      EXPECT_FALSE(started);
      ASSERT_NE(boundInode, 0u) << "the socket could not be bound at the path";
      struct stat st{};
      ASSERT_EQ(lstat(path.c_str(), &st), 0) << "the path taken meanwhile was removed";
      EXPECT_EQ(st.st_ino, boundInode) << "the path taken meanwhile was replaced";
      ASSERT_TRUE(SendDatagram(path, "to the socket at the path"));
      char buffer[64];
      EXPECT_EQ(recv(bound, buffer, sizeof buffer, 0), 25) << "the socket at the path got nothing";
    }
    // Nothing else was left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{kSocketName});
  }
}

// A start leaves the socket in the folder and nothing else, a refused start adds nothing, and a
// stop takes the socket away: the name the socket is made ready under goes once it has its path.
TEST(LogServiceSocket, NothingButTheSocketIsLeftInTheFolder) {
  RuntimeFolder folder;
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder.Path())) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> socketOnly{kSocketName};
  CLogService service(nullptr);
  ASSERT_TRUE(service.Start());
  EXPECT_EQ(names(), socketOnly) << "after a start";
  CLogService second(nullptr);
  EXPECT_FALSE(second.Start());
  EXPECT_EQ(names(), socketOnly) << "after a start refused by the running service";
  service.Stop();
  EXPECT_EQ(names(), std::vector<std::string>{}) << "after the stop";
  ASSERT_TRUE(second.Start());
  EXPECT_EQ(names(), socketOnly) << "after a start in place of the stopped service";
}

TEST(LogServiceSocket, DropsBadRegistrationsAndKeepsServing) {
  RuntimeFolder folder;
  std::vector<ServiceRecord> records;
  std::mutex lock;
  CLogService service([&](const ServiceRecord& r) {
    std::lock_guard<std::mutex> g(lock);
    records.push_back(r);
  });
  ASSERT_TRUE(service.Start());
  const std::string path = service.GetSocketPath();
  std::mt19937 rng(7);
  for (int i = 0; i < 50; ++i) {
    std::string junk(rng() % 5000, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    SendDatagram(path, junk);
  }
  // Well-formed, but for another process, and for a block that does not exist.
  EXPECT_TRUE(SendDatagram(path, ValidRegistration(static_cast<std::uint32_t>(getpid()) + 1)));
  EXPECT_TRUE(SendDatagram(path, ValidRegistration(static_cast<std::uint32_t>(getpid()))));

  wz::core::CLogClient client(L"untitled_project", true);
  ASSERT_TRUE(client.IsConnected());
  ASSERT_TRUE(client.WriteRecord(L"core", 30, L"after the junk"));
  ASSERT_TRUE(WaitUntil("the record sent after the junk", [&] {
    std::lock_guard<std::mutex> g(lock);
    return !records.empty();
  }));
  EXPECT_EQ(records[0].text, L"after the junk");
  EXPECT_EQ(service.GetClientCount(), 1u);
}

// A client can shrink its block or its semaphore files under the service, or put plain files
// where its semaphores should be. The service drops that client alone and serves the next.
TEST(LogServiceAttacks, ShrunkBlocksAndForgedSemaphoresCostOnlyTheirClient) {
  enum Attack { ShrinkBlock, PlantFiles, ShrinkReadSemaphore, ShrinkWriteSemaphore };
  const struct {
    const char* name;
    Attack attack;
  } cases[] = {
      {"block shrunk before a message", ShrinkBlock},
      {"plain files as semaphores", PlantFiles},
      {"read semaphore shrunk while waited for", ShrinkReadSemaphore},
      {"write semaphore shrunk before the block is freed", ShrinkWriteSemaphore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeFolder folder;
    std::vector<ServiceRecord> records;
    std::mutex lock;
    CLogService service([&](const ServiceRecord& r) {
      std::lock_guard<std::mutex> g(lock);
      records.push_back(r);
    });
    ASSERT_TRUE(service.Start());
    {
      ForgedClient forged(c.attack == PlantFiles);
      ASSERT_TRUE(forged.Register());
      if (c.attack != PlantFiles) {
        ASSERT_TRUE(WaitUntil("the forged client to be accepted", [&] { return service.GetClientCount() == 1; }));
      }
      switch (c.attack) {
        case ShrinkBlock:
          forged.ShrinkBlock();
          forged.Signal();
          break;
        case PlantFiles:
          break;
        case ShrinkReadSemaphore:
          forged.ShrinkReadSemaphore();
          break;
        case ShrinkWriteSemaphore:
          forged.ShrinkWriteSemaphore();
          forged.Put(wz::core::MakeHelloMessage(L"pc", L"forged"));
          break;
      }
      ASSERT_TRUE(WaitUntil("the forged client to be dropped", [&] { return service.GetClientCount() == 0; }));
    }
    wz::core::CLogClient client(L"untitled_project", true);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_TRUE(client.WriteRecord(L"core", 30, L"after the attack"));
    ASSERT_TRUE(WaitUntil("the record sent after the attack", [&] {
      std::lock_guard<std::mutex> g(lock);
      return !records.empty();
    }));
    EXPECT_EQ(records[0].text, L"after the attack");
    EXPECT_EQ(service.GetClientCount(), 1u);
  }
}

// A handler that blocks costs the service's own queue, never a client's time: every record is
// taken out of the client's block at once, and those past the queue's limit are dropped and
// counted, the count handed over in their place.
TEST(LogServiceQueue, AHandlerThatBlocksDropsRecordsAndNeverStallsAClient) {
  RuntimeFolder folder;
  constexpr std::size_t kLimit = 8;
  constexpr std::size_t kRecords = 100;
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  std::vector<std::wstring> handled;  // record texts, and "dropped N" for a drop count
  CLogService service(
      [&](const ServiceRecord& r) {
        std::unique_lock<std::mutex> g(lock);
        handled.push_back(r.text);
        if (!changed.wait_for(g, wz::test::kGenerousWait, [&] { return released; }))
          ADD_FAILURE() << "the test never let the blocked handler go";
      },
      [&](std::size_t dropped) {
        std::lock_guard<std::mutex> g(lock);
        handled.push_back(L"dropped " + std::to_wstring(dropped));
      },
      kLimit);
  const auto release = [&] {
    {
      std::lock_guard<std::mutex> g(lock);
      released = true;
    }
    changed.notify_all();
  };
  struct ReleaseAtEnd {  // a failed check ends the test with the handler let go, or Stop waits for it
    std::function<void()> release;
    ~ReleaseAtEnd() { release(); }
  } releaseAtEnd{release};
  ASSERT_TRUE(service.Start());
  wz::core::CLogClient client(L"untitled_project", true);
  ASSERT_TRUE(client.IsConnected());
  ASSERT_TRUE(client.WriteRecord(L"core", 30, L"0"));
  ASSERT_TRUE(WaitUntil("the handler to take the first record", [&] {
    std::lock_guard<std::mutex> g(lock);
    return !handled.empty();
  }));
  // Each of these would wait for a block that is never freed, and fail after its time-out, if the
  // client's thread were the one held up in the handler.
  for (std::size_t i = 1; i < kRecords; ++i)
    ASSERT_TRUE(client.WriteRecord(L"core", 30, std::to_wstring(i).c_str())) << "record " << i;
  EXPECT_TRUE(client.IsConnected());
  ASSERT_TRUE(WaitUntil("every record to be queued or counted as dropped",
                        [&] { return service.GetPendingCount() == kRecords; }));
  release();
  ASSERT_TRUE(WaitUntil("the queue to be handed over", [&] { return service.GetPendingCount() == 0; }));
  std::vector<std::wstring> expected;
  for (std::size_t i = 0; i <= kLimit; ++i) expected.push_back(std::to_wstring(i));
  expected.push_back(L"dropped " + std::to_wstring(kRecords - 1 - kLimit));
  std::lock_guard<std::mutex> g(lock);
  EXPECT_EQ(handled, expected);
}

// A drop count is handed over once, in the place of the records it stands for: after the handler
// has got through part of the queue, the records that find room again go in behind the count of
// those dropped before them, and a later drop starts a count of its own. The records not yet
// written count a drop count as the records it stands for, queued or being told.
TEST(LogServiceQueue, EachDropIsToldOnceAfterAPartialDrain) {
  RuntimeFolder folder;
  constexpr std::size_t kLimit = 8;
  std::mutex lock;
  std::condition_variable changed;
  std::size_t permits = 0;  // records and drop counts the handler may finish; each waits for one
  bool releaseAll = false;
  std::vector<std::wstring> handled;  // record texts, and "dropped N" for a drop count
  const auto handle = [&](std::wstring text) {
    std::unique_lock<std::mutex> g(lock);
    handled.push_back(std::move(text));
    changed.notify_all();
    if (!changed.wait_for(g, wz::test::kGenerousWait, [&] { return releaseAll || permits > 0; })) {
      ADD_FAILURE() << "the test never let the handler go on";
      return;
    }
    if (!releaseAll) --permits;
  };
  CLogService service([&](const ServiceRecord& r) { handle(r.text); },
                      [&](std::size_t dropped) { handle(L"dropped " + std::to_wstring(dropped)); }, kLimit);
  const auto release = [&](std::size_t records, bool all) {
    {
      std::lock_guard<std::mutex> g(lock);
      permits += records;
      releaseAll = releaseAll || all;
    }
    changed.notify_all();
  };
  struct ReleaseAtEnd {  // a failed check ends the test with the handler let go, or Stop waits for it
    std::function<void(std::size_t, bool)> release;
    ~ReleaseAtEnd() { release(0, true); }
  } releaseAtEnd{release};
  const auto waitHandled = [&](std::size_t count, const std::string& what) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, wz::test::kGenerousWait, [&] { return handled.size() >= count; })
               ? testing::AssertionSuccess()
               : testing::AssertionFailure() << "waited " << wz::test::kGenerousWait.count() << " s for " << what;
  };
  ASSERT_TRUE(service.Start());
  wz::core::CLogClient client(L"untitled_project", true);
  ASSERT_TRUE(client.IsConnected());
  const auto log = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      if (!client.WriteRecord(L"core", 30, std::to_wstring(i).c_str())) return false;
    return true;
  };
  // Record 0 in the handler, 1 to 8 queued, 9 to 20 dropped.
  ASSERT_TRUE(log(0, 1));
  ASSERT_TRUE(waitHandled(1, "the handler to take record 0"));
  ASSERT_TRUE(log(1, 21));
  // Pending counts only grow while the handler waits: at least as many as sent means all are in
  // (and a count told twice shows as more).
  ASSERT_TRUE(WaitUntil("records 1 to 20 to be queued or counted", [&] { return service.GetPendingCount() >= 21; }));
  // Three through: record 3 in the handler, 4 to 8 queued, room for the count and two records;
  // record 23 is dropped.
  release(3, false);
  ASSERT_TRUE(waitHandled(4, "the handler to take record 3"));
  ASSERT_TRUE(log(21, 24));
  ASSERT_TRUE(WaitUntil("records 21 to 23 to be queued or counted", [&] { return service.GetPendingCount() >= 10; }));
  // What a stop would leave unwritten counts each queued drop count as the records it stands for.
  EXPECT_EQ(service.GetUnhandledRecords(), 21u) << "record 3 in the handler, 4 to 8, the 12 dropped, 21, 22 and 23";
  // Records 3 to 8 through: the count of 12 in the handler.
  release(6, false);
  ASSERT_TRUE(waitHandled(10, "the handler to take the count of 12"));
  EXPECT_EQ(service.GetUnhandledRecords(), 15u) << "the 12 being told, 21, 22 and 23";
  release(0, true);
  ASSERT_TRUE(WaitUntil("the queue to be handed over", [&] { return service.GetPendingCount() == 0; }));
  std::vector<std::wstring> expected;
  for (int i = 0; i <= 8; ++i) expected.push_back(std::to_wstring(i));
  for (const wchar_t* text : {L"dropped 12", L"21", L"22", L"dropped 1"}) expected.push_back(text);
  std::lock_guard<std::mutex> g(lock);
  EXPECT_EQ(handled, expected);
}

// The q5-logsvc program ---------------------------------------------------------------------

TEST(LogServiceProgram, PrintsRecordsOfAClient) {
  RuntimeFolder folder;
  const std::string output = (folder.Path() / "records.txt").string();
  const std::string socketPath = GetServiceSocketPath();
  ServiceProgram program({"-o", output});
  ASSERT_TRUE(program.Started());

  ASSERT_TRUE(WaitUntil("the program's socket " + socketPath, [&] { return fs::exists(socketPath); }));
  {
    std::ofstream("log.ini") << "[general]\nproject=endtoend\n";
  }
  wz::core::CLogClient client(L"untitled_project", true);
  ASSERT_TRUE(client.IsConnected());
  wz::core::CSubSystemLogClient channel(&client, L"core");
  // A first call that fails (no connection) would leave the wait below a minute for nothing.
  ASSERT_TRUE(wz::core::LogPrintW(&channel, 30, L"hello from %s", L"the test"));
  // Characters that would drive the terminal, split a record into two lines or show its text in
  // another order are printed as escapes; tabs and other text stay as they are.
  const struct {
    const wchar_t* text;
    const char* printed;
  } escapes[] = {
      {L"escape \x1B[31m", "escape \\x1B[31m"},
      {L"line\nbreak", "line\\x0Abreak"},
      {L"carriage\rreturn", "carriage\\x0Dreturn"},
      {L"next\x85line", "next\\x85line"},
      {L"line\u2028separator", "line\\u2028separator"},
      {L"paragraph\u2029separator", "paragraph\\u2029separator"},
      {L"txt.\u202Eexe", "txt.\\u202Eexe"},
      {L"\u202A\u202B\u202C\u202D", "\\u202A\\u202B\\u202C\\u202D"},
      {L"\u2066isolates\u2067\u2068\u2069", "\\u2066isolates\\u2067\\u2068\\u2069"},
      {L"marks \u200E\u200F\u061C", "marks \\u200E\\u200F\\u061C"},
      {L"tab\tand \u00e9\u20ac", "tab\tand \xc3\xa9\xe2\x82\xac"},
  };
  for (const auto& e : escapes) EXPECT_TRUE(channel.LogString(10, e.text));
  EXPECT_TRUE(channel.LogString(10, L"last"));

  std::string text;
  ASSERT_TRUE(WaitUntil("the last record in " + output, [&] {
    text = ReadFile(output);
    return text.find("core 10: last\n") != std::string::npos;
  }));
  EXPECT_NE(text.find("core 30: hello from the test\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[endtoend@"), std::string::npos) << text;
  for (const auto& e : escapes)
    EXPECT_NE(text.find(std::string("core 10: ") + e.printed + "\n"), std::string::npos) << e.printed << "\n" << text;
  // One line per record.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(std::size(escapes) + 2)) << text;

  EXPECT_EQ(program.Stop(), 0);
  EXPECT_FALSE(fs::exists(socketPath));
}

// Each stop signal (Ctrl+C, SIGTERM, a closed terminal) ends it normally once what it took is
// written, and its socket goes with it.
TEST(LogServiceProgram, EveryStopSignalEndsItAndRemovesTheSocket) {
  const struct {
    const char* name;
    int signal;
  } signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& s : signals) {
    SCOPED_TRACE(s.name);
    RuntimeFolder folder;
    const std::string output = (folder.Path() / "records.txt").string();
    const std::string socketPath = GetServiceSocketPath();
    ServiceProgram program({"-o", output});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitUntil("the program's socket " + socketPath, [&] { return fs::exists(socketPath); }));
    {
      wz::core::CLogClient client(L"untitled_project", true);
      ASSERT_TRUE(client.IsConnected());
      ASSERT_TRUE(client.WriteRecord(L"core", 30, L"before the signal"));
      ASSERT_TRUE(WaitUntil("the record in " + output,
                            [&] { return ReadFile(output).find("before the signal") != std::string::npos; }));
    }
    EXPECT_EQ(program.Stop(std::string("q5-logsvc to end after ") + s.name, s.signal), 0);
    EXPECT_FALSE(fs::exists(socketPath));
  }
}

TEST(LogServiceProgram, OutlivesAClientThatShrinksItsBlock) {
  RuntimeFolder folder;
  const std::string output = (folder.Path() / "records.txt").string();
  ServiceProgram program({"-o", output});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitUntil("the program's socket", [&] { return fs::exists(GetServiceSocketPath()); }));
  {
    ForgedClient forged(false);
    ASSERT_TRUE(forged.Register());
    forged.Send(wz::core::MakeHelloMessage(L"pc", L"forged"));
    forged.Send(wz::core::MakeLogRecord(wz::core::LogTime{}, L"core", 30, L"forged record"));
    ASSERT_TRUE(WaitUntil("the forged record in " + output,
                          [&] { return ReadFile(output).find("forged record") != std::string::npos; }));
    forged.ShrinkBlock();
    forged.Signal();
  }
  wz::core::CLogClient client(L"untitled_project", true);
  ASSERT_TRUE(client.IsConnected());
  ASSERT_TRUE(client.WriteRecord(L"core", 30, L"after the attack"));
  ASSERT_TRUE(WaitUntil("the record after the attack in " + output,
                        [&] { return ReadFile(output).find("after the attack") != std::string::npos; }));
  EXPECT_TRUE(program.Running());
  EXPECT_EQ(program.Stop(), 0);
}

// Output nobody reads fills the pipe and then the program's queue; the client never waits for its
// block, and the records past the queue are dropped with a line that says how many.
TEST(LogServiceProgram, OutputThatBlocksDropsRecordsButNeverStallsAClient) {
  RuntimeFolder folder;
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  ServiceProgram program({}, pipeFds[1]);
  close(pipeFds[1]);
  struct CloseRead {
    int fd;
    ~CloseRead() { close(fd); }
  } readEnd{pipeFds[0]};
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitUntil("the program's socket", [&] { return fs::exists(GetServiceSocketPath()); }));

  // Far more than the pipe and the queue hold together.
  constexpr std::size_t kRecords = 3000;
  const std::wstring padding(200, L'p');
  wz::core::CLogClient client(L"untitled_project", true);
  ASSERT_TRUE(client.IsConnected());
  for (std::size_t i = 0; i < kRecords; ++i)
    ASSERT_TRUE(client.WriteRecord(L"core", 30, (L"record " + std::to_wstring(i) + L" " + padding).c_str()))
        << "record " << i;
  EXPECT_TRUE(client.IsConnected());

  // Now read: every record is either printed or counted as dropped, in the order they came.
  std::string text;
  std::size_t printed = 0, dropped = 0, dropLines = 0;
  long last = -1;
  bool inOrder = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (printed + dropped < kRecords && std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{readEnd.fd, POLLIN, 0};
    if (poll(&pfd, 1, 1000) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(readEnd.fd, buf, sizeof(buf));
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = text.find('\n')) != std::string::npos) {
      const std::string line = text.substr(0, end);
      text.erase(0, end + 1);
      unsigned long long count = 0;
      if (std::sscanf(line.c_str(), "q5-logsvc: %llu records dropped while the output was blocked", &count) == 1) {
        dropped += count;
        ++dropLines;
        continue;
      }
      const std::size_t at = line.find("core 30: record ");
      ASSERT_NE(at, std::string::npos) << line;
      const long index = std::strtol(line.c_str() + at + 16, nullptr, 10);
      inOrder = inOrder && index > last;
      last = index;
      ++printed;
    }
  }
  ASSERT_EQ(printed + dropped, kRecords) << "waited a minute for every record to be printed or counted";
  EXPECT_GE(dropLines, 1u);
  EXPECT_GT(dropped, 0u);
  EXPECT_GT(printed, CLogService::kQueueLimit);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(program.Stop(), 0);
}

// A stop signal ends the program while its output blocks (a pager that stopped reading): its socket
// goes, so that a new service can start, and standard error counts the records it could not write.
// Every record a client handed over is printed, counted in a drop line, or counted there.
TEST(LogServiceProgram, AStopSignalEndsItWhileItsOutputIsBlocked) {
  RuntimeFolder folder;
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  struct CloseRead {
    int fd;
    ~CloseRead() { close(fd); }
  } readEnd{pipeFds[0]};
  const std::string errorsPath = (folder.Path() / "errors.txt").string();
  const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(errors, 0);
  ServiceProgram program({}, pipeFds[1], errors);
  close(pipeFds[1]);
  close(errors);
  ASSERT_TRUE(program.Started());
  const std::string socketPath = GetServiceSocketPath();
  ASSERT_TRUE(WaitUntil("the program's socket", [&] { return fs::exists(socketPath); }));

  // Far more than the pipe and the queue hold together: the output blocks and stays blocked.
  constexpr std::size_t kRecords = 3000;
  const std::wstring padding(200, L'p');
  {
    wz::core::CLogClient client(L"untitled_project", true);
    ASSERT_TRUE(client.IsConnected());
    for (std::size_t i = 0; i < kRecords; ++i)
      ASSERT_TRUE(client.WriteRecord(L"core", 30, (L"record " + std::to_wstring(i) + L" " + padding).c_str()))
          << "record " << i;
    // Handed over once the block is free: every record before it has been taken by the service.
    ASSERT_TRUE(client.WriteRecord(L"core", 30, L"last"));
  }
  EXPECT_EQ(program.Stop("q5-logsvc to end after SIGTERM while its output is blocked"), 1);
  EXPECT_FALSE(fs::exists(socketPath)) << "the socket stayed";
  CLogService next(nullptr);
  EXPECT_TRUE(next.Start()) << "no new service could start at the path";

  // The program has ended: what it wrote is read to the end at once.
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = read(readEnd.fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  std::size_t printed = 0, dropped = 0;
  std::istringstream lines(text.substr(0, text.rfind('\n') + 1));  // a record cut by the stop is not written
  for (std::string line; std::getline(lines, line);) {
    unsigned long long count = 0;
    if (std::sscanf(line.c_str(), "q5-logsvc: %llu records dropped while the output was blocked", &count) == 1) {
      dropped += count;
    } else {
      EXPECT_NE(line.find("core 30: "), std::string::npos) << line;
      ++printed;
    }
  }
  const std::string said = ReadFile(errorsPath);
  unsigned long long unwritten = 0;
  const std::size_t at = said.find("q5-logsvc: stopped with ");
  ASSERT_NE(at, std::string::npos) << said;
  ASSERT_EQ(std::sscanf(said.c_str() + at, "q5-logsvc: stopped with %llu records not written (the output was blocked)",
                        &unwritten),
            1)
      << said;
  EXPECT_GT(unwritten, 0u);
  // The last record may still have been in the client's block at the stop.
  const std::size_t accounted = printed + dropped + static_cast<std::size_t>(unwritten);
  EXPECT_GE(accounted, kRecords) << printed << " printed, " << dropped << " dropped, " << unwritten << " not written";
  EXPECT_LE(accounted, kRecords + 1) << printed << " printed, " << dropped << " dropped, " << unwritten
                                     << " not written";
}
