/*
 * Builds UTF-8 XML in memory and carries over what a settings tree held that its writer does not
 * produce itself. Values become text in the formatting functions, pass through escaping where they
 * may hold markup, and land in the fixed-size chunks of CXmlWriter, which hands them out as a
 * file, a buffer or a string. CXmlElement objects append to one shared writer at its current end,
 * so the order of calls is the order in the document: attributes first, then texts and children,
 * then the end tag. XmlElementCopy, XmlDocumentTexts and XmlCarriedContent take content from
 * CSettingsGroup trees, and the positions stored with the texts let it return to its place.
 */
#include "framework/core/XmlWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "framework/base/TextConv.h"
#include "framework/core/Format.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/UserXml.h"

namespace wz::misc {

// Value formatting ---------------------------------------------------------------------------

int GetFloatPrecision(float x) {
  // Only an exact whole number gets no decimals: 2 gives a fraction of 0 and prints as "2", while
  // 2.5 gives 500 and prints as "2.500". A tiny fraction still counts, so 0.0001 prints as
  // "0.000".
  const float f = (x - std::trunc(x)) * 1000.0f;
  return f != 0.0f ? 3 : 0;
}

std::string FloatToText(float x) { return FormatA("%.*f", GetFloatPrecision(x), static_cast<double>(x)); }

std::string IntToText(int x) { return FormatA("%d", x); }

std::string BoolToText(bool x) { return x ? "true" : "false"; }

std::string VectorToText(const Vector<float>& v) {
  // Each component picks its own precision, so (1, 2.5) becomes "1 2.500".
  return FormatA("%.*f %.*f", GetFloatPrecision(v.X), static_cast<double>(v.X), GetFloatPrecision(v.Y),
                 static_cast<double>(v.Y));
}

std::string IntVectorToText(const Vector<int>& v) { return FormatA("%i %i", v.X, v.Y); }

std::string Float4ToText(const Rect<float>& r) {
  return FloatToText(r.X) + " " + FloatToText(r.Y) + " " + FloatToText(r.Width) + " " + FloatToText(r.Height);
}

// Eight numbers parted by single blanks, X before Y for each point, points in index order.
std::string Float8ToText(const Poly<4>& p) {
  std::string out;
  for (unsigned i = 0; i < 4; ++i) {
    if (i) out += ' ';
    out += FloatToText(p.Point(i).X);
    out += ' ';
    out += FloatToText(p.Point(i).Y);
  }
  return out;
}

// Channels outside 0..255 are stored saturated: a channel of 300 is written as 255, never as its
// low byte.
std::string ColorToText(const wz::graphics::Color& color) {
  wz::graphics::Color c = color;
  c.Saturate();
  // The packed value is printed as a signed number, so one with its top bit set comes out
  // negative: 0xFFFFFFFF is written as -1.
  return FormatA("%d", static_cast<std::int32_t>(c.GetPacked()));
}

// Keeps three decimals even for whole numbers, unlike FloatToText: 2 becomes "2.000".
std::wstring FormatFloat3(float x) { return FormatW(L"%.3f", static_cast<double>(x)); }

// Conversions --------------------------------------------------------------------------------

std::wstring ToWide(const std::string& text, unsigned) { return AnsiToWide(text); }
std::string ToNarrow(const std::wstring& text, unsigned) { return WideToAnsi(text); }
// Every code page here is UTF-8 with byte-preserving escapes, so narrow text already is the
// UTF-8 the writer stores, byte for byte.
std::string ConvertToUtf8(const std::string& text, unsigned) { return text; }
std::string ConvertFromUtf8(const std::string& text, unsigned) { return text; }

namespace {

// The length of the UTF-8 sequence of an XML 1.0 character at `at` (a lead byte of 0x80 or more);
// 0 when the bytes there are not one (invalid or overlong UTF-8, a surrogate, U+FFFE, U+FFFF or
// past U+10FFFF).
std::size_t XmlCharLength(const std::string& text, std::size_t at) {
  // Reads through unsigned char, because a plain char of 0x80 or more may be negative and would
  // spoil the comparisons and shifts below.
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // The length is checked against the end of the text before the loop reads any continuation byte.
  // A stray continuation byte (0x80 to 0xBF) as lead has length 0 and is refused here too.
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  // Masks off the length marker of the lead byte: 0x1F, 0x0F or 0x07 stays for 2, 3 or 4 bytes. E2
  // 82 AC starts as 0x2, grows to 0x82 and ends as 0x20AC.
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Smallest code that needs each length, indexed by it. C0 80 decodes to 0, below the 0x80
  // required of two bytes, so this overlong form is refused.
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
      code == 0xFFFF)
    return 0;
  return length;
}

}  // namespace

