#include "framework/core/Settings.h"

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"

#include <boost/make_shared.hpp>
#include <expat.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/os/FileSystem.h"
#include "platform/os/File.h"

namespace wz::core {

namespace {

// Byte classes of the scanner, one table look-up per byte: name bytes (ASCII letters, digits and
// "_"), spacing, and the bytes a quoted value stops at or notes ("\"", "'", "&", "<").
constexpr unsigned char kNameByte = 1;
constexpr unsigned char kSpacingByte = 2;
constexpr unsigned char kValueByte = 4;
constexpr struct ByteClasses {
  unsigned char classes[256] = {};
  constexpr ByteClasses() {
    for (int c = '0'; c <= '9'; ++c) classes[c] = kNameByte;
    for (int c = 'a'; c <= 'z'; ++c) classes[c] = kNameByte;
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kNameByte;
    classes[static_cast<unsigned char>('_')] = kNameByte;
    for (char c : {' ', '\t', '\r', '\n'}) classes[static_cast<unsigned char>(c)] = kSpacingByte;
    for (char c : {'"', '\'', '&', '<'}) classes[static_cast<unsigned char>(c)] = kValueByte;
  }
} kByteClasses;

inline bool IsNameChar(unsigned char c) { return kByteClasses.classes[c] & kNameByte; }

// ASCII names compare without regard to case (the scanner's names hold only ASCII letters,
// digits and "_"; `word` is lower case).
bool EqualsNoCase(const char* text, std::size_t length, const char* word) {
  for (std::size_t i = 0; i < length; ++i, ++word) {
    if (*word == '\0') return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *word) return false;
  }
  return *word == '\0';
}

bool Contains(std::string_view haystack, std::string_view needle) { return haystack.find(needle) != std::string_view::npos; }

struct Entity {
  const char* text;
  std::size_t length;
  char value;
};
constexpr Entity kEntities[] = {
    {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes the five entities and "&#xHH;" byte references. A reference that is neither is kept
// literally. Works on bytes, so a reference yields one byte of the file's encoding.
void DecodeValue(const char* value, std::size_t length, std::string& out) {
  out.clear();
  out.reserve(length < 128 ? 128 : length);
  std::size_t i = 0;
  while (i < length) {
    const char* amp = static_cast<const char*>(std::memchr(value + i, '&', length - i));
    if (!amp) {
      out.append(value + i, length - i);
      break;
    }
    std::size_t at = static_cast<std::size_t>(amp - value);
    out.append(value + i, at - i);
    i = at;
    std::string_view rest(value + i, length - i);
    bool matched = false;
    for (const Entity& e : kEntities) {
      if (rest.size() >= e.length && std::memcmp(rest.data(), e.text, e.length) == 0) {
        out.push_back(e.value);
        i += e.length;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (rest.size() >= 6 && rest[1] == '#' && rest[2] == 'x' && HexDigit(rest[3]) >= 0 && HexDigit(rest[4]) >= 0 &&
        rest[5] == ';') {
      out.push_back(static_cast<char>(HexDigit(rest[3]) * 16 + HexDigit(rest[4])));
      i += 6;
      continue;
    }
    out.push_back('&');
    ++i;
  }
}

inline bool IsSpacing(char c) { return kByteClasses.classes[static_cast<unsigned char>(c)] & kSpacingByte; }

}  // namespace

int ScanXml(const char* data, std::size_t size, CXmlScanHandler& handler, XmlDeclaration rule) {
  if (!data) return 0;
  const char* p = data;
  const char* end = data + size;

  // 1. The first tag is the declaration, whatever it is (where one is optional, only "<?...").
  const char* close = static_cast<const char*>(std::memchr(p, '>', size));
  if (!close) return 0;
  bool utf8 = true;
  const char* open = static_cast<const char*>(std::memchr(p, '<', size));
  if (rule == XmlDeclaration::Required || (open && open + 1 < end && open[1] == '?')) {
    std::size_t declarationLength = static_cast<std::size_t>(close - p) + 1;
    if (declarationLength > kXmlMaxDeclaration) return 0;
    std::string_view declaration(p, declarationLength);
    if (!Contains(declaration, "xml")) return 0;
    utf8 = Contains(declaration, "utf-8") || Contains(declaration, "UTF-8");
    p = close + 1;
  }

  std::string decoded;
  int depth = 0;
  // Whether the scan passed over anything well-formed XML does not allow: text between the tags,
  // stray bytes inside a tag, an end tag that does not close the element open at its depth.
  bool irregular = false;
  const auto skipSpacing = [end](const char* from) {
    while (from < end && IsSpacing(*from)) ++from;
    return from;
  };
  std::string_view openNames[kXmlMaxDepth];  // the names of the open elements
  while (p < end) {
    // a. The next tag. Spacing is walked over; other text is passed over (irregular).
    const char* lt = skipSpacing(p);
    if (lt < end && *lt != '<') {
      irregular = true;
      lt = static_cast<const char*>(std::memchr(lt, '<', static_cast<std::size_t>(end - lt)));
    }
    if (!lt || lt == end) break;
    p = lt + 1;
    if (p >= end) return kXmlScanFailed;  // ends inside a tag

    // b. End tag: regular when it names the element open at its depth, spacing before its ">".
    if (*p == '/') {
      if (depth == 0) return kXmlScanFailed;  // nothing is open
      --depth;
      const std::string_view open = openNames[depth];
      const char* q = p + 1;
      if (static_cast<std::size_t>(end - q) > open.size() && std::memcmp(q, open.data(), open.size()) == 0 &&
          !IsNameChar(static_cast<unsigned char>(q[open.size()]))) {
        q = skipSpacing(q + open.size());
        if (q < end && *q == '>') {
          p = q + 1;
          continue;
        }
      }
      irregular = true;
      const char* gt = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)));
      if (!gt) return kXmlScanFailed;
      p = gt + 1;
      continue;
    }

    // c. Comment.
    if (end - p >= 3 && p[0] == '!' && p[1] == '-' && p[2] == '-') {
      std::string_view rest(p + 3, static_cast<std::size_t>(end - p - 3));
      std::size_t stop = rest.find("-->");
      if (stop == std::string_view::npos) return kXmlScanFailed;
      p = rest.data() + stop + 3;
      continue;
    }

    // d. Start tag (any other markup is scanned the same way).
    while (p < end && !IsNameChar(static_cast<unsigned char>(*p))) ++p;
    if (p != lt + 1) irregular = true;  // a name must follow "<" at once
    const char* name = p;
    while (p < end && IsNameChar(static_cast<unsigned char>(*p))) ++p;
    const std::string_view elementName(name, static_cast<std::size_t>(p - name));
    if (p >= end) return kXmlScanFailed;
    if (depth >= kXmlMaxDepth) return kXmlScanFailed;
    if (!handler.OnXmlElement(name, static_cast<std::size_t>(p - name), depth)) return kXmlScanFailed;

    // e. Attributes: spacing, a name, "=" (spacing around it), a quoted value. Each byte is looked
    // at once; what does not fit that shape is passed over (irregular).
    for (;;) {
      const char* gap = p;
      p = skipSpacing(p);
      if (p < end && !IsNameChar(static_cast<unsigned char>(*p)) && *p != '/' && *p != '>') {
        irregular = true;
        while (p < end && !IsNameChar(static_cast<unsigned char>(*p)) && *p != '/' && *p != '>') ++p;
      }
      if (p >= end) return kXmlScanFailed;
      if (*p == '/' || *p == '>') break;
      if (p == gap) irregular = true;  // a name straight after a name or a value
      const char* attrName = p;
      while (p < end && IsNameChar(static_cast<unsigned char>(*p))) ++p;
      std::size_t attrNameLength = static_cast<std::size_t>(p - attrName);
      p = skipSpacing(p);
      if (p < end && *p == '=') {
        p = skipSpacing(p + 1);
        if (p < end && *p != '"' && *p != '\'') irregular = true;
      } else {
        irregular = true;  // no "=" before the value
      }
      while (p < end && *p != '"' && *p != '\'') ++p;
      if (p >= end) return kXmlScanFailed;
      const char quote = *p++;
      const char* value = p;
      // The closing quote, noting "&" (references to decode) and "<" (never a value's) on the way.
      bool references = false;
      for (; p < end; ++p) {
        const char c = *p;
        if (!(kByteClasses.classes[static_cast<unsigned char>(c)] & kValueByte)) continue;
        if (c == quote) break;
        if (c == '&')
          references = true;
        else if (c == '<')
          irregular = true;
      }
      if (p >= end) return kXmlScanFailed;
      std::size_t valueLength = static_cast<std::size_t>(p - value);
      ++p;
      bool ok;
      if (references) {
        DecodeValue(value, valueLength, decoded);
        ok = handler.OnXmlAttribute(depth, attrName, attrNameLength, decoded.data(), decoded.size(), utf8);
      } else {
        ok = handler.OnXmlAttribute(depth, attrName, attrNameLength, value, valueLength, utf8);
      }
      if (!ok) return kXmlScanFailed;
    }

    // f. End of the start tag.
    if (*p == '/') {
      if (p + 1 >= end) return kXmlScanFailed;
      if (p[1] != '>') return kXmlScanStopped;  // a stray "/" ends the scan with what was read
      p += 2;
    } else {
      openNames[depth] = elementName;
      ++depth;
      ++p;
    }
  }
  if (depth != 0) return kXmlScanUnclosed;
  return irregular ? kXmlScanIrregular : kXmlScanComplete;
}

namespace {

// Builds groups and attributes as the scanner meets them.
class CSettingsBuilder final : public CXmlScanHandler {
 public:
  explicit CSettingsBuilder(CSettingsGroup& target) : m_Target(target) {}

