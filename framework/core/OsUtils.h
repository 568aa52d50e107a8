#pragma once
// OS, file and string utilities shared by the application, the storage code, the network
// clients and the scripts: folders, file writes and deletes, paths, checksums, gzip files, the
// clipboard, the user's proxy and GUID texts. Paths are wide texts that may
// use "\" or "/"; the operating-system layer turns them into native paths where files are opened.

#include <cstddef>
#include <cstdint>
#include <string>

namespace wz::misc {

// Classification of the running system; see GetWindowsVersion.
struct WindowsVersion {
  int code = 0;
  int servicePack = 0;
};

// The version code of the running system: 1 to 10 classify the home platform's releases; any
// other system, this one included, is 0 (no service pack).
WindowsVersion GetWindowsVersion();

// Grants every local user full control of a folder on the home platform. Here the folder keeps
// the user's default permissions: widening them would expose saves to every account.
void SetNamedFullAccess(const std::wstring& path, bool inherit);

// Creates the folder that will hold the file `path`, with every missing parent. Nothing happens
// when the path has no "\" or "/"; failures are ignored.
void CreateFolderForFile(const std::wstring& path);

// Writes a text file. Not appending, the file is replaced atomically. Unicode: UTF-16LE, with
// the byte-order mark FF FE when the file is replaced (none when appending). Otherwise UTF-8
// with every line feed written as carriage return + line feed. The text ends at its first zero.
// False when the file cannot be opened or any write or the close fails.
bool WriteFile(const std::wstring& path, const std::wstring& text, bool append, bool unicode);
// Writes `size` bytes, appending or replacing the file (atomically).
bool WriteFile(const std::wstring& path, const char* data, unsigned int size, bool append);

// Moves a file or folder to the user's trash (deletes it when the trash cannot take it).
// A relative path is taken against the current folder. False when nothing was there or it
// could not be removed.
bool ShDeleteFile(const std::wstring& path);

// Joins two path parts with exactly one separator between them: separators at the end of the
// first part and at the start of the second are not doubled. An empty part yields the other.
// The result's "." and ".." components are resolved on the text ("a/x" + "../b" gives "a/b"):
// a leading ".." that has nothing to take away stays, an absolute path stays absolute, and the
// separators that stay are those written.
std::wstring AppendPath(const std::wstring& first, const std::wstring& second);

// True when a file or folder exists at the path.
bool CheckExistPath(const std::wstring& path);

// The checksum of CalcFileCRC and the file-check lists: the reflected CRC-32 table
// (polynomial 0xEDB88320) with the register starting at 0 and no final inversion, so it
// differs from the usual CRC-32 ("abc" gives 0xCA6598D0).
std::uint32_t CalcCRC(const void* bytes, std::size_t count);
// CalcCRC over the file's full contents, as a signed 32-bit value. An open or read failure
// returns -1 and prints "crc: file \"<path>\" was not read properly" to stdout.
int CalcFileCRC(const std::wstring& path);

// Compresses the source file into a gzip file (level 6); the target is replaced atomically.
bool Compress(const std::wstring& source, const std::wstring& target);
// Inflates a gzip file into the target file (replaced atomically); false on a damaged stream.
bool Uncompress(const std::wstring& source, const std::wstring& target);

// Clipboard text, through the window layer (false while its video system is not started).
// GetClipboardText clears `text` and is false when the clipboard holds no text.
bool GetClipboardText(std::wstring& text);
bool SetClipboardText(const std::wstring& text);

// The user's web proxy (script class ProxySettings).
struct ProxySettings {
  bool Enable = false;
  std::wstring Host;
  int Port = 80;  // the caller's default; replaced only when the proxy entry names a port
};

// Parses one proxy entry: an optional scheme and "=", the host, an optional ":" and port.
// The port is replaced only when the ":" is followed by text (read as a decimal integer).
// False when the host is empty.
bool ParseProxyEntry(const std::wstring& entry, std::wstring& scheme, std::wstring& host, int& port);
// Takes the first ";"-separated entry of `list` that parses and whose scheme is empty or "http"
// into the settings' Host and Port; false (settings untouched) when there is none.
bool ParseProxyList(const std::wstring& list, ProxySettings& settings);
// The user's proxy from the environment: http_proxy for web requests (https_proxy is listed too,
// but only an http entry qualifies); Enable is false when no_proxy is "*". False when no usable
// http proxy is set.
bool GetProxySettings(ProxySettings& settings);

// Fresh random (v4) GUID rendered as 32 zero-padded lower-case hex digits with no dashes (fields
// in order: Data1, Data2, Data3, then the 8 bytes of Data4); fixed width keeps the text unique.
std::wstring CreateGuidString();
// The text form of CreateGuidString for a given GUID (bytes in the record's field order, the
// integer fields little-endian).
std::wstring GuidToString(const unsigned char guid[16]);

}  // namespace wz::misc
