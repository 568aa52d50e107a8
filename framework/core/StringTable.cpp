#include "framework/core/StringTable.h"

#include <tinyxml.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Format.h"
#include "framework/core/LocalString.h"
#include "framework/core/SettingsGroup.h"
#include "platform/os/File.h"

namespace wz::misc {

namespace {

// A strings file larger than this is refused rather than read into memory.
constexpr std::uint64_t kMaxFileSize = 64u << 20;
// TinyXML parses nested elements recursively; deeper documents are refused before they can
// exhaust the stack. Strings files are two levels deep.
constexpr int kMaxNesting = 256;

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  wz::os::CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead(path) || !file.GetSize(size) || size > kMaxFileSize) return false;
  bytes.assign(static_cast<std::size_t>(size), '\0');
  bool error = false;
  bytes.resize(file.ReadFully(&bytes[0], bytes.size(), &error));
  return !error;
}

// An upper bound of the element nesting: element starts minus element ends, skipping comments,
// CDATA sections, declarations and quoted attribute values.
bool NestingWithin(const std::string& text, int limit) {
  int depth = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    if (text.compare(i, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", i + 4);
      i = end == std::string::npos ? n : end + 3;
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      const std::size_t end = text.find("]]>", i + 9);
      i = end == std::string::npos ? n : end + 3;
    } else if (i + 1 < n && (text[i + 1] == '!' || text[i + 1] == '?' || text[i + 1] == '/')) {
      if (text[i + 1] == '/') --depth;
      const std::size_t end = text.find('>', i + 1);
      i = end == std::string::npos ? n : end + 1;
    } else {
      if (++depth > limit) return false;
      // The start tag, up to its '>' outside quotes; "/>" closes it at once.
      char quote = 0;
      char last = 0;
      for (++i; i < n; ++i) {
        const char c = text[i];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          if (last == '/') --depth;
          ++i;
          break;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
          last = c;
        }
      }
    }
  }
  return true;
}

}  // namespace

CStringTable::CStringTable() : m_Texts(100), m_Watcher(false, 10000) { TiXmlBase::SetCondenseWhiteSpace(false); }

CStringTable::~CStringTable() { m_Watcher.ClearWatches(true); }

CStringTable& CStringTable::Instance() {
  static CStringTable* const table = new CStringTable();
  return *table;
}

bool CStringTable::Load(const std::wstring& fileName) {
  std::string bytes;
  if (!ReadWholeFile(WideToAnsi(fileName), bytes) || bytes.empty()) return false;
  if (!NestingWithin(bytes, kMaxNesting)) return false;
  // Parsed from memory through TinyXML's own file reader, so line ends and encoding are taken
  // exactly as it takes them from a file.
  std::FILE* stream = fmemopen(&bytes[0], bytes.size(), "rb");
  if (!stream) return false;
  TiXmlDocument doc;
  const bool parsed = doc.LoadFile(stream, TIXML_ENCODING_UNKNOWN);
  std::fclose(stream);
  if (!parsed) return false;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return false;

  m_Texts.clear();
  for (const TiXmlElement* e = root->FirstChildElement("string"); e; e = e->NextSiblingElement("string")) {
    const char* id = e->Attribute("id");
    if (!id) continue;
    const TiXmlNode* first = e->FirstChild();
    const TiXmlText* text = first ? first->ToText() : nullptr;
    if (!text) continue;
    m_Texts[wz::core::ParseLeadingInt(std::string_view(id))] = Utf8ToWide(text->ValueStr());
  }
  return true;
}

void CStringTable::SetFileName(const std::wstring& fileName) {
  m_Watcher.ClearWatches(true);
  m_FileName = fileName;
  if (Load(fileName)) m_Watcher.WatchFile(fileName, false);
  RefreshAll();
}

void CStringTable::Reload(const std::wstring& fileName) {
  if (Load(fileName)) m_Watcher.WatchFile(fileName, false);
}

int CStringTable::CheckChanges() {
  if (!m_Watcher.IsFilesChanged()) return 0;
  m_Watcher.ResetChanges();
  Reload(m_FileName);
  RefreshAll();
  return 0;
}

const std::wstring& CStringTable::GetString(int id) {
  auto it = m_Texts.find(id);
  if (it != m_Texts.end()) return it->second;
  m_Missing = FormatW(L"String \"$%i\" has not found!", id);
  return m_Missing;
}

std::wstring CStringTable::FormatByStringsID(const std::wstring& text) const {
  std::wstring out;
  out.reserve(text.size());
  bool inside = false;
  std::uint32_t n = 0;  // wraps on very long digit runs
  auto endReference = [&] {
    auto it = m_Texts.find(static_cast<std::int32_t>(n));
    if (it != m_Texts.end()) out += it->second;
    inside = false;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const wchar_t c = text[i];
    if (inside) {
      if (c >= L'0' && c <= L'9') {
        n = n * 10u + static_cast<std::uint32_t>(c - L'0');
        ++i;
      } else {
        endReference();  // the character is looked at again, outside
      }
      continue;
    }
    if (c == L'$') {
      if (i + 1 < text.size() && text[i + 1] == L'$') {
        out += L'$';
        i += 2;
      } else {
        inside = true;
        n = 0;
        ++i;
      }
      continue;
    }
    out += c;
    ++i;
  }
  if (inside) endReference();
  return out;
}

void CStringTable::Register(CLocalString* text) { m_LocalStrings.insert(text); }

void CStringTable::Unregister(CLocalString* text) { m_LocalStrings.erase(text); }

void CStringTable::RefreshAll() {
  for (CLocalString* s : m_LocalStrings) s->Refresh();
}

}  // namespace wz::misc
