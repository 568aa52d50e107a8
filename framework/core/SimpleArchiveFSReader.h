#pragma once
// Reader of the simple archive format: a 12-byte header (magic 0x0789940D, directory size D,
// entry count N, all little-endian 32-bit), the directory of N entries (UTF-16LE name with a
// zero terminator, then data offset, uncompressed size and compressed size), and the data area
// at 12 + D holding one zlib stream per entry. Opening a file reads its header and directory only,
// with plain reads, and keeps the file open; an entry's stored bytes are read on request at their
// offset and inflated, or handed out as stored (their stream not inflated) for copying into a new
// archive unchanged. Nothing else of the file is ever read, so opening and reading one entry of a
// large archive costs that entry, not the archive.
//
// Archives come from outside (campaign files that players exchange): every size and offset is
// checked against the file's size before it is used (and a file cut shorter while open reads
// short and is refused, never read past), and a damaged archive or entry is refused with a
// line on the "core" log channel. A reader may cap an entry's size: an entry stating more is
// refused before anything is allocated or inflated, and one whose stream runs past its stated
// size stops there and is refused as damaged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/File.h"

namespace wz::misc {

class CSimpleArchiveFSReader {
 public:
  static constexpr std::uint32_t kMagic = 0x0789940D;
  static constexpr std::size_t kHeaderSize = 12;
  // The size cap of a read that sets none: any size a directory can state.
  static constexpr std::uint32_t kUncapped = 0xFFFFFFFFu;

  CSimpleArchiveFSReader() = default;
  ~CSimpleArchiveFSReader() { Close(); }
  CSimpleArchiveFSReader(const CSimpleArchiveFSReader&) = delete;
  CSimpleArchiveFSReader& operator=(const CSimpleArchiveFSReader&) = delete;

  // Opens an archive file; false when it is missing, not an archive or its directory is damaged.
  bool Open(const std::wstring& fileName);
  // Opens an archive held in memory (the bytes are copied).
  bool OpenMemory(const void* bytes, std::size_t size);
  // Closes the file and releases the directory; safe to call repeatedly.
  void Close();
  bool IsOpen() const { return m_Open; }

  unsigned int GetCount() const { return static_cast<unsigned int>(m_Entries.size()); }
  // Entry name, or null for an index >= GetCount().
  const wchar_t* GetName(unsigned int index) const;
  // True when an entry has exactly this name (case-sensitive).
  bool Contains(const std::wstring& name) const;
  // The uncompressed size the directory states for entry `index` (0 when the index is not below
  // the count), known before anything is inflated: the size a successful read returns.
  std::uint32_t GetSize(unsigned int index) const;
  // Inflates the first entry of exactly this name into a new array of its uncompressed size,
  // which the caller frees with delete[]. False (outputs cleared) when there is no such entry, it
  // is damaged or it states more than `maxSize` bytes.
  bool ReadFile(const std::wstring& name, char*& data, unsigned int& size,
                std::uint32_t maxSize = kUncapped) const;
  // The same for the entry at `index` in directory order.
  bool ReadEntry(unsigned int index, char*& data, unsigned int& size, std::uint32_t maxSize = kUncapped) const;
  // The stored bytes (the zlib stream, not inflated nor checked) and the stated uncompressed size
  // of the first entry of exactly this name, so that a writer can carry it over byte for byte,
  // also when it does not inflate. False (outputs cleared) when there is no such entry or its
  // bytes lie outside the archive (refused).
  bool ReadStored(const std::wstring& name, std::vector<char>& stored, std::uint32_t& size) const;

  // For tests: what every reader of the process has done since it began, so that a test judges
  // what a read costs by counted bytes, not by time: the bytes read of the archives (header,
  // directory and stored bytes; those of an archive in memory count when used) and those inflated.
  struct Work {
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesInflated = 0;
  };
  static Work GetWork();

 private:
  struct Entry {
    std::u16string key;  // the stored UTF-16 name, compared unit by unit
    std::wstring name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t compressedSize = 0;
  };

  // Checks the 12-byte header against the archive's size: the directory's size and entry count.
  bool ParseHeader(const unsigned char* header, std::uint32_t& directorySize, std::uint32_t& count);
  // Reads the `count` entries of the directory's `directorySize` bytes.
  bool ParseDirectory(const unsigned char* directory, std::uint32_t directorySize, std::uint32_t count);
  // The stored bytes of an entry checked to lie inside the archive: `size` bytes at `offset` in the
  // data area, copied into `out`; false (refused) when the file reads short.
  bool ReadStoredBytes(const Entry& entry, unsigned char* out) const;
  // Logs why the archive or one of its entries is refused.
  void Refuse(const wchar_t* reason, const std::wstring& entry = std::wstring()) const;
  const Entry* Find(const std::wstring& name) const;
  // True when the entry's stored bytes lie inside the data area; refused (logged) otherwise.
  bool InsideArchive(const Entry& entry) const;

  std::wstring m_Source;  // the file name, for log lines
  mutable wz::os::CFile m_File;        // an archive opened from a file
  std::vector<unsigned char> m_Memory;  // the bytes of an archive opened from memory
  std::uint64_t m_Size = 0;             // the archive's size when it was opened
  std::uint64_t m_DataArea = 0;  // 12 + D
  std::vector<Entry> m_Entries;
  bool m_Open = false;
};

}  // namespace wz::misc