namespace {

// Selects how quotes, tabs and line feeds are treated; the other characters come out the same in
// both places.
enum class EscapeFor { Attribute, Content };

// The markup for `text` in an attribute value or between tags: "&", "<" and ">" as entities
// everywhere; quotes as entities and tabs and line feeds as references in a value (where a reader
// would turn them into blanks); a carriage return always as a reference (a bare one reads back as
// a line feed). What XML 1.0 cannot hold (bytes that are not UTF-8, control characters other than
// tab, line feed and carriage return) is written as U+FFFD, so that every file written reads whole.
std::string EscapeXml(const std::string& text, EscapeFor where) {
  static const char kHex[] = "0123456789ABCDEF";
  static const char kReplacement[] = "\xEF\xBF\xBD";
  const bool attribute = where == EscapeFor::Attribute;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      case '\'': out += attribute ? "&apos;" : "'"; break;
      case '\t':
      case '\n':
        if (!attribute) {
          out += ch;
          break;
        }
        // In a value, tab and line feed share the carriage return's path: the byte is written as a
        // two-digit hexadecimal reference, 0A for a line feed.
        [[fallthrough]];
      case '\r':
        out += "&#x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
        out += ';';
        break;
      default:
        if (b < 32) {
          out += kReplacement;
        } else if (b < 0x80) {
          out += ch;
        } else if (const std::size_t length = XmlCharLength(text, i)) {
          out.append(text, i, length);
          // The loop's own increment steps over the last byte of the sequence.
          i += length - 1;
        } else {
          // Only one byte is consumed, so scanning resumes at the very next one. A sequence cut
          // short after E2 82 therefore yields two replacement characters, and a valid character
          // right behind it is kept.
          out += kReplacement;
        }
    }
  }
  return out;
}

}  // namespace

// Uses the stricter attribute form, so the result fits an attribute value and also reads back
// unchanged between tags.
std::string EscapeXmlText(const std::string& text) { return EscapeXml(text, EscapeFor::Attribute); }

std::string EscapeXmlWide(const std::wstring& text) { return EscapeXmlText(WideToUtf8(text)); }

namespace {

// Every `from` in the text replaced by `to`, scanning on after each replacement.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // Resuming behind the inserted text keeps a replacement that contains the pattern from matching
  // itself: turning a line feed into CR LF would otherwise never end. The pattern must not be
  // empty, since it would match at every step.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string EscapeXmlAnsi(const std::string& text) { return EscapeXmlText(text); }

}  // namespace wz::misc

