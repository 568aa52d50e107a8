// The TCP client socket: polled lookups, the proxy, time-outs, closed peers.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "framework/gui/Socket.h"
#include "platform/net/Resolver.h"
#include "platform/net/Tcp.h"
#include "tests/net/LoopbackServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Bounded.h"

namespace {

using Clock = std::chrono::steady_clock;
using wz::test::LoopbackServer;

// A resolver whose lookups never end; it records when each lookup was polled.
class SilentResolver : public wz::net::IResolver {
 public:
  // IsDone gives false for good, so a Connect that waits on this lookup has to give up by itself.
  // The owner is a plain pointer and polls are written into it, so the resolver has to outlive the
  // lookups it hands out.
  struct Lookup : wz::net::CLookup {
    explicit Lookup(SilentResolver* owner) : owner(owner) {}
    bool IsDone() override {
      std::lock_guard<std::mutex> lock(owner->lock);
      owner->polls.push_back(Clock::now());
      return false;
    }
    bool GetAddress(std::uint32_t&) override { return false; }
    int GetError() override { return 0; }
    SilentResolver* owner;
  };
  std::unique_ptr<wz::net::CLookup> Start(const std::string& name) override {
    names.push_back(name);
    started = Clock::now();
    return std::make_unique<Lookup>(this);
  }
  std::mutex lock;
  std::vector<Clock::time_point> polls;
  std::vector<std::string> names;
  Clock::time_point started;
};

// Passes lookups on to the standard resolver and records the names asked for.
class RecordingResolver : public wz::net::IResolver {
 public:
  std::unique_ptr<wz::net::CLookup> Start(const std::string& name) override {
    names.push_back(name);
    // GetResolver would otherwise give back this object and Start would call itself without end.
    // The recorder is put back afterwards so that the next lookup is recorded too.
    wz::net::SetResolver(nullptr);
    auto lookup = wz::net::GetResolver().Start(name);
    wz::net::SetResolver(this);
    return lookup;
  }
  std::vector<std::string> names;
};

// The destructor also runs when an ASSERT leaves the test early, so no later test meets a dead
// resolver. Declare it after the resolver it installs: it is then destroyed first.
struct ScopedResolver {
  explicit ScopedResolver(wz::net::IResolver* resolver) { wz::net::SetResolver(resolver); }
  ~ScopedResolver() { wz::net::SetResolver(nullptr); }
};

// The cast drops fractions: 199.9 ms gives 199, so lower bounds on the result need a little slack.
long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

TEST(Socket, PollsAnUnansweredLookupByTheTimeOutThenLogsTheFailure) {
  struct Case {
    int timeout;
    std::vector<int> pollsAt;
  };
  // Polls are expected 100 ms apart until the time-out is covered: 250 is still open at 200 and
  // ends with the poll at 300, 120 ends at 200. A time-out shorter than the step shortens it, so
  // 50 is polled once, at 50.
  const Case cases[] = {{250, {100, 200, 300}}, {50, {50}}, {120, {100, 200}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    wz::test::LogCapture log;
    SilentResolver resolver;
    ScopedResolver scope(&resolver);
    wz::misc::CSocket socket;
    socket.SetTimeout(c.timeout);
    EXPECT_FALSE(socket.Connect(L"server.example", 80));
    EXPECT_FALSE(socket.IsConnected());
    ASSERT_EQ(resolver.polls.size(), c.pollsAt.size());
    // A poll never comes before its time; how late it comes is the machine's load, not the code's.
    for (std::size_t i = 0; i < c.pollsAt.size(); ++i) {
      const long long at = Ms(resolver.polls[i] - resolver.started);
      EXPECT_GE(at, c.pollsAt[i] - 2);
    }
    EXPECT_TRUE(log.Contains(L"core", 30,
                             L"Resolving host name: failed. Error: " + std::to_wstring(wz::net::kErrorTimedOut)));
  }
}

TEST(Socket, WithAProxyConnectsThereAndKeepsTheServersHostAndPort) {
  LoopbackServer proxy([](int fd, LoopbackServer& server) { server.WaitForClose(fd); });
  RecordingResolver resolver;
  ScopedResolver scope(&resolver);
  wz::misc::CSocket socket;
  socket.SetProxy(L"127.0.0.1", proxy.Port());
  // The server's name cannot be resolved, so success here shows that Connect went by the proxy.
  // The server's name and port are still what the socket reports.
  ASSERT_TRUE(socket.Connect(L"host.that.never.resolves.invalid", 1234));
  EXPECT_EQ(socket.GetHost(), L"host.that.never.resolves.invalid");
  EXPECT_EQ(socket.GetPort(), 1234);
  EXPECT_EQ(resolver.names, std::vector<std::string>{"127.0.0.1"});
  // The connection can be complete on the client's side before the server's thread has counted it,
  // so the count is awaited before it is compared.
  ASSERT_TRUE(wz::test::PollUntil([&] { return proxy.Accepted() > 0; }, "the proxy to take the connection"));
  EXPECT_EQ(proxy.Accepted(), 1);
}

TEST(Socket, ReceiveFromASilentPeerGivesZeroAfterTheTimeOut) {
  LoopbackServer silent([](int fd, LoopbackServer& server) { server.WaitForClose(fd); });
  wz::misc::CSocket socket;
  socket.SetTimeout(200);
  ASSERT_TRUE(socket.Connect(L"127.0.0.1", silent.Port()));
  char buffer[16];
  const auto start = Clock::now();
  // Zero stands for a time-out and for a closed peer alike; the last error tells them apart.
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 0);
  EXPECT_EQ(wz::net::GetLastError(), wz::net::kErrorTimedOut);
  // A time-out is waited out: a lower bound holds on any machine (a receive that never timed out
  // would hang, and the case's time-out would end it).
  EXPECT_GE(Ms(Clock::now() - start), 195);
}

TEST(Socket, ReportsAClosedPeerThroughTheLastErrorAndRaisesNoSignal) {
  LoopbackServer closing([](int, LoopbackServer&) {});  // closes every connection at once
  wz::misc::CSocket socket;
  socket.SetTimeout(1000);
  ASSERT_TRUE(socket.Connect(L"127.0.0.1", closing.Port()));
  char buffer[16];
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 0);
  EXPECT_EQ(wz::net::GetLastError(), wz::net::kErrorClosed);
  // Sending into the closed connection fails with an error instead of killing the process.
  const std::string block(64 * 1024, 'x');
  // The first blocks may still be taken by the system before the peer's refusal comes back, so up
  // to 50 are sent. The loop stops at the first failure, which keeps the count at 0 or 1.
  int failures = 0;
  for (int i = 0; i < 50 && failures == 0; ++i)
    if (socket.Send(block.data(), static_cast<int>(block.size())) < static_cast<int>(block.size()) ||
        wz::net::GetLastError() != 0)
      ++failures;
  EXPECT_EQ(failures, 1);
  EXPECT_NE(wz::net::GetLastError(), 0);
}

