#pragma once
// Test helper: an HTTP/1.1 server on the loopback interface. Each connection's request (head
// and the body its Content-Length announces) is read and recorded, then the test's responder
// answers on the socket as it likes: well-formed, slow, broken or hostile.

#include <mutex>
#include <string>
#include <vector>

#include "tests/net/LoopbackServer.h"

namespace wz::test {

class HttpTestServer {
 public:
  using Responder = std::function<void(int fd, LoopbackServer& server, const std::string& request)>;

  explicit HttpTestServer(Responder responder)
      : m_Responder(std::move(responder)),
        m_Server([this](int fd, LoopbackServer& server) { Serve(fd, server); }) {}

  int Port() const { return m_Server.Port(); }
  void Stop() { m_Server.Stop(); }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Requests;
  }

  // A whole answer with a Content-Length.
  static std::string Answer(const std::string& status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
  }

 private:
  void Serve(int fd, LoopbackServer& server) {
    std::string request;
    if (!server.ReadUntil(fd, request, "\r\n\r\n")) return;
    const std::size_t headEnd = request.find("\r\n\r\n") + 4;
    std::size_t length = 0;
    const std::size_t field = request.find("Content-Length: ");
    if (field != std::string::npos && field < headEnd) length = std::stoul(request.substr(field + 16));
    if (request.size() < headEnd + length) server.ReadCount(fd, request, headEnd + length - request.size());
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Requests.push_back(request);
    }
    m_Responder(fd, server, request);
  }

  Responder m_Responder;
  std::mutex m_Lock;
  std::vector<std::string> m_Requests;
  LoopbackServer m_Server;  // last: its threads stop before the members they use go
};

}  // namespace wz::test
