#include "framework/core/Settings.h"

#include "framework/base/SingleByteText.h"
#include "framework/base/TextConv.h"
#include "framework/core/Log.h"

#include <boost/make_shared.hpp>
// The entity limits of expat 2.4 and later are declared only with XML_DTD defined.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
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
// literally. The output is raw bytes: "&#xHH;" adds the single byte HH, in the file's encoding.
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
bool IsXmlSpacing(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Just past the first `close` at or after `from`; null when the data ends first.
const char* PastClose(const char* from, const char* end, std::string_view close) {
  const std::string_view rest(from, static_cast<std::size_t>(end - from));
  const std::size_t stop = rest.find(close);
  return stop == std::string_view::npos ? nullptr : from + stop + close.size();
}

// Just past the ">" that ends a document type declaration whose "<!DOCTYPE" ends at `from`: the
// first one outside quotes and outside its internal subset ("[...]", whose comments and
// instructions may hold anything); null when the data ends first.
const char* PastDocumentType(const char* p, const char* end) {
  int subset = 0;
  while (p && p < end) {
    const char c = *p;
    if (c == '"' || c == '\'') {
      const char* quote = static_cast<const char*>(std::memchr(p + 1, c, static_cast<std::size_t>(end - p - 1)));
      p = quote ? quote + 1 : nullptr;
    } else if (subset > 0 && end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
      p = PastClose(p + 4, end, "-->");
    } else if (subset > 0 && end - p >= 2 && p[0] == '<' && p[1] == '?') {
      p = PastClose(p + 2, end, "?>");
    } else {
      if (c == '[') ++subset;
      if (c == ']' && subset > 0) --subset;
      if (c == '>' && subset == 0) return p + 1;
      ++p;
    }
  }
  return nullptr;
}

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

    // c. Comment, instruction, CDATA section (text) and document type: passed over whole.
    if (end - p >= 3 && p[0] == '!' && p[1] == '-' && p[2] == '-') {
      p = PastClose(p + 3, end, "-->");
      if (!p) return kXmlScanFailed;
      continue;
    }
    if (*p == '?') {
      p = PastClose(p + 1, end, "?>");
      if (!p) return kXmlScanFailed;
      continue;
    }
    if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0) {
      p = PastClose(p + 8, end, "]]>");
      if (!p) return kXmlScanFailed;
      continue;
    }
    if (end - p >= 8 && std::memcmp(p, "!DOCTYPE", 8) == 0) {
      p = PastDocumentType(p + 8, end);
      if (!p) return kXmlScanFailed;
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

std::size_t FindXmlDeclaration(const char* data, std::size_t size) {
  if (!data) return size;
  std::size_t at = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  for (;;) {
    while (at < size && IsXmlSpacing(data[at])) ++at;
    if (size - at >= 6 && std::memcmp(data + at, "<?xml", 5) == 0 && IsXmlSpacing(data[at + 5])) return at;
    if (size - at < 4 || std::memcmp(data + at, "<!--", 4) != 0) return size;
    const char* past = PastClose(data + at + 4, data + size, "-->");
    if (!past) return size;
    at = static_cast<std::size_t>(past - data);
  }
}

namespace {

// Builds groups and attributes as the scanner meets them.
class CSettingsBuilder final : public CXmlScanHandler {
 public:
  explicit CSettingsBuilder(CSettingsGroup& target) : m_Target(target), m_TargetChildren(target.GetChildren().size()) {}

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
      ++m_TargetChildren;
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
      if (parent == &m_Target) ++m_TargetChildren;
    }
    return true;
  }

  // A text found with `depth` elements open: it goes to the innermost one that is a group (a
  // "named_object" is none); at the document level it waits for FlushTexts, so that a parse that
  // fails leaves the target as it was.
  void OnXmlText(int depth, XmlText::Kind kind, std::wstring text) {
    for (int d = depth - 1; d >= 0; --d) {
      if (m_Stack[d].namedObject) continue;
      m_Stack[d].group->AddText(kind, std::move(text));
      return;
    }
    m_DocumentTexts.push_back(XmlText{kind, m_TargetChildren, std::move(text)});
  }
  void FlushTexts() {
    for (XmlText& text : m_DocumentTexts) m_Target.AddText(std::move(text));
    m_DocumentTexts.clear();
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
  std::size_t m_TargetChildren;  // the target's children, counted without reading them
  std::vector<XmlText> m_DocumentTexts;
  NameCache m_ElementNames;
  NameCache m_AttributeNames;
  std::vector<CSettingsGroup::Attribute> m_Pending;
  CSettingsGroup* m_PendingGroup = nullptr;
  Entry m_Stack[kXmlMaxDepth];
  std::wstring m_Name, m_Value, m_Key;
};

}  // namespace