namespace wz::core {

std::string XmlTextMarkup(const XmlText& text) {
  const std::string bytes = wz::misc::WideToUtf8(text.text);
  switch (text.kind) {
    case XmlText::Kind::Characters:
      return wz::misc::EscapeXml(bytes, wz::misc::EscapeFor::Content);
    case XmlText::Kind::CData:
      // The split falls between the two brackets and the ">": the brackets end one section and the
      // ">" begins the next. A reader joins both sections to the same characters.
      return "<![CDATA[" + wz::misc::ReplaceAll(bytes, "]]>", "]]]]><![CDATA[>") + "]]>";
    case XmlText::Kind::Comment: {
      std::string inside;
      for (const char c : bytes) {
        // A blank parts each pair of hyphens, so "a--b" becomes "a- -b" and three in a row become
        // "- - -".
        if (c == '-' && !inside.empty() && inside.back() == '-') inside += ' ';
        inside += c;
      }
      // A hyphen at the very end would run into the closing delimiter and form a double hyphen
      // there.
      if (!inside.empty() && inside.back() == '-') inside += ' ';
      return "<!--" + inside + "-->";
    }
    case XmlText::Kind::Instruction:
      return "<?" + wz::misc::ReplaceAll(bytes, "?>", "? >") + "?>";
    case XmlText::Kind::DocumentType:
      // Goes out without escaping or checking, so the text must already be a complete declaration.
      return bytes;
  }
  return std::string();
}

std::wstring DescribeXmlText(const XmlText& text) {
  // Indexed by the value of XmlText::Kind, so the entries must keep the order of that enum, and a
  // new kind needs an entry here.
  static const wchar_t* const kWhat[] = {L"the text", L"the CDATA section", L"the comment",
                                         L"the processing instruction", L"the document type declaration"};
  constexpr std::size_t kShown = 40;
  std::wstring shown = text.text.substr(0, kShown);
  // Line breaks and tabs become blanks so that the description stays on one line of a message.
  for (wchar_t& c : shown)
    if (c == L'\n' || c == L'\r' || c == L'\t') c = L' ';
  if (text.text.size() > kShown) shown += L"...";
  return std::wstring(kWhat[static_cast<int>(text.kind)]) + L" \"" + shown + L"\"";
}

}  // namespace wz::core

