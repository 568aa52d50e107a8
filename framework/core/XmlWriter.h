#pragma once
// Hand-made XML writing: the in-memory writer CXmlWriter with its elements CXmlElement, the
// attribute writers for an open C stream, and the value formatting and escaping both share.
//
// Numbers come out with no decimals when whole and with 3 otherwise, whatever the locale.
// Attribute values are UTF-8. There is no indentation, and each attribute carries a trailing
// space, which leaves a space before the ">" or "/>" that closes every start tag:
//
//   <root a="1" >
//   <child />
//   </root>
//
// Names often come from data (ids, profile keys), so every element and attribute name is checked
// against XML's name rule: a letter, "_" or ":" first, then letters, digits, ".", "-", "_", ":";
// outside ASCII the characters XML allows, as valid UTF-8. A name that breaks it is refused with
// an error on the "misc" channel (Not an XML name, element not written ("<name>"), or attribute)
// and left out with all that belongs to it, so the file still parses.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/Color.h"
#include "framework/core/Poly.h"
#include "framework/core/Rect.h"
#include "framework/core/Vector.h"
#include "framework/core/XmlText.h"

namespace wz::core {
class CSettingsGroup;
}

namespace wz::misc {

// Value formatting. Each returns a new string (safe from any thread).
// 3 when (x - trunc(x)) * 1000, taken as a float, is not zero; else 0.
int GetFloatPrecision(float x);
std::string FloatToText(float x);                    // "%.*f" with that precision
std::string IntToText(int x);                        // decimal, "-" when negative
std::string BoolToText(bool x);                      // "true" / "false"
std::string VectorToText(const Vector<float>& v);    // "x y", each with its own precision
std::string IntVectorToText(const Vector<int>& v);   // "%i %i"
std::string Float4ToText(const Rect<float>& r);      // "x y width height"
std::string Float8ToText(const Poly<4>& p);          // x and y of the four points, in order
std::string ColorToText(const wz::graphics::Color& c);  // the packed ARGB value, channels saturated, as a signed int
std::wstring FormatFloat3(float x);                  // "%.3f"

// Text conversions. The program's narrow texts are UTF-8 wherever the stored formats say "ANSI
// code page", so both code pages convert as UTF-8 (bytes that are not UTF-8 survive a round
// trip). Unbounded.
constexpr unsigned kCodePageAnsi = 0;
constexpr unsigned kCodePageUtf8 = 65001;
std::wstring ToWide(const std::string& text, unsigned codePage);
std::string ToNarrow(const std::wstring& text, unsigned codePage);
std::string ConvertToUtf8(const std::string& text, unsigned codePage);
std::string ConvertFromUtf8(const std::string& text, unsigned codePage);

// XML escaping, byte by byte: & < > " ' become entities, bytes below 32 become "&#xHH;" (two
// upper-case hexadecimal digits), every other byte (also 128..255) stays.
std::string EscapeXmlText(const std::string& text);
std::string EscapeXmlWide(const std::wstring& text);  // to UTF-8, then escaped
std::string EscapeXmlAnsi(const std::string& text);   // from the ANSI code page to UTF-8, then escaped

class CXmlWriter {
 public:
  static constexpr std::size_t kChunkSize = 262144;

  // Allocates the first chunk; with `withDeclaration`, writes the XML declaration and a line
  // feed.
  explicit CXmlWriter(bool withDeclaration);
  ~CXmlWriter();
  CXmlWriter(const CXmlWriter&) = delete;
  CXmlWriter& operator=(const CXmlWriter&) = delete;

  // Appends the bytes as they are; a negative length means "up to the terminating zero".
  void Write(const char* text, std::ptrdiff_t length = -1);
  // Appends the text as UTF-8, escaped.
  void Write(const wchar_t* text);

  // Writes everything to the file (wide name, "\" or "/") with CR LF line ends. The file is
  // replaced only when every byte was written. False, with a log line on the "misc" channel
  // when the file cannot be opened, on any failure.
  bool SaveToFile(const std::wstring& fileName) const;

  // One block with everything written, allocated with std::malloc (the caller frees it with
  // std::free). False when the writer holds no chunk or the block cannot be allocated.
  bool CopyToBuffer(char*& buffer, std::size_t& size) const;
  // Everything written, with each line feed as CR LF when `crLf` (as SaveToFile writes it).
  std::string GetText(bool crLf) const;

  // Chunks held (every one but the last is full) and bytes used in the last.
  std::size_t GetChunkCount() const { return m_Chunks.size(); }
  std::size_t GetUsed() const { return m_Used; }

