/*
 * Reads zlib-compressed entries from an archive that sits either in an open file or in a copy in
 * memory. Open and OpenMemory both run ParseHeader and then ParseDirectory, which fills the entry
 * list and fixes where the data area begins. A later read picks an entry by name or index, has
 * InsideArchive check its range, and then inflates the stored bytes (ReadEntry) or hands them out
 * raw (ReadStored). Whether m_File is open decides which of the two sources is used. A failed open
 * leaves the reader closed.
 */
#include "framework/core/SimpleArchiveFSReader.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "framework/base/ByteOrder.h"
#include "framework/base/TextConv.h"
#include "framework/core/Log.h"

namespace wz::misc {

namespace {

// The largest expansion of a deflate stream is about 1032:1; a claimed size beyond that bound
// (plus slack for the zlib framing) cannot come from the compressed bytes and is refused before
// anything is allocated.
constexpr std::uint64_t kMaxInflateRatio = 1040;
constexpr std::uint64_t kInflateSlack = 1024;
// What opening a file reads first: the header and the directory of a usual archive.
constexpr std::size_t kFirstRead = 4096;

// Totals shared by all readers of the process. Relaxed order is enough because no other data is
// published through them.
std::atomic<std::uint64_t> g_BytesRead{0};
std::atomic<std::uint64_t> g_BytesInflated{0};

}  // namespace

bool CSimpleArchiveFSReader::Open(const std::wstring& fileName) {
  Close();
  m_Source = fileName;
  std::uint64_t size = 0;
  if (!m_File.OpenRead(WideToAnsi(fileName)) || !m_File.GetSize(size)) {
    Close();
    return false;
  }
  m_Size = size;
  // One read takes the header and, in the usual case, the whole directory behind it.
  unsigned char first[kFirstRead];
  // A file shorter than 4096 bytes is read whole; even an empty one gets as far as ParseHeader,
  // which refuses it by its size.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, kFirstRead));
  bool error = false;
  g_BytesRead.fetch_add(wanted, std::memory_order_relaxed);
  if (m_File.ReadFullyAt(0, first, wanted, &error) != wanted || error) {
    Refuse(L"the file reads short");
    Close();
    return false;
  }
  std::uint32_t directorySize = 0, count = 0;
  if (!ParseHeader(first, directorySize, count)) {
    Close();
    return false;
  }
  bool parsed = false;
  // With D = 100 the directory is already in `first`. With D = 5000 in a 9000-byte file, 4084
  // directory bytes are there and the other 916 are read from offset 4096. This branch split
  // relies on ParseHeader having held D to the file's size.
  if (kHeaderSize + static_cast<std::size_t>(directorySize) <= wanted) {
    parsed = ParseDirectory(first + kHeaderSize, directorySize, count);
  } else {
    std::unique_ptr<unsigned char[]> directory(new (std::nothrow) unsigned char[directorySize]);
    const std::size_t have = wanted - kHeaderSize;
    if (!directory) {
      Refuse(L"no memory for the directory");
    } else {
      std::copy(first + kHeaderSize, first + wanted, directory.get());
      const std::size_t rest = directorySize - have;
      g_BytesRead.fetch_add(rest, std::memory_order_relaxed);
      if (m_File.ReadFullyAt(wanted, directory.get() + have, rest, &error) != rest || error)
        Refuse(L"the file reads short");
      else
        parsed = ParseDirectory(directory.get(), directorySize, count);
    }
  }
  if (!parsed) {
    Close();
    return false;
  }
  return true;
}

bool CSimpleArchiveFSReader::OpenMemory(const void* bytes, std::size_t size) {
  Close();
  // Null with size 0 passes here and is refused by ParseHeader as too short.
  if (!bytes && size > 0) return false;
  m_Source = L"(memory)";
  const auto* begin = static_cast<const unsigned char*>(bytes);
  m_Memory.assign(begin, begin + size);
  m_Size = m_Memory.size();
  std::uint32_t directorySize = 0, count = 0;
  // The order matters: the directory pointer and its size may be used only once ParseHeader has
  // accepted them.
  if (!ParseHeader(m_Memory.data(), directorySize, count) ||
      !ParseDirectory(m_Memory.data() + kHeaderSize, directorySize, count)) {
    Close();
    return false;
  }
  return true;
}

void CSimpleArchiveFSReader::Close() {
  m_File.Close();
  // Swapping with an empty vector gives the memory back at once; clear() would keep the capacity.
  std::vector<unsigned char>().swap(m_Memory);
  m_Size = 0;
  m_DataArea = 0;
  m_Entries.clear();
  m_Open = false;
}

bool CSimpleArchiveFSReader::ParseHeader(const unsigned char* header, std::uint32_t& directorySize,
                                         std::uint32_t& count) {
  // The size is tested first, so the header bytes are not looked at when fewer than 12 exist. It
  // also keeps the subtraction below from wrapping.
  if (m_Size < kHeaderSize || wz::base::ReadU32LE(header) != kMagic) {
    Refuse(L"not a simple archive");
    return false;
  }
  directorySize = wz::base::ReadU32LE(header + 4);
  count = wz::base::ReadU32LE(header + 8);
  if (directorySize > m_Size - kHeaderSize) {
    Refuse(L"directory larger than the file");
    return false;
  }
  // Every directory entry takes at least 14 bytes (an empty name's terminator and three numbers).
  if (count > directorySize / 14) {
    Refuse(L"entry count does not fit the directory");
    return false;
  }
  return true;
}

bool CSimpleArchiveFSReader::ParseDirectory(const unsigned char* directory, std::uint32_t directorySize,
                                            std::uint32_t count) {
  const std::size_t end = directorySize;
  std::vector<Entry> entries;
  // The count is at most directorySize / 14 by now, so a header cannot demand a reservation out of
  // proportion to the directory.
  entries.reserve(count);
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    Entry entry;
    for (;;) {
      // `pos` never passes `end`, so this unsigned difference cannot wrap. Writing it as `pos + 2
      // > end` would give up nothing, but the same form is used for the 12-byte record below.
      if (end - pos < 2) {
        Refuse(L"entry name not terminated inside the directory");
        return false;
      }
      char16_t unit = static_cast<char16_t>(directory[pos] | (directory[pos + 1] << 8));
      pos += 2;
      if (unit == 0) break;
      entry.key.push_back(unit);
    }
    if (end - pos < 12) {
      Refuse(L"entry record cut off by the end of the directory");
      return false;
    }
    entry.offset = wz::base::ReadU32LE(directory + pos);
    entry.size = wz::base::ReadU32LE(directory + pos + 4);
    entry.compressedSize = wz::base::ReadU32LE(directory + pos + 8);
    pos += 12;
    entry.name = Utf16ToWide(entry.key);
    entries.push_back(std::move(entry));
  }
  // Members change only after the last entry has parsed, so a damaged directory leaves no partial
  // list behind. Directory bytes after the last entry are ignored.
  m_Entries = std::move(entries);
  m_DataArea = kHeaderSize + static_cast<std::uint64_t>(directorySize);
  m_Open = true;
  return true;
}