namespace wz::misc {

// CXmlWriter ---------------------------------------------------------------------------------

CXmlWriter::CXmlWriter(bool withDeclaration) {
  m_Chunks.reserve(16);
  // The first chunk exists from the start, so a writer with nothing written yet still counts as
  // having content to save: an empty text rather than a failure.
  m_Chunks.emplace_back(new char[kChunkSize]);
  if (withDeclaration) Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

CXmlWriter::~CXmlWriter() = default;

// Stores the bytes as given, without escaping; a negative length means the text is null-terminated
// and is measured here. Filling each chunk to its end before adding another keeps the rule that
// CopyToBuffer and GetText count on: every chunk but the last is full, and m_Used belongs to the
// last one.
void CXmlWriter::Write(const char* text, std::ptrdiff_t length) {
  if (!text) return;
  std::size_t left = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  while (left > 0) {
    // A new chunk is added only while bytes remain, so text that ends exactly at a chunk's end
    // leaves m_Used equal to kChunkSize and no empty chunk behind it.
    if (m_Chunks.empty() || m_Used == kChunkSize) {
      m_Chunks.emplace_back(new char[kChunkSize]);
      m_Used = 0;
    }
    const std::size_t room = kChunkSize - m_Used;
    // Text longer than the room left is split at the chunk's end, even inside a UTF-8 sequence;
    // the pieces join up again when the chunks are put together.
    const std::size_t n = left < room ? left : room;
    std::memcpy(m_Chunks.back().get() + m_Used, text, n);
    m_Used += n;
    text += n;
    left -= n;
  }
}

// Unlike the narrow overload, this one escapes its text, so markup passed here would come out as
// character data.
void CXmlWriter::Write(const wchar_t* text) {
  if (!text) return;
  const std::string escaped = EscapeXmlWide(text);
  Write(escaped.data(), static_cast<std::ptrdiff_t>(escaped.size()));
}

bool CXmlWriter::SaveToFile(const std::wstring& fileName) const {
  // Text mode emits CRLF line endings.
  return !m_Chunks.empty() && wz::core::WriteUserFile(fileName, GetText(true));
}

// Hands over a malloc block that the caller must release with free. It has no terminating null,
// and its line ends are the bare line feeds that were written. On failure both output arguments
// stay as they were.
bool CXmlWriter::CopyToBuffer(char*& buffer, std::size_t& size) const {
  if (m_Chunks.empty()) return false;
  const std::size_t total = (m_Chunks.size() - 1) * kChunkSize + m_Used;
  // malloc may return null for a size of 0, which would look like a failure, so at least one byte
  // is requested.
  char* block = static_cast<char*>(std::malloc(total ? total : 1));
  if (!block) return false;
  for (std::size_t i = 0; i < m_Chunks.size(); ++i) {
    const std::size_t n = i + 1 == m_Chunks.size() ? m_Used : kChunkSize;
    std::memcpy(block + i * kChunkSize, m_Chunks[i].get(), n);
  }
  buffer = block;
  size = total;
  return true;
}

std::string CXmlWriter::GetText(bool crLf) const {
  std::string text;
  if (m_Chunks.empty()) return text;
  const std::size_t total = (m_Chunks.size() - 1) * kChunkSize + m_Used;
  // With CR LF the result grows by one byte per line; a sixteenth extra is an estimate to spare
  // reallocations, and the string still grows past it when lines are short.
  text.reserve(crLf ? total + total / 16 : total);
  for (std::size_t i = 0; i < m_Chunks.size(); ++i) {
    const char* data = m_Chunks[i].get();
    const std::size_t size = i + 1 == m_Chunks.size() ? m_Used : kChunkSize;
    if (!crLf) {
      text.append(data, size);
      continue;
    }
    for (std::size_t k = 0; k < size; ++k) {
      // Looks at one byte at a time, so a line feed at the start of a chunk needs no special case.
      // Carriage returns inside escaped values are references by now and are not doubled.
      if (data[k] == '\n') text += '\r';
      text += data[k];
    }
  }
  return text;
}

// CXmlElement --------------------------------------------------------------------------------

namespace {

// XML 1.0's NameStartChar and NameChar.
bool IsNameStartChar(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  // Digits, "-" and "." are allowed only after the first character: "a1" passes, "1a" does not.
  return IsNameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Whether the UTF-8 bytes form one XML name; bytes that are not UTF-8 never do.
bool IsXmlName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(name.data() + i, name.size() - i, c);
    // Undecodable bytes give a length of 0 and refuse the whole name; the test on i comes first
    // because the first character follows the narrower set.
    if (length == 0 || !(i == 0 ? IsNameStartChar(c) : IsNameChar(c))) return false;
    i += length;
  }
  return true;
}

// Checks a name about to be written; logs the refusal of one that is not an XML name.
bool AcceptName(std::string_view name, const wchar_t* what) {
  if (IsXmlName(name)) return true;
  wz::core::LogPrintW(wz::core::GetMiscLog(), wz::core::LogError, L"Not an XML name, %s not written (\"%s\")", what,
                      AnsiToWide(name.data(), name.size()).c_str());
  return false;
}

}  // namespace

// Leaves the start tag open, ending in a blank, so that attributes can follow directly. The writer
// must not be null. With a refused name nothing is written, and the two flags make later
// attributes, texts, children and Flush do nothing as well.
CXmlElement::CXmlElement(CXmlWriter* writer, const char* name)
    : m_Name(name ? name : ""), m_Writer(writer), m_WriterLife(writer->GetLifeToken()) {
  if (!AcceptName(m_Name, L"element")) {
    m_LeftOut = true;
    m_Closed = true;
    return;
  }
  m_Writer->Write("<");
  m_Writer->Write(m_Name.c_str());
  m_Writer->Write(" ");
}

CXmlElement::CXmlElement(CXmlElement* parent, const char* name)
    : m_Name(name ? name : ""), m_Writer(parent->m_Writer), m_WriterLife(parent->m_WriterLife) {
  if (!HasWriter()) {
    m_Closed = true;
    return;
  }
  // The children of an element left out go with it, unlogged.
  if (parent->m_LeftOut || !AcceptName(m_Name, L"element")) {
    m_LeftOut = true;
    m_Closed = true;
    return;
  }
  // The first child ends the parent's start tag, so the parent's attributes must be written before
  // it. This comes after the name check: a refused child leaves the parent's tag open, and the
  // parent can still take attributes or end as an empty element.
  if (!parent->m_HasChildren) {
    m_Writer->Write(">\n");
    parent->m_HasChildren = true;
  }
  m_Writer->Write("<");
  m_Writer->Write(m_Name.c_str());
  m_Writer->Write(" ");
}

// Elements nested as local variables are destroyed in reverse order, which closes each child
// before its parent.
CXmlElement::~CXmlElement() { Flush(); }

// Writes the end only once; after an explicit call the destructor finds m_Closed set and does
// nothing. Children must be flushed first, because the end tag lands wherever the writer currently
// stands.
void CXmlElement::Flush() {
  if (m_Closed || !HasWriter()) return;
  m_Closed = true;
  if (!m_HasChildren) {
    m_Writer->Write("/>\n");
  } else {
    m_Writer->Write("</");
    m_Writer->Write(m_Name.c_str());
    m_Writer->Write(">\n");
  }
}

void CXmlElement::Text(const wz::core::XmlText& text) {
  if (m_Closed || m_LeftOut || !HasWriter()) return;
  // A text counts as content just like a child: the first one ends the start tag, and the flag
  // makes Flush write a full end tag.
  if (!m_HasChildren) {
    m_Writer->Write(">\n");
    m_HasChildren = true;
  }
  const std::string markup = wz::core::XmlTextMarkup(text);
  m_Writer->Write(markup.data(), static_cast<std::ptrdiff_t>(markup.size()));
  m_Writer->Write("\n");
}

// The value goes out as it is, so callers pass text already escaped. The pair is appended at the
// writer's current end, which is inside this element's start tag only until its first text or
// child, or Flush.
void CXmlElement::WriteAttr(const char* name, const std::string& text) {
  if (!HasWriter() || m_LeftOut) return;
  // A null name turns into an empty one, which AcceptName refuses and logs.
  const std::string_view checked = name ? name : "";
  if (!AcceptName(checked, L"attribute")) return;
  m_Writer->Write(checked.data(), static_cast<std::ptrdiff_t>(checked.size()));
  m_Writer->Write("=\"");
  m_Writer->Write(text.data(), static_cast<std::ptrdiff_t>(text.size()));
  m_Writer->Write("\" ");
}

// Narrow values are not escaped, so the caller has to do it, for instance with EscapeXmlText; the
// wide overloads escape by themselves. A null value gives an empty attribute.
void CXmlElement::Attr(const char* name, const char* value) { WriteAttr(name, value ? value : ""); }
void CXmlElement::Attr(const char* name, const std::string& value) { WriteAttr(name, value); }
void CXmlElement::Attr(const char* name, const wchar_t* value) { WriteAttr(name, EscapeXmlWide(value ? value : L"")); }
void CXmlElement::Attr(const char* name, const std::wstring& value) { WriteAttr(name, EscapeXmlWide(value)); }
void CXmlElement::Attr(const char* name, float value) { WriteAttr(name, FloatToText(value)); }
// Goes through float and loses what float cannot hold: 16777217 is written as 16777216.
void CXmlElement::Attr(const char* name, double value) { WriteAttr(name, FloatToText(static_cast<float>(value))); }
void CXmlElement::Attr(const char* name, int value) { WriteAttr(name, IntToText(value)); }
void CXmlElement::Attr(const char* name, bool value) { WriteAttr(name, BoolToText(value)); }
void CXmlElement::Attr(const char* name, const Vector<float>& value) { WriteAttr(name, VectorToText(value)); }
void CXmlElement::Attr(const char* name, const Vector<int>& value) { WriteAttr(name, IntVectorToText(value)); }
void CXmlElement::Attr(const char* name, const Rect<float>& value) { WriteAttr(name, Float4ToText(value)); }
void CXmlElement::Attr(const char* name, const Poly<4>& value) { WriteAttr(name, Float8ToText(value)); }
void CXmlElement::Attr(const char* name, const wz::graphics::Color& value) { WriteAttr(name, ColorToText(value)); }

// Attribute writers for a C stream -------------------------------------------------------------

namespace {

// Expects the value already escaped. The blanks on both sides keep the attribute apart from
// whatever the caller writes around it; a null file is ignored before the name is checked, so
// nothing is logged.
void PutAttr(std::FILE* file, const std::wstring& name, const std::string& value) {
  if (!file) return;
  const std::string narrowName = ToNarrow(name, kCodePageAnsi);
  if (!AcceptName(narrowName, L"attribute")) return;
  const std::string text = FormatA(" %s=\"%s\" ", narrowName.c_str(), value.c_str());
  std::fwrite(text.data(), 1, text.size(), file);
}

}  // namespace

void WriteXmlAttrFloat(std::FILE* file, const std::wstring& name, float value) {
  PutAttr(file, name, FloatToText(value));
}
void WriteXmlAttrString(std::FILE* file, const std::wstring& name, const std::wstring& value) {
  PutAttr(file, name, EscapeXmlWide(value));
}
void WriteXmlAttrText(std::FILE* file, const std::wstring& name, const wchar_t* value) {
  PutAttr(file, name, EscapeXmlWide(value ? value : L""));
}
// Escapes its narrow value, in contrast to the narrow CXmlElement::Attr overloads.
void WriteXmlAttrAnsi(std::FILE* file, const std::wstring& name, const std::string& value) {
  PutAttr(file, name, EscapeXmlAnsi(value));
}
void WriteXmlAttrInt(std::FILE* file, const std::wstring& name, int value) { PutAttr(file, name, FormatA("%d", value)); }
// Values beyond the range of int come out negative: 4294967295 is written as -1.
void WriteXmlAttrInt(std::FILE* file, const std::wstring& name, unsigned int value) {
  WriteXmlAttrInt(file, name, static_cast<int>(value));
}
void WriteXmlAttrBool(std::FILE* file, const std::wstring& name, bool value) {
  PutAttr(file, name, BoolToText(value));
}
void WriteXmlAttrVector(std::FILE* file, const std::wstring& name, const Vector<float>& value) {
  PutAttr(file, name, VectorToText(value));
}
void WriteXmlAttrRect(std::FILE* file, const std::wstring& name, const Rect<float>& value) {
  PutAttr(file, name, Float4ToText(value));
}
void WriteXmlAttrColor(std::FILE* file, const std::wstring& name, const wz::graphics::Color& value) {
  // Differs from ColorToText: four separate decimal channels, alpha first, and no saturation, so a
  // channel of 300 stays 300.
  PutAttr(file, name, FormatA("#%i %i %i %i", value.a, value.r, value.g, value.b));
}

// Copies the whole subtree by recursion. Since no child is skipped, the child indexes stored in
// the texts stay valid for the copy.
XmlElementCopy XmlElementCopy::Of(const wz::core::CSettingsGroup& element) {
  XmlElementCopy copy;
  copy.name = element.GetId();
  for (const wz::core::CSettingsGroup::Attribute& attribute : element.GetAttributes())
    copy.attributes.emplace_back(attribute.name.Get(), attribute.value.Get());
  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) copy.children.push_back(Of(*child));
  copy.texts = element.GetTexts();
  return copy;
}

