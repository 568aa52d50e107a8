#pragma once
// Paths, folders and file queries. Paths are UTF-8 text. The stored data and the game's own
// texts write "\" as the separator; NativePath turns every "\" into "/" and is the one place
// where that happens: every function of this layer that touches the file system goes through it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wz::os {

// The path with every "\" replaced by "/".
std::string NativePath(std::string_view path);
// True when the path starts with a separator ("/" or "\").
bool IsAbsolutePath(std::string_view path);
// The current working folder; false when it cannot be read.
bool GetCurrentFolder(std::string& folder);

// Creates the folder and every missing parent. True when the folder exists afterwards.
bool CreateFolders(const std::string& folder);
// True when a file, folder or other entry exists at the path (a dangling link counts).
bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
// True when the path names a regular file or a link to one: the only entries the readers open.
bool IsRegularFile(const std::string& path);
// The last modification time in nanoseconds since the Unix epoch.
bool GetLastWriteTime(const std::string& path, std::int64_t& nanoseconds);

// True when `name` matches the wildcard `pattern`: "*" matches any run of characters (also
// none), "?" exactly one character, every other character itself (case-sensitive).
bool MatchWildcard(std::string_view pattern, std::string_view name);
// Every entry (file or folder, "." and ".." excluded) of the mask's folder whose name matches
// the mask's last component, e.g. "properties\particles\*.xml". Each result is the mask's folder
// part, unchanged, followed by the entry's name; the list is sorted by name (byte order) so
// that every run sees the same order.
std::vector<std::string> FindFilesByMask(const std::string& mask);

// Deletes a file, or a folder with everything in it. A link is removed, not followed.
// False when nothing exists at the path or something could not be removed.
bool DeletePath(const std::string& path);
// Moves a file or folder to the user's trash (the freedesktop trash under the data folder, with
// its ".trashinfo" record); when the trash cannot take it (no data folder, another file system),
// deletes it instead. A relative path is taken against the current folder. False when nothing
// exists at the path or it could neither be trashed nor deleted.
bool MoveToTrash(const std::string& path);

// The user's data folder: $XDG_DATA_HOME when it is set to an absolute path, else
// $HOME/.local/share. False when neither can be determined.
bool GetUserDataFolder(std::string& folder);

}  // namespace wz::os
