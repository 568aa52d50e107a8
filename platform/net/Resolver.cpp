/*
 * Turns a host name into an IPv4 address without blocking the caller: Start copies the name into a
 * shared block, a detached thread runs getaddrinfo on it, and the returned handle reads the answer
 * from that same block. The done flag is the hand-over point, since the thread fills in the result
 * before setting it and the handle reads the result only after seeing it set. A process-wide
 * atomic pointer selects an installed resolver over the built-in one.
 */
#include "platform/net/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace wz::net {

namespace {

// What a lookup thread and its handle share; whichever lets go last frees it.
struct LookupData {
  std::string name;
  std::atomic<bool> done{false};
  bool found = false;     // written before done is set
  std::uint32_t address = 0;
  int error = 0;
};

class CThreadLookup : public CLookup {
 public:
  explicit CThreadLookup(std::shared_ptr<LookupData> data) : m_Data(std::move(data)) {}
  bool IsDone() override { return m_Data->done.load(); }
  bool GetAddress(std::uint32_t& address) override {
    if (!m_Data->done.load() || !m_Data->found) return false;
    address = m_Data->address;
    return true;
  }
  int GetError() override { return m_Data->done.load() ? m_Data->error : 0; }

 private:
  std::shared_ptr<LookupData> m_Data;
};

void RunLookup(const std::shared_ptr<LookupData>& data) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  const int status = ::getaddrinfo(data->name.c_str(), nullptr, &hints, &result);
  if (status == 0 && result && result->ai_addr && result->ai_addrlen >= sizeof(sockaddr_in)) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    data->address = ntohl(in->sin_addr.s_addr);
    data->found = true;
  } else {
    // A lookup that succeeds without a usable IPv4 entry has status 0, so it gets a non-zero code
    // of its own here.
    data->error = status != 0 ? status : EAI_NONAME;
  }
  if (result) ::freeaddrinfo(result);
  // Must stay the last write: this store publishes the plain fields above to the polling thread.
  data->done.store(true);
}

class CThreadResolver : public IResolver {
 public:
  std::unique_ptr<CLookup> Start(const std::string& name) override {
    auto data = std::make_shared<LookupData>();
    data->name = name;
    try {
      // getaddrinfo cannot be interrupted: the thread is detached and keeps the data alive.
      std::thread([data] { RunLookup(data); }).detach();
    } catch (const std::system_error&) {
      return nullptr;
    }
    return std::make_unique<CThreadLookup>(data);
  }
};

std::atomic<IResolver*> g_Installed{nullptr};

}  // namespace

IResolver& GetResolver() {
  static CThreadResolver* const standard = new CThreadResolver();  // never destroyed
  IResolver* installed = g_Installed.load();
  return installed ? *installed : *standard;
}

void SetResolver(IResolver* resolver) { g_Installed.store(resolver); }

}  // namespace wz::net