  bool OnXmlElement(const char* name, std::size_t nameLength, int depth) override {
    Flush();
    Entry& entry = m_Stack[depth];
    entry.key.clear();
    if (EqualsNoCase(name, nameLength, "named_object")) {
      entry.group = nullptr;
      entry.namedObject = true;
      return true;
    }
    entry.namedObject = false;
    SettingsGroupPtrT group = NewSettingsGroup(Interned(m_ElementNames, name, nameLength));
    entry.group = group.get();
    if (depth == 0) {
      m_Target.AddChild(group);
    } else if (!m_Stack[depth - 1].namedObject) {
      m_Stack[depth - 1].group->AddChild(group);
    } else {
      // Inside a "named_object": attach to the nearest real group above it under the key.
      const CSettingsConstString key(Widen(m_Stack[depth - 1].key.data(), m_Stack[depth - 1].key.size(), m_Key));
      CSettingsGroup* parent = &m_Target;
      for (int d = depth - 2; d >= 0; --d) {
        if (!m_Stack[d].namedObject) {
          parent = m_Stack[d].group;
          break;
        }
      }
      parent->AddChild(group, key);
    }
    return true;
  }

  bool OnXmlAttribute(int depth, const char* name, std::size_t nameLength, const char* value, std::size_t valueLength,
                      bool /*utf8*/) override {
    // Values of UTF-8 files and of the narrow code page convert alike: both are UTF-8 here, and
    // bytes that are not UTF-8 survive the conversion.
    Entry& entry = m_Stack[depth];
    if (entry.namedObject) {
      if (EqualsNoCase(name, nameLength, "name")) entry.key.assign(value, valueLength);
      return true;
    }
    const CSettingsConstString& interned = Interned(m_AttributeNames, name, nameLength);
    m_Pending.push_back(CSettingsGroup::Attribute{interned, static_cast<int>(interned.length()),
                                                  CSettingsRefCountedConstString(Widen(value, valueLength, m_Value))});
    m_PendingGroup = entry.group;
    return true;
  }