namespace {

// The bytes a reading parses: UTF-8 with the XML declaration first (or none). Comments and
// spacing before a file's declaration read as standing after it, the one place XML allows them
// around it; a declared single-byte encoding is converted, and the declaration then names UTF-8,
// so that every pass over the bytes (expat's, the document type's text, the count of entity
// references, the scanner's) sees the text expat reads. A declared UTF-8 or UTF-16 and none are
// read as UTF-8, as the program writes; an encoding of more than one byte a character, or one the
// system does not know, is not read at all.
struct XmlSource {
  const char* data = nullptr;
  std::size_t size = 0;
  std::string converted;  // holds the bytes when they are not the file's own
  std::string refusal;    // why nothing of the file is read
};

bool IsUtf8Read(std::string_view name) {
  if (name.empty()) return true;
  const char* const names[] = {"utf-8", "utf8", "utf-16", "utf-16le", "utf-16be"};
  for (const char* known : names)
    if (EqualsNoCase(name.data(), name.size(), known)) return true;
  return false;
}

bool PrepareXmlSource(const char* data, std::size_t size, XmlSource& source) {
  source.data = data;
  source.size = size;
  if (!data) return true;
  const std::size_t mark = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  const std::size_t at = FindXmlDeclaration(data, size);
  if (at != size && at > mark) {
    if (const char* end = PastClose(data + at, data + size, "?>")) {
      const std::size_t past = static_cast<std::size_t>(end - data);
      source.converted.reserve(size);
      source.converted.append(data, mark).append(data + at, past - at).append(data + mark, at - mark);
      source.converted.append(data + past, size - past);
      source.data = source.converted.data();
    }
  }
  // A byte order mark says UTF-8 whatever the declaration says.
  if (mark != 0 || source.size < 6 || std::memcmp(source.data, "<?xml", 5) != 0 || !IsXmlSpacing(source.data[5]))
    return true;
  const std::size_t within = source.size < kXmlMaxDeclaration ? source.size : kXmlMaxDeclaration;
  const char* close = static_cast<const char*>(std::memchr(source.data, '>', within));
  if (!close) return true;
  const std::string_view declaration(source.data, static_cast<std::size_t>(close - source.data));
  const std::size_t key = declaration.find("encoding");
  if (key == std::string_view::npos) return true;
  std::size_t start = key + 8;
  while (start < declaration.size() && (IsXmlSpacing(declaration[start]) || declaration[start] == '=')) ++start;
  if (start >= declaration.size() || (declaration[start] != '"' && declaration[start] != '\'')) return true;
  const std::size_t end = declaration.find(declaration[start], start + 1);
  if (end == std::string_view::npos) return true;
  const std::string name(declaration.substr(start + 1, end - start - 1));
  if (IsUtf8Read(name)) return true;
  std::array<std::int32_t, 256> codePoints;
  if (!wz::misc::SingleByteCharset(name, codePoints)) {
    source.refusal = "is in the encoding \"" + name + "\", which cannot be read (UTF-8 and single-byte encodings can)";
    return false;
  }
  std::string converted(source.data, start + 1);
  converted += "UTF-8";
  converted += wz::misc::SingleByteToUtf8(source.data + end, source.size - end, codePoints);
  source.converted = std::move(converted);
  source.data = source.converted.data();
  source.size = source.converted.size();
  return true;
}

// Bytes of the predefined entities, which every reader knows and which expand to one character.
bool IsPredefinedEntity(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
}

// The general entities a document type declares, and what referring to them costs: the bytes a
// parser reads to expand the reference, its entity's text as the declaration left it (character
// references replaced) and, for each reference in that text, what it costs in turn. That is the
// text the reference adds where nothing nests; a nested reference adds its own bytes too, so a
// value full of long references to short entities costs what reading it costs.
class CEntityBudget {
 public:
  explicit CEntityBudget(std::size_t bound) : m_Bound(bound) {}

