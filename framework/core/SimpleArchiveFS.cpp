/*
 * Keeps a set of named byte blocks in memory and converts it to and from a single archive file. An
 * entry holds either plain bytes, owned or borrowed, or an already packed stream with its unpacked
 * size. Loading adds plain entries through the same setter callers use; writing packs plain
 * entries with zlib and copies packed ones unchanged. The whole directory is built in memory
 * before the output is opened, because it precedes the data and needs each block's final length
 * and offset.
 */
#include "framework/core/SimpleArchiveFS.h"

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/base/ByteOrder.h"
#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/SimpleArchiveFSReader.h"
#include "platform/os/AtomicFileWriter.h"

namespace wz::misc {

void CSimpleArchiveFS::Set(const std::wstring& name, char* data, unsigned int size, bool owned) {
  Set(name.c_str(), data, size, owned);
}

// A null name counts as the empty name. The set keeps the pointer rather than a copy, so a
// borrowed buffer must stay valid while its entry uses it, and an owned one must come from new[].
void CSimpleArchiveFS::Set(const wchar_t* name, char* data, unsigned int size, bool owned) {
  Entry& entry = m_Entries[WideToUtf16(name ? std::wstring(name) : std::wstring())];
  // Passing the same pointer again must not free it; such a call only updates size and ownership.
  if (entry.owned && entry.data != data) delete[] entry.data;
  entry.data = data;
  entry.size = size;
  entry.owned = owned;
  entry.isStored = false;
  std::vector<char>().swap(entry.stored);
}

void CSimpleArchiveFS::SetStored(const std::wstring& name, std::vector<char> stored, std::uint32_t size) {
  // Going through c_str() cuts the name at its first null character, as the pointer overload of
  // Set does.
  Entry& entry = m_Entries[WideToUtf16(std::wstring(name.c_str()))];
  if (entry.owned) delete[] entry.data;
  entry.data = nullptr;
  entry.size = size;
  entry.owned = false;
  entry.isStored = true;
  entry.stored = std::move(stored);
}

void CSimpleArchiveFS::Clear() {
  for (auto& item : m_Entries)
    if (item.second.owned) delete[] item.second.data;
  m_Entries.clear();
}

bool CSimpleArchiveFS::LoadArchive(const std::wstring& fileName) {
  CSimpleArchiveFSReader reader;
  if (!reader.Open(fileName)) return false;
  // A lookup by name finds the first entry of that name, so a later entry of the same name is
  // never read, also when the first one is damaged: the set gives each name what the archive does.
  std::unordered_set<std::wstring> seen;
  for (unsigned int i = 0; i < reader.GetCount(); ++i) {
    if (!seen.insert(reader.GetName(i)).second) continue;
    char* data = nullptr;
    unsigned int size = 0;
    // The set takes over the buffer. An entry that can't be read is left out, and loading still
    // succeeds.
    if (reader.ReadEntry(i, data, size)) Set(reader.GetName(i), data, size, true);
  }
  reader.Close();
  return true;
}

bool CSimpleArchiveFS::WriteSimpleArchive(const std::wstring& fileName) const {
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t directorySize = 0;
  // Two bytes per UTF-16 unit, plus a two-byte terminator and three 32-bit fields: a five-unit
  // name takes 24 bytes.
  for (const auto& item : m_Entries) directorySize += 2 * static_cast<std::uint64_t>(item.first.size()) + 14;
  if (directorySize > kLimit || m_Entries.size() > kLimit) return false;

  std::string head;
  head.reserve(CSimpleArchiveFSReader::kHeaderSize + static_cast<std::size_t>(directorySize));
  wz::base::AppendU32LE(head, CSimpleArchiveFSReader::kMagic);
  wz::base::AppendU32LE(head, static_cast<std::uint32_t>(directorySize));
  wz::base::AppendU32LE(head, static_cast<std::uint32_t>(m_Entries.size()));

  // Each entry's bytes in the data area: its own stored bytes, or a stream compressed here.
  std::vector<std::vector<unsigned char>> compressed;
  std::vector<std::pair<const void*, std::size_t>> blocks;
  compressed.reserve(m_Entries.size());
  blocks.reserve(m_Entries.size());
  std::uint64_t offset = 0;
  for (const auto& item : m_Entries) {
    const Entry& entry = item.second;
    std::uint64_t length = 0;
    if (entry.isStored) {
      length = entry.stored.size();
      blocks.emplace_back(entry.stored.data(), entry.stored.size());
    } else {
      if (entry.size > 0 && !entry.data) return false;
      // Goes in as the buffer's capacity and comes back as the actual packed length.
      uLongf packed = compressBound(entry.size);
      std::vector<unsigned char> buffer(packed);
      // compress2 needs a valid source pointer even for an empty entry.
      const Bytef* source = entry.data ? reinterpret_cast<const Bytef*>(entry.data) : buffer.data();
      if (compress2(buffer.data(), &packed, source, entry.size, 9) != Z_OK) return false;
      buffer.resize(packed);
      length = packed;
      compressed.push_back(std::move(buffer));
      blocks.emplace_back(compressed.back().data(), compressed.back().size());
    }
    // Summed in 64 bits, so the check holds before the casts below narrow the values.
    if (offset + length > kLimit) return false;
    for (char16_t unit : item.first) {
      head.push_back(static_cast<char>(unit & 0xFF));
      head.push_back(static_cast<char>(unit >> 8));
    }
    head.append(2, '\0');
    wz::base::AppendU32LE(head, static_cast<std::uint32_t>(offset));
    wz::base::AppendU32LE(head, entry.size);
    wz::base::AppendU32LE(head, static_cast<std::uint32_t>(length));
    // Offsets count from the start of the data area: blocks of 10 and 20 bytes get 0 and 10.
    offset += length;
  }

  if (!wz::core::MayWriteUserFile(fileName)) return false;
  wz::os::CAtomicFileWriter writer;
  if (!writer.Open(WideToAnsi(fileName))) return false;
  writer.Write(head.data(), head.size());
  // Must follow the order of the directory loop, which fixed the offsets.
  for (const auto& [bytes, size] : blocks) writer.Write(bytes, size);
  return writer.Commit();
}

}  // namespace wz::misc