  // Attributes arrive one by one right after their element; they are collected and stored in
  // the element's group together when the next element starts or the scan ends.
  void Flush() {
    if (m_Pending.empty()) return;
    m_PendingGroup->AppendAttributes(m_Pending);
  }

 private:
  struct Entry {
    CSettingsGroup* group = nullptr;
    bool namedObject = false;
    std::string key;
  };

  struct CachedName {
    std::string bytes;
    CSettingsConstString interned;  // the empty name until the slot is first used
  };
  static constexpr int kCachedNameBits = 7;
  static constexpr std::size_t kCachedNames = std::size_t{1} << kCachedNameBits;
  using NameCache = CachedName[kCachedNames];

  // The interned name of an element or attribute name as it stands in the file. Every element of
  // a kind repeats the same names, so the last few are kept by their bytes and a repeated name is
  // neither converted nor looked up in the interning pool again.
  const CSettingsConstString& Interned(NameCache& cache, const char* name, std::size_t length) {
    std::uint64_t hash = length;
    for (std::size_t i = 0; i < length; ++i) hash = hash * 31 + static_cast<unsigned char>(name[i]);
    // The top bits of the product index the slots: the sum alone spreads names that differ in
    // their last bytes poorly over its low bits.
    CachedName& slot = cache[(hash * 0x9E3779B97F4A7C15ull) >> (64 - kCachedNameBits)];
    if (slot.bytes.size() != length || std::memcmp(slot.bytes.data(), name, length) != 0) {
      slot.bytes.assign(name, length);
      slot.interned = CSettingsConstString(Widen(name, length, m_Name));
    }
    return slot.interned;
  }