  // Expires when the writer is destroyed; elements hold it to know their writer is still there.
  std::weak_ptr<const bool> GetLifeToken() const { return m_Life; }

 private:
  std::vector<std::unique_ptr<char[]>> m_Chunks;
  std::size_t m_Used = 0;
  std::shared_ptr<const bool> m_Life = std::make_shared<const bool>(true);
};

class CXmlElement {
 public:
  // A top-level element: writes "<" name " ".
  CXmlElement(CXmlWriter* writer, const char* name);
  // Child element: finishes the parent's open start tag first (">" plus newline) if needed, then
  // starts its own with "<" name " ".
  CXmlElement(CXmlElement* parent, const char* name);
  // An element whose name is not an XML name, or whose parent was left out, writes nothing at
  // all: no tags, no attributes, no children.

  // Flushes.
  ~CXmlElement();
  CXmlElement(const CXmlElement&) = delete;
  CXmlElement& operator=(const CXmlElement&) = delete;

  // name="value" followed by a blank, into the open start tag; nothing when the name is not an
  // XML name.
  void Attr(const char* name, const char* value);         // narrow text, unchanged, not escaped
  void Attr(const char* name, const std::string& value);  // the same
  void Attr(const char* name, const wchar_t* value);      // UTF-8, escaped
  void Attr(const char* name, const std::wstring& value);
  void Attr(const char* name, float value);
  void Attr(const char* name, double value);  // written as a float
  void Attr(const char* name, int value);
  void Attr(const char* name, bool value);
  void Attr(const char* name, const Vector<float>& value);
  void Attr(const char* name, const Vector<int>& value);
  void Attr(const char* name, const Rect<float>& value);
  void Attr(const char* name, const Poly<4>& value);
  void Attr(const char* name, const wz::graphics::Color& value);

  // A text among the children (XmlTextMarkup) on a line of its own: closes the start tag like a
  // child does.
  void Text(const wz::core::XmlText& text);

  // Closes the element once: "/>" without children, else "</" name ">"; then a line feed.
  // Later calls do nothing. Children must be flushed before their parents.
  void Flush();

  // False once the writer has been destroyed: the element then writes nothing (flushing and
  // destroying it included).
  bool HasWriter() const { return !m_WriterLife.expired(); }

 private:
  void WriteAttr(const char* name, const std::string& text);

  std::string m_Name;
  bool m_LeftOut = false;
  bool m_HasChildren = false;
  bool m_Closed = false;
  CXmlWriter* m_Writer;
  std::weak_ptr<const bool> m_WriterLife;
};

// An element of a file kept as plain text, with its attributes in order and its children all
// the way down, and the texts among them where they stood: what a reader keeps of a file without
// taking it in, to write it back. Plain strings, so it may live and go on any thread.
struct XmlElementCopy {
  std::wstring name;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  std::vector<XmlElementCopy> children;
  std::vector<wz::core::XmlText> texts;  // each before the child of its index

  static XmlElementCopy Of(const wz::core::CSettingsGroup& element);
  // Of `element` less the attributes named in `written` (`count` ASCII names): what a writer that
  // writes those itself carries back after them.
  static XmlElementCopy Unwritten(const wz::core::CSettingsGroup& element, const char* const* written,
                                  std::size_t count);
  bool HoldsContent() const { return !attributes.empty() || !children.empty() || !texts.empty(); }
  // Writes it as a child of `parent`.
  void Write(CXmlElement& parent) const;
  // Writes its attributes, then its children with the texts among them, into `element`, opened by
  // its own writer.
  void WriteInto(CXmlElement& element) const;
};

// What stood around a file's root element (the document type, comments and instructions before
// it, comments and instructions after it), for a writer to put back around the root it writes.
struct XmlDocumentTexts {
  std::vector<wz::core::XmlText> before;
  std::vector<wz::core::XmlText> after;

  // The texts of `document`, the group the file was read into, around its child `root`.
  static XmlDocumentTexts Around(const wz::core::CSettingsGroup& document, const wz::core::CSettingsGroup& root);
  // Each text's markup followed by `lineEnd`.
  std::string Before(const char* lineEnd = "\n") const;
  std::string After(const char* lineEnd = "\n") const;
};

// What a root holds besides the children of one name that its owner writes anew from its own data
// (a campaign's levels, the backgrounds): the other elements and the texts, in file order, each
// with the number of those owned children that stood before it, to be written back where it stood.
struct XmlCarriedContent {
  struct Item {
    std::size_t owned = 0;  // owned children before it
    bool isText = false;
    XmlElementCopy element;
    wz::core::XmlText text;
  };
  std::vector<Item> items;

