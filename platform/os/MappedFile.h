#pragma once
// A whole file mapped read-only into memory.

#include <cstddef>
#include <string>

namespace wz::os {

class CMappedFile {
 public:
  CMappedFile() = default;
  ~CMappedFile();
  CMappedFile(const CMappedFile&) = delete;
  CMappedFile& operator=(const CMappedFile&) = delete;

  // Maps the existing file `path` (UTF-8, "\" or "/"), a regular file or a link to one (anything
  // else is refused without being opened). An empty file opens with no data.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return m_Open; }
  const unsigned char* GetData() const { return m_Data; }
  std::size_t GetSize() const { return m_Size; }

 private:
  bool m_Open = false;
  const unsigned char* m_Data = nullptr;
  std::size_t m_Size = 0;
};

}  // namespace wz::os
