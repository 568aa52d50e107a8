#pragma once
// A text that may hold string-table references ("$240"), kept both as written and expanded. It
// registers with the program-wide string table, which expands it again whenever the strings file
// is set or reloaded; the changed flag then turns true. Main thread only.

#include <string>

namespace wz::misc {

class CLocalString {
 public:
  CLocalString();
  explicit CLocalString(const std::wstring& text);
  CLocalString(const CLocalString& other);
  CLocalString& operator=(const CLocalString& other);
  ~CLocalString();

  // Sets the raw text and expands it.
  void SetText(const std::wstring& text);
  // Marks the text changed and expands it again.
  void Refresh();

  // The expanded text.
  const wchar_t* c_str() const { return m_Resolved.c_str(); }
  const std::wstring& GetResolved() const { return m_Resolved; }
  const std::wstring& GetText() const { return m_Text; }
  bool IsChanged() const { return m_Changed; }

  // Compares the expanded texts (a plain text is expanded first).
  bool operator==(const CLocalString& other) const { return m_Resolved == other.m_Resolved; }
  bool operator==(const std::wstring& text) const;
  bool operator!=(const CLocalString& other) const { return !(*this == other); }
  bool operator!=(const std::wstring& text) const { return !(*this == text); }

 private:
  void Resolve();

  std::wstring m_Text;
  std::wstring m_Resolved;
  bool m_Changed = false;
};

}  // namespace wz::misc
