#pragma once
// Reader of the simple archive format: a 12-byte header (magic 0x0789940D, directory size D,
// entry count N, all little-endian 32-bit), the directory of N entries (UTF-16LE name with a
// zero terminator, then data offset, uncompressed size and compressed size), and the data area
// at 12 + D holding one zlib stream per entry. Opening reads the directory only; entries are
// inflated on request from a read-only mapping of the file, or handed out as stored (their
// stream not inflated) for copying into a new archive unchanged.
//
// Archives come from outside (campaign files that players exchange): every size and offset is
// checked against the file before it is used, and a damaged archive or entry is refused with a
// line on the "core" log channel. A reader may cap an entry's size: an entry stating more is
// refused before anything is allocated or inflated, and one whose stream runs past its stated
// size stops there and is refused as damaged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/MappedFile.h"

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
  // Releases the mapping and the directory; safe to call repeatedly.
  void Close();
  bool IsOpen() const { return m_Open; }

  unsigned int GetCount() const { return static_cast<unsigned int>(m_Entries.size()); }
  // The name of entry `index`, or null when the index is not below the count.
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

 private:
  struct Entry {
    std::u16string key;  // the stored UTF-16 name, compared unit by unit
    std::wstring name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t compressedSize = 0;
  };

  bool Parse();
  // Logs why the archive or one of its entries is refused.
  void Refuse(const wchar_t* reason, const std::wstring& entry = std::wstring()) const;
  const Entry* Find(const std::wstring& name) const;
  // True when the entry's stored bytes lie inside the data area; refused (logged) otherwise.
  bool InsideArchive(const Entry& entry) const;

  std::wstring m_Source;  // the file name, for log lines
  wz::os::CMappedFile m_File;
  std::vector<unsigned char> m_Memory;  // the bytes of an archive opened from memory
  const unsigned char* m_Data = nullptr;
  std::size_t m_Size = 0;
  std::size_t m_DataArea = 0;  // 12 + D
  std::vector<Entry> m_Entries;
  bool m_Open = false;
};

}  // namespace wz::misc