  void Declare(std::string name, std::string value) { m_Values.emplace(std::move(name), Entity{std::move(value)}); }
  // An outside (external or unparsed) entity: never read, so references to it count as undefined.
  void DeclareOutside(std::string name) { m_Outside.insert(std::move(name)); }
  bool IsOutside(std::string_view name) const { return m_Outside.count(std::string(name)) != 0; }

  std::size_t Bound() const { return m_Bound; }

  // What a reference to `name` costs, at most Bound() + 1, which it also is when the
  // chain of entities from the reference down would be longer than kXmlMaxEntityNesting (`depth`
  // is the reference's place in the chain: 1 for one in the document). False for an entity not
  // declared here (`undefined` names it): a reader that lacks its definition drops it.
  bool Expansion(const std::string& name, std::size_t& bytes, std::string& undefined, int depth = 1) {
    const auto found = m_Values.find(name);
    if (found == m_Values.end()) {
      undefined = name;
      return false;
    }
    Entity& entity = found->second;
    // A reference to itself expands without end, and no hand nests entities this deep (the count
    // must not run the stack out). A count that ends here refuses the whole file, so what it
    // leaves counted is never used.
    if (entity.state == Entity::Counting || depth > kXmlMaxEntityNesting) {
      bytes = m_Bound + 1;
      return true;
    }
    if (entity.state != Entity::Counted) {
      entity.state = Entity::Counting;
      std::size_t total = 0;
      int below = 0;  // the longest chain under it
      const std::string& value = entity.value;
      for (std::size_t i = 0; i < value.size() && total <= m_Bound;) {
        std::size_t reference = 0;
        std::string_view named;
        if (value[i] == '&' && ReferenceAt(value.data(), value.size(), i, reference, named)) {
          // Every reference counts as written, the one to an entity also what that costs.
          std::size_t inner = 0;
          if (!named.empty() && !IsPredefinedEntity(named)) {
            if (!Expansion(std::string(named), inner, undefined, depth + 1)) {
              entity.state = Entity::Unread;
              return false;
            }
            const Entity& innerEntity = m_Values.find(std::string(named))->second;
            if (innerEntity.height > below) below = innerEntity.height;
          }
          total += reference + inner;
          i += reference;
        } else {
          ++total;
          ++i;
        }
      }
      entity.bytes = total > m_Bound ? m_Bound + 1 : total;
      entity.height = below + 1;
      entity.state = Entity::Counted;
    }
    // Counted once, reached again deeper: the chain under it adds to the depth.
    bytes = depth - 1 + entity.height > kXmlMaxEntityNesting ? m_Bound + 1 : entity.bytes;
    return true;
  }

  // A reference "&name;" or "&#...;" at `at`: its length, and the name (empty for a character
  // reference). False when none stands there: the name ends at the first byte no name holds, and
  // only a ";" there closes it. The name is walked whatever its length, and no further than
  // that byte, so a scan over many "&" stays linear.
  static bool ReferenceAt(const char* text, std::size_t size, std::size_t at, std::size_t& length,
                          std::string_view& name) {
    std::size_t i = at + 1;
    while (i < size && !EndsReferenceName(text[i])) ++i;
    if (i >= size || text[i] != ';') return false;
    length = i - at + 1;
    if (length < 3) return false;
    name = text[at + 1] == '#' ? std::string_view() : std::string_view(text + at + 1, length - 2);
    return true;
  }

 private:
  static bool EndsReferenceName(char c) {
    switch (c) {
      case ';': case '&': case '<': case '>': case '"': case '\'': case '=': case ' ': case '\t': case '\r':
      case '\n': case '%':
        return true;
      default:
        return false;
    }
  }

  struct Entity {
    std::string value;
    enum { Unread, Counting, Counted } state = Unread;
    std::size_t bytes = 0;
    int height = 0;  // the longest chain of entities from it down, itself included
  };
  std::size_t m_Bound;
  std::map<std::string, Entity> m_Values;
  std::set<std::string> m_Outside;
};

// Hands expat's elements, attributes and (when kept) texts to the builder as the scanner would,
// and holds the document's entities to the budget.
struct WellFormedReader {
  CSettingsBuilder* builder = nullptr;
  XML_Parser parser = nullptr;
  const char* data = nullptr;  // the bytes parsed, for the document type's own text
  std::size_t size = 0;
  bool keepTexts = false;
  int depth = 0;
  bool refused = false;          // nested deeper than the builder holds, or the builder refused
  bool entitiesRefused = false;  // the entities are not read (`why` says why)
  std::string why;
  CEntityBudget entities{0};
  long long doctypeStart = -1;
  std::string text;  // character data not yet added
  bool inCData = false;
  bool inDoctype = false;

