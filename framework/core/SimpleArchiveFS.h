#pragma once
// Editable in-memory archive: load it from an archive file, add, replace or drop entries, then
// write a complete new archive (format in SimpleArchiveFSReader.h). Entries are
// kept and written in ascending order of their UTF-16 names, code unit by code unit. An entry is
// either data, compressed when the archive is written, or stored bytes taken from another
// archive, written as they are.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wz::misc {

class CSimpleArchiveFS {
 public:
  CSimpleArchiveFS() = default;
  ~CSimpleArchiveFS() { Clear(); }
  CSimpleArchiveFS(const CSimpleArchiveFS&) = delete;
  CSimpleArchiveFS& operator=(const CSimpleArchiveFS&) = delete;

  // Adds or replaces the entry `name` (up to its first zero character). An owned entry's data
  // was allocated with new[] and is freed with delete[] when the entry is replaced, cleared or
  // the set destroyed; data that is not owned must outlive the set or the next Clear.
  void Set(const std::wstring& name, char* data, unsigned int size, bool owned);
  void Set(const wchar_t* name, char* data, unsigned int size, bool owned);
  // Adds or replaces the entry `name` (up to its first zero character) by an entry's stored bytes (a zlib stream) and the
  // uncompressed size it states, both written unchanged and unchecked: an entry that does not
  // inflate is carried over as it is. A later Set of the name replaces it.
  void SetStored(const std::wstring& name, std::vector<char> stored, std::uint32_t size);
  // Frees the owned data and empties the set.
  void Clear();

  // Adds every entry of the archive file that inflates correctly (as owned entries); damaged
  // entries are skipped. Of several entries with one name only the first counts, as in a lookup
  // by name. False only when the archive cannot be opened.
  bool LoadArchive(const std::wstring& fileName);
  // Writes the whole set as a new archive, compressing each data entry with zlib at level 9. The file
  // is replaced atomically: on any failure (an entry that cannot be compressed, a write error)
  // the result is false and an existing file keeps its old content.
  bool WriteSimpleArchive(const std::wstring& fileName) const;

 private:
  struct Entry {
    char* data = nullptr;
    unsigned int size = 0;
    bool owned = false;
    bool isStored = false;  // `stored` is written instead of compressing `data`
    std::vector<char> stored;
  };

  std::map<std::u16string, Entry> m_Entries;
};

}  // namespace wz::misc