  // Converts into a reused buffer; plain ASCII (the usual case) is widened byte by byte while it
  // is checked.
  static std::wstring_view Widen(const char* text, std::size_t length, std::wstring& out) {
    if (out.size() < length) out.resize(length < 64 ? 64 : length);
    wchar_t* to = out.data();
    unsigned char high = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      high |= c;
      to[i] = static_cast<wchar_t>(c);
    }
    if (high < 0x80) return std::wstring_view(to, length);
    // Both UTF-8 and the narrow code page are UTF-8 here (bytes that are not UTF-8 survive).
    out = wz::misc::AnsiToWide(text, length);
    return out;
  }

  CSettingsGroup& m_Target;
  NameCache m_ElementNames;
  NameCache m_AttributeNames;
  std::vector<CSettingsGroup::Attribute> m_Pending;
  CSettingsGroup* m_PendingGroup = nullptr;
  Entry m_Stack[kXmlMaxDepth];
  std::wstring m_Name, m_Value, m_Key;
};

}  // namespace

bool ParseXmlBuffer(CSettingsGroup& target, const char* data, std::size_t size, XmlDeclaration declaration,
                    int* scan) {
  const std::size_t before = target.GetChildren().size();
  CSettingsBuilder builder(target);
  const int scanned = ScanXml(data, size, builder, declaration);
  if (scan) *scan = scanned;
  if (scanned != kXmlScanFailed) {
    builder.Flush();
    return true;
  }
  // Roll back: remove what this parse added, last first.
  while (target.GetChildren().size() > before) target.RemoveChild(target.GetChildren().back().get());
  return false;
}

namespace {

// Hands expat's elements and attributes to the builder as the scanner would.
struct WellFormedReader {
  CSettingsBuilder* builder = nullptr;
  XML_Parser parser = nullptr;
  int depth = 0;
  bool refused = false;  // nested deeper than the builder holds, or the builder refused

  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* self = static_cast<WellFormedReader*>(data);
    if (self->depth >= kXmlMaxDepth || !self->builder->OnXmlElement(name, std::strlen(name), self->depth)) {
      self->Refuse();
      return;
    }
    for (const XML_Char** a = attributes; a[0]; a += 2) {
      if (!self->builder->OnXmlAttribute(self->depth, a[0], std::strlen(a[0]), a[1], std::strlen(a[1]), true)) {
        self->Refuse();
        return;
      }
    }
    ++self->depth;
  }
  static void End(void* data, const XML_Char*) { --static_cast<WellFormedReader*>(data)->depth; }
  void Refuse() {
    refused = true;
    XML_StopParser(parser, XML_FALSE);
  }
};

}  // namespace

bool ParseWellFormedXml(CSettingsGroup& target, const char* data, std::size_t size, std::string* error) {
  const std::size_t before = target.GetChildren().size();
  CSettingsBuilder builder(target);
  WellFormedReader reader;
  reader.builder = &builder;
  reader.parser = XML_ParserCreate("UTF-8");
  if (!reader.parser) {
    if (error) *error = "cannot be parsed (out of memory)";
    return false;
  }
  XML_SetUserData(reader.parser, &reader);
  XML_SetElementHandler(reader.parser, &WellFormedReader::Start, &WellFormedReader::End);
  bool ok = data != nullptr;
  do {
    const std::size_t piece = size < static_cast<std::size_t>(INT_MAX) ? size : static_cast<std::size_t>(INT_MAX);
    ok = ok && XML_Parse(reader.parser, data, static_cast<int>(piece), piece == size) == XML_STATUS_OK;
    data += piece;
    size -= piece;
  } while (ok && size > 0);
  if (!ok && error) {
    if (reader.refused)
      *error = "nests elements deeper than " + std::to_string(kXmlMaxDepth);
    else
      *error = std::string(XML_ErrorString(XML_GetErrorCode(reader.parser))) + " on line " +
               std::to_string(XML_GetCurrentLineNumber(reader.parser));
  }
  XML_ParserFree(reader.parser);
  if (ok) {
    builder.Flush();
    return true;
  }
  while (target.GetChildren().size() > before) target.RemoveChild(target.GetChildren().back().get());
  return false;
}