  static WellFormedReader& Of(void* data) { return *static_cast<WellFormedReader*>(data); }

  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    WellFormedReader& self = Of(data);
    self.AddPendingText();
    if (self.depth >= kXmlMaxDepth || !self.builder->OnXmlElement(name, std::strlen(name), self.depth)) {
      self.Refuse();
      return;
    }
    // Only what the tag says: defaults a document type declares are no part of the file, and
    // would let a few bytes fill every element with text.
    const int specified = XML_GetSpecifiedAttributeCount(self.parser);
    for (int i = 0; i + 1 < specified && attributes[i]; i += 2) {
      if (!self.builder->OnXmlAttribute(self.depth, attributes[i], std::strlen(attributes[i]), attributes[i + 1],
                                        std::strlen(attributes[i + 1]), true)) {
        self.Refuse();
        return;
      }
    }
    ++self.depth;
  }
  static void End(void* data, const XML_Char*) {
    WellFormedReader& self = Of(data);
    self.AddPendingText();
    --self.depth;
  }
  static void Characters(void* data, const XML_Char* text, int length) {
    WellFormedReader& self = Of(data);
    if (!self.inCData && self.text.empty()) {
      // Spacing before any text is the file's layout, not its content.
      int i = 0;
      while (i < length && IsXmlSpacing(text[i])) ++i;
      text += i;
      length -= i;
    }
    self.text.append(text, static_cast<std::size_t>(length));
  }
  static void StartCData(void* data) {
    WellFormedReader& self = Of(data);
    self.AddPendingText();
    self.inCData = true;
  }
  static void EndCData(void* data) {
    WellFormedReader& self = Of(data);
    self.Add(XmlText::Kind::CData, self.text);
    self.text.clear();
    self.inCData = false;
  }
  // Those inside the document type's subset are part of its own text.
  static void Comment(void* data, const XML_Char* text) {
    WellFormedReader& self = Of(data);
    if (self.inDoctype) return;
    self.AddPendingText();
    self.Add(XmlText::Kind::Comment, text);
  }
  static void Instruction(void* data, const XML_Char* target, const XML_Char* text) {
    WellFormedReader& self = Of(data);
    if (self.inDoctype) return;
    self.AddPendingText();
    self.Add(XmlText::Kind::Instruction, std::string(target) + (text && *text ? std::string(" ") + text : ""));
  }
  static void StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    WellFormedReader& self = Of(data);
    self.AddPendingText();
    self.inDoctype = true;
    // Expat tells this after the name (at the internal subset, or at the end): the declaration
    // starts at the "<!DOCTYPE" before it.
    const long long at = XML_GetCurrentByteIndex(self.parser);
    if (at < 0 || static_cast<std::size_t>(at) > self.size) return;
    const std::size_t start = std::string_view(self.data, static_cast<std::size_t>(at)).rfind("<!DOCTYPE");
    if (start != std::string_view::npos) self.doctypeStart = static_cast<long long>(start);
  }
  static void EndDoctype(void* data) {
    WellFormedReader& self = Of(data);
    self.inDoctype = false;
    const long long end = XML_GetCurrentByteIndex(self.parser) + XML_GetCurrentByteCount(self.parser);
    if (self.doctypeStart >= 0 && end > self.doctypeStart && static_cast<std::size_t>(end) <= self.size) {
      std::string declaration;
      for (long long i = self.doctypeStart; i < end; ++i) {
        const char c = self.data[i];
        if (c == '\r' && i + 1 < end && self.data[i + 1] == '\n') continue;
        declaration += c == '\r' ? '\n' : c;
      }
      self.Add(XmlText::Kind::DocumentType, declaration);
      self.CheckReferences(static_cast<std::size_t>(end));
    }
  }
  static void EntityDeclared(void* data, const XML_Char* name, int parameter, const XML_Char* value, int length,
                             const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    // Parameter entities serve the declarations only; outside (external or unparsed) entities are
    // never read here, so a reference to one counts as undefined.
    if (parameter) return;
    if (value)
      Of(data).entities.Declare(name, std::string(value, static_cast<std::size_t>(length)));
    else
      Of(data).entities.DeclareOutside(name);
  }
  static void Skipped(void* data, const XML_Char* name, int) {
    Of(data).RefuseEntities(std::string("uses the entity \"") + name + "\", which it does not define");
  }

  // Every reference of the document after its type declaration, before expat expands any: all of
  // them together may expand to entities.Bound() bytes at most; and one to an entity the document
  // does not define (the declaration names an outside definition) inside a tag, or inside an
  // entity's value, or to an outside entity, is refused here, since expat drops it unseen. One to
  // an entity declared nowhere standing in the text expat tells of (Skipped). References are looked for outside comments, instructions and CDATA
  // sections: in a document that is well-formed every other "&" opens one.
  void CheckReferences(std::size_t from) {
    std::size_t total = 0;
    const auto skipTo = [this](std::size_t at, std::string_view close) {
      const char* past = PastClose(data + at, data + size, close);
      return past ? static_cast<std::size_t>(past - data) : size;
    };
    bool inTag = false;
    char quote = 0;  // the quote of the value being walked
    for (std::size_t i = from; i < size;) {
      const char c = data[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (inTag) {
        if (c == '"' || c == '\'') quote = c;
        if (c == '>') inTag = false;
      } else if (c == '<' && size - i >= 4 && std::memcmp(data + i, "<!--", 4) == 0) {
        i = skipTo(i + 4, "-->");
        continue;
      } else if (c == '<' && size - i >= 2 && data[i + 1] == '?') {
        i = skipTo(i + 2, "?>");
        continue;
      } else if (c == '<' && size - i >= 9 && std::memcmp(data + i, "<![CDATA[", 9) == 0) {
        i = skipTo(i + 9, "]]>");
        continue;
      } else if (c == '<') {
        inTag = true;
      }
      if (c != '&') {
        ++i;
        continue;
      }
      std::size_t length = 1;
      std::string_view name;
      if (CEntityBudget::ReferenceAt(data, size, i, length, name) && !name.empty() && !IsPredefinedEntity(name)) {
        std::size_t bytes = 0;
        std::string undefined;
        if (entities.Expansion(std::string(name), bytes, undefined)) {
          total += bytes;
          if (total > entities.Bound()) {
            RefuseEntities(TooMuchExpansion());
            return;
          }
        } else if (quote || undefined != name || entities.IsOutside(name)) {
          RefuseEntities("uses the entity \"" + undefined + "\", which it does not define");
          return;
        }
      }
      i += length;
    }
  }

  void AddPendingText() {
    if (text.empty()) return;
    std::size_t end = text.size();
    while (end > 0 && IsXmlSpacing(text[end - 1])) --end;
    text.resize(end);
    if (!text.empty()) Add(XmlText::Kind::Characters, text);
    text.clear();
  }
  void Add(XmlText::Kind kind, const std::string& utf8) {
    if (!keepTexts) return;
    builder->OnXmlText(depth, kind, wz::misc::AnsiToWide(utf8));
  }
  void Refuse() {
    refused = true;
    XML_StopParser(parser, XML_FALSE);
  }
  std::string TooMuchExpansion() const {
    return "expands its entities to more than its own size and " + std::to_string(kXmlEntityExpansionAllowance) +
           " bytes";
  }
  void RefuseEntities(std::string reason) {
    if (entitiesRefused) return;
    entitiesRefused = true;
    why = std::move(reason);
    XML_StopParser(parser, XML_FALSE);
  }
};

}  // namespace

