#pragma once
// The engine's name string: texts of up to 13 characters live inside the object, longer ones in
// a heap block. Name-keyed maps order shorter names first, equal lengths byte by byte.

#include <cstdint>
#include <string>

namespace sbind::impl {

class SmallString {
 public:
  static constexpr std::uint16_t kInlineLength = 13;

  SmallString() { m_Inline[0] = '\0'; }
  SmallString(const char* text);  // NOLINT: implicit on purpose, names are written as literals
  SmallString(const char* text, std::size_t length);
  explicit SmallString(const std::string& text) : SmallString(text.data(), text.size()) {}
  SmallString(const SmallString& other) : SmallString(other.c_str(), other.m_Length) {}
  SmallString(SmallString&& other) noexcept;
  SmallString& operator=(const SmallString& other);
  SmallString& operator=(SmallString&& other) noexcept;
  ~SmallString() { Release(); }

  const char* c_str() const { return m_Length <= kInlineLength ? m_Inline : m_Heap; }
  std::uint16_t size() const { return m_Length; }
  bool empty() const { return m_Length == 0; }
  std::string str() const { return std::string(c_str(), m_Length); }

  // Concatenation, as used for dotted full names.
  friend SmallString operator+(const SmallString& a, const SmallString& b);

  friend bool operator<(const SmallString& a, const SmallString& b);
  friend bool operator==(const SmallString& a, const SmallString& b);
  friend bool operator!=(const SmallString& a, const SmallString& b) { return !(a == b); }

 private:
  void Assign(const char* text, std::size_t length);
  void Release();
  void Take(SmallString& other) noexcept;

  std::uint16_t m_Length = 0;
  union {
    char m_Inline[kInlineLength + 1];
    char* m_Heap;
  };
};

}  // namespace sbind::impl