std::wstring MakeAbsolutePath(const std::wstring& path) {
  if (wz::os::IsAbsolutePath(wz::misc::WideToAnsi(path))) return path;
  std::string folder;
  if (!wz::os::GetCurrentFolder(folder)) return path;
  std::wstring dir = wz::misc::AnsiToWide(folder);
  if (path.empty()) return dir;
  if (!dir.empty() && dir.back() != L'/' && dir.back() != L'\\') dir += L'/';
  return dir + path;
}

std::vector<std::wstring> FindFilesByMask(const std::wstring& mask) {
  std::vector<std::wstring> result;
  for (const std::string& path : wz::os::FindFilesByMask(wz::misc::WideToAnsi(mask)))
    result.push_back(wz::misc::AnsiToWide(path));
  return result;
}

bool LoadXmlFromMasks(CSettings& target, const std::wstring& firstMask, const std::wstring& secondMask) {
  std::vector<std::wstring> files = FindFilesByMask(firstMask);
  if (files.empty()) files = FindFilesByMask(secondMask);
  for (const std::wstring& file : files) target.LoadXml(file);
  return !files.empty();
}

bool LoadXmlFiles(CSettingsGroup& settings, const std::wstring& firstMask, const std::wstring& secondMask,
                  const std::wstring& groupName, const std::wstring& rootName, bool firstMaskFirst) {
  CSettings loaded;
  if (firstMaskFirst)
    LoadXmlFromMasks(loaded, firstMask, secondMask);
  else
    LoadXmlFromMasks(loaded, secondMask, firstMask);
  SettingsGroupPtrT group(new CSettingsGroup(groupName));
  settings.AddChild(group);
  for (const SettingsGroupPtrT& file : loaded.GetChildren()) {
    if (file->GetId() != rootName) continue;
    for (const SettingsGroupPtrT& definition : file->GetChildren()) {
      SettingsGroupPtrT copy(new CSettingsGroup());
      definition->CopyTo(*copy);
      group->AddChild(copy);
    }
  }
  return true;
}

CSettings::CSettings() : CSettingsGroup(std::wstring()) {}
CSettings::~CSettings() = default;

bool CSettings::LoadXml(const std::wstring& fileName) {
  const std::wstring path = MakeAbsolutePath(fileName);
  LogPrintW(GetCoreLog(), 0, L"CSettings::LoadXml loading %s", fileName.c_str());
  // The file is read into memory rather than mapped: another program may cut it short while it
  // loads, which a mapping reports as SIGBUS and a read as a short count.
  bool ok = false;
  int scan = kXmlScanFailed;
  {
    std::string bytes;
    if (wz::os::ReadWholeFile(wz::misc::WideToAnsi(path), bytes) && !bytes.empty())
      ok = wz::core::ParseXmlBuffer(*this, bytes.data(), bytes.size(), XmlDeclaration::Required, &scan);
  }
  if (!ok) {
    LogPrintW(GetCoreLog(), 30, L"CSettings::LoadXml failed on file %s", fileName.c_str());
  } else if (scan == kXmlScanStopped) {
    LogPrintW(GetCoreLog(), LogWarning, L"CSettings::LoadXml: file %s stops at a stray \"/\" inside a tag; the rest is not read",
              fileName.c_str());
  }
  return ok;
}

bool CSettings::LoadXmlString(const std::string& xml) { return ParseXmlBuffer(xml.data(), xml.size()); }

bool CSettings::ParseXmlBuffer(const char* data, std::size_t size) {
  return wz::core::ParseXmlBuffer(*this, data, size);
}

}  // namespace wz::core
