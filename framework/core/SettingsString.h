#pragma once
// The two text types of the settings tree:
// - CSettingsConstString: an interned text (element names, child keys, attribute names) that
//   lives until the process ends; copying copies a pointer.
// - CSettingsRefCountedConstString: a pooled, reference-counted attribute value. Equal texts
//   share one pool entry; entries without holders are collected in batches.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wz::core {

class CSettingsConstString {
 public:
  CSettingsConstString();  // the interned empty text
  explicit CSettingsConstString(std::wstring_view text);
  explicit CSettingsConstString(const wchar_t* text);

  const std::wstring& Get() const { return *m_Text; }
  operator const std::wstring&() const { return *m_Text; }
  std::size_t length() const { return m_Text->size(); }

  // Interned texts are unique per content, so equal texts share one pointer.
  bool operator==(const CSettingsConstString& o) const { return m_Text == o.m_Text; }
  bool operator!=(const CSettingsConstString& o) const { return m_Text != o.m_Text; }
  bool operator==(std::wstring_view o) const { return *m_Text == o; }
  bool operator!=(std::wstring_view o) const { return *m_Text != o; }
  bool operator<(const CSettingsConstString& o) const { return *m_Text < *o.m_Text; }

  // Number of distinct interned texts (for diagnostics and tests).
  static std::size_t GetInternedCount();

 private:
  const std::wstring* m_Text;
};

class CSettingsRefCountedConstString {
 public:
  struct Entry;  // one pool entry: the text and its holder count

  CSettingsRefCountedConstString();  // the pooled empty text
  CSettingsRefCountedConstString(const std::wstring& text);  // NOLINT: implicit like a string
  CSettingsRefCountedConstString(const wchar_t* text);       // NOLINT
  CSettingsRefCountedConstString(std::wstring_view text);    // NOLINT
  CSettingsRefCountedConstString(const CSettingsRefCountedConstString& other);
  CSettingsRefCountedConstString(CSettingsRefCountedConstString&& other) noexcept;
  ~CSettingsRefCountedConstString();

  CSettingsRefCountedConstString& operator=(const CSettingsRefCountedConstString& other);
  CSettingsRefCountedConstString& operator=(CSettingsRefCountedConstString&& other) noexcept;
  CSettingsRefCountedConstString& operator=(const std::wstring& text);
  CSettingsRefCountedConstString& operator=(const wchar_t* text);

  const std::wstring& Get() const;
  operator const std::wstring&() const { return Get(); }

  bool operator==(const CSettingsRefCountedConstString& o) const;
  bool operator!=(const CSettingsRefCountedConstString& o) const { return !(*this == o); }
  bool operator<(const CSettingsRefCountedConstString& o) const;
  bool operator==(const std::wstring& o) const { return Get() == o; }
  bool operator!=(const std::wstring& o) const { return Get() != o; }
  bool operator<(const std::wstring& o) const { return Get() < o; }

  // Pool accounting: characters + 1 per text, over all entries (pooled) and over the entries
  // that have at least one holder (used).
  static std::uint32_t GetPooledChars();
  static std::uint32_t GetUsedChars();
  // Number of entries in the pools (held or not).
  static std::size_t GetEntryCount();

 private:
  static Entry* Acquire(std::wstring_view text);
  static void AddHolder(Entry* entry);
  static void ReleaseHolder(Entry* entry);

  Entry* m_Entry;
};

}  // namespace wz::core
