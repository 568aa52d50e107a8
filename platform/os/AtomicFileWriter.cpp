#include "platform/os/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os/File.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PosixIo.h"
#include "platform/os/System.h"

namespace wz::os {

namespace {

constexpr char kTemporaryMark[] = ".tmp";
constexpr std::size_t kTemporaryDigits = 12;

// "<name>.tmp" and twelve lower-case hexadecimal digits, with a name of at least one character.
bool IsTemporaryName(const std::string& name) {
  const std::size_t markLength = sizeof kTemporaryMark - 1;
  if (name.size() < 1 + markLength + kTemporaryDigits) return false;
  const std::size_t digits = name.size() - kTemporaryDigits;
  if (name.compare(digits - markLength, markLength, kTemporaryMark) != 0) return false;
  for (std::size_t i = digits; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The file a write of `target` replaces: at the end of its chain of symbolic links, so that a
// link stays a link and its target gets the new content. A relative link is read from the
// link's folder; a dangling link names the file to create. Empty for a chain that does not end.
std::string ResolveLinks(std::string target) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return std::string();
    link.resize(static_cast<std::size_t>(length));
    if (link.front() == '/') {
      target = link;
    } else {
      const std::size_t slash = target.rfind('/');
      target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
    }
  }
  return std::string();
}

}  // namespace

int RemoveStaleTemporaries(const std::string& folder, std::filesystem::file_time_type olderThan) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code error;
  fs::directory_iterator entries(NativePath(folder), error);
  if (error) return 0;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    const fs::path& path = entries->path();
    if (!IsTemporaryName(path.filename().string())) continue;
    std::error_code fileError;
    if (!fs::is_regular_file(entries->symlink_status(fileError)) || fileError) continue;
    const fs::file_time_type written = fs::last_write_time(path, fileError);
    if (fileError || written >= olderThan) continue;
    if (fs::remove(path, fileError) && !fileError) ++removed;
  }
  return removed;
}

namespace {

// The copies "<name><mark>N" beside the file (N of at most nine digits), sorted by N.
bool ListCopies(const std::filesystem::path& file, const std::string& prefix,
                std::vector<std::pair<unsigned long long, std::filesystem::path>>& copies) {
  namespace fs = std::filesystem;
  copies.clear();
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return false;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return false;
    const std::string name = entries->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 || name.size() - prefix.size() > 9)
      continue;
    unsigned long long number = 0;
    bool digits = true;
    for (std::size_t i = prefix.size(); i < name.size() && digits; ++i) {
      digits = name[i] >= '0' && name[i] <= '9';
      number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    if (digits) copies.emplace_back(number, entries->path());
  }
  std::sort(copies.begin(), copies.end());
  return true;
}

// The next number and the newest copy of each "<folder>/<name><mark>", as this process knows them:
// the folder is listed once, later numbers are taken from here (the renames and exclusive creates
// below still never replace a copy that appeared since).
struct Numbering {
  unsigned long long next = 1;
  std::string newest;  // empty when there is none
};

std::mutex g_NumberingLock;
std::map<std::string, Numbering> g_Numbering;

bool NextNumber(const std::filesystem::path& file, const std::string& prefix, Numbering& numbering) {
  const std::string key = (file.parent_path() / prefix).string();
  std::lock_guard<std::mutex> guard(g_NumberingLock);
  // Known while the newest copy is still there; copies removed since are looked for again.
  const auto known = g_Numbering.find(key);
  if (known != g_Numbering.end() && !known->second.newest.empty() && ::access(known->second.newest.c_str(), F_OK) == 0) {
    numbering = known->second;
    return true;
  }
  std::vector<std::pair<unsigned long long, std::filesystem::path>> copies;
  if (!ListCopies(file, prefix, copies)) return false;
  numbering = Numbering{};
  if (!copies.empty()) numbering = Numbering{copies.back().first + 1, copies.back().second.string()};
  g_Numbering[key] = numbering;
  return true;
}

void Taken(const std::filesystem::path& file, const std::string& prefix, unsigned long long number,
           const std::string& path) {
  std::lock_guard<std::mutex> guard(g_NumberingLock);
  Numbering& numbering = g_Numbering[(file.parent_path() / prefix).string()];
  if (number + 1 > numbering.next) numbering.next = number + 1;
  numbering.newest = path;
}

}  // namespace

