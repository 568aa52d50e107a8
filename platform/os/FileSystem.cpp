/*
 * Turns paths into native form and answers questions about them, lists folders by mask, and
 * deletes or trashes entries. Most functions convert with NativePath first and then make one
 * system call, reporting failure by their result instead of an exception. MoveToTrash is the
 * longest path: it makes the path absolute, finds the data folder with GetUserDataFolder, lets
 * TryMoveToTrash write a record and rename the entry, and falls back to DeletePath when that does
 * not succeed.
 */
#include "platform/os/FileSystem.h"

#include "platform/os/Clock.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/os/PosixIo.h"
#include "platform/os/System.h"

namespace wz::os {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The native path without trailing separators (the root "/" stays "/").
std::string TrimTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A path that ends in a separator gives an empty name, which IsDeletableName refuses, so callers
// trim the path first.
std::string LastComponent(const std::string& nativePath) {
  std::size_t slash = nativePath.rfind('/');
  return slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
}

// Names that do not denote an entry of their own: deleting them would mean the parent or root.
bool IsDeletableName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// A folder that is already there counts as success, also when it is reached through a link, since
// stat follows links. The mode applies only to a folder made here.
bool MakeFolder(const std::string& folder, mode_t mode) {
  if (::mkdir(folder.c_str(), mode) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PercentEncode(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a byte above 0x7F in a signed char would give a negative index into kHex. A
  // space (0x20) becomes %20, and the bytes C3 A9 become %C3%A9.
  for (unsigned char c : path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string DeletionDate() {
  const LocalTime now = GetLocalTime();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  return text;
}

enum class TrashResult { Moved, Unavailable };

// Moves the entry at the absolute native path into the trash folder `trash`: the ".trashinfo"
// record is created first (its exclusive creation reserves the name), then the entry is renamed
// into "files" without replacing anything there.
TrashResult TryMoveToTrash(const std::string& native, const std::string& trash) {
  const std::string files = trash + "/files";
  const std::string info = trash + "/info";
  // The parent goes through CreateFolders, which makes every missing level; the trash folders
  // themselves are made one by one so that they get mode 0700, open to the user alone.
  if (!CreateFolders(trash.substr(0, trash.rfind('/'))) || !MakeFolder(trash, 0700) || !MakeFolder(files, 0700) ||
      !MakeFolder(info, 0700))
    return TrashResult::Unavailable;
  const std::string name = LastComponent(native);
  const std::string record = "[Trash Info]\nPath=" + PercentEncode(native) + "\nDeletionDate=" + DeletionDate() + "\n";
  // The first try keeps the name, later ones add a number: "a.txt", "a.txt.2", "a.txt.3" and so on
  // up to ".1000".
  for (int i = 1; i <= 1000; ++i) {
    const std::string candidate = i == 1 ? name : name + "." + std::to_string(i);
    const std::string infoPath = info + "/" + candidate + ".trashinfo";
    int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return TrashResult::Unavailable;
    }
    bool written = WriteAllToDescriptor(fd, record.data(), record.size());
    // A delayed write error may show only at the close, so a failing close also counts as a record
    // not written.
    if (::close(fd) != 0) written = false;
    if (!written) {
      ::unlink(infoPath.c_str());
      return TrashResult::Unavailable;
    }
    const std::string target = files + "/" + candidate;
    int moved = ::renameat2(AT_FDCWD, native.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    // Saved at once, since the lstat and unlink calls below may overwrite errno.
    int error = errno;
    if (moved != 0 && error == EINVAL) {
      // A file system without no-replace renames: check first, then rename.
      struct stat st;
      if (::lstat(target.c_str(), &st) == 0) {
        // Reported as a taken name, so the fallback goes on to the next candidate just as a
        // no-replace rename would.
        error = EEXIST;
      } else {
        moved = ::rename(native.c_str(), target.c_str());
        error = errno;
      }
    }
    if (moved == 0) return TrashResult::Moved;
    ::unlink(infoPath.c_str());
    // Only a taken name is worth another try, such as an entry in "files" that has no record.
    // Other errors, like a trash on another file system (EXDEV), would come back for every
    // candidate.
    if (error != EEXIST) return TrashResult::Unavailable;
  }
  return TrashResult::Unavailable;
}

}  // namespace

std::string NativePath(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && IsSeparator(path.front()); }

bool GetCurrentFolder(std::string& folder) {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  if (error) return false;
  folder = current.string();
  return true;
}

bool CreateFolders(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string native = NativePath(folder);
  std::error_code error;
  std::filesystem::create_directories(native, error);
  // create_directories returns false for a folder that already existed, so the answer comes from
  // looking at the result instead. Passing the error code keeps both calls from throwing.
  return std::filesystem::is_directory(native, error);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(NativePath(path).c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool GetLastWriteTime(const std::string& path, std::int64_t& nanoseconds) {
  struct stat st;
  if (path.empty() || ::stat(NativePath(path).c_str(), &st) != 0) return false;
  // Widened before multiplying so that the product is computed in 64 bits: 2 s and 5 ns give
  // 2000000005.
  nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// Works without recursion by remembering only the latest star and where its run ends in the name.
// For "*ab" against "aab" the star first takes nothing, "a" matches, "b" fails on the second "a";
// the star then takes one character and "ab" matches the rest.
bool MatchWildcard(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star takes one more character and matching restarts right behind
      // it. Earlier stars need no second try, as the latest one can absorb whatever they would
      // have.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> FindFilesByMask(const std::string& mask) {
  std::vector<std::string> names;
  std::size_t split = mask.find_last_of("\\/");
  // The folder part keeps its last separator and its original spelling, because it is put back in
  // front of each name; only the opendir call sees the native form.
  const std::string folderPart = split == std::string::npos ? std::string() : mask.substr(0, split + 1);
  const std::string pattern = split == std::string::npos ? mask : mask.substr(split + 1);
  if (pattern.empty()) return names;
  DIR* folder = ::opendir(folderPart.empty() ? "." : NativePath(folderPart).c_str());
  if (!folder) return names;
  while (const dirent* entry = ::readdir(folder)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (MatchWildcard(pattern, name)) names.emplace_back(name);
  }
  ::closedir(folder);
  // Sorting before the folder part is added gives the same order, as that part is the same for
  // each name.
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name.insert(0, folderPart);
  return names;
}

bool DeletePath(const std::string& path) {
  // Without trimming, "link/" would make lstat follow the link, and the last component would be
  // empty.
  const std::string native = TrimTrailingSeparators(NativePath(path));
  struct stat st;
  if (!IsDeletableName(LastComponent(native)) || ::lstat(native.c_str(), &st) != 0) return false;
  std::error_code error;
  std::uintmax_t removed = std::filesystem::remove_all(native, error);
  return !error && removed > 0;
}

bool MoveToTrash(const std::string& path) {
  std::string native = NativePath(path);
  if (!IsAbsolutePath(native)) {
    std::string current;
    if (!GetCurrentFolder(current)) return false;
    // The trash record stores the full path of the entry, so a relative one is completed before
    // anything else is done with it.
    native = current + "/" + native;
  }
  native = TrimTrailingSeparators(native);
  struct stat st;
  if (!IsDeletableName(LastComponent(native)) || ::lstat(native.c_str(), &st) != 0) return false;
  std::string data;
  if (GetUserDataFolder(data) && TryMoveToTrash(native, data + "/Trash") == TrashResult::Moved) return true;
  return DeletePath(native);
}

bool GetUserDataFolder(std::string& folder) {
  std::string value;
  // IsAbsolutePath also accepts a leading "\", so the extra test insists on a real "/".
  if (GetEnvironmentValue("XDG_DATA_HOME", value) && IsAbsolutePath(value) && value.front() == '/') {
    folder = TrimTrailingSeparators(value);
    return true;
  }
  std::string home;
  if (!GetEnvironmentValue("HOME", home) || home.empty()) {
    struct passwd entry;
    struct passwd* result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) != 0 || !result || !result->pw_dir)
      return false;
    // pw_dir points into the local buffer, so it is copied out before that goes out of scope.
    home = result->pw_dir;
  }
  if (home.empty() || home.front() != '/') return false;
  home = TrimTrailingSeparators(home);
  // A home of "/" is replaced by nothing here, giving "/.local/share" and not "//.local/share".
  folder = (home == "/" ? std::string() : home) + "/.local/share";
  return true;
}

}  // namespace wz::os