// Drops the attributes the caller writes itself, so that WriteInto on the same element does not
// repeat them. With "x" in the list, an element holding x and y keeps only y; children and texts
// are kept in full.
XmlElementCopy XmlElementCopy::Unwritten(const wz::core::CSettingsGroup& element, const char* const* written,
                                         std::size_t count) {
  // Compares character by character and needs equal lengths, so "id" does not match "id2". Each
  // narrow byte is taken as one character code, which makes the list fit for plain ASCII names.
  const auto isWritten = [written, count](const std::wstring& name) {
    for (std::size_t i = 0; i < count; ++i)
      if (std::equal(name.begin(), name.end(), written[i], written[i] + std::strlen(written[i]),
                     [](wchar_t a, char b) { return a == static_cast<unsigned char>(b); }))
        return true;
    return false;
  };
  XmlElementCopy copy;
  copy.name = element.GetId();
  for (const wz::core::CSettingsGroup::Attribute& attribute : element.GetAttributes())
    if (!isWritten(attribute.name.Get())) copy.attributes.emplace_back(attribute.name.Get(), attribute.value.Get());
  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) copy.children.push_back(Of(*child));
  copy.texts = element.GetTexts();
  return copy;
}

void XmlElementCopy::Write(CXmlElement& parent) const {
  // If the writer refuses the name, this element is left out together with everything below it.
  CXmlElement out(&parent, WideToAnsi(name).c_str());
  WriteInto(out);
  out.Flush();
}

