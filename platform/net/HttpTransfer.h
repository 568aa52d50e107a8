#pragma once
// One HTTP or HTTPS request through libcurl, run on the calling thread: the answer's body goes
// to a sink as it arrives. Only http and https are spoken; certificates are verified. Every
// wait is bounded: the connection by the time-out, the transfer by the time-out without any
// byte moving and by an overall deadline, and a cancel flag ends it within 50 ms.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wz::net {

struct HttpRequest {
  std::string url;        // absolute http:// or https:// address
  bool post = false;
  std::string body;       // the POST body, sent as application/x-www-form-urlencoded
  // Take the proxy from the environment (http_proxy, https_proxy, no_proxy); else no proxy.
  bool useEnvironmentProxy = false;
  int timeoutMs = 10000;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  const std::atomic<bool>* cancel = nullptr;
};

class IHttpSink {
 public:
  // The connection (to the server or its proxy) is made; called once.
  virtual void OnConnected() = 0;
  // Body bytes of an answer whose status is `status`; false stops the transfer.
  virtual bool OnBody(long status, const char* data, std::size_t size) = 0;
  // Bytes received so far and the announced total (0 when unknown).
  virtual void OnProgress(std::uint64_t received, std::uint64_t total) = 0;

 protected:
  ~IHttpSink() = default;
};

enum class HttpOutcome {
  Done,            // the whole answer arrived (any status)
  ConnectFailed,   // no connection was made
  TransferFailed,  // connected, but the answer did not arrive whole
  Cancelled,       // the cancel flag was raised
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::ConnectFailed;
  long status = 0;
  std::string error;  // libcurl's description of a failure
};

HttpResult PerformHttp(const HttpRequest& request, IHttpSink& sink);

}  // namespace wz::net
