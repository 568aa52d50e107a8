#pragma once
// A growing memory buffer behind a C stream, for the framework's attribute writers; Take returns
// everything written with each line feed as carriage return and line feed, as a text-mode file
// has them (empty when the stream failed). SaveTextFile puts such a text in place of a file.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace q5 {

class CMemoryText {
 public:
  CMemoryText() : m_File(open_memstream(&m_Buffer, &m_Size)) {}
  ~CMemoryText() {
    if (m_File) std::fclose(m_File);
    std::free(m_Buffer);
  }
  CMemoryText(const CMemoryText&) = delete;
  CMemoryText& operator=(const CMemoryText&) = delete;

  std::FILE* File() const { return m_File; }
  std::string Take() {
    std::string out;
    if (!m_File || std::fflush(m_File) != 0 || std::ferror(m_File)) return out;
    out.reserve(m_Size + m_Size / 16);
    for (std::size_t i = 0; i < m_Size; ++i) {
      if (m_Buffer[i] == '\n') out.push_back('\r');
      out.push_back(m_Buffer[i]);
    }
    return out;
  }

 private:
  char* m_Buffer = nullptr;
  std::size_t m_Size = 0;
  std::FILE* m_File;
};

// Replaces the file at `path` by `text` through a temporary file renamed over it when whole. An
// empty text (a memory stream that failed), a file that cannot be opened or a write that fails
// keeps the old file, logs the reason to the script log and answers false; on success the file
// is left writable for every user.
bool SaveTextFile(const std::wstring& path, const std::string& text);

}  // namespace q5