bool KeepAside(const std::string& path, const std::string& mark, std::string& keptAs) {
  namespace fs = std::filesystem;
  keptAs.clear();
  const std::string target = ResolveLinks(NativePath(path));
  if (target.empty()) return false;
  // Only a regular file is moved: a named pipe or a device node is nothing a reader took.
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const fs::path file(target);
  const std::string prefix = file.filename().string() + mark;
  Numbering numbering;
  if (!NextNumber(file, prefix, numbering)) return false;
  unsigned long long next = numbering.next;
  for (int attempt = 0; attempt < 100; ++attempt, ++next) {
    const std::string candidate = (file.parent_path() / (prefix + std::to_string(next))).string();
    // Never replace a copy: one that appeared since the folder was listed takes the next number.
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      keptAs = candidate;
    } else {
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS) return false;
      // A file system without the no-replace rename: look first.
      if (::access(candidate.c_str(), F_OK) == 0) continue;
      if (::rename(target.c_str(), candidate.c_str()) != 0) return false;
      keptAs = candidate;
    }
    Taken(file, prefix, next, candidate);
    return true;
  }
  return false;
}

bool CopyAside(const std::string& path, const std::string& mark, std::string& keptAs, bool& existed) {
  namespace fs = std::filesystem;
  keptAs.clear();
  existed = false;
  const std::string target = ResolveLinks(NativePath(path));
  if (target.empty()) return false;
  std::string bytes;
  if (!ReadWholeFile(target, bytes)) return false;
  const fs::path file(target);
  const std::string prefix = file.filename().string() + mark;
  Numbering numbering;
  if (!NextNumber(file, prefix, numbering)) return false;
  // The same damage found again (the file was not written since): its copy is the newest one.
  if (!numbering.newest.empty()) {
    std::string held;
    if (ReadWholeFile(numbering.newest, held, bytes.size()) && held == bytes) {
      keptAs = numbering.newest;
      existed = true;
      return true;
    }
  }
  unsigned long long next = numbering.next;
  for (int attempt = 0; attempt < 100; ++attempt, ++next) {
    const std::string candidate = (file.parent_path() / (prefix + std::to_string(next))).string();
    const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      return false;
    }
    const bool written = WriteAllToDescriptor(descriptor, bytes.data(), bytes.size()) && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0 || errno == EINTR;
    if (!written || !closed) {
      ::unlink(candidate.c_str());
      return false;
    }
    keptAs = candidate;
    Taken(file, prefix, next, candidate);
    return true;
  }
  return false;
}

CAtomicFileWriter::~CAtomicFileWriter() { Discard(); }

bool CAtomicFileWriter::Open(const std::string& path) {
  Discard();
  m_Target = ResolveLinks(NativePath(path));
  if (m_Target.empty() || m_Target.back() == '/') return false;
  // Only a regular file is replaced: a folder, a named pipe or a device node (also at the end of a
  // link) stays what it is.
  struct stat st;
  const bool exists = ::lstat(m_Target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    m_Target.clear();
    return false;
  }
  // Keep the permissions of the file being replaced.
  mode_t mode = 0666;
  const bool keepMode = exists;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kTemporaryDigits / 2];
    if (!FillRandomBytes(random, sizeof random)) return false;
    m_Temporary = m_Target + kTemporaryMark;
    for (unsigned char byte : random) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", byte);
      m_Temporary += digits;
    }
    m_Descriptor = ::open(m_Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (m_Descriptor >= 0) break;
    if (errno != EEXIST && errno != EINTR) break;
  }
  if (m_Descriptor < 0) {
    m_Temporary.clear();
    return false;
  }
  if (keepMode) ::fchmod(m_Descriptor, st.st_mode & 07777);
  m_Failed = false;
  return true;
}

bool CAtomicFileWriter::Write(const void* data, std::size_t size) {
  if (m_Descriptor < 0 || m_Failed) return false;
  if (!WriteAllToDescriptor(m_Descriptor, data, size)) m_Failed = true;
  return !m_Failed;
}

int CAtomicFileWriter::DuplicateDescriptor() const {
  if (m_Descriptor < 0) return -1;
  return ::fcntl(m_Descriptor, F_DUPFD_CLOEXEC, 0);
}

bool CAtomicFileWriter::Commit() {
  if (m_Descriptor < 0) return false;
  bool ok = !m_Failed && ::fdatasync(m_Descriptor) == 0;
  int fd = m_Descriptor;
  m_Descriptor = -1;
  if (::close(fd) != 0 && errno != EINTR) ok = false;
  if (ok && ::rename(m_Temporary.c_str(), m_Target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(m_Temporary.c_str());
  m_Temporary.clear();
  return ok;
}

void CAtomicFileWriter::Discard() {
  if (m_Descriptor >= 0) {
    ::close(m_Descriptor);
    m_Descriptor = -1;
  }
  if (!m_Temporary.empty()) {
    ::unlink(m_Temporary.c_str());
    m_Temporary.clear();
  }
}

}  // namespace wz::os
