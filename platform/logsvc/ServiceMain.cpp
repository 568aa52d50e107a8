// q5-logsvc: the logging service for developers. It accepts the program's log clients and prints
// every record, one line each, to standard output or appends it to a file. While the output
// blocks (a paused terminal, a pipe nobody reads), records wait in a bounded queue; those past it
// are dropped and a line says how many. A stop signal (Ctrl+C, SIGTERM, SIGHUP) removes the socket
// at once; the program then ends as soon as what it took is written, or a moment later with a line
// on standard error counting the records it could not write.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/base/TextConv.h"
#include "platform/logsvc/LogChannel.h"
#include "platform/logsvc/LogService.h"

namespace {

void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: q5-logsvc [-o FILE]\n"
               "Serves the program's log clients on %s\n"
               "and prints each record as: date time [project@computer pid] channel level: text\n"
               "  -o, --output FILE  append the records to FILE instead of standard output\n"
               "  -h, --help         show this text\n",
               wz::logsvc::GetServiceSocketPath().c_str());
}

// Characters that are printed as escapes: every control character (line breaks among them) and
// the line and paragraph separators, so that one record is always one line, and the bidirectional
// controls, which would make the terminal show a record's text in another order than it has.
bool NeedsEscape(wchar_t c) {
  if (c < 0x20 && c != L'\t') return true;
  if (c >= 0x7F && c < 0xA0) return true;
  switch (c) {
    case 0x061C:  // Arabic letter mark
    case 0x200E:  // left-to-right mark
    case 0x200F:  // right-to-left mark
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
      return true;
    default:
      return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);  // embeddings, overrides, isolates
  }
}

// The text as UTF-8 with those characters as \xHH (below 0x100) or \uHHHH.
std::string Printable(const std::wstring& text) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring clean;
  clean.reserve(text.size());
  for (wchar_t c : text) {
    if (!NeedsEscape(c)) {
      clean.push_back(c);
      continue;
    }
    const int digits = c < 0x100 ? 2 : 4;
    clean += c < 0x100 ? L"\\x" : L"\\u";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) clean.push_back(kHex[(c >> shift) & 0xF]);
  }
  return wz::misc::WideToUtf8(clean);
}

// How long the records taken before a stop signal may take to be written.
constexpr std::chrono::seconds kWriteAfterStop{2};

// Writes the text where it cannot block: when the descriptor does not take it within a moment
// (standard error may be the same blocked pipe as the output), it is not written.
void SayIfWritable(int fd, const char* text, int length) {
  if (length <= 0) return;
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, 200) == 1 && (p.revents & POLLOUT)) {
    const ssize_t written = write(fd, text, static_cast<std::size_t>(length));
    (void)written;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* outputPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if ((!std::strcmp(argv[i], "-o") || !std::strcmp(argv[i], "--output")) && i + 1 < argc) {
      outputPath = argv[++i];
    } else if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
      Usage(stdout);
      return 0;
    } else {
      Usage(stderr);
      return 2;
    }
  }

  FILE* out = stdout;
  if (outputPath) {
    out = std::fopen(outputPath, "a");
    if (!out) {
      std::fprintf(stderr, "q5-logsvc: cannot open %s: %s\n", outputPath, std::strerror(errno));
      return 1;
    }
  }

  // Signals are taken by sigwait below; the service's threads inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  bool writeFailed = false;
  wz::logsvc::CLogService service([out, &writeFailed](const wz::logsvc::ServiceRecord& r) {
    const int n = std::fprintf(out, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%s@%s %u] %s %d: %s\n", r.time.year,
                               r.time.month, r.time.day, r.time.hour, r.time.minute, r.time.second,
                               r.time.milliseconds, Printable(r.projectName).c_str(),
                               Printable(r.computerName).c_str(), r.processId, Printable(r.channel).c_str(), r.level,
                               Printable(r.text).c_str());
    if (n < 0 || std::fflush(out) != 0) {
      if (!writeFailed) std::fprintf(stderr, "q5-logsvc: writing a record failed\n");
      writeFailed = true;
    }
  }, [out](std::size_t dropped) {
    // In the place of the records it stands for, so that a reader sees where the gap is.
    std::fprintf(out, "q5-logsvc: %zu records dropped while the output was blocked\n", dropped);
    std::fflush(out);
  });
  const std::string path = wz::logsvc::GetServiceSocketPath();
  if (!service.Start()) {
    std::fprintf(stderr,
                 "q5-logsvc: cannot serve on %s (a service already runs there, or the path or its folder is not "
                 "this user's own)\n",
                 path.c_str());
    return 1;
  }
  std::fprintf(stderr, "q5-logsvc: serving on %s\n", path.c_str());

  int sig = 0;
  sigwait(&signals, &sig);
  // The socket goes at once: a service started now can serve, and a program started now finds no
  // service that would never take its records. What is queued gets a short while to be written.
  service.StopTaking();
  if (!service.WaitHandled(kWriteAfterStop)) {
    // The output blocks (a pager that stopped reading): the writing thread cannot be ended, so the
    // process ends without it.
    char line[160];
    const int n = std::snprintf(line, sizeof line,
                                "q5-logsvc: stopped with %zu records not written (the output was blocked)\n",
                                service.GetUnhandledRecords());
    SayIfWritable(STDERR_FILENO, line, n);
    _exit(1);
  }
  service.Stop();
  bool ok = !writeFailed;
  if (out != stdout) ok = std::fclose(out) == 0 && ok;
  return ok ? 0 : 1;
}
