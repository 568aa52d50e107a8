/*
 * Expands the raw text through the string table and keeps the result, so reading it needs no
 * lookup. Each constructor registers the object itself and the destructor removes it; assignment
 * therefore copies only the three fields and leaves the registration alone.
 */
#include "framework/core/LocalString.h"

#include "framework/core/StringTable.h"

namespace wz::misc {

CLocalString::CLocalString() { CStringTable::Instance().Register(this); }

CLocalString::CLocalString(const std::wstring& text) : m_Text(text) {
  CStringTable::Instance().Register(this);
  Resolve();
}

CLocalString::CLocalString(const CLocalString& other)
    : m_Text(other.m_Text), m_Resolved(other.m_Resolved), m_Changed(other.m_Changed) {
  CStringTable::Instance().Register(this);
}

CLocalString& CLocalString::operator=(const CLocalString& other) {
  m_Text = other.m_Text;
  m_Resolved = other.m_Resolved;
  m_Changed = other.m_Changed;
  return *this;
}

CLocalString::~CLocalString() { CStringTable::Instance().Unregister(this); }

void CLocalString::SetText(const std::wstring& text) {
  m_Text = text;
  Resolve();
}

void CLocalString::Refresh() {
  m_Changed = true;
  Resolve();
}

bool CLocalString::operator==(const std::wstring& text) const {
  // The temporary expands the text, and also joins and leaves the string table during the
  // comparison.
  const CLocalString other(text);
  return m_Resolved == other.m_Resolved;
}

void CLocalString::Resolve() { m_Resolved = CStringTable::Instance().FormatByStringsID(m_Text); }

}  // namespace wz::misc
