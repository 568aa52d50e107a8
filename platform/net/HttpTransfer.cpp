/*
 * Runs a single HTTP or HTTPS request on the calling thread and returns once it has finished,
 * failed, been cancelled or run out of time. libcurl is loaded at run time, and the request is
 * driven by a loop around its multi interface. The loop alternates between letting libcurl work
 * and testing for cancellation, the deadline and silence. While libcurl works it calls back with
 * header lines, body bytes and progress; these callbacks pass data to the caller's sink and leave
 * their findings in one Transfer object on the stack. When the loop ends, those findings and
 * libcurl's own result code are combined into the outcome.
 */
#include "platform/net/HttpTransfer.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstring>

namespace wz::net {

namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait in the transfer loop, so a cancel request or a passed deadline is
// noticed within about 50 ms even when no socket stirs.
constexpr int kPollMs = 50;

// libcurl, loaded by the first transfer: with the TLS, Kerberos and directory libraries it
// brings, it would take some 4 MB of every run that never makes a request.
struct Curl {
  // decltype takes only the signature from curl.h and never evaluates the address, so these fields
  // add no link-time reference to libcurl.
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  bool loaded = false;
};

// F is deduced from the field passed in, so the cast takes the signature declared there.
template <class F>
bool FindSymbol(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

// The library's functions, loaded and initialised once; `loaded` false when it could not be.
const Curl& Library() {
  // A static local is initialised once even if several threads arrive together. A failed load is
  // remembered too: later calls get the same unloaded result and do not try again.
  static const Curl curl = [] {
    Curl c;
    void* library = dlopen(WZ_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return c;
    // The chain stops at the first missing symbol, leaving later pointers null, so callers must
    // test `loaded` first. global_init stands last because it is called through a pointer found
    // earlier in the chain.
    c.loaded = FindSymbol(library, "curl_global_init", c.global_init) &&
               FindSymbol(library, "curl_easy_init", c.easy_init) &&
               FindSymbol(library, "curl_easy_cleanup", c.easy_cleanup) &&
               FindSymbol(library, "curl_easy_setopt", c.easy_setopt) &&
               FindSymbol(library, "curl_easy_getinfo", c.easy_getinfo) &&
               FindSymbol(library, "curl_easy_strerror", c.easy_strerror) &&
               FindSymbol(library, "curl_multi_init", c.multi_init) &&
               FindSymbol(library, "curl_multi_cleanup", c.multi_cleanup) &&
               FindSymbol(library, "curl_multi_add_handle", c.multi_add_handle) &&
               FindSymbol(library, "curl_multi_remove_handle", c.multi_remove_handle) &&
               FindSymbol(library, "curl_multi_perform", c.multi_perform) &&
               FindSymbol(library, "curl_multi_poll", c.multi_poll) &&
               FindSymbol(library, "curl_multi_info_read", c.multi_info_read) &&
               FindSymbol(library, "curl_slist_append", c.slist_append) &&
               FindSymbol(library, "curl_slist_free_all", c.slist_free_all) &&
               c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    // Kept loaded for the process's life: its global state stays initialised.
    return c;
  }();
  return curl;
}

// State shared by the callbacks and the loop in PerformHttp. The callbacks run inside libcurl
// calls on that same thread, so it needs no lock.
struct Transfer {
  CURL* easy = nullptr;
  IHttpSink* sink = nullptr;
  Clock::time_point lastActivity;
  // Starting at -1 makes the first report count as a change even when both counters are 0.
  curl_off_t lastReceived = -1;
  curl_off_t lastSent = -1;
  bool stoppedBySink = false;
  bool headEnded = false;  // the blank line after the last head has arrived
  // The current head's Content-Length. One that is not a plain number, or two that differ, leave
  // the body's end in doubt.
  bool hasLength = false;
  std::uint64_t length = 0;
  bool doubtfulLength = false;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of a "Content-Length" header line into `value`: true for such a line, with `valid`
// telling whether its value is one decimal number (below 2^62).
bool ReadContentLength(const char* data, std::size_t size, bool& valid, std::uint64_t& value) {
  static const char kName[] = "content-length:";
  // sizeof counts the terminating zero, hence the minus one: 15 characters are compared.
  constexpr std::size_t kNameSize = sizeof kName - 1;
  if (size < kNameSize) return false;
  for (std::size_t i = 0; i < kNameSize; ++i)
    if (Lower(data[i]) != kName[i]) return false;
  // The line is not zero-terminated, so everything works on indices. "Content-Length:  42\r\n" has
  // 21 bytes; trimming leaves begin 17 and end 19, the digits "42".
  std::size_t begin = kNameSize, end = size;
  while (begin < end && (data[begin] == ' ' || data[begin] == '\t')) ++begin;
  while (end > begin && (data[end - 1] == ' ' || data[end - 1] == '\t' || data[end - 1] == '\r' || data[end - 1] == '\n'))
    --end;
  // An empty value is invalid, but the function still returns true, so the caller refuses it
  // instead of overlooking the header.
  valid = begin < end;
  value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    // The limit is tested before multiplying, so nothing can overflow: the largest value let
    // through, times 10 plus 9, is still below 2^62. Signs and lists such as "5,5" fail the digit
    // test.
    if (data[i] < '0' || data[i] > '9' || value >= (std::uint64_t(1) << 62) / 10) {
      valid = false;
      break;
    }
    value = value * 10 + static_cast<std::uint64_t>(data[i] - '0');
  }
  return true;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  long status = 0;
  Library().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  t->lastActivity = Clock::now();
  if (!t->sink->OnBody(status, data, bytes)) {
    t->stoppedBySink = true;
    // For an empty chunk, 0 would equal the count given and mean success, so 1 is returned
    // instead.
    return bytes == 0 ? 1 : 0;  // a count different from the one given stops the transfer
  }
  return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  t->lastActivity = Clock::now();
  // A status line opens a new head, for instance a 200 after an interim 100. Without the reset,
  // the earlier head's blank line would vouch for the new one, and lengths would be compared
  // across heads.
  if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
    t->headEnded = false;
    t->hasLength = false;
  }
  if ((bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n')) t->headEnded = true;
  // A length that is not one number, or two different lengths in one head: the answer is
  // refused, as the socket client does, rather than read to either end.
  bool valid = false;
  std::uint64_t length = 0;
  // Lines after the blank line are trailers and are not examined. Within a head, 5 followed by 5
  // passes, while 5 followed by 6 is refused.
  if (!t->headEnded && ReadContentLength(data, bytes, valid, length)) {
    if (!valid || (t->hasLength && length != t->length)) {
      t->doubtfulLength = true;
      return 0;  // a count different from the one given stops the transfer
    }
    t->hasLength = true;
    t->length = length;
  }
  return bytes;
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  // libcurl also calls this while nothing moves, so only a changed counter counts as activity;
  // otherwise the silence time-out could never expire.
  if (downloaded != t->lastReceived || uploaded != t->lastSent) {
    t->lastActivity = Clock::now();
    t->lastReceived = downloaded;
    t->lastSent = uploaded;
    // A total of 0 tells the sink that the size is not known.
    t->sink->OnProgress(static_cast<std::uint64_t>(downloaded),
                        downloadTotal > 0 ? static_cast<std::uint64_t>(downloadTotal) : 0);
  }
  return 0;
}

}  // namespace

HttpResult PerformHttp(const HttpRequest& request, IHttpSink& sink) {
  HttpResult result;
  const Curl& curl = Library();
  if (!curl.loaded) {
    result.error = "libcurl could not be loaded";
    return result;
  }
  CURL* easy = curl.easy_init();
  CURLM* multi = curl.multi_init();
  // Either handle may have been created without the other, so each is released on its own.
  if (!easy || !multi) {
    if (easy) curl.easy_cleanup(easy);
    if (multi) curl.multi_cleanup(multi);
    result.error = "libcurl could not be initialised";
    return result;
  }
  Transfer transfer;
  transfer.easy = easy;
  transfer.sink = &sink;
  transfer.lastActivity = Clock::now();

  // A header name without a value makes libcurl leave that header out, so a larger POST does not
  // wait for an interim 100 answer.
  curl_slist* headers = curl.slist_append(nullptr, "Expect:");
  curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Redirects are not followed; a 3xx answer reaches the sink and the result like any other.
  curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
  curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (!request.useEnvironmentProxy) curl.easy_setopt(easy, CURLOPT_PROXY, "");
  if (request.post) {
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once. Without it
    // the body would be measured as a C string and cut at its first zero byte.
    curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl.easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  }
  curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnWrite);
  curl.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl.easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
  // Despite its name, this option has to be 0 for OnProgress to be called at all.
  curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl.multi_add_handle(multi, easy);

  bool connected = false;
  bool finished = false;
  bool stopped = false;  // ended here: cancelled, deadline or silence
  CURLcode code = CURLE_OK;
  for (;;) {
    int running = 0;
    curl.multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl.multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        finished = true;
        code = message->data.result;
      }
    }
    if (!connected) {
      curl_off_t connectTime = 0;
      // The connect time stays 0 until a connection stands. This runs after multi_perform and
      // before the loop can end, so a transfer completed in one pass still reports OnConnected,
      // though body calls from that pass may precede it.
      if (curl.easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0) {
        connected = true;
        transfer.lastActivity = Clock::now();
        sink.OnConnected();
      }
    }
    // Completion is tested before cancellation and the time limits, so a transfer that has just
    // finished keeps its own result.
    if (finished || running == 0) break;
    if (request.cancel && request.cancel->load()) {
      result.outcome = HttpOutcome::Cancelled;
      stopped = true;
      break;
    }
    const Clock::time_point now = Clock::now();
    if (now >= request.deadline) {
      result.outcome = connected ? HttpOutcome::TransferFailed : HttpOutcome::ConnectFailed;
      result.error = "the transfer's overall time limit passed";
      stopped = true;
      break;
    }
    // Applies only once connected; before that, CURLOPT_CONNECTTIMEOUT_MS sets the limit. With
    // timeoutMs 5000 and the last activity at 2000 ms, the transfer ends at the first check after
    // 7000 ms.
    if (connected && now - transfer.lastActivity > std::chrono::milliseconds(request.timeoutMs)) {
      result.outcome = HttpOutcome::TransferFailed;
      result.error = "no data within the time-out";
      stopped = true;
      break;
    }
    curl.multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }

  curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
  // Tested first because libcurl reports the stop made by OnHeader as a general write error, which
  // would hide the real reason.
  if (transfer.doubtfulLength) {
    result.outcome = HttpOutcome::TransferFailed;
    result.error = "the answer's length is not one number";
  } else if (finished) {
    if (code == CURLE_OK && transfer.headEnded) {
      result.outcome = HttpOutcome::Done;
    } else if (code == CURLE_OK) {
      // The connection closed inside the head: libcurl takes that as an answer, it is not one.
      result.outcome = HttpOutcome::TransferFailed;
      result.error = "the answer's head was cut short";
    } else {
      result.error = curl.easy_strerror(code);
      const bool beforeConnection = !connected || code == CURLE_COULDNT_CONNECT ||
                                    code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY;
      result.outcome = beforeConnection ? HttpOutcome::ConnectFailed : HttpOutcome::TransferFailed;
      // A cancel flag set by now overrides the failure's outcome, while the libcurl error text
      // stays.
      if (request.cancel && request.cancel->load()) result.outcome = HttpOutcome::Cancelled;
    }
  } else if (!stopped) {
    // Reached when libcurl has nothing running but delivered no completion message.
    result.outcome = connected ? HttpOutcome::TransferFailed : HttpOutcome::ConnectFailed;
    result.error = "the transfer ended without a result";
  }
  // The easy handle leaves the multi handle before either is cleaned up. The header list goes last
  // because libcurl uses it without copying.
  curl.multi_remove_handle(multi, easy);
  curl.easy_cleanup(easy);
  curl.multi_cleanup(multi);
  curl.slist_free_all(headers);
  return result;
}

}  // namespace wz::net
