// q5-logsvc: the logging service for developers. It accepts the program's log clients and prints
// every record, one line each, to standard output or appends it to a file.

#include <signal.h>

#include <cerrno>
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

// The text as UTF-8 with control characters other than line feed and tab escaped, so that a
// record cannot drive the terminal.
std::string Printable(const std::wstring& text) {
  std::wstring clean;
  clean.reserve(text.size());
  for (wchar_t c : text) {
    if ((c < 0x20 && c != L'\n' && c != L'\t') || (c >= 0x7F && c < 0xA0)) {
      static const wchar_t kHex[] = L"0123456789ABCDEF";
      clean += L"\\x";
      clean.push_back(kHex[(c >> 4) & 0xF]);
      clean.push_back(kHex[c & 0xF]);
    } else {
      clean.push_back(c);
    }
  }
  return wz::misc::WideToUtf8(clean);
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
  });
  const std::string path = wz::logsvc::GetServiceSocketPath();
  if (!service.Start(path)) {
    std::fprintf(stderr, "q5-logsvc: cannot serve on %s (a service already runs there, or it is not this user's socket)\n",
                 path.c_str());
    return 1;
  }
  std::fprintf(stderr, "q5-logsvc: serving on %s\n", path.c_str());

  int sig = 0;
  sigwait(&signals, &sig);
  service.Stop();
  bool ok = !writeFailed;
  if (out != stdout) ok = std::fclose(out) == 0 && ok;
  return ok ? 0 : 1;
}