TEST(Socket, SendsAndReceivesBytesAndFailsToConnectToAClosedPort) {
  LoopbackServer echo([](int fd, LoopbackServer& server) {
    std::string in;
    if (server.ReadUntil(fd, in, "\n")) LoopbackServer::WriteAll(fd, "got " + in);
  });
  wz::misc::CSocket socket;
  ASSERT_TRUE(socket.Connect(L"127.0.0.1", echo.Port()));
  EXPECT_EQ(socket.Send("hello\n", 6), 6);
  std::string reply;
  // The reply has 10 bytes and the buffer holds 4, so it takes three receives or more. The bound
  // of 100 ends the loop if bytes stay away; a receive of 0 appends nothing.
  char buffer[4];
  for (int i = 0; i < 100 && reply.size() < 10; ++i) {
    const int n = socket.Receive(buffer, sizeof buffer);
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(reply, "got hello\n");

  // The server gives the number of its port and is destroyed at the end of the block, which leaves
  // a port that nothing listens on.
  int closedPort = 0;
  {
    LoopbackServer gone([](int, LoopbackServer&) {});
    closedPort = gone.Port();
  }
  wz::test::LogCapture log;
  wz::misc::CSocket refused;
  EXPECT_FALSE(refused.Connect(L"127.0.0.1", closedPort));
  EXPECT_TRUE(log.Contains(L"core", 30, L"Connection to server: failed. Error: " + std::to_wstring(ECONNREFUSED)));
}

TEST(Socket, ACancelFlagEndsAWaitEarly) {
  LoopbackServer silent([](int fd, LoopbackServer& server) { server.WaitForClose(fd); });
  wz::misc::CSocket socket;
  std::atomic<bool> cancel{false};
  socket.SetCancelFlag(&cancel);
  // Far beyond the test's bound: only the flag can end the wait.
  socket.SetTimeout(3600 * 1000);
  ASSERT_TRUE(socket.Connect(L"127.0.0.1", silent.Port()));
  // The pause of 100 ms lets the receive start waiting first, so that the flag has to end a wait
  // in progress.
  wz::test::BoundedThread canceller("the canceller", [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel = true;
  });
  char buffer[16];
  int received = -1;
  int error = 0;  // the error is the receiving thread's
  wz::test::ReturnsWithin("a receive its cancel flag ends", [&] {
    received = socket.Receive(buffer, sizeof buffer);
    error = wz::net::GetLastError();
  });
  EXPECT_EQ(received, 0);
  canceller.Join();
  EXPECT_EQ(error, wz::net::kErrorCancelled);
}

}  // namespace