void XmlElementCopy::WriteInto(CXmlElement& element) const {
  // Attributes have to go first, because the first text or child ends the start tag.
  for (const auto& [key, value] : attributes) element.Attr(WideToAnsi(key).c_str(), value);
  auto text = texts.begin();
  // Runs one step past the last child to reach the texts that follow it. With two children and
  // texts before 0 and 2, the order is text, child 0, child 1, text. The texts must be sorted by
  // their position, since the iterator only moves forward.
  for (std::size_t i = 0; i <= children.size(); ++i) {
    for (; text != texts.end() && text->before <= i; ++text) element.Text(*text);
    if (i < children.size()) children[i].Write(element);
  }
}

XmlDocumentTexts XmlDocumentTexts::Around(const wz::core::CSettingsGroup& document,
                                          const wz::core::CSettingsGroup& root) {
  // Finds the root by address, so it must be the very object in the document's child list;
  // otherwise the result stays empty.
  XmlDocumentTexts around;
  const std::vector<wz::core::SettingsGroupPtrT>& files = document.GetChildren();
  std::size_t index = 0;
  while (index < files.size() && files[index].get() != &root) ++index;
  if (index == files.size()) return around;
  for (const wz::core::XmlText& text : document.GetTexts()) {
    // Only texts directly next to the root are taken: for a root at index 0, position 0 goes
    // before it and position 1 after it.
    if (text.before == index) around.before.push_back(text);
    if (text.before == index + 1) around.after.push_back(text);
  }
  return around;
}

