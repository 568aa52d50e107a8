// A 64 MB download over the loopback interface into a file: the socket HTTP client and the
// libcurl client beside a plain socket-to-file loop (the baseline), each checked to produce the
// same file before timing. The clients write through a temporary file that is flushed to disk
// and renamed; the baseline flushes its file to disk too, so all three give the same durable
// result (a second baseline without the flush shows what the flush costs).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/gui/SocketHTTPClient.h"
#include "framework/gui/WinHTTPClient.h"

namespace {

// This is 67,108,864 bytes. The server's Content-Length, the baseline's end of download and the
// throughput figures all rest on this one value.
constexpr std::size_t kSize = 64u << 20;

// Serves the same 64 MB answer to every connection, one connection at a time.
class Server {
 public:
  Server() : m_Body(kSize) {
    // The fixed seed gives the same bytes on every run. Each byte is the low 8 bits of one draw.
    std::mt19937 random(11);
    for (auto& b : m_Body) b = static_cast<char>(random());
    m_Head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n";
    m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // sin_port stays zero, so bind picks a free port, and getsockname below reads it back for the
    // clients.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_Listener, 8);
    socklen_t length = sizeof address;
    ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    // Started last because Run uses the body, the head and the listener set up above. The socket
    // already listens, so a client may connect before Run first polls.
    m_Thread = std::thread([this] { Run(); });
  }
  ~Server() {
    // The order matters: an idle Run sees the flag within one 50 ms poll, and the listener is
    // closed only after the join, so Run never polls a closed descriptor.
    m_Stop = true;
    m_Thread.join();
    ::close(m_Listener);
  }
  int Port() const { return m_Port; }
  const std::vector<char>& Body() const { return m_Body; }

 private:
  void Run() {
    while (!m_Stop) {
      pollfd entry{m_Listener, POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      const int fd = ::accept(m_Listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      // The request may arrive in pieces, so it is gathered up to the blank line. Its path is not
      // looked at.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      Send(fd, m_Head.data(), m_Head.size());
      Send(fd, m_Body.data(), m_Body.size());
      ::shutdown(fd, SHUT_WR);
      // Waits until the client closes its side or the connection fails. Closing with unread input
      // could reset the connection and lose body bytes still on their way.
      while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(fd);
    }
  }
  // send may take only part of the data, so the loop moves on by what was taken. MSG_NOSIGNAL
  // turns a closed peer into an error return instead of SIGPIPE.
  static void Send(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  std::vector<char> m_Body;
  std::string m_Head;
  int m_Listener = -1;
  int m_Port = 0;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

// Built on the first call, which falls in the check download before each timed loop, so filling
// the body is not timed.
Server& TheServer() {
  static Server server;
  return server;
}

const std::string kTarget = (std::filesystem::temp_directory_path() / "wz_net_bench.bin").string();

// The baseline: connect, send the request, skip the head, write the body with write(2).
bool PlainDownload(bool flush) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(TheServer().Port()));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  const std::string request = "GET /file HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const int out = ::open(kTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> buffer(64 * 1024);
  std::string head;
  std::size_t body = 0;
  bool inBody = false;
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    if (inBody) {
      body += static_cast<std::size_t>(::write(out, buffer.data(), static_cast<std::size_t>(n)));
    } else {
      // Gathered across reads, so a blank line split between two of them is still found.
      head.append(buffer.data(), static_cast<std::size_t>(n));
      const std::size_t end = head.find("\r\n\r\n");
      if (end != std::string::npos) {
        inBody = true;
        // The read that completes the head may carry body bytes too. The head is 45 bytes with end
        // at 41, so if 1045 bytes have arrived, the last 1000 go to the file.
        body += static_cast<std::size_t>(::write(out, head.data() + end + 4, head.size() - end - 4));
      }
    }
    if (body >= kSize) break;
  }
  if (flush) ::fdatasync(out);
  ::close(out);
  ::close(fd);
  return body == kSize;
}

bool ClientDownload(wz::gui::CBaseHTTPClient& client) {
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(TheServer().Port()) + L"/file";
  client.Get(url, std::filesystem::path(kTarget).wstring(), false);
  return client.GetState() == wz::gui::CBaseHTTPClient::StateTransferringSuccessful;
}

bool SameFile() {
  std::ifstream in(kTarget, std::ios::binary);
  // The stream iterators keep whitespace bytes. A missing file gives an empty vector, which
  // differs from the body.
  std::vector<char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return content == TheServer().Body();
}

void Check(benchmark::State& state, bool ok) {
  // After SkipWithError the caller's timed loop runs no iterations.
  if (!ok || !SameFile()) state.SkipWithError("the download did not produce the served file");
}

void BM_PlainSocketToFile(benchmark::State& state) {
  Check(state, PlainDownload(true));
  for (auto _ : state) PlainDownload(true);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_PlainSocketToFileNoFlush(benchmark::State& state) {
  Check(state, PlainDownload(false));
  for (auto _ : state) PlainDownload(false);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_SocketHTTPClient(benchmark::State& state) {
  // One client serves the check and all iterations, so its construction is not timed.
  wz::gui::CSocketHTTPClient client(L"bench", false);
  Check(state, ClientDownload(client));
  for (auto _ : state) ClientDownload(client);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_LibcurlHTTPClient(benchmark::State& state) {
  wz::gui::CWinHTTPClient client(L"bench", false);
  Check(state, ClientDownload(client));
  for (auto _ : state) ClientDownload(client);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// Wall time is used because much of the work is waiting for the server thread and the disk, which
// this thread's CPU time would leave out.
BENCHMARK(BM_PlainSocketToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainSocketToFileNoFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SocketHTTPClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LibcurlHTTPClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