bool ScanXmlBuffer(CSettingsGroup& target, const char* data, std::size_t size, XmlDeclaration declaration,
                   int* scan) {
  const std::size_t before = target.GetChildren().size();
  XmlSource source;
  if (scan) *scan = kXmlScanFailed;
  if (!PrepareXmlSource(data, size, source)) return false;
  CSettingsBuilder builder(target);
  const int scanned = ScanXml(source.data, source.size, builder, declaration);
  if (scan) *scan = scanned;
  if (scanned != kXmlScanFailed) {
    builder.Flush();
    return true;
  }
  // Roll back: remove what this parse added, last first.
  while (target.GetChildren().size() > before) target.RemoveChild(target.GetChildren().back().get());
  return false;
}

bool ParseXmlBuffer(CSettingsGroup& target, const char* data, std::size_t size, XmlDeclaration declaration,
                    int* scan) {
  if (scan) *scan = kXmlScanFailed;
  // Whole XML, with or without a declaration, is read by expat, as every reader reads it; the
  // scanner reads what it can of the rest.
  if (data) {
    bool refused = false;
    if (ParseWellFormedXml(target, data, size, nullptr, XmlTexts::Skip, &refused)) {
      if (scan) *scan = kXmlScanComplete;
      return true;
    }
    if (refused) return false;
  }
  return ScanXmlBuffer(target, data, size, declaration, scan);
}