// Each item notes how many children named ownedName came before it, so its place holds even if
// those children are written anew. For children A, X, A with A owned, X gets 1 and a text after
// the last child gets 2.
XmlCarriedContent XmlCarriedContent::Of(const wz::core::CSettingsGroup& root, const std::wstring& ownedName) {
  XmlCarriedContent carried;
  const std::vector<wz::core::SettingsGroupPtrT>& children = root.GetChildren();
  const std::vector<wz::core::XmlText>& texts = root.GetTexts();
  auto text = texts.begin();
  std::size_t owned = 0;
  for (std::size_t i = 0; i <= children.size(); ++i) {
    for (; text != texts.end() && text->before <= i; ++text) {
      // Comments and instructions are not carried here; character data, CDATA sections and
      // document types are.
      if (text->kind == wz::core::XmlText::Kind::Comment || text->kind == wz::core::XmlText::Kind::Instruction)
        continue;
      Item& item = carried.items.emplace_back();
      item.owned = owned;
      item.isText = true;
      item.text = *text;
    }
    if (i == children.size()) break;
    if (children[i]->GetId() == ownedName) {
      ++owned;
      continue;
    }
    Item& item = carried.items.emplace_back();
    item.owned = owned;
    item.element = XmlElementCopy::Of(*children[i]);
  }
  return carried;
}

namespace {

// Every text is followed by one line end, so the result can be set directly against the root
// element; without texts it is empty.
std::string Lines(const std::vector<wz::core::XmlText>& texts, const char* lineEnd) {
  std::string out;
  for (const wz::core::XmlText& text : texts) {
    std::string markup = wz::core::XmlTextMarkup(text);
    // The line ends inside (a comment's, the document type's) as the writer's own.
    if (std::strcmp(lineEnd, "\n") != 0) markup = ReplaceAll(markup, "\n", lineEnd);
    out += markup + lineEnd;
  }
  return out;
}

}  // namespace

std::string XmlDocumentTexts::Before(const char* lineEnd) const { return Lines(before, lineEnd); }
std::string XmlDocumentTexts::After(const char* lineEnd) const { return Lines(after, lineEnd); }

}  // namespace wz::misc