CSimpleArchiveFSReader::Work CSimpleArchiveFSReader::GetWork() {
  return Work{g_BytesRead.load(std::memory_order_relaxed), g_BytesInflated.load(std::memory_order_relaxed)};
}

// The caller must have passed the entry through InsideArchive: the copy from memory has no bounds
// check of its own. `out` must hold compressedSize bytes.
bool CSimpleArchiveFSReader::ReadStoredBytes(const Entry& entry, unsigned char* out) const {
  g_BytesRead.fetch_add(entry.compressedSize, std::memory_order_relaxed);
  if (!m_File.IsOpen()) {
    const unsigned char* begin = m_Memory.data() + m_DataArea + entry.offset;
    std::copy(begin, begin + entry.compressedSize, out);
    return true;
  }
  bool error = false;
  if (m_File.ReadFullyAt(m_DataArea + entry.offset, out, entry.compressedSize, &error) == entry.compressedSize &&
      !error)
    return true;
  Refuse(L"the file reads short", entry.name);
  return false;
}

void CSimpleArchiveFSReader::Refuse(const wchar_t* reason, const std::wstring& entry) const {
  if (entry.empty())
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogWarning, L"Simple archive \"%s\" refused: %s",
                        m_Source.c_str(), reason);
  else
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogWarning,
                        L"Simple archive \"%s\": entry \"%s\" refused: %s", m_Source.c_str(), entry.c_str(), reason);
}

// The pointer refers to the entry's own string and is valid until the reader is closed or opened
// again.
const wchar_t* CSimpleArchiveFSReader::GetName(unsigned int index) const {
  return index < m_Entries.size() ? m_Entries[index].name.c_str() : nullptr;
}

std::uint32_t CSimpleArchiveFSReader::GetSize(unsigned int index) const {
  return index < m_Entries.size() ? m_Entries[index].size : 0;
}

// A linear scan in directory order, which is what makes the first of several equal names win. The
// result points into m_Entries and lasts no longer than the list does.
const CSimpleArchiveFSReader::Entry* CSimpleArchiveFSReader::Find(const std::wstring& name) const {
  const std::u16string key = WideToUtf16(name);
  for (const Entry& entry : m_Entries)
    if (entry.key == key) return &entry;
  return nullptr;
}