  // The comments and instructions go back by the element they stood before (PutXmlCommentsBack,
  // with the rest of XmlCommentsOf): among the items are the other elements and the character
  // data and CDATA.
  static XmlCarriedContent Of(const wz::core::CSettingsGroup& root, const std::wstring& ownedName);
  // Hands each item from `next` on that stood before owned child `owned` (SIZE_MAX: every one
  // left) to `element(const XmlElementCopy&)` or `text(const XmlText&)`, moving `next` past it.
  template <typename Element, typename Text>
  void WriteUpTo(std::size_t owned, std::size_t& next, Element element, Text text) const {
    for (; next < items.size() && items[next].owned <= owned; ++next) {
      if (items[next].isText)
        text(items[next].text);
      else
        element(items[next].element);
    }
  }
};

// The text a writer wrote of a root element anew from what it took in (`written`), with the
// comments and instructions that stood inside the root as it was read (`read`) put back where
// they stood: in the same parent, before the same element, found by its name and its key (its
// "id", else its "name", else its "guid", on both sides, whatever the order of its attributes),
// the elements of one name and key in order. A text whose element the writer left out goes before
// the next element that is still there (or to the end of its parent; an element written empty is
// opened to hold them, all of them in their order). Each goes on a line of its own, with the line
// ends `written` uses; the writer's own bytes are left as they are, and a text the writer wrote
// itself in that element (one it carries as it stood) is not written twice. Texts inside an
// element that is not written at all go with it; character data and CDATA are not carried (no
// format holds them inside the elements a writer writes). One pass over `written` finds its
// elements: it is no judge of the text (the reading of the result is, SaveUserXml). False, with
// `out` = `written`, when the pass does not find the tags or the root it looks for; true with
// `out` = `written` when there is nothing to put back.
bool PutXmlCommentsBack(const std::string& written, const XmlElementCopy& read, std::string& out);
std::string PutXmlCommentsBack(const std::string& written, const XmlElementCopy& read);
// What PutXmlCommentsBack needs of a root as read: its comments and instructions, and the names
// and keys of the elements that tell where they stood (nothing of the elements without one inside).
// Empty (no texts) when the root holds none; taken without noting the texts as read.
XmlElementCopy XmlCommentsOf(const wz::core::CSettingsGroup& root);
// Whether the copy holds a comment or instruction, at any depth.
bool HoldsXmlComments(const XmlElementCopy& element);

// One element on the way down from a root: its name and its key's value (empty without a key).
struct XmlElementStep {
  std::wstring name;
  std::wstring key;
};
// An element the program renamed or moved since the file was read: where it stood (`from`, the
// steps from the root's children down) and where it is now (`to`).
struct XmlElementMove {
  std::vector<XmlElementStep> from;
  std::vector<XmlElementStep> to;
};
// Makes the comments of XmlCommentsOf follow the elements the program moved or renamed: each
// element at a `from` goes, with the texts inside it and those right before it, to its `to`
// (made where the copy lacks it). An element left at a `to` that one moves to is one the program
// no longer writes: its texts are not given to the newcomer. A `from` the copy lacks is passed over.
void MoveXmlComments(XmlElementCopy& root, const std::vector<XmlElementMove>& moves);

// Attribute writers for an open C stream: " name=\"value\" ". The name is converted to the ANSI
// code page; one that is not an XML name writes nothing. The caller checks the stream's error
// state.
void WriteXmlAttrFloat(std::FILE* file, const std::wstring& name, float value);
void WriteXmlAttrString(std::FILE* file, const std::wstring& name, const std::wstring& value);
void WriteXmlAttrText(std::FILE* file, const std::wstring& name, const wchar_t* value);
void WriteXmlAttrAnsi(std::FILE* file, const std::wstring& name, const std::string& value);
void WriteXmlAttrInt(std::FILE* file, const std::wstring& name, int value);
void WriteXmlAttrInt(std::FILE* file, const std::wstring& name, unsigned int value);  // as "%d"
void WriteXmlAttrBool(std::FILE* file, const std::wstring& name, bool value);
void WriteXmlAttrVector(std::FILE* file, const std::wstring& name, const Vector<float>& value);
void WriteXmlAttrRect(std::FILE* file, const std::wstring& name, const Rect<float>& value);
// "#alpha red green blue".
void WriteXmlAttrColor(std::FILE* file, const std::wstring& name, const wz::graphics::Color& value);

}  // namespace wz::misc