bool ParseWellFormedXml(CSettingsGroup& target, const char* data, std::size_t size, std::string* error,
                        XmlTexts texts, bool* refused) {
  if (refused) *refused = false;
  XmlSource source;
  if (!PrepareXmlSource(data, size, source)) {
    if (error) *error = source.refusal;
    if (refused) *refused = true;
    return false;
  }
  data = source.data;
  size = source.size;
  const std::size_t before = target.GetChildren().size();
  CSettingsBuilder builder(target);
  WellFormedReader reader;
  reader.builder = &builder;
  // The bytes are UTF-8 now, whatever the declaration said.
  reader.parser = XML_ParserCreate("UTF-8");
  reader.data = data;
  reader.size = size;
  const std::size_t bound = XmlEntityExpansionBound(size);
  reader.entities = CEntityBudget(bound);
  reader.keepTexts = texts == XmlTexts::Keep;
  if (!reader.parser) {
    if (error) *error = "cannot be parsed (out of memory)";
    return false;
  }
  // Expat counts the bytes it reads, of the file and of every expansion, much as the budget
  // counts a reference, but it reads the values of attributes twice and adds a byte for each
  // reference it replaces by a character: less than three times the file and the bound for a
  // file the budget admits. Its check stops the reading once the count passes that, wherever
  // the references stand (past it the factor of 1 is passed, some bytes having been
  // expansions), so nothing it expands unseen by the budget (attribute defaults in the document
  // type) costs more either.
  XML_SetBillionLaughsAttackProtectionActivationThreshold(
      reader.parser, 3 * (static_cast<unsigned long long>(size) + bound) + 1);
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(reader.parser, 1.0f);
  XML_SetUserData(reader.parser, &reader);
  XML_SetElementHandler(reader.parser, &WellFormedReader::Start, &WellFormedReader::End);
  XML_SetDoctypeDeclHandler(reader.parser, &WellFormedReader::StartDoctype, &WellFormedReader::EndDoctype);
  XML_SetEntityDeclHandler(reader.parser, &WellFormedReader::EntityDeclared);
  XML_SetSkippedEntityHandler(reader.parser, &WellFormedReader::Skipped);
  if (reader.keepTexts) {
    XML_SetCharacterDataHandler(reader.parser, &WellFormedReader::Characters);
    XML_SetCdataSectionHandler(reader.parser, &WellFormedReader::StartCData, &WellFormedReader::EndCData);
    XML_SetCommentHandler(reader.parser, &WellFormedReader::Comment);
    XML_SetProcessingInstructionHandler(reader.parser, &WellFormedReader::Instruction);
  }
  bool ok = data != nullptr;
  const char* piece = data;
  std::size_t left = size;
  do {
    const std::size_t length = left < static_cast<std::size_t>(INT_MAX) ? left : static_cast<std::size_t>(INT_MAX);
    ok = ok && XML_Parse(reader.parser, piece, static_cast<int>(length), length == left) == XML_STATUS_OK;
    piece += length;
    left -= length;
  } while (ok && left > 0);
  reader.AddPendingText();
  if (!ok && XML_GetErrorCode(reader.parser) == XML_ERROR_AMPLIFICATION_LIMIT_BREACH)
    reader.RefuseEntities(reader.TooMuchExpansion());
  if (!ok && error) {
    if (reader.entitiesRefused)
      *error = reader.why + " on line " + std::to_string(XML_GetCurrentLineNumber(reader.parser));
    else if (reader.refused)
      *error = "nests elements deeper than " + std::to_string(kXmlMaxDepth);
    else
      *error = std::string(XML_ErrorString(XML_GetErrorCode(reader.parser))) + " on line " +
               std::to_string(XML_GetCurrentLineNumber(reader.parser));
  }
  if (refused) *refused = !ok && reader.entitiesRefused;
  XML_ParserFree(reader.parser);
  if (ok) {
    builder.Flush();
    builder.FlushTexts();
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