bool CSimpleArchiveFSReader::Contains(const std::wstring& name) const { return Find(name) != nullptr; }

bool CSimpleArchiveFSReader::InsideArchive(const Entry& entry) const {
  const std::uint64_t dataAreaSize = m_Size - m_DataArea;
  // The sum is formed in 64 bits. In 32 bits, offset 0xFFFFFFFF plus size 2 would wrap to 1 and
  // pass.
  if (static_cast<std::uint64_t>(entry.offset) + entry.compressedSize <= dataAreaSize) return true;
  Refuse(L"entry lies outside the archive", entry.name);
  return false;
}

bool CSimpleArchiveFSReader::ReadFile(const std::wstring& name, char*& data, unsigned int& size,
                                      std::uint32_t maxSize) const {
  data = nullptr;
  size = 0;
  const Entry* entry = Find(name);
  if (!entry) return false;
  // The entries lie contiguously in the vector, so the pointer difference is the index.
  return ReadEntry(static_cast<unsigned int>(entry - m_Entries.data()), data, size, maxSize);
}

bool CSimpleArchiveFSReader::ReadEntry(unsigned int index, char*& data, unsigned int& size,
                                       std::uint32_t maxSize) const {
  data = nullptr;
  size = 0;
  if (index >= m_Entries.size()) return false;
  const Entry& entry = m_Entries[index];
  if (!InsideArchive(entry)) return false;
  if (entry.size > maxSize) {
    Refuse((L"entry states " + std::to_wstring(entry.size) + L" bytes, more than the " + std::to_wstring(maxSize) +
            L" allowed")
               .c_str(),
           entry.name);
    return false;
  }
  // Ten compressed bytes may claim at most 10 * 1040 + 1024 = 11424 bytes. The product is formed
  // in 64 bits so that a large compressed size cannot wrap it.
  if (entry.size > static_cast<std::uint64_t>(entry.compressedSize) * kMaxInflateRatio + kInflateSlack) {
    Refuse(L"entry claims an impossible size", entry.name);
    return false;
  }
  // From here until the hand-over to `data`, each failure path has to delete this buffer itself;
  // `read` below frees its own.
  char* buffer = new (std::nothrow) char[entry.size];
  if (!buffer) {
    Refuse(L"no memory for the entry", entry.name);
    return false;
  }
  // The stored bytes: in place for an archive in memory, read from the file otherwise (no more
  // than the file holds, as InsideArchive checked).
  const unsigned char* stored = nullptr;
  std::unique_ptr<unsigned char[]> read;
  if (!m_File.IsOpen()) {
    stored = m_Memory.data() + m_DataArea + entry.offset;
    g_BytesRead.fetch_add(entry.compressedSize, std::memory_order_relaxed);
  } else {
    read.reset(new (std::nothrow) unsigned char[entry.compressedSize ? entry.compressedSize : 1]);
    if (!read) {
      delete[] buffer;
      Refuse(L"no memory for the entry", entry.name);
      return false;
    }
    if (!ReadStoredBytes(entry, read.get())) {
      delete[] buffer;
      return false;
    }
    stored = read.get();
  }
  // uncompress never writes past the buffer: a stream that runs on past the stated size stops at
  // it (so at most the cap is ever inflated) and is refused as damaged below.
  uLongf produced = entry.size;
  int result = uncompress(reinterpret_cast<Bytef*>(buffer), &produced, stored, entry.compressedSize);
  g_BytesInflated.fetch_add(produced, std::memory_order_relaxed);
  // Both tests are needed: a valid stream that ends early, say 60 bytes where 100 are stated,
  // gives Z_OK with a smaller `produced`.
  if (result != Z_OK || produced != entry.size) {
    delete[] buffer;
    Refuse(L"damaged compressed data", entry.name);
    return false;
  }
  // The outputs are set only now, so a failed read leaves them null and 0. Ownership of the array
  // passes to the caller.
  data = buffer;
  size = entry.size;
  return true;
}

bool CSimpleArchiveFSReader::ReadStored(const std::wstring& name, std::vector<char>& stored,
                                        std::uint32_t& size) const {
  stored.clear();
  size = 0;
  const Entry* entry = Find(name);
  if (!entry || !InsideArchive(*entry)) return false;
  // Unlike the nothrow allocations in ReadEntry, resize throws when memory runs out; this turns
  // that into the same logged refusal.
  try {
    stored.resize(entry->compressedSize);
  } catch (const std::bad_alloc&) {
    Refuse(L"no memory for the entry", entry->name);
    return false;
  }
  if (!ReadStoredBytes(*entry, reinterpret_cast<unsigned char*>(stored.data()))) {
    stored.clear();
    return false;
  }
  size = entry->size;
  return true;
}

}  // namespace wz::misc
